#include "guide/GuideSettings.h"
#include "guide/ArcThrow.h"
#include "guide/ProjectorLayout.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <numbers>

namespace {

// The projector fields a case sets; everything else keeps its default.
struct ProjectorSetup {
    bool autoPlacement = false;
    int columns = 1;
    int rows = 1;
    int projectorWidth = 1920;
    int projectorHeight = 1200;
    double scale = 1.0;
    double throwDistance = 1920.0;
    double throwRatio = 1.0;
    int realWidth = 1920;
    int realHeight = 1200;
    bool vertical = false;
    bool floor = false;
};

GuideSettings settingsFor(const ProjectorSetup &p)
{
    GuideSettings s;
    s.projector_auto_placement = p.autoPlacement;
    s.projector_count = p.columns;
    s.projector_count_y = p.rows;
    s.projector_width = p.projectorWidth;
    s.projector_height = p.projectorHeight;
    s.projector_scale = p.scale;
    s.projector_throw_distance = p.throwDistance;
    s.projector_throw_ratio = p.throwRatio;
    s.real_width = p.realWidth;
    s.real_height = p.realHeight;
    s.projector_vertical_projection = p.vertical;
    s.projector_floor = p.floor;
    return s;
}

bool nearlyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-9;
}

bool nearlyEqual(const QRectF &a, const QRectF &b)
{
    return nearlyEqual(a.x(), b.x()) && nearlyEqual(a.y(), b.y())
        && nearlyEqual(a.width(), b.width()) && nearlyEqual(a.height(), b.height());
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

#define COMPARE_RECT(actual, expected)                                                        \
    QVERIFY2(nearlyEqual((actual), (expected)),                                               \
             qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)))

} // namespace

Q_DECLARE_METATYPE(ProjectorSetup)

class TestProjectorLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void effectiveResolution_data();
    void effectiveResolution();
    void layoutPlacement_data();
    void layoutPlacement();
    void closedRingLayout();
    void closedRingThrow();
    void partialWallThrow();
    void outsideRingThrow();
    void turnedLayouts();
    void emptyTarget_data();
    void emptyTarget();
    void oversizedGridGivesEmptyLayout();
    void zeroSizedProjectorsStillSpanBounds();
    void unitOverlapLength_data();
    void unitOverlapLength();
    void unitClampedExtent_data();
    void unitClampedExtent();
    void overlapAndCoverageOfIncompleteOrOutsideLayouts();
    void hugeProjectorResolutionDoesNotOverflow();
    void previewMargins_data();
    void previewMargins();
    void heightFactor_data();
    void heightFactor();
    void projectorIcon_data();
    void projectorIcon();
};

void TestProjectorLayout::effectiveResolution_data()
{
    QTest::addColumn<ProjectorSetup>("setup");
    QTest::addColumn<QSizeF>("guideSize");
    QTest::addColumn<QSizeF>("projectorSize");
    QTest::addColumn<double>("horizontalOverlap");
    QTest::addColumn<double>("verticalOverlap");
    QTest::addColumn<QSize>("effective");

    QTest::newRow("defaults: one projector fills the guide")
        << ProjectorSetup{} << QSizeF(1920, 1200) << QSizeF(1, 1) << 0.0 << 0.0
        << QSize(1920, 1200);

    ProjectorSetup pair;
    pair.autoPlacement = true;
    pair.columns = 2;
    pair.projectorWidth = 1920;
    pair.projectorHeight = 1080;
    QTest::newRow("two side by side, no overlap")
        << pair << QSizeF(3840, 1080) << QSizeF(0.5, 1) << 0.0 << 0.0 << QSize(3840, 1080);

    ProjectorSetup enlarged = pair;
    enlarged.scale = 1.25;
    QTest::newRow("two side by side at scale 1.25")
        << enlarged << QSizeF(3840, 1080) << QSizeF(0.625, 1.25) << 0.25 << 0.0
        << QSize(3072, 864);

    ProjectorSetup grid;
    grid.autoPlacement = true;
    grid.columns = 2;
    grid.rows = 2;
    grid.scale = 1.5;
    QTest::newRow("2x2 at scale 1.5 overlaps both ways")
        << grid << QSizeF(3840, 2400) << QSizeF(0.75, 0.75) << 0.5 << 0.5 << QSize(2560, 1600);

    // 1920 / (1.1/3) = 5236.4 and 1080 / 1.1 = 981.8: the second rounds to 982
    // and is cut down to a multiple of 4.
    ProjectorSetup three;
    three.autoPlacement = true;
    three.columns = 3;
    three.projectorWidth = 1920;
    three.projectorHeight = 1080;
    three.scale = 1.1;
    QTest::newRow("three in a row, counts cut to multiples of 4")
        << three << QSizeF(5760, 1080) << QSizeF(1.1 / 3, 1.1) << 0.1 << 0.0
        << QSize(5236, 980);

    ProjectorSetup gaps;
    gaps.columns = 2;
    gaps.throwDistance = 480;
    QTest::newRow("small projectors leave gaps; only covered parts count")
        << gaps << QSizeF(1920, 1200) << QSizeF(0.25, 0.25) << 0.0 << 0.0 << QSize(3840, 1200);

    ProjectorSetup zero;
    zero.projectorWidth = 0;
    zero.projectorHeight = 0;
    QTest::newRow("0x0 projector counts as one pixel, rounded up to 4")
        << zero << QSizeF(1920, 1200) << QSizeF(1, 1.6) << 0.0 << 0.0 << QSize(4, 4);

    ProjectorSetup negative;
    negative.projectorWidth = -1920;
    negative.projectorHeight = -1200;
    QTest::newRow("negative projector resolution behaves like 0x0")
        << negative << QSizeF(1920, 1200) << QSizeF(1, 1.6) << 0.0 << 0.0 << QSize(4, 4);

    ProjectorSetup vertical;
    vertical.vertical = true;
    QTest::newRow("vertical projection exchanges width and height")
        << vertical << QSizeF(1920, 1200) << QSizeF(1, 2.56) << 0.0 << 0.0 << QSize(1200, 748);

    ProjectorSetup counts;
    counts.columns = 0;
    counts.rows = -3;
    QTest::newRow("counts below 1 count as 1")
        << counts << QSizeF(1920, 1200) << QSizeF(1, 1) << 0.0 << 0.0 << QSize(1920, 1200);

    ProjectorSetup floor = grid;
    floor.floor = true;
    QTest::newRow("floor projection leaves the numbers alone")
        << floor << QSizeF(3840, 2400) << QSizeF(0.75, 0.75) << 0.5 << 0.5 << QSize(2560, 1600);

    ProjectorSetup badGuide;
    QTest::newRow("zero guide size counts as 1x1")
        << badGuide << QSizeF(0, -5) << QSizeF(1, 1) << 0.0 << 0.0 << QSize(1920, 1200);
}

