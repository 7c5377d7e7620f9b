#include <QtTest>

#include "tests/guide/curve_test_points.h"

#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "guide/LayerKindIcon.h"
#include "guide/MaskShapes.h"

namespace {

using PointList = QList<CurveMaskPoint>;

// An asymmetric, non-degenerate closed curve used by several checks.
PointList blob()
{
    return {
        makePoint({0.1, 0.2}, {0.0, 0.4}, {0.3, 0.0}),
        makePoint({0.9, 0.1}, {0.7, -0.1}, {1.0, 0.5}, false),
        makePoint({0.6, 0.9}, {0.8, 1.0}, {0.4, 0.95}, true, false),
        makePoint({0.2, 0.7}, {0.3, 0.8}, {0.1, 0.6}),
    };
}

// Bernstein form of a cubic Bezier, independent of the de Casteljau code under test.
QPointF bernstein(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t)
{
    const double u = 1.0 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

bool near(QPointF a, QPointF b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

QTransform shapeTransform(QPointF center, double degrees)
{
    QTransform t;
    t.translate(center.x(), center.y());
    t.rotate(degrees);
    return t;
}

// Signed distance from p to the boundary of a w x h rectangle centred on the
// origin with circular corners of radius r.
double roundedBoxDistance(QPointF p, double w, double h, double r)
{
    const double qx = std::abs(p.x()) - (w / 2 - r);
    const double qy = std::abs(p.y()) - (h / 2 - r);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// How far p lies off the axis-aligned ellipse of radii a, b around the origin,
// as a fraction of the radius (0 on the ellipse).
double ellipseError(QPointF p, double a, double b)
{
    return std::abs(std::hypot(p.x() / a, p.y() / b) - 1.0);
}

// Splits a path at its move elements.
QList<QList<QPointF>> subpathElements(const QPainterPath &path)
{
    QList<QList<QPointF>> subpaths;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || subpaths.isEmpty())
            subpaths.append(QList<QPointF>());
        subpaths.last().append(QPointF(e.x, e.y));
    }
    return subpaths;
}

const CurveMaskMapFunction toPixels = [](const QPointF &p) {
    return QPointF(10.0 + 100.0 * p.x(), 20.0 + 100.0 * p.y());
};

}  // namespace

class TestMaskShapes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void curveMaskPathElements_data();
    void curveMaskPathElements();

    void rectangleOutline_data();
    void rectangleOutline();
    void rectangleRotationIsClockwiseAboutCentre_data();
    void rectangleRotationIsClockwiseAboutCentre();

    void circleOutline_data();
    void circleOutline();
    void circleWithoutAreaIsEmpty_data();
    void circleWithoutAreaIsEmpty();

    void maskShapePathByName_data();
    void maskShapePathByName();
    void maskShapePathCurveIsScaledIntoRect();

    void circleCurvePointsValues();
    void circleCurveLiesOnCircle();
    void defaultCurveFitsRotatedEllipse_data();
    void defaultCurveFitsRotatedEllipse();
    void defaultCurveOfUnitLayerTouchesSides();

    void sampledPolylineLayout_data();
    void sampledPolylineLayout();
    void sampledPolylineFollowsSegments();

    void mappedPointsKeepFlags();

    void layerKindIconPixels_data();
    void layerKindIconPixels();
    void unknownLayerKindLooksLikeImage();
};

void TestMaskShapes::curveMaskPathElements_data()
{
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("elements");
    QTest::addColumn<bool>("endsOnFirstAnchor");

    QTest::newRow("no points") << 0 << true << 0 << false;
    QTest::newRow("one point is a single move") << 1 << true << 1 << true;
    QTest::newRow("two points open") << 2 << false << 4 << false;
    QTest::newRow("two points never close") << 2 << true << 4 << false;
    QTest::newRow("four points open") << 4 << false << 10 << false;
    QTest::newRow("four points closed") << 4 << true << 13 << true;
}

