// What the user types into the Selected Object group becomes an edit of the active view's
// scene. The panel always sends every field; the scene turns the record into a change
// relative to the current object, so a selection moves as a group and optics the user
// left alone keep each object's own value.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/PanelBuilders.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneShapeSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kPi = 3.14159265358979323846;

// Counts and pixel sizes: rounded half away from zero, then clamped.
int roundedCount(const QDoubleSpinBox *box, int minimum, int maximum)
{
    // std::lround returns long, so the clamp is done in long and only the limited result is
    // narrowed to int. With limits 0 and 512, a field at 2.5 gives 3 and one at 600 gives 512.
    return int(std::clamp<long>(std::lround(box->value()), minimum, maximum));
}

// The fields show fewer decimals than the scene keeps (whole degrees, millimetres, a
// hundredth of throw ratio): a field that still shows the scene's value as the refresher put it
// keeps that exact value, so typing into one field does not round a calibrated pose.
bool typed(const QDoubleSpinBox *box, double shown)
{
    // Rebuilds the number the field would hold for the scene's value by the same route the spin
    // box takes: printed with its decimals, parsed back, then limited to its range. A scene value
    // of 1.23456 in a field with three decimals becomes 1.235, so a box at 1.235 counts as
    // untouched. Without the clamp, a scene value outside the field's range would look like an
    // edit on each pass.
    const double asShown =
        std::clamp(QString::number(shown, 'f', box->decimals()).toDouble(), box->minimum(), box->maximum());
    // Exact comparison of doubles works here because both sides went through the same decimal
    // rounding. Comparing with the raw scene value instead would report nearly every field as
    // edited.
    return box->value() != asShown;
}

// Two units meet here: shown is in the field's unit, kept in the scene's, and toScene multiplies
// from the first to the second. Passing kept as shown is right only where both units agree.
// Retyping the number already on display counts as no edit, so the hidden decimals survive.
float typedOrKept(const QDoubleSpinBox *box, double shown, float kept, double toScene = 1.0)
{
    return typed(box, shown) ? float(box->value() * toScene) : kept;
}

// A shape length: the field in metres, the scene in millimetres.
float typedOrKeptMm(const QDoubleSpinBox *box, float keptMm)
{
    // With three decimals, a kept length of 1234.56 mm shows as 1.235; left alone it returns
    // 1234.56, not 1235. Typing 1.5 returns 1500.
    return typedOrKept(box, double(keptMm) / 1000.0, keptMm, 1000.0);
}

float typedOrKeptValue(const QDoubleSpinBox *box, float kept)
{
    return typedOrKept(box, kept, kept);
}

// Check boxes are optional in the panel, unlike the number fields that allPresent demands; a
// missing one yields the fallback instead of a null dereference.
bool checkedOr(const QCheckBox *box, bool fallback)
{
    return box ? box->isChecked() : fallback;
}

// Folds the null tests over the whole argument list. Callers run it before reading any field,
// because typed() and roundedCount() dereference their box without a check.
template <typename... Boxes> bool allPresent(const Boxes *...boxes)
{
    return ((boxes != nullptr) && ...);
}

void showNameQuietly(QLineEdit *edit, const QString &name)
{
    // Blocks the edit's signals until the function returns, so writing the name back does not set
    // off whatever listens for text changes.
    const QSignalBlocker blocker(edit);
    edit->setText(name);
    edit->setModified(false);
}

