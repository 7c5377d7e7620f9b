// The factories of every object kind: a default record filled from the arguments with
// fixed clamps, appended at the end of the scene as the selected object, one undo step.
#include "scene/core/D3D11SceneWidget.h"

#include "guide/SourceCard.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"
#include "scene/render/SceneTextures.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;


int sizeMm(int value)
{
    return std::clamp(value, 1, 100000);
}

float halfExtentOf(int millimetres)
{
    return std::max(float(std::max(millimetres, 1)) / 2000.0f, 0.05f);
}

void setOnlyGeometryDirty(GuideObject &object)
{
    object.textureDirty = false;
    object.labelTexturesDirty = false;
    object.labelQuadsDirty = false;
    object.geometryDirty = true;
}

// The outer size of a box-like mesh preset, each side 1 mm .. 100 m.
void setBoxExtents(GuideObject &object, int widthMm, int heightMm, int depthMm)
{
    object.widthMm = sizeMm(widthMm);
    object.heightMm = sizeMm(heightMm);
    object.halfWidth = float(object.widthMm) / 2000.0f;
    object.halfHeight = float(object.heightMm) / 2000.0f;
    object.halfDepth = float(sizeMm(depthMm)) / 2000.0f;
}

// A new mesh preset stands on the floor, pivoting about its bottom centre, with no picture
// shown until it gets one; only its geometry waits to be built.
void standMeshPresetOnFloor(GuideObject &object)
{
    object.pivotBottomCenter = true;
    object.textureVisible = false;
    object.positionY = 0.0f;
    setOnlyGeometryDirty(object);
}

void setAllDirty(GuideObject &object, bool dirty)
{
    object.textureDirty = object.labelTexturesDirty = object.labelQuadsDirty = object.geometryDirty = dirty;
}

// The projector layout that planes, walls and presets offer to the Create Projectors
// commands, as a new surface starts with it.
void setSurfaceLayoutOptics(GuideObject &object)
{
    object.resolutionWidth = 1920;
    object.resolutionHeight = 1200;
    object.throwRatio = 0.25f;
    object.lensShiftX = 0.0f;
    object.lensShiftY = 50.0f;
}

void setCylinderLayout(GuideObject &object)
{
    object.cylinderProjectorColumns = 2;
    object.cylinderProjectorRows = 1;
    object.cylinderProjectorThrowDistance = 3000.0f;
    object.cylinderProjectorUseThrowRatio = false;
    object.cylinderProjectorMinimumOverlap = 10.0f;
    object.cylinderProjectorVerticalProjection = false;
    object.cylinderProjectorInside = true;
}

void setHorseshoeLayout(GuideObject &object)
{
    object.horseshoeProjectorColumns = 2;
    object.horseshoeProjectorRows = 1;
    object.horseshoeProjectorThrowDistance = 3000.0f;
    object.horseshoeProjectorUseThrowRatio = false;
    object.horseshoeProjectorMinimumOverlap = 10.0f;
    object.horseshoeProjectorVerticalProjection = false;
    object.horseshoeProjectorInside = true;
}

GuideObject startObject(int kind, const QString &name, const QString &defaultName, int sourceCode)
{
    GuideObject object;
    object.kind = kind;
    object.name = name.isEmpty() ? defaultName : name;
    object.sourceCode = sourceCode;
    return object;
}

// Kind 0 shows a guide; without one the picture sits on a plane. The lower edge rests
// on the floor either way.
void placePicturePlane(GuideObject &object, QSize pictureSize, int widthMm, int heightMm, int guideSourceId,
                       bool pivotBottomCenter, int guideColumns, int guideRows)
{
    object.kind = guideSourceId >= 0 ? 0 : 1;
    object.widthMm = widthMm;
    object.heightMm = heightMm;
    const QSizeF half = planeHalfExtentsForImage(pictureSize, widthMm, heightMm);
    object.halfWidth = float(half.width());
    object.halfHeight = float(half.height());
    object.positionY = pivotBottomCenter ? 0.0f : object.halfHeight;
    object.pivotBottomCenter = pivotBottomCenter;
    object.setGuideGridLines(guideColumns, guideRows);
    if (pivotBottomCenter && guideSourceId < 0)
        object.textureVisible = false;
    object.textureSourceActive = object.textureVisible;
}

} // namespace

