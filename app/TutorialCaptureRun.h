#pragma once
// One run of a tutorial capture scenario: the state its steps share and the operations every
// action uses. The runner (MainWindowTutorialRunner.cpp) owns the step loop and the generic
// actions; the other actions live beside it, one file per group, each listing its own.
#include "guide/GuideSettings.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tutorial/TutorialPointer.h"
#include "tutorial/TutorialScenario.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class GuideTab;
class MainWindow;
class QPushButton;
class QWidget;

QSize fitTutorialWindowSize(const QSize &requested, const QRect &area);
bool isViewportWidget(const QWidget *widget);
// Menu and button texts without mnemonics and shortcut column, trimmed.
QString plainActionText(const QString &text);
// -1 for a blank name; exact match first, then the first that contains it, ignoring case.
int indexOfName(const QStringList &names, const QString &name);

struct TutorialCaptureRun {
    MainWindow *window = nullptr;

    QString scenarioFolder; // absolute
    QString outputFolder;   // absolute
    int settlePasses = kTutorialDefaultSettlePasses;
    int settleMs = kTutorialDefaultSettleMs;
    double optionPanelFontPointDelta = 0.0;
    QRect availableArea;

    // Caption timing: off until a window capture starts, then against runClock.
    QString captionTimelineFile; // trimmed, empty = none
    bool waitForCaptionHold = false;
    bool captionsTimed = false;
    QElapsedTimer runClock;
    QJsonArray captionEvents;
    QJsonObject step; // the step being run
    int stepIndex = -1; // its place in the steps array, from 0
    QString caption;  // its trimmed caption
    qint64 captionStartMs = -1;

    bool ok = true; // cleared by every screenshot-type capture that fails

    QPointer<GuideTab> guideTab;
    QMap<QString, GuideSettings> storedGuideSettings;
    QMap<QString, D3D11SceneWidget::TransformState> storedTransforms;
    QMap<QString, D3D11SceneWidget::CameraState> storedCameras;

    std::unique_ptr<TutorialPointer> pointer;

    // Paths: a relative path inside the scenario folder, an absolute one unchanged.
    QString resolveScenarioPath(const QString &path) const;
    // Screenshot files: a relative name inside the output folder.
    QString outputFilePath(const QString &file) const;

    // Waiting with the interface alive, in slices of at most 16 ms.
    void settleUi();
    void waitWithEvents(int ms);

    // The pointer, in main-window coordinates.
    QPoint pointerTargetPoint() const;
    QPoint pointerWidgetPoint(QWidget *widget) const;
    void movePointerTo(const QPoint &point, int ms);
    bool clickWithPointer(QWidget *widget, int moveMs, int holdMs);
    void dragPointer(const QPoint &from, const QPoint &to, int ms, bool pressed);

    QPushButton *findVisibleButtonByText(QPushButton *preferred, const QString &text) const;
    void scrollOptionPanelTo(QWidget *widget);
    bool applyGuideSettingsToCurrentTab(const GuideSettings &settings);
    void refresh3DObjectPanel();
    bool captureWindowScreenshot(const QString &file);

    // Caption timeline.
    void markCaptionStart();
    void closeCaption();
    void appendCaptionEvent(qint64 startMs, qint64 endMs, const QString &text);
    bool writeCaptionTimeline();
};

using TutorialScenarioAction = bool (*)(TutorialCaptureRun &run, const QJsonObject &step);
struct TutorialScenarioActionEntry {
    const char *name;
    TutorialScenarioAction run;
};

// Each group of actions lists its own; the runner joins them into one table.
QList<TutorialScenarioActionEntry> tutorialGenericScenarioActions();    // MainWindowTutorialRunner.cpp
QList<TutorialScenarioActionEntry> tutorialGuideScenarioActions();      // TutorialGuideActions.cpp
QList<TutorialScenarioActionEntry> tutorialAutoLayoutScenarioActions(); // TutorialAutoLayoutActions.cpp
QList<TutorialScenarioActionEntry> tutorial3DObjectScenarioActions();   // Tutorial3DObjectActions.cpp
QList<TutorialScenarioActionEntry> tutorialCameraScenarioActions();     // TutorialCameraActions.cpp
QList<TutorialScenarioActionEntry> tutorialTransformScenarioActions();  // TutorialTransformActions.cpp
// The joined table; an action group not built yet is simply absent.
QList<TutorialScenarioActionEntry> tutorialScenarioActionTable();

// ---- 3D camera and transform helpers (TutorialCameraActions.cpp, TutorialTransformActions.cpp) ----
// The scene of the active 3D view, null without one.
D3D11SceneWidget *tutorialActiveScene(const TutorialCaptureRun &run);
// Trimmed, lower case: "front"/"orthofront", "side"/"orthoside", "top"/"orthotop"; else perspective.
D3D11SceneWidget::CameraViewMode cameraViewModeFromName(const QString &text);
// Eased in smoothSteps (2..240) over smoothMs; at once when smoothMs < 1 or smoothSteps < 2.
// False without an active scene, or when it goes away on the way.
bool moveCameraSmoothly(TutorialCaptureRun &run, const D3D11SceneWidget::CameraState &target, int smoothMs,
                        int smoothSteps);
// Trimmed, lower case: "rotate"/"e", "scale"/"r"; else translate.
D3D11SceneWidget::TransformMode transformModeFromName(const QString &text);
// The members x, y, z of the object under key set (or, with add, increase) the components;
// absent members, and anything but an object under the key, change nothing.
void readVector3(const QJsonObject &step, const QString &key, float &x, float &y, float &z, bool add);
