// Rebuilding the active 3D view from its stored record. The scene's document state carries
// no geometry or files, and its apply only touches objects that exist, record i on object
// i; so every stored object is created here first, in stored order, and exactly one record
// is appended for each object created. A stored object that cannot be made appends
// nothing, which keeps the later records and the looked-through object on their objects.
#include "app/MainWindow.h"

#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewObjectRestore.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/core/SceneShapeSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using ObjectRecord = D3D11SceneWidget::DocumentObjectState;
using Scene = D3D11SceneWidget;

// A stored size as whole millimetres: rounded half away from zero, then kept in range.
int roundedSize(double value, int minimum, int maximum)
{
    if (std::isnan(value))
        return minimum;
    return int(std::clamp(std::round(value), double(minimum), double(maximum)));
}

// A positive stored size in 1..100000 mm, else the kind's default.
int positiveSizeOr(double value, int fallback)
{
    return value > 0.0 ? roundedSize(value, 1, 100000) : fallback;
}

int linesOrDefault(int stored, int fallback, int minimum)
{
    return stored < 1 ? fallback : std::clamp(stored, minimum, 512);
}

// The fields every kind takes from its stored object; the add operation always gets the
// default name, the record the stored one when there is one.
ObjectRecord commonRecord(const Guide3DObjectSettings &stored, int sourceCode, const QString &defaultName)
{
    ObjectRecord r;
    r.sourceCode = sourceCode;
    const QString name = stored.name.trimmed();
    r.name = name.isEmpty() ? defaultName : name;
    r.show_dimensions = stored.show_dimensions;
    r.show_wireframe = stored.show_wireframe;
    r.translate_x = float(stored.translate_x);
    r.translate_y = float(stored.translate_y);
    r.translate_z = float(stored.translate_z);
    r.rotate_x = float(stored.rotate_x);
    r.rotate_y = float(stored.rotate_y);
    r.rotate_z = float(stored.rotate_z);
    r.scale_x = float(stored.scale_x);
    r.scale_y = float(stored.scale_y);
    r.scale_z = float(stored.scale_z);
    r.uniformScale = (r.scale_x + r.scale_y + r.scale_z) / 3.0f;
    r.throw_rate = float(stored.throw_rate);
    r.projection_opacity = float(std::clamp(stored.projection_opacity, 0.0, 1.0));
    r.lens_shift_x = float(stored.lens_shift_x);
    r.lens_shift_y = float(stored.lens_shift_y);
    r.projector_resolution_width = stored.projector_resolution_width;
    r.projector_resolution_height = stored.projector_resolution_height;
    return r;
}

// The name of an older guide plane: copies of the placeholder plane take the guide's name,
// any other name stays.
QString guidePlaneName(const QString &storedName, const QString &guideName)
{
    const QString trimmed = storedName.trimmed();
    QString stem = trimmed;
    const QString copySuffix = QStringLiteral(" Copy");
    while (stem.endsWith(copySuffix))
        stem = stem.left(stem.size() - copySuffix.size()).trimmed();
    if (stem == QLatin1String("Plane") || trimmed.isEmpty())
        return guideName;
    return trimmed;
}

// A plane record without a size of its own, showing a guide and no file: older files wrote
// the guide planes they showed guides on so, and meant a guide image of that guide.
bool isOlderGuidePlane(const Guide3DObjectSettings &stored)
{
    return stored.texture_guide_index >= 0 && stored.texture_file_path.trimmed().isEmpty()
           && !(stored.plane_width > 0.0) && !(stored.plane_height > 0.0);
}

QString cleanedPath(const QString &stored)
{
    return QDir::fromNativeSeparators(stored).trimmed();
}

// One view's objects, created in stored order.
class ObjectRestorer {
public:
    ObjectRestorer(MainWindow *window, Scene *scene, const Guide3DViewSettings &view, Scene::DocumentState *state)
        : window(window), scene(scene), view(view)
    {
        context.window = window;
        context.view = &view;
        context.state = state;
    }

