/*
 * Checks the drawing helpers against fixed expectations: label images and their cache, the
 * embedded font, line and rectangle geometry, rounding, hashing and the private clipboard folder.
 * Qt Test runs the private slots in the order they are declared and feeds each one the rows of its
 * "_data" partner. The label cache lives as long as the process, so the test of its limit has to
 * come before anything else that draws a label. The clipboard tests steer the platform's folders
 * through environment variables, which a fixture object saves and puts back.
 */
#include "guide/DrawingFont.h"
#include "guide/DrawingHelpers.h"
#include "guide/FontGlyphShift.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QRawFont>
#include <QFontMetrics>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// Measures the text on its own, so the label sizes can be checked as text bounds plus padding. The
// large box with TextDontClip keeps the text from being limited by it, and only width and height
// of the result are used.
QRect textBounds(const QString &text, int pixelSize)
{
    QFont font(drawingFontFamily());
    // QFont rejects a pixel size of 0, so the smallest size measured is 1.
    font.setPixelSize(std::max(pixelSize, 1));
    font.setWeight(QFont::Bold);
    useWholePixelGlyphs(font);
    return QFontMetrics(font).boundingRect(QRect(0, 0, 16384, 16384),
                                           Qt::AlignCenter | Qt::TextDontClip, text);
}

// Text alone, without fill or frame. The cache tests vary only the text or the size through it, so
// a changed cache key comes from those.
QImage plainLabel(const QString &text, int pixelSize = 14, double scale = 1.0)
{
    return labelImage(text, pixelSize, Qt::transparent, Qt::white, Qt::transparent, false, scale);
}

// Points the per-user locations at folders of the test and puts them back afterwards.
class StandardLocationsFixture {
public:
    // The three variables are read in the initializer list, before a test can change them. The
    // handler is swapped as well and stays in place for the life of the object.
    StandardLocationsFixture()
        : runtime_(qgetenv("XDG_RUNTIME_DIR")), cache_(qgetenv("XDG_CACHE_HOME")),
          temp_(qgetenv("TMPDIR"))
    {
        // The platform complains about the unusable folders the tests set up on purpose.
        previousHandler_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                // Only messages from QStandardPaths are dropped; everything else still reaches the
                // handler that was active before, so test output is not lost.
                if (!message.startsWith(QLatin1String("QStandardPaths")))
                    previousHandler_(type, context, message);
            });
    }
    // Runs also when a failed check or a skip leaves the test function early, so the next test
    // starts with the old environment. Tests declare the temporary folder before the fixture,
    // which means the variables are restored before that folder is deleted.
    ~StandardLocationsFixture()
    {
        qInstallMessageHandler(previousHandler_);
        restore("XDG_RUNTIME_DIR", runtime_);
        restore("XDG_CACHE_HOME", cache_);
        restore("TMPDIR", temp_);
    }
    void setRuntime(const QString &path) { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path)); }
    void setCache(const QString &path) { qputenv("XDG_CACHE_HOME", QFile::encodeName(path)); }
    // Leaves the platform no runtime folder at all: the given one is unusable and
    // its fallback in the temporary folder is blocked by a file of that name.
    bool disableRuntime(const QTemporaryDir &root)
    {
        // The folder is made first because TMPDIR must name an existing place where the blocking
        // file can be created.
        const QString temp = root.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temp);
        qputenv("TMPDIR", QFile::encodeName(temp));
        // The fallback folder is named after the effective user, so the same user is looked up
        // here. Without an entry the name is unknown and the caller skips its test.
        const passwd *user = ::getpwuid(::geteuid());
        if (!user)
            return false;
        QFile blocker(QDir(temp).filePath(QStringLiteral("runtime-")
                                          + QString::fromLocal8Bit(user->pw_name)));
        if (!blocker.open(QIODevice::WriteOnly))
            return false;
        // The blocker serves twice: it occupies the fallback name, and being a regular file it is
        // also no valid runtime folder itself.
        setRuntime(blocker.fileName());
        // Asks the platform for the outcome instead of assuming it, so a system that finds a
        // runtime folder some other way leads to a skip and not to a false failure.
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty();
    }

private:
    static void restore(const char *name, const QByteArray &value)
    {
        // A null value means the variable was not set at all, which differs from set but empty.
        // Writing an empty value back would leave a variable that did not exist before.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray runtime_;
    QByteArray cache_;
    QByteArray temp_;
    // Static because a message handler is a plain function pointer and its lambda cannot capture
    // the object. Only one fixture may exist at a time: a second one would store the first one's
    // handler here and the handler would then call itself.
    static inline QtMessageHandler previousHandler_ = nullptr;
};

// Mask for all access beyond the owner. A folder is private when its permissions combined with
// this mask leave nothing.
QFile::Permissions groupOrOther()
{
    return QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
           | QFile::WriteOther | QFile::ExeOther;
}

