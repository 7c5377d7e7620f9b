// Tutorial scenario steps of the 3D view's camera: opening a view, the grid, eased camera
// moves from stored or current poses, scripted orbit, pan, dolly and wheel navigation, and
// pictures of the option panel, of the rendered scene and of its HTML viewer.
#include "app/TutorialCaptureRun.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>

#include <algorithm>

namespace {

bool ensureParentFolder(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

// The scene and the panel's grid check box together, so that the panel tells the truth.
void setGridShown(MainWindow &window, D3D11SceneWidget *scene, bool visible)
{
    scene->setGridVisible(visible);
    if (QCheckBox *check = window.active3DView.panel.showGridCheck; check && window.active3DView.sceneWidget == scene) {
        const QSignalBlocker blocker(check);
        check->setChecked(visible);
    }
}

bool show3DView(TutorialCaptureRun &run, const QJsonObject &step)
{
    run.window->show3DView(nullptr);
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    if (step.contains(QStringLiteral("grid")))
        setGridShown(*run.window, scene, scenarioBool(step, QStringLiteral("grid"), true));
    scene->show();
    scene->raise();
    scene->setFocus(Qt::OtherFocusReason);
    scene->ensureInitializedAndRender();
    run.movePointerTo(run.pointerTargetPoint(), 280);
    return true;
}

bool set3DGrid(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    setGridShown(*run.window, scene, scenarioBool(step, QStringLiteral("visible"), true));
    return true;
}

bool export3DHtml(TutorialCaptureRun &run, const QJsonObject &step)
{
    const QString path = run.outputFilePath(scenarioString(step, QStringLiteral("file"), QStringLiteral("3d-view.html")));
    QString error;
    if (run.window->exportHtmlViewerForScene(tutorialActiveScene(run), path, &error, {}))
        return true;
    qWarning().noquote() << QStringLiteral("HTML export failed: %1").arg(error);
    return false;
}

bool capture3DOptionPanel(TutorialCaptureRun &run, const QJsonObject &step)
{
    QPointer<ThreeDViewTab> page = run.window->activeThreeDViewTab;
    const QString file = scenarioString(step, QStringLiteral("file"));
    if (!page || file.isEmpty())
        return false;
    QScrollArea *area = page->findChildren<QScrollArea *>().value(0);
    QWidget *target = area;
    const QString groupTitle = scenarioString(step, QStringLiteral("groupTitle")).trimmed();
    if (!groupTitle.isEmpty()) {
        const QList<QGroupBox *> groups = page->findChildren<QGroupBox *>();
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&groupTitle](const QGroupBox *group) { return group->title() == groupTitle; });
        if (found != groups.end()) {
            if (area)
                area->ensureWidgetVisible(*found, 20, 20);
            target = *found;
        }
    }
    QCheckBox *dimensions = run.window->active3DView.panel.showDimensionsCheck;
    if (area && dimensions) {
        if (target == area)
            area->ensureWidgetVisible(dimensions, 20, 20);
    } else if (QWidget *content = run.window->active3DView.panel.optionPanelContent) {
        target = content;
    }
    QPointer<QWidget> grabbed = target;
    run.settleUi();

    const QString path = run.outputFilePath(file);
    if (!ensureParentFolder(path))
        return false;
    const QPixmap picture = grabbed ? grabbed->grab() : QPixmap();
    const bool saved = !picture.isNull() && picture.save(path, "PNG");
    run.ok = run.ok && saved;
    return saved;
}

bool capture3DPreview(TutorialCaptureRun &run, const QJsonObject &step)
{
    const QString file = scenarioString(step, QStringLiteral("file"));
    if (!tutorialActiveScene(run) || file.isEmpty())
        return false;
    run.settleUi();
    QPointer<D3D11SceneWidget> scene = tutorialActiveScene(run);
    const QString path = run.outputFilePath(file);
    if (!ensureParentFolder(path))
        return false;
    const QImage image = scene ? scene->captureImage(true) : QImage();
    const bool saved = !image.isNull() && image.save(path, "PNG");
    run.ok = run.ok && saved;
    return saved;
}

bool storeCamera(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    run.storedCameras.insert(scenarioString(step, QStringLiteral("name")), scene->cameraState());
    return true;
}

bool setCamera(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    const QString base = scenarioString(step, QStringLiteral("base"));
    const bool fromCurrent = scenarioBool(step, QStringLiteral("fromCurrent"), false);
    D3D11SceneWidget::CameraState camera =
        fromCurrent || !run.storedCameras.contains(base) ? scene->cameraState() : run.storedCameras.value(base);

    const auto set = [&step](const char *key, float &value) {
        value = float(scenarioDouble(step, QLatin1String(key), value));
    };
    const auto add = [&step](const char *key, float &value) {
        value = float(value + scenarioDouble(step, QLatin1String(key), 0.0));
    };
    set("viewRotationX", camera.rotationX);
    set("viewRotationY", camera.rotationY);
    set("focusDistance", camera.focusDistance);
    set("targetX", camera.targetX);
    set("targetY", camera.targetY);
    set("targetZ", camera.targetZ);
    add("viewRotationXAdd", camera.rotationX);
    add("viewRotationYAdd", camera.rotationY);
    add("targetXAdd", camera.targetX);
    add("targetYAdd", camera.targetY);
    add("targetZAdd", camera.targetZ);
    if (step.contains(QStringLiteral("focusDistanceMultiplier")))
        camera.focusDistance = float(camera.focusDistance * scenarioDouble(step, QStringLiteral("focusDistanceMultiplier"), 1.0));
    camera.rotationX = std::clamp(camera.rotationX, -1.2f, 1.2f);
    camera.focusDistance = std::max(camera.focusDistance, 0.5f);

    return moveCameraSmoothly(run, camera, scenarioInt(step, QStringLiteral("smoothMs"), 0),
                              scenarioInt(step, QStringLiteral("smoothSteps"), 48));
}

