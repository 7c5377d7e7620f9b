// The frame of the 3D view: construction and teardown, frame scheduling (coalesced
// requests, the render timer for live content, the posted render event), the Qt event
// handlers that are not pointer input, the view flags and the change notifications.
#include "scene/core/D3D11SceneWidget.h"

#include "d3d/GlyphAtlasText.h"
#include "guide/DrawingHelpers.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/core/SceneUndo.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/live/MovieTextureState.h"
#include "scene/live/MovieTimingLog.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include <cmath>

namespace {

constexpr int kLiveFrameInterval = 16;
constexpr int kSourceWaitInterval = 250;

} // namespace

D3D11SceneWidget::D3D11SceneWidget(QWidget *parent) : gpu::ViewWidget(parent)
{
    // A QOpenGLWidget paints through its own framebuffer: the native-window and
    // paint-on-screen attributes of a window presented into directly have no role here.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setProperty("tarvolentViewport", true);
    setMinimumSize(720, 480);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);

    renderTimer = new QTimer(this);
    renderTimer->setTimerType(Qt::PreciseTimer);
    renderTimer->setInterval(kLiveFrameInterval);
    QObject::connect(renderTimer, &QTimer::timeout, this, [this] {
        if (!isVisible() || !hasLiveContent()) {
            updateRenderTimer();
            return;
        }
        if (!renderEventPending) {
            renderEventPending = true;
            // Low priority, so queued input is handled before the frame.
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(renderEventType())), Qt::LowEventPriority);
        }
    });

    movieFrameTimer = new QTimer(this);
    movieFrameTimer->setTimerType(Qt::PreciseTimer);
    movieFrameTimer->setSingleShot(true);
    QObject::connect(movieFrameTimer, &QTimer::timeout, this, [this] {
        if (!isVisible() || !hasMovieSources())
            return;
        moviesOnlyFrame = !hasViewOutputs();
        liveInputsOnlyFrame = false;
        render(true, nullptr, false, true);
        moviesOnlyFrame = false;
        liveInputsOnlyFrame = false;
    });

    renderFrame = [this] { render(true, nullptr, false, true); };
    // The view's context is going (destroyed, or the widget moved to another top-level
    // window): what was made for it goes too and is made again for the next frame.
    releaseResources = [this] {
        if (!direct3DReady && !d3dDevice)
            return;
        releaseDirect3D();
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                ensureInitializedAndRender();
        });
    };

    QTimer::singleShot(0, this, [] { startNdiDiscovery(); });
}

D3D11SceneWidget::~D3D11SceneWidget()
{
    renderFrame = nullptr;
    releaseResources = nullptr;
    releaseDirect3D();
}

bool D3D11SceneWidget::hasLiveContent() const
{
    return hasSpoutSources() || hasNdiSources() || hasMovieSources() || (hasViewOutputs() && !viewOutputSuspended);
}

void D3D11SceneWidget::renderNow()
{
    if (isVisible())
        render(true, nullptr, false, true);
}

void D3D11SceneWidget::requestRender()
{
    if (batchUpdate)
        return;
    if (!isVisible()) {
        renderQueued = false;
        return;
    }
    const bool trace = anyObjectUsesMovie(objects);
    if (renderQueued) {
        if (trace)
            writeMovieTimingEvent("render_queue_skip", 0, 0, 0, QString());
        return;
    }
    if (trace)
        writeMovieTimingEvent("render_queue", 0, 0, 0, QString());
    renderQueued = true;
    QTimer::singleShot(0, this, [this] {
        renderQueued = false;
        if (isVisible())
            render(true, nullptr, false, true);
    });
}

bool D3D11SceneWidget::event(QEvent *event)
{
    if (event->type() != QEvent::Type(renderEventType()))
        return gpu::ViewWidget::event(event);
    renderEventPending = false;
    if (isVisible() && hasLiveContent() && !pointerInteractionActive) {
        liveInputsOnlyFrame = (hasSpoutSources() || hasNdiSources()) && !hasViewOutputs();
        moviesOnlyFrame = false;
        render(true, nullptr, false, true);
        liveInputsOnlyFrame = false;
        moviesOnlyFrame = false;
    }
    updateRenderTimer();
    return true;
}

void D3D11SceneWidget::updateRenderTimer()
{
    if (!renderTimer)
        return;
    if (batchUpdate || renderingSuspended || pointerInteractionActive) {
        renderTimer->stop();
        movieFrameTimer->stop();
        return;
    }
    const bool viewOutputs = hasViewOutputs() && !viewOutputSuspended;
    const bool spout = spoutAvailable() && hasSpoutSources();
    // Asked only when used: without a runtime the check logs its warning.
    const bool ndi = hasNdiSources() && ndiReceiverAvailable();
    if (isVisible() && (spout || ndi || viewOutputs)) {
        const int interval = viewOutputs || hasStreamingLiveInputs() ? kLiveFrameInterval : kSourceWaitInterval;
        if (renderTimer->interval() != interval)
            renderTimer->setInterval(interval);
        if (!renderTimer->isActive() && !renderEventPending)
            renderTimer->start();
    } else if (renderTimer->isActive()) {
        renderTimer->stop();
    }
    releaseUnusedLiveVideo();
    if (!hasMovieSources())
        releaseMovieTextures();
}

