// The rest of the option panel's editing: curves, DXF drawings, comments and distance
// ends, renaming, the Change Image and Change Mesh commands, and the queries about the
// current object that decide which controls the panel shows.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/core/SceneShapeSettings.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/DxfReader.h"
#include "scene/geometry/ObjReader.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/WallBuilders.h"
#include "scene/render/SceneTextures.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

void setEditError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

QString absolutePathOf(const QString &path)
{
    return QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath();
}

// Layer 1 stops taking a picture from any source.
void clearTextureSourceTexts(GuideObject &o)
{
    o.textureSource = -1;
    o.textureFilePath.clear();
    o.textureSpoutSender.clear();
    o.textureSpoutAdapter.clear();
    o.textureNdiSource.clear();
    o.textureMovieHardwareDecoding = false;
}

void copyPoint(float out[3], const Vector3 &v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

// --- Curves ---

D3D11SceneWidget::CurveSettings D3D11SceneWidget::currentCurveSettings() const
{
    CurveSettings s;
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 8)
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.extrudeMm = o.curveExtrude;
    std::vector<Vector3> samples = sampleCurvePoints(o);
    for (Vector3 &p : samples)
        p = {p.x * std::fabs(o.scaleX), p.y * std::fabs(o.scaleY), p.z * std::fabs(o.scaleZ)};
    s.pathLengthMm = float(1000.0 * scene_vec::polylineLength(samples));
    s.closed = o.curveClosed;
    s.top = o.curveTop;
    s.floor = o.curveFloor;
    s.points.reserve(qsizetype(o.curvePoints.size()));
    for (const CurvePoint &p : o.curvePoints)
        s.points.append(CurvePointSettings{p.anchor.x, p.anchor.z, p.inHandle.x, p.inHandle.z, p.outHandle.x,
                                           p.outHandle.z, p.handlesBroken, p.handlesLinear});
    s.valid = true;
    return s;
}

bool D3D11SceneWidget::setCurveSettings(const CurveSettings &settings)
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 8)
        return false;
    GuideObject &o = objects[size_t(currentIndex)];
    const float extrude = std::isfinite(settings.extrudeMm) ? std::clamp(settings.extrudeMm, 0.0f, 100000.0f)
                                                            : o.curveExtrude;
    if (std::fabs(o.curveExtrude - extrude) <= 1e-4f && settings.top == o.curveTop && settings.floor == o.curveFloor)
        return false;
    recordUndoState();
    const bool wasSurface = isRenderableCurve(o);
    o.curveExtrude = extrude;
    o.curveTop = settings.top;
    o.curveFloor = settings.floor;
    o.fitCurveBounds();
    const bool isSurface = isRenderableCurve(o);
    if (isSurface && !wasSurface) {
        o.showShading = true;
        o.textureVisible = false;
    } else if (!isSurface && wasSurface) {
        o.textureAssigned = o.textureSourceActive = o.textureVisible = false;
        o.showShading = false;
        o.textureDirty = false;
    }
    o.geometryDirty = true;
    finishGeometryEdit(nullptr);
    return true;
}

// --- DXF drawings ---

D3D11SceneWidget::DxfSettings D3D11SceneWidget::currentDxfSettings() const
{
    DxfSettings s;
    if (hasCurrentObject() && objects[size_t(currentIndex)].kind == 7) {
        const GuideObject &o = objects[size_t(currentIndex)];
        s.lineThicknessMm = o.dxfLineThickness;
        s.extrudeMm = o.dxfExtrude;
        s.valid = true;
    }
    return s;
}

