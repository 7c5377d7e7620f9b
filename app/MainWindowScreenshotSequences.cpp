// The built-in screenshot sequences of the user manual and the projection tutorials: each
// builds a small demonstration project in the window, step by step, and saves PNG files
// with fixed names. They run on the GUI thread instead of the event loop; the settle
// pauses are the only event processing, so views render and timers fire inside them.
#include "app/MainWindow.h"
#include "app/ScreenshotSequenceRun.h"

#include "canvas/CanvasTab.h"
#include "canvas/CanvasWidget.h"
#include "d3d/SharedGuideTexture.h"
#include "guide/ProjectorLayoutOverview.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kSequenceEventSliceMs = 50;
constexpr int kAutoLayoutShotDelayMs = 250;
constexpr int kAutoLayoutDialogSettleMs = 80;
constexpr int kAutoLayoutDialogRejectDelayMs = 80;

const QString kAutoLayoutTitle = QStringLiteral("Auto Layout");

constexpr int kProjectorBodyWidthMm = 520;
constexpr int kProjectorBodyHeightMm = 260;
constexpr int kPersonWidthMm = 500;
constexpr int kPersonHeightMm = 1700;
const QString kPersonName = QStringLiteral("Person 170 cm");
const QString kProjectionSurfaceName = QStringLiteral("Projection Surface 9000 x 3500");

QDialog *shownDialogTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// Saves as PNG; a failed save is reported, and the sequence goes on.
bool savePng(const QString &path, const QImage &image)
{
    if (!image.isNull() && image.save(path, "PNG"))
        return true;
    qWarning().noquote() << QStringLiteral("Could not save screenshot: %1").arg(QDir::toNativeSeparators(path));
    return false;
}

void processSequenceEventsFor(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

// Every scene step works on the active view's scene and is skipped without one.
D3D11SceneWidget *activeScene(const MainWindow &window)
{
    return window.active3DView.sceneWidget;
}

void refreshObjectPanel(MainWindow &window)
{
    window.update3DObjectList();
    window.update3DObjectOptionRows(true);
}

void setTransform(MainWindow &window, D3D11SceneWidget &scene, const D3D11SceneWidget::TransformState &state)
{
    scene.setTransformState(state);
    window.update3DObjectOptionRows(true);
}

// The guide as a wall standing on the floor, when its texture can be shared.
void addGuideWall(D3D11SceneWidget &scene, GuideTab &guideTab, const GuideSettings &settings, const QString &name)
{
    const QSharedPointer<SharedGuideTexture> texture = guideTab.sharedGuideTexture();
    if (!texture || !texture->isValid())
        return;
    scene.addGuideImage(texture, name, settings.real_width, settings.real_height,
                        MainWindow::guideSourceId(&guideTab), 0.0f, true, settings.col, settings.row);
}

// The projection sequences also hand the changed guide to the canvases at once.
void applyGuide(MainWindow &window, GuideTab &guideTab, const GuideSettings &settings, bool refreshCanvases)
{
    guideTab.applySettings(settings, true);
    guideTab.refreshPreview();
    if (refreshCanvases)
        window.refreshCanvasGuideSources(true);
}

void makeCurrent(MainWindow &window, QWidget *page)
{
    if (window.mainTabs && page)
        window.mainTabs->setCurrentWidget(page);
}

// The wall guide both projection sequences start from.
GuideSettings wallGuideSettings(GuideSettings settings, int pixelWidth, int pixelHeight, const QString &explain)
{
    settings.real_width = 9000;
    settings.real_height = 3500;
    settings.pixel_width = pixelWidth;
    settings.pixel_height = pixelHeight;
    settings.col = 36;
    settings.row = 14;
    settings.fixed_ratio = true;
    settings.even_multiple_of_4 = true;
    settings.auto_col = false;
    settings.real_square = false;
    settings.guide_pattern = GuidePatternDefault;
    settings.explain = explain;
    settings.display_real = true;
    settings.display_resolution = true;
    settings.display_outline = true;
    settings.display_explain = true;
    settings.display_logo = false;
    settings.display_centerline = true;
    settings.display_crossline = false;
    settings.display_innerline = false;
    settings.display_cell_boundary = true;
    settings.display_number = true;
    settings.display_circle = false;
    settings.display_projector_info = false;
    settings.generateCellColors();
    return settings;
}

// The display options and the projector of the guide's third shot.
void showProjectorLayout(GuideSettings &settings, int projectorCount)
{
    settings.display_crossline = true;
    settings.display_innerline = true;
    settings.display_projector_info = true;
    settings.projector_real_pixel = true;
    settings.projector_count = projectorCount;
    settings.projector_count_y = 1;
    settings.projector_width = 1920;
    settings.projector_height = 1200;
}

// Both projection sequences: the start shot and the wall guide's size shot.
GuideSettings shootStartAndWallGuide(MainWindow &window, ScreenshotSequenceRun &run, int pixelWidth,
                                     int pixelHeight, const QString &explain, const QString &startFile,
                                     const QString &sizeFile)
{
    GuideTab &guideTab = *run.guideTab;
    makeCurrent(window, &guideTab);
    run.settle();
    run.saveWindowGrab(startFile);

    const GuideSettings settings = wallGuideSettings(guideTab.settings(), pixelWidth, pixelHeight, explain);
    applyGuide(window, guideTab, settings, true);
    run.settle();
    run.saveWindowGrab(sizeFile);
    return settings;
}

// Both projection sequences: a 3D view with the guide as its projection surface.
void shootGuideSurface(MainWindow &window, ScreenshotSequenceRun &run, const GuideSettings &settings,
                       const QString &file)
{
    window.show3DView(nullptr);
    if (D3D11SceneWidget *scene = activeScene(window)) {
        scene->setGridVisible(true);
        addGuideWall(*scene, *run.guideTab, settings, kProjectionSurfaceName);
        scene->setCurrentObjectIndex(0);
        scene->frameAllObjects();
        refreshObjectPanel(window);
    }
    run.settle();
    run.saveWindowGrab(file);
}

} // namespace

