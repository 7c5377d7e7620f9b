// A new 3D View tab: its page with the option panel and the scene, its keys, the scene's
// callbacks, its numbered title, and the stored view it may start from.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewWidgets.h"
#include "calibration/ProjectorCalibrationDialog.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const char *const kViewFallbackTitle = "fallbackTabTitle";
constexpr int kMovieNoticeMs = 8000;

// The scene reports translate, rotate and scale; anything past rotate is scale.
int panelTransformMode(D3D11SceneWidget::TransformMode mode)
{
    switch (mode) {
    case D3D11SceneWidget::Translate:
        return 0;
    case D3D11SceneWidget::Rotate:
        return 1;
    default:
        return 2;
    }
}

void checkQuietly(QCheckBox *box, bool checked)
{
    if (!box)
        return;
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

void focusTabScene(D3D11SceneWidget *scene)
{
    if (scene)
        scene->setFocus(Qt::ShortcutFocusReason);
}

// The plain letter keys of the tab.
bool isThreeDViewLetterKey(int key)
{
    switch (key) {
    case Qt::Key_D: case Qt::Key_G: case Qt::Key_I: case Qt::Key_P: case Qt::Key_V: case Qt::Key_H:
    case Qt::Key_F: case Qt::Key_X: case Qt::Key_Q: case Qt::Key_W: case Qt::Key_E: case Qt::Key_R:
        return true;
    default:
        return false;
    }
}

} // namespace

bool spinBoxYieldsToThreeDViewKey(QObject *watched, const QKeyEvent *key)
{
    if (key->modifiers() != Qt::NoModifier || !isThreeDViewLetterKey(key->key()))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    // A spin box, or the line edit inside one, of a 3D View tab.
    QWidget *spin = qobject_cast<QAbstractSpinBox *>(widget);
    if (!spin && qobject_cast<QLineEdit *>(widget))
        spin = qobject_cast<QAbstractSpinBox *>(widget->parentWidget());
    if (!spin)
        return false;
    for (QWidget *up = spin->parentWidget(); up; up = up->parentWidget()) {
        if (dynamic_cast<ThreeDViewTab *>(up))
            return true;
    }
    return false;
}

// The tab's keys act only while the tab is current, and, unless told otherwise, not while
// a text field of the tab is being typed into (a spin box does not count).
void MainWindow::add3DViewShortcut(ThreeDViewTab *page, const QKeySequence &key, QWidget *parent,
                                   Qt::ShortcutContext context, bool textInputBlocks,
                                   const std::function<void()> &action)
{
    auto *shortcut = new QShortcut(key, parent);
    shortcut->setContext(context);
    QPointer<ThreeDViewTab> guard(page);
    QObject::connect(shortcut, &QShortcut::activated, this, [this, guard, textInputBlocks, action] {
        if (!guard || !mainTabs || mainTabs->currentWidget() != guard)
            return;
        if (textInputBlocks && textInputHasFocus(guard))
            return;
        activate3DViewTab(guard);
        action();
    });
}

