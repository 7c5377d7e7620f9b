// The dimension overlays: what each object kind measures, collected through the export
// sinks; which objects take part; the dimension line's shape and the edge choice; and
// real frames read back, where lines and labels lie over the objects in front of them.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/render/DimensionOverlays.h"
#include "tests/scene/scene_render_probe.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

// Passed as the first matrix of renderDistanceMeasure, ahead of the frame's own matrix. The checks
// on those calls then read the line vertices in the measure's own coordinates, for instance x =
// -0.75 to 0.75 for a 1.5 m tape.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kPi = std::numbers::pi_v<float>;

// One call of the label sink, with its arguments in the order in which collect() braces them
// together. The anchor is a world position; checks that need the object's own axes convert it with
// local().
struct CollectedLabel {
    QString text;
    bool vertical = false;
    Vector3 anchor;
    float height = 0.0f;
    bool tint = false;
};

// What one overlay run sent to the sinks. The lines are a flat list of end points in which
// vertices 2k and 2k + 1 form segment k, so the order of arrival matters: several checks address
// segments and labels by index.
struct Collected {
    std::vector<ColorVertex> lines;
    std::vector<float> opacities;
    std::vector<CollectedLabel> labels;
    // Keeps the order of emission, so comparing the result with an expected list tests the
    // sequence of the labels and any repeated ones, not just which texts occur.
    QStringList texts() const
    {
        QStringList out;
        for (const CollectedLabel &label : labels)
            out << label.text;
        return out;
    }
    // Tells faint segments from full ones by the alpha of their first vertex. Writing the bound as
    // i + 1 < size keeps an empty list from wrapping the unsigned size around, and leaves out a
    // last vertex without a partner.
    int segmentsWithAlpha(float alpha) const
    {
        int n = 0;
        for (size_t i = 0; i + 1 < lines.size(); i += 2)
            n += std::fabs(lines[i].a - alpha) < 1e-6f ? 1 : 0;
        return n;
    }
    // Compares axis by axis with a tolerance of 1e-4, because the expected points pass through a
    // model matrix and pick up rounding on the way.
    bool hasVertexAt(const Vector3 &p) const
    {
        for (const ColorVertex &v : lines)
            if (std::fabs(v.x - p.x) < 1e-4f && std::fabs(v.y - p.y) < 1e-4f && std::fabs(v.z - p.z) < 1e-4f)
                return true;
        return false;
    }
};

// Opens up the parts of the widget that these tests need: the sinks, the projector target pairs,
// the grey render pass and the matrix handed to the overlays. The constructors are inherited
// unchanged.
class OverlayProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    // Hands out the widget's own list, so a test can write it directly. Each pair is the index of
    // a projector followed by that of a surface: {2, 1} means that object 2 lights object 1.
    std::vector<std::pair<int, int>> &targetPairs() { return projectorTargetPairs; }

    // Installs both sinks, runs the overlay synchronously and returns what arrived. Each call
    // starts with an empty result, so a test may collect repeatedly while it changes the scene in
    // between.
    Collected collect(const std::function<void(OverlayProbe &)> &overlay)
    {
        Collected out;
        // The vertices of successive batches are joined, but the opacity is stored once per call.
        // A check for exactly one opacity therefore also proves that the lines came in a single
        // batch.
        exportLineSink = [&](const std::vector<ColorVertex> &lines, float opacity) {
            out.lines.insert(out.lines.end(), lines.begin(), lines.end());
            out.opacities.push_back(opacity);
        };
        exportLabelSink = [&](const QString &text, bool vertical, const Vector3 &anchor, float height, bool tint) {
            out.labels.push_back({text, vertical, anchor, height, tint});
        };
        overlay(*this);
        // Both lambdas hold a reference to the local result. They have to be removed before it
        // goes out of scope, or a later frame would write through a dangling reference.
        exportLineSink = nullptr;
        exportLabelSink = nullptr;
        return out;
    }
    // The frame's target cleared to mid grey, so that dark label outlines show.
    void beginGreyPass()
    {
        beginPass();
        // Comes after beginPass so that the grey is what the label is drawn on. A channel of 0.5
        // reads back as about 128, the value against which the atlas test looks for ink.
        d3dContext.clearRenderTargetView(backBufferView, {0.5f, 0.5f, 0.5f, 1.0f});
    }
    // The frame's matrix, as the overlays get it.
    Matrix4x4 frameMatrix() const { return viewProjectionMatrix(); }
};

using Overlay = void (D3D11SceneWidget::*)(const float[16]);

// Overlays take the matrix as a pointer to 16 floats. The local copy keeps that memory alive until
// the overlay returns, so nothing may hold on to the pointer beyond the call.
void runOverlay(OverlayProbe &view, Overlay overlay)
{
    const Matrix4x4 vp = view.frameMatrix();
    (view.*overlay)(&vp.m[0][0]);
}

// Places a perspective camera by its angles and focus distance. The distance decides how large a
// pixel is in the world, and with it whether a pixel-based gap or its fixed limit applies; rows
// choose it for that purpose.
void lookFromFront(D3D11SceneWidget &view, float distance, float pitch = 0.25f, float yaw = 0.35f)
{
    D3D11SceneWidget::CameraState state;
    state.viewMode = D3D11SceneWidget::Perspective;
    state.rotationX = pitch;
    state.rotationY = yaw;
    state.focusDistance = distance;
    view.setCameraState(state);
}

// How many pixels of a real frame match.
int framePixels(D3D11SceneWidget &view, const std::function<bool(QRgb)> &match)
{
    // Starts as a null image with height 0, so the count is 0 if render leaves it unfilled. The
    // callers that expect no matching pixel therefore also demand a positive count from a second
    // frame. Each call renders anew.
    QImage frame;
    view.render(false, &frame, false, false);
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            n += match(frame.pixel(x, y)) ? 1 : 0;
    return n;
}

// Brings a world point into the object's own axes. Checks can then use plain half sizes, such as y
// = 1.5 for the top edge of a 3 m high object, whatever the object's pose is.
Vector3 local(const GuideObject &object, const Vector3 &world)
{
    return worldToObjectLocal(world, object);
}

GuideObject plainPlane(float halfWidth, float halfHeight, float z)
{
    GuideObject plane = scene_test::plane(QStringLiteral("Wall"), 0.0f, halfWidth);
    plane.halfHeight = halfHeight;
    plane.heightMm = int(std::lround(halfHeight * 2000.0f));
    plane.positionZ = z;
    plane.textureVisible = false; // a plain surface: no picture to wait for
    return plane;
}

// The two mesh vertices are opposite corners of the drawing, both at z = 0, so the depth is
// carried by halfDepth alone. The rows swap width and depth to show which labels depend on their
// ratio.
GuideObject dxfDrawing(float halfWidth, float halfHeight, float halfDepth)
{
    GuideObject dxf = scene_test::ofKind(7, QStringLiteral("Drawing"));
    dxf.halfWidth = halfWidth;
    dxf.halfHeight = halfHeight;
    dxf.halfDepth = halfDepth;
    dxf.meshColorVertices = {{-halfWidth, -halfHeight, 0, 1, 1, 1, 1}, {halfWidth, halfHeight, 0, 1, 1, 1, 1}};
    return dxf;
}

