#include "guide/ExportStartFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool isFolderHere(const QString &path)
{
    const QFileInfo info(path);
    // A relative path would mean wherever the program happened to be started.
    return !path.trimmed().isEmpty() && info.isAbsolute() && info.isDir();
}

} // namespace

QString exportDialogStartFolder(const QStringList &preferred)
{
    for (const QString &folder : preferred) {
        if (isFolderHere(folder))
            return folder;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (isFolderHere(pictures))
        return pictures;
    return QDir::homePath();
}