// Creates a folder with owner access only, since QStandardPaths turns down a runtime folder that
// others can enter.
QString makePrivateDir(const QTemporaryDir &root, const QString &name)
{
    const QString path = root.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// The order of the slots matters here, so new tests that draw labels belong after the cache limit
// test.
class TestDrawingHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fullStopAndCommaDiffer_data();
    void fullStopAndCommaDiffer();
    void fontDataThatNeedsNoCorrection();
    // Runs first among the label tests, so it knows how full the cache is.
    void labelCacheIsClearedWholeAtItsLimit();
    void labelCacheHitsForUnchangedInputs();
    void labelCacheKeepsTextsApart();
    void labelImageSize_data();
    void labelImageSize();
    void labelImagePixels();
    void labelImageRefusesBlankAndHugeLabels_data();
    void labelImageRefusesBlankAndHugeLabels();
    void scaledLabelImage_data();
    void scaledLabelImage();
    void embeddedUiFontSizes_data();
    void embeddedUiFontSizes();
    void programWideValues();
    void appendLineQuad_data();
    void appendLineQuad();
    void appendArrowHead();
    void rectangleHelpers();
    void rectsIntersect_data();
    void rectsIntersect();
    void transformGizmoMetrics_data();
    void transformGizmoMetrics();
    void scaleDragDistance_data();
    void scaleDragDistance();
    void fnv1aAppendString_data();
    void fnv1aAppendString();
    void roundToInt_data();
    void roundToInt();
    void clipboardFolderIsPrivate();
    void clipboardFolderFallsBackToCache();
    void clipboardFolderRefusesForeignEntries_data();
    void clipboardFolderRefusesForeignEntries();
    void clipboardFolderFailsWhenUncreatable();
};

// Loading the embedded font comes first because later tests ask for its family by name. If the
// family were missing, Qt would quietly substitute another font and the measured sizes would mean
// little.
void TestDrawingHelpers::initTestCase()
{
    embeddedUiFont(QFont());
    QVERIFY(QFontDatabase::families().contains(drawingFontFamily()));
}

// Relies on cacheKey(): copies of one QImage share the key, while a label drawn anew gets another.
// An equal key therefore means a cache hit and a different one a redraw.
void TestDrawingHelpers::labelCacheIsClearedWholeAtItsLimit()
{
    // Nothing has been cached yet in this process.
    const qint64 first = plainLabel(QStringLiteral("first")).cacheKey();
    // Starts at 1 because "first" already takes one place. Afterwards the cache holds exactly
    // kLabelImageCacheLimit entries, and the check below shows that a full cache still answers.
    for (int i = 1; i < kLabelImageCacheLimit; ++i)
        plainLabel(QStringLiteral("fill %1").arg(i));
    QCOMPARE(plainLabel(QStringLiteral("first")).cacheKey(), first);

    // A new label on a full cache empties it and is then stored itself, which is why "trigger" is
    // found again below while "first" has to be redrawn.
    const qint64 trigger = plainLabel(QStringLiteral("trigger")).cacheKey();
    QVERIFY(plainLabel(QStringLiteral("first")).cacheKey() != first);  // now "trigger", "first"
    QCOMPARE(plainLabel(QStringLiteral("trigger")).cacheKey(), trigger);

    // Only one entry survived the clear: 1022 more fill it exactly, the next clears again.
    for (int i = 0; i < kLabelImageCacheLimit - 2; ++i)
        plainLabel(QStringLiteral("again %1").arg(i));
    // With "trigger" and "first" present, the loop's limit minus 2 labels bring the count to the
    // limit without passing it, so "trigger" must still be there.
    QCOMPARE(plainLabel(QStringLiteral("trigger")).cacheKey(), trigger);
    plainLabel(QStringLiteral("one too many"));
    QVERIFY(plainLabel(QStringLiteral("trigger")).cacheKey() != trigger);
}

// Scales that agree to four decimals share one image: 1.23451 and 1.23454 both count as 1.2345,
// while 1.2346 is a separate entry. The last pair differs only in the border colour, which must be
// part of the key too.
void TestDrawingHelpers::labelCacheHitsForUnchangedInputs()
{
    const QImage a = labelImage(QStringLiteral("Cell"), 20, Qt::black, Qt::white, Qt::red, true,
                                1.23451);
    const QImage b = labelImage(QStringLiteral("Cell"), 20, Qt::black, Qt::white, Qt::red, true,
                                1.23454);
    QCOMPARE(a.cacheKey(), b.cacheKey());
    const QImage c = labelImage(QStringLiteral("Cell"), 20, Qt::black, Qt::white, Qt::red, true,
                                1.2346);
    QVERIFY(c.cacheKey() != a.cacheKey());
    const QImage d = labelImage(QStringLiteral("Cell"), 20, Qt::black, Qt::white, Qt::blue, true,
                                1.23451);
    QVERIFY(d.cacheKey() != a.cacheKey());
}

