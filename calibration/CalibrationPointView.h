#pragma once
// The picking and drawing area of projector calibration: the wireframe pane (an orbit
// view of the target's wireframe, where vertices are picked) beside or above the
// projector pane (the projector image with the reference image, the matched points and,
// once a calibration is applied, the projected wireframe and each point's residual). The
// calibration window pushes its data into the view and hears clicks, drags, nudges and
// selection steps through the callbacks. GUI thread only.
#include "calibration/PointViewRenderer.h"
#include "platform/gpu/GpuViewWidget.h"
#include "scene/core/CalibrationProjectionData.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <array>
#include <functional>
#include <vector>

class QTimer;

class CalibrationPointView : public gpu::ViewWidget {
public:
    // Residuals up to this are clicking (drawn yellow beyond 2 px); beyond it a point is drawn
    // red, and a solve whose RMS error is beyond it is not a usable calibration.
    static constexpr double kResidualWrongPixels = 8.0;

    struct WireframeVertex {
        float x = 0.0f, y = 0.0f, z = 0.0f; // working space
        double projectedX = 0.0, projectedY = 0.0; // projector pixels
        bool projected = false;
        bool matched = false;
    };
    using WireframeEdge = CalibrationWireframeEdge;
    using WireframeTriangle = CalibrationWireframeTriangle;
    struct MatchMarker {
        double x = 0.0, y = 0.0; // projector pixels
        int vertexIndex = -1;
        bool enabled = true;
        bool hasPosition = false;
    };
    struct ProjectedVertex {
        double x = 0.0, y = 0.0;
        bool projected = false;
    };

    enum Pane { Wireframe = 0, Projector = 1 };
    enum PaneCommand {
        NoPaneCommand = 0,
        MinimizeWireframe = 1,
        MaximizeWireframe = 2,
        RestoreWireframe = 3,
        MinimizeProjector = 4,
        MaximizeProjector = 5,
        RestoreProjector = 6,
    };
    enum DragMode { None = 0, PickVertex, Orbit, Pan, Dolly, PanImage, ZoomImage, PlacePoint, DragMatch };

    // The two pane rectangles of a widget rectangle and pane state; a hidden pane is null.
    struct PaneRects {
        QRectF wireframe;
        QRectF projector;
    };
    static PaneRects paneLayout(const QRectF &widget, bool wireframeMinimised, bool projectorMinimised,
                                bool maximised, Pane maximisedPane);
    static QRectF paneContentBox(const QRectF &pane);

    explicit CalibrationPointView(QWidget *parent = nullptr);
    ~CalibrationPointView() override;

    std::function<void(int)> vertexPickedCallback;
    std::function<void(const QPointF &)> imagePointPickedCallback;
    std::function<void(int)> matchPickedCallback;
    std::function<void(int, const QPointF &, bool)> matchMovedCallback;
    std::function<void()> deleteRequestedCallback;
    // While it says yes the view draws nothing, on screen or off: the device it shares is
    // busy elsewhere (a LUT export whose progress lets paints through).
    std::function<bool()> deviceBusy;

    void setSharedDevice(const gpu::Device &device, const gpu::Context &context);
    void setWireframeData(std::vector<WireframeVertex> vertices, std::vector<WireframeEdge> edges,
                          std::vector<WireframeTriangle> triangles, const QImage &surfaceImage,
                          const gpu::ShaderResourceView &surfaceView, const gpu::ShaderResourceView &surfaceChromaView,
                          int textureIdentity);
    void setImageSize(QSize size);
    bool updateProjectedVertices(const std::vector<ProjectedVertex> &projected);
    void setMarkerSize(double size);
    void setVertexSize(double size);
    void setCalibrationApplied(bool applied);
    void setReferenceImage(const QImage &image);
    void setMatchMarkers(const std::vector<MatchMarker> &markers);
    void setSelectedMatch(int row);
    void setArmedVertex(int vertexIndex);
    void setOutputActive(bool active);
    void setWireframeEdgesVisible(bool visible);
    void setWireframeVerticesVisible(bool visible);
    void setWireframeShaded(bool shaded);
    void setProjectedEdgesVisible(bool visible);
    void setProjectedVerticesVisible(bool visible);
    void setProjectedShaded(bool shaded);
    void toggleMaximizedPane();
    // Draws the projector view off screen at the image size, for the pane and the output.
    bool renderProjectorView(const QFont &font);
    // Draws and presents one frame (this is what the view's paints call).
    void renderFrame();

