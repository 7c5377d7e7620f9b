#pragma once
// PNG files of large pictures written fast: bands of rows are filtered and deflated on
// several threads at once and joined into one zlib stream, as parallel gzip tools do. The
// file holds the pixels, colour type and resolution that Qt's PNG writer gives the same
// picture; only the compressed bytes differ.
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>

class QIODevice;

// Writes `image` to `device`. Pictures of other formats than the 32-bit and 24-bit ones go
// through Qt's writer unchanged. `cancelled` (any thread may set it) ends the work at the
// next band; `rowsDone` hears the rows written so far, from the calling thread. False with
// the reason on failure or after a cancel.
bool writePng(const QImage &image, QIODevice *device, QString *reason = nullptr,
              const std::atomic<bool> *cancelled = nullptr, const std::function<void(int rows)> &rowsDone = {});
