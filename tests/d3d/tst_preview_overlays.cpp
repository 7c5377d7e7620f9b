// Overlays of the guide preview: label textures and their cache, the number atlas, the
// projector layout with its overlap dimensions, the description, final-resolution and
// notice labels, the guide's dimension lines, and the capture of the view. Layouts are
// checked as computed; frames are rendered and read back as pixels.
#include <QtTest>

#include <cstring>

#include "d3d/D3D11PreviewWidget.h"
#include "tests/d3d/preview_test_images.h"
#include "guide/DrawingFont.h"
#include "guide/DrawingHelpers.h"
#include "guide/ProjectorLayout.h"

#include <QApplication>
#include <QDir>

#include <cmath>

namespace {

const QColor kClear(60, 60, 60);
const QColor kGuide(20, 20, 80);

bool near(const QColor &a, const QColor &b, int tolerance = 4)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts the pixels inside the rectangle for which the test holds.
template <typename Test>
int countPixels(const QImage &image, const QRectF &rect, Test test)
{
    const QRect r = rect.toAlignedRect() & image.rect();
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixelColor(x, y)))
                ++count;
    return count;
}

bool isOverlapGreen(const QColor &c)
{
    return c.green() > 180 && c.red() < 90 && c.blue() < 90;
}

bool isWhiteText(const QColor &c)
{
    return c.red() > 220 && c.green() > 220 && c.blue() > 220;
}

QSizeF drawnSize(const PreviewLabelTexture &label)
{
    return QSizeF(label.imageSize) * label.drawScale;
}

QRectF labelRect(const PreviewPlacedLabel &placed)
{
    QSizeF size = drawnSize(placed.label);
    if (std::abs(placed.angleDegrees + 90) < 0.01)
        size.transpose();
    return rectCenteredAt(placed.center, size);
}

// Writes the frame only when a check failed, so the failure names a picture to look at.
QByteArray failedFrame(bool ok, const QImage &frame, const char *name)
{
    if (ok)
        return QByteArray();
    const QString path = QDir::temp().filePath(QStringLiteral("tst_preview_overlays-%1.png").arg(QLatin1String(name)));
    frame.save(path);
    return QStringLiteral("frame written to %1").arg(path).toLocal8Bit();
}

#define VERIFY_FRAME(condition, frame, name)                                                                          \
    do {                                                                                                               \
        const bool ok_ = (condition);                                                                                  \
        QVERIFY2(ok_, failedFrame(ok_, frame, name).constData());                                                      \
    } while (false)

// Reaches the protected passes and caches, as the lidar view does.
class OverlayProbe : public D3D11PreviewWidget {
public:
    using D3D11PreviewWidget::descriptionLabelOverlay;
    using D3D11PreviewWidget::ensureNumberAtlas;
    using D3D11PreviewWidget::finalResolutionLabelOverlay;
    using D3D11PreviewWidget::guideImageDimensionsOverlay;
    using D3D11PreviewWidget::labelTexture;
    using D3D11PreviewWidget::noticeOverlay;
    using D3D11PreviewWidget::projectorLayoutOverlay;
    using D3D11PreviewWidget::releaseDirect3D;

    bool ready() const { return m_d3dReady; }
    qsizetype cachedLabelTextures() const { return m_labelTextures.size(); }
    const PreviewNumberAtlas &numberAtlas() const { return m_numberAtlas; }
    int selectedObject() const { return m_selectedObject; }

    QImage frame()
    {
        render(false);
        return backBufferImage();
    }
};

// Columns of projectors over the whole guide height, `fraction` of its width each.
void showColumns(OverlayProbe &view, double fraction, int columns, QSize resolution = QSize(1920, 1080))
{
    view.setProjectorLayout(true, false, fraction, 1.0, columns, 1, true, false, false, resolution, QSize(), false, 0.0, false);
}

} // namespace

class TestPreviewOverlays : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void labelTextureKeyAndScale_data();
    void labelTextureKeyAndScale();
    void labelTextureCacheIsEmptiedWholeAtItsLimit();
    void withoutDeviceNothingIsMade();
    void numberAtlasPacksDistinctLabels();
    void numberAtlasHoldsTheLabelImages_data();
    void numberAtlasHoldsTheLabelImages();
    void numberAtlasIsReusedAcrossZoomWithinAStep();
    void numberAtlasFailsForHugeLabels();

    void overlapLabelTexts_data();
    void overlapLabelTexts();
    void crowdedOverlapLabelsStepUp();
    void closedRingShowsItsSeams();
    void verticalOverlapLabelsAreTurned();
    void singleProjectorHasNoDimensions();
    void projectorLayoutIsRendered();
    void descriptionSitsAboveTheOverlapLabels();

    void dimensionLinesAreRendered();
    void onlyHeightDrawsNoWidthDimension();
    void finalResolutionLabelFollowsTheLayout();
    void noticeStacksTitleAndMessage();

    void grabViewImageCropsToTheContent();
    void grabViewImageLeavesTheSelectionOnScreen();
    void grabViewImageOfContentOutsideTheView();
    void releaseEmptiesTheCachesAndRebuiltDeviceDrawsAgain();

private:
    std::unique_ptr<OverlayProbe> m_view;
};