void TestDrawingHelpers::labelCacheKeepsTextsApart()
{
    // A text holding a placeholder must not be filled in with the other key fields.
    const QImage number = plainLabel(QStringLiteral("10"), 10);
    const QImage placeholder = plainLabel(QStringLiteral("%2"), 10);
    QVERIFY(!placeholder.isNull());
    QVERIFY(placeholder.cacheKey() != number.cacheKey());
    // Compares the pixels as well, since different keys alone would not show that the right text
    // was drawn.
    QVERIFY(placeholder != number);
}

// The extra columns hold the padding of both sides together. Unframed labels add 8 and 5 pixels
// per side, framed ones 12 and 7.
void TestDrawingHelpers::labelImageSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("measuredSize");
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<int>("extraHeight");

    QTest::newRow("unframed") << "1920x1200" << 18 << false << 1.0 << 18 << 16 << 10;
    QTest::newRow("framed") << "1920x1200" << 18 << true << 1.0 << 18 << 24 << 14;
    // The scale enlarges the padding but not the text, so the measured size stays 18. The width
    // grows from 24 to 60; the height becomes 36 and not 35, as half of it, 17.5, is rounded up to
    // 18.
    QTest::newRow("framed at 2.5") << "Label" << 18 << true << 2.5 << 18 << 60 << 36;
    // Padding does not vanish at scale 0: one pixel remains on each side, which makes 2 in both
    // directions.
    QTest::newRow("scale 0 pads 1") << "Label" << 18 << false << 0.0 << 18 << 2 << 2;
    QTest::newRow("pixel size 0 is 1") << "Label" << 0 << false << 1.0 << 1 << 16 << 10;
    QTest::newRow("two lines") << "1\n20" << 30 << false << 1.0 << 30 << 16 << 10;
    QTest::newRow("korean") << "가나다1" << 24 << true << 1.0 << 24 << 24 << 14;
}

void TestDrawingHelpers::labelImageSize()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, framed);
    QFETCH(double, scale);
    QFETCH(int, measuredSize);
    QFETCH(int, extraWidth);
    QFETCH(int, extraHeight);

    const QImage image = labelImage(text, pixelSize, Qt::black, Qt::white, Qt::gray, framed,
                                    scale);
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    // The bounds depend on the font engine, so they are measured at run time and only the padding
    // is a fixed number.
    const QRect bounds = textBounds(text, measuredSize);
    QCOMPARE(image.size(), QSize(bounds.width() + extraWidth, bounds.height() + extraHeight));
}

// Samples single pixels at places where the padding guarantees that no letter is in the way: x = 6
// lies within the 12 pixels left of the framed text, x = 2 within the 8 of the unframed one.
void TestDrawingHelpers::labelImagePixels()
{
    const QColor fill(10, 20, 30);
    const QColor text(250, 240, 0);
    const QColor border(200, 0, 0);
    const QImage framed = labelImage(QStringLiteral("WWW"), 40, fill, text, border, true, 1.0);
    const QImage unframed = labelImage(QStringLiteral("WWW"), 40, fill, text, border, false, 1.0);

    // Inside the frame, in the padding, the fill shows; outside the rounded corner nothing.
    QCOMPARE(framed.pixelColor(6, framed.height() / 2).rgba(), fill.rgba());
    QCOMPARE(framed.pixelColor(0, 0).alpha(), 0);
    // Compares rgb() without alpha, so only the colour of the border is checked at the outermost
    // row and not how opaque it is.
    QCOMPARE(framed.pixelColor(framed.width() / 2, 0).rgb(), border.rgb());
    // The fill colour was passed here too, but without a frame the background has to stay
    // transparent.
    QCOMPARE(unframed.pixelColor(2, unframed.height() / 2).alpha(), 0);

    // Counts exact matches only, so softened letter edges are left out. The limit of 50 is a low
    // floor that proves text was drawn, not an expected amount.
    auto countText = [&](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).rgba() == text.rgba())
                    ++count;
        return count;
    };
    QVERIFY(countText(framed) > 50);
    QVERIFY(countText(unframed) > 50);
}

// Blank text and oversized results share one outcome, a null image, which callers can test for
// before drawing.
void TestDrawingHelpers::labelImageRefusesBlankAndHugeLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<double>("scale");

    QTest::newRow("empty") << "" << 14 << 1.0;
    QTest::newRow("spaces") << "   " << 14 << 1.0;
    QTest::newRow("line breaks") << "\n\t\n" << 14 << 1.0;
    QTest::newRow("huge pixel size") << "X" << 100000 << 1.0;
    QTest::newRow("huge scale") << "X" << 14 << 1e6;
    QTest::newRow("infinite scale") << "X" << 14 << std::numeric_limits<double>::infinity();
    // Here the length of the text makes the label too wide, rather than an extreme pixel size or
    // scale as in the rows above.
    QTest::newRow("wider than a bitmap") << QString(3000, QLatin1Char('W')) << 200 << 1.0;
}