void TestMaskShapes::curveMaskPathElements()
{
    QFETCH(int, pointCount);
    QFETCH(bool, closed);
    QFETCH(int, elements);
    QFETCH(bool, endsOnFirstAnchor);

    const PointList points = blob().mid(0, pointCount);
    const QPainterPath path = curveMaskPath(points, closed);
    QCOMPARE(path.elementCount(), elements);
    if (elements == 0)
        return;

    QVERIFY(path.elementAt(0).isMoveTo());
    QCOMPARE(QPointF(path.elementAt(0)), points[0].anchor);
    // Each segment is (previous out-handle, this in-handle, this anchor).
    const qsizetype segments = (elements - 1) / 3;
    for (qsizetype s = 0; s < segments; ++s) {
        const CurveMaskPoint &a = points[s];
        const CurveMaskPoint &b = points[(s + 1) % points.size()];
        const int e = 1 + int(s) * 3;
        QCOMPARE(path.elementAt(e).type, QPainterPath::CurveToElement);
        QCOMPARE(QPointF(path.elementAt(e)), a.outHandle);
        QCOMPARE(QPointF(path.elementAt(e + 1)), b.inHandle);
        QCOMPARE(QPointF(path.elementAt(e + 2)), b.anchor);
    }
    const QPointF last = path.elementAt(path.elementCount() - 1);
    QCOMPARE(last == points[0].anchor, endsOnFirstAnchor);
}

void TestMaskShapes::rectangleOutline_data()
{
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("usedRadius");

    QTest::newRow("plain") << QPointF(0, 0) << QSizeF(40, 10) << 0.0 << 0.0 << 0.0;
    QTest::newRow("negative radius is square") << QPointF(5, 5) << QSizeF(40, 10) << 0.0 << -5.0
                                               << 0.0;
    QTest::newRow("rounded") << QPointF(100, 50) << QSizeF(40, 30) << 0.0 << 6.0 << 6.0;
    QTest::newRow("radius clamped to half the short side")
        << QPointF(0, 0) << QSizeF(40, 10) << 0.0 << 100.0 << 5.0;
    QTest::newRow("rounded and rotated") << QPointF(-30, 70) << QSizeF(80, 20) << 37.0 << 4.0
                                         << 4.0;
    QTest::newRow("clamped and rotated") << QPointF(12, 8) << QSizeF(10, 60) << -120.0 << 50.0
                                         << 5.0;
}

void TestMaskShapes::rectangleOutline()
{
    QFETCH(QPointF, center);
    QFETCH(QSizeF, size);
    QFETCH(double, rotation);
    QFETCH(double, radius);
    QFETCH(double, usedRadius);

    RectangleMaskShape shape;
    shape.center = center;
    shape.size = size;
    shape.rotationDegrees = rotation;
    shape.cornerRadius = radius;
    const QPainterPath path = rectangleMaskPath(shape);
    QVERIFY(!path.isEmpty());

    const QPainterPath local = shapeTransform(center, rotation).inverted().map(path);
    const QList<QPolygonF> polygons = local.toSubpathPolygons();
    QCOMPARE(polygons.size(), 1);
    int vertices = 0;
    for (const QPointF &p : polygons.first()) {
        const double d = roundedBoxDistance(p, size.width(), size.height(), usedRadius);
        if (std::abs(d) > 1e-3 * std::max(1.0, usedRadius))
            QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3 off the outline")
                                 .arg(p.x()).arg(p.y()).arg(d)));
        ++vertices;
    }
    QVERIFY(vertices >= 4);
    QCOMPARE(local.boundingRect().size().width(), size.width());
    // A square corner is part of the shape; a rounded one is cut off.
    const QPointF corner(size.width() / 2 - 0.01, size.height() / 2 - 0.01);
    QCOMPARE(local.contains(corner), usedRadius == 0.0);
}