void TestPreviewOverlays::initTestCase()
{
    embeddedUiFont(QFont());
    m_view = std::make_unique<OverlayProbe>();
    m_view->resize(480, 360);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->renderNow();
    QTRY_VERIFY(m_view->ready());
    if (m_view->devicePixelRatioF() != 1.0)
        QSKIP("The pixel probes assume a device pixel ratio of 1");
}

// A 480 x 300 guide fills the width of the 480 x 360 view at zoom 1: G = (0, 30, 480, 300).
void TestPreviewOverlays::init()
{
    GuideSettings settings;
    settings.pixel_width = 480;
    settings.pixel_height = 300;
    m_view->setGuideSettings(settings, QImage(), 1.0, false);
    m_view->setGuideImage(solidImage(480, 300, kGuide), false);
    m_view->setImageObjects({}, false);
    m_view->setSelectedObject(-1, false);
    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1.0);
    m_view->setProjectorLayout(false, false, 1, 1, 1, 1, true, false, false, QSize(1920, 1080), QSize(), false, 0.0, false);
    m_view->setDescriptionLabel(false, QString(), false, 1, 1, 1, 1, true, false);
    m_view->setFinalResolutionLabel(false, QString(), false, 1, 1, 1, 1, true, false);
    m_view->setNoticeText(false, QString(), QString(), false);
    m_view->setGuideImageDimensions(false, QSize(), true, true, false);
    m_view->setOverlayImage(QImage(), false);
}

void TestPreviewOverlays::cleanupTestCase()
{
    m_view.reset();
}

void TestPreviewOverlays::labelTextureKeyAndScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rasterScale");
    QTest::addColumn<double>("drawScale");

    QTest::newRow("tiny scale rasterises at 1") << 0.001 << 1.0 << 0.005;
    QTest::newRow("half") << 0.5 << 1.0 << 0.5;
    QTest::newRow("between eighths") << 2.3 << 2.25 << 2.3 / 2.25;
    QTest::newRow("beyond the largest step") << 9.0 << 6.0 << 1.5;
}

void TestPreviewOverlays::labelTextureKeyAndScale()
{
    QFETCH(double, scale);
    QFETCH(double, rasterScale);
    QFETCH(double, drawScale);

    const QColor text(0, 255, 0, 255);
    const PreviewLabelTexture label =
        m_view->labelTexture(QStringLiteral("12px (3%)"), 9, Qt::transparent, text, Qt::transparent, false, scale);
    QVERIFY(label.view);
    QCOMPARE(label.rasterScale, rasterScale);
    QVERIFY(std::abs(label.drawScale - drawScale) < 1e-9);
    QCOMPARE(label.key, QStringLiteral("9|%1|0|%2|0|0|12px (3%)").arg(roundToInt(rasterScale * 1000)).arg(text.rgba()));
    // The texture holds the label image rasterised at the raster scale.
    const QImage expected = labelImage(QStringLiteral("12px (3%)"), std::max(roundToInt(rasterScale * 9), 1),
                                       Qt::transparent, text, Qt::transparent, false, rasterScale);
    QCOMPARE(label.imageSize, expected.size());
    QCOMPARE(m_view->readBackTexture(label.texture), expected);

    // A second request in the same raster step reuses the texture.
    const qsizetype cached = m_view->cachedLabelTextures();
    const PreviewLabelTexture again =
        m_view->labelTexture(QStringLiteral("12px (3%)"), 9, Qt::transparent, text, Qt::transparent, false, scale);
    QCOMPARE(again.view, label.view);
    QCOMPARE(m_view->cachedLabelTextures(), cached);
}

void TestPreviewOverlays::labelTextureCacheIsEmptiedWholeAtItsLimit()
{
    m_view->releaseDirect3D();
    m_view->renderNow();
    QVERIFY(m_view->ready());
    QCOMPARE(m_view->cachedLabelTextures(), 0);

    PreviewLabelTexture first;
    for (int i = 0; i < kPreviewLabelTextureCacheLimit; ++i) {
        const PreviewLabelTexture label =
            m_view->labelTexture(QString::number(i), 8, Qt::transparent, Qt::white, Qt::transparent, false, 1.0);
        QVERIFY(label.view);
        if (i == 0)
            first = label;
    }
    QCOMPARE(m_view->cachedLabelTextures(), kPreviewLabelTextureCacheLimit);
    // A cached text does not count as new.
    QCOMPARE(m_view->labelTexture(QStringLiteral("0"), 8, Qt::transparent, Qt::white, Qt::transparent, false, 1.0)
                 .view,
             first.view);
    QCOMPARE(m_view->cachedLabelTextures(), kPreviewLabelTextureCacheLimit);

    // The next distinct text starts the cache anew.
    QVERIFY(m_view->labelTexture(QStringLiteral("new"), 8, Qt::transparent, Qt::white, Qt::transparent, false, 1.0)
                .view);
    QCOMPARE(m_view->cachedLabelTextures(), 1);

    // Blank texts give the empty result and add nothing.
    const PreviewLabelTexture blank =
        m_view->labelTexture(QStringLiteral("   "), 8, Qt::transparent, Qt::white, Qt::transparent, false, 1.0);
    QVERIFY(!blank.view);
    QVERIFY(blank.key.isEmpty());
    QCOMPARE(m_view->cachedLabelTextures(), 1);
}

