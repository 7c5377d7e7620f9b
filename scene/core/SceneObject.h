#pragma once
// One object of a 3D view and its further texture layers. Plain records with value
// semantics: a copy shares the GPU objects (each handle is counted), a move takes them
// over and leaves the source empty. Lengths are metres unless a name ends in Mm;
// rotations radians; the cylinder, sphere and circle-plane angles degrees.
#include "d3d/SharedGuideTexture.h"
#include "platform/gpu/GpuObjects.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneCalibrationRecords.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

struct D3D11SceneWidget::TextureLayer {
    TextureLayer() = default;
    TextureLayer(const TextureLayer &) = default;
    TextureLayer(TextureLayer &&) noexcept = default;
    TextureLayer &operator=(const TextureLayer &) = default;
    TextureLayer &operator=(TextureLayer &&other) noexcept;
    ~TextureLayer() = default;

    bool active = false;
    bool visible = true;
    int source = -1; // guide source id, -1 none or image, -2 Spout, -4 NDI, -5 movie
    QString filePath;
    QString spoutSender;
    QString spoutAdapter;
    QString ndiSource;
    bool movieHardwareDecoding = true;
    bool receiveTuio = false;
    int tuioPort = 3333;
    int tuioMaxTouches = 32;
    float tuioCircleSize = 0.1f;
    QColor tuioCircleColor = QColor(255, 38, 13, 255);
    float tuioCircleOpacity = 1.0f;
    float uvOffsetU = 0.0f;
    float uvOffsetV = 0.0f;
    float uvScaleU = 1.0f;
    float uvScaleV = 1.0f;
    float uvRotation = 0.0f;
    QImage image;
    QSharedPointer<SharedGuideTexture> guideTexture;
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    gpu::ShaderResourceView textureView2;
    int textureLayout = 0;
    bool dirty = true;

    // Lets go of the uploaded texture, so that a new source makes one of its own.
    void releaseTexture();
};

struct D3D11SceneWidget::GuideObject {
    GuideObject() = default;
    GuideObject(const GuideObject &) = default;
    GuideObject(GuideObject &&) noexcept = default;
    GuideObject &operator=(const GuideObject &) = default;
    GuideObject &operator=(GuideObject &&other) noexcept;
    ~GuideObject() = default;

    // Identity
    int kind = 1; // 0 guide image, 1 plane, 2 cylinder wall, 3 projector, 4 camera,
                  // 5 person, 6 mesh, 7 DXF, 8 curve, 9 distance measure, 10 comment
    QString name;
    int sourceCode = NoSourceCode;
    // Identifies the object within the running program (never saved): new whenever an
    // object enters a scene, kept by undo, which finds the object again by it.
    quint64 runtimeId = 0;

    // Projector and camera image source
    int projectorSource = -1; // guide source id, -2 Spout, -3 image file, -4 NDI, -5 movie
    QString projectorSpoutSender;
    QString projectorSpoutAdapter;
    QString projectorNdiSource;
    QString projectorFilePath;

    // Video outputs of a projector or camera view: 0 off, 1 Spout, 2 NDI
    int viewOutputMode = 0;
    QString viewOutputName;
    int calibrationOutputMode = 0;
    QString calibrationOutputName;

    // Media-server and calibration settings
    bool hasViewMeshSettings = false;
    TarvolentViewMeshSettings viewMeshSettings;
    bool hasCalibrationSettings = false;
    GuideProjectorCalibrationSettings calibrationSettings;

    // Projector display options
    bool projectorFlipHorizontal = false;
    bool projectorFlipVertical = false;
    bool projectorRotate180 = false;
    bool projectorNameVisible = true;
    bool projectorInfoTextVisible = true;
    ProjectorPixelFootprintSettings pixelFootprint;

    // Image, guide texture and calibration points
    QImage image;
    QSharedPointer<SharedGuideTexture> guideTexture;
    std::vector<ProjectorCalibrationMatch> calibrationMatches;
    int calibrationImageWidth = 0;
    int calibrationImageHeight = 0;