// With the lock on, the arc length stays: a radius being edited gives a new angle, anything
// else a new radius. The recomputed field flashes when what it shows changes; an edit is
// applied twice (at once and when editing finishes), and the second pass, which only meets
// the rounding of the field, must not flash again.
void keepArcLength(const ThreeDViewSelectedObjectWidgets &s)
{
    // The caller has already checked these three for null. The result is left in the fields
    // themselves, which the caller reads afterwards.
    QDoubleSpinBox *radius = s.cylinderRadiusSpin;
    QDoubleSpinBox *angle = s.cylinderRoundDegreeSpin;
    QDoubleSpinBox *arc = s.cylinderArcLengthSpin;
    // All lengths in this function are in metres, as the fields show them. The lower limit of 1 mm
    // keeps the derived radius or angle above zero when the arc field is empty or at 0.
    const double arcLength = std::max(arc->value(), 0.001);
    if (holdsFocus(radius)) {
        // Angle in radians is arc over radius, turned into degrees. An arc of 6.283 m at a radius
        // of 4 m gives about 90 degrees. The inner limit prevents division by a zero radius, the
        // outer one holds the result between 1 and 360 degrees.
        const double degrees =
            std::clamp(arcLength / std::max(radius->value(), 0.001) * 180.0 / kPi, 1.0, 360.0);
        const double old = angle->value();
        setSpinBoxValueQuietly(angle, degrees);
        // Reads the angle back from the field instead of using degrees, since the field rounds to
        // its own decimals. Only a change that is visible there counts.
        if (std::fabs(angle->value() - old) > 0.0001)
            flashAdjustedField(angle);
        return;
    }
    // The same relation solved for the radius: an arc of 6.283 m over 180 degrees gives about 2 m.
    // The tiny lower limit stands in for a zero angle.
    const double newRadius = arcLength / std::max(angle->value() * kPi / 180.0, 0.000001);
    const double old = radius->value();
    setSpinBoxValueQuietly(radius, newRadius);
    // The focus test limits the flash to edits of the angle or the arc. When some other field
    // triggers the pass, the radius is still brought into line, but silently.
    if (std::fabs(radius->value() - old) > 0.0001 && (holdsFocus(angle) || holdsFocus(arc)))
        flashAdjustedField(radius);
}