void TestProjectorLayout::effectiveResolution()
{
    QFETCH(ProjectorSetup, setup);
    QFETCH(QSizeF, guideSize);
    QFETCH(QSizeF, projectorSize);
    QFETCH(double, horizontalOverlap);
    QFETCH(double, verticalOverlap);
    QFETCH(QSize, effective);

    const GuideSettings settings = settingsFor(setup);
    const QSizeF size = normalizedProjectorSize(settings, guideSize);
    QVERIFY2(nearlyEqual(size.width(), projectorSize.width())
                 && nearlyEqual(size.height(), projectorSize.height()),
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    const int columns = std::max(setup.columns, 1);
    const int rows = std::max(setup.rows, 1);
    const ProjectorLayout layout = computeProjectorLayout(QRectF(0, 0, 1, 1), size.width(),
                                                          size.height(), columns, rows,
                                                          setup.floor);
    QCOMPARE(layout.rects.size(), columns * rows);
    QVERIFY(nearlyEqual(maxProjectorOverlap(layout, columns, rows, true), horizontalOverlap));
    QVERIFY(nearlyEqual(maxProjectorOverlap(layout, columns, rows, false), verticalOverlap));
    QCOMPARE(effectiveGuideResolution(settings, guideSize), effective);
}

void TestProjectorLayout::layoutPlacement_data()
{
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<QSizeF>("fraction");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("floor");
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::addColumn<QList<QPointF>>("anchors");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QRectF>("reference");

    QTest::newRow("defaults on the unit target")
        << QRectF(0, 0, 1, 1) << QSizeF(1, 1) << 1 << 1 << false
        << QList<QRectF>{QRectF(0, 0, 1, 1)} << QList<QPointF>{QPointF(0.5, 0)}
        << QRectF(0, 0, 1, 1) << QRectF(0, 0, 1, 1);

    QTest::newRow("scale 1.25 pair")
        << QRectF(0, 0, 1, 1) << QSizeF(0.625, 1.25) << 2 << 1 << false
        << QList<QRectF>{QRectF(0, -0.125, 0.625, 1.25), QRectF(0.375, -0.125, 0.625, 1.25)}
        << QList<QPointF>{QPointF(0.3125, -0.125), QPointF(0.6875, -0.125)}
        << QRectF(0, -0.125, 1, 1.25) << QRectF(0, -0.125, 0.625, 1.25);

    // A single column and row is centred and may stick out of the target.
    QTest::newRow("single projector centred, top-edge glyph")
        << QRectF(10, 20, 100, 50) << QSizeF(2, 0.5) << 1 << 1 << false
        << QList<QRectF>{QRectF(-40, 32.5, 200, 25)} << QList<QPointF>{QPointF(60, 32.5)}
        << QRectF(-40, 32.5, 200, 25) << QRectF(10, 32.5, 200, 25);
    QTest::newRow("single projector centred, floor glyph")
        << QRectF(10, 20, 100, 50) << QSizeF(2, 0.5) << 1 << 1 << true
        << QList<QRectF>{QRectF(-40, 32.5, 200, 25)} << QList<QPointF>{QPointF(60, 45)}
        << QRectF(-40, 32.5, 200, 25) << QRectF(10, 32.5, 200, 25);

    // Equal overlaps (30 across, 40 down) make the grid meet the target's edges.
    QList<QRectF> grid;
    QList<QPointF> floorAnchors;
    for (double y : {50.0, 130.0}) {
        for (double x : {100.0, 190.0, 280.0}) {
            grid.append(QRectF(x, y, 120, 120));
            floorAnchors.append(QPointF(x + 60, y + 60));
        }
    }
    QTest::newRow("3x2 grid row-major in pixels")
        << QRectF(100, 50, 300, 200) << QSizeF(0.4, 0.6) << 3 << 2 << true << grid
        << floorAnchors << QRectF(100, 50, 300, 200) << QRectF(100, 90, 120, 120);

    QTest::newRow("gaps between small projectors")
        << QRectF(0, 0, 1, 1) << QSizeF(0.25, 0.25) << 2 << 1 << false
        << QList<QRectF>{QRectF(0, 0.375, 0.25, 0.25), QRectF(0.75, 0.375, 0.25, 0.25)}
        << QList<QPointF>{QPointF(0.125, 0.375), QPointF(0.875, 0.375)}
        << QRectF(0, 0.375, 1, 0.25) << QRectF(0, 0.375, 0.25, 0.25);

    QTest::newRow("target given right to left is normalised")
        << QRectF(1, 0, -1, 1) << QSizeF(1, 1) << 1 << 1 << false
        << QList<QRectF>{QRectF(0, 0, 1, 1)} << QList<QPointF>{QPointF(0.5, 0)}
        << QRectF(0, 0, 1, 1) << QRectF(0, 0, 1, 1);
}

void TestProjectorLayout::layoutPlacement()
{
    QFETCH(QRectF, target);
    QFETCH(QSizeF, fraction);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, floor);
    QFETCH(QList<QRectF>, rects);
    QFETCH(QList<QPointF>, anchors);
    QFETCH(QRectF, bounds);
    QFETCH(QRectF, reference);

    const ProjectorLayout layout = computeProjectorLayout(target, fraction.width(),
                                                          fraction.height(), columns, rows, floor);
    QVERIFY(layout.hasBounds);
    QCOMPARE(layout.rects.size(), rects.size());
    QCOMPARE(layout.glyphAnchors.size(), anchors.size());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        COMPARE_RECT(layout.rects.at(i), rects.at(i));
        QVERIFY(nearlyEqual(layout.glyphAnchors.at(i).x(), anchors.at(i).x()));
        QVERIFY(nearlyEqual(layout.glyphAnchors.at(i).y(), anchors.at(i).y()));
    }
    COMPARE_RECT(layout.bounds, bounds);
    COMPARE_RECT(layout.referenceRect, reference);
}

