// Document pages read back as pixels: the 1920 x 1200 page picture of a capture, and the white
// page image with the placed picture and its rounded title band; plus the small name helpers.
#include <QtTest>

#include "project/DocumentExport.h"
#include "tests/export_folders_fixture.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Expected when a page's titleBackgroundColor is invalid; the "invalid colour" row relies on it.
const QColor kBandDefault(91, 91, 91);

// A picture whose halves and corner differ, so placement and orientation show in the pixels.
QImage twoToneImage(int width, int height, const QColor &left, const QColor &right, const QColor &corner)
{
    // The whole image takes the right colour first, then the left half is painted over it. Width /
    // 2 is integer division, so 1920 gives columns 0 to 959 on the left and 960 to 1919 on the
    // right.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(right);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, left);
    // The painter is finished before a pixel is set directly on the image. The corner comes last
    // because the left half would otherwise cover pixel 0,0; callers that need no distinct corner
    // pass the left colour again.
    painter.end();
    image.setPixelColor(0, 0, corner);
    return image;
}

// Red, green and blue are compared one by one with the tolerance included: 233 matches 230, 234
// does not. Alpha is ignored, so a test that cares about opacity has to check it separately.
bool near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// This has to be a macro because QVERIFY2 returns from the function it stands in, which must be
// the test function itself. The do/while wrapper makes it a single statement, as the unbraced
// if/else in titleBand() needs. A Qt::GlobalColor works as expected value because it converts to
// QColor.
#define QVERIFY_COLOR(image, x, y, expected)                                                                   \
    do {                                                                                                     \
        const QColor actual_ = (image).pixelColor((x), (y));                                                 \
        QVERIFY2(near(actual_, (expected)), qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")      \
                                                           .arg(x)                                           \
                                                           .arg(y)                                           \
                                                           .arg(actual_.name(), QColor(expected).name()))); \
    } while (false)

// Measuring with documentTitleFont() lets the expected band widths follow the face in use instead
// of fixed numbers. The larger of the two widths counts, because ink can reach past the advance
// and the advance can include empty space beside the glyphs.
int titleTextWidth(const QString &title)
{
    const QFontMetrics metrics(documentTitleFont());
    return std::max(metrics.boundingRect(title).width(), metrics.horizontalAdvance(title));
}

} // namespace

class TestDocumentPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pagePicture_data();
    void pagePicture();
    void nullCapture();
    void placedPicture();
    void titleBand_data();
    void titleBand();
    void hiddenTitle();
    void titleFont();
    void tabTitles_data();
    void tabTitles();
    void viewPageTitles_data();
    void viewPageTitles();
    void suggestedFile();
    void fileSuffix_data();
    void fileSuffix();
};

void TestDocumentPages::pagePicture_data()
{
    QTest::addColumn<QSize>("capture");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<QColor>("background");
    const QColor corner(200, 30, 140);
    // An invalid fill makes the capture's pixel 0,0 the background, so this corner colour must
    // equal the one pagePicture() passes to twoToneImage(). The square is scaled by 1200 / 1000 =
    // 1.2 and centred: (1920 - 1200) / 2 = 360.
    QTest::newRow("square capture on its corner colour") << QSize(1000, 1000) << QColor() << QRect(360, 0, 1200, 1200)
                                                         << corner;
    QTest::newRow("square capture of a 3D view") << QSize(1000, 1000) << QColor(40, 42, 46) << QRect(360, 0, 1200, 1200)
                                                 << QColor(40, 42, 46);
    // Here the width is the limit: 1920 / 3840 = 0.5 turns 1200 rows into 600, which leaves (1200
    // - 600) / 2 = 300 rows free above and below.
    QTest::newRow("wide capture") << QSize(3840, 1200) << QColor(40, 42, 46) << QRect(0, 300, 1920, 600)
                                  << QColor(40, 42, 46);
    // The fill keeps its red, green and blue while its alpha of 60 is dropped; blending it with
    // anything would give a colour other than 10, 200, 90.
    QTest::newRow("translucent fill becomes opaque") << QSize(1000, 1000) << QColor(10, 200, 90, 60)
                                                     << QRect(360, 0, 1200, 1200) << QColor(10, 200, 90);
}

