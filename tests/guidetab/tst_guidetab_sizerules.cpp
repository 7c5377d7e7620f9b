// The guide tab's size and layout rules on a real tab: the aspect lock and multiples of 4,
// locked stepping, the auto grid, the projector auto layout and the effective resolution.
#include <QtTest>

#include <cmath>
#include <numbers>

#include "guide/ProjectorLayout.h"
#include "guidetab/GuideTab.h"
#include "tests/guidetab/guidetab_test_support.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSpinBox>
#include <QStandardPaths>

#include <memory>
#include <QLabel>

namespace {

// Loads the settings through the tab's own applySettings, so the record and the controls start
// together. Tests that need the two to differ write to guideSettings or to a box afterwards.
std::unique_ptr<GuideTab> makeTab(const GuideSettings &settings)
{
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    tab->applySettings(settings, false);
    return tab;
}

// A flash in progress keeps its timer in the box's property.
bool flashed(const QObject *box)
{
    const QVariant timer = box->property("tarvolentSpinBoxAutoFlashTimer");
    // The timer may be stored as a plain pointer or as a QPointer, so both are tried. A box
    // without the property gives an invalid variant, which yields null for both and counts as not
    // flashed.
    return timer.value<QObject *>() || timer.value<QPointer<QObject>>();
}

// The pixel size as both the record and the spin boxes hold it.
void setPixelSize(GuideTab &tab, int width, int height)
{
    tab.guideSettings.pixel_width = width;
    tab.guideSettings.pixel_height = height;
    // The blockers last until the function returns. Without them the first setValue would run the
    // width's change handler, which could derive a new height before the test has set its own.
    const QSignalBlocker blockWidth(tab.pixelWidthSpin);
    const QSignalBlocker blockHeight(tab.pixelHeightSpin);
    tab.pixelWidthSpin->setValue(width);
    tab.pixelHeightSpin->setValue(height);
}

// Two 1920 x 1200 projectors side by side over a 10000 x 3000 mm wall, 25 % overlap.
GuideSettings wallSettings()
{
    // The pixel size has the wall's own aspect: 10000 / 3000 = 4000 / 1200 = 3.33. The auto layout
    // tests vary this record one property at a time.
    GuideSettings s;
    s.real_width = 10000;
    s.real_height = 3000;
    s.pixel_width = 4000;
    s.pixel_height = 1200;
    s.projector_count = 2;
    s.projector_count_y = 1;
    s.projector_width = 1920;
    s.projector_height = 1200;
    s.projector_auto_layout_overlap = 0.25;
    s.projector_auto_layout_enabled = true;
    return s;
}

} // namespace

// Lets a QVariant, and so a test data column, carry a whole settings record, as the throw distance
// and effective resolution tables do. The macro has to stand outside any namespace and before
// those columns are used.
Q_DECLARE_METATYPE(GuideSettings)

class TestGuideTabSizeRules : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application object, which is the last moment
    // for setup that must come before it.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // Test mode points the writable standard locations at separate test directories, so a run
    // leaves the user's own configuration alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pixelSizeRule_data();
    void pixelSizeRule();
    void physicalWidthAtTheLimitKeepsTheAspect();
    void lockedStepping_data();
    void lockedStepping();
    void lockedSteppingUpdatesPreviewKeepingView();
    void autoGrid_data();
    void autoGrid();
    void autoGridOffEnablesGrid();
    void autoLayoutThrowDistance_data();
    void autoLayoutThrowDistance();
    void projectorAutoLayout_data();
    void projectorAutoLayout();
    void effectiveResolution_data();
    void effectiveResolution();
    void matchImageHeight_data();
    void matchImageHeight();
    void autoLayoutControls_data();
    void autoLayoutControls();
    void projectorLayoutChangeKeepsView();
    void colorStyleChange_data();
    void colorStyleChange();
};

