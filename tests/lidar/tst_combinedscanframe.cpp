// The merge of sensor scans into one world frame, the TUIO region and pin warp that limit
// what feeds detection, the gizmo bounds of the selection, and the centre of a mask outline.
#include <QtTest>

#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarTabObjects.h"
#include "tests/lidar/lidar_test_support.h"

#include <cmath>

namespace {

// Detected and masked points are told apart by colour in these tests, so this grey must stay
// different from any point colour a sensor here is given.
const QColor kSensorBlue(53, 186, 255, 255);
const QColor kMaskedGrey(105, 110, 115, 150);
// Corners run top left, top right, bottom right, bottom left with y pointing up. The region is 10
// m by 10 m, so a shift of 0.1 in normalised pin coordinates is 1 m in the world.
const QList<QPointF> kDefaultRegion = {QPointF(-5, 5), QPointF(5, 5), QPointF(5, -5), QPointF(-5, -5)};

// The expected frame, built point by point.
struct Expected {
    CombinedResult result;

    // Appends one entry to each per-point list, so index i means the same point in all of them.
    // The detected flag governs detectionPoints alone: a point outside the region is still drawn
    // and still counted. Returning the reference lets a table row chain calls in the order the
    // points should appear.
    Expected &drawn(const QPointF &p, bool detected = true, int quality = 10, const QColor &colour = kSensorBlue,
                    double size = 3.0)
    {
        result.displayPoints << p;
        result.qualities << quality;
        result.colours << colour;
        result.sizes << size;
        if (detected)
            result.detectionPoints << p;
        ++result.pointCount;
        return *this;
    }
    // A masked point is displayed but reaches neither detectionPoints nor pointCount. The size is
    // written as a product because 0.6 * 3.0 in double arithmetic is not equal to the literal 1.8,
    // and the size lists are compared without a tolerance of their own.
    Expected &masked(const QPointF &p, int quality = 10, double size = 0.6 * 3.0)
    {
        result.displayPoints << p;
        result.qualities << quality;
        result.colours << kMaskedGrey;
        result.sizes << size;
        return *this;
    }
    // Describes a selected sensor with id 1. Rows that need another id, rotation, flip or
    // selection state change result.overlays afterwards.
    Expected &overlay(const QString &label, const QPointF &position = QPointF(0, 0))
    {
        LidarSensorOverlay o;
        o.id = 1;
        o.label = label;
        o.position = position;
        o.colour = kSensorBlue;
        o.selected = true;
        result.overlays << o;
        return *this;
    }
};

CombinedFrameInput oneSensor(const QJsonObject &settings, const QList<QPointF> &points, QList<int> qualities = {})
{
    CombinedFrameInput input;
    input.sensors << snapshot(settings, points, qualities);
    return input;
}

// Takes the input by value, so the caller's copy stays unchanged. hasRegion is derived from the
// corner count, so a list without exactly four corners counts as no region.
CombinedFrameInput withRegion(CombinedFrameInput input, const QList<QPointF> &region = kDefaultRegion)
{
    input.region = region;
    input.hasRegion = region.size() == 4;
    return input;
}

const QString kDefaultLabel = QStringLiteral("S (192.168.11.2)");

} // namespace

// The data tables store their values by metatype, so each custom type used with addColumn and
// QFETCH is declared here. The macro specialises a template of Qt's and therefore has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(CombinedFrameInput)
Q_DECLARE_METATYPE(CombinedResult)
Q_DECLARE_METATYPE(SelectionTargetInput)
Q_DECLARE_METATYPE(LidarCurveObject)

class TestCombinedScanFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without
    // the suffix then runs once per row. Renaming one of a pair means renaming the other. Slots
    // without a partner run once.
    void merge_data();
    void merge();
    void linesAndHiddenPoints();
    void curvedMaskFollowsItsCurve_data();
    void curvedMaskFollowsItsCurve();
    void colourAndSizeFallbacks();
    void overlayLabels_data();
    void overlayLabels();
    void pinWarp_data();
    void pinWarp();
    void selectionTarget_data();
    void selectionTarget();
    void curveCenter_data();
    void curveCenter();
};

