// What the projector calibration keeps on and reads from the scene: calibration image
// sizes, matched points and options on projectors, solved poses written back, anchors
// and the projection data of a target seen through a projector.
#include "scene/core/CalibrationProjectionData.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/render/ObjectLabels.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The card a projector without a source shows carries its throw ratio: every calibrated
// pose redraws it.
void refreshCalibratedInfoCard(D3D11SceneWidget::GuideObject &projector)
{
    if (projector.projectorSource != -1)
        return;
    projector.image = calibrationInfoCardImage(projector.resolutionWidth, projector.resolutionHeight,
                                               projector.throwRatio, projector.projectorColor,
                                               projector.projectorInfoTextVisible);
    projector.textureDirty = true;
}

constexpr int kMaxCalibrationImageSide = 16384;

bool matchIsFinite(const ProjectorCalibrationMatch &m)
{
    return std::isfinite(m.worldX) && std::isfinite(m.worldY) && std::isfinite(m.worldZ) &&
           std::isfinite(m.imageX) && std::isfinite(m.imageY);
}

// Pose and optics a target is projected with: the projector's own, or a candidate pose.
struct ProjectionPose {
    float positionX = 0, positionY = 0, positionZ = 0;
    float rotationX = 0, rotationY = 0, rotationZ = 0;
    float throwRatio = 1;
    float shiftX = 0, shiftY = 0; // fractions
    float scaleX = 1, scaleY = 1, scaleZ = 1;
    double width = 1, height = 1;
};

ProjectionPose projectionPose(const D3D11SceneWidget::GuideObject &projector, QSize imageSize,
                              const D3D11SceneWidget::TransformState *pose)
{
    ProjectionPose p;
    p.positionX = pose ? pose->positionX : projector.positionX;
    p.positionY = pose ? pose->positionY : projector.positionY;
    p.positionZ = pose ? pose->positionZ : projector.positionZ;
    p.rotationX = pose ? pose->rotationX : projector.rotationX;
    p.rotationY = pose ? pose->rotationY : projector.rotationY;
    p.rotationZ = pose ? pose->rotationZ : projector.rotationZ;
    p.throwRatio = std::clamp(pose ? pose->throwRatio : projector.throwRatio, 0.1f, 10.0f);
    p.shiftX = std::clamp(pose ? pose->lensShiftX : projector.lensShiftX, -100.0f, 100.0f) / 100.0f;
    p.shiftY = std::clamp(pose ? pose->lensShiftY : projector.lensShiftY, -100.0f, 100.0f) / 100.0f;
    p.scaleX = std::max(projector.scaleX, 1e-4f);
    p.scaleY = std::max(projector.scaleY, 1e-4f);
    p.scaleZ = std::max(projector.scaleZ, 1e-4f);
    p.width = std::max(imageSize.width(), 1);
    p.height = std::max(imageSize.height(), 1);
    return p;
}

// The pixel at which the pose shows a world point; false behind or at the lens.
bool projectCalibrationPoint(const SceneVector3 &world, const ProjectionPose &pose, float &px, float &py)
{
    SceneVector3 d{world.x - pose.positionX, world.y - pose.positionY, world.z - pose.positionZ};
    d = transformVector(d, rotationMatrixZ(-pose.rotationZ));
    d = transformVector(d, rotationMatrixY(-pose.rotationY));
    d = transformVector(d, rotationMatrixX(-pose.rotationX));
    const double x = double(d.x) / pose.scaleX;
    const double y = double(d.y) / pose.scaleY;
    const double z = double(d.z) / pose.scaleZ;
    const double depth = -z;
    if (!std::isfinite(depth) || depth <= 1e-4)
        return false;
    const double aspect = pose.width / pose.height;
    const double ww = depth / pose.throwRatio;
    const double nx = (x - pose.shiftX * ww) / std::max(ww, 1e-4) + 0.5;
    if (!std::isfinite(nx))
        return false;
    const double hh = depth / (pose.throwRatio * std::max(aspect, 0.001));
    const double ny = 0.5 - (y + pose.shiftY * hh) / std::max(hh, 1e-4);
    if (!std::isfinite(ny))
        return false;
    px = float(pose.width * nx);
    py = float(pose.height * ny);
    return true;
}

