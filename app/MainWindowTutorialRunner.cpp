// Scripted tutorial runs: a JSON scenario drives the window step by step while the GUI
// thread keeps processing events in short slices, so the pointer, the recorder and the
// application's own timers go on while a step waits.
#include "app/TutorialCaptureRun.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "tutorial/WindowCaptureRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kEventSliceMs = 16;
constexpr int kScrollEventsMs = 50;
constexpr int kDefaultWaitMs = 280;
constexpr QSize kLargestTutorialWindowSize(1920, 1080);

// One wait of `ms` milliseconds: events are processed at least every 16 ms.
void processRunnerEventsFor(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);
        const qint64 elapsed = clock.elapsed();
        if (elapsed < ms)
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(ms - elapsed, kEventSliceMs)));
    } while (clock.elapsed() < ms);
}

// Creates the folder that will hold `file`; false when it is missing and cannot be made.
bool makeParentFolder(const QString &file)
{
    const QFileInfo info(file);
    return QDir().mkpath(info.absolutePath());
}

bool saveImage(const QImage &image, const QString &path)
{
    return !image.isNull() && image.save(path, "PNG");
}

} // namespace

// ---- Small helpers ----

QSize fitTutorialWindowSize(const QSize &requested, const QRect &area)
{
    const int areaWidth = area.width() > 0 ? area.width() : kLargestTutorialWindowSize.width();
    const int areaHeight = area.height() > 0 ? area.height() : kLargestTutorialWindowSize.height();
    const int width = std::min({requested.width(), areaWidth, kLargestTutorialWindowSize.width()});
    const int height = std::min({requested.height(), areaHeight, kLargestTutorialWindowSize.height()});
    return QSize(std::max(1, width), std::max(1, height));
}

QString plainActionText(const QString &text)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    const qsizetype tab = plain.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        plain.truncate(tab);
    return plain.trimmed();
}

int indexOfName(const QStringList &names, const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return -1;
    const qsizetype exact = names.indexOf(wanted);
    if (exact >= 0)
        return int(exact);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).contains(wanted, Qt::CaseInsensitive))
            return int(i);
    }
    return -1;
}

// ---- Shared operations of a run ----

QString TutorialCaptureRun::resolveScenarioPath(const QString &path) const
{
    return resolveTutorialScenarioPath(scenarioFolder, path);
}

QString TutorialCaptureRun::outputFilePath(const QString &file) const
{
    return resolveTutorialScenarioPath(outputFolder, file);
}

void TutorialCaptureRun::settleUi()
{
    for (int pass = 0; pass < settlePasses; ++pass)
        processRunnerEventsFor(settleMs);
}

void TutorialCaptureRun::waitWithEvents(int ms)
{
    processRunnerEventsFor(ms);
}

QPoint TutorialCaptureRun::pointerTargetPoint() const
{
    if (!window)
        return QPoint();
    QWidget *target = window->currentViewportWidget();
    if (!target && window->mainTabs)
        target = window->mainTabs->currentWidget();
    const QPoint centre = target ? target->mapTo(window, target->rect().center()) : window->rect().center();
    return pointer ? pointer->clampToHost(centre) : centre;
}

QPoint TutorialCaptureRun::pointerWidgetPoint(QWidget *widget) const
{
    return pointer ? pointer->widgetPoint(widget) : QPoint();
}

void TutorialCaptureRun::movePointerTo(const QPoint &point, int ms)
{
    if (!pointer)
        return;
    pointer->moveTo(point, ms, pointerTargetPoint(), [this](int wait) { waitWithEvents(wait); });
}

bool TutorialCaptureRun::clickWithPointer(QWidget *widget, int moveMs, int holdMs)
{
    if (!pointer)
        return false;
    return pointer->clickWidget(widget, moveMs, holdMs, pointerTargetPoint(), [this](int wait) { waitWithEvents(wait); });
}

void TutorialCaptureRun::dragPointer(const QPoint &from, const QPoint &to, int ms, bool pressed)
{
    if (pointer)
        pointer->startMove(from, to, ms, pressed);
}