void TestDocumentPages::pagePicture()
{
    QFETCH(QSize, capture);
    QFETCH(QColor, fill);
    QFETCH(QRect, placed);
    QFETCH(QColor, background);
    const QColor left(20, 90, 230);
    const QColor right(240, 210, 20);
    const QImage page = composeDocumentPageImage(
        twoToneImage(capture.width(), capture.height(), left, right, QColor(200, 30, 140)), fill);

    QCOMPARE(page.size(), QSize(1920, 1200));
    QCOMPARE(page.format(), QImage::Format_ARGB32_Premultiplied);
    // Opacity needs its own check since QVERIFY_COLOR skips alpha. Pixel 5,600 is background for
    // the square captures and picture for the wide one, so the rows together cover both areas.
    QCOMPARE(page.pixelColor(5, 600).alpha(), 255);
    // Inside the placed rectangle the capture's halves, outside it the background.
    QVERIFY_COLOR(page, placed.left() + 10, placed.center().y(), left);
    QVERIFY_COLOR(page, placed.right() - 10, placed.center().y(), right);
    // QRect::right() is left + width - 1, so right() + 1 is the first column outside. For a square
    // at 360 the samples are columns 359 and 1560. A picture over the full width has no side
    // margins to look at.
    if (placed.left() > 0) {
        QVERIFY_COLOR(page, placed.left() - 1, 600, background);
        QVERIFY_COLOR(page, placed.right() + 1, 600, background);
        QVERIFY_COLOR(page, 0, 0, background);
    }
    // The wide capture gets here: rows 299 and 900 are the nearest ones outside its 600 rows.
    if (placed.top() > 0) {
        QVERIFY_COLOR(page, 960, placed.top() - 1, background);
        QVERIFY_COLOR(page, 960, placed.bottom() + 1, background);
    }
}

void TestDocumentPages::nullCapture()
{
    // A valid fill alone must not produce a page: a null capture gives a null image, not a blank
    // background.
    QVERIFY(composeDocumentPageImage(QImage(), QColor(40, 42, 46)).isNull());
}

void TestDocumentPages::placedPicture()
{
    // A captured page picture lands 1545 x 966 at 187, 130, its band starting at 187.
    const QColor left(220, 40, 40);
    const QColor right(30, 60, 200);
    const QColor band(10, 150, 70);
    DocumentExportPage page;
    page.title = QStringLiteral("Hall A");
    page.titleBackgroundColor = band;
    // The corner repeats the left colour because the very first picture pixel is compared with
    // left below.
    page.image = twoToneImage(1920, 1200, left, right, left);
    const QImage image = renderDocumentPageImage(page);

    QCOMPARE(image.size(), QSize(1920, 1200));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // Scaled to 1545 wide, 1920 x 1200 becomes 965.6 high, rounded to 966. The last picture pixel
    // is 1731,1095, so column 1732 and row 1096 must already be white.
    const QRect placed(187, 130, 1545, 966);
    QVERIFY_COLOR(image, placed.left(), placed.top(), left);
    QVERIFY_COLOR(image, placed.left() + 20, placed.center().y(), left);
    QVERIFY_COLOR(image, placed.right(), placed.bottom(), right);
    QVERIFY_COLOR(image, placed.left() - 1, placed.center().y(), Qt::white);
    QVERIFY_COLOR(image, placed.right() + 1, placed.center().y(), Qt::white);
    QVERIFY_COLOR(image, 960, placed.top() - 1, Qt::white);
    QVERIFY_COLOR(image, 960, placed.bottom() + 1, Qt::white);
    QVERIFY_COLOR(image, 5, 5, Qt::white);
    QVERIFY_COLOR(image, 1915, 1195, Qt::white);
    // Band from x 187, y 18 to 110, left of it white.
    QVERIFY_COLOR(image, 187, 64, band);
    QVERIFY_COLOR(image, 186, 64, Qt::white);
    // Column 260 is 73 px into the band, well past its rounded corner, so the first and last band
    // rows can be sampled there at full colour.
    QVERIFY_COLOR(image, 260, 18, band);
    QVERIFY_COLOR(image, 260, 109, band);
    QVERIFY_COLOR(image, 260, 17, Qt::white);
    QVERIFY_COLOR(image, 260, 110, Qt::white);
}

void TestDocumentPages::titleBand_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("bandLeft");
    QTest::addColumn<int>("bandWidth");  // -1: the text width + 40
    QTest::addColumn<QColor>("bandColor");
    const QColor orange(230, 120, 20);
    // With a picture the band lines up with the picture's left edge at 187; the next row shows
    // that it starts at 72 without one.
    QTest::newRow("short title") << QStringLiteral("Stage Left") << true << orange << 187 << -1 << orange;
    QTest::newRow("short title, no picture") << QStringLiteral("Stage Left") << false << orange << 72 << -1 << orange;
    // A visible title without text still gets a band, made of just the two 20 px paddings. The
    // blank title below is trimmed to the same result.
    QTest::newRow("empty visible title") << QString() << true << orange << 187 << 40 << orange;
    QTest::newRow("blank title") << QStringLiteral("   ") << true << orange << 187 << 40 << orange;
    // The band is capped at the picture's width, so it ends where the picture ends.
    QTest::newRow("over-long title") << QStringLiteral("Projection ").repeated(40) << true << orange << 187 << 1545
                                     << orange;
    // Without a picture the cap is 1920 - 2 * 72 = 1776, which leaves equal margins on both sides.
    QTest::newRow("over-long title, no picture") << QStringLiteral("W").repeated(200) << false << orange << 72 << 1776
                                                 << orange;
    QTest::newRow("invalid colour") << QStringLiteral("Stage Left") << true << QColor() << 187 << -1 << kBandDefault;
}