QSize screenshotSequenceWindowSize(const QRect &availableArea)
{
    return QSize(std::min(availableArea.width(), 1500), std::min(availableArea.height(), 820));
}

double zoomedGuideViewZoom(double zoom)
{
    return std::max(zoom * 2.0, 2.0);
}

float orbitedCameraPitch(float pitch)
{
    return std::clamp(pitch + 0.1f, -1.2f, 1.2f);
}

QPushButton *findAutoLayoutButton(GuideTab *guideTab)
{
    if (!guideTab)
        return nullptr;
    const QList<QPushButton *> buttons = guideTab->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == kAutoLayoutTitle)
            return button;
    }
    return nullptr;
}

ScreenshotSequenceRun::ScreenshotSequenceRun(MainWindow *window, const QString &outputFolder, int settlePasses,
                                             int settleSleepMs)
    : window(window), output(outputFolder), settlePasses(settlePasses), settleSleepMs(settleSleepMs)
{
}

void ScreenshotSequenceRun::settle() const
{
    for (int pass = 0; pass < settlePasses; ++pass) {
        processSequenceEventsFor(kSequenceEventSliceMs);
        QThread::msleep(static_cast<unsigned long>(settleSleepMs));
    }
}

bool ScreenshotSequenceRun::start()
{
    if (!QDir().mkpath(output.absolutePath())) {
        qWarning().noquote() << QStringLiteral("Could not create the screenshot folder: %1")
                                    .arg(QDir::toNativeSeparators(output.absolutePath()));
        return false;
    }
    allOk = true;

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 900);
    const QSize size = screenshotSequenceWindowSize(area);
    // Placed again once shown: the window system may move or size a window as it maps it.
    window->resize(size);
    window->move(area.topLeft());
    window->show();
    window->raise();
    window->activateWindow();
    window->resize(size);
    window->move(area.topLeft());
    settle();

    guideTab = window->currentGuideTab();
    if (!guideTab)
        guideTab = window->addGuideTab(nullptr, true, true, true);
    if (!guideTab) {
        qWarning("No guide tab for the screenshot sequence.");
        return false;
    }
    return true;
}