    void restore(const Guide3DObjectSettings &stored, int storedIndex)
    {
        context.storedIndex = storedIndex;
        const int kind = stored.guide_index;
        if (kind >= 0) {
            guideImage(stored, kind, false);
            return;
        }
        switch (kind) {
        case PlaneKindCode:
            plane(stored);
            break;
        case CylinderWallKindCode:
            cylinderWall(stored);
            break;
        case HorseshoeKindCode:
        case LShapeKindCode:
            horseshoeOrLShape(stored, kind == LShapeKindCode);
            break;
        case DomeKindCode:
            dome(stored);
            break;
        case SphereKindCode:
        case CirclePlaneKindCode:
            sphereOrCirclePlane(stored, kind == CirclePlaneKindCode);
            break;
        case ProjectorKindCode:
        case CameraKindCode:
            projectorOrCamera(stored, kind == CameraKindCode);
            break;
        case PersonKindCode:
            person(stored);
            break;
        case BoxKindCode:
            box(stored);
            break;
        case DistanceMeasureKindCode:
            distanceMeasure(stored);
            break;
        case CommentKindCode:
            comment(stored);
            break;
        case ImagePlaneKindCode:
            imageObject(stored);
            break;
        case ObjMeshKindCode:
        case DxfKindCode:
            meshFile(stored, kind == DxfKindCode);
            break;
        case CurveKindCode:
            curve(stored);
            break;
        default:
            break; // not a kind: nothing is made
        }
    }

private:
    void surfaceDone(ObjectRecord &record, const Guide3DObjectSettings &stored)
    {
        restoreTextureSource(record, stored, context);
        restoreObjectOptions(record, stored, context);
    }

    // A guide image of the guide tab at `guidePosition`, or an older guide plane becoming one.
    bool guideImage(const Guide3DObjectSettings &stored, int guidePosition, bool fromPlane)
    {
        const RestoredGuide guide = restoredGuide(window, guidePosition);
        if (!guide.usable())
            return false;
        const GuideSettings settings = guide.tab->settings();
        const int width = positiveSizeOr(stored.plane_width, settings.real_width);
        const int height = positiveSizeOr(stored.plane_height, settings.real_height);
        const QString guideName = guideDisplayName(guide.tab, QStringLiteral("Guide"));
        scene->addGuideImage(guide.texture, guideName, width, height, guide.sourceId, 0.0f, fromPlane, settings.col,
                             settings.row);
        ObjectRecord r = commonRecord(stored, guide.sourceId, guideName);
        r.guideImage = guide.texture;
        r.guideULines = std::clamp(settings.col - 1, 0, 512);
        r.guideVLines = std::clamp(settings.row - 1, 0, 512);
        r.plane_width = float(width);
        r.plane_height = float(height);
        if (!fromPlane) {
            surfaceDone(r, stored);
            return true;
        }
        r.name = guidePlaneName(stored.name, guideName);
        restoreTextureUvFields(r, stored);
        restoreObjectOptions(r, stored, context);
        return true;
    }

    // A plane with its own size stays a plane whatever it shows: as a guide image it would
    // lose its size, its lines and its projector layout.
    void plane(const Guide3DObjectSettings &stored)
    {
        if (isOlderGuidePlane(stored) && guideImage(stored, stored.texture_guide_index, true))
            return;
        const int width = positiveSizeOr(stored.plane_width, 6000);
        const int height = positiveSizeOr(stored.plane_height, 3000);
        const QString name = QStringLiteral("Plane");
        scene->addImagePlane(defaultPlaneImage(), name, width, height, Scene::PlaneSourceCode, 0.0f, true, QString(),
                             0, 0);
        ObjectRecord r = commonRecord(stored, Scene::PlaneSourceCode, name);
        r.plane_width = float(width);
        r.plane_height = float(height);
        r.plane_corner_radius = float(std::clamp(stored.plane_corner_radius, 0.0, 100000.0));
        surfaceDone(r, stored);
    }

