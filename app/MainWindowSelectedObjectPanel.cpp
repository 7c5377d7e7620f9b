// The Selected Object panel of the active 3D view filled from its scene: the current
// object's name, transform, look, optics and the options of its kind, or the panel's
// defaults, all disabled, when nothing is current. It only reads the scene.
#include "app/MainWindow.h"

#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewSelectionConditions.h"
#include "app/ThreeDViewWidgets.h"
#include "platform/spout/Spout.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneShapeSettings.h"
#include "scene/live/NdiRuntime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// Null is accepted because the panel's members are plain pointers that may not have been created.
// This lets the long lists of fields below pass straight through without a test at each call.
void enable(QWidget *widget, bool on)
{
    if (widget)
        widget->setEnabled(on);
}

// Sets the widget's own visibility flag. Under Qt's rules a child marked visible still does not
// appear until its parent is shown, and a child hidden here stays hidden when its parent is shown
// later.
void setShown(QWidget *widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}

// Writes a check state as a refresh rather than as a user action: slots connected to the box's
// signals do not run. The enabled state is not touched, so callers that need it changed pair this
// with enable().
void setChecked(QCheckBox *box, bool checked)
{
    if (!box)
        return;
    // The blocker must live until after setChecked(). It restores the box's previous blocking
    // state when the function returns.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// Reset values: written whatever the field shows.
void resetValue(QDoubleSpinBox *box, double value)
{
    // A null field is skipped, so the defaults can be written to a panel that lacks some of its
    // fields.
    if (!box)
        return;
    const QSignalBlocker blocker(box);
    // QDoubleSpinBox clamps the value to its range and rounds it to its number of decimals, so a
    // default outside the range would appear as the nearest limit. A default added below has to
    // fit the range its field was set up with.
    box->setValue(value);
    // Every reset also disables the field. The path for a current object therefore has to enable
    // each field again by its own rule and cannot rely on the state left here.
    box->setEnabled(false);
}

// Bridges the units: the scene gives lengths in millimetres and the fields show metres, so 2500
// becomes 2.5. The conversion to double comes before the division, which avoids a second rounding
// in float.
void setMetres(QDoubleSpinBox *box, float millimetres)
{
    setSpinBoxValueQuietly(box, double(millimetres) / 1000.0);
}

// An empty combo is left alone. Otherwise the first entry becomes current without signals, so no
// slot takes the change for a choice made by the user.
void selectFirstEntry(QComboBox *combo)
{
    if (!combo || combo->count() == 0)
        return;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(0);
}

// The tooltip goes together with the text because the projection path field repeats its full path
// there; clearing only the text would leave the old path showing on hover.
void clearPathField(QLineEdit *edit)
{
    if (!edit)
        return;
    const QSignalBlocker blocker(edit);
    edit->clear();
    edit->setToolTip(QString());
}

// Reads the number stored with the current entry. The fallback covers a missing combo, one with no
// current entry, and an entry without data. Callers pick it to equal the scene's neutral value, 0
// for the output mode and -1 for the source, so that an absent choice compares as neutral.
int comboData(const QComboBox *combo, int fallback)
{
    if (!combo)
        return fallback;
    const QVariant data = combo->currentData();
    return data.isValid() ? data.toInt() : fallback;
}

// A missing combo and an entry without data both give an empty string, so a comparison with an
// empty name in the scene counts as a match.
QString comboDataText(const QComboBox *combo)
{
    return combo ? combo->currentData().toString() : QString();
}

// Each texture source group under its own title, shown.
void showTextureSourceGroups(const ThreeDViewTextureSectionLists &textures)
{
    // Group pointers may be null and are skipped one by one. The title comes from a dynamic
    // property on the group itself, so whoever creates a group must set "textureSourceTitle";
    // without it the title becomes empty.
    for (QGroupBox *group : textures.textureSectionBoxes) {
        if (!group)
            continue;
        group->setTitle(group->property("textureSourceTitle").toString());
        group->show();
    }
}

// Puts every texture section into its idle state. The groups stay visible with a disabled source
// combo, while the rows that belong to a particular kind of source are hidden.
void resetTextureSourceControls(const ThreeDViewTextureSectionLists &t)
{
    // The source combos are only disabled and keep their current entry; just the sender, GPU and
    // NDI lists below go back to their first entry.
    for (QComboBox *combo : t.textureSourceCombos)
        enable(combo, false);
    // The loop runs over pointers to the lists, so the lists themselves are not copied into the
    // initializer list.
    for (const QList<QComboBox *> *combos : {&t.textureSpoutSenderCombos, &t.textureSpoutGpuCombos, &t.textureNdiSourceCombos})
        for (QComboBox *combo : *combos)
            selectFirstEntry(combo);
    for (QLineEdit *edit : t.texturePathEdits)
        clearPathField(edit);
    for (QPushButton *button : t.texturePathBrowseButtons)
        enable(button, false);
    for (QCheckBox *box : t.textureMovieHardwareChecks)
        setChecked(box, false);
    for (const QList<QWidget *> *rows : {&t.textureSpoutSenderRows, &t.textureSpoutGpuRows, &t.textureNdiSourceRows,
                                         &t.texturePathRows, &t.textureMovieControlsBoxes})
        for (QWidget *row : *rows)
            setShown(row, false);
    // Showing the groups does not bring back the rows hidden just above, since Qt keeps an
    // explicitly hidden child hidden when its parent is shown.
    showTextureSourceGroups(t);
}

// The panel without a current object.
void writeSelectedObjectDefaults(ThreeDViewWorkingSet &set)
{
    ThreeDViewPanelWidgets &p = set.panel;
    ThreeDViewSelectedObjectWidgets &s = set.selected;

    // The modified flag is dropped explicitly because updateSelectedObjectPanel() reads it to
    // recognise a rename in progress. A flag left set here could make it keep this empty text for
    // the next object if the field has focus.
    if (QLineEdit *name = p.objectNameEdit) {
        const QSignalBlocker blocker(name);
        name->clear();
        name->setModified(false);
        name->setEnabled(false);
    }
    enable(p.exportSelectedObjButton, false);
    for (QCheckBox *box : {p.objectVisibleCheck, p.showDimensionsCheck, p.dimensionWidthCheck, p.dimensionHeightCheck,
                           p.dimensionDepthCheck, p.dimensionRadiusCheck, p.dimensionCircumferenceCheck,
                           p.dimensionDistanceCheck, p.showWireframeCheck, p.showShadingCheck, p.flipNormalCheck}) {
        setChecked(box, false);
        enable(box, false);
    }
    // The transform fields keep their enabling: the option rows decide it.
    for (QDoubleSpinBox *box : {s.positionXSpin, s.positionYSpin, s.positionZSpin, s.rotationXSpin, s.rotationYSpin,
                                s.rotationZSpin, s.scaleXSpin, s.scaleYSpin, s.scaleZSpin}) {
        if (!box)
            continue;
        const QSignalBlocker blocker(box);
        // A neutral transform has scale 1 and position and rotation 0; writing 0 to all nine
        // fields would show an object scaled to nothing.
        const bool scale = box == s.scaleXSpin || box == s.scaleYSpin || box == s.scaleZSpin;
        box->setValue(scale ? 1.0 : 0.0);
    }
    resetValue(s.objectOpacitySpin, 1);
    resetValue(s.wireframeThicknessSpin, 1);
    enable(s.wireframeThicknessLabel, false);
    // The focal length and the field of view input on the next line are fed the same number.
    // Change both together, or the two optics fields will disagree while nothing is current.
    resetValue(s.focalLengthSpin, 35);
    setCameraHorizontalFovInput(s.cameraOpticsRow, 35);
    resetValue(s.uvRotationSpin, 0);
    resetValue(s.throwRatioSpin, 1);
    resetValue(s.projectionOpacitySpin, 0.7);
    resetValue(s.lensShiftXSpin, 0);
    resetValue(s.lensShiftYSpin, 50);
    resetValue(s.outputWidthSpin, 1920);
    resetValue(s.outputHeightSpin, 1200);

    // These combos are disabled as well as rewound, unlike the texture lists, whose rows are
    // simply hidden.
    for (QComboBox *combo : {p.projectionSourceCombo, p.projectionSpoutSenderCombo, p.projectionSpoutGpuCombo,
                             p.projectionNdiSourceCombo}) {
        selectFirstEntry(combo);
        enable(combo, false);
    }
    for (QWidget *row : {s.projectionFilePathRow, s.projectionSpoutSenderRow, s.projectionSpoutGpuRow,
                         s.projectionNdiSourceRow})
        setShown(row, false);
    clearPathField(p.projectionFilePathEdit);
    enable(p.projectionFilePathEdit, false);
    enable(p.projectionFileBrowseButton, false);
    // A default-constructed QColor is invalid, which stands for no colour here. The mesh colour
    // button gets the same value in the path for a current object when the selection has no mesh
    // colour.
    setColorButtonAppearance(p.projectorDefaultColorButton, QColor(), false);
    setColorButtonAppearance(s.meshColorButton, QColor(), false);
    // These three rest at checked. That matches the path for a current object, which also writes
    // true when the object does not offer the option, so the boxes do not flip between no object
    // and an unrelated one.
    for (QCheckBox *box : {p.projectorNameCheck, p.projectorInfoTextCheck, p.showProjectionCheck}) {
        setChecked(box, true);
        enable(box, false);
    }
    // These rest at unchecked, again matching what an object other than a projector or camera gets
    // in updateSelectedObjectPanel().
    for (QCheckBox *box : {p.showProjectionFrustumCheck, p.pixelSizeCheck, p.brightnessCheck, p.flipHorizontalCheck,
                           p.flipVerticalCheck, p.rotate180Check}) {
        setChecked(box, false);
        enable(box, false);
    }
    setShown(s.heatmapLegendRow, false);
    setShown(s.brightnessLegendRow, false);
    // Only disabled: the last lumens value stays visible, because no value is written here.
    enable(p.ansiLumensSpin, false);
    for (QPushButton *button : {s.savePresetButton, s.loadPresetButton, s.projectorCalibrationButton,
                                p.createProjectorsButton, s.projectorViewButton})
        enable(button, false);
    // The label has to be restored because the path for a current object changes it to the camera
    // wording when only cameras are selected.
    if (s.projectorViewButton)
        s.projectorViewButton->setText(threeDPanelText("Projector View (V)"));
    enable(p.viewOutputCombo, false);
    setShown(s.viewOutputNameRow, false);
    enable(p.viewOutputNameEdit, false);
    for (QPushButton *button : {s.exportViewMeshButton, s.exportViewMeshToServerButton, s.exportCameraUvLutButton,
                                s.exportProjectorSceneButton})
        enable(button, false);
    enable(s.viewMeshServerGroup, false);
    resetTextureSourceControls(set.textures);

    // The casts are needed because a braced list in a range loop must deduce a single element
    // type, and these pointers need not share one. The same applies to the other lists with casts
    // below.
    for (QWidget *group : {static_cast<QWidget *>(s.imagePanel), static_cast<QWidget *>(s.objPanel),
                           static_cast<QWidget *>(s.dxfPanel), static_cast<QWidget *>(s.curvePanel),
                           static_cast<QWidget *>(s.dimensionPanel)})
        setShown(group, false);
    setFilePathField(s.imagePathEdit, false, QString(), QStringLiteral("image"));
    setFilePathField(s.objPathEdit, false, QString(), QStringLiteral("OBJ"));
    setFilePathField(s.dxfPathEdit, false, QString(), QStringLiteral("DXF"));
    for (QPushButton *button : {s.imagePathBrowseButton, s.objPathBrowseButton, s.dxfPathBrowseButton})
        enable(button, false);
    resetValue(s.dxfLineThicknessSpin, 0);
    resetValue(s.dxfExtrudeSpin, 0);
    resetValue(s.curveExtrudeSpin, 0);
    if (QLineEdit *comment = s.commentTextEdit) {
        const QSignalBlocker blocker(comment);
        comment->clear();
        comment->setEnabled(false);
    }
    resetValue(s.commentFontScaleSpin, 1);
    for (QCheckBox *box : {s.curveTopCheck, s.curveFloorCheck}) {
        setChecked(box, false);
        enable(box, false);
    }

    // Lengths from here on are in metres, the unit of the fields, not the millimetres of the
    // scene's settings: 6 by 3 here corresponds to 6000 by 3000 there.
    resetValue(s.planeWidthSpin, 6);
    resetValue(s.planeHeightSpin, 3);
    resetValue(s.planeCornerRadiusSpin, 0);
    resetValue(s.planeRoundLinesSpin, 36);
    resetValue(s.planeULinesSpin, 0);
    resetValue(s.planeVLinesSpin, 0);
    resetValue(s.personHeightSpin, 1.7);
    resetValue(s.cylinderHeightSpin, 3);
    resetValue(s.cylinderRadiusSpin, 4);
    // The three cylinder values belong together: a radius of 4 over 180 degrees gives an arc of pi
    // * 4 = 12.566. Changing the radius or the angle alone would leave an arc length that does not
    // fit them.
    resetValue(s.cylinderArcLengthSpin, 12.566);
    resetValue(s.cylinderRoundDegreeSpin, 180);
    resetValue(s.cylinderULinesSpin, 0);
    resetValue(s.cylinderVLinesSpin, 72);
    // Each box is paired with its own default because the parts differ by shape: the box starts
    // with wall, top and floor, while the cylinder and the horseshoe start with the wall only.
    for (auto [box, checked] : {std::pair{s.cylinderWallCheck, true}, std::pair{s.cylinderTopCheck, false},
                                std::pair{s.cylinderFloorCheck, false}, std::pair{s.cylinderArcLengthLockCheck, false},
                                std::pair{s.boxWallCheck, true}, std::pair{s.boxTopCheck, true},
                                std::pair{s.boxFloorCheck, true}, std::pair{s.horseshoeWallCheck, true},
                                std::pair{s.horseshoeFloorCheck, false}, std::pair{s.circlePlaneUFlipCheck, false},
                                std::pair{s.circlePlaneVFlipCheck, false}}) {
        setChecked(box, checked);
        enable(box, false);
    }
    resetValue(s.boxWidthSpin, 1);
    resetValue(s.boxHeightSpin, 1);
    resetValue(s.boxDepthSpin, 1);
    resetValue(s.boxCornerRadiusSpin, 0);
    resetValue(s.boxULinesSpin, 0);
    resetValue(s.boxVLinesSpin, 0);
    resetValue(s.boxRoundLinesSpin, 36);
    resetValue(s.horseshoeWidthSpin, 6);
    resetValue(s.horseshoeHeightSpin, 3);
    resetValue(s.horseshoeDepthSpin, 4);
    resetValue(s.horseshoeCornerRadiusSpin, 0.8);
    resetValue(s.horseshoeRotationXSpin, 0);
    resetValue(s.horseshoeRotationYSpin, 0);
    resetValue(s.horseshoeRotationZSpin, 0);
    resetValue(s.horseshoeULinesSpin, 0);
    resetValue(s.horseshoeVLinesSpin, 0);
    resetValue(s.horseshoeRoundULinesSpin, 36);
    resetValue(s.lShapeWidthSpin, 4);
    resetValue(s.lShapeHeightSpin, 3);
    resetValue(s.lShapeDepthSpin, 4);
    resetValue(s.lShapeCornerRadiusSpin, 0.8);
    resetValue(s.lShapeULinesSpin, 0);
    resetValue(s.lShapeVLinesSpin, 0);
    resetValue(s.lShapeRoundLinesSpin, 36);
    resetValue(s.domeRadiusSpin, 2);
    resetValue(s.domeHeightSpin, 2);
    resetValue(s.domeULinesSpin, 48);
    resetValue(s.domeVLinesSpin, 16);
    resetValue(s.sphereRadiusSpin, 2);
    // The height is twice the radius of 2, so the defaults describe a round sphere. The dome above
    // uses a height equal to its radius for the same reason.
    resetValue(s.sphereHeightSpin, 4);
    resetValue(s.sphereULinesSpin, 48);
    resetValue(s.sphereVLinesSpin, 32);
    // The two angle ranges, 0 to 360 and 0 to 180, describe the whole sphere with nothing cut
    // away.
    resetValue(s.sphereUStartSpin, 0);
    resetValue(s.sphereUEndSpin, 360);
    resetValue(s.sphereVStartSpin, 0);
    resetValue(s.sphereVEndSpin, 180);
    resetValue(s.circlePlaneRadiusSpin, 2);
    resetValue(s.circlePlaneHoleRadiusSpin, 0);
    resetValue(s.circlePlaneULinesSpin, 48);
    resetValue(s.circlePlaneVLinesSpin, 32);
    resetValue(s.circlePlaneRoundDegreeSpin, 360);
    if (QComboBox *mode = s.circlePlaneModeCombo) {
        const QSignalBlocker blocker(mode);
        // The entry is looked up by its stored data, so the order of the list does not matter. If
        // no entry carries 0 the first one is used, and an empty list ends at -1, which Qt takes
        // as no selection.
        const int grid = mode->findData(0);
        mode->setCurrentIndex(grid >= 0 ? grid : (mode->count() > 0 ? 0 : -1));
        mode->setEnabled(false);
    }
    for (QDoubleSpinBox *box : {s.locator1XSpin, s.locator1YSpin, s.locator1ZSpin, s.locator2XSpin, s.locator2YSpin,
                                s.locator2ZSpin})
        resetValue(box, 0);
}

} // namespace

