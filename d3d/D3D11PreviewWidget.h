#pragma once
// The interactive GPU view of one guide: the guide (pattern drawn from its settings or a
// ready image), its layers and the overlays around it. The owner pushes all state in
// through setters and learns about edits through callbacks; the widget only reports what
// the user did and waits for the owner to push the resulting geometry back.
#include "d3d/GlyphAtlasText.h"
#include "d3d/SharedGuideTexture.h"
#include "d3d/TexturedVertex.h"
#include "guide/CurveMaskEditing.h"
#include "guide/GuideSettings.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSwapChain.h"
#include "platform/gpu/GpuViewWidget.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWindow;

// GPU vertex formats, tightly packed floats.
struct ColorVertex2D {
    float x = 0, y = 0, z = 0; // NDC, or world metres for the world-line program
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(ColorVertex2D) == 28);

struct PointSpriteVertex {
    float x = 0, y = 0, z = 0; // world metres
    float r = 0, g = 0, b = 0, a = 0;
    float u = 0, v = 0;        // quad corner, 0 or 1
    float size = 0;            // diameter in pixels
    float unused = 0;
};
static_assert(sizeof(PointSpriteVertex) == 44);

struct OpacityConstants {
    float opacity = 1.0f;
    float padding[3] = {0, 0, 0};
};
static_assert(sizeof(OpacityConstants) == 16);

struct LidarViewConstants {
    float cameraCenter[2] = {0, 0};
    float pixelsPerMeter = 1.0f;
    float viewportWidth = 1.0f;
    float viewportHeight = 1.0f;
    float padding[3] = {0, 0, 0};
};
static_assert(sizeof(LidarViewConstants) == 32);

// One guide layer as the preview holds it.
struct PreviewImageObject {
    QString type = QStringLiteral("image"); // "image" or "mask"
    QString filePath;                       // absolute; empty for masks
    QString name;
    QImage image;                           // null for masks and unreadable files
    QPointF center;                         // guide pixels
    QSizeF size;                            // guide pixels
    double rotation = 0.0;                  // degrees, clockwise in guide pixels
    double opacity = 1.0;
    double cornerRadius = 0.0;
    QString maskShape = QStringLiteral("rectangle");
    QColor fillColor = QColor(0, 0, 0, 255);
    bool inverse = false;
    bool wireframe = false;
    int uLines = 12;
    int vLines = 4;
    double wireframeThickness = 2.0;
    QList<CurveMaskPoint> curvePoints;      // layer-normalised
    double cropLeft = 0.0;
    double cropTop = 0.0;
    double cropRight = 1.0;
    double cropBottom = 1.0;
    bool visible = true;

    bool isImage() const;
};

QList<PreviewImageObject> previewImageObjectsFromSettings(const GuideSettings &settings);

// An image quad of the lidar scan view.
struct PreviewImageOverlay {
    QImage image;
    QPointF topLeft, topRight, bottomRight, bottomLeft; // widget pixels
    double opacity = 1.0;                               // 0 or less: not drawn
    bool front = false;
    QSharedPointer<SharedGuideTexture> texture;         // drawn instead of the image when valid
    QRectF sourceRect = QRectF(0, 0, 1, 1);             // normalised texture coordinates
};

// A texture uploaded for one layer (or one image overlay).
struct LayerTextureEntry {
    qint64 key = 0; // 0: empty
    QSize size;
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
};

struct PreviewDimensionOverlay {
    bool visible = false;
    QSize imageSize;
    bool showWidth = true;
    bool showHeight = true;
};

struct PreviewResolutionLabel {
    bool visible = false;
    QString text;
    bool projectorInfo = false;
    double projectorWidth = 1.0;
    double projectorHeight = 1.0;
    int columns = 1;
    int rows = 1;
    bool autoPlacement = true;
};

struct PreviewNotice {
    bool visible = false;
    QString title;
    QString message;
};