QPushButton *TutorialCaptureRun::findVisibleButtonByText(QPushButton *preferred, const QString &text) const
{
    const QString wanted = plainActionText(text);
    const auto shown = [this](const QPushButton *button) {
        return button->isVisible() && button->width() > 0 && button->height() > 0;
    };
    const auto matches = [&wanted](const QPushButton *button) { return plainActionText(button->text()) == wanted; };
    if (preferred && shown(preferred) && (!window || preferred->isVisibleTo(window)) && matches(preferred))
        return preferred;
    if (window) {
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (shown(button) && button->isVisibleTo(window) && matches(button))
                return button;
        }
    }
    if (preferred && shown(preferred))
        return preferred;
    return nullptr;
}

void TutorialCaptureRun::scrollOptionPanelTo(QWidget *widget)
{
    if (!widget)
        return;
    if (window && window->activeThreeDViewTab) {
        if (auto *area = window->activeThreeDViewTab->findChild<QScrollArea *>())
            area->ensureWidgetVisible(widget, 20, 20);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, kScrollEventsMs);
}

bool TutorialCaptureRun::applyGuideSettingsToCurrentTab(const GuideSettings &settings)
{
    if (!guideTab || !window)
        return false;
    guideTab->applySettings(settings, true);
    guideTab->refreshPreview();
    window->refreshCanvasGuideSources(true);
    settleUi();
    return true;
}

void TutorialCaptureRun::refresh3DObjectPanel()
{
    if (!window)
        return;
    window->update3DObjectList();
    window->update3DObjectOptionRows(true);
}

bool TutorialCaptureRun::captureWindowScreenshot(const QString &file)
{
    settleUi();
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!window || !screen || file.trimmed().isEmpty()) {
        ok = false;
        return false;
    }
    const QString path = outputFilePath(file);
    if (!makeParentFolder(path)) {
        ok = false;
        return false;
    }
    // Through the window system by window id, so that native viewports appear as on screen.
    const QPixmap grab = screen->grabWindow(window->winId());
    if (grab.isNull() || !saveImage(grab.toImage(), path)) {
        ok = false;
        return false;
    }
    return true;
}

// ---- Caption timeline ----

void TutorialCaptureRun::markCaptionStart()
{
    if (captionsTimed && captionStartMs < 0 && !caption.isEmpty())
        captionStartMs = runClock.elapsed();
}

void TutorialCaptureRun::closeCaption()
{
    if (captionStartMs < 0 || caption.isEmpty())
        return;
    const int hold = std::max(0, scenarioInt(step, QStringLiteral("captionHoldMs"), 0));
    qint64 endMs = 0;
    if (waitForCaptionHold && hold > 0) {
        waitWithEvents(hold);
        settleUi();
        endMs = runClock.elapsed();
    } else {
        endMs = runClock.elapsed() + hold;
    }
    appendCaptionEvent(captionStartMs, endMs, caption);
    // A caption ends once, even when a failure end closes the step again.
    captionStartMs = -1;
}

void TutorialCaptureRun::appendCaptionEvent(qint64 startMs, qint64 endMs, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || startMs < 0 || endMs < startMs)
        return;
    QJsonObject event;
    event.insert(QStringLiteral("startMs"), startMs);
    event.insert(QStringLiteral("endMs"), endMs);
    event.insert(QStringLiteral("text"), trimmed);
    captionEvents.append(event);
}

bool TutorialCaptureRun::writeCaptionTimeline()
{
    if (captionTimelineFile.isEmpty())
        return true;
    const QString path = resolveScenarioPath(captionTimelineFile);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << QStringLiteral("Could not create caption timeline directory: %1").arg(folder);
        return false;
    }
    QSaveFile file(path);
    QJsonObject root;
    root.insert(QStringLiteral("events"), captionEvents);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0
        || !file.commit()) {
        qWarning().noquote() << QStringLiteral("Could not write caption timeline: %1").arg(path);
        return false;
    }
    return true;
}

