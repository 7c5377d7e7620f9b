// The calibration window's projector view published as an NDI sender through the live-video
// tests' fake runtime: the Output list, the sender names, frames on the 16 ms timer read
// back as pixels, renames and Off releasing the old sender, a stored Spout choice kept,
// projector changes and detaching from the scene.
#include <QtTest>

#include "calibration/ProjectorCalibrationWindow.h"
#include "scene/live/NdiRuntime.h"
#include "tests/calibration/calibration_scene.h"
#include "tests/scene/fake_ndi_controls.h"
#include "tests/scene/scene_widget_probe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <memory>

namespace {

// One copy of the fake runtime's controls, shared by the helpers and tests. initTestCase fills it
// before the first test runs, so no helper here may be called earlier.
fake_ndi::Controls fake;

// Frames the fake has recorded under this exact sender name. The tests compare the count before
// and after a step, so a name that differs by one blank counts as another sender.
int sentCount(const QString &sender)
{
    return fake.sentCount(sender.toUtf8().constData());
}

// Reads one recorded frame in two calls. The first passes no buffer and only fills the header,
// whose first two entries are the width and height; the second copies the pixels into an image of
// that size. A frame that does not exist gives a null image. RGBA8888 takes four bytes a pixel, so
// rows carry no padding: a 40 x 24 frame needs 3840 bytes.
QImage sentImage(const QString &sender, int index)
{
    int header[5] = {};
    const void *pointer = nullptr;
    const QByteArray name = sender.toUtf8();
    if (!fake.sentFrame(name.constData(), index, header, &pointer, nullptr, 0))
        return {};
    QImage image(header[0], header[1], QImage::Format_RGBA8888);
    fake.sentFrame(name.constData(), index, header, &pointer, image.bits(), int(image.sizeInBytes()));
    return image;
}

QStringList listTexts(const QComboBox &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.itemText(i);
    return texts;
}

// The calibration window for one projector, not shown: the scene's device and the point
// view render off screen.
struct OutputWindow {
    // Must stay the first member: members are initialised in declaration order, and the pointers
    // below are read out of the finished window. They are borrowed, so they die with it.
    ProjectorCalibrationWindow window;
    QComboBox *list;
    QLineEdit *name;
    QLabel *nameLabel;
    CalibrationPointView *pointView;

    OutputWindow(CalibrationScene *scene, int projector)
        : window(scene, {}, nullptr, projector), list(window.outputList), name(window.outputNameEdit),
          nameLabel(window.outputNameLabel), pointView(window.pointView)
    {
    }
    // The mode is the current item's data, not its row, so the tests do not depend on the order of
    // the list.
    int listMode() const { return list->currentData().toInt(); }
    // The window is never shown, so isVisible() would be false for every child. isVisibleTo() asks
    // whether the widget would appear if the window did, which is what hiding the field changes.
    bool nameShown() const { return name->isVisibleTo(&window) && nameLabel->isVisibleTo(&window); }
    QTimer *timer() const { return window.outputTimer; }
    // Replaces the field's text as typing does, and finishes the edit with Return.
    void finishName(const QString &text)
    {
        // Clearing is a step of its own because an empty text types no keys: without the
        // Backspace, finishName(QString()) would leave the old name in place. Return then makes
        // the line edit report the edit as finished.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, text);
        QTest::keyClick(name, Qt::Key_Return);
    }
};

const QColor kPicture(200, 30, 90);

QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Output modes as the projector stores them and as the list items carry them in their data; 0 is
// Off.
constexpr int kNdi = 2;
constexpr int kSpout = 1;

} // namespace