struct PreviewProjectorLayoutState {
    bool showProjectors = false;
    bool realPixel = false;
    double projectorWidth = 1.0;
    double projectorHeight = 1.0;
    int columns = 1;
    int rows = 1;
    bool autoPlacement = true;
    bool floor = false;
    bool vertical = false;
    QSize projectorResolution;
    QSize effectiveResolution;
    bool closedRing = false; // the last column overlaps the first across the guide's ends
    double shift = 0.0;      // guide widths the columns move, turned round a curved wall
};

// Process-wide: while set, move and scale handles and drags ignore the layer rotation
// (guide, canvas and lidar views alike).
bool transformAxisSpaceEnabled();
void toggleTransformAxisSpace(QWidget *widget);

// Invalid for an invalid or empty size; sides above 16384 scale down with the aspect kept.
QSize clampTextureSize(QSize size);

// Key of a layer's mask texture (inverse and curve masks).
qint64 guideMaskTextureKey(const PreviewImageObject &layer, const GuideSettings &settings);
// The mask of a layer over the whole guide, opaque where it covers.
QImage renderMaskLayerImage(const PreviewImageObject &layer, const GuideSettings &settings);

// A text rasterised into a texture. Copies share the GPU objects of the cache entry; the
// empty result (no view) stands for a label that could not be made.
struct PreviewLabelTexture {
    QString key;
    QSize imageSize;
    double rasterScale = 1.0; // 1..6 in eighths
    double drawScale = 1.0;   // image pixels to view pixels
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
};

// The label texture cache is emptied whole when it reaches this many entries.
inline constexpr int kPreviewLabelTextureCacheLimit = 2048;

QString previewLabelTextureKey(const QString &text, int pixelSize, const QColor &fillColor, const QColor &textColor,
                               const QColor &borderColor, bool framed, double rasterScale);
// A requested label scale quantised to eighths between 1 and 6.
double previewLabelRasterScale(double scale);

// The cell numbers of the guide pattern packed into one texture.
struct PreviewNumberAtlasEntry {
    QString text;
    QRect rect; // atlas pixels
};

struct PreviewNumberAtlas {
    QString key; // empty: no atlas
    QSize size;
    double rasterScale = 1.0;
    double drawScale = 1.0;
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    QList<PreviewNumberAtlasEntry> entries;
    QHash<QString, int> index; // text to entry
};

// Atlases (and the labels in them) are limited to this side.
inline constexpr int kPreviewNumberAtlasMaxSide = 4096;

// Bytes of a texture's first level (RGBA8 as all textures of the preview); 0 for none.
qint64 previewTextureBytes(const gpu::Texture2D &texture);

// The cached guide pattern is made at most this large (aspect kept): larger guides are
// cached at a reduced size and drawn straight into the view when zoomed in beyond it.
inline constexpr int kPreviewGuidePatternMaxSide = 4096;

// The texture one image overlay of the scan view draws with: its image uploaded (key =
// the image's cache key) or its shared guide texture opened on this device.
struct PreviewImageOverlayTexture {
    qint64 key = 0;
    gpu::Texture2D sharedTexture; // the shared record's texture; null for an uploaded image
    quintptr sharedHandle = 0;    // 0 for an uploaded image
    QSize size;
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
};

// What one overlay pass draws: its lines, fills and arrowheads as one triangle list, then
// its labels in order. Passes build it first so that layout and drawing stay apart.
struct PreviewPlacedLabel {
    PreviewLabelTexture label;
    QString text;
    QPointF center;            // view pixels
    double angleDegrees = 0.0; // -90 reads from bottom to top
};

struct PreviewOverlayGeometry {
    QList<ColorVertex2D> vertices;
    QList<PreviewPlacedLabel> labels;
};

// Grows a dynamic vertex buffer by doubling (from `initialCapacity`) so that it holds
// `count` vertices; the old buffer stays when a new one cannot be made.
bool ensureVertexCapacity(const gpu::Device &device, gpu::Buffer &buffer, int &capacity, qsizetype count,
                          qsizetype limit, std::uint32_t stride, int initialCapacity = 1024);
// Replaces a dynamic buffer's contents from the start.
bool writeVertices(gpu::Context &context, const gpu::Buffer &buffer, const void *data, std::size_t bytes);