int D3D11SceneWidget::appendFactoryObject(GuideObject &&object, bool liveTextures, bool geometry)
{
    const int index = appendNewObject(std::move(object));
    if (direct3DReady) {
        if (liveTextures)
            updateLiveTextures();
        if (geometry)
            updateObjectGeometry();
    }
    selectObject(index);
    return index;
}

void D3D11SceneWidget::finishFactory(GuideObject &&object, bool liveTextures, bool geometry)
{
    appendFactoryObject(std::move(object), liveTextures, geometry);
    notifySceneChanged();
    requestRender();
}

void D3D11SceneWidget::addAnnotationComment(const QString &name, const QString &text, int sourceCode)
{
    recordUndoState();
    GuideObject object = startObject(10, name, QStringLiteral("Comment"), sourceCode);
    object.halfWidth = object.halfHeight = object.halfDepth = 0.18f;
    object.widthMm = object.heightMm = 1;
    const QString trimmed = text.trimmed();
    object.annotationText = trimmed.isEmpty() ? QStringLiteral("Comment") : trimmed;
    object.positionX = cameraTarget.x;
    object.positionY = cameraTarget.y;
    object.positionZ = cameraTarget.z;
    object.annotationLabelOffsetX = 0.72f;
    object.annotationLabelOffsetY = 0.34f;
    object.annotationLabelOffsetZ = 0.0f;
    object.annotationCircleScale = object.annotationLabelScale = 1.0f;
    object.annotationLabelScaleX = object.annotationLabelScaleY = object.annotationLabelFontScale = 1.0f;
    object.showDimensions = false;
    setAllDirty(object, false);
    finishFactory(std::move(object), false, false);
}

void D3D11SceneWidget::addBezierCurve(const QString &name, int sourceCode)
{
    recordUndoState();
    GuideObject object = startObject(8, name, QStringLiteral("Curve"), sourceCode);
    object.halfWidth = object.halfHeight = object.halfDepth = 0.08f;
    object.widthMm = object.heightMm = 1;
    object.meshColor = QColor();
    object.textureAssigned = false;
    object.textureVisible = false;
    object.showShading = false;
    object.showDimensions = true;
    setOnlyGeometryDirty(object);
    appendFactoryObject(std::move(object), false, false);

    // Clicks on the floor now add the curve's points.
    if (transformEnabled) {
        transformEnabled = false;
        activeGizmoHandle = 0;
        if (transformEnabledChangedCallback)
            transformEnabledChangedCallback(false);
        requestRender();
    }
    curveDrawingMode = true;
    if (curveCloseHint) {
        curveCloseHint = false;
        requestRender();
    }
    setCursor(Qt::CrossCursor);
    activeCurvePoint = CurvePointHandle{currentIndex, -1, -1};
    notifySceneChanged();
    notifyTransformState(true);
    if (direct3DReady)
        updateObjectGeometry();
    requestRender();
}

void D3D11SceneWidget::addBox(const QString &name, int widthMm, int heightMm, int depthMm, int sourceCode, float)
{
    recordUndoState();
    GuideObject object = startObject(6, name, QStringLiteral("Box"), sourceCode);
    setBoxExtents(object, widthMm, heightMm, depthMm);
    object.horseshoeHalfWidth = object.halfWidth;
    object.horseshoeHalfHeight = object.halfHeight;
    object.horseshoeHalfDepth = object.halfDepth;
    object.horseshoeCornerRadius = 0.0f;
    object.horseshoeWall = true;
    object.horseshoeFloor = false;
    object.horseshoeULines = object.horseshoeVLines = 0;
    object.horseshoeRoundULines = 36;
    object.boxCornerRadius = 0.0f;
    object.boxULines = object.boxVLines = 0;
    object.boxRoundLines = 36;
    object.boxWall = object.boxTop = object.boxFloor = true;
    setSurfaceLayoutOptics(object);
    setCylinderLayout(object);
    setHorseshoeLayout(object);
    standMeshPresetOnFloor(object);
    object.rebuildBoxMesh();
    finishFactory(std::move(object), false, true);
}