void D3D11SceneWidget::resumeRendering()
{
    if (!renderingSuspended)
        return;
    renderingSuspended = false;
    updateLiveTextures();
    refreshTuioReceivers();
    updateRenderTimer();
    scheduleMovieFrameTimer();
    requestRender();
}

void D3D11SceneWidget::setRenderingSuspended(bool suspended)
{
    if (renderingSuspended == suspended)
        return;
    renderingSuspended = suspended;
    if (suspended) {
        renderTimer->stop();
        movieFrameTimer->stop();
    }
}

void D3D11SceneWidget::setBatchUpdate(bool batch)
{
    batchUpdate = batch;
}

void D3D11SceneWidget::setViewOutputSuspended(bool suspended)
{
    if (viewOutputSuspended == suspended)
        return;
    viewOutputSuspended = suspended;
    if (suspended)
        releaseNdiViewSenders();
    updateRenderTimer();
    requestRender();
}

void D3D11SceneWidget::resizeEvent(QResizeEvent *event)
{
    gpu::ViewWidget::resizeEvent(event);
    helpOverlayDirty = true;
    viewCaptionDirty = true;
    if (!direct3DReady)
        return;
    if (swapChain) {
        releaseSizeDependentTargets();
        const QSize size = pixelSize();
        if (gpu::succeeded(swapChain.resizeBuffers(size.width(), size.height()))) {
            createBackBufferView();
            createDepthBuffer();
        }
    }
    renderNow();
}

void D3D11SceneWidget::showEvent(QShowEvent *event)
{
    gpu::ViewWidget::showEvent(event);
    if (!direct3DReady) {
        direct3DReady = initializeDirect3D();
        if (direct3DReady) {
            updateLiveTextures();
            updateObjectGeometry();
            updateRenderTimer();
            render(true, nullptr, false, true);
            return;
        }
    }
    updateRenderTimer();
    presentLastFrame();
    requestRender();
}

void D3D11SceneWidget::hideEvent(QHideEvent *event)
{
    gpu::ViewWidget::hideEvent(event);
    updateRenderTimer();
}