// Each row gives a physical size, a starting pixel size and the side that drives. With the lock
// on, the driving side is rounded down to a multiple of 4 and the other side is derived from it by
// the physical aspect, then rounded down as well.
void TestGuideTabSizeRules::pixelSizeRule_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("realWidth");
    QTest::addColumn<int>("realHeight");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("heightDriven");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<int>("expectedHeight");

    // 1922 goes down to 1920, and 1920 x 1200 / 1920 gives 1200, so just the width moves.
    QTest::newRow("locked, width 1922") << true << 1920 << 1200 << 1922 << 1200 << false << 1920 << 1200;
    QTest::newRow("locked, 333 mm rounds down") << true << 1000 << 333 << 1000 << 1000 << false << 1000 << 332;
    // 901 goes down to 900, and 900 x 1600 / 900 gives a width of 1600. The starting width of 1000
    // has no influence.
    QTest::newRow("locked, height drives") << true << 1600 << 900 << 1000 << 901 << true << 1600 << 900;
    // Without a physical height there is no aspect to divide by, so the surface counts as square
    // and the width becomes the height.
    QTest::newRow("locked, no physical height") << true << 1000 << 0 << 500 << 1000 << true << 1000 << 1000;
    QTest::newRow("locked, tall surface") << true << 300 << 3000 << 1200 << 50 << false << 1200 << 12000;
    // A derived side past the box's limit is clamped there and the other side follows it.
    QTest::newRow("locked, height drives past the width limit")
        << true << 99999 << 1200 << 1920 << 1200 << true << 32768 << 392;
    // 32768 x 1200 / 99999 = 393.2, which rounds down to 392, the same pair as in the row above
    // although the other side drives.
    QTest::newRow("locked, width at the limit") << true << 99999 << 1200 << 32768 << 6248 << false << 32768 << 392;
    // The height would be 1920 x 10000 = 19200000 and is clamped to 32768. The width then follows
    // as 3.28, which rounds down to 0 and is raised to the minimum of 4.
    QTest::newRow("locked, width drives past the height limit")
        << true << 1 << 10000 << 1920 << 1200 << false << 4 << 32768;
    // With the lock off each side is rounded by itself, and the physical size plays no part.
    QTest::newRow("unlocked, 1921") << false << 1920 << 1200 << 1921 << 1201 << false << 1920 << 1200;
    // 7 becomes 4 although 8 is nearer, so the rule is rounding down. 3 would round down to 0 and
    // is held at the minimum of 4.
    QTest::newRow("unlocked, 3 becomes 4") << false << 1920 << 1200 << 3 << 7 << true << 4 << 4;
}

void TestGuideTabSizeRules::pixelSizeRule()
{
    QFETCH(bool, locked);
    QFETCH(int, realWidth);
    QFETCH(int, realHeight);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, heightDriven);
    QFETCH(int, expectedWidth);
    QFETCH(int, expectedHeight);

    GuideSettings s;
    s.fixed_ratio = locked;
    s.real_width = realWidth;
    s.real_height = realHeight;
    auto tab = makeTab(s);
    setPixelSize(*tab, width, height);
    // A spin box forces a value into its range, so it may hold something other than the row's
    // number. The flash checks below need what was really shown before the sync.
    const int shownWidth = tab->pixelWidthSpin->value();
    const int shownHeight = tab->pixelHeightSpin->value();
    QSignalSpy widthSignals(tab->pixelWidthSpin, &QSpinBox::valueChanged);

    tab->syncPixelSize(heightDriven, true);

    QCOMPARE(tab->guideSettings.pixel_width, expectedWidth);
    QCOMPARE(tab->guideSettings.pixel_height, expectedHeight);
    QCOMPARE(tab->pixelWidthSpin->value(), expectedWidth);
    QCOMPARE(tab->pixelHeightSpin->value(), expectedHeight);
    // The new width has to reach the box without a valueChanged signal; otherwise the box's
    // handler would run in the middle of the sync.
    QCOMPARE(widthSignals.count(), 0);
    // A box flashes when its shown number was corrected. In the first row the width flashes for
    // 1922 to 1920, while the height stays at 1200 and does not.
    QCOMPARE(flashed(tab->pixelWidthSpin), shownWidth != expectedWidth);
    QCOMPARE(flashed(tab->pixelHeightSpin), shownHeight != expectedHeight);
}

// As typed into the panel: a wide surface makes the width hit its limit, and the height
// follows the clamped width instead of staying where the unclamped width left it.
void TestGuideTabSizeRules::physicalWidthAtTheLimitKeepsTheAspect()
{
    GuideSettings s;
    s.fixed_ratio = true;
    s.real_width = 1920;
    s.real_height = 1200;
    auto tab = makeTab(s);
    // No blocker here: setValue emits valueChanged, and the handlers bring the pixel size up to
    // date before the call returns. The height comes from 32768 x 1200 / 99999 = 393.2, rounded
    // down to 392.
    tab->realWidthSpin->setValue(99999);
    QCOMPARE(tab->pixelWidthSpin->value(), 32768);
    QCOMPARE(tab->pixelHeightSpin->value(), 392);
    // The record handed out to callers must hold the clamped pair too, not just the boxes.
    const GuideSettings synced = tab->settings();
    QCOMPARE(synced.pixel_width, 32768);
    QCOMPARE(synced.pixel_height, 392);
}

// One step moves the chosen box by 4 pixels, and the other side is derived from the result and
// rounded down to a multiple of 4.
void TestGuideTabSizeRules::lockedStepping_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("startWidth");
    QTest::addColumn<int>("startHeight");
    QTest::addColumn<bool>("widthBox");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<int>("expectedHeight");

    // 1600 x 900 mm throughout: aspect 16:9.
    QTest::newRow("width up, height stays") << true << 1600 << 900 << true << 1 << true << 1604 << 900;
    // 1596 x 9 / 16 = 897.75, which rounds down to 896. Going up, 1604 gives 902.25 and falls back
    // to 900, so one step down can move the height when one step up does not.
    QTest::newRow("width down") << true << 1600 << 900 << true << -1 << true << 1596 << 896;
    QTest::newRow("width two steps") << true << 1600 << 900 << true << 2 << true << 1608 << 904;
    // 904 x 16 / 9 = 1607.1, which rounds down to 1604.
    QTest::newRow("height up") << true << 1600 << 900 << false << 1 << true << 1604 << 904;
    // A step against the limit still counts as handled, although nothing changes.
    QTest::newRow("at the maximum") << true << 32768 << 18432 << true << 1 << true << 32768 << 18432;
    // Three steps down from 4 would go below zero and are held at 4. The width derived from it,
    // 7.1, rounds down to 4 as well.
    QTest::newRow("at the minimum") << true << 4 << 4 << false << -3 << true << 4 << 4;
    // With the lock off, or with zero steps, the method returns false and leaves both boxes as
    // they were.
    QTest::newRow("unlocked") << false << 1600 << 900 << true << 1 << false << 1600 << 900;
    QTest::newRow("no steps") << true << 1600 << 900 << true << 0 << false << 1600 << 900;
}

