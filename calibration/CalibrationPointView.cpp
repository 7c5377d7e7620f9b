/*
 * Draws and edits two panes, a 3D wireframe and a projector image with match markers, within one
 * GPU-rendered widget. Pane rectangles are recomputed from the widget size and the
 * minimise/maximise flags on demand, and hit tests, coordinate mapping and partial repaints start
 * from them. A mouse press picks a drag mode, moves apply it to the camera, the image or a marker,
 * and the release ends it and reports clicks. Edits reach the owner through optional callbacks,
 * whose last flag tells a running change from a finished one. A timer repaints while a live
 * surface texture is on screen.
 */
#include "calibration/CalibrationPointView.h"

#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPaneMargin = 12.0;
constexpr double kStripHeight = 38.0;
constexpr double kPickRadiusSquared = 196.0; // 14 px, exclusive

// Gives the widest 1.6:1 content whose pane still fits, given that a pane adds 24 to the width and
// 68 to the height. An area of 976 x 976 gives min(908 * 1.6, 952) = 952. The floor of 1 keeps the
// size positive when the area is smaller than those borders.
double fit(double height, const QRectF &r)
{
    return std::max(1.0, std::min((height - 68.0) * 1.6, r.width() - 24.0));
}

// Adds the borders that paneContentBox() takes off again: 12 on the left and right, 34 at the top
// and bottom. The two must change together, along with the 24 and 68 in fit() and paneLayout().
QSizeF paneSize(double contentWidth)
{
    return QSizeF(contentWidth + 24.0, contentWidth / 1.6 + 68.0);
}

QRectF centredIn(const QRectF &area, const QSizeF &size)
{
    return QRectF(area.center().x() - size.width() / 2.0, area.center().y() - size.height() / 2.0, size.width(),
                  size.height());
}

QRectF fittedPane(const QRectF &area)
{
    return centredIn(area, paneSize(fit(area.height(), area)));
}

// Rounds outwards to whole pixels and adds two more on each side. A null pane gives a 4 x 4
// rectangle at the widget's corner, so updating a pane that is not laid out costs next to nothing.
QRect repaintRect(const QRectF &pane)
{
    return pane.toAlignedRect().adjusted(-2, -2, 2, 2);
}

} // namespace

// Works from its arguments alone, so a layout can be computed without a widget. A maximised pane
// takes the whole area and the other rectangle stays null, which callers must expect. The
// minimised flags are ignored while a pane is maximised.
CalibrationPointView::PaneRects CalibrationPointView::paneLayout(const QRectF &widget, bool wireframeMinimised,
                                                                 bool projectorMinimised, bool maximised,
                                                                 Pane maximisedPane)
{
    const QRectF a = widget.adjusted(kPaneMargin, kPaneMargin, -kPaneMargin, -kPaneMargin);
    PaneRects rects;
    if (maximised) {
        (maximisedPane == Wireframe ? rects.wireframe : rects.projector) = fittedPane(a);
        return rects;
    }
    if (wireframeMinimised && !projectorMinimised) {
        rects.wireframe = QRectF(a.left(), a.top(), a.width(), kStripHeight);
        // The 50 is the 38 high strip plus a gap of 12.
        rects.projector = fittedPane(a.adjusted(0, 50, 0, 0));
        return rects;
    }
    if (projectorMinimised && !wireframeMinimised) {
        rects.projector = QRectF(a.left(), a.bottom() - kStripHeight, a.width(), kStripHeight);
        rects.wireframe = fittedPane(a.adjusted(0, 0, 0, -50));
        return rects;
    }
    // Content width of each pane if the two stand side by side: the 60 is two borders of 24 and a
    // gap of 12. The next line does the same for panes on top of each other, and the larger
    // content area wins. At the minimum size of 520 x 520 the area is 496 x 496, which gives 218
    // side by side and 278.4 stacked, so they are stacked.
    const double side = std::max(1.0, std::min((a.height() - 68.0) * 1.6, (a.width() - 60.0) * 0.5));
    const double stacked = std::max(1.0, std::min(((a.height() - 12.0) * 0.5 - 68.0) * 1.6, a.width() - 24.0));
    // Equal content areas stay stacked.
    if (2.0 * side * side / 1.6 > 2.0 * stacked * stacked / 1.6) {
        const QSizeF pane = paneSize(side);
        const QRectF pair = centredIn(a, QSizeF(2.0 * pane.width() + 12.0, pane.height()));
        rects.wireframe = QRectF(pair.topLeft(), pane);
        rects.projector = QRectF(QPointF(pair.left() + pane.width() + 12.0, pair.top()), pane);
    } else {
        const QSizeF pane = paneSize(stacked);
        const QRectF pair = centredIn(a, QSizeF(pane.width(), 2.0 * pane.height() + 12.0));
        rects.wireframe = QRectF(pair.topLeft(), pane);
        rects.projector = QRectF(QPointF(pair.left(), pair.top() + pane.height() + 12.0), pane);
    }
    return rects;
}