namespace {

void acceptSceneFiles(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!meshFilesFromMimeData(data).isEmpty() || !imageFilesFromMimeData(data).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace

void D3D11SceneWidget::dragEnterEvent(QDragEnterEvent *event)
{
    acceptSceneFiles(event);
}

void D3D11SceneWidget::dragMoveEvent(QDragMoveEvent *event)
{
    acceptSceneFiles(event);
}

void D3D11SceneWidget::dropEvent(QDropEvent *event)
{
    const QList<QString> meshes = meshFilesFromMimeData(event->mimeData());
    const QList<QString> images = imageFilesFromMimeData(event->mimeData());
    if (meshes.isEmpty() && images.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!meshes.isEmpty() && meshFilesDroppedCallback)
        meshFilesDroppedCallback(meshes);
    if (!images.isEmpty() && imageFilesDroppedCallback)
        imageFilesDroppedCallback(images);
}

void D3D11SceneWidget::notifySceneChanged()
{
    if (!batchUpdate && sceneChangedCallback)
        sceneChangedCallback();
}

void D3D11SceneWidget::notifyObjectChanged(const GuideObject *object)
{
    if (batchUpdate || !object || objects.empty())
        return;
    const GuideObject *first = objects.data();
    if (object < first || object >= first + objects.size())
        return;
    if (objectChangedCallback)
        objectChangedCallback(int(object - first));
}

void D3D11SceneWidget::notifyTransformState(bool invalidateCaches)
{
    if (batchUpdate)
        return;
    if (invalidateCaches) {
        invalidateRenderCaches();
        if (areAllSelectedProjectors() || areAllSelectedCameras()) {
            for (int index : selectedIndices)
                invalidateProjectorFrustum(index);
        } else if (const GuideObject *object = currentObject(); object && (object->kind == 3 || object->kind == 4)) {
            invalidateProjectorFrustum(currentIndex);
        } else {
            invalidateProjectorFrustums();
        }
    }
    if (transformStateChangedCallback)
        transformStateChangedCallback(cachedTransformState);
}

void D3D11SceneWidget::setShowObjects(bool show)
{
    if (showObjects == show)
        return;
    showObjects = show;
    if (!show) {
        activeGizmoHandle = 0;
        mouseMode = 0;
        selectObject(-1);
    }
    requestRender();
}

void D3D11SceneWidget::setGridVisible(bool visible)
{
    if (gridVisible == visible)
        return;
    gridVisible = visible;
    requestRender();
}

void D3D11SceneWidget::setSnapToObjects(bool snap)
{
    snapToObjects = snap;
    moveSnap = MoveSnapState();
}

void D3D11SceneWidget::setTitle(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == viewTitle)
        return;
    viewTitle = trimmed;
    titleLabelDirty = true;
    viewCaptionDirty = true;
    requestRender();
}

void D3D11SceneWidget::setDisplayedFps(double fps)
{
    if (!std::isfinite(fps))
        fps = 0.0;
    const double tenths = std::round(fps * 10.0);
    const int value = tenths <= 0.0 ? 0 : tenths >= double(INT_MAX) ? INT_MAX : int(tenths);
    if (value == displayedFpsTenths)
        return;
    displayedFpsTenths = value;
    requestRender();
}

void D3D11SceneWidget::setTransformEnabled(bool enabled)
{
    if (transformEnabled == enabled)
        return;
    transformEnabled = enabled;
    activeGizmoHandle = 0;
    if (transformEnabledChangedCallback)
        transformEnabledChangedCallback(enabled);
    requestRender();
}

void D3D11SceneWidget::setTransformMode(TransformMode mode)
{
    if (mode == currentTransformMode && transformEnabled)
        return;
    const bool modeChanged = mode != currentTransformMode;
    const bool wasHidden = !transformEnabled;
    currentTransformMode = mode;
    transformEnabled = true;
    activeGizmoHandle = 0;
    if (modeChanged && transformModeChangedCallback)
        transformModeChangedCallback(mode);
    if (wasHidden && transformEnabledChangedCallback)
        transformEnabledChangedCallback(true);
    requestRender();
}

void D3D11SceneWidget::setTransformSpace(int space)
{
    if (space == currentTransformSpace)
        return;
    currentTransformSpace = space;
    activeGizmoHandle = 0;
    requestRender();
}

void D3D11SceneWidget::setSelectionChangedCallback(std::function<void(bool)> callback)
{
    selectionChangedCallback = std::move(callback);
    if (selectionChangedCallback)
        selectionChangedCallback(hasCurrentObject());
}

void D3D11SceneWidget::setFramePresentedCallback(std::function<void()> callback)
{
    framePresentedCallback = std::move(callback);
}

void D3D11SceneWidget::setTransformStateChangedCallback(std::function<void(const TransformState &)> callback)
{
    transformStateChangedCallback = std::move(callback);
    if (!batchUpdate && transformStateChangedCallback)
        notifyTransformState(true);
}

void D3D11SceneWidget::setTransformModeChangedCallback(std::function<void(TransformMode)> callback)
{
    transformModeChangedCallback = std::move(callback);
    if (transformModeChangedCallback)
        transformModeChangedCallback(currentTransformMode);
}

void D3D11SceneWidget::setTransformEnabledChangedCallback(std::function<void(bool)> callback)
{
    transformEnabledChangedCallback = std::move(callback);
    if (transformEnabledChangedCallback)
        transformEnabledChangedCallback(transformEnabled);
}

void D3D11SceneWidget::setCameraViewModeChangedCallback(std::function<void(CameraViewMode)> callback)
{
    cameraViewModeChangedCallback = std::move(callback);
    if (cameraViewModeChangedCallback)
        cameraViewModeChangedCallback(CameraViewMode(currentViewMode));
}

void D3D11SceneWidget::setViewCaptionClickedCallback(std::function<void(const QPoint &)> callback)
{
    viewCaptionClickedCallback = std::move(callback);
    viewCaptionDirty = true;
    requestRender();
}

void D3D11SceneWidget::setSceneChangedCallback(std::function<void()> callback)
{
    sceneChangedCallback = std::move(callback);
    if (!batchUpdate && sceneChangedCallback)
        sceneChangedCallback();
}

void D3D11SceneWidget::setObjectChangedCallback(std::function<void(int)> callback)
{
    objectChangedCallback = std::move(callback);
}

void D3D11SceneWidget::setDeleteConfirmationCallback(std::function<bool(const QString &)> callback)
{
    deleteConfirmationCallback = std::move(callback);
}

void D3D11SceneWidget::setMeshFilesDroppedCallback(std::function<void(const QList<QString> &)> callback)
{
    meshFilesDroppedCallback = std::move(callback);
}

void D3D11SceneWidget::setImageFilesDroppedCallback(std::function<void(const QList<QString> &)> callback)
{
    imageFilesDroppedCallback = std::move(callback);
}

void D3D11SceneWidget::setSpoutGpuNoticeCallback(std::function<void(const QString &, const QString &)> callback)
{
    spoutGpuNoticeCallback = std::move(callback);
}

void D3D11SceneWidget::setMovieNoticeCallback(std::function<void(const QString &)> callback)
{
    movieNoticeCallback = std::move(callback);
}

void D3D11SceneWidget::clearHoverState()
{
    activeGizmoHandle = 0;
    activeDistanceHandle = ObjectHandle();
    activeCommentHandle = ObjectHandle();
    grabbedDistanceHandle = ObjectHandle();
    activeCurvePoint = CurvePointHandle();
    draggedCurvePoint = CurvePointHandle();
}

void D3D11SceneWidget::clearInteractionState()
{
    clearHoverState();
    mouseMode = 0;
    curveDrawingMode = false;
    curveCloseHint = false;
    pressPending = false;
    rubberBandActive = false;
    pressPickIndex = -1;
    dragUndoPending = false;
    dragStartStates.clear();
    moveSnap = MoveSnapState();
}
