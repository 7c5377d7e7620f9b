#include "project/ProjectContainer.h"

#include <QRandomGenerator>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const QByteArray kSignature("\x89TLGUIDE\x0D\x0A\x1A\x0A", 12);
const QByteArray kVersion1("\x01\x00\x00\x00", 4);

const QString kTruncated = QStringLiteral("Binary settings file is truncated.");
const QString kNotDecompressed = QStringLiteral("Binary settings payload could not be decompressed.");

QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    out[0] = char(value >> 24);
    out[1] = char(value >> 16);
    out[2] = char(value >> 8);
    out[3] = char(value);
    return out;
}

// A raw zlib stream made by zlib itself, so the container's length word can
// be set independently of the stream.
QByteArray zlibStream(const QByteArray &text)
{
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.constData()),
                  uLong(text.size()), 9) != Z_OK)
        return QByteArray();
    out.truncate(qsizetype(size));
    return out;
}

QByteArray container(const QByteArray &lengthWord, const QByteArray &stream)
{
    return kSignature + kVersion1 + lengthWord + stream;
}

QByteArray largeJson()
{
    // Several megabytes of varied text, so inflating takes many output chunks.
    QRandomGenerator random(1234);
    QByteArray out = "{\"items\":[";
    for (int i = 0; i < 120000; ++i) {
        if (i)
            out += ',';
        out += "{\"id\":" + QByteArray::number(i) + ",\"value\":" + QByteArray::number(random.generate())
               + ",\"name\":\"item " + QByteArray::number(random.generate64(), 36) + "\"}";
    }
    out += "]}";
    return out;
}

qint64 virtualMemorySize()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Lowers the address-space limit to a little above what the process uses, so
// an allocation of what a forged length word claims fails loudly.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 headroom)
    {
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed blocks in quarantine, so the address space measures its
        // allocator rather than what the reader holds: a limit there would fail sound code.
        Q_UNUSED(headroom);
        return;
#endif
        const qint64 used = virtualMemorySize();
        if (used <= 0 || getrlimit(RLIMIT_AS, &m_old) != 0)
            return;
        rlimit limited = m_old;
        const rlim_t wanted = rlim_t(used + headroom);
        if (m_old.rlim_cur != RLIM_INFINITY && m_old.rlim_cur <= wanted)
            return;
        limited.rlim_cur = wanted;
        m_active = setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_AS, &m_old);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
};

} // namespace

class TestProjectContainer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrapLayout();
    void unwrap_data();
    void unwrap();
    void unwrapUpToTheCap_data();
    void unwrapUpToTheCap();
};

void TestProjectContainer::wrapLayout()
{
    const QByteArray text = "{\"guides\":[],\"version\":2}";
    const QByteArray wrapped = wrapProjectContainer(text);
    QCOMPARE(wrapped.left(12), kSignature);
    QCOMPARE(wrapped.mid(12, 4), kVersion1);
    QCOMPARE(wrapped.mid(16, 4), bigEndian32(quint32(text.size())));
    // zlib header of a level-9 stream: CMF 0x78, FLEVEL 3.
    QCOMPARE(quint8(wrapped.at(20)), quint8(0x78));
    QCOMPARE(quint8(wrapped.at(21)) >> 6, 3);
    uLongf size = uLongf(text.size());
    QByteArray inflated(text.size(), '\0');
    QCOMPARE(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &size,
                        reinterpret_cast<const Bytef *>(wrapped.constData() + 20), uLong(wrapped.size() - 20)),
             Z_OK);
    QCOMPARE(inflated, text);

    QCOMPARE(wrapProjectContainer(QByteArray()), kSignature + kVersion1 + QByteArray(4, '\0'));
}

