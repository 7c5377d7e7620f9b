#pragma once
// A calibration window on a small scene: a projector somewhere near the truth, a box
// target, and the pixels at which the truth projector shows each of the box's corners.
#include "calibration_scene.h"

#include "calibration/ProjectorCalibrationWindow.h"
#include "scene/core/CalibrationProjectionData.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTableWidget>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace calibration_window_test {

using Window = ProjectorCalibrationWindow;

struct TruthPose {
    float x, y, z, rx, ry, rz, ratio, sx, sy;
};

// The real projector: 4.5 m in front of the box, turned a little, its picture shifted upwards.
constexpr TruthPose kTruth = {0.4f, 1.55f, 4.5f, -0.08f, 0.12f, 0.03f, 1.3f, 4.0f, 18.0f};

struct BoxScene {
    std::unique_ptr<CalibrationScene> scene = std::make_unique<CalibrationScene>();
    int projector = -1;
    int box = -1;

    // The projector to calibrate starts a little off the truth; the box is 2 x 1.6 x 1 m,
    // standing on the floor, all of it inside the truth projector's picture.
    BoxScene()
    {
        projector = scene->addTestProjector(0.1f, 1.35f, 5.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.0f, 10.0f);
        scene->object(projector).name = QStringLiteral("Stage Left");
        scene->addBox(QStringLiteral("Box"), 2000, 1600, 1000, D3D11SceneWidget::BoxSourceCode);
        box = scene->objectCount() - 1;
    }

    D3D11SceneWidget::GuideObject truthProjector() const
    {
        D3D11SceneWidget::GuideObject truth = scene->object(projector);
        truth.positionX = kTruth.x;
        truth.positionY = kTruth.y;
        truth.positionZ = kTruth.z;
        truth.rotationX = kTruth.rx;
        truth.rotationY = kTruth.ry;
        truth.rotationZ = kTruth.rz;
        truth.throwRatio = kTruth.ratio;
        truth.lensShiftX = kTruth.sx;
        truth.lensShiftY = kTruth.sy;
        return truth;
    }

    // Where the truth projector shows each calibration vertex of the box (scene order).
    std::vector<QPointF> truthPixels(QSize size = QSize(1920, 1200)) const
    {
        const CalibrationProjectionData data = scene->calibrationProjectionData(projector, box, size, nullptr);
        const D3D11SceneWidget::GuideObject truth = truthProjector();
        std::vector<QPointF> pixels;
        for (const CalibrationVertex &v : data.vertices) {
            double u = 0, w = 0;
            projectThrough(truth, v.x, v.y, v.z, size.width(), size.height(), u, w);
            pixels.emplace_back(u, w);
        }
        return pixels;
    }

    // A stored match of a box vertex at its truth pixel.
    std::vector<ProjectorCalibrationMatch> truthMatches(int count) const
    {
        const CalibrationProjectionData data = scene->calibrationProjectionData(projector, box, {}, nullptr);
        const std::vector<QPointF> pixels = truthPixels();
        std::vector<ProjectorCalibrationMatch> matches;
        for (int i = 0; i < count; ++i) {
            ProjectorCalibrationMatch m;
            m.targetIndex = box;
            m.targetName = QStringLiteral("Box");
            m.vertexLabel = data.vertices[size_t(i)].label;
            m.imageX = float(pixels[size_t(i)].x());
            m.imageY = float(pixels[size_t(i)].y());
            matches.push_back(m);
        }
        return matches;
    }
};

// A window on the box scene, and the table as texts.
struct Session {
    BoxScene box;
    std::unique_ptr<Window> window;
    std::vector<QPointF> truth;

    explicit Session(GuideProjectorCalibrationSettings settings = {})
    {
        window = std::make_unique<Window>(box.scene.get(), settings, nullptr, box.projector);
        truth = box.truthPixels();
    }

    // Rows for vertices 0 .. count-1 at their truth pixels, placed as clicks place them.
    void placeRows(int count)
    {
        for (int v = 0; v < count; ++v)
            window->setRowImagePoint(window->addMatchRowForVertex(v), truth[size_t(v)], true);
    }
    QString status() const { return window->statusLabel->text(); }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = window->table->item(row, column);
        return item ? item->text() : QString();
    }
    QPointF imagePoint(int row) const
    {
        return QPointF(cell(row, Window::IxColumn).toDouble(), cell(row, Window::IyColumn).toDouble());
    }
    const D3D11SceneWidget::GuideObject &projector() const { return box.scene->object(box.projector); }
};

// A left click at an exact (fractional) widget position, as the mouse would make it.
inline void clickAt(QWidget &widget, const QPointF &at, Qt::KeyboardModifiers modifiers = {})
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      modifiers);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QCoreApplication::sendEvent(&widget, &release);
}

inline void dragMouse(QWidget &widget, const QPointF &at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

// Where the wireframe pane shows vertex i, when a click there picks it.
inline bool wireframePointOf(const Window &window, int vertex, QPointF *at)
{
    const CalibrationPointView &view = *window.pointView;
    const QRectF content = CalibrationPointView::paneContentBox(view.paneRects().wireframe);
    *at = view.projectToWireframe(view.wireframeVertices()[size_t(vertex)], content);
    return view.pickWireframeVertex(*at) == vertex;
}

} // namespace calibration_window_test
