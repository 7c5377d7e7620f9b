// Tutorial capture runs on the test's X server, on one main window of this process and through
// the built program (--tutorial-capture, with its exit code): refusals with their messages,
// checked against the scenario reader too; failure ends; screenshots and menus checked by
// pngcheck, recordings by ffprobe, and caption timelines read with jq.
#include <QtTest>

#include "app/MainWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "tests/message_log.h"
#include "tutorial/TutorialScenario.h"

#include "capture_window.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "video_probe.h"

namespace {

// The build passes the path in as a string literal, which QStringLiteral requires.
const QString kProgram = QStringLiteral(TG_APP_EXECUTABLE);

// exitCode starts at -1, a value that neither the success checks (0) nor the refusal checks (1)
// accept, so a run that never yields a real exit code fails its case either way.
struct RunResult {
    int exitCode = -1;
    QString errors;
};

// Where a refused scenario is refused: by the reader, or by the window as a step runs. A row
// marked AlsoThroughTheProgram is refused by the built program too, with exit code 1.
enum Refusal { WhileReading = 0, WhileRunning = 1, AlsoThroughTheProgram = 2 };

// Empty when the messages (%1 standing for folder) are in text in this order; else what is
// missing, and where.
QString missingMessages(const QStringList &messages, const QString &folder, const QString &text)
{
    // Order is enforced by searching for each message only beyond the start of the one before. Two
    // equal messages in the list therefore need two occurrences in the text.
    qsizetype from = 0;
    for (const QString &message : messages) {
        const qsizetype at = text.indexOf(message.arg(folder), from);
        if (at < 0)
            return message + QStringLiteral("\nnot found in:\n") + text;
        // The step is one character past the start of the match, not past its end, so the next
        // message may overlap this one but cannot match at the same place.
        from = at + 1;
    }
    // A null string counts as empty, which is what callers test with isEmpty() before using the
    // text as their failure message.
    return QString();
}

// The output of a tool, its exit code into code.
QByteArray tool(const QString &program, const QStringList &arguments, int *code)
{
    return videoprobe::runTool(program, arguments, code);
}

// A jq filter on the file: its compact output, trimmed.
QString jq(const QString &filter, const QString &file)
{
    // On failure the returned text holds the exit code, for example "jq failed (-1)". It equals no
    // expected value, so the comparison in the test fails and prints the reason.
    int code = -1;
    const QByteArray out = tool(QStringLiteral("jq"), {"-c", filter, file}, &code);
    return code == 0 ? QString::fromUtf8(out).trimmed() : QStringLiteral("jq failed (%1)").arg(code);
}

// The verdict is the exit code alone; -q only keeps pngcheck quiet about files that pass.
bool pngcheckPasses(const QString &file)
{
    int code = -1;
    tool(QStringLiteral("pngcheck"), {"-q", file}, &code);
    return code == 0;
}

// Builds one wait step and leaves out what is not asked for. wait(300, "Hold on", 900) gives
// durationMs 300, caption "Hold on" and captionHoldMs 900, while wait(500) gives the action and
// its duration alone.
QJsonObject wait(int ms, const QString &caption = QString(), int holdMs = 0)
{
    QJsonObject step{{"action", "wait"}, {"durationMs", ms}};
    // The test is for null, not empty: a caption of blanks still goes into the step, and the
    // timeline case relies on that to show that blank captions are dropped.
    if (!caption.isNull())
        step.insert("caption", caption);
    if (holdMs)
        step.insert("captionHoldMs", holdMs);
    return step;
}

} // namespace

