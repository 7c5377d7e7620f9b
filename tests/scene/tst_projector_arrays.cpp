// Projector arrays placed for a cylinder wall, a plane and a guide image: counts, where
// the images land, orientation and optics, names, selection and undo, wrong surfaces,
// and an array that does not fit in memory.
#include <QtTest>

#include "scene/core/ProjectorArrayLayout.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneShapeSettings.h"
#include "scene/render/ObjectLabels.h"
#include "tests/scene/scene_widget_probe.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;
using scene_test::near;

namespace {

constexpr int kCode = D3D11SceneWidget::ProjectorSourceCode;
constexpr float kPi = 3.14159265358979f;

// A plane 4 m x 2 m standing on the floor, facing +z.
GuideObject wallPlane(const QString &name = QString())
{
    GuideObject o = scene_test::plane(name, 0.0f, 1.0f);
    o.halfWidth = 2.0f;
    o.widthMm = 4000;
    o.heightMm = 2000;
    o.positionY = 1.0f;
    o.textureVisible = false; // a plain surface, which rays hit
    return o;
}

bool planeArray(SceneProbe &view, int columns, int rows, int surface, bool front = true, bool vertical = false,
                QString *error = nullptr)
{
    return view.generatePlaneProjectors(columns, rows, 1920, 1080, 3000.0, 1.0, false, false, 0.0, 50.0, 10.0,
                                        vertical, front, kCode, 520, 260, surface, error);
}

Vector3 lensAxis(const GuideObject &projector)
{
    return normalizedVector(transformVector({0.0f, 0.0f, -1.0f}, modelMatrix(projector)));
}

Vector3 position(const GuideObject &o)
{
    return {o.positionX, o.positionY, o.positionZ};
}

// Every projector after the first `from` objects is aimed at the surface.
void expectAxesMeetSurface(SceneProbe &view, int surface, int from)
{
    for (int i = from; i < view.objectCount(); ++i) {
        float t = 0.0f;
        Vector3 hit;
        QVERIFY2(view.intersectRayWithObject(position(view.object(i)), lensAxis(view.object(i)), view.object(surface),
                                             t, hit),
                 qPrintable(view.object(i).name));
        QCOMPARE(view.object(i).linkedSurfaceIndex, surface);
    }
}

qint64 addressSpaceBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

class TestProjectorArrays : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // First: the limit it sets must find no heap room that the pictures of earlier tests
    // left behind when they were freed.
    void arrayBeyondMemoryChangesNothing();
    void oneByOneOnAPlane();
    void countsOfLargeArrays();
    void fullRingColumns();
    void throwBasisAndVerticalProjection();
    void portraitImagesFromALensRatio();
    void singleColumnOrRowOverlapsNothingAcrossIt_data();
    void singleColumnOrRowOverlapsNothingAcrossIt();
    void imagesSpreadEdgeToEdge_data();
    void imagesSpreadEdgeToEdge();
    void loneRowTallerThanItsSurfaceIsCentred_data();
    void loneRowTallerThanItsSurfaceIsCentred();
    void floorPlaneBackStaysAbove();
    void namesSelectionAndUndo();
    void cardsSurviveUndoAndRedo_data();
    void cardsSurviveUndoAndRedo();
    void guideImageArray();
    void wrongSurfaces();
};

