// TUIO touches over the loopback: datagrams written by the test (and by oscsend from
// liblo-tools) read into a view's touches, malformed and foreign parts without effect, the
// per-port limits, one socket per port shared by every view, the settings that open and close
// the sockets, and the circles with their digits drawn at the touches' texture coordinates.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include "scene/core/SceneMath.h"
#include "scene/live/TuioReceiver.h"

#include <QColor>
#include <QDir>
#include <QHostAddress>
#include <QLockFile>
#include <QMap>
#include <QPointF>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>

#include <cmath>
#include <cstring>
#include <limits>

using GuideObject = D3D11SceneWidget::GuideObject;
using Touches = QMap<int, QPointF>;

namespace {

// --- OSC writing ---

void appendWord(QByteArray &out, quint32 word)
{
    // The high byte goes first, since OSC words are big-endian whatever the byte order of the
    // machine: the value 1 becomes 00 00 00 01.
    const char bytes[4] = {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
    out.append(bytes, 4);
}

void appendString(QByteArray &out, const QByteArray &text)
{
    out.append(text);
    // One to four NULs follow, so the text is terminated even when its length is already a
    // multiple of four. "set" grows from 3 to 4 bytes, "/tuio/2Dcur" from 11 to 12, but ",sifffff"
    // from 8 to 12.
    out.append(4 - text.size() % 4, '\0');
}

quint32 floatBits(float value)
{
    quint32 bits;
    // Copying the bytes keeps the exact float pattern; a cast to quint32 would convert the value
    // instead, turning 0.5 into 0. With the copy, 0.5 gives 0x3F000000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One OSC message: words are int32 ('i') or float ('f') arguments after the command string.
struct Arg {
    char tag;
    // The argument in its wire form, kept as a raw word so that ints and floats can share one
    // list; the tag alone tells the reader how to take it.
    quint32 bits;
};
Arg i32(qint32 v) { return {'i', quint32(v)}; }
Arg f32(float v) { return {'f', floatBits(v)}; }

// Writes address, type tags, command and argument words in that order, each string padded by
// appendString. Nothing checks that the arguments suit the command, so the tests can also build
// messages that are too short for it.
QByteArray message(const QByteArray &address, const QByteArray &command, const QList<Arg> &args = {})
{
    // The command is itself a string argument, so its 's' comes before the tags of the words.
    QByteArray tags(",s");
    for (const Arg &arg : args)
        tags.append(arg.tag);
    QByteArray out;
    appendString(out, address);
    appendString(out, tags);
    appendString(out, command);
    for (const Arg &arg : args)
        appendWord(out, arg.bits);
    return out;
}

// The three zeros stand after the position and have no effect on the expected touches. The message
// is 52 bytes long: 12 of address, 12 of tags, 4 of command and six words. The rows that cut it
// short count on this layout.
QByteArray cursorSet(int id, float x, float y)
{
    return message("/tuio/2Dcur", "set", {i32(id), f32(x), f32(y), f32(0), f32(0), f32(0)});
}

// An empty list is a valid call: the message then has the tags ",s" and no words, which tells the
// view that no touch is left.
QByteArray cursorAlive(const QList<int> &ids)
{
    QList<Arg> args;
    for (int id : ids)
        args << i32(id);
    return message("/tuio/2Dcur", "alive", args);
}

QByteArray cursorFseq(int frame)
{
    return message("/tuio/2Dcur", "fseq", {i32(frame)});
}

// The size is passed apart from the bytes, so that a test can announce 0, a negative number or
// more than really follows.
QByteArray sizedElement(qint32 size, const QByteArray &bytes)
{
    QByteArray out;
    appendWord(out, quint32(size));
    out.append(bytes);
    return out;
}

// Each bundle costs 16 bytes of header, the name with its NUL and two time tag words, plus a
// 4-byte size before each element. Elements built here announce their true size.
QByteArray bundle(const QList<QByteArray> &elements)
{
    // The length 8 takes in the NUL that ends the literal, which makes the name fill two whole
    // words without appendString.
    QByteArray out("#bundle", 8);
    appendWord(out, 0);
    appendWord(out, 1); // time tag "immediately"
    for (const QByteArray &element : elements)
        out.append(sizedElement(qint32(element.size()), element));
    return out;
}

// Bundles around bundles, levels deep in all, with the message in the innermost.
QByteArray nested(int levels, const QByteArray &inner)
{
    // With 0 levels the message comes back bare. Each round wraps what is there so far, so the
    // message stays innermost.
    QByteArray packet = inner;
    for (int i = 0; i < levels; ++i)
        packet = bundle({packet});
    return packet;
}

// The deepest nesting of one set that still fits a UDP datagram over IPv4.
QByteArray deepestNesting()
{
    constexpr int kMaxDatagram = 65507;
    const QByteArray inner = cursorSet(6, 0.5f, 0.5f);
    // One level adds 20 bytes, 16 of bundle header and 4 of element size. With a set of 52 bytes
    // that makes (65507 - 52) / 20 = 3272 levels and a datagram of 65492 bytes, which still fits.
    return nested((kMaxDatagram - int(inner.size())) / 20, inner);
}

// The Part's example: a source message, alive 5 and 7, set 5, fseq.
QByteArray exampleBundle()
{
    // Written string by string because message() takes one string only, the command, and this one
    // has two, as the tags ",ss" say.
    QByteArray source;
    appendString(source, "/tuio/2Dcur");
    appendString(source, ",ss");
    appendString(source, "source");
    appendString(source, "TarvolentGuide@127.0.0.1");
    return bundle({source, cursorAlive({5, 7}), cursorSet(5, 0.25f, 0.5f), cursorFseq(12)});
}

// --- Views and peers ---

class TuioProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    using D3D11SceneWidget::fillTuioConstants;

    // Copies the touches into a map sorted by id, so that key lists can be compared directly and
    // failure texts come out in a steady order.
    Touches touches(int port) const
    {
        Touches out;
        // value() gives an empty map for a port without an entry and does not create one, so
        // asking here leaves hasTouchMap() unchanged.
        const TuioTouchMap map = tuioTouches.value(port);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    // Tells a port with no entry from one whose entry is empty; touches() returns an empty map for
    // both.
    bool hasTouchMap(int port) const { return tuioTouches.contains(port); }
    bool holds(int port) const { return tuioSockets.contains(port); }
    QList<int> heldPorts() const
    {
        QList<int> ports = tuioSockets.keys();
        // Sorted, so that callers can compare with a list written in ascending order without
        // relying on the order of the keys.
        std::sort(ports.begin(), ports.end());
        return ports;
    }
    // Replaces the whole entry without going through a socket. The port need not be open, which
    // lets a test supply touches for ports that nothing listens on.
    void setTouches(int port, const TuioTouchMap &map) { tuioTouches[port] = map; }
};

// A TUIO surface (a plane, 1 m square, facing the front) that shows touches of a port on its
// own texture, in circles of 0.2 m radius.
GuideObject listeningPlane(int port)
{
    GuideObject plane = scene_test::plane(QStringLiteral("Touch"));
    plane.receiveTuio = true;
    plane.tuioPort = port;
    plane.tuioCircleSize = 0.4f; // large enough to show a digit in a small view
    return plane;
}

// Binding to port 0 lets the system choose. The probe closes on return so that a view can bind the
// number next, and two calls in a row may therefore give the same port. The result is 0 when the
// bind fails.
int freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QUdpSocket::DontShareAddress))
        return 0;
    return probe.localPort();
}

