// Create Projectors on a cylinder wall or a plane, and from a guide image's guide: the
// dialog's settled edits replace the generated projectors in the scene, optionally with a
// hidden guide tab of the layout shown on the surface; OK keeps both, rejecting removes
// both. A dialog works on the view it was opened for and closes when that view goes, so
// its edits never reach another view's objects. It knows its surface and its projectors by
// identity, not by place, as the dialog is modeless and the list can change under it; when
// its surface goes, it closes.
#include "app/MainWindow.h"

#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTab.h"
#include "d3d/SharedGuideTexture.h"
#include "guide/ProjectorLayout.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/ProjectorArrayLayout.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneShapeSettings.h"
#include "scene/core/SceneUndo.h"
#include "view3d/CreateProjectorsDialog.h"
#include "view3d/CreateProjectorsGuide.h"
#include "view3d/CreateProjectorsSync.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Scene = D3D11SceneWidget;

constexpr int kGeneratedBodyWidthMm = 520;
constexpr int kGeneratedBodyHeightMm = 260;

struct ProjectorPreviewState {
    bool hasPreview = false;
    int firstIndex = -1; // where the preview stood when it was made or last found
    int count = 0;
    std::vector<quint64> projectors; // the preview's identities in the scene
    int temporaryGuideId = -1;
};

// What every handler of one open dialog shares.
struct CreateProjectorsSession {
    MainWindow *window = nullptr;
    QPointer<ThreeDViewTab> view;
    CreateProjectorsDialog *dialog = nullptr; // the context of every handler
    quint64 surface = 0;
    int surfaceIndex = -1; // where the surface stood when last found
    bool cylinder = false;
    Scene::CylinderWallSettings cylinderAtOpen;
    Scene::PlaneSettings planeAtOpen;
    bool horizontal = false;
    ProjectorPreviewState state;
    // The surface as it was when the dialog opened, and the undo steps there were then and
    // that the dialog's generations have recorded since: rejecting puts all of it back.
    Scene::UndoObjectState surfaceAtOpen;
    int undoDepthAtOpen = 0;
    int undoStepsRecorded = 0;
};
using Session = std::shared_ptr<CreateProjectorsSession>;

// The dialog's view as the active one while a handler runs, and the view that was active
// before once it is done, so the view the user is working in stays the working set. False
// when the dialog's view is gone.
class BoundView {
public:
    BoundView(MainWindow &window, ThreeDViewTab *view)
        : window(window)
        , previous(window.activeThreeDViewTab)
    {
        if (!view || window.threeDViewIndex(view) < 0)
            return;
        window.activate3DViewTab(view);
        bound = window.active3DView.sceneWidget != nullptr;
    }
    ~BoundView()
    {
        if (bound && window.activeThreeDViewTab != previous.data())
            window.activate3DViewTab(previous.data());
    }
    BoundView(const BoundView &) = delete;
    BoundView &operator=(const BoundView &) = delete;
    explicit operator bool() const { return bound; }
    Scene &scene() const { return *window.active3DView.sceneWidget; }

private:
    MainWindow &window;
    QPointer<ThreeDViewTab> previous;
    bool bound = false;
};

int throwBasisFromFlags(bool useThrowRatio, bool useDistanceAndRatio)
{
    if (useDistanceAndRatio)
        return CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    return useThrowRatio ? CreateProjectorsDialog::ThrowRatioBasis : CreateProjectorsDialog::ThrowDistanceBasis;
}

// The layout fields that both surfaces' settings records share.
template <typename Settings>
void fillInitialLayout(CreateProjectorsDialog::InitialValues &v, const Settings &s)
{
    v.resolutionWidth = s.resolutionWidth;
    v.resolutionHeight = s.resolutionHeight;
    v.verticalProjection = s.verticalProjection;
    v.columns = s.columns;
    v.rows = s.rows;
    v.minimumOverlap = s.minimumOverlap;
    v.throwDistance = s.throwDistanceMm / 1000.0;
    v.throwRatio = s.throwRatio;
    v.throwBasis = throwBasisFromFlags(s.useThrowRatio, s.useDistanceAndRatio);
    v.autoColumnsRows = s.useDistanceAndRatio;
    v.placement = s.inside;
}