// QtTest runs init() and cleanup() around every data row, not just every test function. Each row
// thus starts with a fresh homeDir, while the window, once made, serves all later rows until
// cleanupTestCase().
class TestTutorialCapture : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain() before it constructs the application object, so this is the
    // place for setup that must come earlier than that. It has to be static because no test object
    // exists yet.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard paths of this process away from the user's real settings
        // and data. It must be on before the first window is made, and it does not reach the
        // started program, which run() redirects through its environment.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideTutorialCaptureTest"));
    }
    // Destroys the shared window while the application object still exists, which widgets need.
    void cleanupTestCase() { window.reset(); }

    // Every case in a folder of its own, so no file of an earlier case can pass for its own.
    void init()
    {
        // The assignment deletes the previous QTemporaryDir and, with it, the previous case's
        // folder and files. A case's output therefore survives its cleanup() and goes only when
        // the next case begins.
        homeDir = std::make_unique<QTemporaryDir>();
        QVERIFY(homeDir->isValid());
    }
    void cleanup()
    {
        // The window is null until some case has called captureInThisProcess(), and cases that
        // only use the started program never create it.
        if (window)
            window->hide();
    }

    // Each row holds the scenario's bytes, the messages expected from it and where it is refused.
    // Rows are written as raw JSON so that they can hold malformed input that writeScenario()
    // could not produce.
    void refusedScenarios_data()
    {
        QTest::addColumn<QByteArray>("scenario"); // empty: no scenario file at all
        QTest::addColumn<QStringList>("messages"); // in this order; %1 is the test folder
        // The column is int because QFETCH needs the exact column type and or-ing two Refusal
        // values yields an int. The values act as flags: WhileReading | AlsoThroughTheProgram is
        // 2, WhileRunning | AlsoThroughTheProgram is 3.
        QTest::addColumn<int>("refusal");
        QTest::newRow("no file")
            << QByteArray() << QStringList{"Could not open tutorial capture scenario: missing.json"}
            << int(WhileReading | AlsoThroughTheProgram);
        // The expected text stops after the colon, so the row does not depend on the wording of
        // the detail that follows.
        QTest::newRow("root is an array") << QByteArray(R"([{"action":"wait"}])")
                                          << QStringList{"Invalid tutorial capture scenario JSON: "}
                                          << int(WhileReading);
        QTest::newRow("broken JSON") << QByteArray(R"({"outputDirectory": "x", )")
                                     << QStringList{"Invalid tutorial capture scenario JSON: "} << int(WhileReading);
        QTest::newRow("no output folder") << QByteArray(R"({"steps":[{"action":"wait"}]})")
                                          << QStringList{"Tutorial capture scenario is missing outputDirectory."}
                                          << int(WhileReading);
        QTest::newRow("output folder not a string")
            << QByteArray(R"({"outputDirectory":7,"steps":[{"action":"wait"}]})")
            << QStringList{"Tutorial capture scenario is missing outputDirectory."} << int(WhileReading);
        // scenario.json is a regular file by the time this runs, so no folder can be made beneath
        // it. The reader still accepts the scenario, since outputDirectory is a string; only the
        // run finds out.
        QTest::newRow("output folder under a file")
            << QByteArray(R"({"outputDirectory":"scenario.json/shots","steps":[{"action":"wait"}]})")
            << QStringList{"Could not create tutorial capture output directory: %1/scenario.json/shots"}
            << int(WhileRunning);
        QTest::newRow("no steps") << QByteArray(R"({"outputDirectory":"out"})")
                                  << QStringList{"Tutorial capture scenario has no steps."} << int(WhileRunning);
        QTest::newRow("empty steps") << QByteArray(R"({"outputDirectory":"out","steps":[]})")
                                     << QStringList{"Tutorial capture scenario has no steps."} << int(WhileRunning);
        QTest::newRow("steps not an array") << QByteArray(R"({"outputDirectory":"out","steps":{"action":"wait"}})")
                                            << QStringList{"Tutorial capture scenario has no steps."}
                                            << int(WhileRunning);
        // The valid first step shows that steps are counted from 1 and that the run gets as far as
        // the second. The parentheses in the last message are empty because a plain string has no
        // action to name.
        QTest::newRow("step not an object")
            << QByteArray(R"({"outputDirectory":"out","settlePasses":0,"steps":[{"action":"wait","durationMs":0},"wait"]})")
            << QStringList{"Tutorial capture step 2 is not an object.", "Tutorial capture scenario failed at step 2 ()."}
            << int(WhileRunning);
        // The name differs from the valid "screenshot" only in its capital letter. The flags make
        // 3, so the reader must accept the file, and both this process and the program must then
        // fail on it.
        QTest::newRow("action names are case-sensitive")
            << QByteArray(R"({"outputDirectory":"out","steps":[{"action":"Screenshot","file":"a.png"}]})")
            << QStringList{"Unknown tutorial capture action at step 1: Screenshot",
                           "Tutorial capture scenario failed at step 1 (Screenshot)."}
            << int(WhileRunning | AlsoThroughTheProgram);
        QTest::newRow("no action") << QByteArray(R"({"outputDirectory":"out","steps":[{"caption":"Hello"}]})")
                                   << QStringList{"Unknown tutorial capture action at step 1: ",
                                                  "Tutorial capture scenario failed at step 1 ()."}
                                   << int(WhileRunning);
        QTest::newRow("blank screenshot file")
            << QByteArray(R"({"outputDirectory":"out","steps":[{"action":"screenshot","file":"   "}]})")
            << QStringList{"Tutorial capture scenario failed at step 1 (screenshot)."} << int(WhileRunning);
        QTest::newRow("menu that does not exist")
            << QByteArray(R"({"outputDirectory":"out","steps":[{"action":"captureMenu","file":"m.png","menu":"Nope"}]})")
            << QStringList{"Tutorial capture scenario failed at step 1 (captureMenu)."} << int(WhileRunning);
        // Recording paths are resolved against the scenario's folder, so "out" here is the output
        // folder that the run itself has just made, and a video cannot be written over it.
        QTest::newRow("recording into a folder")
            << QByteArray(R"({"outputDirectory":"out","steps":[{"action":"startWindowCapture","file":"out"}]})")
            << QStringList{"Tutorial window capture failed: ", "Tutorial capture scenario failed at step 1 (startWindowCapture)."}
            << int(WhileRunning);
        // The message names the parent that could not be made, %1/scenario.json, and not the
        // timeline file inside it.
        QTest::newRow("caption timeline under a file")
            << QByteArray(R"({"outputDirectory":"out","captionTimelineFile":"scenario.json/t.json","steps":[{"action":"wait","durationMs":0}]})")
            << QStringList{"Could not create caption timeline directory: %1/scenario.json"} << int(WhileRunning);
        // The only step succeeds, so the run fails purely because its timeline cannot be written:
        // "out" already exists as a folder by then.
        QTest::newRow("caption timeline is a folder")
            << QByteArray(R"({"outputDirectory":"out","captionTimelineFile":"out","steps":[{"action":"wait","durationMs":0}]})")
            << QStringList{"Could not write caption timeline: %1/out"} << int(WhileRunning);
        QTest::newRow("save without a file")
            << QByteArray(R"({"outputDirectory":"out","steps":[{"action":"saveProject"}]})")
            << QStringList{"Tutorial capture scenario failed at step 1 (saveProject)."} << int(WhileRunning);
        QTest::newRow("projector view without a 3D view")
            << QByteArray(R"({"outputDirectory":"out","steps":[{"action":"viewFromSelectedProjector"}]})")
            << QStringList{"Tutorial capture scenario failed at step 1 (viewFromSelectedProjector)."}
            << int(WhileRunning);
    }
    // Takes one row through the reader, then the window, then for marked rows the program. All of
    // them must give the same messages in the same order.
    void refusedScenarios()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QStringList, messages);
        QFETCH(int, refusal);
        // In the test folder, as the program is started: "no file" names a relative path.
        const QString testFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(homeDir->path()));
        // QVERIFY and QCOMPARE return from the function when they fail, so the old folder is
        // restored by a guard and not by a last statement. Otherwise later cases would run inside
        // a folder that init() deletes.
        const auto backToTheTestFolder = qScopeGuard([&testFolder] { QDir::setCurrent(testFolder); });
        QString file = QStringLiteral("missing.json");
        // With empty bytes nothing is written and the name stays relative, because the expected
        // message quotes "missing.json" just as it was given. Other rows use an absolute path.
        if (!scenario.isEmpty()) {
            file = homeDir->filePath(QStringLiteral("scenario.json"));
            QVERIFY(writeBytes(file, scenario));
        }

        TutorialScenario read;
        QString error;
        const bool readable = readTutorialScenarioFile(file, &read, &error);
        // Bit 1 alone decides this: values 1 and 3 must be readable, 0 and 2 must not. A refusal
        // that moves from the run to the reader, or back, fails here even if its message stays the
        // same.
        QCOMPARE(readable, (refusal & WhileRunning) != 0);
        if (!readable) {
            const QString missing = missingMessages(messages, homeDir->path(), error);
            QVERIFY2(missing.isEmpty(), qPrintable(missing));
        }

        // The window runs every row, including those the reader has refused, since it must report
        // the reader's message itself and return failure.
        QList<RunResult> results{captureInThisProcess(file)};
        if (refusal & AlsoThroughTheProgram)
            results.append(run({"--tutorial-capture", file}));
        for (const RunResult &result : results) {
            // Exactly 1 is required, so a crash or a timeout, which run() reports as -1, does not
            // pass for a refusal.
            QCOMPARE(result.exitCode, 1);
            const QString missing = missingMessages(messages, homeDir->path(), result.errors);
            QVERIFY2(missing.isEmpty(), qPrintable(missing));
        }
        // The run makes its output folder, and shows its window, before it looks at the steps.
        if (messages.contains(QStringLiteral("Tutorial capture scenario has no steps.")))
            QVERIFY(QFileInfo(homeDir->filePath(QStringLiteral("out"))).isDir());
    }

    // A run that breaks while recording still ends the recording and writes its timeline,
    // unless a step is not an object: then the timeline of an earlier good run stays.
    void failureWhileRecording_data()
    {
        // The column is a QJsonValue so that a row can supply a bare string where a step object
        // belongs.
        QTest::addColumn<QJsonValue>("breakingStep");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("throughTheProgram"); // else in this process
        QTest::newRow("step not an object") << QJsonValue(QStringLiteral("wait"))
                                            << "Tutorial capture step 3 is not an object." << true;
        // This row and the next give the broken step a caption, to show that the caption of the
        // step that fails is still written to the timeline.
        QTest::newRow("unknown action") << QJsonValue(QJsonObject{{"action", "nope"}, {"caption", "Broken step"}})
                                        << "Unknown tutorial capture action at step 3: nope" << false;
        QTest::newRow("failing action") << QJsonValue(QJsonObject{{"action", "screenshot"}, {"caption", "Broken step"}})
                                        << "Tutorial capture scenario failed at step 3 (screenshot)." << false;
    }
    void failureWhileRecording()
    {
        QFETCH(QJsonValue, breakingStep);
        QFETCH(QString, message);
        QFETCH(bool, throughTheProgram);
        // The breaking step is the third, which is the number the messages quote. The last step
        // must not run, and its caption would show up in the timeline if it did.
        const QJsonArray steps{QJsonObject{{"action", "startWindowCapture"}, {"file", "video/run.mp4"}},
                               wait(0, "Recording"), breakingStep, wait(0, "Never reached")};
        writeScenario(steps, {{"captionTimelineFile", "captions.json"}});
        const QString scenario = homeDir->filePath("scenario.json");
        // A timeline is planted before the run, so the check at the end can tell a file left alone
        // from one that was rewritten or removed.
        const QByteArray earlier = R"({"events":[{"endMs":900,"startMs":100,"text":"Earlier run"}]})";
        QVERIFY(writeBytes(homeDir->filePath("captions.json"), earlier));
        const RunResult result = throughTheProgram ? run({"--tutorial-capture", scenario}) : captureInThisProcess(scenario);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(message), qPrintable(result.errors));

        // An ordinary MP4 cannot be read until its index is written at the close, so a valid
        // stream with frames shows that the failed run ended its recording properly.
        const videoprobe::VideoStream video = videoprobe::probeVideo(homeDir->filePath("video/run.mp4"));
        QVERIFY2(video.valid, "the recording was finalised");
        QCOMPARE(video.codec, QStringLiteral("h264"));
        QVERIFY(video.frames > 0);
        // For an object step the new timeline must replace the planted one and hold both captions
        // up to the failure. For the bare string the planted bytes must be unchanged.
        if (breakingStep.isObject())
            QCOMPARE(jq("[.events[].text]", homeDir->filePath("captions.json")),
                     QStringLiteral(R"(["Recording","Broken step"])"));
        else
            QCOMPARE(readBytes(homeDir->filePath("captions.json")), earlier);
    }

    void screenshotsMenusAndTimeline_data()
    {
        QTest::addColumn<bool>("holdWaited");
        QTest::newRow("holds not waited") << false;
        QTest::newRow("holds waited") << true;
    }
    // One long scenario run through the program. Screenshots and menus land under the output
    // folder "out", while the project, the video and the timeline are resolved against the
    // scenario's own folder.
    void screenshotsMenusAndTimeline()
    {
        QFETCH(bool, holdWaited);
        // Several values carry stray blanks on purpose: the project path and one caption must be
        // trimmed, and the caption made only of blanks must give no event.
        const QJsonArray steps{
            QJsonObject{{"action", "setUiScale"}, {"scale", 0.9}, {"showStatus", false}},
            QJsonObject{{"action", "saveProject"}, {"file", " project/tour.tvp "}},
            QJsonObject{{"action", "screenshot"}, {"file", "shots/window.png"}, {"caption", "Before recording"}},
            QJsonObject{{"action", "startWindowCapture"}, {"file", "video/tour.mp4"}, {"outputWidth", 640},
                        {"outputHeight", 360}},
            wait(300, "Hold on", 900),
            QJsonObject{{"action", "captureMenu"}, {"file", "menus/file menu.png"}, {"menu", "file"},
                        {"caption", "  The File menu  "}},
            wait(100, "   "),
            wait(100, "Same caption"),
            wait(100, "Same caption"),
            QJsonObject{{"action", "stopWindowCapture"}, {"caption", "Stopping"}},
            wait(100, "After the recording")};
        writeScenario(steps, {{"captionTimelineFile", "timeline/captions.json"}, {"waitForCaptionHold", holdWaited},
                              {"drawCursor", true}});
        QElapsedTimer clock;
        clock.start();
        const RunResult result = run({"--tutorial-capture", homeDir->filePath("scenario.json")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));

        QVERIFY(QFileInfo(homeDir->filePath("project/tour.tvp")).size() > 0);
        QVERIFY(pngcheckPasses(homeDir->filePath("out/shots/window.png")));
        // A screenshot has the full size of the window, whereas the recording below is scaled to
        // the outputWidth and outputHeight of its step.
        QCOMPARE(QImage(homeDir->filePath("out/shots/window.png")).size(), QSize(1500, 820));
        QVERIFY(pngcheckPasses(homeDir->filePath("out/menus/file menu.png")));
        const videoprobe::VideoStream video = videoprobe::probeVideo(homeDir->filePath("video/tour.mp4"));
        QVERIFY(video.valid);
        QCOMPARE(video.size, QSize(640, 360));

        const QString timeline = homeDir->filePath("timeline/captions.json");
        // "Before recording" is absent because its step precedes the recording. Equal captions on
        // neighbouring steps stay two events, and captions from the stopping step onwards are
        // still kept.
        QCOMPARE(jq("[.events[].text]", timeline),
                 QStringLiteral(R"(["Hold on","The File menu","Same caption","Same caption","Stopping","After the recording"])"));
        QCOMPARE(jq("[.events[] | .endMs >= .startMs and .startMs >= 0] | all", timeline), QStringLiteral("true"));
        // Steps in order: each caption starts after the one before it started.
        QCOMPARE(jq("[.events | range(1; length) as $i | .[$i].startMs >= .[$i - 1].startMs] | all", timeline),
                 QStringLiteral("true"));
        // The first event lasts at least its step plus its hold, 300 + 900 = 1200 ms, whether or
        // not the run waits for the hold.
        QCOMPARE(jq(".events[0] | .endMs - .startMs >= 1200", timeline), QStringLiteral("true"));
        // A waited hold delays the next step; one that is not waited reaches into it.
        QCOMPARE(jq(".events[1].startMs >= .events[0].endMs", timeline), holdWaited ? "true" : "false");
    }

    // The caption timeline and the video keep one clock: each step that changes the
    // picture has its caption start on the frame where the change shows (within a frame),
    // and the picture holds still while the next caption runs.
    void captionsStartOnTheFramesOfTheirSteps()
    {
        // Each round adds a colour change and then a still wait, both captioned. Event 2k is
        // therefore "Colours k" and event 2k + 1 is "Hold k", and the checks below index by that.
        // The uncaptioned wait before the first round gives a still start without adding an event.
        const int steps = 4;
        QJsonArray script{QJsonObject{{"action", "setGuide"}, {"pattern", 0}},
                          QJsonObject{{"action", "startWindowCapture"}, {"file", "video/steps.mp4"},
                                      {"outputWidth", 320}, {"outputHeight", 180}},
                          wait(500)};
        for (int k = 0; k < steps; ++k) {
            script.append(QJsonObject{{"action", "setGuide"}, {"randomizeColors", true},
                                      {"caption", QStringLiteral("Colours %1").arg(k)}});
            script.append(wait(500, QStringLiteral("Hold %1").arg(k)));
        }
        script.append(QJsonObject{{"action", "stopWindowCapture"}});
        writeScenario(script, {{"captionTimelineFile", "captions.json"}});
        const RunResult result = run({"--tutorial-capture", homeDir->filePath("scenario.json")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));

        QFile timeline(homeDir->filePath("captions.json"));
        QVERIFY(timeline.open(QIODevice::ReadOnly));
        const QJsonArray events = QJsonDocument::fromJson(timeline.readAll()).object().value("events").toArray();
        // Must hold before any indexing: four rounds give 8 events, and a missing one would shift
        // each later pair.
        QCOMPARE(events.size(), 2 * steps);
        // Turns an event's start into a position in frames at 30 per second. The result keeps its
        // fraction: 500 ms is frame 15.0 and 520 ms is 15.6.
        const auto frameOf = [&](int event) { return events.at(event).toObject().value("startMs").toDouble() * 30.0 / 1000.0; };

        // Frame-to-frame change of the whole picture, in grey levels.
        int code = -1;
        const QString video = homeDir->filePath("video/steps.mp4");
        // Decodes the video to bare grey pixels on standard output, one byte each with no headers,
        // so frame f begins at byte f * 320 * 180.
        const QByteArray grey = tool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt",
                                                              "gray", "-"}, &code);
        QCOMPARE(code, 0);
        const qsizetype frameBytes = 320 * 180;
        // Integer division ignores an incomplete frame at the end. The check that follows asks for
        // 14 frames after the last hold began, one fewer than the 15 that half a second holds.
        const int frames = int(grey.size() / frameBytes);
        // The video runs on to the stop, half a second after the last hold's caption began.
        QVERIFY2(frames >= int(frameOf(2 * steps - 1)) + 14,
                 qPrintable(QStringLiteral("%1 frames, last hold on frame %2").arg(frames).arg(frameOf(2 * steps - 1))));
        // Entry f is the mean difference between frames f - 1 and f. Frame 0 has no predecessor,
        // so a zero stands in for it and keeps the indexes aligned.
        QList<double> change{0.0};
        double largest = 0.0;
        for (int f = 1; f < frames; ++f) {
            const uchar *a = reinterpret_cast<const uchar *>(grey.constData()) + (f - 1) * frameBytes;
            const uchar *b = a + frameBytes;
            qint64 sum = 0;
            for (qsizetype i = 0; i < frameBytes; ++i)
                sum += std::abs(int(a[i]) - int(b[i]));
            change << double(sum) / frameBytes;
            largest = std::max(largest, change.last());
        }
        // Without this floor a video that never changes would set the threshold below from mere
        // coding noise, and noise would then count as a colour change.
        QVERIFY2(largest > 1.0, qPrintable(QString::number(largest)));
        // A frame counts as changed above a third of the largest change: with a largest of 12 grey
        // levels, above 4. The range test matters because the loops below may ask for frames
        // before the start or past the end.
        const auto changed = [&](int f) { return f > 0 && f < frames && change.at(f) > largest / 3.0; };
        // Lists all changed frames, so that a failure message shows where the changes really fell.
        QString trace;
        for (int f = 0; f < frames; ++f)
            trace += changed(f) ? QStringLiteral(" %1").arg(f) : QString();
        for (int k = 0; k < steps; ++k) {
            const double start = frameOf(2 * k);
            const double hold = frameOf(2 * k + 1);
            // The last hold has no following event, so it runs to the end of the video.
            const double next = k + 1 < steps ? frameOf(2 * k + 2) : frames;
            bool found = false;
            // Allows one frame of slack on both sides. With a start at 15.4 and a hold at 17.2,
            // frames 14 to 19 are searched for a change.
            for (int f = int(std::floor(start)) - 1; f <= int(std::ceil(hold)) + 1; ++f)
                found = found || changed(f);
            QVERIFY2(found, qPrintable(QStringLiteral("step %1 starts on frame %2, hold on %3; changes on%4")
                                           .arg(k).arg(start).arg(hold).arg(trace)));
            // The still stretch begins just after the frames searched above. With a hold at 17.2
            // and the next start at 32.6 it covers frames 20 to 30, and the next round's search
            // takes over at 31.
            for (int f = int(std::ceil(hold)) + 2; f < int(std::floor(next)) - 1; ++f)
                QVERIFY2(!changed(f), qPrintable(QStringLiteral("frame %1 changes while hold %2 runs (frames %3 to %4); "
                                                                "changes on%5")
                                                     .arg(f).arg(k).arg(hold).arg(next).arg(trace)));
        }
    }

    // Neither recording is stopped by a step: the second start has to end the first, and the end
    // of the run has to end the second. Both files must be complete videos.
    void secondRecordingFinalisesTheFirst()
    {
        const QJsonArray steps{QJsonObject{{"action", "startWindowCapture"}, {"file", "first.mp4"}},
                               wait(0, "First recording"),
                               QJsonObject{{"action", "startWindowCapture"}, {"file", "second.mp4"},
                                           {"caption", "Second start"}},
                               wait(0, "Second recording")};
        writeScenario(steps, {{"captionTimelineFile", "captions.json"}});
        const RunResult result = captureInThisProcess(homeDir->filePath("scenario.json"));
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        for (const char *name : {"first.mp4", "second.mp4"}) {
            const videoprobe::VideoStream video = videoprobe::probeVideo(homeDir->filePath(name));
            QVERIFY2(video.valid && video.frames > 0, name);
            QCOMPARE(video.codec, QStringLiteral("h264"));
        }
        // The timeline belongs to the latest recording alone. The first recording's caption is
        // gone, and so is the one on the step that started the second.
        QCOMPARE(jq("[.events[].text]", homeDir->filePath("captions.json")), QStringLiteral(R"(["Second recording"])"));
    }