void D3D11SceneWidget::addCamera(const QString &name, int bodyWidthMm, int bodyHeightMm, int sourceCode, float)
{
    recordUndoState();
    GuideObject object = startObject(4, name, QStringLiteral("Camera"), sourceCode);
    object.widthMm = bodyWidthMm;
    object.heightMm = bodyHeightMm;
    object.halfWidth = halfExtentOf(bodyWidthMm);
    object.halfHeight = halfExtentOf(bodyHeightMm);
    object.halfDepth = std::max(1.75f * std::max(object.halfWidth, object.halfHeight), 0.18f);
    object.throwRatio = 35.0f / 36.0f;
    object.projectionOpacity = 1.0f;
    object.lensShiftX = object.lensShiftY = 0.0f;
    object.resolutionWidth = 1920;
    object.resolutionHeight = 1200;
    object.showDimensions = false;
    object.showProjectorFrustum = false;
    object.projectionVisible = false;
    object.textureVisible = false;
    object.showShading = true;
    object.positionX = 0.0f;
    object.positionY = 2.4f;
    object.positionZ = 4.0f;
    object.rotationY = 0.0f;
    object.image = projectorInfoCardImage(1920, 1200, object.throwRatio, object.projectorColor,
                                          object.projectorInfoTextVisible);
    updateObjectLabel(object);
    finishFactory(std::move(object), false, true);
}

void D3D11SceneWidget::addCirclePlane(const QString &name, int radiusMm, int sourceCode, float, int segments,
                                      int rings, int mode, int holeRadiusMm, float angleDeg)
{
    recordUndoState();
    GuideObject object = startObject(6, name, QStringLiteral("Circle Plane"), sourceCode);
    object.isCirclePlane = true;
    const int radius = sizeMm(radiusMm);
    const int hole = std::clamp(holeRadiusMm, 0, std::max(radius - 1, 0));
    object.circlePlaneRadius = float(radius) / 1000.0f;
    object.circlePlaneHoleRadius = float(hole) / 1000.0f;
    object.widthMm = object.heightMm = 2 * radius;
    object.halfWidth = object.halfHeight = float(radius) / 1000.0f;
    object.halfDepth = 0.001f;
    object.circlePlaneSegments = std::clamp(segments, 3, 512);
    object.circlePlaneRings = std::clamp(rings, 1, 512);
    object.circlePlaneMode = std::clamp(mode, 0, 1);
    object.circlePlaneAngle = std::clamp(angleDeg, 1.0f, 360.0f);
    object.textureVisible = false;
    object.positionY = 0.0f;
    setOnlyGeometryDirty(object);
    object.rebuildCirclePlaneMesh();
    finishFactory(std::move(object), false, true);
}

void D3D11SceneWidget::addCylinderWall(const QString &name, int radiusMm, int heightMm, float angleDeg,
                                       int sourceCode, float)
{
    recordUndoState();
    GuideObject object = startObject(2, name, QStringLiteral("Cylinder Wall"), sourceCode);
    const float angle = std::clamp(angleDeg, 1.0f, 360.0f);
    object.cylinderAngle = angle;
    object.widthMm = std::max(int(std::lround(double(std::max(radiusMm, 1)) * angle * std::numbers::pi / 180.0)), 1);
    object.heightMm = heightMm;
    object.halfWidth = halfExtentOf(object.widthMm);
    object.halfHeight = halfExtentOf(object.heightMm);
    object.cylinderVLines = 72;
    object.cylinderWall = true;
    object.cylinderTop = object.cylinderFloor = false;
    setSurfaceLayoutOptics(object);
    setCylinderLayout(object);
    object.pivotBottomCenter = true;
    object.textureVisible = false;
    object.positionX = object.positionY = object.positionZ = 0.0f;
    object.textureDirty = false;
    object.geometryDirty = true;
    updateObjectLabel(object);
    finishFactory(std::move(object), true, true);
}

