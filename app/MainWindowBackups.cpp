// Automatic backups: every ten minutes a complete copy of the open project goes into a
// "backup" folder; the project's own file, path and saved state are never touched.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/RecentProjects.h"
#include "project/PackageFiles.h"
#include "project/ProjectResources.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

const QString kDefaultBackupBaseName = QStringLiteral("TarvolentGuideSettings");

QString backupStem(const QString &baseName, const QDateTime &time)
{
    return QStringLiteral("%1_backup_%2").arg(baseName, time.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

} // namespace

QString sanitizeBackupBaseName(const QString &name)
{
    const QString result = sanitizedFileName(name);
    return result.isEmpty() ? kDefaultBackupBaseName : result;
}

QString projectBackupFolder(bool projectHasFile, const QString &projectFilePath)
{
    if (projectHasFile && !projectFilePath.isEmpty())
        return QDir(QFileInfo(projectFilePath).absolutePath()).filePath(QStringLiteral("backup"));
    // The application's folder may be read-only; a project without a file is backed up
    // where the user can write.
    const QString dataFolder = perUserDataFolder();
    return dataFolder.isEmpty() ? QString() : QDir(dataFolder).filePath(QStringLiteral("backup"));
}

QString backupFilePath(const QString &folder, const QString &baseName, const QDateTime &time)
{
    const QDir dir(folder);
    const QString stem = backupStem(baseName, time);
    QString path = dir.filePath(stem + QStringLiteral(".tvp"));
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1_%2.tvp").arg(stem).arg(n));
    return path;
}

bool isProjectBackupFileName(const QString &fileName, const QString &baseName)
{
    // Exactly the names backupFilePath gives, so that "hall" never claims "hall_2"'s backups.
    const QRegularExpression pattern(QStringLiteral("^%1_backup_\\d{8}_\\d{6}(_\\d+)?\\.tvp$")
                                         .arg(QRegularExpression::escape(baseName)));
    return pattern.match(fileName).hasMatch();
}

void pruneProjectBackups(const QString &folder, const QString &baseName)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    QFileInfoList backups;
    for (const QFileInfo &file : files) {
        // A backup the user opened and saved is the user's file now, whatever its name says.
        if (file.isFile() && !file.isSymLink() && isProjectBackupFileName(file.fileName(), baseName)
            && isAutomaticProjectBackup(file.absoluteFilePath()))
            backups.append(file);
    }
    // Newest first; within one second the numbered name is the later one.
    std::sort(backups.begin(), backups.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = a.lastModified();
        const QDateTime tb = b.lastModified();
        if (ta != tb)
            return ta > tb;
        if (a.fileName().size() != b.fileName().size())
            return a.fileName().size() > b.fileName().size();
        return a.fileName() > b.fileName();
    });
    for (qsizetype i = kMaxProjectBackups; i < backups.size(); ++i)
        QFile::remove(backups.at(i).absoluteFilePath());
}

void MainWindow::startBackupTimer()
{
    if (!backupTimer) {
        backupTimer = new QTimer(this);
        backupTimer->setInterval(kProjectBackupIntervalMs);
        backupTimer->setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(backupTimer, &QTimer::timeout, this, [this] { backupProject(); });
    }
    backupTimer->start();
}

void MainWindow::backupProject()
{
    if (projectLoading)
        return;
    WindowProject project = projectDocumentOfWindow(*this);
    if (!projectDocumentHasContent(project))
        return;

    const QString folder = projectBackupFolder(projectHasFile, projectFilePath);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning().noquote() << QStringLiteral("Could not create project backup directory: %1")
                                    .arg(QDir::toNativeSeparators(folder));
        return;
    }

    const QString name = projectHasFile && !projectFilePath.isEmpty()
                             ? QFileInfo(projectFilePath).completeBaseName()
                             : kDefaultBackupBaseName;
    const QString baseName = sanitizeBackupBaseName(name);
    const QString path = backupFilePath(folder, baseName, QDateTime::currentDateTime());

    // The backup refers to the project's files from inside the backup folder.
    relativizeProjectFilePaths(project.document.guides, path, projectRecordReferences(project));
    project.document.automaticBackup = true;
    QString error;
    if (!writeProjectFile(fileDocumentOf(project), path, &error)) {
        qWarning().noquote() << QStringLiteral("Project backup failed: %1").arg(error);
        return;
    }
    pruneProjectBackups(folder, baseName);
    statusBar()->showMessage(tr("Project backup saved: %1").arg(QFileInfo(path).fileName()), kBackupStatusMessageMs);
}
