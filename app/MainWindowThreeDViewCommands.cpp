// What the controls of a 3D View's option panel do: each handler makes its own tab the
// active one (unless it only writes a property of the page), ignores what a refresher
// changes, runs one scene operation or window command and refreshes what that changed.
#include "app/MainWindow.h"

#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

using Scene = D3D11SceneWidget;

void focusViewScene(Scene *scene)
{
    if (scene)
        scene->setFocus(Qt::OtherFocusReason);
}

using Field = QDoubleSpinBox *ThreeDViewSelectedObjectWidgets::*;
using S = ThreeDViewSelectedObjectWidgets;

// The numeric fields of the Selected Object group that applyObjectOptions reads; the H-FOV
// field reaches the object through the focal length, the locators have an apply of their own.
const Field kObjectValueFields[] = {
    &S::objectOpacitySpin, &S::wireframeThicknessSpin, &S::uvRotationSpin,
    &S::positionXSpin, &S::positionYSpin, &S::positionZSpin,
    &S::rotationXSpin, &S::rotationYSpin, &S::rotationZSpin,
    &S::scaleXSpin, &S::scaleYSpin, &S::scaleZSpin,
    &S::throwRatioSpin, &S::focalLengthSpin, &S::projectionOpacitySpin,
    &S::lensShiftXSpin, &S::lensShiftYSpin, &S::outputWidthSpin, &S::outputHeightSpin,
    &S::planeWidthSpin, &S::planeHeightSpin, &S::planeCornerRadiusSpin,
    &S::planeRoundLinesSpin, &S::planeULinesSpin, &S::planeVLinesSpin,
    &S::cylinderHeightSpin, &S::cylinderRadiusSpin, &S::cylinderArcLengthSpin,
    &S::cylinderRoundDegreeSpin, &S::cylinderULinesSpin, &S::cylinderVLinesSpin,
    &S::boxWidthSpin, &S::boxHeightSpin, &S::boxDepthSpin, &S::boxCornerRadiusSpin,
    &S::boxULinesSpin, &S::boxVLinesSpin, &S::boxRoundLinesSpin,
    &S::horseshoeWidthSpin, &S::horseshoeHeightSpin, &S::horseshoeDepthSpin, &S::horseshoeCornerRadiusSpin,
    &S::horseshoeRotationXSpin, &S::horseshoeRotationYSpin, &S::horseshoeRotationZSpin,
    &S::horseshoeULinesSpin, &S::horseshoeVLinesSpin, &S::horseshoeRoundULinesSpin,
    &S::lShapeWidthSpin, &S::lShapeHeightSpin, &S::lShapeDepthSpin, &S::lShapeCornerRadiusSpin,
    &S::lShapeULinesSpin, &S::lShapeVLinesSpin, &S::lShapeRoundLinesSpin,
    &S::domeRadiusSpin, &S::domeHeightSpin, &S::domeULinesSpin, &S::domeVLinesSpin,
    &S::sphereRadiusSpin, &S::sphereHeightSpin, &S::sphereULinesSpin, &S::sphereVLinesSpin,
    &S::sphereUStartSpin, &S::sphereUEndSpin, &S::sphereVStartSpin, &S::sphereVEndSpin,
    &S::circlePlaneRadiusSpin, &S::circlePlaneHoleRadiusSpin, &S::circlePlaneULinesSpin,
    &S::circlePlaneVLinesSpin, &S::circlePlaneRoundDegreeSpin,
    &S::personHeightSpin, &S::curveExtrudeSpin, &S::dxfLineThicknessSpin, &S::dxfExtrudeSpin,
    &S::commentFontScaleSpin,
};

const Field kLocatorFields[] = {&S::locator1XSpin, &S::locator1YSpin, &S::locator1ZSpin,
                                &S::locator2XSpin, &S::locator2YSpin, &S::locator2ZSpin};

// The object option check boxes, applied a moment after the toggle.
QCheckBox *ThreeDViewSelectedObjectWidgets::*const kObjectOptionChecks[] = {
    &S::cylinderArcLengthLockCheck, &S::cylinderWallCheck, &S::cylinderTopCheck, &S::cylinderFloorCheck,
    &S::boxWallCheck, &S::boxTopCheck, &S::boxFloorCheck, &S::horseshoeWallCheck, &S::horseshoeFloorCheck,
    &S::circlePlaneUFlipCheck, &S::circlePlaneVFlipCheck, &S::curveTopCheck, &S::curveFloorCheck,
};