QColor calibrationBaseColor(const D3D11SceneWidget::GuideObject &target)
{
    if (target.meshColor.isValid()) {
        QColor c = target.meshColor.toRgb();
        c.setAlpha(255);
        return c;
    }
    switch (target.kind) {
    case 5:
        return QColor(74, 122, 196);
    case 0:
    case 1:
        return QColor(178, 184, 184);
    case 2:
        return QColor(126, 132, 132);
    case 7:
    case 8:
        return QColor(238, 178, 70);
    default:
        return QColor(150, 166, 176);
    }
}

QColor calibrationTriangleColor(const D3D11SceneWidget::GuideObject &target, const QColor &base,
                                const SceneVector3 &p0, const SceneVector3 &p1, const SceneVector3 &p2)
{
    if (!supportsShading(target) || !target.showShading || target.objectOpacity <= 0.001f)
        return QColor(0, 0, 0, 0);
    const SceneVector3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const SceneVector3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const SceneVector3 n =
        normalizedVector({e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
    const double light =
        std::clamp(std::abs(0.78 * n.y - 0.35 * n.x - 0.52 * n.z) * 0.58 + 0.42 + 0.08 * std::max(double(n.y), 0.0),
                   0.34, 1.15);
    QColor c;
    c.setRgbF(float(std::clamp(base.redF() * light, 0.0, 1.0)), float(std::clamp(base.greenF() * light, 0.0, 1.0)),
              float(std::clamp(base.blueF() * light, 0.0, 1.0)));
    c.setAlpha(std::clamp(int(std::lround(double(target.objectOpacity) * 118.0)), 0, 130));
    return c;
}

// The target's texture as the projection data takes it: its GPU views, or its image.
struct TargetTexture {
    bool textured = false;
    QImage image;
    gpu::ShaderResourceView view;
    gpu::ShaderResourceView chroma;
    int format = 0;
};

// Builds the vertex and edge lists with deduplication by rounded position and index pair.
class ProjectionDataBuilder {
public:
    ProjectionDataBuilder(CalibrationProjectionData &data, const Matrix4x4 &model, const ProjectionPose &pose)
        : data(data), model(model), pose(pose)
    {
    }

    int addVertex(const SceneVector3 &local, SceneVector3 *worldOut = nullptr)
    {
        const SceneVector3 world = transformPoint(local, model);
        if (worldOut)
            *worldOut = world;
        const QString key = QStringLiteral("%1:%2:%3")
                                .arg(std::llround(double(world.x) * 1e5))
                                .arg(std::llround(double(world.y) * 1e5))
                                .arg(std::llround(double(world.z) * 1e5));
        const auto found = vertexKeys.constFind(key);
        if (found != vertexKeys.constEnd())
            return found.value();
        CalibrationVertex vertex;
        const int index = int(data.vertices.size());
        vertex.label = QStringLiteral("V%1").arg(index + 1);
        vertex.x = world.x;
        vertex.y = world.y;
        vertex.z = world.z;
        vertex.visible = projectCalibrationPoint(world, pose, vertex.projectedX, vertex.projectedY);
        if (!vertex.visible)
            vertex.projectedX = vertex.projectedY = 0.0f;
        data.vertices.push_back(vertex);
        vertexKeys.insert(key, index);
        return index;
    }

    void addEdge(int a, int b)
    {
        if (a < 0 || b < 0 || a == b)
            return;
        const int lo = std::min(a, b), hi = std::max(a, b);
        const QString key = QStringLiteral("%1:%2").arg(lo).arg(hi);
        if (edgeKeys.contains(key))
            return;
        edgeKeys.insert(key);
        data.edges.push_back({lo, hi});
    }

private:
    CalibrationProjectionData &data;
    const Matrix4x4 &model;
    const ProjectionPose &pose;
    QHash<QString, int> vertexKeys;
    QSet<QString> edgeKeys;
};

// Position, rotation and optics of a solution; scale, opacity and resolution stay.
void writeProjectorPose(D3D11SceneWidget::GuideObject &projector, const D3D11SceneWidget::TransformState &state)
{
    projector.positionX = state.positionX;
    projector.positionY = state.positionY;
    projector.positionZ = state.positionZ;
    projector.rotationX = state.rotationX;
    projector.rotationY = state.rotationY;
    projector.rotationZ = state.rotationZ;
    projector.throwRatio = state.throwRatio;
    projector.lensShiftX = state.lensShiftX;
    projector.lensShiftY = state.lensShiftY;
}

} // namespace

const D3D11SceneWidget::GuideObject *D3D11SceneWidget::objectAt(int index) const
{
    if (index < 0 || index >= int(objects.size()))
        return nullptr;
    return &objects[size_t(index)];
}

QSize D3D11SceneWidget::projectorCalibrationImageSize(int objectIndex) const
{
    if (!isValidObjectIndex(objectIndex))
        return QSize();
    const GuideObject &object = objects[size_t(objectIndex)];
    if (!isProjectorOrCamera(object))
        return QSize();
    if (object.calibrationImageWidth > 0 && object.calibrationImageHeight > 0)
        return QSize(std::min(object.calibrationImageWidth, kMaxCalibrationImageSide),
                     std::min(object.calibrationImageHeight, kMaxCalibrationImageSide));
    return QSize(std::max(object.resolutionWidth, 1), std::max(object.resolutionHeight, 1));
}

void D3D11SceneWidget::applyCalibratedProjectorState(int projectorIndex, const TransformState &state,
                                                     bool interactive)
{
    if (projectorIndex < 0 || projectorIndex >= int(objects.size()))
        return;
    if (!interactive)
        recordUndoState();
    GuideObject &projector = objects[size_t(projectorIndex)];
    writeProjectorPose(projector, state);
    projector.geometryDirty = true;
    const bool isCurrent = projectorIndex == currentIndex;
    if (isCurrent)
        syncTransformState(projector);

    if (lookThroughActive && lookThroughIndex == projectorIndex) {
        lookThroughOptics.throwRatio = std::clamp(projector.throwRatio, 0.1f, 10.0f);
        lookThroughOptics.lensShiftX = std::clamp(projector.lensShiftX, -100.0f, 100.0f) / 100.0f;
        lookThroughOptics.lensShiftY = std::clamp(projector.lensShiftY, -100.0f, 100.0f) / 100.0f;
        if (currentViewMode != Perspective) {
            currentViewMode = Perspective;
            helpOverlayDirty = true;
            viewCaptionDirty = true;
            sceneGeometryDirty = true;
            if (cameraViewModeChangedCallback)
                cameraViewModeChangedCallback(Perspective);
        }
    }

    if (!interactive) {
        refreshCalibratedInfoCard(projector);
        updateObjectLabel(projector);
        sceneGeometryDirty = true;
    }
    invalidateRenderCaches();
    projectorTargetPairs.clear();
    if (!interactive) {
        if (isCurrent)
            syncTransformState(projector);
        else
            selectObject(projectorIndex);
        notifyTransformState(true);
    }
    requestRender();
}

void D3D11SceneWidget::applyProjectorCameraState(int projectorIndex, const TransformState &state, QSize imageSize)
{
    if (projectorIndex < 0 || projectorIndex >= int(objects.size()))
        return;
    recordUndoState();
    GuideObject &projector = objects[size_t(projectorIndex)];
    writeProjectorPose(projector, state);
    projector.calibrationImageWidth = std::clamp(imageSize.width(), 0, kMaxCalibrationImageSide);
    projector.calibrationImageHeight = std::clamp(imageSize.height(), 0, kMaxCalibrationImageSide);
    projector.geometryDirty = true;
    refreshCalibratedInfoCard(projector);
    updateObjectLabel(projector);
    sceneGeometryDirty = true;
    invalidateRenderCaches();
    projectorTargetPairs.clear();
    selectObject(projectorIndex);
    syncTransformState(projector);
    notifyTransformState(true);
    requestRender();
}

std::vector<ProjectorCalibrationMatch> D3D11SceneWidget::projectorCalibrationMatches(int projectorIndex,
                                                                                     int targetIndex) const
{
    std::vector<ProjectorCalibrationMatch> result;
    if (!isValidObjectIndex(projectorIndex) || !isValidObjectIndex(targetIndex) ||
        objects[size_t(projectorIndex)].kind != 3)
        return result;
    const QString targetName = objects[size_t(targetIndex)].name.trimmed();
    for (const ProjectorCalibrationMatch &stored : objects[size_t(projectorIndex)].calibrationMatches) {
        const QString storedName = stored.targetName.trimmed();
        const bool byName = !targetName.isEmpty() && !storedName.isEmpty() && targetName == storedName;
        const bool byIndex = stored.targetIndex == targetIndex && (targetName.isEmpty() || storedName.isEmpty());
        if (!byName && !byIndex)
            continue;
        ProjectorCalibrationMatch match = stored;
        match.targetIndex = targetIndex;
        if (!targetName.isEmpty())
            match.targetName = targetName;
        result.push_back(match);
    }
    return result;
}

bool D3D11SceneWidget::setProjectorCalibrationMatches(int projectorIndex, int targetIndex, QSize imageSize,
                                                      const std::vector<ProjectorCalibrationMatch> &matches,
                                                      bool notify, bool recordUndo)
{
    if (!isValidObjectIndex(projectorIndex) || !isValidObjectIndex(targetIndex) ||
        objects[size_t(projectorIndex)].kind != 3)
        return false;
    const QString targetName = objects[size_t(targetIndex)].name.trimmed();
    GuideObject &projector = objects[size_t(projectorIndex)];
    std::vector<ProjectorCalibrationMatch> kept;
    kept.reserve(projector.calibrationMatches.size() + matches.size());
    for (const ProjectorCalibrationMatch &stored : projector.calibrationMatches) {
        const QString storedName = stored.targetName.trimmed();
        const bool sameTarget = stored.targetIndex == targetIndex ||
                                (!targetName.isEmpty() && !storedName.isEmpty() && targetName == storedName);
        if (!sameTarget)
            kept.push_back(stored);
    }
    for (const ProjectorCalibrationMatch &given : matches) {
        if (!matchIsFinite(given))
            continue;
        ProjectorCalibrationMatch match = given;
        match.targetIndex = targetIndex;
        if (!targetName.isEmpty())
            match.targetName = targetName;
        kept.push_back(match);
    }
    const int width = std::clamp(imageSize.width(), 0, kMaxCalibrationImageSide);
    const int height = std::clamp(imageSize.height(), 0, kMaxCalibrationImageSide);
    // A store of what is there already is no edit: it must not take away what redo holds.
    const bool changes = kept != projector.calibrationMatches || width != projector.calibrationImageWidth ||
                         height != projector.calibrationImageHeight;
    if (recordUndo && changes)
        recordUndoState();
    projector.calibrationMatches = std::move(kept);
    projector.calibrationImageWidth = width;
    projector.calibrationImageHeight = height;
    if (notify) {
        notifyTransformState(true);
        requestRender();
    }
    return true;
}

GuideProjectorCalibrationSettings D3D11SceneWidget::projectorCalibrationSettings(
    int projectorIndex, const GuideProjectorCalibrationSettings &fallback) const
{
    if (!isValidObjectIndex(projectorIndex))
        return fallback;
    const GuideObject &projector = objects[size_t(projectorIndex)];
    if (projector.kind != 3 || !projector.hasCalibrationSettings)
        return fallback;
    return projector.calibrationSettings;
}

bool D3D11SceneWidget::setProjectorCalibrationSettings(int projectorIndex,
                                                       const GuideProjectorCalibrationSettings &settings, bool notify,
                                                       bool recordUndo)
{
    if (!isValidObjectIndex(projectorIndex) || objects[size_t(projectorIndex)].kind != 3)
        return false;
    GuideProjectorCalibrationSettings s = settings;
    s.circleSize = std::clamp(s.circleSize, 1, 64);
    s.vertexSize = std::clamp(s.vertexSize, 1, 64);
    // The calibration output choice lives on the projector beside these options.
    s.outputMode = 0;
    s.outputName.clear();
    s.serverIp = s.serverIp.trimmed();
    if (s.serverIp.isEmpty())
        s.serverIp = QStringLiteral("127.0.0.1");
    s.playerIp = s.playerIp.trimmed();
    if (s.playerIp.isEmpty())
        s.playerIp = QStringLiteral("127.0.0.1");
    s.serverPort = std::clamp(s.serverPort, 1, 65535);
    s.warpEditorNumber = std::clamp(s.warpEditorNumber, 1, 8);
    s.uvLutScale = std::clamp(s.uvLutScale, 0.0, 10.0);
    s.uvLutEdgeFeatherPx = std::clamp(s.uvLutEdgeFeatherPx, 0.0, 8.0);
    s.uvLutAaSamples = std::clamp(s.uvLutAaSamples, 1, 4);
    GuideObject &projector = objects[size_t(projectorIndex)];
    // Options first stored as the defaults a projector without any reports change nothing a
    // user sees: no step, so that closing a window never ends a redo.
    const GuideProjectorCalibrationSettings &held =
        projector.hasCalibrationSettings ? projector.calibrationSettings : GuideProjectorCalibrationSettings();
    if (recordUndo && !(s == held))
        recordUndoState();
    projector.calibrationSettings = s;
    projector.hasCalibrationSettings = true;
    if (notify) {
        notifyTransformState(true);
        requestRender();
    }
    return true;
}

bool D3D11SceneWidget::projectorTransformState(int index, TransformState *out) const
{
    if (!out || !isValidObjectIndex(index) || !isProjectorOrCamera(objects[size_t(index)]))
        return false;
    const GuideObject &o = objects[size_t(index)];
    out->positionX = o.positionX;
    out->positionY = o.positionY;
    out->positionZ = o.positionZ;
    out->rotationX = o.rotationX;
    out->rotationY = o.rotationY;
    out->rotationZ = o.rotationZ;
    out->scale = o.uniformScale;
    out->scaleX = o.scaleX;
    out->scaleY = o.scaleY;
    out->scaleZ = o.scaleZ;
    out->throwRatio = o.throwRatio;
    out->projectionOpacity = o.projectionOpacity;
    out->lensShiftX = o.lensShiftX;
    out->lensShiftY = o.lensShiftY;
    out->resolutionWidth = o.resolutionWidth;
    out->resolutionHeight = o.resolutionHeight;
    return true;
}

std::vector<CalibrationAnchor> D3D11SceneWidget::calibrationAnchorNames(int objectIndex) const
{
    std::vector<CalibrationAnchor> anchors;
    if (!isValidObjectIndex(objectIndex))
        return anchors;
    const GuideObject &object = objects[size_t(objectIndex)];
    if (!object.visible)
        return anchors;
    const float hx = std::max(object.halfWidth, 0.001f);
    const float hy = std::max(object.halfHeight, 0.001f);
    const float hz = std::max(object.halfDepth, 0.001f);
    struct NamedPoint {
        const char *name;
        float x, y, z;
    };
    std::vector<NamedPoint> points;
    switch (object.kind) {
    case 2:
    case 5:
    case 6:
        points = {{"Front Top Left", -hx, hy, -hz},    {"Front Top Right", hx, hy, -hz},
                  {"Front Bottom Right", hx, -hy, -hz}, {"Front Bottom Left", -hx, -hy, -hz},
                  {"Back Top Left", -hx, hy, hz},       {"Back Top Right", hx, hy, hz},
                  {"Back Bottom Right", hx, -hy, hz},   {"Back Bottom Left", -hx, -hy, hz},
                  {"Center", 0, 0, 0}};
        break;
    case 0:
    case 1:
    case 7:
    case 8:
        points = {{"Top Left", -hx, hy, 0},    {"Top Center", 0, hy, 0},    {"Top Right", hx, hy, 0},
                  {"Middle Left", -hx, 0, 0},  {"Center", 0, 0, 0},         {"Middle Right", hx, 0, 0},
                  {"Bottom Left", -hx, -hy, 0}, {"Bottom Center", 0, -hy, 0}, {"Bottom Right", hx, -hy, 0}};
        break;
    default:
        return anchors;
    }
    const Matrix4x4 model = modelMatrix(object);
    for (const NamedPoint &p : points) {
        const SceneVector3 world = transformPoint({p.x, p.y, p.z}, model);
        anchors.push_back({QString::fromLatin1(p.name), world.x, world.y, world.z});
    }
    return anchors;
}

QImage D3D11SceneWidget::objectImageRgba(const GuideObject &object)
{
    QImage image;
    if (!object.image.isNull())
        image = object.image;
    else if (object.guideTexture)
        image = readSharedTextureImage(*object.guideTexture);
    if (image.isNull() && object.texture)
        image = readTextureToImage(object.texture);
    if (image.isNull())
        return QImage();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

namespace {

bool takesCalibrationTexture(const D3D11SceneWidget::GuideObject &target)
{
    return target.textureVisible && target.showShading &&
           (target.kind == 0 || target.kind == 1 || target.textureSourceActive) && target.hasImageTexture();
}

} // namespace

CalibrationProjectionData D3D11SceneWidget::calibrationProjectionData(int projectorIndex, int targetIndex,
                                                                      QSize imageSize, const TransformState *pose)
{
    CalibrationProjectionData data;
    if (!isValidObjectIndex(projectorIndex) || !isValidObjectIndex(targetIndex))
        return data;
    const GuideObject &projector = objects[size_t(projectorIndex)];
    const GuideObject &target = objects[size_t(targetIndex)];
    if (!isProjectorOrCamera(projector) || !target.visible || target.kind == 3 || target.kind == 4 ||
        target.kind == 9 || target.kind == 10)
        return data;
    if (imageSize.isEmpty())
        imageSize = projectorCalibrationImageSize(projectorIndex);

    bool textured = false;
    if (takesCalibrationTexture(target)) {
        if (target.textureView) {
            data.textureView = target.textureView;
            data.textureFormat = target.textureLayout;
            if (target.textureLayout == kNv12TextureFormat)
                data.chromaView = target.textureView2;
            textured = true;
        } else {
            data.image = objectImageRgba(target);
            textured = !data.image.isNull();
        }
    }

    const QColor base = calibrationBaseColor(target);
    const Matrix4x4 model = modelMatrix(target);
    const ProjectionPose projection = projectionPose(projector, imageSize, pose);
    ProjectionDataBuilder builder(data, model, projection);
    const QList<TexturedVertex> corners = objectSurfaceTriangles(target);
    if (corners.size() >= 3) {
        for (qsizetype i = 0; i + 2 < corners.size(); i += 3) {
            int index[3];
            SceneVector3 world[3];
            for (int j = 0; j < 3; ++j) {
                const TexturedVertex &c = corners[i + j];
                index[j] = builder.addVertex({c.x, c.y, c.z}, &world[j]);
            }
            builder.addEdge(index[0], index[1]);
            builder.addEdge(index[1], index[2]);
            builder.addEdge(index[2], index[0]);
            if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
                continue;
            CalibrationWireframeTriangle triangle;
            triangle.a = index[0];
            triangle.b = index[1];
            triangle.c = index[2];
            triangle.color = calibrationTriangleColor(target, base, world[0], world[1], world[2]);
            for (int j = 0; j < 3; ++j) {
                triangle.u[j] = corners[i + j].u;
                triangle.v[j] = corners[i + j].v;
            }
            triangle.textured = textured;
            data.triangles.push_back(triangle);
        }
    } else if (corners.isEmpty()) {
        const float hx = std::max(target.halfWidth, 0.001f);
        const float hy = std::max(target.halfHeight, 0.001f);
        const float hz = std::max(target.halfDepth, 0.001f);
        const SceneVector3 box[8] = {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz},
                                     {-hx, -hy, hz},  {hx, -hy, hz},  {hx, hy, hz},  {-hx, hy, hz}};
        int index[8];
        SceneVector3 world[8];
        for (int i = 0; i < 8; ++i)
            index[i] = builder.addVertex(box[i], &world[i]);
        static constexpr int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto &e : edges)
            builder.addEdge(index[e[0]], index[e[1]]);
        static constexpr int faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                                             {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}};
        for (const auto &f : faces) {
            CalibrationWireframeTriangle triangle;
            triangle.a = index[f[0]];
            triangle.b = index[f[1]];
            triangle.c = index[f[2]];
            triangle.color = calibrationTriangleColor(target, base, world[f[0]], world[f[1]], world[f[2]]);
            data.triangles.push_back(triangle);
        }
    }
    return data;
}

