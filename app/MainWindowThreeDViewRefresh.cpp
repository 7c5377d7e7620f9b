// The panel of the active 3D View following its scene: the object list, which option groups
// and rows the selection's kind shows and enables, the dimension toggle row, the shared
// TUIO receive controls and the one scroll to a newly selected object's group.
#include "app/MainWindow.h"

#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewSelectionConditions.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTextureSources.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kTuioSourceCode = -10005;

void setPanelShown(QWidget *widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}

void setEnabledAll(std::initializer_list<QWidget *> widgets, bool enabled)
{
    for (QWidget *widget : widgets) {
        if (widget)
            widget->setEnabled(enabled);
    }
}

void setCheckedQuietly(QCheckBox *box, bool checked)
{
    if (!box)
        return;
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// The group the panel scrolls to for the current object; the name field when no group
// belongs to its kind, none without an object.
QWidget *autoScrollTarget(const ThreeDViewWorkingSet &set, const ThreeDViewSelectionConditions &k, bool hasObject)
{
    const ThreeDViewSelectedObjectWidgets &s = set.selected;
    const std::pair<bool, QWidget *> targets[] = {
        {k.projectorOrCamera, s.projectorPanel}, {k.imagePlane, s.imagePanel},   {k.objWithFile, s.objPanel},
        {k.dxfWithFile, s.dxfPanel},             {k.guideImage, s.guideImagePanel}, {k.plainPlane, s.planePanel},
        {k.person, s.personPanel},               {k.cylinderWall, s.cylinderPanel}, {k.box, s.boxPanel},
        {k.horseshoe, s.horseshoePanel},         {k.lShape, s.lShapePanel},      {k.dome, s.domePanel},
        {k.sphere, s.spherePanel},               {k.circlePlane, s.circlePlanePanel}, {k.distance, s.dimensionPanel},
        {k.comment, s.commentPanel},             {k.curve, s.curvePanel},
    };
    for (const auto &[applies, target] : targets) {
        if (applies)
            return target;
    }
    return hasObject ? set.panel.objectNameEdit : nullptr;
}

QScrollArea *scrollAreaAround(QWidget *widget)
{
    for (QWidget *up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up))
            return area;
    }
    return nullptr;
}

} // namespace

void MainWindow::update3DObjectList()
{
    LayerListWidget *list = active3DView.panel.objectList;
    if (!list || active3DView.updatingObjectList)
        return;
    QScrollBar *scrollBar = list->verticalScrollBar();
    const int scrollValue = scrollBar ? scrollBar->value() : 0;
    const bool wasBlocked = list->blockSignals(true);
    active3DView.updatingObjectList = true;
    list->clear();

    if (const D3D11SceneWidget *scene = active3DView.sceneWidget) {
        const QList<QString> names = scene->objectDisplayNames();
        const std::vector<int> icons = scene->objectListIconKinds();
        const std::vector<bool> visible = scene->objectVisibilityFlags();
        for (int i = 0; i < names.size(); ++i) {
            const int icon = size_t(i) < icons.size() ? icons[size_t(i)] : 0;
            const bool shown = size_t(i) < visible.size() ? bool(visible[size_t(i)]) : true;
            QListWidgetItem *item = appendLayerItem(list, names.at(i), i, createObjectIcon(icon >= 1 && icon <= 16 ? icon : 0),
                                                    shown, true, true, QString());
            setLayerItemEditable(item, true);
        }
        updateListVisibleRows(list, int(names.size()), 1, 6);
        for (int index : scene->selectedObjectIndices()) {
            if (QListWidgetItem *item = list->item(index))
                item->setSelected(true);
        }
        const int current = scene->currentObjectIndex();
        list->setCurrentRow(current >= 0 && current < list->count() ? current : -1, QItemSelectionModel::NoUpdate);
    } else {
        updateListVisibleRows(list, 0, 1, 6);
    }

    if (scrollBar)
        scrollBar->setValue(scrollValue);
    active3DView.updatingObjectList = false;
    list->blockSignals(wasBlocked);
}

