#include "online/Updater.h"

#include "online/UpdateInfo.h"
#include "platform/shell/ZipArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Thrown by a step; caught once per installation, where the rollback runs.
struct UpdateFailure {
    QString message;
};

[[noreturn]] void fail(const QString &message)
{
    throw UpdateFailure{message};
}

constexpr QFileDevice::Permissions kExecuteBits =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
constexpr qint64 kCopyChunkBytes = 1024 * 1024;
constexpr int kWaitPollMs = 100;

class UpdateLog {
public:
    explicit UpdateLog(const QString &path) : m_path(path) {}
    // Logging never fails an update.
    void write(const QString &message) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        file.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u' ' + message
                    + u'\n')
                       .toUtf8());
    }

private:
    QString m_path;
};

QString injectedFailure(const UpdaterHooks &hooks, const QString &stage)
{
    return hooks.failStage ? hooks.failStage(stage) : QString();
}

void checkStage(const UpdaterHooks &hooks, const QString &stage)
{
    const QString message = injectedFailure(hooks, stage);
    if (!message.isEmpty())
        fail(message);
}

InstallResult installedWith(const QString &startMessage)
{
    InstallResult result;
    result.installed = true;
    result.startMessage = startMessage;
    return result;
}

// Written by a rollback for each path it could not remove, and read back from the shared log
// by the process that started an elevated run.
QString leftBehindLogPrefix()
{
    return QStringLiteral("could not remove after the failure: ");
}

// Runs `attempt` until it returns no error, at most retryCount times, logging each retry.
bool retry(const UpdaterHooks &hooks, const UpdateLog &log, const QString &what,
           const std::function<QString()> &attempt)
{
    for (int i = 0; i < std::max(hooks.retryCount, 1); ++i) {
        const QString error = attempt();
        if (error.isEmpty())
            return true;
        log.write(QStringLiteral("%1 retry %2: %3").arg(what).arg(i).arg(error));
        QThread::msleep(ulong(std::max(hooks.retryDelayMs, 0)));
    }
    return false;
}

bool pathExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool removePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    if (!pathExists(path))
        return true;
    return QFile::remove(path);
}

QString symLinkText(const QString &path)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), size_t(buffer.size()));
    return length < 0 ? QString() : QFile::decodeName(buffer.left(length));
}

// Replaces `target` in one step (rename), so that a running program or a mapped library
// that reads the old file keeps its copy. Execute bits of the old file are kept unless the
// copy is to be exact (backups and their restores).
QString copyFileReplacing(const QString &source, const QString &target, bool exact = false)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(source), in.errorString());
    const QFileInfo old(target);
    QFileDevice::Permissions permissions = in.permissions();
    if (!exact && old.exists() && !old.isSymLink())
        permissions |= old.permissions() & kExecuteBits;
    if (old.isSymLink() && !QFile::remove(target))
        return QStringLiteral("%1: could not remove the link").arg(QDir::toNativeSeparators(target));
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunkBytes);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(source), in.errorString());
        if (out.write(chunk) != chunk.size())
            return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), out.errorString());
    }
    if (!out.commit())
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), out.errorString());
    QFile::setPermissions(target, permissions);
    return QString();
}

