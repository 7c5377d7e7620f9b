#pragma once
// A minimal ZIP writer for document packages: every entry stored uncompressed with one
// shared time stamp, no data descriptors, extra fields, comments or ZIP64. Entries are
// written as they are added; the central directory follows in finish(). The package goes
// to a temporary file beside the target that replaces it only in a successful finish(), so
// a failed or abandoned package leaves nothing under the name and keeps an older file.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSaveFile>
#include <QString>

class StoredZipWriter {
public:
    struct Entry {
        QByteArray name;  // UTF-8
        quint32 crc32 = 0;
        quint32 size = 0;
        quint32 localHeaderOffset = 0;
    };

    // The time stamp is taken once, here, from the local clock.
    explicit StoredZipWriter(const QString &path);
    // Without a successful finish() the temporary file is discarded.
    ~StoredZipWriter();

    // The caller opens `file` write-only before the first entry. Fails also when the entry
    // would take the package past the 32-bit sizes and 16-bit counts of plain ZIP.
    bool addEntry(const QString &name, const QByteArray &data, QString *error);
    // Writes the central directory and the end record and commits the file under its name.
    bool finish(QString *error);

    // DOS time (h*2048 + m*32 + s/2) and date ((year-1980)*512 + month*32 + day, years
    // before 1980 as 1980) of a local time.
    static quint16 dosTime(const QDateTime &time);
    static quint16 dosDate(const QDateTime &time);
    static quint32 crc32(const QByteArray &data);

    QSaveFile file;
    QList<Entry> entries;
    quint16 dosTimeStamp = 0;
    quint16 dosDateStamp = 0;
};
