// The scene's text atlas read back from the GPU: shelf packing with its one-texel gaps,
// the size limit, a full page dropped and refilled, the keyed entry makers and their
// images, pictures painted ahead on several cores and packed as one by one, the billboard
// quad drawn from an entry and the projector dimension label.
#include <QtTest>

#include "scene/render/SceneTextAtlas.h"
#include "scene/core/SceneMath.h"
#include "tests/scene/scene_render_probe.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QRect>
#include <QSize>

using Entry = D3D11SceneWidget::DimensionTextAtlasEntry;

namespace {

const QColor kBackground(40, 42, 46);
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

QImage solidImage(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// The bounding box of the pixels that differ from the background.
QRect drawnArea(const QImage &frame)
{
    QRect area;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (!render_test::closeTo(frame.pixelColor(x, y), kBackground, 3))
                area |= QRect(x, y, 1, 1);
    return area;
}

bool isBright(QRgb pixel)
{
    return (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) + std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}))
               / 2.0
           >= 128.0;
}

} // namespace

class AtlasProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    using D3D11SceneWidget::textAtlas;
    using D3D11SceneWidget::releaseDirect3D;
};

class TestSceneTextAtlas : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void noDeviceGivesNoEntry();
    void entriesArePackedOnShelves();
    void imagesTooLargeAreRefused_data();
    void imagesTooLargeAreRefused();
    void fullPageIsDroppedAndRefilled();
    void preparedEntriesArePackedAsOneByOne();
    void preparingStopsBeforeAFullPage();
    void nullImagesAreNotStored();
    void releaseEmptiesThePage();
    void keysOfTheEntryMakers();
    void verticalImageIsTheHorizontalOneTurned();
    void recolouringKeepsTheOutlineDark();
    void textImagesFollowTheirSizes();
    void billboardCoversItsEntry_data();
    void billboardCoversItsEntry();
    void dimensionLabelGoesToTheExportSink();
};

void TestSceneTextAtlas::noDeviceGivesNoEntry()
{
    AtlasProbe view;
    int calls = 0;
    QVERIFY(!view.textAtlasEntry(QStringLiteral("key"), [&] {
        ++calls;
        return solidImage(4, 4, Qt::red);
    }));
    QCOMPARE(calls, 0);
    QVERIFY(!view.ensureTextAtlas());
    QVERIFY(view.textAtlas.isUnavailable());
    QCOMPARE(view.textAtlas.size, QSize(-1, -1));
}

void TestSceneTextAtlas::entriesArePackedOnShelves()
{
    AtlasProbe view;
    render_test::show(view);
    QVERIFY(view.ensureTextAtlas());
    QCOMPARE(view.textAtlas.size, QSize(4096, 4096));

    const Entry *first = view.textAtlasEntry(QStringLiteral(" a "), [] { return solidImage(2000, 30, Qt::red); });
    QVERIFY(first);
    QCOMPARE(first->rect, QRect(1, 1, 2000, 30));
    QCOMPARE(first->imageSize, QSize(2000, 30));
    const Entry *second = view.textAtlasEntry(QStringLiteral("b"), [] { return solidImage(2000, 50, Qt::green); });
    QVERIFY(second);
    QCOMPARE(second->rect, QRect(2002, 1, 2000, 50));
    // 4003 + 1 + 100 passes 4096: a new shelf one texel below the tallest image.
    const Entry *third = view.textAtlasEntry(QStringLiteral("c"), [] { return solidImage(100, 10, Qt::blue); });
    QVERIFY(third);
    QCOMPARE(third->rect, QRect(1, 52, 100, 10));

    // A hit is found by its trimmed key and does not paint again.
    int calls = 0;
    const Entry *again = view.textAtlasEntry(QStringLiteral("a"), [&] {
        ++calls;
        return solidImage(1, 1, Qt::white);
    });
    QVERIFY(again);
    QCOMPARE(again->rect, QRect(1, 1, 2000, 30));
    QCOMPARE(calls, 0);
    QVERIFY(!view.textAtlasEntry(QStringLiteral("   "), [] { return solidImage(1, 1, Qt::white); }));

    // The texels: each image where its rect says, transparent black around it.
    const QImage texels = view.readTextureToImage(view.textAtlas.texture).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(texels.size(), QSize(4096, 4096));
    QCOMPARE(texels.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(texels.pixelColor(2000, 30), QColor(Qt::red));
    QCOMPARE(texels.pixelColor(2002, 50), QColor(Qt::green));
    QCOMPARE(texels.pixelColor(100, 61), QColor(Qt::blue));
    for (const QPoint &gap : {QPoint(0, 0), QPoint(2001, 1), QPoint(1, 31), QPoint(1, 51), QPoint(101, 52),
                              QPoint(4095, 1), QPoint(1, 62)})
        QCOMPARE(texels.pixel(gap), qRgba(0, 0, 0, 0));
}

void TestSceneTextAtlas::imagesTooLargeAreRefused_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fits");
    QTest::newRow("4094 wide") << QSize(4094, 8) << true;
    QTest::newRow("4095 wide") << QSize(4095, 8) << false;
    QTest::newRow("4094 high") << QSize(8, 4094) << true;
    QTest::newRow("4095 high") << QSize(8, 4095) << false;
}