// A closed ring: the columns a target width / columns apart, each centred on its share, and
// per row the last image's overlap with the first split across the target's two ends.
void TestProjectorLayout::closedRingLayout()
{
    const double w = 1.0 / 3.4, band = w - 0.25;
    const ProjectorLayout ring = computeProjectorLayout(QRectF(0, 0, 1, 1), w, 0.5, 4, 2, false, true);
    QCOMPARE(ring.rects.size(), 8);
    for (int i = 0; i < 8; ++i)
        COMPARE_RECT(ring.rects.at(i), QRectF((i % 4 + 0.5) / 4.0 - w / 2.0, i / 4 * 0.5, w, 0.5));
    QCOMPARE(ring.ringSeams.size(), 2);
    for (int row = 0; row < 2; ++row) {
        const ProjectorRingSeam &seam = ring.ringSeams.at(row);
        QCOMPARE(seam.row, row);
        QVERIFY(nearlyEqual(seam.width, band));
        COMPARE_RECT(seam.atEnd, QRectF(1.0 - band / 2.0, row * 0.5, band / 2.0, 0.5));
        COMPARE_RECT(seam.atStart, QRectF(0.0, row * 0.5, band / 2.0, 0.5));
    }
    // Unturned, the first and the last image each go on at the other end for half the seam.
    QCOMPARE(ring.ringWraps.size(), 4);
    COMPARE_RECT(ring.ringWraps.at(0), QRectF(1.0 - band / 2.0, 0, band / 2.0, 0.5));
    COMPARE_RECT(ring.ringWraps.at(1), QRectF(0.0, 0, band / 2.0, 0.5));
    // In pixels, off the origin.
    const ProjectorLayout pixels = computeProjectorLayout(QRectF(100, 50, 400, 100), w, 1.0, 4, 1, false, true);
    COMPARE_RECT(pixels.ringSeams.constFirst().atEnd, QRectF(500 - 200 * band, 50, 200 * band, 100));
    COMPARE_RECT(pixels.ringSeams.constFirst().atStart, QRectF(100, 50, 200 * band, 100));

    // Images that do not reach each other leave the seam empty; one column is centred, as
    // on a flat guide; a flat guide has no seam.
    QVERIFY(computeProjectorLayout(QRectF(0, 0, 1, 1), 0.2, 1, 4, 1, false, true).ringSeams.isEmpty());
    const ProjectorLayout single = computeProjectorLayout(QRectF(0, 0, 1, 1), 1.2, 1, 1, 1, false, true);
    COMPARE_RECT(single.rects.constFirst(), QRectF(-0.1, 0, 1.2, 1));
    QVERIFY(single.ringSeams.isEmpty());
    QVERIFY(computeProjectorLayout(QRectF(0, 0, 1, 1), w, 1, 4, 1, false, false).ringSeams.isEmpty());
}