void TestGuideTabSizeRules::lockedStepping()
{
    QFETCH(bool, locked);
    QFETCH(int, startWidth);
    QFETCH(int, startHeight);
    QFETCH(bool, widthBox);
    QFETCH(int, steps);
    QFETCH(bool, handled);
    QFETCH(int, expectedWidth);
    QFETCH(int, expectedHeight);

    GuideSettings s;
    s.real_width = 1600;
    s.real_height = 900;
    s.fixed_ratio = locked;
    auto tab = makeTab(s);
    setPixelSize(*tab, startWidth, startHeight);
    // Cleared by hand so that the check below can tell whether the step itself set the flag.
    tab->pixelHeightDetached = false;

    QCOMPARE(tab->stepPixelSizeLocked(widthBox, steps), handled);
    QCOMPARE(tab->pixelWidthSpin->value(), expectedWidth);
    QCOMPARE(tab->pixelHeightSpin->value(), expectedHeight);
    if (!handled)
        return;
    QCOMPARE(tab->guideSettings.pixel_width, expectedWidth);
    QCOMPARE(tab->guideSettings.pixel_height, expectedHeight);
    QCOMPARE(tab->heightEditedLast, !widthBox);
    const bool changed = expectedWidth != startWidth || expectedHeight != startHeight;
    // Stepping the height marks it as set by hand, but just when the size really moved. The row at
    // the minimum steps the height without effect, so the flag stays false there.
    QCOMPARE(tab->pixelHeightDetached, changed && !widthBox);
    // Only the derived side flashes, and only when it moved.
    QSpinBox *derived = widthBox ? tab->pixelHeightSpin : tab->pixelWidthSpin;
    const int derivedStart = widthBox ? startHeight : startWidth;
    QCOMPARE(flashed(derived), derived->value() != derivedStart);
    // The stepped box shows what the user asked for, so it has no correction to point out.
    QVERIFY(!flashed(widthBox ? tab->pixelWidthSpin : tab->pixelHeightSpin));
}

void TestGuideTabSizeRules::lockedSteppingUpdatesPreviewKeepingView()
{
    GuideSettings s;
    s.real_width = 1600;
    s.real_height = 900;
    // fixed_ratio is not set here, so the test relies on the record's default being locked. With
    // the lock off the step below would return false.
    auto tab = makeTab(s);
    // A first preview, drawn before the counter is read, keeps its own render out of the count.
    tab->updatePreview(false);
    setPixelSize(*tab, 1600, 900);
    // The zoom serves as a marker: a preview that fitted the image to the view again would be
    // likely to replace 0.5.
    setZoom(*tab, 0.5);
    const int generation = tab->renderGeneration;

    QVERIFY(tab->stepPixelSizeLocked(true, 1));
    QCOMPARE(tab->renderGeneration, generation); // deferred, not at once
    // Runs the event loop until the postponed render has happened, or fails on a timeout. The
    // counter has to move by one for the step.
    QTRY_COMPARE(tab->renderGeneration, generation + 1);
    QVERIFY(!tab->previewDirty);
    // The new size is noted as the fitted one although the zoom is kept. The two checks belong
    // together: the preview follows the size, the view stays.
    QCOMPARE(tab->lastFittedOutputSize, QSize(1604, 900));
    QCOMPARE(tab->guideSettings.zoom, 0.5);
}

// In these rows the grid takes about one row per 60 px of height, rounded to a multiple of 4. The
// cell is then height / rows, and the columns are the width over that cell, rounded down to a
// multiple of 4.
void TestGuideTabSizeRules::autoGrid_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    // 1200 / 20 gives a 60 px cell, and 1920 / 60 gives 32 columns.
    QTest::newRow("1920x1200") << 1920 << 1200 << 20 << 32;
    QTest::newRow("3840x2160") << 3840 << 2160 << 36 << 64;
    // 1000 / 16 = 62.5 px cells: 31.84 columns, 28 after rounding down (62 px cells would give 32).
    QTest::newRow("fractional cell") << 1990 << 1000 << 16 << 28;
    // 18 rows / 4 = 4.5 rounds away from zero to 5.
    QTest::newRow("half rounds up") << 1920 << 1100 << 20 << 32;
    // 100 / 60 is under two rows, but the grid has at least 4. The cell is then 25 px and four of
    // them fill the width.
    QTest::newRow("small") << 100 << 100 << 4 << 4;
    // 240 / 4 gives a 60 px cell and 32768 / 60 = 546 columns, above the limit of 512.
    QTest::newRow("columns clamped") << 32768 << 240 << 4 << 512;
}