template <typename Settings>
void writeDialogLayout(Settings &s, const CreateProjectorsDialog &d)
{
    const int basis = d.throwBasisCombo->currentData().toInt();
    s.resolutionWidth = d.resolutionWidthSpin->value();
    s.resolutionHeight = d.resolutionHeightSpin->value();
    s.columns = d.columnsSpin->value();
    s.rows = d.rowsSpin->value();
    s.throwDistanceMm = float(d.throwDistanceSpin->value() * 1000.0);
    s.throwRatio = float(d.throwRatioSpin->value());
    s.useThrowRatio = basis != CreateProjectorsDialog::ThrowDistanceBasis;
    s.useDistanceAndRatio = basis == CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    s.lensShiftX = float(d.lensShiftXSpin->value());
    s.lensShiftY = float(d.lensShiftYSpin->value());
    s.minimumOverlap = float(d.minimumOverlapSpin->value());
    s.verticalProjection = d.verticalProjectionCheck->isChecked();
    s.inside = d.placementCombo->currentData().toBool();
}

// Finds the surface and the preview where they stand now. False when the surface is gone;
// the dialog then closes, after the handler that asked has returned.
bool locate(CreateProjectorsSession &s, const Scene &scene)
{
    s.surfaceIndex = scene.objectIndexOfIdentity(s.surface);
    ProjectorPreviewState &p = s.state;
    std::vector<int> found;
    for (quint64 id : p.projectors) {
        if (const int index = scene.objectIndexOfIdentity(id); index >= 0)
            found.push_back(index);
    }
    std::sort(found.begin(), found.end());
    const bool contiguous = !found.empty() && found.back() - found.front() + 1 == int(found.size());
    p.firstIndex = contiguous ? found.front() : -1;
    p.count = contiguous ? int(found.size()) : 0;
    if (s.surfaceIndex >= 0)
        return true;
    QMetaObject::invokeMethod(s.dialog, &QDialog::reject, Qt::QueuedConnection);
    return false;
}

// Removes what is left of the preview, wherever it stands now; no undo step.
void removePreview(CreateProjectorsSession &s, Scene &scene)
{
    ProjectorPreviewState &p = s.state;
    scene.removeObjectsOfIdentities(p.projectors);
    p.projectors.clear();
    p.hasPreview = false;
    p.firstIndex = -1;
    p.count = 0;
    s.surfaceIndex = scene.objectIndexOfIdentity(s.surface);
}

void syncControls(const CreateProjectorsSession &s)
{
    if (s.cylinder) {
        const Scene::CylinderWallSettings &c = s.cylinderAtOpen;
        syncCylinderProjectorControls(*s.dialog, {c.heightMm, c.radiusMm, c.arcLengthMm, c.angleDeg});
    } else {
        syncPlaneProjectorControls(*s.dialog, {s.planeAtOpen.widthMm, s.planeAtOpen.heightMm});
    }
}

// Rejected, the dialog leaves the scene as it found it: the preview is gone by now, and the
// surface gets back its stored layout and the sources its trial guides took over, together
// with the undo steps they recorded when nothing else was recorded meanwhile. It comes back
// whole, an edit made to it while the dialog was open included, as the dialog writes its
// layout and first texture layer with every generation.
void restoreSurface(CreateProjectorsSession &s, Scene &scene)
{
    MainWindow &w = *s.window;
    const QScopedValueRollback<bool> quiet(w.suppressPanelAutoScroll, true);
    if (scene.restoreObjectState(s.surfaceAtOpen)) {
        // A guide whose tab was closed meanwhile is not shown again.
        for (const int source : {s.surfaceAtOpen.textureSource, s.surfaceAtOpen.layer2.source}) {
            if (source >= 0 && w.tabIndexForGuideSourceId(source) < 0)
                scene.detachGuide(source);
        }
    }
    if (s.undoStepsRecorded > 0 && scene.undoCount() == s.undoDepthAtOpen + s.undoStepsRecorded)
        scene.discardUndoStepsAbove(s.undoDepthAtOpen);
    s.undoStepsRecorded = 0;
    s.surfaceIndex = scene.objectIndexOfIdentity(s.surface);
    if (s.surfaceIndex >= 0)
        scene.selectObject(s.surfaceIndex);
    w.updateTextureSourcePanel();
    w.update3DObjectOptionRows(scene.hasCurrentObject());
    scene.setFocus(Qt::OtherFocusReason);
}