void TestProjectContainer::unwrap_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("json");  // expected output; "<untouched>" when it must be left alone
    QTest::addColumn<QString>("error");

    const QByteArray untouched = "<untouched>";
    const QByteArray legacy = "{\"guides\":[]}";
    const QByteArray text = "{\"name\":\"guide\",\"title\":\"\xea\xb0\x80\xec\x9d\xb4\xeb\x93\x9c\"}";

    QTest::newRow("legacy json") << legacy << true << legacy << QString();
    QTest::newRow("empty file") << QByteArray() << true << QByteArray() << QString();
    QTest::newRow("11 signature bytes") << kSignature.left(11) << true << kSignature.left(11) << QString();
    QTest::newRow("CR LF turned to LF")
        << QByteArray("\x89TLGUIDE\x0A\x1A\x0A", 11) + kVersion1 + qCompress(legacy, 9) << true
        << QByteArray("\x89TLGUIDE\x0A\x1A\x0A", 11) + kVersion1 + qCompress(legacy, 9) << QString();

    QTest::newRow("signature only") << kSignature << false << untouched << kTruncated;
    QTest::newRow("signature + 3 bytes") << kSignature + QByteArray("\x01\x00\x00", 3) << false << untouched
                                         << kTruncated;
    QTest::newRow("version 2") << kSignature + QByteArray("\x02\x00\x00\x00", 4) + qCompress(legacy, 9) << false
                               << untouched << QStringLiteral("Unsupported binary settings version: 2");
    QTest::newRow("version 0xFFFFFFFF") << kSignature + QByteArray("\xFF\xFF\xFF\xFF", 4) << false << untouched
                                        << QStringLiteral("Unsupported binary settings version: 4294967295");
    QTest::newRow("version big-endian 1") << kSignature + QByteArray("\x00\x00\x00\x01", 4) << false << untouched
                                          << QStringLiteral("Unsupported binary settings version: 16777216");

    QTest::newRow("no payload") << kSignature + kVersion1 << false << QByteArray() << kNotDecompressed;
    QTest::newRow("partial length word") << kSignature + kVersion1 + QByteArray("\x00\x00", 2) << false
                                         << QByteArray() << kNotDecompressed;
    QTest::newRow("length word, no stream") << container(bigEndian32(20), QByteArray()) << false << QByteArray()
                                            << kNotDecompressed;
    QTest::newRow("cut stream") << wrapProjectContainer(text).chopped(6) << false << QByteArray()
                                << kNotDecompressed;
    QByteArray damaged = wrapProjectContainer(legacy + legacy + legacy);
    damaged[26] = char(damaged.at(26) ^ 0x55);
    QTest::newRow("damaged stream") << damaged << false << QByteArray() << kNotDecompressed;
    QTest::newRow("empty text") << wrapProjectContainer(QByteArray()) << false << QByteArray() << kNotDecompressed;
    QTest::newRow("empty stream") << container(bigEndian32(4), zlibStream(QByteArray())) << false << QByteArray()
                                  << kNotDecompressed;

    QTest::newRow("round trip") << wrapProjectContainer(text) << true << text << QString();
    const QByteArray binary("a\0b\0\xff\x01", 6);
    QTest::newRow("round trip, NUL bytes") << wrapProjectContainer(binary) << true << binary << QString();
    const QByteArray large = largeJson();
    QTest::newRow("round trip, large") << wrapProjectContainer(large) << true << large << QString();

    // The length word is only a hint for the output buffer: texts shorter or longer than it
    // says unwrap, and a forged claim reserves no more than the stream could inflate to.
    QTest::newRow("claim smaller than text") << container(bigEndian32(10), zlibStream(QByteArray(1000, 'x')))
                                             << true << QByteArray(1000, 'x') << QString();
    QTest::newRow("claim one short") << container(bigEndian32(quint32(legacy.size() - 1)), zlibStream(legacy))
                                     << true << legacy << QString();
    QTest::newRow("zero claim") << container(bigEndian32(0), zlibStream(legacy)) << true << legacy << QString();
    QTest::newRow("claim exact") << container(bigEndian32(quint32(legacy.size())), zlibStream(legacy)) << true
                                 << legacy << QString();
    QTest::newRow("claim larger than text") << container(bigEndian32(100000), zlibStream(legacy)) << true << legacy
                                            << QString();
    QTest::newRow("claims the cap") << container(bigEndian32(quint32(kMaxProjectJsonBytes)), zlibStream(legacy))
                                    << true << legacy << QString();
    QTest::newRow("claims one byte over the cap")
        << container(bigEndian32(quint32(kMaxProjectJsonBytes + 1)), zlibStream(legacy)) << true << legacy
        << QString();
    QTest::newRow("claims 4 GiB") << container(bigEndian32(0xFFFFFFFFu), zlibStream(legacy)) << true << legacy
                                  << QString();
    QTest::newRow("claim smaller, stream cut") << container(bigEndian32(10), zlibStream(text).chopped(6)) << false
                                               << QByteArray() << kNotDecompressed;
}