void send(int port, const QByteArray &datagram)
{
    QUdpSocket sender;
    // A failed QCOMPARE returns from this function only; the test is marked as failed, but the
    // caller carries on with its next line.
    QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, quint16(port)), qint64(datagram.size()));
}

// Datagrams of one socket arrive in order: once the marker touch reaches its new place,
// everything sent before it has been read. The default marker is a touch of its own, taken
// out again; a port that is full takes a kept id as its marker.
constexpr int kMarker = 424242;

// Sends the datagrams, then a set of the marker, and waits until the view shows the marker at its
// new place. With the default marker the view is left with just the test's own touches; another
// marker id stays in the map, moved to the place of this call.
void sendAndSettle(TuioProbe &view, int port, const QList<QByteArray> &datagrams, int marker = kMarker)
{
    static int round = 0;
    // The place changes from call to call, so a marker id still present from an earlier call
    // cannot end the wait too early. The first call gives 2 / 1001, and the values run from 1 /
    // 1001 to 1000 / 1001, inside the range where clamping changes nothing.
    const float where = float(++round % 1000 + 1) / 1001.0f;
    for (const QByteArray &datagram : datagrams)
        send(port, datagram);
    send(port, cursorSet(marker, where, 0.5f));
    // The view widens the received float to double, so the comparison widens the same float and
    // can be exact.
    QTRY_VERIFY_WITH_TIMEOUT(view.touches(port).contains(marker) && view.touches(port)[marker].x() == double(where),
                             20000);
    if (marker != kMarker)
        return;
    // The map is rebuilt without the marker and written back. The port keeps its entry even when
    // nothing is left in it, so hasTouchMap() is true after this.
    TuioTouchMap map;
    const Touches now = view.touches(port);
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.key() != kMarker)
            map.insert(it.key(), it.value());
    view.setTouches(port, map);
}

// A plane view listening on a free port, its touches emptied.
int listen(TuioProbe &view, std::vector<GuideObject> objects = {})
{
    // The port is known only now, so objects passed in get it here. This reaches an object's own
    // texture only: a caller whose texture layer is to listen must set the layer's port itself and
    // refresh again.
    const int port = freeUdpPort();
    if (objects.empty())
        objects.push_back(listeningPlane(port));
    for (GuideObject &o : objects) {
        if (o.receiveTuio)
            o.tuioPort = port;
        o.showDimensions = false; // its lines and labels would lie over the touches
    }
    view.objectList() = std::move(objects);
    // The object list was written directly, past the setters, so the sockets have to be brought in
    // line by hand.
    view.refreshTuioReceivers();
    return port;
}

QByteArray describeTouches(const Touches &touches)
{
    QByteArray out;
    for (auto it = touches.cbegin(); it != touches.cend(); ++it)
        out += QByteArray::number(it.key()) + ":(" + QByteArray::number(it.value().x()) + ", "
               + QByteArray::number(it.value().y()) + ") ";
    return out;
}

// Allows 1e-6 per coordinate. Where the exact point matters, pointsAndElementsExactly() compares
// without a tolerance.
bool sameTouches(const Touches &a, const Touches &b)
{
    // With equal key lists, the lookups of b below find an entry for each id of a.
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (std::fabs(it.value().x() - b[it.key()].x()) > 1e-6 || std::fabs(it.value().y() - b[it.key()].y()) > 1e-6)
            return false;
    return true;
}

// The touches of a view listening on a free port once the datagrams have been read.
void receiveOnFreshPort(const QList<QByteArray> &datagrams, Touches &got)
{
    TuioProbe view;
    const int port = listen(view);
    // The result comes back through a parameter because the QtTest macros return without a value.
    // When this check fails, got stays as the caller passed it.
    QVERIFY(port > 0 && view.holds(port));
    sendAndSettle(view, port, datagrams);
    got = view.touches(port);
}

// Serialises the tests that need the fixed port 3333 between test programs on this machine.
QString port3333LockPath()
{
    // The lock has to lie in a place that all test programs of the machine share, hence the
    // temporary directory and a fixed name.
    return QDir::temp().filePath(QStringLiteral("tarvolentguide-tuio-3333.lock"));
}

// The same colour that gettersAndSetters() expects as the default of a surface, so planes that set
// no colour are tested against it.
const QColor kCircleRed(255, 38, 13);

QColor pixelAt(TuioProbe &view, const D3D11SceneWidget::Vector3 &world)
{
    return view.backBuffer().pixelColor(view.worldToScreen(world).toPoint());
}

void showFront(TuioProbe &view)
{
    render_test::show(view, QSize(200, 200));
    view.setViewModeDirect(D3D11SceneWidget::Front);
    // Grid lines would lie among the pixels that the tests compare with the circle and the
    // background.
    view.setGridVisible(false);
}

// Share of the pixels in a square around a screen point far from the circle colour.
double shareNotCircle(const QImage &image, const QPoint &centre, int half, const QColor &circle)
{
    // The square has 2 * half + 1 pixels on a side, so half = 2 looks at 25 of them. The tolerance
    // of 60 lets slightly blended circle pixels still count as circle.
    int off = 0, all = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x, ++all)
            if (!render_test::closeTo(image.pixelColor(x, y), circle, 60))
                ++off;
    return all ? double(off) / all : 0.0;
}

} // namespace

// Each test makes its own views, and apart from the one on port 3333 those that receive take a
// free port, so no touches carry over from one test to the next. A function ending in _data
// supplies the rows of the test it is named after.
class TestTuioInput : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the application object, which is the last moment for
    // settings that must be in place by then.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void datagramsOverLoopback_data();
    void datagramsOverLoopback();
    void repeatedSetRequestsNoRender();
    void touchesPerPortAreCapped();
    void oscsendMessagesAreRead();
    void twoViewsOnPort3333ShareOneSocket();
    void socketsFollowTheSettings();
    void unbindablePortStaysUnheard();
    void gettersAndSetters();
    void receiveSwitchesTheTextureFlags();
    void touchDataOfTheSurfaceDraw();
    void circleAndDigitAtTheirUv_data();
    void circleAndDigitAtTheirUv();
    void circleContinuesAcrossTheSeam();
    void pointsAndElementsExactly_data();
    void pointsAndElementsExactly();
};

