#pragma once
// A shown main window and a tutorial run on it, for the 3D actions: output into a temporary
// folder, short settling, the pointer on, and the actions taken from the joined table by name.
#include "app/MainWindow.h"
#include "app/TutorialCaptureRun.h"
#include "tutorial/TutorialPointer.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace tutorial_scene {

inline TutorialScenarioAction action(const char *name)
{
    for (const TutorialScenarioActionEntry &entry : tutorialScenarioActionTable()) {
        if (qstrcmp(entry.name, name) == 0)
            return entry.run;
    }
    return nullptr;
}

inline QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

struct Fixture {
    std::unique_ptr<MainWindow> window;
    TutorialCaptureRun run;
    QTemporaryDir output;

    Fixture()
    {
        window = std::make_unique<MainWindow>();
        window->setProperty("skipStartupSample", true);
        window->startupReportScheduled = true;
        window->confirmTabDeletion = [](const QString &) { return true; };
        window->resize(1480, 920);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        run.window = window.get();
        run.scenarioFolder = run.outputFolder = output.path();
        run.settlePasses = 1;
        run.settleMs = 0;
        run.pointer = std::make_unique<TutorialPointer>(window.get());
        run.pointer->setEnabled(true);
    }

    // Runs the named action; a missing name fails like a failing step, with a message.
    bool perform(const char *name, const QJsonObject &step = {})
    {
        const TutorialScenarioAction act = action(name);
        if (!act)
            qWarning("no action %s in the table", name);
        return act && act(run, step);
    }

    D3D11SceneWidget *scene() const { return tutorialActiveScene(run); }
};

} // namespace tutorial_scene