bool D3D11SceneWidget::setDxfSettings(const DxfSettings &settings)
{
    const std::vector<int> selection = selectedObjectIndices();
    if (!showObjects || selection.empty())
        return false;
    // A non-finite field keeps each drawing's own value.
    const auto thicknessFor = [&](const GuideObject &o) {
        return std::isfinite(settings.lineThicknessMm) ? std::clamp(settings.lineThicknessMm, 0.0f, 10000.0f)
                                                       : o.dxfLineThickness;
    };
    const auto extrudeFor = [&](const GuideObject &o) {
        return std::isfinite(settings.extrudeMm) ? std::clamp(settings.extrudeMm, 0.0f, 100000.0f) : o.dxfExtrude;
    };
    const bool anyDiffers = std::any_of(selection.begin(), selection.end(), [&](int index) {
        const GuideObject &o = objects[size_t(index)];
        return o.kind == 7
               && (std::fabs(o.dxfLineThickness - thicknessFor(o)) > 1e-4f
                   || std::fabs(o.dxfExtrude - extrudeFor(o)) > 1e-4f);
    });
    if (!anyDiffers)
        return false;
    recordUndoState();
    for (int index : selection) {
        GuideObject &o = objects[size_t(index)];
        if (o.kind != 7)
            continue;
        const bool wasSurface = hasDxfSurface(o);
        o.dxfLineThickness = thicknessFor(o);
        o.dxfExtrude = extrudeFor(o);
        o.fitDxfBounds();
        const bool isSurface = hasDxfSurface(o);
        if (!isSurface) {
            o.textureAssigned = o.textureSourceActive = o.textureVisible = o.showShading = false;
            clearTextureSourceTexts(o);
            o.image = QImage();
            o.guideTexture.reset();
            o.texture.reset();
            o.textureView.reset();
            o.textureView2.reset();
            o.textureDirty = false;
        } else if (!wasSurface) {
            o.showShading = true;
        }
        o.geometryDirty = true;
    }
    finishGeometryEdit(nullptr);
    return true;
}

// --- Comments ---

QString D3D11SceneWidget::currentAnnotationText() const
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 10)
        return QString();
    return objects[size_t(currentIndex)].annotationText;
}

bool D3D11SceneWidget::setCommentText(const QString &text)
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 10)
        return false;
    GuideObject &o = objects[size_t(currentIndex)];
    const QString trimmed = text.trimmed();
    const QString value = trimmed.isEmpty() ? QStringLiteral("Comment") : trimmed;
    if (value == o.annotationText)
        return false;
    recordUndoState();
    o.annotationText = value;
    notifyTransformState(true);
    requestRender();
    return true;
}

float D3D11SceneWidget::currentAnnotationFontScale() const
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 10)
        return 1.0f;
    const float scale = objects[size_t(currentIndex)].annotationLabelFontScale;
    return std::isfinite(scale) ? std::clamp(scale, 0.25f, 100.0f) : 1.0f;
}

bool D3D11SceneWidget::setCommentFontScale(float scale)
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 10 || !std::isfinite(scale))
        return false;
    GuideObject &o = objects[size_t(currentIndex)];
    const float value = std::clamp(scale, 0.25f, 100.0f);
    if (std::fabs(value - o.annotationLabelFontScale) <= 1e-4f)
        return false;
    recordUndoState();
    o.annotationLabelFontScale = value;
    notifyTransformState(true);
    requestRender();
    return true;
}

// --- Distance measures ---

bool D3D11SceneWidget::isDistanceMeasureSelected() const
{
    if (isDistanceHandleActive())
        return true;
    return hasCurrentObject() && objects[size_t(currentIndex)].kind == 9 && selectedObjectIndices().size() == 1;
}

D3D11SceneWidget::DistanceMeasureInfo D3D11SceneWidget::distanceMeasureInfo() const
{
    DistanceMeasureInfo info;
    const bool handle = isDistanceHandleActive();
    const int index = handle ? activeDistanceHandle.object : currentIndex;
    if (!isValidObjectIndex(index) || objects[size_t(index)].kind != 9
        || (!handle && selectedObjectIndices().size() != 1))
        return info;
    const GuideObject &o = objects[size_t(index)];
    const Matrix4x4 model = modelMatrix(o);
    const Vector3 start = transformPoint({o.distanceStartX, o.distanceStartY, o.distanceStartZ}, model);
    const Vector3 end = transformPoint({o.distanceEndX, o.distanceEndY, o.distanceEndZ}, model);
    info.valid = true;
    copyPoint(info.start, start);
    copyPoint(info.end, end);
    if (handle) {
        info.endPoint = activeDistanceHandle.part;
        copyPoint(info.focus, info.endPoint == 0 ? start : end);
    } else {
        copyPoint(info.focus, {(start.x + end.x) / 2.0f, (start.y + end.y) / 2.0f, (start.z + end.z) / 2.0f});
    }
    return info;
}

