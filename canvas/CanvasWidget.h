#pragma once
// The canvas board: guide images, images, comments, text boxes and masks laid out freely
// in canvas units (1000 source pixels to the unit, y up), edited with the mouse and keys,
// undone by whole-state snapshots and drawn on the GPU. The tab page owns one and hears
// back only through the callback members.
#include "guidetab/GuideSources.h"
#include "d3d/D3D11PreviewWidget.h"
#include "guide/CurveMaskEditing.h"
#include "guide/GuideSettings.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSwapChain.h"
#include "platform/gpu/GpuViewWidget.h"
#include "project/CanvasSettings.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class QKeyEvent;
class QMimeData;

using TexturedVertex2D = TexturedVertex;

inline const QString kCanvasRectangleMaskMarker = QStringLiteral(":canvas_mask_rectangle:");
inline const QString kCanvasCircleMaskMarker = QStringLiteral(":canvas_mask_circle:");
inline const QString kCanvasCurveMaskMarker = QStringLiteral(":canvas_mask_curve:");

// One row of the object list: label, visibility and display kind (0 guide image, 1 image,
// 2 comment, 3 text box, 4 rectangle mask, 5 circle mask, 6 curve mask).
struct CanvasObjectListEntry {
    QString label;
    bool visible = true;
    quint8 kind = 0;
};

// A canvas shortcut key: the Qt key code, or, when the layout gives no Latin letter, the
// physical key (XKB keycode) of that letter on a US keyboard. Native virtual keys are
// keysyms here and are never compared.
bool canvasKeyMatches(const QKeyEvent *event, int qtKey);

QSize guidePixelSize(const CanvasGuideSource &source);
double guideCanvasWidth(const CanvasGuideSource &source);
double guideCanvasHeight(const CanvasGuideSource &source);
qint64 guideTextureKey(const QSharedPointer<SharedGuideTexture> &texture);
double combinedHandleScale(bool left, bool right, bool top, bool bottom, double sx, double sy);
double wrapAngleDelta(double a, double b);
double rotationRingRadius(const QSizeF &screenSize);
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b);
QPointF projectMoveDelta(int handle, const QPointF &d, double angleDegrees);
std::pair<double, double> scaleFactorsFromDrag(int axis, const QPointF &previous, const QPointF &current,
                                               const QPointF &pivot, double angleDegrees);

// The whole-canvas export image in two halves: what it shows, gathered from the board on
// the GUI thread (guide pictures come from their guide tabs), and the painting, which needs
// nothing of the board and may run on any thread.
struct CanvasExportPlan {
    QRectF bounds;          // canvas units
    QSize size;             // image pixels
    double dx = 0.0;        // image pixels per canvas unit
    double dy = 0.0;
    QList<int> objectIndices; // the visible objects in drawing order

    bool isValid() const { return !size.isEmpty() && dx > 0.0 && dy > 0.0; }
};

struct CanvasExportItem {
    enum Kind { None, Picture, Comment, Fill };
    Kind kind = None;
    double opacity = 1.0;
    QPointF centre; // image pixels
    double rotation = 0.0;
    // Pictures (text boxes included): the part `source` of `picture` drawn into `target`,
    // which is centred on `centre` before the rotation.
    QImage picture;
    QRectF source;
    QRectF target;
    // Comments: the circle around `centre`, the arrow and the label.
    double radius = 0.0;
    QRectF label;
    int fontPixelSize = 1;
    QString text;
    // Filled curve masks: triangles (consecutive corner triples) about `centre` before the
    // rotation, in one colour.
    QList<QPointF> triangles;
    QColor colour;
};

// Black, of the plan's size; null when it cannot be allocated.
QImage newCanvasExportImage(const CanvasExportPlan &plan);
void paintCanvasExportItem(QImage &image, const CanvasExportItem &item);

struct LabelImage;

class CanvasWidget : public gpu::ViewWidget {
public:
    enum ObjectKind { Image = 0, Comment = 1, TextBox = 2 };
    enum TransformMode { Translate = 0, Rotate = 1, Scale = 2, Resize = 3, Crop = 4, CurveEdit = 5 };