// Gives the 1.6:1 drawing area inside a pane's borders, or a null rectangle for a pane without
// contents. The limit of 44 tells a minimised strip, 38 high, from a laid-out pane, which is at
// least 68.6 high.
QRectF CalibrationPointView::paneContentBox(const QRectF &pane)
{
    if (pane.isEmpty() || pane.height() <= 44.0)
        return QRectF();
    const QRectF inner = pane.adjusted(12, 34, -12, -34);
    double w = inner.width(), h = w / 1.6;
    if (h > inner.height()) {
        h = inner.height();
        w = h * 1.6;
    }
    return centredIn(inner, QSizeF(w, h));
}

CalibrationPointView::CalibrationPointView(QWidget *parent) : gpu::ViewWidget(parent)
{
    // Qt is told not to clear the background, so painting has to cover the widget's whole area
    // itself.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    setMinimumSize(520, 520);
    // The marker keys need keyboard focus, which this policy lets the view take by click or by
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
    m_refreshTimer = new QTimer(this);
    // At 16 ms the timer ticks about 62 times a second. It is created stopped, and
    // updateRefreshTimer() decides when it runs.
    m_refreshTimer->setTimerType(Qt::PreciseTimer);
    m_refreshTimer->setInterval(16);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refreshTick(); });
    // The view's paints draw through the renderer (the member function of that name).
    gpu::ViewWidget::renderFrame = [this] { renderFrame(); };
    releaseResources = [this] { m_renderer.releaseSwapChain(); };
}

CalibrationPointView::~CalibrationPointView()
{
    // The timer is a child object that is deleted only later, by the base class destructor, so it
    // is stopped before the renderer gives up its device objects.
    m_refreshTimer->stop();
    m_renderer.releaseDeviceObjects();
}

// Setting the same device and shared context again does nothing, so callers may repeat the call
// without making the renderer start over.
void CalibrationPointView::setSharedDevice(const gpu::Device &device, const gpu::Context &context)
{
    if (device == m_renderer.sharedDevice() && context.shared() == m_renderer.sharedContext().shared())
        return;
    m_renderer.setSharedDevice(device, context);
}

// Replaces the mesh and its surface texture. The camera is framed anew only if the mesh's centre
// or radius has changed, so sending the same shape again keeps the user's view.
void CalibrationPointView::setWireframeData(std::vector<WireframeVertex> vertices, std::vector<WireframeEdge> edges,
                                            std::vector<WireframeTriangle> triangles, const QImage &surfaceImage,
                                            const gpu::ShaderResourceView &surfaceView,
                                            const gpu::ShaderResourceView &surfaceChromaView, int textureIdentity)
{
    m_vertices = std::move(vertices);
    m_edges = std::move(edges);
    m_triangles = std::move(triangles);
    const QImage image =
        surfaceImage.isNull() ? QImage() : surfaceImage.convertToFormat(QImage::Format_RGBA8888);
    // The key comes from the caller's image, because the converted copy can get a new key on each
    // call and would then look like a new picture every time.
    const qint64 key = surfaceImage.isNull() ? 0 : surfaceImage.cacheKey();
    // A change in any one of these raises the revision, which marks the surface as different from
    // the one before.
    if (key != m_surfaceImageKey || image.size() != m_surfaceImage.size() || !(surfaceView == m_surfaceView) ||
        !(surfaceChromaView == m_surfaceChromaView) || textureIdentity != m_surfaceIdentity)
        ++m_surfaceRevision;
    m_surfaceImage = image;
    m_surfaceImageKey = key;
    m_surfaceView = surfaceView;
    m_surfaceChromaView = surfaceChromaView;
    m_surfaceIdentity = textureIdentity;

    // An empty mesh clears the framed flag, so the next mesh with vertices is framed even if it
    // matches the earlier one. The camera itself stays where it is.
    if (m_vertices.empty()) {
        m_framedCentre = {0.0f, 0.0f, 0.0f};
        m_framedRadius = 0.001;
        m_framed = false;
    } else {
        std::array<float, 3> lo = {m_vertices[0].x, m_vertices[0].y, m_vertices[0].z};
        std::array<float, 3> hi = lo;
        for (const WireframeVertex &v : m_vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int i = 0; i < 3; ++i) {
                lo[size_t(i)] = std::min(lo[size_t(i)], p[i]);
                hi[size_t(i)] = std::max(hi[size_t(i)], p[i]);
            }
        }
        const std::array<float, 3> centre = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
        // The radius is the distance from the centre of the bounding box to the farthest vertex.
        // It starts at 0.001 so that a single vertex does not give zero.
        double radius = 0.001;
        for (const WireframeVertex &v : m_vertices)
            radius = std::max(radius, std::sqrt(double(v.x - centre[0]) * (v.x - centre[0]) +
                                                double(v.y - centre[1]) * (v.y - centre[1]) +
                                                double(v.z - centre[2]) * (v.z - centre[2])));
        // The tolerance absorbs rounding noise, which would otherwise throw away the user's orbit
        // target and distance.
        const bool unchanged = m_framed && std::abs(centre[0] - m_framedCentre[0]) <= 0.0001f &&
                               std::abs(centre[1] - m_framedCentre[1]) <= 0.0001f &&
                               std::abs(centre[2] - m_framedCentre[2]) <= 0.0001f &&
                               std::abs(radius - m_framedRadius) <= 0.0001;
        if (!unchanged) {
            m_framedCentre = centre;
            m_framedRadius = radius;
            m_target = {centre[0], centre[1], centre[2]};
            // Starts three radii away, but no closer than 1.8: a radius of 2 gives 6, while 0.5
            // gives 1.8 instead of 1.5. Yaw and pitch are kept.
            m_distance = m_homeDistance = std::clamp(3.0 * radius, 1.8, 100000.0);
            updateViewFromTarget();
            m_framed = true;
        }
    }
    // The surface view may have come or gone with this call, and the timer depends on it.
    updateRefreshTimer();
    update();
}