constexpr int kOptionApplyDelayMs = 16;

} // namespace

void MainWindow::onObjectListItemChanged(QListWidgetItem *item)
{
    Scene *scene = active3DView.sceneWidget;
    if (active3DView.updatingObjectList || !scene || !active3DView.panel.objectList || !item)
        return;
    bool valid = false;
    const int index = LayerListWidget::itemId(item, &valid);
    if (!valid)
        return;
    if (isLayerItemRenamed(item)) {
        // A name the scene refuses comes back from the scene.
        if (scene->renameObject(index, item->text()))
            updateSelectedObjectPanel();
        else
            update3DObjectList();
        return;
    }
    scene->setObjectVisible(index, item->checkState() == Qt::Checked);
}

void MainWindow::onObjectListRowsMoved(ThreeDViewTab *page)
{
    activate3DViewTab(page);
    if (active3DView.updatingObjectList || !active3DView.sceneWidget || !active3DView.panel.objectList)
        return;
    // The press that started the drag is over.
    pressKeepRow = -1;
    pressSelectionSnapshot.clear();
    objectListDragSelecting = false;
    // A drop moves its rows one by one; the scene is reordered once for all of them.
    if (objectListReorderScheduled)
        return;
    objectListReorderScheduled = true;
    QPointer<ThreeDViewTab> guard(page);
    QTimer::singleShot(0, this, [this, guard] { reorderObjectsFromObjectList(guard); });
}

void MainWindow::reorderObjectsFromObjectList(ThreeDViewTab *page)
{
    objectListReorderScheduled = false;
    // A tab closed in the meantime leaves the active view alone.
    if (!page)
        return;
    activate3DViewTab(page);
    Scene *scene = active3DView.sceneWidget;
    LayerListWidget *list = active3DView.panel.objectList;
    if (active3DView.updatingObjectList || !scene || !list)
        return;
    if (scene->reorderObjects(list->itemIds(false))) {
        selectionAnchorRow = scene->currentObjectIndex();
        update3DObjectOptionRows(scene->hasCurrentObject());
    }
}

void MainWindow::connect3DViewValueField(ThreeDViewTab *page, QDoubleSpinBox *field, void (MainWindow::*apply)())
{
    if (!field)
        return;
    QPointer<ThreeDViewTab> guard(page);
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, guard, apply] {
        if (!guard)
            return;
        activate3DViewTab(guard);
        if (!active3DView.updatingSelectedObjectPanel)
            (this->*apply)();
    });
    // The end of editing applies once more when Qt has settled the field, in case its value
    // came while the panel was being filled.
    QPointer<QDoubleSpinBox> box(field);
    connect(field, &QDoubleSpinBox::editingFinished, this, [this, guard, box, apply] {
        if (!guard || !box)
            return;
        box->interpretText();
        if (auto *editor = box->findChild<QLineEdit *>())
            editor->setModified(false);
        QTimer::singleShot(0, guard, [this, guard, apply] {
            activate3DViewTab(guard);
            (this->*apply)();
        });
    });
}