    struct Object {
        int kind = Image;
        int guideSourceId = -1;
        // A stored guide image whose guide the project has not offered yet: the guide's index
        // among the project's guides, taken up by the first guide sources that arrive.
        int waitingGuideIndex = -1;
        QString name;
        QString sourcePath;
        QImage image;
        QSharedPointer<SharedGuideTexture> guideTexture;
        QSize nativePixelSize = QSize(-1, -1);
        std::function<QImage()> renderImage;
        double baseWidth = 0.0;
        double baseHeight = 0.0;
        double x = 0.0;
        double y = 0.0;
        double rotation = 0.0;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double cropLeft = 0.0;
        double cropTop = 0.0;
        double cropRight = 1.0;
        double cropBottom = 1.0;
        double opacity = 1.0;
        bool visible = true;
        bool showWidthDimension = false;
        bool showHeightDimension = false;
        QString commentText;
        double commentLabelOffsetX = 0.72;
        double commentLabelOffsetY = -0.34;
        double commentCircleScale = 1.0;
        double commentFontScale = 1.0;
        QString textBoxText;
        double textBoxFontScale = 5.0;
        bool textBoxBold = false;
        bool textBoxShadow = false;
        int textBoxAlignment = 1;
        int textBoxVerticalAlignment = 1;
        QColor textBoxColor = QColor(255, 255, 255, 255);
        bool circleMask = false;
        bool curveMask = false;
        QList<CurveMaskPoint> curvePoints;
        bool curveClosed = true;
        QColor maskColor = QColor(0, 0, 0, 255);
        bool maskInverse = false;
        double maskRound = 0.0;
        bool maskWireframe = false;
        int maskULines = 12;
        int maskVLines = 4;
        double maskWireframeThickness = 2.0;
        // Renderer cache.
        gpu::Texture2D texture;
        gpu::ShaderResourceView textureView;
        qint64 textureSharedHandle = 0;
        qint64 textureImageKey = 0;
        QSize textureSize;

        bool isMask() const;
        bool isCurveMask() const { return kind == Image && curveMask; }
        bool isGuideImage() const { return kind == Image && guideSourceId >= 0; }

        void releaseGpuCache();
        void invalidateRenderedImage();
        void rebuildMaskImage();
        void fitTextBoxToText();
        void assignGuideSource(const CanvasGuideSource &source);
    };

    // Copies of selected objects; they stay in the process, the clipboard only names them.
    struct ClipboardPayload {
        const CanvasWidget *source = nullptr; // compared, never dereferenced
        QList<Object> objects;
        int currentIndex = -1;
    };

    struct UndoSnapshot {
        int currentIndex = -1;
        QList<int> selection;
        QColor backgroundColor = QColor(45, 45, 45, 255);
        QList<Object> objects;
    };

    struct TransformValues {
        double x = 0.0;
        double y = 0.0;
        double rotation = 0.0;
        double scaleX = 1.0;
        double scaleY = 1.0;
    };

    struct HandleFrame {
        QRectF rect;
        double hitRadius = 10.0;
        double handleSize = 12.0;
    };

    struct ObjectDimensions {
        double boundsWidth = 0.0;
        double boundsHeight = 0.0;
        int pixelWidth = 1;
        int pixelHeight = 1;
    };

    struct ImageTextureCacheEntry {
        qint64 cacheKey = 0;
        QSize size;
        qint64 byteSize = 0;
        qint64 lastUse = 0;
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
    };

    struct TileTextureCacheEntry {
        qint64 cacheKey = 0;
        QSize imageSize;
        QRect tile;
        qint64 byteSize = 0;
        qint64 lastUse = 0;
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
    };

    static constexpr int kUndoLimit = 80;
    static constexpr qint64 kUndoByteLimit = 201326592;
    static constexpr int kImageCacheEntryLimit = 512;
    static constexpr qint64 kImageCacheByteLimit = 134217728;
    static constexpr int kTileCacheEntryLimit = 96;
    static constexpr qint64 kTileCacheByteLimit = 402653184;
    static constexpr int kTileSide = 4096;
    static constexpr double kGridStep = 0.2;
    static constexpr double kSnapPixels = 18.0;