    void cylinderWall(const Guide3DObjectSettings &stored)
    {
        const double angle = std::clamp(stored.wall_cylinder_angle, 1.0, 360.0);
        const int height = positiveSizeOr(stored.wall_cylinder_height, 3000);
        const bool radiusStored = stored.wall_cylinder_radius > 0.0;
        // Without a radius the wall is 6000 mm long along its arc.
        const double radians = std::max(angle * std::numbers::pi / 180.0, 0.001);
        const double wanted = radiusStored ? stored.wall_cylinder_radius : 6000.0 / radians;
        const int radius = roundedSize(wanted, 1, std::numeric_limits<int>::max());
        const QString name = QStringLiteral("Cylinder");
        scene->addCylinderWall(name, radius, height, float(angle), Scene::CylinderWallSourceCode);
        ObjectRecord r = commonRecord(stored, Scene::CylinderWallSourceCode, name);
        r.wall_cylinder_height = float(height);
        r.wall_cylinder_angle = float(angle);
        r.wall_cylinder_radius = float(radius);
        r.wall_cylinder_u_lines = std::clamp(stored.wall_cylinder_u_lines, 0, 512);
        r.wall_cylinder_v_lines = stored.wall_cylinder_v_lines < 1 ? 72 : std::min(stored.wall_cylinder_v_lines, 512);
        r.wall_cylinder_wall =
            stored.wall_cylinder_wall || (!stored.wall_cylinder_top && !stored.wall_cylinder_floor);
        r.wall_cylinder_top = stored.wall_cylinder_top;
        r.wall_cylinder_floor = stored.wall_cylinder_floor;
        r.wall_cylinder_arc_length_lock = stored.wall_cylinder_arc_length_lock;
        if (!radiusStored)
            r.translate_z += float(radius) / 1000.0f;
        surfaceDone(r, stored);
    }

    void horseshoeOrLShape(const Guide3DObjectSettings &stored, bool lShape)
    {
        const int width = positiveSizeOr(stored.box_width, lShape ? 4000 : 6000);
        const int height = positiveSizeOr(stored.box_height, 3000);
        const int depth = positiveSizeOr(stored.box_depth, 4000);
        const int corner = roundedSize(stored.wall_cylinder_radius, 0, 100000);
        const int uLines = std::clamp(stored.horseshoe_u_lines, 0, 512);
        const int vLines = std::clamp(stored.horseshoe_v_lines, 0, 512);
        const int roundLines = std::clamp(stored.horseshoe_round_u_lines, 0, 512);
        const QString name = lShape ? defaultLShapeName() : QStringLiteral("Horseshoe");
        const int code = lShape ? Scene::LShapeSourceCode : Scene::HorseshoeSourceCode;
        if (lShape)
            scene->addLShape(name, width, height, depth, corner, code, 0.0f, uLines, vLines, roundLines);
        else
            scene->addHorseshoe(name, width, height, depth, corner, code, 0.0f, uLines, vLines, roundLines);
        ObjectRecord r = commonRecord(stored, code, name);
        r.box_width = float(width);
        r.box_height = float(height);
        r.box_depth = float(depth);
        r.wall_cylinder_radius = float(corner);
        if (lShape) {
            r.lShapePreset = true;
            r.lShapeULines = uLines;
            r.lShapeVLines = vLines;
            r.lShapeRoundLines = roundLines;
        } else {
            r.horseshoePreset = true;
            r.horseshoe_rotation_x = float(stored.horseshoe_rotation_x);
            r.horseshoe_rotation_y = float(stored.horseshoe_rotation_y);
            r.horseshoe_rotation_z = float(stored.horseshoe_rotation_z);
            r.horseshoe_u_lines = uLines;
            r.horseshoe_v_lines = vLines;
            r.horseshoe_round_u_lines = roundLines;
            r.horseshoe_wall = stored.horseshoe_wall || !stored.horseshoe_floor;
            r.horseshoe_floor = stored.horseshoe_floor;
        }
        surfaceDone(r, stored);
    }

