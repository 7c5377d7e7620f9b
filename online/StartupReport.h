#pragma once
// The startup payload posted to api/clients/startup (by the startup report and by the
// Update dialog's check), and what an accepted reply makes of the status-bar label.
#include "online/UpdateInfo.h"
#include "online/WebServiceClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

inline QString startupEndpointPath() { return QStringLiteral("api/clients/startup"); }

// What the reports name as platform, architecture and channel.
QString reportedPlatform();
QString reportedArch();
inline QString reportedChannel() { return QStringLiteral("stable"); }
// Build-time constants of the payload's metadata.
QString buildGitCommit();
bool buildGitDirty();

// Callable from any thread.
QJsonObject buildStartupClientInfo();

// An accepted startup reply: the label state, whether the update is offered (available,
// and the startup check enabled or the update mandatory) and the `update` object.
struct StartupReplyOutcome {
    StartupApiState state;
    bool offered = false;
    UpdateInfo update;
};
StartupReplyOutcome startupReplyOutcome(const QJsonDocument &document, bool autoUpdateEnabled);
