#include "project/ProjectContainer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr char kSignature[12] = {'\x89', 'T', 'L', 'G', 'U', 'I', 'D', 'E', '\x0D', '\x0A', '\x1A', '\x0A'};
constexpr qsizetype kSignatureSize = sizeof(kSignature);
constexpr qsizetype kHeaderSize = kSignatureSize + 4;
constexpr quint32 kContainerVersion = 1;
constexpr qsizetype kInflateChunk = 256 * 1024;

void setContainerError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

quint32 readLittleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

quint32 readBigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// Deflate cannot expand data by more than about 1032:1, so no stream of this many bytes
// can inflate past this; a forged length word never reserves more than the data could fill.
qsizetype inflatedSizeBound(qsizetype compressed)
{
    constexpr qsizetype kMaxDeflateRatio = 1032;
    constexpr qsizetype kSlack = 64 * 1024;
    if (compressed > (kMaxProjectJsonBytes - kSlack) / kMaxDeflateRatio)
        return kMaxProjectJsonBytes;
    return compressed * kMaxDeflateRatio + kSlack;
}

// Reads qCompress output (big-endian length word, then a zlib stream). The length word
// only sizes the first reservation, bounded by what the stream could inflate to; the text
// may come out shorter or longer than it says, up to the cap.
bool inflateBounded(const char *data, qsizetype size, QByteArray &out)
{
    out.clear();
    if (size < 4)
        return false;
    const qsizetype hint = qsizetype(readBigEndian32(data));
    out.reserve(std::min({hint, kMaxProjectJsonBytes, inflatedSizeBound(size - 4)}));

    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (inflateInit(&zs) != Z_OK)
        return false;

    const char *input = data + 4;
    qsizetype remaining = size - 4;
    std::vector<unsigned char> chunk(static_cast<size_t>(kInflateChunk));
    bool ok = false;
    for (;;) {
        if (zs.avail_in == 0 && remaining > 0) {
            const qsizetype feed = std::min<qsizetype>(remaining, UINT_MAX);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input));
            zs.avail_in = uInt(feed);
            input += feed;
            remaining -= feed;
        }
        zs.next_out = chunk.data();
        zs.avail_out = uInt(chunk.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(chunk.size()) - qsizetype(zs.avail_out);
        if (produced > 0) {
            if (out.size() + produced > kMaxProjectJsonBytes)
                break;
            if (out.size() + produced > out.capacity())
                out.reserve(std::min(kMaxProjectJsonBytes, std::max(out.size() + produced, 2 * out.capacity())));
            out.append(reinterpret_cast<const char *>(chunk.data()), produced);
        }
        if (rc == Z_STREAM_END) {
            ok = !out.isEmpty();
            break;
        }
        // Z_BUF_ERROR here means the input ran out before the stream ended.
        if (rc != Z_OK)
            break;
    }
    inflateEnd(&zs);
    if (!ok)
        out = QByteArray();
    return ok;
}

// The first `limit` bytes of what a zlib stream (behind qCompress's length word) inflates
// to; fewer when the stream or the bytes given end first.
QByteArray inflatePrefix(const char *data, qsizetype size, qsizetype limit)
{
    QByteArray out;
    if (size <= 4 || limit <= 0)
        return out;
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (inflateInit(&zs) != Z_OK)
        return out;
    out.resize(limit);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data + 4));
    zs.avail_in = uInt(std::min<qsizetype>(size - 4, UINT_MAX));
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(limit);
    while (zs.avail_out > 0 && inflate(&zs, Z_SYNC_FLUSH) == Z_OK) {
    }
    out.resize(limit - qsizetype(zs.avail_out));
    inflateEnd(&zs);
    return out;
}

} // namespace

QByteArray projectTextHead(const QByteArray &head, qsizetype limit)
{
    if (head.size() < kSignatureSize || std::memcmp(head.constData(), kSignature, kSignatureSize) != 0)
        return head.left(limit);
    if (head.size() < kHeaderSize || readLittleEndian32(head.constData() + kSignatureSize) != kContainerVersion)
        return QByteArray();
    return inflatePrefix(head.constData() + kHeaderSize, head.size() - kHeaderSize, limit);
}

QByteArray wrapProjectContainer(const QByteArray &json)
{
    QByteArray out;
    out.reserve(json.size() + 16);
    out.append(kSignature, kSignatureSize);
    const char version[4] = {char(kContainerVersion), 0, 0, 0};
    out.append(version, 4);
    out.append(qCompress(json, 9));
    return out;
}

bool unwrapProjectContainer(const QByteArray &data, QByteArray *json, QString *error)
{
    if (data.size() < kSignatureSize || std::memcmp(data.constData(), kSignature, kSignatureSize) != 0) {
        if (json)
            *json = data;
        return true;
    }
    if (data.size() < kHeaderSize) {
        setContainerError(error, QStringLiteral("Binary settings file is truncated."));
        return false;
    }
    const quint32 version = readLittleEndian32(data.constData() + kSignatureSize);
    if (version != kContainerVersion) {
        setContainerError(error, QStringLiteral("Unsupported binary settings version: %1").arg(version));
        return false;
    }
    QByteArray text;
    const bool ok = inflateBounded(data.constData() + kHeaderSize, data.size() - kHeaderSize, text);
    if (json)
        *json = text;
    if (!ok) {
        setContainerError(error, QStringLiteral("Binary settings payload could not be decompressed."));
        return false;
    }
    return true;
}
