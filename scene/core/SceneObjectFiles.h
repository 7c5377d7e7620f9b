#pragma once
// Files that reach a 3D view: image files read for planes and textures, and the files a
// drag or the clipboard offers.
#include "guide/ImageReaderLimit.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

class QMimeData;


// The picture of an image file, turned by its orientation metadata; null on failure.
QImage readImageFile(const QString &path);

// Absolute paths of the local, existing regular files an image reader can read; each once.
QList<QString> imageFilesFromMimeData(const QMimeData *data);
// Absolute paths of the local, existing regular .obj and .dxf files; each once.
QList<QString> meshFilesFromMimeData(const QMimeData *data);

// A valid colour as RGB; an invalid one gives opaque green.
QColor frustumColorOrDefault(const QColor &color);