    void dome(const Guide3DObjectSettings &stored)
    {
        int radius = 2000;
        if (stored.wall_cylinder_radius > 0.0)
            radius = roundedSize(stored.wall_cylinder_radius, 1, 100000);
        else if (stored.box_width > 0.0)
            radius = roundedSize(stored.box_width / 2.0, 1, 100000);
        const int height = positiveSizeOr(stored.box_height, 2000);
        const int segments = linesOrDefault(stored.box_u_lines, 48, 3);
        const int rings = linesOrDefault(stored.box_v_lines, 16, 2);
        const QString name = defaultDomeName();
        scene->addDome(name, radius, height, Scene::DomeSourceCode, 0.0f, segments, rings);
        ObjectRecord r = commonRecord(stored, Scene::DomeSourceCode, name);
        r.box_width = r.box_depth = float(2 * radius);
        r.box_height = float(height);
        r.domePreset = true;
        r.wall_cylinder_radius = float(radius);
        r.domeSegments = segments;
        r.domeRings = rings;
        surfaceDone(r, stored);
    }

    void sphereOrCirclePlane(const Guide3DObjectSettings &stored, bool circlePlane)
    {
        int radius = 2000;
        if (stored.box_width >= 0.0)
            radius = roundedSize(stored.box_width / 2.0, 0, 100000);
        else if (stored.wall_cylinder_radius >= 0.0)
            radius = roundedSize(stored.wall_cylinder_radius, 0, 100000);
        const int segments = linesOrDefault(stored.box_u_lines, 48, 3);
        if (!circlePlane) {
            const int height = stored.box_height >= 0.0 ? roundedSize(stored.box_height, 0, 100000) : 4000;
            const int rings = linesOrDefault(stored.box_v_lines, 32, 2);
            const QString name = defaultSphereName();
            scene->addSphere(name, radius, height, Scene::SphereSourceCode, 0.0f, segments, rings, 0.0f, 360.0f, 0.0f,
                             180.0f);
            ObjectRecord r = commonRecord(stored, Scene::SphereSourceCode, name);
            r.box_width = r.box_depth = float(2 * radius);
            r.box_height = float(height);
            r.spherePreset = true;
            r.wall_cylinder_radius = float(radius);
            r.sphereSegments = segments;
            r.sphereRings = rings;
            r.sphere_u_start = float(stored.sphere_u_start);
            r.sphere_u_end = float(stored.sphere_u_end);
            r.sphere_v_start = float(stored.sphere_v_start);
            r.sphere_v_end = float(stored.sphere_v_end);
            surfaceDone(r, stored);
            return;
        }
        const int rings = stored.box_v_lines < 1 ? 32 : std::min(stored.box_v_lines, 512);
        const int mode = std::clamp(stored.circle_plane_mode, 0, 1);
        const int hole = roundedSize(stored.circle_plane_hole_radius, 0, 100000);
        const double angle = std::clamp(stored.circle_plane_angle, 1.0, 360.0);
        const QString name = defaultCirclePlaneName();
        scene->addCirclePlane(name, radius, Scene::CirclePlaneSourceCode, 0.0f, segments, rings, mode, hole,
                              float(angle));
        ObjectRecord r = commonRecord(stored, Scene::CirclePlaneSourceCode, name);
        r.box_width = r.box_height = float(2 * radius);
        r.box_depth = 1.0f;
        r.circlePlanePreset = true;
        r.wall_cylinder_radius = float(radius);
        r.circlePlaneRadius = float(radius) / 1000.0f;
        r.circlePlaneHoleRadius = float(std::max(0, std::min(hole, radius - 1))) / 1000.0f;
        r.circlePlaneSegments = segments;
        r.circlePlaneRings = rings;
        r.circle_plane_mode = mode;
        r.circle_plane_angle = float(angle);
        r.circle_plane_polar_u_flipped = stored.circle_plane_polar_u_flipped;
        r.circle_plane_polar_v_flipped = stored.circle_plane_polar_v_flipped;
        surfaceDone(r, stored);
    }

