#include "scene/core/SceneObjectFiles.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

// The absolute paths of the local URLs that name existing regular files passing accept.
template <class Accept>
QList<QString> localFilesFromMimeData(const QMimeData *data, const Accept &accept)
{
    QList<QString> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists() || !info.isFile())
            continue;
        const QString path = info.absoluteFilePath();
        if (!paths.contains(path) && accept(info))
            paths.append(path);
    }
    return paths;
}

} // namespace

QImage readImageFile(const QString &path)
{
    // The allocation limit stays as start-up set it: lifting it per read would let any
    // file ask for unbounded memory.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

QList<QString> imageFilesFromMimeData(const QMimeData *data)
{
    return localFilesFromMimeData(data, [](const QFileInfo &info) {
        QImageReader reader(info.absoluteFilePath());
        return reader.canRead();
    });
}

QList<QString> meshFilesFromMimeData(const QMimeData *data)
{
    return localFilesFromMimeData(data, [](const QFileInfo &info) {
        const QString suffix = info.suffix().toLower();
        return suffix == QLatin1String("obj") || suffix == QLatin1String("dxf");
    });
}

QColor frustumColorOrDefault(const QColor &color)
{
    return color.isValid() ? color.toRgb() : QColor(0, 255, 0, 255);
}