    explicit CanvasWidget(QWidget *parent = nullptr);
    ~CanvasWidget() override;

    // Model: objects in drawing order (last on top), the current object and the selection.
    QList<CanvasGuideSource> guideSources;
    // Set once the shell (or stored settings) offered a list: only then does a guide missing
    // from guideSources mean a guide that is gone.
    bool guideSourcesOffered = false;
    QList<Object> objects;
    int currentIndex = -1;
    QList<int> selectedIndices;
    int commentPart = 0; // 0 whole comment, 1 circle marker, 2 label

    std::function<void(bool)> selectionChangedCallback;
    std::function<void()> objectChangedCallback;
    std::function<void(TransformMode)> transformModeChangedCallback;
    std::function<void()> objectListChangedCallback;
    std::function<void()> framePresentedCallback;
    // The memory budget of the history dropped its oldest undo steps.
    std::function<void(int dropped)> historyDroppedCallback;

    // View: widget pixels per canvas unit and the origin's offset from the widget centre.
    double zoom = 180.0;
    double referenceZoom = 180.0;
    double panX = 0.0;
    double panY = 0.0;

    // View options, set directly by the tab page.
    bool gridVisible = false;
    bool ratiosVisible = false;
    bool boundsDimensionsVisible = true;
    bool boundsResolutionVisible = true;
    bool titleVisible = true;
    QString title;
    void setSnapEnabled(bool enabled);
    bool snapEnabled() const { return m_snapEnabled; }

    TransformMode transformMode() const { return m_transformMode; }

    // Queries of the object model.
    bool currentObjectIsMask() const;
    QList<CanvasObjectListEntry> objectListEntries() const;
    bool isValidIndex(int index) const { return index >= 0 && index < objects.size(); }
    const Object *currentObject() const { return isValidIndex(currentIndex) ? &objects[currentIndex] : nullptr; }

    // Mapping between canvas units and widget pixels.
    QPointF canvasToWidget(const QPointF &p) const;
    QPointF widgetToCanvas(const QPointF &q) const;
    void zoomToFit();

    // Geometry of one object.
    QRectF objectCropRect(const Object &object) const;
    QRectF mapCropRect(const QRectF &rect, const Object &object) const;
    QRectF objectLocalRect(const Object &object) const;
    double objectScaledWidth(const Object &object) const;
    double objectScaledHeight(const Object &object) const;
    QList<QPointF> objectCorners(const Object &object) const;
    QList<QPointF> objectFrameCorners(const Object &object) const;
    QRectF objectBounds(const Object &object) const;
    QRectF objectFrameBounds(const Object &object) const;
    QRectF mappedObjectBounds(const Object &object, const std::function<QPointF(const QPointF &)> &map) const;
    QSize objectPixelSize(const Object &object) const;
    ObjectDimensions objectDimensions(const Object &object) const;
    QPointF cropCentre(const Object &object) const;
    bool isDrawable(const Object &object) const;

    // Content rectangles.
    QRectF contentBounds(bool allObjects) const;
    std::pair<double, double> guidePixelDensity() const;
    QSize contentPixelSize() const;
    QRectF previewFitContentBounds() const;
    QRectF previewCopyContentBounds() const;
    QRectF visibleObjectDimensionBounds(const QRectF &clip) const;
    QRectF contentBoundsOverlayRect(const QRectF &clip) const;
    // The title or resolution label of the content at scale s, in a colour that stands out
    // from the page (the background).
    LabelImage contentBoundsText(const QString &text, int pixelSize, double s) const;
    QRect copyViewCropRect(const QSize &imageSize) const;
    QRect nonBackgroundRect(const QImage &image) const;

