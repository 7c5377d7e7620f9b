#include "export3d/ExportTextFile.h"

void handOverExportText(QByteArray &text, QIODevice *device, bool &failed, bool force)
{
    constexpr qsizetype kChunkBytes = 1 << 20;
    if (!device || (!force && text.size() < kChunkBytes))
        return;
    // A short write is followed by another, so that a full disk reports its own error.
    qsizetype done = 0;
    while (!failed && done < text.size()) {
        const qint64 written = device->write(text.constData() + done, text.size() - done);
        if (written <= 0)
            failed = true;
        else
            done += qsizetype(written);
    }
    text.resize(0); // keeps the capacity for the next chunk
}

ExportTextFile::ExportTextFile(const QString &path) : file(path) {}

bool ExportTextFile::open()
{
    // Unbuffered: the text goes in large chunks anyway, and a write that fails then says why
    // itself instead of a later flush that cannot.
    return file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool ExportTextFile::commit()
{
    handOverExportText(pending, &file, failed, true);
    if (failed || !file.flush() || file.error() != QFileDevice::NoError) {
        cancel();
        return false;
    }
    if (!file.commit()) {
        failure = file.errorString();
        return false;
    }
    return true;
}

void ExportTextFile::cancel()
{
    // Cancelling replaces the device's own reason with its own text.
    if (failure.isEmpty())
        failure = file.errorString();
    file.cancelWriting();
}

QString ExportTextFile::errorString() const
{
    return failure.isEmpty() ? file.errorString() : failure;
}
