#pragma once
// One update history event for api/updates/history.
#include <QJsonObject>
#include <QString>
#include <QUrl>

inline QString updateHistoryEndpointPath() { return QStringLiteral("api/updates/history"); }

// Byte counts below 0 and a blank message are left out; the message is sent trimmed.
QJsonObject updateHistoryEvent(const QString &hardwareId, const QString &status, const QString &fromBuild,
                               const QString &toBuild, const QUrl &downloadUrl, qint64 downloadedBytes,
                               qint64 totalBytes, const QString &errorMessage);