// On a closed ring the ratio spans the chord of the arc an image covers, and the distance
// reaches its middle: four images of 25133 / 3.4 mm on a ring of radius 4 m from 4 m.
void TestProjectorLayout::closedRingThrow()
{
    const double radius = 25133.0 / (2.0 * std::numbers::pi), arc = 25133.0 / 3.4;
    const double a = arc / (2.0 * radius);
    const double ratio = (4000.0 - radius * (1.0 - std::cos(a))) / (2.0 * radius * std::sin(a));
    QVERIFY(std::abs(ratio - 0.37758) < 1e-4);
    ProjectorSetup p;
    p.columns = 4;
    p.throwDistance = 4000.0;
    p.throwRatio = ratio;
    p.realWidth = 25133;
    p.realHeight = 4500;
    GuideSettings ring = settingsFor(p);
    ring.projector_closed_ring = true;
    QVERIFY2(std::abs(projectorImageWidth(ring) - arc) < 1.0, qPrintable(QString::number(projectorImageWidth(ring))));
    QVERIFY(std::abs(throwDistanceForImageWidth(ring, arc, ratio) - 4000.0) < 0.5);
    QVERIFY(std::abs(throwRatioForImageWidth(ring, arc, 4000.0) - ratio) < 1e-6);
    // Every image 1632 distinct pixels of its 1920, four times round.
    QCOMPARE(effectiveGuideResolution(ring, QSizeF(6528, 1168)).width(), 6528);
    const ProjectorLayout layout =
        computeProjectorLayout(QRectF(0, 0, 1, 1), arc / 25133.0, 1, 4, 1, false, true);
    QVERIFY(std::abs(layout.ringSeams.constFirst().width / (arc / 25133.0) - 0.15) < 1e-9);
    // A distance beyond what the widest chord needs covers the whole ring.
    ring.projector_throw_distance = 100000.0;
    QVERIFY(std::abs(projectorImageWidth(ring) - 25133.0) < 1e-6);

    // Flat, the same numbers are the distance over the ratio.
    GuideSettings flat = ring;
    flat.projector_closed_ring = false;
    flat.projector_throw_distance = 4000.0;
    QVERIFY(nearlyEqual(projectorImageWidth(flat), 4000.0 / ratio));
    QVERIFY(nearlyEqual(throwDistanceForImageWidth(flat, arc, ratio), arc * ratio));
    QVERIFY(nearlyEqual(throwRatioForImageWidth(flat, arc, 4000.0), 4000.0 / arc));
}

// Half a ring of radius 4 m: the guide's width is the 12566 mm arc, the ratio spans the
// chord of the arc an image covers and the distance reaches its middle. Three images of
// 4.8 m from 2.054 m with ratio 0.30 overlap by 19.1 %, 367 of their 1920 pixels.
void TestProjectorLayout::partialWallThrow()
{
    const double radius = 12566.0 / std::numbers::pi, a = 4800.0 / (2.0 * radius);
    const double distance = 0.3 * 2.0 * radius * std::sin(a) + radius * (1.0 - std::cos(a));
    QVERIFY(std::abs(distance - 2053.77) < 0.1);
    ProjectorSetup p;
    p.columns = 3;
    p.throwDistance = distance;
    p.throwRatio = 0.3;
    p.realWidth = 12566;
    p.realHeight = 3000;
    GuideSettings wall = settingsFor(p);
    wall.projector_arc_angle = 180.0;
    QVERIFY2(std::abs(projectorImageWidth(wall) - 4800.0) < 0.01, qPrintable(QString::number(projectorImageWidth(wall))));
    QVERIFY(std::abs(throwDistanceForImageWidth(wall, 4800.0, 0.3) - distance) < 1e-6);
    QVERIFY(std::abs(throwRatioForImageWidth(wall, 4800.0, distance) - 0.3) < 1e-9);
    const QSizeF one = normalizedProjectorSize(wall, QSizeF(5024, 1200));
    const ProjectorLayout layout = computeProjectorLayout(QRectF(0, 0, 1, 1), one.width(), one.height(), 3, 1, false);
    const double overlap = (layout.rects.at(0).right() - layout.rects.at(1).left()) / one.width();
    QVERIFY2(std::abs(overlap - 0.19100) < 1e-4, qPrintable(QString::number(overlap)));
    QCOMPARE(std::lround(1920 * overlap), 367L);
    QCOMPARE(effectiveGuideResolution(wall, QSizeF(5024, 1200)), QSize(5024, 1200));

    // Without the angle, as every guide before it, the same numbers are a flat wall's.
    GuideSettings flat = wall;
    flat.projector_arc_angle = 0.0;
    QVERIFY(nearlyEqual(projectorImageWidth(flat), distance / 0.3));
}