void TestTuioInput::datagramsOverLoopback_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<Touches>("expected");

    // The coordinates are float literals and the expected points use the same literals, so both
    // sides widen to the same doubles.
    const QByteArray set1 = cursorSet(1, 0.1f, 0.2f);
    const QByteArray set2 = cursorSet(2, 0.3f, 0.4f);
    const Touches one{{1, QPointF(0.1f, 0.2f)}};

    // Alive lists 5 and 7 but only 5 is set. The result holds 5 alone, since being listed as alive
    // does not make a touch.
    QTest::newRow("example bundle") << QList<QByteArray>{exampleBundle()} << Touches{{5, QPointF(0.25, 0.5)}};
    QTest::newRow("a later alive removes it")
        << QList<QByteArray>{exampleBundle(), bundle({cursorAlive({7}), cursorFseq(13)})} << Touches{};
    // Each coordinate is brought into 0 to 1 by itself: 1.7 becomes 1 and -0.2 becomes 0. The
    // touch is kept, not dropped.
    QTest::newRow("clamped") << QList<QByteArray>{cursorSet(3, 1.7f, -0.2f)} << Touches{{3, QPointF(1.0, 0.0)}};
    QTest::newRow("infinities clamp")
        << QList<QByteArray>{cursorSet(3, std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity())}
        << Touches{{3, QPointF(1.0, 0.0)}};
    // NaN compares false with both limits, so it has no nearest place in the range, unlike the
    // infinities above. The whole set is dropped, although its y is valid.
    QTest::newRow("NaN dropped") << QList<QByteArray>{cursorSet(3, std::numeric_limits<float>::quiet_NaN(), 0.5f)}
                                 << Touches{};
    QTest::newRow("set moves") << QList<QByteArray>{set1, cursorSet(1, 0.6f, 0.7f)}
                               << Touches{{1, QPointF(0.6f, 0.7f)}};
    // Touch 1 is not listed and goes, touch 2 stays where it was, and 9 is not made up although it
    // is listed.
    QTest::newRow("alive keeps the listed, adds none")
        << QList<QByteArray>{set1, set2, cursorAlive({2, 9})} << Touches{{2, QPointF(0.3f, 0.4f)}};
    QTest::newRow("empty alive removes all") << QList<QByteArray>{set1, set2, cursorAlive({})} << Touches{};
    QTest::newRow("fseq and other commands")
        << QList<QByteArray>{cursorFseq(1), message("/tuio/2Dcur", "source", {i32(1)})} << Touches{};
    // The message has the id, x and y that are enough for a set of /tuio/2Dcur, so the address
    // alone is what keeps it from being read.
    QTest::newRow("other profile") << QList<QByteArray>{message("/tuio/2Dobj", "set", {i32(1), f32(0.1f), f32(0.2f)})}
                                   << Touches{};
    QTest::newRow("address in another case")
        << QList<QByteArray>{message("/tuio/2dcur", "set", {i32(1), f32(0.1f), f32(0.2f)})} << Touches{};
    // The id and x are there but y is missing, one word short of the least that a set needs.
    QTest::newRow("set with two words") << QList<QByteArray>{message("/tuio/2Dcur", "set", {i32(1), f32(0.1f)})}
                                        << Touches{};
    // Of 52 bytes 38 remain. The words start at byte 28, the id ends at 32 and x at 36, so y has
    // two of its four bytes although the tags still promise it.
    QTest::newRow("set cut inside y") << QList<QByteArray>{set1.left(set1.size() - 14)} << Touches{};
    // The literal is passed without a length, so the datagram is 11 bytes of address with neither
    // a terminator nor padding.
    QTest::newRow("no NUL") << QList<QByteArray>{QByteArray("/tuio/2Dcur")} << Touches{};
    // 24 bytes are exactly the padded address (12) and the padded tags (12), so the data ends
    // where the command should begin.
    QTest::newRow("command missing") << QList<QByteArray>{set1.left(24)} << Touches{};
    // The 22 bytes are 12 of address, 4 of tags and "alive" with a single NUL, two bytes short of
    // its padding. Were it read as an empty alive, touch 1 would go; it stays, so the message was
    // ignored.
    QTest::newRow("unpadded alive") << QList<QByteArray>{set1, QByteArray("/tuio/2Dcur\0,s\0\0alive\0", 22)} << one;
    QTest::newRow("empty datagram") << QList<QByteArray>{QByteArray()} << Touches{};
    // The set sits two bundles deep and is read like one at the top.
    QTest::newRow("nested bundle") << QList<QByteArray>{bundle({bundle({set1})})} << one;
    QTest::newRow("element longer than the rest")
        << QList<QByteArray>{bundle({set1}) + sizedElement(qint32(set2.size() + 8), set2)} << one;
    // set2 follows directly, but the size word says 0. Touch 1 from the element before still
    // counts: a bad element does not undo the good ones ahead of it.
    QTest::newRow("element size 0") << QList<QByteArray>{bundle({set1}) + sizedElement(0, set2)} << one;
    QTest::newRow("negative element size") << QList<QByteArray>{bundle({set1}) + sizedElement(-4, set2)} << one;
    // Two bytes remain where a size word needs four, so no further element can be announced and
    // the bundle ends there.
    QTest::newRow("size word cut") << QList<QByteArray>{bundle({set1}) + QByteArray("\0\0", 2)} << one;
    // Only the 16 bytes of the header, with a time tag of zeros: a well-formed bundle that holds
    // nothing.
    QTest::newRow("bundle without elements") << QList<QByteArray>{QByteArray("#bundle", 8) + QByteArray(8, '\0')}
                                             << Touches{};
    // This row and the next fix the limit from both sides: a message inside eight bundles is read,
    // inside nine it is not.
    QTest::newRow("eight levels read") << QList<QByteArray>{nested(8, set1)} << one;
    QTest::newRow("nine levels skipped") << QList<QByteArray>{nested(9, set1)} << Touches{};
    QTest::newRow("nine levels beside a shallow one")
        << QList<QByteArray>{bundle({nested(8, set2), set1})} << one;
    // 3272 levels, far beyond the eight that are read. A reader calling itself once per level
    // without a limit would go that deep on a single datagram; touch 6 must not appear.
    QTest::newRow("as deep as a datagram allows") << QList<QByteArray>{deepestNesting()} << Touches{};
}

void TestTuioInput::datagramsOverLoopback()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(Touches, expected);
    Touches got;
    receiveOnFreshPort(datagrams, got);
    QVERIFY2(sameTouches(got, expected), "got " + describeTouches(got) + "expected " + describeTouches(expected));
}

