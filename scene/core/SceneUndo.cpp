// Whole-scene undo: snapshots of every object's persistent state, two stacks with their
// limits, duplicate suppression, and the restore that rebuilds live objects from a
// snapshot. A restored object finds its live counterpart by runtime id alone, since names
// repeat and change.
#include "scene/core/SceneUndo.h"

#include "scene/core/SceneMath.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;
using UndoObjectState = D3D11SceneWidget::UndoObjectState;
using UndoSnapshot = D3D11SceneWidget::UndoSnapshot;

// Both limits hold together: trimUndoStack first cuts the stack to this many entries and then
// drops more while the byte estimate is too high. Either way the oldest go first, so an 81st
// snapshot costs the first one.
constexpr std::size_t kMaxUndoSnapshots = 80;
constexpr qint64 kMaxUndoStackBytes = 402653184; // 384 MiB

// --- Equality under the tolerances of the undo stacks ---

bool nearlyEqual(float a, float b, float tolerance = 1e-5f)
{
    // The bound is inclusive. A NaN on either side fails the test, so a field holding NaN counts
    // as changed even against itself.
    return std::fabs(a - b) <= tolerance;
}

// Copies of a QImage that share their data have one cache key, so a picture carried from an object
// into a snapshot compares equal without reading its pixels. Two pictures painted alike but
// separately have different keys.
qint64 imageKey(const QImage &image)
{
    return image.isNull() ? 0 : image.cacheKey();
}

quint64 renderKey(const QSharedPointer<SharedGuideTexture> &texture)
{
    return texture ? texture->renderKey : 0;
}

// Visitor handed to visitUndoFields, which calls it with the matching fields of two states.
// Overload resolution picks the rule for each type: a `same` written for that type wins over the
// general template, which compares exactly. A field type that needs a tolerance or a cheaper test
// gets its own overload here.
struct UndoFieldsEqual {
    bool equal = true;

    template <class T>
    void operator()(const T &a, const T &b)
    {
        // The first difference sticks: later fields are still visited but no longer compared, so a
        // late match cannot turn the result back to true.
        if (equal)
            equal = same(a, b);
    }

    template <class T>
    static bool same(const T &a, const T &b)
    {
        return a == b;
    }
    static bool same(float a, float b) { return nearlyEqual(a, b); }
    static bool same(double a, double b) { return std::fabs(a - b) <= 1e-5; }
    static bool same(const QImage &a, const QImage &b) { return a.size() == b.size() && imageKey(a) == imageKey(b); }
    static bool same(const QSharedPointer<SharedGuideTexture> &a, const QSharedPointer<SharedGuideTexture> &b)
    {
        return renderKey(a) == renderKey(b);
    }
    // Imported meshes cannot change in place: their lists compare by length.
    template <class V>
    static bool same(const QList<V> &a, const QList<V> &b)
    {
        return a.size() == b.size();
    }
    static bool same(const TarvolentViewMeshSettings &a, const TarvolentViewMeshSettings &b)
    {
        return a.serverIp == b.serverIp && a.serverPort == b.serverPort && a.playerIp == b.playerIp && a.warp == b.warp;
    }
    static bool same(const GuideProjectorCalibrationSettings &a, const GuideProjectorCalibrationSettings &b)
    {
        return a.projectorUpdate == b.projectorUpdate && a.adjustThrowRatio == b.adjustThrowRatio
               && a.adjustLensShift == b.adjustLensShift && a.wireframeShowWireframe == b.wireframeShowWireframe
               && a.wireframeShowShading == b.wireframeShowShading
               && a.wireframeShowCandidateVertex == b.wireframeShowCandidateVertex
               && a.projectorShowWireframe == b.projectorShowWireframe
               && a.projectorShowShading == b.projectorShowShading && a.projectorShowVertex == b.projectorShowVertex
               && a.circleSize == b.circleSize && a.vertexSize == b.vertexSize && a.outputMode == b.outputMode
               && a.outputName == b.outputName && a.serverIp == b.serverIp && a.playerIp == b.playerIp
               && a.serverPort == b.serverPort && a.warpEditorNumber == b.warpEditorNumber
               && a.serverEnabled == b.serverEnabled && same(a.uvLutScale, b.uvLutScale)
               && same(a.uvLutEdgeFeatherPx, b.uvLutEdgeFeatherPx) && a.uvLutAaSamples == b.uvLutAaSamples;
    }
    static bool same(const D3D11SceneWidget::ProjectorPixelFootprintSettings &a,
                     const D3D11SceneWidget::ProjectorPixelFootprintSettings &b)
    {
        // The tolerances follow the size of the values: lumens moving from 3000 to 3000.005 are no
        // edit, while the millimetre ranges use the default 1e-5.
        return a.heatmapVisible == b.heatmapVisible && a.brightnessMapVisible == b.brightnessMapVisible
               && nearlyEqual(a.ansiLumens, b.ansiLumens, 0.01f) && a.gridVisible == b.gridVisible
               && a.labelsVisible == b.labelsVisible && a.heatmapAutoRange == b.heatmapAutoRange
               && nearlyEqual(a.heatmapOpacity, b.heatmapOpacity, 1e-4f)
               && nearlyEqual(a.rangeMinMmPerPixel, b.rangeMinMmPerPixel)
               && nearlyEqual(a.rangeMaxMmPerPixel, b.rangeMaxMmPerPixel) && a.sampleStepPixels == b.sampleStepPixels
               && a.metric == b.metric;
    }
    static bool same(const std::vector<ProjectorCalibrationMatch> &a, const std::vector<ProjectorCalibrationMatch> &b)
    {
        // With both end iterators given, std::equal returns false for lists of different length,
        // so adding or removing a match counts as a change.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
            return x.targetIndex == y.targetIndex && x.targetName == y.targetName && x.vertexLabel == y.vertexLabel
                   && nearlyEqual(x.worldX, y.worldX) && nearlyEqual(x.worldY, y.worldY)
                   && nearlyEqual(x.worldZ, y.worldZ) && nearlyEqual(x.imageX, y.imageX)
                   && nearlyEqual(x.imageY, y.imageY) && x.enabled == y.enabled;
        });
    }
    // The handle flags of curve points are not compared.
    static bool same(const std::vector<D3D11SceneWidget::CurvePoint> &a, const std::vector<D3D11SceneWidget::CurvePoint> &b)
    {
        const auto point = [](const D3D11SceneWidget::Vector3 &p, const D3D11SceneWidget::Vector3 &q) {
            return nearlyEqual(p.x, q.x) && nearlyEqual(p.y, q.y) && nearlyEqual(p.z, q.z);
        };
        // A moved handle is an edit even when its anchor stays put, so all three points of each
        // curve point take part, each coordinate under the default tolerance.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto &x, const auto &y) {
            return point(x.anchor, y.anchor) && point(x.inHandle, y.inHandle) && point(x.outHandle, y.outHandle);
        });
    }
    static bool same(const TextureLayer &a, const TextureLayer &b)
    {
        // The layer's texture, its views and its layout are left out, because fillUndoState clears
        // them in every state it fills and they say nothing about an edit. Pictures go by key, UV
        // placement by tolerance, the rest exactly.
        return a.active == b.active && a.visible == b.visible && a.source == b.source && a.filePath == b.filePath
               && a.spoutSender == b.spoutSender && a.spoutAdapter == b.spoutAdapter && a.ndiSource == b.ndiSource
               && a.movieHardwareDecoding == b.movieHardwareDecoding && a.receiveTuio == b.receiveTuio
               && a.tuioPort == b.tuioPort && a.tuioMaxTouches == b.tuioMaxTouches
               && same(a.tuioCircleSize, b.tuioCircleSize) && a.tuioCircleColor == b.tuioCircleColor
               && same(a.tuioCircleOpacity, b.tuioCircleOpacity) && same(a.uvOffsetU, b.uvOffsetU)
               && same(a.uvOffsetV, b.uvOffsetV) && same(a.uvScaleU, b.uvScaleU) && same(a.uvScaleV, b.uvScaleV)
               && same(a.uvRotation, b.uvRotation) && same(a.image, b.image) && same(a.guideTexture, b.guideTexture);
    }
};