// From outside a ring the wall comes towards the projectors: four images of 25133 / 3.4 mm
// round a ring of radius 4 m take ratio 1.2 over their 6384 mm chord from 7661 - 1590 =
// 6071 mm. A ratio too low to see the arc's ends past the curve lights what it can, the
// images grazing the wall, and a distance beyond that lights all the ring shows.
void TestProjectorLayout::outsideRingThrow()
{
    const double radius = 25133.0 / (2.0 * std::numbers::pi), arc = 25133.0 / 3.4, a = arc / (2.0 * radius);
    const double distance = 1.2 * 2.0 * radius * std::sin(a) - radius * (1.0 - std::cos(a));
    QVERIFY(std::abs(distance - 6071.3) < 0.5);
    ProjectorSetup p;
    p.columns = 4;
    p.throwDistance = distance;
    p.throwRatio = 1.2;
    p.realWidth = 25133;
    p.realHeight = 3000;
    GuideSettings ring = settingsFor(p);
    ring.projector_closed_ring = true;
    ring.projector_arc_outside = true;
    QVERIFY2(std::abs(projectorImageWidth(ring) - arc) < 1.0, qPrintable(QString::number(projectorImageWidth(ring))));
    QVERIFY(std::abs(throwDistanceForImageWidth(ring, arc, 1.2) - distance) < 1e-6);
    QVERIFY(std::abs(throwRatioForImageWidth(ring, arc, distance) - 1.2) < 1e-9);
    // From inside the same distance and ratio light a narrower arc.
    GuideSettings inside = ring;
    inside.projector_arc_outside = false;
    QVERIFY(projectorImageWidth(inside) < arc - 500.0);

    // Ratio 0.3 sees atan(0.6) either side at most: the images graze the ring from 665 mm.
    const double widest = std::atan(0.6);
    const double grazing = radius * (std::sqrt(1.36) - 1.0);
    QVERIFY(std::abs(outsideWidestHalfAngle(0.3) - widest) < 1e-12);
    QVERIFY(std::abs(throwDistanceForImageWidth(ring, arc, 0.3) - grazing) < 1e-6);
    ring.projector_throw_ratio = 0.3;
    ring.projector_throw_distance = grazing;
    QVERIFY(std::abs(projectorImageWidth(ring) - 2.0 * radius * widest) < 0.5);
    ring.projector_throw_distance = 3000.0;
    QVERIFY(std::abs(projectorImageWidth(ring) - 2.0 * radius * std::acos(radius / (radius + 3000.0))) < 1e-6);
    // From 2 m the arc's ends are hidden: the ratio that grazes the ring from there.
    QVERIFY(std::abs(throwRatioForImageWidth(ring, arc, 2000.0) - outsideGrazingRatio(radius, 2000.0)) < 1e-12);
    QVERIFY(std::abs(arcThrowDistance(radius, outsideWidestHalfAngle(outsideGrazingRatio(radius, 2000.0)),
                                      outsideGrazingRatio(radius, 2000.0), true)
                     - 2000.0)
            < 1e-6);
}

// Projectors turned round a curved wall move their images by the turn over the wall's
// angle of the guide's width; a closed ring turned by whole columns is the same ring.
void TestProjectorLayout::turnedLayouts()
{
    GuideSettings wall = settingsFor(ProjectorSetup{});
    wall.projector_rotation_offset = 30.0;
    QCOMPARE(projectorLayoutShift(wall), 0.0); // flat
    wall.projector_arc_angle = 180.0;
    QVERIFY(nearlyEqual(projectorLayoutShift(wall), 1.0 / 6.0));
    GuideSettings ring = wall;
    ring.projector_arc_angle = 0.0;
    ring.projector_closed_ring = true;
    QVERIFY(nearlyEqual(projectorLayoutShift(ring), 1.0 / 12.0));

    // A partial wall's images run past its end.
    const ProjectorLayout partial = computeProjectorLayout(QRectF(0, 0, 1, 1), 0.4, 1, 3, 1, false, false, 1.0 / 6.0);
    for (int j = 0; j < 3; ++j)
        COMPARE_RECT(partial.rects.at(j), QRectF(j * 0.3 + 1.0 / 6.0, 0, 0.4, 1));

    // A ring of four 1 / 3.4 images turned 30 degrees: each a twelfth along, the last seam
    // from 0.061 to 0.105 of the guide, wholly at its start.
    const double w = 1.0 / 3.4, band = w - 0.25;
    const ProjectorLayout turned = computeProjectorLayout(QRectF(0, 0, 1, 1), w, 1, 4, 1, false, true, 1.0 / 12.0);
    for (int j = 0; j < 4; ++j)
        COMPARE_RECT(turned.rects.at(j), QRectF((j + 0.5) / 4.0 + 1.0 / 12.0 - w / 2.0, 0, w, 1));
    QCOMPARE(turned.ringSeams.size(), 1);
    const ProjectorRingSeam &seam = turned.ringSeams.constFirst();
    QVERIFY(nearlyEqual(seam.width, band));
    QVERIFY(seam.atEnd.isEmpty());
    COMPARE_RECT(seam.atStart, QRectF(0.125 + 1.0 / 12.0 - w / 2.0, 0, band, 1));
    // The last image goes on at the guide's start, up to where the seam ends.
    QCOMPARE(turned.ringWraps.size(), 1);
    COMPARE_RECT(turned.ringWraps.constFirst(), QRectF(0, 0, seam.atStart.right(), 1));
    // Turned by a column and a twelfth, or a twelfth less than one: the same images.
    const ProjectorLayout further = computeProjectorLayout(QRectF(0, 0, 1, 1), w, 1, 4, 1, false, true, 1.0 / 3.0);
    for (int j = 0; j < 4; ++j)
        COMPARE_RECT(further.rects.at(j), turned.rects.at(j));
    const ProjectorLayout back = computeProjectorLayout(QRectF(0, 0, 1, 1), w, 1, 4, 1, false, true, -1.0 / 6.0);
    for (int j = 0; j < 4; ++j)
        COMPARE_RECT(back.rects.at(j), turned.rects.at(j));
    // In pixels, off the origin, the turn is of the target's width.
    const ProjectorLayout pixels = computeProjectorLayout(QRectF(100, 50, 1200, 100), w, 1, 4, 1, false, true, 1.0 / 12.0);
    QVERIFY(std::abs(pixels.rects.constFirst().left() - (100 + 1200 * turned.rects.constFirst().left())) < 1e-9);

    // Turned, the ring keeps its distinct pixels.
    ProjectorSetup p;
    p.columns = 4;
    p.realWidth = 25133;
    p.realHeight = 4500;
    ring = settingsFor(p);
    ring.projector_closed_ring = true;
    ring.projector_throw_distance = throwDistanceForImageWidth(ring, 25133.0 / 3.4, 0.3);
    ring.projector_throw_ratio = 0.3;
    const QSize unturned = effectiveGuideResolution(ring, QSizeF(6528, 1168));
    ring.projector_rotation_offset = 30.0;
    QCOMPARE(effectiveGuideResolution(ring, QSizeF(6528, 1168)), unturned);
}