void CalibrationPointView::setImageSize(QSize size)
{
    // Both sides are at least 1, as imageToWidgetPoint() divides by them.
    const QSize s(std::max(size.width(), 1), std::max(size.height(), 1));
    if (s == m_imageSize)
        return;
    m_imageSize = s;
    update();
}

// Matches the projected points to the vertices by index. If the counts differ, as when the points
// were computed for an earlier mesh, nothing is changed and the result is false.
bool CalibrationPointView::updateProjectedVertices(const std::vector<ProjectedVertex> &projected)
{
    if (projected.size() != m_vertices.size())
        return false;
    for (size_t i = 0; i < projected.size(); ++i) {
        m_vertices[i].projectedX = projected[i].x;
        m_vertices[i].projectedY = projected[i].y;
        m_vertices[i].projected = projected[i].projected;
    }
    updateProjectorPane();
    return true;
}

void CalibrationPointView::setMarkerSize(double size)
{
    // Clamping comes before the comparison, so asking for 80 when the size is already 64 causes no
    // repaint.
    const double s = std::clamp(size, 1.0, 64.0);
    if (std::abs(s - m_markerSize) <= 0.001)
        return;
    m_markerSize = s;
    update();
}

void CalibrationPointView::setVertexSize(double size)
{
    const double s = std::clamp(size, 1.0, 64.0);
    if (std::abs(s - m_vertexSize) <= 0.001)
        return;
    m_vertexSize = s;
    update();
}

void CalibrationPointView::setCalibrationApplied(bool applied)
{
    m_calibrationApplied = applied;
    updateRefreshTimer();
    updateProjectorPane();
}

// The revision goes up on each call, even for the same picture, so avoid calling this without
// need.
void CalibrationPointView::setReferenceImage(const QImage &image)
{
    m_referenceImage = image;
    ++m_referenceRevision;
    update();
}

// The selected row and a running nudge are left alone, so either index may now lie beyond the
// list. Code that uses them to reach a marker has to check the range first.
void CalibrationPointView::setMatchMarkers(const std::vector<MatchMarker> &markers)
{
    m_markers = markers;
    update();
}

// Ends a nudge first, so that its final position is reported for the old row. The new row is
// stored unchecked and matchPickedCallback is not called, as the caller already knows the choice.
void CalibrationPointView::setSelectedMatch(int row)
{
    finishNudge();
    m_selectedMatch = row;
    update();
}

// With an index of 0 or more, a left click in the projector pane that hits no marker places a
// point. A negative index turns this off.
void CalibrationPointView::setArmedVertex(int vertexIndex)
{
    m_armedVertex = vertexIndex;
    update();
}

void CalibrationPointView::setOutputActive(bool active)
{
    m_outputActive = active;
    if (active)
        updateProjectorPane();
    updateRefreshTimer();
}

void CalibrationPointView::setWireframeEdgesVisible(bool visible)
{
    m_wireframeEdgesVisible = visible;
    updateWireframePane();
}

void CalibrationPointView::setWireframeVerticesVisible(bool visible)
{
    m_wireframeVerticesVisible = visible;
    updateWireframePane();
}

void CalibrationPointView::setWireframeShaded(bool shaded)
{
    m_wireframeShaded = shaded;
    updateRefreshTimer();
    updateWireframePane();
}

void CalibrationPointView::setProjectedEdgesVisible(bool visible)
{
    m_projectedEdgesVisible = visible;
    updateProjectorPane();
}

void CalibrationPointView::setProjectedVerticesVisible(bool visible)
{
    m_projectedVerticesVisible = visible;
    updateProjectorPane();
}

void CalibrationPointView::setProjectedShaded(bool shaded)
{
    m_projectedShaded = shaded;
    updateRefreshTimer();
    updateProjectorPane();
}

