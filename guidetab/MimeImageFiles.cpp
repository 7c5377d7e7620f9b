/*
 * Filters the URLs in MIME data down to local files that Qt can read as images; null data or data
 * without URLs gives an empty list.
 */
#include "guidetab/MimeImageFiles.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

QStringList imageFilePathsFromMimeData(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
        QImageReader reader(path);
        reader.setAutoDetectImageFormat(true);
        // Probes the file without decoding it whole.
        if (reader.canRead())
            paths.append(path);
    }
    return paths;
}