void TestProjectorArrays::oneByOneOnAPlane()
{
    SceneProbe view;
    const int plane = view.append(wallPlane());
    QVERIFY(planeArray(view, 1, 1, plane));
    QCOMPARE(view.objectCount(), 2);
    const GuideObject &p = view.object(1);
    QCOMPARE(p.kind, 3);
    QCOMPARE(p.name, QStringLiteral("Plane Projector 1"));
    QCOMPARE(p.resolutionWidth, 1920);
    QCOMPARE(p.resolutionHeight, 1080);
    QCOMPARE(p.lensShiftY, 50.0f);
    QCOMPARE(p.widthMm, 520);
    QCOMPARE(p.halfHeight, 0.13f);
    QVERIFY(!p.showDimensions && p.projectionVisible && p.pixelFootprint.gridVisible);
    QVERIFY(!p.image.isNull());
    QVERIFY(near(p.positionX, 0.0f) && near(p.positionZ, 3.0f, 1e-4f));
    // The image 4 m wide and 2.25 m high runs 0.125 m past the 2 m plane's top and bottom
    // edges alike, as its guide draws it, and is centred across. Its lens throws it half of
    // it down, so the axis runs along its top edge, above the plane.
    float u = 0.0f, v = 0.0f;
    QVERIFY(projectorUvAtWorldPoint(p, {0.0f, 2.0f, 0.0f}, u, v, 100.0f));
    QVERIFY(near(u, 0.5f, 1e-4f));
    QVERIFY2(near(v, 0.125f / 2.25f, 1e-4f), qPrintable(QString::number(v)));
    QVERIFY(projectorUvAtWorldPoint(p, {0.0f, 0.0f, 0.0f}, u, v, 100.0f));
    QVERIFY(near(v, 1.0f - 0.125f / 2.25f, 1e-4f));

    // An image lower than the plane, 1.5 m wide and 0.84 m high from 3 m with ratio 2, is
    // centred on it too, as its guide draws a lone row.
    QVERIFY(view.generatePlaneProjectors(1, 1, 1920, 1080, 3000.0, 2.0, true, true, 0.0, 50.0, 10.0, false, true,
                                         kCode, 520, 260, plane));
    const GuideObject &lower = view.object(2);
    QVERIFY(projectorUvAtWorldPoint(lower, {0.0f, 1.0f, 0.0f}, u, v, 100.0f));
    QVERIFY(near(u, 0.5f, 1e-4f));
    QVERIFY2(near(v, 0.5f, 1e-4f), qPrintable(QString::number(v)));
    QVERIFY(projectorUvAtWorldPoint(lower, {0.0f, 1.0f + 0.84375f / 2.0f, 0.0f}, u, v, 100.0f));
    QVERIFY2(near(v, 0.0f, 1e-4f), qPrintable(QString::number(v)));
    expectAxesMeetSurface(view, plane, 2);
}

void TestProjectorArrays::countsOfLargeArrays()
{
    SceneProbe view;
    view.addCylinderWall(QStringLiteral("Ring"), 6000, 3000, 360.0f, D3D11SceneWidget::CylinderWallSourceCode);
    QVERIFY(view.generateCylinderProjectors(20, 20, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 0.0, 10.0, false,
                                            true, kCode, 520, 260, 0));
    QCOMPARE(view.objectCount(), 1 + 256);
    // Row-major from the top: rows 0 to 11 full, row 12 with 16.
    int lastRow = 0;
    QList<float> heights;
    for (int i = 1; i < view.objectCount(); ++i)
        if (!heights.contains(view.object(i).positionY))
            heights.append(view.object(i).positionY);
    lastRow = int(heights.size());
    QCOMPARE(lastRow, 13);
    int inLastRow = 0;
    for (int i = 1; i < view.objectCount(); ++i)
        inLastRow += view.object(i).positionY == heights.last() ? 1 : 0;
    QCOMPARE(inLastRow, 16);
    QCOMPARE(view.object(256).name, QStringLiteral("Ring Projector 256"));
    expectAxesMeetSurface(view, 0, 1);
    // The 256 projectors share their few cards rather than hold one each.
    QSet<qint64> cards;
    for (int i = 1; i < view.objectCount(); ++i)
        cards.insert(view.object(i).image.cacheKey());
    QVERIFY(cards.size() <= 4);

    SceneProbe planes;
    const int plane = planes.append(wallPlane());
    QVERIFY(planeArray(planes, 20, 20, plane));
    QCOMPARE(planes.objectCount(), 1 + 400);
    QCOMPARE(planes.undoCount(), 1);
    expectAxesMeetSurface(planes, plane, 1);
    QVERIFY(planes.undo()); // one step removes the whole array
    QCOMPARE(planes.objectCount(), 1);
    // Redone, the projectors again share their cards.
    QVERIFY(planes.redo());
    QCOMPARE(planes.objectCount(), 1 + 400);
    cards.clear();
    for (int i = 1; i < planes.objectCount(); ++i)
        cards.insert(planes.object(i).image.cacheKey());
    QVERIFY(cards.size() <= 4);
}