void TestSceneTextAtlas::imagesTooLargeAreRefused()
{
    QFETCH(QSize, size);
    QFETCH(bool, fits);
    AtlasProbe view;
    render_test::show(view);
    const Entry *entry =
        view.textAtlasEntry(QStringLiteral("big"), [&] { return solidImage(size.width(), size.height(), Qt::red); });
    QCOMPARE(entry != nullptr, fits);
    if (entry)
        QCOMPARE(entry->rect, QRect(QPoint(1, 1), size));
    QCOMPARE(view.textAtlas.entries.size(), fits ? 1 : 0);
}

void TestSceneTextAtlas::fullPageIsDroppedAndRefilled()
{
    AtlasProbe view;
    render_test::show(view);
    QVERIFY(view.textAtlasEntry(QStringLiteral("one"), [] { return solidImage(4094, 2000, Qt::red); }));
    const Entry *two = view.textAtlasEntry(QStringLiteral("two"), [] { return solidImage(4094, 2000, Qt::green); });
    QVERIFY(two);
    QCOMPARE(two->rect.topLeft(), QPoint(1, 2002));
    const gpu::Texture2D before = view.textAtlas.texture;

    const Entry *three = view.textAtlasEntry(QStringLiteral("three"), [] { return solidImage(64, 100, Qt::blue); });
    QVERIFY(three);
    QCOMPARE(three->rect, QRect(1, 1, 64, 100));
    QCOMPARE(view.textAtlas.entries.size(), 1);
    QVERIFY(view.textAtlas.entries.contains(QStringLiteral("three")));
    QVERIFY(view.textAtlas.texture != before);
    QCOMPARE(view.textAtlas.cursorX, 66);
    QCOMPARE(view.textAtlas.cursorY, 1);

    // The new page holds only the new image: where the old first image was is empty.
    const QImage texels = view.readTextureToImage(view.textAtlas.texture).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(texels.pixelColor(1, 1), QColor(Qt::blue));
    QCOMPARE(texels.pixel(200, 200), qRgba(0, 0, 0, 0));
    // A dropped key is made again on demand.
    const Entry *one = view.textAtlasEntry(QStringLiteral("one"), [] { return solidImage(10, 10, Qt::red); });
    QVERIFY(one);
    QCOMPARE(one->rect, QRect(66, 1, 10, 10));
}

namespace {

struct Wanted {
    const char *key;
    int width, height;
    QColor colour;
};

} // namespace