void TestMaskShapes::rectangleRotationIsClockwiseAboutCentre_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");

    // A 100 x 10 bar centred on (200, 100): its right end at local (40, 0).
    QTest::newRow("30 degrees goes down-right")
        << 30.0 << QPointF(200 + 40 * std::cos(std::numbers::pi / 6), 100 + 20.0)
        << QPointF(200 + 40 * std::cos(std::numbers::pi / 6), 100 - 20.0);
    QTest::newRow("-30 degrees goes up-right")
        << -30.0 << QPointF(200 + 40 * std::cos(std::numbers::pi / 6), 100 - 20.0)
        << QPointF(200 + 40 * std::cos(std::numbers::pi / 6), 100 + 20.0);
    QTest::newRow("90 degrees stands the bar up") << 90.0 << QPointF(200, 140) << QPointF(240, 100);
}

void TestMaskShapes::rectangleRotationIsClockwiseAboutCentre()
{
    QFETCH(double, rotation);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);

    RectangleMaskShape shape;
    shape.center = QPointF(200, 100);
    shape.size = QSizeF(100, 10);
    shape.rotationDegrees = rotation;
    const QPainterPath path = rectangleMaskPath(shape);
    QVERIFY(path.contains(inside));
    QVERIFY(!path.contains(outside));
    QVERIFY(path.contains(QPointF(200, 100)));
}

void TestMaskShapes::circleOutline_data()
{
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("uLines");
    QTest::addColumn<int>("vLines");
    QTest::addColumn<int>("rings");
    QTest::addColumn<int>("spokes");

    QTest::newRow("defaults") << QPointF(0, 0) << QSizeF(1, 1) << 0.0 << 12 << 4 << 4 << 12;
    QTest::newRow("ellipse moved and rotated")
        << QPointF(300, -40) << QSizeF(200, 80) << 25.0 << 7 << 2 << 2 << 7;
    QTest::newRow("no wireframe lines") << QPointF(5, 5) << QSizeF(30, 20) << 0.0 << 0 << 0 << 0
                                        << 0;
    QTest::newRow("negative counts draw nothing")
        << QPointF(5, 5) << QSizeF(30, 20) << 0.0 << -3 << -9 << 0 << 0;
    QTest::newRow("one spoke along the rotated x axis")
        << QPointF(50, 50) << QSizeF(40, 20) << 90.0 << 1 << 0 << 0 << 1;
    QTest::newRow("rings capped at 512") << QPointF(0, 0) << QSizeF(100, 100) << 0.0 << 3 << 1000
                                         << 512 << 3;
    QTest::newRow("spokes capped at 512") << QPointF(0, 0) << QSizeF(100, 60) << 10.0 << 5000 << 1
                                          << 1 << 512;
}

void TestMaskShapes::circleOutline()
{
    QFETCH(QPointF, center);
    QFETCH(QSizeF, size);
    QFETCH(double, rotation);
    QFETCH(int, uLines);
    QFETCH(int, vLines);
    QFETCH(int, rings);
    QFETCH(int, spokes);

    CircleMaskShape shape;
    shape.center = center;
    shape.size = size;
    shape.rotationDegrees = rotation;
    shape.uLines = uLines;
    shape.vLines = vLines;
    const QPainterPath path = circleMaskPath(shape);
    const QPainterPath local = shapeTransform(center, rotation).inverted().map(path);

    const double a = size.width() / 2;
    const double b = size.height() / 2;
    QList<double> ringScales;
    QList<QPointF> spokeEnds;
    for (const QList<QPointF> &sub : subpathElements(local)) {
        if (sub.size() == 2) {
            QVERIFY(near(sub[0], QPointF(0, 0), 1e-9 * a));
            spokeEnds.append(sub[1]);
            continue;
        }
        // An ellipse: every vertex of its flattened outline lies on it.
        QPainterPath one;
        one.moveTo(sub[0]);
        for (int i = 1; i + 2 < sub.size(); i += 3)
            one.cubicTo(sub[i], sub[i + 1], sub[i + 2]);
        const QRectF bounds = one.boundingRect();
        const double c = bounds.width() / size.width();
        QVERIFY(std::abs(bounds.height() / size.height() - c) < 1e-9);
        for (const QPointF &p : one.toFillPolygon())
            QVERIFY(ellipseError(p, a * c, b * c) < 1e-3);
        ringScales.append(c);
    }

    QCOMPARE(ringScales.size(), 1 + rings);
    std::sort(ringScales.begin(), ringScales.end());
    QVERIFY(std::abs(ringScales.last() - 1.0) < 1e-9);
    for (int i = 1; i <= rings; ++i)
        QVERIFY(std::abs(ringScales[i - 1] - double(i) / (rings + 1)) < 1e-9);

    QCOMPARE(spokeEnds.size(), spokes);
    for (int i = 0; i < spokes; ++i) {
        const double angle = 2 * std::numbers::pi * i / spokes;
        QVERIFY(near(spokeEnds[i], QPointF(a * std::cos(angle), b * std::sin(angle)), 1e-6 * a));
    }
}