class D3D11PreviewWidget;
// NaN when the projector layout has no horizontal overlap labels.
double projectorOverlapLabelsTop(D3D11PreviewWidget &widget, const QRectF &guideRect);
ColorVertex2D toColorVertex2D(const D3D11PreviewWidget &widget, const QPointF &point, const QColor &color);
void appendLineQuadVertices(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices, const QPointF &from,
                            const QPointF &to, const QColor &color, double width);
void appendArrowHeadVertices(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices, const QPointF &tip,
                             const QPointF &direction, const QColor &color, double length, double halfWidth);

class D3D11PreviewWidget : public gpu::ViewWidget {
public:
    explicit D3D11PreviewWidget(QWidget *parent = nullptr);
    ~D3D11PreviewWidget() override;

    // Guide source and layers.
    void setGuideSettings(const GuideSettings &settings, const QImage &logo, double logoOpacity, bool repaint = true);
    void setGuideImage(const QImage &image, bool repaint = true, QSize logicalSize = QSize());
    void setOverlayImage(const QImage &image, bool repaint = true);
    void setImageObjects(const QList<PreviewImageObject> &objects, bool repaint = true);
    void setObjectGeometry(int index, const QPointF &center, const QSizeF &size, double rotationDegrees,
                           bool repaint = true);
    void setObjectOpacity(int index, double opacity, bool repaint = true);
    void setObjectCrop(int index, double left, double top, double right, double bottom, bool repaint = true);
    void setSelectedObject(int index, bool repaint = true);
    void setTransformMode(int mode, bool repaint = true);
    // 0 none, 1 translate, 2 rotate, 3 scale, 4 resize, 5 crop.
    int transformMode() const { return m_transformMode; }
    void setViewport(double zoom, const QPointF &offset, double topMargin, double bottomMargin, double heightFactor);

    // Guide-tab overlays.
    void setGuideImageDimensions(bool visible, QSize imageSize, bool showWidth, bool showHeight, bool repaint = true);
    void setFinalResolutionLabel(bool visible, const QString &text, bool projectorInfo, double projectorWidth,
                                 double projectorHeight, int columns, int rows, bool autoPlacement,
                                 bool repaint = true);
    void setDescriptionLabel(bool visible, const QString &text, bool projectorInfo, double projectorWidth,
                             double projectorHeight, int columns, int rows, bool autoPlacement, bool repaint = true);
    void setNoticeText(bool visible, const QString &title, const QString &message, bool repaint = true);
    void setProjectorLayout(bool showProjectors, bool realPixel, double projectorWidth, double projectorHeight,
                            int columns, int rows, bool autoPlacement, bool floor, bool vertical,
                            QSize projectorResolution, QSize effectiveResolution, bool closedRing,
                            double shift, bool repaint = true);

    // Lidar scan-view overlays.
    void setPointOverlay(const QList<QPointF> &points, const QList<QColor> &colors, bool repaint = true);
    void setMarkerOverlay(const QList<QPointF> &positions, const QList<QColor> &colors, const QList<double> &sizes,
                          const QList<QPointF> &anchorPoints, const QList<qint64> &anchorIndices,
                          bool repaint = true);
    void setLabelOverlays(const QList<OverlayTextLabel> &stableLabels, const QList<OverlayTextLabel> &dynamicLabels,
                          double scale, bool repaint = true);
    void setImageOverlays(const QList<PreviewImageOverlay> &overlays, bool repaint = true);
    void setLineOverlay(const QList<QLineF> &lines, const QList<QColor> &colors, const QList<double> &widths,
                        bool repaint = true);
    void setGridView(const QPointF &center, double scale, bool repaint = true);
    void setTextOverlay(const QString &title, const QStringList &lines, const QPointF &position, double scale,
                        bool repaint = true);

