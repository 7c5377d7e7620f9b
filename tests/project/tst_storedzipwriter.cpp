// The stored ZIP writer: its time stamps and CRC, the exact record layout, archives that
// unzip and Python's zipfile accept, the ZIP limits, and failures that leave nothing under
// the name and an older file as it was.
#include <QtTest>

#include "file_size_limit.h"
#include "written_file_fixture.h"

#include "project/StoredZipWriter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

namespace {

using file_test::folderEntries;
using file_test::readAll;
using file_test::writeBytes;

// ZIP stores its numbers little-endian, so this reads two bytes at any offset, aligned or not.
// There is no bounds check: at + 2 must not pass the end of bytes.
quint16 le16(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// The same for four bytes, so at + 4 must stay within bytes.
quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// One entry to pack: data goes into the archive as it is, since the writer stores without
// compressing.
struct Written {
    QString name;
    QByteArray data;
};

// Takes a writer through its whole life: open, add the entries in list order, finish, then read
// the result back from disk. An empty array means that one of these steps failed, so callers test
// for that first. The optional time and date receive the stamps the writer itself used.
QByteArray writeArchive(const QString &path, const QList<Written> &entries, quint16 *time = nullptr,
                        quint16 *date = nullptr)
{
    StoredZipWriter writer(path);
    // The caller has to open the writer's file before the first addEntry; constructing the writer
    // with a path is not enough.
    if (!writer.file.open(QIODevice::WriteOnly))
        return QByteArray();
    QString error;
    for (const Written &entry : entries) {
        if (!writer.addEntry(entry.name, entry.data, &error))
            return QByteArray();
    }
    // Taken from the writer and not from the clock, which may have moved on by the time a test
    // compares.
    if (time)
        *time = writer.dosTimeStamp;
    if (date)
        *date = writer.dosDateStamp;
    if (!writer.finish(&error))
        return QByteArray();
    // Read through a separate QFile after finish(), so the tests see what really stands under the
    // name.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The slots share no state. Those that write archives each make their own temporary folder, so
// they can run alone or in any order.
class TestStoredZipWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dosStamps_data();
    void dosStamps();
    void crc();
    void recordLayout();
    void independentReaders();
    void writeFailures_data();
    void writeFailures();
    void abandonedPackage();
    void missingFolder();
    void zipLimits();
};

// A DOS time packs hours, minutes and half seconds as 5, 6 and 5 bits; a DOS date packs years
// since 1980, month and day as 7, 4 and 5 bits.
void TestStoredZipWriter::dosStamps_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("dosTime");
    QTest::addColumn<int>("dosDate");
    // Time: 14 * 2048 + 37 * 32 + 29 = 29885, with 59 seconds halved to 29. Date: 46 * 512 + 3 *
    // 32 + 9 = 23657.
    QTest::newRow("14:37:59 on 9 March 2026") << QDateTime(QDate(2026, 3, 9), QTime(14, 37, 59)) << 29885 << 23657;
    QTest::newRow("odd seconds round down") << QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)) << 0 << 33;
    // The year is held at field 0 while month and day are kept: 6 * 32 + 1 = 193.
    QTest::newRow("before 1980: year field 0") << QDateTime(QDate(1975, 6, 1), QTime(23, 59, 58)) << 49021 << 193;
    // The last year that fits: 2107 - 1980 = 127 fills the seven bits, giving 127 * 512 + 12 * 32
    // + 31 = 65439.
    QTest::newRow("end of 2107") << QDateTime(QDate(2107, 12, 31), QTime(12, 0, 0)) << 24576 << 65439;
}

void TestStoredZipWriter::dosStamps()
{
    QFETCH(QDateTime, time);
    QFETCH(int, dosTime);
    QFETCH(int, dosDate);
    QCOMPARE(int(StoredZipWriter::dosTime(time)), dosTime);
    QCOMPARE(int(StoredZipWriter::dosDate(time)), dosDate);
}

void TestStoredZipWriter::crc()
{
    QCOMPARE(StoredZipWriter::crc32(QByteArray()), 0u);
    // The usual check value of CRC-32 for these nine digits; a wrong polynomial, bit order or
    // final inversion would change it.
    QCOMPARE(StoredZipWriter::crc32(QByteArrayLiteral("123456789")), 0xCBF43926u);
    QCOMPARE(StoredZipWriter::crc32(QByteArrayLiteral("abc")), 0x352441C2u);
}