// Two anchors 2 m apart on the ground. The extrusion is in millimetres and is multiplied by the
// scale: 2000 with 1.5 gives the label H 3000mm, while an extrusion of 0 gives no height label.
GuideObject straightCurve(float extrudeMm, float scaleY)
{
    GuideObject curve = scene_test::ofKind(8, QStringLiteral("Curve"));
    D3D11SceneWidget::CurvePoint a, b;
    // Handles that coincide with their anchor leave the curve without a bend, which is why its
    // length label C shows the same 2000 mm as its width.
    a.anchor = a.inHandle = a.outHandle = {-1.0f, 0.0f, 0.0f};
    b.anchor = b.inHandle = b.outHandle = {1.0f, 0.0f, 0.0f};
    curve.curvePoints = {a, b};
    curve.curveExtrude = extrudeMm;
    curve.scaleY = scaleY;
    return curve;
}

// The horseshoe outline's length: both straight side walls, the back wall and two corners
// of 16 chords each.
float horseshoeWallLength(float w, float d, float r)
{
    // w and d are half sizes. For 3, 2 and 0.8 the side walls give 2 * 3.2 = 6.4, the back wall
    // 4.4 and the corners about 2.512, together 13.312 m. A quarter turn split into 16 chords
    // spans pi / 32 per chord, hence the sine of pi / 64.
    return 2.0f * (d - (r - d)) + 2.0f * (w - r) + 2.0f * 32.0f * r * std::sin(kPi / 64.0f);
}

// A 6 x 3 x 4 m horseshoe with corner radius 0.8 m.
std::function<void(OverlayProbe &)> horseshoe(bool floor)
{
    // The flag is captured by value because the lambda is stored in a static table and runs long
    // after this function has returned. It addresses object 0, so it needs a scene that is still
    // empty.
    return [floor](OverlayProbe &v) {
        v.addHorseshoe(QString(), 6000, 3000, 4000, 800, D3D11SceneWidget::HorseshoeSourceCode, 0, 0, 0, 36);
        v.object(0).horseshoeFloor = floor;
    };
}

// The order is relied on elsewhere: index 3 is the radius and the last entry the wall length. The
// arc is the sum of its chords, 48 * 0.8 * sin(pi / 96) = 1.2564 m, so the label reads 1256mm,
// where the exact quarter circle of 1.2566 m would round to 1257.
QStringList horseshoeLabels()
{
    // The corner's arc of 24 chords; the wall along the whole U.
    return {"W 6000mm", "H 3000mm", "D 4000mm", "R 800mm",
            QStringLiteral("ARC %1mm").arg(std::lround(48.0f * 0.8f * std::sin(kPi / 96.0f) * 1000.0f)),
            QStringLiteral("C %1mm").arg(std::lround(horseshoeWallLength(3.0f, 2.0f, 0.8f) * 1000.0f))};
}

// One table row, run by runKindCase: setup fills the scene, overlay runs while the sinks are
// installed, and labels must match in order. An empty check is skipped, so a row may stop at its
// labels and faint segments.
struct KindCase {
    const char *name;
    std::function<void(OverlayProbe &)> setup;
    std::function<void(OverlayProbe &)> overlay;
    QStringList labels;
    int faintSegments = -1; // -1: not checked
    std::function<void(OverlayProbe &, const Collected &)> check;
};

// Defers the whole run. The matrix has to be read when the row executes, because the view does not
// exist while the table is built and a row's setup may still move the camera.
std::function<void(OverlayProbe &)> frameOverlay(Overlay overlay)
{
    return [overlay](OverlayProbe &view) { runOverlay(view, overlay); };
}