void TestCombinedScanFrame::merge_data()
{
    QTest::addColumn<CombinedFrameInput>("input");
    QTest::addColumn<CombinedResult>("expected");

    // Both limits are inclusive: points at exactly 0.5 m and 2.0 m stay, while those 1 cm beyond
    // either limit vanish from every list, unlike masked points, which stay visible in grey.
    const QJsonObject ranged{{"minimum_range_m", 0.5}, {"maximum_range_m", 2.0}};
    QTest::newRow("range bounds kept, beyond them dropped")
        << oneSensor(ranged, {QPointF(0.5, 0), QPointF(0, 2.0), QPointF(0.49, 0), QPointF(2.01, 0)})
        << Expected().overlay(kDefaultLabel).drawn(QPointF(0.5, 0)).drawn(QPointF(0, 2.0)).result;

    QTest::newRow("quality at the minimum kept, below dropped")
        << oneSensor(QJsonObject{{"minimum_quality", 10}}, {QPointF(1, 0), QPointF(0, 1)}, {10, 9})
        << Expected().overlay(kDefaultLabel).drawn(QPointF(1, 0)).result;

    // Only the first of three points has a quality. The other two are read as 0 and fall below the
    // default minimum, which the surviving point with quality 7 does reach.
    QTest::newRow("missing qualities count as 0 and drop the points")
        << oneSensor(QJsonObject(), {QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}, {7})
        << Expected().overlay(kDefaultLabel).drawn(QPointF(1, 0), true, 7).result;

    QTest::newRow("scale without scale_x scales both axes")
        << oneSensor(QJsonObject{{"scale", 2.0}}, {QPointF(1, 1)})
        << Expected().overlay(kDefaultLabel).drawn(QPointF(2, 2)).result;

    QTest::newRow("scale_x overrides scale on x only")
        << oneSensor(QJsonObject{{"scale", 2.0}, {"scale_x", 3.0}}, {QPointF(1, 1)})
        << Expected().overlay(kDefaultLabel).drawn(QPointF(3, 2)).result;

    // The order of the steps shows in the result: (1, 0) flips to (-1, 0), turns by 90 degrees to
    // (0, -1) and moves to (10, 19). Rotating before flipping would end at (10, 21).
    const QJsonObject flipped{{"flip_x", true}, {"rotation_deg", 90.0}, {"translate_x_m", 10.0}, {"translate_y_m", 20.0}};
    {
        Expected e;
        e.overlay(kDefaultLabel, QPointF(10, 20)).drawn(QPointF(10, 19));
        e.result.overlays[0].rotationDeg = 90.0;
        e.result.overlays[0].flipX = true;
        QTest::newRow("flip before rotation") << oneSensor(flipped, {QPointF(1, 0)}) << e.result;
    }

    {
        // The expected frame is entirely empty: an invisible sensor loses its overlay as well as
        // its points.
        CombinedFrameInput input = oneSensor(QJsonObject(), {QPointF(1, 0)});
        input.sensors[0].visible = false;
        QTest::newRow("invisible sensor adds nothing") << input << CombinedResult();
    }

    {
        // Selection affects the count and the overlay flag only. The point is still expected in
        // detectionPoints, so an unselected sensor keeps feeding detection.
        CombinedFrameInput input = oneSensor(QJsonObject(), {QPointF(1, 0)});
        input.sensors[0].selected = false;
        Expected e;
        e.overlay(kDefaultLabel).drawn(QPointF(1, 0));
        e.result.overlays[0].selected = false;
        e.result.pointCount = 0;
        QTest::newRow("unselected sensor is drawn, not counted") << input << e.result;
    }

    // The point (1, 1) is the centre of the first rectangle, which spans 0.5 to 1.5 on both axes,
    // and lies well outside the second, which starts at 5. No mask row depends on how an edge is
    // treated.
    const QPointF inside(1, 1);
    const QRectF around(0.5, 0.5, 1, 1);
    const QRectF elsewhere(5, 5, 1, 1);
    const auto masked = [&](QList<LidarCurveObject> curves) {
        CombinedFrameInput input = oneSensor(QJsonObject(), {inside});
        input.curves = curves;
        return input;
    };
    QTest::newRow("normal mask hides the point") << masked({rectangleMask(around)})
                                                 << Expected().overlay(kDefaultLabel).masked(inside).result;
    QTest::newRow("inverse mask around the point keeps it")
        << masked({rectangleMask(around, true)}) << Expected().overlay(kDefaultLabel).drawn(inside).result;
    // An inverse mask hides whatever lies outside it, so a point it does not contain turns grey.
    QTest::newRow("inverse mask elsewhere hides the point")
        << masked({rectangleMask(elsewhere, true)}) << Expected().overlay(kDefaultLabel).masked(inside).result;
    // The inverse mask alone would keep the point. It must not end the search, or the normal mask
    // after it would never get to hide the point.
    QTest::newRow("inverse first, normal second: the normal mask decides")
        << masked({rectangleMask(around, true), rectangleMask(around)})
        << Expected().overlay(kDefaultLabel).masked(inside).result;
    {
        // Each of the three surrounds the point and differs from a working mask in one respect, so
        // any one of them taking effect would turn the point grey.
        LidarCurveObject hidden = rectangleMask(around);
        hidden.visible = false;
        LidarCurveObject open = rectangleMask(around);
        open.closed = false;
        LidarCurveObject twoPoints = rectangleMask(around);
        twoPoints.points.resize(2);
        QTest::newRow("hidden, open and two-point masks do nothing")
            << masked({hidden, open, twoPoints}) << Expected().overlay(kDefaultLabel).drawn(inside).result;
    }

    // The range is widened to 0 to 20 m so that the region alone decides: the corner (-5, 5) is
    // about 7.07 m away and the origin is at distance 0. All five points are counted, including
    // the one at x = 5.01 that detection does not get.
    QTest::newRow("region edges and corners detected, outside only drawn")
        << withRegion(oneSensor(QJsonObject{{"minimum_range_m", 0.0}, {"maximum_range_m", 20.0}},
                                {QPointF(5, 0), QPointF(-5, 5), QPointF(0, -5), QPointF(5.01, 0), QPointF(0, 0)}))
        << Expected()
               .overlay(kDefaultLabel)
               .drawn(QPointF(5, 0))
               .drawn(QPointF(-5, 5))
               .drawn(QPointF(0, -5))
               .drawn(QPointF(5.01, 0), false)
               .drawn(QPointF(0, 0))
               .result;

    // Three collinear corners allow no projective map: everything is only drawn.
    QTest::newRow("degenerate region detects nothing")
        << withRegion(oneSensor(QJsonObject{{"minimum_range_m", 0.0}}, {QPointF(0, 0), QPointF(1, 1)}),
                      {QPointF(-5, 5), QPointF(0, 5), QPointF(5, 5), QPointF(5, -5)})
        << Expected().overlay(kDefaultLabel).drawn(QPointF(0, 0), false).drawn(QPointF(1, 1), false).result;

    {
        // With show_points off, the display, quality, colour and size lists all stay empty while
        // detection and the count go on. Code that walks detectionPoints therefore cannot use its
        // indices to look up a colour or quality.
        CombinedFrameInput input = withRegion(oneSensor(QJsonObject(), {QPointF(1, 0)}));
        input.sensors[0].settings.insert("show_points", false);
        Expected e;
        e.overlay(kDefaultLabel);
        e.result.detectionPoints << QPointF(1, 0);
        e.result.pointCount = 1;
        QTest::newRow("hidden points still feed detection and count") << input << e.result;
    }

    {
        // The second sensor is shifted by 2 m, so its point (1, 0) lands at (3, 0). Both points
        // feed detection, but only the first sensor is selected, which leaves the count at 1.
        CombinedFrameInput input;
        input.sensors << snapshot(QJsonObject(), {QPointF(1, 0)}, {}, true, 1)
                      << snapshot(QJsonObject{{"translate_x_m", 2.0}}, {QPointF(1, 0)}, {}, false, 2);
        Expected e;
        e.overlay(kDefaultLabel).drawn(QPointF(1, 0)).drawn(QPointF(3, 0));
        e.result.pointCount = 1;
        LidarSensorOverlay second = e.result.overlays[0];
        second.id = 2;
        second.position = QPointF(2, 0);
        second.selected = false;
        e.result.overlays << second;
        QTest::newRow("two sensors merge in list order") << input << e.result;
    }
}