    // Callbacks; an empty function switches the notification off.
    void setResizedCallback(std::function<void()> callback);
    void setFramePresentedCallback(std::function<void()> callback);
    void setWheelZoomCallback(std::function<void(int angleDeltaY)> callback);
    void setViewportPanCallback(std::function<void(const QPoint &delta)> callback);
    void setFitViewCallback(std::function<void()> callback);
    void setImageFilesDroppedCallback(std::function<void(const QStringList &files, const QPoint &position)> callback);
    void setObjectClickedCallback(std::function<void(int index)> callback);
    void setObjectMovedCallback(std::function<void(int index, const QPointF &delta)> callback);
    void setObjectRotatedCallback(std::function<void(int index, double deltaDegrees)> callback);
    void setObjectScaledCallback(std::function<void(int index, const QSizeF &factors)> callback);
    void setObjectCropChangedCallback(
        std::function<void(int index, double left, double top, double right, double bottom)> callback);
    void setCurveMaskDrawnCallback(std::function<void(int index, const QList<CurveMaskPoint> &points)> callback);
    void setCurveMaskEditedCallback(std::function<void(int index, const QList<CurveMaskPoint> &points)> callback);
    void setDeleteRequestedCallback(std::function<void()> callback);
    void setEditFinishedCallback(std::function<void()> callback);

    // Rendering.
    void requestRender();
    void renderNow();
    // While suspended the widget presents no frame and makes no device for one; resumed, it
    // draws at once when on screen, else when it is next shown.
    void setRenderingSuspended(bool suspended);
    bool selectedCurveMask(PreviewImageObject **out = nullptr);

    // Geometry: widget positions in logical pixels, guide positions in guide pixels.
    QSize viewportPixelSize() const;
    QRectF guideRect() const;
    QPointF widgetToGuidePoint(const QPointF &p, bool *inside = nullptr) const;
    QPointF guideToWidgetPoint(const QPointF &g) const;
    double guideUnitsPerWidgetPixel() const;
    QPointF layerPointToWidget(const PreviewImageObject &layer, const QPointF &n) const;
    QRectF cropRectOf(const PreviewImageObject &layer) const;

    // A copy of a texture of this widget's device (RGBA8 only).
    QImage readBackTexture(const gpu::Texture2D &texture) const;

    // Vertex conversion of the 2D draw helpers.
    TexturedVertex texturedVertex(const QPointF &point, float u, float v) const;

    // Labels and view capture.
    QString guideImageWidthText() const;
    QString guideImageHeightText() const;
    QRectF viewContentRect();
    QImage backBufferImage() const;
    QImage grabViewImage(bool withSelection);

    // What the widget's caches hold on the GPU (guide, pattern, logo, layer and label
    // textures, and the draw helpers' vertex buffers), in bytes.
    qint64 cachedGpuBytes() const;
    qint64 labelTextureBytes() const;


protected:
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    // Device life.
    bool initDirect3D();
    bool createSwapChain();
    bool createBackBufferView();
    bool createPipeline();
    void releaseDirect3D();
    bool uploadTexture(const QImage &image, gpu::Texture2D &texture, gpu::ShaderResourceView &view);
    bool openSharedTexture(const QSharedPointer<SharedGuideTexture> &shared, gpu::Texture2D &texture,
                           gpu::ShaderResourceView &view);
    QWindow *nativeWindowHandle() const;
    QSize backBufferPixelSize() const;

    // The frame.
    void render(bool present);
    void renderGuideImageObjectsD3D();
    void renderGuideImageObjectD3D(int index);
    void updateGuideImageTexture();
    void updateGuideImageQuad();
    void updateOverlayTexture();
    void updateOverlayQuad();
    void updateLogoTexture();
    void updateImageObjectTextures();
    void releaseGuidePatternTexture();
    // The size the pattern is cached at: the guide's, or that reduced to the limit above.
    QSize guidePatternTextureSize() const;
    // Whether the cached pattern shows the guide as sharply as drawing it into the view.
    bool guidePatternTextureSharpEnough() const;
    bool ensureGuidePatternTexture();
    QList<QPointF> layerCornersInWidget(const PreviewImageObject &layer) const;
    QList<QPointF> layerCropCornersInWidget(const PreviewImageObject &layer) const;