const std::vector<KindCase> &kindCases()
{
    using W = D3D11SceneWidget;
    // The expected texts carry rules of their own. A box thin in x labels its 2 m depth as W. The
    // circle plane's C is the sum of 120 chords, 480 * sin(pi / 120) = 12.565 m, whereas the
    // cylinder's C is the exact 2 pi r: 25133 mm, although its arc is drawn with 72 segments.
    static const std::vector<KindCase> cases{
        {"box 4 x 3 x 2 m", [](OverlayProbe &v) { v.addBox(QString(), 4000, 3000, 2000, W::BoxSourceCode); },
         frameOverlay(&W::renderMeshDimensions), {"W 4000mm", "H 3000mm", "D 2000mm"}, 12,
         [](OverlayProbe &, const Collected &c) {
             // Bounding box (12), three extension pairs and three full dimension lines.
             QCOMPARE(int(c.lines.size()), 2 * (12 + 3 * 2 + 3 * 7));
             // All of the box's lines arrive in one batch at full opacity. The faint look of the
             // bounding box comes from the vertex alpha instead.
             QCOMPARE(c.opacities, std::vector<float>{1.0f});
             for (const CollectedLabel &label : c.labels) {
                 QVERIFY(!label.vertical && !label.tint);
                 QCOMPARE(label.height, 0.48f);
             }
         }},
        {"box 4 mm thin in y", [](OverlayProbe &v) { v.addBox(QString(), 4000, 4, 2000, W::BoxSourceCode); },
         frameOverlay(&W::renderMeshDimensions), {"W 4000mm", "H 4mm"}, 12, {}},
        {"box 4 mm thin in x", [](OverlayProbe &v) { v.addBox(QString(), 4, 3000, 2000, W::BoxSourceCode); },
         frameOverlay(&W::renderMeshDimensions), {"H 3000mm", "W 2000mm"}, 12, {}},
        {"circle plane of 2 m",
         [](OverlayProbe &v) { v.addCirclePlane(QString(), 2000, W::CirclePlaneSourceCode, 0, 48, 32, 0, 0, 360); },
         frameOverlay(&W::renderMeshDimensions), {"C 12565mm", "W 2000mm"}, 0,
         [](OverlayProbe &, const Collected &c) {
             // Two extension lines and 120 rim segments, then the ring width's two and seven.
             QCOMPARE(int(c.lines.size()), 2 * (2 + 120 + 2 + 7));
         }},
        {"circle plane with a 0.5 m hole",
         [](OverlayProbe &v) { v.addCirclePlane(QString(), 2000, W::CirclePlaneSourceCode, 0, 48, 32, 0, 500, 360); },
         frameOverlay(&W::renderMeshDimensions), {"C 12565mm", "W 1500mm"}, 0, {}},
        {"L shape with corner radius 0",
         [](OverlayProbe &v) { v.addLShape(QString(), 4000, 3000, 4000, 0, W::LShapeSourceCode, 0, 0, 0, 36); },
         frameOverlay(&W::renderMeshDimensions), {"W 4000mm", "H 3000mm", "D 4000mm", "C 8000mm"}, 12,
         [](OverlayProbe &v, const Collected &c) {
             // The outline runs (-w, d), (-w, -d), (w, -d) along the top edge.
             const Matrix4x4 model = modelMatrix(v.object(0));
             // The half sizes are 2, 1.5 and 2, so each of the two runs is 4 m long and together
             // they make the label C 8000mm. Mesh lines are collected in world coordinates, so the
             // local corners go through the model matrix before the search.
             for (const Vector3 &p : {Vector3{-2, 1.5f, 2}, Vector3{-2, 1.5f, -2}, Vector3{2, 1.5f, -2}})
                 QVERIFY(c.hasVertexAt(transformPoint(p, model)));
         }},
        {"horseshoe without floor", horseshoe(false), frameOverlay(&W::renderMeshDimensions), horseshoeLabels(),
         12 + 48,
         [](OverlayProbe &v, const Collected &c) {
             // Measured along the top edge, moved up or down from it.
             const float off = std::fabs(local(v.object(0), c.labels.back().anchor).y - 1.5f);
             // The lower bound proves that the label left the edge at all, the upper one that it
             // stayed near it. The absolute value accepts either direction, as the side may depend
             // on the camera.
             QVERIFY2(off > 1e-3f && off < 1.0f, QByteArray::number(off));
         }},
        {"horseshoe with floor", horseshoe(true), frameOverlay(&W::renderMeshDimensions), horseshoeLabels(), 12 + 48,
         [](OverlayProbe &v, const Collected &c) {
             // Along the bottom edge, moved horizontally.
             const Vector3 anchor = local(v.object(0), c.labels.back().anchor);
             // The local bottom edge lies at y = -1.5, so the sum vanishes only if the label was
             // not moved vertically.
             QVERIFY2(std::fabs(anchor.y + 1.5f) < 1e-3f, QByteArray::number(anchor.y));
         }},
        {"DXF wider than deep", [](OverlayProbe &v) { v.append(dxfDrawing(1.0f, 0.5f, 0.2f)); },
         frameOverlay(&W::renderMeshDimensions), {"W 2000mm", "H 1000mm"}, 12, {}},
        {"DXF deeper than wide", [](OverlayProbe &v) { v.append(dxfDrawing(0.2f, 0.5f, 1.0f)); },
         frameOverlay(&W::renderMeshDimensions), {"H 1000mm"}, 12, {}},
        {"cylinder wall of 360 degrees and 4 m radius",
         [](OverlayProbe &v) { v.addCylinderWall(QString(), 4000, 3000, 360.0f, W::CylinderWallSourceCode); },
         frameOverlay(&W::renderCylinderDimensions),
         {"H 3000mm", "R 4000mm", QStringLiteral("C %1mm").arg(std::lround(2.0 * kPi * 4000.0))}, 0,
         [](OverlayProbe &, const Collected &c) {
             // Height: 2 + 7, radius: 7, arc: 72 segments, 2 extension lines and 2 ticks.
             QCOMPARE(int(c.lines.size()), 2 * (2 + 7 + 7 + 72 + 2 + 2));
         }},
        {"person of 1750 mm", [](OverlayProbe &v) { v.addPerson(QString(), 500, 1750, W::PersonSourceCode); },
         frameOverlay(&W::renderPersonDimensions), {"H 1750mm"}, 0, {}},
        {"plane 0 mm wide",
         [](OverlayProbe &v) {
             GuideObject plane = plainPlane(1.0f, 0.5f, 0.0f);
             // Only the millimetres are zeroed while the half width stays 1 m. The width label
             // becomes empty, yet its line is still drawn: two dimension lines of 7 segments with
             // 2 vertices each make the 28 expected vertices.
             plane.widthMm = 0;
             v.append(plane);
         },
         frameOverlay(&W::renderPlaneDimensions), {"", "1000mm"}, 0,
         [](OverlayProbe &, const Collected &c) { QCOMPARE(int(c.lines.size()), 2 * 2 * 7); }},
        {"straight curve on the ground", [](OverlayProbe &v) { v.append(straightCurve(0.0f, 1.0f)); },
         frameOverlay(&W::renderCurveDimensions), {"W 2000mm", "C 2000mm"}, 0, {}},
        {"curve wall 2 m high scaled 1.5 in y", [](OverlayProbe &v) { v.append(straightCurve(2000.0f, 1.5f)); },
         frameOverlay(&W::renderCurveDimensions), {"W 2000mm", "H 3000mm", "C 2000mm"}, 0, {}},
        {"distance measure of 1.5 m",
         [](OverlayProbe &v) { v.addDistanceMeasure(QString(), 1500, W::DistanceMeasureSourceCode); },
         [](OverlayProbe &v) {
             // renderDistanceMeasure draws a single object and has another signature than the
             // overlays, so it cannot go through frameOverlay and fetches the frame's matrix
             // itself.
             const Matrix4x4 vp = v.frameMatrix();
             v.renderDistanceMeasure(v.object(0), kIdentity, &vp.m[0][0], true);
         },
         {"D 1500mm"}, 0,
         [](OverlayProbe &v, const Collected &c) {
             // The tape and its crosses in local coordinates, yellow.
             QCOMPARE(int(c.lines.size()), 14);
             // The tape is centred on its origin, so 1500 mm run from -0.75 to 0.75. It is segment
             // 0; the remaining six segments are the arms of the two crosses.
             QCOMPARE(c.lines[0].x, -0.75f);
             QCOMPARE(c.lines[1].x, 0.75f);
             QVERIFY(std::fabs(c.lines[0].g - 0.86f) < 1e-6f && std::fabs(c.lines[0].b - 0.18f) < 1e-6f);
             // Above the middle along the measure's own up axis.
             const Vector3 anchor = local(v.object(0), c.labels[0].anchor);
             // The anchor is compared in the measure's own axes, so the label has to lie above the
             // tape's middle there, whatever the measure's rotation in the world.
             QVERIFY(anchor.y > 0.0f && std::fabs(anchor.x) < 1e-4f);
         }},
        {"projector 2.4 m high lighting two walls",
         [](OverlayProbe &v) {
             v.append(plainPlane(4.0f, 4.0f, -3.0f));
             v.append(plainPlane(40.0f, 40.0f, -5.0f));
             GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
             projector.positionY = 2.4f;
             v.append(projector);
             // The projector was appended third and so has index 2. Both walls get a distance, the
             // nearer one not hiding the farther, but the lens height appears once, after the
             // first distance, although there are two pairs.
             v.targetPairs() = {{2, 0}, {2, 1}};
         },
         frameOverlay(&W::renderProjectorDistanceDimensions), {"D 3000mm", "H 2400mm", "D 5000mm"}, 0,
         [](OverlayProbe &, const Collected &c) {
             for (const CollectedLabel &label : c.labels)
                 QVERIFY(label.tint);
             // Distance lines are pure green. QCOMPARE compares floats relative to their size,
             // which leaves no slack at 0, so the red channel has to be exactly zero.
             QCOMPARE(c.lines[0].g, 1.0f);
             QCOMPARE(c.lines[0].r, 0.0f);
         }},
        {"projector seen through",
         [](OverlayProbe &v) {
             v.append(plainPlane(4.0f, 4.0f, -3.0f));
             GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
             projector.positionY = 2.4f;
             v.append(projector);
             // The pair is still set after entering the view, so the projector does have a wall to
             // measure. The empty result then comes from looking through that projector and not
             // from a lack of targets.
             QVERIFY(v.enterProjectorView(1));
             v.targetPairs() = {{1, 0}};
         },
         frameOverlay(&W::renderProjectorDistanceDimensions), {}, 0,
         [](OverlayProbe &, const Collected &c) { QVERIFY(c.lines.empty()); }},
    };
    return cases;
}