void MainWindow::updateDimensionToggleRow(bool enabled)
{
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    D3D11SceneWidget::DimensionFlags available{false, false, false, false, false, false};
    if (enabled && active3DView.sceneWidget)
        available = active3DView.sceneWidget->selectionDimensionAvailability();
    const std::pair<QCheckBox *, bool> toggles[] = {
        {p.dimensionWidthCheck, available.width},   {p.dimensionHeightCheck, available.height},
        {p.dimensionDepthCheck, available.depth},   {p.dimensionRadiusCheck, available.radius},
        {p.dimensionCircumferenceCheck, available.circumference}, {p.dimensionDistanceCheck, available.distance},
    };
    const bool offers = std::any_of(std::begin(toggles), std::end(toggles), [](const auto &t) { return t.second; });
    const bool rowOn = enabled && offers;
    if (p.showDimensionsCheck)
        p.showDimensionsCheck->setEnabled(rowOn);
    setPanelShown(p.dimensionToggleContainer, rowOn);

    // The available toggles close up behind "Show Dimensions (D)", seven cells a row.
    if (auto *grid = p.dimensionToggleContainer ? qobject_cast<QGridLayout *>(p.dimensionToggleContainer->layout())
                                                : nullptr) {
        if (p.showDimensionsCheck)
            grid->removeWidget(p.showDimensionsCheck);
        for (const auto &[box, shown] : toggles) {
            if (box)
                grid->removeWidget(box);
        }
        if (p.showDimensionsCheck)
            grid->addWidget(p.showDimensionsCheck, 0, 0);
        int position = 1;
        for (const auto &[box, shown] : toggles) {
            if (!box || !shown)
                continue;
            grid->addWidget(box, position / 7, position % 7);
            ++position;
        }
    }

    const bool dimensionsOn = p.showDimensionsCheck && p.showDimensionsCheck->isChecked();
    for (const auto &[box, shown] : toggles) {
        if (!box)
            continue;
        box->setVisible(shown);
        box->setEnabled(rowOn && dimensionsOn && shown);
    }
}

void MainWindow::updateSurfaceDisplayChecks(const ThreeDViewSelectionConditions &c)
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    // The conditions are all false without an object, so the scene is only asked with one.
    setEnabledAll({p.showShadingCheck}, c.shadedSelection);
    setCheckedQuietly(p.showShadingCheck, c.shadedSelection && scene->isSelectionShadingVisible());
    setEnabledAll({p.flipNormalCheck}, c.flippableSelection);
    setCheckedQuietly(p.flipNormalCheck, c.flippableSelection && scene->areSelectedNormalsFlipped());
    setEnabledAll({p.showWireframeCheck}, c.wireframeCapable);
    setCheckedQuietly(p.showWireframeCheck, c.wireframeCapable && scene->currentObjectShowsWireframe());
    if (s.wireframeThicknessSpin) {
        const bool thicknessOn = c.wireframeCapable && p.showWireframeCheck && p.showWireframeCheck->isChecked();
        s.wireframeThicknessSpin->setEnabled(thicknessOn);
        if (QWidget *row = s.wireframeThicknessSpin->parentWidget()) {
            if (auto *label = row->findChild<QLabel *>(QStringLiteral("wireframeThicknessLabel")))
                label->setEnabled(thicknessOn);
        }
    }
}

void MainWindow::updateTuioReceiveControls(const ThreeDViewSelectionConditions &c)
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    QCheckBox *receive = p.tuioReceiveCheck;
    if (!receive)
        return;
    const QList<QComboBox *> &combos = active3DView.textures.textureSourceCombos;
    int found = -1;
    for (int i = 0; i < combos.size() && found < 0; ++i) {
        QComboBox *combo = combos.at(i);
        if (combo && combo->property("texturePanelActive").toBool() && combo->currentData().toInt() == kTuioSourceCode)
            found = i;
    }
    int layer = 0;
    if (found >= 0) {
        const int textureLayer = combos.at(found)->property("textureLayer").toInt();
        layer = textureLayer >= 2 ? textureLayer - 1 : 0;
    }
    if (scene)
        scene->setTuioInputEnabled(true);

    const QList<QWidget *> rows{p.tuioPortRow, p.tuioMaxTouchesRow, p.tuioCircleSizeRow, p.tuioCircleColorRow,
                                p.tuioCircleOpacityRow};
    if (found >= 0) {
        QVBoxLayout *options = textureSourceOptionsLayout(active3DView.textures.textureSectionBoxes.value(found));
        if (options && options->parentWidget() != receive->parentWidget()) {
            options->addWidget(receive);
            for (QWidget *row : rows) {
                if (row)
                    options->addWidget(row);
            }
        }
    }
    // A surface that can take touches, but no section chose TUIO: nothing to receive into.
    const bool active = c.tuioSelection && found >= 0;
    receive->setEnabled(active);
    setCheckedQuietly(receive, c.tuioSelection && scene->isTuioReceiveEnabled(layer));
    for (QWidget *row : rows)
        setPanelShown(row, active);
    if (!active)
        return;
    if (QSpinBox *port = p.tuioPortSpin) {
        const QSignalBlocker blocker(port);
        port->setValue(scene->tuioPort(layer));
    }
    if (QSpinBox *touches = p.tuioMaxTouchesSpin) {
        const QSignalBlocker blocker(touches);
        touches->setValue(scene->tuioMaxTouches(layer));
    }
    if (QDoubleSpinBox *size = p.tuioCircleSizeSpin) {
        const QSignalBlocker blocker(size);
        size->setValue(scene->tuioCircleSize(layer));
    }
    if (QDoubleSpinBox *opacity = p.tuioCircleOpacitySpin) {
        const QSignalBlocker blocker(opacity);
        opacity->setValue(scene->tuioCircleOpacity(layer));
    }
    setColorButtonAppearance(p.tuioCircleColorButton, scene->tuioCircleColor(layer), true);
}