    void projectorOrCamera(const Guide3DObjectSettings &stored, bool camera)
    {
        const QString name = camera ? defaultCameraName() : defaultProjectorName();
        const int code = camera ? Scene::CameraSourceCode : Scene::ProjectorSourceCode;
        if (camera)
            scene->addCamera(name, 300, 260, code);
        else
            scene->addProjector(name, 520, 260, code);
        ObjectRecord r = commonRecord(stored, code, name);
        r.show_projector_frustum = stored.show_projector_frustum || view.show_projector_frustum;
        r.projection_visible = stored.projection_visible;
        if (camera)
            r.texture_visible = false;
        restoreProjectionSource(r, stored, context);
        restoreObjectOptions(r, stored, context);
    }

    void person(const Guide3DObjectSettings &stored)
    {
        const int height = positiveSizeOr(stored.people_height, 1700);
        const QString name = personObjectName(height);
        scene->addPerson(name, personWidthForHeight(height), height, Scene::PersonSourceCode);
        ObjectRecord r = commonRecord(stored, Scene::PersonSourceCode, name);
        r.people_height = float(height);
        restoreObjectOptions(r, stored, context);
    }

    void box(const Guide3DObjectSettings &stored)
    {
        const int width = roundedSize(stored.box_width, 1, 100000);
        const int height = roundedSize(stored.box_height, 1, 100000);
        const int depth = roundedSize(stored.box_depth, 1, 100000);
        const QString name = defaultBoxName();
        scene->addBox(name, width, height, depth, Scene::BoxSourceCode);
        ObjectRecord r = commonRecord(stored, Scene::BoxSourceCode, name);
        r.box_width = float(width);
        r.box_height = float(height);
        r.box_depth = float(depth);
        r.box_corner_radius = float(std::clamp(stored.box_corner_radius, 0.0, 100000.0));
        r.box_u_lines = std::clamp(stored.box_u_lines, 0, 512);
        r.box_v_lines = std::clamp(stored.box_v_lines, 0, 512);
        r.box_round_lines = std::clamp(stored.box_round_lines, 0, 512);
        r.box_wall = stored.box_wall || (!stored.box_top && !stored.box_floor);
        r.box_top = stored.box_top;
        r.box_floor = stored.box_floor;
        surfaceDone(r, stored);
    }

    void distanceMeasure(const Guide3DObjectSettings &stored)
    {
        const int length = positiveSizeOr(stored.box_width, 1000);
        const QString name = defaultDistanceMeasureName();
        scene->addDistanceMeasure(name, length, Scene::DistanceMeasureSourceCode);
        ObjectRecord r = commonRecord(stored, Scene::DistanceMeasureSourceCode, name);
        r.box_width = float(length);
        r.box_height = r.box_depth = 1.0f;
        r.show_wireframe = false;
        if (stored.hasDistancePoints) {
            r.hasDistancePoints = true;
            r.distance_start_x = float(stored.distance_start_x);
            r.distance_start_y = float(stored.distance_start_y);
            r.distance_start_z = float(stored.distance_start_z);
            r.distance_end_x = float(stored.distance_end_x);
            r.distance_end_y = float(stored.distance_end_y);
            r.distance_end_z = float(stored.distance_end_z);
        }
        restoreObjectOptions(r, stored, context);
    }