    // Selection.
    QList<int> normalizedIndices(const QList<int> &indices) const;
    void selectObject(int index);
    void setSelection(const QList<int> &indices, int current);
    bool isSelected(int index) const;
    bool hasMultipleSelection() const;
    bool isSingleImageSelected() const;
    QColor backgroundColor() const;
    std::pair<int, int> pickObjectAt(const QPointF &widgetPos) const;
    int commentPartAt(const Object &comment, const QPointF &widgetPos) const;
    int hitTestHandle(const QPointF &widgetPos) const;

    // Edits; each records at most one undo entry.
    void deleteSelectedObjects();
    void setBackgroundColor(const QColor &color);
    void setSelectedOpacity(double opacity);
    void setCurrentCrop(const QRectF &crop);
    void setSelectedDimensionVisible(bool width, bool visible);
    void setSelectedDimensionsVisible(bool showWidth, bool showHeight);
    void toggleSelectedDimensions();
    bool setCurrentGuideSource(int guideSourceId);
    void setCurrentTransformValues(const TransformValues &values);
    void setTransformMode(TransformMode mode);
    void setGuideSources(const QList<CanvasGuideSource> &sources, bool forceChanged);
    bool hasWaitingGuideImages() const;
    // Some object on the board is a picture of this guide.
    bool showsGuide(int guideSourceId) const;
    // The files of pictures the board shows as a "missing" card, each once, in list order.
    QStringList missingPictureFiles() const;
    void translateSelection(double dx, double dy);
    void rotateSelection(double degrees, const QPointF &pivot);
    void scaleSelection(double sx, double sy, const QPointF &pivot);

    // Queries of the panel and the tools.
    TransformValues currentTransformValues() const;
    Qt::CheckState selectedDimensionCheckState(bool width) const;
    QSize currentImagePixelSize() const;
    QSize currentCroppedSourceSize() const;
    QColor currentTextBoxColor() const;
    QRectF selectionBounds() const;
    QPointF selectionPivot() const;
    QSizeF selectionScreenSize() const;
    QRectF guideContentBounds() const;
    QSize pixelSizeForBounds(const QRectF &bounds) const;
    QList<CanvasGuideSource> guideSourcesForIds(const QList<int> &ids) const;
    QPointF commentPartCentre(const Object &comment) const;
    HandleFrame cropHandleFrame(const QSizeF &pixelSize, const Object &object) const;
    HandleFrame resizeHandleFrame(const QSizeF &screenSize) const;
    void applyCommentTransformValues(Object &object, const TransformValues &values) const;
    void translateObjectBy(Object &object, const QPointF &delta) const;
    void scaleObjectBy(Object &object, double sx, double sy) const;
    void repaintNow();

    // Creation.
    void addCommentObject();
    void addTextBoxObject();
    void addMaskObject(bool circle);
    void addCurveMaskObject();
    void addGuideImageObjects(const QList<CanvasGuideSource> &sources, bool fitView, bool recordUndo);
    void addGuideImageObjectsAt(const QList<CanvasGuideSource> &sources, const QPointF &canvasPoint);
    void addImageFile(const QString &path, bool fitView);
    void addImageFilesAt(const QStringList &paths, const QPointF &widgetPoint);
    void setCurrentCommentText(const QString &text);
    // Typed text: a run of changes to the current text box's text is one undo step. The run
    // ends when the field is left (endTypingRun), at any other edit, undo or redo.
    void setCurrentTextBoxText(const QString &text);
    void endTypingRun() { typingRunIndex = -1; }
    QString pastedObjectName(const Object &object, bool sameCanvas) const;

    // Undo.
    QList<UndoSnapshot> undoStack;
    QList<UndoSnapshot> redoStack;
    UndoSnapshot captureUndoState() const;
    void pushUndoSnapshot(const UndoSnapshot &snapshot);
    void recordUndoState();
    bool undo();
    bool redo();
    static bool undoSnapshotsEqual(const UndoSnapshot &a, const UndoSnapshot &b);
    // Applies both limits to one stack; returns how many entries the memory budget dropped.
    static int trimUndoStack(QList<UndoSnapshot> &stack);
    // The bytes a snapshot holds besides the pictures and guide textures it shares with
    // other snapshots; those count once per stack (trimUndoStack).
    static qint64 estimatedSnapshotBytes(const UndoSnapshot &snapshot);
    void restoreUndoSnapshot(const UndoSnapshot &snapshot);