void TestDrawingHelpers::labelImageRefusesBlankAndHugeLabels()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(double, scale);
    QVERIFY(labelImage(text, pixelSize, Qt::black, Qt::white, Qt::gray, true, scale).isNull());
}

// The raster scale is the wanted scale held between 1 and the limit, and the draw scale makes up
// the rest. For 3.0 with limit 2.0 the image is drawn at 2.0 and stretched by 3.0 / 2.0 = 1.5.
void TestDrawingHelpers::scaledLabelImage_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("maxRasterScale");
    QTest::addColumn<double>("rasterScale");
    QTest::addColumn<double>("drawScale");

    QTest::newRow("above the raster limit") << 3.0 << 2.0 << 2.0 << 1.5;
    QTest::newRow("below natural size") << 0.5 << 2.0 << 1.0 << 0.5;
    QTest::newRow("inside the range") << 1.5 << 4.0 << 1.5 << 1.0;
    QTest::newRow("limit below 1 counts as 1") << 3.0 << 0.2 << 1.0 << 3.0;
    // The wanted scale has a floor of 0.05. The image is still drawn at 1, so the whole reduction
    // ends up in the draw scale.
    QTest::newRow("scale 0 is 0.05") << 0.0 << 2.0 << 1.0 << 0.05;
}

void TestDrawingHelpers::scaledLabelImage()
{
    QFETCH(double, scale);
    QFETCH(double, maxRasterScale);
    QFETCH(double, rasterScale);
    QFETCH(double, drawScale);

    // The leading "::" is needed because the test slot has the same name and would hide the free
    // function inside this class.
    const LabelImage label = ::scaledLabelImage(QStringLiteral("Zoom"), 15, Qt::black, Qt::white,
                                                Qt::gray, true, scale, maxRasterScale);
    QCOMPARE(label.drawScale, drawScale);
    // Asks for the same label directly; an equal cache key shows that both ways used identical
    // parameters. At raster scale 1.5 the pixel size is 15 * 1.5 = 22.5, rounded to 23.
    const QImage expected = labelImage(QStringLiteral("Zoom"), ::roundToInt(15 * rasterScale),
                                       Qt::black, Qt::white, Qt::gray, true, rasterScale);
    QCOMPARE(label.image.cacheKey(), expected.cacheKey());

    const LabelImage blank = ::scaledLabelImage(QStringLiteral(" "), 15, Qt::black, Qt::white,
                                                Qt::gray, true, scale, maxRasterScale);
    QVERIFY(blank.image.isNull());
    // The draw scale is filled in even when there is no image, so it does not depend on the text.
    QCOMPARE(blank.drawScale, drawScale);
}

// The embedded font is one unit larger than its base, in whichever unit the base uses: 9.5 points
// become 10.5 and 12 pixels become 13. QFont reports -1 for the unit that is not in use.
void TestDrawingHelpers::embeddedUiFontSizes_data()
{
    QTest::addColumn<QFont>("base");
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<int>("pixelSize");

    QFont points;
    points.setPointSizeF(9.5);
    QFont pixels;
    pixels.setPixelSize(12);
    QTest::newRow("point size") << points << 10.5 << -1;
    QTest::newRow("pixel size") << pixels << -1.0 << 13;
}

void TestDrawingHelpers::embeddedUiFontSizes()
{
    QFETCH(QFont, base);
    QFETCH(double, pointSize);
    QFETCH(int, pixelSize);

    const QFont font = embeddedUiFont(base);
    QCOMPARE(font.family(), QStringLiteral("NanumGothicExtraBold"));
    QCOMPARE(font.pointSizeF(), pointSize);
    QCOMPARE(font.pixelSize(), pixelSize);
    // At the weight the program draws with, the family resolves to the ExtraBold face.
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    // QRawFont names the face that was really chosen, whereas QFont would only repeat the request.
    QCOMPARE(QRawFont::fromFont(bold).styleName(), QStringLiteral("ExtraBold"));
}

void TestDrawingHelpers::programWideValues()
{
    QCOMPARE(preferredGpuAdapterKeyStore(), QStringLiteral("auto"));
    const int type = renderEventType();
    // Types outside this range belong to Qt itself.
    QVERIFY(type >= QEvent::User && type <= QEvent::MaxUser);
    QCOMPARE(renderEventType(), type);
    // A fresh registration must yield another number, so no other user of registerEventType()
    // shares the type of the render event.
    QVERIFY(QEvent::registerEventType() != type);
}