void MainWindow::install3DViewShortcuts(ThreeDViewTab *page)
{
    const auto scene = [this] { return active3DView.sceneWidget; };
    const auto hasCurrent = [this] { return active3DView.sceneWidget && active3DView.sceneWidget->hasCurrentObject(); };
    const auto projectorsOrCameras = [this] {
        D3D11SceneWidget *s = active3DView.sceneWidget;
        return s && s->hasCurrentObject() && (s->areAllSelectedProjectors() || s->areAllSelectedCameras());
    };
    const auto onPage = [this, page](const QKeySequence &key, const std::function<void()> &action) {
        add3DViewShortcut(page, key, page, Qt::WindowShortcut, true, action);
    };

    onPage(QKeySequence(QStringLiteral("Ctrl+Z")), [scene] {
        if (scene())
            scene()->undo();
    });
    for (const char *redoKey : {"Ctrl+U", "Ctrl+Y"}) {
        onPage(QKeySequence(QString::fromLatin1(redoKey)), [scene] {
            if (scene())
                scene()->redo();
        });
    }
    onPage(QKeySequence(QStringLiteral("Ctrl+D")), [this, scene, hasCurrent] {
        if (!scene() || !scene()->duplicateCurrentObject())
            return;
        update3DObjectList();
        updateTextureSourcePanel();
        update3DObjectOptionRows(hasCurrent());
        focusTabScene(scene());
    });
    onPage(QKeySequence(Qt::Key_D), [this, scene, hasCurrent] {
        if (!hasCurrent())
            return;
        const bool show = !scene()->areSelectedDimensionsVisible();
        scene()->setDimensionsVisible(show);
        checkQuietly(active3DView.panel.showDimensionsCheck, show);
        updateSelectedObjectPanel();
    });
    // G and I: the projection and its frustum, for a selection of projectors or cameras.
    const auto projectionToggle = [this, scene, projectorsOrCameras](bool (D3D11SceneWidget::*isShown)() const,
                                                                      void (D3D11SceneWidget::*show)(bool),
                                                                      QCheckBox *ThreeDViewPanelWidgets::*box) {
        return [this, scene, projectorsOrCameras, isShown, show, box] {
            if (!projectorsOrCameras())
                return;
            const bool shown = !(scene()->*isShown)();
            (scene()->*show)(shown);
            checkQuietly(active3DView.panel.*box, shown);
            updateSelectedObjectPanel();
        };
    };
    onPage(QKeySequence(Qt::Key_G), projectionToggle(&D3D11SceneWidget::isProjectionVisible,
                                                     &D3D11SceneWidget::setProjectionVisible,
                                                     &ThreeDViewPanelWidgets::showProjectionCheck));
    onPage(QKeySequence(Qt::Key_I), projectionToggle(&D3D11SceneWidget::isProjectionFrustumVisible,
                                                     &D3D11SceneWidget::setProjectionFrustumVisible,
                                                     &ThreeDViewPanelWidgets::showProjectionFrustumCheck));
    onPage(QKeySequence(Qt::Key_P), [scene] {
        if (!scene())
            return;
        scene()->setCameraViewMode(D3D11SceneWidget::Perspective);
        focusTabScene(scene());
    });
    onPage(QKeySequence(Qt::Key_V), [scene, projectorsOrCameras] {
        if (projectorsOrCameras() && scene()->enterCurrentProjectorView())
            focusTabScene(scene());
    });
    onPage(QKeySequence(Qt::Key_H), [this, scene, hasCurrent] {
        if (!hasCurrent())
            return;
        scene()->setSelectedObjectsVisible(!scene()->areSelectedObjectsVisible());
        updateSelectedObjectPanel();
    });
    onPage(QKeySequence(Qt::Key_Escape), [this, scene] {
        set3DTransformEnabled(false);
        if (scene())
            scene()->setCurrentObjectIndex(-1);
        focusTabScene(scene());
    });
    onPage(QKeySequence(Qt::Key_F), [scene, hasCurrent] {
        if (!scene())
            return;
        if (hasCurrent())
            scene()->frameSelection();
        else
            scene()->frameAllObjects();
        focusTabScene(scene());
    });
    onPage(QKeySequence(Qt::Key_X), [this, scene] {
        set3DTransformSpace(active3DView.transformSpace == 0 ? 1 : 0);
        focusTabScene(scene());
    });
    const struct {
        const char *key;
        int mode;
    } modes[] = {{"Q", -1}, {"W", 0}, {"E", 1}, {"R", 2}};
    for (const auto &entry : modes) {
        const int mode = entry.mode;
        onPage(QKeySequence(QString::fromLatin1(entry.key)), [this, scene, hasCurrent, mode] {
            if (!hasCurrent())
                return;
            if (mode < 0)
                set3DTransformEnabled(false);
            else
                set3DTransformMode(mode);
            focusTabScene(scene());
        });
    }

    // Delete means the saved view in its list, and the selected objects in the scene and
    // the object list.
    if (LayerListWidget *views = active3DView.panel.savedCameraViewList) {
        QPointer<LayerListWidget> list(views);
        add3DViewShortcut(page, QKeySequence(Qt::Key_Delete), views, Qt::WidgetWithChildrenShortcut, false,
                          [this, list] {
                              if (!list || list->currentRow() < 0)
                                  return;
                              deleteSavedCameraView();
                              if (list) {
                                  list->setFocus(Qt::ShortcutFocusReason);
                                  list->viewport()->update();
                              }
                          });
    }
    const auto deleteSelection = [this, scene, hasCurrent] {
        if (!scene() || !scene()->deleteSelectedObjects())
            return;
        update3DObjectList();
        updateTextureSourcePanel();
        update3DObjectOptionRows(hasCurrent());
    };
    if (D3D11SceneWidget *view = active3DView.sceneWidget)
        add3DViewShortcut(page, QKeySequence(Qt::Key_Delete), view, Qt::WidgetWithChildrenShortcut, true,
                          deleteSelection);
    if (LayerListWidget *objects = active3DView.panel.objectList)
        add3DViewShortcut(page, QKeySequence(Qt::Key_Delete), objects, Qt::WidgetWithChildrenShortcut, true,
                          deleteSelection);
}

