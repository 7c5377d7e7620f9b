#include "app/RecentProjects.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

namespace {

const char *const kRecentKey = "paths/recentProgramSettingsFiles";
const char *const kLastFileKey = "paths/programSettingsFile";
const char *const kLastDirectoryKey = "paths/programSettingsDirectory";

QStringList existingDistinctFiles(const QStringList &files, qsizetype limit)
{
    QStringList result;
    for (const QString &entry : files) {
        if (result.size() >= limit)
            break;
        if (entry.trimmed().isEmpty())
            continue;
        const QString path = QDir::cleanPath(QFileInfo(entry).absoluteFilePath());
        if (!QFileInfo::exists(path) || result.contains(path, Qt::CaseSensitive))
            continue;
        result.append(path);
    }
    return result;
}

// Letter case is significant: Logo.tvp and logo.tvp are two files here.
void removePath(QStringList &files, const QString &path)
{
    files.removeIf([&path](const QString &entry) { return entry == path; });
}

} // namespace

QString normalizedFilePath(const QString &path)
{
    if (path.trimmed().isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QStringList readRecentProjectFiles()
{
    return existingDistinctFiles(QSettings().value(QLatin1String(kRecentKey)).toStringList(),
                                 std::numeric_limits<qsizetype>::max());
}

void writeRecentProjectFiles(const QStringList &files)
{
    QSettings().setValue(QLatin1String(kRecentKey), existingDistinctFiles(files, kMaxRecentProjectFiles));
}

void recordProgramSettingsFile(const QString &path)
{
    rememberProjectFile(path);
}

void rememberProjectFile(const QString &path)
{
    const QString normalized = normalizedFilePath(path);
    if (normalized.isEmpty())
        return;
    QSettings().setValue(QLatin1String(kLastFileKey), normalized);
    rememberProjectDirectory(normalized);
    QStringList recent = readRecentProjectFiles();
    removePath(recent, normalized);
    recent.prepend(normalized);
    writeRecentProjectFiles(recent);
}

void rememberProjectDirectory(const QString &path)
{
    const QString normalized = normalizedFilePath(path);
    if (normalized.isEmpty())
        return;
    const QString folder = QFileInfo(normalized).absolutePath();
    if (!folder.isEmpty())
        QSettings().setValue(QLatin1String(kLastDirectoryKey), folder);
}

void forgetRecentProjectFile(const QString &path)
{
    const QString normalized = normalizedFilePath(path);
    if (normalized.isEmpty())
        return;
    QStringList recent = readRecentProjectFiles();
    removePath(recent, normalized);
    writeRecentProjectFiles(recent);
}

QString lastDirectory(const QString &key, const QString &fallback)
{
    // A stale folder stays stored: it may come back, as a mounted drive does.
    const QString stored = QSettings().value(key).toString();
    if (!stored.isEmpty() && QDir(stored).exists())
        return stored;
    return fallback;
}

void storeLastDirectory(const QString &key, const QString &folder)
{
    if (folder.isEmpty())
        return;
    QSettings().setValue(key, folder);
}

QString sanitizeExportBaseName(const QString &name)
{
    const QString fallback = QStringLiteral("3d_view");
    QString base = name.trimmed();
    if (base.isEmpty())
        return fallback;
    // The characters Windows refuses in file names, so that a project moves between systems.
    for (QChar &c : base) {
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    base = base.trimmed();
    return base.isEmpty() ? fallback : base;
}

QString perUserDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return folder;
}
