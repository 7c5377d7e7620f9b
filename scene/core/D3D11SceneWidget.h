#pragma once
// The 3D view: a GPU view that owns one scene, its selection, camera, undo stacks and
// the GPU state drawn for it. The class spans the whole scene library: its nested records
// are declared here, each larger record is defined in the header of its concern (the
// object record in scene/core/SceneObject.h, the undo state in scene/core/SceneUndo.h),
// and the sources split by concern: scene/core (frame, camera, selection, undo, editing),
// scene/geometry (the builders and readers), scene/render (device, targets, frames,
// labels) and scene/live (live-content sources and their placeholders).
// GUI thread only.
#include "d3d/SharedGuideTexture.h"
#include "d3d/TexturedVertex.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSwapChain.h"
#include "platform/gpu/GpuViewWidget.h"
#include "scene/live/TuioReceiver.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class QTimer;
class QJsonArray;
class QJsonObject;
class HtmlTexturePacker;   // export3d/HtmlTexturePacker.h
struct HtmlExportProgress; // export3d/HtmlTexturePacker.h
struct MayaSceneExportOptions; // export3d/MayaSceneExport.h
struct ViewMeshExportOptions; // export3d/ViewMesh.h
struct D3D11TextOverlay; // d3d/GlyphAtlasText.h

// The coloured textured vertex of the scene's GPU surfaces and of the OBJ package export.
struct TexturedColorVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(TexturedColorVertex) == 36);

struct Matrix4x4; // scene/core/SceneMath.h
struct CalibrationAnchor;         // scene/core/CalibrationProjectionData.h
struct CalibrationProjectionData; // scene/core/CalibrationProjectionData.h
struct GuideProjectorCalibrationSettings;
struct ProjectorCalibrationMatch;
struct TarvolentViewMeshSettings;
struct UvLutExportOptions; // export3d/UvLut.h
struct UvLutSample;        // export3d/UvLut.h

enum class MovieCard : int; // scene/live/LiveTextureSources.h

class D3D11SceneWidget : public gpu::ViewWidget {
public:
    struct Vector3 {
        float x = 0, y = 0, z = 0;
    };

    // The stride of every coloured vertex buffer; lists are triangle or line lists.
    struct ColorVertex {
        float x = 0, y = 0, z = 0;
        float r = 0, g = 0, b = 0, a = 0;
    };

    // One control point of a curve; handles are absolute local positions in the x-z plane.
    struct CurvePoint {
        Vector3 anchor;
        Vector3 inHandle;
        Vector3 outHandle;
        bool handlesBroken = false;
        bool handlesLinear = false;
    };

    // Pixel-density and brightness overlays of one projector.
    struct ProjectorPixelFootprintSettings {
        bool heatmapVisible = false;
        bool brightnessMapVisible = false;
        float ansiLumens = 5000.0f;
        bool gridVisible = false;
        bool labelsVisible = false;
        bool heatmapAutoRange = true;
        float heatmapOpacity = 0.35f;
        float rangeMinMmPerPixel = 2.0f;
        float rangeMaxMmPerPixel = 20.0f;
        int sampleStepPixels = 40;
        int metric = 0;
    };

    // How an object came to be (GuideObject::sourceCode); 0 or more is a guide source id.
    enum ObjectSourceCode : int {
        NoSourceCode = -1,
        PlaneSourceCode = -200000,
        ProjectorSourceCode = -200001,
        CylinderWallSourceCode = -200002,
        PersonSourceCode = -200003,
        ObjMeshSourceCode = -200004,
        BoxSourceCode = -200006,
        HorseshoeSourceCode = -200007,
        DistanceMeasureSourceCode = -200008,
        CommentSourceCode = -200009,
        DxfSourceCode = -200010,
        ImageFileSourceCode = -200011,
        CurveSourceCode = -200012,
        CameraSourceCode = -200013,
        LShapeSourceCode = -200014,
        DomeSourceCode = -200015,
        SphereSourceCode = -200016,
        CirclePlaneSourceCode = -200017,
    };

    enum CameraViewMode : int { Perspective = 0, Front = 1, Side = 2, Top = 3 };
    enum TransformMode : int { Translate = 0, Rotate = 1, Scale = 2 };

    struct TextureLayer;    // scene/core/SceneObject.h
    struct GuideObject;     // scene/core/SceneObject.h
    struct UndoObjectState; // scene/core/SceneUndo.h

    // The camera pose as documents, saved camera views and presets keep it.
    struct CameraState {
        int viewMode = Perspective;
        float rotationX = 0.6f; // pitch
        float rotationY = 0.0f; // yaw
        float focusDistance = 4.0f;
        float targetX = 0.0f;
        float targetY = 0.0f;
        float targetZ = 0.0f;
    };

    // The pose each view mode last had.
    struct SavedViewModeCamera {
        int viewMode = Perspective;
        float pitch = 0.6f;
        float yaw = 0.0f;
        float focusDistance = 4.0f;
        float targetX = 0.0f;
        float targetY = 0.0f;
        float targetZ = 0.0f;
        bool valid = false;
    };

    // Optics of the looked-through object, taken on entry: the frustum keeps them when the
    // object is gone.
    struct LookThroughOptics {
        int width = 1920;
        int height = 1200;
        float throwRatio = 1.0f;
        float lensShiftX = 0.0f; // fractions, -1..1
        float lensShiftY = 0.0f;
    };

    // The transform and optics of the current object or of the multi-selection, as the
    // transform panel shows them.
    struct TransformState {
        float positionX = 0.0f;
        float positionY = 0.0f;
        float positionZ = 0.0f;
        float rotationX = 0.0f;
        float rotationY = 0.0f;
        float rotationZ = 0.0f;
        float scale = 1.0f;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        float scaleZ = 1.0f;
        float throwRatio = 1.0f;
        float projectionOpacity = 1.0f;
        float lensShiftX = 0.0f; // percent
        float lensShiftY = 0.0f;
        int resolutionWidth = 1920;
        int resolutionHeight = 1200;
    };

    // One selected object at the start of a drag.
    struct DragStartState {
        int index = -1;
        float positionX = 0.0f, positionY = 0.0f, positionZ = 0.0f;
        float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;
        float uniformScale = 1.0f, scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
        float throwRatio = 1.0f, projectionOpacity = 1.0f, lensShiftX = 0.0f, lensShiftY = 0.0f;
        int resolutionWidth = 1920, resolutionHeight = 1200;
    };

    struct DimensionFlags {
        bool width = true;
        bool height = true;
        bool depth = true;
        bool radius = true;
        bool circumference = true;
        bool distance = true;
    };

    // Box parameters in millimetres, as the option panel shows them.
    struct BoxSettings {
        float width = 1000.0f;
        float height = 1000.0f;
        float depth = 1000.0f;
        float cornerRadius = 0.0f;
        int uLines = 0;
        int vLines = 0;
        int roundLines = 36;
        bool wall = true;
        bool top = true;
        bool floor = true;
    };

    // One whole-scene undo step: objects in metres and radians, without GPU state.
    struct UndoSnapshot {
        int currentIndex = -1;
        std::vector<int> selection;
        std::vector<UndoObjectState> objects;
    };

    // The selection as copied for the clipboard; never changed once handed out.
    struct ClipboardPayload {
        const D3D11SceneWidget *sourceWidget = nullptr;
        int currentIndex = -1;         // position of the current object's copy in objects
        std::vector<int> sourceIndices; // ascending
        std::vector<GuideObject> objects;
    };

    struct ClipboardCopy {
        QSharedPointer<const ClipboardPayload> payload;
        qsizetype objectCount = 0;
    };

    // The cached frustum geometry of one projector or camera (filled by the renderer).
    struct ProjectorFrustumCacheEntry {
        int objectIndex = -1;
        quint64 generation = 0;
        gpu::Buffer lineBuffer;
        int lineVertexCount = 0;
        gpu::Buffer fillBuffer;
        int fillVertexCount = 0;
    };

    // An object end or handle under the pointer: an object index and a part (distance end
    // 0 start, 1 end; comment handle 0 circle, 1 card), -1 for none.
    struct ObjectHandle {
        int object = -1;
        int part = -1;
    };

    // A curve point and which of its parts (0 anchor, 1 in, 2 out handle).
    struct CurvePointHandle {
        int object = -1;
        int point = -1;
        int handle = -1;
    };

    // Object-to-object snapping of a single-object move.
    struct MoveSnapState {
        bool snapped = false;
        int axis = -1; // 0 x, 1 y, 2 z
        int direction = 0;
        float travel = 0.0f;
        Vector3 target;
    };

    explicit D3D11SceneWidget(QWidget *parent = nullptr);
    ~D3D11SceneWidget() override;

    // Geometry services shared by the renderer, picking and the exporters; pure functions
    // of the object (scene/geometry/SurfaceCollectors.cpp, scene/geometry/DeviceModels.cpp).
    static QList<TexturedVertex> objectSurfaceTriangles(const GuideObject &object);
    static QList<TexturedColorVertex> objectColorTriangles(const GuideObject &object);
    static QList<ColorVertex> projectorModelVertices(const GuideObject &object);
    static QList<ColorVertex> cameraModelVertices(const GuideObject &object);
    static QList<ColorVertex> personModelVertices(const GuideObject &object);

    // --- Callbacks: each setter stores a copy; some call the new callback at once. ---
    void setSelectionChangedCallback(std::function<void(bool)> callback);
    void setFramePresentedCallback(std::function<void()> callback);
    void setTransformStateChangedCallback(std::function<void(const TransformState &)> callback);
    void setTransformModeChangedCallback(std::function<void(TransformMode)> callback);
    void setTransformEnabledChangedCallback(std::function<void(bool)> callback);
    void setCameraViewModeChangedCallback(std::function<void(CameraViewMode)> callback);
    void setViewCaptionClickedCallback(std::function<void(const QPoint &)> callback);
    void setSceneChangedCallback(std::function<void()> callback);
    void setObjectChangedCallback(std::function<void(int)> callback);
    void setDeleteConfirmationCallback(std::function<bool(const QString &)> callback);
    void setMeshFilesDroppedCallback(std::function<void(const QList<QString> &)> callback);
    void setImageFilesDroppedCallback(std::function<void(const QList<QString> &)> callback);
    void setSpoutGpuNoticeCallback(std::function<void(const QString &, const QString &)> callback);
    // Told once per movie use: its file is missing, or it ends early.
    void setMovieNoticeCallback(std::function<void(const QString &)> callback);

    // --- Frame scheduling and view flags (scene/core/SceneWidgetFrame.cpp) ---
    void requestRender();
    void updateRenderTimer();
    void resumeRendering();
    void setRenderingSuspended(bool suspended);
    void setBatchUpdate(bool batch);
    bool isBatchUpdate() const { return batchUpdate; }
    void setViewOutputSuspended(bool suspended);
    void notifySceneChanged();
    void notifyObjectChanged(const GuideObject *object);
    void notifyTransformState(bool invalidateCaches);
    void setShowObjects(bool show);
    bool objectsShown() const { return showObjects; }
    void setGridVisible(bool visible);
    bool isGridVisible() const { return gridVisible; }
    void setSnapToObjects(bool snap);
    bool isSnapToObjects() const { return snapToObjects; }
    void setTitle(const QString &text);
    QString title() const { return viewTitle; }
    void setDisplayedFps(double fps);
    int displayedFps() const { return displayedFpsTenths; }
    void setTransformEnabled(bool enabled);
    bool isTransformEnabled() const { return transformEnabled; }
    void setTransformMode(TransformMode mode);
    TransformMode transformMode() const { return currentTransformMode; }
    void setTransformSpace(int space);
    int transformSpace() const { return currentTransformSpace; }

    // --- Camera (scene/core/SceneCamera.cpp) ---
    CameraState cameraState() const;
    // The camera as documents and saved views keep it: while looking through an object, the
    // pose of the mode the view returns to.
    CameraState returnCameraState() const;
    CameraViewMode cameraViewMode() const { return CameraViewMode(currentViewMode); }
    void setCameraState(const CameraState &state);
    void setCameraViewMode(CameraViewMode mode);
    void saveCameraForViewMode();
    bool applySavedCameraForViewMode(int mode);
    void panCamera(const QPoint &pixelDelta);
    void zoomCamera(float factor);
    void updateCameraTarget();
    Vector3 cameraEyePosition() const;
    Vector3 viewRayDirection(const QPointF &widgetPoint) const;
    bool projectorViewFrustum(float &left, float &right, float &bottom, float &top, float &nearPlane,
                              float &farPlane) const;
    float perspectivePixelScale() const;
    Vector3 objectWorldOrigin(const GuideObject &object) const;
    Vector3 annotationLabelWorldPosition(const GuideObject &object) const;
    QString cameraViewCaption() const;
    Matrix4x4 viewRotationMatrix() const;
    Matrix4x4 viewProjectionMatrix() const;
    bool isOrthographicView() const;
    float orthographicViewHeight() const;
    void frameAllObjects();
    void frameSelection();
    bool enterProjectorView(int objectIndex);
    bool enterCurrentProjectorView();
    // The look-through state of an object (name, resolution, throw ratio, lens shift),
    // without moving the camera.
    void lookThroughObject(int objectIndex);
    void leaveProjectorView();
    const GuideObject *viewedProjectorObject() const;
    // The index of that object, -1 when the view looks through none.
    int viewedProjectorIndex() const { return viewedProjectorObject() ? lookThroughIndex : -1; }
    bool groundPlaneHit(const QPointF &widgetPos, Vector3 &hit) const;
    // Projection to widget pixels (y down) and the world size of pixels at a point.
    QPointF worldToScreen(const Vector3 &world) const;
    // The widget position of a world point in front of the eye (clip w above 1e-6, finite);
    // points behind it would come out mirrored.
    bool projectInFront(const Vector3 &world, QPointF &screen) const;
    float worldSizeOfPixels(const Vector3 &point, float pixels) const;
    Vector3 objectWorldCenter(const GuideObject &object) const;
    float zoomAdjustedLabelSize(float size) const;
    Vector3 outwardDimensionOffset(const Vector3 &centre, const Vector3 &point, const Vector3 &offset) const;
    float projectedSegmentCosine(const Vector3 &a, const Vector3 &b, const Vector3 &c) const;
    float projectedPlacementScore(const Vector3 &a, const Vector3 &b, const Vector3 &c) const;