void TestMaskShapes::circleWithoutAreaIsEmpty_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("zero width") << QSizeF(0, 10);
    QTest::newRow("zero height") << QSizeF(10, 0);
    QTest::newRow("negative width") << QSizeF(-4, 10);
    QTest::newRow("not a number") << QSizeF(qQNaN(), 10);
}

void TestMaskShapes::circleWithoutAreaIsEmpty()
{
    QFETCH(QSizeF, size);
    CircleMaskShape shape;
    shape.size = size;
    QCOMPARE(circleMaskPath(shape).elementCount(), 0);
}

void TestMaskShapes::maskShapePathByName_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<QString>("expected");  // "ellipse", "rectangle", "rounded", "curve", "empty"

    QTest::newRow("circle") << "circle" << 0.0 << 0 << "ellipse";
    QTest::newRow("circle ignores case") << "Circle" << 8.0 << 4 << "ellipse";
    QTest::newRow("curve of four points") << " CURVE " << 0.0 << 4 << "curve";
    QTest::newRow("curve of three points") << "curve" << 0.0 << 3 << "curve";
    QTest::newRow("curve of two points is empty") << "curve" << 0.0 << 2 << "empty";
    QTest::newRow("rectangle") << "rectangle" << 0.0 << 4 << "rectangle";
    QTest::newRow("rounded rectangle") << "rectangle" << 8.0 << 0 << "rounded";
    QTest::newRow("unknown name is a rectangle") << "ellipse" << 0.0 << 4 << "rectangle";
    QTest::newRow("empty name is a rectangle") << "" << 8.0 << 0 << "rounded";
}

void TestMaskShapes::maskShapePathByName()
{
    QFETCH(QString, shape);
    QFETCH(double, radius);
    QFETCH(int, pointCount);
    QFETCH(QString, expected);

    const QRectF rect(40, 30, 200, 100);
    const PointList points = blob().mid(0, pointCount);
    const QPainterPath path = maskShapePath(rect, shape, radius, points);

    if (expected == QLatin1String("empty")) {
        QVERIFY(path.isEmpty());
        return;
    }
    if (expected == QLatin1String("curve")) {
        const QTransform toRect(rect.width(), 0, 0, rect.height(), rect.left(), rect.top());
        QCOMPARE(path.elementCount(), 1 + 3 * pointCount);
        for (int i = 0; i < pointCount; ++i)
            QVERIFY(near(path.elementAt(3 * i),
                         toRect.map(points[i].anchor), 1e-9));
        QVERIFY(near(path.elementAt(path.elementCount() - 1), toRect.map(points[0].anchor)));
        return;
    }
    QCOMPARE(path.boundingRect(), rect);
    const QPointF local = -rect.center();
    for (const QPointF &p : path.toFillPolygon()) {
        const QPointF q = p + local;
        if (expected == QLatin1String("ellipse"))
            QVERIFY(ellipseError(q, 100, 50) < 1e-3);
        else
            QVERIFY(std::abs(roundedBoxDistance(
                        q, 200, 100, expected == QLatin1String("rounded") ? radius : 0.0))
                    < 1e-2);
    }
}

