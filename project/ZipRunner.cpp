#include "project/ZipRunner.h"

#include "platform/shell/ZipArchive.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

#include <functional>
#include <memory>

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The archive work runs on a thread of its own while the GUI thread keeps painting; the
// application-modal dialog without a cancel button keeps the user out meanwhile. Only the
// GUI thread touches the dialog.
void runBusy(QWidget *parent, const QString &label, const QString &title, const std::function<void()> &work)
{
    std::unique_ptr<QProgressDialog> dialog;
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance())
                     && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (gui) {
        dialog = std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent);
        dialog->setWindowTitle(title);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setCancelButton(nullptr);
        dialog->setMinimumDuration(0);
        dialog->show();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    while (!worker->wait(QDeadlineTimer(100))) {
        if (gui)
            QCoreApplication::processEvents();
    }
    if (dialog)
        dialog->close();
}

// libzip's or the system's own text, naming the file or entry it is about.
QString toolText(const shell::ZipError &zipError, const QString &subject, const QString &fallback)
{
    if (zipError.detail.isEmpty())
        return fallback;
    return subject.isEmpty() ? zipError.detail : QStringLiteral("%1:\n%2").arg(zipError.detail, subject);
}

QString archiveMessage(const shell::ZipError &zipError, const QString &zipPath, const QString &fallback)
{
    switch (zipError.fault) {
    case shell::ZipFault::None:
        return fallback;
    case shell::ZipFault::OpenFailed:
        return toolText(zipError, nativePath(zipPath), fallback);
    case shell::ZipFault::ReadFailed:
    case shell::ZipFault::WriteFailed:
        return toolText(zipError, zipError.entry, fallback);
    case shell::ZipFault::UnsafeEntry:
        return QStringLiteral("The project bundle contains an unsafe entry:\n%1").arg(zipError.entry);
    case shell::ZipFault::SymbolicLink:
        return QStringLiteral("The project bundle contains a symbolic link:\n%1").arg(zipError.entry);
    case shell::ZipFault::TooManyEntries:
        return QStringLiteral("The project bundle has too many entries to unpack (%1).").arg(zipError.count);
    case shell::ZipFault::TooLarge:
        return QStringLiteral("The project bundle is too large to unpack (%1 bytes).").arg(zipError.count);
    case shell::ZipFault::SizeMismatch:
        return QStringLiteral("The project bundle entry does not match its declared size:\n%1").arg(zipError.entry);
    case shell::ZipFault::PathConflict:
        return QStringLiteral("The project bundle cannot be unpacked over this path:\n%1").arg(zipError.entry);
    case shell::ZipFault::NothingToPack:
        return QStringLiteral("Package folder is empty.");
    }
    return fallback;
}

void setZipError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The nearest folder of `path` that does not exist yet, or an empty string when it exists.
QString firstMissingFolder(const QString &path)
{
    QString missing;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(current) && !QFileInfo(current).isSymLink()) {
        missing = current;
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return missing;
}

// Removes the folders mkpath made, from the target up to the first one it made; rmdir keeps
// any folder that is not empty.
void removeMadeFolders(const QString &target, const QString &firstMade)
{
    if (firstMade.isEmpty())
        return;
    QString current = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    while (QDir().rmdir(current) && current != firstMade) {
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
}

}  // namespace