// Puts the option panel back where it was: the refresh after a regeneration rebuilds rows,
// and the panel may scroll again once the event loop has run.
void restorePanelScroll(QScrollArea *area, int position)
{
    if (!area)
        return;
    area->verticalScrollBar()->setValue(position);
    QPointer<QScrollArea> guard(area);
    QTimer::singleShot(0, area, [guard, position] {
        if (guard)
            guard->verticalScrollBar()->setValue(position);
    });
}

// Replaces the preview projectors by a new generation from the dialog's values; true when
// projectors were added. Works on the bound view.
bool regenerateSurfaceProjectors(CreateProjectorsSession &s, Scene &scene, bool final)
{
    MainWindow &w = *s.window;
    const CreateProjectorsDialog &d = *s.dialog;
    ProjectorPreviewState &p = s.state;
    QScrollArea *area = w.activeThreeDViewTab
                            ? w.activeThreeDViewTab->findChild<QScrollArea *>(QStringLiteral("threeDOptionScrollArea"))
                            : nullptr;
    const int scroll = area ? area->verticalScrollBar()->value() : 0;
    // The selection changes below are the command's own; the panel must not follow them.
    const QScopedValueRollback<bool> quiet(w.suppressPanelAutoScroll, true);

    removePreview(s, scene);
    if (!locate(s, scene))
        return false;
    scene.selectObject(s.surfaceIndex);
    if (s.cylinder ? !scene.isCurrentCylinderWall() : !scene.isCurrentPlane())
        return false;

    const int columns = d.columnsSpin->value(), rows = d.rowsSpin->value();
    const int width = d.resolutionWidthSpin->value(), height = d.resolutionHeightSpin->value();
    const double distanceMm = d.throwDistanceSpin->value() * 1000.0;
    const double ratio = d.throwRatioSpin->value();
    const int basis = d.throwBasisCombo->currentData().toInt();
    const bool useRatio = basis != CreateProjectorsDialog::ThrowDistanceBasis;
    const bool useBoth = basis == CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    const double lensX = d.lensShiftXSpin->value(), lensY = d.lensShiftYSpin->value();
    const double overlap = d.minimumOverlapSpin->value();
    const bool vertical = d.verticalProjectionCheck->isChecked();
    const bool placement = d.placementCombo->currentData().toBool();

    const int undoBefore = scene.undoCount();
    if (s.cylinder) {
        Scene::CylinderWallSettings settings = scene.currentCylinderWallSettings();
        writeDialogLayout(settings, d);
        settings.rotationOffset = float(d.rotationOffsetSpin->value());
        scene.setCylinderWallSettings(settings, false, true, s.surfaceIndex);
        p.firstIndex = scene.objectCount();
        p.hasPreview = scene.generateCylinderProjectors(columns, rows, width, height, distanceMm, ratio, useRatio,
                                                        useBoth, lensX, lensY, overlap, vertical, placement,
                                                        Scene::ProjectorSourceCode, kGeneratedBodyWidthMm,
                                                        kGeneratedBodyHeightMm, s.surfaceIndex);
    } else {
        Scene::PlaneSettings settings = scene.currentPlaneSettings();
        writeDialogLayout(settings, d);
        scene.setPlaneSettings(settings, false, true, s.surfaceIndex);
        p.firstIndex = scene.objectCount();
        p.hasPreview = scene.generatePlaneProjectors(columns, rows, width, height, distanceMm, ratio, useRatio, useBoth,
                                                     lensX, lensY, overlap, vertical, placement,
                                                     Scene::ProjectorSourceCode, kGeneratedBodyWidthMm,
                                                     kGeneratedBodyHeightMm, s.surfaceIndex);
    }
    p.count = scene.objectCount() - p.firstIndex;
    s.undoStepsRecorded += scene.undoCount() - undoBefore;
    for (int i = p.firstIndex; i < p.firstIndex + p.count; ++i)
        p.projectors.push_back(scene.objectIdentity(i));

    const bool frustum = d.showFrustumCheck->isChecked();
    scene.setProjectionFrustumVisibleInRange(p.firstIndex, p.count, frustum);
    if (frustum)
        scene.setProjectionVisibleInRange(p.firstIndex, p.count, false);

    scene.selectObject(s.surfaceIndex);
    w.updateTextureSourcePanel();
    w.update3DObjectOptionRows(scene.hasCurrentObject());
    restorePanelScroll(area, scroll);
    if (final)
        scene.setFocus(Qt::OtherFocusReason);
    return p.hasPreview;
}