void D3D11SceneWidget::setDistanceMeasurePoint(int endPoint, float x, float y, float z)
{
    if ((endPoint != 0 && endPoint != 1) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    const DistanceMeasureInfo info = distanceMeasureInfo();
    if (!info.valid)
        return;
    const float *current = endPoint == 0 ? info.start : info.end;
    if (std::fabs(current[0] - x) <= 1e-5f && std::fabs(current[1] - y) <= 1e-5f && std::fabs(current[2] - z) <= 1e-5f)
        return;
    const int index = isDistanceHandleActive() ? activeDistanceHandle.object : currentIndex;
    recordUndoState();
    GuideObject &o = objects[size_t(index)];
    const Vector3 local = worldToObjectLocal({x, y, z}, o);
    if (endPoint == 0) {
        o.distanceStartX = local.x;
        o.distanceStartY = local.y;
        o.distanceStartZ = local.z;
    } else {
        o.distanceEndX = local.x;
        o.distanceEndY = local.y;
        o.distanceEndZ = local.z;
    }
    o.updateDistanceMeasure();
    syncTransformState(o);
    sceneGeometryDirty = true;
    notifyTransformState(true);
    requestRender();
}

// --- Names ---

bool D3D11SceneWidget::renameObject(int index, const QString &name)
{
    if (!isValidObjectIndex(index))
        return false;
    GuideObject &o = objects[size_t(index)];
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == o.name)
        return false;
    recordUndoState();
    o.name = trimmed;
    if (lookThroughActive && lookThroughIndex == index) {
        lookThroughName = trimmed;
        viewCaptionDirty = true;
    }
    if ((o.kind == 3 || o.kind == 4) && o.projectorSource == -1) {
        refreshProjectorInfoCard(o);
        if (direct3DReady)
            updateLiveTextures();
        requestRender();
    }
    notifySceneChanged();
    notifyTransformState(true);
    return true;
}

bool D3D11SceneWidget::renameCurrentObject(const QString &name)
{
    if (selectedObjectIndices().size() > 1)
        return false;
    return renameObject(currentIndex, name);
}

// --- Replacing the file of an image plane or a mesh ---

bool D3D11SceneWidget::replaceCurrentImage(const QString &filePath, QString *error)
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 1
        || objects[size_t(currentIndex)].sourceFilePath.isEmpty()) {
        setEditError(error, QStringLiteral("Select an imported image object first."));
        return false;
    }
    GuideObject &o = objects[size_t(currentIndex)];
    const QString path = absolutePathOf(filePath);
    if (path == absolutePathOf(o.sourceFilePath) && !o.image.isNull())
        return false;
    const QImage read = readImageFile(path);
    const QImage upload = read.isNull() ? QImage() : textureUploadImage(read);
    if (upload.isNull()) {
        setEditError(error, QStringLiteral("Image load failed."));
        return false;
    }
    recordUndoState();
    const float oldHalfHeight = o.halfHeight;
    const float oldScaleY = o.scaleY;
    const QString baseName = QFileInfo(path).completeBaseName();
    o.name = baseName.isEmpty() ? QStringLiteral("Image") : baseName;
    o.sourceFilePath = path;
    o.image = upload;
    o.guideTexture.reset();
    o.textureAssigned = false;
    o.textureSourceActive = true;
    clearTextureSourceTexts(o);
    // One millimetre per pixel of the file as read.
    o.widthMm = std::max(1, read.width());
    o.heightMm = std::max(1, read.height());
    updateObjectLabel(o);
    o.halfWidth = std::max(0.05f, float(o.widthMm) / 2000.0f);
    o.halfHeight = std::max(0.05f, float(o.heightMm) / 2000.0f);
    o.planeCornerRadius = clampRadiusToSize(o.planeCornerRadius, o.halfWidth, o.halfHeight);
    if (!o.pivotBottomCenter)
        o.positionY += o.halfHeight * std::max(0.0f, o.scaleY) - oldHalfHeight * std::max(0.0f, oldScaleY);
    o.texture.reset();
    o.textureView.reset();
    o.textureView2.reset();
    o.widthLabelTexture.reset();
    o.widthLabelView.reset();
    o.heightLabelTexture.reset();
    o.heightLabelView.reset();
    o.textureDirty = o.labelTexturesDirty = o.geometryDirty = o.labelQuadsDirty = true;
    sceneGeometryDirty = true;
    syncTransformState(o);
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    notifySceneChanged();
    notifyTransformState(true);
    requestRender();
    return true;
}