void TestTuioInput::repeatedSetRequestsNoRender()
{
    TuioProbe view;
    const int port = listen(view);
    render_test::show(view);
    // The listener's own socket, so that the test can hook into the same signal that the view
    // reads on.
    QUdpSocket *socket = TuioPortListener::socketOfPort(port);
    QVERIFY(socket);
    // Connected after the view's reader, so this runs once the batch has been parsed and
    // before the requested frame could be drawn.
    QList<bool> requested;
    // Slots run in the order they were connected. Each entry therefore tells whether reading this
    // datagram left a frame queued.
    QObject::connect(socket, &QUdpSocket::readyRead, &view, [&] { requested << view.queued(); });
    // The order matters, since every step builds on the touch left by the one before: 4 appears,
    // is repeated, is listed as alive, moves and goes. Only the steps that alter the touches may
    // ask for a frame.
    const struct {
        QByteArray datagram;
        bool renders;
        const char *what;
    } steps[] = {
        {cursorSet(4, 0.5f, 0.5f), true, "new touch"},
        {cursorSet(4, 0.5f, 0.5f), false, "repeated set"},
        {cursorFseq(99), false, "fseq"},
        {cursorAlive({4}), false, "alive listing every touch"},
        {cursorSet(4, 0.5f, 0.25f), true, "moved touch"},
        {cursorAlive({}), true, "touch gone"},
    };
    for (const auto &step : steps) {
        // A frame still queued from the step before would make queued() true by itself and hide
        // whether this datagram asked for one.
        QVERIFY(QTest::qWaitFor([&] { return !view.queued(); }, 20000));
        // The signal arrives later through the event loop, so the wait below looks for the list to
        // grow past this count before reading its last entry.
        const qsizetype before = requested.size();
        QUdpSocket sender;
        sender.writeDatagram(step.datagram, QHostAddress::LocalHost, quint16(port));
        QVERIFY2(QTest::qWaitFor([&] { return requested.size() > before; }, 20000), step.what);
        QVERIFY2(requested.last() == step.renders, step.what);
    }
}

void TestTuioInput::touchesPerPortAreCapped()
{
    TuioProbe view;
    const int port = listen(view);
    // 2000 ids in two datagrams of 1000 sets.
    for (int first : {0, 1000}) {
        // Two datagrams, because one could not hold all the sets. A set of three words takes 36
        // bytes and 4 of element size, so 1000 of them make 40016 bytes with the header, while
        // 2000 would pass the limit of 65507.
        QList<QByteArray> sets;
        for (int id = first; id < first + 1000; ++id)
            sets << message("/tuio/2Dcur", "set", {i32(id), f32(0.5f), f32(0.5f)});
        // Id 0 comes first and is kept, so it can still move when the port is full. The usual
        // marker would be refused as a new touch and the wait would run out.
        sendAndSettle(view, port, {bundle(sets)}, 0);
    }
    Touches touches = view.touches(port);
    QCOMPARE(touches.size(), kMaxTuioTouchesPerPort);
    // The ids arrive in ascending order and new ones are refused once the port is full, so the
    // lowest stay: 1022 is in, 1500 is not.
    QVERIFY(touches.contains(0) && touches.contains(1022) && !touches.contains(1500));
    // Kept ids still move; once some are gone new ones come in.
    sendAndSettle(view, port, {cursorSet(10, 0.1f, 0.9f)}, 0);
    QCOMPARE(view.touches(port)[10], QPointF(0.1f, 0.9f));
    // Lists 0 to 999, which drops 1010 and the others above and makes room. The marker 0 is among
    // them, so it survives the alive and can still show that everything was read.
    QList<int> alive;
    for (int id = 0; id < 1000; ++id)
        alive << id;
    // The alive has to come before the set: it frees the room that 1500 needs, and sent afterwards
    // it would remove 1500 again. That leaves 1000 listed touches and the new one, 1001.
    sendAndSettle(view, port, {cursorAlive(alive), cursorSet(1500, 0.2f, 0.2f)}, 0);
    touches = view.touches(port);
    QCOMPARE(touches.size(), 1001);
    QVERIFY(touches.contains(1500) && !touches.contains(1010));
}