    // Snapping.
    void resetSnapState();

    // Stored settings. Guide images stored while no guide is offered wait as undrawn
    // placeholders beside the other objects, which show at once.
    CanvasTabSettings captureSettings(const std::function<int(int)> &guideIndexForSourceId) const;
    void loadSettings(const CanvasTabSettings &settings, const QList<CanvasGuideSource> &sources);

    // Clipboard and list order.
    std::shared_ptr<ClipboardPayload> createClipboardPayload() const;
    bool insertClipboardPayload(const std::shared_ptr<ClipboardPayload> &payload);
    void reorderObjects(const std::vector<int> &order);

    // Images of the content: the view as shown (cropped to the content), the guides at their
    // native pixel density on black, and the current picture cropped and scaled.
    QImage grabViewImage(bool keepOverlays);
    QImage renderExportImage();
    CanvasExportPlan exportPlan() const;
    // One object's part; GUI thread (a guide picture is rendered by its guide tab).
    CanvasExportItem exportItem(const CanvasExportPlan &plan, const Object &object);
    QImage currentObjectExportImage() const;
    QImage readSharedGuideTexture(const QSharedPointer<SharedGuideTexture> &shared);

    // Curve masks.
    QPointF maskPointToWidget(const Object &mask, const QPointF &maskPoint) const;
    QPointF widgetToMaskPoint(const Object &mask, const QPointF &widgetPoint) const;
    const CurveMaskEditState &curveEditState() const { return curveEdit; }

    // Rendering.
    int drawableObjectCount() const;
    bool isD3DReady() const { return m_d3dReady; }
    bool isD3DFailed() const { return m_d3dFailed; }
    // Renders and presents one frame at once and returns it; null when the renderer is not
    // ready.
    QImage renderFrameImage(bool allowGrid);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Device creation, overridable so that a failing device can be shown.
    virtual gpu::Result createDevice(gpu::Device *device, gpu::Context *context);

    // Renderer.
    void paintFrame();
    bool initDirect3D();
    bool createRenderTargetView();
    bool createD3DPipeline();
    void resizeSwapChain();
    void releaseDirect3D();
    void renderD3D(QImage *capture, bool allowGrid);
    QSize physicalPixelSize() const;
    ColorVertex2D makeColorVertex(const QPointF &widgetPoint, const QColor &color) const;
    TexturedVertex2D makeTexturedVertex(const QPointF &widgetPoint, float u, float v) const;
    void appendLineQuadVertices(std::vector<ColorVertex2D> &out, const QPointF &a, const QPointF &b,
                                const QColor &color, double width) const;
    void appendArrowHeadVertices(std::vector<ColorVertex2D> &out, const QPointF &tip, const QPointF &direction,
                                 const QColor &color, double length, double halfWidth) const;
    bool uploadDynamicVertices(const void *data, std::uint32_t stride, std::uint32_t count, gpu::Buffer &target,
                               int &capacity);
    void drawColorVertices(const std::vector<ColorVertex2D> &vertices, gpu::PrimitiveTopology topology);
    void drawTexturedQuad(const gpu::ShaderResourceView &view, const QPointF &topLeft, const QPointF &topRight,
                          const QPointF &bottomLeft, const QPointF &bottomRight, double opacity, float uMin,
                          float vMin, float uMax, float vMax);
    void drawImageQuad(const QImage &image, const QPointF &topLeft, const QPointF &topRight,
                       const QPointF &bottomLeft, const QPointF &bottomRight, double opacity);
    void drawImageCentered(const QImage &image, const QPointF &centre, double rotationDegrees, double drawScale);
    bool createTextureFromImage(const QImage &image, gpu::Texture2D &outTexture, gpu::ShaderResourceView &outView);
    bool openSharedGuideTexture(const QSharedPointer<SharedGuideTexture> &shared, gpu::Texture2D &outTexture,
                                gpu::ShaderResourceView &outView);
    bool ensureObjectTexture(Object &object);
    gpu::ShaderResourceView cachedImageTexture(const QImage &image);
    gpu::ShaderResourceView cachedImageTileTexture(const QImage &image, const QRect &tile);
    void trimImageTextureCache();
    void trimTileTextureCache();
    QImage readBackBuffer();