bool D3D11SceneWidget::replaceCurrentMesh(const QString &filePath, int sourceCode, QString *error)
{
    if (!hasCurrentObject() || (objects[size_t(currentIndex)].kind != 6 && objects[size_t(currentIndex)].kind != 7)
        || objects[size_t(currentIndex)].sourceFilePath.isEmpty()) {
        setEditError(error, QStringLiteral("Select an imported mesh object first."));
        return false;
    }
    GuideObject &o = objects[size_t(currentIndex)];
    const QString path = absolutePathOf(filePath);
    if (path == absolutePathOf(o.sourceFilePath) && !o.meshColorVertices.isEmpty())
        return false;
    const bool oldDxf = o.kind == 7;
    const QString oldName = o.name;

    // The origin the old file's mesh was centred on, in the file's coordinates.
    Vector3 oldCentre{o.objSourceCenterX, o.objSourceCenterY, o.objSourceCenterZ};
    bool centreKnown = o.objSourceCenterValid && !oldDxf;
    if (!oldDxf) {
        GuideObject scratch;
        if (readObjFile(o.sourceFilePath, scratch, nullptr)) {
            if (!o.objSourceCenterValid)
                oldCentre = {scratch.objSourceCenterX, scratch.objSourceCenterY, scratch.objSourceCenterZ};
            centreKnown = true;
        }
    }

    GuideObject replacement;
    const bool readDxf = QFileInfo(path).suffix().toLower() == QLatin1String("dxf");
    if (!(readDxf ? readDxfFile(path, replacement, error) : readObjFile(path, replacement, error)))
        return false;
    recordUndoState();

    // Keep the old object's origin in the file's coordinate system.
    if (!oldDxf && replacement.kind == 6 && centreKnown) {
        const float dx = replacement.objSourceCenterX - oldCentre.x;
        const float dy = replacement.objSourceCenterY - oldCentre.y;
        const float dz = replacement.objSourceCenterZ - oldCentre.z;
        for (ColorVertex &v : replacement.meshColorVertices) {
            v.x += dx;
            v.y += dy;
            v.z += dz;
        }
        for (TexturedVertex &v : replacement.meshTexturedVertices) {
            v.x += dx;
            v.y += dy;
            v.z += dz;
        }
    }

    const bool bothDxf = oldDxf && replacement.kind == 7;
    o.kind = replacement.kind;
    o.sourceCode = sourceCode;
    o.name = oldName;
    o.sourceFilePath = replacement.sourceFilePath.isEmpty() ? path : replacement.sourceFilePath;
    o.objSourceCenterX = oldCentre.x;
    o.objSourceCenterY = oldCentre.y;
    o.objSourceCenterZ = oldCentre.z;
    o.objSourceCenterValid = centreKnown;
    o.image = QImage();
    o.guideTexture.reset();
    o.textureAssigned = false;
    o.textureVisible = replacement.textureVisible;
    o.meshColor = replacement.meshColor;
    o.meshColorVertices = replacement.meshColorVertices;
    o.meshTexturedVertices = replacement.meshTexturedVertices;
    o.widthMm = replacement.widthMm;
    o.heightMm = replacement.heightMm;
    o.halfWidth = replacement.halfWidth;
    o.halfHeight = replacement.halfHeight;
    o.halfDepth = replacement.halfDepth;
    o.pivotBottomCenter = replacement.pivotBottomCenter;
    o.showShading = supportsShading(replacement) && replacement.showShading;
    o.flipNormals = supportsFlipNormals(replacement) && replacement.flipNormals;
    if (o.kind == 7)
        o.showWireframe = false;
    if (!bothDxf) {
        o.dxfLineThickness = replacement.dxfLineThickness;
        o.dxfExtrude = replacement.dxfExtrude;
    }
    if (o.kind == 7) {
        o.fitDxfBounds();
        o.showShading = hasDxfSurface(o);
        o.textureSourceActive = o.textureVisible = false;
        clearTextureSourceTexts(o);
    }
    o.releaseGpuResources(true);
    o.textureDirty = false;
    o.geometryDirty = true;
    notifySceneChanged();
    finishGeometryEdit(&o);
    return true;
}