CalibrationPointView::PaneRects CalibrationPointView::paneRects() const
{
    return paneLayout(QRectF(rect()), m_wireframeMinimised, m_projectorMinimised, m_maximised, m_maximisedPane);
}

// A pane's contents are hidden in two ways: by being minimised, or by the other pane being
// maximised.
bool CalibrationPointView::wireframeContentsShown() const
{
    return !m_wireframeMinimised && !(m_maximised && m_maximisedPane == Projector);
}

bool CalibrationPointView::projectorContentsShown() const
{
    return !m_projectorMinimised && !(m_maximised && m_maximisedPane == Wireframe);
}

// Finds the title bar button under a point. The wide button ends 10 px from the pane's right edge,
// with the narrow one 6 px to its left: for a right edge at 500 they span 432 to 490 and 386 to
// 426. A minimised or maximised pane has only the wide button, which then restores.
CalibrationPointView::PaneCommand CalibrationPointView::paneCommandAt(const QPointF &point) const
{
    const PaneRects rects = paneRects();
    for (const Pane pane : {Wireframe, Projector}) {
        const QRectF p = pane == Wireframe ? rects.wireframe : rects.projector;
        if (p.isNull() || !p.contains(point))
            continue;
        const QRectF wide(p.right() - 68.0, p.top() + 7.0, 58.0, 22.0);
        const QRectF narrow(p.right() - 114.0, p.top() + 7.0, 40.0, 22.0);
        const bool minimised = pane == Wireframe ? m_wireframeMinimised : m_projectorMinimised;
        const bool onlyRestore = minimised || (m_maximised && m_maximisedPane == pane);
        if (wide.contains(point)) {
            if (onlyRestore)
                return pane == Wireframe ? RestoreWireframe : RestoreProjector;
            return pane == Wireframe ? MaximizeWireframe : MaximizeProjector;
        }
        if (!onlyRestore && narrow.contains(point))
            return pane == Wireframe ? MinimizeWireframe : MinimizeProjector;
        // Laid-out panes do not overlap, so the other one need not be tried.
        return NoPaneCommand;
    }
    return NoPaneCommand;
}

// Keeps at least one pane open: minimising is refused while the other pane is minimised. Both
// restore commands do the same, bringing back the two-pane layout whichever pane they came from.
void CalibrationPointView::applyPaneCommand(PaneCommand command)
{
    switch (command) {
    case MinimizeWireframe:
        if (m_projectorMinimised)
            return;
        m_wireframeMinimised = true;
        if (m_maximised && m_maximisedPane == Wireframe)
            m_maximised = false;
        break;
    case MinimizeProjector:
        if (m_wireframeMinimised)
            return;
        m_projectorMinimised = true;
        if (m_maximised && m_maximisedPane == Projector)
            m_maximised = false;
        break;
    case MaximizeWireframe:
        m_wireframeMinimised = false;
        m_maximised = true;
        m_maximisedPane = Wireframe;
        break;
    case MaximizeProjector:
        m_projectorMinimised = false;
        m_maximised = true;
        m_maximisedPane = Projector;
        break;
    case RestoreWireframe:
    case RestoreProjector:
        m_wireframeMinimised = m_projectorMinimised = false;
        m_maximised = false;
        break;
    case NoPaneCommand:
        return;
    }
    update();
}

// When a pane is maximised, switches to the other one. Otherwise it maximises the pane under the
// cursor, or, with the cursor over neither, the projector pane unless that is minimised. It does
// not lead back to the two-pane layout; the restore commands do that.
void CalibrationPointView::toggleMaximizedPane()
{
    Pane pane = Projector;
    if (m_maximised) {
        pane = m_maximisedPane == Wireframe ? Projector : Wireframe;
    } else {
        const QPointF cursor = mapFromGlobal(QCursor::pos());
        const PaneRects rects = paneRects();
        if (wireframeContentsShown() && rects.wireframe.contains(cursor))
            pane = Wireframe;
        else if (projectorContentsShown() && rects.projector.contains(cursor))
            pane = Projector;
        else
            pane = m_projectorMinimised && wireframeContentsShown() ? Wireframe : Projector;
    }
    m_maximised = true;
    m_maximisedPane = pane;
    (pane == Wireframe ? m_wireframeMinimised : m_projectorMinimised) = false;
    update();
}

void CalibrationPointView::updateWireframePane()
{
    update(repaintRect(paneRects().wireframe));
}

void CalibrationPointView::updateProjectorPane()
{
    update(repaintRect(paneRects().projector));
}

bool CalibrationPointView::isRefreshTimerActive() const
{
    return m_refreshTimer->isActive();
}

namespace {

// Says whether the surface texture can be seen changing, and so needs steady repaints. Having a
// texture is not enough: with an unshaded wireframe, no output and no applied calibration, shading
// of the projected mesh alone gives false.
bool liveTextureOnScreen(bool surfaceView, bool wireframeShaded, bool applied, bool projectedShaded, bool output)
{
    return surfaceView && (wireframeShaded || (applied && projectedShaded) || output);
}

} // namespace