void TestTuioInput::oscsendMessagesAreRead()
{
    const QString oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
    // A missing tool fails the test rather than skipping it, so the check against a foreign OSC
    // writer cannot drop out unnoticed.
    QVERIFY2(!oscsend.isEmpty(), "oscsend (liblo-tools, installed by tools/setup.sh) is missing");
    TuioProbe view;
    const int port = listen(view);
    // Runs oscsend with the address already given; the caller adds the type string and one value
    // per type. A failed check in here returns from the lambda only.
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.start(oscsend, QStringList{QStringLiteral("127.0.0.1"), QString::number(port),
                                           QStringLiteral("/tuio/2Dcur")}
                                   + arguments);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
    };
    run({QStringLiteral("sifffff"), QStringLiteral("set"), QStringLiteral("12"), QStringLiteral("0.5"),
         QStringLiteral("0.75"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    // The sender is a process of its own and no marker follows its message, so the test polls for
    // the touch itself.
    QTRY_VERIFY_WITH_TIMEOUT(view.touches(port).contains(12), 20000);
    QCOMPARE(view.touches(port)[12], QPointF(0.5, 0.75));
    // 12 is not listed and goes, while 3 and 4 were never set and are not added, so the port ends
    // up empty.
    run({QStringLiteral("sii"), QStringLiteral("alive"), QStringLiteral("3"), QStringLiteral("4")});
    QTRY_VERIFY_WITH_TIMEOUT(view.touches(port).isEmpty(), 20000);
}

// The default port is used here on purpose: the test needs 3333 free of other programs, and a
// lock file keeps two runs of this test on one machine apart.
void TestTuioInput::twoViewsOnPort3333ShareOneSocket()
{
    // Declared before the views and sockets and so destroyed after them: port 3333 is closed again
    // before another run can get the lock.
    QLockFile lock(port3333LockPath());
    // By default a lock older than 30 seconds may be taken for one left behind. With 0 its age
    // does not count, so a long run keeps its lock.
    lock.setStaleLockTime(0);
    QVERIFY(lock.tryLock(120000));
    {
        // The inner scope closes the probe again, since a socket bound without sharing would keep
        // the views from opening the port.
        QUdpSocket probe;
        QVERIFY2(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 3333, QUdpSocket::DontShareAddress),
                 "UDP port 3333 is in use by another program; this test needs it free");
    }

    TuioProbe left, right;
    for (TuioProbe *view : {&left, &right}) {
        view->objectList() = {listeningPlane(3333)};
        view->refreshTuioReceivers();
        showFront(*view);
    }
    // Changed on one side only, so that a pixel shows whose settings were used to draw the touch
    // both views received.
    right.object(0).tuioCircleColor = QColor(20, 200, 40);
    QVERIFY(left.holds(3333) && right.holds(3333));
    // Kept for the comparison further down, where the same pointer shows that the socket was not
    // closed and opened anew.
    QUdpSocket *socket = TuioPortListener::socketOfPort(3333);
    QVERIFY(socket);

    send(3333, cursorSet(3, 0.5f, 0.5f));
    QTRY_VERIFY_WITH_TIMEOUT(left.touches(3333).contains(3) && right.touches(3333).contains(3), 20000);
    // Each draws the shared touch in its own colour.
    for (auto [view, colour] : {std::pair{&left, kCircleRed}, std::pair{&right, QColor(20, 200, 40)}}) {
        view->render(false, nullptr, false, true); // the scene alone, without the help block
        // The touch at u 0.5, v 0.5 lies in the middle of the plane. A point 0.16 m beside it is
        // inside the radius of 0.2 m but clear of the digit.
        const QColor pixel = pixelAt(*view, {0.16f, 0.0f, 0.0f});
        QVERIFY2(render_test::closeTo(pixel, colour, 40), render_test::describe(pixel));
    }

    // One view letting go keeps the socket for the other.
    left.setSelection({0}, 0);
    QVERIFY(left.setTuioReceiveEnabled(0, false));
    // Letting go of the port drops the view's touches along with its hold, so touch 3 does not
    // linger on the left.
    QVERIFY(!left.holds(3333) && !left.hasTouchMap(3333));
    QCOMPARE(TuioPortListener::socketOfPort(3333), socket);
    // A new id, so its arrival on the right proves that the socket still delivers, and its absence
    // on the left that this view no longer listens.
    send(3333, cursorSet(8, 0.2f, 0.2f));
    QTRY_VERIFY_WITH_TIMEOUT(right.touches(3333).contains(8), 20000);
    QVERIFY(left.touches(3333).isEmpty());

    right.setTuioInputEnabled(false);
    QVERIFY(!TuioPortListener::socketOfPort(3333));
    QUdpSocket again;
    // Without address sharing the bind succeeds only if no other socket has the port, so a close
    // put off until later would show here.
    QVERIFY2(again.bind(QHostAddress(QHostAddress::AnyIPv4), 3333, QUdpSocket::DontShareAddress),
             "the last view's socket should have closed at once");
}

void TestTuioInput::socketsFollowTheSettings()
{
    TuioProbe view;
    const int a = freeUdpPort(), b = freeUdpPort();
    // The first probe is closed before the second opens, so the system could hand out the same
    // number twice; the steps below need two different ports.
    QVERIFY(a > 0 && b > 0 && a != b);
    GuideObject wall = scene_test::ofKind(2, QStringLiteral("Wall"));
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    projector.receiveTuio = true; // cannot show touches: its port is not opened
    projector.tuioPort = b;
    view.objectList() = {listeningPlane(a), wall, projector};
    // The wall listens through texture layer 1 and not through its own texture, so both places
    // where a port can be set take part in the count of users.
    view.object(1).textureLayers[1].receiveTuio = true;
    view.object(1).textureLayers[1].tuioPort = a;
    view.refreshTuioReceivers();
    // Two users of port a make one entry, and b is missing because the projector that asks for it
    // does not count.
    QCOMPARE(view.heldPorts(), QList<int>{a});
    QVERIFY(!view.hasTouchMap(a)); // made by the first read
    sendAndSettle(view, a, {cursorSet(1, 0.5f, 0.5f)});
    QVERIFY(view.touches(a).contains(1));

    // The plane moves to b; the wall still uses a, so a keeps its touches.
    view.setSelection({0}, 0);
    // Layer 0 stands for the own texture of the selected objects, here the plane alone.
    QVERIFY(view.setTuioPort(0, b));
    QCOMPARE(view.heldPorts(), (QList<int>{std::min(a, b), std::max(a, b)}));
    QVERIFY(view.touches(a).contains(1));
    // The wall moves too: a closes with its touches, b starts empty.
    view.setSelection({1}, 1);
    // Layer 1 stands for that entry of the current object, which is why the wall was made current
    // first. Now nobody uses a any more.
    QVERIFY(view.setTuioPort(1, b));
    QCOMPARE(view.heldPorts(), QList<int>{b});
    QVERIFY(!view.hasTouchMap(a) && !TuioPortListener::socketOfPort(a));
    QVERIFY(!view.hasTouchMap(b));

    // Undo puts the wall back on a.
    QVERIFY(view.undo());
    // Undo restores the setting and the sockets with it: the plane stays on b, the wall listens on
    // a again.
    QCOMPARE(view.heldPorts(), (QList<int>{std::min(a, b), std::max(a, b)}));

    // The widget switch closes everything and forgets the touches; back on, empty maps.
    sendAndSettle(view, b, {cursorSet(2, 0.5f, 0.5f)});
    QVERIFY(view.touches(b).contains(2));
    view.setTuioInputEnabled(false);
    // All three traces have to go: the view's hold, its touches and the shared socket, of which it
    // was the only user.
    QVERIFY(view.heldPorts().isEmpty() && !view.hasTouchMap(b) && !TuioPortListener::socketOfPort(b));
    view.setTuioInputEnabled(true);
    QCOMPARE(view.heldPorts(), (QList<int>{std::min(a, b), std::max(a, b)}));
    QVERIFY(!view.hasTouchMap(b));

    // While rendering is suspended the sockets wait for the resume.
    view.setRenderingSuspended(true);
    view.setSelection({0, 1}, 1);
    // This call and the next switch off the plane's own texture and layer 1 of the wall, which
    // leaves no user for either port.
    QVERIFY(view.setSelectionTuioReceiveEnabled(false));
    QVERIFY(view.setTuioReceiveEnabled(1, false));
    // The settings have changed already, yet both sockets are still held; they are released by the
    // resume below.
    QCOMPARE(view.heldPorts().size(), 2);
    view.resumeRendering();
    QVERIFY(view.heldPorts().isEmpty());
}

void TestTuioInput::unbindablePortStaysUnheard()
{
    // A socket without address sharing keeps the port to itself.
    QUdpSocket squatter;
    QVERIFY(squatter.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QUdpSocket::DontShareAddress));
    const int port = squatter.localPort();
    TuioProbe view;
    view.objectList() = {listeningPlane(port)};
    view.refreshTuioReceivers();
    // A failed bind leaves nothing behind, neither a hold in the view nor a socket in the
    // listener.
    QVERIFY(!view.holds(port) && !TuioPortListener::socketOfPort(port));
    squatter.close();
    // Once the port is free, another refresh opens it, so the earlier failure is not remembered
    // against the port.
    view.refreshTuioReceivers();
    QVERIFY(view.holds(port));
    sendAndSettle(view, port, {cursorSet(1, 0.5f, 0.5f)});
    QVERIFY(view.touches(port).contains(1));
}

