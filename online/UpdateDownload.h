#pragma once
// Names and sizes of update downloads.
#include <QString>
#include <QUrl>

// Trimmed, with \ / : * ? " < > | replaced by "_"; the fallback for an empty result, for
// "." and "..", and for a name with control characters.
QString sanitizeFileName(const QString &text, const QString &fallback);
// The file name part of the URL's decoded path, sanitised; else
// "TarvolentGuide-<build or latest>-linux-<arch>.<zip or exe>".
QString updateDownloadFileName(const QUrl &url, const QString &serverBuild, const QString &updateKind);
// "512 B", "1.50 KB", "15.0 MB"; empty for a negative count.
QString formatByteSize(qint64 bytes);
// Whether a download at `percent` is reported, the last report having been at
// `lastReported` (-1 before the first): the first, every 5 points more, and 100 (once).
bool shouldReportDownloadPercent(int percent, int lastReported);
// Whether a downloaded file with this suffix replaces the executable: "exe", or the suffix
// this platform's executables have (none here).
bool isExecutableUpdateSuffix(const QString &suffix, const QString &applicationExecutable);
