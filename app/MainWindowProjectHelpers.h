#pragma once
// Free helpers of the project commands: names, dialogs, backups and dropped files.
#include "app/ProjectThreeDViews.h"
#include "project/ProjectDocument.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class MainWindow;
class QMimeData;
class QWidget;

constexpr int kProjectBackupIntervalMs = 600000;
constexpr int kMaxProjectBackups = 10;
constexpr int kProjectStatusMessageMs = 5000;
// What a user must read about the project just opened stays longer.
constexpr int kProjectNoticeMessageMs = 15000;
constexpr int kBackupStatusMessageMs = 2500;

// What a save writes now: every tab in tab order, the active guide as its position among
// the guides, and the current tab.
WindowProject projectDocumentOfWindow(MainWindow &window);
class QTabBar;
// Takes the close buttons off the tab at the index (the start page has none).
void removeTabButtons(QTabBar *bar, int index);

// A guide, canvas, 3D view or lidar tab: something worth a file.
bool projectDocumentHasContent(const WindowProject &project);
// The guide position of the current tab when it is a guide, else of the last current guide; 0 without one.
int activeGuidePosition(const MainWindow &window);

// The file's complete base name, trimmed; the file name when that is empty.
QString projectDisplayName(const QString &path);
// A modal message with an OK button; returns when it is closed.
void showInfoDialog(QWidget *parent, const QString &title, const QString &text);
// Places the dialog over the anchor's window, kept inside that window's screen.
void centerDialogOnWindow(QWidget *dialog, QWidget *anchor);

// "sample.tvp" beside the executable, else in the per-user data folder; empty when neither exists.
QString startupSampleProjectPath();

// Backups.
QString sanitizeBackupBaseName(const QString &name);
// "backup" beside a saved project; for a project without a file, in the per-user data folder.
QString projectBackupFolder(bool projectHasFile, const QString &projectFilePath);
// "<name>_backup_<yyyyMMdd_HHmmss>.tvp", or with _1, _2, ... when that exists.
QString backupFilePath(const QString &folder, const QString &baseName, const QDateTime &time);
// Whether the file name is one that backupFilePath gives for the (sanitised) base name.
bool isProjectBackupFileName(const QString &fileName, const QString &baseName);
// Keeps the ten newest backups of this project in the folder; other files, and backups
// saved over since, are left alone.
void pruneProjectBackups(const QString &folder, const QString &baseName);

// Drops.
bool isProjectFileSuffix(const QString &path);
// The first local URL that names an existing project file; empty when none does.
QString projectFileFromMimeData(const QMimeData *data);
// The first local URL that names an existing ZIP file (a project bundle); empty when none does.
QString projectBundleFromMimeData(const QMimeData *data);
