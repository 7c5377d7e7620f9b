// Create Guide Image: a new guide tab sized to the selected shape's unrolled surface at a
// confirmed projector resolution, painted onto the shape as its first texture layer.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"
#include "scene/core/SceneShapeSettings.h"
#include "view3d/GuideImageResolutionDialog.h"

#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Scene = D3D11SceneWidget;

// None means that no known shape is selected and ends the command. The kind also decides whether
// the resolution is written back to the shape and whether the guide is marked as a floor.
enum class ShapeKind { None, Plane, Cylinder, Horseshoe, Box, LShape, Sphere, CirclePlane, Mesh, Curve };

// What the new guide needs to know about the shape. The resolution defaults stay in force for
// kinds that store none of their own; the dialog then starts from 1920 x 1200.
struct GuideShape {
    ShapeKind kind = ShapeKind::None;
    QString label;
    double widthMm = 1.0;
    double heightMm = 1.0;
    int resolutionWidth = 1920;
    int resolutionHeight = 1200;
};

// Times a radius this is an arc length. 0 to 90 degrees gives about 1.571, and so does 90 to 0,
// because the sign is dropped.
double radiansOfSpan(float startDeg, float endDeg)
{
    return std::fabs(double(endDeg) - double(startDeg)) * std::numbers::pi / 180.0;
}

// The first kind that holds for the current object, in this order.
GuideShape shapeOfCurrentObject(const Scene &scene)
{
    GuideShape s;
    // Leaves the resolution alone, so a branch that has one must assign it after this call.
    const auto set = [&s](ShapeKind kind, const char *label, double width, double height) {
        s.kind = kind;
        s.label = MainWindow::tr(label);
        s.widthMm = width;
        s.heightMm = height;
    };
    if (scene.isCurrentPlane()) {
        const Scene::PlaneSettings p = scene.currentPlaneSettings();
        set(ShapeKind::Plane, "Plane", p.widthMm, p.heightMm);
        s.resolutionWidth = p.resolutionWidth;
        s.resolutionHeight = p.resolutionHeight;
    } else if (scene.isCurrentCylinderWall()) {
        // The arc length, not the straight distance between the ends, is the width of the wall
        // laid flat.
        const Scene::CylinderWallSettings c = scene.currentCylinderWallSettings();
        set(ShapeKind::Cylinder, "Cylinder", c.arcLengthMm, c.heightMm);
        s.resolutionWidth = c.resolutionWidth;
        s.resolutionHeight = c.resolutionHeight;
    } else if (scene.isCurrentHorseshoe()) {
        const Scene::HorseshoeSettings h = scene.currentHorseshoeSettings();
        set(ShapeKind::Horseshoe, "Horseshoe", h.wallLengthMm, h.heightMm);
        s.resolutionWidth = h.resolutionWidth;
        s.resolutionHeight = h.resolutionHeight;
    } else if (scene.isCurrentBox()) {
        const Scene::BoxSettings b = scene.currentBoxSettings();
        set(ShapeKind::Box, "Box", b.width, b.height);
    } else if (scene.isCurrentLShape()) {
        const Scene::LShapeSettings l = scene.currentLShapeSettings();
        set(ShapeKind::LShape, "L Shape", l.wallLengthMm, l.heightMm);
    } else if (scene.isCurrentSphere()) {
        // Both sides are arcs at the full radius. A radius of 1000 mm with u from 0 to 180 and v
        // from 0 to 90 degrees gives 3142 x 1571 mm after rounding.
        const Scene::SphereSettings p = scene.currentSphereSettings();
        set(ShapeKind::Sphere, "Sphere", p.radiusMm * radiansOfSpan(p.uStartDeg, p.uEndDeg),
            p.radiusMm * radiansOfSpan(p.vStartDeg, p.vEndDeg));
    } else if (scene.isCurrentCirclePlane()) {
        // The square around the circle: a radius of 500 mm gives 1000 x 1000 mm.
        const Scene::CirclePlaneSettings c = scene.currentCirclePlaneSettings();
        set(ShapeKind::CirclePlane, "Circle Plane", 2.0 * c.radiusMm, 2.0 * c.radiusMm);
    } else if (scene.isCurrentMesh()) {
        // An imported mesh (also a dome) by its full extents as the document keeps them.
        const Scene::DocumentState document = scene.captureDocumentState();
        const int index = scene.currentObjectIndex();
        double width = 1.0, height = 1.0;
        // An index outside the captured list leaves the size at 1 x 1 mm.
        if (index >= 0 && index < int(document.objects.size())) {
            width = document.objects[size_t(index)].box_width;
            height = document.objects[size_t(index)].box_height;
        }
        set(ShapeKind::Mesh, "OBJ Mesh", width, height);
    } else if (scene.isCurrentCurve()) {
        const Scene::CurveSettings c = scene.currentCurveSettings();
        set(ShapeKind::Curve, "Curve", c.pathLengthMm, c.extrudeMm);
    }
    // Sizes become whole millimetres of at least 1, because they are later cast to int: 2500.4
    // gives 2500, 0.2 gives 1, and NaN or infinity gives 1.
    const auto wholeMm = [](double mm) { return std::isfinite(mm) ? std::max(1.0, std::round(mm)) : 1.0; };
    s.widthMm = wholeMm(s.widthMm);
    s.heightMm = wholeMm(s.heightMm);
    return s;
}