    // Object pass.
    void renderD3DObjects();
    void renderD3DComment(const Object &comment, bool selected, bool current, int part);
    bool drawLargeImageTiles(const Object &object, const QImage &picture, const QPointF &widgetCentre,
                             const QSizeF &widgetSize);
    void renderD3DCurveMaskFill(const Object &mask);

    // Overlays.
    void renderD3DGrid();
    void renderD3DSelection();
    void renderD3DCurveMaskEditor(const Object &mask);
    void renderD3DObjectDimensions(const Object &object);
    void renderD3DContentBounds();
    void renderD3DRatioLabels();
    bool ratioLabelsVisible(const QRectF &guideBounds) const;
    QString ratioLabelText(const QRectF &objectBounds, const QRectF &guideBounds) const;
    QRectF overlayViewportRect() const;

    // Tools.
    void startPanning();
    void beginTransformDrag();
    void dragSingleObject(Object &object, const QPoint &previous, const QPoint &current, const QPoint &delta);
    void dragComment(Object &comment, const QPoint &previous, const QPoint &current, const QPoint &delta);
    void dragSelection(const QPoint &previous, const QPoint &current, const QPoint &delta);
    void resizeDrag(const QPoint &delta);
    void resizeComment(Object &comment, const QPoint &delta);
    void cropDrag(Object &object, const QPoint &delta);
    double applyRotationStep(double delta);
    QPointF toolFramePivot() const;
    double toolFrameAngle() const;
    bool shiftHeld() const;
    bool ctrlHeld() const;
    void finishPendingUndo(bool &pending, const UndoSnapshot &snapshot);
    bool stepHistory(QList<UndoSnapshot> &from, QList<UndoSnapshot> &to);
    void reportDroppedHistory(int dropped);

    // Snapping.
    bool snapToGrid(Object &object, const QPointF &d);
    void snapSelectionToGrid(const QPointF &d, const QPointF &startPivot);
    bool snapTextBoxToAxes(Object &object, const QPointF &applied);
    void snapObjectMove(Object &object, double dx, double dy);
    bool snapSelectionMove(const QPointF &applied);
    void snapResize(bool left, bool right, bool top, bool bottom, const QSizeF &screenSize, double &sx, double &sy,
                    double &ox, double &oy, const QPointF &pivot, double rotation);
    bool snapAlongObjectAxis(int axis, double value, double distance, const QPointF &origin, double rotation,
                             double &result) const;
    bool objectSnappingOn() const;
    double snapDistance() const;
    QPointF gridReferencePoint(const Object &object) const;

    // Curve masks.
    bool curveEditingActive() const;
    bool curvePress(const QPointF &pos);
    bool curveMove(QMouseEvent *event);
    void curveRelease();
    bool curveDoubleClick(const QPointF &pos);
    bool deleteSelectedCurvePoint();
    void refreshCurveMask(Object &mask);
    CurveMaskMapFunction maskToWidgetMap(const Object &mask) const;

    // Gives waiting guide images their sources; true when the object list changed.
    bool resolveWaitingGuideImages();
    // Takes the pictures of guides that are no longer offered off the board; true when
    // one went. Selection indices follow.
    bool dropGuideImagesWithoutSource();
    bool offersGuideSource(int guideSourceId) const;

    // Fires the selection, object-changed and list callbacks that are set.
    void notifySelectionChanged();
    void notifyObjectChanged();
    void notifyObjectListChanged();
    void finishCreation(const QList<int> &created, bool objectChanged);

    // Background, mode and snapping options.
    QColor m_background = QColor(45, 45, 45);
    TransformMode m_transformMode = Translate;
    bool m_snapEnabled = false;

