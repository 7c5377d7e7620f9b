#pragma once
// The update description of a startup reply: its readers with their alternative keys and
// the preference between the top level and `latest`, the update kind, the effective build
// number that counts an applied package's marker file, and the display text of a build.
// Pure functions, callable from any thread.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

using UpdateInfo = QJsonObject;

// Name of the marker file beside the executable that names the last applied package build.
inline QString appliedBuildMarkerFileName() { return QStringLiteral("TarvolentGuideUpdateBuild.txt"); }

QString firstJsonText(const QJsonObject &object, const QStringList &keys);
QJsonObject latestUpdateObject(const UpdateInfo &info);
QString updateCurrentBuild(const UpdateInfo &info);
QString updateLatestBuild(const UpdateInfo &info);
QString updateDownloadUrl(const UpdateInfo &info);
QString updateInstallerArgs(const UpdateInfo &info);
QString updateSha256(const UpdateInfo &info);
// "package" or "exe".
QString updateKind(const UpdateInfo &info);
UpdateInfo fallbackUpdateInfo(const UpdateInfo &info);

// The trimmed marker text in `folder` (the executable's folder when empty); empty when the
// file is missing or unreadable.
QString readAppliedBuildMarker(const QString &folder = QString());
QList<qint64> buildNumberParts(const QString &text);
// The executable's own build, or the marker's when it compares greater.
QString effectiveBuildNumberFor(const QString &marker);
QString effectiveBuildNumber();
// "1.0.0.2651" for 2651; a text with a dot unchanged; "Unknown" for an empty text.
QString buildVersionText(const QString &build);