// The layout the generation placed, on the surface as captured when the dialog opened.
ProjectorArrayLayout placedLayout(const CreateProjectorsSession &s)
{
    const ProjectorArrayRequest request = s.dialog->arrayRequest();
    if (!s.cylinder)
        return planeProjectorArrayLayout(request, float(s.planeAtOpen.widthMm / 1000.0),
                                         float(s.planeAtOpen.heightMm / 1000.0));
    const Scene::CylinderWallSettings &c = s.cylinderAtOpen;
    return cylinderProjectorArrayLayout(request, float(c.arcLengthMm / 1000.0), float(c.heightMm / 1000.0),
                                        arcRadiusForLength(float(c.arcLengthMm), float(c.angleDeg)) / 1000.0f,
                                        float(c.angleDeg));
}

// Replaces the temporary guide tab of the layout.
void refreshProjectorGuide(CreateProjectorsSession &s)
{
    MainWindow &w = *s.window;
    ProjectorPreviewState &p = s.state;
    if (p.temporaryGuideId >= 0)
        w.removeTemporaryGuideTab(p.temporaryGuideId);
    p.temporaryGuideId = -1;
    const CreateProjectorsDialog &d = *s.dialog;
    if (!d.createGuideImageCheck->isChecked() || !p.hasPreview)
        return;
    const int surfaceWidth = int(std::lround(s.cylinder ? s.cylinderAtOpen.arcLengthMm : s.planeAtOpen.widthMm));
    const int surfaceHeight = int(std::lround(s.cylinder ? s.cylinderAtOpen.heightMm : s.planeAtOpen.heightMm));
    const double angle = s.cylinder ? s.cylinderAtOpen.angleDeg : 0.0;
    const double turn = s.cylinder ? d.rotationOffsetSpin->value() : 0.0;
    const ProjectorLayoutGuide guide = projectorLayoutGuide(placedLayout(s), surfaceWidth, surfaceHeight,
                                                            !s.cylinder && s.horizontal, angle, turn);
    Scene *scene = w.active3DView.sceneWidget;
    const int undoBefore = scene ? scene->undoCount() : 0;
    p.temporaryGuideId = w.createProjectorGuideTab(s.surfaceIndex, p.firstIndex, p.count, guide);
    if (scene)
        s.undoStepsRecorded += scene->undoCount() - undoBefore;
}

void regenerateAndRefreshGuide(CreateProjectorsSession &s, Scene &scene)
{
    if (regenerateSurfaceProjectors(s, scene, false))
        refreshProjectorGuide(s);
}

// Shows a tab that was added hidden, without the tab bar changing its height meanwhile.
void revealGuideTab(MainWindow &w, int guideSourceId)
{
    QTabBar *bar = w.mainTabs ? w.mainTabs->tabBar() : nullptr;
    const int index = w.tabIndexForGuideSourceId(guideSourceId);
    if (!bar || index < 0)
        return;
    const bool holdHeight = bar->height() > 0;
    if (holdHeight)
        bar->setFixedHeight(bar->height());
    w.mainTabs->setTabVisible(index, true);
    w.updateMainTabsStyleSheet();
    if (holdHeight) {
        bar->setMinimumHeight(0);
        bar->setMaximumHeight(QWIDGETSIZE_MAX);
        bar->updateGeometry();
    }
}

