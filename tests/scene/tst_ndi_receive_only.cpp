// An NDI runtime without the sending entry points: receivers work, view outputs publish
// nothing and "NDI sender support is unavailable:" is logged once with the reason.
#include <QtTest>

#include "scene/live/NdiRuntime.h"
#include "tests/scene/fake_ndi_controls.h"
#include "tests/scene/live_video_probe.h"

using namespace live_test;

// A single projector both receives the source "Feed" and asks for a view output, so one run covers
// the half of the runtime that works and the half that is absent. The fake clock is moved in steps
// until a frame arrives, then the received pixel and the empty sender list are checked.
class TestNdiReceiveOnly : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        fake_ndi::prepare();
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void receivesButDoesNotSend();
};

void TestNdiReceiveOnly::receivesButDoesNotSend()
{
    fake_ndi::Controls fake = fake_ndi::controls();
    QVERIFY(fake.ok);
    fake.sources({QStringLiteral("Warm-up")}, {QString()});
    LiveVideoProbe view;
    render_test::show(view, QSize(64, 48));
    fake_ndi::waitForTasks();
    QVERIFY(ndiReceiverAvailable());

    GuideObject p = projector(QStringLiteral("P"), -4);
    p.projectorNdiSource = QStringLiteral("Feed");
    p.viewOutputMode = 2;
    p.resolutionWidth = 32;
    p.resolutionHeight = 20;
    const int index = view.append(p);
    fake.queueColour("Feed", 2, 2, QColor(255, 128, 0));
    // Announced before any frame is rendered: Qt Test fails the test if an expected message has
    // not come by its end.
    QTest::ignoreMessage(QtWarningMsg,
                         "NDI sender support is unavailable: Required NDI sender entry points were not found.");
    const auto received = [&] { return !view.receivers().empty() && view.receivers().front()->frameReceived; };
    // At most ten steps of 250 ms; waiting for the tasks in each lets a connection made in the
    // background be seen by the next.
    for (int step = 0; step < 10 && !received(); ++step) {
        fake_ndi::advance(250);
        view.renderFrame();
        fake_ndi::waitForTasks();
    }
    QVERIFY(received());
    QVERIFY(view.object(index).textureView == view.receivers().front()->textureView);
    QVERIFY(view.receivers().front()->frameReceived);
    QCOMPARE(view.readTextureToImage(view.receivers().front()->texture).pixelColor(1, 1), QColor(255, 128, 0));
    QVERIFY(!ndiSenderAvailable());
    QVERIFY(fake.senderList().isEmpty());
    // A sender entry may exist for the projector, but the empty list above shows that it published
    // nothing.
    QVERIFY(view.viewSenders().size() <= 1);
}

QTEST_MAIN(TestNdiReceiveOnly)
#include "tst_ndi_receive_only.moc"
