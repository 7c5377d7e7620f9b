#pragma once

#include <QStringList>

class QMimeData;

// Absolute paths of the local files among the data's URLs that an image
// reader can read, in URL order (a file named twice is listed twice).
QStringList imageFilePathsFromMimeData(const QMimeData *data);