void MainWindow::install3DViewSceneCallbacks(ThreeDViewTab *page, D3D11SceneWidget *scene)
{
    QPointer<ThreeDViewTab> guard(page);
    // The scene owns these callbacks, so it outlives them.
    scene->setSelectionChangedCallback([this, guard, scene](bool hasCurrentObject) {
        const RestoredStateShown restored(scene->isRestoringUndoState());
        activate3DViewTab(guard);
        mirrorSceneSelectionToObjectList(hasCurrentObject);
    });
    scene->setTransformStateChangedCallback([this, guard, scene](const D3D11SceneWidget::TransformState &) {
        const RestoredStateShown restored(scene->isRestoringUndoState());
        activate3DViewTab(guard);
        updateSelectedObjectPanel();
        // A calibration window draws through its projector, which may be what moved.
        for (ProjectorCalibrationDialog *dialog : calibrationDialogsForScene(scene))
            dialog->handleTransformChanged();
    });
    scene->setTransformModeChangedCallback([this, guard](D3D11SceneWidget::TransformMode mode) {
        activate3DViewTab(guard);
        active3DView.transformMode = panelTransformMode(mode);
        syncTransformModeButtons();
    });
    scene->setTransformEnabledChangedCallback([this, guard](bool on) {
        activate3DViewTab(guard);
        active3DView.transformMode =
            on && active3DView.sceneWidget ? panelTransformMode(active3DView.sceneWidget->transformMode()) : -1;
        syncTransformModeButtons();
    });
    scene->setCameraViewModeChangedCallback([this, guard](D3D11SceneWidget::CameraViewMode mode) {
        activate3DViewTab(guard);
        QComboBox *combo = active3DView.panel.cameraViewModeCombo;
        if (!combo)
            return;
        const int entry = combo->findData(int(mode));
        if (entry >= 0) {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(entry);
        }
    });
    scene->setViewCaptionClickedCallback([this, guard](const QPoint &globalPos) {
        activate3DViewTab(guard);
        showCameraViewMenu(globalPos);
    });
    scene->setSceneChangedCallback([this, guard, scene] {
        const RestoredStateShown restored(scene->isRestoringUndoState());
        activate3DViewTab(guard);
        update3DObjectList();
        updateTextureSourcePanel();
        updateSelectedObjectPanel();
        followCalibrationDialogsOfScene(scene);
    });
    scene->setDeleteConfirmationCallback(
        [this, guard](const QString &what) { return confirmDelete3DObjects(guard, what); });
}