    // Selection and curve overlays.
    void renderGuideImageObjectSelectionD3D();
    void renderTransformHandlesD3D(const PreviewImageObject &layer, const QList<QPointF> &corners);
    void renderGuideCurveMaskDrawingD3D();

    // 2D draw helpers.
    void drawColorVertices(const QList<ColorVertex2D> &vertices, gpu::PrimitiveTopology topology);
    void drawTexturedQuad(const gpu::ShaderResourceView &view, const QPointF &topLeft, const QPointF &topRight,
                          const QPointF &bottomLeft, const QPointF &bottomRight, double opacity);
    // The widget's linear sampler unless another one is given.
    void drawTexturedVertices(const gpu::ShaderResourceView &view, const QList<TexturedVertex> &vertices,
                              gpu::PrimitiveTopology topology, double opacity,
                              const gpu::SamplerState *sampler = nullptr);
    // Binds the pixel shader for an opacity: the plain texture shader from 0.999 up.
    void bindOpacityPixelShader(double opacity);
    // Drops a vertex buffer of the draw helpers that is far larger than what was drawn
    // since the last call.
    void trimVertexBuffers();

    // Mouse, keys and drops.
public:
    // Starts drawing the curve of a layer point by point; an index outside the list stops.
    void beginCurveMaskDrawing(int layerIndex);
    // Handle code of the selected layer under a widget point, 0 for none.
    int handleAt(const QPointF &widgetPoint) const;
    // Topmost visible layer under a widget point, -1 for none.
    int pickLayerAt(const QPointF &widgetPoint) const;
    static double distanceToSegment(QPointF p, QPointF a, QPointF b);
    // Absolute paths of the local, readable image files among the URLs.
    static QStringList readableImageFiles(const class QMimeData *mimeData);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Guide-pixel offset that puts an edge or centre of the moved layer onto a guide or
    // layer line within 18 widget pixels; (0, 0) when none is that near.
    QPointF snapMoveOffset(int layerIndex, const QPointF &delta) const;
    // Snaps a resized edge (relative to the layer centre, along the layer's x or y axis)
    // onto the nearest guide or layer extent within the threshold.
    bool snapResizeEdge(int layerIndex, bool alongX, double edge, double threshold, const QPointF &center,
                        double rotationRadians, double *snapped) const;
    void startLayerDrag(int layerIndex, int handle, const QPointF &pointer);
    void startPanning(const QPoint &position);
    void stopCurveDrawing();
    // One step of a layer drag, old and new pointer in integer widget pixels.
    void runLayerDragStep(const QPoint &from, const QPoint &to, const QPointF &pointer,
                          Qt::KeyboardModifiers modifiers);
    void moveDragStep(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers);
    void rotateDragStep(const QPointF &pointer, Qt::KeyboardModifiers modifiers);
    void scaleDragStep(const QPoint &from, const QPoint &to);
    void resizeDragStep(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers);
    void cropDragStep(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers);

    // Label textures, projector layout and description label.
    PreviewLabelTexture labelTexture(const QString &text, int pixelSize, const QColor &fillColor,
                                     const QColor &textColor, const QColor &borderColor, bool framed, double scale);
    void drawLabelTexture(const PreviewLabelTexture &label, const QPointF &center, double angleDegrees);
    // Empties the label texture cache and the number atlas.
    void releaseLabelTextures();
    void renderProjectorLayoutD3D();
    void renderDescriptionLabelD3D();
    friend double projectorOverlapLabelsTop(D3D11PreviewWidget &widget, const QRectF &guideRect);
    // A guide image is set, or settings mode with a valid guide size.
    bool overlayGuideShown() const;
    QRectF overlayViewRect() const;
    PreviewOverlayGeometry projectorLayoutOverlay();
    PreviewOverlayGeometry descriptionLabelOverlay();
    void drawOverlayGeometry(const PreviewOverlayGeometry &overlay);