void TestProjectorArrays::fullRingColumns()
{
    SceneProbe view;
    view.addCylinderWall(QString(), 4000, 3000, 360.0f, D3D11SceneWidget::CylinderWallSourceCode);
    view.object(0).positionX = 5.0f;
    QVERIFY(view.generateCylinderProjectors(4, 1, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 0.0, 10.0, false,
                                            false, kCode, 520, 260, -1));
    const float expected[] = {-135.0f, -45.0f, 45.0f, 135.0f};
    for (int i = 0; i < 4; ++i) {
        const GuideObject &p = view.object(1 + i);
        // Angle 0 is the middle of the wall, on -z from its axis.
        const float degrees = std::atan2(p.positionX - 5.0f, -p.positionZ) * 180.0f / kPi;
        QVERIFY2(near(degrees, expected[i], 1e-2f), qPrintable(QString::number(degrees)));
        QVERIFY(near(std::hypot(p.positionX - 5.0f, p.positionZ), 4.0f + 3.0f, 1e-3f)); // outside: R + D
        QCOMPARE(p.name, QStringLiteral("Cylinder Wall Projector %1").arg(i + 1));
    }
    expectAxesMeetSurface(view, 0, 1);
    // Captions: a projector beyond the first column shows its overlap.
    QVERIFY(view.object(1).image.cacheKey() != view.object(2).image.cacheKey());
    QCOMPARE(view.object(2).image.cacheKey(), view.object(3).image.cacheKey());

    // The rotation offset turns the whole ring.
    view.object(0).cylinderProjectorRotationOffset = 45.0f;
    QVERIFY(view.generateCylinderProjectors(4, 1, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 0.0, 10.0, false,
                                            false, kCode, 520, 260, 0));
    const GuideObject &turned = view.object(5);
    QVERIFY(near(std::atan2(turned.positionX - 5.0f, -turned.positionZ) * 180.0f / kPi, -90.0f, 1e-2f));
}

void TestProjectorArrays::throwBasisAndVerticalProjection()
{
    SceneProbe view;
    view.addCylinderWall(QString(), 10000, 3000, 90.0f, D3D11SceneWidget::CylinderWallSourceCode);
    // A distance shorter than the sagitta gives the smallest throw ratio.
    QVERIFY(view.generateCylinderProjectors(1, 1, 1920, 1200, 1.0, 1.0, false, false, 0.0, 0.0, 10.0, false, true,
                                            kCode, 520, 260, 0));
    QCOMPARE(view.object(1).throwRatio, 0.1f);

    const int plane = view.append(wallPlane());
    QVERIFY(view.generatePlaneProjectors(2, 1, 1920, 1080, 3000.0, 0.5, true, false, 0.0, 0.0, 10.0, true, true, kCode,
                                         520, 260, plane));
    const GuideObject &p = view.object(view.objectCount() - 1);
    QCOMPARE(p.resolutionWidth, 1080);
    QCOMPARE(p.resolutionHeight, 1920);
    // The lens's ratio spans its own width, which a turned projector puts down the surface;
    // the placed projector measures it across, on its short side.
    QVERIFY(near(p.throwRatio, 0.5f * 1920.0f / 1080.0f, 1e-5f));
    // Ratio alone: the distance follows from the fitted width.
    const float distance = p.positionZ;
    QVERIFY(distance > 0.1f);
    QVERIFY(view.generatePlaneProjectors(2, 1, 1920, 1080, 3000.0, 0.5, true, true, 0.0, 0.0, 10.0, true, true, kCode,
                                         520, 260, plane));
    QVERIFY(near(view.object(view.objectCount() - 1).positionZ, 3.0f, 1e-4f)); // distance and ratio
}