// Works on a fresh view, since the checks address object 0 and fixed label indices. A failing
// QCOMPARE returns from this function only, which suffices because the test functions do nothing
// after it.
void runKindCase(OverlayProbe &view, const KindCase &c)
{
    c.setup(view);
    const Collected collected = view.collect(c.overlay);
    // Comes before the row's own check, which may then index the labels without testing their
    // number: a wrong count has already ended the run here.
    QCOMPARE(collected.texts(), c.labels);
    if (c.faintSegments >= 0)
        QCOMPARE(collected.segmentsWithAlpha(0.42f), c.faintSegments);
    // A line list needs whole pairs. A stray vertex would shift the start of the following
    // segments and make every index-based check read the wrong ends.
    QCOMPARE(int(collected.lines.size()) % 2, 0);
    if (c.check)
        c.check(view, collected);
}

Vector3 midpoint(const Vector3 &a, const Vector3 &b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f};
}

float distanceBetween(const Vector3 &a, const Vector3 &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Uses the straight distance between the points, so the tolerance is the radius of a sphere,
// unlike hasVertexAt, which allows its tolerance on each axis separately.
bool sameAs(const Vector3 &a, const Vector3 &b, float tolerance = 1e-4f)
{
    return distanceBetween(a, b) <= tolerance;
}

QByteArray describePoint(const Vector3 &p)
{
    return QByteArray::number(p.x) + ", " + QByteArray::number(p.y) + ", " + QByteArray::number(p.z);
}

// The length of the segment that starts at vertex i.
float segmentLength(const Collected &c, size_t i)
{
    // i counts vertices, not segments: segment k starts at 2k, and an odd i would measure the jump
    // from one segment's end to the next one's start. i + 1 has to lie within the list.
    const ColorVertex &a = c.lines[i], &b = c.lines[i + 1];
    return distanceBetween({a.x, a.y, a.z}, {b.x, b.y, b.z});
}

// A curve through the given ground points, with sharp corners.
std::function<void(OverlayProbe &)> groundCurve(std::vector<Vector3> points, float cameraDistance)
{
    // The points are copied into the lambda because the table row outlives the argument. The
    // camera is placed at the end of the setup, replacing the one from init(), and so before the
    // overlay's matrix is taken.
    return [points, cameraDistance](OverlayProbe &v) {
        GuideObject curve = scene_test::ofKind(8, QStringLiteral("Curve"));
        for (const Vector3 &p : points) {
            D3D11SceneWidget::CurvePoint point;
            point.anchor = point.inHandle = point.outHandle = p;
            curve.curvePoints.push_back(point);
        }
        curve.curveExtrude = 0.0f;
        v.append(curve);
        lookFromFront(v, cameraDistance);
    };
}

// The width line of a curve stands one gap off its edge: 24 pixels, at least 0.08.
void checkCurveGap(OverlayProbe &v, const Collected &c, int regime)
{
    // The size of a pixel is taken at the curve's origin, which is the middle of the symmetric
    // test curves. Segment 0 is an extension line from the curve's edge to its width line, so its
    // length is the gap itself.
    const float pixels = v.worldSizeOfPixels(transformPoint({0.0f, 0.0f, 0.0f}, modelMatrix(v.object(0))), 24.0f);
    // A regime of -1 means that the fixed minimum of 0.08 applies, 0 that the pixel size does.
    // Without this line a changed camera could move both rows onto the same side of the maximum
    // and they would still pass.
    QCOMPARE(regime, pixels < 0.08f ? -1 : 0); // the row reaches its case
    QVERIFY2(scene_test::near(segmentLength(c, 0), std::max(pixels, 0.08f), 1e-5f),
             QByteArray::number(segmentLength(c, 0)));
}

// The plane's width line stands m = max(22 pixels, 0.2268) beyond its edge, its label 30
// pixels beyond the line.
void checkPlaneGap(OverlayProbe &v, const Collected &c, int regime)
{
    const GuideObject &plane = v.object(0);
    const Matrix4x4 pose = objectPoseMatrix(plane);
    const float a = plane.halfHeight;
    // Measured at the middle of the upper edge, 0.03 in front of the plane, where the dimension
    // lines lie. In a perspective view the world size of a pixel grows with the distance from the
    // camera, so the reference point matters.
    const float pixels = v.worldSizeOfPixels(transformPoint({0.0f, a, 0.03f}, pose), 22.0f);
    QCOMPARE(regime, pixels < 0.2268f ? -1 : 0);
    const float m = std::max(pixels, 0.2268f);
    const Vector3 anchor = local(plane, c.labels[0].anchor);
    // The overlay may choose the upper or the lower edge depending on the view. The sign of the
    // label's y tells which one it took, and the expected position is built on that side.
    const float side = anchor.y > 0.0f ? 1.0f : -1.0f;
    const Vector3 q = transformPoint({0.0f, side * (a + m), 0.03f}, pose);
    // The second step is measured at the line and not at the edge, because the pixel size differs
    // there. With a half height of 0.5 and the minimum gap the line stands at 0.7268, and the
    // label 30 pixels beyond it.
    const float expected = a + m + v.worldSizeOfPixels(q, 30.0f);
    QVERIFY2(scene_test::near(std::fabs(anchor.y), expected, 1e-4f),
             QByteArray::number(anchor.y) + " / " + QByteArray::number(expected));
}

// The person's line stands gap = max(0.34 w, 0.08) beside the body, on the plane z0 =
// max(0.26 w, 0.04) in front of it.
void checkPersonLine(OverlayProbe &v, const Collected &c)
{
    const GuideObject &person = v.object(0);
    // The two person rows fall on different sides of the limits. A width of 500 mm gives w = 0.25,
    // a plane at 0.065 and a gap of 0.085; a width of 100 mm gives w = 0.05, where the fixed 0.04
    // and 0.08 win over 0.013 and 0.017.
    const float w = std::max(person.halfWidth, 0.05f);
    // The first segment is an extension line: vertex 0 lies on the body's side and vertex 1 on the
    // dimension line. Both are compared by absolute x, so either side of the person is accepted.
    const Vector3 body = local(person, {c.lines[0].x, c.lines[0].y, c.lines[0].z});
    const Vector3 line = local(person, {c.lines[1].x, c.lines[1].y, c.lines[1].z});
    for (const Vector3 &p : {body, line})
        QVERIFY2(scene_test::near(p.z, std::max(0.26f * w, 0.04f), 1e-4f), QByteArray::number(p.z));
    QVERIFY2(scene_test::near(std::fabs(body.x), w, 1e-4f), QByteArray::number(body.x));
    QVERIFY2(scene_test::near(std::fabs(line.x) - std::fabs(body.x), std::max(0.34f * w, 0.08f), 1e-4f),
             QByteArray::number(line.x));
}

// Rows of the same form as kindCases(), but aimed at single offsets and limits. Many of them move
// the camera in their setup to bring out the pixel rule or its fixed bound.
const std::vector<KindCase> &ruleCases()
{
    using W = D3D11SceneWidget;
    // Built on the first call and kept until the program ends, so the indices passed through the
    // test data stay valid. The curve row with depth expects its length from the slanted line:
    // sqrt(2 * 2 + 1 * 1) = 2.236 m, labelled C 2236mm.
    static const std::vector<KindCase> cases{
        // Mesh dimensions: the horseshoe's radius label 28 pixels below the radius line.
        {"horseshoe radius label", horseshoe(false), frameOverlay(&W::renderMeshDimensions), horseshoeLabels(),
         12 + 48,
         [](OverlayProbe &v, const Collected &c) {
             // The circle is the last 48 faint segments; its centre C and the point E at 5/4 pi.
             std::vector<Vector3> circle;
             // Takes the start of each faint segment. The circle is closed, so its 48 segments
             // contribute each rim point exactly once.
             for (size_t i = 0; i + 1 < c.lines.size(); i += 2)
                 if (std::fabs(c.lines[i].a - 0.42f) < 1e-6f)
                     circle.push_back({c.lines[i].x, c.lines[i].y, c.lines[i].z});
             // Drops the 12 edges of the bounding box, which are emitted ahead of the circle. The
             // row's count of 60 faint segments was verified before this check runs, so the range
             // exists.
             circle.erase(circle.begin(), circle.begin() + 12);
             QCOMPARE(int(circle.size()), 48);
             // The mean of 48 evenly spaced rim points is the centre, which spares the check from
             // repeating how the horseshoe places its corner.
             Vector3 centre{};
             for (const Vector3 &p : circle)
                 centre = {centre.x + p.x / 48.0f, centre.y + p.y / 48.0f, centre.z + p.z / 48.0f};
             // At 5/4 pi both cosine and sine are -0.7071, so the radius line runs diagonally in
             // the ground plane to -0.566 in x and z from the centre. Its middle lies at half of
             // that.
             const float r = 0.8f, t = 1.25f * kPi;
             const Vector3 mid = midpoint(centre, {centre.x + r * std::cos(t), centre.y, centre.z + r * std::sin(t)});
             const Vector3 expected{mid.x, mid.y - v.worldSizeOfPixels(mid, 28.0f), mid.z};
             QCOMPARE(c.labels[3].text, QStringLiteral("R 800mm"));
             QVERIFY2(sameAs(c.labels[3].anchor, expected), describePoint(c.labels[3].anchor) + " / " + describePoint(expected));
         }},
        // Curve dimensions.
        {"curve gap of 24 pixels", groundCurve({{-1, 0, 0}, {1, 0, 0}}, 12.0f), frameOverlay(&W::renderCurveDimensions),
         {"W 2000mm", "C 2000mm"}, 0, [](OverlayProbe &v, const Collected &c) { checkCurveGap(v, c, 0); }},
        {"curve gap of at least 0.08", groundCurve({{-1, 0, 0}, {1, 0, 0}}, 0.6f),
         frameOverlay(&W::renderCurveDimensions), {"W 2000mm", "C 2000mm"}, 0,
         [](OverlayProbe &v, const Collected &c) { checkCurveGap(v, c, -1); }},
        {"curve length label 18 pixels off its middle", groundCurve({{-1, 0, 0}, {1, 0, 0}}, 12.0f),
         frameOverlay(&W::renderCurveDimensions), {"W 2000mm", "C 2000mm"}, 0,
         [](OverlayProbe &v, const Collected &c) {
             // The anchors are at -1 and 1, so the middle of the curve is its local origin. Only
             // the distance of the C label is tested, not the side to which it moved.
             const Vector3 middle = transformPoint({0.0f, 0.0f, 0.0f}, modelMatrix(v.object(0)));
             const float d = distanceBetween(c.labels[1].anchor, middle);
             QVERIFY2(scene_test::near(d, v.worldSizeOfPixels(middle, 18.0f), 1e-4f), QByteArray::number(d));
         }},
        {"curve depth is D", groundCurve({{-1, 0, -0.5f}, {1, 0, 0.5f}}, 12.0f), frameOverlay(&W::renderCurveDimensions),
         {"W 2000mm", "D 1000mm", "C 2236mm"}, 0, {}},
        // Cylinder, person and plane dimensions.
        {"cylinder radius label 34 pixels along the axis",
         [](OverlayProbe &v) { v.addCylinderWall(QString(), 4000, 3000, 360.0f, W::CylinderWallSourceCode); },
         frameOverlay(&W::renderCylinderDimensions),
         {"H 3000mm", "R 4000mm", QStringLiteral("C %1mm").arg(std::lround(2.0 * kPi * 4000.0))}, 0,
         [](OverlayProbe &v, const Collected &c) {
             // The wall is 3 m high with a radius of 4 m, so y = -1.5 is its bottom edge and z =
             // -2 the middle of the radius line. The label keeps x and z and moves along the axis
             // alone.
             const Vector3 p = transformPoint({0.0f, -1.5f, -2.0f}, modelMatrix(v.object(0)));
             const Vector3 anchor = c.labels[1].anchor;
             QVERIFY2(scene_test::near(anchor.x, p.x) && scene_test::near(anchor.z, p.z), describePoint(anchor));
             QVERIFY2(scene_test::near(std::fabs(anchor.y - p.y), v.worldSizeOfPixels(p, 34.0f), 1e-4f),
                      describePoint(anchor) + " / " + describePoint(p));
         }},
        {"person 500 mm wide",
         [](OverlayProbe &v) { v.addPerson(QString(), 500, 1750, W::PersonSourceCode); },
         frameOverlay(&W::renderPersonDimensions), {"H 1750mm"}, 0, checkPersonLine},
        {"person 100 mm wide",
         [](OverlayProbe &v) { v.addPerson(QString(), 100, 1750, W::PersonSourceCode); },
         frameOverlay(&W::renderPersonDimensions), {"H 1750mm"}, 0, checkPersonLine},
        {"plane gap of 22 pixels",
         [](OverlayProbe &v) {
             v.append(plainPlane(1.0f, 0.5f, 0.0f));
             // From this far away 22 pixels cover more than 0.2268, so the pixel rule applies. The
             // next row comes closer, to a distance of 2, to reach the minimum instead.
             lookFromFront(v, 12.0f);
         },
         frameOverlay(&W::renderPlaneDimensions), {"2000mm", "1000mm"}, 0,
         [](OverlayProbe &v, const Collected &c) { checkPlaneGap(v, c, 0); }},
        {"plane gap of at least 0.2268",
         [](OverlayProbe &v) {
             v.append(plainPlane(1.0f, 0.5f, 0.0f));
             lookFromFront(v, 2.0f);
         },
         frameOverlay(&W::renderPlaneDimensions), {"2000mm", "1000mm"}, 0,
         [](OverlayProbe &v, const Collected &c) { checkPlaneGap(v, c, -1); }},
        {"plane height text before its millimetres",
         [](OverlayProbe &v) {
             GuideObject plane = plainPlane(1.0f, 0.5f, 0.0f);
             // A text set on the object replaces the one built from heightMm, which is still 1000
             // here. The width has no such text and keeps its millimetres.
             plane.heightLabelText = QStringLiteral("H 1000mm x 2");
             v.append(plane);
         },
         frameOverlay(&W::renderPlaneDimensions), {"2000mm", "H 1000mm x 2"}, 0, {}},
    };
    return cases;
}

} // namespace