void TestCombinedScanFrame::merge()
{
    QFETCH(CombinedFrameInput, input);
    QFETCH(CombinedResult, expected);

    const CombinedResult r = buildCombinedFrame(input);
    COMPARE_POINTS(r.displayPoints, expected.displayPoints);
    COMPARE_POINTS(r.detectionPoints, expected.detectionPoints);
    QCOMPARE(r.qualities, expected.qualities);
    QCOMPARE(r.colours, expected.colours);
    QCOMPARE(r.sizes, expected.sizes);
    QCOMPARE(r.pointCount, expected.pointCount);
    // No row fills lineIndices, so this also checks that lines stay off unless a sensor asks for
    // them.
    QCOMPARE(r.lineIndices, expected.lineIndices);
    // QCOMPARE leaves the function on a mismatch, so the loop below can index both overlay lists
    // with the same i.
    QCOMPARE(r.overlays.size(), expected.overlays.size());
    for (qsizetype i = 0; i < r.overlays.size(); ++i) {
        const LidarSensorOverlay &a = r.overlays[i];
        const LidarSensorOverlay &b = expected.overlays[i];
        QCOMPARE(a.id, b.id);
        QCOMPARE(a.label, b.label);
        QCOMPARE(a.position, b.position);
        QCOMPARE(a.colour, b.colour);
        QCOMPARE(a.selected, b.selected);
        QCOMPARE(a.rotationDeg, b.rotationDeg);
        QCOMPARE(a.flipX, b.flipX);
        QCOMPARE(a.flipY, b.flipY);
    }
}