    // --- Objects and selection (scene/core/SceneSelection.cpp) ---
    int objectCount() const;
    bool isValidObjectIndex(int index) const;
    // An object's identity for the session: it survives renumbering and undo; 0 for no object.
    quint64 objectIdentity(int index);
    // Where the object of that identity stands now; -1 when it is gone.
    int objectIndexOfIdentity(quint64 identity) const;
    bool hasCurrentObject() const;
    GuideObject *currentObject();
    const GuideObject *currentObject() const;
    int currentObjectIndex() const;
    std::vector<int> selectedObjectIndices() const;
    QString currentObjectName() const;
    bool hasSelectedObjects() const;
    bool isAnySelectedObjectVisible() const;
    bool areSelectedObjectsVisible() const;
    void setSelection(const std::vector<int> &indices, int current);
    void setSelectedObjectIndices(const std::vector<int> &indices, int current) { setSelection(indices, current); }
    void selectObject(int index);
    void setCurrentObjectIndex(int index) { selectObject(index); }
    DimensionFlags selectionDimensionAvailability() const;
    DimensionFlags selectionDimensionFlags() const;
    bool areSelectedDimensionsVisible() const;
    QColor selectionMeshColor() const;
    bool hasSelectedMeshColor() const;
    bool areSelectedNormalsFlipped() const;
    bool hasSelectedFlippableSurface() const;
    bool isSelectionShadingVisible() const;
    bool hasSelectedShadedObject() const;
    bool hasSelectedTuioSurface() const;
    bool isSelectionTuioReceiveEnabled() const;
    float currentObjectOpacity() const;
    bool currentObjectShowsWireframe() const;
    float selectionWireframeThickness() const;
    bool isCurrentPlaneHorizontal() const;
    void setDimensionFlags(const DimensionFlags &flags);
    void setDimensionsVisible(bool visible);
    bool setMeshColor(const QColor &color);
    void setNormalsFlipped(bool flipped);
    bool setObjectOpacity(float opacity);
    void setShadingVisible(bool visible);
    bool setWireframeThickness(float thickness);
    void setSelectedObjectsVisible(bool visible);
    void setWireframeVisible(bool visible);
    ClipboardCopy copySelection();
    // The world bounds and pivot of the selection, and the points an object contributes
    // to screen and world bounds (forScreen widens a projector's body by its lens).
    bool selectionWorldBounds(Vector3 &min, Vector3 &max) const;
    Vector3 selectionPivot() const;
    std::vector<Vector3> objectBoundsPoints(const GuideObject &object, bool forScreen) const;

    // --- Document state (scene/core/SceneDocumentCapture.cpp, SceneDocumentApply.cpp;
    //     records in scene/core/SceneDocumentState.h): what a document keeps of the scene,
    //     captured from it and applied back onto its existing objects, record i on object i. ---
    struct DocumentTextureLayerState;
    struct DocumentObjectState;
    struct DocumentState;
    DocumentState captureDocumentState() const;
    void applyDocumentState(const DocumentState &state);

    // --- Undo (scene/core/SceneUndo.cpp) ---
    UndoSnapshot captureUndoState() const;
    // One object's state as a snapshot holds it, and that state put back on the object of its
    // identity, wherever it stands now (no undo step; false when it is gone): what a tool that
    // tries changes on an object keeps, to leave it as it was when the user turns them down.
    UndoObjectState captureObjectState(int index) const;
    bool restoreObjectState(const UndoObjectState &state);
    // Drops the newest undo steps down to `depth`: steps a tool recorded for changes it then
    // took back.
    void discardUndoStepsAbove(int depth);
    void recordUndoState();
    void pushUndoSnapshot(const UndoSnapshot &snapshot);
    bool undo();
    bool redo();
    static bool undoSnapshotsEqual(const UndoSnapshot &a, const UndoSnapshot &b);
    // The bytes a snapshot holds besides its pictures (not counted) and the vertex lists it
    // shares with other snapshots (counted once per stack by trimUndoStack).
    static qint64 estimateUndoSnapshotBytes(const UndoSnapshot &snapshot);
    static void trimUndoStack(std::vector<UndoSnapshot> &stack);
    int undoCount() const { return int(undoStack.size()); }
    // True while an undo or redo puts a snapshot back, its callbacks included.
    bool isRestoringUndoState() const { return restoringUndoState; }
    int redoCount() const { return int(redoStack.size()); }

    // --- Transform state and projector optics (scene/core/SceneTransformState.cpp) ---
    TransformState transformState() const { return cachedTransformState; }
    void setTransformState(const TransformState &state);
    void syncTransformState(const GuideObject &object);
    void refreshTransformState();
    void applyTransformStateToCurrent();
    void resetSelectedTransforms();
    bool areAllSelectedProjectors() const;
    bool areAllSelectedCameras() const;
    QSize projectorResolution(int index) const;
    QSize projectorSourceImageSize(int index) const;
    float projectorThrowDistance(const GuideObject &object) const;
    float currentCameraFocalLength() const;
    Matrix4x4 transformStateMatrix() const;
    void snapMoveToObjects(float dx, float dy, float dz);

    // --- Object operations (scene/core/SceneObjectOperations.cpp) ---
    void clearScene();
    bool deleteSelectedObjects();
    bool duplicateCurrentObject();
    bool pasteClipboardPayload(const ClipboardCopy &copy);
    bool removeObjects(int first, int count);
    // Removes the objects of these identities wherever they stand now (no undo step); those
    // already gone are skipped. The number removed.
    int removeObjectsOfIdentities(const std::vector<quint64> &identities);
    QList<QString> objectDisplayNames() const;

    // --- Factories (scene/core/SceneObjectFactories.cpp) ---
    void addAnnotationComment(const QString &name, const QString &text, int sourceCode);
    void addBezierCurve(const QString &name, int sourceCode);
    void addBox(const QString &name, int widthMm, int heightMm, int depthMm, int sourceCode, float unused = 0.0f);
    void addCamera(const QString &name, int bodyWidthMm, int bodyHeightMm, int sourceCode, float unused = 0.0f);
    void addCirclePlane(const QString &name, int radiusMm, int sourceCode, float unused, int segments, int rings,
                        int mode, int holeRadiusMm, float angleDeg);
    void addCylinderWall(const QString &name, int radiusMm, int heightMm, float angleDeg, int sourceCode,
                         float unused = 0.0f);
    void addDistanceMeasure(const QString &name, int lengthMm, int sourceCode, float unused = 0.0f);
    void addDome(const QString &name, int radiusMm, int heightMm, int sourceCode, float unused, int segments,
                 int rings);
    void addGuideImage(const QSharedPointer<SharedGuideTexture> &texture, const QString &name, int widthMm,
                       int heightMm, int guideSourceId, float unused, bool pivotBottomCenter, int guideColumns,
                       int guideRows);
    void addImagePlane(const QImage &image, const QString &name, int widthMm, int heightMm, int guideSourceId,
                       float unused, bool pivotBottomCenter, const QString &filePath, int guideColumns,
                       int guideRows);
    bool addImageObject(const QString &filePath, const QString &name, int widthMm, int heightMm, int guideSourceId,
                        bool pivotBottomCenter);
    void addHorseshoe(const QString &name, int widthMm, int heightMm, int depthMm, int cornerRadiusMm,
                      int sourceCode, float unused, int uLines, int vLines, int roundLines);
    void addPerson(const QString &name, int widthMm, int heightMm, int sourceCode, float unused = 0.0f);
    void addProjector(const QString &name, int bodyWidthMm, int bodyHeightMm, int sourceCode, float unused = 0.0f,
                      bool unusedFlag = false);
    void addLShape(const QString &name, int widthMm, int heightMm, int depthMm, int cornerRadiusMm, int sourceCode,
                   float unused, int uLines, int vLines, int roundLines);
    void addSphere(const QString &name, int radiusMm, int heightMm, int sourceCode, float unused, int segments,
                   int rings, float uStartDeg, float uEndDeg, float vStartDeg, float vEndDeg);
    BoxSettings currentBoxSettings() const;
    // "<base> Projector <n>", made unique in the scene by " 2", " 3", ...
    QString uniqueGeneratedProjectorName(const QString &baseName, int n) const;

    // --- Per-kind settings of the option panel, renaming, file replacement and projector
    // arrays (records in scene/core/SceneShapeSettings.h; sources SceneShapeSettings.cpp,
    // SceneObjectEditing.cpp, SceneProjectorArrays.cpp) ---
    struct PlaneSettings;
    struct CylinderWallSettings;
    struct HorseshoeSettings;
    struct PersonSettings;
    struct CirclePlaneSettings;
    struct DomeSettings;
    struct LShapeSettings;
    struct SphereSettings;
    struct CurvePointSettings;
    struct CurveSettings;
    struct DxfSettings;
    struct DistanceMeasureInfo;
    // A surface's setter acts on objectIndex when it names an object, else on the current one.
    PlaneSettings currentPlaneSettings() const;
    void setPlaneSettings(const PlaneSettings &settings, bool recordUndo, bool applyProjectorLayout,
                          int objectIndex);
    CylinderWallSettings currentCylinderWallSettings() const;
    void setCylinderWallSettings(const CylinderWallSettings &settings, bool recordUndo, bool applyProjectorLayout,
                                 int objectIndex);
    HorseshoeSettings currentHorseshoeSettings() const;
    void setHorseshoeSettings(const HorseshoeSettings &settings, bool recordUndo, bool applyProjectorLayout);
    PersonSettings currentPersonSettings() const;
    void setPersonSettings(const PersonSettings &settings);
    void setBoxSettings(const BoxSettings &settings);
    CirclePlaneSettings currentCirclePlaneSettings() const;
    void setCirclePlaneSettings(const CirclePlaneSettings &settings);
    DomeSettings currentDomeSettings() const;
    void setDomeSettings(const DomeSettings &settings);
    LShapeSettings currentLShapeSettings() const;
    void setLShapeSettings(const LShapeSettings &settings);
    SphereSettings currentSphereSettings() const;
    void setSphereSettings(const SphereSettings &settings);
    CurveSettings currentCurveSettings() const;
    bool setCurveSettings(const CurveSettings &settings);
    DxfSettings currentDxfSettings() const;
    bool setDxfSettings(const DxfSettings &settings);
    QString currentAnnotationText() const;
    bool setCommentText(const QString &text);
    float currentAnnotationFontScale() const;
    bool setCommentFontScale(float scale);
    bool isDistanceMeasureSelected() const;
    DistanceMeasureInfo distanceMeasureInfo() const;
    void setDistanceMeasurePoint(int endPoint, float x, float y, float z);
    bool renameObject(int index, const QString &name);
    bool renameCurrentObject(const QString &name);
    bool replaceCurrentImage(const QString &filePath, QString *error);
    bool replaceCurrentMesh(const QString &filePath, int sourceCode, QString *error);
    int currentGuideIndex() const;
    QString currentImageFilePath() const;
    QString currentMeshFilePath() const;
    bool isCurrentGuideImage() const;
    bool isCurrentPlane() const;
    bool isCurrentCylinderWall() const;
    bool isCurrentProjector() const;
    bool isCurrentCamera() const;
    bool isCurrentPerson() const;
    bool isCurrentMesh() const;
    bool isCurrentBox() const;
    bool isCurrentCirclePlane() const;
    bool isCurrentDome() const;
    bool isCurrentHorseshoe() const;
    bool isCurrentLShape() const;
    bool isCurrentSphere() const;
    bool isCurrentDxf() const;
    bool isCurrentCurve() const;
    bool isCurrentComment() const;
    // Projector arrays: one undo step for the whole array; false, with nothing changed and
    // the message in error, when the surface is wrong or the array cannot be allocated.
    bool generateCylinderProjectors(int columns, int rows, int resolutionWidth, int resolutionHeight,
                                    double throwDistanceMm, double throwRatio, bool useThrowRatio,
                                    bool useDistanceAndRatio, double lensShiftX, double lensShiftY,
                                    double minimumOverlap, bool verticalProjection, bool inside, int sourceCode,
                                    int bodyWidthMm, int bodyHeightMm, int objectIndex, QString *error = nullptr);
    bool generatePlaneProjectors(int columns, int rows, int resolutionWidth, int resolutionHeight,
                                 double throwDistanceMm, double throwRatio, bool useThrowRatio,
                                 bool useDistanceAndRatio, double lensShiftX, double lensShiftY, double minimumOverlap,
                                 bool verticalProjection, bool front, int sourceCode, int bodyWidthMm,
                                 int bodyHeightMm, int objectIndex, QString *error = nullptr);
    bool generateProjectorsForGuide(int columns, int rows, int resolutionWidth, int resolutionHeight,
                                    double projectorScale, bool autoPlacement, bool floor, double throwDistanceMm,
                                    double throwRatio, int sourceCode, int bodyWidthMm, int bodyHeightMm,
                                    QString *error = nullptr);