// Walks the archive with one running position, at, through local records, central directory and
// end record. Each comparison depends on the records before it having the expected length, so a
// stray byte anywhere shifts all that follows.
void TestStoredZipWriter::recordLayout()
{
    QTemporaryDir dir;
    const QList<Written> entries = {{QStringLiteral("[Content_Types].xml"), QByteArrayLiteral("<Types/>")},
                                    {QStringLiteral("docProps/app.xml"), QByteArrayLiteral("abc")},
                                    {QStringLiteral("ppt/empty.bin"), QByteArray()}};
    quint16 time = 0;
    quint16 date = 0;
    const QByteArray zip = writeArchive(dir.filePath(QStringLiteral("a.zip")), entries, &time, &date);
    QVERIFY(!zip.isEmpty());

    // Local headers one after another: 30 bytes, the name, the data.
    qsizetype at = 0;
    QList<quint32> offsets;
    // Notes where each local header starts, because the central directory must repeat these
    // offsets. The three records start at 0, 57 and 106, the first being 30 + 19 + 8 bytes long.
    for (const Written &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        offsets.append(quint32(at));
        QCOMPARE(le32(zip, at), 0x04034b50u);
        // Version 2.0 is needed to extract, then no flags and method 0, which is stored.
        QCOMPARE(le16(zip, at + 4), quint16(20));
        QCOMPARE(le16(zip, at + 6), quint16(0));
        QCOMPARE(le16(zip, at + 8), quint16(0));
        QCOMPARE(le16(zip, at + 10), time);
        QCOMPARE(le16(zip, at + 12), date);
        QCOMPARE(le32(zip, at + 14), StoredZipWriter::crc32(entry.data));
        // Compressed and uncompressed size are equal, as nothing is compressed.
        QCOMPARE(le32(zip, at + 18), quint32(entry.data.size()));
        QCOMPARE(le32(zip, at + 22), quint32(entry.data.size()));
        QCOMPARE(le16(zip, at + 26), quint16(name.size()));
        QCOMPARE(le16(zip, at + 28), quint16(0));
        QCOMPARE(zip.mid(at + 30, name.size()), name);
        QCOMPARE(zip.mid(at + 30 + name.size(), entry.data.size()), entry.data);
        at += 30 + name.size() + entry.data.size();
    }
    // "docProps/app.xml" with 3 bytes: 30 + 16 bytes of header.
    QCOMPARE(offsets.at(2) - offsets.at(1), quint32(30 + 16 + 3));

    // The directory starts right after the last local record, here at 149, with no gap.
    const qsizetype directory = at;
    // Directory records must come in the order of the local ones, so one index serves entries and
    // offsets alike.
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray name = entries.at(i).name.toUtf8();
        QCOMPARE(le32(zip, at), 0x02014b50u);
        QCOMPARE(le16(zip, at + 4), quint16(20));
        QCOMPARE(le16(zip, at + 6), quint16(20));
        QCOMPARE(le16(zip, at + 12), time);
        QCOMPARE(le16(zip, at + 14), date);
        QCOMPARE(le32(zip, at + 16), StoredZipWriter::crc32(entries.at(i).data));
        QCOMPARE(le32(zip, at + 20), quint32(entries.at(i).data.size()));
        QCOMPARE(le16(zip, at + 28), quint16(name.size()));
        QCOMPARE(le32(zip, at + 38), 0u);
        // Readers reach an entry through this offset, so it has to point at the local header and
        // not at the data.
        QCOMPARE(le32(zip, at + 42), offsets.at(i));
        QCOMPARE(zip.mid(at + 46, name.size()), name);
        at += 46 + name.size();
    }
    QCOMPARE(le32(zip, at), 0x06054b50u);
    // The count appears twice, for this disk and for the whole archive; a single-file archive has
    // the same number in both.
    QCOMPARE(le16(zip, at + 8), quint16(entries.size()));
    QCOMPARE(le16(zip, at + 10), quint16(entries.size()));
    // The directory's size is the distance walked since its start: 3 * 46 bytes plus 48 bytes of
    // names, 186 here.
    QCOMPARE(le32(zip, at + 12), quint32(at - directory));
    QCOMPARE(le32(zip, at + 16), quint32(directory));
    QCOMPARE(le16(zip, at + 20), quint16(0));
    // The end record is 22 bytes without a comment, and nothing may follow it.
    QCOMPARE(at + 22, zip.size());
}