// Lines run from the sensor to each drawn, unmasked point; a masked point is grey at 0.6
// of the size, at least 1 px.
void TestCombinedScanFrame::linesAndHiddenPoints()
{
    CombinedFrameInput input = oneSensor(
        QJsonObject{{"show_lines", true}, {"translate_x_m", 1.0}, {"point_size_px", 10.0}},
        {QPointF(0, 1), QPointF(0, 2), QPointF(0, 3)});
    // The sensor stands at (1, 0), which puts the points at (1, 1), (1, 2) and (1, 3). The mask
    // covers y from 1.5 to 2.5 and so catches the middle one only.
    input.curves << rectangleMask(QRectF(0.5, 1.5, 1, 1));
    const CombinedResult r = buildCombinedFrame(input);
    COMPARE_POINTS(r.displayPoints, (QList<QPointF>{QPointF(1, 1), QPointF(1, 2), QPointF(1, 3)}));
    QCOMPARE(r.colours, (QList<QColor>{kSensorBlue, kMaskedGrey, kSensorBlue}));
    QCOMPARE(r.sizes, (QList<double>{10.0, 6.0, 10.0}));
    // The indices refer to displayPoints, where the masked point keeps its slot. Skipping it gives
    // 0 and 2, not 0 and 1, with one origin per line.
    QCOMPARE(r.lineIndices, (QList<qint64>{0, 2}));
    QCOMPARE(r.lineOrigins, (QList<QPointF>{QPointF(1, 0), QPointF(1, 0)}));
    QCOMPARE(r.pointCount, 2);

    // At 1 px the masked size would be 0.6, so the lower limit lifts it to 1 and all three sizes
    // agree.
    input.sensors[0].settings.insert("point_size_px", 1.0);
    QCOMPARE(buildCombinedFrame(input).sizes, (QList<double>{1.0, 1.0, 1.0}));
}

// A mask of Bezier curves hides what lies 1 mm inside its true curve and keeps what lies
// 1 mm outside, all the way round.
void TestCombinedScanFrame::curvedMaskFollowsItsCurve_data()
{
    // The radii test how finely a curve is followed. A straight chord departs from an arc of
    // radius r by 1 mm once it spans about 2 * sqrt(0.002 / r) radians, so chords would need
    // roughly 172 pieces around the 6 m circle but only about 14 around the 4 cm one. A fixed
    // coarse subdivision fails the large case.
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("inverse");
    QTest::newRow("circle of 0.85 m") << QPointF(1, -0.5) << 0.85 << false;
    QTest::newRow("circle of 6 m, inverse") << QPointF(-2, 3) << 6.0 << true;
    QTest::newRow("circle of 4 cm") << QPointF(0.3, 0.2) << 0.04 << false;
}

