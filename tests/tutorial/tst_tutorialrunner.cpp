// The tutorial runner inside the test process, on a virtual X server of its own: the key
// readers, window fitting, text and name lookup, paths, the scenario reader, waiting with
// events, the caption timeline and its file, the button lookup, and scenario runs on a real
// main window with real recordings read back by ffprobe.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/TutorialCaptureRun.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "tests/app/threedview_fixture.h"
#include "tests/project/file_size_limit.h"
#include "tutorial/WindowCaptureRecorder.h"

#include "capture_window.h"
#include "private_display.h"
#include "video_probe.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QJsonArray>
#include <QVBoxLayout>

#include <memory>

namespace {

QJsonObject parseObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TutorialScenarioAction genericAction(const char *name)
{
    for (const TutorialScenarioActionEntry &entry : tutorialGenericScenarioActions()) {
        if (qstrcmp(entry.name, name) == 0)
            return entry.run;
    }
    return nullptr;
}

} // namespace

class TestTutorialRunner : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        // First: it may start the test again, which would leave a server started before it.
        gpu::prepareApplication();
        testdisplay::startPrivateDisplay("1600x1000x24");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideTutorialRunnerTest"));
        QSettings().clear();
        QVERIFY(dir.isValid());
    }

    void keyReaders_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("expected");
        // Fallbacks: "fb" for strings, -7 for integers, -7.5 for numbers, true for booleans.
        QTest::newRow("string kept untrimmed") << QByteArray(R"({"k":"  a b "})") << "string" << QVariant("  a b ");
        QTest::newRow("string missing") << QByteArray(R"({})") << "string" << QVariant("fb");
        QTest::newRow("string from number") << QByteArray(R"({"k":5})") << "string" << QVariant("fb");
        QTest::newRow("string null") << QByteArray(R"({"k":null})") << "string" << QVariant("fb");
        QTest::newRow("int whole") << QByteArray(R"({"k":42})") << "int" << QVariant(42);
        QTest::newRow("int negative") << QByteArray(R"({"k":-3})") << "int" << QVariant(-3);
        QTest::newRow("int whole written as 2.0") << QByteArray(R"({"k":2.0})") << "int" << QVariant(2);
        QTest::newRow("int fraction") << QByteArray(R"({"k":1.5})") << "int" << QVariant(-7);
        QTest::newRow("int from string") << QByteArray(R"({"k":"42"})") << "int" << QVariant(-7);
        QTest::newRow("int largest") << QByteArray(R"({"k":2147483647})") << "int" << QVariant(2147483647);
        QTest::newRow("int smallest") << QByteArray(R"({"k":-2147483648})") << "int" << QVariant(int(-2147483648LL));
        QTest::newRow("int beyond 32 bits") << QByteArray(R"({"k":2147483648})") << "int" << QVariant(-7);
        QTest::newRow("int huge") << QByteArray(R"({"k":1e300})") << "int" << QVariant(-7);
        QTest::newRow("int bool") << QByteArray(R"({"k":true})") << "int" << QVariant(-7);
        QTest::newRow("double fraction") << QByteArray(R"({"k":0.25})") << "double" << QVariant(0.25);
        QTest::newRow("double integer") << QByteArray(R"({"k":3})") << "double" << QVariant(3.0);
        QTest::newRow("double from string") << QByteArray(R"({"k":"0.25"})") << "double" << QVariant(-7.5);
        QTest::newRow("bool false") << QByteArray(R"({"k":false})") << "bool" << QVariant(false);
        QTest::newRow("bool from number") << QByteArray(R"({"k":0})") << "bool" << QVariant(true);
        QTest::newRow("bool from string") << QByteArray(R"({"k":"false"})") << "bool" << QVariant(true);
    }
    void keyReaders()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, kind);
        QFETCH(QVariant, expected);
        const QJsonObject object = parseObject(json);
        const QString key = QStringLiteral("k");
        if (kind == "string")
            QCOMPARE(scenarioString(object, key, QStringLiteral("fb")), expected.toString());
        else if (kind == "int")
            QCOMPARE(scenarioInt(object, key, -7), expected.toInt());
        else if (kind == "double")
            QCOMPARE(scenarioDouble(object, key, -7.5), expected.toDouble());
        else
            QCOMPARE(scenarioBool(object, key, true), expected.toBool());
    }

    void windowSizeFit_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("wide request on a large area") << QSize(3000, 500) << QRect(0, 0, 2560, 1400) << QSize(1920, 500);
        QTest::newRow("maximised on a small area") << QSize(1920, 1080) << QRect(0, 0, 1280, 720) << QSize(1280, 720);
        QTest::newRow("fits") << QSize(1500, 820) << QRect(10, 20, 1600, 900) << QSize(1500, 820);
        QTest::newRow("empty area counts as full size") << QSize(4000, 4000) << QRect() << QSize(1920, 1080);
        QTest::newRow("zero and negative request") << QSize(0, -5) << QRect(0, 0, 800, 600) << QSize(1, 1);
    }
    void windowSizeFit()
    {
        QFETCH(QSize, requested);
        QFETCH(QRect, area);
        QFETCH(QSize, expected);
        QCOMPARE(fitTutorialWindowSize(requested, area), expected);
    }

    void textAndNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("mnemonic and shortcut") << "&Record Window...\tCtrl+Shift+R" << "Record Window...";
        QTest::newRow("every ampersand") << " &Save && Close " << "Save  Close";
        QTest::newRow("tab first") << "\tHidden" << "";
        QTest::newRow("plain") << "Auto Layout" << "Auto Layout";
    }
    void textAndNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(plainActionText(text), plain);
    }

    void nameLookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("exact wins over an earlier containing name") << "Box" << 2;
        QTest::newRow("trimmed before comparing") << "  Box " << 2;
        QTest::newRow("contained, any case") << "CYL" << 1;
        QTest::newRow("exact is case-sensitive, then contains") << "box" << 0;
        QTest::newRow("blank") << "   " << -1;
        QTest::newRow("missing") << "Sphere" << -1;
    }
    void nameLookup()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        const QStringList names{"Big Box", "Cylinder 1", "Box", "Projector 1"};
        QCOMPARE(indexOfName(names, name), index);
    }

    void scenarioPaths()
    {
        TutorialCaptureRun run;
        run.scenarioFolder = QStringLiteral("/data/scenarios");
        run.outputFolder = QStringLiteral("/data/scenarios/shots");
        QCOMPARE(run.resolveScenarioPath(QStringLiteral("video/a.mp4")), QStringLiteral("/data/scenarios/video/a.mp4"));
        QCOMPARE(run.resolveScenarioPath(QStringLiteral("../b.json")), QStringLiteral("/data/b.json"));
        QCOMPARE(run.resolveScenarioPath(QStringLiteral("/tmp/x//c.tvp")), QStringLiteral("/tmp/x//c.tvp"));
        QCOMPARE(run.outputFilePath(QStringLiteral("menus/file.png")), QStringLiteral("/data/scenarios/shots/menus/file.png"));
        QCOMPARE(run.outputFilePath(QStringLiteral("/abs/one.png")), QStringLiteral("/abs/one.png"));
        // A leading ':' is part of the name, not one of Qt's resources.
        QCOMPARE(run.resolveScenarioPath(QStringLiteral(":takes/a.mp4")), QStringLiteral("/data/scenarios/:takes/a.mp4"));
        QCOMPARE(run.outputFilePath(QStringLiteral(":menu.png")), QStringLiteral("/data/scenarios/shots/:menu.png"));
    }

    // What the reader makes of a scenario it accepts: the output folder beside the scenario
    // file, the settle values and their defaults, the caption file trimmed, the steps as given.
    void scenarioReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<int>("settlePasses");
        QTest::addColumn<int>("settleMs");
        QTest::addColumn<QString>("captionTimelineFile");
        QTest::newRow("defaults") << QByteArray(R"({"outputDirectory":"out","steps":[{"action":"wait"}]})")
                                  << "/data/scenarios/out" << 14 << 40 << "";
        QTest::newRow("settings given")
            << QByteArray(R"({"outputDirectory":"out/","settlePasses":0,"settleMs":5,"captionTimelineFile":" t/c.json ",
                              "steps":[{"action":"wait"},"not a step"]})")
            << "/data/scenarios/out" << 0 << 5 << "t/c.json";
        QTest::newRow("settings of another type")
            << QByteArray(R"({"outputDirectory":"out","settlePasses":"3","settleMs":2.5,"captionTimelineFile":7,
                              "steps":[1]})")
            << "/data/scenarios/out" << 14 << 40 << "";
        QTest::newRow("folder above") << QByteArray(R"({"outputDirectory":"../shots","steps":[{}]})") << "/data/shots"
                                      << 14 << 40 << "";
        QTest::newRow("absolute folder") << QByteArray(R"({"outputDirectory":"/tmp/shots","steps":[{}]})")
                                         << "/tmp/shots" << 14 << 40 << "";
        QTest::newRow("folder named with a colon") << QByteArray(R"({"outputDirectory":":out","steps":[{}]})")
                                                   << "/data/scenarios/:out" << 14 << 40 << "";
    }
    void scenarioReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outputFolder);
        QFETCH(int, settlePasses);
        QFETCH(int, settleMs);
        QFETCH(QString, captionTimelineFile);
        TutorialScenario scenario;
        QString error;
        QVERIFY2(parseTutorialScenario(json, QStringLiteral("/data/scenarios"), &scenario, &error), qPrintable(error));
        QCOMPARE(scenario.folder, QStringLiteral("/data/scenarios"));
        QCOMPARE(scenario.outputFolder, outputFolder);
        QCOMPARE(scenario.settlePasses, settlePasses);
        QCOMPARE(scenario.settleMs, settleMs);
        QCOMPARE(scenario.captionTimelineFile, captionTimelineFile);
        QCOMPARE(scenario.steps, parseObject(json).value("steps").toArray());
    }

    void waitingProcessesEvents()
    {
        TutorialCaptureRun run;
        bool delivered = false;
        const auto post = [&delivered] {
            delivered = false;
            QMetaObject::invokeMethod(
                qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        };

        run.settlePasses = 0;
        post();
        run.settleUi();
        QVERIFY2(!delivered, "no passes: nothing is processed");

        run.settlePasses = 1;
        run.settleMs = 0;
        post();
        run.settleUi();
        QVERIFY2(delivered, "a pass of 0 ms is one event-processing call");

        // A timer that fires in the middle of a wait is delivered during it.
        bool fired = false;
        QTimer::singleShot(40, qApp, [&fired] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        run.waitWithEvents(120);
        QVERIFY(fired);
        QVERIFY(clock.elapsed() >= 120);

        run.settlePasses = 3;
        run.settleMs = 30;
        clock.restart();
        run.settleUi();
        QVERIFY(clock.elapsed() >= 90);
    }

    void captionEvents_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("holdWaited");
        QTest::addColumn<bool>("expectEvent");
        QTest::addColumn<int>("minimumLength"); // endMs - startMs at least
        QTest::addColumn<bool>("waits");        // closeCaption itself takes the hold
        QTest::newRow("hold not waited") << "Open the menu" << QByteArray(R"({"captionHoldMs":1500})") << false << true
                                         << 1500 << false;
        QTest::newRow("hold waited") << "Open the menu" << QByteArray(R"({"captionHoldMs":300})") << true << true << 300
                                     << true;
        QTest::newRow("negative hold") << "Open the menu" << QByteArray(R"({"captionHoldMs":-500})") << true << true << 0
                                       << false;
        QTest::newRow("hold as text") << "Open the menu" << QByteArray(R"({"captionHoldMs":"900"})") << false << true << 0
                                      << false;
        QTest::newRow("no caption") << "" << QByteArray(R"({"captionHoldMs":100})") << false << false << 0 << false;
    }
    void captionEvents()
    {
        QFETCH(QString, caption);
        QFETCH(QByteArray, step);
        QFETCH(bool, holdWaited);
        QFETCH(bool, expectEvent);
        QFETCH(int, minimumLength);
        QFETCH(bool, waits);
        TutorialCaptureRun run;
        run.settlePasses = 0;
        run.waitForCaptionHold = holdWaited;
        run.step = parseObject(step);
        run.caption = caption;

        // Not timed yet: nothing starts.
        run.markCaptionStart();
        QCOMPARE(run.captionStartMs, qint64(-1));

        run.captionsTimed = true;
        run.runClock.start();
        QTest::qWait(20);
        run.markCaptionStart();
        QCOMPARE(run.captionStartMs >= 0, !caption.isEmpty());
        const qint64 started = run.captionStartMs;
        run.markCaptionStart();
        QCOMPARE(run.captionStartMs, started); // the first start stays

        QElapsedTimer clock;
        clock.start();
        run.closeCaption();
        const qint64 took = clock.elapsed();
        QCOMPARE(run.captionEvents.size(), expectEvent ? 1 : 0);
        if (!expectEvent)
            return;
        const QJsonObject event = run.captionEvents.first().toObject();
        QCOMPARE(event.value("text").toString(), caption);
        QCOMPARE(event.value("startMs").toInteger(), started);
        QVERIFY(event.value("endMs").toInteger() - started >= minimumLength);
        if (waits)
            QVERIFY(took >= minimumLength);
        else
            QVERIFY2(took < 1000, "a hold that is not waited takes no time");

        // Closed once: a failure end closing the step again adds nothing.
        run.closeCaption();
        QCOMPARE(run.captionEvents.size(), 1);
    }

    void captionEventRules()
    {
        TutorialCaptureRun run;
        run.appendCaptionEvent(10, 20, QStringLiteral("  kept  "));
        run.appendCaptionEvent(10, 10, QStringLiteral("instant"));
        run.appendCaptionEvent(-1, 20, QStringLiteral("not started"));
        run.appendCaptionEvent(30, 20, QStringLiteral("ends before it starts"));
        run.appendCaptionEvent(10, 20, QStringLiteral("   "));
        QCOMPARE(run.captionEvents.size(), 2);
        QCOMPARE(run.captionEvents.at(0).toObject().value("text").toString(), QStringLiteral("kept"));
        QCOMPARE(run.captionEvents.at(1).toObject().value("endMs").toInteger(), qint64(10));
    }

    void captionTimelineFile()
    {
        TutorialCaptureRun run;
        run.scenarioFolder = dir.filePath(QStringLiteral("timeline"));

        // No file named: nothing is written, and that is no failure.
        QVERIFY(run.writeCaptionTimeline());
        QVERIFY(!QFileInfo::exists(run.scenarioFolder));

        run.captionTimelineFile = QStringLiteral("out/deeper/captions.json");
        QVERIFY(run.writeCaptionTimeline());
        const QString path = dir.filePath(QStringLiteral("timeline/out/deeper/captions.json"));
        QCOMPARE(QJsonDocument::fromJson(readFile(path)).object(), parseObject(R"({"events":[]})"));

        run.appendCaptionEvent(0, 1500, QStringLiteral("First"));
        run.appendCaptionEvent(200, 900, QStringLiteral("Second"));
        QVERIFY(run.writeCaptionTimeline());
        // Indented, members of an event in alphabetical order, events in appended order.
        const QByteArray expected = "{\n"
                                    "    \"events\": [\n"
                                    "        {\n"
                                    "            \"endMs\": 1500,\n"
                                    "            \"startMs\": 0,\n"
                                    "            \"text\": \"First\"\n"
                                    "        },\n"
                                    "        {\n"
                                    "            \"endMs\": 900,\n"
                                    "            \"startMs\": 200,\n"
                                    "            \"text\": \"Second\"\n"
                                    "        }\n"
                                    "    ]\n"
                                    "}\n";
        QCOMPARE(readFile(path), expected);
    }

    void captionTimelineFailures()
    {
        TutorialCaptureRun run;
        run.scenarioFolder = dir.filePath(QStringLiteral("blocked"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("blocked/plain-file")), "x"));

        run.captionTimelineFile = QStringLiteral("plain-file/inside/captions.json");
        const QString folder = dir.filePath(QStringLiteral("blocked/plain-file/inside"));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Could not create caption timeline directory: %1").arg(folder)));
        QVERIFY(!run.writeCaptionTimeline());

        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("blocked/a-folder"))));
        run.captionTimelineFile = QStringLiteral("a-folder");
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Could not write caption timeline: %1").arg(dir.filePath("blocked/a-folder"))));
        QVERIFY(!run.writeCaptionTimeline());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("blocked/a-folder"))).isDir());
    }

    void buttonLookup()
    {
        auto window = captureWindow();
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *hiddenMatch = new QPushButton(QStringLiteral("&Auto Layout"));
        auto *shownMatch = new QPushButton(QStringLiteral("Auto &Layout"));
        auto *other = new QPushButton(QStringLiteral("Other"));
        layout->addWidget(hiddenMatch);
        layout->addWidget(shownMatch);
        layout->addWidget(other);
        window->mainTabs->insertTab(0, page, QStringLiteral("Buttons"));
        window->mainTabs->setCurrentWidget(page);
        hiddenMatch->hide();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(shownMatch->isVisible());

        TutorialCaptureRun run;
        run.window = window.get();
        QCOMPARE(run.findVisibleButtonByText(shownMatch, QStringLiteral("Auto Layout")), shownMatch);
        QCOMPARE(run.findVisibleButtonByText(hiddenMatch, QStringLiteral("&Auto Layout\tX")), shownMatch);
        QCOMPARE(run.findVisibleButtonByText(nullptr, QStringLiteral("Auto Layout")), shownMatch);
        // No match anywhere: the preferred button when it is shown, else none.
        QCOMPARE(run.findVisibleButtonByText(other, QStringLiteral("Missing")), other);
        QCOMPARE(run.findVisibleButtonByText(hiddenMatch, QStringLiteral("Missing")), nullptr);
        QCOMPARE(run.findVisibleButtonByText(nullptr, QStringLiteral("auto layout")), nullptr);
        // Hidden with its page: another tab made current.
        auto *otherPage = new QWidget;
        window->mainTabs->insertTab(0, otherPage, QStringLiteral("Other"));
        window->mainTabs->setCurrentWidget(otherPage);
        QTRY_VERIFY(!shownMatch->isVisible());
        QCOMPARE(run.findVisibleButtonByText(shownMatch, QStringLiteral("Auto Layout")), nullptr);
    }

    void guideSettingsNeedAGuideTab()
    {
        auto window = captureWindow();
        TutorialCaptureRun run;
        run.window = window.get();
        run.settlePasses = 1;
        run.settleMs = 0;
        GuideSettings settings;
        settings.explain = QStringLiteral("Applied by a step");
        QVERIFY(!run.applyGuideSettingsToCurrentTab(settings));

        run.guideTab = window->addGuideTab(nullptr, true, true, true);
        QVERIFY(run.applyGuideSettingsToCurrentTab(settings));
        QCOMPARE(run.guideTab->settings().explain, settings.explain);
    }

    void windowAndGuideTab_data()
    {
        QTest::addColumn<QByteArray>("keys"); // top-level keys besides outputDirectory and steps
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("guideTabs");
        // The screen is 1600 x 1000 without a window manager: all of it is available.
        QTest::newRow("defaults") << QByteArray(R"({})") << QSize(1500, 820) << 1;
        QTest::newRow("wider than the screen") << QByteArray(R"({"window":{"width":3000,"height":800}})")
                                               << QSize(1600, 800) << 1;
        QTest::newRow("maximised") << QByteArray(R"({"window":{"maximized":true,"width":200}})") << QSize(1600, 1000)
                                   << 1;
        QTest::newRow("size keys of the wrong type") << QByteArray(R"({"window":{"width":"900","height":700.5}})")
                                                     << QSize(1500, 820) << 1;
        QTest::newRow("no guide tab made") << QByteArray(R"({"autoCreateGuideTab":false})") << QSize(1500, 820) << 0;
    }
    void windowAndGuideTab()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QSize, size);
        QFETCH(int, guideTabs);
        QJsonObject scenario = parseObject(keys);
        scenario.insert("outputDirectory", "out");
        scenario.insert("settlePasses", 1);
        scenario.insert("settleMs", 10);
        // Steps that fail at once: the result does not matter here, the preparation does.
        scenario.insert("steps", QJsonArray{QJsonObject{{"action", "noSuchAction"}}});
        const QString path = dir.filePath(QStringLiteral("window/scenario.json"));
        QVERIFY(writeFile(path, QJsonDocument(scenario).toJson()));
        auto window = captureWindow();
        QVERIFY(window->guideTabs().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "Unknown tutorial capture action at step 1: noSuchAction");
        QTest::ignoreMessage(QtWarningMsg, "Tutorial capture scenario failed at step 1 (noSuchAction).");
        QVERIFY(!window->captureTutorialScreenshotsFromScenario(path));
        QCOMPARE(window->size(), size);
        QCOMPARE(window->pos(), QPoint(0, 0));
        QVERIFY(!window->isMaximized());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("window/out"))).isDir());
        QCOMPARE(window->guideTabs().size(), guideTabs);
        if (guideTabs)
            QCOMPARE(window->mainTabs->currentWidget(), window->guideTabs().first());
    }

    // The recorder draws the tutorial pointer only when the scenario asks for it.
    void pointerReachesTheRecorderOnlyWhenDrawn_data()
    {
        QTest::addColumn<bool>("drawCursor");
        QTest::newRow("drawn") << true;
        QTest::newRow("not drawn") << false;
    }
    void pointerReachesTheRecorderOnlyWhenDrawn()
    {
        QFETCH(bool, drawCursor);
        const QString path = dir.filePath(QStringLiteral("pointer/scenario.json"));
        const QJsonObject scenario{{"outputDirectory", "out"},
                                   {"settlePasses", 1},
                                   {"settleMs", 10},
                                   {"drawCursor", drawCursor},
                                   {"steps", QJsonArray{QJsonObject{{"action", "startWindowCapture"}, {"file", "run.mp4"}},
                                                        QJsonObject{{"action", "wait"}, {"durationMs", 300}},
                                                        QJsonObject{{"action", "stopWindowCapture"}}}}};
        QVERIFY(writeFile(path, QJsonDocument(scenario).toJson()));
        auto window = captureWindow();
        bool overrideSeen = false;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            if (window->windowRecorder && window->windowRecorder->isRecording() && window->windowRecorder->cursorOverride)
                overrideSeen = true;
        });
        watch.start();
        QVERIFY(window->captureTutorialScreenshotsFromScenario(path));
        watch.stop();
        QCOMPARE(overrideSeen, drawCursor);
        QVERIFY(window->windowRecorder);
        QVERIFY(!window->windowRecorder->isRecording());
        QVERIFY2(!window->windowRecorder->cursorOverride, "the end of the run takes the pointer away");
        QVERIFY(videoprobe::probeVideo(dir.filePath(QStringLiteral("pointer/run.mp4"))).valid);
    }

    // A recording whose file cannot be finished fails the step that stops it.
    void unfinishedRecordingFailsTheStep()
    {
        auto window = captureWindow();
        TutorialCaptureRun run;
        run.window = window.get();
        run.scenarioFolder = dir.filePath(QStringLiteral("unfinished"));
        run.settlePasses = 1;
        run.settleMs = 10;
        const TutorialScenarioAction start = genericAction("startWindowCapture");
        const TutorialScenarioAction stop = genericAction("stopWindowCapture");
        QVERIFY(start && stop);
        QVERIFY(start(run, parseObject(R"({"file":"first.mp4"})")));
        QVERIFY(run.captionsTimed);
        run.waitWithEvents(200);
        const QString file = dir.filePath(QStringLiteral("unfinished/first.mp4"));
        {
            // The disk is full from here on.
            FileSizeLimit limit(QFileInfo(file).size());
            QVERIFY(limit.active());
            QTest::ignoreMessage(QtWarningMsg, "Failed to finalize capture video: File too large");
            QTest::ignoreMessage(QtWarningMsg,
                                 "Tutorial window capture failed: Failed to finalize capture video: File too large");
            QVERIFY(!stop(run, QJsonObject()));
        }
        QVERIFY(!window->windowRecorder->isRecording());
        // Stopping again, with nothing recording, succeeds.
        QVERIFY(stop(run, QJsonObject()));
    }

    void viewFromSelectedProjector_data()
    {
        QTest::addColumn<bool>("withView");
        QTest::addColumn<QList<int>>("selection"); // object 0 a box, 1 and 2 projectors; last is current
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("no 3D view") << false << QList<int>{} << false;
        QTest::newRow("nothing selected") << true << QList<int>{} << false;
        QTest::newRow("a box") << true << QList<int>{0} << false;
        QTest::newRow("a box and a projector") << true << QList<int>{0, 1} << false;
        QTest::newRow("one projector") << true << QList<int>{2} << true;
        QTest::newRow("two projectors") << true << QList<int>{1, 2} << true;
    }
    void viewFromSelectedProjector()
    {
        QFETCH(bool, withView);
        QFETCH(QList<int>, selection);
        QFETCH(bool, succeeds);
        auto window = captureWindow();
        SceneProbe *scene = nullptr;
        if (withView) {
            scene = threedview_test::addLiveView(*window).scene;
            scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
            scene->addProjector(QStringLiteral("Left"), 400, 200, D3D11SceneWidget::ProjectorSourceCode);
            scene->addProjector(QStringLiteral("Right"), 400, 200, D3D11SceneWidget::ProjectorSourceCode);
            scene->setSelection(std::vector<int>(selection.begin(), selection.end()),
                                selection.isEmpty() ? -1 : selection.last());
        }
        TutorialCaptureRun run;
        run.window = window.get();
        const TutorialScenarioAction action = genericAction("viewFromSelectedProjector");
        QVERIFY(action);
        QCOMPARE(action(run, QJsonObject()), succeeds);
        if (succeeds)
            QVERIFY2(scene->cameraViewCaption().contains(QStringLiteral("Right")), qPrintable(scene->cameraViewCaption()));
    }

    // The pointer's resting place: the current tab's viewport, else the tab page.
    void pointerTarget()
    {
        auto window = captureWindow();
        TutorialCaptureRun run;
        run.window = window.get();
        run.pointer = std::make_unique<TutorialPointer>(window.get());
        const auto centreOf = [&window, &run](QWidget *widget) {
            return run.pointer->clampToHost(widget->mapTo(window.get(), widget->rect().center()));
        };

        auto *plainPage = new QWidget;
        window->mainTabs->insertTab(0, plainPage, QStringLiteral("Plain"));
        window->mainTabs->setCurrentWidget(plainPage);
        QTRY_VERIFY(plainPage->isVisible());
        QCOMPARE(window->currentViewportWidget(), nullptr);
        QCOMPARE(run.pointerTargetPoint(), centreOf(plainPage));

        // A 3D view aims at its scene, even beside a larger marked viewport.
        const threedview_test::LiveView view = threedview_test::addLiveView(*window);
        auto *larger = new QWidget(view.page);
        larger->setProperty("tarvolentViewport", true);
        larger->setGeometry(0, 0, 1400, 800);
        window->mainTabs->setCurrentWidget(view.page);
        QTRY_VERIFY(view.scene->isVisible() && larger->isVisible());
        QVERIFY(qint64(larger->width()) * larger->height() > qint64(view.scene->width()) * view.scene->height());
        QCOMPARE(window->currentViewportWidget(), view.scene);
        QCOMPARE(run.pointerTargetPoint(), centreOf(view.scene));
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestTutorialRunner)
#include "tst_tutorialrunner.moc"