void ensureExecutable(const QString &path)
{
    QFileDevice::Permissions permissions = QFile::permissions(path);
    permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (permissions & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ExeGroup;
    if (permissions & QFileDevice::ReadOther)
        permissions |= QFileDevice::ExeOther;
    QFile::setPermissions(path, permissions);
}

enum class CopyMode {
    BestEffort,  // backups and rollbacks: whatever can be copied is copied
    Patch,       // nothing is removed; a file where a folder must go fails, and the other way round
    Replace,     // a file where the package has a folder (or the other way round) is removed first
};

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Copies the tree below `source` over `target`; `installed` (may be null) gets every
// relative path written, folders with a trailing "/"; `skipped` (may be null) counts what a
// best effort left out.
void copyTreeOver(const QString &source, const QString &target, CopyMode mode, const QString &relative,
                  QStringList *installed, int *skipped = nullptr)
{
    const auto skip = [skipped] {
        if (skipped)
            ++*skipped;
    };
    for (const QString &name : folderEntries(source)) {
        const QString from = source + u'/' + name;
        const QString to = target + u'/' + name;
        const QString path = relative.isEmpty() ? name : relative + u'/' + name;
        const QFileInfo fromInfo(from);
        const QFileInfo toInfo(to);
        const bool toIsFolder = toInfo.isDir() && !toInfo.isSymLink();
        const bool conflict = pathExists(to) && (fromInfo.isDir() && !fromInfo.isSymLink()) != toIsFolder;
        if (conflict) {
            if (mode == CopyMode::BestEffort) {
                skip();
                continue;
            }
            if (mode == CopyMode::Patch || (relative.isEmpty() && isPreservedApplicationEntry(name)) || !removePath(to))
                fail(QStringLiteral("Could not replace %1").arg(QDir::toNativeSeparators(to)));
        }
        if (fromInfo.isSymLink()) {
            // Only backups meet links (unpacked packages hold none): they are copied as links.
            const QString link = symLinkText(from);
            if (link.isEmpty() || (pathExists(to) && !QFile::remove(to)) || !QFile::link(link, to))
                skip();
            continue;
        }
        if (fromInfo.isDir()) {
            if (!QFileInfo(to).isDir() && !QDir().mkdir(to)) {
                if (mode == CopyMode::BestEffort) {
                    skip();
                    continue;
                }
                fail(QStringLiteral("Could not create %1").arg(QDir::toNativeSeparators(to)));
            }
            if (installed)
                installed->append(path + u'/');
            copyTreeOver(from, to, mode, path, installed, skipped);
            continue;
        }
        const QString error = copyFileReplacing(from, to, mode == CopyMode::BestEffort);
        if (!error.isEmpty()) {
            if (mode == CopyMode::BestEffort) {
                skip();
                continue;
            }
            fail(QStringLiteral("Could not copy %1").arg(error));
        }
        if (installed)
            installed->append(path);
    }
}

QString zipFailureText(const shell::ZipError &error)
{
    switch (error.fault) {
    case shell::ZipFault::UnsafeEntry:
        return QStringLiteral("Package contains an unsafe entry: %1").arg(error.entry);
    case shell::ZipFault::SymbolicLink:
        return QStringLiteral("Package contains a symbolic link: %1").arg(error.entry);
    case shell::ZipFault::TooManyEntries:
        return QStringLiteral("Package has too many entries (%1).").arg(error.count);
    case shell::ZipFault::TooLarge:
        return QStringLiteral("Package is too large to unpack (%1 bytes).").arg(error.count);
    case shell::ZipFault::SizeMismatch:
        return QStringLiteral("Package entry does not match its declared size: %1").arg(error.entry);
    default:
        break;
    }
    const QString detail = error.detail.isEmpty() ? QStringLiteral("unknown error") : error.detail;
    return error.entry.isEmpty() ? QStringLiteral("Package could not be unpacked: %1").arg(detail)
                                 : QStringLiteral("Package could not be unpacked: %1: %2").arg(error.entry, detail);
}

void verifyChecksum(const UpdatePlan &plan)
{
    const QString expected = plan.sha256.trimmed().toLower();
    if (expected.isEmpty())
        fail(QStringLiteral("The update file has no checksum to verify."));
    const QString actual = fileSha256(plan.source);
    if (actual.isEmpty())
        fail(QStringLiteral("The update file could not be read: %1").arg(QDir::toNativeSeparators(plan.source)));
    if (actual != expected)
        fail(QStringLiteral("Update file checksum mismatch."));
}

QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// The one file of a package that holds nothing but an executable (named with the
// executable suffix of this platform, as the application's own is), at any depth.
QString singleExecutableInPackage(const QString &root, const QString &targetExe)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
        if (files.size() > 1)
            return QString();
    }
    if (files.size() == 1 && suffixOf(files.first()) == suffixOf(targetExe))
        return files.first();
    return QString();
}

