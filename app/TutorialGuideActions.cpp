// Scenario actions that open tabs the way a user would, through menus shown with the
// pointer, and that operate the guide tab: its fields, check boxes, settings and preview.
#include "app/TutorialGuideActions.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/TutorialCaptureRun.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "view3d/Guide3DViewSettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

void pressTutorialPointer(TutorialCaptureRun &run, const QPoint &point)
{
    if (run.pointer)
        run.pointer->setPosition(point, true);
    run.waitWithEvents(120);
    if (run.pointer)
        run.pointer->setPosition(point, false);
}

namespace {

constexpr int kGuideEventPassMs = 50;

// A stand-in for an open popup menu: labels only, so that nothing of it can be clicked
// and the real command runs after it is gone.
struct MenuOverlay {
    QFrame *frame = nullptr;
    QLabel *target = nullptr;
};

MenuOverlay buildMenuOverlay(QWidget *window, const QStringList &entries, int targetIndex)
{
    MenuOverlay overlay;
    overlay.frame = new QFrame(window);
    overlay.frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay.frame->setObjectName(QStringLiteral("tutorialAddTabMenuOverlay"));
    overlay.frame->setStyleSheet(QStringLiteral("QFrame#tutorialAddTabMenuOverlay {"
                                                "  background: #2d2d2d;"
                                                "  border: 1px solid #151515;"
                                                "}"
                                                "QLabel {"
                                                "  color: #ffffff;"
                                                "  background: transparent;"
                                                "  padding: 4px 26px;"
                                                "}"
                                                "QLabel#tutorialMenuItemActive {"
                                                "  background: #3a3a3a;"
                                                "}"));
    auto *layout = new QVBoxLayout(overlay.frame);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    const int rowHeight = std::max(QFontMetrics(window->font()).height() + 8, 24);
    for (int i = 0; i < entries.size(); ++i) {
        auto *label = new QLabel(entries.at(i), overlay.frame);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setMinimumHeight(rowHeight);
        layout->addWidget(label);
        if (i == targetIndex)
            overlay.target = label;
    }
    overlay.frame->adjustSize();
    const QSize hint = overlay.frame->sizeHint();
    overlay.frame->resize(std::max(hint.width(), 180), hint.height());
    return overlay;
}

void showMenuOverlayBelow(const MenuOverlay &overlay, const QRect &anchor)
{
    overlay.frame->move(anchor.bottomLeft());
    overlay.frame->raise();
    overlay.frame->show();
}

// Opens the overlay, waits as a menu takes to open, points at the entry and presses it.
void pickFromMenuOverlay(TutorialCaptureRun &run, const MenuOverlay &overlay, int menuOpenMs, int itemMoveMs)
{
    run.waitWithEvents(menuOpenMs);
    QWidget *aim = overlay.target ? static_cast<QWidget *>(overlay.target) : overlay.frame;
    const QPoint point = aim->mapTo(run.window, aim->rect().center());
    run.movePointerTo(point, itemMoveMs);
    if (QLabel *label = overlay.target) {
        label->setObjectName(QStringLiteral("tutorialMenuItemActive"));
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    pressTutorialPointer(run, point);
    overlay.frame->hide();
    QCoreApplication::processEvents(QEventLoop::AllEvents, kGuideEventPassMs);
}

QRect rectInWindow(QWidget *window, QWidget *child, const QRect &rect)
{
    return QRect(child->mapTo(window, rect.topLeft()), rect.size());
}

QMenuBar *windowMenuBar(MainWindow *window)
{
    return qobject_cast<QMenuBar *>(window->menuWidget());
}

// The remembered guide tab made the current page.
bool showRememberedGuideTab(TutorialCaptureRun &run)
{
    if (!run.guideTab || !run.window->mainTabs)
        return false;
    run.window->mainTabs->setCurrentWidget(run.guideTab);
    return true;
}

bool ensureGuideTab(TutorialCaptureRun &run, const QJsonObject &)
{
    if (run.guideTab)
        return showRememberedGuideTab(run);
    run.guideTab = run.window->addGuideTab(nullptr, true, true, true);
    return showRememberedGuideTab(run);
}

bool showGuideTab(TutorialCaptureRun &run, const QJsonObject &)
{
    return showRememberedGuideTab(run);
}

bool createGuideTabFromMenu(TutorialCaptureRun &run, const QJsonObject &step)
{
    const QString menuText = scenarioString(step, QStringLiteral("menu"), QStringLiteral("Add Tab")).trimmed();
    const QString itemText = scenarioString(step, QStringLiteral("item"), QStringLiteral("Guide")).trimmed();
    QMenuBar *bar = windowMenuBar(run.window);
    if (menuText.isEmpty() || itemText.isEmpty() || !bar)
        return false;

    QAction *menuAction = nullptr;
    for (QAction *action : bar->actions()) {
        if (plainActionText(action->text()).compare(menuText, Qt::CaseInsensitive) == 0) {
            menuAction = action;
            break;
        }
    }
    if (!menuAction || !menuAction->menu())
        return false;
    QAction *chosen = nullptr;
    for (QAction *action : menuAction->menu()->actions()) {
        if (plainActionText(action->text()).compare(itemText, Qt::CaseInsensitive) == 0) {
            chosen = action;
            break;
        }
    }
    if (!chosen)
        return false;

    const QRect anchor = rectInWindow(run.window, bar, bar->actionGeometry(menuAction));
    run.movePointerTo(anchor.center(), 360);
    pressTutorialPointer(run, anchor.center());

    QStringList entries;
    int targetIndex = -1;
    for (QAction *action : menuAction->menu()->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (action == chosen)
            targetIndex = int(entries.size());
        entries.append(plainActionText(action->text()));
    }
    const MenuOverlay overlay = buildMenuOverlay(run.window, entries, targetIndex);
    showMenuOverlayBelow(overlay, anchor);
    pickFromMenuOverlay(run, overlay, scenarioInt(step, QStringLiteral("menuOpenMs"), 220), 420);
    chosen->trigger();
    overlay.frame->deleteLater();
    run.settleUi();

    run.guideTab = run.window->currentGuideTab();
    return !run.guideTab.isNull();
}

// The camera keys of create3DViewTabFromPlus that may stand without initialCamera.
const char *const kInitialCameraKeys[] = {"viewRotationX", "viewRotationY", "focusDistance",
                                          "targetX",       "targetY",       "targetZ"};

double clampedPitch(double radians)
{
    return std::clamp(radians, -1.2, 1.2);
}

bool create3DViewTabFromPlus(TutorialCaptureRun &run, const QJsonObject &step)
{
    MainWindow *window = run.window;
    QTabWidget *tabs = window->mainTabs;
    QTabBar *bar = tabs ? tabs->tabBar() : nullptr;
    const int plusIndex = window->startPageTabIndex();
    if (!tabs || !bar || plusIndex < 0)
        return false;

    const QRect anchor = rectInWindow(window, bar, bar->tabRect(plusIndex));
    run.movePointerTo(anchor.center(), scenarioInt(step, QStringLiteral("plusMoveMs"), 360));
    pressTutorialPointer(run, anchor.center());

    const QString item = scenarioString(step, QStringLiteral("item"), QStringLiteral("3D View")).trimmed();
    const QStringList entries = {defaultTabTitleForKind(QStringLiteral("guide")),
                                 defaultTabTitleForKind(QStringLiteral("canvas")),
                                 defaultTabTitleForKind(QStringLiteral("3dView"))};
    int targetIndex = -1;
    for (int i = 0; i < entries.size() && targetIndex < 0; ++i) {
        if (plainActionText(entries.at(i)).compare(item, Qt::CaseInsensitive) == 0)
            targetIndex = i;
    }
    // The entries only steer the animation: the view below is opened whatever was named.
    const MenuOverlay overlay = buildMenuOverlay(window, entries, targetIndex);
    showMenuOverlayBelow(overlay, anchor);
    pickFromMenuOverlay(run, overlay, scenarioInt(step, QStringLiteral("menuOpenMs"), 220),
                        scenarioInt(step, QStringLiteral("itemMoveMs"), 420));

    bool cameraGiven = scenarioBool(step, QStringLiteral("initialCamera"), false);
    for (const char *key : kInitialCameraKeys)
        cameraGiven = cameraGiven || step.contains(QLatin1String(key));
    const bool grid = scenarioBool(step, QStringLiteral("grid"), true);

    Guide3DViewSettings settings;
    if (cameraGiven) {
        settings.valid = true;
        settings.grid_visible = grid;
        settings.view_rotation_x =
            clampedPitch(scenarioDouble(step, QStringLiteral("viewRotationX"), settings.view_rotation_x));
        settings.view_rotation_y = scenarioDouble(step, QStringLiteral("viewRotationY"), settings.view_rotation_y);
        settings.focus_distance =
            std::max(0.5, scenarioDouble(step, QStringLiteral("focusDistance"), settings.focus_distance));
        settings.target_x = scenarioDouble(step, QStringLiteral("targetX"), settings.target_x);
        settings.target_y = scenarioDouble(step, QStringLiteral("targetY"), settings.target_y);
        settings.target_z = scenarioDouble(step, QStringLiteral("targetZ"), settings.target_z);
    }
    // A valid record carries its own camera, so the new view is not framed afterwards.
    window->show3DView(cameraGiven ? &settings : nullptr);

    D3D11SceneWidget *scene = window->active3DView.sceneWidget;
    if (scene && step.contains(QLatin1String("grid")))
        scene->setGridVisible(grid);
    if (scene && cameraGiven) {
        D3D11SceneWidget::CameraState camera = scene->cameraState();
        const auto given = [&step](const char *key, float current) {
            return float(scenarioDouble(step, QLatin1String(key), current));
        };
        camera.rotationX = float(clampedPitch(given("viewRotationX", camera.rotationX)));
        camera.rotationY = given("viewRotationY", camera.rotationY);
        camera.focusDistance = std::max(0.5f, given("focusDistance", camera.focusDistance));
        camera.targetX = given("targetX", camera.targetX);
        camera.targetY = given("targetY", camera.targetY);
        camera.targetZ = given("targetZ", camera.targetZ);
        scene->setCameraState(camera);
    }

    if (ThreeDViewTab *page = window->activeThreeDViewTab; page && tabs->indexOf(page) >= 0) {
        tabs->setCurrentWidget(page);
        page->show();
        page->raise();
    }
    tabs->update();
    if (scene) {
        scene->show();
        scene->raise();
        scene->setFocus(Qt::OtherFocusReason);
        scene->ensureInitializedAndRender();
    }
    overlay.frame->deleteLater();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // The event pass may have closed the view.
    scene = window->active3DView.sceneWidget;
    if (scene)
        scene->ensureInitializedAndRender();
    run.settleUi();

    scene = window->active3DView.sceneWidget;
    if (!scene)
        return false;
    run.movePointerTo(run.pointerTargetPoint(), 280);
    return true;
}

bool typeGuideField(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const QString field = scenarioString(step, QStringLiteral("field")).trimmed();
    const QPoint point = run.guideTab->guideFieldPoint(run.window, field);
    if (!point.isNull())
        run.movePointerTo(point, 260);
    // The caption belongs to the typing, not to the way there.
    run.markCaptionStart();
    if (field.isEmpty() || !run.guideTab ||
        !run.guideTab->typeGuideField(field, scenarioString(step, QStringLiteral("text")),
                                      scenarioInt(step, QStringLiteral("keyDelayMs"), 35)))
        return false;
    run.settleUi();
    return true;
}

bool setGuideCheckbox(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const QString field = scenarioString(step, QStringLiteral("field")).trimmed();
    const QPoint point = run.guideTab->guideControlPoint(run.window, field);
    if (!point.isNull())
        run.movePointerTo(point, scenarioInt(step, QStringLiteral("moveMs"), 260));
    if (field.isEmpty() || !run.guideTab ||
        !run.guideTab->setGuideCheckbox(field, scenarioBool(step, QStringLiteral("checked"), true)))
        return false;
    run.settleUi();
    return true;
}

bool pointGuideField(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const QString field = scenarioString(step, QStringLiteral("field")).trimmed();
    const QPoint point = run.guideTab->guideControlPoint(run.window, field);
    if (field.isEmpty() || point.isNull())
        return false;
    run.movePointerTo(point, scenarioInt(step, QStringLiteral("moveMs"), 260));
    run.waitWithEvents(scenarioInt(step, QStringLiteral("durationMs"), 600));
    return true;
}

// A present key of another type keeps the field as it is, like a missing one.
template <typename Field>
void takeKey(const QJsonObject &object, const char *key, Field &field)
{
    const QString name = QLatin1String(key);
    if constexpr (std::is_same_v<Field, bool>)
        field = scenarioBool(object, name, field);
    else if constexpr (std::is_same_v<Field, int>)
        field = scenarioInt(object, name, field);
    else if constexpr (std::is_same_v<Field, double>)
        field = scenarioDouble(object, name, field);
    else
        field = scenarioString(object, name, field);
}

bool setGuide(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    GuideSettings settings = run.guideTab->settings();
    takeKey(step, "title", settings.explain);
    takeKey(step, "realWidth", settings.real_width);
    takeKey(step, "realHeight", settings.real_height);
    takeKey(step, "pixelWidth", settings.pixel_width);
    takeKey(step, "pixelHeight", settings.pixel_height);
    takeKey(step, "columns", settings.col);
    takeKey(step, "rows", settings.row);
    takeKey(step, "autoColumns", settings.auto_col);
    takeKey(step, "lockAspectRatio", settings.fixed_ratio);
    takeKey(step, "multipleOf4", settings.even_multiple_of_4);
    takeKey(step, "realSquare", settings.real_square);
    takeKey(step, "pattern", settings.guide_pattern);

    const QJsonObject display = step.value(QLatin1String("display")).toObject();
    takeKey(display, "realSize", settings.display_real);
    takeKey(display, "resolution", settings.display_resolution);
    takeKey(display, "outline", settings.display_outline);
    takeKey(display, "title", settings.display_explain);
    takeKey(display, "logo", settings.display_logo);
    takeKey(display, "centerline", settings.display_centerline);
    takeKey(display, "crossline", settings.display_crossline);
    takeKey(display, "innerline", settings.display_innerline);
    takeKey(display, "cellBoundary", settings.display_cell_boundary);
    takeKey(display, "number", settings.display_number);
    takeKey(display, "circle", settings.display_circle);

    const QJsonObject projectors = step.value(QLatin1String("projectors")).toObject();
    takeKey(projectors, "show", settings.display_projector_info);
    takeKey(projectors, "columns", settings.projector_count);
    takeKey(projectors, "rows", settings.projector_count_y);
    takeKey(projectors, "width", settings.projector_width);
    takeKey(projectors, "height", settings.projector_height);
    takeKey(projectors, "scale", settings.projector_scale);
    takeKey(projectors, "realPixel", settings.projector_real_pixel);
    takeKey(projectors, "autoPlacement", settings.projector_auto_placement);
    takeKey(projectors, "autoLayoutOverlap", settings.projector_auto_layout_overlap);
    takeKey(projectors, "throwRatio", settings.projector_throw_ratio);
    takeKey(projectors, "throwDistance", settings.projector_throw_distance);

    if (scenarioBool(step, QStringLiteral("randomizeColors"), false))
        settings.generateCellColors();
    return run.applyGuideSettingsToCurrentTab(settings);
}

bool storeGuideSettings(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    run.storedGuideSettings.insert(scenarioString(step, QStringLiteral("name")), run.guideTab->settings());
    return true;
}

bool restoreGuideSettings(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const auto stored = run.storedGuideSettings.constFind(scenarioString(step, QStringLiteral("name")));
    if (stored == run.storedGuideSettings.constEnd())
        return false;
    const GuideSettings copy = stored.value();
    return run.applyGuideSettingsToCurrentTab(copy);
}

// The copy stored under the step's `base`, else the tab's settings as they stand.
GuideSettings baseGuideSettings(TutorialCaptureRun &run, const QJsonObject &step)
{
    const auto stored = run.storedGuideSettings.constFind(scenarioString(step, QStringLiteral("base")));
    if (stored != run.storedGuideSettings.constEnd())
        return stored.value();
    return run.guideTab->settings();
}

bool frameGuideView(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const GuideSettings settings = baseGuideSettings(run, step);
    run.movePointerTo(run.pointerTargetPoint(), scenarioInt(step, QStringLiteral("moveMs"), 180));
    if (!run.applyGuideSettingsToCurrentTab(settings) || !run.guideTab ||
        !run.guideTab->frameGuideView(scenarioInt(step, QStringLiteral("durationMs"), 280)))
        return false;
    run.settleUi();
    return true;
}

bool setGuideView(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    GuideSettings settings = baseGuideSettings(run, step);
    takeKey(step, "zoom", settings.zoom);
    if (step.contains(QLatin1String("zoomMultiplier")))
        settings.zoom *= scenarioDouble(step, QStringLiteral("zoomMultiplier"), 1.0);
    if (step.contains(QLatin1String("minZoom")))
        settings.zoom = std::max(scenarioDouble(step, QStringLiteral("minZoom"), settings.zoom), settings.zoom);
    takeKey(step, "viewportOffsetX", settings.viewport_offset_x);
    takeKey(step, "viewportOffsetY", settings.viewport_offset_y);
    return run.applyGuideSettingsToCurrentTab(settings);
}

bool wheelGuideView(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    run.movePointerTo(run.pointerTargetPoint(), 240);
    if (!run.guideTab ||
        !run.guideTab->wheelGuideView(scenarioInt(step, QStringLiteral("notches"), 6),
                                      scenarioInt(step, QStringLiteral("steps"), 40),
                                      scenarioInt(step, QStringLiteral("durationMs"), 1000)))
        return false;
    run.settleUi();
    return true;
}

bool dragGuideView(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const QPoint start = run.pointerTargetPoint();
    run.movePointerTo(start, 240);
    const QPoint delta(scenarioInt(step, QStringLiteral("dx"), 0), scenarioInt(step, QStringLiteral("dy"), 0));
    const int durationMs = scenarioInt(step, QStringLiteral("durationMs"), 1000);
    const QPoint end = start + delta;
    // The pointer travels pressed on its own timer while the view pans below it.
    run.dragPointer(start, end, durationMs, true);
    const bool panned =
        run.guideTab && run.guideTab->dragGuideView(delta, scenarioInt(step, QStringLiteral("steps"), 40), durationMs);
    if (run.pointer)
        run.pointer->stopAt(end, false);
    if (!panned)
        return false;
    run.settleUi();
    return true;
}

} // namespace

QList<TutorialScenarioActionEntry> tutorialGuideScenarioActions()
{
    return {
        {"typeGuideField", typeGuideField},
        {"ensureGuideTab", ensureGuideTab},
        {"showGuideTab", showGuideTab},
        {"createGuideTabFromMenu", createGuideTabFromMenu},
        {"create3DViewTabFromPlus", create3DViewTabFromPlus},
        {"setGuideCheckbox", setGuideCheckbox},
        {"pointGuideField", pointGuideField},
        {"setGuide", setGuide},
        {"storeGuideSettings", storeGuideSettings},
        {"restoreGuideSettings", restoreGuideSettings},
        {"frameGuideView", frameGuideView},
        {"setGuideView", setGuideView},
        {"wheelGuideView", wheelGuideView},
        {"dragGuideView", dragGuideView},
    };
}