// ---- Generic actions ----

namespace {

// The main window's recorder, made on first need.
WindowCaptureRecorder *runRecorder(TutorialCaptureRun &run)
{
    return run.window->ensureWindowRecorder();
}

// Stops a running recording; false, with the reason logged, when its file could not be finished.
bool finishRecording(TutorialCaptureRun &run)
{
    WindowCaptureRecorder *recorder = run.window->windowRecorder;
    if (!recorder || !recorder->isRecording())
        return true;
    QString error;
    if (recorder->stop(&error))
        return true;
    qWarning().noquote() << QStringLiteral("Tutorial window capture failed: %1").arg(error);
    return false;
}

void hidePointer(TutorialCaptureRun &run)
{
    if (run.pointer)
        run.pointer->hide();
}

// The step's trimmed `file` beside the scenario, with its folder made; empty when there is
// no file or the folder cannot be made.
QString scenarioFileToWrite(const TutorialCaptureRun &run, const QJsonObject &step)
{
    const QString file = scenarioString(step, QStringLiteral("file")).trimmed();
    if (file.isEmpty())
        return QString();
    const QString path = run.resolveScenarioPath(file);
    return makeParentFolder(path) ? path : QString();
}

bool screenshotAction(TutorialCaptureRun &run, const QJsonObject &step)
{
    return run.captureWindowScreenshot(scenarioString(step, QStringLiteral("file")));
}

bool captureMenuAction(TutorialCaptureRun &run, const QJsonObject &step)
{
    const QString file = scenarioString(step, QStringLiteral("file"));
    const QString menuName = scenarioString(step, QStringLiteral("menu"), QStringLiteral("File")).trimmed();
    // menuBar() would make a bar where there is none.
    auto *bar = qobject_cast<QMenuBar *>(run.window->menuWidget());
    if (file.isEmpty() || menuName.isEmpty() || !bar)
        return false;
    QAction *entry = nullptr;
    for (QAction *action : bar->actions()) {
        if (plainActionText(action->text()).compare(menuName, Qt::CaseInsensitive) == 0) {
            entry = action;
            break;
        }
    }
    QMenu *menu = entry ? entry->menu() : nullptr;
    if (!menu)
        return false;
    menu->popup(bar->mapToGlobal(bar->actionGeometry(entry).bottomLeft()));
    run.settleUi();
    const QString path = run.outputFilePath(file);
    bool saved = false;
    if (makeParentFolder(path)) {
        saved = saveImage(menu->grab().toImage(), path);
        if (!saved)
            run.ok = false;
    }
    menu->hide();
    return saved;
}

bool waitAction(TutorialCaptureRun &run, const QJsonObject &step)
{
    run.waitWithEvents(scenarioInt(step, QStringLiteral("durationMs"), kDefaultWaitMs));
    run.settleUi();
    return true;
}

bool setUiScaleAction(TutorialCaptureRun &run, const QJsonObject &step)
{
    run.window->setUiScale(scenarioDouble(step, QStringLiteral("scale"), run.window->uiScale),
                           scenarioBool(step, QStringLiteral("persist"), false),
                           scenarioBool(step, QStringLiteral("showStatus"), true));
    return true;
}

bool saveProjectAction(TutorialCaptureRun &run, const QJsonObject &step)
{
    const QString path = scenarioFileToWrite(run, step);
    return !path.isEmpty() && run.window->saveProjectToPath(path, false);
}

bool viewFromSelectedProjectorAction(TutorialCaptureRun &run, const QJsonObject &)
{
    D3D11SceneWidget *scene = run.window->activeThreeDViewTab ? run.window->active3DView.sceneWidget : nullptr;
    if (!scene || !scene->hasCurrentObject() || !scene->areAllSelectedProjectors())
        return false;
    if (!scene->enterCurrentProjectorView())
        return false;
    run.refresh3DObjectPanel();
    return true;
}

bool startWindowCaptureAction(TutorialCaptureRun &run, const QJsonObject &step)
{
    const QString path = scenarioFileToWrite(run, step);
    if (path.isEmpty())
        return false;
    WindowCaptureRecorder *recorder = runRecorder(run);
    // The earlier recording is finished here, so a file that cannot be completed fails the step.
    if (!finishRecording(run))
        return false;

    const int outputWidth = scenarioInt(step, QStringLiteral("outputWidth"), 0);
    const int outputHeight = scenarioInt(step, QStringLiteral("outputHeight"), 0);
    const QSize outputSize = outputWidth > 0 && outputHeight > 0 ? QSize(outputWidth, outputHeight) : QSize();
    const bool viewportOnly = scenarioBool(step, QStringLiteral("viewportOnly"), false);
    QWidget *target = run.window;
    if (viewportOnly) {
        if (QWidget *viewport = run.window->currentViewportWidget())
            target = viewport;
    }
    QString error;
    if (!recorder->start(target, path, &error, viewportOnly, outputSize)) {
        qWarning().noquote() << QStringLiteral("Tutorial window capture failed: %1").arg(error);
        return false;
    }
    run.captionEvents = QJsonArray();
    // The recording's own clock, which stamps its frames: a caption then starts on the
    // frame shown when its step began.
    run.runClock = recorder->clock;
    run.captionsTimed = true;
    // A start taken on the previous recording's clock would not fit the new one.
    run.captionStartMs = -1;
    if (run.pointer && run.pointer->enabled && run.pointer->visible)
        recorder->setCursorOverride(run.window->mapToGlobal(run.pointer->position), run.pointer->pressed);
    return true;
}

bool stopWindowCaptureAction(TutorialCaptureRun &run, const QJsonObject &)
{
    bool finished = true;
    WindowCaptureRecorder *recorder = run.window->windowRecorder;
    if (recorder && recorder->isRecording()) {
        run.settleUi();
        finished = finishRecording(run);
    }
    hidePointer(run);
    return finished;
}

} // namespace

