#pragma once
// The screen-space layers of one scan-view frame and the builders that fill them. The view
// rebuilds the layers only when something changed and hands them to the preview's overlay
// setters; the scan points go separately, in metres, to the marker overlay.
#include "d3d/D3D11PreviewWidget.h"
#include "d3d/GlyphAtlasText.h"
#include "guide/DrawingHelpers.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

struct LidarScanLayers {
    QList<QLineF> lines; // widget pixels
    QList<QColor> lineColours;
    QList<double> lineWidths;
    QList<QPointF> triangles; // three vertices per triangle
    QList<QColor> triangleColours;
    QList<PreviewImageOverlay> images;
    QList<OverlayTextLabel> labels;        // everything but the changing texts
    QList<OverlayTextLabel> dynamicLabels; // detection labels and the frame rate
    std::vector<ColoredPoint> gizmo;       // triangles of the transform gizmo
    QString helpTitle;
    QStringList helpLines;
};

// The local frame of the gizmo: a positive angle turns it counter-clockwise on the screen.
struct GizmoFrame {
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0; // degrees

    QPointF toScreen(const QPointF &local) const;
};

struct GizmoColours {
    QColor x;
    QColor y;
    QColor centre;
    QColor outline;
};

struct MoveGizmoSizes {
    double lineWidth = 4.0;
    double arrowLength = 0.0;
    double arrowHalfWidth = 0.0;
    double boxSize = 0.0;
};

// Primitive builders, widget pixels.
void appendFilledCircle(LidarScanLayers &layers, const QPointF &centre, double radius, const QColor &colour);
void appendCircleOutline(LidarScanLayers &layers, const QPointF &centre, double radius, const QColor &colour,
                         double width);
void appendOverlayLine(LidarScanLayers &layers, const QPointF &from, const QPointF &to, const QColor &colour,
                       double width);
// Labels of kind "detection" go to the dynamic list. Nothing for an empty text or rectangle.
void appendOverlayLabel(LidarScanLayers &layers, const QString &kind, const QString &text, const QRectF &rect,
                        int alignment, const QColor &colour);
QPointF mapRotatedLocal(const QPointF &origin, double cosine, double sine, const QPointF &local);

// Gizmo builders: triangles into the gizmo list, lines into the line batch, local points
// through the frame.
void appendGizmoBox(LidarScanLayers &layers, const GizmoFrame &frame, const QPointF &centre, double size,
                    const QColor &fill, const QColor &outline, double outlineWidth);
void appendGizmoBoxOutline(LidarScanLayers &layers, const GizmoFrame &frame, const QRectF &rect, const QColor &colour,
                           double width);
void appendGizmoTriangle(LidarScanLayers &layers, const GizmoFrame &frame, const QPointF &a, const QPointF &b,
                         const QPointF &c, const QColor &colour);
// Widget pixels, no frame.
void appendGizmoCircle(LidarScanLayers &layers, const QPointF &centre, double radius, const QColor &colour,
                       double width, int segments);
void appendMoveGizmo(LidarScanLayers &layers, const QPointF &centre, const QPointF &xTip, const QPointF &yTip,
                     const MoveGizmoSizes &sizes, const GizmoColours &colours, const GizmoFrame &frame);
void appendRotateGizmo(LidarScanLayers &layers, const QPointF &centre, const QPointF &direction, double ringRadius,
                       double ringWidth, double knobRadius, double knobOutlineWidth, const GizmoColours &colours);
void appendScaleGizmo(LidarScanLayers &layers, const QPointF &centre, const QPointF &xHandle,
                      const QPointF &yHandle, double lineWidth, double boxSize, double outlineWidth,
                      const GizmoColours &colours, const GizmoFrame &frame);

// The four corners of a guide image in world metres, turned counter-clockwise by its
// rotation: top-left, top-right, bottom-right, bottom-left of the picture.
QList<QPointF> lidarGuideImageCorners(double centreX, double centreY, const QSizeF &size, double rotationDeg);