class TestDimensionOverlays : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the application object, the only time at which
    // settings that must precede the application can still take effect.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void init();
    void cleanup();
    void dimensionsPerObjectKind_data();
    void dimensionsPerObjectKind();
    void onlyQualifyingObjectsTakePart();
    void lineShape_data();
    void lineShape();
    void edgeChoice_data();
    void edgeChoice();
    void projectorDistanceEnds_data();
    void projectorDistanceEnds();
    void labelsAreDrawnFromTheAtlas();
    void dimensionsLieOverObjectsInFront();
    void projectorDistancesAreDrawnGreen();
    void dimensionRules_data();
    void dimensionRules();
    void projectorDistanceLimits_data();
    void projectorDistanceLimits();
    void projectorDistanceLabelsStand34PixelsOff();
    void distanceMeasureCrosses_data();
    void distanceMeasureCrosses();

private:
    // Owned by the test object. Qt Test calls init() and cleanup() around each data row, so rows
    // cannot pass scene objects, flags or camera settings on to each other.
    OverlayProbe *view = nullptr;
};

void TestDimensionOverlays::init()
{
    // The view has to be shown before the overlays run: without a device they emit nothing, as the
    // hidden probe in onlyQualifyingObjectsTakePart() demonstrates. The camera distance of 12 is
    // the default that some rows override.
    view = new OverlayProbe;
    render_test::show(*view, QSize(320, 240));
    lookFromFront(*view, 12.0f);
}

