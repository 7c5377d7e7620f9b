#include "app/RecentProjects.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <limits>

namespace {

const char *const kRecentKey = "paths/recentProgramSettingsFiles";

QStringList existingDistinctFiles(const QStringList &files, qsizetype limit)
{
    QStringList result;
    for (const QString &entry : files) {
        if (result.size() >= limit)
            break;
        if (entry.trimmed().isEmpty())
            continue;
        const QString path = QDir::cleanPath(QFileInfo(entry).absoluteFilePath());
        if (!QFileInfo::exists(path) || result.contains(path, Qt::CaseInsensitive))
            continue;
        result.append(path);
    }
    return result;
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
    if (path.isEmpty())
        return;
    const QString normalized = normalizedFilePath(path);
    if (normalized.isEmpty())
        return;
    QSettings settings;
    settings.setValue(QStringLiteral("paths/programSettingsFile"), normalized);
    settings.setValue(QStringLiteral("paths/programSettingsDirectory"), QFileInfo(normalized).absolutePath());
    QStringList recent = readRecentProjectFiles();
    recent.removeIf([&normalized](const QString &entry) { return entry.compare(normalized, Qt::CaseInsensitive) == 0; });
    recent.prepend(normalized);
    writeRecentProjectFiles(recent);
}
