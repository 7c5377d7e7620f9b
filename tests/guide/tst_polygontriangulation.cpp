// Ear clipping of curve-mask outlines: orientation, closing points, concave shapes and
// degenerate input.
#include <QtTest>

#include "guide/PolygonTriangulation.h"

#include <algorithm>
#include <cmath>

namespace {

double triangleArea(const QPointF &a, const QPointF &b, const QPointF &c)
{
    return std::abs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x())) / 2;
}

double totalArea(const QList<QPointF> &triangles)
{
    double area = 0;
    for (qsizetype i = 0; i + 2 < triangles.size(); i += 3)
        area += triangleArea(triangles[i], triangles[i + 1], triangles[i + 2]);
    return area;
}

} // namespace

class TestPolygonTriangulation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void polygons_data();
    void polygons();
};

void TestPolygonTriangulation::polygons_data()
{
    QTest::addColumn<QList<QPointF>>("polygon");
    QTest::addColumn<int>("triangles");
    QTest::addColumn<double>("area");
    const QList<QPointF> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    QList<QPointF> reversed = square;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("square counter-clockwise") << square << 2 << 100.0;
    QTest::newRow("square clockwise") << reversed << 2 << 100.0;
    QTest::newRow("closing duplicate ignored") << (square + QList<QPointF>{{0.0004, 0.0003}}) << 2 << 100.0;
    QTest::newRow("concave L") << QList<QPointF>{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}} << 4 << 300.0;
    QTest::newRow("triangle") << QList<QPointF>{{0, 0}, {4, 0}, {0, 3}} << 1 << 6.0;
    QTest::newRow("two points") << QList<QPointF>{{0, 0}, {4, 0}} << 0 << 0.0;
    QTest::newRow("triangle closed by a repeat") << QList<QPointF>{{0, 0}, {4, 0}, {0, 3}, {0, 0}} << 1 << 6.0;
    QTest::newRow("empty") << QList<QPointF>{} << 0 << 0.0;
    // A bow tie has no ear that holds no other point: only part of it, or nothing, comes out.
    QTest::newRow("self-intersecting") << QList<QPointF>{{0, 0}, {10, 10}, {10, 0}, {0, 10}} << -1 << -1.0;
}

void TestPolygonTriangulation::polygons()
{
    QFETCH(QList<QPointF>, polygon);
    QFETCH(int, triangles);
    QFETCH(double, area);
    const QList<QPointF> result = triangulatePolygon(polygon);
    QCOMPARE(result.size() % 3, 0);
    if (triangles < 0) {
        QVERIFY(totalArea(result) <= 100.0);
        return;
    }
    QCOMPARE(result.size(), qsizetype(triangles) * 3);
    QVERIFY(std::abs(totalArea(result) - area) < 1e-9);
}

QTEST_APPLESS_MAIN(TestPolygonTriangulation)
#include "tst_polygontriangulation.moc"