    // --- Import (scene/core/SceneImport.cpp) ---
    bool importDxfFile(const QString &path, const QString &name, int sourceCode, QString *error);
    bool importObjFile(const QString &path, const QString &name, int sourceCode, QString *error);
    bool addMissingDxfObject(const QString &path, const QString &name, int sourceCode);
    bool addMissingObjObject(const QString &path, const QString &name, int sourceCode);

    // --- Projector and camera display, sources and outputs (scene/core/SceneProjectorDisplay.cpp) ---
    // Setters act on a selection of only projectors or only cameras, else on the current one.
    bool isProjectorFlipH() const;
    bool isProjectorFlipV() const;
    bool isProjectorRotate180() const;
    bool isProjectionFrustumVisible() const;
    bool isProjectionVisible() const;
    bool isCurrentProjectorNameVisible() const;
    bool isCurrentProjectorInfoTextVisible() const;
    void setProjectorFlipH(bool flip);
    void setProjectorFlipV(bool flip);
    void setProjectorRotate180(bool rotate);
    void setProjectionVisible(bool visible);
    void setProjectionFrustumVisible(bool visible);
    bool setProjectorNameVisible(bool visible);
    bool setProjectorInfoTextVisible(bool visible);
    // For generated groups: no undo, shown objects or not.
    void setProjectionFrustumVisibleInRange(int first, int count, bool visible);
    void setProjectionVisibleInRange(int first, int count, bool visible);
    QColor currentProjectorDefaultColor() const;
    bool setProjectorDefaultColor(const QColor &color);
    int currentProjectorSource() const;
    QString currentProjectorImageFilePath() const;
    QString currentProjectorSpoutSenderName() const;
    QString currentProjectorSpoutAdapterName() const;
    QString currentProjectorNdiSourceName() const;
    bool setProjectionFromGuide(const QSharedPointer<SharedGuideTexture> &texture, int guideIndex);
    bool setProjectionSource(const QImage &image, int sourceId, const QString &spoutSender,
                             const QString &spoutAdapter, const QString &filePath, const QString &ndiSource);
    ProjectorPixelFootprintSettings currentProjectorPixelFootprintSettings() const;
    bool setProjectorPixelFootprintSettings(const ProjectorPixelFootprintSettings &settings);
    // The overlay rules the setter stores a footprint with; the sample step becomes 40.
    static ProjectorPixelFootprintSettings normalizedPixelFootprint(ProjectorPixelFootprintSettings settings);
    // Only each value brought into its range, as an undo restore gives a footprint back.
    static ProjectorPixelFootprintSettings clampedPixelFootprint(ProjectorPixelFootprintSettings settings);
    TarvolentViewMeshSettings viewMeshSettingsForObject(int index, const TarvolentViewMeshSettings &fallback) const;
    TarvolentViewMeshSettings currentProjectorViewMeshSettings(const TarvolentViewMeshSettings &fallback) const;
    bool setProjectorViewMeshSettings(const TarvolentViewMeshSettings &settings);
    int currentProjectorViewOutputMode() const;
    QString currentProjectorViewOutputName() const;
    bool setProjectorViewOutput(int mode, const QString &name);
    int projectorCalibrationOutputMode(int index) const;
    QString projectorCalibrationOutputName(int index) const;
    std::vector<int> visibleProjectorIndices() const;

    // --- Texture layers of the current object (scene/core/SceneTextureLayers.cpp) ---
    // Layer 0 is texture layer 1, held in the object; layer N is entry N of its vector.
    struct TextureUvTransform {
        float offsetU = 0.0f;
        float offsetV = 0.0f;
        float scaleU = 1.0f;
        float scaleV = 1.0f;
        float rotationDegrees = 0.0f;
    };
    bool isCurrentTexturable() const;
    bool isCurrentTextureSourceActive() const;
    bool hasCurrentTexture() const;
    bool isTextureLayerActive(int layer) const;
    int currentTextureSource() const;
    int textureSource(int layer) const;
    QString currentTextureFilePath() const;
    QString textureFilePath(int layer) const;
    QString currentTextureSpoutSenderName() const;
    QString textureSpoutSenderName(int layer) const;
    QString currentTextureSpoutAdapterName() const;
    QString textureSpoutAdapterName(int layer) const;
    QString currentTextureNdiSourceName() const;
    QString textureNdiSourceName(int layer) const;
    bool isCurrentMovieHardwareAccelerated() const;
    bool isMovieHardwareAccelerated(int layer) const;
    bool isCurrentTextureVisible() const;
    bool isTextureVisible(int layer) const;
    TextureUvTransform textureUvTransform(int layer) const;
    QSize textureSourceSize(int layer) const;
    float currentUvRotation() const;
    bool setTextureFromGuide(const QSharedPointer<SharedGuideTexture> &texture, int guideSourceId, int columns,
                             int rows);
    bool setTextureImage(const QImage &image, int sourceId, const QString &filePath);
    bool setTextureLiveSource(int sourceId, const QString &spoutSender, const QString &spoutAdapter,
                              const QString &ndiSource);
    bool setTextureMovie(const QString &filePath, bool hardwareAcceleration);
    bool clearCurrentTexture();
    bool setLayerTextureFromGuide(int layer, const QSharedPointer<SharedGuideTexture> &texture, int guideSourceId,
                                  int columns, int rows);
    bool setLayerTextureImage(int layer, const QImage &image, int sourceId, const QString &filePath);
    bool setLayerTextureLiveSource(int layer, int sourceId, const QString &spoutSender, const QString &spoutAdapter,
                                   const QString &ndiSource);
    bool setLayerTextureMovie(int layer, const QString &filePath, bool hardwareAcceleration);
    bool clearTextureLayer(int layer);
    bool setTextureUvTransform(int layer, const TextureUvTransform &transform);
    bool resetTextureUvTransform(int layer);
    bool fitTextureLayerAspect(int layer);
    bool setTextureVisible(int layer, bool visible);
    bool setUvRotation(float degrees);
    bool reloadSelectedGuideTexture(const QSharedPointer<SharedGuideTexture> &texture);
    bool reloadSelectedImage(const QImage &image);
    // Guide tabs keep the scene in step (no undo): a guide changed, a guide tab removed.
    bool updateGuideImage(int guideSourceId, const QSharedPointer<SharedGuideTexture> &texture,
                          const QString &guideName, int widthMm, int heightMm, int columns, int rows);
    bool detachGuide(int guideSourceId);
    // Some object shows the guide: as its texture, a texture layer, a projection or a guide plane.
    bool showsGuide(int guideSourceId) const;
    // The picture files (textures, projections, image planes) the objects name but that are
    // not there, each once, in object order.
    QStringList missingPictureFiles() const;

    // --- The object list (scene/core/SceneObjectList.cpp) ---
    // List icon codes: 0 guide image, 1 plane, 2 cylinder wall, 3 horseshoe, 4 L shape,
    // 5 dome, 6 sphere, 7 circle plane, 8 box, 9 projector, 10 camera, 11 person, 12 OBJ
    // mesh, 13 DXF, 14 curve, 15 distance measure, 16 comment.
    std::vector<int> objectListIconKinds() const;
    std::vector<bool> objectVisibilityFlags() const;
    // New position j takes the object at order[j]; refused while objects are hidden.
    bool reorderObjects(const std::vector<int> &order);
    bool setObjectVisible(int index, bool visible);
    std::vector<int> projectorAndCameraIndices(int exceptIndex) const;