void TestTuioInput::gettersAndSetters()
{
    TuioProbe view;
    // Defaults with nothing selected or current.
    QVERIFY(!view.isTuioReceiveEnabled(0) && !view.isTuioReceiveEnabled(1));
    QCOMPARE(view.tuioPort(0), 3333);
    QCOMPARE(view.tuioMaxTouches(1), 32);
    QCOMPARE(view.tuioCircleSize(0), 0.1f);
    QCOMPARE(view.tuioCircleOpacity(1), 1.0f);
    QCOMPARE(view.tuioCircleColor(0), QColor(255, 38, 13, 255));
    // With no object to write to, the setters change nothing and say so by returning false.
    QVERIFY(!view.setTuioMaxTouches(0, 5) && !view.setTuioMaxTouches(1, 5));

    // Every object gets a port of its own, so the number a getter returns tells which object it
    // read.
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    projector.tuioPort = 1111;
    GuideObject plane = scene_test::plane(QStringLiteral("A"));
    plane.tuioPort = 2222;
    plane.receiveTuio = true;
    GuideObject mesh = scene_test::ofKind(6, QStringLiteral("B"));
    mesh.tuioPort = 4444;
    view.objectList() = {projector, plane, mesh};
    // The projector comes first but is no TUIO surface and is passed over. The mesh, index 2, is
    // next in the selection and gives 4444, although the plane has the lower index.
    view.setSelection({0, 2, 1}, 0);
    // Layer 0: the first TUIO surface in selection order; receive only when all receive.
    QCOMPARE(view.tuioPort(0), 4444);
    QVERIFY(!view.isTuioReceiveEnabled(0));
    view.setSelection({0, 1}, 0);
    // Of these two only the plane counts, and it receives. The projector does not receive, but
    // that does not turn the answer to false.
    QVERIFY(view.isTuioReceiveEnabled(0));
    QCOMPARE(view.tuioPort(0), 2222);
    view.setShowObjects(false);
    // While objects are hidden the getters answer with the defaults, as if nothing were selected.
    QCOMPARE(view.tuioPort(0), 3333);
    QVERIFY(!view.isTuioReceiveEnabled(0));
    view.setShowObjects(true);
    // Layer N: entry N of the current object, TUIO surface or not.
    view.object(0).textureLayers[1].tuioMaxTouches = 77;
    // The current object is the projector, which layer 0 passes over; for layer 1 its entry is
    // read all the same.
    QCOMPARE(view.tuioMaxTouches(1), 77);
    // Neither 2 nor -1 is a valid layer here, so both give the default of 32 instead of reading
    // past the list.
    QCOMPARE(view.tuioMaxTouches(2), 32);
    QCOMPARE(view.tuioMaxTouches(-1), 32);

    // Clamps, equal values and invalid colours.
    view.setSelection({1, 2}, 1);
    // Taken just before the steps, so that the count below covers only what the steps record.
    const int undoBefore = view.undoCount();
    struct Step {
        const char *what;
        // Held as a function so that the call happens in the loop, in the order of the table;
        // later rows depend on the values set by earlier ones.
        std::function<bool()> set;
        bool changed;
    };
    // Values are clamped before they are compared with the present one. Port 0 becomes 1 and is a
    // change, port 1 after it is none; opacity 2 becomes 1, which is already set, so it returns
    // false. A size only 5e-6 away counts as equal.
    const Step steps[] = {
        {"port 0 -> 1", [&] { return view.setTuioPort(0, 0); }, true},
        {"port 1 again", [&] { return view.setTuioPort(0, 1); }, false},
        {"port 70000", [&] { return view.setTuioPort(1, 70000); }, true},
        {"touches 500", [&] { return view.setTuioMaxTouches(0, 500); }, true},
        {"touches 0", [&] { return view.setTuioMaxTouches(1, 0); }, true},
        {"size 1000", [&] { return view.setTuioCircleSize(0, 1000.0f); }, true},
        {"size 0", [&] { return view.setTuioCircleSize(1, 0.0f); }, true},
        {"size nearly the same", [&] { return view.setTuioCircleSize(1, 0.001f + 5e-6f); }, false},
        {"opacity 2", [&] { return view.setTuioCircleOpacity(0, 2.0f); }, false},
        {"opacity -1", [&] { return view.setTuioCircleOpacity(1, -1.0f); }, true},
        {"invalid colour", [&] { return view.setTuioCircleColor(0, QColor()); }, false},
        {"invalid layer colour", [&] { return view.setTuioCircleColor(1, QColor()); }, false},
        {"colour", [&] { return view.setTuioCircleColor(0, QColor(1, 2, 3)); }, true},
        {"layer out of range", [&] { return view.setTuioPort(2, 5000); }, false},
        {"negative layer", [&] { return view.setTuioPort(-1, 5000); }, false},
    };
    int changes = 0;
    for (const Step &step : steps) {
        QVERIFY2(step.set() == step.changed, step.what);
        changes += step.changed ? 1 : 0;
    }
    // Eight of the fifteen steps change something, and each adds exactly one undo entry, also
    // where it writes to two objects. The refused and the equal ones add none.
    QCOMPARE(view.undoCount(), undoBefore + changes);
    // The layer 0 steps wrote to both selected objects, so the clamped results must be found on
    // each.
    for (int i : {1, 2}) {
        const GuideObject &o = view.object(i);
        QCOMPARE(o.tuioPort, 1);
        QCOMPARE(o.tuioMaxTouches, 128);
        QCOMPARE(o.tuioCircleSize, 100.0f);
        QCOMPARE(o.tuioCircleColor, QColor(1, 2, 3));
    }
    // The layer 1 steps went to the current object's entry and met the opposite limits: 65535 for
    // the port, 1 touch, a size of 0.001 and opacity 0.
    const D3D11SceneWidget::TextureLayer &layer = view.object(1).textureLayers[1];
    QCOMPARE(layer.tuioPort, 65535);
    QCOMPARE(layer.tuioMaxTouches, 1);
    QCOMPARE(layer.tuioCircleSize, 0.001f);
    QCOMPARE(layer.tuioCircleOpacity, 0.0f);
    QVERIFY(!view.setTuioCircleOpacity(0, 1.0f)); // already 1 on both
    // The newest entry is the colour, since the steps after it and the opacity call just above
    // recorded nothing. Undo therefore brings back the default colour.
    QVERIFY(view.undo());
    QCOMPARE(view.object(1).tuioCircleColor, QColor(255, 38, 13, 255));
}

void TestTuioInput::receiveSwitchesTheTextureFlags()
{
    TuioProbe view;
    GuideObject plain = scene_test::plane(QStringLiteral("Plain"));
    GuideObject guide = scene_test::plane(QStringLiteral("Guide"));
    // The two planes differ in this alone: one has a guide to show besides the touches, the other
    // has nothing.
    guide.textureSource = 0; // shows a guide
    guide.textureSourceActive = true;
    view.objectList() = {plain, guide};
    view.object(0).textureVisible = false;
    view.setSelection({0, 1}, 0);
    // Receiving needs a texture that is active and visible, so the call sets both flags, on the
    // plain plane too, which had been hidden.
    QVERIFY(view.setTuioReceiveEnabled(0, true));
    for (int i : {0, 1})
        QVERIFY(view.object(i).receiveTuio && view.object(i).textureSourceActive && view.object(i).textureVisible);
    QVERIFY(!view.setTuioReceiveEnabled(0, true));
    QVERIFY(view.setTuioReceiveEnabled(0, false));
    // The plain plane had nothing but touches to show, so switching off takes its flags away
    // again. The other still shows its guide and keeps them.
    QVERIFY(!view.object(0).textureSourceActive && !view.object(0).textureVisible);
    QVERIFY(view.object(1).textureSourceActive && view.object(1).textureVisible);

    // Layer 1: on sets active and visible, off leaves them.
    D3D11SceneWidget::TextureLayer &layer = view.object(0).textureLayers[1];
    // Hidden first, so that the check below can tell that receiving made the layer visible.
    layer.visible = false;
    QVERIFY(view.setTuioReceiveEnabled(1, true));
    QVERIFY(layer.receiveTuio && layer.active && layer.visible);
    QVERIFY(view.setTuioReceiveEnabled(1, false));
    QVERIFY(!layer.receiveTuio && layer.active && layer.visible);
}

