#pragma once
// A shown main window with the run state of a tutorial scenario around it, for the tests of
// the scenario actions: a quick settle, an output folder of its own, and the pointer enabled
// with every position it reports kept, so a test can tell where it went and where it pressed.
#include "app/MainWindow.h"
#include "app/TutorialCaptureRun.h"
#include "guidetab/GuideTab.h"
#include "tutorial/TutorialPointer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace tutorial_test {

struct PointerEvent {
    QPoint position;
    bool pressed = false;
};

struct RunFixture {
    QTemporaryDir folder;
    MainWindow window;
    TutorialCaptureRun run;
    QList<PointerEvent> pointerEvents;
    // Runs whenever the pointer reports, after the event is kept.
    std::function<void(const PointerEvent &)> onPointer;

    RunFixture()
    {
        // The startup report would write to the status bar.
        window.startupReportScheduled = true;
        window.resize(1280, 800);
        window.show();
        run.window = &window;
        run.scenarioFolder = folder.path();
        run.outputFolder = folder.filePath(QStringLiteral("shots"));
        run.settlePasses = 1;
        run.settleMs = 0;
        run.availableArea = QRect(0, 0, 1600, 900);
        run.pointer = std::make_unique<TutorialPointer>(&window);
        run.pointer->setEnabled(true);
        run.pointer->setCallbacks(
            [this](const QPoint &position, bool pressed) {
                pointerEvents.append({position, pressed});
                if (onPointer)
                    onPointer(pointerEvents.constLast());
            },
            [] {});
    }

    bool exposed() { return QTest::qWaitForWindowExposed(&window); }

    GuideTab *rememberNewGuide()
    {
        GuideSettings settings;
        settings.generateCellColors();
        run.guideTab = window.addGuideTab(&settings, true, true, true);
        return run.guideTab;
    }

    // The action by name from the joined table; failing the test when it is missing.
    bool runAction(const QString &name, const QJsonObject &step = {})
    {
        for (const TutorialScenarioActionEntry &entry : tutorialScenarioActionTable()) {
            if (name == QLatin1String(entry.name)) {
                run.step = step;
                return entry.run(run, step);
            }
        }
        qWarning("no scenario action %s", qPrintable(name));
        return false;
    }

    QList<QPoint> presses() const
    {
        QList<QPoint> points;
        for (const PointerEvent &event : pointerEvents) {
            if (event.pressed)
                points.append(event.position);
        }
        return points;
    }
};

inline QJsonObject stepFromJson(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace tutorial_test