void TestCombinedScanFrame::curvedMaskFollowsItsCurve()
{
    QFETCH(QPointF, centre);
    QFETCH(double, radius);
    QFETCH(bool, inverse);

    // Four cubics approximating the circle, as circle masks are made.
    const double k = 0.5523 * radius;
    LidarCurveObject mask;
    mask.closed = true;
    mask.inverse = inverse;
    const QList<QPointF> dirs = {QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0), QPointF(0, -1)};
    for (const QPointF &d : dirs) {
        // The tangent is the direction turned a quarter counter-clockwise, matching the order of
        // the anchors. The incoming handle thus lies behind the anchor and the outgoing one ahead
        // of it, which makes neighbouring segments join smoothly.
        const QPointF tangent(-d.y(), d.x());
        CurveMaskPoint p;
        p.anchor = centre + radius * d;
        p.inHandle = p.anchor - k * tangent;
        p.outHandle = p.anchor + k * tangent;
        mask.points << p;
    }

    // The two lists grow in step: for each sample first the inner point, then the outer one. The
    // four segments give 400 points.
    QList<QPointF> world;
    QList<bool> hidden;
    for (int segment = 0; segment < 4; ++segment) {
        const CurveMaskPoint &a = mask.points[segment];
        // The modulo joins the fourth anchor back to the first, which is the closing segment of
        // the mask.
        const CurveMaskPoint &b = mask.points[(segment + 1) % 4];
        for (int i = 0; i < 50; ++i) {
            // Half steps run from 0.01 to 0.99, so no sample falls on an anchor shared by two
            // segments.
            const double t = (i + 0.5) / 50.0;
            const double u = 1 - t;
            // The reference is the cubic itself, not the ideal circle. Four such cubics stray from
            // a circle by up to about 0.027 % of the radius, or 1.6 mm at 6 m, which is more than
            // the 1 mm offset used here.
            const QPointF on = u * u * u * a.anchor + 3 * u * u * t * a.outHandle + 3 * u * t * t * b.inHandle
                               + t * t * t * b.anchor;
            QPointF outward = on - centre;
            outward /= std::hypot(outward.x(), outward.y());
            world << on - 0.001 * outward << on + 0.001 * outward;
            // A normal mask hides the inner point and an inverse mask the outer one, so exactly
            // one of each pair is expected in grey.
            hidden << !inverse << inverse;
        }
    }
    CombinedFrameInput input;
    // The wide range keeps every sample in the frame. A point dropped by distance would shift the
    // indices that tie colours to world and hidden.
    QJsonObject settings{{"minimum_range_m", 0.0}, {"maximum_range_m", 100.0}};
    input.sensors << snapshot(settings, world);
    input.curves << mask;
    const CombinedResult r = buildCombinedFrame(input);
    QCOMPARE(r.colours.size(), world.size());
    for (qsizetype i = 0; i < world.size(); ++i)
        QVERIFY2((r.colours[i] == kMaskedGrey) == hidden[i],
                 qPrintable(QStringLiteral("point %1 (%2, %3)").arg(i).arg(world[i].x()).arg(world[i].y())));
}

void TestCombinedScanFrame::colourAndSizeFallbacks()
{
    struct Case {
        QJsonObject settings;
        QColor colour;
        double size;
    };
    // Eight-digit colour names put alpha first, so #80ff0000 is red with alpha 128. An unreadable
    // colour falls back to the default, and sizes are held between 1 and 50 px: 80 becomes 50 and
    // 0.2 becomes 1.
    const QList<Case> cases = {
        {QJsonObject(), kSensorBlue, 3.0},
        {QJsonObject{{"point_color", "#80ff0000"}, {"point_size_px", 7.5}}, QColor(255, 0, 0, 128), 7.5},
        {QJsonObject{{"point_color", "not a colour"}, {"point_size_px", 80.0}}, kSensorBlue, 50.0},
        {QJsonObject{{"point_size_px", 0.2}}, kSensorBlue, 1.0},
    };
    for (const Case &c : cases) {
        const CombinedResult r = buildCombinedFrame(oneSensor(c.settings, {QPointF(1, 0)}));
        QCOMPARE(r.colours, QList<QColor>{c.colour});
        // The overlay has to take the same resolved colour as the points, including the fallback.
        QCOMPARE(r.overlays.at(0).colour, c.colour);
        QCOMPARE(r.sizes, QList<double>{c.size});
    }
}