void TestSceneTextAtlas::preparedEntriesArePackedAsOneByOne()
{
    // A key already held, a repeated key, a shelf break and untrimmed keys.
    const QList<Wanted> wanted = {{"held", 300, 20, Qt::white}, {"a", 2000, 30, Qt::red},  {" b", 2000, 50, Qt::green},
                                  {"a", 10, 10, Qt::black},     {"c", 100, 10, Qt::blue}, {"d ", 3000, 40, Qt::yellow}};
    AtlasProbe oneByOne, prepared;
    render_test::show(oneByOne);
    render_test::show(prepared);
    for (AtlasProbe *view : {&oneByOne, &prepared})
        QVERIFY(view->textAtlasEntry(QStringLiteral("held"), [] { return solidImage(300, 20, Qt::white); }));

    QHash<QString, int> paintings;
    QMutex paintingsLock;
    QList<D3D11SceneWidget::TextAtlasRequest> requests;
    for (const Wanted &w : wanted) {
        const QString key = QString::fromLatin1(w.key);
        requests.append({key, [=, &paintings, &paintingsLock] {
                             const QMutexLocker locker(&paintingsLock);
                             ++paintings[key.trimmed()];
                             return solidImage(w.width, w.height, w.colour);
                         }});
        QVERIFY(oneByOne.textAtlasEntry(key, [=] { return solidImage(w.width, w.height, w.colour); }));
    }
    prepared.prepareTextAtlasEntries(requests);

    // Each missing picture was painted once, and all of them are packed without being asked for.
    QCOMPARE(paintings, (QHash<QString, int>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}));
    QCOMPARE(prepared.textAtlas.entries.keys().size(), 5);
    for (auto it = oneByOne.textAtlas.entries.cbegin(); it != oneByOne.textAtlas.entries.cend(); ++it) {
        QVERIFY2(prepared.textAtlas.entries.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(prepared.textAtlas.entries.value(it.key()).rect, it.value().rect);
        QCOMPARE(prepared.textAtlas.entries.value(it.key()).imageSize, it.value().imageSize);
    }
    QCOMPARE(prepared.textAtlas.cursorX, oneByOne.textAtlas.cursorX);
    QCOMPARE(prepared.textAtlas.cursorY, oneByOne.textAtlas.cursorY);
    QCOMPARE(prepared.readTextureToImage(prepared.textAtlas.texture),
             oneByOne.readTextureToImage(oneByOne.textAtlas.texture));
}

void TestSceneTextAtlas::preparingStopsBeforeAFullPage()
{
    AtlasProbe view;
    render_test::show(view);
    // A view with nothing to label, or one label, makes no page ahead of its first use.
    view.prepareTextAtlasEntries({});
    view.prepareTextAtlasEntries({{QStringLiteral("one"), [] { return solidImage(8, 8, Qt::red); }}});
    QVERIFY(view.textAtlas.isUnavailable());
    QVERIFY(view.textAtlasEntry(QStringLiteral("tall"), [] { return solidImage(4094, 4000, Qt::red); }));
    const gpu::Texture2D page = view.textAtlas.texture;
    view.prepareTextAtlasEntries({{QStringLiteral("p"), [] { return solidImage(100, 100, Qt::green); }},
                                  {QStringLiteral("q"), [] { return solidImage(8, 8, Qt::blue); }}});
    // Nothing dropped: the page and its entry stay, and the next use drops it as before.
    QCOMPARE(view.textAtlas.texture, page);
    QCOMPARE(view.textAtlas.entries.keys(), QList<QString>{QStringLiteral("tall")});
    const Entry *p = view.textAtlasEntry(QStringLiteral("p"), [] { return solidImage(100, 100, Qt::green); });
    QVERIFY(p);
    QCOMPARE(p->rect, QRect(1, 1, 100, 100));
    QVERIFY(view.textAtlas.texture != page);
}

void TestSceneTextAtlas::nullImagesAreNotStored()
{
    AtlasProbe view;
    render_test::show(view);
    int calls = 0;
    const auto maker = [&] {
        ++calls;
        return QImage();
    };
    QVERIFY(!view.textAtlasEntry(QStringLiteral("null"), maker));
    QVERIFY(!view.textAtlasEntry(QStringLiteral("null"), maker));
    QCOMPARE(calls, 2);
    QVERIFY(view.textAtlas.entries.isEmpty());
    QCOMPARE(view.textAtlas.cursorX, 1);
}

