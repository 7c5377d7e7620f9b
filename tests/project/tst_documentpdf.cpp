// The PDF of document pages as an independent reader sees it (poppler's pdfinfo and pdftoppm):
// page count, the 16:10 page size, the page images in the rendered pages; and failures that
// leave nothing under the name and an older file as it was.
#include <QtTest>

#include "document_pages_fixture.h"
#include "file_size_limit.h"
#include "written_file_fixture.h"

#include "project/DocumentExport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

using document_test::makePages;
using document_test::near;
using document_test::pageColor;
using file_test::folderEntries;
using file_test::readAll;
using file_test::runTool;
using file_test::writeBytes;

const QColor kBand = document_test::kTitleBand;

// A count of -1 means that no page count was found in the report, so a reader that fails can never
// match an expected count.
struct PdfPages {
    int count = -1;
    QList<QSizeF> sizes;  // points
};

// The range 1 to 999 makes pdfinfo print one numbered size line per page instead of a single "Page
// size:" line, which the second pattern would not match. If the tool fails, the report is empty,
// count stays -1 and sizes stays empty.
PdfPages readPdfInfo(const QString &path)
{
    PdfPages result;
    const QString report = QString::fromUtf8(
        runTool(QStringLiteral("pdfinfo"),
                {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("999"), path})
            .value_or(QByteArray()));
    // The multiline option lets ^ and $ match at each line of the report; without it they would
    // match only at the ends of the whole text.
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(report);
    if (pages.hasMatch())
        result.count = pages.captured(1).toInt();
    QRegularExpressionMatchIterator sizes =
        QRegularExpression(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                           QRegularExpression::MultilineOption)
            .globalMatch(report);
    while (sizes.hasNext()) {
        const QRegularExpressionMatch size = sizes.next();
        result.sizes.append(QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()));
    }
    return result;
}

// The tolerance of 24 per channel is wide because these pixels come from pages scaled down to 20
// dpi, where neighbouring colours blend.
#define QVERIFY_COLOR(image, x, y, expected)                                                                   \
    do {                                                                                                     \
        const QColor actual_ = (image).pixelColor((x), (y));                                                 \
        QVERIFY2(near(actual_, (expected), 24),                                                              \
                 qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")                                 \
                                .arg(x)                                                                      \
                                .arg(y)                                                                      \
                                .arg(actual_.name(), QColor(expected).name())));                             \
    } while (false)

} // namespace

class TestDocumentPdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pagesInIndependentReader_data();
    void pagesInIndependentReader();
    void pageImagesAreLossless();
    void noPages();
    void targetCannotBeCreated_data();
    void targetCannotBeCreated();
    void failedWriteKeepsOlderFile();
};

void TestDocumentPdf::pagesInIndependentReader_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one page") << 1;
    QTest::newRow("three pages") << 3;
}

void TestDocumentPdf::pagesInIndependentReader()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.pdf"));
    // The export has to replace a file that already has the name, so one is put there first.
    writeBytes(path, QByteArrayLiteral("an older file under the name"));
    QString error;
    QVERIFY2(writeDocumentPdf(makePages(count), path, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    // This check must come before pdftoppm runs, because the rendered PNG files go into the same
    // folder. It shows that the export leaves no helper file beside the PDF.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("views.pdf")});

    // 338.6667 x 211.6667 mm are 960 x 600 pt.
    const PdfPages info = readPdfInfo(path);
    QCOMPARE(info.count, count);
    QCOMPARE(info.sizes.size(), count);
    for (const QSizeF &size : info.sizes) {
        // Half a point of slack covers the rounding of millimetres to points and of the printed
        // size.
        QVERIFY2(std::abs(size.width() - 960.0) <= 0.5, qPrintable(QString::number(size.width())));
        QVERIFY2(std::abs(size.height() - 600.0) <= 0.5, qPrintable(QString::number(size.height())));
    }

    // At 20 dpi a page is 267 x 167 px, about 0.139 px per page-image pixel.
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QVERIFY(runTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), path, prefix}));
    for (int i = 0; i < count; ++i) {
        // pdftoppm numbers pages from 1 and pads the number to the digits of the page count, so
        // "page-1.png" holds for counts below ten.
        const QImage page(QStringLiteral("%1-%2.png").arg(prefix).arg(i + 1));
        QVERIFY2(!page.isNull(), qPrintable(QStringLiteral("page %1 not rendered").arg(i + 1)));
        // 960 pt at 20 dpi are 266.7 px and 600 pt are 166.7 px, so a renderer may round either
        // way.
        QVERIFY(std::abs(page.width() - 267) <= 1 && std::abs(page.height() - 167) <= 1);
        QVERIFY_COLOR(page, 133, 83, pageColor(i));   // middle of the picture
        // One rendered pixel covers 7.2 page pixels: column 27 starts at 194, just inside the
        // picture, while column 20 ends near 151, still in the margin.
        QVERIFY_COLOR(page, 27, 40, pageColor(i));    // its left edge starts at page x 187
        QVERIFY_COLOR(page, 20, 83, Qt::white);       // left of the picture
        QVERIFY_COLOR(page, 3, 160, Qt::white);       // corner of the page
        // Column 250 is about page x 1800, right of the picture and of any band capped at its
        // width; row 9 is about y 65, the band's middle.
        QVERIFY_COLOR(page, 250, 9, Qt::white);       // right of the short band
        QVERIFY_COLOR(page, 27, 9, kBand);            // left padding of the band
    }
}