bool D3D11SceneWidget::projectCalibrationVertices(int projectorIndex, QSize imageSize, const TransformState *pose,
                                                  CalibrationProjectionData *data) const
{
    if (!data || !isValidObjectIndex(projectorIndex) || !isProjectorOrCamera(objects[size_t(projectorIndex)]))
        return false;
    if (imageSize.isEmpty())
        imageSize = projectorCalibrationImageSize(projectorIndex);
    const ProjectionPose projection = projectionPose(objects[size_t(projectorIndex)], imageSize, pose);
    for (CalibrationVertex &vertex : data->vertices) {
        float px = 0.0f, py = 0.0f;
        if (projectCalibrationPoint({vertex.x, vertex.y, vertex.z}, projection, px, py)) {
            vertex.projectedX = px;
            vertex.projectedY = py;
            vertex.visible = true;
        } else {
            vertex.visible = false;
        }
    }
    return true;
}

bool D3D11SceneWidget::refreshCalibrationProjectionTexture(int targetIndex, CalibrationProjectionData *data)
{
    if (!data || !isValidObjectIndex(targetIndex))
        return false;
    const GuideObject &target = objects[size_t(targetIndex)];
    TargetTexture next;
    if (target.visible && takesCalibrationTexture(target)) {
        if (target.textureView) {
            next.view = target.textureView;
            next.format = target.textureLayout;
            if (target.textureLayout == kNv12TextureFormat)
                next.chroma = target.textureView2;
            next.textured = true;
        } else {
            next.image = objectImageRgba(target);
            next.textured = !next.image.isNull();
        }
    }
    bool changed = true;
    const qint64 heldKey = data->image.isNull() ? 0 : data->image.cacheKey();
    const qint64 nextKey = next.image.isNull() ? 0 : next.image.cacheKey();
    if (next.view == data->textureView && next.chroma == data->chromaView && next.format == data->textureFormat &&
        heldKey == nextKey)
        changed = next.image.size() != data->image.size();
    data->image = next.image;
    data->textureView = next.view;
    data->chromaView = next.chroma;
    data->textureFormat = next.format;
    for (CalibrationWireframeTriangle &triangle : data->triangles) {
        if (triangle.textured != next.textured) {
            triangle.textured = next.textured;
            changed = true;
        }
    }
    return changed;
}