void TestSceneTextAtlas::releaseEmptiesThePage()
{
    AtlasProbe view;
    render_test::show(view);
    QVERIFY(view.textAtlasEntry(QStringLiteral("x"), [] { return solidImage(30, 20, Qt::red); }));
    view.releaseDirect3D();
    QVERIFY(view.textAtlas.isUnavailable());
    QVERIFY(view.textAtlas.entries.isEmpty());
    QCOMPARE(view.textAtlas.cursorX, 1);
    QVERIFY(!view.textAtlasEntry(QStringLiteral("x"), [] { return solidImage(30, 20, Qt::red); }));

    QVERIFY(view.ensureInitialized());
    const Entry *entry = view.textAtlasEntry(QStringLiteral("x"), [] { return solidImage(30, 20, Qt::red); });
    QVERIFY(entry);
    QCOMPARE(entry->rect, QRect(1, 1, 30, 20));

    // Moving a page leaves the source without table, texture or view.
    D3D11SceneWidget::TextAtlasPage moved = std::move(view.textAtlas);
    QCOMPARE(moved.entries.size(), 1);
    QVERIFY(!moved.isUnavailable());
    QVERIFY(view.textAtlas.isUnavailable());
    QVERIFY(view.textAtlas.entries.isEmpty());
}

void TestSceneTextAtlas::keysOfTheEntryMakers()
{
    AtlasProbe view;
    render_test::show(view);
    QVERIFY(view.dimensionTextAtlasEntry(QStringLiteral(" 1200mm "), false));
    QVERIFY(view.dimensionTextAtlasEntry(QStringLiteral("1200mm"), true));
    QVERIFY(view.pixelSizeTextAtlasEntry(QStringLiteral("1.0 mm/px")));
    QVERIFY(view.projectorDimensionTextAtlasEntry(QStringLiteral("3000mm")));
    QVERIFY(view.projectorNameAtlasEntry(QStringLiteral("  "), QColor()));
    QVERIFY(view.projectorNameAtlasEntry(QStringLiteral("Left"), QColor(255, 0x80, 0x0a)));
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        QVERIFY(!view.dimensionTextAtlasEntry(blank, false));
        QVERIFY(!view.pixelSizeTextAtlasEntry(blank));
        QVERIFY(!view.projectorDimensionTextAtlasEntry(blank));
    }
    QStringList keys = view.textAtlas.entries.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({QStringLiteral("dimension|h|1200mm"), QStringLiteral("dimension|v|1200mm"),
                                QStringLiteral("pixel-size-orange|1.0 mm/px"),
                                QStringLiteral("projector-dimension-green|3000mm"),
                                QStringLiteral("projector-name|Left|#ff800a"),
                                QStringLiteral("projector-name|Projector|#00ff00")}));
    const Entry horizontal = view.textAtlas.entries.value(QStringLiteral("dimension|h|1200mm"));
    const Entry vertical = view.textAtlas.entries.value(QStringLiteral("dimension|v|1200mm"));
    QCOMPARE(vertical.imageSize, horizontal.imageSize.transposed());

    // An invalid name colour is drawn green: the fill is pure green where the glyphs are.
    const QImage name = projectorNameTextImage(QStringLiteral("Projector"), QColor());
    const QImage fill = projectorNameTextImage(QStringLiteral("Projector"), QColor(0, 255, 0));
    QCOMPARE(name, fill);
    bool sawGreen = false;
    for (int y = 0; y < name.height() && !sawGreen; ++y)
        for (int x = 0; x < name.width() && !sawGreen; ++x)
            sawGreen = name.pixel(x, y) == qRgba(0, 255, 0, 245);
    QVERIFY(sawGreen);
}