void TestGuideTabSizeRules::autoGrid()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rows);
    QFETCH(int, columns);

    GuideSettings s;
    s.fixed_ratio = false;
    s.auto_col = true;
    auto tab = makeTab(s);
    // Written to the record alone, without the boxes, so the grid must be worked out from the
    // record.
    tab->guideSettings.pixel_width = width;
    tab->guideSettings.pixel_height = height;
    // Read after the tab is built, because loading settings with the automatic grid on may already
    // have changed the rows.
    const int shownRows = tab->rowSpin->value();
    QSignalSpy rowSignals(tab->rowSpin, &QSpinBox::valueChanged);

    tab->applyAutoGrid(true);

    QCOMPARE(tab->guideSettings.row, rows);
    QCOMPARE(tab->guideSettings.col, columns);
    QCOMPARE(tab->rowSpin->value(), rows);
    QCOMPARE(tab->colSpin->value(), columns);
    QVERIFY(!tab->rowSpin->isEnabled());
    QVERIFY(!tab->colSpin->isEnabled());
    // Unlike the pixel size sync, this one lets valueChanged out, and the flag is what holds the
    // handlers back. Left set, it would go on muting later edits.
    QVERIFY(!tab->updatingControls);
    QCOMPARE(flashed(tab->rowSpin), shownRows != rows);
    // The boxes' handlers are held off while the grid is written.
    QCOMPARE(rowSignals.count(), shownRows != rows ? 1 : 0);
}

void TestGuideTabSizeRules::autoGridOffEnablesGrid()
{
    GuideSettings s;
    s.auto_col = false;
    s.col = 12;
    s.row = 8;
    auto tab = makeTab(s);
    // A much wider image than 12 columns would suit, so a grid calculated by mistake would show in
    // the checks below.
    tab->guideSettings.pixel_width = 3840;
    tab->applyAutoGrid(true);
    QVERIFY(tab->colSpin->isEnabled());
    QVERIFY(tab->rowSpin->isEnabled());
    QCOMPARE(tab->guideSettings.col, 12);
    QCOMPARE(tab->guideSettings.row, 8);
}

// The image width one projector needs is the larger of two demands: the surface width over the
// effective columns, and the surface height over the effective rows times the image aspect. On a
// flat wall the distance is that width times the ratio.
void TestGuideTabSizeRules::autoLayoutThrowDistance_data()
{
    QTest::addColumn<GuideSettings>("settings");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("expected");

    const GuideSettings wall = wallSettings();
    // Effective columns 2 - 0.25 = 1.75: max(10000 / 1.75, 3000 x 1.6) = 5714.29.
    QTest::newRow("wall, ratio 1") << wall << 1.0 << 10000.0 / 1.75;
    QTest::newRow("wall, ratio 0.5") << wall << 0.5 << 10000.0 / 1.75 * 0.5;
    // 5714.29 x 0.0001 = 0.57, which is then raised to the smallest distance of 1.
    QTest::newRow("wall, ratio 0 counts as 0.0001") << wall << 0.0 << 1.0;

    GuideSettings turned = wall;
    turned.real_width = 3000;
    turned.real_height = 10000;
    // Turning swaps the sides, so 3000 x 10000 is laid out as 10000 x 3000 and gives the wall's
    // own result.
    turned.rotate = true;
    QTest::newRow("rotated surface") << turned << 1.0 << 10000.0 / 1.75;

    // One projector needs 1000 for the width but 3000 x 1.6 = 4800 for the height, and the larger
    // one wins.
    GuideSettings narrow = wall;
    narrow.real_width = 1000;
    narrow.projector_count = 1;
    QTest::newRow("limited by height") << narrow << 1.0 << 3000.0 * 1.6;

    // A projector on its side has the aspect 1200 / 1920 = 0.625, so covering the height takes an
    // image just 1875 wide, still more than the surface's 1000.
    GuideSettings vertical = narrow;
    vertical.projector_vertical_projection = true;
    QTest::newRow("vertical projection") << vertical << 1.0 << 3000.0 * 0.625;

    // Two columns overlapping by 2.0 would leave 2 - 2 = 0 effective columns to divide by. Held at
    // 0.95 they leave 1.05.
    GuideSettings overlapped = wall;
    overlapped.projector_auto_layout_overlap = 2.0;
    QTest::newRow("overlap clamped to 0.95") << overlapped << 1.0 << 10000.0 / 1.05;

    GuideSettings stacked = wall;
    stacked.projector_count = 1;
    stacked.projector_count_y = 3;
    stacked.real_width = 2000;
    stacked.real_height = 6000;
    // Effective rows 3 - 2 x 0.25 = 2.5: max(6000 / 2.5 x 1.6, 2000) = 3840.
    QTest::newRow("three rows") << stacked << 1.0 << 3840.0;

    // Four projectors round a closed ring overlap four times: each image a third of the
    // ring, a half angle of 60 degrees; the ratio spans its chord of radius x sqrt 3, and
    // the distance reaches the middle of the arc, half a radius nearer than the chord.
    GuideSettings ring = wall;
    ring.projector_closed_ring = true;
    ring.projector_count = 4;
    ring.real_width = 25133;
    ring.real_height = 1000;
    // The surface width is the length of the whole ring, so dividing by 2 pi gives a radius of
    // about 4000.
    const double radius = 25133.0 / (2.0 * std::numbers::pi);
    QTest::newRow("closed ring, ratio 1") << ring << 1.0 << radius * (std::sqrt(3.0) + 0.5);
    // Halving the ratio halves the chord's part alone. The half radius between chord and arc
    // stays, so the distance is 1.366 radii and not half of the 2.232 above.
    QTest::newRow("closed ring, ratio 0.5") << ring << 0.5 << radius * (std::sqrt(3.0) / 2.0 + 0.5);

    // Half a ring of the same radius, with three projectors: each image a third of the arc,
    // a half angle of 30 degrees; a chord of one radius, a sagitta of 1 - sqrt 3 / 2 of one.
    GuideSettings half = wall;
    half.projector_arc_angle = 180.0;
    half.projector_count = 3;
    half.projector_auto_layout_overlap = 0.0;
    half.real_width = 12566;
    half.real_height = 1000;
    // Here the width is half a circumference, so dividing by pi gives the same radius of about
    // 4000.
    const double halfRadius = 12566.0 / std::numbers::pi;
    QTest::newRow("half ring, ratio 1") << half << 1.0 << halfRadius * (2.0 - std::sqrt(3.0) / 2.0);
}