void D3D11SceneWidget::addDistanceMeasure(const QString &name, int lengthMm, int sourceCode, float)
{
    recordUndoState();
    GuideObject object = startObject(9, name, QStringLiteral("Distance Measure"), sourceCode);
    const int length = sizeMm(lengthMm);
    object.widthMm = length;
    object.heightMm = 1;
    object.distanceStartX = -float(length) / 2000.0f;
    object.distanceEndX = float(length) / 2000.0f;
    object.distanceStartY = object.distanceStartZ = object.distanceEndY = object.distanceEndZ = 0.0f;
    object.positionY = 0.0f;
    setAllDirty(object, false);
    object.updateDistanceMeasure();
    finishFactory(std::move(object), false, true);
}

void D3D11SceneWidget::addDome(const QString &name, int radiusMm, int heightMm, int sourceCode, float, int segments,
                               int rings)
{
    recordUndoState();
    GuideObject object = startObject(6, name, QStringLiteral("Dome"), sourceCode);
    object.isDome = true;
    const int radius = std::clamp(radiusMm, 0, 100000), height = std::clamp(heightMm, 0, 100000);
    object.domeRadius = float(radius) / 1000.0f;
    object.domeHeight = float(height) / 1000.0f;
    object.widthMm = 2 * radius;
    object.heightMm = height;
    object.halfWidth = object.halfDepth = float(radius) / 1000.0f;
    object.halfHeight = float(height) / 2000.0f;
    object.domeSegments = std::clamp(segments, 3, 512);
    object.domeRings = std::clamp(rings, 2, 512);
    standMeshPresetOnFloor(object);
    object.rebuildDomeMesh();
    finishFactory(std::move(object), false, true);
}

void D3D11SceneWidget::addGuideImage(const QSharedPointer<SharedGuideTexture> &texture, const QString &name,
                                     int widthMm, int heightMm, int guideSourceId, float, bool pivotBottomCenter,
                                     int guideColumns, int guideRows)
{
    if (!texture || !texture->isValid())
        return;
    recordUndoState();
    GuideObject object = startObject(0, name, QStringLiteral("Guide"), guideSourceId);
    object.guideTexture = texture;
    placePicturePlane(object, texture->size, widthMm, heightMm, guideSourceId, pivotBottomCenter, guideColumns,
                      guideRows);
    updateObjectLabel(object);
    finishFactory(std::move(object), true, true);
}

void D3D11SceneWidget::addImagePlane(const QImage &image, const QString &name, int widthMm, int heightMm,
                                     int guideSourceId, float, bool pivotBottomCenter, const QString &filePath,
                                     int guideColumns, int guideRows)
{
    if (image.isNull())
        return;
    QImage upload = textureUploadImage(image);
    if (upload.isNull())
        return;
    recordUndoState();
    GuideObject object = startObject(0, name, QStringLiteral("Guide"), guideSourceId);
    object.image = std::move(upload);
    placePicturePlane(object, image.size(), widthMm, heightMm, guideSourceId, pivotBottomCenter, guideColumns,
                      guideRows);
    const QString path = QDir::fromNativeSeparators(filePath).trimmed();
    object.sourceFilePath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    updateObjectLabel(object);
    const int index = appendFactoryObject(std::move(object), true, true);
    lastImage = objects[size_t(index)].image;
    notifySceneChanged();
    requestRender();
}

bool D3D11SceneWidget::addImageObject(const QString &filePath, const QString &name, int widthMm, int heightMm,
                                      int guideSourceId, bool pivotBottomCenter)
{
    const QString path = QDir::fromNativeSeparators(filePath).trimmed();
    if (path.isEmpty())
        return false;
    recordUndoState();
    QString objectName = name.trimmed();
    if (objectName.isEmpty())
        objectName = QFileInfo(path).completeBaseName();
    if (objectName.isEmpty())
        objectName = QStringLiteral("Image");
    GuideObject object = startObject(0, objectName, QString(), guideSourceId);
    placePicturePlane(object, QSize(), sizeMm(widthMm), sizeMm(heightMm), guideSourceId, pivotBottomCenter, 0, 0);
    object.sourceFilePath = path;
    if (isMissingPictureFile(path)) {
        // The plane says its picture is away until the view is opened with the file back.
        const QSize size = placeholderImageSize(object.widthMm, object.heightMm, object.halfWidth, object.halfHeight,
                                                QImage());
        object.image = missingPictureCard(size.width(), size.height(), path);
        object.textureDirty = true;
    } else {
        object.textureSourceActive = false;
        object.textureVisible = false;
        object.textureDirty = false;
    }
    object.labelTexturesDirty = object.labelQuadsDirty = object.geometryDirty = true;
    updateObjectLabel(object);
    finishFactory(std::move(object), false, true);
    return true;
}