void TestProjectorLayout::emptyTarget_data()
{
    QTest::addColumn<QRectF>("target");
    QTest::newRow("zero width") << QRectF(5, 5, 0, 10);
    QTest::newRow("zero height") << QRectF(5, 5, 10, 0);
    QTest::newRow("null") << QRectF();
}

void TestProjectorLayout::emptyTarget()
{
    QFETCH(QRectF, target);
    const ProjectorLayout layout = computeProjectorLayout(target, 1, 1, 3, 2, false);
    QVERIFY(layout.rects.isEmpty());
    QVERIFY(layout.glyphAnchors.isEmpty());
    QVERIFY(layout.bounds.isNull());
    QVERIFY(layout.referenceRect.isNull());
    QVERIFY(!layout.hasBounds);
    QCOMPARE(maxProjectorOverlap(layout, 3, 2, true), 0.0);
    QCOMPARE(maxProjectorCoverage(layout, 3, 2, true), 0.0);
}

void TestProjectorLayout::oversizedGridGivesEmptyLayout()
{
    // Counts straight from a stored guide are not limited by the controls.
    const ProjectorLayout layout = computeProjectorLayout(QRectF(0, 0, 1, 1), 0.1, 0.1,
                                                          INT_MAX, INT_MAX, false);
    QVERIFY(layout.rects.isEmpty());
    QVERIFY(!layout.hasBounds);
    COMPARE_RECT(layout.referenceRect, QRectF(0, 0.45, 0.1, 0.1));

    GuideSettings settings;
    settings.projector_count = 100000;
    settings.projector_count_y = 100000;
    QCOMPARE(effectiveGuideResolution(settings, QSizeF(1920, 1200)), QSize(0, 0));

    const ProjectorLayout largest = computeProjectorLayout(QRectF(0, 0, 1, 1), 0.02, 0.02, 100,
                                                           100, false);
    QCOMPARE(largest.rects.size(), kMaxLayoutProjectors);
}

void TestProjectorLayout::zeroSizedProjectorsStillSpanBounds()
{
    const ProjectorLayout layout = computeProjectorLayout(QRectF(100, 50, 300, 200), -1, -1, 2,
                                                          1, false);
    QCOMPARE(layout.rects.size(), 2);
    QVERIFY(layout.hasBounds);
    COMPARE_RECT(layout.rects.at(0), QRectF(100, 150, 0, 0));
    COMPARE_RECT(layout.rects.at(1), QRectF(400, 150, 0, 0));
    COMPARE_RECT(layout.bounds, QRectF(100, 150, 300, 0));
}

void TestProjectorLayout::unitOverlapLength_data()
{
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<double>("expected");

    QTest::newRow("none") << QList<QRectF>{} << true << 0.0;
    QTest::newRow("one") << QList<QRectF>{QRectF(0, 0, 1, 1)} << true << 0.0;
    QTest::newRow("disjoint") << QList<QRectF>{QRectF(0, 0, 0.3, 1), QRectF(0.5, 0, 0.3, 1)}
                              << true << 0.0;
    QTest::newRow("touching") << QList<QRectF>{QRectF(0, 0, 0.5, 1), QRectF(0.5, 0, 0.5, 1)}
                              << true << 0.0;
    QTest::newRow("pair") << QList<QRectF>{QRectF(0, 0, 0.6, 1), QRectF(0.4, 0, 0.6, 1)} << true
                          << 0.2;
    QTest::newRow("triple counts the doubly covered length once")
        << QList<QRectF>{QRectF(0, 0, 0.6, 1), QRectF(0.2, 0, 0.6, 1), QRectF(0.4, 0, 0.6, 1)}
        << true << 0.6;
    QTest::newRow("identical") << QList<QRectF>{QRectF(0.1, 0, 0.5, 1), QRectF(0.1, 0, 0.5, 1)}
                               << true << 0.5;
    QTest::newRow("clamped to the unit interval")
        << QList<QRectF>{QRectF(-1, 0, 1.5, 1), QRectF(0.3, 0, 1.7, 1)} << true << 0.2;
    QTest::newRow("outside the unit interval")
        << QList<QRectF>{QRectF(1.2, 0, 0.3, 1), QRectF(1.2, 0, 0.3, 1)} << true << 0.0;
    QTest::newRow("vertical axis")
        << QList<QRectF>{QRectF(0, 0, 0.1, 0.7), QRectF(5, 0.5, 0.1, 0.5)} << false << 0.2;
    QTest::newRow("negative sizes are normalised")
        << QList<QRectF>{QRectF(0.6, 0, -0.6, 1), QRectF(1, 0, -0.6, 1)} << true << 0.2;
}