QList<TutorialScenarioActionEntry> tutorialGenericScenarioActions()
{
    return {
        {"startWindowCapture", startWindowCaptureAction},
        {"stopWindowCapture", stopWindowCaptureAction},
        {"screenshot", screenshotAction},
        {"captureMenu", captureMenuAction},
        {"setUiScale", setUiScaleAction},
        {"viewFromSelectedProjector", viewFromSelectedProjectorAction},
        {"saveProject", saveProjectAction},
        {"wait", waitAction},
    };
}

QList<TutorialScenarioActionEntry> tutorialScenarioActionTable()
{
    QList<TutorialScenarioActionEntry> table = tutorialGenericScenarioActions();
    // Each further group of actions adds its list here.
    table += tutorialGuideScenarioActions();
    table += tutorialAutoLayoutScenarioActions();
    table += tutorial3DObjectScenarioActions();
    table += tutorialCameraScenarioActions();
    table += tutorialTransformScenarioActions();
    return table;
}

// ---- The run ----

namespace {

TutorialScenarioAction findScenarioAction(const QList<TutorialScenarioActionEntry> &table, const QString &name)
{
    for (const TutorialScenarioActionEntry &entry : table) {
        if (name == QLatin1String(entry.name))
            return entry.run;
    }
    return nullptr;
}

QSize requestedWindowSize(const TutorialScenario &scenario)
{
    return scenario.maximized ? kLargestTutorialWindowSize : scenario.windowSize;
}

// The failure end of a step: the recording is finished, the step's caption closed and the
// timeline written, so a broken scenario still leaves usable material. A step that is not an
// object writes no timeline: the file of an earlier good run of the scenario is kept.
bool failRun(TutorialCaptureRun &run, int stepNumber, const QString &action, bool writeTimeline = true)
{
    finishRecording(run);
    hidePointer(run);
    if (writeTimeline) {
        run.closeCaption();
        run.writeCaptionTimeline();
    }
    qWarning().noquote() << QStringLiteral("Tutorial capture scenario failed at step %1 (%2).").arg(stepNumber).arg(action);
    return false;
}

} // namespace