    // --- Picking and hit tests (scene/core/ScenePicking.cpp) ---
    int pickObjectAt(const QPoint &pixel) const;
    bool intersectRayWithObject(const Vector3 &origin, const Vector3 &direction, const GuideObject &object, float &t,
                                Vector3 &hit) const;
    bool segmentHitsObject(const Vector3 &a, const Vector3 &b, const GuideObject &object, float &t) const;
    int pickDistanceHandle(const QPoint &pixel, int &object) const;
    int pickDistanceLine(const QPoint &pixel) const;
    int pickCurveHandle(const QPoint &pixel, int &object, int &point) const;
    int pickCommentHandle(const QPoint &pixel, int &object) const;
    bool objectScreenBounds(const GuideObject &object, QRectF &out) const;
    bool findSnapPoint(const Vector3 &point, int excludedIndex, Vector3 &snapped) const;
    bool isDistanceHandleActive() const;
    bool isCurvePointActive() const;
    bool isHoveringAnnotationHandle() const;
    Vector3 distanceHandleWorldPosition(int object, int end) const;
    static float pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b);
    // The card rectangle of a comment in widget pixels (scene/render/CommentAnnotations.cpp).
    QRectF annotationCommentScreenRect(const GuideObject &comment) const;

    // --- Gizmo and drags (scene/core/SceneGizmo.cpp) ---
    Vector3 gizmoOrigin() const;
    void gizmoAxes(Vector3 &x, Vector3 &y, Vector3 &z) const;
    float gizmoSize() const;
    int pickGizmoHandle(const QPoint &pixel) const;
    float rotateDragAngle(int handle, const QPoint &previous, const QPoint &current) const;
    void planeHandleDragFactors(float out[2], const Vector3 &axisA, const Vector3 &axisB, const QPoint &delta) const;
    float axisDragAmount(const Vector3 &axis, const QPoint &delta) const;
    void dragGizmo(const QPoint &delta, const QPoint &previous, const QPoint &current);
    void dragSelectionGizmo(const QPoint &delta, const QPoint &previous, const QPoint &current);
    void captureDragStartStates();
    void dragDistanceEndPoint(const QPoint &delta);

    // --- Scripted input of tutorial runs (scene/core/SceneScriptedInput.cpp): the camera and
    //     gizmo operations of a mouse drag or wheel, fed in small steps with a pause after each
    //     (events processed) so that every pose renders and records. False when the view went
    //     away during a pause, or when dragSelectedTransform finds nothing to drag. ---
    // mode "pan", "dolly" or anything else for orbit.
    bool dragViewport(const QString &mode, const QPoint &delta, int steps, int durationMs);
    // Positive notches zoom in.
    bool wheelViewport(int notches, int steps, int durationMs);
    // A press on the named gizmo handle, the drag and the release: one undo step.
    bool dragSelectedTransform(TransformMode mode, const QString &handle, const QPoint &delta, int steps,
                               int durationMs);
    // The handle id of a trimmed, lower-case name; the centre handle for anything unknown.
    static int gizmoHandleFromName(const QString &name);

    // --- Curve drawing and editing (scene/core/SceneCurveEditing.cpp) ---
    bool addCurvePointAtClick(const QPointF &widgetPos);
    void dragCurvePoint(const Vector3 &worldPoint, bool mirror);

    // --- Renderer: device, targets, frames, textures (scene/render) ---
    bool initializeDirect3D();
    bool ensureInitialized();
    void ensureInitializedAndRender();
    void releaseDirect3D();
    bool isDirect3DReady() const { return direct3DReady; }
    const gpu::Device &device() const { return d3dDevice; }
    const gpu::Context &deviceContext() const { return d3dContext; }
    QSize renderTargetSize() const;
    void render(bool drawOverlays, QImage *captureTarget, bool captureOverlays, bool present);
    QImage captureImage(bool keepInteractionState);
    bool createTextureFromImage(const QImage &image, gpu::Texture2D &texture, gpu::ShaderResourceView &view) const;
    QImage readTextureToImage(const gpu::Texture2D &texture) const;
    QImage readBackBufferImage() const;
    QImage readSharedTextureImage(const SharedGuideTexture &texture);
    void invalidateRenderCaches();
    void invalidateProjectorFrustum(int objectIndex);
    void invalidateProjectorFrustums();
    void updateObjectLabel(GuideObject &object);
    void updateObjectGeometry();
    void presentLastFrame();

    // --- Textures of other producers and asynchronous read-back (scene/render/SceneTextures.cpp) ---
    // A view of a foreign texture, or of a copy of it in copy when the producer did not
    // allow binding it; a copy of the same size and format is reused.
    bool createSampleableTexture(const gpu::Texture2D &foreign, gpu::Texture2D &copy, gpu::ShaderResourceView &view,
                                 bool *copied) const;
    // Luma (R8) and chroma (RG8) views of a single NV12 texture; both or neither.
    bool createNv12Views(const gpu::Texture2D &texture, gpu::ShaderResourceView &luma,
                         gpu::ShaderResourceView &chroma) const;
    // An RGBA8 texture read back through the caller's ring of three staging textures, two
    // calls late and without waiting (gpu::readBackThroughRing).
    bool readTextureToBuffer(const gpu::Texture2D &source, gpu::Texture2D ring[3], int &writeIndex, int &primedCount,
                             QSize &ringSize, gpu::Format &ringFormat, QByteArray &out, QSize &outSize,
                             bool flush) const;

    // --- Per-object GPU geometry (scene/render/SceneObjectGeometry.cpp) ---
    // Each builder does nothing without a device or for an object of another kind.
    void updateCylinderWallGeometry(GuideObject &object);
    void updateMeshGeometry(GuideObject &object);
    void updateDxfGeometry(GuideObject &object);
    void updateCurveGeometry(GuideObject &object);
    void updateBodyGeometry(GuideObject &object);
    bool uploadSurfaceVertices(GuideObject &object);
    void uploadMeshSurfaceVertices(GuideObject &object);
    void updateLabelImageQuads(GuideObject &object);
    void updateGridGeometry(float sceneExtent);

    // --- Scene pipeline and shared draws (scene/render/ScenePipeline.cpp,
    //     scene/render/SceneDrawing.cpp) ---
    // The constant block of every scene shader (b0): mvp (row vectors) and opacity, render
    // width, render height, line width.
    struct SceneConstants {
        float mvp[16] = {};
        float opacityData[4] = {};
    };
    // The layered surface shader's block (b1): touch markers and the two texture layers.
    struct TuioConstants {
        float touches[128][4] = {};
        float circleColor[4] = {};
        float params[4] = {};
        float objectScale[4] = {};
        float digitRects[10][4] = {};
        float layerFlags[4] = {};
        float layerOptions[4] = {};
        float layerUvTransform[2][4] = {};
        float layerUvRotation[4] = {};
    };
    // A render target made on demand, with its two views.
    struct SceneRenderTarget {
        gpu::Texture2D texture;
        gpu::RenderTargetView renderTargetView;
        gpu::ShaderResourceView shaderResourceView;
    };
    // The HTML viewer export's way into the frame: while set, coloured line lists go to the
    // line sink instead of the GPU and dimension labels to the label sink.
    std::function<void(const std::vector<ColorVertex> &lines, float opacity)> exportLineSink;
    std::function<void(const QString &text, bool vertical, const Vector3 &anchor, float labelHeight, bool tintBright)>
        exportLabelSink;
    // Compiles one GLSL program; the profile ("vs_4_0", "gs_4_0", "ps_4_0") picks the stage.
    // A failure writes "3D view <stage> shader failed to compile:" and the compiler's log.
    bool compileShader(const char *source, const char *profile, gpu::Shader *out,
                       const QList<gpu::ShaderDefine> &defines = {}) const;
    bool ensureProjectionAccumulationTargets();
    // A colour target of one mip level that shaders read too; false, and nothing made, on failure.
    bool createSceneRenderTarget(const QSize &size, gpu::Format format, SceneRenderTarget &target) const;
    bool ensureSelectionOutlineShaders();
    // Binds the full-screen triangle, drawn with draw(3, 0), and pixelShader.
    void bindFullscreenTriangle(const gpu::Shader &pixelShader);
    bool ensureSelectionMaskTarget(const gpu::Viewport &viewport);
    void updateSceneConstants(const float mvp[16], float opacity, float lineWidth);
    void drawColorVertices(std::span<const ColorVertex> vertices, gpu::PrimitiveTopology topology, const float mvp[16],
                           float opacity);
    bool uploadDynamicColorVertices(std::span<const ColorVertex> vertices);
    bool uploadDynamicQuad(const TexturedVertex *vertices, unsigned count);
    void drawProjectorBody(const GuideObject &object, const float mvp[16]);
    void drawCameraBody(const GuideObject &object, const float mvp[16]);
    void drawPersonBody(const GuideObject &object, const float mvp[16]);
    void drawStatusLine();

    // --- Projected light and shadow maps (scene/render/ProjectedLight.cpp) ---
    // One projector's or camera's depth seen from its lens; reused until the scene changes.
    struct ProjectorShadowMapEntry {
        int projectorIndex = -1;
        int objectCount = -1;
        quint64 generation = 0;
        bool valid = false;
        gpu::Texture2D depthTexture;
        gpu::DepthStencilView depthStencilView;
        gpu::ShaderResourceView shaderResourceView;
        // What the texture was last drawn from (drawn false: nothing yet), so that a stale
        // map whose frustum holds the same as then is taken as current without drawing.
        bool drawn = false;
        quint64 casterSignature = 0;
        // Each caster as last drawn: what it is drawn from and the part of the map it can
        // cover (unknown: anywhere), so that an edit redraws only the part it reaches; the
        // map's side and frustum; and the part drawn last time.
        struct Caster {
            int index = -1;
            quint64 signature = 0;
            bool bounded = false;
            gpu::Rect rect;
        };
        std::vector<Caster> casters;
        quint64 frustumSignature = 0;
        gpu::Rect lastDrawn;
        // The nearest and farthest depth of each block of the map, and the same over each
        // block and its eight neighbours (the tiles), for the shadow test.
        SceneRenderTarget blocks;
        SceneRenderTarget tiles;
        bool tilesCurrent = false;
        // The part of the map drawn since the light last read it.
        gpu::Rect changedSinceLight;
    };
    // The ceiling of every projector's map: the requested side, lowered to the device's
    // texture limit when used. A change drops the maps made so far. An 8192 x 8192 depth map
    // costs 256 MiB, so each projector's map is only as fine as its image can resolve: the
    // power of two at or above its larger output side, at least 2048, at most the ceiling.
    static constexpr int kDefaultShadowMapSize = 8192;
    void setShadowMapSize(int side);
    int shadowMapSize() const;
    int projectorShadowMapSide(const GuideObject &projector) const;
    // The filter step in texels of that map, so that the penumbra keeps the width on the
    // surface it has in a map at the ceiling size.
    float projectorShadowFilterRadius(const GuideObject &projector) const;
    // What the shadow maps of this view hold in GPU memory, as the GPU layer counts it.
    quint64 shadowMapMemoryBytes() const;
    bool createProjectionShaders();
    // Where an object lies on the screen and what it is drawn from, to tell which objects
    // changed between two frames.
    struct ObjectFootprint {
        quint64 look = 0;  // how it is drawn: what its depth and light depend on
        quint64 place = 0; // its model matrix
        bool touches = false; // touch markers come and go with no trace in the object
        bool bounded = false;
        gpu::Rect rect; // on the screen, when bounded
        bool changedSince(const ObjectFootprint &before) const
        {
            return touches || look != before.look || place != before.place;
        }
    };
    std::vector<ObjectFootprint> objectFootprints(const Matrix4x4 &viewProjection, QSize size) const;
    // footprints: the frame's objectFootprints.
    bool renderProjectedTextures(const Matrix4x4 &viewProjection, const std::vector<ObjectFootprint> &footprints);
    // One light pass: a projector's light on a surface, over the rectangle of the screen its
    // frustum can reach there.
    struct ProjectedLightPass {
        int surfaceIndex = -1;
        int projectorIndex = -1;
        const ProjectorShadowMapEntry *shadow = nullptr;
        gpu::Rect rect;
    };
    void collectLightPasses(const GuideObject &surface, const Matrix4x4 &mvp, const Matrix4x4 &model,
                            int surfaceIndex, std::vector<ProjectedLightPass> &passes);
    // clip: only there (the rest of the targets keeps its light); null: everywhere.
    void drawLightPasses(const GuideObject &surface, const Matrix4x4 &mvp, const Matrix4x4 &model,
                         const ProjectedLightPass *passes, std::size_t count, const gpu::Rect *clip);
    // Draws the bound triangle list of a surface, vertexCount vertices in the order of its
    // surface triangles, the two faces of a double-sided wall each from its front only (see
    // GuideObject::surfaceFacePairs): from either side one face is drawn, lit and blended.
    // indices: only those triangles, the unpairedIndices first of them unpaired; null: all.
    // Where it culls, it puts back the solid rasterizer state (the scissor one with scissor).
    // With mvp, the draw of an opaque closed solid seen wholly from outside culls its hidden
    // faces (closedSolidFaces).
    void drawSurfaceFaces(const GuideObject &surface, std::uint32_t vertexCount, bool scissor,
                          const gpu::Buffer *indices = nullptr, std::uint32_t indexCount = 0,
                          std::uint32_t unpairedIndices = 0, const float *mvp = nullptr);
    // The state that draws only the faces turned to the eye where an object's surface closes
    // around its inside, it is opaque and all of it lies before the near plane of mvp: every
    // face turned away is then hidden behind one turned to the eye, and a software rasteriser
    // sets up half the triangles. Null where both faces must be drawn.
    const gpu::RasterizerState *closedSolidFaces(const GuideObject &object, const float mvp[16], bool scissor) const;
    // Which surface triangles are one face of a double-sided pair, and the index list that
    // draws them by side, found again when its surface triangles were built.
    void findSurfaceFacePairs(GuideObject &object);
    // The light targets keep the light of the frame that last drew it. When since then only
    // objects that throw no light have moved and shadow maps were drawn again in part, the
    // light is drawn again only over the screen rectangle where that can show: the same
    // pixels as drawing it all. *whole: draw it all; an empty rectangle: nothing changed.
    struct LightReuseState {
        bool valid = false;
        quint64 signature = 0; // the view and the targets
        std::vector<std::pair<int, quint64>> passes; // surface and signature of each pass
        std::uint64_t lightStamp = 0;
        std::uint64_t coverageStamp = 0;
        std::vector<ObjectFootprint> objects;
        std::vector<std::pair<int, std::uint64_t>> shadowMaps; // projector, the map's contents
        // What the frame drew of it: all, or only this rectangle (empty: nothing).
        bool whole = true;
        gpu::Rect redrawn;
    };
    gpu::Rect lightRedrawRect(const Matrix4x4 &viewProjection, const std::vector<ObjectFootprint> &footprints,
                              const std::vector<ProjectedLightPass> &passes, LightReuseState &next, bool *whole) const;
    quint64 lightPassSignature(const ProjectedLightPass &pass, const Matrix4x4 &mvp, const Matrix4x4 &model) const;
    // The screen rectangle where the surface's light reads the part of the map drawn since the
    // light last read it; false when that has no bounds there.
    bool shadowChangeOnScreen(const ProjectorShadowMapEntry &entry, const GuideObject &projector,
                              const GuideObject &surface, const Matrix4x4 &viewProjection, QSize size,
                              gpu::Rect &rect) const;
    void projectionConstantBlock(float block[112], const Matrix4x4 &mvp, const Matrix4x4 &model, int surfaceIndex,
                                 int projectorIndex, int passMarker, bool shadowAvailable,
                                 const ProjectorPixelFootprintSettings *settings) const;
    LightReuseState lightReuse;
    // The grid and the objects as the last frame drew them, before the light and the
    // overlays, in a target of their own beside the frame's depth. When since then only
    // bounded objects changed, they are drawn again only over the rectangle where they were
    // and are. Each object's draws are signed, so a change its footprint does not show is
    // caught, and the scene is then drawn whole; so is it when anything else wrote the depth.
    struct KeptScene {
        bool valid = false;
        quint64 signature = 0; // the view and the targets
        SceneRenderTarget target;
        QSize size;
        gpu::Format format = gpu::Format::Unknown;
        std::uint64_t colorStamp = 0;
        std::uint64_t depthStamp = 0;
        std::vector<ObjectFootprint> objects;
        std::vector<std::pair<int, quint64>> draws; // object (-1: the grid) and its draws' signature
        // What the last frame drew of it: all, or only this rectangle (empty: nothing).
        bool whole = true;
        gpu::Rect redrawn;
        std::uint64_t stampBefore = 0; // what it held before the frame drew in part; 0: drawn whole
        bool pending = false;          // drawn this frame and not yet put into the frame
        // The scene with the light over it, as the last frame that drew both left it. Where
        // neither changed since, the frame copies it instead of putting all the light over
        // the scene again.
        SceneRenderTarget lit;
        bool litValid = false;
        quint64 litSignature = 0;
        std::uint64_t litSceneStamp = 0, litLightStamp = 0, litCoverageStamp = 0, litStamp = 0;
        bool litWhole = true; // what the last frame drew of it, as for the scene
        gpu::Rect litRedrawn;
    };
    KeptScene keptScene;
    gpu::Shader keptScenePixelShader;
    void drawSceneLayer(const Matrix4x4 &viewProjection, const std::vector<ObjectFootprint> &footprints);
    // The kept scene, or the lit one, copied into target; clip: only there. Leaves target
    // bound with the plain blend, depth and solid rasterizer states.
    void copyKeptPicture(const SceneRenderTarget &source, const gpu::RenderTargetView &target, const gpu::Rect *clip);
    // Puts the kept scene into the frame when the light has not.
    void finishSceneLayer();
    // The light over the kept scene in the lit target, then that into the frame. False when
    // the frame puts the light over the scene itself. lightBefore, coverageBefore: what the
    // light's targets held before this frame; lightRedrawn: what of them it drew, when not whole.
    bool compositeOverKeptScene(bool lightWhole, const gpu::Rect &lightRedrawn, std::uint64_t lightBefore,
                                std::uint64_t coverageBefore);
    // The light's composite over what target holds, within the light's rectangle and clip.
    void putLightOver(const gpu::RenderTargetView &target, const gpu::Rect *clip);
    // draws: each one's signature, or null to draw without signing.
    void drawGridAndObjects(const Matrix4x4 &viewProjection, std::vector<std::pair<int, quint64>> *draws);
    bool ensureKeptSceneTargets(gpu::Format format);
    // Made when the light first goes over a kept scene, of the kept scene's size and format.
    bool ensureLitSceneTarget();
    // Off, every frame draws all of its scene and light: the plain way, for comparison.
    bool reuseUnchangedDrawing = true;
    void compositeProjectedLight(const gpu::ShaderResourceView &light, const gpu::ShaderResourceView &coverage);
    // The accumulation targets turned into the frame's colours by that pixel shader.
    void compositeAccumulation(const gpu::Shader &pixelShader, const gpu::ShaderResourceView &light,
                               const gpu::ShaderResourceView &coverage);
    ProjectorShadowMapEntry *projectorShadowMapEntry(int projectorIndex);
    void pruneProjectorShadowMaps();
    bool ensureShadowMapTexture(ProjectorShadowMapEntry &entry);
    // Null region: the whole map; otherwise only that rectangle of it is cleared and drawn.
    bool renderProjectorShadowMap(int projectorIndex, ProjectorShadowMapEntry &entry,
                                  const std::vector<ProjectorShadowMapEntry::Caster> &casters,
                                  const gpu::Rect *region = nullptr);
    // Current afterwards (true) or unusable: drawn again only when the casters inside its
    // frustum, their poses or triangles, or the projector's own frustum changed.
    // What every map's caster list takes of one object (ProjectedLight.cpp), found once for all
    // the maps of a frame: a device's box is that of its built body.
    struct ShadowCasterSource;
    std::vector<ShadowCasterSource> shadowCasterSources() const;
    // Sources null: taken for this map alone.
    bool ensureProjectorShadowMap(int projectorIndex, ProjectorShadowMapEntry &entry,
                                  const std::vector<ShadowCasterSource> *sources = nullptr);
    // The objects whose depth a projector's map holds (those that cast shadows and can lie
    // inside its frustum), in object order, with their signatures and map rectangles.
    std::vector<ProjectorShadowMapEntry::Caster> shadowMapCasters(int projectorIndex, const Matrix4x4 &viewProjection,
                                                                  const std::vector<ShadowCasterSource> &sources) const;
    // Drops the maps of projectors that neither throw light nor paint a heat map.
    void releaseUnusedShadowMaps();
    // The part of the target where a projector's light can fall on a surface; false when
    // none of it can.
    bool projectorLightRect(const GuideObject &projector, const GuideObject &surface, const Matrix4x4 &mvp,
                            const Matrix4x4 &model, gpu::Rect &rect) const;
    void writeProjectionConstants(const Matrix4x4 &mvp, const Matrix4x4 &model, int surfaceIndex, int projectorIndex,
                                  int passMarker, bool shadowAvailable,
                                  const ProjectorPixelFootprintSettings *settings);
    // The triangles of a surface one light can reach, drawn by its light pass instead of the
    // whole surface (scene/render/LitTriangles.h); kept until the surface or the light moves.
    // all: every triangle, drawn the plain way.
    struct LitTriangleList {
        int surfaceIndex = -1;
        int projectorIndex = -1;
        quint64 signature = 0;
        bool used = false;
        bool all = true;
        std::uint32_t indexCount = 0;
        std::uint32_t unpairedIndexCount = 0; // of a surface with some double-sided faces
        gpu::Buffer indexBuffer;
    };
    const LitTriangleList &litTriangles(const GuideObject &surface, int surfaceIndex, int projectorIndex,
                                        const Matrix4x4 &model);
    std::vector<LitTriangleList> litTriangleLists;
    // Off, every light pass draws every triangle: the plain way, for comparison.
    bool cullUnlitTriangles = true;
    // Heat maps (scene/render/ProjectorHeatmaps.cpp): a projector's metric map in its own
    // image, with the statistics that give the colour reference and the overlay's labels.
    struct ProjectorFootprintMetricEntry {
        int projectorIndex = -1;
        int metric = 0;
        quint64 generation = 0;
        float reference = 2.0f;
        float rangeMaximum = 20.0f;
        float minimumValue = 2.0f;
        float maximumValue = 20.0f;
        double minimumU = 0.5, minimumV = 0.5;
        double maximumU = 0.5, maximumV = 0.5;
        double lensCentreU = 0.5, lensCentreV = 0.5;
        QSize size;
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
    };
    // A value placed on a surface point (world coordinates).
    struct FootprintLabel {
        Vector3 position;
        float value = 0.0f;
    };
    // A surface's 20-byte triangles for the heat-map passes (projector index -1), or one
    // projector's coloured pixel-density triangles on one surface.
    struct ProjectorFootprintCacheEntry {
        int projectorIndex = -1;
        int surfaceIndex = -1;
        quint64 generation = 0;
        ProjectorPixelFootprintSettings settings;
        gpu::Buffer vertexBuffer;
        unsigned vertexCount = 0;
        std::vector<ColorVertex> triangles;
        std::vector<ColorVertex> lines;
        std::vector<FootprintLabel> labels;
    };
    bool renderProjectorHeatmaps(const Matrix4x4 &viewProjection);
    const ProjectorFootprintMetricEntry *projectorFootprintMetricMap(int projectorIndex, int metric);
    ProjectorFootprintCacheEntry &surfaceFootprintEntry(int surfaceIndex);
    bool cachedSurfaceTriangles(const GuideObject &surface, int surfaceIndex, gpu::Buffer &buffer, unsigned &count);

    // Pixel density (scene/render/ProjectorPixelDensity.cpp): the heat maps, coloured on the
    // CPU where the GPU cannot draw them, and the minimum, lens-centre and maximum pixel
    // sizes of the first projector that shows a pixel-size map.
    struct PixelDensityLabel {
        QString text;
        Vector3 world;
        QPointF screen;
        QRectF area; // where it is drawn, in widget pixels; set when drawn
    };
    void renderProjectorPixelDensity(const Matrix4x4 &viewProjection);
    ProjectorFootprintCacheEntry &projectorFootprintEntry(int projectorIndex, int surfaceIndex);
    void appendFootprintEntryGeometry(const ProjectorFootprintCacheEntry &entry);
    bool projectorPixelRayPlanePoint(const GuideObject &projector, const Vector3 &planePoint,
                                     const Vector3 &planeNormal, double u, double v, Vector3 &point) const;
    bool projectorUvSurfacePoint(const GuideObject &projector, double u, double v, Vector3 &point) const;
    static Vector3 normalizedOrUnitZ(const Vector3 &vector);
    static QString pixelDensityLabelText(const QString &prefix, double millimetresPerPixel);
    // What the last pass drew, kept for the frame's inspection.
    std::vector<ColorVertex> pixelDensityTriangles;
    std::vector<ColorVertex> pixelDensityLines;
    std::vector<FootprintLabel> pixelDensityFootprintLabels;
    std::vector<PixelDensityLabel> pixelDensityLabels;

    // --- Live content (scene/live) ---
    void updateLiveTextures();
    void scheduleMovieFrameTimer();
    void refreshTuioReceivers();
    std::vector<int> objectsWithViewOutput() const;
    bool hasViewOutputs() const;
    bool hasSpoutSources() const;
    bool hasNdiSources() const;
    bool hasMovieSources() const;

    // --- Texture slots and their placeholder cards (scene/live/LiveTextureSources.cpp) ---
    // Opens a guide tab's shared texture on this device into a slot; the slot is left as
    // it was on any failure.
    bool openSharedGuideTexture(const QSharedPointer<SharedGuideTexture> &shared, gpu::Texture2D &texture,
                                gpu::ShaderResourceView &view) const;
    // Each puts its card into a slot whose live source delivers nothing and reports
    // whether the slot changed.
    bool applyProjectorNdiPlaceholder(GuideObject &object);
    bool applyProjectorSpoutPlaceholder(GuideObject &object);
    bool applyTextureNdiPlaceholder(GuideObject &object);
    bool applyTextureSpoutPlaceholder(GuideObject &object);
    bool applyLayerLivePlaceholder(GuideObject &object, int layerIndex);
    bool applySpoutPlaceholdersToProjectors();
    // The movie card in a projection image or own texture that shows no picture; with
    // `replace` also over the card it shows, when the decoder has said why it has none.
    bool applyMoviePlaceholder(GuideObject &object, MovieCard card, bool replace = false);

    // --- TUIO touch input (scene/live/TuioInput.cpp) ---
    // Layer 0 is the own texture of the selection's TUIO surfaces, layer N >= 1 entry N of
    // the current object's texture layers. Setters clamp, return true when something changed
    // and record one undo state for it; the colour setters refuse an invalid colour.
    void setTuioInputEnabled(bool enabled);
    bool isTuioReceiveEnabled(int layer) const;
    int tuioPort(int layer) const;
    int tuioMaxTouches(int layer) const;
    float tuioCircleSize(int layer) const;
    float tuioCircleOpacity(int layer) const;
    QColor tuioCircleColor(int layer) const;
    bool setTuioReceiveEnabled(int layer, bool enabled);
    bool setTuioPort(int layer, int port);
    bool setTuioMaxTouches(int layer, int maxTouches);
    bool setTuioCircleSize(int layer, float size);
    bool setTuioCircleOpacity(int layer, float opacity);
    bool setTuioCircleColor(int layer, const QColor &color);
    bool setSelectionTuioReceiveEnabled(bool enabled);
    bool setSelectionTuioPort(int port);
    bool setSelectionTuioMaxTouches(int maxTouches);
    bool setSelectionTuioCircleSize(float size);
    bool setSelectionTuioCircleOpacity(float opacity);
    bool setSelectionTuioCircleColor(const QColor &color);

    // --- NDI receivers (scene/live/NdiReceivers.cpp), Spout inputs (scene/live/SpoutInputs.cpp)
    //     and projector view output (scene/live/ViewOutput.cpp) ---
    // One receiver per requested NDI source name, shared by every slot naming it; an empty
    // name picks a discovered source itself.
    struct NdiReceiverState {
        // Filled by one pool task; the GUI thread reads receiver only after finished.
        struct ConnectionAttempt {
            QByteArray sourceName;
            QByteArray urlAddress;
            void *receiver = nullptr;
            std::atomic_bool finished{false};
            // A receiver that nobody took over is destroyed on the pool.
            ~ConnectionAttempt();
        };
        std::shared_ptr<ConnectionAttempt> attempt;
        void *receiver = nullptr;
        QByteArray connectedName;
        QByteArray connectedUrl;
        gpu::Texture2D texture;
        gpu::ShaderResourceView textureView;
        QSize textureSize;
        gpu::Format textureFormat = gpu::Format::Unknown;
        QByteArray conversionBuffer;
        QString sourceName;
        QString autoSourceName;
        qint64 autoPickedAtMs = -1;
        qint64 lastAutoFrameAtMs = -1;
        qint64 lastAutoPickAttemptAtMs = -1;
        bool createFailureWarned = false;
        bool uploadFailureWarned = false;
        bool frameReceived = false;
        int missCount = 0;
        qint64 nextPollAtMs = 0;
        bool isStreaming() const { return !attempt && frameReceived && missCount < 6 && textureView; }
        bool isUsable() const { return frameReceived && missCount < 120 && textureView; }
    };
    // An NDI sender of a view output or of the calibration view.
    struct NdiSenderState {
        void *sender = nullptr;
        QByteArray nameUtf8;
        QByteArray frameBuffers[3];
        int frameBufferIndex = 0;
        gpu::Texture2D stagingTextures[3];
        int stagingWriteIndex = 0;
        int stagingPrimedCount = 0;
        QSize stagingSize;
        gpu::Format stagingFormat = gpu::Format::Unknown;
        bool asyncFramePending = false;
        QString name;
        bool createFailureWarned = false;
    };
    void updateNdiInputs();
    NdiReceiverState *ndiReceiverState(const QString &sourceName, bool create);
    bool connectNdiReceiver(NdiReceiverState &state);
    bool captureNdiFrame(NdiReceiverState &state);
    bool ensureNdiTexture(NdiReceiverState &state, int width, int height, gpu::Format format);
    void resetNdiReceiverState(NdiReceiverState &state);
    void releaseNdiReceivers();
    // Spout slots show their cards: this platform has no Spout.
    void updateSpoutInputs();
    // Some NDI receiver streams, so the render timer runs at the live rate.
    bool hasStreamingLiveInputs() const;
    // What the render timer lets go of when nothing uses it any more.
    void releaseUnusedLiveVideo();
    // The frame's view-output step: publishes, or releases the senders when suspended or unused.
    void publishViewOutputs();
    void sendProjectorViewOutputs();
    bool renderViewOutput(int index);
    bool ensureViewOutputTarget(const GuideObject &object);
    NdiSenderState *ndiViewSender(const QString &name, bool create);
    NdiSenderState *ndiCalibrationSender(const QString &name, bool create);
    bool openNdiSender(NdiSenderState &state, const QString &name);
    bool sendTextureToNdi(NdiSenderState &state, const QString &name, const gpu::Texture2D &texture);
    bool sendNdiFrame(NdiSenderState &state, const QSize &size);
    void releaseNdiSender(NdiSenderState &state);
    void releaseNdiViewSenders();
    void releaseNdiCalibrationSender(const QString &name);
    bool sendCalibrationView(const gpu::Texture2D &texture, const QSize &size, int mode, const QString &name);
    void releaseCalibrationViewOutput(int mode, const QString &name);
    // With recordUndo, a change is an undo step, as the options and rows beside it are.
    bool setProjectorCalibrationOutput(int objectIndex, int mode, const QString &name, bool recordUndo = false);
    // Receivers, senders and the view-output target, when the device goes.
    void releaseLiveVideo();
    // Selection, gizmo and handles taken out of a frame that leaves the view (captures and
    // view outputs), and put back afterwards.
    struct InteractionState {
        int currentIndex = -1;
        std::vector<int> selection;
        bool hasSelection = false;
        int gizmoHandle = 0;
        ObjectHandle distanceHandle;
        ObjectHandle commentHandle;
        CurvePointHandle curvePoint;
    };
    InteractionState hideInteractionState();
    void showInteractionState(const InteractionState &state);

    // --- Movies (scene/live/MovieDecoder.cpp, MovieTextures.cpp, MoviePlayback.cpp) ---
    // Each movie use has a decoder thread that queues pictures in memory; the GUI thread
    // uploads the one that is due on the use's playback clock. Times are 100 ns units.
    struct MovieTextureKey;   // scene/live/MovieTextureState.h
    struct MovieTextureState; // scene/live/MovieTextureState.h
    struct MovieGpuFrame;     // scene/live/MovieTextureState.h
    struct MovieCpuFrame;     // scene/live/MovieTextureState.h
    bool updateMovieTextures();
    MovieTextureState *movieTextureState(const MovieTextureKey &key, bool create);
    bool receiveMovieFrame(MovieTextureState *state);
    bool bindMovieGpuFrame(MovieTextureState *state, const MovieGpuFrame &frame);
    bool uploadMovieCpuFrame(MovieTextureState *state, int width, int height, int format, const char *data,
                             int rowPitch);
    bool ensureMovieCpuTexture(MovieTextureState *state, int width, int height, int format);
    bool applyMovieTextureToObject(GuideObject &object, const MovieTextureState &state);
    int nextMovieFrameDelay() const;
    void releaseMovieTextures();
    static void retireMovieTexture(std::unique_ptr<MovieTextureState> state);
    // Playback controls of the 3D view panel; a layer is 0 for the current object's own
    // texture, N for entry N of its texture layers. None of them waits for a decoder.
    MovieTextureState *ensureMovieTextureState(int layer);
    MovieTextureState *findMovieTextureState(int layer) const;
    std::vector<MovieTextureKey> movieSources() const;
    int movieSourceCount() const;
    bool playAllMovies(bool restart);
    bool stopAllMovies();
    bool pauseAllMovies();
    bool setMoviePlaybackForAll(int mode, bool restart);
    bool playMovie(int layer);
    bool pauseMovie(int layer);
    bool stopMovie(int layer);
    bool seekMovie(int layer, double seconds);
    bool setMovieHardwareAcceleration(int layer, bool enabled);
    double movieDurationSeconds(int layer) const;
    double moviePositionSeconds(int layer) const;
    int moviePlaybackMode(int layer) const;
    QString movieStatusText(int layer) const;
    // The layer's decoder has given up on the file (for now; it keeps trying).
    bool movieFailed(int layer) const;