// A 0.5 lens on portrait 1920 x 1200 projectors 3 m from a wall throws 6 m along its own
// width, which stands upright: images 3.75 m wide and 6 m high.
void TestProjectorArrays::portraitImagesFromALensRatio()
{
    SceneProbe view;
    GuideObject wall = wallPlane();
    wall.halfWidth = 5.0f;
    wall.widthMm = 10000;
    wall.halfHeight = 3.0f;
    wall.heightMm = 6000;
    wall.positionY = 3.0f;
    const int plane = view.append(wall);
    QVERIFY(view.generatePlaneProjectors(2, 1, 1920, 1200, 3000.0, 0.5, true, true, 0.0, 0.0, 10.0, true, true, kCode,
                                         520, 260, plane));
    const GuideObject &p = view.object(1);
    QCOMPARE(p.resolutionWidth, 1200);
    QCOMPARE(p.resolutionHeight, 1920);
    QVERIFY2(near(p.throwRatio, 0.8f, 1e-5f), qPrintable(QString::number(p.throwRatio)));
    QVERIFY(near(p.positionZ, 3.0f, 1e-4f));
    // The image's corners on the wall, through the placed projector's own optics.
    const float left = -5.0f, top = 6.0f;
    float u = 0.0f, v = 0.0f;
    QVERIFY(projectorUvAtWorldPoint(p, {left + 3.75f - 1e-3f, top - 6.0f + 1e-3f, 0.0f}, u, v, 100.0f));
    QVERIFY2(near(u, 1.0f, 1e-3f) && near(v, 1.0f, 1e-3f), qPrintable(QStringLiteral("%1 %2").arg(u).arg(v)));
    QVERIFY(projectorUvAtWorldPoint(p, {left + 1e-3f, top - 1e-3f, 0.0f}, u, v, 100.0f));
    QVERIFY(near(u, 0.0f, 1e-3f) && near(v, 0.0f, 1e-3f));

    // The layout the dialog and the guide read gives the same numbers.
    ProjectorArrayRequest request;
    request.columns = 2;
    request.resolutionWidth = 1920;
    request.resolutionHeight = 1200;
    request.verticalProjection = true;
    request.throwDistanceMm = 3000.0;
    request.throwRatio = 0.5;
    request.useThrowRatio = request.useDistanceAndRatio = true;
    const ProjectorArrayLayout layout = planeProjectorArrayLayout(request, 10.0f, 6.0f);
    QVERIFY(near(layout.imageWidth, 3.75f, 1e-4f) && near(layout.imageHeight, 6.0f, 1e-4f));
    QVERIFY(near(layout.throwRatio, 0.8f, 1e-5f));
}

void TestProjectorArrays::singleColumnOrRowOverlapsNothingAcrossIt_data()
{
    QTest::addColumn<bool>("cylinder");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("plane, one projector") << false << 1 << 1;
    QTest::newRow("plane, one column of three") << false << 1 << 3;
    QTest::newRow("plane, one row of three") << false << 3 << 1;
    QTest::newRow("partial cylinder, one column of two") << true << 1 << 2;
    QTest::newRow("closed ring, one projector") << true << 1 << 1;
}

// A single column overlaps nothing across, a single row nothing down: 0 % in the layout, and
// no caption for it on any card.
void TestProjectorArrays::singleColumnOrRowOverlapsNothingAcrossIt()
{
    QFETCH(bool, cylinder);
    QFETCH(int, columns);
    QFETCH(int, rows);
    ProjectorArrayRequest request;
    request.columns = columns;
    request.rows = rows;
    request.resolutionHeight = 1080;
    request.throwRatio = 0.4;
    request.useThrowRatio = true;
    request.minimumOverlap = 20.0;
    SceneProbe view;
    ProjectorArrayLayout layout;
    const bool ring = cylinder && columns == 1 && rows == 1;
    if (cylinder) {
        view.addCylinderWall(QString(), 3000, 6000, ring ? 360.0f : 120.0f, D3D11SceneWidget::CylinderWallSourceCode);
        const GuideObject &wall = view.object(0);
        layout = cylinderProjectorArrayLayout(request, float(wall.widthMm) / 1000.0f, 6.0f, 3.0f, wall.cylinderAngle);
        QVERIFY(view.generateCylinderProjectors(columns, rows, 1920, 1080, 3000.0, 0.4, true, false, 0.0, 0.0, 20.0,
                                                false, true, kCode, 520, 260, 0));
    } else {
        GuideObject wall = wallPlane();
        wall.halfWidth = 5.0f;
        wall.widthMm = 10000;
        wall.halfHeight = 3.0f;
        wall.heightMm = 6000;
        view.append(wall);
        layout = planeProjectorArrayLayout(request, 10.0f, 6.0f);
        QVERIFY(view.generatePlaneProjectors(columns, rows, 1920, 1080, 3000.0, 0.4, true, false, 0.0, 0.0, 20.0,
                                             false, true, kCode, 520, 260, 0));
    }
    QCOMPARE(view.objectCount(), 1 + columns * rows);
    if (columns == 1)
        QCOMPARE(layout.horizontalOverlap, 0.0f);
    if (rows == 1)
        QCOMPARE(layout.verticalOverlap, 0.0f);
    QVERIFY(columns == 1 || layout.horizontalOverlap >= 0.2f - 1e-4f);
    QVERIFY(rows == 1 || layout.verticalOverlap > 0.0f);
    const GuideObject &first = view.object(1);
    const QImage plain = projectorInfoCardImage(first.resolutionWidth, first.resolutionHeight, first.throwRatio,
                                                QColor(), true);
    for (int i = 1; i < view.objectCount(); ++i) {
        const int column = (i - 1) % columns, row = (i - 1) / columns;
        QImage expected = plain;
        paintLensShiftCaption(expected, column > 0, row > 0, layout.horizontalOverlap, layout.verticalOverlap);
        QVERIFY2(view.object(i).image.convertToFormat(QImage::Format_RGBA8888)
                     == expected.convertToFormat(QImage::Format_RGBA8888),
                 qPrintable(view.object(i).name));
    }
}