// A line becomes two triangles of three points each. The corners lie half the width to either
// side, along the direction turned by 90 degrees: from (0, 0) to (10, 0) with width 4 the offset
// is (0, 2), giving y = 2 and y = -2.
void TestDrawingHelpers::appendLineQuad_data()
{
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<QPointF>>("expected");

    QTest::newRow("horizontal") << QPointF(0, 0) << QPointF(10, 0) << 4.0
                                << QList<QPointF>{{0, 2}, {10, 2}, {10, -2}, {0, 2}, {10, -2},
                                                  {0, -2}};
    QTest::newRow("vertical") << QPointF(1, 1) << QPointF(1, 5) << 2.0
                              << QList<QPointF>{{0, 1}, {0, 5}, {2, 5}, {0, 1}, {2, 5}, {2, 1}};
    QTest::newRow("width 0 is 0.1") << QPointF(0, 0) << QPointF(10, 0) << 0.0
                                    << QList<QPointF>{{0, 0.05}, {10, 0.05}, {10, -0.05},
                                                      {0, 0.05}, {10, -0.05}, {0, -0.05}};
    QTest::newRow("same points") << QPointF(3, 3) << QPointF(3, 3) << 5.0 << QList<QPointF>{};
    // A length of 0.00005 counts as no line. Such a short distance gives no dependable direction,
    // so nothing is added.
    QTest::newRow("almost the same") << QPointF(3, 3) << QPointF(3.00005, 3) << 5.0
                                     << QList<QPointF>{};
}

void TestDrawingHelpers::appendLineQuad()
{
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(double, width);
    QFETCH(QList<QPointF>, expected);

    // One point is already present, so the test also covers a list in use: the new points must
    // follow it, which is why the lookups below start at index 1.
    std::vector<ColoredPoint> points{{QPointF(99, 99), Qt::blue}};
    ::appendLineQuad(points, a, b, Qt::red, width);
    QCOMPARE(int(points.size()), 1 + int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(points[i + 1].position, expected[i]);
        QCOMPARE(points[i + 1].color, QColor(Qt::red));
    }
}

void TestDrawingHelpers::appendArrowHead()
{
    // The second point is a direction, not a position: (-20, 0) only says "to the left". The base
    // lies 5 from the tip along it and spreads 2 to each side, giving (-5, -2) and (-5, 2).
    std::vector<ColoredPoint> points;
    ::appendArrowHead(points, QPointF(0, 0), QPointF(-20, 0), Qt::green, 5.0, 2.0);
    QCOMPARE(int(points.size()), 3);
    QCOMPARE(points[0].position, QPointF(0, 0));
    QCOMPARE(points[1].position, QPointF(-5, -2));
    QCOMPARE(points[2].position, QPointF(-5, 2));
    QCOMPARE(points[2].color, QColor(Qt::green));

    ::appendArrowHead(points, QPointF(4, 4), QPointF(0, 0), Qt::green, 5.0, 2.0);
    QCOMPARE(int(points.size()), 3);
}

void TestDrawingHelpers::rectangleHelpers()
{
    // The corner is the centre minus half the size: 10 - 2 = 8 and 20 - 3 = 17.
    QCOMPARE(rectCenteredAt(QPointF(10, 20), QSizeF(4, 6)), QRectF(8, 17, 4, 6));
    QVERIFY(pointsBoundingRect({}).isNull());
    QCOMPARE(pointsBoundingRect({QPointF(5, -1), QPointF(-2, 7), QPointF(1, 1)}),
             QRectF(-2, -1, 7, 8));
    // A single point keeps its position with zero size. That differs from the empty list above,
    // which has no position to report.
    QCOMPARE(pointsBoundingRect({QPointF(3, 4)}), QRectF(3, 4, 0, 0));
}

// Only a shared area counts. Edges that merely touch do not, and a rectangle without positive
// width and height meets nothing.
void TestDrawingHelpers::rectsIntersect_data()
{
    QTest::addColumn<QRectF>("a");
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<bool>("expected");

    QTest::newRow("overlap") << QRectF(0, 0, 10, 10) << QRectF(5, 5, 10, 10) << true;
    QTest::newRow("inside") << QRectF(0, 0, 10, 10) << QRectF(2, 2, 1, 1) << true;
    QTest::newRow("apart") << QRectF(0, 0, 10, 10) << QRectF(20, 0, 5, 5) << false;
    QTest::newRow("touching edges") << QRectF(0, 0, 10, 10) << QRectF(10, 0, 5, 5) << false;
    QTest::newRow("zero width") << QRectF(2, 0, 0, 10) << QRectF(0, 0, 10, 10) << false;
    // QRectF::intersects() would treat this as the range from 5 to 10 and report a hit; the helper
    // does not turn negative sizes around.
    QTest::newRow("negative height") << QRectF(0, 10, 10, -5) << QRectF(0, 0, 10, 10) << false;
}