bool statesEqual(const UndoObjectState &a, const UndoObjectState &b)
{
    UndoFieldsEqual compare;
    visitUndoFields(a, b, compare);
    // The second layer is handed over by hand, next to the visited fields, just as capture and
    // restore copy it in a step of their own. Without this line a change to that layer alone would
    // look like no change, and its undo step would be dropped as a duplicate.
    compare(a.layer2, b.layer2);
    return compare.equal;
}

// The first argument of visitUndoFields is the target, the second the source, so the argument
// order sets the direction: (state, object) captures, (object, state) restores. The shape visitors
// use it with a default object as source to reset a group.
struct AssignFields {
    template <class T>
    void operator()(T &target, const T &source) const
    {
        target = source;
    }
};

// --- Size estimate ---

template <class T>
qint64 capacityBytes(const std::vector<T> &list)
{
    // Capacity rather than size, since reserved room occupies memory too: a vector of 10 elements
    // with room for 16 counts as 16.
    return qint64(list.capacity()) * qint64(sizeof(T));
}

template <class T>
qint64 capacityBytes(const QList<T> &list)
{
    return qint64(list.capacity()) * qint64(sizeof(T));
}

qint64 textBytes(const UndoObjectState &s)
{
    const QString *texts[] = {&s.name,
                              &s.projectorSpoutSender,
                              &s.projectorSpoutAdapter,
                              &s.projectorNdiSource,
                              &s.projectorFilePath,
                              &s.viewOutputName,
                              &s.calibrationOutputName,
                              &s.viewMeshSettings.serverIp,
                              &s.viewMeshSettings.playerIp,
                              &s.textureFilePath,
                              &s.textureSpoutSender,
                              &s.textureSpoutAdapter,
                              &s.textureNdiSource,
                              &s.sourceFilePath,
                              &s.annotationText};
    qint64 bytes = 0;
    // A QChar takes two bytes, so a name of 10 characters adds 20. Text is counted in every state
    // that holds it, even where Qt shares the data between them.
    for (const QString *text : texts)
        bytes += 2 * qint64(text->size());
    return bytes;
}

// The vertex lists of imported meshes are shared between snapshots (by their data) and
// count once per stack however many snapshots hold them. Pictures are not counted at all:
// the live scene holds them anyway.
using SharedUndoLists = QHash<const void *, qint64>;

// The key is the address of the list's data, which implicitly shared copies have in common, so a
// list held by several objects of one snapshot also ends up in the hash once. The address stays
// meaningful only while the snapshot holds the list; trimUndoStack uses the hashes while all
// snapshots are still in the stack.
SharedUndoLists sharedListsOf(const UndoSnapshot &snapshot)
{
    SharedUndoLists lists;
    const auto list = [&](const auto &vertices) {
        // constData does not detach, so asking for the address leaves the sharing intact. Empty
        // lists are skipped since they have no vertices to count.
        if (!vertices.isEmpty())
            lists.insert(vertices.constData(), capacityBytes(vertices));
    };
    for (const UndoObjectState &state : snapshot.objects) {
        list(state.meshColorVertices);
        list(state.meshTexturedVertices);
    }
    return lists;
}

// --- Restore ---