// With both distance and ratio given the image may be narrower than the one that would
// cover the plane, or wider; the columns then spread from edge to edge as their guide draws
// them, with less overlap or gaps, or with more, running past both edges.
void TestProjectorArrays::imagesSpreadEdgeToEdge_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<float>("spacing");
    QTest::addColumn<float>("overlap");
    // 3 m at ratio 1: images 3 m wide, where 3 columns would need 10 / 2.8 = 3.57 m.
    QTest::newRow("narrow") << 1.0 << 3.5f << 0.0f;
    // At ratio 0.5 images of 6 m, 2 m apart: two thirds of each overlap.
    QTest::newRow("wide") << 0.5 << 2.0f << 2.0f / 3.0f;
}

void TestProjectorArrays::imagesSpreadEdgeToEdge()
{
    QFETCH(double, ratio);
    QFETCH(float, spacing);
    QFETCH(float, overlap);
    SceneProbe view;
    GuideObject wall = wallPlane();
    wall.halfWidth = 5.0f;
    wall.widthMm = 10000;
    const int plane = view.append(wall);
    QVERIFY(view.generatePlaneProjectors(3, 1, 1920, 1200, 3000.0, ratio, true, true, 0.0, 0.0, 10.0, false, true,
                                         kCode, 520, 260, plane));
    QVERIFY(near(view.object(1).throwRatio, float(ratio), 1e-5f));
    const float width = 3.0f / float(ratio);
    QVERIFY(near(view.object(1).positionX, width / 2.0f - 5.0f, 1e-4f));
    QVERIFY(near(view.object(2).positionX - view.object(1).positionX, spacing, 1e-4f));
    QVERIFY(near(view.object(3).positionX - view.object(2).positionX, spacing, 1e-4f));
    QVERIFY(near(view.object(3).positionX, 5.0f - width / 2.0f, 1e-4f));
    ProjectorArrayRequest request;
    request.columns = 3;
    request.resolutionWidth = 1920;
    request.resolutionHeight = 1200;
    request.throwDistanceMm = 3000.0;
    request.throwRatio = ratio;
    request.useThrowRatio = request.useDistanceAndRatio = true;
    const ProjectorArrayLayout layout = planeProjectorArrayLayout(request, 10.0f, 2.0f);
    QVERIFY(near(layout.columnSpacing, spacing, 1e-4f));
    QVERIFY(near(layout.horizontalOverlap, overlap, 1e-4f));
}

void TestProjectorArrays::loneRowTallerThanItsSurfaceIsCentred_data()
{
    QTest::addColumn<bool>("cylinder");
    QTest::addColumn<float>("overhang"); // of the image past each edge, as a fraction of it
    // Portrait images 2.105 m wide, 3.743 m high, on the 2 m high plane.
    QTest::newRow("plane, portrait") << false << float((3.7427 - 2.0) / 2.0 / 3.7427);
    // Two images round a ring of radius 4 m want 13.96 m each, 8.73 m high on its 3 m; the
    // middle of each, 7.06 m from its projector, is 14.7 m of its flat frustum high.
    QTest::newRow("closed ring") << true << float((14.705 - 3.0) / 2.0 / 14.705);
}