// The folder of the unpacked package that holds the application: the root, its only
// folder, the folder of the first file named like the executable (shallowest first), the
// only folder of a root without files, else the root.
QString packageRoot(const QString &root, const QString &exeName)
{
    if (QFileInfo::exists(root + u'/' + exeName))
        return root;
    const QStringList dirs = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    if (dirs.size() == 1 && QFileInfo::exists(root + u'/' + dirs.first() + u'/' + exeName))
        return root + u'/' + dirs.first();
    QStringList level{root};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &folder : std::as_const(level)) {
            const QFileInfo candidate(folder + u'/' + exeName);
            if (candidate.isFile())
                return folder;
            for (const QString &sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
                next.append(folder + u'/' + sub);
        }
        level = next;
    }
    const QStringList files = QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (dirs.size() == 1 && files.isEmpty())
        return root + u'/' + dirs.first();
    return root;
}

QStringList readManifest(const QString &appDir)
{
    QFile file(QDir(appDir).filePath(installManifestFileName()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList paths;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString path = line.trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void writeManifest(const QString &appDir, QStringList paths)
{
    paths.removeDuplicates();
    paths.sort();
    QSaveFile file(QDir(appDir).filePath(installManifestFileName()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QStringLiteral("Could not write the install manifest: %1").arg(file.errorString()));
    file.write((paths.join(u'\n') + u'\n').toUtf8());
    if (!file.commit())
        fail(QStringLiteral("Could not write the install manifest: %1").arg(file.errorString()));
}

// Removes what the last installations listed, deepest first, never a preserved entry
// and never anything outside the folder; folders only when they are empty by then.
QString removeInstalledEntries(const QString &appDir)
{
    QStringList paths = readManifest(appDir);
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return a.count(u'/') - a.endsWith(u'/') > b.count(u'/') - b.endsWith(u'/');
    });
    for (const QString &entry : std::as_const(paths)) {
        QString relative;
        if (!shell::entryPathIsSafe(entry, &relative) || relative.isEmpty())
            continue;
        relative.replace(u'\\', u'/');
        if (isPreservedApplicationEntry(relative.section(u'/', 0, 0)))
            continue;
        const QString path = appDir + u'/' + relative;
        const QFileInfo info(path);
        if (entry.endsWith(u'/')) {
            if (info.isDir() && !info.isSymLink() && folderEntries(path).isEmpty() && !QDir().rmdir(path))
                return QStringLiteral("Could not remove %1").arg(QDir::toNativeSeparators(path));
        } else if ((info.isFile() || info.isSymLink()) && !QFile::remove(path)) {
            return QStringLiteral("Could not remove %1").arg(QDir::toNativeSeparators(path));
        }
    }
    const QString marker = QDir(appDir).filePath(appliedBuildMarkerFileName());
    if (pathExists(marker) && !QFile::remove(marker))
        return QStringLiteral("Could not remove %1").arg(QDir::toNativeSeparators(marker));
    return QString();
}

// What an installation did to the program folder, for its rollback: every entry that was
// there before the first change (relative paths, folders with a trailing "/") and every entry
// it wrote, in the order written.
struct InstallTrail {
    bool started = false;
    QSet<QString> before;
    QStringList written;
};

QSet<QString> folderTree(const QString &root)
{
    QSet<QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        entries.insert(info.isDir() && !info.isSymLink() ? relative + u'/' : relative);
    }
    return entries;
}

void startTrail(InstallTrail &trail, const QString &appDir)
{
    trail.before = folderTree(appDir);
    trail.started = true;
}

// Removes, deepest first, what the trail wrote where nothing of its kind stood before; what
// it replaced is the backup's to bring back. A folder goes only once it is empty, so nothing
// the installation did not write is removed. Returns what could not be removed.
QStringList removeWhatWasAdded(const QString &appDir, const InstallTrail &trail)
{
    QStringList leftBehind;
    if (!trail.started)
        return leftBehind;
    QSet<QString> seen;
    for (auto it = trail.written.crbegin(); it != trail.written.crend(); ++it) {
        const QString &relative = *it;
        if (trail.before.contains(relative) || seen.contains(relative))
            continue;
        seen.insert(relative);
        const bool folder = relative.endsWith(u'/');
        const QString path = appDir + u'/' + (folder ? relative.chopped(1) : relative);
        const QFileInfo info(path);
        if (!pathExists(path))
            continue;
        const bool isFolder = info.isDir() && !info.isSymLink();
        if (folder != isFolder)
            continue;  // not what this installation wrote there
        const bool removed = folder ? folderEntries(path).isEmpty() && QDir().rmdir(path) : QFile::remove(path);
        if (!removed)
            leftBehind.append(QDir::toNativeSeparators(path));
    }
    return leftBehind;
}

void writeAppliedBuildMarker(const UpdatePlan &plan, InstallTrail &trail)
{
    const QString build = plan.appliedBuild.trimmed();
    if (build.isEmpty())
        return;
    trail.written.append(appliedBuildMarkerFileName());
    QByteArray ascii;
    for (const QChar c : build)
        ascii.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    QSaveFile file(QDir(plan.appDir).filePath(appliedBuildMarkerFileName()));
    if (!file.open(QIODevice::WriteOnly) || file.write(ascii + '\n') != ascii.size() + 1 || !file.commit())
        fail(QStringLiteral("Could not write the build marker: %1").arg(file.errorString()));
}

InstallResult installPackage(const UpdatePlan &plan, const UpdaterHooks &hooks, const UpdateLog &log,
                             InstallTrail &trail)
{
    const QString exeName = QFileInfo(plan.targetExe).fileName();
    // The last steps of every shape, once its files are in place.
    const auto finish = [&](const QStringList manifest) {
        checkStage(hooks, QStringLiteral("marker"));
        writeAppliedBuildMarker(plan, trail);
        writeManifest(plan.appDir, manifest);
    };
    checkStage(hooks, QStringLiteral("verify"));
    verifyChecksum(plan);
    removePath(plan.extractRoot);
    QDir().mkpath(plan.extractRoot);
    log.write(QStringLiteral("extracting package"));
    checkStage(hooks, QStringLiteral("extract"));
    shell::ZipError zipError;
    if (!shell::extractZipToFolder(plan.source, plan.extractRoot, shell::ZipLimits{}, &zipError))
        fail(zipFailureText(zipError));
    removePath(plan.backupRoot);
    QDir().mkpath(plan.backupRoot);
    startTrail(trail, plan.appDir);

    const QString singleExe = singleExecutableInPackage(plan.extractRoot, plan.targetExe);
    if (!singleExe.isEmpty()) {
        log.write(QStringLiteral("single executable package: %1").arg(QDir::toNativeSeparators(singleExe)));
        if (QFileInfo::exists(plan.targetExe))
            copyFileReplacing(plan.targetExe, plan.backupRoot + u'/' + exeName);
        const bool copied = retry(hooks, log, QStringLiteral("single exe copy"), [&] {
            const QString injected = injectedFailure(hooks, QStringLiteral("copy"));
            return injected.isEmpty() ? copyFileReplacing(singleExe, plan.targetExe) : injected;
        });
        if (!copied)
            fail(QStringLiteral("Could not replace target executable from package."));
        trail.written.append(exeName);
        ensureExecutable(plan.targetExe);
        if (!QFileInfo::exists(plan.targetExe))
            fail(QStringLiteral("Updated executable was not found: %1").arg(QDir::toNativeSeparators(plan.targetExe)));
        finish(readManifest(plan.appDir) << exeName);
        return installedWith(QStringLiteral("starting updated application"));
    }

    const QString root = packageRoot(plan.extractRoot, exeName);
    log.write(QStringLiteral("package root: %1").arg(QDir::toNativeSeparators(root)));
    if (folderEntries(root).isEmpty())
        fail(QStringLiteral("Package is empty."));
    checkStage(hooks, QStringLiteral("backup"));
    copyTreeOver(plan.appDir, plan.backupRoot, CopyMode::BestEffort, QString(), nullptr);

    if (!QFileInfo::exists(root + u'/' + exeName)) {
        log.write(QStringLiteral("applying patch package"));
        if (!QFileInfo::exists(plan.targetExe))
            fail(QStringLiteral("Current executable was not found: %1").arg(QDir::toNativeSeparators(plan.targetExe)));
        checkStage(hooks, QStringLiteral("copy"));
        copyTreeOver(root, plan.appDir, CopyMode::Patch, QString(), &trail.written);
        if (!QFileInfo::exists(plan.targetExe))
            fail(QStringLiteral("Application executable is missing after patch: %1")
                     .arg(QDir::toNativeSeparators(plan.targetExe)));
        finish(readManifest(plan.appDir) + trail.written);
        return installedWith(QStringLiteral("starting patched application"));
    }

    const bool removed = retry(hooks, log, QStringLiteral("remove"), [&] {
        const QString injected = injectedFailure(hooks, QStringLiteral("remove"));
        return injected.isEmpty() ? removeInstalledEntries(plan.appDir) : injected;
    });
    if (!removed)
        fail(QStringLiteral("Could not clean application directory."));
    log.write(QStringLiteral("copying package files"));
    checkStage(hooks, QStringLiteral("copy"));
    copyTreeOver(root, plan.appDir, CopyMode::Replace, QString(), &trail.written);
    ensureExecutable(plan.targetExe);
    if (!QFileInfo::exists(plan.targetExe))
        fail(QStringLiteral("Updated executable was not found: %1").arg(QDir::toNativeSeparators(plan.targetExe)));
    finish(trail.written);
    return installedWith(QStringLiteral("starting updated application"));
}

InstallResult installExecutable(const UpdatePlan &plan, const UpdaterHooks &hooks, const UpdateLog &log)
{
    checkStage(hooks, QStringLiteral("verify"));
    verifyChecksum(plan);
    const bool copied = retry(hooks, log, QStringLiteral("copy"), [&] {
        const QString injected = injectedFailure(hooks, QStringLiteral("copy"));
        return injected.isEmpty() ? copyFileReplacing(plan.source, plan.targetExe) : injected;
    });
    if (!copied)
        fail(QStringLiteral("Could not replace target executable."));
    ensureExecutable(plan.targetExe);
    return installedWith(QStringLiteral("starting updated application"));
}

// Files an elevated run made in the user's work folder go back to the user.
void returnToInvokingUser(const QStringList &paths)
{
    bool ok = false;
    const uid_t uid = uid_t(qEnvironmentVariable("PKEXEC_UID").toUInt(&ok));
    if (!ok || ::geteuid() != 0)
        return;
    const struct passwd *user = ::getpwuid(uid);
    const gid_t gid = user ? user->pw_gid : gid_t(-1);
    for (const QString &root : paths) {
        if (!pathExists(root))
            continue;
        ::lchown(QFile::encodeName(root).constData(), uid, gid);
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ::lchown(QFile::encodeName(it.next()).constData(), uid, gid);
    }
}

// Each installation leaves a copy of the application behind. The newest copy (this run's,
// when it made one) is the one to go back to; older ones only fill the disk.
void removeOlderBackups(const QString &workFolder, const QString &ownBackup, const UpdateLog &log)
{
    static const QRegularExpression backupName(QStringLiteral("^backup-(\\d+)$"));
    QList<QPair<qint64, QString>> backups;
    for (const QFileInfo &entry : QDir(workFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QRegularExpressionMatch match = backupName.match(entry.fileName());
        if (match.hasMatch() && !entry.isSymLink())
            backups.append({match.captured(1).toLongLong(), entry.absoluteFilePath()});
    }
    if (backups.isEmpty())
        return;
    std::sort(backups.begin(), backups.end());
    const QFileInfo own(ownBackup);
    const QString kept = !ownBackup.isEmpty() && own.isDir() && !own.isSymLink() && own.absolutePath() == workFolder
                             ? own.absoluteFilePath()
                             : backups.last().second;
    for (const auto &backup : std::as_const(backups)) {
        if (backup.second != kept && !removePath(backup.second))
            log.write(QStringLiteral("could not remove old backup %1").arg(QDir::toNativeSeparators(backup.second)));
    }
}

// What an installation leaves in the work folder: the downloaded file has served, whatever
// came of it (the next attempt downloads anew), and so has the plan, also after a failure
// (what it meant to do is in the log, and a stale plan only looks like one still due). Only
// an installation that succeeded makes the older backups redundant; after a failure they are
// the way back. Only files in the plan's own folder are the updater's to remove.
void tidyWorkFolder(const UpdatePlan &plan, const QString &planPath, bool installed, const UpdateLog &log)
{
    const QString workFolder = QFileInfo(planPath).absolutePath();
    if (QFileInfo(plan.source).absolutePath() == workFolder && !QFile::remove(plan.source) && pathExists(plan.source))
        log.write(QStringLiteral("could not remove %1").arg(QDir::toNativeSeparators(plan.source)));
    if (plan.kind == UpdatePlan::Kind::Package)
        removePath(plan.extractRoot);
    QFile::remove(planPath);
    if (installed)
        removeOlderBackups(workFolder, plan.backupRoot, log);
}

// What an elevated run told in the shared log, in lines written after `offset`: the reason
// of its last failure line, and what its rollback could not remove.
InstallResult failureLoggedSince(const QString &logPath, qint64 offset)
{
    InstallResult logged;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !file.seek(std::min(offset, file.size())))
        return logged;
    static const QRegularExpression failedLine(QStringLiteral("^\\S+ failed: (.*)$"));
    static const QRegularExpression leftLine(
        QStringLiteral("^\\S+ %1(.+)$").arg(QRegularExpression::escape(leftBehindLogPrefix())));
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (const QRegularExpressionMatch match = failedLine.match(line); match.hasMatch())
            logged.failure = match.captured(1).trimmed();
        else if (const QRegularExpressionMatch left = leftLine.match(line); left.hasMatch())
            logged.leftBehind.append(left.captured(1));
    }
    return logged;
}

