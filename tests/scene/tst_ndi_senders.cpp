// Projector and camera views published as NDI senders through a fake runtime of the
// test's own: nothing sent for the first three frames, then each send carries the frame
// rendered two sends earlier; sender names unique across Spout and NDI outputs; an
// oversized resolution clamped; no selection in a published frame; suspension, renames,
// mode switches, the calibration view and teardown.
#include <QtTest>

#include "scene/live/LiveTextureSources.h"
#include "scene/live/NdiRuntime.h"
#include "scene/live/ViewOutput.h"
#include "tests/scene/fake_ndi_controls.h"
#include "tests/scene/live_video_probe.h"

#include <memory>

using namespace live_test;

namespace {

// Fetched once in initTestCase and shared by every test. Nothing here resets it, so each test
// publishes under sender names of its own; otherwise sends counted in an earlier test would add to
// a later one.
fake_ndi::Controls fake;
// What a view shows where no object covers it. Rendered pixels are compared with it through
// nearColour, not for equality.
const QColor kBackground(40, 42, 46);

// A wall across the whole view of the projector in front of it.
GuideObject wall()
{
    GuideObject object = scene_test::plane(QStringLiteral("Wall"), 0.0f, 5.0f);
    object.textureVisible = false;
    object.meshColor = QColor(230, 230, 230);
    object.showDimensions = false;
    return object;
}

// The mode decides where the view goes: 2 publishes it through NDI, 1 through Spout, 0 nowhere.
// Kind 3 stands for a projector and the tests pass 4 for a camera. An empty outputName leaves the
// sender name to be built from the object's name. The small 32 by 20 resolution keeps each
// recorded image cheap to copy.
GuideObject outputProjector(const QString &name, int mode, const QString &outputName = QString(), int kind = 3)
{
    GuideObject object = scene_test::ofKind(kind, name);
    object.positionZ = 3.0f;
    object.resolutionWidth = 32;
    object.resolutionHeight = 20;
    object.lensShiftX = object.lensShiftY = 0.0f;
    object.viewOutputMode = mode;
    object.viewOutputName = outputName;
    object.showDimensions = false;
    return object;
}

// One recorded send. The default values, with width 0 and a null image, mean that no such send was
// found. The pointer is only compared with that of another send, to see whether both used the same
// buffer.
struct Sent {
    int width = 0, height = 0, stride = 0;
    bool async = false;
    quint32 fourCC = 0;
    const void *pointer = nullptr;
    QImage image;
};

// Index 0 is the oldest send under that name. The header comes back as width, height, stride,
// asynchronous flag and pixel format.
Sent sentFrame(const QString &sender, int index)
{
    int header[5] = {};
    const void *pointer = nullptr;
    Sent sent;
    const QByteArray name = sender.toUtf8();
    // The first call passes no buffer and only learns the size; the image can then be allocated
    // and the second call copies the pixels into it.
    if (!fake.sentFrame(name.constData(), index, header, &pointer, nullptr, 0))
        return sent;
    QImage image(header[0], header[1], QImage::Format_RGBA8888);
    fake.sentFrame(name.constData(), index, header, &pointer, image.bits(), int(image.sizeInBytes()));
    sent = {header[0], header[1], header[2], header[3] != 0, quint32(header[4]), pointer, image};
    return sent;
}

int sentCount(const QString &sender)
{
    return fake.sentCount(sender.toUtf8().constData());
}

bool nearColour(const QColor &a, const QColor &b)
{
    return render_test::closeTo(a, b, 6);
}

} // namespace