// One row of images taller than its surface runs past both of its edges by the same, as its
// guide draws it, however the lens is shifted.
void TestProjectorArrays::loneRowTallerThanItsSurfaceIsCentred()
{
    QFETCH(bool, cylinder);
    QFETCH(float, overhang);
    SceneProbe view;
    if (cylinder) {
        view.addCylinderWall(QString(), 4000, 3000, 360.0f, D3D11SceneWidget::CylinderWallSourceCode);
        // On a curved wall a shifted lens's image climbs with the distance across it: unshifted.
        QVERIFY(view.generateCylinderProjectors(2, 1, 1920, 1200, 3000.0, 0.3, true, false, 0.0, 0.0, 10.0, false,
                                                true, kCode, 520, 260, 0));
    } else {
        view.append(wallPlane());
        QVERIFY(view.generatePlaneProjectors(2, 1, 1920, 1080, 3000.0, 1.0, true, false, 0.0, 30.0, 10.0, true, true,
                                             kCode, 520, 260, 0));
    }
    const Matrix4x4 model = modelMatrix(view.object(0));
    const float top = transformPoint({0.0f, view.object(0).halfHeight, 0.0f}, model).y;
    const float bottom = transformPoint({0.0f, -view.object(0).halfHeight, 0.0f}, model).y;
    for (int i = 1; i < view.objectCount(); ++i) {
        const GuideObject &p = view.object(i);
        // The surface straight ahead of the projector, at its top and bottom edges.
        Vector3 ahead{p.positionX, 0.0f, 0.0f};
        if (cylinder) {
            float t = 0.0f;
            QVERIFY(view.intersectRayWithObject(position(p), lensAxis(p), view.object(0), t, ahead));
        }
        float u = 0.0f, vTop = 0.0f, vBottom = 0.0f;
        QVERIFY(projectorUvAtWorldPoint(p, {ahead.x, top, ahead.z}, u, vTop, 100.0f));
        QVERIFY(projectorUvAtWorldPoint(p, {ahead.x, bottom, ahead.z}, u, vBottom, 100.0f));
        QVERIFY2(near(vTop, overhang, 1e-3f) && near(vBottom, 1.0f - overhang, 1e-3f),
                 qPrintable(QStringLiteral("%1 %2").arg(vTop).arg(vBottom)));
    }
}

void TestProjectorArrays::floorPlaneBackStaysAbove()
{
    SceneProbe view;
    GuideObject floor = wallPlane();
    floor.positionY = 0.0f;
    floor.rotationX = -kPi / 2.0f;
    const int plane = view.append(floor);
    const Vector3 normal = normalizedVector(transformVector({0.0f, 0.0f, 1.0f}, modelMatrix(floor)));
    QVERIFY(std::fabs(normal.y) > 0.99f);
    QVERIFY(planeArray(view, 2, 2, plane, false));
    for (int i = 1; i < view.objectCount(); ++i)
        QVERIFY(view.object(i).positionY > 1.0f);
    expectAxesMeetSurface(view, plane, 1);

    // A wall's back is behind it.
    SceneProbe walls;
    const int wall = walls.append(wallPlane());
    QVERIFY(planeArray(walls, 2, 1, wall, false));
    QVERIFY(walls.object(1).positionZ < -1.0f);
    expectAxesMeetSurface(walls, wall, 1);
}

void TestProjectorArrays::namesSelectionAndUndo()
{
    SceneProbe view;
    view.append(scene_test::plane(QStringLiteral("Other"), 5.0f));
    const int plane = view.append(wallPlane());
    view.setSelection({0, plane}, plane);
    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    sceneChanges = 0; // the setter calls it once at once

    QVERIFY(planeArray(view, 2, 1, plane));
    QVERIFY(planeArray(view, 2, 1, plane)); // a rerun repeats the names
    QCOMPARE(view.objectCount(), 6);
    QCOMPARE(view.object(2).name, QStringLiteral("Plane Projector 1"));
    QCOMPARE(view.object(3).name, QStringLiteral("Plane Projector 2"));
    QCOMPARE(view.object(4).name, QStringLiteral("Plane Projector 1"));
    QCOMPARE(view.current(), plane);
    QCOMPARE(view.storedSelection(), (std::vector<int>{0, plane}));
    QCOMPARE(sceneChanges, 2);
    QCOMPARE(view.undoCount(), 2);

    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 4);
    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 2);
    QCOMPARE(view.current(), plane);
}

