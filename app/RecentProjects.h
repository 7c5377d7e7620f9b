#pragma once
// The last project file and the recent project list in the settings store.
#include <QString>
#include <QStringList>

// Empty for a blank path, else the cleaned absolute path.
QString normalizedFilePath(const QString &path);
// Existing files only, each once (letter case ignored), in stored order.
QStringList readRecentProjectFiles();
// As read, and at most eight.
void writeRecentProjectFiles(const QStringList &files);
// Makes the file the last project and the first recent one.
void recordProgramSettingsFile(const QString &path);

constexpr int kMaxRecentProjectFiles = 8;