void TestTuioInput::touchDataOfTheSurfaceDraw()
{
    TuioProbe view;
    showFront(view);
    // Nothing listens on port 5000 or 6000; the touches are put into the maps directly, which
    // makes their number and places exact.
    GuideObject plane = listeningPlane(5000);
    // A mirrored and a flat axis: the draw data must hold the size without its sign, 2, and 1e-4
    // in place of 0.
    plane.scaleX = -2.0f;
    plane.scaleZ = 0.0f;
    TuioTouchMap many;
    for (int id = 0; id < 200; ++id)
        many.insert(id, QPointF(id / 200.0, 0.5));
    view.setTouches(5000, many);
    view.setTouches(6000, {{9, QPointF(0.1, 0.9)}});
    // The layer has a port, a touch and an opacity of its own, so each value checked below tells
    // which of the two sources was used.
    plane.textureLayers[1].tuioPort = 6000;
    plane.textureLayers[1].tuioCircleOpacity = 0.5f;

    // Mode 0 draws no touches, 1 those of the own texture, 2 those of the layer. The count is the
    // smaller of the touches present and the maximum clamped to 1 to 128: of 200 touches 32, 128
    // and 1 are drawn, and the layer's port has just one.
    const struct {
        const char *what;
        bool own, ownVisible, layer, layerVisible;
        int maxTouches;
        float mode;
        int count;
    } rows[] = {
        {"nothing", false, true, false, true, 32, 0, 0},
        {"own hidden", true, false, false, true, 32, 0, 0},
        {"own", true, true, false, true, 32, 1, 32},
        {"own, maximum 500", true, true, false, true, 500, 1, 128},
        {"own, maximum 0", true, true, false, true, 0, 1, 1},
        {"layer wins", true, true, true, true, 32, 2, 1},
        {"layer hidden", true, true, true, false, 32, 1, 32},
    };
    for (const auto &row : rows) {
        GuideObject o = plane;
        o.receiveTuio = row.own;
        o.textureVisible = row.ownVisible;
        o.tuioMaxTouches = row.maxTouches;
        o.textureLayers[1].receiveTuio = row.layer;
        o.textureLayers[1].visible = row.layerVisible;
        D3D11SceneWidget::TuioConstants constants;
        view.fillTuioConstants(o, constants);
        QVERIFY2(constants.layerOptions[3] == row.mode, row.what);
        QVERIFY2(constants.params[0] == float(row.count), row.what);
        if (row.count == 0)
            continue;
        const bool layer = row.mode == 2.0f;
        // The constants hold a radius while the settings hold a diameter: 0.4 gives 0.2 for the
        // plane, the layer's default of 0.1 gives 0.05.
        QCOMPARE(constants.params[1], layer ? 0.05f : 0.2f);
        QCOMPARE(constants.circleColor[3], layer ? 0.5f : 1.0f);
        QVERIFY(scene_test::near(constants.circleColor[0], 1.0f) && scene_test::near(constants.circleColor[1], 38 / 255.0f));
        QCOMPARE(constants.objectScale[0], 2.0f);
        QCOMPARE(constants.objectScale[2], 1e-4f);
        // One branch is a temporary, so the result is a new map either way, and the reference
        // keeps it alive to the end of the block.
        const TuioTouchMap &source = layer ? TuioTouchMap{{9, QPointF(0.1, 0.9)}} : many;
        for (int i = 0; i < row.count; ++i) {
            // Each slot holds u, v and the id. Looking up by id checks that the three belong
            // together without assuming which touches were chosen or in what order.
            const int id = int(constants.touches[i][2]);
            QVERIFY(source.contains(id));
            QCOMPARE(constants.touches[i][0], float(source[id].x()));
            QCOMPARE(constants.touches[i][1], float(source[id].y()));
        }
        // Position plus size may not pass 1, so each digit's rectangle is non-empty and lies
        // within the digit texture.
        for (const auto &rect : constants.digitRects)
            QVERIFY(rect[2] > 0.0f && rect[3] > 0.0f && rect[0] + rect[2] <= 1.0f && rect[1] + rect[3] <= 1.0f);
    }
}

void TestTuioInput::circleAndDigitAtTheirUv_data()
{
    QTest::addColumn<int>("layer");
    QTest::newRow("own texture") << 0;
    QTest::newRow("texture layer 1") << 1;
}

void TestTuioInput::circleAndDigitAtTheirUv()
{
    QFETCH(int, layer);
    TuioProbe view;
    // The port 0 is a placeholder: listen() replaces it when the own texture receives, and the
    // layer gets its port further down.
    GuideObject plane = listeningPlane(0);
    plane.receiveTuio = layer == 0;
    if (layer == 1) {
        plane.textureVisible = false; // a plane without a picture of its own
        D3D11SceneWidget::TextureLayer &entry = plane.textureLayers[1];
        entry.receiveTuio = entry.active = entry.visible = true;
        entry.tuioCircleSize = 0.4f;
        // Not the default red, so a circle drawn with the own texture's settings would fail the
        // check.
        entry.tuioCircleColor = QColor(13, 38, 255);
    }
    const QColor circle = layer == 0 ? kCircleRed : QColor(13, 38, 255);
    const int port = listen(view, {plane});
    if (layer == 1) {
        // listen() opened nothing in this case, as the own texture does not receive; the layer's
        // port takes effect with the refresh.
        view.object(0).textureLayers[1].tuioPort = port;
        view.refreshTuioReceivers();
    }
    showFront(view);
    // u 0.25, v 0.25: left of centre and up, since v runs down the picture.
    sendAndSettle(view, port, {bundle({cursorAlive({7}), cursorSet(7, 0.25f, 0.25f), cursorFseq(1)})});
    view.render(false, nullptr, false, true); // the scene alone, without the help block
    const QImage frame = view.backBuffer();

    // The plane is 1 m wide around the origin: u 0.25 gives x = 0.25 - 0.5 = -0.25, and v 0.25,
    // counted from the top, gives y = 0.5 - 0.25 = 0.25.
    const D3D11SceneWidget::Vector3 centre{-0.25f, 0.25f, 0.0f};
    // Inside the circle, beside the digit's cell.
    for (const D3D11SceneWidget::Vector3 &p : {D3D11SceneWidget::Vector3{-0.25f - 0.16f, 0.25f, 0.0f},
                                                D3D11SceneWidget::Vector3{-0.25f + 0.16f, 0.25f, 0.0f},
                                                D3D11SceneWidget::Vector3{-0.25f, 0.25f + 0.17f, 0.0f}}) {
        const QColor pixel = frame.pixelColor(view.worldToScreen(p).toPoint());
        QVERIFY2(render_test::closeTo(pixel, circle, 40), "circle " + render_test::describe(pixel));
    }
    // Outside it, and at the mirrored places, no circle.
    const QColor background = frame.pixelColor(2, 2);
    // The first point is 0.26 m below the centre, past the radius of 0.2 m. The other two are
    // where the circle would be if u or v ran the wrong way.
    for (const D3D11SceneWidget::Vector3 &p : {D3D11SceneWidget::Vector3{-0.25f, 0.25f - 0.26f, 0.0f},
                                                D3D11SceneWidget::Vector3{0.25f, 0.25f, 0.0f},
                                                D3D11SceneWidget::Vector3{-0.25f, -0.25f, 0.0f}}) {
        const QColor pixel = frame.pixelColor(view.worldToScreen(p).toPoint());
        QVERIFY2(render_test::closeTo(pixel, background, 24), "outside " + render_test::describe(pixel));
    }
    // The digit: many pixels of the middle are text, not circle.
    const QPoint middle = view.worldToScreen(centre).toPoint();
    // The number of pixels in 0.06 m, so the square covers the inner 0.12 m of the circle where
    // the digit sits. At least 2 keeps the share meaningful in a very small view.
    const int half = std::max(2, int(std::lround((view.worldToScreen({-0.25f + 0.06f, 0.25f, 0.0f}).x() - middle.x()))));
    const double text = shareNotCircle(frame, middle, half, circle);
    // Without a digit the square would be circle colour throughout and the share near 0.
    QVERIFY2(text > 0.15, QByteArray::number(text));
    // Without touches the surface shows nothing there.
    view.setTouches(port, {});
    view.render(false, nullptr, false, true); // the scene alone, without the help block
    // The same point that showed the circle colour above now has to match the background.
    const QColor empty = view.backBuffer().pixelColor(view.worldToScreen({-0.25f - 0.16f, 0.25f, 0.0f}).toPoint());
    QVERIFY2(render_test::closeTo(empty, background, 24), render_test::describe(empty));
}