protected:
    // The widget's device goes to a use that asks for hardware decoding, or is taken back.
    void handOverMovieDevice(MovieTextureState &state) const;
    // Once per use: a missing file, a file that ends early.
    void tellMovieNotices(MovieTextureState &state);
    bool movieLayerKey(int layer, MovieTextureKey &key) const;
    std::vector<std::unique_ptr<MovieTextureState>> movieTextureStates;

public:

    // --- Projector calibration data (scene/core/SceneCalibration.cpp) ---
    // The object at an index, shown or not; null out of range.
    const GuideObject *objectAt(int index) const;
    // A projector's or camera's stored calibration image size (each side at most 16384)
    // when set, else its output resolution; invalid for other objects.
    QSize projectorCalibrationImageSize(int objectIndex) const;
    // Writes a solved pose and optics into a projector; an interactive write (while points
    // are dragged) skips undo, the info card, labels, selection and notification.
    void applyCalibratedProjectorState(int projectorIndex, const TransformState &state, bool interactive);
    // Writes a pose and optics taken from a pinhole camera, with undo, and stores the image size.
    void applyProjectorCameraState(int projectorIndex, const TransformState &state, QSize imageSize);
    std::vector<ProjectorCalibrationMatch> projectorCalibrationMatches(int projectorIndex, int targetIndex) const;
    // With recordUndo, a store that changes what the projector holds is an undo step of its
    // own, as every other edit of the scene (and so ends what a redo would bring back).
    bool setProjectorCalibrationMatches(int projectorIndex, int targetIndex, QSize imageSize,
                                        const std::vector<ProjectorCalibrationMatch> &matches, bool notify,
                                        bool recordUndo = false);
    GuideProjectorCalibrationSettings projectorCalibrationSettings(
        int projectorIndex, const GuideProjectorCalibrationSettings &fallback) const;
    // With recordUndo, options that change what the projector reports are an undo step, as
    // its rows are: a redo never puts older options back over newer ones.
    bool setProjectorCalibrationSettings(int projectorIndex, const GuideProjectorCalibrationSettings &settings,
                                         bool notify, bool recordUndo = false);
    bool projectorTransformState(int index, TransformState *out) const;
    std::vector<CalibrationAnchor> calibrationAnchorNames(int objectIndex) const;
    CalibrationProjectionData calibrationProjectionData(int projectorIndex, int targetIndex, QSize imageSize,
                                                        const TransformState *pose);
    bool projectCalibrationVertices(int projectorIndex, QSize imageSize, const TransformState *pose,
                                    CalibrationProjectionData *data) const;
    bool refreshCalibrationProjectionTexture(int targetIndex, CalibrationProjectionData *data);

    // --- Projector/camera view mesh (export3d/ViewMeshExport.cpp) ---
    // What the current projector or camera sees, as B.obj beside path (B its base name), with
    // B.mtl and textures when the options ask. False with the reason in error (when not null).
    bool exportProjectorViewMesh(const QString &path, QString *error, ViewMeshExportOptions options);

    // The object's own image, its shared guide image or its texture read back, as RGBA8888.
    QImage objectImageRgba(const GuideObject &object);

    // --- 3D export formats (export3d/, library tg_export3d) ---
    // The OBJ/MTL package of the view's objects beside path (export3d/ObjPackage.cpp).
    bool exportObjPackage(const QString &path, QString *error, bool selectedOnly, bool cadDrawing, bool forceFrustums,
                          bool forViewer, const std::function<void(int, const QString &)> &progress);
    // The DXF R12 drawing of the visible scene in millimetres with Z up, from the OBJ package
    // in its plan-drawing form (export3d/DxfExport.cpp); written whole or not at all.
    bool exportDxf(const QString &path, QString *error);
    // The FBX 7.4 ASCII file of the visible meshes, projectors and cameras
    // (export3d/FbxExport.cpp); written whole or not at all.
    bool exportFbx(const QString &filePath, QString *errorMessage);
    // The USDA layer of the visible meshes, projectors and cameras, with rendered textures in
    // a folder beside it (export3d/UsdExport.cpp); written whole or not at all.
    bool exportUsda(const QString &path, QString *error);
    // The current projector or camera as a Maya ASCII scene, with the visible scene as an OBJ
    // package beside it that the scene imports (export3d/MayaSceneExport.cpp).
    bool exportProjectorMayaScene(const QString &path, QString *error, MayaSceneExportOptions options);

    // --- HTML 3D viewer export (export3d/HtmlViewerExport.cpp) ---
    // One self-contained page at path: the viewer template with this view's scene document
    // where its placeholder stands. progress may be empty; it is called on this thread only.
    bool exportHtmlViewer(const QString &path, QString *error,
                          const std::function<void(int percent, const QString &text)> &progress);
    // The page template, a resource of the program; a member so that tests can give a broken one.
    QString htmlViewerTemplatePath = QStringLiteral(":/resources/web/3d-viewer.html");

    // --- Projector/camera UV look-up table (export3d/UvLutExport.cpp, export3d/UvLutGpuProbe.cpp) ---
    // Maps the output projector's or camera's pixels onto the source's image and writes the
    // table's files beside path. False with the reason in error (when not null).
    bool exportUvLutPackage(const QString &path, QString *error, UvLutExportOptions options);
    // The GPU probe's programs, compiled once per device.
    bool ensureUvLutShaders(QString *error);
    // While a table is computed the progress callback may run the event loop: the view then
    // draws and sends nothing on its device.
    bool isUvLutExportActive() const { return uvLutExportActive; }
    // Stands in for the device's multisample query when set (devices without the counts).
    std::function<gpu::Result(gpu::Format format, int sampleCount, int *levels)> uvLutMultisampleCheck;