float normalizedRadians(float radians)
{
    // Wraps an angle into 0 to 360 degrees and returns it in radians. fmod keeps the sign of its
    // input: 450 degrees becomes 90, while -90 stays -90 and needs the turn added below to become
    // 270.
    float degrees = std::fmod(radians * 180.0f / std::numbers::pi_v<float>, 360.0f);
    // An infinite or NaN angle comes out of fmod as NaN; it is replaced by zero here, before the
    // sign test, which a NaN would pass untouched.
    if (!std::isfinite(degrees))
        degrees = 0.0f;
    if (degrees < 0.0f)
        degrees += 360.0f;
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

// Shared by the object's own TUIO settings and those of its second texture layer, so both obey the
// same ranges.
void normalizeTuio(int &port, int &maxTouches, float &circleSize, QColor &circleColor, float &circleOpacity)
{
    port = std::clamp(port, 1, 65535);
    maxTouches = std::clamp(maxTouches, 1, 128);
    circleSize = std::clamp(circleSize, 0.001f, 100.0f);
    // QColor::isValid is false for a default-constructed colour, which therefore gets this
    // orange-red instead.
    if (!circleColor.isValid())
        circleColor = QColor(255, 38, 13);
    circleOpacity = std::clamp(circleOpacity, 0.0f, 1.0f);
}

void normalizeUvPlacement(float &scaleU, float &scaleV, float &rotation)
{
    // The lower bound keeps the scales above zero: both 0 and a negative scale become 0.001. The
    // offsets have no range and are not passed in.
    scaleU = std::clamp(scaleU, 0.001f, 100.0f);
    scaleV = std::clamp(scaleV, 0.001f, 100.0f);
    rotation = normalizedRadians(rotation);
}

int lineCount(int lines)
{
    // Zero is a legal count; a negative one becomes zero and 600 becomes 512.
    return std::clamp(lines, 0, 512);
}

// The shape settings apply only to the object's own kind and mesh preset; a mesh keeps one
// preset, the first of L shape, dome, sphere, circle plane and horseshoe that is set. The
// groups of the others take their values from `d`, an object as it is made by default.
void normalizeShapeSettings(GuideObject &o, const GuideObject &d)
{
    if (o.kind == 0 || o.kind == 1) {
        o.planeULines = lineCount(o.planeULines);
        o.planeVLines = lineCount(o.planeVLines);
        o.planeRoundLines = lineCount(o.planeRoundLines);
        o.planeCornerRadius = std::max(o.planeCornerRadius, 0.0f);
    } else {
        visitPlaneShapeFields(o, d, AssignFields());
    }
    // Every kind keeps its angle: the saved record carries it for all of them.
    const float angle = std::clamp(o.cylinderAngle, 1.0f, 360.0f);
    // The angle was read and clamped before this branch, because the reset for other kinds may
    // overwrite it with the default.
    if (o.kind == 2) {
        o.cylinderULines = lineCount(o.cylinderULines);
        // Fewer than one vertical line means the count was not set, so 0 turns into 72 rather than
        // staying 0 as the other line counts do. A count of 600 is still cut to 512.
        o.cylinderVLines = o.cylinderVLines < 1 ? 72 : lineCount(o.cylinderVLines);
    } else {
        visitCylinderShapeFields(o, d, AssignFields());
    }
    // Written back after both branches, so the clamped angle survives whether the group was kept
    // or reset.
    o.cylinderAngle = angle;
    int preset = 0; // 1 L shape, 2 dome, 3 sphere, 4 circle plane, 5 horseshoe
    // The order of the tests settles an object with several flags set: with both isLShape and
    // isDome true the preset is 1, and the dome group below is then filled from the defaults.
    // Kinds other than 6 keep preset 0 and lose all preset groups.
    if (o.kind == 6)
        preset = o.isLShape ? 1 : o.isDome ? 2 : o.isSphere ? 3 : o.isCirclePlane ? 4 : o.isHorseshoe ? 5 : 0;
    if (preset == 1) {
        o.lShapeULines = lineCount(o.lShapeULines);
        o.lShapeVLines = lineCount(o.lShapeVLines);
        o.lShapeRoundLines = lineCount(o.lShapeRoundLines);
    } else {
        visitLShapeFields(o, d, AssignFields());
    }
    if (preset == 2) {
        o.domeRadius = std::max(o.domeRadius, 0.0f);
        o.domeHeight = std::max(o.domeHeight, 0.0f);
        o.domeSegments = std::clamp(o.domeSegments, 3, 512);
        o.domeRings = std::clamp(o.domeRings, 2, 512);
    } else {
        visitDomeShapeFields(o, d, AssignFields());
    }
    if (preset == 3) {
        o.sphereRadius = std::max(o.sphereRadius, 0.001f);
        o.sphereHeight = std::max(o.sphereHeight, 0.001f);
        o.sphereSegments = std::clamp(o.sphereSegments, 3, 512);
        o.sphereRings = std::clamp(o.sphereRings, 2, 512);
    } else {
        visitSphereShapeFields(o, d, AssignFields());
    }
    if (preset == 4) {
        o.circlePlaneRadius = std::max(o.circlePlaneRadius, 0.001f);
        // The hole must stay at least 0.001 smaller than the disc, so the radius has to be clamped
        // on the line before. With a radius of 0.5 a hole of 0.8 becomes 0.499; with the smallest
        // radius of 0.001 the limit is 0 and no hole is left.
        o.circlePlaneHoleRadius = std::clamp(o.circlePlaneHoleRadius, 0.0f, std::max(o.circlePlaneRadius - 0.001f, 0.0f));
        o.circlePlaneSegments = std::clamp(o.circlePlaneSegments, 3, 512);
        o.circlePlaneRings = std::clamp(o.circlePlaneRings, 1, 512);
        o.circlePlaneMode = std::clamp(o.circlePlaneMode, 0, 1);
        o.circlePlaneAngle = std::clamp(o.circlePlaneAngle, 1.0f, 360.0f);
    } else {
        visitCirclePlaneShapeFields(o, d, AssignFields());
    }
    if (preset == 5) {
        o.horseshoeULines = lineCount(o.horseshoeULines);
        o.horseshoeVLines = lineCount(o.horseshoeVLines);
        o.horseshoeRoundULines = lineCount(o.horseshoeRoundULines);
    } else {
        visitHorseshoeShapeFields(o, d, AssignFields());
    }
    // Preset 0 alone does not mean a box, as every kind other than 6 has it too; hence the second
    // test on the kind.
    if (o.kind == 6 && preset == 0) {
        o.boxULines = lineCount(o.boxULines);
        o.boxVLines = lineCount(o.boxVLines);
        o.boxRoundLines = lineCount(o.boxRoundLines);
        o.boxCornerRadius = std::max(o.boxCornerRadius, 0.0f);
    } else {
        visitBoxShapeFields(o, d, AssignFields());
    }
}

// The field rules of a restored object: the clamps and kind rules every setter applies.
void normalizeRestoredFields(GuideObject &o)
{
    // Made afresh on each call, as the source from which normalizeShapeSettings fills the groups
    // that do not apply to the object.
    const GuideObject defaults;
    const bool projectorOrCamera = o.kind == 3 || o.kind == 4;
    const bool projector = o.kind == 3;

    o.scaleX = std::clamp(o.scaleX, 0.0f, 900.0f);
    o.scaleY = std::clamp(o.scaleY, 0.0f, 900.0f);
    o.scaleZ = std::clamp(o.scaleZ, 0.0f, 900.0f);
    // Computed from the three clamped scales, so it has to follow them: 1, 2 and 3 give 2.
    o.uniformScale = (o.scaleX + o.scaleY + o.scaleZ) / 3.0f;

    // This has to come before the source texts: once the source is -1, every test below fails and
    // the sender, adapter, NDI name and file path of such an object all empty themselves.
    if (!projectorOrCamera)
        o.projectorSource = -1;
    // Each source keeps its own texts and drops those of the others: -2 the Spout sender and
    // adapter, -4 the NDI name, -3 and -5 the file path. A sender left over from an earlier source
    // would otherwise travel on through later snapshots.
    o.projectorSpoutSender = o.projectorSource == -2 ? o.projectorSpoutSender.trimmed() : QString();
    o.projectorSpoutAdapter = o.projectorSource == -2 ? o.projectorSpoutAdapter.trimmed() : QString();
    o.projectorNdiSource = o.projectorSource == -4 ? o.projectorNdiSource.trimmed() : QString();
    if (o.projectorSource != -3 && o.projectorSource != -5)
        o.projectorFilePath.clear();
    const auto normalizeOutput = [](bool applies, int &mode, QString &name) {
        // The mode is settled first because the name depends on it: an output that does not apply,
        // or whose mode normalizes to 0, also loses its name.
        mode = applies ? normalizeViewOutputMode(mode) : 0;
        name = mode != 0 ? name.trimmed() : QString();
    };
    normalizeOutput(projectorOrCamera, o.viewOutputMode, o.viewOutputName);
    normalizeOutput(projector, o.calibrationOutputMode, o.calibrationOutputName);
    if (projectorOrCamera && o.hasViewMeshSettings) {
        o.viewMeshSettings = normalizedViewMeshSettings(o.viewMeshSettings);
    } else {
        // Flag and settings are reset together, so an object without settings of its own always
        // holds the default ones and two such objects compare equal in this field.
        o.hasViewMeshSettings = false;
        o.viewMeshSettings = TarvolentViewMeshSettings();
    }
    if (!(projector && o.hasCalibrationSettings)) {
        o.hasCalibrationSettings = false;
        o.calibrationSettings = GuideProjectorCalibrationSettings();
    }
    if (!projector)
        o.calibrationMatches.clear();
    if (!projectorOrCamera) {
        o.projectorFlipHorizontal = o.projectorFlipVertical = o.projectorRotate180 = false;
        o.projectorInfoTextVisible = true;
    }
    if (!projector)
        o.projectorNameVisible = true;
    // Kept as held, within its ranges: the setter's normal form would turn what a new
    // projector or a document gave it into other values, and an undo walk would save them.
    o.pixelFootprint = D3D11SceneWidget::clampedPixelFootprint(o.pixelFootprint);
    // Zero stays allowed for the calibration image, unlike the resolution further down, whose
    // smallest value is 1.
    if (projector) {
        o.calibrationImageWidth = std::clamp(o.calibrationImageWidth, 0, 16384);
        o.calibrationImageHeight = std::clamp(o.calibrationImageHeight, 0, 16384);
    } else {
        o.calibrationImageWidth = o.calibrationImageHeight = 0;
    }

    if (projectorOrCamera) {
        o.textureAssigned = false;
        o.textureSourceActive = false;
        // True for kind 3 and false for kind 4; the held value is not used for either.
        o.textureVisible = projector;
    }
    // Follows the block above, which clears textureAssigned for projectors and cameras. The effect
    // then runs on: the source becomes -1, so the Spout and NDI texts empty, and both texture line
    // counts become 0.
    if (!o.textureAssigned) {
        o.textureSource = -1;
        o.textureFilePath.clear();
    }
    o.textureSpoutSender = o.textureSource == -2 ? o.textureSpoutSender.trimmed() : QString();
    o.textureSpoutAdapter = o.textureSource == -2 ? o.textureSpoutAdapter.trimmed() : QString();
    o.textureNdiSource = o.textureSource == -4 ? o.textureNdiSource.trimmed() : QString();
    normalizeUvPlacement(o.textureUvScaleU, o.textureUvScaleV, o.textureUvRotation);
    o.textureULines = o.textureAssigned ? lineCount(o.textureULines) : 0;
    o.textureVLines = o.textureAssigned ? lineCount(o.textureVLines) : 0;
    o.guideULines = lineCount(o.guideULines);
    o.guideVLines = lineCount(o.guideVLines);

    // Indexed without a size test, so a GuideObject must come with at least two layers.
    // objectFromUndoState relies on the same when it copies layer2 into a new object.
    TextureLayer &layer = o.textureLayers[1];
    layer.active = layer.active && !projectorOrCamera;
    // A layer that is switched off loses its source and file path but keeps its UV placement and
    // TUIO settings, which are brought into range below in either case.
    if (!layer.active) {
        layer.source = -1;
        layer.filePath.clear();
    }
    layer.spoutSender = layer.spoutSender.trimmed();
    layer.spoutAdapter = layer.spoutAdapter.trimmed();
    layer.ndiSource = layer.ndiSource.trimmed();
    normalizeUvPlacement(layer.uvScaleU, layer.uvScaleV, layer.uvRotation);
    normalizeTuio(layer.tuioPort, layer.tuioMaxTouches, layer.tuioCircleSize, layer.tuioCircleColor,
                  layer.tuioCircleOpacity);
    normalizeTuio(o.tuioPort, o.tuioMaxTouches, o.tuioCircleSize, o.tuioCircleColor, o.tuioCircleOpacity);

    o.uvRotation = projectorOrCamera ? 0.0f : normalizedRadians(o.uvRotation);
    o.objectOpacity = std::clamp(o.objectOpacity, 0.0f, 1.0f);
    o.wireframeThickness = std::clamp(o.wireframeThickness, 1.0f, 32.0f);
    o.throwRatio = std::clamp(o.throwRatio, 0.1f, 10.0f);
    o.projectionOpacity = std::clamp(o.projectionOpacity, 0.0f, 1.0f);
    o.lensShiftX = std::clamp(o.lensShiftX, -100.0f, 100.0f);
    o.lensShiftY = std::clamp(o.lensShiftY, -100.0f, 100.0f);
    o.resolutionWidth = std::clamp(o.resolutionWidth, 1, 16384);
    o.resolutionHeight = std::clamp(o.resolutionHeight, 1, 16384);

    normalizeShapeSettings(o, defaults);
    if (o.kind == 7) {
        o.dxfLineThickness = std::clamp(o.dxfLineThickness, 0.0f, 10000.0f);
        o.dxfExtrude = std::clamp(o.dxfExtrude, 0.0f, 100000.0f);
    } else {
        o.dxfLineThickness = o.dxfExtrude = 0.0f;
    }
    if (o.kind == 8) {
        o.curveExtrude = std::clamp(o.curveExtrude, 0.0f, 100000.0f);
        // A closed curve needs three points; with two the flag is dropped and the curve stays
        // open.
        o.curveClosed = o.curveClosed && o.curvePoints.size() >= 3;
    } else {
        o.curvePoints.clear();
        o.curveExtrude = 0.0f;
        o.curveClosed = o.curveTop = o.curveFloor = false;
    }
    o.annotationText = o.annotationText.trimmed();
    // Tested after trimming, so a text of nothing but spaces also becomes the default word.
    if (o.annotationText.isEmpty())
        o.annotationText = QStringLiteral("Comment");
    o.annotationCircleScale = std::clamp(o.annotationCircleScale, 0.25f, 8.0f);
    o.annotationLabelScale = std::clamp(o.annotationLabelScale, 0.25f, 8.0f);
    // A width scale of zero or less means none was set, and it takes the common label scale. That
    // scale is clamped two lines earlier, so a common scale of 10 with a width scale of 0 gives 8.
    // The clamps that follow are for widths and heights that were set.
    if (o.annotationLabelScaleX <= 0.0f)
        o.annotationLabelScaleX = o.annotationLabelScale;
    if (o.annotationLabelScaleY <= 0.0f)
        o.annotationLabelScaleY = o.annotationLabelScale;
    o.annotationLabelScaleX = std::clamp(o.annotationLabelScaleX, 0.25f, 8.0f);
    o.annotationLabelScaleY = std::clamp(o.annotationLabelScaleY, 0.25f, 8.0f);
    o.annotationLabelFontScale = std::clamp(o.annotationLabelFontScale, 0.25f, 100.0f);
}

// Fields a restore keeps from the live object it found: what the snapshot does not hold,
// and what follows the object's source rather than undoable edits.
void takeFromLiveObject(GuideObject &o, const GuideObject &live, const UndoObjectState &state)
{
    // A guide image's name follows its guide tab.
    if (o.kind == 0 && o.sourceCode >= 0 && live.kind == 0 && live.sourceCode == o.sourceCode)
        o.name = live.name;
    o.pivotBottomCenter = live.pivotBottomCenter;
    // Pictures shown from a guide or a file are exempt from keeping the live picture. If their
    // snapshot has none, restoreProjectionImage decides what to show instead of inheriting
    // whatever the live object displays now.
    const bool projectedPicture =
        (o.kind == 3 || o.kind == 4) && (o.projectorSource >= 0 || o.projectorSource == -3);
    // A picture that arrived after the snapshot (a file read later) stays.
    if (state.image.isNull() && !state.textureAssigned && !live.textureAssigned && !projectedPicture)
        o.image = live.image;
    // A snapshot without a shared texture inherits the live one. For projectors and cameras this
    // is not final: restoreProjectionImage drops it again wherever a placeholder or a file picture
    // takes over.
    if (!state.guideTexture)
        o.guideTexture = live.guideTexture;
    if (o.kind == 7) {
        o.halfWidth = live.halfWidth;
        o.halfHeight = live.halfHeight;
        o.halfDepth = live.halfDepth;
    }
    // rebuildDerived works out the half extents of these kinds from the two millimetre sizes, so
    // they have to be in place before it runs.
    if (o.kind == 3 || o.kind == 4) {
        o.widthMm = live.widthMm;
        o.heightMm = live.heightMm;
    }
    // Only a horseshoe takes this radius from its snapshot; every other object carries on the live
    // value.
    if (!(o.kind == 6 && o.isHorseshoe))
        o.horseshoeCornerRadius = live.horseshoeCornerRadius;
}

// The default cards of one restore. A projector keeps the card its snapshot holds, since
// an array may have painted lens-shift captions on it that no field records; only a
// projector without a fitting card gets a plain one. Identical cards share one picture,
// where one card each could take gigabytes for a large projector array.
class InfoCardCache {
public:
    // Returns a picture of the given size for a default card. It tries the cheap lookup by cache
    // key, then the cards met so far, and only then adds a new one, either the object's own
    // picture or one drawn from its settings.
    QImage card(const GuideObject &o, int width, int height)
    {
        // An invalid colour is stored as 0 together with its validity flag, which keeps it apart
        // from a valid fully transparent black whose value is 0 as well.
        const Key key{width, height, o.throwRatio, o.projectorColor.isValid() ? o.projectorColor.rgba() : 0u,
                      o.projectorColor.isValid(), o.projectorInfoTextVisible};
        // The held picture fits only at the exact size: a 1920 x 1080 card on a projector now set
        // to 1280 x 720 is passed over and a plain one is used.
        const bool ownCard = !o.image.isNull() && o.image.size() == QSize(width, height);
        // Most cards of an array are copies of a few pictures: look those up by cache key
        // before comparing pixels.
        const qint64 ownKey = ownCard ? o.image.cacheKey() : 0;
        if (ownCard) {
            const auto seen = byCacheKey.constFind(ownKey);
            // The settings need no comparison here: an equal cache key means equal pixels, and the
            // remembered picture has those pixels too.
            if (seen != byCacheKey.cend())
                return *seen;
        }
        // Held and drawn cards never stand in for each other. Two drawn cards are alike when their
        // settings are, but a held card must also match pixel by pixel, because captions painted
        // on it do not show in the key.
        for (const Card &known : cards)
            if (known.key == key && known.painted == ownCard && (!ownCard || known.image == o.image))
                return remember(ownKey, known.image);
        QImage image = ownCard ? o.image
                               : projectorInfoCardImage(width, height, o.throwRatio, o.projectorColor,
                                                        o.projectorInfoTextVisible);
        cards.push_back({key, ownCard, image});
        return remember(ownKey, image);
    }

private:
    struct Key {
        int width, height;
        float throwRatio;
        QRgb color;
        bool colorValid, showText;
        bool operator==(const Key &) const = default;
    };
    struct Card {
        Key key;
        bool painted; // taken from a snapshot rather than drawn here
        QImage image;
    };

    QImage remember(qint64 cacheKey, const QImage &image)
    {
        // Key 0 stands for an object without a card of its own, so there is nothing to look up
        // later. For the others the next object with the same picture returns early and skips the
        // pixel comparison.
        if (cacheKey != 0)
            byCacheKey.insert(cacheKey, image);
        return image;
    }

    std::vector<Card> cards;
    // Maps the key of a held picture to the one shared picture chosen for it, which may be an
    // equal card met earlier. The cache lives for one restore and is passed to each object in
    // turn.
    QHash<qint64, QImage> byCacheKey;
};

// `fromSnapshot`: the picture came from the snapshot, not from the live object.
void restoreProjectionImage(GuideObject &o, InfoCardCache &cards, bool fromSnapshot)
{
    if (o.kind != 3 && o.kind != 4)
        return;
    const int w = std::max(1, o.resolutionWidth), h = std::max(1, o.resolutionHeight);
    // Replaces whatever the object showed and drops the shared texture with it, so that no guide
    // picture stays attached beside the card.
    const auto placeholder = [&](QImage card) {
        o.image = std::move(card);
        o.guideTexture.reset();
    };
    // The tests run in order, and a source that cannot be shown falls to the last branch. A movie
    // (-5) with a blank path, for example, ends there with source -1 and a plain card.
    if (o.projectorSource == -2) {
        placeholder(spoutPlaceholderImage(w, h));
    } else if (o.projectorSource == -4) {
        placeholder(ndiPlaceholderImage(w, h));
    } else if (o.projectorSource == -5 && !o.projectorFilePath.trimmed().isEmpty()) {
        placeholder(moviePlaceholderImage(w, h, movieCardBeforeDecoding(o.projectorFilePath), o.projectorFilePath));
    } else if (o.projectorSource >= 0 && (o.guideTexture || !o.image.isNull())) {
        // A guide may be held as a shared texture alone, so the picture can be null here; the
        // texture is kept, unlike in the other source branches.
        if (!o.image.isNull())
            o.image = o.image.convertToFormat(QImage::Format_RGBA8888);
    } else if (o.projectorSource == -3 && !o.image.isNull()) {
        o.image = o.image.convertToFormat(QImage::Format_RGBA8888);
        o.guideTexture.reset();
    } else {
        // Only a projector whose snapshot shows its default card keeps that picture; any
        // other falls back to a plain card.
        if (o.projectorSource != -1 || o.guideTexture || !fromSnapshot)
            o.image = QImage();
        // Changed only after the test above, which still needs the source the snapshot held. A
        // file source (-3) without a picture thus has its image cleared first, then becomes source
        // -1 with no path.
        o.projectorSource = -1;
        o.projectorFilePath.clear();
        o.projectorNdiSource.clear();
        // The cache reads the object's picture: left in place and of the right size it is reused,
        // cleared above it is replaced by a drawn card.
        o.image = cards.card(o, w, h);
    }
}

// Derived values rebuilt from the restored fields. A DXF or curve without a surface keeps
// its first texture layer as it held it, for when it has a surface again.
void rebuildDerived(GuideObject &o)
{
    // Runs last among the restore steps because it builds on fields that normalizing, the live
    // object and the projection picture have settled. Corner radii are clamped before the mesh or
    // plane that uses them.
    switch (o.kind) {
    case 6:
        if (o.isHorseshoe) {
            o.horseshoeCornerRadius = clampCornerRadius(o.horseshoeCornerRadius, o.horseshoeHalfWidth, o.horseshoeHalfDepth);
            o.rebuildHorseshoeMesh();
        } else if (o.isLShape) {
            o.lShapeCornerRadius = clampRadiusToExtent(o.lShapeCornerRadius, o.lShapeHalfWidth, o.lShapeHalfDepth);
            o.rebuildLShapeMesh();
        } else if (o.isDome) {
            o.rebuildDomeMesh();
        } else if (o.isSphere) {
            o.rebuildSphereMesh();
        } else if (o.isCirclePlane) {
            // A box mesh with a source file is not rebuilt, so the vertices restored from its
            // snapshot stay.
            o.rebuildCirclePlaneMesh();
        } else if (isBoxMesh(o) && o.sourceFilePath.isEmpty()) {
            o.rebuildBoxMesh();
        }
        // Runs for every mesh, whether its vertices were just rebuilt or came from the snapshot,
        // and therefore after the preset branches.
        o.rebuildMeshTexCoords();
        break;
    case 7:
        o.fitDxfBounds();
        break;
    case 8:
        o.fitCurveBounds();
        break;
    case 9:
        o.updateDistanceMeasure();
        break;
    case 10:
        o.halfWidth = o.halfHeight = o.halfDepth = 0.18f;
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        // Half of a size in millimetres, given in metres: 4000 mm becomes 2.0. Small sizes stop at
        // 0.05, so 60 mm gives 0.05 instead of 0.03.
        o.halfWidth = std::max(float(std::max(o.widthMm, 1)) / 2000.0f, 0.05f);
        o.halfHeight = std::max(float(std::max(o.heightMm, 1)) / 2000.0f, 0.05f);
        break;
    case 0:
    case 1: {
        // Takes the size of the restored picture along with the millimetre sizes, so a picture
        // kept from the live object must already be in place.
        const QSizeF half = planeHalfExtentsForImage(o.image.size(), o.widthMm, o.heightMm);
        o.halfWidth = float(half.width());
        o.halfHeight = float(half.height());
        o.planeCornerRadius = clampRadiusToSize(o.planeCornerRadius, o.halfWidth, o.halfHeight);
        break;
    }
    default:
        break;
    }
}

// A live object rebuilt from its snapshot; `live` is the object it was taken from, if still
// there. Its label is the caller's to refresh.
GuideObject objectFromUndoState(const UndoObjectState &state, const GuideObject *live, InfoCardCache &cards)
{
    GuideObject object;
    visitUndoFields(object, state, AssignFields());
    object.runtimeId = state.runtimeId;
    object.textureLayers[1] = state.layer2;
    // Comes before the live object is consulted: takeFromLiveObject tests the kind, source and
    // horseshoe flag as normalized. What it brings over from the live object is not passed through
    // the clamps again.
    normalizeRestoredFields(object);
    if (live)
        takeFromLiveObject(object, *live, state);
    // Checked after the live object may have supplied the name, so the fallback covers an empty
    // name from either side.
    if (object.name.isEmpty())
        object.name = QStringLiteral("Guide");
    // Colour, shading and flipped normals stay as held even where the object cannot show
    // them now: a curve without a surface keeps them for when it has one again.
    restoreProjectionImage(object, cards, !state.image.isNull());
    rebuildDerived(object);
    // QImage returns itself when the format already matches, so cards shared through the cache
    // remain one picture in memory.
    if (!object.image.isNull())
        object.image = object.image.convertToFormat(QImage::Format_RGBA8888);
    // The new object starts without GPU data for what it shows; these flags mark picture, labels
    // and geometry for rebuilding. An object without an image texture has nothing to upload.
    object.textureDirty = object.hasImageTexture();
    object.labelTexturesDirty = true;
    object.labelQuadsDirty = true;
    object.geometryDirty = true;
    // Id 0 means the state belongs to no known object. It is given a fresh id here, so later
    // snapshots can find this object again.
    if (object.runtimeId == 0)
        object.runtimeId = nextObjectRuntimeId();
    return object;
}

} // namespace