// The first matching kind decides which fields are read, so the order of the tests matters. Each
// branch fills a whole settings record and hands it over in one call. If a number field that the
// branch needs is missing, nothing of the shape is sent, though the caller has already applied the
// transform by then.
void applyShapeSettings(D3D11SceneWidget *scene, const ThreeDViewSelectedObjectWidgets &s)
{
    // A plane that carries an image file does not enter this branch, so its size and line fields
    // are not applied as plane settings.
    if (scene->isCurrentPlane() && scene->currentImageFilePath().isEmpty()) {
        if (!allPresent(s.planeWidthSpin, s.planeHeightSpin, s.planeCornerRadiusSpin, s.planeRoundLinesSpin,
                        s.planeULinesSpin, s.planeVLinesSpin))
            return;
        D3D11SceneWidget::PlaneSettings plane;
        // The new record starts from its defaults; kept serves only to compare the fields with the
        // scene and to supply exact lengths. A member not assigned below therefore goes out with
        // its default, not with the scene's value.
        const D3D11SceneWidget::PlaneSettings kept = scene->currentPlaneSettings();
        plane.widthMm = typedOrKeptMm(s.planeWidthSpin, kept.widthMm);
        plane.heightMm = typedOrKeptMm(s.planeHeightSpin, kept.heightMm);
        plane.cornerRadiusMm = typedOrKeptMm(s.planeCornerRadiusSpin, kept.cornerRadiusMm);
        plane.roundLines = roundedCount(s.planeRoundLinesSpin, 0, 512);
        plane.uLines = roundedCount(s.planeULinesSpin, 0, 512);
        plane.vLines = roundedCount(s.planeVLinesSpin, 0, 512);
        scene->setPlaneSettings(plane, true, false, -1);
    } else if (scene->isCurrentPerson()) {
        if (!s.personHeightSpin)
            return;
        D3D11SceneWidget::PersonSettings person;
        person.heightMm = typedOrKeptMm(s.personHeightSpin, scene->currentPersonSettings().heightMm);
        scene->setPersonSettings(person);
    } else if (scene->isCurrentCylinderWall()) {
        if (!allPresent(s.cylinderHeightSpin, s.cylinderRadiusSpin, s.cylinderArcLengthSpin,
                        s.cylinderRoundDegreeSpin, s.cylinderULinesSpin, s.cylinderVLinesSpin))
            return;
        const bool locked = checkedOr(s.cylinderArcLengthLockCheck, false);
        // Must run before the record is filled: it rewrites the angle or the radius field, and the
        // lines below read both. Done later, the scene would receive an arc, a radius and an angle
        // that do not belong together.
        if (locked)
            keepArcLength(s);
        D3D11SceneWidget::CylinderWallSettings wall;
        const D3D11SceneWidget::CylinderWallSettings kept = scene->currentCylinderWallSettings();
        wall.heightMm = typedOrKeptMm(s.cylinderHeightSpin, kept.heightMm);
        wall.radiusMm = typedOrKeptMm(s.cylinderRadiusSpin, kept.radiusMm);
        wall.arcLengthMm = typedOrKeptMm(s.cylinderArcLengthSpin, kept.arcLengthMm);
        wall.arcLengthLock = locked;
        wall.angleDeg = typedOrKeptValue(s.cylinderRoundDegreeSpin, kept.angleDeg);
        wall.uLines = roundedCount(s.cylinderULinesSpin, 0, 512);
        // Unlike the other line counts of the wall, this one may not drop to 0; a field at 0 is
        // sent as 1.
        wall.vLines = roundedCount(s.cylinderVLinesSpin, 1, 512);
        // The fallback for a missing check box is the default of the fresh record, not the state
        // the object has now. The same holds for the two lines below.
        wall.wall = checkedOr(s.cylinderWallCheck, wall.wall);
        wall.top = checkedOr(s.cylinderTopCheck, wall.top);
        wall.floor = checkedOr(s.cylinderFloorCheck, wall.floor);
        scene->setCylinderWallSettings(wall, true, false, -1);
    } else if (scene->isCurrentBox()) {
        if (!allPresent(s.boxWidthSpin, s.boxHeightSpin, s.boxDepthSpin, s.boxCornerRadiusSpin, s.boxULinesSpin,
                        s.boxVLinesSpin, s.boxRoundLinesSpin))
            return;
        D3D11SceneWidget::BoxSettings box;
        const D3D11SceneWidget::BoxSettings kept = scene->currentBoxSettings();
        box.width = typedOrKeptMm(s.boxWidthSpin, kept.width);
        box.height = typedOrKeptMm(s.boxHeightSpin, kept.height);
        box.depth = typedOrKeptMm(s.boxDepthSpin, kept.depth);
        box.cornerRadius = typedOrKeptMm(s.boxCornerRadiusSpin, kept.cornerRadius);
        box.uLines = roundedCount(s.boxULinesSpin, 0, 512);
        box.vLines = roundedCount(s.boxVLinesSpin, 0, 512);
        box.roundLines = roundedCount(s.boxRoundLinesSpin, 0, 512);
        box.wall = checkedOr(s.boxWallCheck, box.wall);
        box.top = checkedOr(s.boxTopCheck, box.top);
        box.floor = checkedOr(s.boxFloorCheck, box.floor);
        scene->setBoxSettings(box);
    } else if (scene->isCurrentHorseshoe()) {
        if (!allPresent(s.horseshoeWidthSpin, s.horseshoeHeightSpin, s.horseshoeDepthSpin,
                        s.horseshoeCornerRadiusSpin, s.horseshoeRotationXSpin, s.horseshoeRotationYSpin,
                        s.horseshoeRotationZSpin, s.horseshoeULinesSpin, s.horseshoeVLinesSpin,
                        s.horseshoeRoundULinesSpin))
            return;
        D3D11SceneWidget::HorseshoeSettings horseshoe;
        const D3D11SceneWidget::HorseshoeSettings kept = scene->currentHorseshoeSettings();
        horseshoe.widthMm = typedOrKeptMm(s.horseshoeWidthSpin, kept.widthMm);
        horseshoe.heightMm = typedOrKeptMm(s.horseshoeHeightSpin, kept.heightMm);
        horseshoe.depthMm = typedOrKeptMm(s.horseshoeDepthSpin, kept.depthMm);
        horseshoe.cornerRadiusMm = typedOrKeptMm(s.horseshoeCornerRadiusSpin, kept.cornerRadiusMm);
        horseshoe.wallLengthMm = 0.0f;
        horseshoe.rotationXDeg = typedOrKeptValue(s.horseshoeRotationXSpin, kept.rotationXDeg);
        horseshoe.rotationYDeg = typedOrKeptValue(s.horseshoeRotationYSpin, kept.rotationYDeg);
        horseshoe.rotationZDeg = typedOrKeptValue(s.horseshoeRotationZSpin, kept.rotationZDeg);
        horseshoe.uLines = roundedCount(s.horseshoeULinesSpin, 0, 512);
        horseshoe.vLines = roundedCount(s.horseshoeVLinesSpin, 0, 512);
        horseshoe.roundULines = roundedCount(s.horseshoeRoundULinesSpin, 0, 512);
        horseshoe.wall = checkedOr(s.horseshoeWallCheck, horseshoe.wall);
        horseshoe.floor = checkedOr(s.horseshoeFloorCheck, horseshoe.floor);
        scene->setHorseshoeSettings(horseshoe, true, false);
    } else if (scene->isCurrentLShape()) {
        if (!allPresent(s.lShapeWidthSpin, s.lShapeHeightSpin, s.lShapeDepthSpin, s.lShapeCornerRadiusSpin,
                        s.lShapeULinesSpin, s.lShapeVLinesSpin, s.lShapeRoundLinesSpin))
            return;
        D3D11SceneWidget::LShapeSettings shape;
        const D3D11SceneWidget::LShapeSettings kept = scene->currentLShapeSettings();
        shape.widthMm = typedOrKeptMm(s.lShapeWidthSpin, kept.widthMm);
        shape.heightMm = typedOrKeptMm(s.lShapeHeightSpin, kept.heightMm);
        shape.depthMm = typedOrKeptMm(s.lShapeDepthSpin, kept.depthMm);
        shape.cornerRadiusMm = typedOrKeptMm(s.lShapeCornerRadiusSpin, kept.cornerRadiusMm);
        shape.wallLengthMm = 0.0f;
        shape.uLines = roundedCount(s.lShapeULinesSpin, 0, 512);
        shape.vLines = roundedCount(s.lShapeVLinesSpin, 0, 512);
        shape.roundLines = roundedCount(s.lShapeRoundLinesSpin, 0, 512);
        scene->setLShapeSettings(shape);
    } else if (scene->isCurrentDome()) {
        if (!allPresent(s.domeRadiusSpin, s.domeHeightSpin, s.domeULinesSpin, s.domeVLinesSpin))
            return;
        D3D11SceneWidget::DomeSettings dome;
        const D3D11SceneWidget::DomeSettings kept = scene->currentDomeSettings();
        dome.radiusMm = typedOrKeptMm(s.domeRadiusSpin, kept.radiusMm);
        dome.heightMm = typedOrKeptMm(s.domeHeightSpin, kept.heightMm);
        // Segment counts have higher lower limits than the plain line counts: entries below 3 here
        // and below 2 in the next line are raised to those values.
        dome.uSegments = roundedCount(s.domeULinesSpin, 3, 512);
        dome.vSegments = roundedCount(s.domeVLinesSpin, 2, 512);
        scene->setDomeSettings(dome);
    } else if (scene->isCurrentSphere()) {
        if (!allPresent(s.sphereRadiusSpin, s.sphereHeightSpin, s.sphereULinesSpin, s.sphereVLinesSpin,
                        s.sphereUStartSpin, s.sphereUEndSpin, s.sphereVStartSpin, s.sphereVEndSpin))
            return;
        D3D11SceneWidget::SphereSettings sphere;
        const D3D11SceneWidget::SphereSettings kept = scene->currentSphereSettings();
        sphere.radiusMm = typedOrKeptMm(s.sphereRadiusSpin, kept.radiusMm);
        sphere.heightMm = typedOrKeptMm(s.sphereHeightSpin, kept.heightMm);
        sphere.uSegments = roundedCount(s.sphereULinesSpin, 3, 512);
        sphere.vSegments = roundedCount(s.sphereVLinesSpin, 2, 512);
        // These angles stay in degrees in the scene's record, so they need no factor, in contrast
        // to the object rotations in applyObjectOptions().
        sphere.uStartDeg = typedOrKeptValue(s.sphereUStartSpin, kept.uStartDeg);
        sphere.uEndDeg = typedOrKeptValue(s.sphereUEndSpin, kept.uEndDeg);
        sphere.vStartDeg = typedOrKeptValue(s.sphereVStartSpin, kept.vStartDeg);
        sphere.vEndDeg = typedOrKeptValue(s.sphereVEndSpin, kept.vEndDeg);
        scene->setSphereSettings(sphere);
    } else if (scene->isCurrentCirclePlane()) {
        if (!allPresent(s.circlePlaneRadiusSpin, s.circlePlaneHoleRadiusSpin, s.circlePlaneULinesSpin,
                        s.circlePlaneVLinesSpin, s.circlePlaneRoundDegreeSpin))
            return;
        D3D11SceneWidget::CirclePlaneSettings circle;
        const D3D11SceneWidget::CirclePlaneSettings kept = scene->currentCirclePlaneSettings();
        circle.radiusMm = typedOrKeptMm(s.circlePlaneRadiusSpin, kept.radiusMm);
        circle.holeRadiusMm = typedOrKeptMm(s.circlePlaneHoleRadiusSpin, kept.holeRadiusMm);
        circle.segments = roundedCount(s.circlePlaneULinesSpin, 3, 512);
        circle.rings = roundedCount(s.circlePlaneVLinesSpin, 1, 512);
        // The mode comes from the data attached to the selected item, not from its position in the
        // list. An item without data reads as 0, and anything outside 0 to 1 is pulled to the
        // nearer limit. Without the combo box the record's default mode stays.
        if (const QComboBox *mode = s.circlePlaneModeCombo)
            circle.mode = std::clamp(mode->currentData().toInt(), 0, 1);
        circle.angleDeg = typedOrKeptValue(s.circlePlaneRoundDegreeSpin, kept.angleDeg);
        circle.polarUFlipped = checkedOr(s.circlePlaneUFlipCheck, circle.polarUFlipped);
        circle.polarVFlipped = checkedOr(s.circlePlaneVFlipCheck, circle.polarVFlipped);
        scene->setCirclePlaneSettings(circle);
    } else if (scene->isCurrentComment()) {
        // Sent directly as the field shows it, without a comparison with the scene's current
        // scale.
        if (s.commentFontScaleSpin)
            scene->setCommentFontScale(float(s.commentFontScaleSpin->value()));
    } else if (scene->isCurrentDxf()) {
        if (!allPresent(s.dxfLineThicknessSpin, s.dxfExtrudeSpin))
            return;
        D3D11SceneWidget::DxfSettings dxf;
        const D3D11SceneWidget::DxfSettings kept = scene->currentDxfSettings();
        // The line thickness has the same unit in the field and in the scene, whereas the
        // extrusion below is typed in metres. Using the millimetre helper here would make a typed
        // thickness a thousand times too large.
        dxf.lineThicknessMm = typedOrKeptValue(s.dxfLineThicknessSpin, kept.lineThicknessMm);
        dxf.extrudeMm = typedOrKeptMm(s.dxfExtrudeSpin, kept.extrudeMm);
        dxf.valid = true;
        scene->setDxfSettings(dxf);
    } else if (scene->isCurrentCurve()) {
        if (!s.curveExtrudeSpin)
            return;
        // Starts from the current settings instead of an empty record, so members that the panel
        // does not edit travel through unchanged.
        D3D11SceneWidget::CurveSettings curve = scene->currentCurveSettings();
        curve.extrudeMm = typedOrKeptMm(s.curveExtrudeSpin, curve.extrudeMm);
        // A missing check box switches the cap off here, even if the current settings had it on.
        curve.top = checkedOr(s.curveTopCheck, false);
        curve.floor = checkedOr(s.curveFloorCheck, false);
        scene->setCurveSettings(curve);
    }
}

} // namespace