void TestDrawingHelpers::rectsIntersect()
{
    QFETCH(QRectF, a);
    QFETCH(QRectF, b);
    QFETCH(bool, expected);
    // Tested in both orders, because the answer must not depend on which rectangle comes first.
    QCOMPARE(::rectsIntersect(a, b), expected);
    QCOMPARE(::rectsIntersect(b, a), expected);
}

// The axis length stays between 44 and 130. Arrow, half width and box are 0.22, 0.13 and 0.22 of
// it, each with its own limits: 44 * 0.22 = 9.68 is raised to 10 for the arrow and to 14 for the
// box, while 130 * 0.22 = 28.6 is cut to 22 and 28.
void TestDrawingHelpers::transformGizmoMetrics_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("axis");
    QTest::addColumn<double>("arrow");
    QTest::addColumn<double>("halfWidth");
    QTest::addColumn<double>("box");

    QTest::newRow("small") << QSizeF(100, 50) << 44.0 << 10.0 << 7.0 << 14.0;
    QTest::newRow("large") << QSizeF(1000, 1000) << 130.0 << 22.0 << 15.0 << 28.0;
    QTest::newRow("between") << QSizeF(300, 400) << 84.0 << 84 * 0.22 << 84 * 0.13 << 84 * 0.22;
}

void TestDrawingHelpers::transformGizmoMetrics()
{
    QFETCH(QSizeF, size);
    QFETCH(double, axis);
    QFETCH(double, arrow);
    QFETCH(double, halfWidth);
    QFETCH(double, box);
    const TransformGizmoMetrics m = ::transformGizmoMetrics(size);
    QCOMPARE(m.axisLength, axis);
    QCOMPARE(m.arrowLength, arrow);
    QCOMPARE(m.arrowHalfWidth, halfWidth);
    QCOMPARE(m.centerBoxSize, box);
}

// Positive results mean growing. For axis 0 movement to the right and upwards adds up; y grows
// downwards on screen, so (10, 10) to (15, 7) gives 5 + 3 = 8.
void TestDrawingHelpers::scaleDragDistance_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("current");
    QTest::addColumn<QPointF>("xAxis");
    QTest::addColumn<double>("expected");

    const QPointF diagonal(1, 1);
    QTest::newRow("corner right and up") << 0 << QPointF(10, 10) << QPointF(15, 7) << diagonal << 8.0;
    QTest::newRow("corner left and down") << 0 << QPointF(10, 10) << QPointF(8, 12) << diagonal << -4.0;
    QTest::newRow("x axis outwards") << 1 << QPointF(110, 100) << QPointF(130, 140) << QPointF(2, 0) << 20.0;
    // The drag runs against the axis, but it began on the negative side of the centre. Moving away
    // from the centre counts as positive there, so -20 becomes 20.
    QTest::newRow("x axis negative side") << 1 << QPointF(90, 100) << QPointF(70, 100) << QPointF(2, 0) << 20.0;
    QTest::newRow("y axis rotated") << 2 << QPointF(100, 110) << QPointF(100, 120) << QPointF(1, 0) << 10.0;
    QTest::newRow("degenerate axis") << 1 << QPointF(110, 100) << QPointF(150, 100) << QPointF(0, 0) << 0.0;
    // Takes the change in distance from the centre: (3, 4) is 5 away and (6, 8) is 10 away, which
    // leaves 5.
    QTest::newRow("radial") << 7 << QPointF(103, 104) << QPointF(106, 108) << diagonal << 5.0;
}

void TestDrawingHelpers::scaleDragDistance()
{
    QFETCH(int, axis);
    QFETCH(QPointF, start);
    QFETCH(QPointF, current);
    QFETCH(QPointF, xAxis);
    QFETCH(double, expected);
    const QPointF center(100, 100);
    const QPointF yAxis(-xAxis.y(), xAxis.x());
    // For axis 2 the y axis is (0, 3), neither of unit length nor derived from the x axis. A
    // missing normalization would give 30 instead of 10, and using the x axis by mistake would
    // give 0.
    QCOMPARE(::scaleDragDistance(axis, start, current, center, xAxis,
                                 axis == 2 ? QPointF(0, 3) : yAxis),
             expected);
}