D3D11SceneWidget::UndoSnapshot D3D11SceneWidget::captureUndoState() const
{
    UndoSnapshot snapshot;
    const int count = int(objects.size());
    // An index outside the object list is stored as -1, which restore treats as no current object.
    snapshot.currentIndex = currentIndex >= 0 && currentIndex < count ? currentIndex : -1;
    // Keeps the order of selection while leaving out repeats and indices that are out of range:
    // with six objects, 2, 5, 2, 9 is stored as 2, 5.
    for (int index : selectedIndices)
        if (index >= 0 && index < count
            && std::find(snapshot.selection.begin(), snapshot.selection.end(), index) == snapshot.selection.end())
            snapshot.selection.push_back(index);
    // Avoids moving the large states while the vector grows. It also keeps spare capacity out of
    // the size estimate, which counts capacity.
    snapshot.objects.reserve(objects.size());
    // Filled in place: a state is large, and moving one in costs as much as a good part of
    // filling it.
    for (const GuideObject &object : objects)
        fillUndoState(snapshot.objects.emplace_back(), object);
    return snapshot;
}

void D3D11SceneWidget::fillUndoState(UndoObjectState &state, const GuideObject &object)
{
    visitUndoFields(state, object, AssignFields());
    state.runtimeId = object.runtimeId;
    state.uniformScale = object.uniformScale;
    if (object.textureLayers.size() > 1) {
        // The layer is copied whole and then loses its GPU handles. Snapshots can stay on a stack
        // for long, and they must not keep textures of the device alive or bring old ones back on
        // restore.
        state.layer2 = object.textureLayers[1];
        state.layer2.texture.reset();
        state.layer2.textureView.reset();
        state.layer2.textureView2.reset();
        state.layer2.textureLayout = 0;
    }
    // The same normal form that normalizeRestoredFields applies. A value stored raw here could
    // differ from its restored self, and undo would then take two equal scenes for different ones.
    state.viewOutputMode = normalizeViewOutputMode(state.viewOutputMode);
    state.calibrationOutputMode = normalizeViewOutputMode(state.calibrationOutputMode);
    state.viewMeshSettings = normalizedViewMeshSettings(state.viewMeshSettings);
}

