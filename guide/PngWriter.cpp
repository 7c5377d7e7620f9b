#include "guide/PngWriter.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImageWriter>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMinBandRows = 32;
constexpr qint64 kBandBytes = 1 << 20;   // filtered bytes per band, about
constexpr int kIdatBytes = 1 << 16;

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

void appendBigEndian32(std::vector<unsigned char> &out, quint32 v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

bool writeChunk(QIODevice *device, const char type[4], const unsigned char *data, quint32 size)
{
    std::vector<unsigned char> head;
    appendBigEndian32(head, size);
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(type), 4);
    if (size)
        crc = crc32(crc, data, size);
    std::vector<unsigned char> tail;
    appendBigEndian32(tail, quint32(crc));
    return device->write(reinterpret_cast<const char *>(head.data()), qint64(head.size())) == qint64(head.size())
           && (size == 0 || device->write(reinterpret_cast<const char *>(data), size) == qint64(size))
           && device->write(reinterpret_cast<const char *>(tail.data()), 4) == 4;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The row filtered by the filter whose bytes, taken as signed, sum to the least (the usual
// choice of PNG encoders): the sums first, then the winner is written.
void filterRow(const unsigned char *row, const unsigned char *above, int bytes, int bpp, unsigned char *out)
{
    const auto left = [&](int i) { return i >= bpp ? row[i - bpp] : 0; };
    const auto up = [&](int i) { return above ? above[i] : 0; };
    const auto upLeft = [&](int i) { return above && i >= bpp ? above[i - bpp] : 0; };
    const auto cost = [](unsigned char v) { return v < 128 ? unsigned(v) : 256u - v; };
    unsigned long sums[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < bytes; ++i) {
        const int x = row[i], a = left(i), b = up(i), c = upLeft(i);
        sums[0] += cost(static_cast<unsigned char>(x));
        sums[1] += cost(static_cast<unsigned char>(x - a));
        sums[2] += cost(static_cast<unsigned char>(x - b));
        sums[3] += cost(static_cast<unsigned char>(x - ((a + b) >> 1)));
        sums[4] += cost(static_cast<unsigned char>(x - paeth(a, b, c)));
    }
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best])
            best = f;
    out[0] = static_cast<unsigned char>(best);
    unsigned char *d = out + 1;
    switch (best) {
    case 0:
        std::memcpy(d, row, size_t(bytes));
        break;
    case 1:
        for (int i = 0; i < bytes; ++i)
            d[i] = static_cast<unsigned char>(row[i] - left(i));
        break;
    case 2:
        for (int i = 0; i < bytes; ++i)
            d[i] = static_cast<unsigned char>(row[i] - up(i));
        break;
    case 3:
        for (int i = 0; i < bytes; ++i)
            d[i] = static_cast<unsigned char>(row[i] - ((left(i) + up(i)) >> 1));
        break;
    default:
        for (int i = 0; i < bytes; ++i)
            d[i] = static_cast<unsigned char>(row[i] - paeth(left(i), up(i), upLeft(i)));
        break;
    }
}

struct Band {
    int firstRow = 0;
    int rows = 0;
    std::vector<unsigned char> filtered;
    std::vector<unsigned char> compressed;
    uLong adler = 1;
    bool done = false;
    bool failed = false;
};

// The image rows as PNG samples: RGBA (alpha unpremultiplied as Qt's writer does) or RGB.
QImage sampleRows(const QImage &image, int first, int rows, bool alpha)
{
    const QImage part = image.copy(0, first, image.width(), rows);
    return part.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

// Each band is a deflate stream of its own, ended on a byte boundary without the final
// block except for the last band, so that the bands join into one zlib stream.
void compressBand(const QImage &image, bool alpha, Band &band, bool last)
{
    const int width = image.width();
    const int bpp = alpha ? 4 : 3;
    const int bytes = width * bpp;
    // The row above the band's first row is needed to filter it.
    const int first = std::max(0, band.firstRow - 1);
    const QImage samples = sampleRows(image, first, band.firstRow - first + band.rows, alpha);
    band.filtered.resize(size_t(band.rows) * size_t(bytes + 1));
    for (int r = 0; r < band.rows; ++r) {
        const int local = band.firstRow - first + r;
        const unsigned char *above = band.firstRow + r > 0 ? samples.constScanLine(local - 1) : nullptr;
        filterRow(samples.constScanLine(local), above, bytes, bpp, band.filtered.data() + size_t(r) * size_t(bytes + 1));
    }
    band.adler = adler32(adler32(0L, nullptr, 0), band.filtered.data(), uInt(band.filtered.size()));

    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    band.compressed.resize(deflateBound(&z, uLong(band.filtered.size())) + 16);
    z.next_in = band.filtered.data();
    z.avail_in = uInt(band.filtered.size());
    z.next_out = band.compressed.data();
    z.avail_out = uInt(band.compressed.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.failed = last ? rc != Z_STREAM_END : rc != Z_OK || z.avail_in != 0;
    band.compressed.resize(band.compressed.size() - z.avail_out);
    deflateEnd(&z);
}

bool handledFormat(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB888:
        break;
    default:
        return false;
    }
    // What else Qt's writer would put into the file is left to it.
    return image.textKeys().isEmpty() && !image.colorSpace().isValid();
}

} // namespace