protected:
    // The probe's targets against the device's texture limits, before anything is allocated.
    bool checkUvLutGpuLimits(int width, int height, int sampleCount, QString *error) const;
    bool runUvLutGpuProbe(int outputIndex, int sourceIndex, int width, int height, int sampleCount,
                          std::vector<UvLutSample> &samples, int &projectedTriangles,
                          const std::function<void(int, int, const QString &)> &progress, QString *error);
    // Defined here: the scene library releases them with the device.
    void releaseUvLutShaders()
    {
        for (gpu::Shader *shader : {&uvLutProbeVertexShader, &uvLutProbePixelShader, &uvLutDownsampleVertexShader,
                                    &uvLutDownsamplePixelShader})
            shader->reset();
        uvLutProbeInputLayout.reset();
    }
    bool uvLutExportActive = false;
    gpu::Shader uvLutProbeVertexShader;
    gpu::Shader uvLutProbePixelShader;
    gpu::Shader uvLutDownsampleVertexShader;
    gpu::Shader uvLutDownsamplePixelShader;
    gpu::InputLayout uvLutProbeInputLayout;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void finishClickSelection(const QPoint &pos);

    // A frame at once when visible (resize, show, camera view changes).
    void renderNow();
    bool hasLiveContent() const;
    // The transient pointer state that a changed object list leaves meaningless.
    void clearHoverState();
    void clearInteractionState();
    // Appends an object that enters the scene anew (factories, paste, duplicate): it gets
    // a runtime id of its own, by which undo finds it again.
    int appendNewObject(GuideObject &&object);
    // The end of every factory: append, refresh what the device already holds, select;
    // finishFactory also reports the change and queues a frame.
    int appendFactoryObject(GuideObject &&object, bool liveTextures, bool geometry);
    void finishFactory(GuideObject &&object, bool liveTextures, bool geometry);
    void refreshProjectorInfoCard(GuideObject &object) const;
    bool createBackBufferView();
    bool createDepthBuffer();
    bool createScenePipeline();
    void releaseSizeDependentTargets();
    void restoreUndoState(const UndoSnapshot &snapshot);
    static void fillUndoState(UndoObjectState &state, const GuideObject &object);
    void setCachedSelectionPivot(const Vector3 &pivot);
    bool importFile(bool dxf, const QString &path, const QString &name, int sourceCode, QString *error);
    bool addMissingFileObject(bool dxf, const QString &path, const QString &name, int sourceCode);
    // Pointer helpers (scene/core/ScenePointer.cpp, scene/core/SceneCurveEditing.cpp).
    void beginPointerInteraction(const QPoint &pos);
    void startDrag(bool gizmo);
    void commitCurveEdit(GuideObject &curve);
    bool curveDrawingHint(const QPoint &pos);
    bool insertCurvePointAt(const QPoint &pos);
    bool pressCurveHandle(int object, int point, int part, Qt::KeyboardModifiers modifiers);
    bool cycleCurveHandleType(const QPoint &pos);
    bool deleteActiveCurvePoint();
    // The ray of a pick through a widget pixel (orthographic views start on the camera plane).
    void pickRay(const QPointF &pixel, Vector3 &origin, Vector3 &direction) const;
    // The world move of a translate handle for a pointer delta.
    Vector3 gizmoTranslation(int handle, const QPoint &delta) const;
    // Shift during a pointer drag as its events say, else the keyboard's state.
    bool shiftHeldForEditing() const;

    // Settings editing and projector arrays (scene/core/SceneShapeSettings.cpp,
    // SceneObjectEditing.cpp, SceneProjectorArrays.cpp).
    // The last steps of an edit that changed geometry: mark the scene, copy the object (when
    // given) into the transform state, rebuild, notify and queue a frame.
    void finishGeometryEdit(const GuideObject *synced);
    // Appends a projector array built aside, as one undo step, keeping the selection; with
    // built false (memory ran out) it reports the failure and changes nothing.
    bool commitProjectorArray(std::vector<GuideObject> &&projectors, int count, bool built, QString *error);

    // Projector display helpers (scene/core/SceneProjectorDisplay.cpp).
    std::vector<int> projectorEditTargets(bool projectorsOnly) const;
    const GuideObject *currentProjectorOrCamera() const;
    bool projectorFlag(bool GuideObject::*flag, bool fallback, bool projectorsOnly) const;
    bool setProjectorFlag(bool GuideObject::*flag, bool value, bool projectorsOnly);
    void setProjectorOrientationFlag(bool GuideObject::*flag, bool value);
    void setRangeFlag(int first, int count, bool value, bool camerasToo, bool GuideObject::*flag);
    void finishProjectionSourceChange(const std::vector<int> &targets);
    // What follows a change of object visibility: caches, timer, panel and a frame
    // (scene/core/SceneObjectList.cpp).
    void finishVisibilityChange();
    // Texture layer helpers (scene/core/SceneTextureLayers.cpp).
    const GuideObject *currentTexturable() const;
    GuideObject *currentTexturableObject();
    const TextureLayer *currentLayerEntry(int layer) const;
    TextureLayer *editableLayerEntry(int layer);
    void finishLayerOneChange(GuideObject &object, bool raiseTexture, bool notifyPanel);
    GuideObject *layerOneForOwnPicture();
    void finishOwnPictureChange(GuideObject &object);

    // The scene
    std::vector<GuideObject> objects;
    int currentIndex = -1;
    std::vector<int> selectedIndices;
    bool hasSelection = false;
    bool cachedSelectionPivotValid = false;
    Vector3 cachedSelectionPivot;
    QImage lastImage; // the picture of the most recently added image plane
    std::vector<std::pair<int, int>> projectorTargetPairs;
    bool sceneGeometryDirty = true;

    // Callbacks
    std::function<void(bool)> selectionChangedCallback;
    std::function<void()> framePresentedCallback;
    std::function<void(const TransformState &)> transformStateChangedCallback;
    std::function<void(TransformMode)> transformModeChangedCallback;
    std::function<void(bool)> transformEnabledChangedCallback;
    std::function<void(CameraViewMode)> cameraViewModeChangedCallback;
    std::function<void(const QPoint &)> viewCaptionClickedCallback;
    std::function<void()> sceneChangedCallback;
    std::function<void(int)> objectChangedCallback;
    std::function<bool(const QString &)> deleteConfirmationCallback;
    std::function<void(const QList<QString> &)> meshFilesDroppedCallback;
    std::function<void(const QList<QString> &)> imageFilesDroppedCallback;
    std::function<void(const QString &, const QString &)> spoutGpuNoticeCallback;
    std::function<void(const QString &)> movieNoticeCallback;

    // Frame scheduling and view flags
    QTimer *renderTimer = nullptr;
    QTimer *movieFrameTimer = nullptr;
    bool renderEventPending = false;
    bool renderQueued = false;
    bool batchUpdate = false;
    bool renderingSuspended = false;
    bool pointerInteractionActive = false;
    bool viewOutputSuspended = false;
    bool liveInputsOnlyFrame = false;
    bool moviesOnlyFrame = false;
    bool helpOverlayDirty = true;
    bool viewCaptionDirty = true;
    bool titleLabelDirty = true;
    bool tuioInputEnabled = true;
    bool showObjects = true;
    bool gridVisible = true;
    bool snapToObjects = false;
    QString viewTitle;
    int displayedFpsTenths = 0;
    bool transformEnabled = false;
    TransformMode currentTransformMode = Translate;
    int currentTransformSpace = 0; // 0 local, 1 world

    // Camera
    int currentViewMode = Perspective;
    float cameraPitch = 0.6f;
    float cameraYaw = 0.0f;
    float focusDistance = 4.0f;
    float zoomReferenceDistance = 4.0f;
    Vector3 cameraTarget;
    Vector3 viewOffset{0.0f, 0.0f, 4.0f};
    std::array<SavedViewModeCamera, 4> savedViewModeCameras;
    bool lookThroughActive = false;
    int lookThroughIndex = -1;
    QString lookThroughName;
    LookThroughOptics lookThroughOptics;
    int viewModeBeforeLookThrough = Perspective;

    // Pointer interaction
    int mouseMode = 0; // 0 idle, 1 orbit, 2 pan, 3 zoom, 4 gizmo, 6 curve point, 7 click pending
    QPoint lastMousePos;
    int activeGizmoHandle = 0;
    ObjectHandle activeDistanceHandle;
    ObjectHandle activeCommentHandle;
    ObjectHandle grabbedDistanceHandle;
    CurvePointHandle activeCurvePoint;
    CurvePointHandle draggedCurvePoint;
    bool curveDrawingMode = false;
    bool curveCloseHint = false;
    bool pressPending = false;
    bool rubberBandActive = false;
    QPoint pressPos;
    QPoint rubberBandEnd;
    Qt::KeyboardModifiers pressModifiers;
    Qt::KeyboardModifiers pointerModifiers; // of the latest pointer event while a button is held
    int pressPickIndex = -1;
    UndoSnapshot dragStartSnapshot;
    bool dragUndoPending = false;
    QRectF viewCaptionRect;
    TransformState cachedTransformState;
    float cachedHalfWidth = 1.0f;
    float cachedHalfHeight = 1.0f;
    std::array<float, 3> unsnappedRotation{};
    std::array<float, 3> worldAxisRotation{};
    std::vector<DragStartState> dragStartStates;
    Vector3 dragPivot;
    std::array<float, 3> selectionRotationAccumulators{};
    std::array<float, 3> selectionScaleAccumulators{1.0f, 1.0f, 1.0f};
    MoveSnapState moveSnap;

    // Undo
    std::vector<UndoSnapshot> undoStack;
    std::vector<UndoSnapshot> redoStack;
    bool restoringUndoState = false;

    // GPU state
    bool direct3DReady = false;
    gpu::Device d3dDevice;
    gpu::Context d3dContext;
    gpu::SwapChain swapChain;
    gpu::RenderTargetView backBufferView;
    gpu::Texture2D depthStencilTexture;
    gpu::DepthStencilView depthStencilView;
    gpu::RasterizerState solidRasterizerState;
    // Solid, culling the triangles turned away from the eye, without and with the scissor: the
    // faces of a double-sided wall are drawn so (drawSurfaceFaces).
    gpu::RasterizerState frontFaceRasterizerStates[2];
    // Solid, culling one way round, [clockwise faces kept][scissor]: a closed solid seen from
    // outside draws only its faces turned to the eye (closedSolidFaces).
    gpu::RasterizerState closedSolidRasterizerStates[2][2];
    bool fixedRenderSizeActive = false;
    QSize fixedRenderSize;
    // Floor grid and origin marker (scene/render/SceneObjectGeometry.cpp); the half line
    // count is the grid's 0.2 m steps from the origin, -1 without a grid.
    gpu::Buffer gridVertexBuffer;
    int gridVertexCount = 0;
    int gridHalfLineCount = -1;
    gpu::Buffer originMarkerVertexBuffer;
    int originMarkerVertexCount = 0;
    quint64 renderCacheGeneration = 1;
    // Each object's throw distance, taken once a frame while the frame is drawn (one entry per
    // object then, none otherwise): every light pass asks for it, and each answer reads the
    // whole scene. Negative: not yet taken.
    mutable std::vector<float> frameThrowDistances;
    float sceneThrowDistance(const GuideObject &object) const;
    quint64 frustumCacheGeneration = 1;
    std::vector<ProjectorFrustumCacheEntry> frustumCache;
    struct SharedTextureImageCache {
        QImage image;
        const void *texture = nullptr; // identity only: the cache must not keep it alive
        quint64 renderKey = 0;
        QSize size;
    } sharedTextureImageCache;

    // Scene pipeline: made once per device by createScenePipeline, released by
    // releaseScenePipeline (scene/render/ScenePipeline.cpp).
    void releaseScenePipeline();
    void releaseOnDemandTargets();
    gpu::Shader texturedVertexShader;
    gpu::Shader texturePixelShader;
    gpu::Shader textureOpaquePixelShader;
    gpu::Shader nv12PixelShader;
    gpu::Shader layeredSurfacePixelShader;
    // The layered shader for one non-NV12 own image with no touches drawn.
    gpu::Shader singleImageSurfacePixelShader;
    gpu::Shader colorVertexShader;
    gpu::Shader wideLineGeometryShader;
    gpu::Shader colorPixelShader;
    gpu::Shader projectedLightPixelShader;
    gpu::Shader fullscreenTriangleVertexShader;
    gpu::Shader selectionOutlinePixelShader;
    gpu::Shader selectionMaskPixelShader;
    gpu::InputLayout texturedInputLayout;
    gpu::InputLayout colorInputLayout;
    gpu::InputLayout texturedColorInputLayout;
    gpu::SamplerState linearClampSampler;
    gpu::SamplerState linearWrapUSampler;
    gpu::SamplerState pointClampSampler;
    gpu::SamplerState linearMipPointClampSampler;
    gpu::RasterizerState wireframeRasterizerState;
    gpu::DepthStencilState depthDisabledState;
    gpu::DepthStencilState depthReadOnlyState;
    // The selection outline's single silhouette: the depth read as depthReadOnlyState, stencil
    // marked where it fails; then stencil tested against that mark.
    gpu::DepthStencilState selectionDepthFailMarkState;
    gpu::DepthStencilState selectionMarkedState;
    gpu::BlendState alphaBlendState;
    gpu::BlendState premultipliedBlendState;
    gpu::BlendState additiveBlendState;
    gpu::BlendState redOnlyBlendState;
    gpu::BlendState greenOnlyBlendState;
    gpu::BlendState redGreenBlendState;
    gpu::Buffer sceneConstantBuffer;
    gpu::Buffer tuioConstantBuffer;
    SceneRenderTarget projectionLightTarget;
    SceneRenderTarget projectionCoverageTarget;
    QSize projectionTargetSize;
    SceneRenderTarget selectionMaskTarget;
    QSize selectionMaskSize;
    // Shared draws (scene/render/SceneDrawing.cpp).
    gpu::Buffer dynamicColorVertexBuffer;
    int dynamicColorVertexCapacity = 0;
    gpu::Buffer dynamicQuadBuffer;
    std::unique_ptr<D3D11TextOverlay> textOverlay;
    // The frame's passes (scene/render/SceneFrame.cpp).
    Matrix4x4 frameViewMatrix() const;
    float transparentDrawKey(const GuideObject &object) const;
    bool isDrawableObject(const GuideObject &object) const;
    // draws: each object's draws' signature, in the order drawn, when given.
    void drawSceneObjects(const Matrix4x4 &viewProjection, std::vector<std::pair<int, quint64>> *draws = nullptr);
    void drawLabelQuads(const Matrix4x4 &viewProjection);
    void drawObject(const GuideObject &object, const Matrix4x4 &viewProjection);
    void drawObjectAtIndex(int index, bool translucent, const Matrix4x4 &viewProjection);
    void drawPlaneObject(const GuideObject &object, const Matrix4x4 &model, const float mvp[16], float opacity);
    void drawTexturedSurface(const gpu::Buffer &buffer, const gpu::ShaderResourceView &view, int count, bool movie,
                             const gpu::ShaderResourceView &chroma);
    void drawTexturedQuad(const gpu::Buffer &quad, const gpu::ShaderResourceView &view);
    void drawWireframeBuffer(const gpu::Buffer &buffer, int count, const float mvp[16], float opacity, float width);
    void drawPlaneShading(const GuideObject &object, const Matrix4x4 &model, const float mvp[16], float opacity);
    void drawPlainPlaneSurface(const GuideObject &object, const Matrix4x4 &model, const float mvp[16]);

    // Object drawing passes (scene/render/SceneObjectDraw.cpp): the kinds drawObject hands
    // over, the layered surface pass every surface kind tries first, and their shared draws.
    void drawCylinderWallObject(const GuideObject &object, const float mvp[16]);
    void drawMeshObject(const GuideObject &object, const float mvp[16]);
    void drawDxfObject(const GuideObject &object, const float mvp[16]);
    void drawCurveObject(const GuideObject &object, const float mvp[16]);
    // True when it drew the surface (own texture, second layer and touches in one draw).
    bool drawLayeredSurface(const GuideObject &object, const float mvp[16]);
    // Transient vertex buffers, made for this one draw.
    // With faces, the list holds that object's surface triangles, drawn by side (drawSurfaceFaces).
    void drawTexturedVertexList(const QList<TexturedVertex> &vertices, gpu::PrimitiveTopology topology,
                                const float mvp[16], const gpu::ShaderResourceView &view, float opacity, bool movie,
                                bool wrapU, const gpu::ShaderResourceView &chroma, const GuideObject *faces = nullptr);
    void drawSurfaceVertexList(const QList<TexturedColorVertex> &vertices, gpu::PrimitiveTopology topology,
                               const float mvp[16], const gpu::ShaderResourceView &view, float opacity, bool movie,
                               bool wrapU, const gpu::ShaderResourceView &chroma, const GuideObject *faces = nullptr);
    // A coloured vertex buffer; line lists wider than 1.0001 through the wide-line shader.
    void drawObjectColorBuffer(const gpu::Buffer &buffer, int count, gpu::PrimitiveTopology topology,
                               bool readOnlyDepth, float lineWidth, const float mvp[16], float opacity,
                               const GuideObject *faces = nullptr);
    bool canDrawTransientTextured(const gpu::ShaderResourceView &view, bool movie, bool wrapU,
                                  const gpu::ShaderResourceView &chroma) const;
    bool drawTransientTextured(const gpu::Buffer &buffer, int count, std::uint32_t stride,
                               gpu::PrimitiveTopology topology, const float mvp[16], const gpu::ShaderResourceView &view,
                               float opacity, bool movie, bool wrapU, const gpu::ShaderResourceView &chroma,
                               const GuideObject *faces = nullptr);
    void beginTextureLayerDraw();
    void endTextureLayerDraw();