    // Texture layer 1
    bool textureAssigned = false;
    bool textureSourceActive = false;
    bool textureVisible = true;
    int textureSource = -1;
    QString textureFilePath;
    QString textureSpoutSender;
    QString textureSpoutAdapter;
    QString textureNdiSource;
    bool textureMovieHardwareDecoding = true;
    float textureUvOffsetU = 0.0f;
    float textureUvOffsetV = 0.0f;
    float textureUvScaleU = 1.0f;
    float textureUvScaleV = 1.0f;
    float textureUvRotation = 0.0f;
    // Entry N (N >= 1) is texture layer N + 1; entry 0 only keeps the indices aligned.
    std::vector<TextureLayer> textureLayers = std::vector<TextureLayer>(2);

    // TUIO touch input of layer 1
    bool receiveTuio = false;
    int tuioPort = 3333;
    int tuioMaxTouches = 32;
    float tuioCircleSize = 0.1f;
    QColor tuioCircleColor = QColor(255, 38, 13, 255);
    float tuioCircleOpacity = 1.0f;

    // Surface subdivision, colours, labels and sizes
    int guideULines = 0;
    int guideVLines = 0;
    int textureULines = 0;
    int textureVLines = 0;
    QColor meshColor;      // invalid: white
    float uvRotation = 0.0f;
    QColor projectorColor; // invalid: automatic
    QImage widthLabelImage;
    QImage heightLabelImage;
    int widthMm = 0;
    int heightMm = 0;
    int resolutionWidth = 1920;
    int resolutionHeight = 1200;
    QString sourceFilePath;
    float objSourceCenterX = 0.0f;
    float objSourceCenterY = 0.0f;
    float objSourceCenterZ = 0.0f;
    bool objSourceCenterValid = false;
    QString widthLabelText;
    QString heightLabelText;

    // Geometry caches. Implicitly shared, so the OBJ cache, copies of the object and undo
    // snapshots hold one copy of a mesh.
    QList<ColorVertex> meshColorVertices;      // mesh triangles; a DXF drawing's line pairs
    QList<TexturedVertex> meshTexturedVertices; // textured twin of the mesh
    QList<TexturedColorVertex> surfaceVertexCache;
    gpu::Buffer surfaceColorVertexBuffer;
    int surfaceColorVertexCount = 0;
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    gpu::ShaderResourceView textureView2;
    int textureLayout = 0;
    gpu::Texture2D widthLabelTexture;
    gpu::ShaderResourceView widthLabelView;
    gpu::Texture2D heightLabelTexture;
    gpu::ShaderResourceView heightLabelView;
    gpu::Buffer surfaceVertexBuffer;
    gpu::Buffer edgeVertexBuffer;
    gpu::Buffer widthLabelQuadBuffer;
    gpu::Buffer heightLabelQuadBuffer;
    gpu::Buffer boundsVertexBuffer;
    gpu::Buffer bodyVertexBuffer;
    int surfaceVertexCount = 0;
    int edgeVertexCount = 0;
    int boundsVertexCount = 0;
    int bodyVertexCount = 0;
    // Where the surface triangles lie in the object's own frame, and a stamp that is new
    // whenever they are built again: a projector's shadow map is only drawn again when what
    // its frustum holds has changed.
    Vector3 surfaceBoundsMin;
    Vector3 surfaceBoundsMax;
    bool surfaceBoundsValid = false;
    quint64 surfaceGeometryStamp = 0;
    // Which surface triangles are one face of a double-sided wall (the same points wound the
    // other way are another triangle): those are drawn from their front only, so that each
    // side shows and takes the light of one face. surfaceFacePairs: none, all or some (then
    // surfaceFaceIndexBuffer lists the unpaired triangles first, surfaceUnpairedFaceCount of
    // them, then the paired); surfacePairedTriangles has a flag per triangle while some are.
    enum class FacePairs { None, All, Some };
    FacePairs surfaceFacePairs = FacePairs::None;
    int surfaceFaceVertexCount = 0; // the surface list they were found in
    std::shared_ptr<const std::vector<std::uint8_t>> surfacePairedTriangles; // shared by copies
    gpu::Buffer surfaceFaceIndexBuffer;
    std::uint32_t surfaceUnpairedFaceCount = 0;
    // An untextured plane's triangles as drawn, with what they were made from: a finely divided
    // wall would otherwise be built and uploaded again at every frame.
    mutable gpu::Buffer plainSurfaceBuffer;
    mutable int plainSurfaceVertexCount = 0;
    mutable quint64 plainSurfaceKey = 0;