void TestProjectorLayout::unitOverlapLength()
{
    QFETCH(QList<QRectF>, rects);
    QFETCH(bool, horizontal);
    QFETCH(double, expected);
    QVERIFY(nearlyEqual(::unitOverlapLength(rects, horizontal), expected));
}

void TestProjectorLayout::unitClampedExtent_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<double>("expected");

    QTest::newRow("inside") << QRectF(0.2, 0.1, 0.5, 0.3) << true << 0.5;
    QTest::newRow("inside vertical") << QRectF(0.2, 0.1, 0.5, 0.3) << false << 0.3;
    QTest::newRow("sticks out both sides") << QRectF(-0.125, -0.5, 1.25, 2) << true << 1.0;
    QTest::newRow("beyond the unit") << QRectF(1.5, 0, 1, 1) << true << 0.0;
    QTest::newRow("before the unit") << QRectF(0, -3, 1, 1) << false << 0.0;
    QTest::newRow("negative height normalised") << QRectF(0, 0.9, 1, -0.4) << false << 0.4;
}

void TestProjectorLayout::unitClampedExtent()
{
    QFETCH(QRectF, rect);
    QFETCH(bool, horizontal);
    QFETCH(double, expected);
    QVERIFY(nearlyEqual(::unitClampedExtent(rect, horizontal), expected));
}

void TestProjectorLayout::overlapAndCoverageOfIncompleteOrOutsideLayouts()
{
    // Fewer rectangles than the grid: all of them are swept together.
    ProjectorLayout partial;
    partial.rects = {QRectF(0, 0, 0.6, 1), QRectF(0.4, 2, 0.6, 1)};
    QVERIFY(nearlyEqual(maxProjectorOverlap(partial, 2, 2, true), 0.2));

    // The second row lies below the guide: it adds no coverage across.
    ProjectorLayout grid;
    grid.rects = {QRectF(0, 0, 0.5, 1), QRectF(0.5, 0, 0.5, 1), QRectF(0, 1.5, 1, 0.5),
                  QRectF(0, 1.5, 1, 0.5)};
    QVERIFY(nearlyEqual(maxProjectorCoverage(grid, 2, 2, true), 1.0));
    // Down the first column only the first rectangle lies inside.
    QVERIFY(nearlyEqual(maxProjectorCoverage(grid, 2, 2, false), 1.0));

    // Three rectangles stacked on each other overlap by at most the unit.
    ProjectorLayout stacked;
    stacked.rects = {QRectF(-1, 0, 3, 1), QRectF(-1, 0, 3, 1), QRectF(-1, 0, 3, 1)};
    QCOMPARE(maxProjectorOverlap(stacked, 3, 1, true), 1.0);
    QCOMPARE(maxProjectorCoverage(stacked, 3, 1, true), 3.0);
}

void TestProjectorLayout::hugeProjectorResolutionDoesNotOverflow()
{
    GuideSettings settings;
    settings.projector_width = INT_MAX;
    settings.projector_height = INT_MAX;
    const QSize e = effectiveGuideResolution(settings, QSizeF(1920, 1200));
    QCOMPARE(e.width(), INT_MAX - 3);
    QVERIFY(e.height() > 0);
    QCOMPARE(e.height() % 4, 0);
}

void TestProjectorLayout::previewMargins_data()
{
    QTest::addColumn<bool>("info");
    QTest::addColumn<bool>("autoPlacement");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("explain");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");

    QTest::newRow("defaults") << false << false << 1.0 << 1 << 1 << QString() << 8.0 << 124.0;
    QTest::newRow("blank description") << false << false << 1.0 << 1 << 1 << QStringLiteral("  ")
                                       << 8.0 << 124.0;
    QTest::newRow("description") << false << false << 1.0 << 1 << 1 << QStringLiteral("Hall")
                                 << 60.0 << 124.0;
    QTest::newRow("info, one projector") << true << false << 1.0 << 1 << 1 << QString() << 68.0
                                         << 124.0;
    QTest::newRow("info, zero counts are one") << true << false << 1.0 << 0 << -1 << QString()
                                               << 68.0 << 124.0;
    QTest::newRow("info, two projectors") << true << false << 1.0 << 2 << 1 << QString() << 98.0
                                          << 124.0;
    QTest::newRow("info, two, description") << true << false << 1.0 << 1 << 2
                                            << QStringLiteral("x") << 150.0 << 124.0;
    QTest::newRow("overlap reminder room") << true << true << 1.5 << 2 << 1 << QString() << 98.0
                                           << 176.0;
    QTest::newRow("no reminder at scale 1") << true << true << 1.0 << 2 << 1 << QString() << 98.0
                                            << 124.0;
    QTest::newRow("no reminder for one projector") << true << true << 2.0 << 1 << 1 << QString()
                                                   << 68.0 << 124.0;
    QTest::newRow("no reminder without info") << false << true << 2.0 << 2 << 2 << QString()
                                              << 8.0 << 124.0;
}

