#include "project/DocumentExport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Passes the PDF through to the save file and remembers any short write: the PDF engine
// ignores write results, and a write cut short (a full disk) must not end up committed.
class CheckedOutput : public QIODevice {
public:
    explicit CheckedOutput(QSaveFile &target) : m_target(target) {}
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 written = m_target.write(data, length);
        if (written != length)
            m_failed = true;
        return written;
    }

private:
    QSaveFile &m_target;
    bool m_failed = false;
};

// 16:10 like the slides, so a page image fills the page exactly.
QPageLayout documentPageLayout()
{
    const QPageSize size(QSizeF(338.6667, 211.6667), QPageSize::Millimeter, QStringLiteral("Widescreen 16:10"),
                         QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter,
                       QMarginsF(0, 0, 0, 0));
}

} // namespace

bool writeDocumentPdf(const QList<DocumentExportPage> &pages, const QString &path, QString *error)
{
    if (pages.isEmpty())
        return fail(error, QStringLiteral("There are no tab views to export."));

    // Written beside the target and renamed over it only when complete, so a failure keeps
    // whatever file had the name before.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("Could not create PDF writer."));

    CheckedOutput output(file);
    output.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    {
        QPdfWriter writer(&output);
        writer.setResolution(150);
        writer.setPageLayout(documentPageLayout());
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(error, QStringLiteral("Could not create PDF writer."));
        // Flate instead of JPEG: alignment lines and cell numbers stay free of noise.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        const QRectF paintRect = writer.pageLayout().paintRectPixels(writer.resolution());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.drawImage(paintRect, renderDocumentPageImage(pages.at(i)));
        }
        if (!painter.end())
            return fail(error, QStringLiteral("PDF export failed."));
    }
    // QSaveFile::commit() does not notice a failing flush of its buffer, so flush first;
    // a cancelled save file is discarded by commit() and an older file keeps its bytes.
    if (output.failed() || !file.flush() || file.error() != QFileDevice::NoError)
        file.cancelWriting();
    if (!file.commit())
        return fail(error, QStringLiteral("PDF export failed."));
    return true;
}