void TestDimensionOverlays::cleanup()
{
    delete view;
    view = nullptr;
}

void TestDimensionOverlays::dimensionsPerObjectKind_data()
{
    // Only the index travels through the test data. The rows contain std::function members, and
    // looking them up again spares registering the struct as a meta type.
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < kindCases().size(); ++i)
        QTest::newRow(kindCases()[i].name) << int(i);
}

void TestDimensionOverlays::dimensionsPerObjectKind()
{
    QFETCH(int, row);
    runKindCase(*view, kindCases()[size_t(row)]);
}

void TestDimensionOverlays::onlyQualifyingObjectsTakePart()
{
    using W = D3D11SceneWidget;
    view->addBox(QString(), 1000, 1000, 1000, W::BoxSourceCode);
    view->addBox(QString(), 2000, 2000, 2000, W::BoxSourceCode);
    const auto texts = [&] { return view->collect(frameOverlay(&W::renderMeshDimensions)).texts(); };
    QCOMPARE(texts(), QStringList({"W 1000mm", "H 1000mm", "D 1000mm", "W 2000mm", "H 2000mm", "D 2000mm"}));

    // Restricts the overlay to one object, while -1 means no restriction. Index 2 is one past the
    // last of the two boxes and yields nothing instead of falling back to all of them.
    view->dimensionObjectIndex = 1;
    QCOMPARE(texts(), QStringList({"W 2000mm", "H 2000mm", "D 2000mm"}));
    view->dimensionObjectIndex = 2;
    QVERIFY(texts().isEmpty());
    view->dimensionObjectIndex = -1;

    // The two boxes drop out for different reasons, one through its visibility and the other
    // through its own dimension switch. Neither flag on its own would empty the list.
    view->object(0).visible = false;
    view->object(1).showDimensions = false;
    QVERIFY(texts().isEmpty());
    view->object(0).visible = true;
    GuideObject &first = view->object(0);
    first.showWidthDimension = first.showHeightDimension = first.showDepthDimension = false;
    // Tests the lines and not just the labels: with its three flags off, a box must not even leave
    // its faint bounding box behind.
    QVERIFY(view->collect(frameOverlay(&W::renderMeshDimensions)).lines.empty());
    // A box has no walls: the circumference flag alone does not make it take part.
    QVERIFY(first.showCircumferenceDimension);
    first.showHeightDimension = true;
    QCOMPARE(texts(), QStringList({"H 1000mm"}));

    // Without a device nothing goes out, not even to the sinks.
    OverlayProbe hidden;
    // The box and the person give the mesh and person overlays something they would measure in a
    // shown view.
    hidden.addBox(QString(), 1000, 1000, 1000, W::BoxSourceCode);
    hidden.addPerson(QString(), 500, 1750, W::PersonSourceCode);
    for (Overlay overlay : {&W::renderPlaneDimensions, &W::renderCylinderDimensions, &W::renderMeshDimensions,
                            &W::renderCurveDimensions, &W::renderPersonDimensions,
                            &W::renderProjectorDistanceDimensions}) {
        const Collected c = hidden.collect(frameOverlay(overlay));
        QVERIFY(c.lines.empty() && c.labels.empty());
    }
}

void TestDimensionOverlays::lineShape_data()
{
    // Seven segments are the line, two ticks and two strokes for each of the two arrowheads; three
    // are the line and its ticks. At 0.28 of the span the arrowheads of the 1 mm row are 0.00028
    // long and kept, those of the last row would be 0.000084 and are left out.
    QTest::addColumn<float>("span");
    QTest::addColumn<int>("segments");
    QTest::newRow("long: line, ticks, arrowheads") << 2.0f << 7;
    QTest::newRow("arrows of 0.28 x 1 mm") << 0.001f << 7;
    QTest::newRow("too short for arrowheads") << 0.0003f << 3;
}

void TestDimensionOverlays::lineShape()
{
    QFETCH(float, span);
    QFETCH(int, segments);
    std::vector<ColorVertex> lines;
    // u is the unit direction from a to b, n the unit direction of the ticks at a right angle to
    // it. With both on the axes, x reads as the position along the line and y as the offset from
    // it.
    const Vector3 a{0, 0, 0}, b{span, 0, 0}, u{1, 0, 0}, n{0, 1, 0};
    view->appendDimensionLine(lines, a, b, u, n);
    QCOMPARE(int(lines.size()), 2 * segments);
    // The vertices come in a fixed layout: 0 and 1 the line, 2 and 3 the tick at a, 4 and 5 the
    // tick at b, then 6 to 9 the arrowhead at a and 10 to 13 the one at b.
    QCOMPARE(lines[1].x, span);
    // Ticks run along n, 22 pixels long at the line's middle.
    const float tick = view->worldSizeOfPixels({span / 2, 0, 0}, 11.0f);
    QVERIFY(scene_test::near(lines[2].y, -tick, 1e-6f) && scene_test::near(lines[3].y, tick, 1e-6f));
    QVERIFY(scene_test::near(lines[4].x, span, 1e-6f) && scene_test::near(lines[5].y, tick, 1e-6f));
    for (const ColorVertex &v : lines)
        QVERIFY(v.r == 1.0f && v.g == 1.0f && v.b == 1.0f && v.a == 0.95f);
    if (segments == 7) {
        // Open arrowheads with their tips on the ends, 18 pixels or 0.28 of the line long.
        const float arrow = std::min(view->worldSizeOfPixels({span / 2, 0, 0}, 18.0f), 0.28f * span);
        QCOMPARE(lines[6].x, 0.0f);
        QVERIFY(scene_test::near(lines[7].x, arrow, 1e-6f));
        QVERIFY(lines[7].y > 0.0f && lines[9].y < 0.0f);
        QCOMPARE(lines[10].x, span);
        QVERIFY(scene_test::near(lines[11].x, span - arrow, 1e-6f));
    }
}

void TestDimensionOverlays::edgeChoice_data()
{
    // Index 0 is the preferred edge. It stays at -0.05 even against a score of 1, but gives way at
    // -0.2 to 0.3, so small negative scores do not make the dimension jump to another edge.
    QTest::addColumn<QList<float>>("scores");
    QTest::addColumn<int>("chosen");
    QTest::newRow("first lies outward") << QList<float>{0.2f, 0.9f} << 0;
    QTest::newRow("first at -0.05 stays") << QList<float>{-0.05f, 1.0f} << 0;
    QTest::newRow("-0.2 against 0.3") << QList<float>{-0.2f, 0.3f} << 1;
    QTest::newRow("best of several, earlier on a tie") << QList<float>{-0.6f, -0.1f, 0.5f, 0.5f, 0.2f} << 2;
    QTest::newRow("nothing better") << QList<float>{-0.3f, -0.4f} << 0;
}