// Must be called after a change to any of the five inputs below.
void CalibrationPointView::updateRefreshTimer()
{
    if (liveTextureOnScreen(bool(m_surfaceView), m_wireframeShaded, m_calibrationApplied, m_projectedShaded,
                            m_outputActive)) {
        // Starting a running QTimer begins its interval again, so frequent calls would keep
        // putting off the tick.
        if (!m_refreshTimer->isActive())
            m_refreshTimer->start();
    } else {
        m_refreshTimer->stop();
    }
}

void CalibrationPointView::refreshTick()
{
    if (!liveTextureOnScreen(bool(m_surfaceView), m_wireframeShaded, m_calibrationApplied, m_projectedShaded,
                             m_outputActive)) {
        m_refreshTimer->stop();
        return;
    }
    update();
}

// Turns a point about the y axis by the yaw, then about the x axis by the pitch. The viewer looks
// along negative z: with a yaw of 90 degrees and no pitch, (1, 0, 0) becomes (0, 0, -1), which
// lies further away.
std::array<double, 3> CalibrationPointView::rotateToView(double x, double y, double z) const
{
    const double cy = std::cos(m_yaw), sy = std::sin(m_yaw), cp = std::cos(m_pitch), sp = std::sin(m_pitch);
    const double x1 = cy * x + sy * z;
    const double z1 = cy * z - sy * x;
    return {x1, cp * y - sp * z1, cp * z1 + sp * y};
}

// Puts the target at the middle of the view, at a depth of exactly m_distance. Call it after
// changing the yaw, pitch, target or distance, since drawing positions come from the offsets set
// here.
void CalibrationPointView::updateViewFromTarget()
{
    const std::array<double, 3> t = rotateToView(m_target[0], m_target[1], m_target[2]);
    m_viewOffsetX = -t[0];
    m_viewOffsetY = -t[1];
    m_viewDepthOffset = t[2] + m_distance;
}

QPointF CalibrationPointView::projectToWireframe(const WireframeVertex &vertex, const QRectF &contentBox) const
{
    const std::array<double, 3> v = rotateToView(vertex.x, vertex.y, vertex.z);
    // The floor avoids division by zero and a flipped sign for points at or behind the viewer.
    const double depth = std::max(m_viewDepthOffset - v[2], 0.1);
    // Focal length in pixels for a vertical field of view of 45 degrees: a box 400 high gives 200
    // / 0.4142, about 483.
    const double focal = contentBox.height() * 0.5 / std::tan(22.5 * M_PI / 180.0);
    return QPointF(contentBox.center().x() + (v[0] + m_viewOffsetX) / depth * focal,
                   contentBox.center().y() - (v[1] + m_viewOffsetY) / depth * focal);
}

// Unlike the depth in projectToWireframe(), this has no floor and is negative behind the viewer.
double CalibrationPointView::viewDepth(const WireframeVertex &vertex) const
{
    return m_viewDepthOffset - rotateToView(vertex.x, vertex.y, vertex.z)[2];
}

// A factor below 1 moves closer and one above 1 moves away. The distance stops at 0.25 on the way
// in, and the rest of the step pushes the target forward, so the user can travel through the mesh.
// With a distance of 0.3, a home distance of 1.8 and a factor of 0.96, the step is 0.072: the
// distance becomes 0.25 and the target moves by 0.022.
void CalibrationPointView::dollyWireframe(double factor)
{
    if (!std::isfinite(factor) || factor <= 0.0)
        return;
    if (factor < 1.0) {
        // Taking the largest of the three keeps steps useful close up, where a share of the
        // current distance would shrink towards nothing.
        const double step = (1.0 - factor) * std::max({m_distance, m_homeDistance, 0.25});
        double forward = 0.0;
        if (m_distance > 0.25) {
            const double next = m_distance - step;
            forward = next < 0.25 ? 0.25 - next : 0.0;
            m_distance = std::max(0.25, next);
        } else {
            m_distance = 0.25;
            forward = step;
        }
        if (forward > 0.0) {
            // This is the viewing direction, the view's negative z axis turned back into mesh
            // coordinates.
            const double cp = std::cos(m_pitch);
            m_target[0] += forward * std::sin(m_yaw) * cp;
            m_target[1] += forward * -std::sin(m_pitch);
            m_target[2] += forward * -std::cos(m_yaw) * cp;
        }
    } else {
        m_distance = std::clamp(m_distance + std::max(m_homeDistance, m_distance) * (factor - 1.0), 0.001, 100000.0);
    }
    updateViewFromTarget();
}