void TestMaskShapes::maskShapePathCurveIsScaledIntoRect()
{
    // The normalised circle of a new circle layer outlines the inscribed ellipse.
    const QRectF rect(-50, 20, 300, 120);
    const QPainterPath path =
        maskShapePath(rect, QStringLiteral("curve"), 0.0,
                      defaultCurveMaskPoints(QPointF(0.5, 0.5), QSizeF(1, 1), 0.0));
    QVERIFY(path.boundingRect().adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(rect));
    QVERIFY(rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(path.boundingRect()));
    for (const QPointF &p : path.toFillPolygon())
        QVERIFY(ellipseError(p - rect.center(), 150, 60) < 1e-3);
}

void TestMaskShapes::circleCurvePointsValues()
{
    const double k = 4 * 0.5522847498307936;
    const PointList points = circleCurveMaskPoints(QPointF(10, 20), 4);
    const PointList expected = {
        makePoint({14, 20}, {14, 20 - k}, {14, 20 + k}),
        makePoint({10, 24}, {10 + k, 24}, {10 - k, 24}),
        makePoint({6, 20}, {6, 20 + k}, {6, 20 - k}),
        makePoint({10, 16}, {10 - k, 16}, {10 + k, 16}),
    };
    QCOMPARE(points.size(), expected.size());
    for (int i = 0; i < points.size(); ++i) {
        QVERIFY2(near(points[i].anchor, expected[i].anchor), qPrintable(QString::number(i)));
        QVERIFY(near(points[i].inHandle, expected[i].inHandle));
        QVERIFY(near(points[i].outHandle, expected[i].outHandle));
        QVERIFY(points[i].handles_broken);
        QVERIFY(!points[i].handles_linear);
    }
}

void TestMaskShapes::circleCurveLiesOnCircle()
{
    const PointList points = circleCurveMaskPoints(QPointF(-3, 7), 50);
    const QList<QPointF> samples = sampleCurveMaskPolyline(points, true, {}, 64);
    for (const QPointF &p : samples)
        QVERIFY(std::abs(std::hypot(p.x() + 3, p.y() - 7) - 50) < 50 * 3e-4);
    // Segments run smoothly: every handle pair is collinear through its anchor.
    for (const CurveMaskPoint &p : points) {
        const QPointF a = p.inHandle - p.anchor;
        const QPointF b = p.outHandle - p.anchor;
        QVERIFY(std::abs(a.x() * b.y() - a.y() * b.x()) < 1e-9);
    }
}

void TestMaskShapes::defaultCurveFitsRotatedEllipse_data()
{
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("firstAnchor");

    QTest::newRow("unit layer") << QPointF(0.5, 0.5) << QSizeF(1, 1) << 0.0 << QPointF(1, 0.5);
    QTest::newRow("wide, unrotated") << QPointF(100, 50) << QSizeF(200, 40) << 0.0
                                     << QPointF(200, 50);
    QTest::newRow("wide, turned clockwise a quarter")
        << QPointF(0, 0) << QSizeF(2, 1) << 90.0 << QPointF(0, 1);
    QTest::newRow("tall, 30 degrees") << QPointF(-20, 35) << QSizeF(30, 90) << 30.0
                                      << QPointF(-20 + 15 * std::cos(std::numbers::pi / 6),
                                                 35 + 15 * std::sin(std::numbers::pi / 6));
}

void TestMaskShapes::defaultCurveFitsRotatedEllipse()
{
    QFETCH(QPointF, center);
    QFETCH(QSizeF, size);
    QFETCH(double, rotation);
    QFETCH(QPointF, firstAnchor);

    const PointList points = defaultCurveMaskPoints(center, size, rotation);
    QCOMPARE(points.size(), 4);
    QVERIFY(near(points[0].anchor, firstAnchor, 1e-9));
    for (const CurveMaskPoint &p : points)
        QVERIFY(p.handles_broken && !p.handles_linear);

    // The curve follows the ellipse that the circle mask of the same geometry outlines.
    const QTransform toLocal = shapeTransform(center, rotation).inverted();
    for (const QPointF &p : sampleCurveMaskPolyline(points, true, {}, 48))
        QVERIFY(ellipseError(toLocal.map(p), size.width() / 2, size.height() / 2) < 3e-4);
}