// The fixed numbers pin the result, so any change to the hash shows up. The last two rows hold the
// same letters split differently and must differ, which means the end of each string counts too.
void TestDrawingHelpers::fnv1aAppendString_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<quint64>("expected");

    QTest::newRow("empty") << QStringList{QString()} << quint64(0xa8c7f832281a39c5ULL);
    QTest::newRow("ascii") << QStringList{QStringLiteral("a")} << quint64(0x529a4ddc8ff56bbfULL);
    QTest::newRow("utf-8") << QStringList{QStringLiteral("가1")} << quint64(0xf4b23cca400a0f68ULL);
    QTest::newRow("ab|c") << QStringList{QStringLiteral("ab"), QStringLiteral("c")}
                          << quint64(0x7e60470bf599cad6ULL);
    QTest::newRow("a|bc") << QStringList{QStringLiteral("a"), QStringLiteral("bc")}
                          << quint64(0xba1e1f0e0704d8eaULL);
}

void TestDrawingHelpers::fnv1aAppendString()
{
    QFETCH(QStringList, parts);
    QFETCH(quint64, expected);
    // One state runs through all parts, so each string is hashed on top of those before it.
    quint64 state = 0xcbf29ce484222325ULL;
    for (const QString &part : parts)
        ::fnv1aAppendString(state, part);
    QCOMPARE(state, expected);
}

// Halves go away from zero on both sides. Adding 0.5 and rounding down would give -2 for -2.5 and
// 0 for -0.5.
void TestDrawingHelpers::roundToInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("half up") << 2.5 << 3;
    QTest::newRow("half down") << -2.5 << -3;
    QTest::newRow("below half") << 2.49 << 2;
    QTest::newRow("minus half") << -0.5 << -1;
    QTest::newRow("small negative") << -0.4 << 0;
    // Converting a double outside the range of int is undefined in C++, so such values must stop
    // at the nearest limit, and NaN, which has none, becomes 0.
    QTest::newRow("too large") << 1e20 << std::numeric_limits<int>::max();
    QTest::newRow("too small") << -1e20 << std::numeric_limits<int>::min();
    QTest::newRow("nan") << std::nan("") << 0;
}

void TestDrawingHelpers::roundToInt()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(::roundToInt(value), expected);
}

// First lets the folder be created, then loosens its permissions and asks again, covering both the
// new and the existing case.
void TestDrawingHelpers::clipboardFolderIsPrivate()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    StandardLocationsFixture locations;
    const QString runtime = makePrivateDir(root, QStringLiteral("runtime"));
    locations.setRuntime(runtime);

    const QString folder = clipboardTempDirectory();
    QCOMPARE(folder, QDir(runtime).filePath(QStringLiteral("TarvolentGuideClipboard")));
    const QFileInfo info(folder);
    QVERIFY(info.isDir());
    // isDir() follows links, so a link to a folder would pass the check above without this one.
    QVERIFY(!info.isSymLink());
    QCOMPARE(QFile::permissions(folder) & groupOrOther(), QFile::Permissions());

    // An existing folder of ours with loose permissions is tightened and reused.
    QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther
                                              | QFile::ExeOther | QFile::WriteGroup));
    QCOMPARE(clipboardTempDirectory(), folder);
    QCOMPARE(QFile::permissions(folder) & groupOrOther(), QFile::Permissions());
}

void TestDrawingHelpers::clipboardFolderFallsBackToCache()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    StandardLocationsFixture locations;
    if (!locations.disableRuntime(root))
        QSKIP("the platform still offers a runtime folder");
    // This folder does not exist yet, so the helper has to create the whole path down to its own
    // folder.
    locations.setCache(root.filePath(QStringLiteral("cache")));

    const QString folder = clipboardTempDirectory();
    // Only the start and the end of the path are compared, as the platform may put folders named
    // after the program in between. The added slash keeps a neighbour such as "cache2" from
    // matching.
    QVERIFY2(folder.startsWith(root.filePath(QStringLiteral("cache")) + QLatin1Char('/')),
             qPrintable(folder));
    QVERIFY(folder.endsWith(QStringLiteral("/TarvolentGuideClipboard")));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QFile::permissions(folder) & groupOrOther(), QFile::Permissions());
}

// Each row puts something at the expected path that is not a folder owned by the current user.
void TestDrawingHelpers::clipboardFolderRefusesForeignEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symlink to a folder") << "symlink";
    QTest::newRow("dangling symlink") << "dangling";
    QTest::newRow("regular file") << "file";
#ifdef Q_OS_UNIX
    QTest::newRow("folder of another user") << "foreign";
#endif
}

void TestDrawingHelpers::clipboardFolderRefusesForeignEntries()
{
    QFETCH(QString, kind);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    StandardLocationsFixture locations;
    const QString runtime = makePrivateDir(root, QStringLiteral("runtime"));
    locations.setRuntime(runtime);
    const QString path = QDir(runtime).filePath(QStringLiteral("TarvolentGuideClipboard"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));

    if (kind == QLatin1String("symlink")) {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(root.filePath(QStringLiteral("missing")), path));
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkdir(path));
        // Only root may give a folder away, so this row is skipped in ordinary runs.
        if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
            QSKIP("changing the owner of a folder needs root");
    }
    // Changing permissions through a link affects its target. Noting them beforehand lets the test
    // show that the refusal came before any change.
    const QFile::Permissions before = QFile::permissions(elsewhere);

    // An empty path is expected although the cache location has not been disabled here.
    QCOMPARE(clipboardTempDirectory(), QString());
    QCOMPARE(QFile::permissions(elsewhere), before);
    // Creating something through the dangling link would have made its target appear.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("missing"))));
}