void TestCombinedScanFrame::overlayLabels_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("label");
    QTest::newRow("serial sensor") << QJsonObject{{"connection_type", "serial"}, {"serial_port", "/dev/ttyUSB0"}}
                                   << "Front (/dev/ttyUSB0)";
    // Without an address to show, the label is the bare name, with no empty brackets after it.
    QTest::newRow("serial without a port") << QJsonObject{{"connection_type", "serial"}} << "Front";
    QTest::newRow("network sensor") << QJsonObject{{"connection_type", "udp"}, {"host", "10.0.0.7"}}
                                    << "Front (10.0.0.7)";
    QTest::newRow("network sensor without host") << QJsonObject{{"host", ""}} << "Front";
    // The capital S means this is not taken as a serial connection, so the label shows the host.
    QTest::newRow("serial compared exactly") << QJsonObject{{"connection_type", "Serial"}, {"host", "10.0.0.8"}}
                                             << "Front (10.0.0.8)";
}

void TestCombinedScanFrame::overlayLabels()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QString, label);
    CombinedFrameInput input;
    input.sensors << snapshot(settings, {}, {}, true, 4, QStringLiteral("Front"));
    const CombinedResult r = buildCombinedFrame(input);
    QCOMPARE(r.overlays.size(), 1);
    QCOMPARE(r.overlays[0].label, label);
    QCOMPARE(r.overlays[0].id, 4);
}

void TestCombinedScanFrame::pinWarp_data()
{
    QTest::addColumn<QList<QPointF>>("pins");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<QPointF>>("world");
    QTest::addColumn<QList<QPointF>>("detected");

    // The samples mix the centre, two corners and points between the pins, so the identity is
    // checked at grid nodes as well as inside cells.
    const QList<QPointF> samples = {QPointF(0, 0), QPointF(-5, 5), QPointF(2.5, -1.25), QPointF(5, -5),
                                    QPointF(-3.3, 4.1)};
    QTest::newRow("regular 3 x 3 grid is the identity") << regularPinGrid(3, 3) << 3 << 3 << samples << samples;
    QTest::newRow("regular 4 x 2 grid is the identity") << regularPinGrid(4, 2) << 4 << 2 << samples << samples;

    QList<QPointF> moved = regularPinGrid(3, 3);
    moved[4] = QPointF(0.6, 0.5); // the centre pin, 1 m to the right in the default region
    // Pins are positions normalised to the region. The point (-2.5, 0) sits halfway between the
    // left pin at 0 and the centre pin at 0.6, so it maps to 0.3, which is -5 + 0.3 * 10 = -2. The
    // corner stays because its own pin has not moved.
    QTest::newRow("moved centre pin")
        << moved << 3 << 3 << QList<QPointF>{QPointF(0, 0), QPointF(-2.5, 0), QPointF(-5, 5)}
        << QList<QPointF>{QPointF(1, 0), QPointF(-2, 0), QPointF(-5, 5)};
    // The first eight pins still include the displaced centre pin, so a warp applied by mistake
    // would move (0, 0) to (1, 0).
    QTest::newRow("pin count not matching the grid: no warp")
        << moved.mid(0, 8) << 3 << 3 << QList<QPointF>{QPointF(0, 0)} << QList<QPointF>{QPointF(0, 0)};
    // The pin count does match 1 x 2 here, but a single column spans no cell to interpolate in.
    // The pins sit far from regular places so that any warp would show.
    QTest::newRow("one column: no warp") << QList<QPointF>{QPointF(0.9, 0.9), QPointF(0.9, 0.9)} << 1 << 2
                                         << QList<QPointF>{QPointF(0, 0)} << QList<QPointF>{QPointF(0, 0)};
}