    void comment(const Guide3DObjectSettings &stored)
    {
        const QString trimmedText = stored.annotation_text.trimmed();
        const QString text = trimmedText.isEmpty() ? QStringLiteral("Comment") : trimmedText;
        const QString name = defaultCommentName();
        scene->addAnnotationComment(name, text, Scene::CommentSourceCode);
        ObjectRecord r = commonRecord(stored, Scene::CommentSourceCode, name);
        r.show_dimensions = false;
        r.show_wireframe = false;
        r.projection_opacity = ObjectRecord().projection_opacity;
        r.annotation_text = text;
        r.hasAnnotationLabelOffset = stored.hasAnnotationLabelOffset;
        r.annotation_label_offset_x = float(stored.annotation_label_offset_x);
        r.annotation_label_offset_y = float(stored.annotation_label_offset_y);
        r.annotation_label_offset_z = float(stored.annotation_label_offset_z);
        r.annotation_circle_scale = float(std::clamp(stored.annotation_circle_scale, 0.25, 8.0));
        const double labelScale = std::clamp(stored.annotation_label_scale, 0.25, 8.0);
        r.annotation_label_scale = float(labelScale);
        const auto axisScale = [labelScale](double value) {
            return float(std::clamp(value > 0.0 ? value : labelScale, 0.25, 8.0));
        };
        r.annotation_label_scale_x = axisScale(stored.annotation_label_scale_x);
        r.annotation_label_scale_y = axisScale(stored.annotation_label_scale_y);
        r.annotation_label_font_scale = float(std::clamp(stored.annotation_label_font_scale, 0.25, 100.0));
        restoreObjectOptions(r, stored, context);
    }

    void imageObject(const Guide3DObjectSettings &stored)
    {
        if (stored.obj_path.isEmpty())
            return;
        const QString absolute = QFileInfo(cleanedPath(stored.obj_path)).absoluteFilePath();
        const QImage image = readImageFile(absolute);
        const int width = std::max(1, positiveSizeOr(stored.plane_width, image.isNull() ? 1000 : image.width()));
        const int height = std::max(1, positiveSizeOr(stored.plane_height, image.isNull() ? 1000 : image.height()));
        const QString name = imageObjectName(absolute);
        if (!image.isNull()) {
            scene->addImagePlane(image, name, width, height, Scene::ImageFileSourceCode, 0.0f, false, absolute, 0, 0);
        } else {
            qWarning().noquote() << "Failed to restore 3D image" << stored.obj_path;
            if (!scene->addImageObject(absolute, name, width, height, Scene::ImageFileSourceCode, false))
                return;
        }
        ObjectRecord r = commonRecord(stored, Scene::ImageFileSourceCode, name);
        r.obj_path = stored.obj_path;
        r.texture_visible = stored.texture_visible;
        r.plane_width = float(width);
        r.plane_height = float(height);
        surfaceDone(r, stored);
    }

    void meshFile(const Guide3DObjectSettings &stored, bool dxf)
    {
        if (stored.obj_path.isEmpty())
            return;
        const QString path = cleanedPath(stored.obj_path);
        const QString name = dxf ? dxfObjectName(path) : objObjectName(path);
        const int code = dxf ? Scene::DxfSourceCode : Scene::ObjMeshSourceCode;
        QString error;
        const bool imported =
            dxf ? scene->importDxfFile(path, name, code, &error) : scene->importObjFile(path, name, code, &error);
        if (!imported) {
            qWarning().noquote() << (dxf ? "Failed to restore DXF mesh" : "Failed to restore OBJ mesh") << path
                                 << error;
            // The object keeps its file, so the view still names it when saved again.
            const bool placeholder =
                dxf ? scene->addMissingDxfObject(path, name, code) : scene->addMissingObjObject(path, name, code);
            if (!placeholder)
                return;
        }
        ObjectRecord r = commonRecord(stored, code, name);
        r.obj_path = stored.obj_path;
        if (!dxf) {
            r.obj_source_center_x = float(stored.obj_source_center_x);
            r.obj_source_center_y = float(stored.obj_source_center_y);
            r.obj_source_center_z = float(stored.obj_source_center_z);
            r.obj_source_center_valid = stored.obj_source_center_valid;
        }
        r.dxf_line_thickness = float(std::clamp(stored.dxf_line_thickness, 0.0, 10000.0));
        r.dxf_extrude = float(std::clamp(stored.dxf_extrude, 0.0, 100000.0));
        surfaceDone(r, stored);
    }

