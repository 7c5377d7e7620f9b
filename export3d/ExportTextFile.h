#pragma once
// The text files of the exporters: built in memory, handed to a QSaveFile in chunks and
// committed only once every byte went through, so a failed export leaves the previous file
// under that name as it was.
#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

// Hands text to the device: all of it with force, otherwise once it has grown past a chunk.
// After a failed write failed stays set and nothing more is written.
void handOverExportText(QByteArray &text, QIODevice *device, bool &failed, bool force);

class ExportTextFile {
public:
    explicit ExportTextFile(const QString &path);
    // Write-only text, replacing the file on commit.
    bool open();
    QByteArray &text() { return pending; }
    void handOver() { handOverExportText(pending, &file, failed, false); }
    // The rest of the text, then the file in place; false, with errorString() saying why,
    // when any write failed.
    bool commit();
    // Drops the written text; the previous file stays.
    void cancel();
    QString errorString() const;

private:
    QSaveFile file;
    QByteArray pending;
    bool failed = false;
    QString failure;
};