    // Interaction.
    int dragKind = 0; // 0 none, 1 panning, 2 transform drag
    int activeHandle = 0;
    QPoint lastMousePos;
    UndoSnapshot dragUndoSnapshot;
    bool dragUndoPending = false;
    int typingRunIndex = -1; // the text box whose typing run has its undo step, or -1
    QPointF pressPivot;
    bool pressHadCurrent = false;
    double rotationDragRaw = 0.0;
    double rotationDragApplied = 0.0;
    Qt::KeyboardModifiers m_modifiers;
    bool restoringUndoState = false;

    // Snapping.
    QPointF gridSnapOffset;
    bool gridSnapOffsetValid = false;
    bool snapActive = false;
    int snapAxis = -1;
    int snapDirection = 0;
    double snapTravel = 0.0;
    QPointF snapPoint;

    // Curve masks.
    CurveMaskEditState curveEdit;
    QPointF curveHoverPos;
    bool curveHoverValid = false;
    UndoSnapshot curveUndoSnapshot;
    bool curveUndoPending = false;

    // Renderer.
    bool m_d3dReady = false;
    bool m_d3dFailed = false;
    gpu::Device m_device;
    gpu::Context m_context;
    gpu::SwapChain m_swapChain;
    gpu::RenderTargetView m_renderTargetView;
    gpu::SamplerState m_sampler;
    gpu::BlendState m_blendState;
    gpu::Buffer m_textureConstants;
    gpu::Buffer m_texturedVertexBuffer;
    int m_texturedVertexCapacity = 0;
    gpu::Buffer m_colorVertexBuffer;
    int m_colorVertexCapacity = 0;
    gpu::Shader m_textureVertexShader;
    gpu::Shader m_texturePixelShader;
    gpu::Shader m_colorVertexShader;
    gpu::Shader m_colorPixelShader;
    gpu::InputLayout m_textureInputLayout;
    gpu::InputLayout m_colorInputLayout;
    gpu::RasterizerState m_rasterizerState;
    QList<TileTextureCacheEntry> tileTextureCache;
    qint64 tileTextureUseCounter = 0;
    QList<ImageTextureCacheEntry> imageTextureCache;
    qint64 imageTextureUseCounter = 0;

    // Grid cache.
    std::vector<ColorVertex2D> gridLineVertices;
    std::vector<ColorVertex2D> gridAxisVertices;
    double gridCacheZoom = std::numeric_limits<double>::quiet_NaN();
    QPointF gridCachePan;
    QSize gridCacheSize;
};

// Geometry of comments and text boxes, shared by the tools, the renderer and the exports.
QString commentDisplayText(const CanvasWidget::Object &object);
QSize commentLabelPixelSize(const CanvasWidget::Object &object);
QSizeF commentLabelSize(const CanvasWidget::Object &object);
QRectF commentBounds(const CanvasWidget::Object &object);
QSize textBoxRasterSize(const CanvasWidget::Object &object);
// The crop in whole source pixels (at least one each way) and in source pixels.
QRect objectCropPixelRect(const CanvasWidget::Object &object, QSize imageSize);
QRectF objectCropSourceRect(const CanvasWidget::Object &object, QSize imageSize);

// The drag format of guide source ids: version 1, a count and the ids, 32-bit big-endian.
inline const QString kCanvasGuideSourceIdsMimeType = QStringLiteral("application/x-tarvolent-canvas-guide-source-ids");
// The ids of such a payload in payload order without repeats; empty when malformed.
QList<int> decodeGuideSourceIds(const QMimeData *data);
QImage renderTextBoxImage(const CanvasWidget::Object &object, QSize size);

// What the board fills for a closed, non-inverse curve mask: the triangles of its outline
// sampled through `map` (mask pixels to the target), and their colour.
QList<QPointF> curveMaskFillTriangles(const CanvasWidget::Object &mask, const CurveMaskMapFunction &map);
QColor curveMaskFillColour(const CanvasWidget::Object &mask);
