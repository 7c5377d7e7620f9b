// An NDI runtime with only the synchronous send: every frame is sent synchronously from
// the first of the three frame buffers.
#include <QtTest>

#include "scene/live/NdiRuntime.h"
#include "tests/scene/fake_ndi_controls.h"
#include "tests/scene/live_video_probe.h"

using namespace live_test;

// The view renders one small projector output until three sends are recorded; the sender's own
// state is checked after each frame and the recorded sends at the end.
class TestNdiSynchronousSend : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        fake_ndi::prepare();
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void sendsEveryFrameFromBufferZero();
};

void TestNdiSynchronousSend::sendsEveryFrameFromBufferZero()
{
    fake_ndi::Controls fake = fake_ndi::controls();
    QVERIFY(fake.ok);
    fake.sources({QStringLiteral("Warm-up")}, {QString()});
    LiveVideoProbe view;
    render_test::show(view, QSize(64, 48));
    fake_ndi::waitForTasks();
    QVERIFY(ndiSenderAvailable());

    GuideObject p = projector(QStringLiteral("Sync"), -1);
    p.resolutionWidth = 16;
    p.resolutionHeight = 8;
    p.viewOutputMode = 2;
    view.append(p);
    const QByteArray name("TarvolentGuide Sync View");
    // Ten frames at most, so a sender that never sends fails the check below instead of looping
    // forever.
    for (int n = 0; n < 10 && fake.sentCount(name.constData()) < 3; ++n) {
        view.renderFrame();
        // A synchronous send is done with the pixels when it returns, so there is no buffer to
        // keep untouched and no need to take turns.
        QCOMPARE(view.viewSenders().front()->frameBufferIndex, 0);
        QVERIFY(!view.viewSenders().front()->asyncFramePending);
    }
    QVERIFY(fake.sentCount(name.constData()) >= 3);
    for (int i = 0; i < 3; ++i) {
        int header[5] = {};
        const void *pointer = nullptr;
        // Only the header is wanted, so no pixel buffer is passed.
        QVERIFY(fake.sentFrame(name.constData(), i, header, &pointer, nullptr, 0));
        QCOMPARE(header[0], 16);
        QCOMPARE(header[3], 0); // synchronous
    }
    // Nothing asynchronous to flush when the sender goes.
    const QByteArray sender = name;
    view.setViewOutputSuspended(true);
    // Contrast with asynchronous sending, where releasing the sender adds one flush.
    QCOMPARE(fake.flushes(sender.constData()), 0);
}

QTEST_MAIN(TestNdiSynchronousSend)
#include "tst_ndi_synchronous_send.moc"