void TestProjectorArrays::cardsSurviveUndoAndRedo_data()
{
    QTest::addColumn<bool>("cylinder");
    QTest::newRow("plane 3 x 2") << false;
    QTest::newRow("cylinder ring 4 x 2") << true;
}

// Undo and redo give each projector of an array back the card it had, lens-shift captions
// included, and the projectors still share those few cards.
void TestProjectorArrays::cardsSurviveUndoAndRedo()
{
    QFETCH(bool, cylinder);
    SceneProbe view;
    int surface = 0;
    if (cylinder)
        view.addCylinderWall(QStringLiteral("Ring"), 6000, 3000, 360.0f, D3D11SceneWidget::CylinderWallSourceCode);
    else
        surface = view.append(wallPlane());
    const auto makeArray = [&] {
        return cylinder ? view.generateCylinderProjectors(4, 2, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 0.0, 10.0,
                                                          false, true, kCode, 520, 260, surface)
                        : planeArray(view, 3, 2, surface);
    };
    QVERIFY(makeArray());
    const int first = view.objectCount() - 1;
    std::vector<QImage> before;
    for (int i = 1; i <= first; ++i)
        before.push_back(view.object(i).image.convertToFormat(QImage::Format_RGBA8888));
    // The captions make the cards of one row differ, and those of the rows below.
    const int columns = cylinder ? 4 : 3;
    QVERIFY(before[0] != before[1]);
    QVERIFY(before[0] != before[size_t(columns)]);
    QVERIFY(before[1] != before[size_t(columns) + 1]);

    const auto expectCards = [&](const char *step) {
        QVERIFY2(view.objectCount() >= 1 + first, step);
        QSet<qint64> shared;
        for (int i = 1; i <= first; ++i) {
            const QImage &card = view.object(i).image;
            QVERIFY2(card.convertToFormat(QImage::Format_RGBA8888) == before[size_t(i - 1)],
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step), view.object(i).name)));
            shared.insert(card.cacheKey());
        }
        QVERIFY2(shared.size() <= 4, step);
    };
    // Undoing a second array restores the first from the snapshot.
    QVERIFY(makeArray());
    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 1 + first);
    expectCards("undo");
    QVERIFY(view.redo());
    QCOMPARE(view.objectCount(), 1 + 2 * first);
    expectCards("redo");
    // Redoing the first array itself, from a scene without it.
    QVERIFY(view.undo());
    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 1);
    QVERIFY(view.redo());
    expectCards("redo of the array");
}

void TestProjectorArrays::guideImageArray()
{
    SceneProbe view;
    GuideObject guide = wallPlane(QStringLiteral("Stage"));
    guide.kind = 0;
    guide.sourceCode = 3;
    guide.rotationY = 0.3f;
    view.selectObject(view.append(guide));
    QVERIFY(view.generateProjectorsForGuide(2, 1, 1920, 1200, 1.0, false, true, 4000.0, 2.0, kCode, 520, 260));
    QVERIFY(view.generateProjectorsForGuide(2, 1, 1920, 1200, 1.0, false, true, 4000.0, 2.0, kCode, 520, 260));
    QCOMPARE(view.objectCount(), 5);
    QCOMPARE(view.object(1).name, QStringLiteral("Stage Projector 1"));
    QCOMPARE(view.object(3).name, QStringLiteral("Stage Projector 1 2"));
    QCOMPARE(view.object(4).name, QStringLiteral("Stage Projector 2 2"));
    const GuideObject &p = view.object(1);
    QCOMPARE(p.lensShiftY, 0.0f);
    QCOMPARE(p.throwRatio, 2.0f);
    QCOMPARE(p.linkedSurfaceIndex, -1);
    QCOMPARE(p.rotationY, 0.3f);
    // 4 m at ratio 2 throws a 2 m wide image; the two images span the 4 m plane.
    const Vector3 local = worldToObjectLocal(position(p), view.object(0));
    QVERIFY(near(local.x, -1.0f, 1e-4f));
    QVERIFY(near(local.z * view.object(0).scaleZ, 4.0f, 1e-3f));
    QCOMPARE(view.undoCount(), 2);

    // Off the floor each projector stands half an image above its row and its lens throws the
    // image down by that half: the one 2 m wide, 1.25 m high image is centred on the plane.
    SceneProbe wall;
    GuideObject upright = wallPlane(QStringLiteral("Wall"));
    upright.kind = 0;
    upright.sourceCode = 3;
    wall.selectObject(wall.append(upright));
    QVERIFY(wall.generateProjectorsForGuide(1, 1, 1920, 1200, 1.0, false, false, 4000.0, 2.0, kCode, 520, 260));
    const GuideObject &hung = wall.object(1);
    QCOMPARE(hung.lensShiftY, 50.0f);
    QVERIFY(near(hung.positionY, 1.0f + 0.625f, 1e-4f));
    float u = 0.0f, v = 0.0f;
    QVERIFY(projectorUvAtWorldPoint(hung, {0.0f, 1.0f, 0.0f}, u, v, 100.0f));
    QVERIFY2(near(u, 0.5f, 1e-4f) && near(v, 0.5f, 1e-4f), qPrintable(QStringLiteral("%1 %2").arg(u).arg(v)));

    // A plane that shows no guide is not a guide image.
    view.object(0).sourceCode = -1;
    QVERIFY(!view.generateProjectorsForGuide(1, 1, 1920, 1200, 1.0, false, true, 4000.0, 2.0, kCode, 520, 260));
    QCOMPARE(view.undoCount(), 2);
}