void TestPreviewOverlays::withoutDeviceNothingIsMade()
{
    OverlayProbe hidden;
    hidden.setGuideImage(solidImage(480, 300, kGuide), false);
    hidden.setProjectorLayout(true, false, 4.0 / 7.0, 1, 2, 1, true, false, false, QSize(1920, 1080), QSize(), false, 0.0, false);
    QVERIFY(!hidden.labelTexture(QStringLiteral("text"), 9, Qt::transparent, Qt::white, Qt::transparent, false, 1)
                 .view);
    QVERIFY(!hidden.ensureNumberAtlas({QStringLiteral("1")}, 12, Qt::white, 1.0));
    QVERIFY(hidden.projectorLayoutOverlay().labels.isEmpty());
    QVERIFY(std::isnan(projectorOverlapLabelsTop(hidden, hidden.guideRect())));
    QVERIFY(hidden.grabViewImage(false).isNull());
    QVERIFY(hidden.backBufferImage().isNull());
}

void TestPreviewOverlays::numberAtlasPacksDistinctLabels()
{
    QStringList labels;
    for (int i = 1; i <= 12; ++i)
        labels << QString::number(i);
    labels.insert(5, QStringLiteral("3")); // given twice
    labels << QStringLiteral("  ");        // blank: not packed

    const QColor color(250, 250, 250, 255);
    const PreviewNumberAtlas *atlas = m_view->ensureNumberAtlas(labels, 14, color, 1.0);
    QVERIFY(atlas);
    QCOMPARE(atlas->size.width(), 256);
    QCOMPARE(atlas->entries.size(), 12);
    QString key = QStringLiteral("14|1000|%1|12").arg(color.rgba());
    for (int i = 1; i <= 12; ++i)
        key += QChar(0x1f) + QString::number(i);
    QCOMPARE(atlas->key, key);
    QCOMPARE(atlas->rasterScale, 1.0);
    QCOMPARE(atlas->drawScale, 1.0);

    const QImage pixels = m_view->readBackTexture(atlas->texture);
    QCOMPARE(pixels.size(), atlas->size);
    for (int i = 0; i < atlas->entries.size(); ++i) {
        const PreviewNumberAtlasEntry &entry = atlas->entries[i];
        QCOMPARE(entry.text, QString::number(i + 1));
        QCOMPARE(atlas->index.value(entry.text, -1), i);
        // A transparent pixel of gap around every label, and inside the atlas.
        QVERIFY(entry.rect.left() >= 1 && entry.rect.top() >= 1);
        QVERIFY(entry.rect.right() + 1 < atlas->size.width() && entry.rect.bottom() + 1 < atlas->size.height());
        for (int k = 0; k < i; ++k)
            QVERIFY(!entry.rect.adjusted(-1, -1, 1, 1).intersects(atlas->entries[k].rect));
        // The placed pixels are the label image, to the byte.
        const QImage expected = labelImage(entry.text, 14, Qt::transparent, color, Qt::transparent, false, 1.0);
        QCOMPARE(entry.rect.size(), expected.size());
        const QImage placed = pixels.copy(entry.rect).convertToFormat(QImage::Format_RGBA8888);
        int mismatches = 0;
        for (int y = 0; y < expected.height(); ++y)
            mismatches += std::memcmp(placed.constScanLine(y), expected.constScanLine(y), size_t(expected.width()) * 4)
                          != 0;
        QVERIFY2(mismatches == 0, qPrintable(QStringLiteral("label %1: %2 rows differ").arg(entry.text).arg(mismatches)));
    }
}

// Cell labels as guides number them, at raster scales between the steps' ends: every entry
// holds labelImage's pixels for its text, to the byte.
void TestPreviewOverlays::numberAtlasHoldsTheLabelImages_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("1.375, small") << 1.375 << 11;
    QTest::newRow("2.5") << 2.5 << 14;
    QTest::newRow("6, the largest step") << 6.0 << 20;
}

void TestPreviewOverlays::numberAtlasHoldsTheLabelImages()
{
    QFETCH(double, scale);
    QFETCH(int, pixelSize);
    QStringList labels;
    for (const char *row : {"A", "B", "AB", "XYZ"})
        for (int column : {1, 7, 12, 180})
            labels << QStringLiteral("%1%2").arg(QLatin1String(row)).arg(column);
    const QColor color(20, 200, 90, 230);
    const PreviewNumberAtlas *atlas = m_view->ensureNumberAtlas(labels, pixelSize, color, scale);
    QVERIFY(atlas);
    QCOMPARE(atlas->entries.size(), labels.size());
    const QImage pixels = m_view->readBackTexture(atlas->texture).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(pixels.size(), atlas->size);
    const int rasterSize = std::max(int(std::lround(pixelSize * atlas->rasterScale)), 1);
    for (const PreviewNumberAtlasEntry &entry : atlas->entries) {
        const QImage expected =
            labelImage(entry.text, rasterSize, Qt::transparent, color, Qt::transparent, false, atlas->rasterScale);
        QCOMPARE(entry.rect.size(), expected.size());
        for (int y = 0; y < expected.height(); ++y)
            QVERIFY2(std::memcmp(pixels.constScanLine(entry.rect.top() + y) + entry.rect.left() * 4,
                                 expected.constScanLine(y), size_t(expected.width()) * 4)
                         == 0,
                     qPrintable(QStringLiteral("%1, row %2").arg(entry.text).arg(y)));
    }
}