void MainWindow::applyObjectOptions()
{
    // The flag is up while the panel is being filled from the scene. Applying fields at that
    // moment would send a mix of the new object's values and leftovers of the previous one.
    if (active3DView.updatingSelectedObjectPanel)
        return;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !scene->hasCurrentObject())
        return;
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    // All or nothing: with one of these fields missing, neither the transform nor the shape is
    // touched.
    if (!allPresent(s.positionXSpin, s.positionYSpin, s.positionZSpin, s.rotationXSpin, s.rotationYSpin,
                    s.rotationZSpin, s.scaleXSpin, s.scaleYSpin, s.scaleZSpin, s.throwRatioSpin, s.focalLengthSpin,
                    s.projectionOpacitySpin, s.lensShiftXSpin, s.lensShiftYSpin, s.outputWidthSpin,
                    s.outputHeightSpin, s.uvRotationSpin, s.objectOpacitySpin, s.wireframeThicknessSpin))
        return;

    // Works on a copy of the current state, so whatever is not assigned below goes back as it was.
    // The copy also supplies the exact values that untouched fields keep.
    D3D11SceneWidget::TransformState t = scene->transformState();
    auto length = [](const QDoubleSpinBox *box, float kept) { return typedOrKept(box, kept, kept); };
    // The comparison is made in displayed degrees, the result is in radians: typing 90 gives about
    // 1.5708, while an untouched field returns the stored radians without a round trip through
    // degrees.
    auto angle = [](const QDoubleSpinBox *box, float kept) {
        return typedOrKept(box, shownRotationDegrees(kept), kept, kDegreesToRadians);
    };
    t.positionX = length(s.positionXSpin, t.positionX);
    t.positionY = length(s.positionYSpin, t.positionY);
    t.positionZ = length(s.positionZSpin, t.positionZ);
    t.rotationX = angle(s.rotationXSpin, t.rotationX);
    t.rotationY = angle(s.rotationYSpin, t.rotationY);
    t.rotationZ = angle(s.rotationZSpin, t.rotationZ);
    t.scaleX = length(s.scaleXSpin, t.scaleX);
    t.scaleY = length(s.scaleYSpin, t.scaleY);
    t.scaleZ = length(s.scaleZSpin, t.scaleZ);
    // The single scale factor is derived as the mean of the three axes, so 1, 2 and 3 give 2. It
    // has to follow the three assignments above.
    t.scale = (t.scaleX + t.scaleY + t.scaleZ) / 3.0f;
    // Cameras are set up by their lens; the throw ratio field belongs to projectors. A focal
    // length left as shown keeps the exact throw ratio.
    if (!scene->areAllSelectedCameras())
        t.throwRatio = length(s.throwRatioSpin, t.throwRatio);
    else if (typed(s.focalLengthSpin, scene->currentCameraFocalLength()))
        t.throwRatio = throwRatioFromFocalLength(float(s.focalLengthSpin->value()));
    t.projectionOpacity = length(s.projectionOpacitySpin, t.projectionOpacity);
    t.lensShiftX = length(s.lensShiftXSpin, t.lensShiftX);
    t.lensShiftY = length(s.lensShiftYSpin, t.lensShiftY);
    // At least one pixel per side, so a resolution of zero cannot reach the scene from here.
    t.resolutionWidth = roundedCount(s.outputWidthSpin, 1, 16384);
    t.resolutionHeight = roundedCount(s.outputHeightSpin, 1, 16384);

    // These three go to every selected object: only an edited one is sent, so that an edit
    // of another field does not copy the current object's value onto the rest.
    const bool uvRotationTyped = typed(s.uvRotationSpin, scene->currentUvRotation());
    const bool opacityTyped = typed(s.objectOpacitySpin, scene->currentObjectOpacity());
    const bool thicknessTyped = typed(s.wireframeThicknessSpin, scene->selectionWireframeThickness());
    // Values and edit flags are all collected before the first setter runs. They describe the
    // panel as the user left it, even if applying the transform changes the fields or the scene's
    // values.
    const float uvRotation = float(s.uvRotationSpin->value());
    const float objectOpacity = float(s.objectOpacitySpin->value());
    const float wireframeThickness = float(s.wireframeThicknessSpin->value());
    scene->setTransformState(t);
    if (uvRotationTyped)
        scene->setUvRotation(uvRotation);
    if (opacityTyped)
        scene->setObjectOpacity(objectOpacity);
    if (thicknessTyped)
        scene->setWireframeThickness(wireframeThickness);

    // Shape settings go last, after the transform and the shared values, and read their fields
    // only at this point.
    applyShapeSettings(scene, s);
}