class CalibrationOutputTest : public QObject {
    Q_OBJECT
public:
    // Qt Test calls initMain before it constructs the application object, so both preparations are
    // in place by the time the application starts. initTestCase would be too late for that.
    static void initMain()
    {
        fake_ndi::prepare();
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void senderNames_data();
    void senderNames();
    void storedNdiPublishesFramesOnTheTimer();
    void renameReleasesTheOldSender();
    void outputChoiceStandsThroughUndoAndRedo();
    void offStoresModeZeroAndReleases();
    void projectorPaneChangesSendAFrameAtOnce();
    void storedSpoutShowsOffAndKeepsItsMode();
    void projectorChangeSwapsOrReleasesTheSender();
    void detachReleasesAndStops();

private:
    // Rebuilt for each test and each data row, so object indices and undo steps never carry over.
    // The windows are locals of the tests and are gone before cleanup drops the scene they point
    // to.
    std::unique_ptr<CalibrationScene> scene;
};

// Runs once. A failed check here keeps the tests from running, so they can rely on working
// controls and on NDI being available.
void CalibrationOutputTest::initTestCase()
{
    fake = fake_ndi::controls();
    QVERIFY2(fake.ok, "the fake NDI runtime's controls");
    QVERIFY(ndiSenderAvailable());
}

void CalibrationOutputTest::init()
{
    // Nothing is shown: the scene's device and the point view work off screen.
    scene = std::make_unique<CalibrationScene>();
    QVERIFY(scene->ensureInitialized());
}

// Runs after the test function has returned, when its window is already destroyed. A name still in
// the list therefore means a sender outlived its window, and the test that caused it fails rather
// than the next one.
void CalibrationOutputTest::cleanup()
{
    scene.reset();
    QVERIFY(fake.senderList().isEmpty());
}

void CalibrationOutputTest::senderNames_data()
{
    QTest::addColumn<QString>("projectorName");
    // Sets the projector's index, since the scene is new for each row: with two planes in front
    // the projector is object 2, and the name shows it as #3.
    QTest::addColumn<int>("padding"); // objects before the projector
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("withScene");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("automatic");
    QTest::newRow("display name and index + 1")
        << QStringLiteral(" Stage ") << 2 << QString() << true
        << QStringLiteral("TarvolentGuide Stage #3 Calibration View")
        << QStringLiteral("Auto: TarvolentGuide Stage #3 Calibration View");
    QTest::newRow("blanks are empty") << QStringLiteral("Stage") << 0 << QStringLiteral("   ") << true
                                      << QStringLiteral("TarvolentGuide Stage #1 Calibration View")
                                      << QStringLiteral("Auto: TarvolentGuide Stage #1 Calibration View");
    QTest::newRow("typed name, trimmed") << QStringLiteral("Stage") << 1 << QStringLiteral("  Wall Feed ") << true
                                         << QStringLiteral("Wall Feed")
                                         << QStringLiteral("Auto: TarvolentGuide Stage #2 Calibration View");
    // The two columns part here: the sender falls back to the word Projector and keeps the number,
    // while the tooltip falls back to the general name without one.
    QTest::newRow("blank display name") << QStringLiteral("  ") << 1 << QString() << true
                                        << QStringLiteral("TarvolentGuide Projector #2 Calibration View")
                                        << QStringLiteral("Auto: TarvolentGuide Calibration Projector View");
    QTest::newRow("no scene") << QStringLiteral("Stage") << 0 << QString() << false
                              << QStringLiteral("TarvolentGuide Calibration Projector View")
                              << QStringLiteral("Auto: TarvolentGuide Calibration Projector View");
}

void CalibrationOutputTest::senderNames()
{
    QFETCH(QString, projectorName);
    QFETCH(int, padding);
    QFETCH(QString, typed);
    QFETCH(bool, withScene);
    QFETCH(QString, sender);
    QFETCH(QString, automatic);
    for (int i = 0; i < padding; ++i)
        scene->addObject(scene_test::plane(QStringLiteral("Wall %1").arg(i), 0.0f, 5.0f));
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->object(projector).name = projectorName;
    scene->setProjectorCalibrationOutput(projector, kNdi, typed);

    OutputWindow w(withScene ? scene.get() : nullptr, withScene ? projector : -1);
    // Puts the untrimmed text back into the field, so the blanks of "  Wall Feed " reach
    // outputSenderName() itself. setText does not count as a finished edit, so it stores nothing.
    w.name->setText(typed);
    QCOMPARE(w.window.outputSenderName(), sender);
    QCOMPARE(w.name->placeholderText(), QStringLiteral("Auto"));
    const QString tip = QStringLiteral("Optional Spout/NDI output name.\n") + automatic;
    QCOMPARE(w.name->toolTip(), tip);
    QCOMPARE(w.nameLabel->toolTip(), tip);
    if (!withScene) {
        // Without a scene the list still fills, from the options alone.
        QCOMPARE(listTexts(*w.list), QStringList({QStringLiteral("Off"), QStringLiteral("NDI")}));
        QCOMPARE(w.listMode(), 0);
        return;
    }
    // Waits for a delivered frame, then checks the whole list: exactly one sender, under the
    // expected name and no other.
    QTRY_VERIFY(sentCount(sender) >= 1);
    QCOMPARE(fake.senderList(), QStringList{sender});
}

void CalibrationOutputTest::storedNdiPublishesFramesOnTheTimer()
{
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->setProjectorCalibrationOutput(projector, kNdi, QStringLiteral(" Alignment "));
    OutputWindow w(scene.get(), projector);
    w.pointView->setReferenceImage(solid(QSize(8, 8), kPicture));

    QCOMPARE(listTexts(*w.list), QStringList({QStringLiteral("Off"), QStringLiteral("NDI")}));
    QCOMPARE(w.listMode(), kNdi);
    QCOMPARE(w.name->text(), QStringLiteral("Alignment"));
    QVERIFY(w.nameShown() && w.name->isEnabled());
    QVERIFY(w.pointView->isOutputActive());
    QVERIFY(w.timer()->isActive());
    // 16 ms while publishing; the interval goes back to 33 ms once the output is off, as
    // offStoresModeZeroAndReleases checks.
    QCOMPARE(w.timer()->interval(), 16);
    QCOMPARE(w.timer()->timerType(), Qt::PreciseTimer);

    // Nobody touches anything: the timer alone publishes frames of the projector image size.
    const QString sender = QStringLiteral("Alignment");
    // Three frames rather than one, because a single frame could come from opening the window;
    // only a repeating timer brings the rest.
    QTRY_VERIFY_WITH_TIMEOUT(sentCount(sender) >= 3, 5000);
    QCOMPARE(fake.senderList(), QStringList{sender});
    QCOMPARE(w.window.activeOutputMode, kNdi);
    QCOMPARE(w.window.activeOutputName, sender);
    const QImage frame = sentImage(sender, sentCount(sender) - 1);
    QCOMPARE(frame.size(), QSize(40, 24));
    // Two opposite corners and the middle: the 8 x 8 reference image has to be stretched over the
    // whole 40 x 24 frame, with no border left.
    for (const QPoint &p : {QPoint(0, 0), QPoint(39, 23), QPoint(20, 12)})
        QCOMPARE(frame.pixelColor(p), kPicture);
    // Opening and listing wrote nothing back into the projector, nor into the options.
    QCOMPARE(scene->projectorCalibrationOutputName(projector), QStringLiteral("Alignment"));
    QCOMPARE(w.window.calibrationSettings().outputMode, 0);
    QVERIFY(w.window.calibrationSettings().outputName.isEmpty());
}

void CalibrationOutputTest::renameReleasesTheOldSender()
{
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->object(projector).name = QStringLiteral("Front");
    scene->setProjectorCalibrationOutput(projector, kNdi, QString());
    OutputWindow w(scene.get(), projector);
    const QString automatic = QStringLiteral("TarvolentGuide Front #1 Calibration View");
    // The sender exists from the first frame, before the read-back has delivered any.
    QTRY_VERIFY(fake.senderList() == QStringList{automatic});
    QCOMPARE(sentCount(automatic), 0);

    // The checks that follow do not wait, so the rename has to be complete when the key press
    // returns: sender swapped, projector and window settings updated, blanks trimmed.
    w.finishName(QStringLiteral("  Renamed  "));
    // The old sender goes within the same edit.
    QCOMPARE(fake.senderList(), QStringList{QStringLiteral("Renamed")});
    QCOMPARE(scene->projectorCalibrationOutputName(projector), QStringLiteral("Renamed"));
    QCOMPARE(scene->projectorCalibrationOutputMode(projector), kNdi);
    QCOMPARE(w.window.storedSettings.outputName, QStringLiteral("Renamed"));
    QTRY_VERIFY(sentCount(QStringLiteral("Renamed")) >= 1);

    // Back to the automatic name.
    w.finishName(QString());
    QCOMPARE(fake.senderList(), QStringList{automatic});
    // The automatic name is worked out for the sender only. The projector keeps an empty name,
    // which is what marks it as automatic.
    QVERIFY(scene->projectorCalibrationOutputName(projector).isEmpty());
}

// A renamed output is a step of the scene's undo: undo publishes under the name the projector
// held before, redo under the one typed; a choice made after an undo ends the redo.
void CalibrationOutputTest::outputChoiceStandsThroughUndoAndRedo()
{
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->setProjectorCalibrationOutput(projector, kNdi, QStringLiteral("Feed"));
    OutputWindow w(scene.get(), projector);
    // The callback holds a reference to the local window, while the scene lives on until cleanup.
    // It has to be cleared before this function ends.
    scene->setSceneChangedCallback([&w] { w.window.handleSceneChanged(); }); // as the main window does
    QTRY_VERIFY(fake.senderList() == QStringList{QStringLiteral("Feed")});
    // Counted relative to here, because the setup above may have left undo steps of its own.
    const int depth = scene->undoCount();
    w.finishName(QStringLiteral("Renamed"));
    QCOMPARE(scene->undoCount(), depth + 1);
    QCOMPARE(fake.senderList(), QStringList{QStringLiteral("Renamed")});

    QVERIFY(scene->undo());
    QCOMPARE(scene->projectorCalibrationOutputName(projector), QStringLiteral("Feed"));
    QCOMPARE(w.name->text(), QStringLiteral("Feed"));
    QCOMPARE(w.listMode(), kNdi);
    QCOMPARE(fake.senderList(), QStringList{QStringLiteral("Feed")});
    QVERIFY(scene->redo());
    QCOMPARE(w.name->text(), QStringLiteral("Renamed"));
    QCOMPARE(fake.senderList(), QStringList{QStringLiteral("Renamed")});

    // Leaves a redo step waiting, so that choosing Off next can show that a new choice discards
    // it.
    QVERIFY(scene->undo());
    w.list->setCurrentIndex(w.list->findData(0));
    QVERIFY(!scene->redo());
    QCOMPARE(scene->projectorCalibrationOutputMode(projector), 0);
    QCOMPARE(w.listMode(), 0);
    QVERIFY(fake.senderList().isEmpty());
    // Undoing Off brings back mode and name together, although Off had cleared the stored name.
    QVERIFY(scene->undo());
    QCOMPARE(w.listMode(), kNdi);
    QCOMPARE(w.name->text(), QStringLiteral("Feed"));
    QTRY_VERIFY(fake.senderList() == QStringList{QStringLiteral("Feed")});
    scene->setSceneChangedCallback({});
}

void CalibrationOutputTest::offStoresModeZeroAndReleases()
{
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->setProjectorCalibrationOutput(projector, kNdi, QStringLiteral("Feed"));
    OutputWindow w(scene.get(), projector);
    QTRY_VERIFY(fake.senderList() == QStringList{QStringLiteral("Feed")});

    // Changing the index in code emits the same change signal as a pick by the user, so the
    // window's handler runs before this call returns.
    w.list->setCurrentIndex(w.list->findData(0));
    QVERIFY(fake.senderList().isEmpty());
    QCOMPARE(w.window.activeOutputMode, 0);
    QVERIFY(w.window.activeOutputName.isEmpty());
    QVERIFY(!w.timer()->isActive());
    QCOMPARE(w.timer()->interval(), 33);
    QVERIFY(!w.name->isVisibleTo(&w.window) && !w.nameLabel->isVisibleTo(&w.window) && !w.name->isEnabled());
    QVERIFY(!w.pointView->isOutputActive());
    // Off forgets the name in the projector, whatever the field still holds.
    QCOMPARE(w.name->text(), QStringLiteral("Feed"));
    QCOMPARE(scene->projectorCalibrationOutputMode(projector), 0);
    QVERIFY(scene->projectorCalibrationOutputName(projector).isEmpty());
    // 80 ms is five periods of the 16 ms timer, long enough for a tick left running to publish
    // again.
    QTest::qWait(80);
    QVERIFY(fake.senderList().isEmpty());

    // Choosing NDI again publishes at once under the field's name and stores it.
    w.list->setCurrentIndex(w.list->findData(kNdi));
    QCOMPARE(fake.senderList(), QStringList{QStringLiteral("Feed")});
    QCOMPARE(scene->projectorCalibrationOutputMode(projector), kNdi);
    QCOMPARE(scene->projectorCalibrationOutputName(projector), QStringLiteral("Feed"));
}

void CalibrationOutputTest::projectorPaneChangesSendAFrameAtOnce()
{
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->setProjectorCalibrationOutput(projector, kNdi, QStringLiteral("Feed"));
    OutputWindow w(scene.get(), projector);
    // The timer is held, so every frame below comes from a change.
    w.timer()->stop();
    const QString sender = QStringLiteral("Feed");
    // The first calls may deliver nothing, since a sender exists before its first read-back
    // arrives. Calling a few times fills that delay, after which each send yields one recorded
    // frame and the counts below can be exact.
    for (int i = 0; i < 4; ++i)
        w.window.sendOutputFrame();
    const int before = sentCount(sender);
    QVERIFY(before >= 1);
    w.window.projectorVertexBox->toggle();
    QCOMPARE(sentCount(sender), before + 1);
    // One more than the current value, because a spin box reports nothing when set to the value it
    // already has.
    w.window.markerSizeBox->setValue(w.window.markerSizeBox->value() + 1);
    QCOMPARE(sentCount(sender), before + 2);
    // The wireframe pane is not what goes out.
    w.window.wireframeVertexBox->toggle();
    QCOMPARE(sentCount(sender), before + 2);
}

void CalibrationOutputTest::storedSpoutShowsOffAndKeepsItsMode()
{
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->setProjectorCalibrationOutput(projector, kSpout, QStringLiteral("Spout Feed"));
    OutputWindow w(scene.get(), projector);
    QCOMPARE(listTexts(*w.list), QStringList({QStringLiteral("Off"), QStringLiteral("NDI")}));
    // Spout has no entry in this list, so mode 1 is displayed as Off. That display must not be
    // written back, or merely opening the window would wipe the stored choice; the last two checks
    // guard this.
    QCOMPARE(w.listMode(), 0);
    QVERIFY(!w.name->isVisibleTo(&w.window));
    QVERIFY(!w.timer()->isActive());
    QTest::qWait(60);
    QVERIFY(fake.senderList().isEmpty());
    QCOMPARE(scene->projectorCalibrationOutputMode(projector), kSpout);
    QCOMPARE(scene->projectorCalibrationOutputName(projector), QStringLiteral("Spout Feed"));
}

void CalibrationOutputTest::projectorChangeSwapsOrReleasesTheSender()
{
    const int first = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    const int second = scene->addTestProjector(1, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    const int third = scene->addTestProjector(2, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->setProjectorCalibrationOutput(first, kNdi, QStringLiteral("First"));
    scene->setProjectorCalibrationOutput(second, kNdi, QStringLiteral("Second"));
    // Opens with no projector chosen, so the first sender comes from picking one in the list
    // rather than from the constructor.
    OutputWindow w(scene.get(), -1);
    QComboBox *projectors = w.window.projectorList;
    projectors->setCurrentIndex(projectors->findData(first));
    QCOMPARE(w.window.projectorIndex(), first);
    QTRY_VERIFY(fake.senderList() == QStringList{QStringLiteral("First")});

    // A projector that publishes too: the next frame swaps the senders.
    projectors->setCurrentIndex(projectors->findData(second));
    QCOMPARE(w.listMode(), kNdi);
    QCOMPARE(w.name->text(), QStringLiteral("Second"));
    // Waits because the swap happens with the next frame; the release for the third projector
    // below is checked without waiting.
    QTRY_VERIFY(fake.senderList() == QStringList{QStringLiteral("Second")});

    // One whose output is off: released at once.
    projectors->setCurrentIndex(projectors->findData(third));
    QVERIFY(fake.senderList().isEmpty());
    QCOMPARE(w.listMode(), 0);
    // Each projector keeps its own choice.
    QCOMPARE(scene->projectorCalibrationOutputName(first), QStringLiteral("First"));
    QCOMPARE(scene->projectorCalibrationOutputName(second), QStringLiteral("Second"));
    QCOMPARE(scene->projectorCalibrationOutputMode(third), 0);
}

void CalibrationOutputTest::detachReleasesAndStops()
{
    const int projector = scene->addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    scene->setProjectorCalibrationOutput(projector, kNdi, QStringLiteral("Feed"));
    // Held by pointer so the window can be destroyed inside the test, after the detach and while
    // the scene still exists.
    auto w = std::make_unique<OutputWindow>(scene.get(), projector);
    QTRY_VERIFY(fake.senderList() == QStringList{QStringLiteral("Feed")});

    w->window.detachScene();
    QVERIFY(fake.senderList().isEmpty());
    QVERIFY(!w->timer()->isActive());
    QVERIFY(!w->pointView->isOutputActive());
    // Detached, nothing reaches the scene any more: no frame, no stored choice.
    w->list->setCurrentIndex(w->list->findData(0));
    w->list->setCurrentIndex(w->list->findData(kNdi));
    w->window.sendOutputFrame();
    QTest::qWait(60);
    QVERIFY(fake.senderList().isEmpty());
    QCOMPARE(scene->projectorCalibrationOutputMode(projector), kNdi);
    QCOMPARE(scene->projectorCalibrationOutputName(projector), QStringLiteral("Feed"));
    w.reset();
    QVERIFY(fake.senderList().isEmpty());
}

// Builds the main function with a QApplication, which the widgets need. The moc include after it
// supplies the meta-object code for a Q_OBJECT class declared in a source file.
QTEST_MAIN(CalibrationOutputTest)
#include "tst_calibration_output.moc"