void TestSceneTextAtlas::verticalImageIsTheHorizontalOneTurned()
{
    const QImage horizontal = outlinedTextImage(QStringLiteral("L 42"), false);
    const QImage vertical = outlinedTextImage(QStringLiteral("L 42"), true);
    QVERIFY(!horizontal.isNull());
    QCOMPARE(horizontal.format(), QImage::Format_RGBA8888);
    QCOMPARE(vertical.format(), QImage::Format_RGBA8888);
    QCOMPARE(vertical.size(), horizontal.size().transposed());
    // Turned by -90 degrees: the horizontal (x, y) lands at (y, width - 1 - x).
    int compared = 0;
    for (int y = 0; y < horizontal.height(); y += 7)
        for (int x = 0; x < horizontal.width(); x += 7) {
            const QRgb a = horizontal.pixel(x, y);
            const QRgb b = vertical.pixel(y, horizontal.width() - 1 - x);
            QVERIFY2(std::abs(qAlpha(a) - qAlpha(b)) <= 2, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            ++compared;
        }
    QVERIFY(compared > 100);
    QVERIFY(outlinedTextImage(QStringLiteral("  "), false).isNull());
    // The cache hands back the same image for the same text.
    QCOMPARE(outlinedTextImage(QStringLiteral("L 42"), false).constBits(), horizontal.constBits());
}

void TestSceneTextAtlas::recolouringKeepsTheOutlineDark()
{
    const QImage white = outlinedTextImage(QStringLiteral("88"), false);
    const QImage orange = recolouredBrightPixels(white, QColor(255, 159, 67));
    QCOMPARE(orange.size(), white.size());
    int bright = 0;
    int dark = 0;
    for (int y = 0; y < white.height(); ++y)
        for (int x = 0; x < white.width(); ++x) {
            const QRgb before = white.pixel(x, y);
            const QRgb after = orange.pixel(x, y);
            QCOMPARE(qAlpha(after), qAlpha(before));
            if (qAlpha(before) > 0 && isBright(before)) {
                QCOMPARE(qRgb(qRed(after), qGreen(after), qBlue(after)), qRgb(255, 159, 67));
                ++bright;
            } else {
                QCOMPARE(after, before);
                if (qAlpha(before) > 200)
                    ++dark;
            }
        }
    QVERIFY(bright > 100);
    QVERIFY(dark > 100);
}

void TestSceneTextAtlas::textImagesFollowTheirSizes()
{
    // Font height + 56 high; the label is 2 x the horizontal margin wider than its text.
    const QImage outlined = outlinedTextImage(QStringLiteral("W"), false);
    QVERIFY(outlined.height() > 96 + 56 - 10);
    const QImage small = cameraResolutionTextImage(QStringLiteral("1920x1200px"), 0.1);
    const QImage quarter = cameraResolutionTextImage(QStringLiteral("1920x1200px"), 0.25);
    QCOMPARE(small, quarter); // a scale below 0.25 counts as 0.25
    const QImage doubled = cameraResolutionTextImage(QStringLiteral("1920x1200px"), 2.0);
    QVERIFY(doubled.height() > quarter.height());
    QVERIFY(cameraResolutionTextImage(QString(), 1.0).isNull());
    QVERIFY(projectorNameTextImage(QStringLiteral(" "), Qt::red).isNull());
}

void TestSceneTextAtlas::billboardCoversItsEntry_data()
{
    QTest::addColumn<float>("scaleX");
    QTest::addColumn<float>("scaleY");
    QTest::addColumn<QSize>("drawn");
    QTest::newRow("unscaled") << 1.0f << 1.0f << QSize(40, 20);
    QTest::newRow("scale y follows x") << 2.0f << -1.0f << QSize(80, 40);
    QTest::newRow("zero y follows x") << 0.5f << 0.0f << QSize(20, 10);
    QTest::newRow("separate axes") << 1.0f << 3.0f << QSize(40, 60);
    QTest::newRow("clamped up") << 0.01f << 0.01f << QSize(4, 2);
    QTest::newRow("clamped down") << 9.0f << 1.0f << QSize(160, 20);
}

void TestSceneTextAtlas::billboardCoversItsEntry()
{
    QFETCH(float, scaleX);
    QFETCH(float, scaleY);
    QFETCH(QSize, drawn);
    AtlasProbe view;
    render_test::show(view, QSize(256, 256));
    view.setViewModeDirect(D3D11SceneWidget::Front);
    const Entry *entry = view.textAtlasEntry(QStringLiteral("quad"), [] { return solidImage(40, 20, Qt::red); });
    QVERIFY(entry);
    const QRect rect = entry->rect;
    view.render(false, nullptr, false, false);
    // An identity matrix: one texel is one pixel at 1/128 of clip space per pixel.
    view.drawTextAtlasBillboard(view.textAtlas.view, view.textAtlas.size, rect, {0.0f, 0.0f, 0.0f}, kIdentity,
                                1.0f / 128.0f, scaleX, scaleY);
    const QImage frame = view.backBuffer();
    const QRect area = drawnArea(frame);
    QVERIFY2(std::abs(area.width() - drawn.width()) <= 1 && std::abs(area.height() - drawn.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
    QVERIFY(std::abs(area.center().x() - 128) <= 1 && std::abs(area.center().y() - 128) <= 1);
    // Only the entry's texels: no transparent border and no neighbour bleeds in.
    QVERIFY(render_test::closeTo(frame.pixelColor(area.center()), Qt::red, 2));

    // Nothing is drawn without a view or with an empty rect.
    view.render(false, nullptr, false, false);
    view.drawTextAtlasBillboard(gpu::ShaderResourceView(), view.textAtlas.size, rect, {}, kIdentity, 1.0f / 128, 1, 1);
    view.drawTextAtlasBillboard(view.textAtlas.view, view.textAtlas.size, QRect(), {}, kIdentity, 1.0f / 128, 1, 1);
    QVERIFY(drawnArea(view.backBuffer()).isEmpty());
}

void TestSceneTextAtlas::dimensionLabelGoesToTheExportSink()
{
    AtlasProbe view;
    render_test::show(view, QSize(256, 256));
    view.setViewModeDirect(D3D11SceneWidget::Front);
    QString sunk;
    float sunkHeight = 0.0f;
    bool tint = false;
    view.exportLabelSink = [&](const QString &text, bool vertical, const D3D11SceneWidget::Vector3 &, float height,
                               bool tintBright) {
        sunk = text;
        sunkHeight = height;
        tint = tintBright && !vertical;
    };
    view.render(false, nullptr, false, false);
    view.drawProjectorDimensionLabel(QStringLiteral("3000mm"), {}, kIdentity, 5.0f);
    QCOMPARE(sunk, QStringLiteral("3000mm"));
    QCOMPARE(sunkHeight, 5.0f);
    QVERIFY(tint);
    QVERIFY(view.textAtlas.entries.isEmpty());
    QVERIFY(drawnArea(view.backBuffer()).isEmpty());

    // Without the sink the label is drawn, green, at the anchor.
    view.exportLabelSink = nullptr;
    const Matrix4x4 viewProjection = view.viewProjectionMatrix();
    view.render(false, nullptr, false, false);
    view.drawProjectorDimensionLabel(QStringLiteral("3000mm"), {}, &viewProjection.m[0][0], 0.2f);
    QVERIFY(view.textAtlas.entries.contains(QStringLiteral("projector-dimension-green|3000mm")));
    const QImage frame = view.backBuffer();
    const QRect area = drawnArea(frame);
    QVERIFY(!area.isEmpty());
    QVERIFY(area.contains(QPoint(128, 128)));
    bool sawGreen = false;
    for (int y = area.top(); y <= area.bottom() && !sawGreen; ++y)
        for (int x = area.left(); x <= area.right() && !sawGreen; ++x) {
            const QColor c = frame.pixelColor(x, y);
            sawGreen = c.green() > 200 && c.red() < 120 && c.blue() < 60;
        }
    QVERIFY(sawGreen);
}

QTEST_MAIN(TestSceneTextAtlas)
#include "tst_scene_text_atlas.moc"