void TestProjectorArrays::wrongSurfaces()
{
    SceneProbe view;
    const int plane = view.append(wallPlane());
    view.selectObject(plane);
    QVERIFY(!view.generateCylinderProjectors(2, 1, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 0.0, 10.0, false, true,
                                             kCode, 520, 260, plane));
    QVERIFY(!view.generateProjectorsForGuide(2, 1, 1920, 1200, 1.0, false, true, 3000.0, 1.0, kCode, 520, 260));
    QVERIFY(!planeArray(view, 2, 1, 7));
    view.setShowObjects(false);
    QVERIFY(!planeArray(view, 2, 1, plane));
    QCOMPARE(view.objectCount(), 1);
    QCOMPARE(view.undoCount(), 0);
}

// The array is built aside: when its cards cannot be allocated the scene and the undo
// stack stay as they were and one message says why.
void TestProjectorArrays::arrayBeyondMemoryChangesNothing()
{
    SceneProbe view;
    const int plane = view.append(wallPlane());
    view.addBox(QString(), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    view.selectObject(plane);
    QVERIFY(planeArray(view, 1, 1, plane)); // fonts and painters are ready before the limit
    const int objects = view.objectCount();
    const int steps = view.undoCount();

    rlimit original{};
    QVERIFY(getrlimit(RLIMIT_AS, &original) == 0);
    const qint64 used = addressSpaceBytes();
    QVERIFY(used > 0);
    rlimit tight = original;
    // Room for the projector records, not for one 1920 x 1200 card.
    tight.rlim_cur = rlim_t(used + 6 * 1024 * 1024);
    if (original.rlim_max != RLIM_INFINITY && tight.rlim_cur > original.rlim_max)
        QSKIP("the address space limit is already tighter");
    QString error;
    // One message, and no painting on cards that do not exist. Where the allocation fails
    // depends on the address space left, so Qt's own note of a failed image copy may come too.
    QTest::ignoreMessage(QtWarningMsg, "Not enough memory for 400 projectors.");
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!QImage: out of memory, returning null image$)")));
    QVERIFY(setrlimit(RLIMIT_AS, &tight) == 0);
    const bool added = view.generatePlaneProjectors(20, 20, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 50.0, 10.0,
                                                    false, true, kCode, 520, 260, plane, &error);
    setrlimit(RLIMIT_AS, &original);

    QVERIFY(!added);
    QCOMPARE(error, QStringLiteral("Not enough memory for 400 projectors."));
    QCOMPARE(view.objectCount(), objects);
    QCOMPARE(view.undoCount(), steps);
    QCOMPARE(view.current(), plane);
    // The steps before it still undo.
    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), objects - 1);
}

QTEST_MAIN(TestProjectorArrays)
#include "tst_projector_arrays.moc"