void TestPreviewOverlays::numberAtlasIsReusedAcrossZoomWithinAStep()
{
    const QStringList labels{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    const PreviewNumberAtlas *atlas = m_view->ensureNumberAtlas(labels, 12, Qt::white, 2.0);
    QVERIFY(atlas);
    const gpu::ShaderResourceView view = atlas->view;
    QCOMPARE(atlas->rasterScale, 2.0);

    // 2.05 rounds to the same eighth: only the draw scale follows.
    atlas = m_view->ensureNumberAtlas(labels, 12, Qt::white, 2.05);
    QVERIFY(atlas);
    QCOMPARE(atlas->view, view);
    QVERIFY(std::abs(atlas->drawScale - 2.05 / 2.0) < 1e-9);

    // Another order of the same numbers is another atlas.
    atlas = m_view->ensureNumberAtlas({QStringLiteral("9"), QStringLiteral("8"), QStringLiteral("7")}, 12, Qt::white,
                                      2.0);
    QVERIFY(atlas);
    QVERIFY(atlas->view != view);
    QCOMPARE(atlas->entries.first().text, QStringLiteral("9"));

    // Nothing to pack.
    QVERIFY(!m_view->ensureNumberAtlas({}, 12, Qt::white, 1.0));
    QVERIFY(!m_view->ensureNumberAtlas({QStringLiteral(" "), QString()}, 12, Qt::white, 1.0));
}

void TestPreviewOverlays::numberAtlasFailsForHugeLabels()
{
    QVERIFY(m_view->ensureNumberAtlas({QStringLiteral("1")}, 12, Qt::white, 1.0));
    const QString wide(700, QLatin1Char('8'));
    QVERIFY(labelImage(wide, 20, Qt::transparent, Qt::white, Qt::transparent, false, 1.0).width() > 4096);
    QVERIFY(!m_view->ensureNumberAtlas({QStringLiteral("1"), wide}, 20, Qt::white, 1.0));
    const PreviewNumberAtlas &atlas = m_view->numberAtlas();
    QVERIFY(atlas.key.isEmpty());
    QVERIFY(!atlas.view);
    QVERIFY(atlas.entries.isEmpty());
    QVERIFY(!atlas.size.isValid());
}

void TestPreviewOverlays::overlapLabelTexts_data()
{
    QTest::addColumn<double>("overlap"); // of one projector's width
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QString>("text");

    QTest::newRow("480 of 1920 pixels") << 0.25 << 1920 << QStringLiteral("480px (25%)");
    QTest::newRow("37 pixels shown as 36") << 37.0 / 1920 << 1920 << QStringLiteral("36px (2%)");
    QTest::newRow("2 pixels shown as 4") << 2.0 / 192 << 192 << QStringLiteral("4px (1%)");
    QTest::newRow("multiple of 4 unchanged") << 0.5 << 1920 << QStringLiteral("960px (50%)");
}

void TestPreviewOverlays::overlapLabelTexts()
{
    QFETCH(double, overlap);
    QFETCH(int, resolution);
    QFETCH(QString, text);

    // Two columns of width f overlap by (2f - 1) of the guide, which is 2 - 1/f of one projector.
    showColumns(*m_view, 1.0 / (2.0 - overlap), 2, QSize(resolution, 1080));
    const QRectF g = m_view->guideRect();
    QCOMPARE(g, QRectF(0, 30, 480, 300));
    const PreviewOverlayGeometry overlay = m_view->projectorLayoutOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    const PreviewPlacedLabel &label = overlay.labels.first();
    QCOMPARE(label.text, text);
    QCOMPARE(label.angleDegrees, 0.0);

    // Over the overlap, 9 pixels above it; lifted over the line when the overlap is too narrow.
    const double width = g.width() * (2.0 / (2.0 - overlap) - 1.0);
    const QSizeF size = drawnSize(label.label);
    const bool fits = width >= size.width() + 12;
    QCOMPARE(label.center.x(), g.center().x());
    QCOMPARE(label.center.y(), fits ? g.top() - 9 : g.top() - 9 - size.height() / 2 - 2);
    if (overlap >= 0.5)
        QVERIFY(fits);
    if (overlap < 0.02)
        QVERIFY(!fits);
}

void TestPreviewOverlays::crowdedOverlapLabelsStepUp()
{
    // Nine columns of a fifth of the guide: overlaps of 48 pixels every 48 pixels, each
    // "960px (50%)" label wider than its overlap and than the distance to the next.
    showColumns(*m_view, 0.2, 9);
    const PreviewOverlayGeometry overlay = m_view->projectorLayoutOverlay();
    QCOMPARE(overlay.labels.size(), 8);
    const QSizeF size = drawnSize(overlay.labels.first().label);
    const double low = 30 - 9 - size.height() / 2 - 2;
    for (int i = 0; i < overlay.labels.size(); ++i) {
        const PreviewPlacedLabel &label = overlay.labels[i];
        QCOMPARE(label.text, QStringLiteral("960px (50%)"));
        QCOMPARE(label.center.x(), 48.0 * (i + 1) + 24);
        // Each label moves once at most: every second one steps up by its height plus 6.
        QCOMPARE(label.center.y(), i % 2 == 0 ? low : low - (size.height() + 6));
    }
    const double top = projectorOverlapLabelsTop(*m_view, m_view->guideRect());
    QVERIFY(!std::isnan(top));
    QVERIFY(top < low - size.height() - 6);
}

// A closed ring's guide: four images of 1 / 3.4 of the guide a quarter apart overlap by
// 15 % four times, the fourth across the guide's two ends, each labelled with its whole
// overlap; filled at both ends. The same images laid edge to edge overlap by 20 % three times.
void TestPreviewOverlays::closedRingShowsItsSeams()
{
    const double fraction = 1.0 / 3.4;
    m_view->setProjectorLayout(true, false, fraction, 1.0, 4, 1, true, false, false, QSize(1920, 1200), QSize(),
                               true, 0.0, false);
    const QRectF g = m_view->guideRect();
    const PreviewOverlayGeometry ring = m_view->projectorLayoutOverlay();
    QStringList texts;
    QList<double> centres;
    for (const PreviewPlacedLabel &label : ring.labels) {
        texts << label.text;
        centres << (label.center.x() - g.left()) / g.width();
    }
    QCOMPARE(texts, QStringList(5, QStringLiteral("288px (15%)")));
    const double band = fraction - 0.25;
    for (int j = 0; j < 3; ++j)
        QVERIFY2(std::abs(centres[j] - 0.25 * (j + 1)) < 1e-3, qPrintable(QString::number(centres[j])));
    // The labels of the seam's halves stay over the guide, against its ends.
    const double half = drawnSize(ring.labels[3].label).width() / 2.0 / g.width();
    QVERIFY2(std::abs(centres[3] - std::min(1.0 - band / 4.0, 1.0 - half)) < 1e-3,
             qPrintable(QString::number(centres[3])));
    QVERIFY2(std::abs(centres[4] - std::max(band / 4.0, half)) < 1e-3, qPrintable(QString::number(centres[4])));
    QVERIFY(!std::isnan(projectorOverlapLabelsTop(*m_view, g)));

    // Both ends of the guide are filled as overlap, at the height of the images.
    const QImage frame = m_view->frame();
    const QPointF atEnd(g.right() - 2, g.center().y()), atStart(g.left() + 2, g.center().y());
    m_view->setProjectorLayout(true, false, fraction, 1.0, 4, 1, true, false, false, QSize(1920, 1200), QSize(),
                               false, 0.0, false);
    const QImage flatFrame = m_view->frame();
    QVERIFY(frame.pixelColor(atEnd.toPoint()) != flatFrame.pixelColor(atEnd.toPoint()));
    QVERIFY(frame.pixelColor(atStart.toPoint()) != flatFrame.pixelColor(atStart.toPoint()));
    QStringList flat;
    for (const PreviewPlacedLabel &label : m_view->projectorLayoutOverlay().labels)
        flat << label.text;
    QCOMPARE(flat, QStringList(3, QStringLiteral("384px (20%)")));

    // Turned 30 degrees, a twelfth of the ring: every seam a twelfth along, the last one
    // wholly at the guide's start, filled there and no longer at its end.
    m_view->setProjectorLayout(true, false, fraction, 1.0, 4, 1, true, false, false, QSize(1920, 1200), QSize(),
                               true, 1.0 / 12.0, false);
    QList<double> turned;
    for (const PreviewPlacedLabel &label : m_view->projectorLayoutOverlay().labels) {
        QCOMPARE(label.text, QStringLiteral("288px (15%)"));
        turned << (label.center.x() - g.left()) / g.width();
    }
    std::sort(turned.begin(), turned.end());
    QCOMPARE(turned.size(), 4);
    for (int j = 0; j < 4; ++j)
        QVERIFY2(std::abs(turned[j] - (0.25 * j + 1.0 / 12.0)) < 1e-3, qPrintable(QString::number(turned[j])));
    const QImage turnedFrame = m_view->frame();
    const QPoint seam(int(g.left() + g.width() / 12.0), int(g.center().y()));
    QVERIFY(turnedFrame.pixelColor(seam) != flatFrame.pixelColor(seam));
    QCOMPARE(turnedFrame.pixelColor(atEnd.toPoint()), flatFrame.pixelColor(atEnd.toPoint()));
    // The last image goes on at the guide's start, and is outlined there where it ends: an
    // edge brighter than the seam's fill left of it and the guide right of it.
    const ProjectorLayout turnedLayout = computeProjectorLayout(g, fraction, 1.0, 4, 1, false, true, 1.0 / 12.0);
    QCOMPARE(turnedLayout.ringWraps.size(), 1);
    const int edgeX = int(std::floor(turnedLayout.ringWraps.constFirst().right()));
    const int y = int(g.center().y());
    const QColor edge = turnedFrame.pixelColor(edgeX, y);
    VERIFY_FRAME(edge.green() > turnedFrame.pixelColor(edgeX - 4, y).green() + 20
                     && edge.green() > turnedFrame.pixelColor(edgeX + 4, y).green() + 20,
                 turnedFrame, "ring-wrap-outline");
}

void TestPreviewOverlays::verticalOverlapLabelsAreTurned()
{
    m_view->setViewport(0.75, QPointF(0, 0), 0, 0, 1.0);
    // Two rows of 0.6 of the guide height overlap by a third of a projector: 360 of 1080.
    m_view->setProjectorLayout(true, false, 1.0, 0.6, 1, 2, true, false, false, QSize(1920, 1080), QSize(), false, 0.0, false);
    const QRectF g = m_view->guideRect();
    const PreviewOverlayGeometry overlay = m_view->projectorLayoutOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    const PreviewPlacedLabel &label = overlay.labels.first();
    QCOMPARE(label.text, QStringLiteral("360px (33%)"));
    QCOMPARE(label.angleDegrees, -90.0);
    const double u = 0.75;
    const QSizeF size = drawnSize(label.label);
    const double overlapHeight = g.height() * 0.2;
    const bool fits = overlapHeight >= size.width() + 12 * u;
    QCOMPARE(label.center.y(), g.center().y());
    QVERIFY(std::abs(label.center.x() - (fits ? g.left() - 9 * u : g.left() - 9 * u - size.height() / 2 - 2 * u)) <
            1e-9);
    // Only the first row holds horizontal labels.
    QVERIFY(std::isnan(projectorOverlapLabelsTop(*m_view, g)));
}

void TestPreviewOverlays::singleProjectorHasNoDimensions()
{
    showColumns(*m_view, 1.0, 1);
    const PreviewOverlayGeometry overlay = m_view->projectorLayoutOverlay();
    QVERIFY(overlay.labels.isEmpty());
    QVERIFY(!overlay.vertices.isEmpty()); // edges, projection lines and the glyph

    const QImage frame = m_view->frame();
    // The glyph sits on the middle of the top edge; no overlap fill inside.
    const QRectF glyph = projectorIconRect(QPointF(240, 30), 1.0, false);
    QVERIFY(countPixels(frame, glyph, [](const QColor &c) { return c.green() > c.blue() + 40; }) > 20);
    QVERIFY(near(frame.pixelColor(100, 300), kGuide));
}

void TestPreviewOverlays::projectorLayoutIsRendered()
{
    const QImage plain = m_view->frame();
    showColumns(*m_view, 4.0 / 7.0, 2);
    const QImage frame = m_view->frame();

    // Between the two projection lines that cross the overlap, low down: only the fill.
    VERIFY_FRAME(near(frame.pixelColor(240, 300), over(QColor(0, 255, 0, 44), kGuide)), frame, "projector-fill");
    // Covered by one projector only: the guide as it is.
    QVERIFY(near(frame.pixelColor(100, 300), kGuide));
    // The rectangle's bottom edge, 1.25 pixels each side of y = 330 (the guide ends there).
    QVERIFY(near(frame.pixelColor(100, 329), over(QColor(0, 255, 0, 108), kGuide)));
    QVERIFY(near(frame.pixelColor(100, 330), over(QColor(0, 255, 0, 108), kClear)));
    QVERIFY(near(frame.pixelColor(100, 332), kClear));
    // The overlap label in green where the layout placed it.
    const PreviewOverlayGeometry overlay = m_view->projectorLayoutOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    VERIFY_FRAME(countPixels(frame, labelRect(overlay.labels.first()), isOverlapGreen) > 10, frame, "projector-label");
    QCOMPARE(countPixels(plain, labelRect(overlay.labels.first()), isOverlapGreen), 0);

    // Hidden again: the frame is the plain one.
    m_view->setProjectorLayout(false, false, 4.0 / 7.0, 1, 2, 1, true, false, false, QSize(1920, 1080), QSize(),
                               false, 0.0, false);
    QCOMPARE(m_view->frame(), plain);
}

void TestPreviewOverlays::descriptionSitsAboveTheOverlapLabels()
{
    m_view->setViewport(0.5, QPointF(0, 0), 0, 0, 1.0);
    m_view->setDescriptionLabel(true, QStringLiteral("  Hall A  "), false, 1, 1, 1, 1, true, false);
    const QRectF g = m_view->guideRect();

    // Without overlap labels it sits 8a above the guide.
    PreviewOverlayGeometry description = m_view->descriptionLabelOverlay();
    QCOMPARE(description.labels.size(), 1);
    QCOMPARE(description.labels.first().text, QStringLiteral("Hall A"));
    QCOMPARE(description.labels.first().center.x(), g.center().x());
    const double alone = description.labels.first().center.y();
    QVERIFY(alone < g.top() - 4);
    QImage frame = m_view->frame();
    VERIFY_FRAME(countPixels(frame, labelRect(description.labels.first()), isWhiteText) > 20, frame, "description");

    // With them it moves above the highest.
    showColumns(*m_view, 0.2, 9);
    const PreviewOverlayGeometry layout = m_view->projectorLayoutOverlay();
    QVERIFY(!layout.labels.isEmpty());
    const double top = projectorOverlapLabelsTop(*m_view, g);
    double highest = 1e9;
    for (const PreviewPlacedLabel &label : layout.labels)
        highest = std::min(highest, label.center.y());
    QVERIFY(top < highest);
    description = m_view->descriptionLabelOverlay();
    QCOMPARE(description.labels.size(), 1);
    QVERIFY(description.labels.first().center.y() < top - 4 * 0.5);
    QVERIFY(description.labels.first().center.y() < alone);

    // Blanks only: nothing.
    m_view->setDescriptionLabel(true, QStringLiteral("   "), false, 1, 1, 1, 1, true, false);
    QVERIFY(m_view->descriptionLabelOverlay().labels.isEmpty());
}

void TestPreviewOverlays::dimensionLinesAreRendered()
{
    // Zoom 0.75: G = (60, 67.5, 360 x 225); b = 0.75 puts the width line at y = 318.75.
    m_view->setViewport(0.75, QPointF(0, 0), 0, 0, 1.0);
    m_view->setGuideImageDimensions(true, QSize(1920, 1200), true, true, false);
    QCOMPARE(m_view->guideImageWidthText(), QStringLiteral("1920px"));
    QCOMPARE(m_view->guideImageHeightText(), QStringLiteral("1200px"));
    const QRectF g = m_view->guideRect();
    QCOMPARE(g, QRectF(60, 67.5, 360, 225));

    const PreviewOverlayGeometry overlay = m_view->guideImageDimensionsOverlay();
    QCOMPARE(overlay.labels.size(), 2);
    QCOMPARE(overlay.labels[0].text, QStringLiteral("1920px"));
    QCOMPARE(overlay.labels[0].center, QPointF(240, 292.5 + 34 * 0.75));
    QCOMPARE(overlay.labels[1].text, QStringLiteral("1200px"));
    QCOMPARE(overlay.labels[1].center, QPointF(420 + 34 * 0.75, 180));
    QCOMPARE(overlay.labels[1].angleDegrees, -90.0);

    const QImage frame = m_view->frame();
    const QColor line = over(QColor(245, 245, 245, 230), kClear);
    VERIFY_FRAME(near(frame.pixelColor(100, 318), line), frame, "dimensions");          // width line, left part
    VERIFY_FRAME(near(frame.pixelColor(60, 305), line), frame, "dimensions");           // its left extension line
    VERIFY_FRAME(near(frame.pixelColor(445, 120), line), frame, "dimensions");          // height line, upper part
    VERIFY_FRAME(countPixels(frame, labelRect(overlay.labels[0]), isWhiteText) > 20, frame, "dimensions");
    VERIFY_FRAME(countPixels(frame, labelRect(overlay.labels[1]), isWhiteText) > 20, frame, "dimensions");
    // The gap around the label: the line stops g = 4.5 pixels before the label.
    const QRectF widthLabel = labelRect(overlay.labels[0]);
    VERIFY_FRAME(near(frame.pixelColor(int(widthLabel.left() - 2), 318), kClear), frame, "dimensions");
}

void TestPreviewOverlays::onlyHeightDrawsNoWidthDimension()
{
    m_view->setViewport(0.75, QPointF(0, 0), 0, 0, 1.0);
    m_view->setGuideImageDimensions(true, QSize(1920, 1200), false, true, false);
    const PreviewOverlayGeometry overlay = m_view->guideImageDimensionsOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    QCOMPARE(overlay.labels.first().text, QStringLiteral("1200px"));
    const QImage frame = m_view->frame();
    QVERIFY(near(frame.pixelColor(100, 318), kClear));
    QVERIFY(near(frame.pixelColor(60, 305), kClear));
    QVERIFY(near(frame.pixelColor(445, 120), over(QColor(245, 245, 245, 230), kClear)));

    m_view->setGuideImageDimensions(false, QSize(1920, 1200), true, true, false);
    QVERIFY(m_view->guideImageDimensionsOverlay().labels.isEmpty());
    QVERIFY(m_view->guideImageDimensionsOverlay().vertices.isEmpty());
}

void TestPreviewOverlays::finalResolutionLabelFollowsTheLayout()
{
    m_view->setViewport(0.5, QPointF(0, 0), 0, 0, 1.0);
    const QRectF g = m_view->guideRect();
    m_view->setFinalResolutionLabel(true, QStringLiteral("3840 x 1080"), false, 1, 1, 1, 1, true, false);
    PreviewOverlayGeometry overlay = m_view->finalResolutionLabelOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    const double h = drawnSize(overlay.labels.first().label).height();
    QCOMPARE(overlay.labels.first().center, QPointF(g.center().x(), g.bottom() + 25 + h / 2));
    const QImage frame = m_view->frame();
    VERIFY_FRAME(countPixels(frame, labelRect(overlay.labels.first()), isWhiteText) > 20, frame, "final-resolution");

    // A layout taller than the guide: the label keeps its distance from the layout's bottom.
    m_view->setFinalResolutionLabel(true, QStringLiteral("3840 x 1080"), true, 0.6, 1.4, 2, 1, true, false);
    overlay = m_view->finalResolutionLabelOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    const double bottom = g.bottom() + g.height() * 0.2;
    QVERIFY(std::abs(overlay.labels.first().center.y() - (bottom + 25 + h / 2)) < 1e-9);
}

void TestPreviewOverlays::noticeStacksTitleAndMessage()
{
    m_view->setViewport(0.5, QPointF(0, 0), 0, 0, 1.0);
    const QRectF g = m_view->guideRect();
    m_view->setNoticeText(true, QString(), QStringLiteral("Projector too small"), false);
    PreviewOverlayGeometry overlay = m_view->noticeOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    const PreviewPlacedLabel message = overlay.labels.first();
    const double mh = drawnSize(message.label).height();
    QCOMPARE(message.center, QPointF(g.center().x(), g.bottom() + 36 + mh / 2));

    // The framed red message box is on screen there.
    const QImage frame = m_view->frame();
    const QRectF box = labelRect(message);
    VERIFY_FRAME(near(frame.pixelColor(int(box.left() + 3), int(box.center().y())), over(QColor(55, 0, 0, 235), kClear),
                  8), frame, "notice");
    QVERIFY(countPixels(frame, box, [](const QColor &c) { return c.red() > 200 && c.green() < 120; }) > 20);

    // A title pushes the message below itself by 8a.
    m_view->setNoticeText(true, QStringLiteral("Note"), QStringLiteral("Projector too small"), false);
    overlay = m_view->noticeOverlay();
    QCOMPARE(overlay.labels.size(), 2);
    const QRectF title = labelRect(overlay.labels[0]);
    QCOMPARE(title.top(), g.bottom() + 36);
    QCOMPARE(overlay.labels[1].center.y(), title.bottom() + 4 + mh / 2);
}

void TestPreviewOverlays::grabViewImageCropsToTheContent()
{
    // Zoom 0.5: the guide is (120, 105, 240 x 150) in the middle of the view.
    m_view->setViewport(0.5, QPointF(0, 0), 0, 0, 1.0);
    QCOMPARE(m_view->viewContentRect(), QRectF(120, 105, 240, 150));
    QImage image = m_view->grabViewImage(false);
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    // 5 % of the width (12) and at least 8 pixels of the height on each side.
    QCOMPARE(image.size(), QSize(240 + 24, 150 + 16));
    QVERIFY(near(image.pixelColor(2, 2), kClear));
    QVERIFY(near(image.pixelColor(image.width() / 2, image.height() / 2), kGuide));
    QVERIFY(near(image.pixelColor(13, 9), kGuide));
    QVERIFY(near(image.pixelColor(11, 9), kClear));

    // A layer reaching beyond the guide widens the content.
    PreviewImageObject layer;
    layer.image = solidImage(10, 10, Qt::red);
    layer.center = QPointF(480, 150); // guide pixels: the right edge of the guide
    layer.size = QSizeF(200, 100);
    m_view->setImageObjects({layer}, false);
    const QRectF content = m_view->viewContentRect();
    QCOMPARE(content.left(), 120.0);
    QVERIFY(content.right() > 360);
}

void TestPreviewOverlays::grabViewImageLeavesTheSelectionOnScreen()
{
    PreviewImageObject layer;
    layer.image = solidImage(10, 10, QColor(200, 200, 0));
    layer.center = QPointF(240, 150);
    layer.size = QSizeF(200, 150);
    m_view->setImageObjects({layer}, false);
    m_view->setTransformMode(1, false);
    m_view->setSelectedObject(0, false);
    const QImage withSelection = m_view->grabViewImage(true);
    const QImage without = m_view->grabViewImage(false);
    QCOMPARE(m_view->selectedObject(), 0);
    QCOMPARE(without.size(), withSelection.size());
    QVERIFY(without != withSelection);
    // Without the selection the capture is the plain frame.
    const QImage onScreen = m_view->frame();
    m_view->setSelectedObject(-1, false);
    QCOMPARE(m_view->grabViewImage(true), without);
    // The marks were back on screen after the capture.
    QVERIFY(onScreen != m_view->frame());
    m_view->setSelectedObject(0, false);
}

void TestPreviewOverlays::grabViewImageOfContentOutsideTheView()
{
    m_view->setViewport(1.0, QPointF(2000, 0), 0, 0, 1.0);
    QVERIFY(m_view->viewContentRect().isEmpty());
    QCOMPARE(m_view->grabViewImage(false).size(), QSize(480, 360));
}

void TestPreviewOverlays::releaseEmptiesTheCachesAndRebuiltDeviceDrawsAgain()
{
    showColumns(*m_view, 4.0 / 7.0, 2);
    QVERIFY(m_view->ensureNumberAtlas({QStringLiteral("1")}, 12, Qt::white, 1.0));
    (void)m_view->frame();
    QVERIFY(m_view->cachedLabelTextures() > 0);

    m_view->releaseDirect3D();
    QCOMPARE(m_view->cachedLabelTextures(), 0);
    QVERIFY(m_view->numberAtlas().key.isEmpty());
    QVERIFY(!m_view->numberAtlas().view);
    QVERIFY(!m_view->ready());

    m_view->renderNow();
    QTRY_VERIFY(m_view->ready());
    const QImage frame = m_view->frame();
    const PreviewOverlayGeometry overlay = m_view->projectorLayoutOverlay();
    QCOMPARE(overlay.labels.size(), 1);
    QVERIFY(countPixels(frame, labelRect(overlay.labels.first()), isOverlapGreen) > 10);
    QVERIFY(m_view->ensureNumberAtlas({QStringLiteral("1")}, 12, Qt::white, 1.0));
}

QTEST_MAIN(TestPreviewOverlays)
#include "tst_preview_overlays.moc"