// The handlers of one dialog, the first generation posted, the dialog shown beside the view.
void runCreateProjectorsDialog(const Session &session)
{
    CreateProjectorsSession &s = *session;
    CreateProjectorsDialog *d = s.dialog;
    MainWindow &w = *s.window;
    const auto sync = [session] { syncControls(*session); };
    QObject::connect(d->throwBasisCombo, &QComboBox::currentIndexChanged, d, sync);
    // A cylinder wall seen from outside takes another throw for the same layout.
    QObject::connect(d->placementCombo, &QComboBox::currentIndexChanged, d, sync);
    for (QDoubleSpinBox *spin : {d->throwDistanceSpin, d->minimumOverlapSpin, d->throwRatioSpin})
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, d, sync);
    for (QSpinBox *spin : {d->columnsSpin, d->rowsSpin, d->resolutionWidthSpin, d->resolutionHeightSpin})
        QObject::connect(spin, &QSpinBox::valueChanged, d, sync);
    for (QCheckBox *check : {d->verticalProjectionCheck, d->autoColumnsRowsCheck})
        QObject::connect(check, &QCheckBox::toggled, d, sync);
    syncControls(s);

    const auto timerAction = [session] {
        BoundView bound(*session->window, session->view);
        if (bound)
            regenerateAndRefreshGuide(*session, bound.scene());
    };
    QObject::connect(d->previewTimer, &QTimer::timeout, d, timerAction);
    const auto restart = [d] { d->previewTimer->start(); };
    for (QSpinBox *spin : {d->resolutionWidthSpin, d->resolutionHeightSpin, d->columnsSpin, d->rowsSpin})
        QObject::connect(spin, &QSpinBox::valueChanged, d, restart);
    for (QDoubleSpinBox *spin : {d->throwDistanceSpin, d->throwRatioSpin, d->lensShiftXSpin, d->lensShiftYSpin,
                                 d->minimumOverlapSpin, d->rotationOffsetSpin})
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, d, restart);
    for (QComboBox *combo : {d->throwBasisCombo, d->placementCombo})
        QObject::connect(combo, &QComboBox::currentIndexChanged, d, restart);
    for (QCheckBox *check : {d->verticalProjectionCheck, d->autoColumnsRowsCheck})
        QObject::connect(check, &QCheckBox::toggled, d, restart);

    QObject::connect(d->showFrustumCheck, &QCheckBox::toggled, d, [session](bool checked) {
        const ProjectorPreviewState &p = session->state;
        BoundView bound(*session->window, session->view);
        if (!bound || !locate(*session, bound.scene()) || !p.hasPreview || p.firstIndex < 0 || p.count <= 0)
            return;
        bound.scene().setProjectionFrustumVisibleInRange(p.firstIndex, p.count, checked);
        bound.scene().setProjectionVisibleInRange(p.firstIndex, p.count, !checked);
    });
    QObject::connect(d->createGuideImageCheck, &QCheckBox::toggled, d, [session](bool checked) {
        session->dialog->previewTimer->stop();
        BoundView bound(*session->window, session->view);
        if (!bound)
            return;
        if (checked)
            regenerateAndRefreshGuide(*session, bound.scene());
        else
            refreshProjectorGuide(*session);
    });
    QObject::connect(d->resetButton, &QPushButton::clicked, d, [session] {
        CreateProjectorsDialog *dialog = session->dialog;
        if (QMessageBox::question(dialog, MainWindow::tr("Reset"),
                                  MainWindow::tr("Reset Create Projectors settings to their default values?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
        dialog->resetToDefaults();
        syncControls(*session);
        dialog->previewTimer->stop();
        BoundView bound(*session->window, session->view);
        if (bound)
            regenerateAndRefreshGuide(*session, bound.scene());
    });
    QObject::connect(d->okButton, &QPushButton::clicked, d, [session] {
        CreateProjectorsDialog *dialog = session->dialog;
        dialog->previewTimer->stop();
        {
            BoundView bound(*session->window, session->view);
            if (!bound || !regenerateSurfaceProjectors(*session, bound.scene(), true))
                return;
            refreshProjectorGuide(*session);
        }
        if (session->state.temporaryGuideId >= 0)
            revealGuideTab(*session->window, session->state.temporaryGuideId);
        dialog->accept();
    });
    QObject::connect(d->cancelButton, &QPushButton::clicked, d, [session] {
        session->dialog->previewTimer->stop();
        session->dialog->reject();
    });
    QObject::connect(d, &QDialog::rejected, d, [session] {
        MainWindow &window = *session->window;
        ProjectorPreviewState &p = session->state;
        BoundView bound(window, session->view);
        if (bound && p.hasPreview)
            removePreview(*session, bound.scene());
        if (p.temporaryGuideId >= 0) {
            window.removeTemporaryGuideTab(p.temporaryGuideId);
            p.temporaryGuideId = -1;
        }
        if (bound)
            restoreSurface(*session, bound.scene());
    });
    // The view's objects go with it; what is left is the temporary guide tab. Queued, so a
    // project reset that deletes its tabs one by one is not re-entered.
    if (s.view) {
        QObject::connect(s.view, &QObject::destroyed, d, [d] { d->reject(); }, Qt::QueuedConnection);
    }

    d->adjustSize();
    if (Scene *scene = w.active3DView.sceneWidget)
        d->move(scene->mapToGlobal(QPoint(8, 8)));
    d->show();
    QTimer::singleShot(0, d, timerAction);
}

Session newSession(MainWindow &w, bool cylinder)
{
    auto session = std::make_shared<CreateProjectorsSession>();
    session->window = &w;
    session->view = w.activeThreeDViewTab;
    session->cylinder = cylinder;
    return session;
}

// The surface's name, or with " 2", " 3", ... when a guide tab already bears it, so that the
// guide lists can tell the new tab from the others.
QString uniqueGuideTitle(const MainWindow &w, const QString &name)
{
    QStringList taken;
    for (const GuideTab *tab : w.guideTabs())
        taken << tab->title();
    QString title = name;
    for (int n = 2; taken.contains(title); ++n)
        title = QStringLiteral("%1 %2").arg(name).arg(n);
    return title;
}

QString dialogTitle(const Scene &scene)
{
    const QString name = scene.currentObjectName().trimmed();
    return name.isEmpty() ? QString() : MainWindow::tr("Create Projectors - %1").arg(name);
}

} // namespace

void MainWindow::generateProjectorsForCylinder()
{
    Scene *scene = active3DView.sceneWidget;
    if (!scene || !scene->isCurrentCylinderWall())
        return;
    Session session = newSession(*this, true);
    const Scene::CylinderWallSettings &c = session->cylinderAtOpen = scene->currentCylinderWallSettings();
    session->surfaceIndex = scene->currentObjectIndex();
    session->surface = scene->objectIdentity(session->surfaceIndex);
    session->surfaceAtOpen = scene->captureObjectState(session->surfaceIndex);
    session->undoDepthAtOpen = scene->undoCount();

    CreateProjectorsDialog::InitialValues v;
    fillInitialLayout(v, c);
    v.lensShiftX = c.lensShiftX;
    v.lensShiftY = c.lensShiftY;
    v.rotationOffset = c.rotationOffset;
    v.showFrustum = true;
    v.showRotationOffset = true;
    v.horizontalSurface = false;
    v.surfaceHeight = c.heightMm / 1000.0;
    v.cylinderRadius = c.radiusMm / 1000.0;
    v.cylinderAngle = c.angleDeg;
    v.placementOptions = {{tr("Outside -> Cylinder"), false}, {tr("Inside -> Cylinder"), true}};

    session->dialog = new CreateProjectorsDialog(this, v);
    if (const QString title = dialogTitle(*scene); !title.isEmpty())
        session->dialog->setWindowTitle(title);
    runCreateProjectorsDialog(session);
}

void MainWindow::generateProjectorsForPlane()
{
    Scene *scene = active3DView.sceneWidget;
    if (!scene || !scene->isCurrentPlane())
        return;
    Session session = newSession(*this, false);
    const Scene::PlaneSettings &p = session->planeAtOpen = scene->currentPlaneSettings();
    session->surfaceIndex = scene->currentObjectIndex();
    session->surface = scene->objectIdentity(session->surfaceIndex);
    session->surfaceAtOpen = scene->captureObjectState(session->surfaceIndex);
    session->undoDepthAtOpen = scene->undoCount();
    const bool horizontal = session->horizontal = scene->isCurrentPlaneHorizontal();

    CreateProjectorsDialog::InitialValues v;
    fillInitialLayout(v, p);
    v.lensShiftX = std::isfinite(p.lensShiftX) ? p.lensShiftX : 0.0;
    v.lensShiftY = p.settingsInitialized && std::isfinite(p.lensShiftY) ? p.lensShiftY : (horizontal ? 0.0 : 50.0);
    if (horizontal && !p.settingsInitialized) {
        v.throwBasis = CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
        v.throwDistance = 3.0;
        v.throwRatio = 1.0;
        v.autoColumnsRows = true;
    }
    v.rotationOffset = 0.0;
    v.showRotationOffset = false;
    v.horizontalSurface = horizontal;
    v.surfaceWidth = p.widthMm / 1000.0;
    v.surfaceHeight = p.heightMm / 1000.0;
    v.placementOptions = {{tr("Front -> Plane"), true}, {tr("Back -> Plane"), false}};

    session->dialog = new CreateProjectorsDialog(this, v);
    if (const QString title = dialogTitle(*scene); !title.isEmpty())
        session->dialog->setWindowTitle(title);
    runCreateProjectorsDialog(session);
}

int MainWindow::createProjectorGuideTab(int surfaceIndex, int firstIndex, int count, const ProjectorLayoutGuide &guide)
{
    Scene *scene = active3DView.sceneWidget;
    if (!scene || !mainTabs || surfaceIndex < 0 || firstIndex < 0 || count < 1)
        return -1;
    const QPointer<QWidget> rememberedPage = mainTabs->currentWidget();
    const auto restorePage = [this, &rememberedPage] {
        if (rememberedPage && mainTabs->currentWidget() != rememberedPage && mainTabs->indexOf(rememberedPage) >= 0)
            mainTabs->setCurrentWidget(rememberedPage);
    };

    const QScopedValueRollback<bool> quiet(suppressPanelAutoScroll, true);
    scene->selectObject(surfaceIndex);
    const QString name = scene->currentObjectName().trimmed();

    GuideSettings settings = projectorLayoutGuideSettings(guide);
    if (!name.isEmpty())
        settings.explain = uniqueGuideTitle(*this, name);

    GuideTab *tab = addGuideTab(&settings, true, false, false);
    if (!tab)
        return -1;
    tab->updatePreviewIfDirty();
    const GuideSettings shown = tab->settings();
    const QSharedPointer<SharedGuideTexture> texture = tab->sharedGuideTexture();
    const int id = guideSourceId(tab);
    if (texture && texture->isValid() && id >= 0) {
        scene->selectObject(surfaceIndex);
        if (scene->setTextureFromGuide(texture, id, shown.col, shown.row)) {
            scene->selectObject(surfaceIndex);
            restorePage();
            updateTextureSourcePanel();
            update3DObjectOptionRows(scene->hasCurrentObject());
            return id;
        }
    }
    removeTemporaryGuideTab(id);
    restorePage();
    return -1;
}

void MainWindow::generateProjectorsForGuideImage()
{
    Scene *scene = active3DView.sceneWidget;
    if (!scene || !scene->isCurrentGuideImage())
        return;
    const int tabIndex = tabIndexForGuideSourceId(scene->currentGuideIndex());
    auto *tab = tabIndex >= 0 ? dynamic_cast<GuideTab *>(mainTabs->widget(tabIndex)) : nullptr;
    if (!tab) {
        QMessageBox box(QMessageBox::Warning, tr("Create Projectors"), tr("The selected guide tab is not available."),
                        QMessageBox::Ok, activeThreeDViewTab ? static_cast<QWidget *>(activeThreeDViewTab) : this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    const GuideSettings s = tab->settings();
    const bool vertical = s.projector_vertical_projection;
    const int before = scene->objectCount();
    scene->generateProjectorsForGuide(s.projector_count, s.projector_count_y,
                                      vertical ? s.projector_height : s.projector_width,
                                      vertical ? s.projector_width : s.projector_height, s.projector_scale,
                                      s.projector_auto_placement, s.projector_floor, s.projector_throw_distance,
                                      s.projector_throw_ratio, Scene::ProjectorSourceCode, kGeneratedBodyWidthMm,
                                      kGeneratedBodyHeightMm);
    if (scene->objectCount() > before)
        finish3DObjectAdding(before);
}

ThreeDViewPanelCommands MainWindow::projectorToolPanelCommands(ThreeDViewTab *page)
{
    const QPointer<ThreeDViewTab> guard(page);
    const auto command = [this, guard](void (MainWindow::*run)()) {
        return [this, guard, run] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            (this->*run)();
        };
    };
    ThreeDViewPanelCommands commands;
    commands.createGuideImage = command(&MainWindow::generateGuideImageFromSelection);
    commands.createProjectorsForPlane = command(&MainWindow::generateProjectorsForPlane);
    commands.createProjectorsForCylinder = command(&MainWindow::generateProjectorsForCylinder);
    return commands;
}

void MainWindow::connect3DViewProjectorToolCommands(ThreeDViewTab *page)
{
    const QPointer<ThreeDViewTab> guard(page);
    if (QPushButton *button = active3DView.panel.createProjectorsButton) {
        connect(button, &QPushButton::clicked, this, [this, guard] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            generateProjectorsForGuideImage();
        });
    }
}