// Refreshes the whole panel in one pass: work out the selection's conditions, show the matching
// groups, write the values, then set what can be edited. Values are mostly written for every kind
// of shape, and the conditions alone decide which fields accept input. With no current object it
// writes the defaults and leaves early.
void MainWindow::updateSelectedObjectPanel()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    // The flag stops re-entry: a call that arrives while the fields are being written returns at
    // once, before it touches anything.
    if (!scene || active3DView.updatingSelectedObjectPanel)
        return;
    ThreeDViewPanelWidgets &p = active3DView.panel;
    ThreeDViewSelectedObjectWidgets &s = active3DView.selected;

    const bool hasObject = scene->hasCurrentObject();
    // Worked out once and used for the rest of the pass, so visibility and enabling rest on the
    // same view of the selection.
    const ThreeDViewSelectionConditions c = threeDViewSelectionConditions(scene, hasObject);
    showThreeDViewObjectGroups(active3DView, c);
    showTextureSourceGroups(active3DView.textures);

    if (!hasObject) {
        // The flag is set and cleared by hand, so a return added between these lines would leave
        // it set and block every later refresh.
        active3DView.updatingSelectedObjectPanel = true;
        writeSelectedObjectDefaults(active3DView);
        updateDimensionToggleRow(false);
        active3DView.updatingSelectedObjectPanel = false;
        // Runs after the flag is cleared and after the movie check boxes have been reset. The path
        // for a current object ends with the same call.
        updateMovieStatus();
        return;
    }

    const D3D11SceneWidget::TransformState transform = scene->transformState();
    // These settings are read whatever the kind of the current object. The fields they fill belong
    // to groups governed by the conditions, so values for another kind do not become editable.
    const D3D11SceneWidget::PlaneSettings plane = scene->currentPlaneSettings();
    const D3D11SceneWidget::PersonSettings person = scene->currentPersonSettings();
    const D3D11SceneWidget::CylinderWallSettings cylinder = scene->currentCylinderWallSettings();
    const D3D11SceneWidget::BoxSettings box = scene->currentBoxSettings();
    const D3D11SceneWidget::HorseshoeSettings horseshoe = scene->currentHorseshoeSettings();
    const D3D11SceneWidget::LShapeSettings lShape = scene->currentLShapeSettings();
    const D3D11SceneWidget::DomeSettings dome = scene->currentDomeSettings();
    const D3D11SceneWidget::SphereSettings sphere = scene->currentSphereSettings();
    const D3D11SceneWidget::CirclePlaneSettings circle = scene->currentCirclePlaneSettings();
    // Curve and DXF settings are asked for only when the object is of that kind; otherwise a
    // default-constructed value stands in, and the uses below test the condition again before
    // relying on it.
    const D3D11SceneWidget::CurveSettings curve = c.curve ? scene->currentCurveSettings() : D3D11SceneWidget::CurveSettings();
    const D3D11SceneWidget::DxfSettings dxf = c.dxf ? scene->currentDxfSettings() : D3D11SceneWidget::DxfSettings();
    const D3D11SceneWidget::DimensionFlags dimensions = scene->selectionDimensionFlags();
    const D3D11SceneWidget::DistanceMeasureInfo distance = scene->distanceMeasureInfo();
    // Separates one selected object from several. The name field depends on it, since a single
    // name cannot stand for a multiple selection.
    const bool single = scene->selectedObjectIndices().size() == 1;
    const bool hasMeshColor = scene->hasSelectedMeshColor();
    const bool poc = c.projectorOrCamera;
    // Held while the values are written and released after the dimension panel is set. There must
    // be no early return in between.
    active3DView.updatingSelectedObjectPanel = true;

    // A rename being typed survives; anything else shows the selection.
    if (QLineEdit *name = p.objectNameEdit) {
        // All three tests are needed. Focus alone would freeze the name when the user has only
        // clicked into the field, and a modified flag alone would keep abandoned text after the
        // focus has moved on. With several objects selected the text is replaced in any case.
        if (!(single && name->hasFocus() && name->isModified())) {
            const QSignalBlocker blocker(name);
            name->setText(single ? scene->currentObjectName() : threeDPanelText("Multiple selected"));
            name->setModified(false);
        }
        name->setEnabled(single);
    }

    enable(p.exportSelectedObjButton, true);
    setChecked(p.objectVisibleCheck, scene->areSelectedObjectsVisible());
    enable(p.objectVisibleCheck, true);
    setChecked(p.showDimensionsCheck, scene->areSelectedDimensionsVisible());
    setChecked(p.dimensionWidthCheck, dimensions.width);
    setChecked(p.dimensionHeightCheck, dimensions.height);
    setChecked(p.dimensionDepthCheck, dimensions.depth);
    setChecked(p.dimensionRadiusCheck, dimensions.radius);
    setChecked(p.dimensionCircumferenceCheck, dimensions.circumference);
    setChecked(p.dimensionDistanceCheck, dimensions.distance);
    updateDimensionToggleRow(true);

    // The same rules as the option rows, so both refreshers agree on these checks and on
    // which texture section holds the TUIO receive controls.
    updateSurfaceDisplayChecks(c);
    updateTuioReceiveControls(c);
    // Needs every selected object to be a camera, so a camera selected together with something
    // else leaves the field disabled.
    enable(s.focalLengthSpin, c.allCameras);

    setSpinBoxValueQuietly(s.positionXSpin, transform.positionX);
    setSpinBoxValueQuietly(s.positionYSpin, transform.positionY);
    setSpinBoxValueQuietly(s.positionZSpin, transform.positionZ);
    setSpinBoxValueQuietly(s.rotationXSpin, shownRotationDegrees(transform.rotationX));
    setSpinBoxValueQuietly(s.rotationYSpin, shownRotationDegrees(transform.rotationY));
    setSpinBoxValueQuietly(s.rotationZSpin, shownRotationDegrees(transform.rotationZ));
    setSpinBoxValueQuietly(s.scaleXSpin, transform.scaleX);
    setSpinBoxValueQuietly(s.scaleYSpin, transform.scaleY);
    setSpinBoxValueQuietly(s.scaleZSpin, transform.scaleZ);
    setSpinBoxValueQuietly(s.uvRotationSpin, scene->currentUvRotation());
    setSpinBoxValueQuietly(s.objectOpacitySpin, scene->currentObjectOpacity());
    setSpinBoxValueQuietly(s.wireframeThicknessSpin, scene->selectionWireframeThickness());
    setSpinBoxValueQuietly(s.focalLengthSpin, scene->currentCameraFocalLength());
    setSpinBoxValueQuietly(s.throwRatioSpin, transform.throwRatio);
    setSpinBoxValueQuietly(s.projectionOpacitySpin, transform.projectionOpacity);
    setSpinBoxValueQuietly(s.lensShiftXSpin, transform.lensShiftX);
    setSpinBoxValueQuietly(s.lensShiftYSpin, transform.lensShiftY);
    setSpinBoxValueQuietly(s.outputWidthSpin, transform.resolutionWidth);
    setSpinBoxValueQuietly(s.outputHeightSpin, transform.resolutionHeight);
    // Lengths go through setMetres(), while line counts and angles are written as they are. A new
    // field must pick the right one, or it will be off by a factor of 1000.
    setMetres(s.planeWidthSpin, plane.widthMm);
    setMetres(s.planeHeightSpin, plane.heightMm);
    setMetres(s.planeCornerRadiusSpin, plane.cornerRadiusMm);
    setSpinBoxValueQuietly(s.planeRoundLinesSpin, plane.roundLines);
    setSpinBoxValueQuietly(s.planeULinesSpin, plane.uLines);
    setSpinBoxValueQuietly(s.planeVLinesSpin, plane.vLines);
    setMetres(s.personHeightSpin, person.heightMm);
    setMetres(s.cylinderHeightSpin, cylinder.heightMm);
    setMetres(s.cylinderRadiusSpin, cylinder.radiusMm);
    setMetres(s.cylinderArcLengthSpin, cylinder.arcLengthMm);
    setSpinBoxValueQuietly(s.cylinderRoundDegreeSpin, cylinder.angleDeg);
    setSpinBoxValueQuietly(s.cylinderULinesSpin, cylinder.uLines);
    setSpinBoxValueQuietly(s.cylinderVLinesSpin, cylinder.vLines);
    // The box members carry no unit in their names but are millimetres like the others: a width of
    // 1000 shows as 1.
    setMetres(s.boxWidthSpin, box.width);
    setMetres(s.boxHeightSpin, box.height);
    setMetres(s.boxDepthSpin, box.depth);
    setMetres(s.boxCornerRadiusSpin, box.cornerRadius);
    setSpinBoxValueQuietly(s.boxULinesSpin, box.uLines);
    setSpinBoxValueQuietly(s.boxVLinesSpin, box.vLines);
    setSpinBoxValueQuietly(s.boxRoundLinesSpin, box.roundLines);
    setMetres(s.horseshoeWidthSpin, horseshoe.widthMm);
    setMetres(s.horseshoeHeightSpin, horseshoe.heightMm);
    setMetres(s.horseshoeDepthSpin, horseshoe.depthMm);
    setMetres(s.horseshoeCornerRadiusSpin, horseshoe.cornerRadiusMm);
    setSpinBoxValueQuietly(s.horseshoeRotationXSpin, horseshoe.rotationXDeg);
    setSpinBoxValueQuietly(s.horseshoeRotationYSpin, horseshoe.rotationYDeg);
    setSpinBoxValueQuietly(s.horseshoeRotationZSpin, horseshoe.rotationZDeg);
    setSpinBoxValueQuietly(s.horseshoeULinesSpin, horseshoe.uLines);
    setSpinBoxValueQuietly(s.horseshoeVLinesSpin, horseshoe.vLines);
    setSpinBoxValueQuietly(s.horseshoeRoundULinesSpin, horseshoe.roundULines);
    setMetres(s.lShapeWidthSpin, lShape.widthMm);
    setMetres(s.lShapeHeightSpin, lShape.heightMm);
    setMetres(s.lShapeDepthSpin, lShape.depthMm);
    setMetres(s.lShapeCornerRadiusSpin, lShape.cornerRadiusMm);
    setSpinBoxValueQuietly(s.lShapeULinesSpin, lShape.uLines);
    setSpinBoxValueQuietly(s.lShapeVLinesSpin, lShape.vLines);
    setSpinBoxValueQuietly(s.lShapeRoundLinesSpin, lShape.roundLines);
    setMetres(s.domeRadiusSpin, dome.radiusMm);
    setMetres(s.domeHeightSpin, dome.heightMm);
    setSpinBoxValueQuietly(s.domeULinesSpin, dome.uSegments);
    setSpinBoxValueQuietly(s.domeVLinesSpin, dome.vSegments);
    setMetres(s.sphereRadiusSpin, sphere.radiusMm);
    setMetres(s.sphereHeightSpin, sphere.heightMm);
    setSpinBoxValueQuietly(s.sphereULinesSpin, sphere.uSegments);
    setSpinBoxValueQuietly(s.sphereVLinesSpin, sphere.vSegments);
    setSpinBoxValueQuietly(s.sphereUStartSpin, sphere.uStartDeg);
    setSpinBoxValueQuietly(s.sphereUEndSpin, sphere.uEndDeg);
    setSpinBoxValueQuietly(s.sphereVStartSpin, sphere.vStartDeg);
    setSpinBoxValueQuietly(s.sphereVEndSpin, sphere.vEndDeg);
    setMetres(s.circlePlaneRadiusSpin, circle.radiusMm);
    setMetres(s.circlePlaneHoleRadiusSpin, circle.holeRadiusMm);
    // The circle names its divisions differently from the fields: segments fill the U field and
    // rings fill the V field.
    setSpinBoxValueQuietly(s.circlePlaneULinesSpin, circle.segments);
    setSpinBoxValueQuietly(s.circlePlaneVLinesSpin, circle.rings);
    setSpinBoxValueQuietly(s.circlePlaneRoundDegreeSpin, circle.angleDeg);
    // Both DXF fields are zeroed first and get their real values further down only for a DXF with
    // a file, so any other object shows 0 and not the numbers of the last DXF.
    setSpinBoxValueQuietly(s.dxfLineThicknessSpin, 0);
    setSpinBoxValueQuietly(s.dxfExtrudeSpin, 0);
    setMetres(s.curveExtrudeSpin, c.curve ? curve.extrudeMm : 0.0f);
    setSpinBoxValueQuietly(s.commentFontScaleSpin, c.comment ? scene->currentAnnotationFontScale() : 1.0);
    const QList<QDoubleSpinBox *> locators = {s.locator1XSpin, s.locator1YSpin, s.locator1ZSpin,
                                              s.locator2XSpin, s.locator2YSpin, s.locator2ZSpin};
    for (int i = 0; i < 6; ++i) {
        // Maps six fields onto two points: 0 to 2 take the start and 3 to 5 the end. For i = 4
        // this reads end[1] into the second locator's Y field. Without a valid measurement all six
        // show 0, so neither point is read.
        const float value = !distance.valid ? 0.0f : (i < 3 ? distance.start[i] : distance.end[i - 3]);
        setSpinBoxValueQuietly(locators.at(i), value);
    }

    setChecked(s.curveTopCheck, c.curve && curve.top);
    setChecked(s.curveFloorCheck, c.curve && curve.floor);
    // Uses the value read back from the field, not the scene's number, so the field of view agrees
    // with the focal length as displayed after the spin box has applied its range and rounding.
    if (s.focalLengthSpin)
        setCameraHorizontalFovInput(s.cameraOpticsRow, s.focalLengthSpin->value());
    if (QComboBox *mode = s.circlePlaneModeCombo) {
        const QSignalBlocker blocker(mode);
        // A mode missing from the list falls back to the first entry, or to no selection when the
        // list is empty.
        const int entry = mode->findData(circle.mode);
        mode->setCurrentIndex(entry >= 0 ? entry : (mode->count() > 0 ? 0 : -1));
    }
    setChecked(s.circlePlaneUFlipCheck, circle.polarUFlipped);
    setChecked(s.circlePlaneVFlipCheck, circle.polarVFlipped);
    setChecked(s.boxWallCheck, box.wall);
    setChecked(s.boxTopCheck, box.top);
    setChecked(s.boxFloorCheck, box.floor);
    setChecked(s.cylinderWallCheck, cylinder.wall);
    setChecked(s.cylinderTopCheck, cylinder.top);
    setChecked(s.cylinderFloorCheck, cylinder.floor);
    setChecked(s.horseshoeWallCheck, horseshoe.wall);
    setChecked(s.horseshoeFloorCheck, horseshoe.floor);
    if (c.dxfWithFile) {
        // The thickness stays in millimetres while the extrusion beside it is converted: a
        // thickness of 2 shows as 2, an extrusion of 250 as 0.25.
        setSpinBoxValueQuietly(s.dxfLineThicknessSpin, dxf.lineThicknessMm);
        setMetres(s.dxfExtrudeSpin, dxf.extrudeMm);
        enable(s.dxfLineThicknessSpin, true);
        enable(s.dxfExtrudeSpin, true);
    }
    for (QDoubleSpinBox *locator : locators)
        enable(locator, distance.valid);
    // The dimension panel follows the measurement alone, not the kind of the current object.
    setShown(s.dimensionPanel, distance.valid);
    // From here on a nested call is no longer turned away, so the remaining writes to check boxes
    // and line edits rely on their own signal blockers.
    active3DView.updatingSelectedObjectPanel = false;

    enable(s.objectOpacitySpin, true);
    enable(s.throwRatioSpin, c.allProjectors);
    enable(s.lensShiftXSpin, c.allProjectors);
    enable(s.lensShiftYSpin, c.allProjectors);
    enable(s.projectionOpacitySpin, poc);
    // The output size can be edited for the default source (-1), Spout (-2) and NDI (-4). The file
    // sources -3 and -5 leave both fields disabled.
    const bool sizedBySource = c.source == -1 || c.source == -2 || c.source == -4;
    enable(s.outputWidthSpin, poc && sizedBySource);
    enable(s.outputHeightSpin, poc && sizedBySource);

    // The tests on poc short-circuit, so the scene is asked only for a projector or camera. Other
    // objects get false here and true for the projection check on the next line, the same resting
    // states as in the defaults.
    setChecked(p.showProjectionFrustumCheck, poc && scene->isProjectionFrustumVisible());
    setChecked(p.showProjectionCheck, !poc || scene->isProjectionVisible());
    setChecked(p.flipHorizontalCheck, poc && scene->isProjectorFlipH());
    setChecked(p.flipVerticalCheck, poc && scene->isProjectorFlipV());
    setChecked(p.rotate180Check, poc && scene->isProjectorRotate180());
    for (QCheckBox *check : {p.showProjectionFrustumCheck, p.showProjectionCheck, p.flipHorizontalCheck,
                             p.flipVerticalCheck, p.rotate180Check})
        enable(check, poc);

    // Stays default-constructed for other objects, and its values still reach the check boxes and
    // the lumens field below. The legend rows test poc as well, so those defaults cannot make a
    // legend appear.
    D3D11SceneWidget::ProjectorPixelFootprintSettings footprint;
    if (poc)
        footprint = scene->currentProjectorPixelFootprintSettings();
    setChecked(p.pixelSizeCheck, footprint.heatmapVisible);
    setChecked(p.brightnessCheck, footprint.brightnessMapVisible);
    enable(p.pixelSizeCheck, poc);
    enable(p.brightnessCheck, poc);
    setShown(s.heatmapLegendRow, poc && footprint.heatmapVisible);
    setShown(s.brightnessLegendRow, poc && footprint.brightnessMapVisible);
    setSpinBoxValueQuietly(p.ansiLumensSpin, footprint.ansiLumens);
    enable(p.ansiLumensSpin, poc);

    enable(s.savePresetButton, poc);
    enable(s.loadPresetButton, poc);
    if (QPushButton *view = s.projectorViewButton) {
        view->setText(c.allCameras ? threeDPanelText("Camera View (V)") : threeDPanelText("Projector View (V)"));
        // The label depends on the whole selection, but enabling depends on the current object,
        // because it is that object's view that would be opened.
        view->setEnabled(scene->isCurrentProjector() || scene->isCurrentCamera());
    }
    if (QPushButton *calibration = s.projectorCalibrationButton) {
        // Stays visible for every kind of object and is merely disabled when the current one is
        // not a projector; cameras do not enable it.
        calibration->show();
        calibration->setEnabled(scene->isCurrentProjector());
        calibration->setToolTip(threeDPanelText("Calibrate the selected projector."));
    }

    enable(p.viewOutputCombo, poc);
    // Other objects count as mode 0. The comparison that follows keeps the refresh of the source
    // panel to the case where the combo disagrees with the scene, and the name row appears only
    // for a mode other than 0.
    const int outputMode = poc ? scene->currentProjectorViewOutputMode() : 0;
    if (p.viewOutputCombo && comboData(p.viewOutputCombo, 0) != outputMode)
        updateTextureSourcePanel();
    setShown(s.viewOutputNameRow, poc && outputMode != 0);
    enable(p.viewOutputNameEdit, poc && outputMode != 0);

    for (QWidget *widget : {static_cast<QWidget *>(s.exportViewMeshButton), static_cast<QWidget *>(s.viewMeshServerGroup),
                            static_cast<QWidget *>(s.exportViewMeshToServerButton)}) {
        setShown(widget, true);
        enable(widget, poc);
    }
    // For other objects the view mesh fields are not rewritten here; they keep their contents
    // inside a disabled group.
    if (poc)
        setViewMeshSettingsPanel(scene->currentProjectorViewMeshSettings(TarvolentViewMeshSettings()),
                                 scene->objectIdentity(scene->currentObjectIndex()));
    // Hidden and disabled for every current object, whatever its kind, cameras included.
    setShown(s.exportCameraUvLutButton, false);
    enable(s.exportCameraUvLutButton, false);
    if (QPushButton *exportScene = s.exportProjectorSceneButton) {
        exportScene->setText(c.allCameras ? threeDPanelText("Export Camera Scene")
                                          : threeDPanelText("Export Projector Scene"));
        exportScene->show();
        exportScene->setEnabled(poc);
    }

    // The source combos are rebuilt only when they no longer show the scene's source.
    const int shownSource = comboData(p.projectionSourceCombo, -1);
    // The names on display are captured before anything is rebuilt, so the test below compares
    // what the user sees now with what the scene holds.
    const QString shownSender = comboDataText(p.projectionSpoutSenderCombo);
    const QString shownGpu = comboDataText(p.projectionSpoutGpuCombo);
    const QString shownNdi = comboDataText(p.projectionNdiSourceCombo);
    // Other objects count as the default source -1, the same number comboData() falls back to, so
    // a combo without data causes no rebuild for them.
    const int source = poc ? scene->currentProjectorSource() : -1;
    enable(p.projectionSourceCombo, poc);
    // Names matter only for the live sources. With Spout (-2) a different sender or adapter is
    // enough to rebuild, with NDI (-4) a different source name. For a file source the names are
    // ignored, since its path is written separately below.
    if (p.projectionSourceCombo
        && (shownSource != source
            || (source == -2
                && (shownSender != scene->currentProjectorSpoutSenderName()
                    || shownGpu != scene->currentProjectorSpoutAdapterName()))
            || (source == -4 && shownNdi != scene->currentProjectorNdiSourceName())))
        updateTextureSourcePanel();

    // Both file sources share one path row and one path accessor in the scene. Any other source
    // hides the row and empties the field.
    const bool fileSource = source == -3 || source == -5;
    setShown(s.projectionFilePathRow, fileSource);
    if (QLineEdit *path = p.projectionFilePathEdit) {
        // Shown with the separators of the platform: on Windows "maps/a.png" appears as
        // "maps\a.png". The tooltip gets the same text, which helps when the path is longer than
        // the field.
        const QString text = fileSource ? QDir::toNativeSeparators(scene->currentProjectorImageFilePath()) : QString();
        const QSignalBlocker blocker(path);
        path->setText(text);
        path->setToolTip(text);
        path->setEnabled(fileSource);
    }
    enable(p.projectionFileBrowseButton, fileSource);
    // Without the runtime a stored Spout or NDI choice has no live names to pick from.
    const bool spoutRows = source == -2 && spoutAvailable();
    // Both the choice and the runtime are required, as for Spout above. If the runtime is missing
    // the row is hidden, yet the scene's stored choice is left as it is.
    const bool ndiRows = source == -4 && ndiReceiverAvailable();
    enable(p.projectionSpoutSenderCombo, spoutRows);
    enable(p.projectionSpoutGpuCombo, spoutRows);
    setShown(s.projectionSpoutSenderRow, spoutRows);
    setShown(s.projectionSpoutGpuRow, spoutRows);
    enable(p.projectionNdiSourceCombo, ndiRows);
    setShown(s.projectionNdiSourceRow, ndiRows);

    enable(p.createProjectorsButton, c.guideImage);
    for (QComboBox *combo : active3DView.textures.textureSourceCombos)
        enable(combo, c.texturable);
    // Applied again after the possible calls to updateTextureSourcePanel() above, so the titles
    // and visibility hold whatever those calls did to the groups.
    showTextureSourceGroups(active3DView.textures);

    setColorButtonAppearance(s.meshColorButton, hasMeshColor ? scene->selectionMeshColor() : QColor(), hasMeshColor);
    // The default colour and the info text can be edited only while the default source is active.
    // The colour itself is still shown for a projector or camera with another source.
    const bool defaultSource = poc && c.source == -1;
    setColorButtonAppearance(p.projectorDefaultColorButton, poc ? scene->currentProjectorDefaultColor() : QColor(),
                             defaultSource);
    enable(p.projectorNameCheck, c.allProjectors);
    setChecked(p.projectorNameCheck, !c.allProjectors || scene->isCurrentProjectorNameVisible());
    enable(p.projectorInfoTextCheck, defaultSource);
    setChecked(p.projectorInfoTextCheck, !poc || scene->isCurrentProjectorInfoTextVisible());
    // Being texturable is not enough: the object must also be a guide image, a plane or already
    // carry a texture. A texturable box without a texture therefore leaves the field disabled.
    enable(s.uvRotationSpin, c.texturable && (c.guideImage || c.plane || c.hasTexture));

    setFilePathField(s.imagePathEdit, c.imagePlane, scene->currentImageFilePath(), QStringLiteral("image"));
    // OBJ and DXF objects share the scene's mesh path, so the flag passed with it decides which of
    // the two fields is live.
    setFilePathField(s.objPathEdit, c.objWithFile, scene->currentMeshFilePath(), QStringLiteral("OBJ"));
    setFilePathField(s.dxfPathEdit, c.dxfWithFile, scene->currentMeshFilePath(), QStringLiteral("DXF"));
    enable(s.imagePathBrowseButton, c.imagePlane);

    // The text is emptied for objects that are not comments, so the words of the last comment do
    // not stay behind in the disabled field.
    if (QLineEdit *comment = s.commentTextEdit) {
        const QSignalBlocker blocker(comment);
        comment->setText(c.comment ? scene->currentAnnotationText() : QString());
        comment->setEnabled(c.comment);
    }
    enable(s.commentFontScaleSpin, c.comment);
    enable(s.objPathBrowseButton, c.objWithFile);
    enable(s.dxfPathBrowseButton, c.dxfWithFile);
    enable(s.dxfLineThicknessSpin, c.dxfWithFile);
    enable(s.dxfExtrudeSpin, c.dxfWithFile);
    enable(s.curveExtrudeSpin, c.curve);

    // From here each kind opens only its own fields. Their values were written above for every
    // kind, so a field added to a shape needs an entry both there and in its list here.
    for (QWidget *field : {s.planeWidthSpin, s.planeHeightSpin, s.planeCornerRadiusSpin, s.planeRoundLinesSpin,
                           s.planeULinesSpin, s.planeVLinesSpin})
        enable(field, c.plainPlane);
    enable(s.personHeightSpin, c.person);
    for (QWidget *field : {static_cast<QWidget *>(s.cylinderHeightSpin), static_cast<QWidget *>(s.cylinderRadiusSpin),
                           static_cast<QWidget *>(s.cylinderRoundDegreeSpin), static_cast<QWidget *>(s.cylinderULinesSpin),
                           static_cast<QWidget *>(s.cylinderVLinesSpin), static_cast<QWidget *>(s.cylinderArcLengthLockCheck),
                           static_cast<QWidget *>(s.cylinderWallCheck), static_cast<QWidget *>(s.cylinderTopCheck),
                           static_cast<QWidget *>(s.cylinderFloorCheck)})
        enable(field, c.cylinderWall);
    setChecked(s.cylinderArcLengthLockCheck, cylinder.arcLengthLock);
    // Left out of the list above because it has a second condition: the arc length can be typed
    // only while its lock is on.
    enable(s.cylinderArcLengthSpin, c.cylinderWall && cylinder.arcLengthLock);
    for (QWidget *field : {static_cast<QWidget *>(s.boxWidthSpin), static_cast<QWidget *>(s.boxHeightSpin),
                           static_cast<QWidget *>(s.boxDepthSpin), static_cast<QWidget *>(s.boxCornerRadiusSpin),
                           static_cast<QWidget *>(s.boxULinesSpin), static_cast<QWidget *>(s.boxVLinesSpin),
                           static_cast<QWidget *>(s.boxRoundLinesSpin), static_cast<QWidget *>(s.boxWallCheck),
                           static_cast<QWidget *>(s.boxTopCheck), static_cast<QWidget *>(s.boxFloorCheck)})
        enable(field, c.box);
    for (QWidget *field : {static_cast<QWidget *>(s.horseshoeWidthSpin), static_cast<QWidget *>(s.horseshoeHeightSpin),
                           static_cast<QWidget *>(s.horseshoeDepthSpin), static_cast<QWidget *>(s.horseshoeCornerRadiusSpin),
                           static_cast<QWidget *>(s.horseshoeRotationXSpin), static_cast<QWidget *>(s.horseshoeRotationYSpin),
                           static_cast<QWidget *>(s.horseshoeRotationZSpin), static_cast<QWidget *>(s.horseshoeULinesSpin),
                           static_cast<QWidget *>(s.horseshoeVLinesSpin), static_cast<QWidget *>(s.horseshoeRoundULinesSpin),
                           static_cast<QWidget *>(s.horseshoeWallCheck), static_cast<QWidget *>(s.horseshoeFloorCheck)})
        enable(field, c.horseshoe);
    for (QWidget *field : {s.lShapeWidthSpin, s.lShapeHeightSpin, s.lShapeDepthSpin, s.lShapeCornerRadiusSpin,
                           s.lShapeULinesSpin, s.lShapeVLinesSpin, s.lShapeRoundLinesSpin})
        enable(field, c.lShape);
    for (QWidget *field : {s.domeRadiusSpin, s.domeHeightSpin, s.domeULinesSpin, s.domeVLinesSpin})
        enable(field, c.dome);
    for (QWidget *field : {s.sphereRadiusSpin, s.sphereHeightSpin, s.sphereULinesSpin, s.sphereVLinesSpin,
                           s.sphereUStartSpin, s.sphereUEndSpin, s.sphereVStartSpin, s.sphereVEndSpin})
        enable(field, c.sphere);
    for (QWidget *field : {static_cast<QWidget *>(s.circlePlaneRadiusSpin), static_cast<QWidget *>(s.circlePlaneHoleRadiusSpin),
                           static_cast<QWidget *>(s.circlePlaneULinesSpin), static_cast<QWidget *>(s.circlePlaneVLinesSpin),
                           static_cast<QWidget *>(s.circlePlaneRoundDegreeSpin), static_cast<QWidget *>(s.circlePlaneModeCombo)})
        enable(field, c.circlePlane);
    // The flips apply to mode 1 alone. In mode 0, the entry the defaults select, both stay
    // disabled but still show the stored state.
    enable(s.circlePlaneUFlipCheck, c.circlePlane && circle.mode == 1);
    enable(s.circlePlaneVFlipCheck, c.circlePlane && circle.mode == 1);

    updateMovieStatus();
}