void ScreenshotSequenceRun::saveWindowRender(const QString &file)
{
    settle();
    const qreal ratio = window->devicePixelRatioF();
    QImage image(int(std::lround(window->width() * ratio)), int(std::lround(window->height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    allOk = savePng(output.filePath(file), image) && allOk;
}

void ScreenshotSequenceRun::saveWindowGrab(const QString &file)
{
    settle();
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qWarning().noquote() << QStringLiteral("No screen to capture: %1").arg(file);
        allOk = false;
        return;
    }
    // The desktop under the frame, so that the title bar and borders are in the shot.
    const QRect frame = window->frameGeometry();
    const QPixmap grab = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    allOk = savePng(output.filePath(file), grab.toImage()) && allOk;
}

void ScreenshotSequenceRun::saveImage(const QString &file, const QImage &image)
{
    if (image.isNull())
        return;
    allOk = savePng(output.filePath(file), image) && allOk;
}

void ScreenshotSequenceRun::captureAutoLayoutDialog()
{
    QPushButton *button = findAutoLayoutButton(guideTab);
    if (!button)
        return;

    // The timer lives only as long as the click: when the click opens no modal dialog it
    // returns at once, and a shot that has not fired by then must not fire later.
    bool captured = false;
    const QString path = output.filePath(QStringLiteral("option_03_auto_layout_dialog.png"));
    auto timer = std::make_unique<QTimer>(window);
    timer->setSingleShot(true);
    timer->setInterval(kAutoLayoutShotDelayMs);
    QObject::connect(timer.get(), &QTimer::timeout, window, [this, &captured, path] {
        QPointer<QDialog> dialog = shownDialogTitled(kAutoLayoutTitle);
        if (!dialog) {
            qWarning("No \"Auto Layout\" dialog to capture.");
            allOk = false;
            // Another modal dialog would hold the unattended run for ever: close it so
            // that the click returns.
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                QTimer::singleShot(kAutoLayoutDialogRejectDelayMs, modal, [modal] { modal->reject(); });
            return;
        }
        dialog->raise();
        dialog->activateWindow();
        processSequenceEventsFor(kSequenceEventSliceMs);
        QThread::msleep(kAutoLayoutDialogSettleMs);
        if (!dialog)
            return;
        const QPixmap shot = dialog->grab();
        const bool saved = savePng(path, shot.toImage());
        allOk = allOk && saved;
        captured = saved;
        QDialog *open = dialog.data();
        QTimer::singleShot(kAutoLayoutDialogRejectDelayMs, open, [open] { open->reject(); });
    });
    timer->start();
    button->click();
    timer.reset();
    allOk = allOk && captured;
}

bool MainWindow::captureManualScreenshots(const QString &outputFolder)
{
    ScreenshotSequenceRun run(this, outputFolder, 12, 35);
    if (!run.start())
        return false;
    GuideTab *front = run.guideTab;

    GuideSettings settings = front->settings();
    settings.explain = QStringLiteral("Front Guide");
    settings.guide_pattern = GuidePatternDefault;
    settings.display_projector_info = true;
    settings.projector_count = 3;
    settings.projector_count_y = 1;
    settings.projector_auto_placement = true;
    settings.display_real = true;
    settings.display_resolution = true;
    settings.display_outline = true;
    settings.display_logo = true;
    settings.display_number = true;
    settings.display_innerline = true;
    applyGuide(*this, *front, settings, false);
    makeCurrent(*this, front);
    run.settle();

    run.saveWindowRender(QStringLiteral("actual_guide_tab.png"));
    run.saveWindowGrab(QStringLiteral("actual_guide_screen.png"));
    run.saveImage(QStringLiteral("actual_guide_preview.png"),
                  renderProjectorLayoutOverview(settings, front->guideImage(), QSize(1500, 900)));

    GuideSettings back = settings;
    back.explain = QStringLiteral("Back Guide");
    back.guide_pattern = GuidePatternTarvolent;
    back.display_projector_info = false;
    back.generateCellColors();
    if (GuideTab *backTab = addGuideTab(&back, true, true, true))
        backTab->refreshPreview();
    run.settle();

    CanvasTabSettings canvas;
    canvas.title = QStringLiteral("Manual Canvas");
    canvas.selectedGuideIndex = -1;
    canvas.gridVisible = false;
    canvas.ratioVisible = true;
    canvas.boundsDimensionsVisible = true;
    canvas.boundsResolutionVisible = true;
    canvas.titleVisible = true;
    canvas.documentCustomTitleEnabled = false;
    canvas.documentTitleVisible = true;
    canvas.documentExportSkipped = false;
    canvas.documentCustomTitle.clear();
    canvas.documentTitleBackgroundColor = QColor(91, 91, 91);
    canvas.snap = true;
    canvas.backgroundColor = QColor(45, 45, 45);
    canvas.transformMode = 0;
    canvas.viewZoom = 0.11;
    canvas.viewPanX = 0.0;
    canvas.viewPanY = 0.0;
    CanvasObjectSettings frontObject;
    frontObject.guideIndex = 0;
    CanvasObjectSettings backObject;
    backObject.guideIndex = 1;
    backObject.translateX = 2.15;
    backObject.translateY = 0.0;
    backObject.scaleX = 0.78;
    backObject.scaleY = 0.78;
    canvas.objects = {frontObject, backObject};

    CanvasTab *canvasTab = addCanvasTab(&canvas);
    refreshCanvasGuideSources(true);
    makeCurrent(*this, canvasTab);
    run.settle();
    // The stored zoom shows the two guides as a speck under their labels; the shots are of
    // the guides, so the view is fitted to them once the canvas has its size on screen.
    if (canvasTab && canvasTab->canvas()) {
        canvasTab->canvas()->zoomToFit();
        run.settle();
    }

    run.saveWindowRender(QStringLiteral("actual_canvas_tab.png"));
    run.saveWindowGrab(QStringLiteral("actual_canvas_screen.png"));
    if (canvasTab)
        run.saveImage(QStringLiteral("actual_canvas_preview.png"), canvasTab->captureViewImage(true));

    show3DView(nullptr);
    if (D3D11SceneWidget *scene = activeScene(*this)) {
        scene->setGridVisible(true);
        addGuideWall(*scene, *front, settings, QStringLiteral("Front Guide Wall"));
        scene->addCylinderWall(QStringLiteral("Cylinder Wall"), 4000, 3000, 180.0f,
                               D3D11SceneWidget::CylinderWallSourceCode);
        scene->addProjector(QStringLiteral("Projector"), kProjectorBodyWidthMm, kProjectorBodyHeightMm,
                            D3D11SceneWidget::ProjectorSourceCode);
        scene->addPerson(kPersonName, kPersonWidthMm, kPersonHeightMm, D3D11SceneWidget::PersonSourceCode);
        scene->setProjectionFrustumVisible(true);
        scene->setCurrentObjectIndex(0);
        scene->frameAllObjects();
        refreshObjectPanel(*this);
    }

    run.settle();
    run.saveWindowRender(QStringLiteral("actual_3d_view_tab.png"));
    run.saveWindowGrab(QStringLiteral("actual_3d_view_screen.png"));
    if (D3D11SceneWidget *scene = activeScene(*this))
        run.saveImage(QStringLiteral("actual_3d_view_preview.png"), scene->captureImage(true));
    return run.allOk;
}

bool MainWindow::captureProjectionTutorialScreenshots(const QString &outputFolder)
{
    ScreenshotSequenceRun run(this, outputFolder, 14, 40);
    if (!run.start())
        return false;

    GuideSettings settings =
        shootStartAndWallGuide(*this, run, 1920, 748, QStringLiteral("9m x 3.5m Wall Guide"),
                               QStringLiteral("actual_01_start.png"), QStringLiteral("actual_02_guide_size.png"));

    showProjectorLayout(settings, 1);
    settings.projector_auto_placement = true;
    settings.projector_throw_distance = 10800.0;
    settings.projector_throw_ratio = 1.2;
    applyGuide(*this, *run.guideTab, settings, true);
    run.settle();
    run.saveWindowGrab(QStringLiteral("actual_03_display_options.png"));

    shootGuideSurface(*this, run, settings, QStringLiteral("actual_04_3d_surface.png"));

    if (D3D11SceneWidget *scene = activeScene(*this)) {
        scene->addProjector(QStringLiteral("Projector 1920x1200"), kProjectorBodyWidthMm, kProjectorBodyHeightMm,
                            D3D11SceneWidget::ProjectorSourceCode);
        scene->addPerson(kPersonName, kPersonWidthMm, kPersonHeightMm, D3D11SceneWidget::PersonSourceCode);
        scene->setProjectionFrustumVisible(true);
        scene->setCurrentObjectIndex(1);
        scene->frameAllObjects();
        refreshObjectPanel(*this);
    }
    run.settle();
    run.saveWindowGrab(QStringLiteral("actual_05_projector.png"));
    return run.allOk;
}

bool MainWindow::captureProjection2pjTutorialScreenshots(const QString &outputFolder)
{
    ScreenshotSequenceRun run(this, outputFolder, 14, 40);
    if (!run.start())
        return false;
    GuideTab &guideTab = *run.guideTab;

    shootStartAndWallGuide(*this, run, 3084, 1200, QStringLiteral("9m x 3.5m / 2 Projectors Guide"),
                           QStringLiteral("actual_01_start_2pj.png"), QStringLiteral("actual_02_guide_size_2pj.png"));

    const GuideSettings base = guideTab.settings();
    GuideSettings zoomed = base;
    zoomed.zoom = zoomedGuideViewZoom(base.zoom);
    zoomed.viewport_offset_x = 0.0;
    zoomed.viewport_offset_y = 0.0;
    applyGuide(*this, guideTab, zoomed, true);
    run.settle();
    run.saveWindowGrab(QStringLiteral("actual_02a_guide_zoom.png"));

    GuideSettings panned = zoomed;
    panned.viewport_offset_x = -420.0;
    panned.viewport_offset_y = 160.0;
    applyGuide(*this, guideTab, panned, true);
    run.settle();
    run.saveWindowGrab(QStringLiteral("actual_02b_guide_pan.png"));

    GuideSettings settings = base;
    applyGuide(*this, guideTab, settings, true);
    run.settle();

    showProjectorLayout(settings, 2);
    settings.projector_scale = 1.0;
    settings.projector_auto_placement = false;
    settings.projector_auto_layout_overlap = 0.25;
    settings.projector_throw_ratio = 1.2;
    settings.projector_throw_distance = 6720.0;
    applyGuide(*this, guideTab, settings, true);
    run.settle();
    run.saveWindowGrab(QStringLiteral("actual_03_display_projectors_2pj.png"));

    run.captureAutoLayoutDialog();

    shootGuideSurface(*this, run, settings, QStringLiteral("actual_04_3d_surface_2pj.png"));

    // Each scene step is skipped without a scene, but every shot is still taken.
    const auto shot = [&run](const char *file) {
        run.settle();
        run.saveWindowGrab(QLatin1String(file));
    };
    D3D11SceneWidget *scene = activeScene(*this);
    D3D11SceneWidget::TransformState saved;
    if (scene) {
        scene->setCurrentObjectIndex(0);
        scene->setTransformMode(D3D11SceneWidget::Translate);
        refreshObjectPanel(*this);
        saved = scene->transformState();
    }
    shot("actual_04a_3d_guide_translate_handle.png");

    if (scene) {
        scene->setTransformMode(D3D11SceneWidget::Rotate);
        update3DObjectOptionRows(true);
    }
    shot("actual_04b_3d_guide_rotate_handle.png");

    if (scene) {
        scene->setTransformMode(D3D11SceneWidget::Scale);
        update3DObjectOptionRows(true);
    }
    shot("actual_04c_3d_guide_scale_handle.png");

    if (scene) {
        D3D11SceneWidget::TransformState moved = saved;
        moved.positionX += 0.8f;
        moved.positionY += 0.35f;
        moved.positionZ += 0.3f;
        scene->setTransformMode(D3D11SceneWidget::Translate);
        setTransform(*this, *scene, moved);
    }
    shot("actual_04d_3d_guide_moved.png");

    if (scene) {
        D3D11SceneWidget::TransformState rotated = saved;
        rotated.rotationY = 0.2617994f; // 15 degrees
        scene->setTransformMode(D3D11SceneWidget::Rotate);
        setTransform(*this, *scene, rotated);
    }
    shot("actual_04e_3d_guide_rotated.png");

    if (scene) {
        D3D11SceneWidget::TransformState scaled = saved;
        scaled.scaleX = 0.82f;
        scaled.scaleY = 0.82f;
        scaled.scaleZ = 1.0f;
        scene->setTransformMode(D3D11SceneWidget::Scale);
        setTransform(*this, *scene, scaled);
    }
    shot("actual_04f_3d_guide_scaled.png");

    if (scene) {
        scene->setCurrentObjectIndex(0);
        scene->setTransformState(saved);
        scene->setTransformMode(D3D11SceneWidget::Translate);
        update3DObjectOptionRows(true);
        // Both layout flags off, so that the given throw distance places the projectors.
        scene->generateProjectorsForGuide(2, 1, 1920, 1200, 1.0, false, false, 6720.0, 1.2,
                                          D3D11SceneWidget::ProjectorSourceCode, kProjectorBodyWidthMm,
                                          kProjectorBodyHeightMm);
        scene->addPerson(kPersonName, kPersonWidthMm, kPersonHeightMm, D3D11SceneWidget::PersonSourceCode);
        scene->setProjectionFrustumVisible(true);
        scene->setCurrentObjectIndex(2);
        scene->setDimensionsVisible(true);
        scene->frameAllObjects();
        refreshObjectPanel(*this);
    }
    shot("actual_05_projectors_2pj.png");

    if (scene) {
        scene->setProjectionFrustumVisible(true);
        scene->setDimensionsVisible(true);
        update3DObjectOptionRows(true);
    }
    shot("actual_06_projector_dimensions_frustum.png");

    if (scene) {
        D3D11SceneWidget::TransformState state = scene->transformState();
        state.positionZ += 1.2f;
        setTransform(*this, *scene, state);
    }
    shot("actual_07_projector_moved_dimensions.png");

    if (scene) {
        D3D11SceneWidget::TransformState state = scene->transformState();
        state.throwRatio = 1.6f;
        setTransform(*this, *scene, state);
    }
    shot("actual_08_projector_throw_ratio_changed.png");

    if (scene) {
        scene->frameAllObjects();
        refreshObjectPanel(*this);
    }
    shot("actual_09_3d_navigation_default.png");

    // Orbit, zoom and pan build on each other, from the framed camera read once.
    D3D11SceneWidget::CameraState camera;
    if (scene) {
        camera = scene->cameraState();
        camera.rotationX = orbitedCameraPitch(camera.rotationX);
        camera.rotationY += 0.85f;
        scene->setCameraState(camera);
    }
    shot("actual_10_3d_navigation_orbit.png");

    if (scene) {
        camera.focusDistance = std::max(camera.focusDistance * 0.55f, 0.5f);
        scene->setCameraState(camera);
    }
    shot("actual_11_3d_navigation_zoom.png");

    if (scene) {
        camera.targetX += 1.8f;
        camera.targetY += 0.8f;
        scene->setCameraState(camera);
    }
    shot("actual_12_3d_navigation_pan.png");
    return run.allOk;
}
