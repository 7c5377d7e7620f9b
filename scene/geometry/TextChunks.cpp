#include "scene/geometry/TextChunks.h"

#include <QFile>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

std::vector<QByteArrayView> splitAtLineEnds(QByteArrayView text, int parts, qsizetype minimumBytes)
{
    std::vector<QByteArrayView> runs;
    const char *p = text.data(), *end = p + text.size();
    const qsizetype step = std::max(minimumBytes, text.size() / std::max(parts, 1));
    while (p < end) {
        const char *cut = end - p > step ? p + step : end;
        if (cut < end) {
            const void *feed = std::memchr(cut, '\n', size_t(end - cut));
            cut = feed ? static_cast<const char *>(feed) + 1 : end;
        }
        runs.emplace_back(p, cut - p);
        p = cut;
    }
    return runs;
}

int textChunkCount(qsizetype bytes)
{
    constexpr qsizetype kBytesPerChunk = qsizetype(4) << 20;
    const qsizetype byBytes = bytes / kBytesPerChunk + 1;
    return int(std::clamp<qsizetype>(std::min<qsizetype>(byBytes, QThread::idealThreadCount()), 1, 16));
}

void forEachChunk(int count, const std::function<void(int)> &work)
{
    if (count <= 1) {
        if (count == 1)
            work(0);
        return;
    }
    std::vector<int> indices(static_cast<size_t>(count));
    std::iota(indices.begin(), indices.end(), 0);
    QtConcurrent::blockingMap(indices, [&work](int i) { work(i); });
}

void preferHugePages(void *data, size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the buffer can be backed so.
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1), end = (at + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

QByteArrayView withoutCarriageReturns(QByteArrayView text, QByteArray &scratch)
{
    if (text.isEmpty() || !std::memchr(text.data(), '\r', size_t(text.size())))
        return text;
    scratch.resize(text.size());
    char *out = scratch.data();
    for (const char c : text)
        if (c != '\r')
            *out++ = c;
    return QByteArrayView(scratch.constData(), out - scratch.constData());
}

bool withFileBytes(const QString &path, const std::function<void(QByteArrayView)> &use, QString *error)
{
    QFile file(path);
    const auto failed = [&] {
        if (error)
            *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return failed();
    if (uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
        use(QByteArrayView(mapped, file.size()));
        file.unmap(mapped);
        return true;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed();
    use(bytes);
    return true;
}