public:
    // --- Scene text atlas and the labels drawn from it (scene/render/SceneTextAtlas.cpp),
    //     projector frustums (scene/render/ProjectorFrustums.cpp), the resolution frame
    //     and projector names (scene/render/ProjectorOverlays.cpp) ---
    struct DimensionTextAtlasEntry {
        QRect rect;      // texels of the atlas
        QSize imageSize; // as the image maker produced it
    };
    // One 4096 x 4096 RGBA8 page packed shelf by shelf; an invalid size until created.
    struct TextAtlasPage {
        QSize size{-1, -1};
        int cursorX = 1;
        int cursorY = 1;
        int shelfHeight = 0;
        QHash<QString, DimensionTextAtlasEntry> entries;
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
        TextAtlasPage() = default;
        TextAtlasPage(const TextAtlasPage &) = delete;
        TextAtlasPage &operator=(const TextAtlasPage &) = delete;
        TextAtlasPage(TextAtlasPage &&other) noexcept;
        TextAtlasPage &operator=(TextAtlasPage &&other) noexcept;
        bool isUnavailable() const;
    };
    bool ensureTextAtlas();
    // The returned entry lives only until the next insertion or reset: use it at once.
    const DimensionTextAtlasEntry *textAtlasEntry(const QString &key, const std::function<QImage()> &imageMaker);
    // A text the atlas may need: its key and the maker of its picture.
    struct TextAtlasRequest {
        QString key;
        std::function<QImage()> imageMaker; // called on any thread
    };
    // Paints the pictures the atlas lacks on several cores and packs them in the given order,
    // as textAtlasEntry would one by one; what does not fit the page is left to textAtlasEntry.
    void prepareTextAtlasEntries(const QList<TextAtlasRequest> &requests);
    // Null, and the page untouched, when it would have to be dropped and that is not allowed.
    const DimensionTextAtlasEntry *packTextAtlasImage(const QString &key, const QImage &image, bool mayDropPage = true);
    TextAtlasRequest projectorNameAtlasRequest(const QString &name, const QColor &color) const;
    TextAtlasRequest dimensionAtlasRequest(const QString &text, bool vertical) const; // no key for blank text
    void resetTextAtlas();
    const DimensionTextAtlasEntry *dimensionTextAtlasEntry(const QString &text, bool vertical);
    const DimensionTextAtlasEntry *pixelSizeTextAtlasEntry(const QString &text);
    const DimensionTextAtlasEntry *projectorDimensionTextAtlasEntry(const QString &text);
    const DimensionTextAtlasEntry *projectorNameAtlasEntry(const QString &name, const QColor &color);
    void drawTextAtlasBillboard(const gpu::ShaderResourceView &atlasView, const QSize &atlasSize,
                                const QRect &entryRect, const Vector3 &centre, const float mvp[16],
                                float worldPerPixel, float scaleX, float scaleY);
    // One quad of atlas texels blended over everything, without depth test.
    void drawAtlasQuad(const gpu::ShaderResourceView &atlasView, const TexturedVertex quad[4], const float mvp[16]);
    void drawProjectorDimensionLabel(const QString &text, const Vector3 &anchor, const float mvp[16],
                                     float labelHeight);
    void renderProjectorFrustum(const GuideObject &object, const float mvp[16]);
    void pruneProjectorFrustumCache();
    // The share of the ray from the lens to a local point that no other object blocks.
    float frustumRayVisibleFraction(const GuideObject &object, const Vector3 &local) const;
    void renderProjectorCameraResolutionFrame();
    void renderProjectorNames(const float viewProjection[16]);
    // Where a projector's name label is centred, for a label image of that height.
    Vector3 projectorNameAnchor(const GuideObject &projector, int labelImageHeight) const;

    // --- Dimension overlays (scene/render/DimensionOverlays.cpp and the per-kind files
    //     MeshDimensions.cpp, ShapeDimensions.cpp, CurveDimensions.cpp,
    //     DistanceDimensions.cpp). The HTML export calls them one object at a time with
    //     dimensionObjectIndex and the export sinks set. ---
    struct DimensionLabel {
        QString text;
        bool vertical = false; // turned a quarter turn, read bottom to top
        Vector3 anchor;        // world centre of the label
        float labelHeight = 0.48f;
    };
    // One edge of a box-like object that may carry a dimension, and that edge moved outward.
    struct DimensionEdgeCandidate {
        Vector3 edgeStart, edgeEnd;
        Vector3 lineStart, lineEnd;
        float score = -3.402823466e38f;
    };
    // 0 or more: the shared-frame overlays measure only the object at that index.
    int dimensionObjectIndex = -1;
    // The frame's overlays in their order: planes, cylinders, meshes, curves, persons,
    // projector distances.
    void renderDimensionOverlays(const float viewProjection[16]);
    void renderPlaneDimensions(const float viewProjection[16]);
    void renderCylinderDimensions(const float viewProjection[16]);
    void renderMeshDimensions(const float viewProjection[16]);
    void renderCurveDimensions(const float viewProjection[16]);
    void renderPersonDimensions(const float viewProjection[16]);
    void renderProjectorDistanceDimensions(const float viewProjection[16]);
    void renderProjectorDistanceToTarget(const GuideObject &projector, const GuideObject *target,
                                         const float viewProjection[16], bool withHeight);
    // The measure itself in local coordinates (objectMvp) and its length label (labelMvp).
    void renderDistanceMeasure(const GuideObject &measure, const float objectMvp[16], const float labelMvp[16],
                               bool withLabel);
    void drawDimensionLabel(const QString &text, bool vertical, const Vector3 &anchor, const float mvp[16],
                            float labelHeight);
    // A line from a to b (unit direction u) moved away from its object along n: the line,
    // a tick at each end and, when long enough, an open arrowhead at each end.
    void appendDimensionLine(std::vector<ColorVertex> &lines, const Vector3 &a, const Vector3 &b, const Vector3 &u,
                             const Vector3 &n, const Vector3 &colour = {1.0f, 1.0f, 1.0f}) const;
    // Near 1 when the candidate's line lies outward of its edge on screen, seen from centre.
    float dimensionEdgeScore(const DimensionEdgeCandidate &candidate, const Vector3 &centre) const;
    DimensionEdgeCandidate chooseDimensionEdge(std::vector<DimensionEdgeCandidate> candidates,
                                               const Vector3 &centre) const;

    // --- HTML viewer scene data (export3d/HtmlSceneDocument.cpp,
    //     export3d/HtmlDimensionData.cpp): what the viewer page is built from. ---
    // Writes the view's OBJ package into a staging folder of its own and builds the whole
    // scene document from it; steps 2 to 5 of the export's six go through progress. False
    // with the reason in error (when not null). With objText the OBJ file's bytes go there
    // instead of into the document's "obj", for the page to write them itself.
    bool buildHtmlSceneDocument(HtmlExportProgress &progress, QJsonObject &document, QString *error,
                                QByteArray *objText = nullptr);
    // The same from a package already written to folder as scene.obj, scene.mtl and PNGs.
    bool buildHtmlSceneDocumentFromPackage(const QString &folder, HtmlTexturePacker &packer,
                                           HtmlExportProgress &progress, QJsonObject &document, QString *error,
                                           QByteArray *objText = nullptr);
    // The camera the page opens with.
    QJsonObject htmlCameraDocument() const;
    // Whether the object at index takes part in the dimension lists: visible, and not a
    // guide image while objects are hidden.
    bool htmlDimensionsInclude(int index) const;
    // "dimensions": the measured lines of every object taking part, from its flags alone.
    QJsonArray htmlDimensionLines() const;
    // Appends the dimension group of the object at index to groups: the view's own overlays
    // of that object redirected into the export sinks, its show-dimensions flag forced on
    // meanwhile (the sinks are cleared again afterwards). The caller resets
    // dimensionObjectIndex and puts projectorTargetPairs back after the last object.
    void collectHtmlDimensionGroup(int index, HtmlTexturePacker &packer, QJsonArray &groups);
    // The export's dimension step: "dimensions" always; with the device also every
    // object's group, then "dimensionGroups" and "textures" again. The sinks, the object
    // filter and projectorTargetPairs are put back on every way out. False with the
    // packer's text when a label could not be packed.
    bool addHtmlDimensionMembers(QJsonObject &document, HtmlTexturePacker &packer, HtmlExportProgress &progress,
                                 QString *error);