// Each test builds a small scene in a fresh view, renders frames, and asks the fake runtime which
// senders exist and what they were sent. Sends lag behind rendering and frames may be skipped, so
// most tests render in a bounded loop until the send they need has arrived.
class TestNdiSenders : public QObject {
    Q_OBJECT
public:
    // Qt Test calls this before it constructs the application object, so the fake runtime and the
    // graphics setup are in place before any Qt or NDI code runs.
    static void initMain()
    {
        fake_ndi::prepare();
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void eachSendCarriesTheFrameOfTwoSendsEarlier();
    void namesAreUniqueAcrossSpoutAndNdi();
    void oversizedResolutionIsClamped();
    void publishedFrameLeavesTheSelectionOut();
    void suspensionReleasesEverySender();
    void calibrationViewSenders();
    void teardownFlushesAndDestroys();

private:
    std::unique_ptr<LiveVideoProbe> view;
};

void TestNdiSenders::initTestCase()
{
    fake = fake_ndi::controls();
    // A failure here makes Qt Test skip all the tests, so none of them works with controls that
    // were not found.
    QVERIFY2(fake.ok, "the fake NDI runtime's controls");
    fake.sources({QStringLiteral("Warm-up")}, {QString()});
}

void TestNdiSenders::init()
{
    view = std::make_unique<LiveVideoProbe>();
    render_test::show(*view, QSize(64, 48));
    fake_ndi::waitForTasks();
}

void TestNdiSenders::cleanup()
{
    // The view goes first, so that the wait also covers work started by its teardown and nothing
    // runs on into the next test.
    view.reset();
    fake_ndi::waitForTasks();
}

void TestNdiSenders::eachSendCarriesTheFrameOfTwoSendsEarlier()
{
    const int wallIndex = view->append(wall());
    view->append(outputProjector(QStringLiteral("Main"), 2));
    const QString name = QStringLiteral("TarvolentGuide Main View");

    // Frame n has the wall in view when n is a multiple of 3, so offsets of 0, 1 and 2 differ.
    std::vector<bool> wallShown(1, false);
    // Frame number of each send. With no skipped frame it is 4, 5, 6, 7, 8, 9; a skip leaves a
    // gap, and the pairing of send and frame still holds.
    std::vector<int> sentAt;
    for (int n = 1; n <= 9; ++n) {
        view->object(wallIndex).positionX = n % 3 == 0 ? 0.0f : 100.0f;
        wallShown.push_back(n % 3 == 0);
        // Without the lower bound of 0, a negative count for a sender not yet known would make the
        // step up to 0 look like a send.
        const int before = std::max(0, sentCount(name));
        view->renderFrame();
        QCOMPARE(fake.senderList(), QStringList{name});
        if (sentCount(name) > before)
            sentAt.push_back(n);
        if (n <= 3)
            QCOMPARE(sentCount(name), 0);
    }
    // A busy GPU may skip a frame; most frames must come through.
    QVERIFY2(sentAt.size() >= 4, qPrintable(QStringLiteral("%1 frames sent").arg(sentAt.size())));
    for (int i = 0; i < int(sentAt.size()); ++i) {
        const Sent sent = sentFrame(name, i);
        QCOMPARE(sent.width, 32);
        QCOMPARE(sent.height, 20);
        // 32 pixels of 4 bytes each, with no padding at the end of the row.
        QCOMPARE(sent.stride, 128);
        QVERIFY(sent.async);
        QCOMPARE(sent.fourCC, quint32(ndi::FourCCRgba));
        const QColor centre = sent.image.pixelColor(16, 10);
        // The send at frame 5 must show frame 3, with the wall, and the send at frame 4 must show
        // frame 2, without it. Entry 0 of wallShown is a filler so that the index equals the frame
        // number.
        const bool shown = wallShown[size_t(sentAt[size_t(i)] - 2)];
        QVERIFY2(shown ? !nearColour(centre, kBackground) : nearColour(centre, kBackground),
                 qPrintable(QStringLiteral("send at frame %1").arg(sentAt[size_t(i)])));
    }
    // The three buffers take turns: a buffer handed over is written again two sends later.
    if (sentAt.size() >= 4)
        QVERIFY(sentFrame(name, 0).pointer != sentFrame(name, 1).pointer);
}

void TestNdiSenders::namesAreUniqueAcrossSpoutAndNdi()
{
    view->append(outputProjector(QStringLiteral("Left"), 2));
    view->append(outputProjector(QStringLiteral("Left"), 2));
    view->append(outputProjector(QStringLiteral("Front"), 1, QStringLiteral(" Stage ")));
    const int camera = view->append(outputProjector(QStringLiteral("Cam"), 2, QStringLiteral("Stage"), 4));
    // A view output named by a Spout sender here is named but never rendered.
    QTest::ignoreMessage(QtWarningMsg, "Spout is not available on this platform.");
    view->renderFrame();
    // The second "Left" gets the suffix 2. The Spout output's " Stage " is trimmed and takes the
    // name "Stage" although it is no NDI sender, so the camera asking for the same name becomes
    // "Stage 2".
    QCOMPARE(fake.senderList(), QStringList({QStringLiteral("TarvolentGuide Left View"),
                                             QStringLiteral("TarvolentGuide Left View 2"),
                                             QStringLiteral("Stage 2")}));
    QCOMPARE(viewOutputSenderName(outputProjector(QString(), 2, QString(), 4)),
             QStringLiteral("TarvolentGuide Camera View"));

    // A rename and a switch to Spout take effect in the same frame.
    view->object(1).name = QStringLiteral("Right");
    view->object(camera).viewOutputMode = 1;
    view->renderFrame();
    // With the names now different the suffix is gone, and the camera's sender has left the NDI
    // list.
    QCOMPARE(fake.senderList(), QStringList({QStringLiteral("TarvolentGuide Left View"),
                                             QStringLiteral("TarvolentGuide Right View")}));
}

void TestNdiSenders::oversizedResolutionIsClamped()
{
    GuideObject tall = outputProjector(QStringLiteral("Tall"), 2);
    tall.resolutionWidth = 0;
    tall.resolutionHeight = 20000;
    view->append(tall);
    const QString name = QStringLiteral("TarvolentGuide Tall View");
    // The loop ends at the first send; eight frames leave room for the three without a send and
    // for skipped ones.
    for (int n = 0; n < 8 && sentCount(name) < 1; ++n)
        view->renderFrame();
    // A width of 0 is raised to 1 and a height of 20000 is cut to 16384.
    QCOMPARE(view->outputSize(), QSize(1, 16384));
    const Sent sent = sentFrame(name, 0);
    QCOMPARE(sent.width, 1);
    QCOMPARE(sent.height, 16384);
}

void TestNdiSenders::publishedFrameLeavesTheSelectionOut()
{
    view->append(wall());
    view->append(outputProjector(QStringLiteral("Selected"), 2));
    const QString name = QStringLiteral("TarvolentGuide Selected View");
    for (int n = 0; n < 8 && sentCount(name) < 1; ++n)
        view->renderFrame();
    QVERIFY(sentCount(name) >= 1);
    // Nothing in the scene moves, so any later frame must match this one exactly.
    const QImage unselected = sentFrame(name, sentCount(name) - 1).image;

    view->selectAll();
    view->setGizmoHandle(1);
    const int sentBefore = sentCount(name);
    // Three more sends are needed because of the lag: the first two may still carry frames
    // rendered before the selection, and the third carries one rendered after it.
    for (int n = 0; n < 8 && sentCount(name) < sentBefore + 3; ++n)
        view->renderFrame();
    QVERIFY(sentCount(name) >= sentBefore + 3);
    QCOMPARE(sentFrame(name, sentCount(name) - 1).image, unselected);
    // The user's selection is back once the frame is done.
    QCOMPARE(view->storedSelection(), std::vector<int>({0, 1}));
    QCOMPARE(view->current(), 0);
    QCOMPARE(view->gizmoHandle(), 1);
}

void TestNdiSenders::suspensionReleasesEverySender()
{
    view->append(outputProjector(QStringLiteral("P"), 2));
    view->renderFrame();
    QCOMPARE(fake.senderList().size(), 1);
    view->setViewOutputSuspended(true);
    // The senders go within the call itself, with no frame rendered in between, and the next frame
    // must not bring them back.
    QVERIFY(fake.senderList().isEmpty());
    QVERIFY(view->viewSenders().empty());
    view->renderFrame();
    QVERIFY(fake.senderList().isEmpty());
    view->setViewOutputSuspended(false);
    view->renderFrame();
    QCOMPARE(fake.senderList(), QStringList{QStringLiteral("TarvolentGuide P View")});
    // Turning the output off releases the sender in the next frame.
    view->object(0).viewOutputMode = 0;
    view->renderFrame();
    QVERIFY(fake.senderList().isEmpty());
}

void TestNdiSenders::calibrationViewSenders()
{
    QImage picture(8, 4, QImage::Format_RGBA8888);
    picture.fill(QColor(0, 128, 255));
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    QVERIFY(view->createTextureFromImage(picture, texture, textureView));
    const QString calibration = QStringLiteral("TarvolentGuide Calibration Projector View");

    QVERIFY(!view->sendCalibrationView(texture, QSize(), 2, QString()));
    // A name of blanks counts as none, so the default calibration name is used. The sender is
    // already listed although these three calls send nothing and return false.
    for (int n = 0; n < 3; ++n)
        QVERIFY(!view->sendCalibrationView(texture, QSize(8, 4), 2, QStringLiteral("  ")));
    QCOMPARE(fake.senderList(), QStringList{calibration});
    for (int n = 0; n < 5 && sentCount(calibration) < 1; ++n)
        view->sendCalibrationView(texture, QSize(8, 4), 2, QString());
    QCOMPARE(sentFrame(calibration, 0).image.pixelColor(7, 3), QColor(0, 128, 255));

    // Mode 1 under the same name leaves no NDI sender; mode 0 releases everything.
    QVERIFY(!view->sendCalibrationView(texture, QSize(8, 4), 1, QString()));
    QVERIFY(fake.senderList().isEmpty());
    view->sendCalibrationView(texture, QSize(8, 4), 2, QStringLiteral("Mine"));
    QCOMPARE(fake.senderList(), QStringList{QStringLiteral("Mine")});
    QVERIFY(!view->sendCalibrationView(texture, QSize(8, 4), 0, QString()));
    QVERIFY(fake.senderList().isEmpty());

    const int projector = view->append(outputProjector(QStringLiteral("P"), 0));
    const int camera = view->append(outputProjector(QStringLiteral("C"), 0, QString(), 4));
    // The setter refuses a camera. For a projector it trims the name and returns true only when
    // something changed, so the same values a second time give false. The unknown mode 5 is stored
    // as 0 and clears the name.
    QVERIFY(!view->setProjectorCalibrationOutput(camera, 2, QStringLiteral("X")));
    QVERIFY(view->setProjectorCalibrationOutput(projector, 2, QStringLiteral(" X ")));
    QCOMPARE(view->object(projector).calibrationOutputName, QStringLiteral("X"));
    QVERIFY(!view->setProjectorCalibrationOutput(projector, 2, QStringLiteral("X")));
    QVERIFY(view->setProjectorCalibrationOutput(projector, 5, QStringLiteral("Y")));
    QCOMPARE(view->object(projector).calibrationOutputMode, 0);
    QVERIFY(view->object(projector).calibrationOutputName.isEmpty());
}

void TestNdiSenders::teardownFlushesAndDestroys()
{
    view->append(outputProjector(QStringLiteral("Last"), 2));
    const QString name = QStringLiteral("TarvolentGuide Last View");
    for (int n = 0; n < 8 && sentCount(name) < 1; ++n)
        view->renderFrame();
    QVERIFY(sentCount(name) >= 1);
    // Flushes may already have been counted, so only the difference made by the teardown is
    // judged.
    const int flushes = fake.flushes(name.toUtf8().constData());
    // Destroying the view must flush the asynchronous send still outstanding, exactly once, and
    // remove the sender. The reset in cleanup then finds an empty pointer and does nothing.
    view.reset();
    QVERIFY(fake.senderList().isEmpty());
    QCOMPARE(fake.flushes(name.toUtf8().constData()), flushes + 1);
}

QTEST_MAIN(TestNdiSenders)
#include "tst_ndi_senders.moc"