    // Read by the calibration window, its output and the tests.
    PointViewRenderer &renderer() { return m_renderer; }
    PaneRects paneRects() const;
    QRectF projectorImageRect() const;
    QPointF widgetToImagePoint(const QPointF &point) const;
    QPointF imageToWidgetPoint(const QPointF &imagePoint) const;
    QPointF projectToWireframe(const WireframeVertex &vertex, const QRectF &contentBox) const;
    int pickWireframeVertex(const QPointF &point) const;
    bool isRefreshTimerActive() const;
    QSize imageSize() const { return m_imageSize; }
    int selectedMatch() const { return m_selectedMatch; }
    const std::vector<MatchMarker> &matchMarkers() const { return m_markers; }
    double yaw() const { return m_yaw; }
    double pitch() const { return m_pitch; }
    double distance() const { return m_distance; }
    double imageZoom() const { return m_imageZoom; }
    QPointF imagePan() const { return QPointF(m_imagePanX, m_imagePanY); }
    std::array<double, 3> target() const { return m_target; }
    bool isFramed() const { return m_framed; }
    bool isWireframeMinimised() const { return m_wireframeMinimised; }
    bool isProjectorMinimised() const { return m_projectorMinimised; }
    bool isMaximised() const { return m_maximised; }
    Pane maximisedPane() const { return m_maximisedPane; }
    int surfaceRevision() const { return m_surfaceRevision; }
    bool isOutputActive() const { return m_outputActive; }
    bool wireframeEdgesVisible() const { return m_wireframeEdgesVisible; }
    bool wireframeShaded() const { return m_wireframeShaded; }
    bool wireframeVerticesVisible() const { return m_wireframeVerticesVisible; }
    bool projectedEdgesVisible() const { return m_projectedEdgesVisible; }
    bool projectedShaded() const { return m_projectedShaded; }
    bool projectedVerticesVisible() const { return m_projectedVerticesVisible; }
    int armedVertex() const { return m_armedVertex; }
    bool isCalibrationApplied() const { return m_calibrationApplied; }
    const QImage &referenceImage() const { return m_referenceImage; }
    const std::vector<WireframeVertex> &wireframeVertices() const { return m_vertices; }
    double markerSize() const { return m_markerSize; }
    double vertexSize() const { return m_vertexSize; }
    int referenceImageRevision() const { return m_referenceRevision; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool wireframeContentsShown() const;
    bool projectorContentsShown() const;
    PaneCommand paneCommandAt(const QPointF &point) const;
    void applyPaneCommand(PaneCommand command);
    void updateWireframePane();
    void updateProjectorPane();
    void updateRefreshTimer();
    void refreshTick();
    void finishNudge();
    void stepSelectedMatch(int delta);
    void dollyWireframe(double factor);
    void zoomProjectorImage(double factor);
    void updateViewFromTarget();
    std::array<double, 3> rotateToView(double x, double y, double z) const;
    double viewDepth(const WireframeVertex &vertex) const;
    int pickMarker(const QPointF &point) const;
    void drawPaneButtons(Pane pane, const QRectF &rect, const QFont &font);
    void drawPaneButton(const QRectF &rect, const QString &text, const QFont &font);
    void drawWireframeContent(const QRectF &paneRect, const QFont &font);
    void drawProjectorContent(const QRectF &paneRect, const QFont &font, bool offscreenDrawn);
    void appendSelectionRing(std::vector<PointViewRenderer::CircleMark> &circles, const QPointF &centre,
                             double radius, const QColor &color, int outlineAlpha) const;
    void drawCrossMarker(const QPointF &centre, double size, const QColor &color, int alpha);

    QImage m_referenceImage;
    int m_referenceRevision = 0;
    QSize m_imageSize{1920, 1200};
    bool m_outputActive = false;
    std::vector<MatchMarker> m_markers;
    std::vector<WireframeVertex> m_vertices;
    std::vector<WireframeEdge> m_edges;
    std::vector<WireframeTriangle> m_triangles;
    QImage m_surfaceImage;
    gpu::ShaderResourceView m_surfaceView;
    gpu::ShaderResourceView m_surfaceChromaView;
    int m_surfaceIdentity = 0;
    int m_surfaceRevision = 0;
    qint64 m_surfaceImageKey = 0;
    int m_selectedMatch = -1;
    int m_armedVertex = -1;
    bool m_calibrationApplied = false;
    bool m_wireframeEdgesVisible = true;
    bool m_wireframeShaded = false;
    bool m_wireframeVerticesVisible = false;
    bool m_projectedEdgesVisible = true;
    bool m_projectedShaded = false;
    bool m_projectedVerticesVisible = false;
    double m_markerSize = 7.0;
    double m_vertexSize = 4.0;
    bool m_nudgeActive = false;
    int m_nudgeIndex = -1;
    QTimer *m_refreshTimer = nullptr;
    PointViewRenderer m_renderer;
    DragMode m_dragMode = None;
    Qt::MouseButton m_dragButton = Qt::NoButton;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    bool m_moved = false;
    std::array<float, 3> m_framedCentre{0.0f, 0.0f, 0.0f};
    double m_framedRadius = 0.001;
    bool m_framed = false;
    double m_pitch = 0.35;
    double m_yaw = 0.0;
    double m_distance = 3.0;
    double m_homeDistance = 3.0;
    double m_viewOffsetX = 0.0;
    double m_viewOffsetY = 0.0;
    double m_viewDepthOffset = 3.0;
    std::array<double, 3> m_target{0.0, 0.0, 0.0};
    double m_imageZoom = 1.0;
    double m_imagePanX = 0.0;
    double m_imagePanY = 0.0;
    bool m_wireframeMinimised = false;
    bool m_projectorMinimised = false;
    Pane m_maximisedPane = Wireframe;
    bool m_maximised = false;
};