protected:
    // The shared overlay frame: whether overlays run at all, whether an object takes part,
    // and the flush of one call's lines (over everything) and labels.
    bool dimensionOverlaysAvailable() const;
    bool dimensionOverlayIncludes(size_t index) const;
    // Walks the objects that take part, lets append add each one's lines and labels, then
    // flushes them.
    void runDimensionOverlay(const float mvp[16],
                             const std::function<void(const GuideObject &, std::vector<ColorVertex> &,
                                                      std::vector<DimensionLabel> &)> &append);
    void flushDimensionOverlay(const std::vector<ColorVertex> &lines, const std::vector<DimensionLabel> &labels,
                               const float mvp[16]);
    void drawDimensionLines(const std::vector<ColorVertex> &lines, const float mvp[16]);

public:
    // --- Interaction overlays: comment annotations (scene/render/CommentAnnotations.cpp),
    //     the selection outline (scene/render/SelectionOutline.cpp), the transform gizmo
    //     (scene/render/TransformGizmo.cpp), curve handles and the rubber band
    //     (scene/render/CurveEditHandles.cpp), the help overlay, view title and caption
    //     badge (scene/render/ViewOverlays.cpp) ---
    // The comment card, keyed by its clamped scales; the image is made from the raw values.
    const DimensionTextAtlasEntry *annotationCommentAtlasEntry(const GuideObject &comment);
    void renderAnnotationComment(const GuideObject &comment, const float mvp[16]);
    void renderSelectionOutline(const Matrix4x4 &viewProjection, const gpu::Viewport &viewport);
    void drawSelectionSilhouette(const GuideObject &object, const Matrix4x4 &mvp, float zOffset);
    void renderTransformGizmo(const Matrix4x4 &viewProjection);
    void renderCurveEditHandles(const GuideObject &curve, const Matrix4x4 &viewProjection);
    void renderSelectionRectangle();
    // The help block's title and lines for the current selection and view.
    void helpOverlayContent(QString &title, QList<QString> &lines) const;
    bool drawHelpOverlay();
    bool updateViewTitleOverlay();
    void drawViewTitleOverlay();
    // "Left View v": the caption with the mark of the menu it opens.
    QString viewCaptionBadgeText() const;
    bool updateViewCaptionBadge();
    void drawViewCaptionBadge();
    QRectF viewCaptionBadgeRect() const { return viewCaptionRect; }

protected:
    // An image drawn as a fixed quad in device coordinates, remade when what it shows changes.
    struct ScreenOverlayQuad {
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
        gpu::Buffer quadBuffer;
        QSize cachedSize;
        int cachedMode = -1;
        QString cachedText;
    };
    ScreenOverlayQuad titleOverlay;
    ScreenOverlayQuad captionOverlay;
    void releaseScreenOverlays();
    void drawScreenOverlayQuad(const ScreenOverlayQuad &overlay);

protected:
    TextAtlasPage textAtlas;
    // Projected light (scene/render/ProjectedLight.cpp).
    bool isShadowMapCurrent(const ProjectorShadowMapEntry &entry, int projectorIndex) const;
    bool hasProjectedLight() const;
    void releaseProjectionObjects();
    gpu::Shader projectionVertexShader;
    gpu::Shader projectionPixelShader;
    gpu::Shader projectionNv12PixelShader;
    gpu::Shader footprintPixelShader;
    gpu::Shader footprintMetricVertexShader;
    gpu::Shader footprintMetricPixelShader;
    gpu::Shader brightnessCompositePixelShader;
    gpu::Buffer projectionConstantBuffer;
    void createShadowTileObjects();
    void renderShadowMapTiles(ProjectorShadowMapEntry &entry, const gpu::Rect *region = nullptr);
    gpu::Shader shadowTilePixelShader;
    gpu::Shader shadowTileWidenPixelShader;
    gpu::ShaderResourceView neutralShadowTileView;
    gpu::RasterizerState scissorRasterizerState;
    gpu::Rect projectionLightRect;
    std::vector<ProjectorShadowMapEntry> projectorShadowMaps;
    int requestedShadowMapSize = kDefaultShadowMapSize;
    void createFootprintShaders();
    std::vector<ProjectorFootprintMetricEntry> projectorFootprintMetrics;
    std::vector<ProjectorFootprintCacheEntry> projectorFootprintCache;

    // TUIO touch input (scene/live/TuioInput.cpp): the hold on each port's shared socket and
    // the touches this view read from it; a port's touches go with its hold.
    void readTuioDatagrams(int port, const QList<QByteArray> &datagrams);
    // The touch fields of the layered surface draw: marker mode, touches, circle and digits.
    void fillTuioConstants(const GuideObject &object, TuioConstants &constants);
    std::vector<int> tuioSelectionTargets() const;
    template <typename T>
    T tuioLayerValue(int layer, T GuideObject::*objectField, T TextureLayer::*layerField, T fallback) const;
    template <typename T>
    bool storeTuioLayerValue(int layer, T TextureLayer::*field, const T &value);
    template <typename T>
    bool storeSelectionTuioValue(T GuideObject::*field, const T &value, std::vector<int> &targets);
    QHash<int, std::shared_ptr<TuioPortListener>> tuioSockets;
    QHash<int, TuioTouchMap> tuioTouches;

    // NDI receivers and view output (scene/live).
    std::vector<std::unique_ptr<NdiReceiverState>> ndiReceivers;
    std::vector<std::unique_ptr<NdiSenderState>> ndiViewSenders;
    std::vector<std::unique_ptr<NdiSenderState>> ndiCalibrationSenders;
    gpu::Texture2D viewOutputTexture;
    gpu::RenderTargetView viewOutputRenderTargetView;
    gpu::DepthStencilView viewOutputDepthView;
    QSize viewOutputSize;
    gpu::Format viewOutputFormat = gpu::Format::Unknown;
};

static_assert(sizeof(D3D11SceneWidget::ColorVertex) == 28);
static_assert(sizeof(D3D11SceneWidget::Vector3) == 12);
static_assert(sizeof(D3D11SceneWidget::SceneConstants) == 80);
static_assert(sizeof(D3D11SceneWidget::TuioConstants) == 2336);