void D3D11SceneWidget::addHorseshoe(const QString &name, int widthMm, int heightMm, int depthMm, int cornerRadiusMm,
                                    int sourceCode, float, int uLines, int vLines, int roundLines)
{
    recordUndoState();
    GuideObject object = startObject(6, name, QStringLiteral("Horseshoe"), sourceCode);
    object.isHorseshoe = true;
    setBoxExtents(object, widthMm, heightMm, depthMm);
    const int corner = std::clamp(cornerRadiusMm, 0, 100000);
    object.horseshoeHalfWidth = object.halfWidth;
    object.horseshoeHalfHeight = object.halfHeight;
    object.horseshoeHalfDepth = object.halfDepth;
    object.horseshoeCornerRadius = clampCornerRadius(float(corner) / 1000.0f, object.halfWidth, object.halfDepth);
    object.horseshoeULines = std::clamp(uLines, 0, 512);
    object.horseshoeVLines = std::clamp(vLines, 0, 512);
    object.horseshoeRoundULines = std::clamp(roundLines, 0, 512);
    object.horseshoeWall = true;
    object.horseshoeFloor = false;
    setSurfaceLayoutOptics(object);
    setCylinderLayout(object);
    setHorseshoeLayout(object);
    standMeshPresetOnFloor(object);
    object.rebuildHorseshoeMesh();
    finishFactory(std::move(object), false, true);
}

void D3D11SceneWidget::addPerson(const QString &name, int widthMm, int heightMm, int sourceCode, float)
{
    recordUndoState();
    const int height = sizeMm(heightMm);
    const QString defaultName =
        QStringLiteral("Person %1 cm").arg(std::max(int(std::lround(double(height) / 10.0)), 1));
    GuideObject object = startObject(5, name, defaultName, sourceCode);
    object.heightMm = height;
    object.widthMm = widthMm > 0 ? std::min(widthMm, 100000)
                                 : std::max(int(std::lround(double(height) * 500.0 / 1700.0)), 1);
    object.halfWidth = halfExtentOf(object.widthMm);
    object.halfHeight = halfExtentOf(object.heightMm);
    object.pivotBottomCenter = true;
    object.textureVisible = false;
    object.positionY = 0.0f;
    object.textureDirty = false;
    object.labelTexturesDirty = object.labelQuadsDirty = object.geometryDirty = true;
    updateObjectLabel(object);
    finishFactory(std::move(object), true, true);
}

void D3D11SceneWidget::addProjector(const QString &name, int bodyWidthMm, int bodyHeightMm, int sourceCode, float,
                                    bool)
{
    recordUndoState();
    GuideObject object = startObject(3, name, QStringLiteral("Projector"), sourceCode);
    object.widthMm = bodyWidthMm;
    object.heightMm = bodyHeightMm;
    object.halfWidth = halfExtentOf(bodyWidthMm);
    object.halfHeight = halfExtentOf(bodyHeightMm);
    object.throwRatio = 1.0f;
    object.projectionOpacity = 1.0f;
    object.lensShiftX = object.lensShiftY = 0.0f;
    object.resolutionWidth = 1920;
    object.resolutionHeight = 1200;
    object.showDimensions = false;
    object.pixelFootprint.gridVisible = true;
    object.projectionVisible = true;
    object.positionX = 0.0f;
    object.positionY = 3.0f;
    object.positionZ = 4.0f;
    object.rotationY = 0.0f;
    object.image = projectorInfoCardImage(1920, 1200, object.throwRatio, object.projectorColor,
                                          object.projectorInfoTextVisible);
    updateObjectLabel(object);
    finishFactory(std::move(object), true, true);
}