// For the application's next start to tell: said only in the log, a failure went unnoticed,
// the old build simply coming back and offering the same update again. A note that cannot be
// written is logged.
void leaveFailedUpdateNote(const UpdatePlan &plan, const QString &planPath, const InstallResult &result,
                           const UpdateLog &log)
{
    const FailedUpdateNote note{plan.appliedBuild.trimmed(), result.failure, QFileInfo(plan.logPath).absoluteFilePath(),
                                result.leftBehind};
    QString error;
    if (!writeFailedUpdateNote(QFileInfo(planPath).absolutePath(), note, &error))
        log.write(QStringLiteral("could not leave a note of the failure: %1").arg(error));
}

int runElevatedWithPkexec(const QString &planPath)
{
    const QStringList command = elevatedUpdaterCommand(QCoreApplication::applicationFilePath(), planPath);
    if (command.isEmpty())
        return -1;
    return QProcess::execute(command.first(), command.mid(1));
}

} // namespace

QStringList preservedApplicationEntries()
{
    return {QStringLiteral("TarvolentGuideSettings.json"), QStringLiteral("backup"), QStringLiteral("source")};
}

bool isPreservedApplicationEntry(const QString &name)
{
    for (const QString &preserved : preservedApplicationEntries()) {
        if (name.compare(preserved, Qt::CaseInsensitive) == 0)
            return true;
    }
    return name.endsWith(QLatin1String(".tvp"), Qt::CaseInsensitive)
           || name.compare(installManifestFileName(), Qt::CaseInsensitive) == 0;
}