void TestCombinedScanFrame::pinWarp()
{
    QFETCH(QList<QPointF>, pins);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QList<QPointF>, world);
    QFETCH(QList<QPointF>, detected);

    // The region is required because the pins are relative to it, and the wide range keeps the
    // corners and the origin from being dropped first.
    CombinedFrameInput input = withRegion(oneSensor(QJsonObject{{"minimum_range_m", 0.0}, {"maximum_range_m", 20.0}},
                                                    world));
    input.pinWarpEnabled = true;
    input.pinPoints = pins;
    input.pinColumns = columns;
    input.pinRows = rows;
    const CombinedResult r = buildCombinedFrame(input);
    QCOMPARE(comparePoints(r.detectionPoints, detected, 1e-9), QString());
    // The warp applies to detection only: the drawn points must stay where the sensor saw them.
    COMPARE_POINTS(r.displayPoints, world);
}

void TestCombinedScanFrame::selectionTarget_data()
{
    QTest::addColumn<SelectionTargetInput>("input");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QPointF>("pivot");
    QTest::addColumn<bool>("visible");

    // Objects of all kinds are selected through one set of ids, so the ids in this scene must not
    // coincide.
    LidarTriggerZone zone;
    zone.id = 1000001;
    zone.x = 1;
    zone.y = 2;
    zone.radius = 0.5;
    LidarGuideImageObject image;
    image.id = 1000002;
    image.centerX = 4;
    image.centerY = 0;
    image.size = QSizeF(2, 1);
    // A quarter turn swaps the sides: the 2 by 1 image becomes a box 1 wide and 2 high around (4,
    // 0).
    image.rotationDeg = 90;
    LidarCurveObject mask = rectangleMask(QRectF(-2, -1, 1, 1), false, 1000003);
    mask.points[0].outHandle = QPointF(-2.5, -1); // a handle outside the anchors widens the box
    // This mask has no points to measure, so the pivot (2, 3) in its rows can only come from its
    // position.
    LidarCurveObject emptyMask;
    emptyMask.id = 1000004;
    emptyMask.positionX = 2;
    emptyMask.positionY = 3;
    const SensorSnapshot sensor = snapshot(QJsonObject{{"translate_x_m", -1.0}, {"translate_y_m", 1.0}}, {}, {}, false, 7);

    SelectionTargetInput base;
    base.zones = {zone};
    base.guideImages = {image};
    base.masks = {mask, emptyMask};
    base.sensors = {sensor};
    base.tuioObjectExists = true;
    base.tuioObjectId = 1000005;
    base.region = kDefaultRegion;
    // Each call copies the base scene, so a row that alters its input, such as the one removing a
    // region corner, leaves the others untouched.
    const auto selecting = [&](QSet<int> ids, bool sensorCurrent = false) {
        SelectionTargetInput input = base;
        input.selectedIds = ids;
        input.sensorCurrent = sensorCurrent;
        return input;
    };

    QTest::newRow("nothing selected") << selecting({}) << QRectF() << QPointF(0, 0) << false;
    QTest::newRow("zone") << selecting({1000001}) << QRectF(0.5, 1.5, 1, 1) << QPointF(1, 2) << true;
    QTest::newRow("rotated guide image") << selecting({1000002}) << QRectF(3.5, -1, 1, 2) << QPointF(4, 0) << true;
    // The handle stretches the box to x = -2.5, but the pivot stays at the centre of the
    // rectangle, x = -1.5, and does not move to the box centre at -1.75.
    QTest::newRow("mask with its handles") << selecting({1000003}) << QRectF(-2.5, -1, 1.5, 1)
                                           << QPointF(-1.5, -0.5) << true;
    // A sensor has no extent of its own and gets a square with 0.2 m sides around its translation.
    QTest::newRow("sensor") << selecting({7}) << QRectF(-1.1, 0.9, 0.2, 0.2) << QPointF(-1, 1) << true;
    QTest::newRow("TUIO region") << selecting({1000005}) << QRectF(-5, -5, 10, 10) << QPointF(0, 0) << true;
    // The box is the union of both objects, with its centre at (0.2, 1.7). The pivot is instead
    // the mean of (1, 2) and (-1, 1), which is (0, 1.5).
    QTest::newRow("zone and sensor: pivot is the mean centre")
        << selecting({1000001, 7}) << QRectF(-1.1, 0.9, 2.6, 1.6) << QPointF(0, 1.5) << true;
    QTest::newRow("empty mask with a current sensor: fallback square")
        << selecting({1000004}, true) << QRectF(1.9, 2.9, 0.2, 0.2) << QPointF(2, 3) << true;
    QTest::newRow("empty mask without a current sensor") << selecting({1000004}) << QRectF() << QPointF(2, 3)
                                                         << false;
    // A current sensor keeps the gizmo visible even when no object matches the id. With nothing to
    // supply a centre, the square falls back to the origin.
    QTest::newRow("unknown id with a current sensor: square at the origin")
        << selecting({42}, true) << QRectF(-0.1, -0.1, 0.2, 0.2) << QPointF(0, 0) << true;
    {
        SelectionTargetInput input = selecting({1000005});
        input.region.removeLast();
        QTest::newRow("TUIO region without four corners") << input << QRectF() << QPointF(0, 0) << false;
    }
}