bool MainWindow::captureTutorialScreenshotsFromScenario(const QString &scenarioPath)
{
    TutorialScenario scenario;
    QString error;
    if (!readTutorialScenarioFile(scenarioPath, &scenario, &error)) {
        qWarning().noquote() << error;
        return false;
    }

    TutorialCaptureRun run;
    run.window = this;
    run.scenarioFolder = scenario.folder;
    run.outputFolder = scenario.outputFolder;
    if (!QDir().mkpath(run.outputFolder)) {
        qWarning().noquote() << QStringLiteral("Could not create tutorial capture output directory: %1").arg(run.outputFolder);
        return false;
    }
    run.settlePasses = scenario.settlePasses;
    run.settleMs = scenario.settleMs;
    run.captionTimelineFile = scenario.captionTimelineFile;
    run.waitForCaptionHold = scenario.waitForCaptionHold;
    run.optionPanelFontPointDelta = scenario.optionPanelFontPointDelta;

    QScreen *primary = QGuiApplication::primaryScreen();
    run.availableArea = primary ? primary->availableGeometry() : QRect(0, 0, 1600, 900);

    // Twice: showing the window can change what it accepts (frame, maximum size).
    for (int pass = 0; pass < 2; ++pass) {
        resize(fitTutorialWindowSize(requestedWindowSize(scenario), run.availableArea));
        move(run.availableArea.topLeft());
        if (pass == 0) {
            show();
            raise();
            activateWindow();
        }
    }
    run.settleUi();

    run.guideTab = currentGuideTab();
    if (!run.guideTab && scenario.autoCreateGuideTab)
        run.guideTab = addGuideTab(nullptr, true, true, true);

    run.pointer = std::make_unique<TutorialPointer>(this);
    run.pointer->setEnabled(scenario.drawCursor);
    QPointer<MainWindow> self(this);
    run.pointer->setCallbacks(
        [self](const QPoint &position, bool pressed) {
            if (self && self->windowRecorder && self->windowRecorder->isRecording())
                self->windowRecorder->setCursorOverride(self->mapToGlobal(position), pressed);
        },
        [self] {
            if (self && self->windowRecorder)
                self->windowRecorder->clearCursorOverride();
        });
    if (scenario.drawCursor)
        run.pointer->setPosition(run.pointerTargetPoint(), false);

    const QJsonArray &steps = scenario.steps;
    if (steps.isEmpty()) {
        qWarning("Tutorial capture scenario has no steps.");
        return false;
    }
    const QList<TutorialScenarioActionEntry> table = tutorialScenarioActionTable();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const int stepNumber = int(i) + 1;
        if (!steps.at(i).isObject()) {
            qWarning().noquote() << QStringLiteral("Tutorial capture step %1 is not an object.").arg(stepNumber);
            return failRun(run, stepNumber, QString(), false);
        }
        run.step = steps.at(i).toObject();
        run.stepIndex = int(i);
        const QString action = scenarioString(run.step, QStringLiteral("action")).trimmed();
        run.caption = scenarioString(run.step, QStringLiteral("caption")).trimmed();
        run.captionStartMs = -1;
        if (action != QLatin1String("typeGuideField"))
            run.markCaptionStart();

        const TutorialScenarioAction perform = findScenarioAction(table, action);
        if (!perform) {
            qWarning().noquote()
                << QStringLiteral("Unknown tutorial capture action at step %1: %2").arg(stepNumber).arg(action);
            return failRun(run, stepNumber, action);
        }
        if (!perform(run, run.step))
            return failRun(run, stepNumber, action);
        run.closeCaption();
        run.settleUi();
    }

    const bool finished = finishRecording(run);
    hidePointer(run);
    const bool timelineWritten = run.writeCaptionTimeline();
    return finished && timelineWritten && run.ok;
}