void TestStoredZipWriter::independentReaders()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    // Multiplying by an odd number makes the low byte run through all 256 values, zero and line
    // breaks included, so text handling or a cut at a zero byte would show up in the CRC.
    QByteArray big(200000, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) & 0xFF);
    const QList<Written> entries = {{QStringLiteral("ppt/slides/slide1.xml"), QByteArrayLiteral("<p:sld/>")},
                                    {QStringLiteral("ppt/media/image1.png"), big},
                                    {QStringLiteral("ppt/notes/노트.xml"), QByteArrayLiteral("<n/>")}};
    quint16 time = 0;
    quint16 date = 0;
    QVERIFY(!writeArchive(path, entries, &time, &date).isEmpty());

    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QFAIL("unzip is missing: tools/setup.sh installs it");
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    // This is also false when the program could not be started.
    QVERIFY(unzip.waitForFinished(30000));
    const QByteArray report = unzip.readAllStandardOutput();
    QVERIFY2(unzip.exitCode() == 0, report.constData());
    QVERIFY2(report.contains("No errors detected"), report.constData());

    // zipfile checks every CRC and reports the stamp as a date and time.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "infos = z.infolist()\n"
        "print(len(infos), infos[1].file_size, infos[0].compress_type, infos[2].flag_bits)\n"
        "print(*infos[0].date_time)\n"
        "sys.stdout.buffer.write(z.read(infos[0]))\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    // In order: entry count, size of the big entry, method 0 for stored, and the flag bits, which
    // are 0 even for the entry with a Korean name.
    QCOMPARE(lines.value(0), QByteArray("3 200000 0 0"));
    // Unpacks the writer's stamp by hand, without leading zeros, as Python prints plain integers.
    // Date 23657 and time 29885 would give "2026 3 9 14 37 58"; the odd second is lost.
    const QString stamp = QStringLiteral("%1 %2 %3 %4 %5 %6")
                              .arg(1980 + (date >> 9))
                              .arg((date >> 5) & 15)
                              .arg(date & 31)
                              .arg(time >> 11)
                              .arg((time >> 5) & 63)
                              .arg((time & 31) * 2);
    QCOMPARE(QString::fromUtf8(lines.value(1)), stamp);
    QCOMPARE(lines.value(2), QByteArray("<p:sld/>"));
}

void TestStoredZipWriter::writeFailures_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("entrySize");
    QTest::addColumn<bool>("entryFails");
    QTest::addColumn<bool>("existing");
    // More than the file's buffer goes straight to the disk: the entry itself fails.
    QTest::newRow("entry past the limit, new file") << 4096 << (1 << 20) << true << false;
    QTest::newRow("entry past the limit, older file") << 4096 << (1 << 20) << true << true;
    // A small entry stays in the buffer; the failure shows when the package is finished.
    QTest::newRow("end past the limit, new file") << 64 << 4 << false << false;
    QTest::newRow("end past the limit, older file") << 64 << 4 << false << true;
}