void TestGuideTabSizeRules::autoLayoutThrowDistance()
{
    QFETCH(GuideSettings, settings);
    QFETCH(double, ratio);
    QFETCH(double, expected);

    auto tab = makeTab(GuideSettings());
    // Assigned directly, past applySettings, so that a value such as an overlap of 2.0 reaches the
    // calculation exactly as the row gives it.
    tab->guideSettings = settings;
    QVERIFY2(qAbs(tab->autoLayoutThrowDistance(ratio) - expected) < 1e-6,
             qPrintable(QString::number(tab->autoLayoutThrowDistance(ratio), 'g', 12)));
    // From that distance the layout gives the ratio back.
    if (ratio > 0.0)
        QVERIFY(qAbs(throwRatioForImageWidth(settings, tab->autoLayoutImageWidth(), expected) - ratio) < 1e-9);
}

// The layout starts from either the ratio or the distance and derives the other. All rows use the
// wall, whose image width of 5714.29 is the distance at ratio 1.
void TestGuideTabSizeRules::projectorAutoLayout_data()
{
    QTest::addColumn<bool>("byDistance");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("realPixel");
    QTest::addColumn<double>("expectedDistance");
    QTest::addColumn<double>("expectedRatio");
    QTest::addColumn<QSize>("expectedPixels");

    // The distance box has no decimals: 5714.29 shows, and is stored, as 5714.
    QTest::newRow("by ratio") << false << 1920.0 << 1.0 << false << 5714.0 << 1.0 << QSize(4000, 1200);
    // 300 / 5714.29 = 0.0525, below the ratio box's minimum.
    QTest::newRow("by distance, ratio clamped") << true << 300.0 << 1.0 << false << 300.0 << 0.1
                                                << QSize(4000, 1200);
    // 2857 / 5714.29 = 0.49998, which the ratio box shows as 0.50.
    QTest::newRow("by distance") << true << 2857.0 << 1.0 << false << 2857.0 << 0.5 << QSize(4000, 1200);
    // One projector covers 0.5714 of the width: 1920 / 0.5714 = 3360 px across, 1200 / 1.1904 = 1008 down.
    QTest::newRow("by ratio, effective resolution") << false << 1920.0 << 1.0 << true << 5714.0 << 1.0
                                                    << QSize(3360, 1008);
}