void MainWindow::applyDistanceLocators()
{
    if (active3DView.updatingSelectedObjectPanel)
        return;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !scene->isDistanceMeasureSelected())
        return;
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    if (!allPresent(s.locator1XSpin, s.locator1YSpin, s.locator1ZSpin, s.locator2XSpin, s.locator2YSpin,
                    s.locator2ZSpin))
        return;
    // Read both ends first: moving one end refreshes the panel.
    const float start[3] = {float(s.locator1XSpin->value()), float(s.locator1YSpin->value()),
                            float(s.locator1ZSpin->value())};
    const float end[3] = {float(s.locator2XSpin->value()), float(s.locator2YSpin->value()),
                          float(s.locator2ZSpin->value())};
    // Index 0 is the first locator, index 1 the second. Both are sent on each call, whichever end
    // was edited.
    scene->setDistanceMeasurePoint(0, start[0], start[1], start[2]);
    scene->setDistanceMeasurePoint(1, end[0], end[1], end[2]);
}

void MainWindow::applyProjectorFootprintOptions()
{
    if (active3DView.updatingSelectedObjectPanel)
        return;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !(scene->isCurrentProjector() || scene->isCurrentCamera()))
        return;
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    // Starting from the current settings keeps the stored brightness when the lumens field is
    // missing. Missing check boxes, by contrast, count as switched off.
    D3D11SceneWidget::ProjectorPixelFootprintSettings footprint = scene->currentProjectorPixelFootprintSettings();
    footprint.heatmapVisible = p.pixelSizeCheck && p.pixelSizeCheck->isChecked();
    footprint.brightnessMapVisible = p.brightnessCheck && p.brightnessCheck->isChecked();
    if (p.ansiLumensSpin)
        footprint.ansiLumens = float(p.ansiLumensSpin->value());
    footprint.gridVisible = true;
    // Labels have no switch of their own; they appear and vanish with the heatmap.
    footprint.labelsVisible = footprint.heatmapVisible;
    footprint.heatmapAutoRange = true;
    footprint.heatmapOpacity = 1.0f;
    footprint.sampleStepPixels = 40;
    footprint.metric = 0;
    // The panel is refreshed only when the setter returns true, which spares a refill after a call
    // that reports nothing.
    if (scene->setProjectorPixelFootprintSettings(footprint))
        updateSelectedObjectPanel();
}