    // Extent and transform
    float halfWidth = 1.0f;
    float halfHeight = 1.0f;
    float halfDepth = 0.05f;
    float positionX = 0.0f;
    float positionY = 0.0f;
    float positionZ = 0.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    float uniformScale = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    float throwRatio = 1.0f;
    float projectionOpacity = 1.0f;
    float lensShiftX = 0.0f;  // percent
    float lensShiftY = 50.0f; // percent

    // Plane and cylinder parameters
    int planeULines = 0;
    int planeVLines = 0;
    float planeCornerRadius = 0.0f;
    int planeRoundLines = 36;
    float cylinderAngle = 180.0f; // degrees
    int cylinderULines = 0;
    int cylinderVLines = 72;
    bool cylinderWall = true;
    bool cylinderTop = false;
    bool cylinderFloor = false;
    bool cylinderArcLengthLock = false;

    // Projector layout remembered on a cylinder wall
    int cylinderProjectorColumns = 2;
    int cylinderProjectorRows = 1;
    float cylinderProjectorThrowDistance = 3000.0f; // millimetres
    bool cylinderProjectorUseThrowRatio = false;
    bool cylinderProjectorUseDistanceAndRatio = false;
    bool cylinderProjectorSettingsInitialized = false;
    float cylinderProjectorMinimumOverlap = 10.0f;
    float cylinderProjectorRotationOffset = 0.0f;
    bool cylinderProjectorVerticalProjection = false;
    bool cylinderProjectorInside = true;

    // Horseshoe preset and its projector layout
    bool isHorseshoe = false;
    bool horseshoeWall = true;
    bool horseshoeFloor = false;
    int horseshoeProjectorColumns = 2;
    int horseshoeProjectorRows = 1;
    float horseshoeProjectorThrowDistance = 3000.0f; // millimetres
    bool horseshoeProjectorUseThrowRatio = true;
    float horseshoeProjectorMinimumOverlap = 10.0f;
    bool horseshoeProjectorVerticalProjection = false;
    bool horseshoeProjectorInside = true;
    float horseshoeCornerRadius = 0.8f;
    float horseshoeHalfWidth = 3.0f;
    float horseshoeHalfHeight = 1.5f;
    float horseshoeHalfDepth = 2.0f;
    float horseshoeRotationX = 0.0f;
    float horseshoeRotationY = 0.0f;
    float horseshoeRotationZ = 0.0f;
    float horseshoeCenterOffsetX = 0.0f;
    float horseshoeCenterOffsetY = 0.0f;
    float horseshoeCenterOffsetZ = 0.0f;
    int horseshoeULines = 0;
    int horseshoeVLines = 0;
    int horseshoeRoundULines = 36;

    // L shape, dome, sphere, circle plane and box presets
    bool isLShape = false;
    float lShapeCornerRadius = 0.8f;
    float lShapeHalfWidth = 2.0f;
    float lShapeHalfHeight = 1.5f;
    float lShapeHalfDepth = 2.0f;
    int lShapeULines = 0;
    int lShapeVLines = 0;
    int lShapeRoundLines = 36;
    bool isDome = false;
    float domeRadius = 2.0f;
    float domeHeight = 2.0f;
    int domeSegments = 48;
    int domeRings = 16;
    bool isSphere = false;
    float sphereRadius = 2.0f;
    float sphereHeight = 4.0f;
    int sphereSegments = 48;
    int sphereRings = 32;
    float sphereUStart = 0.0f;
    float sphereUEnd = 360.0f;
    float sphereVStart = 0.0f;
    float sphereVEnd = 180.0f;
    bool isCirclePlane = false;
    float circlePlaneRadius = 2.0f;
    float circlePlaneHoleRadius = 0.0f;
    int circlePlaneSegments = 48;
    int circlePlaneRings = 32;
    int circlePlaneMode = 0; // 0 grid, 1 polar
    float circlePlaneAngle = 360.0f;
    bool circlePlanePolarUFlipped = false;
    bool circlePlanePolarVFlipped = false;
    float boxCornerRadius = 0.0f;
    int boxULines = 0;
    int boxVLines = 0;
    int boxRoundLines = 36;
    bool boxWall = true;
    bool boxTop = true;
    bool boxFloor = true;

