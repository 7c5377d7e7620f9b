// NDI input through a fake runtime of the test's own: discovery and its cache, one
// receiver shared by every slot naming a source, the automatic source moving on when its
// source falls silent, frames turned into textures (the FourCC table), and a slot that
// keeps its last frame for 119 empty polls and shows "NO NDI" on the 120th.
#include <QtTest>

#include "scene/live/LiveTextureSources.h"
#include "scene/live/NdiReceivers.h"
#include "scene/live/NdiRuntime.h"
#include "tests/busy_pool.h"
#include "tests/scene/fake_ndi_controls.h"
#include "tests/scene/live_video_probe.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <memory>

using namespace live_test;
using NdiReceiverState = D3D11SceneWidget::NdiReceiverState;

namespace {

// Filled in initTestCase, once the runtime is there, and shared by all tests. Its counters run on
// from test to test, so most checks take a count first and compare the difference.
fake_ndi::Controls fake;

// The frame only borrows the bytes: the vector must outlive it and must not be resized meanwhile.
// An empty vector gives a null data pointer, which the "no data refused" row relies on.
ndi::VideoFrameV2 frameOf(std::vector<std::uint8_t> &bytes, int xres, int yres, std::uint32_t fourCC, int stride)
{
    ndi::VideoFrameV2 frame;
    frame.xres = xres;
    frame.yres = yres;
    frame.FourCC = fourCC;
    frame.line_stride_in_bytes = stride;
    frame.p_data = bytes.empty() ? nullptr : bytes.data();
    return frame;
}

// Reads one pixel in the byte order of the output format. The bytes 1, 2, 3, 4 are QColor(1, 2, 3,
// 4) as RGBA8 but QColor(3, 2, 1, 4) as BGRA8; for BGRX8 the fourth byte carries no alpha and 255
// stands in for it.
QColor pixelAt(const NdiConvertedFrame &out, int x, int y)
{
    const std::uint8_t *p = out.data + y * out.rowPitch + 4 * x;
    if (out.format == gpu::Format::RGBA8)
        return QColor(p[0], p[1], p[2], p[3]);
    return QColor(p[2], p[1], p[0], out.format == gpu::Format::BGRX8 ? 255 : p[3]);
}

} // namespace

// Each test gets a new view but shares the fake runtime and the process-wide source cache, so init
// ages the cache and empties the frame queues first. Time passes through fake_ndi::advance, which
// makes the limits testable to the millisecond: a test stops just short of a limit, checks that
// nothing happened, then steps over it. A refresh lets the view connect, poll and update its
// slots, and the fake's counters tell which calls reached the runtime.
class TestNdiReceivers : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        fake_ndi::prepare();
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void discoveryCachesNamesAndUrls();
    void concurrentDiscoveryQueriesOnce();
    void discoveryTaskStartsOncePerSecond();
    void oneReceiverServesEverySlotOfASource();
    void automaticSourceMovesOnWhenSilent();
    void convertsEveryFourCC_data();
    void convertsEveryFourCC();
    void negativeStrideFrameIsShownUpright();
    void lastFrameStaysFor119EmptyPolls();
    void errorFrameDropsTheReceiver();
    // Last: its connections stay in the fake's list.
    void networkWaitsLeaveTheGlobalPool();

private:
    // Made anew in init and destroyed in cleanup, so receivers do not pass from one test to the
    // next.
    std::unique_ptr<LiveVideoProbe> view;
};

void TestNdiReceivers::initTestCase()
{
    fake = fake_ndi::controls();
    QVERIFY2(fake.ok, "the fake NDI runtime's controls");
    QVERIFY(ndiReceiverAvailable());
    QVERIFY(ndiSenderAvailable());
}