// Fits the image into the pane's content box at its own aspect, then applies zoom and pan. A 1920
// x 1080 image in an 800 x 500 box is 800 x 450 at zoom 1. Pan is in widget pixels and zoom leaves
// the image's centre in place. The result is null when the pane shows no contents.
QRectF CalibrationPointView::projectorImageRect() const
{
    const QRectF content = paneContentBox(paneRects().projector);
    if (content.isEmpty())
        return QRectF();
    const double aspect = double(std::max(m_imageSize.width(), 1)) / double(std::max(m_imageSize.height(), 1));
    double w = content.width(), h = w / aspect;
    if (h > content.height()) {
        h = content.height();
        w = h * aspect;
    }
    w *= m_imageZoom;
    h *= m_imageZoom;
    return QRectF(content.center().x() + m_imagePanX - w / 2.0, content.center().y() + m_imagePanY - h / 2.0, w, h);
}

// Points outside the image are pulled to its edge, so a dragged marker cannot leave it. The floor
// of 1 guards the division when the rectangle is null.
QPointF CalibrationPointView::widgetToImagePoint(const QPointF &p) const
{
    const QRectF r = projectorImageRect();
    const double w = m_imageSize.width(), h = m_imageSize.height();
    return QPointF(std::clamp((p.x() - r.left()) / std::max(r.width(), 1.0) * w, 0.0, w),
                   std::clamp((p.y() - r.top()) / std::max(r.height(), 1.0) * h, 0.0, h));
}

// The inverse of widgetToImagePoint() for points on the image, but without clamping.
QPointF CalibrationPointView::imageToWidgetPoint(const QPointF &imagePoint) const
{
    const QRectF r = projectorImageRect();
    return QPointF(r.left() + r.width() * imagePoint.x() / m_imageSize.width(),
                   r.top() + r.height() * imagePoint.y() / m_imageSize.height());
}

// Divides by the factor so that it has the same sense as in dollyWireframe(): 0.96 enlarges the
// image by about 4 percent.
void CalibrationPointView::zoomProjectorImage(double factor)
{
    if (!std::isfinite(factor) || factor <= 0.0)
        return;
    m_imageZoom = std::clamp(m_imageZoom / factor, 0.05, 100.0);
}

// Returns the vertex closest to the point on screen, or -1 if none is within reach. Depth plays no
// part, and on a tie the lower index wins.
int CalibrationPointView::pickWireframeVertex(const QPointF &point) const
{
    const QRectF content = paneContentBox(paneRects().wireframe);
    int best = -1;
    double bestDistance = kPickRadiusSquared;
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        const QPointF d = projectToWireframe(m_vertices[i], content) - point;
        const double squared = d.x() * d.x() + d.y() * d.y();
        if (squared < bestDistance) {
            bestDistance = squared;
            best = int(i);
        }
    }
    return best;
}

int CalibrationPointView::pickMarker(const QPointF &point) const
{
    int best = -1;
    double bestDistance = kPickRadiusSquared;
    for (size_t i = 0; i < m_markers.size(); ++i) {
        // A marker without a position has no place on the image and cannot be hit.
        if (!m_markers[i].hasPosition)
            continue;
        const QPointF d = imageToWidgetPoint(QPointF(m_markers[i].x, m_markers[i].y)) - point;
        const double squared = d.x() * d.x() + d.y() * d.y();
        if (squared < bestDistance) {
            bestDistance = squared;
            best = int(i);
        }
    }
    return best;
}

void CalibrationPointView::mousePressEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    m_dragButton = event->button();
    m_pressPosition = m_lastPosition = position;
    m_moved = false;
    setFocus(Qt::MouseFocusReason);
    const PaneCommand command = paneCommandAt(position);
    // Title bar buttons come before drags. With the mode at None, the moves and the release that
    // follow go to the base class.
    if (command != NoPaneCommand) {
        applyPaneCommand(command);
        m_dragMode = None;
        event->accept();
        return;
    }
    const bool alt = event->modifiers() & Qt::AltModifier;
    const Qt::MouseButton button = event->button();
    const PaneRects rects = paneRects();
    DragMode mode = None;
    if (wireframeContentsShown() && rects.wireframe.contains(position)) {
        if (alt && button == Qt::LeftButton)
            mode = Orbit;
        else if (alt && button == Qt::MiddleButton)
            mode = Pan;
        else if (alt && button == Qt::RightButton)
            mode = Dolly;
        else if (!alt && button == Qt::LeftButton)
            mode = PickVertex;
    } else if (projectorContentsShown() && rects.projector.contains(position)) {
        if (alt && button == Qt::MiddleButton) {
            mode = PanImage;
        } else if (alt && button == Qt::RightButton) {
            mode = ZoomImage;
        } else if (!alt && button == Qt::LeftButton) {
            // An existing marker wins over placing the armed vertex, so a click close to a marker
            // selects it.
            const int marker = pickMarker(position);
            if (marker >= 0) {
                m_selectedMatch = marker;
                if (matchPickedCallback)
                    matchPickedCallback(marker);
                mode = DragMatch;
                update();
            } else if (m_armedVertex >= 0) {
                mode = PlacePoint;
            }
        }
    }
    m_dragMode = mode;
    if (mode == None) {
        m_dragButton = Qt::NoButton;
        gpu::ViewWidget::mousePressEvent(event);
        return;
    }
    event->accept();
}