    // Dimension lines, resolution label, notice and number atlas.
    void renderGuideImageDimensionsD3D();
    void renderFinalResolutionLabelD3D();
    void renderNoticeD3D();
    PreviewOverlayGeometry guideImageDimensionsOverlay();
    PreviewOverlayGeometry finalResolutionLabelOverlay();
    PreviewOverlayGeometry noticeOverlay();
    // Null when no usable atlas can be made; the caller then draws one label texture per number.
    const PreviewNumberAtlas *ensureNumberAtlas(const QStringList &labels, int pixelSize, const QColor &textColor,
                                                double scale);

    // Guide pattern.
    // Draws the pattern of the stored settings into the current target, laid out on guideRect.
    void renderGuidePatternD3D();
    friend class GuidePatternPass; // the pass's working state, d3d/D3D11PreviewPattern.cpp

    // Scan-view passes.
    void renderScanViewPassesD3D();
    void drawOverlayVertexList(const QList<ColorVertex2D> &vertices, gpu::Buffer &buffer, int &capacity,
                               bool &dirty, gpu::PrimitiveTopology topology, bool inMetres);
    void drawMarkerSprites();
    void drawImageOverlays(bool front);
    void updateImageOverlayTextures();


    // Device objects.
    gpu::Device m_device;
    gpu::Context m_context;
    gpu::SwapChain m_swapChain;
    QWindow *m_swapChainWindow = nullptr; // the window the swap chain was made for
    gpu::RenderTargetView m_backBufferView;
    bool m_d3dReady = false;
    bool m_renderPending = false;
    bool m_renderingSuspended = false;

    // Pipeline.
    gpu::Shader m_textureVs;
    gpu::Shader m_texturePs;
    gpu::Shader m_opacityPs;
    gpu::Shader m_colorVs;
    gpu::Shader m_colorPs;
    gpu::Shader m_worldLineVs;
    gpu::Shader m_pointSpriteVs;
    gpu::Shader m_roundPointPs;
    gpu::InputLayout m_texturedLayout;
    gpu::InputLayout m_colorLayout;
    gpu::InputLayout m_pointSpriteLayout;
    gpu::SamplerState m_sampler;
    gpu::SamplerState m_pointSampler; // texel-exact, for textures of cell colours
    gpu::BlendState m_blendState;
    gpu::RasterizerState m_rasterizerState;
    gpu::Buffer m_opacityConstants;
    gpu::Buffer m_lidarViewConstants;

    // Buffers of the 2D draw helpers.
    gpu::Buffer m_colorVertexBuffer;
    int m_colorVertexCapacity = 0;
    qsizetype m_colorVertexPeak = 0;
    gpu::Buffer m_texturedVertexBuffer;
    int m_texturedVertexCapacity = 0;
    qsizetype m_texturedVertexPeak = 0;
    gpu::Buffer m_quadBuffer;

    // Guide source.
    bool m_settingsMode = false;
    GuideSettings m_settings;
    QImage m_guideImage; // RGBA8888
    QSize m_guideLogicalSize;
    QImage m_logoImage;
    qint64 m_logoKey = 0;
    double m_logoOpacity = 1.0;
    bool m_guideImageDirty = false;
    bool m_overlayImageDirty = false;
    bool m_logoDirty = false;
    bool m_guidePatternDirty = true;
    gpu::Texture2D m_guideImageTexture;
    gpu::ShaderResourceView m_guideImageView;
    gpu::Buffer m_guideImageQuad;
    QImage m_overlayImage; // RGBA8888
    gpu::Texture2D m_overlayTexture;
    gpu::ShaderResourceView m_overlayView;
    gpu::Buffer m_overlayQuad;
    gpu::Texture2D m_logoTexture;
    gpu::ShaderResourceView m_logoView;
    gpu::Texture2D m_guidePatternTexture;
    gpu::RenderTargetView m_guidePatternTarget;
    gpu::ShaderResourceView m_guidePatternView;
    QSize m_guidePatternSize;

    // Layers.
    QList<PreviewImageObject> m_imageObjects;
    QList<LayerTextureEntry> m_layerTextures;