void TestCombinedScanFrame::selectionTarget()
{
    QFETCH(SelectionTargetInput, input);
    QFETCH(QRectF, bounds);
    QFETCH(QPointF, pivot);
    QFETCH(bool, visible);

    const SelectionTarget t = selectionTransformTarget(input);
    QCOMPARE(t.visible, visible);
    // Bounds carry no meaning while the gizmo is hidden, so they are compared only when it is
    // visible. The pivot is checked in both cases, since an empty mask still reports its position.
    if (visible) {
        QVERIFY2(nearPoint(t.bounds.topLeft(), bounds.topLeft(), 1e-9) &&
                     nearPoint(t.bounds.bottomRight(), bounds.bottomRight(), 1e-9),
                 qPrintable(QStringLiteral("bounds (%1, %2, %3 x %4)")
                                .arg(t.bounds.x())
                                .arg(t.bounds.y())
                                .arg(t.bounds.width())
                                .arg(t.bounds.height())));
    }
    QVERIFY(nearPoint(t.pivot, pivot, 1e-9));
}

void TestCombinedScanFrame::curveCenter_data()
{
    QTest::addColumn<LidarCurveObject>("curve");
    QTest::addColumn<QPointF>("centre");

    QTest::newRow("no points") << LidarCurveObject() << QPointF(0, 0);
    LidarCurveObject one = rectangleMask(QRectF(3, 4, 1, 1));
    one.points.resize(1);
    QTest::newRow("one point") << one << QPointF(3, 4);
    QTest::newRow("closed rectangle") << rectangleMask(QRectF(-1, 2, 4, 2)) << QPointF(1, 3);

    // Two points, closed: the closing segment that would bulge below is not part of it.
    LidarCurveObject two;
    // The segment from a to b is a straight line at y = 0, giving the centre (1, 0). The return
    // segment, with both handles at y = -3, would dip to -2.25 and pull the centre down to y =
    // -1.125.
    two.closed = true;
    CurveMaskPoint a;
    a.anchor = QPointF(0, 0);
    a.inHandle = QPointF(0, -3);
    a.outHandle = QPointF(0, 0);
    CurveMaskPoint b;
    b.anchor = b.inHandle = QPointF(2, 0);
    b.outHandle = QPointF(2, -3);
    two.points = {a, b};
    QTest::newRow("closed with two points has no closing segment") << two << QPointF(1, 0);

    // One arch from (0, 0) to (4, 0) with both handles at height 4: its top is at 3.
    LidarCurveObject arch;
    // The height along the arch is 12 * t * (1 - t), which peaks at 3 for t = 0.5, so the centre
    // is at 1.5. A box around the handles would reach 4 and give 2.
    CurveMaskPoint p0;
    p0.anchor = p0.inHandle = QPointF(0, 0);
    p0.outHandle = QPointF(0, 4);
    CurveMaskPoint p1;
    p1.anchor = p1.outHandle = QPointF(4, 0);
    p1.inHandle = QPointF(4, 4);
    arch.points = {p0, p1};
    QTest::newRow("bulging handles: the curve's own extent") << arch << QPointF(2, 1.5);
}

void TestCombinedScanFrame::curveCenter()
{
    QFETCH(LidarCurveObject, curve);
    QFETCH(QPointF, centre);
    QVERIFY(nearPoint(lidarCurveCenter(curve), centre, 1e-9));
}

// Runs the tests with a core application only, so no display is needed. The moc file included
// after it is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCombinedScanFrame)
#include "tst_combinedscanframe.moc"