D3D11SceneWidget::UndoObjectState D3D11SceneWidget::captureObjectState(int index) const
{
    // An index that is not valid returns this state as constructed, with nothing filled in.
    UndoObjectState state;
    if (isValidObjectIndex(index))
        fillUndoState(state, objects[size_t(index)]);
    return state;
}

bool D3D11SceneWidget::restoreObjectState(const UndoObjectState &state)
{
    const auto live = std::find_if(objects.begin(), objects.end(), [&](const GuideObject &o) {
        // Id 0 matches nothing, not even a live object that has id 0 as well.
        return state.runtimeId != 0 && o.runtimeId == state.runtimeId;
    });
    // Leaves before anything is changed, so a false result means the scene is as it was.
    if (live == objects.end())
        return false;
    InfoCardCache cards;
    // Built beside the live object and moved over it only when finished, because the build still
    // reads fields from the live one.
    GuideObject object = objectFromUndoState(state, &*live, cards);
    updateObjectLabel(object);
    *live = std::move(object);
    sceneGeometryDirty = true;
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    notifyObjectChanged(&*live);
    // The transform state follows the current object, so restoring any other object leaves it
    // alone.
    if (live - objects.begin() == currentIndex)
        syncTransformState(*live);
    notifyTransformState(true);
    updateRenderTimer();
    refreshTuioReceivers();
    requestRender();
    return true;
}