bool writePng(const QImage &image, QIODevice *device, QString *reason, const std::atomic<bool> *cancelled,
              const std::function<void(int)> &rowsDone)
{
    if (image.isNull() || !device) {
        setReason(reason, QStringLiteral("No image to write."));
        return false;
    }
    if (!handledFormat(image)) {
        QImageWriter writer(device, "PNG");
        if (writer.write(image))
            return true;
        setReason(reason, writer.errorString());
        return false;
    }
    const auto stopped = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    const bool alpha = image.hasAlphaChannel();
    const int width = image.width(), height = image.height();
    const qint64 rowBytes = qint64(width) * (alpha ? 4 : 3) + 1;

    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::vector<unsigned char> header;
    appendBigEndian32(header, quint32(width));
    appendBigEndian32(header, quint32(height));
    header.insert(header.end(), {8, static_cast<unsigned char>(alpha ? 6 : 2), 0, 0, 0});
    bool ok = device->write(signature, 8) == 8 && writeChunk(device, "IHDR", header.data(), quint32(header.size()));
    if (ok && (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0)) {
        std::vector<unsigned char> physical;
        appendBigEndian32(physical, quint32(std::max(image.dotsPerMeterX(), 0)));
        appendBigEndian32(physical, quint32(std::max(image.dotsPerMeterY(), 0)));
        physical.push_back(1); // per metre
        ok = writeChunk(device, "pHYs", physical.data(), quint32(physical.size()));
    }
    if (!ok) {
        setReason(reason, device->errorString());
        return false;
    }

    const int bandRows = int(std::clamp<qint64>(kBandBytes / rowBytes, kMinBandRows, std::max(height, 1)));
    std::vector<Band> bands;
    for (int y = 0; y < height; y += bandRows) {
        Band band;
        band.firstRow = y;
        band.rows = std::min(bandRows, height - y);
        bands.push_back(std::move(band));
    }

    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    bool abandon = false;
    const auto work = [&] {
        for (;;) {
            size_t index;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (abandon || next >= bands.size())
                    return;
                index = next++;
            }
            compressBand(image, alpha, bands[index], index + 1 == bands.size());
            {
                const std::lock_guard<std::mutex> lock(mutex);
                bands[index].done = true;
            }
            changed.notify_all();
        }
    };
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    std::vector<std::thread> workers;
    if (threads > 1 && bands.size() > 1) {
        for (int t = 0; t < std::min<int>(threads, int(bands.size())); ++t)
            workers.emplace_back(work);
    } else {
        work();
    }

    // The caller's thread writes the bands in order as they are finished.
    static const unsigned char zlibHeader[2] = {0x78, 0x9c};
    std::vector<unsigned char> pending(zlibHeader, zlibHeader + 2);
    uLong adler = adler32(0L, nullptr, 0);
    int rowsWritten = 0;
    QString failure;
    const auto flushIdat = [&](bool all) {
        size_t start = 0;
        while (ok && (pending.size() - start >= size_t(kIdatBytes) || (all && start < pending.size()))) {
            const size_t n = std::min(pending.size() - start, size_t(kIdatBytes));
            ok = writeChunk(device, "IDAT", pending.data() + start, quint32(n));
            if (!ok)
                failure = device->errorString();
            start += n;
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(start));
    };
    size_t i = 0;
    while (ok && i < bands.size()) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return bands[i].done; })) {
                lock.unlock();
                if (stopped()) {
                    ok = false;
                    failure = QStringLiteral("cancelled");
                }
                continue;
            }
        }
        Band &band = bands[i++];
        if (band.failed) {
            ok = false;
            failure = QStringLiteral("The PNG data could not be compressed.");
            break;
        }
        adler = adler32_combine(adler, band.adler, z_off_t(band.filtered.size()));
        pending.insert(pending.end(), band.compressed.begin(), band.compressed.end());
        std::vector<unsigned char>().swap(band.compressed);
        std::vector<unsigned char>().swap(band.filtered);
        flushIdat(false);
        rowsWritten += band.rows;
        if (rowsDone)
            rowsDone(rowsWritten);
        if (stopped()) {
            ok = false;
            failure = QStringLiteral("cancelled");
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        abandon = true;
    }
    if (ok) {
        appendBigEndian32(pending, quint32(adler));
        flushIdat(true);
        ok = ok && writeChunk(device, "IEND", nullptr, 0);
        if (!ok && failure.isEmpty())
            failure = device->errorString();
    }
    for (std::thread &worker : workers)
        worker.join();
    if (!ok)
        setReason(reason, failure);
    return ok;
}