    void curve(const Guide3DObjectSettings &stored)
    {
        const QString name = defaultCurveName();
        scene->addBezierCurve(name, Scene::CurveSourceCode);
        ObjectRecord r = commonRecord(stored, Scene::CurveSourceCode, name);
        r.show_dimensions = false;
        r.curve_extrude = float(std::clamp(stored.curve_extrude, 0.0, 100000.0));
        r.curve_closed = stored.curve_closed;
        r.curve_top = stored.curve_top;
        r.curve_floor = stored.curve_floor;
        r.curve_points.reserve(size_t(stored.curve_points.size()));
        for (const CurveMaskPoint &p : stored.curve_points)
            r.curve_points.push_back({float(p.anchor.x()), float(p.anchor.y()), float(p.inHandle.x()),
                                      float(p.inHandle.y()), float(p.outHandle.x()), float(p.outHandle.y()),
                                      p.handles_broken, p.handles_linear});
        surfaceDone(r, stored);
    }

    MainWindow *window;
    Scene *scene;
    const Guide3DViewSettings &view;
    ThreeDViewRestoreContext context;
};

void setProjectorArrayProperties(QObject *page, const Guide3DViewSettings &s)
{
    page->setProperty("projectorArrayResolutionWidth", s.resolution_width);
    page->setProperty("projectorArrayResolutionHeight", s.resolution_height);
    page->setProperty("projectorArrayVerticalProjection", s.vertical_projection);
    page->setProperty("projectorArrayFloorProjection", s.floor_projection);
    page->setProperty("projectorArrayCircle", s.circle);
    page->setProperty("projectorArrayCircleRadius", s.circle_radius);
    page->setProperty("projectorArrayCircleRotation", s.circle_rotation);
    page->setProperty("projectorArrayReferenceX", s.reference_x);
    page->setProperty("projectorArrayReferenceY", s.reference_y);
    page->setProperty("projectorArrayThrowRatio", s.throw_ratio);
    page->setProperty("projectorArrayColumns", s.columns);
    page->setProperty("projectorArrayRows", s.rows);
    page->setProperty("projectorArrayLensShiftX", s.lens_shift_x);
    page->setProperty("projectorArrayLensShiftY", s.lens_shift_y);
    page->setProperty("projectorArrayHorizontalSpacing", s.horizontal_spacing);
    page->setProperty("projectorArrayVerticalSpacing", s.vertical_spacing);
    page->setProperty("projectorArrayHeight", s.height);
    page->setProperty("documentExportSkipped", s.document_export_skipped);
}

void setQuietly(QCheckBox *check, bool checked)
{
    if (!check)
        return;
    const QSignalBlocker blocker(check);
    check->setChecked(checked);
}