bool D3D11SceneWidget::undoSnapshotsEqual(const UndoSnapshot &a, const UndoSnapshot &b)
{
    // The cheap tests come first. Selection order counts, so 1, 2 differs from 2, 1. Objects are
    // compared by position, which makes two objects with different states that swap places a
    // change.
    if (a.currentIndex != b.currentIndex || a.selection != b.selection || a.objects.size() != b.objects.size())
        return false;
    for (std::size_t i = 0; i < a.objects.size(); ++i)
        if (!statesEqual(a.objects[i], b.objects[i]))
            return false;
    return true;
}

// Covers what the snapshot holds by itself. Mesh vertex lists are missing on purpose, as
// trimUndoStack adds them once for the whole stack through sharedListsOf.
qint64 D3D11SceneWidget::estimateUndoSnapshotBytes(const UndoSnapshot &snapshot)
{
    qint64 bytes = qint64(sizeof(UndoSnapshot)) + 4 * qint64(snapshot.selection.capacity())
                   + qint64(sizeof(UndoObjectState)) * qint64(snapshot.objects.capacity());
    for (const UndoObjectState &state : snapshot.objects) {
        bytes += textBytes(state);
        bytes += capacityBytes(state.calibrationMatches) + capacityBytes(state.curvePoints);
        if (state.guideTexture)
            bytes += 16;
        if (!state.image.isNull())
            bytes += 24;
    }
    return bytes;
}