void TestTuioInput::circleContinuesAcrossTheSeam()
{
    TuioProbe view;
    // A full wall of radius 1 m. Its seam (u 0 and 1) lies at local +z; a point at arc length
    // t from the seam, t > 0 towards u 0.99, is at local (sin t, y, cos t).
    GuideObject wall = scene_test::ofKind(2, QStringLiteral("Wall"));
    wall.cylinderAngle = 360.0f;
    // The circumference of a radius of 1 m in millimetres, about 6283, so that arc length in
    // metres equals the angle in radians.
    wall.widthMm = int(std::lround(2000.0 * M_PI));
    wall.heightMm = 1000;
    wall.receiveTuio = true;
    wall.tuioCircleSize = 0.4f;
    const int port = listen(view, {wall});
    showFront(view);
    // The seam faces the eye.
    const float side = view.cameraEyePosition().z >= 0.0f ? 1.0f : -1.0f;
    view.object(0).rotationY = side > 0.0f ? 0.0f : float(M_PI);
    // The rotation was written directly to the object, so it has to be marked for the geometry to
    // be built again.
    view.object(0).geometryDirty = true;
    sendAndSettle(view, port, {cursorSet(3, 0.99f, 0.5f)});
    view.render(false, nullptr, false, true); // the scene alone, without the help block
    const QImage frame = view.backBuffer();

    // The touch is at t = 0.0628; its circle of 0.2 m radius reaches from t = -0.137 to 0.263.
    const float centre = 0.01f * 2.0f * float(M_PI);
    const auto pixel = [&](float t) {
        // A wall turned by half a circle has x and z negated, which the factor side does here, so
        // t runs the same way along the wall in both cases.
        const QPoint p = view.worldToScreen({side * std::sin(t), 0.0f, side * std::cos(t)}).toPoint();
        // A point outside the frame gives an invalid colour. The check in the loop catches that,
        // since otherwise an expected miss could pass on a pixel that does not exist.
        return frame.rect().contains(p) ? frame.pixelColor(p) : QColor();
    };
    // In arc length the points are 0.223 and -0.097 inside the circle, 0.323 and -0.187 outside
    // it. The second lies past the seam, at u near 0, and is missed if distances in u do not wrap
    // around.
    const struct {
        float t;
        bool inside;
        const char *where;
    } probes[] = {
        {centre + 0.16f, true, "before the seam"},
        {centre - 0.16f, true, "past the seam, at u near 0"},
        {centre + 0.26f, false, "beyond the circle before the seam"},
        {centre - 0.25f, false, "beyond the circle past the seam"},
    };
    for (const auto &probe : probes) {
        const QColor colour = pixel(probe.t);
        QVERIFY2(colour.isValid(), probe.where);
        QVERIFY2(render_test::closeTo(colour, kCircleRed, 40) == probe.inside,
                 QByteArray(probe.where) + " " + render_test::describe(colour));
    }
}

void TestTuioInput::pointsAndElementsExactly_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<Touches>("expected");
    const QByteArray set1 = cursorSet(1, 0.1f, 0.2f);
    const QByteArray set2 = cursorSet(2, 0.3f, 0.4f);
    const Touches one{{1, QPointF(0.1f, 0.2f)}};
    // A size of 0 ends the bundle; the whole element after it is not read.
    QTest::newRow("element size 0 before a whole element")
        << QList<QByteArray>{bundle({set1}) + sizedElement(0, {}) + sizedElement(qint32(set2.size()), set2)} << one;
    // Here set2 carries a correct size of its own, so a reader that merely stepped over the bad
    // word would find a complete element and add touch 2.
    QTest::newRow("negative size before a whole element")
        << QList<QByteArray>{bundle({set1}) + sizedElement(-4, {}) + sizedElement(qint32(set2.size()), set2)} << one;
    // Near 0 a point is the same within 1e-12: the first one stays.
    QTest::newRow("0 then 5e-13 in x") << QList<QByteArray>{cursorSet(4, 0.0f, 0.5f), cursorSet(4, 5e-13f, 0.5f)}
                                       << Touches{{4, QPointF(0.0, 0.5f)}};
    // The other order: the first point, not the rounder one, stays. The expected value is the
    // widened float, which differs from the double literal 5e-13.
    QTest::newRow("5e-13 then 0 in x") << QList<QByteArray>{cursorSet(4, 5e-13f, 0.5f), cursorSet(4, 0.0f, 0.5f)}
                                       << Touches{{4, QPointF(double(5e-13f), 0.5f)}};
    // The same for y, so that a comparison looking at x alone would not do.
    QTest::newRow("0 then 5e-13 in y") << QList<QByteArray>{cursorSet(4, 0.5f, 0.0f), cursorSet(4, 0.5f, 5e-13f)}
                                       << Touches{{4, QPointF(0.5f, 0.0)}};
    // A difference of 2e-12 is above the limit of 1e-12, so this one counts as a move and the new
    // point is stored.
    QTest::newRow("0 then 2e-12 moves") << QList<QByteArray>{cursorSet(4, 0.0f, 0.5f), cursorSet(4, 2e-12f, 0.5f)}
                                        << Touches{{4, QPointF(double(2e-12f), 0.5f)}};
}

void TestTuioInput::pointsAndElementsExactly()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(Touches, expected);
    Touches got;
    receiveOnFreshPort(datagrams, got);
    // Checked first, so that every id looked up in the loop is present; on this non-const map a
    // missing key would be inserted as (0, 0).
    QCOMPARE(got.keys(), expected.keys());
    // Compared to the bit: a tolerance here would hide which point was kept.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(got[it.key()].x() == it.value().x() && got[it.key()].y() == it.value().y(),
                 "got " + describeTouches(got) + "expected " + describeTouches(expected));
}

// The class with Q_OBJECT is defined in this source file, so its generated code has to be included
// here as well, after the class.
QTEST_MAIN(TestTuioInput)
#include "tst_tuio_input.moc"