bool drag3DViewport(TutorialCaptureRun &run, const QJsonObject &step)
{
    QPointer<D3D11SceneWidget> scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    const QPoint delta(scenarioInt(step, QStringLiteral("dx"), 0), scenarioInt(step, QStringLiteral("dy"), 0));
    const int durationMs = scenarioInt(step, QStringLiteral("durationMs"), 1200);
    const QPoint start = run.pointerTargetPoint();
    run.movePointerTo(start, 240);
    run.dragPointer(start, start + delta, durationMs, true);
    const bool result = scene
                        && scene->dragViewport(scenarioString(step, QStringLiteral("mode"), QStringLiteral("orbit")),
                                               delta, scenarioInt(step, QStringLiteral("steps"), 60), durationMs);
    if (run.pointer)
        run.pointer->stopAt(start + delta, false);
    return result;
}

bool wheel3DViewport(TutorialCaptureRun &run, const QJsonObject &step)
{
    QPointer<D3D11SceneWidget> scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    run.movePointerTo(run.pointerTargetPoint(), 240);
    return scene
           && scene->wheelViewport(scenarioInt(step, QStringLiteral("notches"), 6),
                                   scenarioInt(step, QStringLiteral("steps"), 36),
                                   scenarioInt(step, QStringLiteral("durationMs"), 1100));
}

bool setCameraViewMode(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    scene->setCameraViewMode(
        cameraViewModeFromName(scenarioString(step, QStringLiteral("mode"), QStringLiteral("perspective"))));
    run.refresh3DObjectPanel();
    return true;
}

} // namespace

D3D11SceneWidget *tutorialActiveScene(const TutorialCaptureRun &run)
{
    return run.window ? run.window->active3DView.sceneWidget : nullptr;
}

D3D11SceneWidget::CameraViewMode cameraViewModeFromName(const QString &text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("front") || name == QLatin1String("orthofront"))
        return D3D11SceneWidget::Front;
    if (name == QLatin1String("side") || name == QLatin1String("orthoside"))
        return D3D11SceneWidget::Side;
    if (name == QLatin1String("top") || name == QLatin1String("orthotop"))
        return D3D11SceneWidget::Top;
    return D3D11SceneWidget::Perspective;
}

bool moveCameraSmoothly(TutorialCaptureRun &run, const D3D11SceneWidget::CameraState &target, int smoothMs,
                        int smoothSteps)
{
    QPointer<D3D11SceneWidget> scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    if (smoothMs < 1 || smoothSteps < 2) {
        scene->setCameraState(target);
        return true;
    }
    const D3D11SceneWidget::CameraState start = scene->cameraState();
    const int count = std::clamp(smoothSteps, 2, 240);
    const int pause = std::max(1, smoothMs / count);
    const auto blend = [](float from, float to, float e) { return from + (to - from) * e; };
    for (int i = 1; i <= count; ++i) {
        const float t = float(i) / float(count);
        const float e = t * t * (3.0f - 2.0f * t);
        D3D11SceneWidget::CameraState pose;
        pose.viewMode = target.viewMode;
        pose.rotationX = blend(start.rotationX, target.rotationX, e);
        pose.rotationY = blend(start.rotationY, target.rotationY, e);
        pose.focusDistance = blend(start.focusDistance, target.focusDistance, e);
        pose.targetX = blend(start.targetX, target.targetX, e);
        pose.targetY = blend(start.targetY, target.targetY, e);
        pose.targetZ = blend(start.targetZ, target.targetZ, e);
        scene->setCameraState(pose);
        run.waitWithEvents(pause);
        if (!scene)
            return false;
    }
    scene->setCameraState(target);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    return true;
}

bool MainWindow::exportHtmlViewerForScene(D3D11SceneWidget *scene, const QString &path, QString *error,
                                          const std::function<void(int percent, const QString &text)> &progress)
{
    if (!scene) {
        if (error)
            *error = QStringLiteral("There is no 3D View to export.");
        return false;
    }
    return scene->exportHtmlViewer(path, error, progress);
}

QList<TutorialScenarioActionEntry> tutorialCameraScenarioActions()
{
    return {
        {"show3DView", show3DView},
        {"set3DGrid", set3DGrid},
        {"export3DHtml", export3DHtml},
        {"capture3DOptionPanel", capture3DOptionPanel},
        {"capture3DPreview", capture3DPreview},
        {"storeCamera", storeCamera},
        {"setCamera", setCamera},
        {"drag3DViewport", drag3DViewport},
        {"wheel3DViewport", wheel3DViewport},
        {"setCameraViewMode", setCameraViewMode},
    };
}