UpdaterHooks defaultUpdaterHooks()
{
    UpdaterHooks hooks;
    hooks.runElevated = runElevatedWithPkexec;
    hooks.startProgram = [](const QString &program, const QString &folder) {
        return QProcess::startDetached(program, {}, folder);
    };
    return hooks;
}

InstallResult runUpdateInstallSteps(const UpdatePlan &plan, const UpdaterHooks &hooks)
{
    const UpdateLog log(plan.logPath);
    InstallTrail trail;
    try {
        return plan.kind == UpdatePlan::Kind::Package ? installPackage(plan, hooks, log, trail)
                                                      : installExecutable(plan, hooks, log);
    } catch (const UpdateFailure &failure) {
        log.write(QStringLiteral("failed: %1").arg(failure.message));
        InstallResult failed;
        failed.failure = failure.message;
        if (plan.kind != UpdatePlan::Kind::Package)
            return failed;
        // What the package added goes before the backup comes back: a new folder may stand
        // where the old build had a file, and new libraries must not be loaded beside the old
        // program (nor be taken into the next installation's backup).
        failed.leftBehind = removeWhatWasAdded(plan.appDir, trail);
        for (const QString &path : std::as_const(failed.leftBehind))
            log.write(leftBehindLogPrefix() + path);
        bool restored = true;
        if (QFileInfo(plan.backupRoot).isDir() && QFileInfo(plan.appDir).isDir()) {
            int skipped = 0;
            try {
                copyTreeOver(plan.backupRoot, plan.appDir, CopyMode::BestEffort, QString(), nullptr, &skipped);
            } catch (const UpdateFailure &) {
                ++skipped;
            }
            restored = skipped == 0;
        }
        // What this run made goes; its backup only once the application folder is whole again
        // from it, since it may be the one full copy of the build that was running.
        removePath(plan.extractRoot);
        if (restored)
            removePath(plan.backupRoot);
        else
            log.write(QStringLiteral("kept backup %1: the previous build could not be fully restored from it")
                          .arg(QDir::toNativeSeparators(plan.backupRoot)));
        return failed;
    }
}