void CalibrationPointView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragMode == None) {
        gpu::ViewWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF position = event->position();
    const QPointF fromPress = position - m_pressPosition;
    // Once the pointer has been more than 3 px from the press, the gesture stays a drag until
    // release, even if it comes back. Picking and placing then no longer happen.
    if (std::hypot(fromPress.x(), fromPress.y()) > 3.0)
        m_moved = true;
    const double dx = position.x() - m_lastPosition.x();
    const double dy = position.y() - m_lastPosition.y();
    switch (m_dragMode) {
    case Orbit:
        if (m_moved) {
            m_yaw += 0.01 * dx;
            m_pitch += 0.01 * dy;
            updateViewFromTarget();
            updateWireframePane();
        }
        break;
    case Pan: {
        // The step grows with the distance so that the mesh roughly follows the pointer: 0.00288
        // per pixel at 1.8. Below about 1.56 the floor of 0.0025 applies.
        const double s = std::max(0.0016 * m_distance, 0.0025);
        m_viewOffsetX += s * dx;
        m_viewOffsetY -= s * dy;
        // The target moves to the view point (-offset x, -offset y, its own view z).
        const std::array<double, 3> t = rotateToView(m_target[0], m_target[1], m_target[2]);
        const double X = -m_viewOffsetX, Y = -m_viewOffsetY, Z = t[2];
        // Undoes rotateToView(), pitch first and then yaw. As the target keeps its view depth,
        // m_viewDepthOffset stays valid, and a later updateViewFromTarget() gives the same offsets
        // without a jump.
        const double cp = std::cos(m_pitch), sp = std::sin(m_pitch), cy = std::cos(m_yaw), sy = std::sin(m_yaw);
        const double y = cp * Y + sp * Z;
        const double z1 = -sp * Y + cp * Z;
        m_target = {cy * X - sy * z1, y, sy * X + cy * z1};
        updateWireframePane();
        break;
    }
    case Dolly:
        // Dragging right or up moves closer: 100 px gives a factor of about 0.78.
        if (std::abs(dx - dy) > 0.001)
            dollyWireframe(std::pow(0.9975, dx - dy));
        updateWireframePane();
        break;
    case PanImage:
        m_imagePanX += dx;
        m_imagePanY += dy;
        updateProjectorPane();
        break;
    case ZoomImage:
        if (std::abs(dx - dy) > 0.001)
            zoomProjectorImage(std::pow(0.9975, dx - dy));
        updateProjectorPane();
        break;
    case DragMatch:
        // The owner may have replaced the markers during the drag, so the row is checked on each
        // move.
        if (m_selectedMatch >= 0 && m_selectedMatch < int(m_markers.size())) {
            const QPointF point = widgetToImagePoint(position);
            MatchMarker &marker = m_markers[size_t(m_selectedMatch)];
            marker.x = point.x();
            marker.y = point.y();
            marker.hasPosition = true;
            if (matchMovedCallback)
                matchMovedCallback(m_selectedMatch, point, false);
            updateProjectorPane();
        }
        break;
    // Picking a vertex and placing a point wait for the release.
    default:
        break;
    }
    m_lastPosition = position;
    event->accept();
}

void CalibrationPointView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragMode == None) {
        gpu::ViewWidget::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == m_dragButton) {
        const QPointF position = event->position();
        // The final report, with true, lets the owner tell the end of a drag from the steps before
        // it.
        if (m_dragMode == DragMatch && m_selectedMatch >= 0 && matchMovedCallback)
            matchMovedCallback(m_selectedMatch, widgetToImagePoint(position), true);
        if (m_dragMode == PickVertex && !m_moved && vertexPickedCallback) {
            const int vertex = pickWireframeVertex(position);
            if (vertex != -1)
                vertexPickedCallback(vertex);
        }
        if (m_dragMode == PlacePoint && !m_moved && imagePointPickedCallback)
            imagePointPickedCallback(widgetToImagePoint(position));
    }
    m_dragMode = None;
    m_dragButton = Qt::NoButton;
    m_moved = false;
    event->accept();
}

void CalibrationPointView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixel = event->pixelDelta();
    // Uses the finer pixel delta where the device gives one. A wheel notch is 120 units, so one
    // notch up gives a factor of 0.96 and two give 0.9216. Purely horizontal scrolling gives 0 and
    // goes to the base class.
    const double steps = (!pixel.isNull() && pixel.y() != 0) ? pixel.y() / 120.0 : event->angleDelta().y() / 120.0;
    if (std::abs(steps) < 0.0001) {
        gpu::ViewWidget::wheelEvent(event);
        return;
    }
    const double factor = std::pow(0.96, steps);
    const PaneRects rects = paneRects();
    const QPointF position = event->position();
    if (wireframeContentsShown() && rects.wireframe.contains(position)) {
        dollyWireframe(factor);
        updateWireframePane();
    } else if (projectorContentsShown() && rects.projector.contains(position)) {
        zoomProjectorImage(factor);
        updateProjectorPane();
    } else {
        gpu::ViewWidget::wheelEvent(event);
        return;
    }
    event->accept();
}