void TestDocumentPages::titleBand()
{
    QFETCH(QString, title);
    QFETCH(bool, withPicture);
    QFETCH(QColor, color);
    QFETCH(int, bandLeft);
    QFETCH(int, bandWidth);
    QFETCH(QColor, bandColor);
    // The text is measured trimmed, as the band ignores outer spaces; the 40 are the two paddings.
    if (bandWidth < 0)
        bandWidth = titleTextWidth(title.trimmed()) + 40;

    DocumentExportPage page;
    page.title = title;
    page.titleBackgroundColor = color;
    if (withPicture)
        page.image = twoToneImage(1920, 1200, QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0));
    const QImage image = renderDocumentPageImage(page);

    const int middle = 18 + 46;
    // At middle height the rounded corners do not reach the edges, so the first and last band
    // columns and their outer neighbours pin the exact width.
    QVERIFY_COLOR(image, bandLeft, middle, bandColor);
    QVERIFY_COLOR(image, bandLeft + bandWidth - 1, middle, bandColor);
    QVERIFY_COLOR(image, bandLeft - 1, middle, Qt::white);
    QVERIFY_COLOR(image, bandLeft + bandWidth, middle, Qt::white);
    // Corners of radius 16: the very corner stays white, 16 px in it is band.
    QVERIFY_COLOR(image, bandLeft, 18, Qt::white);
    QVERIFY_COLOR(image, bandLeft + bandWidth - 1, 109, Qt::white);
    QVERIFY_COLOR(image, bandLeft + 16, 19, bandColor);

    // The 20 px paddings carry no text; the text between them is white.
    bool whiteText = false;
    // Rows 34 to 93 leave out the 16 rows at the top and bottom where the corners are cut, so each
    // padding column must be band colour throughout. With a width of 40 every column is padding
    // and whiteText stays false.
    for (int x = bandLeft; x < bandLeft + bandWidth; ++x) {
        for (int y = 18 + 16; y < 18 + 92 - 16; ++y) {
            const bool padding = x < bandLeft + 20 || x >= bandLeft + bandWidth - 20;
            if (padding)
                QVERIFY_COLOR(image, x, y, bandColor);
            else if (image.pixelColor(x, y) == QColor(Qt::white))
                whiteText = true;
        }
    }
    // Pure white is needed, so blended glyph edges do not count. One such pixel is enough: this
    // shows that text was drawn, not that it is complete.
    QCOMPARE(whiteText, !title.trimmed().isEmpty());
}

void TestDocumentPages::hiddenTitle()
{
    DocumentExportPage page;
    page.title = QStringLiteral("Hidden");
    page.titleVisible = false;
    page.titleBackgroundColor = QColor(230, 120, 20);
    page.image = twoToneImage(1920, 1200, QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0));
    const QImage image = renderDocumentPageImage(page);
    // The 130 rows above the picture include the band's place and are compared exactly, without
    // tolerance, so even a faint trace of the band or text fails.
    for (int y = 0; y < 130; ++y) {
        for (int x = 0; x < 1920; ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not white").arg(x).arg(y)));
        }
    }
    // Hiding the title must leave the picture itself in place.
    QVERIFY_COLOR(image, 960, 600, QColor(0, 0, 0));
}

void TestDocumentPages::titleFont()
{
    // "Malgun Gothic" is not on this system: the title falls back to the embedded face.
    const QFont font = documentTitleFont();
    // QFont answers with what was requested, here 44 px and Bold; the QFontInfo below tells which
    // face was really matched.
    QCOMPARE(font.pixelSize(), 44);
    QCOMPARE(font.weight(), QFont::Bold);
    const QFontInfo info(font);
    // The face reports its first family name, shared with the other NanumGothic weights.
    QVERIFY2(info.family().startsWith(QStringLiteral("NanumGothic")), qPrintable(info.family()));
    QCOMPARE(info.styleName(), QStringLiteral("ExtraBold"));
}

