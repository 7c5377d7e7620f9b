#pragma once
// Small canvases shared by the canvas tests: a widget that opens its protected state, guide
// sources and pictures of known size.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingFont.h"

#include <QApplication>
#include <QImage>
#include <QTest>

class TestCanvas : public CanvasWidget {
public:
    explicit TestCanvas(QWidget *parent = nullptr) : CanvasWidget(parent) {}
    using CanvasWidget::activeHandle;
    using CanvasWidget::curveEdit;
    using CanvasWidget::dragKind;
    using CanvasWidget::gridAxisVertices;
    using CanvasWidget::gridLineVertices;
    using CanvasWidget::imageTextureCache;
    using CanvasWidget::snapActive;
    using CanvasWidget::tileTextureCache;
    using CanvasWidget::cachedImageTexture;
    using CanvasWidget::createTextureFromImage;
    using CanvasWidget::ensureObjectTexture;
    using CanvasWidget::ratioLabelText;
    using CanvasWidget::ratioLabelsVisible;

    gpu::SwapChain swapChain() const { return m_swapChain; }
    int colorVertexCapacity() const { return m_colorVertexCapacity; }
    void drawColour(const std::vector<ColorVertex2D> &vertices)
    {
        drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
    }
};

// A picture object of `pixels` source pixels at (x, y), scale 1.
inline CanvasWidget::Object pictureObject(const QImage &image, double x = 0.0, double y = 0.0)
{
    CanvasWidget::Object o;
    o.image = image;
    o.nativePixelSize = image.size();
    o.baseWidth = std::max(1, image.width()) * 0.001;
    o.baseHeight = std::max(1, image.height()) * 0.001;
    o.x = x;
    o.y = y;
    return o;
}

inline CanvasGuideSource guideSource(int id, QSize pixels, const QString &title = QStringLiteral("Guide"))
{
    CanvasGuideSource source;
    source.guideSourceId = id;
    source.title = title;
    QImage thumbnail(168, 96, QImage::Format_RGBA8888);
    thumbnail.fill(QColor(30, 90, 160));
    source.thumbnail = thumbnail;
    source.pixelSize = pixels;
    return source;
}

// A shown canvas with zoom 100 and no pan: canvas point (x, y) is widget pixel
// (w/2 + 100x, h/2 - 100y).
inline void prepareShownCanvas(TestCanvas &canvas, QSize size = QSize(600, 400))
{
    embeddedUiFont(QFont());
    canvas.setMinimumSize(1, 1);
    canvas.resize(size);
    canvas.zoom = canvas.referenceZoom = 100.0;
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
}
