#pragma once
// Who the program is: the settings store, the title bar, the version box and the start
// page all read these.
#include <QString>

inline QString organisationName() { return QStringLiteral("TarvolentSolution"); }
inline QString applicationName() { return QStringLiteral("TarvolentGuide"); }
inline QString applicationVersionText() { return QStringLiteral("1.0.0"); }
constexpr int kBuildNumber = 2650;
inline QString buildTimeUtc() { return QStringLiteral("2026-09-09 22:08:30"); }
inline QString windowIconPath() { return QStringLiteral(":/assets/icon64_green.ico"); }