void TestDocumentPages::tabTitles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    // Ampersands are removed and outer spaces trimmed.
    QTest::newRow("mnemonic") << QStringLiteral(" &Lidar 1 ") << 2 << QStringLiteral("Lidar 1");
    // Both ampersands of a pair go, where a Qt label would show one. The two spaces around them
    // stay, since inner spaces are not collapsed.
    QTest::newRow("doubled ampersand") << QStringLiteral("A && B") << 0 << QStringLiteral("A  B");
    // The index counts from 0 and the fallback name from 1, so 4 gives "Tab 5".
    QTest::newRow("empty at index 4") << QString() << 4 << QStringLiteral("Tab 5");
    // The fallback is chosen after the cleaning, so text that only becomes empty through it gets a
    // number too.
    QTest::newRow("ampersand only") << QStringLiteral(" & ") << 0 << QStringLiteral("Tab 1");
}

void TestDocumentPages::tabTitles()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, title);
    QCOMPARE(documentTabTitle(text, index), title);
}

void TestDocumentPages::viewPageTitles_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("title");
    QTest::newRow("named view") << QStringLiteral(" Front ") << QStringLiteral("3D Simulation \u00B7 Front");
    QTest::newRow("blank view") << QStringLiteral("  ") << QStringLiteral("3D Simulation");
    // A view name that looks like placeholders must come out literally; chained QString::arg()
    // calls could substitute into it.
    QTest::newRow("percent signs stay") << QStringLiteral("%1 %2") << QStringLiteral("3D Simulation \u00B7 %1 %2");
}

void TestDocumentPages::viewPageTitles()
{
    QFETCH(QString, view);
    QFETCH(QString, title);
    QCOMPARE(documentViewPageTitle(QStringLiteral("3D Simulation"), view), title);
}

void TestDocumentPages::suggestedFile()
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("hall.tvp"));
    QFile file(project);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(defaultDocumentExportBaseName(project), QStringLiteral("hall"));
    QCOMPARE(defaultDocumentExportDirectory(project), QFileInfo(dir.path()).absoluteFilePath());
    // Only the last suffix is cut. The file is never created here, so the base name comes from the
    // path alone.
    QCOMPARE(defaultDocumentExportBaseName(dir.filePath(QStringLiteral("show.backup.tvp"))),
             QStringLiteral("show.backup"));

    // Never saved: the Pictures folder, else the home folder, and the program's name.
    ExportFoldersFixture folders(false);
    QVERIFY(folders.ready);
    QCOMPARE(defaultDocumentExportBaseName(QString()), QStringLiteral("TarvolentGuide"));
    // This has to run before the Pictures folder is made below, as that folder wins once it
    // exists.
    QCOMPARE(defaultDocumentExportDirectory(QString()), folders.folder("home"));
    // A base name of nothing but spaces counts as none and gives the program's name.
    QCOMPARE(defaultDocumentExportBaseName(dir.filePath(QStringLiteral("  .tvp"))), QStringLiteral("TarvolentGuide"));
    QVERIFY(QDir().mkpath(folders.folder("Pictures")));
    // A project path whose folder does not exist is handled like a project that was never saved.
    QCOMPARE(defaultDocumentExportDirectory(dir.filePath(QStringLiteral("gone/hall.tvp"))), folders.folder("Pictures"));
}

void TestDocumentPages::fileSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    // An empty path must stay empty; appending to it would turn a cancelled choice into a file
    // called ".pdf".
    QTest::newRow("cancelled") << QString() << QString();
    QTest::newRow("no suffix") << QStringLiteral("/tmp/hall") << QStringLiteral("/tmp/hall.pdf");
    QTest::newRow("same suffix") << QStringLiteral("/tmp/hall.pdf") << QStringLiteral("/tmp/hall.pdf");
    // The suffix is compared without regard to case, and the user's spelling is kept.
    QTest::newRow("other case") << QStringLiteral("/tmp/hall.PdF") << QStringLiteral("/tmp/hall.PdF");
    // A different suffix is kept as part of the name instead of being replaced.
    QTest::newRow("other suffix") << QStringLiteral("/tmp/hall.png") << QStringLiteral("/tmp/hall.png.pdf");
    // Only the file name is searched for a suffix, so the dot in the folder does not count.
    QTest::newRow("dotted folder") << QStringLiteral("/tmp/v1.2/hall") << QStringLiteral("/tmp/v1.2/hall.pdf");
}

void TestDocumentPages::fileSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    QCOMPARE(ensureFileSuffix(path, QStringLiteral("pdf")), result);
}

// Supplies the application object that the font metrics and painting in these tests depend on.
QTEST_MAIN(TestDocumentPages)
#include "tst_documentpages.moc"