// --- Queries about the current object ---

int D3D11SceneWidget::currentGuideIndex() const
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 0)
        return -1;
    return std::max(objects[size_t(currentIndex)].sourceCode, -1);
}

QString D3D11SceneWidget::currentImageFilePath() const
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 1)
        return QString();
    return objects[size_t(currentIndex)].sourceFilePath;
}

QString D3D11SceneWidget::currentMeshFilePath() const
{
    if (!hasCurrentObject() || (objects[size_t(currentIndex)].kind != 6 && objects[size_t(currentIndex)].kind != 7))
        return QString();
    return objects[size_t(currentIndex)].sourceFilePath;
}

namespace {

template <typename Test>
bool currentPasses(const D3D11SceneWidget &view, const GuideObject *current, Test test)
{
    return current && view.hasCurrentObject() && test(*current);
}

} // namespace

#define TG_CURRENT_KIND_PREDICATE(name, test)                                                                          \
    bool D3D11SceneWidget::name() const                                                                                \
    {                                                                                                                  \
        return currentPasses(*this, currentObject(), [](const GuideObject &o) { return test; });                      \
    }

TG_CURRENT_KIND_PREDICATE(isCurrentGuideImage, o.kind == 0)
TG_CURRENT_KIND_PREDICATE(isCurrentPlane, o.kind == 1)
TG_CURRENT_KIND_PREDICATE(isCurrentCylinderWall, o.kind == 2)
TG_CURRENT_KIND_PREDICATE(isCurrentProjector, o.kind == 3)
TG_CURRENT_KIND_PREDICATE(isCurrentCamera, o.kind == 4)
TG_CURRENT_KIND_PREDICATE(isCurrentPerson, o.kind == 5)
TG_CURRENT_KIND_PREDICATE(isCurrentMesh, o.kind == 6)
TG_CURRENT_KIND_PREDICATE(isCurrentBox, isBoxMesh(o))
TG_CURRENT_KIND_PREDICATE(isCurrentCirclePlane, isCirclePlaneMesh(o))
TG_CURRENT_KIND_PREDICATE(isCurrentDome, isDomeMesh(o))
TG_CURRENT_KIND_PREDICATE(isCurrentHorseshoe, isHorseshoeMesh(o))
TG_CURRENT_KIND_PREDICATE(isCurrentLShape, isLShapeMesh(o))
TG_CURRENT_KIND_PREDICATE(isCurrentSphere, isSphereMesh(o))
TG_CURRENT_KIND_PREDICATE(isCurrentDxf, o.kind == 7)
TG_CURRENT_KIND_PREDICATE(isCurrentCurve, o.kind == 8)
TG_CURRENT_KIND_PREDICATE(isCurrentComment, o.kind == 10)

#undef TG_CURRENT_KIND_PREDICATE