void TestStoredZipWriter::writeFailures()
{
    QFETCH(int, limit);
    QFETCH(int, entrySize);
    QFETCH(bool, entryFails);
    QFETCH(bool, existing);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    const QByteArray older = QByteArrayLiteral("an older deck");
    if (existing)
        writeBytes(path, older);
    const QString name = QStringLiteral("ppt/media/image1.png");
    {
        // The inner block destroys the writer before the folder is looked at, so whatever its
        // destructor cleans up counts too.
        StoredZipWriter writer(path);
        QVERIFY(writer.file.open(QIODevice::WriteOnly));
        QString error;
        // Set after the file is open and declared after the writer, so it is gone before the
        // writer is destroyed.
        FileSizeLimit fileSizeLimit{rlim_t(limit)};
        QVERIFY(fileSizeLimit.active());
        const bool added = writer.addEntry(name, QByteArray(entrySize, 'x'), &error);
        QCOMPARE(added, !entryFails);
        if (entryFails) {
            QCOMPARE(error, QStringLiteral("Could not write ppt/media/image1.png into PPTX."));
        } else {
            QVERIFY(!writer.finish(&error));
            QCOMPARE(error, QStringLiteral("Could not finalize PPTX file."));
            // A failed finish() must not leave the file open.
            QVERIFY(!writer.file.isOpen());
        }
    }
    // Nothing half-written under the name, no temporary file beside it.
    QCOMPARE(folderEntries(dir.path()), existing ? QStringList{QStringLiteral("deck.pptx")} : QStringList());
    if (existing)
        QCOMPARE(readAll(path), older);
}

void TestStoredZipWriter::abandonedPackage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    const QByteArray older = QByteArrayLiteral("an older deck");
    writeBytes(path, older);
    {
        StoredZipWriter writer(path);
        QVERIFY(writer.file.open(QIODevice::WriteOnly));
        QString error;
        QVERIFY(writer.addEntry(QStringLiteral("a.xml"), QByteArray(100000, 'a'), &error));
        // With the new package still being written, readers of the path see the old file.
        QCOMPARE(readAll(path), older);
    }
    QCOMPARE(readAll(path), older);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("deck.pptx")});

    // Finished, the package replaces the older file.
    const QByteArray zip = writeArchive(path, {{QStringLiteral("a.xml"), QByteArrayLiteral("<a/>")}});
    QVERIFY(!zip.isEmpty());
    // The first bytes are now a local header, not the older text.
    QCOMPARE(le32(zip, 0), 0x04034b50u);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("deck.pptx")});
}

// Opening does not create missing parent folders; it fails and leaves the disk untouched.
void TestStoredZipWriter::missingFolder()
{
    QTemporaryDir dir;
    StoredZipWriter writer(dir.filePath(QStringLiteral("missing/deck.pptx")));
    QVERIFY(!writer.file.open(QIODevice::WriteOnly));
    QVERIFY(folderEntries(dir.path()).isEmpty());
}

void TestStoredZipWriter::zipLimits()
{
    // The entry counts of plain ZIP are 16-bit: one entry more would wrap to 0.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.zip"));
    StoredZipWriter writer(path);
    QVERIFY(writer.file.open(QIODevice::WriteOnly));
    QString error;
    // All 65535 entries share one name, which the writer accepts. At 78 bytes for each entry the
    // file stays near 5 MB, so the count is the limit reached first.
    for (int i = 0; i < 0xFFFF; ++i) {
        if (!writer.addEntry(QStringLiteral("e"), QByteArray(), &error))
            QFAIL(qPrintable(QStringLiteral("entry %1 refused: %2").arg(i).arg(error)));
    }
    QVERIFY(!writer.addEntry(QStringLiteral("one more"), QByteArray(), &error));
    QCOMPARE(error, QStringLiteral("Could not write one more into PPTX."));
    // A refused entry does not spoil the package: finish() still works with what was added before.
    QVERIFY(writer.finish(&error));
    const QByteArray zip = readAll(path);
    // Without a comment the end record is the last 22 bytes, so its counts are found from the end
    // of the file.
    QCOMPARE(le16(zip, zip.size() - 22 + 8), quint16(0xFFFF));
    QCOMPARE(le16(zip, zip.size() - 22 + 10), quint16(0xFFFF));

    // A name longer than its 16-bit length field.
    StoredZipWriter other(dir.filePath(QStringLiteral("long.zip")));
    QVERIFY(other.file.open(QIODevice::WriteOnly));
    // 70000 would wrap to 4464 in the 16-bit field and readers would look for the data inside the
    // name.
    QVERIFY(!other.addEntry(QString(70000, QLatin1Char('n')), QByteArray(), &error));
    // The refused entry must not be recorded, or the directory would list something that has no
    // local record.
    QVERIFY(other.entries.isEmpty());
}

// Files and processes need only a core application, so this test runs without a display.
QTEST_GUILESS_MAIN(TestStoredZipWriter)
#include "tst_storedzipwriter.moc"