void MainWindow::connect3DViewPanelCommands(ThreeDViewTab *page)
{
    QPointer<ThreeDViewTab> guard(page);
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    const auto refresh = [this] { updateSelectedObjectPanel(); };

    // The handler runs on its own tab's working set, with a scene.
    const auto onScene = [this, guard](auto action) {
        return [this, guard, action](auto &&...arguments) {
            if (!guard)
                return;
            activate3DViewTab(guard);
            if (active3DView.sceneWidget)
                action(active3DView.sceneWidget, arguments...);
        };
    };
    const auto onClick = [this, onScene](QPushButton *button, auto action) {
        if (button)
            connect(button, &QPushButton::clicked, this, onScene([action](Scene *s, bool) { action(s); }));
    };
    const auto onToggle = [this, onScene](QCheckBox *box, auto action) {
        if (box)
            connect(box, &QCheckBox::toggled, this, onScene(action));
    };

    // Title and the PPT / PDF title. The PPT / PDF rows write the page's properties; their
    // panel is shown only while the page is current, so the page is the active one.
    if (QLineEdit *title = p.titleEdit) {
        connect(title, &QLineEdit::textChanged, this, [this, guard](const QString &text) {
            if (!guard)
                return;
            activate3DViewTab(guard);
            const QString trimmed = text.trimmed();
            if (active3DView.sceneWidget)
                active3DView.sceneWidget->setTitle(trimmed);
            if (mainTabs && mainTabs->indexOf(guard) >= 0)
                updateTabTitle(guard, trimmed);
        });
    }
    const auto toProperty = [this, guard](QCheckBox *box, const char *name) {
        if (!box)
            return;
        connect(box, &QCheckBox::toggled, this, [guard, name](bool checked) {
            if (guard)
                guard->setProperty(name, checked);
        });
    };
    toProperty(p.documentTitleVisibleCheck, "documentTitleVisible");
    toProperty(p.documentExportSkippedCheck, "documentExportSkipped");
    toProperty(p.documentCustomTitleCheck, "documentCustomTitleEnabled");
    if (QCheckBox *custom = p.documentCustomTitleCheck) {
        QPointer<QLineEdit> edit(p.documentCustomTitleEdit);
        QPointer<QPushButton> colour(p.documentTitleBackgroundButton);
        connect(custom, &QCheckBox::toggled, this, [edit, colour](bool checked) {
            if (edit)
                edit->setEnabled(checked);
            if (colour)
                colour->setEnabled(checked);
        });
    }
    if (QLineEdit *custom = p.documentCustomTitleEdit) {
        connect(custom, &QLineEdit::textChanged, this, [guard](const QString &text) {
            if (guard)
                guard->setProperty("documentCustomTitle", text.trimmed());
        });
    }
    if (QPushButton *colour = p.documentTitleBackgroundButton)
        connect(colour, &QPushButton::clicked, this, [this] { chooseDocumentTitleBackgroundColor(); });

    // The object list: renames and the visibility check boxes, and reorders by drag and drop.
    if (LayerListWidget *list = p.objectList) {
        connect(list, &QListWidget::itemChanged, this, [this, guard](QListWidgetItem *item) {
            if (!guard)
                return;
            activate3DViewTab(guard);
            onObjectListItemChanged(item);
        });
        connect(list->model(), &QAbstractItemModel::rowsMoved, this, [this, guard] {
            if (guard)
                onObjectListRowsMoved(guard);
        });
    }

    // The Selected Object group.
    if (QLineEdit *name = p.objectNameEdit) {
        QPointer<QLineEdit> field(name);
        const auto commit = [this, guard, field] {
            if (!guard || !field)
                return;
            activate3DViewTab(guard);
            commitObjectName(field);
        };
        connect(name, &QLineEdit::editingFinished, this, commit);
        connect(name, &QLineEdit::returnPressed, this, commit);
    }
    for (const Field field : kObjectValueFields)
        connect3DViewValueField(page, s.*field, &MainWindow::applyObjectOptions);
    for (const Field field : kLocatorFields)
        connect3DViewValueField(page, s.*field, &MainWindow::applyDistanceLocators);
    const auto applyShortlyAfter = [this, guard] {
        if (!guard)
            return;
        QTimer::singleShot(kOptionApplyDelayMs, guard, [this, guard] {
            activate3DViewTab(guard);
            applyObjectOptions();
        });
    };
    for (QCheckBox *ThreeDViewSelectedObjectWidgets::*option : kObjectOptionChecks) {
        if (QCheckBox *box = s.*option)
            connect(box, &QCheckBox::toggled, this, applyShortlyAfter);
    }
    if (QComboBox *mode = s.circlePlaneModeCombo)
        connect(mode, &QComboBox::currentIndexChanged, this, applyShortlyAfter);
    if (QPushButton *meshColour = s.meshColorButton) {
        connect(meshColour, &QPushButton::clicked, this, onScene([this, refresh](Scene *s, bool) {
                    if (!s->hasSelectedMeshColor())
                        return;
                    const QColor current = s->selectionMeshColor();
                    const QColor chosen =
                        QColorDialog::getColor(current.isValid() ? current : QColor(126, 130, 134), this,
                                               tr("Mesh Color"), QColorDialog::DontUseNativeDialog);
                    if (chosen.isValid() && s->setMeshColor(chosen))
                        refresh();
                }));
    }
    onToggle(p.objectVisibleCheck, [](Scene *s, bool on) { s->setSelectedObjectsVisible(on); });
    onToggle(p.showDimensionsCheck, [this](Scene *s, bool on) {
        s->setDimensionsVisible(on);
        updateDimensionToggleRow(s->hasCurrentObject());
    });
    for (QCheckBox *box : {p.dimensionWidthCheck, p.dimensionHeightCheck, p.dimensionDepthCheck,
                           p.dimensionRadiusCheck, p.dimensionCircumferenceCheck, p.dimensionDistanceCheck}) {
        onToggle(box, [this, refresh](Scene *s, bool) {
            if (active3DView.updatingSelectedObjectPanel || !s->hasCurrentObject())
                return;
            const ThreeDViewPanelWidgets &w = active3DView.panel;
            const auto on = [](const QCheckBox *check) { return check && check->isChecked(); };
            s->setDimensionFlags({on(w.dimensionWidthCheck), on(w.dimensionHeightCheck), on(w.dimensionDepthCheck),
                                  on(w.dimensionRadiusCheck), on(w.dimensionCircumferenceCheck),
                                  on(w.dimensionDistanceCheck)});
            refresh();
        });
    }
    onToggle(p.showShadingCheck, [](Scene *s, bool on) { s->setShadingVisible(on); });
    onToggle(p.flipNormalCheck, [](Scene *s, bool on) { s->setNormalsFlipped(on); });
    onToggle(p.showWireframeCheck, [this](Scene *s, bool on) {
        const ThreeDViewSelectedObjectWidgets &w = active3DView.selected;
        const bool thickness = on && active3DView.panel.showWireframeCheck->isEnabled();
        if (w.wireframeThicknessLabel)
            w.wireframeThicknessLabel->setEnabled(thickness);
        if (w.wireframeThicknessSpin)
            w.wireframeThicknessSpin->setEnabled(thickness);
        s->setWireframeVisible(on);
    });
    const std::pair<QPushButton *, int> tools[] = {{s.translateButton, 0}, {s.rotateButton, 1}, {s.scaleButton, 2}};
    for (const auto &[button, mode] : tools)
        onClick(button, [this, mode = mode](Scene *) { set3DTransformMode(mode); });
    if (QComboBox *space = s.transformSpaceCombo) {
        connect(space, &QComboBox::currentIndexChanged, this, onScene([this](Scene *, int) {
                    const QComboBox *combo = active3DView.selected.transformSpaceCombo;
                    set3DTransformSpace(combo ? std::clamp(combo->currentData().toInt(), 0, 1) : 0);
                }));
    }
    onClick(s.resetTransformButton, [refresh](Scene *s) {
        s->resetSelectedTransforms();
        refresh();
    });
    if (QDoubleSpinBox *focal = s.focalLengthSpin) {
        connect(focal, &QDoubleSpinBox::valueChanged, this, onScene([this](Scene *, double mm) {
                    setCameraHorizontalFovInput(active3DView.selected.cameraOpticsRow, mm);
                }));
    }
    if (QDoubleSpinBox *fov = s.horizontalFovSpin) {
        // The focal length field takes it, and its own handler applies it.
        QPointer<QDoubleSpinBox> focal(s.focalLengthSpin);
        connect(fov, &QDoubleSpinBox::valueChanged, this, [focal](double degrees) {
            if (focal)
                focal->setValue(focalLengthForHorizontalFov(degrees));
        });
    }
    if (QLineEdit *comment = s.commentTextEdit) {
        QPointer<QLineEdit> field(comment);
        connect(comment, &QLineEdit::editingFinished, this, onScene([this, refresh, field](Scene *s) {
                    if (active3DView.updatingSelectedObjectPanel || !field)
                        return;
                    s->setCommentText(field->text());
                    refresh();
                }));
    }

    // The projector and camera panel.
    if (QPushButton *defaultColour = p.projectorDefaultColorButton) {
        connect(defaultColour, &QPushButton::clicked, this, onScene([this, refresh](Scene *s, bool) {
                    if (!s->hasCurrentObject() || !(s->areAllSelectedProjectors() || s->areAllSelectedCameras())
                        || s->currentProjectorSource() != -1)
                        return;
                    const QColor current = s->currentProjectorDefaultColor();
                    const QColor chosen =
                        QColorDialog::getColor(current.isValid() ? current : QColor(0, 255, 0), this,
                                               tr("Default Projection Color"), QColorDialog::DontUseNativeDialog);
                    if (chosen.isValid() && s->setProjectorDefaultColor(chosen))
                        refresh();
                }));
    }
    const std::pair<QCheckBox *, bool (Scene::*)(bool)> labels[] = {
        {p.projectorNameCheck, &Scene::setProjectorNameVisible},
        {p.projectorInfoTextCheck, &Scene::setProjectorInfoTextVisible}};
    for (const auto &[box, show] : labels) {
        onToggle(box, [this, refresh, show = show](Scene *s, bool on) {
            if (!active3DView.updatingSelectedObjectPanel && (s->*show)(on))
                refresh();
        });
    }
    onToggle(p.showProjectionCheck, [refresh](Scene *s, bool on) {
        s->setProjectionVisible(on);
        refresh();
    });
    // "Pixel Size" and "Brightness" exclude each other; each shows its legend while checked.
    const auto footprintMap = [this, guard](QCheckBox *ThreeDViewPanelWidgets::*own,
                                            QWidget *ThreeDViewSelectedObjectWidgets::*ownLegend,
                                            QCheckBox *ThreeDViewPanelWidgets::*other,
                                            QWidget *ThreeDViewSelectedObjectWidgets::*otherLegend) {
        QCheckBox *box = active3DView.panel.*own;
        if (!box)
            return;
        connect(box, &QCheckBox::toggled, this, [this, guard, ownLegend, other, otherLegend](bool checked) {
            if (!guard)
                return;
            activate3DViewTab(guard);
            if (QWidget *legend = active3DView.selected.*ownLegend)
                legend->setVisible(checked);
            if (checked) {
                if (QCheckBox *rival = active3DView.panel.*other) {
                    const QSignalBlocker blocker(rival);
                    rival->setChecked(false);
                }
                if (QWidget *legend = active3DView.selected.*otherLegend)
                    legend->setVisible(false);
            }
            applyProjectorFootprintOptions();
        });
    };
    footprintMap(&ThreeDViewPanelWidgets::pixelSizeCheck, &S::heatmapLegendRow, &ThreeDViewPanelWidgets::brightnessCheck,
                 &S::brightnessLegendRow);
    footprintMap(&ThreeDViewPanelWidgets::brightnessCheck, &S::brightnessLegendRow, &ThreeDViewPanelWidgets::pixelSizeCheck,
                 &S::heatmapLegendRow);
    if (QDoubleSpinBox *lumens = p.ansiLumensSpin) {
        connect(lumens, &QDoubleSpinBox::valueChanged, this, [this, guard] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            applyProjectorFootprintOptions();
        });
    }
    onToggle(p.showProjectionFrustumCheck, [](Scene *s, bool on) { s->setProjectionFrustumVisible(on); });
    onToggle(p.flipHorizontalCheck, [](Scene *s, bool on) { s->setProjectorFlipH(on); });
    onToggle(p.flipVerticalCheck, [](Scene *s, bool on) { s->setProjectorFlipV(on); });
    onToggle(p.rotate180Check, [](Scene *s, bool on) { s->setProjectorRotate180(on); });
    onClick(s.projectorViewButton, [](Scene *s) {
        s->enterCurrentProjectorView();
        focusViewScene(s);
    });

    // View options and movie playback.
    if (QComboBox *mode = p.cameraViewModeCombo) {
        connect(mode, &QComboBox::currentIndexChanged, this, onScene([this](Scene *s, int) {
                    const QComboBox *combo = active3DView.panel.cameraViewModeCombo;
                    s->setCameraViewMode(Scene::CameraViewMode(std::clamp(combo->currentData().toInt(), 0, 3)));
                    focusViewScene(s);
                }));
    }
    onToggle(p.showGridCheck, [](Scene *s, bool on) { s->setGridVisible(on); });
    onToggle(p.snapToObjectsCheck, [](Scene *s, bool on) { s->setSnapToObjects(on); });
    const auto afterMovies = [this](Scene *s, bool changed) {
        if (!changed)
            return;
        updateMovieStatus();
        focusViewScene(s);
    };
    onClick(p.playAllMoviesButton, [afterMovies](Scene *s) { afterMovies(s, s->playAllMovies(false)); });
    onClick(p.pauseAllMoviesButton, [afterMovies](Scene *s) { afterMovies(s, s->pauseAllMovies()); });
    onClick(p.stopAllMoviesButton, [afterMovies](Scene *s) { afterMovies(s, s->stopAllMovies()); });
    onClick(p.resetAndPlayAllMoviesButton, [afterMovies](Scene *s) { afterMovies(s, s->playAllMovies(true)); });
}