bool MainWindow::confirmDelete3DObjects(ThreeDViewTab *tab, const QString &what)
{
    activate3DViewTab(tab);
    const QString label = what.isEmpty() ? tr("selected object") : what;
    QWidget *parent = activeThreeDViewTab ? static_cast<QWidget *>(activeThreeDViewTab) : this;
    if (QMessageBox::question(parent, tr("Delete 3D Object"), tr("Delete \"%1\" from the 3D View?").arg(label),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    if (D3D11SceneWidget *scene = active3DView.sceneWidget)
        closeCalibrationDialogsOfDeletedProjectors(scene, parent);
    return true;
}

// Before the scene renumbers its objects: the windows of projectors about to go leave the
// registry first, so their own close handlers find nothing to act on.
void MainWindow::closeCalibrationDialogsOfDeletedProjectors(D3D11SceneWidget *scene, QWidget *parent)
{
    const std::vector<int> selected = scene->selectedObjectIndices();
    const auto affected = [scene, &selected](ProjectorCalibrationDialog *dialog) {
        return dialog && dialog->isForScene(scene)
               && std::find(selected.begin(), selected.end(), dialog->projectorIndex()) != selected.end();
    };
    QStringList names;
    for (ProjectorCalibrationDialog *dialog : calibrationDialogsForScene(scene)) {
        if (affected(dialog)) {
            const QString name = dialog->projectorName();
            names << (name.isEmpty() ? tr("Projector") : name);
        }
    }
    if (names.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, tr("Projector Calibration"),
                    names.size() == 1
                        ? tr("The Projector Calibration window will close because its projector \"%1\" is being "
                             "deleted.")
                              .arg(names.constFirst())
                        : tr("Projector Calibration windows will close because their projectors are being deleted."),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (selected.empty())
        return;
    QList<QPointer<ProjectorCalibrationDialog>> closing;
    for (auto entry = calibrationDialogs.begin(); entry != calibrationDialogs.end();) {
        if (!entry.value()) {
            entry = calibrationDialogs.erase(entry);
        } else if (affected(entry.value().data())) {
            closing << entry.value();
            entry = calibrationDialogs.erase(entry);
        } else {
            ++entry;
        }
    }
    closeCalibrationDialogList(closing);
}

void MainWindow::show3DView(const Guide3DViewSettings *settings)
{
    if (!mainTabs)
        return;
    storeActive3DViewState();
    clearActive3DViewState();
    active3DView.transformMode = -1;
    active3DView.transformSpace = 0;
    active3DView.guideTabIndex = dynamic_cast<GuideTab *>(mainTabs->currentWidget()) ? mainTabs->currentIndex() : -1;

    ensureStartPageTab();

    auto *page = new ThreeDViewTab(mainTabs);
    activeThreeDViewTab = page;
    page->setMinimumSize(720, 480);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const ScrollPanel panel = buildThreeDViewOptionPanel(page, &active3DView, projectorToolPanelCommands(page));
    layout->addWidget(panel.area, 0);
    auto *scene = new D3D11SceneWidget(page);
    active3DView.sceneWidget = scene;
    scene->setViewOutputSuspended(projectLoading);
    layout->addWidget(scene, 1);

    QPointer<ThreeDViewTab> guard(page);
    scene->setFramePresentedCallback([this, guard] {
        if (!guard)
            return;
        updateRenderFps(guard);
        updateMovieStatus();
    });
    scene->setObjectChangedCallback(
        [this, scene](int objectIndex) { notifyCalibrationDialogsOfObjectChange(this, scene, objectIndex); });
    scene->setMovieNoticeCallback([this](const QString &text) { statusBar()->showMessage(text, kMovieNoticeMs); });

    registerActive3DViewTab();
    install3DViewShortcuts(page);
    install3DViewEditCommands(page);
    install3DViewSceneCallbacks(page, scene);
    // The web share of this view (MainWindowWebShare.cpp).
    if (QPushButton *share = active3DView.panel.webShareButton)
        connect(share, &QPushButton::clicked, this, [this, guard] { webShareButtonClicked(guard); });
    connect3DViewAddCommands(page);
    connect3DViewObjectListSelection(page);
    connect3DViewLiveSourceCommands(page);
    connect3DViewProjectorToolCommands(page);
    connect3DViewExportCommands(page);
    connect3DViewArrayCommands(page);
    connect3DViewProjectionSourceCommands(page);
    connect3DViewPanelCommands(page);
    connect3DViewMeshCommands(page);
    connect3DViewCalibrationCommands(page);

    set3DTransformMode(active3DView.transformMode);
    set3DTransformSpace(active3DView.transformSpace);
    updateSavedCameraViewList(-1);

    const int number = next3DViewNumber();
    const QString fallbackTitle = number == 1 ? tr("3D View") : tr("3D View %1").arg(number);
    const Guide3DViewSettings *record = settings;
    const bool pendingRecord = !record && hasPendingThreeDViewSettings;
    if (pendingRecord)
        record = &pendingThreeDViewSettings;
    const QString recordTitle = record && record->valid ? record->title.trimmed() : QString();

    page->setProperty(kViewFallbackTitle, fallbackTitle);
    if (!recordTitle.isEmpty()) {
        if (QLineEdit *edit = active3DView.panel.titleEdit) {
            const QSignalBlocker blocker(edit);
            edit->setText(recordTitle);
        }
        scene->setTitle(recordTitle);
    }

    const int start = startPageTabIndex();
    const QString tabText = recordTitle.isEmpty() ? fallbackTitle : recordTitle;
    const int index = start >= 0 ? mainTabs->insertTab(start, page, tabText) : mainTabs->addTab(page, tabText);
    setTabKind(index, QStringLiteral("3dView"));
    updateTabTitle(page, recordTitle);
    if (start >= 0)
        removeTabButtons(mainTabs->tabBar(), startPageTabIndex());

    if (!projectLoading)
        mainTabs->setCurrentWidget(page);

    if (record && record->valid) {
        // Applying works on the active view; showing the tab may have run other code first.
        activate3DViewTab(page);
        // A copy: applying may replace the pending record it was given.
        const Guide3DViewSettings applied = *record;
        apply3DViewSettings(applied);
        if (pendingRecord)
            hasPendingThreeDViewSettings = false;
    } else if (!projectLoading && currentGuideTab()) {
        // The guides are listed in the source combos at once.
        updateTextureSourcePanel();
        update3DObjectList();
    }

    if (!projectLoading && guard && mainTabs->indexOf(page) >= 0)
        mainTabs->setCurrentWidget(page);

    applyUiScaleToWidget(page);
    updateMainTabsStyleSheet();

    if (!record && !projectLoading) {
        QPointer<D3D11SceneWidget> framed(scene);
        QTimer::singleShot(0, scene, [framed] {
            if (framed)
                framed->frameAllObjects();
        });
    }
    if (!projectLoading)
        scene->setFocus(Qt::OtherFocusReason);
}