void TestMaskShapes::defaultCurveOfUnitLayerTouchesSides()
{
    const PointList points = defaultCurveMaskPoints(QPointF(0.5, 0.5), QSizeF(1, 1), 0.0);
    const QList<QPointF> anchors = {{1, 0.5}, {0.5, 1}, {0, 0.5}, {0.5, 0}};
    const double k = 0.5 * 0.5522847498307936;
    for (int i = 0; i < 4; ++i)
        QVERIFY(near(points[i].anchor, anchors[i]));
    QVERIFY(near(points[0].inHandle, QPointF(1, 0.5 - k)));
    QVERIFY(near(points[1].outHandle, QPointF(0.5 - k, 1)));
    QVERIFY(near(points[3].outHandle, QPointF(0.5 + k, 0)));
}

void TestMaskShapes::sampledPolylineLayout_data()
{
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("expectedSize");

    QTest::newRow("no points") << 0 << true << 24 << 0;
    QTest::newRow("single point, open") << 1 << false << 24 << 1;
    QTest::newRow("single point, closed loops to itself") << 1 << true << 5 << 6;
    QTest::newRow("zero samples give the first anchor") << 4 << true << 0 << 1;
    QTest::newRow("negative samples give the first anchor") << 4 << false << -3 << 1;
    QTest::newRow("open") << 3 << false << 4 << 9;
    QTest::newRow("closed") << 3 << true << 4 << 13;
    QTest::newRow("preview density") << 4 << true << 24 << 97;
    QTest::newRow("huge request is capped")
        << 2 << false << std::numeric_limits<int>::max() << 1 + kMaxCurveSamplesPerSegment;
}

void TestMaskShapes::sampledPolylineLayout()
{
    QFETCH(int, pointCount);
    QFETCH(bool, closed);
    QFETCH(int, samples);
    QFETCH(int, expectedSize);

    const PointList points = blob().mid(0, pointCount);
    const QList<QPointF> polyline = sampleCurveMaskPolyline(points, closed, toPixels, samples);
    QCOMPARE(polyline.size(), expectedSize);
    if (polyline.isEmpty())
        return;
    QCOMPARE(polyline.first(), toPixels(points.first().anchor));
    if (expectedSize == 1)
        return;
    // Every segment ends exactly on its end anchor.
    const int perSegment = std::min(samples, kMaxCurveSamplesPerSegment);
    const int segments = (expectedSize - 1) / perSegment;
    for (int s = 0; s < segments; ++s)
        QVERIFY(near(polyline[(s + 1) * perSegment], toPixels(points[(s + 1) % pointCount].anchor),
                     1e-9));
}

void TestMaskShapes::sampledPolylineFollowsSegments()
{
    const PointList points = blob();
    const int count = 7;
    const QList<QPointF> polyline = sampleCurveMaskPolyline(points, true, toPixels, count);
    QCOMPARE(polyline.size(), 1 + 4 * count);
    for (int s = 0; s < 4; ++s) {
        const CurveMaskPoint &a = points[s];
        const CurveMaskPoint &b = points[(s + 1) % 4];
        for (int j = 1; j <= count; ++j) {
            const QPointF expected = toPixels(
                bernstein(a.anchor, a.outHandle, b.inHandle, b.anchor, double(j) / count));
            QVERIFY(near(polyline[1 + s * count + (j - 1)], expected, 1e-9));
        }
    }
    // An empty mapping keeps curve coordinates.
    const QList<QPointF> raw = sampleCurveMaskPolyline(points, false, {}, 3);
    QCOMPARE(raw.first(), points.first().anchor);
    QVERIFY(near(raw.last(), points.last().anchor));
}