void MainWindow::commitObjectName(QLineEdit *sender)
{
    // A field outside every 3D View names no tab, and the active one stays active.
    ThreeDViewTab *page = enclosingThreeDViewTab(sender);
    if (!page)
        return;
    // Must come before any use of active3DView, which from here on stands for the tab that holds
    // the field. A name typed in one tab and committed while another is active would otherwise
    // reach the wrong scene.
    activate3DViewTab(page);
    if (active3DView.updatingSelectedObjectPanel)
        return;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QLineEdit *edit = active3DView.panel.objectNameEdit;
    // Only the name field of the now active view may rename; another line edit inside the same tab
    // is ignored.
    if (!scene || !sender || sender != edit)
        return;
    const QString name = edit->text().trimmed();
    // An empty name, or one of spaces only, is not an edit: the field returns to the object's
    // present name and the scene is left alone.
    if (name.isEmpty()) {
        showNameQuietly(edit, scene->currentObjectName());
        return;
    }
    const QString before = scene->currentObjectName();
    scene->renameCurrentObject(name);
    // Reads the name back instead of assuming the request was taken literally, so the field shows
    // what the scene really holds. This also removes surrounding spaces from the display when the
    // name itself did not change.
    const QString after = scene->currentObjectName();
    showNameQuietly(edit, after);
    // List and panel are rebuilt only for a real change. Leaving the field without editing it
    // costs no refresh.
    if (after != before) {
        update3DObjectList();
        updateSelectedObjectPanel();
    }
}

