#include "scene/geometry/TextChunks.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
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

#ifdef Q_OS_LINUX
namespace {

// The advice for the whole units (a power of two) that lie inside [begin, begin + bytes).
void adviseWholeUnits(const void *begin, size_t bytes, std::uintptr_t unit, int advice)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t from = (at + unit - 1) & ~(unit - 1), to = (at + bytes) & ~(unit - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, advice);
}

} // namespace
#endif

void preferHugePages(void *data, size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the buffer can be backed so.
    adviseWholeUnits(data, bytes, std::uintptr_t(2) << 20, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

void *reserveAddressSpace(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
#ifdef Q_OS_LINUX
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
#else
    void *data = std::malloc(bytes);
    if (!data)
        throw std::bad_alloc();
#endif
    return data;
}

void releaseAddressSpace(void *data, size_t bytes)
{
    if (!data)
        return;
#ifdef Q_OS_LINUX
    munmap(data, bytes);
#else
    Q_UNUSED(bytes);
    std::free(data);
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

void releaseMappedPages(const char *begin, const char *end)
{
#ifdef Q_OS_LINUX
    // A page shared with bytes outside the range may still be read.
    if (end > begin)
        adviseWholeUnits(begin, size_t(end - begin), std::uintptr_t(sysconf(_SC_PAGESIZE)), MADV_DONTNEED);
#else
    Q_UNUSED(begin);
    Q_UNUSED(end);
#endif
}

bool withFileBytes(const QString &path, const std::function<void(QByteArrayView, bool mapped)> &use,
                   QString *error)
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
        use(QByteArrayView(mapped, file.size()), true);
        file.unmap(mapped);
        return true;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed();
    use(bytes, false);
    return true;
}
