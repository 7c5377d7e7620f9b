#pragma once
// Where the user works with projects: the last project file and folder, the recent
// project list in the settings store, and the per-user data folder.
#include <QString>
#include <QStringList>

// Empty for a blank path, else the cleaned absolute path.
QString normalizedFilePath(const QString &path);
// Existing files only, each once, in stored order.
QStringList readRecentProjectFiles();
// As read, and at most eight.
void writeRecentProjectFiles(const QStringList &files);
// Makes the file the last project and the first recent one.
void recordProgramSettingsFile(const QString &path);
void rememberProjectFile(const QString &path);
// Stores the folder of a project file as the folder of the last project.
void rememberProjectDirectory(const QString &path);
// Takes the file out of the recent list; the last project stays as it is.
void forgetRecentProjectFile(const QString &path);
// The stored folder under the settings key, as stored, when it is set and names an existing
// folder; else the fallback.
QString lastDirectory(const QString &key, const QString &fallback);
// Stores the folder under the settings key; an empty folder changes nothing.
void storeLastDirectory(const QString &key, const QString &folder);
// A view title as the base of an export file name: trimmed, each of \ / : * ? " < > | an
// underscore, "3d_view" when nothing is left.
QString sanitizeExportBaseName(const QString &name);
// The per-user application data folder, made when missing; empty when it cannot be made.
QString perUserDataFolder();

constexpr int kMaxRecentProjectFiles = 8;