void D3D11SceneWidget::trimUndoStack(std::vector<UndoSnapshot> &stack)
{
    if (stack.size() > kMaxUndoSnapshots)
        stack.erase(stack.begin(), stack.begin() + std::ptrdiff_t(stack.size() - kMaxUndoSnapshots));
    // The two vectors remember, per snapshot, its own bytes and its shared lists, so the loop
    // below can subtract exactly what was added here.
    std::vector<qint64> own(stack.size());
    std::vector<SharedUndoLists> shared(stack.size());
    QHash<const void *, int> listUsers;
    qint64 total = 0;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        own[i] = estimateUndoSnapshotBytes(stack[i]);
        total += own[i];
        shared[i] = sharedListsOf(stack[i]);
        // A list adds its bytes when its first user is met; further snapshots only raise the
        // count. A 50 MiB list held by three snapshots adds 50 MiB, not 150.
        for (auto it = shared[i].cbegin(); it != shared[i].cend(); ++it)
            if (listUsers[it.key()]++ == 0)
                total += it.value();
    }
    std::size_t dropped = 0;
    // Stops with one snapshot left, so the newest survives even when it is over the limit alone.
    // Three snapshots of 200, 150 and 100 MiB make 450; dropping the first leaves 250 and the loop
    // ends.
    while (total > kMaxUndoStackBytes && stack.size() - dropped >= 2) {
        total -= own[dropped];
        // A shared list frees its bytes only when its last user goes, so dropping one of three
        // snapshots that hold the same mesh gains nothing for that mesh.
        for (auto it = shared[dropped].cbegin(); it != shared[dropped].cend(); ++it)
            if (--listUsers[it.key()] == 0)
                total -= it.value();
        ++dropped;
    }
    // Erased in one go at the end, which keeps the index `dropped` in step with `own` and `shared`
    // during the loop and moves the remaining snapshots once.
    stack.erase(stack.begin(), stack.begin() + std::ptrdiff_t(dropped));
}