void MainWindow::update3DObjectOptionRows(bool hasObject)
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    if (p.optionPanelContent)
        p.optionPanelContent->show();
    const bool has = hasObject && scene;
    const ThreeDViewSelectionConditions k = threeDViewSelectionConditions(scene, has);
    const QString imagePath = scene ? scene->currentImageFilePath() : QString();
    const QString meshPath = scene ? scene->currentMeshFilePath() : QString();
    const bool fileSource = k.source == -3 || k.source == -5;

    showThreeDViewObjectGroups(active3DView, k);

    // Enabled controls and check states.
    setEnabledAll({s.translateButton, s.rotateButton, s.scaleButton, s.resetTransformButton, p.objectVisibleCheck,
                   s.objectOpacitySpin, s.positionXSpin, s.positionYSpin, s.positionZSpin, s.rotationXSpin,
                   s.rotationYSpin, s.rotationZSpin, s.scaleXSpin, s.scaleYSpin, s.scaleZSpin},
                  has);
    updateDimensionToggleRow(has);

    updateSurfaceDisplayChecks(k);

    setEnabledAll({s.focalLengthSpin}, k.allCameras);
    setEnabledAll({s.throwRatioSpin, s.lensShiftXSpin, s.lensShiftYSpin, p.projectorNameCheck}, k.allProjectors);
    setEnabledAll({s.projectionOpacitySpin, p.projectionSourceCombo, p.showProjectionFrustumCheck,
                   p.showProjectionCheck, p.flipHorizontalCheck, p.flipVerticalCheck, p.rotate180Check,
                   s.savePresetButton, s.loadPresetButton},
                  k.projectorOrCamera);
    setEnabledAll({s.outputWidthSpin, s.outputHeightSpin},
                  k.projectorOrCamera && (k.source == -1 || k.source == -2 || k.source == -4));
    if (QLineEdit *path = p.projectionFilePathEdit) {
        const QSignalBlocker blocker(path);
        const QString shown = fileSource ? QDir::toNativeSeparators(scene->currentProjectorImageFilePath()) : QString();
        path->setText(shown);
        path->setToolTip(shown);
        path->setEnabled(fileSource);
    }
    setEnabledAll({p.projectionFileBrowseButton}, fileSource);
    setColorButtonAppearance(p.projectorDefaultColorButton,
                             k.projectorOrCamera ? scene->currentProjectorDefaultColor() : QColor(),
                             k.projectorOrCamera && k.source == -1);
    setCheckedQuietly(p.projectorNameCheck, !k.allProjectors || scene->isCurrentProjectorNameVisible());
    setEnabledAll({p.projectorInfoTextCheck}, k.projectorOrCamera && k.source == -1);
    setCheckedQuietly(p.projectorInfoTextCheck, !k.projectorOrCamera || scene->isCurrentProjectorInfoTextVisible());
    setEnabledAll({p.projectionSpoutSenderCombo, p.projectionSpoutGpuCombo}, k.source == -2);
    setEnabledAll({p.projectionNdiSourceCombo}, k.source == -4);
    setEnabledAll({p.createProjectorsButton}, k.guideImage);
    for (QComboBox *combo : active3DView.textures.textureSourceCombos)
        setEnabledAll({combo}, k.texturable);
    setEnabledAll({s.uvRotationSpin}, k.texturable && (k.guideImage || k.plane || k.hasTexture));

    setEnabledAll({s.planeWidthSpin, s.planeHeightSpin, s.planeCornerRadiusSpin, s.planeRoundLinesSpin,
                   s.planeULinesSpin, s.planeVLinesSpin},
                  k.plainPlane);
    setEnabledAll({s.personHeightSpin}, k.person);
    setEnabledAll({s.cylinderHeightSpin, s.cylinderRadiusSpin, s.cylinderRoundDegreeSpin, s.cylinderULinesSpin,
                   s.cylinderVLinesSpin, s.cylinderArcLengthLockCheck, s.cylinderWallCheck, s.cylinderTopCheck,
                   s.cylinderFloorCheck},
                  k.cylinderWall);
    setEnabledAll({s.cylinderArcLengthSpin},
                  k.cylinderWall && s.cylinderArcLengthLockCheck && s.cylinderArcLengthLockCheck->isChecked());
    setEnabledAll({s.boxWidthSpin, s.boxHeightSpin, s.boxDepthSpin, s.boxCornerRadiusSpin, s.boxULinesSpin,
                   s.boxVLinesSpin, s.boxRoundLinesSpin, s.boxWallCheck, s.boxTopCheck, s.boxFloorCheck},
                  k.box);
    setEnabledAll({s.horseshoeWidthSpin, s.horseshoeHeightSpin, s.horseshoeDepthSpin, s.horseshoeCornerRadiusSpin,
                   s.horseshoeRotationXSpin, s.horseshoeRotationYSpin, s.horseshoeRotationZSpin, s.horseshoeULinesSpin,
                   s.horseshoeVLinesSpin, s.horseshoeRoundULinesSpin, s.horseshoeWallCheck, s.horseshoeFloorCheck},
                  k.horseshoe);
    setEnabledAll({s.lShapeWidthSpin, s.lShapeHeightSpin, s.lShapeDepthSpin, s.lShapeCornerRadiusSpin,
                   s.lShapeULinesSpin, s.lShapeVLinesSpin, s.lShapeRoundLinesSpin},
                  k.lShape);
    setEnabledAll({s.domeRadiusSpin, s.domeHeightSpin, s.domeULinesSpin, s.domeVLinesSpin}, k.dome);
    setEnabledAll({s.sphereRadiusSpin, s.sphereHeightSpin, s.sphereULinesSpin, s.sphereVLinesSpin, s.sphereUStartSpin,
                   s.sphereUEndSpin, s.sphereVStartSpin, s.sphereVEndSpin},
                  k.sphere);
    setEnabledAll({s.circlePlaneRadiusSpin, s.circlePlaneHoleRadiusSpin, s.circlePlaneULinesSpin,
                   s.circlePlaneVLinesSpin, s.circlePlaneRoundDegreeSpin, s.circlePlaneModeCombo},
                  k.circlePlane);
    setEnabledAll({s.circlePlaneUFlipCheck, s.circlePlaneVFlipCheck},
                  k.circlePlane && s.circlePlaneModeCombo && s.circlePlaneModeCombo->currentData().toInt() == 1);
    setEnabledAll({s.dxfLineThicknessSpin, s.dxfExtrudeSpin}, k.dxfWithFile);
    setEnabledAll({s.curveExtrudeSpin}, k.curve);
    setEnabledAll({s.curveTopCheck, s.curveFloorCheck}, k.extrudedCurve && k.closedCurve);
    setEnabledAll({s.commentTextEdit, s.commentFontScaleSpin}, k.comment);
    setEnabledAll({s.locator1XSpin, s.locator1YSpin, s.locator1ZSpin, s.locator2XSpin, s.locator2YSpin,
                   s.locator2ZSpin},
                  k.distance);

    updateTuioReceiveControls(k);

    // Missing-file marks.
    setFilePathField(s.imagePathEdit, k.imagePlane, imagePath, QStringLiteral("image"));
    setEnabledAll({s.imagePathBrowseButton}, k.imagePlane);
    setFilePathField(s.objPathEdit, k.objWithFile, meshPath, QStringLiteral("OBJ"));
    setEnabledAll({s.objPathBrowseButton}, k.objWithFile);
    setFilePathField(s.dxfPathEdit, k.dxfWithFile, meshPath, QStringLiteral("DXF"));
    setEnabledAll({s.dxfPathBrowseButton}, k.dxfWithFile);

    // One scroll per change of object, after the groups shown above are laid out.
    const int index = has ? scene->currentObjectIndex() : -1;
    if (!suppressPanelAutoScroll && index != lastAutoScrolledObjectIndex) {
        lastAutoScrolledObjectIndex = index;
        QWidget *target = autoScrollTarget(active3DView, k, has);
        QScrollArea *area = scrollAreaAround(target ? target : static_cast<QWidget *>(p.objectList));
        if (target && area) {
            QPointer<QWidget> targetGuard(target);
            QPointer<QScrollArea> areaGuard(area);
            QTimer::singleShot(0, this, [targetGuard, areaGuard] {
                if (targetGuard && areaGuard && targetGuard->isVisible())
                    areaGuard->ensureWidgetVisible(targetGuard, 20, 20);
            });
        } else if (!has && area) {
            QPointer<QScrollArea> areaGuard(area);
            QTimer::singleShot(0, this, [areaGuard] {
                if (areaGuard)
                    areaGuard->verticalScrollBar()->setValue(0);
            });
        }
    }

    updateTextureSourcePanel();
    updateSelectedObjectPanel();
}