void TestDimensionOverlays::edgeChoice()
{
    QFETCH(QList<float>, scores);
    QFETCH(int, chosen);
    QCOMPARE(int(chosenDimensionEdgeIndex(std::vector<float>(scores.begin(), scores.end()))), chosen);
}

void TestDimensionOverlays::projectorDistanceEnds_data()
{
    QTest::addColumn<float>("pitch");  // rotation about x: negative aims down
    QTest::addColumn<float>("height"); // lens height
    QTest::addColumn<float>("wallHalfHeight");
    QTest::addColumn<float>("wallX");
    QTest::addColumn<int>("target"); // 0 the wall, 1 the floor
    QTest::addColumn<QStringList>("labels");
    // The wall 3 m in front; its picture 2 x 2 m around the floor.
    QTest::newRow("hits the wall") << 0.0f << 0.5f << 1.0f << 0.0f << 0 << QStringList({"D 3000mm", "H 500mm"});
    // The lens is 1.4 m above the wall's top edge at y = 1. The distance is still measured, as if
    // the wall went on upwards in a strip of its own width.
    QTest::newRow("above the wall: its strip") << 0.0f << 2.4f << 1.0f << 0.0f << 0
                                               << QStringList({"D 3000mm", "H 2400mm"});
    // With x = 1.5 and a half width of 1 the wall spans 0.5 to 2.5, so a ray at x = 0 passes
    // beside it. The lens height does not depend on a hit and remains.
    QTest::newRow("past its side: none") << 0.0f << 0.5f << 1.0f << 1.5f << 0 << QStringList({"H 500mm"});
    // Aimed at the floor: the nearest point of a standing wall within 6 m, not the floor.
    QTest::newRow("aimed down") << -kPi / 2.0f << 0.5f << 1.0f << 0.0f << 1 << QStringList({"D 3000mm", "H 500mm"});
    QTest::newRow("aimed down, the wall its target") << -kPi / 2.0f << 0.5f << 1.0f << 0.0f << 0
                                                     << QStringList({"H 500mm"});
    // A lens height of 0 would make a line without length, so the height is left out while the
    // distance to the wall stays.
    QTest::newRow("on the floor: no height") << 0.0f << 0.0f << 1.0f << 0.0f << 0 << QStringList({"D 3000mm"});
}

void TestDimensionOverlays::projectorDistanceEnds()
{
    QFETCH(float, pitch);
    QFETCH(float, height);
    QFETCH(float, wallHalfHeight);
    QFETCH(float, wallX);
    QFETCH(int, target);
    QFETCH(QStringList, labels);
    GuideObject wall = plainPlane(1.0f, wallHalfHeight, -3.0f);
    wall.positionX = wallX;
    view->append(wall);
    GuideObject floor = plainPlane(10.0f, 10.0f, 0.0f);
    // A quarter turn about x lays the upright plane flat, so its half height of 10 m now runs
    // along z, under the projector and the wall alike.
    floor.rotationX = -kPi / 2.0f;
    view->append(floor);
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    projector.positionY = height;
    projector.rotationX = pitch;
    // The index follows the order of the append calls: 0 is the wall and 1 the floor. Appending
    // something ahead of them would shift the targets.
    projector.linkedSurfaceIndex = target;
    view->append(projector);
    view->targetPairs().clear();
    // No light this frame: the projector's own target is taken.
    const Collected c = view->collect(frameOverlay(&D3D11SceneWidget::renderProjectorDistanceDimensions));
    QCOMPARE(c.texts(), labels);
}

void TestDimensionOverlays::labelsAreDrawnFromTheAtlas()
{
    view->setFocus(4.0f, 4.0f);
    const Matrix4x4 vp = view->frameMatrix();
    const Vector3 anchor{0, 0, 0};
    const QPointF centre = view->worldToScreen(anchor);
    const auto drawn = [&](const QString &text, float labelHeight) {
        view->beginGreyPass();
        view->drawDimensionLabel(text, false, anchor, &vp.m[0][0], labelHeight);
        const QImage frame = view->backBuffer();
        // Begins as a null rectangle and grows by each pixel that differs from the grey by more
        // than 6. Uniting with a null rectangle yields the other one, and an untouched frame
        // leaves it empty, which the check with a blank text uses.
        QRect area;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (std::abs(qGray(frame.pixel(x, y)) - 128) > 6)
                    area |= QRect(x, y, 1, 1);
        return area;
    };
    // At focus 4 the standard label's image, its clear margins included, is 64 pixels
    // tall: the ink inside is smaller, and twice the height gives twice the ink.
    const QRect label = drawn(QStringLiteral("W 4000mm"), 0.48f);
    // The anchor is the centre of the label, not a corner. Two pixels of slack cover rounding and
    // glyphs that do not fill their image evenly.
    QVERIFY2(std::abs(label.center().x() - centre.x()) <= 2 && std::abs(label.center().y() - centre.y()) <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(label.center().x()).arg(label.center().y())));
    QVERIFY2(label.height() <= 64 && label.height() >= 24, QByteArray::number(label.height()));
    QVERIFY(label.width() > label.height());
    const int doubled = drawn(QStringLiteral("W 4000mm"), 0.96f).height();
    QVERIFY2(std::abs(doubled - 2 * label.height()) <= 3, QByteArray::number(doubled));
    // Label heights are clamped to 0.02..2 before they become pixels.
    QCOMPARE(drawn(QStringLiteral("W 4000mm"), 5.0f).height(), drawn(QStringLiteral("W 4000mm"), 2.0f).height());
    // 2 / 0.48 is about 4.2, so more than three times the ink height is expected. This also shows
    // that the equality above was not reached by limiting both labels to a small size.
    QVERIFY(drawn(QStringLiteral("W 4000mm"), 2.0f).height() > label.height() * 3);
    QVERIFY(drawn(QStringLiteral("   "), 0.48f).isEmpty());

    // Blank texts still go to the sink, unchanged.
    const Collected c = view->collect([&](OverlayProbe &v) {
        v.drawDimensionLabel(QStringLiteral("   "), true, {1, 2, 3}, &vp.m[0][0], 0.48f);
    });
    QCOMPARE(c.labels.size(), size_t(1));
    QCOMPARE(c.labels[0].text, QStringLiteral("   "));
    QVERIFY(c.labels[0].vertical && !c.labels[0].tint);
    QCOMPARE(c.labels[0].anchor.z, 3.0f);
}

// A box with its dimensions behind an opaque wall: its white lines and labels still show.
void TestDimensionOverlays::dimensionsLieOverObjectsInFront()
{
    view->addBox(QString(), 2000, 1500, 1000, D3D11SceneWidget::BoxSourceCode);
    view->append(plainPlane(8.0f, 8.0f, 2.0f));
    // Looks straight at the wall, whose 8 m half size hides the box behind it completely. Any
    // white pixel then has to come from something drawn over the wall.
    lookFromFront(*view, 10.0f, 0.0f, 0.0f);
    const auto whitePixels = [&] {
        return framePixels(*view, [](QRgb p) { return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235; });
    };
    view->object(0).showDimensions = false;
    // The baseline: neither the wall nor the background reaches the white threshold, so the pixels
    // counted after switching the dimensions on belong to them.
    QCOMPARE(whitePixels(), 0);
    view->object(0).showDimensions = true;
    QVERIFY2(whitePixels() > 200, QByteArray::number(whitePixels()));
}