void D3D11SceneWidget::pushUndoSnapshot(const UndoSnapshot &snapshot)
{
    // Looks at the top entry only; a scene that returns to an older state is pushed again as a
    // step of its own.
    if (!undoStack.empty() && undoSnapshotsEqual(undoStack.back(), snapshot))
        return;
    undoStack.push_back(snapshot);
    trimUndoStack(undoStack);
}

void D3D11SceneWidget::recordUndoState()
{
    // Nothing is recorded during a batch, nor while restoreUndoState runs, whose own selection
    // changes and notifications would otherwise add steps and clear the redo stack.
    if (batchUpdate || restoringUndoState)
        return;
    pushUndoSnapshot(captureUndoState());
    // Happens even when the snapshot was a duplicate and was not pushed: any recorded action ends
    // the chance to redo.
    redoStack.clear();
}

void D3D11SceneWidget::discardUndoStepsAbove(int depth)
{
    // Takes steps off the newest end until `depth` are left: ten steps with a depth of 7 lose
    // three. A negative depth counts as 0 and empties the stack; a depth above the present size
    // changes nothing.
    while (int(undoStack.size()) > std::max(depth, 0))
        undoStack.pop_back();
}

bool D3D11SceneWidget::undo()
{
    if (undoStack.empty())
        return false;
    UndoSnapshot current = captureUndoState();
    while (!undoStack.empty()) {
        UndoSnapshot snapshot = std::move(undoStack.back());
        undoStack.pop_back();
        // A step equal to the present scene would undo nothing visible, so it is discarded and the
        // next one tried. With A and B on the stack and the scene at B, one call drops B, restores
        // A and puts B on the redo stack.
        if (undoSnapshotsEqual(snapshot, current))
            continue;
        // The budget drops the oldest undo steps only. The redo stack is never trimmed: its
        // first entry is the scene before the user began undoing, and it holds no more than
        // the undo stack gave it on the way down.
        redoStack.push_back(std::move(current));
        restoreUndoState(snapshot);
        return true;
    }
    // Reached when every remaining step equalled the scene. The undo stack is then empty, while
    // scene and redo stack are untouched.
    return false;
}

bool D3D11SceneWidget::redo()
{
    if (redoStack.empty())
        return false;
    UndoSnapshot current = captureUndoState();
    while (!redoStack.empty()) {
        UndoSnapshot snapshot = std::move(redoStack.back());
        redoStack.pop_back();
        if (undoSnapshotsEqual(snapshot, current))
            continue;
        // Pushed directly rather than through recordUndoState, which would clear the redo steps
        // still waiting. The stack can grow past its limits this way, hence the trim that follows.
        undoStack.push_back(std::move(current));
        trimUndoStack(undoStack);
        restoreUndoState(snapshot);
        return true;
    }
    return false;
}

void D3D11SceneWidget::restoreUndoState(const UndoSnapshot &snapshot)
{
    // Stays set until the last line, because setting the selection and notifying listeners can
    // lead back into recordUndoState.
    restoringUndoState = true;
    // The live objects are set aside, not destroyed, since each rebuilt object may still take its
    // name, picture or sizes from its predecessor.
    std::vector<GuideObject> old = std::move(objects);
    std::vector<bool> matched(old.size(), false);
    objects.clear();
    objects.reserve(snapshot.objects.size());
    InfoCardCache cards;

    for (const UndoObjectState &state : snapshot.objects) {
        const GuideObject *live = nullptr;
        if (state.runtimeId != 0) {
            for (std::size_t i = 0; i < old.size(); ++i) {
                // A live object serves one state at most: should two states carry the same id, the
                // second goes on to the next unmatched object or is built without one.
                if (!matched[i] && old[i].runtimeId == state.runtimeId) {
                    matched[i] = true;
                    live = &old[i];
                    break;
                }
            }
        }
        GuideObject object = objectFromUndoState(state, live, cards);
        updateObjectLabel(object);
        objects.push_back(std::move(object));
    }
    // Only now can the old objects go, as `live` pointed into this vector. Objects the snapshot
    // does not contain disappear here as well.
    old.clear();

    // Projectors made for a surface find it again by the name they were given after it.
    for (GuideObject &projector : objects) {
        if (projector.kind != 3 || projector.linkedSurfaceIndex < 0)
            continue;
        const QString marker = QStringLiteral(" Projector ");
        const qsizetype at = projector.name.lastIndexOf(marker);
        // Skips a name without the marker (-1) and one that begins with it (0), which leaves no
        // surface name. The last occurrence counts, so "Wall Projector 2" yields "Wall" and "Old
        // Projector Room Projector 1" yields "Old Projector Room".
        if (at <= 0)
            continue;
        const QString surfaceName = projector.name.left(at);
        const int linked = projector.linkedSurfaceIndex;
        // The stored index is kept if it still leads to an object of that name that is neither
        // projector nor camera. This matters when several surfaces share a name, since the search
        // below would take the first.
        const bool stillRight = linked < int(objects.size()) && objects[size_t(linked)].kind != 3
                                && objects[size_t(linked)].kind != 4 && objects[size_t(linked)].name == surfaceName;
        if (stillRight)
            continue;
        for (int i = 0; i < int(objects.size()); ++i) {
            const GuideObject &candidate = objects[size_t(i)];
            if (candidate.kind != 3 && candidate.kind != 4 && candidate.name == surfaceName) {
                // The first match wins. If no surface has the name, the index stays as the
                // snapshot held it.
                projector.linkedSurfaceIndex = i;
                break;
            }
        }
    }

    // The old selection refers to positions in the previous list, so it is cleared before anything
    // reads it against the new objects; setSelection below fills in the restored one.
    currentIndex = -1;
    selectedIndices.clear();
    hasSelection = false;
    cachedSelectionPivotValid = false;
    clearInteractionState();
    lastImage = objects.empty() ? QImage() : objects.back().image;
    sceneGeometryDirty = true;
    // Without a ready device only the dirty flags are left set, and no GPU work is attempted.
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }

    // For an empty scene both bounds are -1, so the result is -1 whatever the snapshot says.
    const int current = std::clamp(snapshot.currentIndex, -1, int(objects.size()) - 1);
    setSelection(snapshot.selection, current);
    if (current < 0 && selectionChangedCallback)
        selectionChangedCallback(false);
    notifySceneChanged();
    notifyTransformState(true);
    updateRenderTimer();
    refreshTuioReceivers();
    requestRender();
    restoringUndoState = false;
}