int runUpdatePlan(const QString &planPath, const UpdaterHooks &hooks)
{
    UpdatePlan plan;
    QString error;
    if (!readUpdatePlan(planPath, &plan, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const UpdateLog log(plan.logPath);
    log.write(QStringLiteral("waiting for application exit"));
    waitForProcessExit(plan.pid);
    QThread::msleep(ulong(std::max(hooks.settleMs, 0)));

    bool refused = false;
    InstallResult result;
    if (plan.elevated) {
        const qint64 logged = QFileInfo(plan.logPath).size();
        const int code = hooks.runElevated ? hooks.runElevated(planPath) : -1;
        result.installed = code == 0;
        result.startMessage = QStringLiteral("starting updated application");
        refused = code != 0 && code != 1;
        if (refused) {
            result.failure = QStringLiteral("administrator rights were not granted (exit code %1)").arg(code);
            log.write(QStringLiteral("failed: %1").arg(result.failure));
        } else if (!result.installed) {
            const InstallResult told = failureLoggedSince(plan.logPath, logged);
            result.failure = told.failure;
            result.leftBehind = told.leftBehind;
            if (result.failure.isEmpty())
                result.failure = QStringLiteral("the installation ended with exit code %1").arg(code);
        }
    } else {
        result = runUpdateInstallSteps(plan, hooks);
    }

    if (result.installed) {
        log.write(result.startMessage);
        if (hooks.startProgram)
            hooks.startProgram(plan.targetExe, plan.appDir);
        QThread::msleep(ulong(std::max(hooks.startSettleMs, 0)));
        tidyWorkFolder(plan, planPath, true, log);
        return 0;
    }
    tidyWorkFolder(plan, planPath, false, log);
    leaveFailedUpdateNote(plan, planPath, result, log);
    // A failed package was rolled back and a refused elevation changed nothing: the old
    // build comes back. A failed executable copy leaves the old file, which is not restarted.
    if ((plan.kind == UpdatePlan::Kind::Package || refused) && QFileInfo::exists(plan.targetExe)) {
        log.write(QStringLiteral("restarting previous application after failure"));
        if (hooks.startProgram)
            hooks.startProgram(plan.targetExe, plan.appDir);
    }
    return 1;
}

int runUpdaterCommandLine(const QStringList &arguments)
{
    const qsizetype at = std::max(arguments.indexOf(updaterOption()), arguments.indexOf(elevatedUpdaterOption()));
    if (at < 0)
        return -1;
    if (at + 1 >= arguments.size()) {
        std::fprintf(stderr, "%s requires an update plan file.\n", qPrintable(arguments.at(at)));
        return 1;
    }
    const QString planPath = arguments.at(at + 1);
    const UpdaterHooks hooks = defaultUpdaterHooks();
    if (arguments.at(at) == updaterOption())
        return runUpdatePlan(planPath, hooks);

    UpdatePlan plan;
    QString error;
    if (!readUpdatePlan(planPath, &plan, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const bool installed = runUpdateInstallSteps(plan, hooks).installed;
    returnToInvokingUser({plan.extractRoot, plan.backupRoot, plan.logPath});
    return installed ? 0 : 1;
}

bool isUpdaterCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == updaterOption().toLatin1() || argument == elevatedUpdaterOption().toLatin1())
            return true;
    }
    return false;
}

QStringList elevatedUpdaterCommand(const QString &updaterExe, const QString &planPath)
{
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return {};
    return {pkexec, QFileInfo(updaterExe).absoluteFilePath(), elevatedUpdaterOption(), planPath};
}

bool processIsRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

void waitForProcessExit(qint64 pid)
{
    while (processIsRunning(pid))
        QThread::msleep(kWaitPollMs);
}