void TestProjectorLayout::previewMargins()
{
    QFETCH(bool, info);
    QFETCH(bool, autoPlacement);
    QFETCH(double, scale);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, explain);
    QFETCH(double, top);
    QFETCH(double, bottom);

    GuideSettings s;
    s.display_projector_info = info;
    s.projector_auto_placement = autoPlacement;
    s.projector_scale = scale;
    s.projector_count = columns;
    s.projector_count_y = rows;
    s.explain = explain;
    QCOMPARE(projectorInfoTopMargin(s), top);
    QCOMPARE(projectorInfoBottomMargin(s), bottom);
}

void TestProjectorLayout::heightFactor_data()
{
    QTest::addColumn<ProjectorSetup>("setup");
    QTest::addColumn<bool>("info");
    QTest::addColumn<QSize>("pixelSize");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<double>("expected");

    ProjectorSetup far;
    far.throwDistance = 3840;
    QTest::newRow("without info always 1") << far << false << QSize(1920, 1200) << false << 1.0;
    QTest::newRow("defaults fill the guide") << ProjectorSetup{} << true << QSize(1920, 1200)
                                             << false << 1.0;
    QTest::newRow("twice the throw, twice as tall") << far << true << QSize(1920, 1200) << false
                                                    << 2.0;
    ProjectorSetup farRows = far;
    farRows.rows = 2;
    QTest::newRow("several rows are 1") << farRows << true << QSize(1920, 1200) << false << 1.0;
    ProjectorSetup vertical;
    vertical.vertical = true;
    QTest::newRow("vertical projection") << vertical << true << QSize(1920, 1200) << false << 2.56;
    ProjectorSetup flat;
    flat.projectorHeight = 0;
    QTest::newRow("zero projector height gives aspect 1") << flat << true << QSize(1920, 1200)
                                                          << false << 1.6;
    ProjectorSetup small;
    small.throwDistance = 480;
    QTest::newRow("never below 1") << small << true << QSize(1920, 1200) << false << 1.0;

    ProjectorSetup pair;
    pair.autoPlacement = true;
    pair.columns = 2;
    pair.projectorHeight = 1080;
    pair.scale = 1.25;
    QTest::newRow("auto placement uses the projector height")
        << pair << true << QSize(3840, 1080) << false << 1.25;
    // One 16:9 column on a 32:9 guide needs two guide heights; the same pixels
    // unturned make a tall guide that one projector height covers.
    ProjectorSetup single;
    single.autoPlacement = true;
    single.projectorHeight = 1080;
    QTest::newRow("auto placement uses the turned size")
        << single << true << QSize(1080, 3840) << true << 2.0;
    QTest::newRow("auto placement on the unturned size")
        << single << true << QSize(1080, 3840) << false << 1.0;
    ProjectorSetup pairScale1 = pair;
    pairScale1.scale = 1.0;
    QTest::newRow("auto placement at scale 1") << pairScale1 << true << QSize(3840, 1080) << false
                                               << 1.0;
}

void TestProjectorLayout::heightFactor()
{
    QFETCH(ProjectorSetup, setup);
    QFETCH(bool, info);
    QFETCH(QSize, pixelSize);
    QFETCH(bool, rotate);
    QFETCH(double, expected);

    GuideSettings s = settingsFor(setup);
    s.display_projector_info = info;
    s.pixel_width = pixelSize.width();
    s.pixel_height = pixelSize.height();
    s.rotate = rotate;
    const double factor = projectorLayoutHeightFactor(s);
    QVERIFY2(nearlyEqual(factor, expected), qPrintable(QString::number(factor)));
}

void TestProjectorLayout::projectorIcon_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("penWidth");

    QTest::newRow("small scale keeps the minimum") << 0.1 << false << QSizeF(10.4, 6) << 1.0;
    QTest::newRow("scale 0.2 pen at its minimum") << 0.2 << false << QSizeF(10.4, 6) << 1.0;
    QTest::newRow("scale 1") << 1.0 << false << QSizeF(18.2, 10.5) << 2.5;
    QTest::newRow("scale 2 vertical") << 2.0 << true << QSizeF(21, 36.4) << 5.0;
}

void TestProjectorLayout::projectorIcon()
{
    QFETCH(double, scale);
    QFETCH(bool, vertical);
    QFETCH(QSizeF, size);
    QFETCH(double, penWidth);

    const QPointF center(40, -12);
    const QRectF r = projectorIconRect(center, scale, vertical);
    QVERIFY(nearlyEqual(r.width(), size.width()));
    QVERIFY(nearlyEqual(r.height(), size.height()));
    QVERIFY(nearlyEqual(r.center().x(), center.x()));
    QVERIFY(nearlyEqual(r.center().y(), center.y()));
    QCOMPARE(projectorIconPenWidth(scale), penWidth);
}

QTEST_GUILESS_MAIN(TestProjectorLayout)
#include "tst_projectorlayout.moc"