void setQuietly(QLineEdit *edit, const QString &text)
{
    if (!edit)
        return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

// The entry whose data is the value, else the first.
void selectDataQuietly(QComboBox *combo, int value)
{
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(std::max(combo->findData(value), 0));
}

QString addressOrLoopback(const QString &address)
{
    const QString trimmed = address.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("127.0.0.1") : trimmed;
}

Scene::DocumentState viewDocumentState(const Guide3DViewSettings &s)
{
    Scene::DocumentState state;
    state.show_objects = true; // a stored view always shows its objects
    state.grid_visible = s.grid_visible;
    state.snap = s.snap;
    state.show_projector_frustum = s.show_projector_frustum;
    state.transform_mode = s.transform_mode == 0 ? Scene::Translate : s.transform_mode == 1 ? Scene::Rotate : Scene::Scale;
    state.transform_space = s.transform_space == 1 ? 1 : 0;
    state.currentObject = -1;
    state.viewThroughObject = -1;
    state.camera.viewMode = std::clamp(s.view_mode, 0, 3);
    state.camera.rotationX = float(s.view_rotation_x);
    state.camera.rotationY = float(s.view_rotation_y);
    state.camera.focusDistance = float(s.focus_distance);
    state.camera.targetX = float(s.target_x);
    state.camera.targetY = float(s.target_y);
    state.camera.targetZ = float(s.target_z);
    return state;
}

} // namespace

void MainWindow::apply3DViewSettings(const Guide3DViewSettings &settings)
{
    Scene *scene = active3DView.sceneWidget;
    if (!settings.valid || !scene || !mainTabs)
        return;
    const QString title = settings.title.trimmed();
    ThreeDViewTab *page = activeThreeDViewTab;

    if (page) {
        setProjectorArrayProperties(page, settings);
        setQuietly(page->findChild<QCheckBox *>(QStringLiteral("documentExportSkippedCheck")),
                   settings.document_export_skipped);
    }

    setQuietly(active3DView.panel.titleEdit, title);
    scene->setTitle(title);
    if (page && mainTabs->indexOf(page) >= 0)
        updateTabTitle(page, title);

    const ThreeDViewSelectedObjectWidgets &selected = active3DView.selected;
    setQuietly(selected.viewMeshServerAddressEdit, addressOrLoopback(settings.tarvolent_view_mesh_server_ip));
    setQuietly(selected.viewMeshPlayerAddressEdit, addressOrLoopback(settings.tarvolent_view_mesh_player_ip));
    if (QSpinBox *warp = selected.viewMeshWarpSpin) {
        const QSignalBlocker blocker(warp);
        warp->setValue(std::clamp(settings.tarvolent_view_mesh_warp, 1, 8));
    }

    // While a project opens, its views stay suspended until all of them are built.
    scene->setRenderingSuspended(projectLoading);
    scene->setBatchUpdate(true);
    scene->clearScene();

    Scene::DocumentState state = viewDocumentState(settings);
    ObjectRestorer restorer(this, scene, settings, &state);
    for (int i = 0; i < settings.objects.size(); ++i)
        restorer.restore(settings.objects.at(i), i);

    scene->setBatchUpdate(false);
    state.currentObject = -1;
    state.selection.clear();
    scene->applyDocumentState(state);

    active3DView.transformMode = scene->isTransformEnabled() ? std::clamp(settings.transform_mode, 0, 2) : -1;
    active3DView.transformSpace = std::clamp(settings.transform_space, 0, 1);
    const ThreeDViewPanelWidgets &panel = active3DView.panel;
    selectDataQuietly(panel.cameraViewModeCombo, std::clamp(settings.view_mode, 0, 3));
    setQuietly(panel.showGridCheck, settings.grid_visible);
    setQuietly(panel.snapToObjectsCheck, settings.snap);
    setQuietly(panel.showProjectionFrustumCheck, false);
    setQuietly(panel.showWireframeCheck, scene->currentObjectShowsWireframe());
    selectDataQuietly(selected.transformSpaceCombo, active3DView.transformSpace);

    if (page) {
        ThreeDViewTabState *tabState = page->state();
        tabState->savedCameraViews = settings.camera_views;
        tabState->viewCalibrationSettings = settings.projector_calibration_settings;
        updateSavedCameraViewList(settings.camera_views.isEmpty() ? -1 : 0);
    }

    syncTransformModeButtons();
    if (!projectLoading) {
        updateTextureSourcePanel();
        update3DObjectOptionRows(scene->hasCurrentObject());
    }
    hasPendingThreeDViewSettings = false;
}