void TestGuideTabSizeRules::projectorAutoLayout()
{
    QFETCH(bool, byDistance);
    QFETCH(double, distance);
    QFETCH(double, ratio);
    QFETCH(bool, realPixel);
    QFETCH(double, expectedDistance);
    QFETCH(double, expectedRatio);
    QFETCH(QSize, expectedPixels);

    GuideSettings s = wallSettings();
    // With the aspect unlocked, the effective resolution can set width and height separately: 3360
    // x 1008 matches the wall's 3.33, but each side is calculated by itself.
    s.fixed_ratio = false;
    s.projector_auto_layout_use_throw_distance = byDistance;
    s.projector_throw_distance = distance;
    s.projector_throw_ratio = ratio;
    s.projector_real_pixel = realPixel;
    auto tab = makeTab(s);
    int guideChanged = 0;
    // Set after the tab is built, so notifications from loading the settings are not counted.
    tab->setGuideChangedCallback([&] { ++guideChanged; });

    tab->applyProjectorAutoLayout();

    QCOMPARE(tab->throwDistanceSpin->value(), expectedDistance);
    QCOMPARE(tab->throwRatioSpin->value(), expectedRatio);
    QCOMPARE(tab->guideSettings.projector_throw_distance, expectedDistance);
    // The box shows two decimals; the guide keeps the ratio the layout derived, 2857 / 5714.29.
    const double stored = tab->guideSettings.projector_throw_ratio;
    QCOMPARE(tab->throwRatioSpin->textFromValue(stored), tab->throwRatioSpin->textFromValue(expectedRatio));
    // The clamped row is left out: its stored ratio is the box's minimum of 0.1 and not the
    // quotient of 0.0525.
    if (byDistance && expectedRatio > 0.1)
        QVERIFY2(std::abs(stored - distance / (10000.0 / 1.75)) < 1e-9, qPrintable(QString::number(stored, 'g', 12)));
    QCOMPARE(QSize(tab->guideSettings.pixel_width, tab->guideSettings.pixel_height), expectedPixels);
    // The auto layout must leave automatic placement switched off.
    QVERIFY(!tab->guideSettings.projector_auto_placement);
    QCOMPARE(tab->guideSettings.projector_auto_layout_overlap, 0.25);
    // The derived value flashes, the one the layout started from does not.
    QCOMPARE(flashed(tab->throwDistanceSpin), !byDistance && distance != expectedDistance);
    QCOMPARE(flashed(tab->throwRatioSpin), byDistance && ratio != expectedRatio);
    QVERIFY(!tab->previewDirty);
    // How many notifications one layout sends is left open; at least one has to arrive.
    QVERIFY(guideChanged >= 1);
    QVERIFY(!tab->autoLayoutApplying);
}

// With projector_real_pixel on, the image size comes from the pixels the projectors put on the
// surface. With it off, the height follows the projector unless it was detached by hand.
void TestGuideTabSizeRules::effectiveResolution_data()
{
    QTest::addColumn<GuideSettings>("settings");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<QSize>("expectedPixels");
    QTest::addColumn<int>("expectedRows");

    GuideSettings single;
    // The automatic grid is on in every row, so the expected rows show whether the grid was worked
    // out again: a height of 1200 gives 20.
    single.auto_col = true;
    single.pixel_width = 1000;
    single.pixel_height = 624;
    single.projector_auto_layout_enabled = false;
    single.projector_real_pixel = true;
    QTest::newRow("one projector") << single << false << QSize(1920, 1200) << 20;

    // Two images of 1920 px meet without overlap, giving 3840 across. 1080 px makes 18 rows, which
    // rounds up to 20.
    GuideSettings pair = single;
    pair.real_width = 3840;
    pair.real_height = 1080;
    pair.projector_count = 2;
    pair.projector_width = 1920;
    pair.projector_height = 1080;
    QTest::newRow("two side by side") << pair << false << QSize(3840, 1080) << 20;

    // Three 4.8 m images along half a ring of radius 4 m, 2.054 m away with ratio 0.3, 367 px
    // of their 1920 overlapping: 5024 distinct pixels. Turned 30 degrees, a sixth of the
    // wall, the last runs 0.8 m past its end, and only the 4188 pixels the images still
    // light on it count; with the aspect locked the width follows the wall's from the height.
    GuideSettings curved = single;
    curved.real_width = 12566;
    curved.real_height = 3000;
    curved.projector_count = 3;
    curved.projector_throw_ratio = 0.3;
    curved.projector_throw_distance = 2053.77;
    curved.projector_arc_angle = 180.0;
    // 3 x 1920 - 2 x 367 = 5026 distinct pixels, rounded down to 5024.
    QTest::newRow("half a ring") << curved << false << QSize(5024, 1200) << 20;
    curved.projector_rotation_offset = 30.0;
    // The height of 1200 gives 1200 x 12566 / 3000 = 5026, again 5024, so the lock hides the
    // pixels lost past the end. The next row unlocks the aspect to show them.
    QTest::newRow("half a ring, turned, aspect locked") << curved << false << QSize(5024, 1200) << 20;
    curved.fixed_ratio = false;
    QTest::newRow("half a ring, turned") << curved << false << QSize(4188, 1200) << 20;

    GuideSettings follow = single;
    follow.projector_real_pixel = false;
    follow.projector_height = 1082;
    // The height follows the projector (1082 down to 1080), the width the 1.6 aspect.
    QTest::newRow("off, follows the projector") << follow << false << QSize(1728, 1080) << 20;

    // On its side the projector's 1920 becomes the height. The width follows as 1920 x 1.6 = 3072,
    // and the rows as 1920 / 60 = 32.
    GuideSettings vertical = follow;
    vertical.projector_height = 1200;
    vertical.projector_vertical_projection = true;
    QTest::newRow("off, vertical projection") << vertical << false << QSize(3072, 1920) << 32;

    // A height edited by hand is not overwritten with the projector's 1080. The grid still adapts:
    // 700 / 60 rounds to 12 rows.
    GuideSettings detached = follow;
    detached.fixed_ratio = false;
    detached.pixel_width = 1000;
    detached.pixel_height = 700;
    QTest::newRow("off, edited by hand") << detached << true << QSize(1000, 700) << 12;
}