// A path below a regular file cannot be created by any user, not even root. Taking away write
// permission instead would not stop root.
void TestDrawingHelpers::clipboardFolderFailsWhenUncreatable()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    StandardLocationsFixture locations;
    QFile blocker(root.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Neither base can be used: there is no runtime folder, the cache one lies below a file.
    if (!locations.disableRuntime(root))
        QSKIP("the platform still offers a runtime folder");
    locations.setCache(blocker.fileName() + QStringLiteral("/cache"));

    QCOMPARE(clipboardTempDirectory(), QString());
}

// The lowest row with ink of one character drawn on a fixed baseline.
static int inkBottom(const QFont &font, const QString &character)
{
    // The baseline sits at y = 60 of 96, which leaves 35 rows below it for parts that hang down,
    // such as the tail of a comma.
    QImage image(64, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(8, 60), character);
    painter.end();
    // Searches from the bottom up, so the first hit is the answer. Pixels with alpha of 96 or less
    // are taken for soft edges and ignored.
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 96)
                return y;
        }
    }
    // Nothing was drawn; the caller checks for values above 0 to catch this.
    return -1;
}

// The UI font at every UI scale: a full stop ends on the digits' baseline, a comma reaches
// below it, so "1.000" and "1,000" cannot be taken for each other.
void TestDrawingHelpers::fullStopAndCommaDiffer_data()
{
    QTest::addColumn<double>("scale");
    // Counts in whole percent and divides at the end, so no rounding error builds up over the
    // steps.
    for (int percent = 70; percent <= 180; percent += 10)
        QTest::newRow(qPrintable(QStringLiteral("%1 %").arg(percent))) << percent / 100.0;
}
void TestDrawingHelpers::fullStopAndCommaDiffer()
{
    QFETCH(double, scale);
    QFont base;
    base.setPointSizeF(9.0);
    QFont font = embeddedUiFont(base);
    font.setStyleName(QStringLiteral("ExtraBold"));
    // Scaling applies to the enlarged size: a base of 9 points gives 10, so the rows run from 7 to
    // 18 points.
    font.setPointSizeF(font.pointSizeF() * scale);
    const int digits = inkBottom(font, QStringLiteral("0"));
    const int stop = inkBottom(font, QStringLiteral("."));
    const int comma = inkBottom(font, QStringLiteral(","));
    QVERIFY(digits > 0 && stop > 0 && comma > 0);
    QVERIFY2(stop <= digits, qPrintable(QStringLiteral("full stop ends at %1, digits at %2").arg(stop).arg(digits)));
    QVERIFY2(comma > digits, qPrintable(QStringLiteral("comma ends at %1, digits at %2").arg(comma).arg(digits)));
}

// Data the correction does not apply to comes back as it was: not a font, and the font once
// corrected.
void TestDrawingHelpers::fontDataThatNeedsNoCorrection()
{
    QFile file(QStringLiteral(":/assets/NanumGothicExtraBold.ttf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    int bottom = 0;
    int baseline = 0;
    // The letter H stands on the baseline, and the same call hands that baseline back for the
    // comparisons below.
    QVERIFY(glyphBottom(original, u'H', &baseline));
    QVERIFY(glyphBottom(original, u'.', &bottom));
    // Makes sure there is something to correct. If the full stop already sat on the baseline, the
    // checks that follow would pass without proving anything.
    QVERIFY2(bottom < baseline, "the shipped font's full stop hangs below the baseline");
    const QByteArray corrected = seatFullStopOnBaseline(original);
    QCOMPARE(corrected.size(), original.size());
    QVERIFY(glyphBottom(corrected, u'.', &bottom));
    QCOMPARE(bottom, baseline);
    // Applying the correction twice must equal applying it once, so data that was already
    // corrected can be passed in again.
    QCOMPARE(seatFullStopOnBaseline(corrected), corrected);
    // The first 200 bytes still begin like a font but lack most of its data, so the helper has to
    // notice the missing parts and return the input untouched.
    for (const QByteArray &junk : {QByteArray(), QByteArray("not a font"), original.left(200)})
        QCOMPARE(seatFullStopOnBaseline(junk), junk);
}

// Creates the application object before any slot runs; fonts and text drawing in Qt depend on it.
QTEST_MAIN(TestDrawingHelpers)
#include "tst_drawinghelpers.moc"
