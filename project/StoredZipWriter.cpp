#include "project/StoredZipWriter.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndRecordSignature = 0x06054b50;
constexpr quint16 kVersion = 20;
constexpr qint64 kMaxZipOffset = 0xFFFFFFFFll;
constexpr qsizetype kMaxZipEntries = 0xFFFF;
constexpr qsizetype kLocalHeaderSize = 30;
constexpr qsizetype kEndRecordSize = 22;

const std::array<quint32, 256> &crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

bool writeAll(QSaveFile &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size();
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The run of fields local and central headers share, from the flags to the extra length.
void putEntryFields(QByteArray &out, const StoredZipWriter::Entry &entry, quint16 time, quint16 date)
{
    put16(out, 0);  // flags
    put16(out, 0);  // stored
    put16(out, time);
    put16(out, date);
    put32(out, entry.crc32);
    put32(out, entry.size);
    put32(out, entry.size);
    put16(out, quint16(entry.name.size()));
    put16(out, 0);  // extra field length
}

} // namespace

StoredZipWriter::StoredZipWriter(const QString &path) : file(path)
{
    const QDateTime now = QDateTime::currentDateTime();
    dosTimeStamp = dosTime(now);
    dosDateStamp = dosDate(now);
}

StoredZipWriter::~StoredZipWriter()
{
    // QSaveFile removes its temporary file when it is destroyed uncommitted.
    if (file.isOpen())
        file.cancelWriting();
}

quint16 StoredZipWriter::dosTime(const QDateTime &time)
{
    const QTime t = time.time();
    return quint16(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
}

quint16 StoredZipWriter::dosDate(const QDateTime &time)
{
    const QDate d = time.date();
    return quint16((std::max(d.year(), 1980) - 1980) * 512 + d.month() * 32 + d.day());
}

quint32 StoredZipWriter::crc32(const QByteArray &data)
{
    const std::array<quint32, 256> &table = crcTable();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

bool StoredZipWriter::addEntry(const QString &name, const QByteArray &data, QString *error)
{
    Entry entry;
    entry.name = name.toUtf8();
    // Past these limits the 32-bit offsets and 16-bit counts would wrap and the package
    // would be unreadable; refuse the entry instead.
    const qint64 end = file.pos() + kLocalHeaderSize + entry.name.size() + data.size();
    if (entries.size() >= kMaxZipEntries || entry.name.size() > 0xFFFF || end > kMaxZipOffset) {
        if (error)
            *error = QStringLiteral("Could not write %1 into PPTX.").arg(name);
        return false;
    }
    entry.crc32 = crc32(data);
    entry.size = quint32(data.size());
    entry.localHeaderOffset = quint32(file.pos());

    QByteArray header;
    header.reserve(kLocalHeaderSize + entry.name.size());
    put32(header, kLocalHeaderSignature);
    put16(header, kVersion);
    putEntryFields(header, entry, dosTimeStamp, dosDateStamp);
    header.append(entry.name);
    // A short write (a full disk, a size limit) is a failure even when the file reports no
    // error; from then on the package can only be discarded.
    const bool written = writeAll(file, header) && writeAll(file, data);
    entries.append(entry);

    if (!written || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("Could not write %1 into PPTX.").arg(name);
        return false;
    }
    return true;
}

bool StoredZipWriter::finish(QString *error)
{
    const quint32 directoryOffset = quint32(file.pos());
    QByteArray directory;
    for (const Entry &entry : std::as_const(entries)) {
        put32(directory, kCentralHeaderSignature);
        put16(directory, kVersion);  // made by
        put16(directory, kVersion);  // needed to extract
        putEntryFields(directory, entry, dosTimeStamp, dosDateStamp);
        put16(directory, 0);  // comment length
        put16(directory, 0);  // disk number start
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, entry.localHeaderOffset);
        directory.append(entry.name);
    }
    const bool fits = file.pos() + directory.size() + kEndRecordSize <= kMaxZipOffset;
    const bool directoryWritten = fits && writeAll(file, directory);
    const quint32 directorySize = quint32(directory.size());

    QByteArray end;
    put32(end, kEndRecordSignature);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(entries.size()));
    put16(end, quint16(entries.size()));
    put32(end, directorySize);
    put32(end, directoryOffset);
    put16(end, 0);  // comment length
    // QSaveFile::commit() does not notice a failing flush of its buffer, so flush first.
    if (!directoryWritten || !writeAll(file, end) || !file.flush() || file.error() != QFileDevice::NoError)
        file.cancelWriting();
    // Renames over the target only when nothing failed; otherwise discards the temporary file.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Could not finalize PPTX file.");
        return false;
    }
    return true;
}