void TestGuideTabSizeRules::effectiveResolution()
{
    QFETCH(GuideSettings, settings);
    QFETCH(bool, detached);
    QFETCH(QSize, expectedPixels);
    QFETCH(int, expectedRows);

    auto tab = makeTab(settings);
    // The flag belongs to the tab and is not among the settings the row carries, so it is set
    // here, before the call that depends on it.
    tab->pixelHeightDetached = detached;
    tab->syncSettingsFromControls(false);

    tab->applyEffectiveResolution(true);

    QCOMPARE(QSize(tab->guideSettings.pixel_width, tab->guideSettings.pixel_height), expectedPixels);
    QCOMPARE(QSize(tab->pixelWidthSpin->value(), tab->pixelHeightSpin->value()), expectedPixels);
    const bool calculated = settings.projector_real_pixel;
    QCOMPARE(tab->guideSettings.projector_real_pixel, calculated);
    // A calculated size is not open to editing, so the boxes are disabled and the height box gets
    // a tooltip. With the option off they are enabled and the tooltip is empty.
    QCOMPARE(tab->pixelWidthSpin->isEnabled(), !calculated);
    QCOMPARE(tab->pixelHeightSpin->toolTip().isEmpty(), !calculated);
    // Following the projector without force neither sets nor clears the mark of a height edited by
    // hand.
    QCOMPARE(tab->pixelHeightDetached, detached);
    QVERIFY(!tab->followingProjector);
    // The grid follows the new size.
    QCOMPARE(tab->guideSettings.row, expectedRows);
}

void TestGuideTabSizeRules::matchImageHeight_data()
{
    QTest::addColumn<bool>("detached");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("expectedHeight");

    // Projector 1920 x 1082; the image starts at 1600 x 1000, unlocked.
    QTest::newRow("follows") << false << false << false << 1080;
    QTest::newRow("edited by hand") << true << false << false << 1000;
    QTest::newRow("edited by hand, forced") << true << true << false << 1080;
    QTest::newRow("vertical projection") << false << false << true << 1920;
}

// The projector's 1082 rounds down to 1080. A detached height stays at 1000 unless the call is
// forced.
void TestGuideTabSizeRules::matchImageHeight()
{
    QFETCH(bool, detached);
    QFETCH(bool, force);
    QFETCH(bool, vertical);
    QFETCH(int, expectedHeight);

    GuideSettings s;
    s.fixed_ratio = false;
    s.pixel_width = 1600;
    s.pixel_height = 1000;
    s.projector_width = 1920;
    s.projector_height = 1082;
    s.projector_vertical_projection = vertical;
    auto tab = makeTab(s);
    tab->pixelHeightDetached = detached;
    // Starts from false so that the check below shows the call setting it.
    tab->heightEditedLast = false;

    tab->matchImageHeightToProjector(true, force);

    QCOMPARE(tab->pixelHeightSpin->value(), expectedHeight);
    QCOMPARE(tab->guideSettings.pixel_height, expectedHeight);
    // With the aspect unlocked, the width must not follow the new height.
    QCOMPARE(tab->pixelWidthSpin->value(), 1600);
    QCOMPARE(flashed(tab->pixelHeightSpin), expectedHeight != 1000);
    // A height that was really changed counts as the last edited side, so a later locked sync can
    // start from it.
    QCOMPARE(tab->heightEditedLast, expectedHeight != 1000);
    // Forcing the match also ends the detachment, after which the height follows the projector
    // again.
    QCOMPARE(tab->pixelHeightDetached, detached && !force);
    QVERIFY(!tab->followingProjector);
}

// With the auto layout on, the box of the derived value is disabled and the one it starts from
// stays open. With it off both are open, whatever the basis says.
void TestGuideTabSizeRules::autoLayoutControls_data()
{
    QTest::addColumn<bool>("autoLayout");
    QTest::addColumn<bool>("byDistance");
    QTest::addColumn<bool>("distanceEnabled");
    QTest::addColumn<bool>("ratioEnabled");

    QTest::newRow("manual") << false << false << true << true;
    QTest::newRow("manual, distance basis") << false << true << true << true;
    QTest::newRow("auto by ratio") << true << false << false << true;
    QTest::newRow("auto by distance") << true << true << true << false;
}