void D3D11SceneWidget::addLShape(const QString &name, int widthMm, int heightMm, int depthMm, int cornerRadiusMm,
                                 int sourceCode, float, int uLines, int vLines, int roundLines)
{
    recordUndoState();
    GuideObject object = startObject(6, name, QStringLiteral("L Shape"), sourceCode);
    object.isLShape = true;
    setBoxExtents(object, widthMm, heightMm, depthMm);
    const int corner = std::clamp(cornerRadiusMm, 0, 100000);
    object.lShapeHalfWidth = object.halfWidth;
    object.lShapeHalfHeight = object.halfHeight;
    object.lShapeHalfDepth = object.halfDepth;
    object.lShapeCornerRadius = clampRadiusToExtent(float(corner) / 1000.0f, object.halfWidth, object.halfDepth);
    object.lShapeULines = std::clamp(uLines, 0, 512);
    object.lShapeVLines = std::clamp(vLines, 0, 512);
    object.lShapeRoundLines = std::clamp(roundLines, 0, 512);
    standMeshPresetOnFloor(object);
    object.rebuildLShapeMesh();
    finishFactory(std::move(object), false, true);
}

void D3D11SceneWidget::addSphere(const QString &name, int radiusMm, int heightMm, int sourceCode, float,
                                 int segments, int rings, float uStartDeg, float uEndDeg, float vStartDeg,
                                 float vEndDeg)
{
    recordUndoState();
    GuideObject object = startObject(6, name, QStringLiteral("Sphere"), sourceCode);
    object.isSphere = true;
    const int radius = sizeMm(radiusMm), height = sizeMm(heightMm);
    object.sphereRadius = float(radius) / 1000.0f;
    object.sphereHeight = float(height) / 1000.0f;
    object.widthMm = 2 * radius;
    object.heightMm = height;
    object.halfWidth = object.halfDepth = float(radius) / 1000.0f;
    object.halfHeight = float(height) / 2000.0f;
    object.sphereSegments = std::clamp(segments, 3, 512);
    object.sphereRings = std::clamp(rings, 2, 512);
    object.sphereUStart = uStartDeg;
    object.sphereUEnd = uEndDeg;
    object.sphereVStart = vStartDeg;
    object.sphereVEnd = vEndDeg;
    standMeshPresetOnFloor(object);
    object.rebuildSphereMesh();
    finishFactory(std::move(object), false, true);
}

D3D11SceneWidget::BoxSettings D3D11SceneWidget::currentBoxSettings() const
{
    BoxSettings settings;
    if (!showObjects || !hasCurrentObject() || !isBoxMesh(objects[size_t(currentIndex)]))
        return settings;
    const GuideObject &o = objects[size_t(currentIndex)];
    settings.width = std::max(o.halfWidth * 2.0f * 1000.0f, 1.0f);
    settings.height = std::max(o.halfHeight * 2000.0f, 1.0f);
    settings.depth = std::max(o.halfDepth * 2000.0f, 1.0f);
    settings.cornerRadius = std::max(o.boxCornerRadius * 1000.0f, 0.0f);
    settings.uLines = std::clamp(o.boxULines, 0, 512);
    settings.vLines = std::clamp(o.boxVLines, 0, 512);
    settings.roundLines = std::clamp(o.boxRoundLines, 0, 512);
    settings.wall = o.boxWall;
    settings.top = o.boxTop;
    settings.floor = o.boxFloor;
    return settings;
}

QString D3D11SceneWidget::uniqueGeneratedProjectorName(const QString &baseName, int n) const
{
    const QString base = baseName.isEmpty() ? QStringLiteral("Guide") : baseName;
    const QString candidate = QStringLiteral("%1 Projector %2").arg(base).arg(n);
    const auto taken = [this](const QString &name) {
        return std::any_of(objects.begin(), objects.end(), [&name](const GuideObject &o) { return o.name == name; });
    };
    QString name = candidate;
    for (int k = 2; taken(name); ++k)
        name = QStringLiteral("%1 %2").arg(candidate).arg(k);
    return name;
}
