// The built program as a user starts it: a normal start shows the window at its size and
// a close request from the window system ends it with exit code 0; the capture modes end
// by themselves with their exit codes. Settings go to a temporary home.
#include <QtTest>

#include "tests/app/private_display.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// TG_APP_EXECUTABLE has to expand to a string literal: it is wrapped here and joined to "/shots"
// further down at compile time.
const QString kProgram = QStringLiteral(TG_APP_EXECUTABLE);

// A small window-system client to find the program's window and ask it to close.
class XClient {
public:
    // An empty name becomes a null pointer, which makes xcb read the DISPLAY variable. xcb_connect
    // returns an object even when it fails, so test isValid() before use; the destructor
    // disconnects in either case.
    explicit XClient(const QByteArray &display = QByteArray())
        : m_connection(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr))
    {
    }
    ~XClient() { xcb_disconnect(m_connection); }
    bool isValid() const { return !xcb_connection_has_error(m_connection); }

    // The 0 passed as only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE
    // comes back only when the request itself fails.
    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Reads from the start of the property, at most 1024 units of 32 bits, that is 4096 bytes. A
    // property that is absent or has another type gives a reply without a value, so callers see
    // the same empty array as for a failed request.
    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr),
            &std::free);
        if (!reply)
            return QByteArray();
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // The mapped top-level window of the process whose title begins with the prefix.
    xcb_window_t findWindow(qint64 pid, const QByteArray &titlePrefix)
    {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr), &std::free);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const QByteArray pidValue = property(children[i], pidAtom, XCB_ATOM_CARDINAL);
            // The size test comes first because a window without the property gives an empty
            // array, from which four bytes must not be read.
            if (pidValue.size() != 4 || *reinterpret_cast<const quint32 *>(pidValue.constData()) != quint32(pid))
                continue;
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]),
                                                nullptr),
                &std::free);
            // A window of the right process that is not on screen yet is passed over, so a caller
            // that polls keeps waiting until it is mapped.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            if (property(children[i], nameAtom, utf8).startsWith(titlePrefix))
                return children[i];
        }
        return XCB_WINDOW_NONE;
    }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    // Splits the property into 32-bit values: 16 bytes give four numbers, and a missing property
    // gives an empty list. Callers use that empty list to tell that a window manager has not
    // published the value yet.
    QList<quint32> cardinals(xcb_window_t window, const char *name)
    {
        const QByteArray value = property(window, atom(name), XCB_ATOM_CARDINAL);
        QList<quint32> numbers;
        for (qsizetype i = 0; i + 4 <= value.size(); i += 4)
            numbers << *reinterpret_cast<const quint32 *>(value.constData() + i);
        return numbers;
    }

    // The client window of the process among the clients a window manager lists.
    xcb_window_t findManagedWindow(qint64 pid, const QByteArray &titlePrefix)
    {
        const QByteArray clients = property(root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        for (qsizetype i = 0; i + 4 <= clients.size(); i += 4) {
            const xcb_window_t window = *reinterpret_cast<const xcb_window_t *>(clients.constData() + i);
            const QByteArray pidValue = property(window, pidAtom, XCB_ATOM_CARDINAL);
            if (pidValue.size() == 4 && *reinterpret_cast<const quint32 *>(pidValue.constData()) == quint32(pid)
                && property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING")).startsWith(titlePrefix))
                return window;
        }
        return XCB_WINDOW_NONE;
    }

    // The client area in root coordinates.
    QRect rootGeometry(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0),
                                            nullptr),
            &std::free);
        if (!geometry || !origin)
            return QRect();
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }

    // A failed request gives QSize(), which is -1 by -1 and so never equals a real window size.
    QSize size(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }

    // Asks as a window manager does when its close button is pressed, so the program goes through
    // its own shutdown instead of being cut off. The call returns at once; the caller waits for
    // the process to end.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        // No reply is awaited here, so without the flush the request could stay in the output
        // buffer.
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection;
};

} // namespace