void TestNdiReceivers::init()
{
    // The view starts a discovery when made: it finds a source at once and ends.
    fake.sources({QStringLiteral("Warm-up")}, {QString()});
    fake.clearQueues();
    // Makes names cached by the previous test too old, so that the new view's discovery really
    // asks and finds "Warm-up".
    fake_ndi::advance(60'000);
    view = std::make_unique<LiveVideoProbe>();
    render_test::show(*view, QSize(64, 48));
    // The discovery has to end while "Warm-up" is still listed; run against the empty list below,
    // it would go through its waits and disturb the counts.
    fake_ndi::waitForTasks();
    // Every test starts without sources and with a cache too old to be used.
    fake.sources({}, {});
    fake_ndi::advance(60'000);
}

void TestNdiReceivers::cleanup()
{
    // The view goes first, then the tasks are waited for, so that work still running cannot change
    // the counters under the next test.
    view.reset();
    fake_ndi::waitForTasks();
}

void TestNdiReceivers::discoveryCachesNamesAndUrls()
{
    // Names and URLs are trimmed, the blank name is dropped together with its URL, and the second
    // "Studio A" merges with the first: four reports give two names in the order first seen.
    fake.sources({QStringLiteral(" Studio A "), QStringLiteral("Studio B"), QStringLiteral("   "),
                  QStringLiteral("Studio A")},
                 {QStringLiteral("10.0.0.1:5960"), QString(), QStringLiteral("10.0.0.9:1"),
                  QStringLiteral(" 10.0.0.2:5961 ")});
    const int queries = fake.counter("find_sources");
    QCOMPARE(ndiSourceNames(), QStringList({QStringLiteral("Studio A"), QStringLiteral("Studio B")}));
    const NdiSourceCache cache = ndiSourceCacheSnapshot();
    // A later report of a name replaces its URL; a source without one has no entry.
    QCOMPARE(cache.urlByName.value(QStringLiteral("Studio A")), QStringLiteral("10.0.0.2:5961"));
    QVERIFY(!cache.urlByName.contains(QStringLiteral("Studio B")));
    QCOMPARE(cache.urlByName.size(), 1);
    QCOMPARE(fake.counter("find_sources"), queries + 1);

    // Within 1.5 s the cache answers; after it the runtime is asked again.
    fake.sources({QStringLiteral("Studio C")}, {QString()});
    // Exactly 1500 ms is still within the cache's age, so the two old names come back although the
    // runtime now lists only "Studio C"; one millisecond more and it is asked.
    fake_ndi::advance(1500);
    QCOMPARE(ndiSourceNames().size(), 2);
    QCOMPARE(fake.counter("find_sources"), queries + 1);
    fake_ndi::advance(1);
    QCOMPARE(ndiSourceNames(), QStringList{QStringLiteral("Studio C")});

    // Nothing found: three 50 ms waits, and the empty answer holds for 150 ms only.
    fake.sources({}, {});
    // Past the age of the "Studio C" answer, so the empty list is really met.
    fake_ndi::advance(2000);
    const int waits = fake.counter("find_wait");
    QVERIFY(ndiSourceNames().isEmpty());
    QCOMPARE(fake.counter("find_wait"), waits + 3);
    fake_ndi::advance(150);
    QVERIFY(ndiSourceNames().isEmpty());
    QCOMPARE(fake.counter("find_wait"), waits + 3);
    fake_ndi::advance(1);
    // Called for its effect alone: at 151 ms the empty answer has expired and three more waits are
    // made, six in all.
    ndiSourceNames();
    QCOMPARE(fake.counter("find_wait"), waits + 6);
    // The finder is made once for the process.
    QCOMPARE(fake.counter("find_create"), 1);
}

void TestNdiReceivers::concurrentDiscoveryQueriesOnce()
{
    fake.sources({QStringLiteral("Slow")}, {QString()});
    // The slow answer gives the second call time to arrive while the first is still asking. If it
    // comes later, it finds a fresh cache, as the fake clock stands still; either way the runtime
    // is asked once.
    fake.setSourcesDelay(150);
    const int queries = fake.counter("find_sources");
    QFuture<QStringList> first = QtConcurrent::run([] { return ndiSourceNames(); });
    QFuture<QStringList> second = QtConcurrent::run([] { return ndiSourceNames(); });
    QCOMPARE(first.result(), QStringList{QStringLiteral("Slow")});
    QCOMPARE(second.result(), QStringList{QStringLiteral("Slow")});
    // Reset only after both results are in, so that later tests do not inherit the delay.
    fake.setSourcesDelay(0);
    QCOMPARE(fake.counter("find_sources"), queries + 1);
}

void TestNdiReceivers::discoveryTaskStartsOncePerSecond()
{
    fake.sources({QStringLiteral("Found")}, {QString()});
    const int queries = fake.counter("find_sources");
    // The second call follows at once and must not lead to a second query.
    startNdiDiscoveryTask();
    startNdiDiscoveryTask();
    fake_ndi::waitForTasks();
    QCOMPARE(fake.counter("find_sources"), queries + 1);
    // A second later (and past the cache's age) a new task asks again.
    fake_ndi::advance(999);
    startNdiDiscoveryTask();
    fake_ndi::waitForTasks();
    QCOMPARE(fake.counter("find_sources"), queries + 1);
    // Now 1999 ms after the first task, beyond both the one-second limit between starts and the
    // 1.5 s age of the cache. At 999 ms neither had passed.
    fake_ndi::advance(1000);
    startNdiDiscoveryTask();
    fake_ndi::waitForTasks();
    QCOMPARE(fake.counter("find_sources"), queries + 2);
}

// The search, a connection and its end wait on the network: with every thread of Qt's global
// pool held (as a one-core machine has it, busy), they run to their end beside it.
void TestNdiReceivers::networkWaitsLeaveTheGlobalPool()
{
    fake.sources({QStringLiteral("Cam 1"), QStringLiteral("Cam 2")}, {QString(), QString()});
    // Fills the cache, so that both cameras are known before the wall asks for one.
    ndiSourceNames();
    GuideObject wall = scene_test::plane(QStringLiteral("Wall"));
    wall.textureSourceActive = true;
    wall.textureSource = -4;
    wall.textureNdiSource = QStringLiteral("Cam 1");
    const int w = view->append(wall);
    refresh(*view);
    QCOMPARE(view->receivers().size(), size_t(1));
    const int created = fake.counter("recv_create");
    const int destroyed = fake.counter("recv_destroy");
    const int queries = fake.counter("find_sources");
    // Lets the cache and the limit between discovery starts run out; otherwise the task started
    // below would have nothing to ask.
    fake_ndi::advance(2000);

    const HangWatch watch("NDI tasks beside a busy pool", 60);
    {
        // Lives to the end of the block, so the global pool stays occupied while the three pieces
        // of work run: the search, the end of "Cam 1" and the connection to "Cam 2".
        const OneBusyPoolThread busy(120000);
        startNdiDiscoveryTask();
        view->object(w).textureNdiSource = QStringLiteral("Cam 2");
        view->updateLiveTextures();
        // The bound turns tasks stuck behind the busy pool into a failed check instead of an
        // endless wait.
        QVERIFY(longTaskPool().waitForDone(10000));
        QCOMPARE(fake.counter("find_sources"), queries + 1);
        QCOMPARE(fake.counter("recv_destroy"), destroyed + 1);
        QCOMPARE(fake.counter("recv_create"), created + 1);
    }
}

// Two projectors and a textured plane name the same camera, one of them with spaces around the
// name. Sharing shows in the counts, one receiver and one recv_create for three slots, and in the
// texture view, which must be the same in all of them.
void TestNdiReceivers::oneReceiverServesEverySlotOfASource()
{
    fake.sources({QStringLiteral("Cam 1")}, {QStringLiteral("127.0.0.1:5961")});
    // The connection takes its URL from the cache filled here; without this the entry checked
    // below would lack the part after the bar.
    ndiSourceNames();
    GuideObject left = projector(QStringLiteral("Left"), -4);
    left.projectorNdiSource = QStringLiteral("Cam 1");
    GuideObject right = projector(QStringLiteral("Right"), -4);
    right.projectorNdiSource = QStringLiteral(" Cam 1 ");
    GuideObject wall = scene_test::plane(QStringLiteral("Wall"));
    wall.textureSourceActive = true;
    wall.textureSource = -4;
    wall.textureNdiSource = QStringLiteral("Cam 1");
    const int a = view->append(left), b = view->append(right), w = view->append(wall);
    const int created = fake.counter("recv_create");

    // First refresh: the connection is made on the pool and the slots show the card.
    refresh(*view);
    QCOMPARE(view->receivers().size(), size_t(1));
    QVERIFY(sameCard(view->object(a).image, ndiPlaceholderImage(1920, 1200)));
    QCOMPARE(fake.counter("recv_create"), created + 1);
    char name[64];
    int colorFormat = 0, bandwidth = 0;
    fake.receiverSettings(name, sizeof name, &colorFormat, &bandwidth);
    QCOMPARE(QByteArray(name), QByteArray("TarvolentGuide"));
    QCOMPARE(colorFormat, 2);
    QCOMPARE(bandwidth, 100);
    QCOMPARE(fake.connectionList().value(0), QStringLiteral("Cam 1|127.0.0.1:5961"));

    fake.queueColour("Cam 1", 4, 2, QColor(10, 200, 30));
    fake_ndi::advance(250);
    refresh(*view);
    // Valid only while this receiver exists, so the checks after the renaming ask receivers()
    // again.
    const NdiReceiverState &state = *view->receivers().front();
    QVERIFY(state.frameReceived);
    QCOMPARE(state.textureSize, QSize(4, 2));
    // A captured frame belongs to the runtime until it is given back; zero means that was done
    // once the texture was made.
    QCOMPARE(fake.counter("frames_unfreed"), 0);
    for (int index : {a, b, w}) {
        const GuideObject &o = view->object(index);
        // The image held the placeholder card; with a live texture it has to be empty.
        QVERIFY(o.image.isNull());
        QVERIFY(o.textureView == state.textureView);
    }
    QCOMPARE(view->readTextureToImage(state.texture).pixelColor(3, 1), QColor(10, 200, 30));
    QCOMPARE(fake.counter("recv_create"), created + 1);

    // Renaming the source of every slot drops the old receiver on the next refresh.
    const int destroyed = fake.counter("recv_destroy");
    for (int index : {a, b})
        view->object(index).projectorNdiSource = QStringLiteral("Cam 2");
    view->object(w).textureNdiSource = QStringLiteral("Cam 2");
    refresh(*view);
    QCOMPARE(view->receivers().size(), size_t(1));
    QCOMPARE(view->receivers().front()->sourceName, QStringLiteral("Cam 2"));
    QCOMPARE(fake.counter("recv_destroy"), destroyed + 1);
    QCOMPARE(fake.counter("recv_create"), created + 2);
}

// The projector names no source, so the view picks one itself. It starts with "A", moves to "B"
// when "A" sends nothing more, and from "B", the last in the list, comes round to "A" again.
void TestNdiReceivers::automaticSourceMovesOnWhenSilent()
{
    fake.sources({QStringLiteral("A"), QStringLiteral("B")}, {QString(), QString()});
    const int index = view->append(projector(QStringLiteral("Auto"), -4));
    // Gives an empty string both when there is no receiver yet and when the entry exists without a
    // connection, as happens between two sources.
    const auto connectedTo = [&]() {
        const NdiReceiverState *state = view->receivers().empty() ? nullptr : view->receivers().front().get();
        return state && state->receiver ? QString::fromUtf8(state->connectedName) : QString();
    };
    // Moves the clock in 250 ms steps and stops as soon as the source is connected; 80 steps give
    // it at most 20 s of fake time.
    const auto runUntilConnected = [&](const char *source) {
        for (int step = 0; step < 80 && connectedTo() != QLatin1String(source); ++step) {
            fake_ndi::advance(250);
            refresh(*view);
        }
        return connectedTo() == QLatin1String(source);
    };
    // The fake's list still holds the connections of earlier tests, so only what follows this
    // point is compared at the end.
    const int connections = fake.connectionList().size();

    QVERIFY(runUntilConnected("A"));
    fake.queueColour("A", 2, 2, Qt::red);
    fake_ndi::advance(250);
    refresh(*view);
    QVERIFY(view->receivers().front()->frameReceived);
    QVERIFY(view->object(index).textureView == view->receivers().front()->textureView);

    // A falls silent: not before five seconds has it been given up.
    for (int waited = 0; waited < 4750; waited += 250) {
        fake_ndi::advance(250);
        refresh(*view);
        QCOMPARE(connectedTo(), QStringLiteral("A"));
    }
    QVERIFY(runUntilConnected("B"));
    fake.queueColour("B", 2, 2, Qt::blue);
    fake_ndi::advance(250);
    refresh(*view);
    QVERIFY(view->receivers().front()->frameReceived);
    QVERIFY(runUntilConnected("A"));

    // Comparing the whole list also rules out a needless reconnection in between. Nothing follows
    // the bar because these sources were reported without a URL.
    const QStringList made = fake.connectionList().mid(connections);
    QCOMPARE(made, QStringList({QStringLiteral("A|"), QStringLiteral("B|"), QStringLiteral("A|")}));
}

// Most rows use the same eight bytes, so the expected colours show the channel order. Rows that
// are refused fill the format and colours with dummies, as the test returns before it looks at
// them.
void TestNdiReceivers::convertsEveryFourCC_data()
{
    QTest::addColumn<quint32>("fourCC");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stride");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("format");
    QTest::addColumn<QColor>("firstPixel");
    QTest::addColumn<QColor>("lastPixel");

    // The length is given so that the array holds exactly these eight bytes, two pixels of four.
    const QByteArray rgba("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const int rgba8 = int(gpu::Format::RGBA8), bgra8 = int(gpu::Format::BGRA8), bgrx8 = int(gpu::Format::BGRX8);
    // A stride of 0 stands for rows without padding, here 2 * 4 = 8 bytes.
    QTest::newRow("tight RGBA in place") << quint32(ndi::FourCCRgba) << 2 << 1 << 0 << rgba << true << true << rgba8
                                         << QColor(1, 2, 3, 4) << QColor(5, 6, 7, 8);
    QTest::newRow("tight BGRX in place") << quint32(ndi::FourCCBgrx) << 2 << 1 << 8 << rgba << true << true << bgrx8
                                         << QColor(3, 2, 1) << QColor(7, 6, 5);
    QTest::newRow("tight BGRA in place") << quint32(ndi::FourCCBgra) << 2 << 1 << 8 << rgba << true << true << bgra8
                                         << QColor(3, 2, 1, 4) << QColor(7, 6, 5, 8);
    // The fourth bytes, 4 and 8, are not alpha. The result is RGBA8, where they would count as
    // such, so they have to be replaced by 255 in a copy.
    QTest::newRow("RGBX copied, alpha 255") << quint32(ndi::FourCCRgbx) << 2 << 1 << 8 << rgba << true << false
                                            << rgba8 << QColor(1, 2, 3, 255) << QColor(5, 6, 7, 255);
    // Each row is one pixel and four bytes of padding. The second row starts at byte 8, where the
    // repeated first pixel lies; taking the rows as tight would read 5, 6, 7, 8 instead.
    QTest::newRow("padded RGBA copied") << quint32(ndi::FourCCRgba) << 1 << 2 << 4 + 4 << rgba + rgba.left(4)
                                        << true << false << rgba8 << QColor(1, 2, 3, 4) << QColor(1, 2, 3, 4);
    // The order is U, Y, V, Y. Both chroma bytes are the neutral 0x80, so only luma counts: 0x10
    // (16) becomes 0 and 0xeb (235) becomes 255, the video range stretched to the full one.
    QTest::newRow("UYVY black and white") << quint32(ndi::FourCCUyvy) << 2 << 1 << 0
                                          << QByteArray("\x80\x10\x80\xeb", 4) << true << false << rgba8
                                          << QColor(0, 0, 0) << QColor(255, 255, 255);
    // Width 3 in rows of exactly 6 bytes: the last pixel's V would be the next row's U (0).
    QTest::newRow("odd UYVY without V") << quint32(ndi::FourCCUyvy) << 3 << 2 << 6
                                        << QByteArray("\x80\x10\x80\x10\x80\xeb\x00\x10\x00\x10\x80\xeb", 12) << true
                                        << false << rgba8 << QColor(0, 0, 0) << QColor(255, 255, 255);
    // Two pixels of four bytes need 8 bytes a row, one more than the stride of 7.
    QTest::newRow("short stride refused") << quint32(ndi::FourCCRgba) << 2 << 1 << 7 << rgba << false << false << 0
                                          << QColor() << QColor();
    QTest::newRow("unknown FourCC refused") << quint32(0x32315659) << 2 << 1 << 0 << rgba << false << false << 0
                                            << QColor() << QColor();
    // The empty array reaches the converter as a null data pointer.
    QTest::newRow("no data refused") << quint32(ndi::FourCCRgba) << 2 << 1 << 0 << QByteArray() << false << false
                                     << 0 << QColor() << QColor();
    // Network sizes whose byte count would overflow an int are refused before any read.
    QTest::newRow("oversize width refused") << quint32(ndi::FourCCRgbx) << 16385 << 1 << 0 << rgba << false
                                            << false << 0 << QColor() << QColor();
    QTest::newRow("oversize height refused") << quint32(ndi::FourCCUyvy) << 2 << 40000 << 4 << rgba << false
                                             << false << 0 << QColor() << QColor();
}

void TestNdiReceivers::convertsEveryFourCC()
{
    QFETCH(quint32, fourCC);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, stride);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, converted);
    QFETCH(bool, inPlace);
    QFETCH(int, format);
    QFETCH(QColor, firstPixel);
    QFETCH(QColor, lastPixel);

    // A copy that stays in place for the whole test: the frame points into it, and its address is
    // compared below.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    const ndi::VideoFrameV2 frame = frameOf(data, width, height, fourCC, stride);
    // Has to live as long as out, whose data may point into it when the pixels were copied.
    QByteArray buffer;
    NdiConvertedFrame out;
    QCOMPARE(convertNdiVideoFrame(frame, buffer, out), converted);
    if (!converted)
        return;
    QCOMPARE(out.width, width);
    QCOMPARE(out.height, height);
    QCOMPARE(int(out.format), format);
    // The output is tight whatever the input's stride or bytes per pixel: the padded row of 8
    // bytes comes out as 4.
    QCOMPARE(out.rowPitch, 4 * width);
    // The same address means that the frame's own memory is used without a copy.
    QCOMPARE(out.data == data.data(), inPlace);
    QCOMPARE(pixelAt(out, 0, 0), firstPixel);
    // The far corner is right only if both the stride and the width were followed.
    QCOMPARE(pixelAt(out, width - 1, height - 1), lastPixel);
}

// Goes the whole way from a queued frame through the receiver to the texture, and reads the result
// back from there. Red belongs on top and blue below, the reverse of their order in memory.
void TestNdiReceivers::negativeStrideFrameIsShownUpright()
{
    // Rows stored bottom-up: the buffer starts with the bottom row (blue).
    std::vector<std::uint8_t> rows = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    fake.queueFrame("Flipped", 1, 2, 2, ndi::FourCCRgbx, -8, rows.data(), int(rows.size()));
    GuideObject wall = scene_test::plane(QStringLiteral("Wall"));
    wall.textureSourceActive = true;
    wall.textureSource = -4;
    wall.textureNdiSource = QStringLiteral("Flipped");
    const int w = view->append(wall);
    // Connecting and polling take several refreshes; the loop ends with the first frame or after
    // 20 steps, 5 s of fake time.
    for (int step = 0; step < 20 && !(view->receivers().size() == 1 && view->receivers().front()->frameReceived);
         ++step) {
        fake_ndi::advance(250);
        refresh(*view);
    }
    const QImage shown = view->readTextureToImage(view->object(w).texture);
    QCOMPARE(shown.size(), QSize(2, 2));
    QCOMPARE(shown.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(shown.pixelColor(1, 1), QColor(0, 0, 255));
}

// Uses a texture layer rather than a projector, so the last frame and the card are checked in that
// kind of slot as well. Each refresh that polls in vain adds one to missCount, and the slot
// changes only at 120.
void TestNdiReceivers::lastFrameStaysFor119EmptyPolls()
{
    GuideObject layered = scene_test::plane(QStringLiteral("Layered"));
    layered.textureLayers[1].active = true;
    layered.textureLayers[1].source = -4;
    layered.textureLayers[1].ndiSource = QStringLiteral("Quiet");
    const int index = view->append(layered);
    fake.queueColour("Quiet", 2, 2, Qt::green);
    for (int step = 0; step < 20 && !(view->receivers().size() == 1 && view->receivers().front()->frameReceived);
         ++step) {
        fake_ndi::advance(250);
        refresh(*view);
    }
    const NdiReceiverState &state = *view->receivers().front();
    QVERIFY(state.frameReceived);
    QVERIFY(state.isStreaming());
    QVERIFY(view->object(index).textureLayers[1].textureView == state.textureView);

    // Empty polls come 16 ms apart while frames were flowing, then every 250 ms.
    const int polls = fake.captures("Quiet");
    // No time has passed since the frame, yet this refresh polls: it is the first miss, and the 16
    // ms spacing starts from it.
    refresh(*view);
    QCOMPARE(fake.captures("Quiet"), polls + 1);
    fake_ndi::advance(15);
    refresh(*view);
    QCOMPARE(fake.captures("Quiet"), polls + 1);
    fake_ndi::advance(1);
    refresh(*view);
    QCOMPARE(fake.captures("Quiet"), polls + 2);
    // Misses 1 and 2 are made above, so 117 steps of 250 ms bring the count to 119.
    for (int miss = 3; miss <= 119; ++miss) {
        fake_ndi::advance(250);
        refresh(*view);
    }
    QCOMPARE(fake.captures("Quiet"), polls + 119);
    QCOMPARE(state.missCount, 119);
    // The receiver already counts as not streaming while the slot goes on showing its last
    // texture; the two have separate limits.
    QVERIFY(!state.isStreaming());
    const D3D11SceneWidget::TextureLayer &layer = view->object(index).textureLayers[1];
    QVERIFY(layer.image.isNull());
    QVERIFY(layer.textureView == state.textureView);

    fake_ndi::advance(250);
    refresh(*view);
    QCOMPARE(state.missCount, 120);
    const D3D11SceneWidget::TextureLayer &card = view->object(index).textureLayers[1];
    QVERIFY(sameCard(card.image, ndiPlaceholderImageForSource(1000, 1000, 0.5f, 0.5f, QImage())));
    // The card has a texture of its own, not the one that held the receiver's last frame.
    QVERIFY(card.textureView && card.textureView != state.textureView);
}

// The error waits in the queue behind one good frame, so the receiver first has a texture to lose.
// Its entry stays in the view's list while the connection, the frame and the texture view go, and
// the same entry connects again later.
void TestNdiReceivers::errorFrameDropsTheReceiver()
{
    GuideObject p = projector(QStringLiteral("P"), -4);
    p.projectorNdiSource = QStringLiteral("Flaky");
    view->append(p);
    fake.queueColour("Flaky", 2, 2, Qt::white);
    fake.queueFrame("Flaky", 4, 0, 0, 0, 0, nullptr, 0);
    // Stops right after the white frame, which leaves the error for the refresh below.
    for (int step = 0; step < 20 && !(view->receivers().size() == 1 && view->receivers().front()->frameReceived);
         ++step) {
        fake_ndi::advance(250);
        refresh(*view);
    }
    const NdiReceiverState &state = *view->receivers().front();
    QVERIFY(state.frameReceived);
    const int destroyed = fake.counter("recv_destroy"), created = fake.counter("recv_create");
    refresh(*view);
    QVERIFY(!state.receiver && !state.frameReceived && !state.textureView);
    QCOMPARE(fake.counter("recv_destroy"), destroyed + 1);
    // A new connection waits a second.
    fake_ndi::advance(999);
    refresh(*view);
    QCOMPARE(fake.counter("recv_create"), created);
    // Completes 1000 ms since the drop: the wait is over at exactly one second, not after it.
    fake_ndi::advance(1);
    refresh(*view);
    QCOMPARE(fake.counter("recv_create"), created + 1);
}

QTEST_MAIN(TestNdiReceivers)
#include "tst_ndi_receivers.moc"