void TestMaskShapes::mappedPointsKeepFlags()
{
    const PointList points = {
        makePoint({0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, false, true),
        makePoint({0.2, 0.1}, {0.1, 0.1}, {0.3, 0.1}, false, false),
        makePoint({0.9, 0.8}, {0.9, 0.7}, {0.8, 0.9}, true, false),
    };
    const PointList mapped = mapCurveMaskPoints(points, toPixels);
    QCOMPARE(mapped.size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        QCOMPARE(mapped[i].anchor, toPixels(points[i].anchor));
        QCOMPARE(mapped[i].inHandle, toPixels(points[i].inHandle));
        QCOMPARE(mapped[i].outHandle, toPixels(points[i].outHandle));
        QCOMPARE(mapped[i].handles_broken, points[i].handles_broken);
        QCOMPARE(mapped[i].handles_linear, points[i].handles_linear);
    }
    QCOMPARE(mapCurveMaskPoints(points, {}), points);
    QVERIFY(mapCurveMaskPoints({}, toPixels).isEmpty());
}

void TestMaskShapes::layerKindIconPixels_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("filledPixel");    // inside the shape
    QTest::addColumn<QColor>("filledColor");
    QTest::addColumn<QPoint>("strokePixel");    // on the outline
    QTest::addColumn<QPoint>("emptyPixel");     // outside everything
    QTest::addColumn<QColor>("strokeColor");

    const QColor grey(170, 170, 170);
    const QColor amber(238, 178, 70);
    const QColor fill(30, 30, 30);
    QTest::newRow("rectangle") << 0 << QPoint(12, 12) << fill << QPoint(12, 17) << QPoint(12, 3)
                               << grey;
    QTest::newRow("circle") << 1 << QPoint(12, 12) << fill << QPoint(12, 4) << QPoint(4, 4)
                            << grey;
    QTest::newRow("curve") << 2 << QPoint(12, 14) << fill << QPoint(12, 17) << QPoint(20, 4)
                           << grey;
    // The image icon is not filled: inside the frame stays transparent.
    QTest::newRow("image") << 3 << QPoint(16, 8) << QColor(Qt::transparent) << QPoint(12, 17)
                           << QPoint(12, 3) << amber;
}

void TestMaskShapes::layerKindIconPixels()
{
    QFETCH(int, kind);
    QFETCH(QPoint, filledPixel);
    QFETCH(QColor, filledColor);
    QFETCH(QPoint, strokePixel);
    QFETCH(QPoint, emptyPixel);
    QFETCH(QColor, strokeColor);

    const QIcon icon = layerKindIcon(kind);
    QVERIFY(!icon.isNull());
    const QImage image =
        icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(24, 24));

    const QColor filled = image.pixelColor(filledPixel);
    if (filledColor.alpha() == 0)
        QCOMPARE(filled.alpha(), 0);
    else
        QCOMPARE(filled, filledColor);
    QCOMPARE(image.pixelColor(emptyPixel).alpha(), 0);
    const QColor stroke = image.pixelColor(strokePixel);
    QVERIFY2(stroke.alpha() > 200, qPrintable(stroke.name(QColor::HexArgb)));
    QVERIFY2(std::abs(stroke.red() - strokeColor.red()) <= 12
                 && std::abs(stroke.green() - strokeColor.green()) <= 12
                 && std::abs(stroke.blue() - strokeColor.blue()) <= 12,
             qPrintable(stroke.name(QColor::HexArgb)));
}

void TestMaskShapes::unknownLayerKindLooksLikeImage()
{
    // Unknown kinds draw the picture of the image icon, but in the grey of the masks.
    auto render = [](int kind) {
        return layerKindIcon(kind).pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    const QImage image = render(3);
    for (int kind : {9, -1}) {
        const QImage other = render(kind);
        QCOMPARE(other.size(), image.size());
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                QCOMPARE(other.pixelColor(x, y).alpha(), image.pixelColor(x, y).alpha());
        const QColor stroke = other.pixelColor(12, 17);
        QVERIFY(stroke.alpha() > 200);
        QVERIFY(std::abs(stroke.red() - 170) <= 12 && std::abs(stroke.blue() - 170) <= 12);
    }
    QVERIFY(render(0) != image);
}

QTEST_MAIN(TestMaskShapes)
#include "tst_maskshapes.moc"