// The test functions share one temporary home, so whatever one run of the program stores there is
// still present for the next. A failed check returns from the function early, and the QProcess
// destructor then kills a program that is still running.
class TestExecutable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first and skips the test functions if it fails, so they can rely on the
    // program and the temporary folder being there.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(kProgram).isExecutable(), qPrintable(kProgram));
        QVERIFY(m_home.isValid());
    }

    void normalStartAndClose()
    {
        XClient x;
        QVERIFY(x.isValid());
        QProcess process;
        prepare(process);
        // An unknown option and a missing project file are ignored.
        process.start(kProgram, {QStringLiteral("--no-such-option"), m_home.filePath(QStringLiteral("none.tvp"))});
        QVERIFY(process.waitForStarted());

        xcb_window_t window = XCB_WINDOW_NONE;
        // The assignment sits inside the condition because the macro evaluates it again on each
        // try; window keeps the result of the last search.
        QTRY_VERIFY_WITH_TIMEOUT((window = x.findWindow(process.processId(), "Tarvolent Guide Generator"))
                                     != XCB_WINDOW_NONE,
                                 30000);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // Each side is capped separately: an available area of 2560 x 1400 expects 1920 x 1080,
        // one of 1600 x 870 expects 1600 x 870.
        QCOMPARE(x.size(window), QSize(std::min(available.width(), 1920), std::min(available.height(), 1080)));
        QTest::qWait(500); // past the start-up step

        x.requestClose(window);
        QVERIFY(process.waitForFinished(30000));
        // waitForFinished also succeeds after a crash, so the exit status is checked before the
        // code.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // Under a window manager the frame, title bar included, fills the available area: on
    // a screen smaller than 1920 x 1080 nothing of the window may hang off its bottom.
    void frameFitsTheScreenUnderAWindowManager()
    {
        const QString openboxProgram = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || openboxProgram.isEmpty())
            QSKIP("Xvfb and openbox are installed by tools/setup.sh");

        // A display of its own, so the window manager never meets the other tests' windows.
        const PrivateDisplay server(QStringLiteral("1600x900"));
        QVERIFY(!server.name().isEmpty());
        const QByteArray display = server.name();

        // The manager and the program start with the same environment, built on the temporary
        // home.
        const QProcessEnvironment environment = server.environment(homeEnvironment());
        QProcess manager;
        manager.setProcessEnvironment(environment);
        manager.start(openboxProgram, {});
        QVERIFY(manager.waitForStarted());
        // Runs on early returns from failed checks too. Being declared before the client and the
        // program's process, it stops the manager after both are gone, while the display, declared
        // earlier, still exists.
        const auto stopManager = qScopeGuard([&manager] {
            manager.terminate();
            if (!manager.waitForFinished(10000))
                manager.kill();
        });
        XClient x(display);
        QVERIFY(x.isValid());
        // The work area appears on the root once the manager is running. Starting the program
        // sooner could let its window be mapped with no manager to frame it.
        QTRY_VERIFY_WITH_TIMEOUT(!x.cardinals(x.root(), "_NET_WORKAREA").isEmpty(), 20000);

        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_home.path());
        process.start(kProgram, {});
        QVERIFY(process.waitForStarted());
        xcb_window_t window = XCB_WINDOW_NONE;
        QTRY_VERIFY_WITH_TIMEOUT((window = x.findManagedWindow(process.processId(), "Tarvolent Guide Generator"))
                                     != XCB_WINDOW_NONE,
                                 30000);

        const QList<quint32> area = x.cardinals(x.root(), "_NET_WORKAREA");
        QVERIFY(area.size() >= 4);
        // The property holds x, y, width and height for each desktop in turn; the first four
        // values are the first desktop's.
        const QRect available(int(area.at(0)), int(area.at(1)), int(area.at(2)), int(area.at(3)));
        // QMargins takes left, top, right, bottom, hence the index order 0, 2, 1, 3. With extents
        // 1, 1, 20, 5, a client of 1598 x 875 at (1, 20) gives a frame of 1600 x 900 at (0, 0).
        // Until the extents are published the result is an invalid rectangle.
        const auto frame = [&] {
            const QList<quint32> extents = x.cardinals(window, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
            if (extents.size() != 4)
                return QRect();
            return x.rootGeometry(window).marginsAdded(
                QMargins(int(extents.at(0)), int(extents.at(2)), int(extents.at(1)), int(extents.at(3))));
        };
        // Requires a frame that really adds height; with extents of zero the comparison below
        // could pass without any title bar.
        QTRY_VERIFY_WITH_TIMEOUT(frame().isValid() && frame().height() > x.rootGeometry(window).height(), 30000);
        // The frame takes the whole area (smaller than 1920 x 1080 here), title bar and all.
        QTRY_COMPARE_WITH_TIMEOUT(frame(), available, 30000);

        x.requestClose(window);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
    }

    void captureModes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("scenario missing") << QStringList{"--tutorial-capture"} << 1
                                          << "--tutorial-capture requires a scenario JSON file path.";
        // The screenshot options are run by tst_screenshotcommandline.
        QTest::newRow("folder that cannot be made")
            << QStringList{"--manual-screenshots", QStringLiteral(TG_APP_EXECUTABLE "/shots")} << 1
            << "Could not create the screenshot folder";
    }
    // No window is looked for and no close request is sent: the process has to end by itself
    // within 30 seconds. The message needs only to occur somewhere in standard error, so other
    // output around it does no harm.
    void captureModes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess process;
        prepare(process);
        process.start(kProgram, arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY2(process.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
    }

private:
    // The XDG variables take precedence over HOME, so setting HOME alone would let values
    // inherited from the user's session lead back to the real settings.
    QProcessEnvironment homeEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        return environment;
    }

    // Call before start(): a process takes its environment and working directory when it is
    // launched.
    void prepare(QProcess &process)
    {
        process.setProcessEnvironment(homeEnvironment());
        process.setWorkingDirectory(m_home.path());
    }

    QTemporaryDir m_home;
};

// The GUI application object this macro creates is needed for QGuiApplication::primaryScreen();
// QTEST_GUILESS_MAIN would not provide it.
QTEST_MAIN(TestExecutable)
#include "tst_executable.moc"