void TestProjectContainer::unwrap()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    QByteArray out = "<untouched>";
    QString message = QStringLiteral("<no error>");
    bool result = false;
    {
        // Well below the 512 MiB cap: reserving what a forged word claims
        // would throw here.
        AddressSpaceLimit limit(qint64(256) * 1024 * 1024);
        if (!limit.active())
            qWarning("address-space limit not applied; allocation bounds are not checked");
        try {
            result = unwrapProjectContainer(data, &out, &message);
        } catch (const std::bad_alloc &) {
            QFAIL("unwrapping allocated far more memory than the data holds");
        }
    }
    QCOMPARE(result, ok);
    QCOMPARE(out, json);
    QCOMPARE(message, ok ? QStringLiteral("<no error>") : error);

    // Null outputs are allowed and give the same verdict.
    QCOMPARE(unwrapProjectContainer(data, nullptr, nullptr), ok);
}

namespace {

// A zlib stream of `size` zero bytes, made in pieces so the text never exists whole.
QByteArray zeroStream(qsizetype size)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK)
        return QByteArray();
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    std::vector<unsigned char> chunk(64 * 1024);
    qsizetype left = size;
    int flush = Z_NO_FLUSH;
    do {
        const qsizetype piece = std::min<qsizetype>(left, zeros.size());
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        zs.avail_in = uInt(piece);
        do {
            zs.next_out = chunk.data();
            zs.avail_out = uInt(chunk.size());
            deflate(&zs, flush);
            out.append(reinterpret_cast<const char *>(chunk.data()), qsizetype(chunk.size()) - zs.avail_out);
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    return out;
}

} // namespace

void TestProjectContainer::unwrapUpToTheCap_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("ok");
    QTest::newRow("text of the cap") << kMaxProjectJsonBytes << true;
    QTest::newRow("text one byte over the cap") << kMaxProjectJsonBytes + 1 << false;
}

// The cap bounds what comes out, whatever the length word claims (here a small one).
void TestProjectContainer::unwrapUpToTheCap()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, ok);
    const QByteArray data = container(bigEndian32(1000), zeroStream(size));
    QVERIFY(data.size() > 1000);
    QByteArray out;
    QString message;
    bool result = false;
    {
        // Room for the capped text and no more: growing past the cap would throw here.
        AddressSpaceLimit limit(kMaxProjectJsonBytes + qint64(192) * 1024 * 1024);
        try {
            result = unwrapProjectContainer(data, &out, &message);
        } catch (const std::bad_alloc &) {
            QFAIL("unwrapping grew the text past the cap");
        }
    }
    QCOMPARE(result, ok);
    QCOMPARE(out.size(), ok ? size : 0);
    if (ok)
        QVERIFY(out.count('\0') == out.size());
    else
        QCOMPARE(message, kNotDecompressed);
}

QTEST_APPLESS_MAIN(TestProjectContainer)
#include "tst_projectcontainer.moc"