bool compressFolderToZip(const QString &folder, const QString &zipPath, QWidget *parent, QString *error,
                         const QString &title, bool zipFolderItself)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) {
        setZipError(error, QStringLiteral("Package folder does not exist:\n%1").arg(nativePath(folder)));
        return false;
    }
    if (zipPath.trimmed().isEmpty()) {
        setZipError(error, QStringLiteral("ZIP file path is empty."));
        return false;
    }
    const QFileInfo zipInfo(zipPath);
    if ((zipInfo.exists() || zipInfo.isSymLink()) && !QFile::remove(zipPath)) {
        setZipError(error, QStringLiteral("Could not replace ZIP file:\n%1").arg(nativePath(zipPath)));
        return false;
    }

    const QString absoluteFolder = QFileInfo(folder).absoluteFilePath();
    const QString absoluteZip = zipInfo.absoluteFilePath();
    bool packed = false;
    shell::ZipError zipError;
    runBusy(parent, QStringLiteral("Creating ZIP package..."), title, [&] {
        packed = shell::packFolderToZip(absoluteFolder, absoluteZip, zipFolderItself, &zipError);
    });
    if (!packed) {
        setZipError(error, archiveMessage(zipError, zipPath, QStringLiteral("ZIP compression failed.")));
        return false;
    }
    if (!QFileInfo::exists(zipPath)) {
        setZipError(error, QStringLiteral("ZIP file was not created:\n%1").arg(nativePath(zipPath)));
        return false;
    }
    return true;
}

bool extractZipArchive(const QString &zipPath, const QString &targetFolder, QWidget *parent, QString *error)
{
    const QFileInfo zipInfo(zipPath);
    if (zipPath.trimmed().isEmpty() || !zipInfo.isFile()) {
        setZipError(error, QStringLiteral("Project bundle ZIP was not found:\n%1").arg(nativePath(zipPath)));
        return false;
    }
    if (zipInfo.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0) {
        setZipError(error, QStringLiteral("Selected file is not a ZIP project bundle:\n%1").arg(nativePath(zipPath)));
        return false;
    }
    if (targetFolder.trimmed().isEmpty()) {
        setZipError(error, QStringLiteral("Import folder is empty."));
        return false;
    }
    const QString firstMade = firstMissingFolder(targetFolder);
    if (!QDir().mkpath(targetFolder)) {
        setZipError(error, QStringLiteral("Could not create import folder:\n%1").arg(nativePath(targetFolder)));
        return false;
    }

    const QString absoluteZip = zipInfo.absoluteFilePath();
    const QString absoluteTarget = QFileInfo(targetFolder).absoluteFilePath();
    bool extracted = false;
    shell::ZipError zipError;
    runBusy(parent, QStringLiteral("Importing project bundle..."), QStringLiteral("Import Project Bundle"), [&] {
        extracted = shell::extractZipToFolder(absoluteZip, absoluteTarget, shell::ZipLimits{}, &zipError);
    });
    if (!extracted) {
        removeMadeFolders(absoluteTarget, firstMade);
        setZipError(error, archiveMessage(zipError, zipPath, QStringLiteral("ZIP extraction failed.")));
        return false;
    }
    return true;
}

QStringList listZipProjectEntries(const QString &zipPath, QString *error)
{
    if (!QFileInfo(zipPath).isFile()) {
        setZipError(error, QStringLiteral("Project bundle ZIP was not found:\n%1").arg(nativePath(zipPath)));
        return {};
    }
    QList<shell::ZipEntry> entries;
    shell::ZipError zipError;
    if (!shell::readZipEntries(QFileInfo(zipPath).absoluteFilePath(), &entries, &zipError)) {
        setZipError(error, archiveMessage(zipError, zipPath, QStringLiteral("ZIP inspection failed.")));
        return {};
    }
    QStringList names;
    for (const shell::ZipEntry &entry : std::as_const(entries)) {
        QString name = entry.name;
        name.replace(u'\\', u'/');
        // Folder entries end in a separator and so have no file name of their own.
        const QString fileName = name.section(u'/', -1);
        if (fileName.trimmed().isEmpty()
            || !(fileName.endsWith(QLatin1String(".tvp"), Qt::CaseInsensitive)
                 || fileName.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)))
            continue;
        const QString fullName = name.trimmed();
        const QString suffix = QFileInfo(fullName).suffix();
        if (suffix.compare(QLatin1String("tvp"), Qt::CaseInsensitive) == 0
            || suffix.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
            names.append(fullName);
    }
    return names;
}