void MainWindow::chooseDocumentTitleBackgroundColor()
{
    QWidget *page = activeThreeDViewTab;
    if (!page)
        return;
    // The colour lives as a dynamic property on the tab's widget, so each tab has its own. Before
    // the first choice the property is absent and the dialog opens with an invalid colour as its
    // start.
    const QVariant stored = page->property("documentTitleBackgroundColor");
    const QColor start = stored.isValid() ? stored.value<QColor>() : QColor();
    const QColor chosen = QColorDialog::getColor(start, this, tr("PPT / PDF Title Background"),
                                                 QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour; the stored one and the button then stay as
    // they are.
    if (!chosen.isValid())
        return;
    const QColor rgb = chosen.toRgb();
    page->setProperty("documentTitleBackgroundColor", rgb);
    if (QPushButton *button = active3DView.panel.documentTitleBackgroundButton)
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: 600; }").arg(rgb.name()));
}

QAction *MainWindow::addCameraViewModeAction(QMenu *menu, const QString &title, int mode)
{
    if (!menu)
        return nullptr;
    // A guarded pointer to the view that is active while the menu is being built. The action keeps
    // acting on that view even if another becomes active later, and the pointer turns null if the
    // widget is destroyed before the action is triggered.
    QPointer<D3D11SceneWidget> scene(active3DView.sceneWidget);
    QAction *action = menu->addAction(title);
    action->setCheckable(true);
    // A look through a projector keeps the perspective mode underneath, but is not that view.
    action->setChecked(scene && scene->viewedProjectorIndex() < 0 && int(scene->cameraViewMode()) == mode);
    connect(action, &QAction::triggered, this, [scene, mode] {
        if (!scene)
            return;
        scene->setCameraViewMode(D3D11SceneWidget::CameraViewMode(mode));
        // Hands the keyboard focus to the scene after the menu choice, so key presses go to the
        // view without a click into it first.
        scene->setFocus(Qt::OtherFocusReason);
    });
    return action;
}