// Installers align by one-pixel lines and small numbers: the page picture in the PDF is
// the page image, pixel for pixel (pdfimages extracts it as stored).
void TestDocumentPdf::pageImagesAreLossless()
{
    QList<DocumentExportPage> pages = makePages(1);
    // The reference changes the picture inside the list, so the same pages go to the PDF and to
    // the expected image.
    QImage &picture = pages.first().image;
    // Single columns at 0, 7, 14 and so on alternate between black and white. Such hard edges
    // would visibly suffer from lossy compression.
    for (int x = 0; x < picture.width(); x += 7)
        for (int y = 0; y < picture.height(); ++y)
            picture.setPixelColor(x, y, (x / 7) % 2 ? Qt::white : Qt::black);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.pdf"));
    QString error;
    QVERIFY2(writeDocumentPdf(pages, path, &error), qPrintable(error));

    const QString list = QString::fromUtf8(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})
                                               .value_or(QByteArray()));
    // The listing starts with two header lines, which are dropped. One remaining row means the
    // page is stored as one image, with no separate mask or band.
    const QStringList rows = list.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QCOMPARE(rows.size(), 1);
    QVERIFY2(!rows.first().contains(QStringLiteral("jpeg")), qPrintable(rows.first()));

    const QString prefix = dir.filePath(QStringLiteral("stored"));
    QVERIFY(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), path, prefix}));
    // pdfimages numbers its files from 000. Both images get the same format so that the comparison
    // is about pixels, not storage.
    const QImage stored = QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB32);
    // The expected image is the rendered page, not the source picture, because the picture is
    // scaled when it is placed on the page.
    const QImage expected = renderDocumentPageImage(pages.first()).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(stored.size(), expected.size());
    QVERIFY(stored == expected);
}

void TestDocumentPdf::noPages()
{
    QTemporaryDir dir;
    QString error;
    // An empty list is refused with its own message and must not leave a file behind.
    QVERIFY(!writeDocumentPdf({}, dir.filePath(QStringLiteral("views.pdf")), &error));
    QCOMPARE(error, QStringLiteral("There are no tab views to export."));
    QVERIFY(folderEntries(dir.path()).isEmpty());
    // The error pointer is optional: a failure with nullptr must still just return false.
    QVERIFY(!writeDocumentPdf({}, dir.filePath(QStringLiteral("views.pdf")), nullptr));
}

void TestDocumentPdf::targetCannotBeCreated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    // The parent folder is left out on purpose, and the unchanged entries show that the export
    // does not create it.
    QTest::newRow("missing folder") << QStringLiteral("missing/views.pdf") << QStringList();
    // Each entry is made as a folder before the export, so here a folder already occupies the
    // target's name. It must survive and stay empty.
    QTest::newRow("name of a folder") << QStringLiteral("views.pdf") << QStringList{QStringLiteral("views.pdf")};
}

void TestDocumentPdf::targetCannotBeCreated()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    for (const QString &folder : entries)
        QVERIFY(QDir(dir.path()).mkdir(folder));
    QString error;
    QVERIFY(!writeDocumentPdf(makePages(1), dir.filePath(name), &error));
    // The same message stands for both causes, as opening the target fails before any page is
    // written.
    QCOMPARE(error, QStringLiteral("Could not create PDF writer."));
    QCOMPARE(folderEntries(dir.path()), entries);
    for (const QString &folder : entries)
        QVERIFY(folderEntries(dir.filePath(folder)).isEmpty());
}

void TestDocumentPdf::failedWriteKeepsOlderFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.pdf"));
    const QByteArray older = QByteArrayLiteral("%PDF-1.4 an older document");
    writeBytes(path, older);
    // The pages are built before the limit applies, so only the export runs under it.
    const QList<DocumentExportPage> pages = makePages(3);

    QString error;
    // Starting with true means that the check below passes only if the export itself reported
    // failure.
    bool written = true;
    {
        // Three page images need far more than 20 kB.
        FileSizeLimit limit(20000);
        // Without a limit in force the export would succeed and the test would prove nothing. The
        // block ends the limit's lifetime before the results are checked.
        QVERIFY(limit.active());
        written = writeDocumentPdf(pages, path, &error);
    }
    QVERIFY(!written);
    // This differs from the message for a target that cannot be opened: here writing began and
    // then failed.
    QCOMPARE(error, QStringLiteral("PDF export failed."));
    // The older bytes must be intact and no partial file may remain, so the target is not touched
    // until a write has succeeded.
    QCOMPARE(readAll(path), older);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("views.pdf")});
}

QTEST_MAIN(TestDocumentPdf)
#include "tst_documentpdf.moc"