private:
    // Replaces an existing file, and treats a short write as failure. The parent folder must
    // already exist.
    bool writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // A file that cannot be opened reads as empty, which differs from the planted timeline and so
    // fails that comparison.
    QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeScenario(const QJsonArray &steps, const QJsonObject &extra)
    {
        QJsonObject scenario{{"outputDirectory", "out"}, {"settlePasses", 2}, {"settleMs", 20}, {"steps", steps}};
        // insert() replaces a key that is already there, so a case can override the defaults above
        // as well as add to them.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            scenario.insert(it.key(), it.value());
        QVERIFY(writeBytes(homeDir->filePath("scenario.json"), QJsonDocument(scenario).toJson()));
    }

    // The scenario run by one main window of this process, which every case shares, as the
    // program runs it: exit code 1 for a failed run, its messages as the errors.
    RunResult captureInThisProcess(const QString &scenario)
    {
        // Made on first use and kept, so state a scenario leaves in the window is still there for
        // the next in-process case.
        if (!window)
            window = captureWindow();
        RunResult result;
        {
            // The log lives only in this block, so its text must be copied into the result before
            // the brace closes.
            const MessageLog log;
            result.exitCode = window->captureTutorialScreenshotsFromScenario(scenario) ? 0 : 1;
            result.errors = log.text();
        }
        // Off the screen before the program shows its window there.
        window->hide();
        return result;
    }

    // Runs the built program to its end, with homeDir as both its working folder and its home.
    // Relative arguments such as "missing.json" then mean the same as in this process.
    RunResult run(const QStringList &arguments)
    {
        // Starting from the inherited environment keeps what the program needs to reach the same X
        // server; only the entries below are replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), homeDir->path());
        // The XDG variables take precedence over HOME, so values inherited from the user's session
        // would lead out of the case's folder if only HOME were set.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homeDir->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), homeDir->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), homeDir->filePath(QStringLiteral("cache")));
        // The startup report goes to a closed port of this machine.
        environment.insert(QStringLiteral("TARVOLENTGUIDE_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(homeDir->path());
        process.start(kProgram, arguments);
        RunResult result;
        // Also false when the program could not be started. In both cases the result goes back
        // with exit code -1 and no error text, and the second wait lets the killed process end
        // before QProcess is destroyed.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // After a crash exitCode() has no meaning, so a crash is mapped to -1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    std::unique_ptr<QTemporaryDir> homeDir;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestTutorialCapture)
#include "tst_tutorialcapture.moc"