    // Tool, selection and drags.
    int m_transformMode = 1;
    int m_selectedObject = -1;
    int m_curveDrawingIndex = -1;
    QList<CurveMaskPoint> m_curveDrawingPoints; // guide pixels
    bool m_curveDrawingClosed = false;
    CurveMaskEditState m_curveEdit;
    bool m_panning = false;
    QPoint m_lastPanPosition;
    bool m_draggingObject = false;
    int m_dragObject = -1;
    int m_dragHandle = 0;
    QPoint m_lastMousePosition; // integer widget pixels
    double m_lastPointerAngle = 0.0;
    double m_accumulatedRotation = 0.0;
    double m_appliedRotation = 0.0;
    bool m_editedDuringDrag = false;

    // Viewport.
    double m_zoom = 1.0;
    QPointF m_offset;
    double m_topMargin = 0.0;
    double m_bottomMargin = 0.0;
    double m_heightFactor = 1.0;
    QSize m_renderSizeOverride;

    // Guide-tab overlays.
    PreviewDimensionOverlay m_dimensions;
    PreviewResolutionLabel m_finalResolutionLabel;
    PreviewResolutionLabel m_descriptionLabel;
    PreviewNotice m_notice;
    PreviewProjectorLayoutState m_projectorLayout;

    // Lidar-view overlays.
    QList<ColorVertex2D> m_pointVertices;
    bool m_pointVerticesDirty = false;
    QList<PointSpriteVertex> m_markerVertices;
    bool m_markerVerticesDirty = false;
    QList<ColorVertex2D> m_anchorLineVertices;
    bool m_anchorLineVerticesDirty = false;
    QList<ColorVertex2D> m_lineOverlayVertices;
    bool m_lineOverlayVerticesDirty = false;
    QList<PreviewImageOverlay> m_imageOverlays;
    bool m_imageOverlaysDirty = false;
    QList<PreviewImageOverlayTexture> m_imageOverlayTextures;
    QList<OverlayTextLabel> m_stableLabels;
    QList<OverlayTextLabel> m_dynamicLabels;
    double m_labelScale = 1.0;
    QString m_textTitle;
    QStringList m_textLines;
    QPointF m_textPosition = QPointF(10, 10);
    double m_textScale = 1.0;
    QPointF m_gridCenter;
    double m_gridScale = 1.0;
    gpu::Buffer m_pointVertexBuffer;
    int m_pointVertexCapacity = 0;
    gpu::Buffer m_anchorLineVertexBuffer;
    int m_anchorLineVertexCapacity = 0;
    gpu::Buffer m_lineOverlayVertexBuffer;
    int m_lineOverlayVertexCapacity = 0;
    gpu::Buffer m_pointSpriteVertexBuffer;
    int m_pointSpriteVertexCapacity = 0;
    std::unique_ptr<D3D11TextOverlay> m_textOverlay;

    // Callbacks.
    std::function<void()> m_resizedCallback;
    std::function<void()> m_framePresentedCallback;
    std::function<void(int)> m_wheelZoomCallback;
    std::function<void(const QPoint &)> m_viewportPanCallback;
    std::function<void()> m_fitViewCallback;
    std::function<void(const QStringList &, const QPoint &)> m_imageFilesDroppedCallback;
    std::function<void(int)> m_objectClickedCallback;
    std::function<void(int, const QPointF &)> m_objectMovedCallback;
    std::function<void(int, double)> m_objectRotatedCallback;
    std::function<void(int, const QSizeF &)> m_objectScaledCallback;
    std::function<void(int, double, double, double, double)> m_objectCropChangedCallback;
    std::function<void(int, const QList<CurveMaskPoint> &)> m_curveMaskDrawnCallback;
    std::function<void(int, const QList<CurveMaskPoint> &)> m_curveMaskEditedCallback;
    std::function<void()> m_deleteRequestedCallback;
    std::function<void()> m_editFinishedCallback;

    // State of mouse, keys and drops.

    // State of label textures and overlays.
    QList<PreviewLabelTexture> m_labelTextures; // searched linearly by key
    PreviewNumberAtlas m_numberAtlas;

    // State of the guide pattern.

    // State of the scan-view passes.
};