void TestDimensionOverlays::projectorDistancesAreDrawnGreen()
{
    view->append(plainPlane(8.0f, 8.0f, -4.0f));
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    projector.positionY = 1.5f;
    // Hides the name and paints the projector red, so that nothing else of it can pass for the
    // green of the distance lines.
    projector.projectorNameVisible = false;
    projector.projectorColor = QColor(255, 0, 0);
    view->append(projector);
    // The distance line runs along z. Turning the camera by 0.9 shows it from the side; from
    // straight ahead it would shrink almost to a point.
    lookFromFront(*view, 9.0f, 0.2f, 0.9f);
    const auto greenPixels = [&] {
        return framePixels(*view, [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 90 && qBlue(p) < 90; });
    };
    view->object(1).showDimensions = false;
    QCOMPARE(greenPixels(), 0);
    view->object(1).showDimensions = true;
    QVERIFY2(greenPixels() > 100, QByteArray::number(greenPixels()));
}

void TestDimensionOverlays::dimensionRules_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < ruleCases().size(); ++i)
        QTest::newRow(ruleCases()[i].name) << int(i);
}

void TestDimensionOverlays::dimensionRules()
{
    QFETCH(int, row);
    runKindCase(*view, ruleCases()[size_t(row)]);
}

void TestDimensionOverlays::projectorDistanceLimits_data()
{
    QTest::addColumn<float>("downward"); // the y of the projector's direction
    QTest::addColumn<float>("wallDistance");
    QTest::addColumn<QStringList>("labels");
    // Aimed steeply down (y below -0.5): the nearest standing plane within 6 m instead of the
    // floor it targets; otherwise the floor along the ray.
    QTest::newRow("straight down, wall 5.9 m away") << -1.0f << 5.9f << QStringList({"D 5900mm", "H 500mm"});
    QTest::newRow("straight down, wall 6.1 m away") << -1.0f << 6.1f << QStringList({"H 500mm"});
    QTest::newRow("down at -0.51: the wall") << -0.51f << 3.0f << QStringList({"D 3000mm", "H 500mm"});
    // The lens is 0.5 m up and the ray falls 0.49 per metre, so it meets the floor after 0.5 /
    // 0.49 = 1.0204 m, labelled D 1020mm. That point is well in front of the wall at 3 m.
    QTest::newRow("down at -0.49: the floor") << -0.49f << 3.0f
                                               << QStringList({QStringLiteral("D %1mm").arg(std::lround(500.0 / 0.49)),
                                                               "H 500mm"});
}

void TestDimensionOverlays::projectorDistanceLimits()
{
    QFETCH(float, downward);
    QFETCH(float, wallDistance);
    QFETCH(QStringList, labels);
    view->append(plainPlane(1.0f, 1.0f, -wallDistance));
    GuideObject floor = plainPlane(10.0f, 10.0f, 0.0f);
    floor.rotationX = -kPi / 2.0f;
    view->append(floor);
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    projector.positionY = 0.5f;
    // The direction is a unit vector, so its y is the sine of the pitch and the arcsine recovers
    // the angle. The column therefore has to stay within -1 to 1; -1 gives the quarter turn
    // straight down.
    projector.rotationX = std::asin(downward);
    projector.linkedSurfaceIndex = 1;
    view->append(projector);
    view->targetPairs().clear();
    const Collected c = view->collect(frameOverlay(&D3D11SceneWidget::renderProjectorDistanceDimensions));
    QCOMPARE(c.texts(), labels);
}

void TestDimensionOverlays::projectorDistanceLabelsStand34PixelsOff()
{
    view->append(plainPlane(4.0f, 4.0f, -3.0f));
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    projector.positionY = 2.4f;
    projector.linkedSurfaceIndex = 0;
    view->append(projector);
    view->targetPairs().clear();
    const Collected c = view->collect(frameOverlay(&D3D11SceneWidget::renderProjectorDistanceDimensions));
    QCOMPARE(c.texts(), QStringList({"D 3000mm", "H 2400mm"}));
    // Each label 34 pixels from the middle of its line.
    const Vector3 lens{0.0f, 2.4f, 0.0f};
    // The distance line runs level from the lens to the wall, so its middle is (0, 2.4, -1.5); the
    // height line drops to the ground with its middle at (0, 1.2, 0). The pixel size is evaluated
    // at each middle separately, as the two differ in depth.
    const Vector3 middles[2] = {midpoint(lens, {0.0f, 2.4f, -3.0f}), midpoint(lens, {0.0f, 0.0f, 0.0f})};
    for (int i = 0; i < 2; ++i) {
        const float d = distanceBetween(c.labels[size_t(i)].anchor, middles[i]);
        QVERIFY2(scene_test::near(d, view->worldSizeOfPixels(middles[i], 34.0f), 1e-4f),
                 c.labels[size_t(i)].text.toUtf8() + " " + QByteArray::number(d));
    }
}

void TestDimensionOverlays::distanceMeasureCrosses_data()
{
    QTest::addColumn<float>("cameraDistance");
    QTest::addColumn<int>("regime"); // -1 at the least size, 0 eighteen pixels, 1 at the largest
    QTest::newRow("near: at least 0.045") << 0.4f << -1;
    QTest::newRow("eighteen pixels") << 1.5f << 0;
    QTest::newRow("far: at most 0.16") << 12.0f << 1;
}

void TestDimensionOverlays::distanceMeasureCrosses()
{
    QFETCH(float, cameraDistance);
    QFETCH(int, regime);
    view->addDistanceMeasure(QString(), 1500, D3D11SceneWidget::DistanceMeasureSourceCode);
    lookFromFront(*view, cameraDistance);
    const Collected c = view->collect([](OverlayProbe &v) {
        const Matrix4x4 vp = v.frameMatrix();
        v.renderDistanceMeasure(v.object(0), kIdentity, &vp.m[0][0], true);
    });
    QCOMPARE(int(c.lines.size()), 14);
    const Vector3 middle = transformPoint({0.0f, 0.0f, 0.0f}, modelMatrix(view->object(0)));
    const float pixels = view->worldSizeOfPixels(middle, 18.0f);
    // Makes sure that each row reaches the part of the clamp it is named after. At the limits an
    // arm is 0.09 or 0.32 long, and in between its length follows the camera distance.
    QCOMPARE(regime, pixels < 0.045f ? -1 : pixels > 0.16f ? 1 : 0);
    // Each of the six cross arms is 2 s long, s = clamp(18 pixels, 0.045, 0.16).
    for (size_t i = 2; i < 14; i += 2)
        QVERIFY2(scene_test::near(segmentLength(c, i), 2.0f * std::clamp(pixels, 0.045f, 0.16f), 1e-5f),
                 QByteArray::number(segmentLength(c, i)));
}

// Creates the application after initMain() and runs the slots. As the class with Q_OBJECT is
// defined in this source file, its generated moc code has to be included below.
QTEST_MAIN(TestDimensionOverlays)
#include "tst_dimension_overlays.moc"