// The three surfaces that keep a projector layout remember the resolution with undo.
void storeResolutionOnShape(Scene &scene, ShapeKind kind, int objectIndex, int width, int height)
{
    // Each case reads the full settings and changes just the two resolution fields, so the shape's
    // other values are written back as they were.
    switch (kind) {
    case ShapeKind::Plane: {
        Scene::PlaneSettings p = scene.currentPlaneSettings();
        p.resolutionWidth = width;
        p.resolutionHeight = height;
        scene.setPlaneSettings(p, true, true, objectIndex);
        break;
    }
    case ShapeKind::Cylinder: {
        Scene::CylinderWallSettings c = scene.currentCylinderWallSettings();
        c.resolutionWidth = width;
        c.resolutionHeight = height;
        scene.setCylinderWallSettings(c, true, true, objectIndex);
        break;
    }
    case ShapeKind::Horseshoe: {
        // This setter takes no object index, so the object has to be current before its settings
        // are read and written.
        scene.setCurrentObjectIndex(objectIndex);
        Scene::HorseshoeSettings h = scene.currentHorseshoeSettings();
        h.resolutionWidth = width;
        h.resolutionHeight = height;
        scene.setHorseshoeSettings(h, true, true);
        break;
    }
    // For the other kinds the confirmed resolution goes into the guide alone.
    default:
        break;
    }
}

} // namespace

// Measures the shape, asks for the resolution, stores it on the shape, then adds the tab and hands
// its texture to the scene. If that last step fails, the new tab is removed again.
void MainWindow::generateGuideImageFromSelection()
{
    // Guarded because the scene may be destroyed while the dialog is open or the tab is added; it
    // is tested again after each.
    QPointer<Scene> scene = active3DView.sceneWidget;
    if (!scene || !scene->hasCurrentObject())
        return;
    const int objectIndex = scene->currentObjectIndex();
    const GuideShape shape = shapeOfCurrentObject(*scene);
    if (shape.kind == ShapeKind::None)
        return;

    QWidget *parent = activeThreeDViewTab ? static_cast<QWidget *>(activeThreeDViewTab) : this;
    // The message box at the end needs a parent too, and falls back to the main window if the
    // view's tab is gone by then.
    const QPointer<QWidget> parentGuard(parent);
    int width = shape.resolutionWidth, height = shape.resolutionHeight;
    // The two numbers go in as the suggestion and are used below as the confirmed resolution.
    // Cancelling returns before the shape or the tabs are changed.
    if (!askGuideImageResolution(parent, shape.label, width, height) || !scene)
        return;

    storeResolutionOnShape(*scene, shape.kind, objectIndex, width, height);
    // Selected again so that the name and the horizontal test below refer to the object that was
    // measured.
    scene->setCurrentObjectIndex(objectIndex);
    const QString name = scene->currentObjectName().trimmed();

    GuideSettings settings;
    // Already rounded by shapeOfCurrentObject, so the cast cuts off no fraction.
    settings.real_width = int(shape.widthMm);
    settings.real_height = int(shape.heightMm);
    settings.pixel_width = width;
    settings.pixel_height = height;
    // One projector covers the whole guide, so its resolution equals the guide's pixel size.
    settings.projector_count = 1;
    settings.projector_count_y = 1;
    settings.projector_width = width;
    settings.projector_height = height;
    settings.projector_floor = shape.kind == ShapeKind::Plane && scene->isCurrentPlaneHorizontal();
    settings.auto_col = true;
    // Off: the tab would derive the width from the shape's aspect and lose the confirmed
    // resolution.
    settings.fixed_ratio = false;
    // An object called "Stage" gives "Stage Guide"; an unnamed plane gives "Plane Guide".
    settings.explain = tr("%1 Guide").arg(name.isEmpty() ? shape.label : name);

    GuideTab *tab = addGuideTab(&settings, true, false, true);
    if (!tab)
        return;
    // Brought up to date before the texture is fetched below, as that texture goes onto the shape.
    tab->updatePreviewIfDirty();
    tab->scheduleViewportFit();
    // Read back from the tab because col and row were not set above, and the scene needs the
    // values the tab really uses.
    const GuideSettings shown = tab->settings();
    const QSharedPointer<SharedGuideTexture> texture = tab->sharedGuideTexture();
    const int id = guideSourceId(tab);
    if (scene) {
        scene->setCurrentObjectIndex(objectIndex);
        // The scene is asked only with a valid texture and id. A refusal falls through to the
        // failure path like a missing texture.
        if (texture && texture->isValid() && id >= 0
            && scene->setTextureFromGuide(texture, id, shown.col, shown.row)) {
            updateTextureSourcePanel();
            update3DObjectOptionRows(scene->hasCurrentObject());
            statusBar()->showMessage(
                tr("Created %1 guide image: %2 x %3").arg(shape.label).arg(width).arg(height), 3000);
            return;
        }
    }
    // Reached when the scene is gone, the texture or id is unusable, or the scene refuses. The
    // resolution stored on the shape stays.
    removeTemporaryGuideTab(id);
    QMessageBox box(QMessageBox::Warning, tr("Create Guide Image"),
                    tr("Failed to create the %1 guide image.").arg(shape.label), QMessageBox::Ok,
                    parentGuard ? parentGuard.data() : this);
    // Keeps Qt from reading the message as rich text if it happens to look like markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