    // Distance measure, comment, DXF and curve
    float distanceStartX = -0.5f;
    float distanceStartY = 0.0f;
    float distanceStartZ = 0.0f;
    float distanceEndX = 0.5f;
    float distanceEndY = 0.0f;
    float distanceEndZ = 0.0f;
    QString annotationText;
    float annotationLabelOffsetX = 0.72f;
    float annotationLabelOffsetY = 0.34f;
    float annotationLabelOffsetZ = 0.0f;
    float annotationCircleScale = 1.0f;
    float annotationLabelScale = 1.0f;
    float annotationLabelScaleX = 1.0f;
    float annotationLabelScaleY = 1.0f;
    float annotationLabelFontScale = 1.0f;
    float dxfLineThickness = 0.0f; // millimetres
    float dxfExtrude = 0.0f;       // millimetres
    std::vector<CurvePoint> curvePoints;
    float curveExtrude = 0.0f; // wall height, millimetres
    bool curveClosed = false;
    bool curveTop = false;
    bool curveFloor = false;
    bool pivotBottomCenter = false;

    // Display and state flags
    bool visible = true;
    float objectOpacity = 1.0f;
    bool showDimensions = true;
    bool showWidthDimension = true;
    bool showHeightDimension = true;
    bool showDepthDimension = true;
    bool showRadiusDimension = true;
    bool showCircumferenceDimension = true;
    bool showDistanceDimension = true;
    bool showShading = true;
    bool flipNormals = false;
    bool showWireframe = false;
    float wireframeThickness = 1.0f;
    bool showProjectorFrustum = false;
    bool projectionVisible = true;
    int linkedSurfaceIndex = -1;
    // Refresh marks, cleared by the renderer once it has rebuilt what they cover.
    bool textureDirty = true;       // layer-1 texture upload
    bool labelTexturesDirty = true; // label image upload
    bool geometryDirty = true;      // GPU geometry rebuild
    bool labelQuadsDirty = true;    // label texts, images and quads rebuild

    // Drops every GPU object of the object and its layers; with dropGuideTexture also the
    // shared guide texture, which makes a copy independent of its source.
    void releaseGpuResources(bool dropGuideTexture);
    // Layer 1 and projections: the uploaded texture and its views let go, format reset.
    void releaseLayerTexture();
    // Layer 1 takes no source any more: source -1, no names, no grid, no movie decoding.
    void clearTextureSourceSettings();

    // Segment counts of plane and cylinder surfaces: the object's own count, raised to the
    // grid of the guide shown on it (scene/geometry/SurfaceCollectors.cpp).
    int planeColumnSegments() const;
    int planeRowSegments() const;
    int cylinderHeightSegments() const;
    int cylinderAroundSegments() const;
    void rebuildMeshTexCoords();

    void updateDistanceMeasure(); // scene/geometry/DeviceModels.cpp

    bool containsPlanePoint(float x, float y) const; // scene/geometry/ObjectCapabilities.cpp

    // Mesh presets (scene/geometry/MeshPresets.cpp); each does nothing on another preset.
    void rebuildBoxMesh();
    void rebuildCirclePlaneMesh();
    void rebuildDomeMesh();
    void rebuildHorseshoeMesh();
    void rebuildLShapeMesh();
    void rebuildSphereMesh();

    // Bounds and grid lines (scene/geometry/PlaneSurfaces.cpp).
    void fitCurveBounds();
    void fitDxfBounds();
    void setGuideGridLines(int columns, int rows);
    void setTextureGridLines(int columns, int rows);

    // The local bounds of a curve (scene/geometry/WallBuilders.cpp): the sampled points,
    // their copies at the wall height, and with includeHandles the control points.
    bool curveBounds(Vector3 &min, Vector3 &max, bool includeHandles) const;

    // Guide images and planes: false only without any picture while the texture is shown
    // (scene/live/LiveTextureSources.cpp). Other kinds: false.
    bool hasImageContent() const;
    // An own picture, a valid shared guide texture or an uploaded texture view.
    bool hasImageTexture() const;
    // Half depth of the body marker of a projector or camera (scene/core/SceneTransformState.cpp).
    float bodyMarkerSize() const;
};

// A runtime id no object of the program has had before (GUI thread).
quint64 nextObjectRuntimeId();

static_assert(std::is_nothrow_move_constructible_v<D3D11SceneWidget::GuideObject>);
static_assert(std::is_nothrow_move_constructible_v<D3D11SceneWidget::TextureLayer>);