void TestGuideTabSizeRules::autoLayoutControls()
{
    QFETCH(bool, autoLayout);
    QFETCH(bool, byDistance);
    QFETCH(bool, distanceEnabled);
    QFETCH(bool, ratioEnabled);

    auto tab = makeTab(GuideSettings());
    {
        // Blocked, so the handlers of the check box and the combo box stay out and the explicit
        // call below has to do all the work.
        const QSignalBlocker blockCheck(tab->autoLayoutCheck);
        const QSignalBlocker blockCombo(tab->layoutBasisCombo);
        tab->autoLayoutCheck->setChecked(autoLayout);
        // The basis is looked up by its item data, not by position, so the order of the entries
        // can change.
        tab->layoutBasisCombo->setCurrentIndex(tab->layoutBasisCombo->findData(byDistance));
    }
    tab->updateAutoLayoutControls();

    QCOMPARE(tab->layoutBasisCombo->isEnabled(), autoLayout);
    QCOMPARE(tab->layoutBasisLabel->isEnabled(), autoLayout);
    QCOMPARE(tab->minimumOverlapSpin->isEnabled(), autoLayout);
    QCOMPARE(tab->minimumOverlapLabel->isEnabled(), autoLayout);
    QCOMPARE(tab->throwDistanceSpin->isEnabled(), distanceEnabled);
    QCOMPARE(tab->throwRatioSpin->isEnabled(), ratioEnabled);
}

void TestGuideTabSizeRules::projectorLayoutChangeKeepsView()
{
    GuideSettings s;
    // Without this the auto layout could replace the throw values, and the expected size would not
    // follow from the boxes alone.
    s.projector_auto_layout_enabled = false;
    auto tab = makeTab(s);
    tab->updatePreview(false);
    setZoom(*tab, 0.5);
    {
        // The new values go into the controls with signals blocked, here and in the loop below.
        // The record still holds the old ones, so applyProjectorLayoutChange has to read the
        // controls itself.
        const QSignalBlocker block(tab->realPixelCheck);
        tab->realPixelCheck->setChecked(true);
    }
    for (auto [box, value] : {std::pair{tab->realWidthSpin, 3840}, std::pair{tab->realHeightSpin, 1080},
                              std::pair{tab->projectorCountXSpin, 2}, std::pair{tab->projectorHeightSpin, 1080}}) {
        const QSignalBlocker block(box);
        box->setValue(value);
    }
    int guideChanged = 0;
    tab->setGuideChangedCallback([&] { ++guideChanged; });

    // While the tab is writing its own controls, a layout change must be ignored; with the flag
    // set, the same call sends no notification.
    tab->updatingControls = true;
    tab->applyProjectorLayoutChange(true);
    QCOMPARE(guideChanged, 0);
    tab->updatingControls = false;

    tab->applyProjectorLayoutChange(true);
    // Two projectors of 1920 x 1080 side by side cover 3840 x 1080 mm, one pixel to the
    // millimetre.
    QCOMPARE(QSize(tab->guideSettings.pixel_width, tab->guideSettings.pixel_height), QSize(3840, 1080));
    QCOMPARE(tab->lastFittedOutputSize, QSize(3840, 1080));
    QCOMPARE(tab->guideSettings.zoom, 0.5); // the view is kept
    // 3840 / 1080 = 3.5556, shown with four decimals.
    QCOMPARE(tab->aspectRatioLabel->text(), QStringLiteral("3.5556"));
    QCOMPARE(guideChanged, 2); // the preview update, then the change itself
}

// Picking a style also sets two display options, and the two styles want opposite values for both.
void TestGuideTabSizeRules::colorStyleChange_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<bool>("cellBoundary");
    QTest::addColumn<bool>("innerline");

    QTest::newRow("default style") << int(GuidePatternDefault) << true << false;
    QTest::newRow("tarvolent style") << int(GuidePatternTarvolent) << false << true;
}

void TestGuideTabSizeRules::colorStyleChange()
{
    QFETCH(int, pattern);
    QFETCH(bool, cellBoundary);
    QFETCH(bool, innerline);

    GuideSettings s;
    // Both options start at the opposite of what the style sets, so a handler that left either
    // alone would fail.
    s.display_cell_boundary = !cellBoundary;
    s.display_innerline = !innerline;
    auto tab = makeTab(s);
    // A copy taken before the change, to show that the style change builds new colours.
    const QList<QColor> palette = tab->guideSettings.colors;
    {
        const QSignalBlocker block(tab->colorStyleCombo);
        tab->colorStyleCombo->setCurrentIndex(tab->colorStyleCombo->findData(pattern));
    }
    // Called directly because the blocked combo box did not announce its new index.
    tab->handleColorStyleChanged();

    QCOMPARE(tab->showCellBoundaryCheck->isChecked(), cellBoundary);
    QCOMPARE(tab->showInnerlineCheck->isChecked(), innerline);
    QCOMPARE(tab->guideSettings.guide_pattern, pattern);
    QCOMPARE(tab->guideSettings.display_cell_boundary, cellBoundary);
    // The palette holds one colour per grid cell, so its length has to match after it is rebuilt.
    QCOMPARE(tab->guideSettings.colors.size(), tab->guideSettings.cellCount());
    QVERIFY(tab->guideSettings.colors != palette);
    QVERIFY(!tab->previewDirty);
}

// Generates main, which runs initMain, builds the application and then runs the slots. The moc
// file is included below because the class with Q_OBJECT is declared in a source file, not a
// header.
QTEST_MAIN(TestGuideTabSizeRules)
#include "tst_guidetab_sizerules.moc"