void CalibrationPointView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Without the keypad flag, arrows on the keypad work like the others.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Space && modifiers == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            toggleMaximizedPane();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && deleteRequestedCallback) {
        // Reports the nudge's final position while the marker still exists, before the owner
        // deletes it.
        finishNudge();
        deleteRequestedCallback();
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_A || key == Qt::Key_W || key == Qt::Key_D || key == Qt::Key_S)) {
        stepSelectedMatch(key == Qt::Key_A || key == Qt::Key_W ? -1 : 1);
        event->accept();
        return;
    }
    QPointF step;
    switch (key) {
    case Qt::Key_Left:
        step = QPointF(-1, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -1);
        break;
    case Qt::Key_Right:
        step = QPointF(1, 0);
        break;
    case Qt::Key_Down:
        step = QPointF(0, 1);
        break;
    default:
        gpu::ViewWidget::keyPressEvent(event);
        return;
    }
    if (modifiers & Qt::ShiftModifier)
        step *= 10.0;
    if (m_selectedMatch < 0 || m_selectedMatch >= int(m_markers.size()) ||
        !m_markers[size_t(m_selectedMatch)].hasPosition) {
        gpu::ViewWidget::keyPressEvent(event);
        return;
    }
    const QRectF r = projectorImageRect();
    const double w = m_imageSize.width(), h = m_imageSize.height();
    MatchMarker &marker = m_markers[size_t(m_selectedMatch)];
    // Steps are in screen pixels, so zooming in makes them finer. An image 1920 wide shown 800
    // wide moves by 2.4 image pixels a press, or 24 with Shift.
    marker.x = std::clamp(marker.x + w * step.x() / std::max(r.width(), 1.0), 0.0, w);
    marker.y = std::clamp(marker.y + h * step.y() / std::max(r.height(), 1.0), 0.0, h);
    if (matchMovedCallback)
        matchMovedCallback(m_selectedMatch, QPointF(marker.x, marker.y), false);
    m_nudgeActive = true;
    m_nudgeIndex = m_selectedMatch;
    updateProjectorPane();
    event->accept();
}

void CalibrationPointView::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // A held key sends release events as it repeats. Skipping those gives one final report when
    // the key is really let go.
    if (arrow && !event->isAutoRepeat() && m_nudgeActive) {
        finishNudge();
        event->accept();
        return;
    }
    gpu::ViewWidget::keyReleaseEvent(event);
}

void CalibrationPointView::focusOutEvent(QFocusEvent *event)
{
    // The key release would go to another widget, so a nudge has to end here.
    finishNudge();
    gpu::ViewWidget::focusOutEvent(event);
}

void CalibrationPointView::resizeEvent(QResizeEvent *event)
{
    gpu::ViewWidget::resizeEvent(event);
    // Draws at the new size at once, without waiting for the next paint event.
    renderFrame();
}

// Sends the final report for an arrow key move, and does nothing if none is running. The state is
// cleared before the callback, so a callback that leads back here, for example through
// setSelectedMatch(), does not report twice.
void CalibrationPointView::finishNudge()
{
    if (!m_nudgeActive)
        return;
    const int row = m_nudgeIndex;
    m_nudgeActive = false;
    m_nudgeIndex = -1;
    // The markers may have been replaced since the last key press, so the remembered row is
    // checked again.
    if (row >= 0 && row < int(m_markers.size()) && m_markers[size_t(row)].hasPosition && matchMovedCallback)
        matchMovedCallback(row, QPointF(m_markers[size_t(row)].x, m_markers[size_t(row)].y), true);
}

void CalibrationPointView::stepSelectedMatch(int delta)
{
    if (delta == 0 || m_markers.empty())
        return;
    finishNudge();
    const int count = int(m_markers.size());
    // With no valid selection, the start lies just outside the list, so stepping forward lands on
    // the first row and stepping back on the last.
    const int start = m_selectedMatch >= 0 && m_selectedMatch < count ? m_selectedMatch : (delta > 0 ? -1 : count);
    // Wraps at both ends: with 5 rows, 4 + 1 gives 0 and 0 - 1 gives 4. The second modulo keeps
    // the row from being negative for a large negative delta.
    const int row = ((start + count + delta) % count + count) % count;
    if (row != m_selectedMatch) {
        finishNudge();
        m_selectedMatch = row;
        update();
    }
    // Called even if the row is unchanged, as when there is just one marker.
    if (matchPickedCallback)
        matchPickedCallback(row);
}
