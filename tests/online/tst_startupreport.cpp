// The startup report: its payload, the label states of the replies, the hand-over of an
// offered update, and the window's hook (the report 500 ms after start-up).
#include <QtTest>

#include "app/MainWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "controller_fixture.h"
#include "online/StartupReport.h"
#include "online/UpdateController.h"
#include "online_test_support.h"
#include "web_test_peer.h"

#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

namespace {

QString markerPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(appliedBuildMarkerFileName());
}

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestStartupReport : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        useTestSettings("TarvolentGuideStartupReportTest");
        QFile::remove(markerPath());
    }
    void cleanup()
    {
        QFile::remove(markerPath());
        QSettings().clear();
    }

    // Build numbers travel as texts; an applied package's marker raises the reported build.
    void payload()
    {
        QFile marker(markerPath());
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("2651\n");
        marker.close();

        const QJsonObject payload = buildStartupClientInfo();
        QCOMPARE(payload.value(QLatin1String("hardwareid")).toString(), installationId());
        QCOMPARE(payload.value(QLatin1String("buildNumber")).toString(), QStringLiteral("2651"));
        QCOMPARE(payload.value(QLatin1String("product")).toString(), QStringLiteral("TarvolentGuide"));
        QCOMPARE(payload.value(QLatin1String("platform")).toString(), QStringLiteral("linux"));
        QCOMPARE(payload.value(QLatin1String("arch")).toString(), reportedArch());
        if (QSysInfo::buildCpuArchitecture() == QLatin1String("x86_64"))
            QCOMPARE(reportedArch(), QStringLiteral("x64"));
        QCOMPARE(payload.value(QLatin1String("channel")).toString(), QStringLiteral("stable"));
        const QJsonObject metadata = payload.value(QLatin1String("metadata")).toObject();
        QCOMPARE(metadata.value(QLatin1String("version")).toString(), QStringLiteral("1.0.0"));
        QCOMPARE(metadata.value(QLatin1String("executableBuildNumber")).toString(), QStringLiteral("2650"));
        QCOMPARE(metadata.value(QLatin1String("effectiveBuildNumber")).toString(), QStringLiteral("2651"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(metadata.value(QLatin1String("buildTimeUtc")).toString())
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$"))
                    .match(metadata.value(QLatin1String("gitCommit")).toString())
                    .hasMatch());
        QVERIFY(metadata.value(QLatin1String("gitDirty")).isBool());
        for (const char *key : {"os", "computerName", "cpuArch", "buildAbi"})
            QVERIFY2(metadata.value(QLatin1String(key)).isString(), key);
        QCOMPARE(metadata.value(QLatin1String("computerName")).toString(), QSysInfo::machineHostName());
        QCOMPARE(payload.keys().size(), 7);
        QCOMPARE(metadata.keys().size(), 10);

        // On the wire: compact, sorted, with the JSON content type.
        WebTestPeer peer;
        QVERIFY(peer.listen());
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        ControllerFixture fixture;
        fixture.controller->postStartupClientInfo();
        QTRY_COMPARE(peer.requests.size(), 1);
        const PeerRequest request = peer.requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/clients/startup"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("User-Agent"), QByteArray("TarvolentGuide/1.0.0 build/2650"));
        QVERIFY(!request.body.contains('\n'));
        QVERIFY(request.body.startsWith("{\"arch\":"));
        QCOMPARE(parse(request.body), payload);
    }

    void acceptedReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("offered");
        QTest::newRow("no update") << QByteArray(R"({"update":{"updateAvailable":false}})") << true
                                   << "Startup API: Connected" << "" << false;
        QTest::newRow("no update object") << QByteArray(R"({"status":"ok"})") << true << "Startup API: Connected" << ""
                                          << false;
        QTest::newRow("an array") << QByteArray("[1]") << true << "Startup API: Connected" << "" << false;
        QTest::newRow("available with the startup check off")
            << QByteArray(R"({"update":{"updateAvailable":true,"mandatory":false,"latestBuildNumber":"2651"}})")
            << false << "Startup API: Connected"
            << "Update is available, but automatic update is disabled.\nUse Help > Update to check manually.\n\n"
            << false;
        QTest::newRow("mandatory with the startup check off")
            << QByteArray(R"({"update":{"updateAvailable":true,"mandatory":true,"latestBuildNumber":"2651"}})")
            << false << "Startup API: Update Available" << "Mandatory update. Latest build: 2651\n\n" << true;
        QTest::newRow("optional with the startup check on")
            << QByteArray(R"({"update":{"updateAvailable":true,"latestBuildNumber":"2651"}})") << true
            << "Startup API: Update Available" << "Latest build: 2651\n\n" << true;
        QTest::newRow("latest build as a number: no prefix")
            << QByteArray(R"({"update":{"updateAvailable":true,"latestBuildNumber":2651}})") << true
            << "Startup API: Update Available" << "" << true;
        QTest::newRow("available that is no bool")
            << QByteArray(R"({"update":{"updateAvailable":"yes"}})") << true << "Startup API: Connected" << "" << false;
    }
    void acceptedReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, autoUpdate);
        QFETCH(QString, label);
        QFETCH(QString, prefix);
        QFETCH(bool, offered);
        const QJsonDocument document = QJsonDocument::fromJson(reply);
        const StartupReplyOutcome outcome = startupReplyOutcome(document, autoUpdate);
        QCOMPARE(outcome.state.text, label);
        QCOMPARE(outcome.state.color, offered ? startupapi::amber() : startupapi::green());
        QCOMPARE(outcome.state.toolTip, prefix + QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
        QCOMPARE(outcome.offered, offered);
    }

    // The label follows the exchange; an offered update reaches the update handling.
    void labelStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<QStringList>("labels");  // after "Startup API: Connecting"
        QTest::newRow("connected") << 200 << QByteArray(R"({"update":{"updateAvailable":false}})") << true
                                   << QStringList{"Startup API: Connected"};
        QTest::newRow("unauthorized") << 401 << QByteArray(R"({"error":"token"})") << true
                                      << QStringList{"Startup API: Unauthorized"};
        QTest::newRow("forbidden") << 403 << QByteArray() << true << QStringList{"Startup API: Unauthorized"};
        QTest::newRow("server error") << 500 << QByteArray("down") << true << QStringList{"Startup API: Offline"};
        QTest::newRow("empty body") << 200 << QByteArray() << true << QStringList{"Startup API: Invalid JSON"};
        QTest::newRow("mandatory without a file")
            << 200 << QByteArray(R"({"update":{"updateAvailable":true,"mandatory":true}})") << false
            << QStringList{"Startup API: Update Available", "Startup API: Update Missing File"};
        QTest::newRow("optional with the check off: no hand-over")
            << 200 << QByteArray(R"({"update":{"updateAvailable":true,"downloadUrl":"files/a.zip"}})") << false
            << QStringList{"Startup API: Connected"};
        QTest::newRow("insecure download address")
            << 200
            << QByteArray("{\"update\":{\"updateAvailable\":true,\"mandatory\":true,"
                          "\"downloadUrl\":\"http://files.example/a.zip\"}}")
            << true << QStringList{"Startup API: Update Available", "Startup API: Invalid Update URL"};
    }
    void labelStates()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, autoUpdate);
        QFETCH(QStringList, labels);
        WebTestPeer peer;
        QVERIFY(peer.listen());
        peer.handler = [&](const PeerRequest &) { return WebTestPeer::json(status, body); };
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url(QStringLiteral("svc")));
        ControllerFixture fixture;
        fixture.controller->autoUpdateEnabled = autoUpdate;
        fixture.controller->postStartupClientInfo();
        QCOMPARE(fixture.statuses.size(), 1);
        QCOMPARE(fixture.lastStatusText(), QStringLiteral("Startup API: Connecting"));
        QCOMPARE(fixture.lastStatus().color, startupapi::amber());
        QCOMPARE(fixture.lastStatus().toolTip, peer.url(QStringLiteral("svc/api/clients/startup")).toString());
        QCOMPARE(fixture.messages, QStringList{"Connecting to update server..."});
        QTRY_COMPARE(fixture.statuses.size(), labels.size() + 1);
        QTest::qWait(100);
        QStringList seen;
        for (qsizetype i = 1; i < fixture.statuses.size(); ++i)
            seen.append(fixture.statuses.at(i).text);
        QCOMPARE(seen, labels);
        QCOMPARE(peer.requestsTo("/svc/api/clients/startup").size(), 1);
        QCOMPARE(fixture.controller->hasStartupResponse, status < 400 && !body.isEmpty());
        QVERIFY(peer.requestsTo("/svc/api/updates/history").isEmpty());
    }

    // The transfer timeout is reported as such, not as the cancel Qt makes of it.
    void silentService()
    {
        WebTestPeer peer;
        QVERIFY(peer.listen());
        peer.handler = [](const PeerRequest &) {
            PeerResponse none;
            none.noAnswer = true;
            return none;
        };
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        ControllerFixture fixture;
        fixture.controller->startupTransferTimeoutMs = 300;
        QTest::ignoreMessage(QtWarningMsg, "Startup client info request failed: The server did not answer within 0.3 s.");
        fixture.controller->postStartupClientInfo();
        QTRY_COMPARE(fixture.lastStatusText(), QStringLiteral("Startup API: Offline"));
        QCOMPARE(fixture.lastStatus().toolTip, QStringLiteral("The server did not answer within 0.3 s."));
    }

    void offlineWithoutService()
    {
        const quint16 closedPort = closedLoopbackPort();
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        ControllerFixture fixture;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Startup client info request failed: ")));
        fixture.controller->postStartupClientInfo();
        QTRY_COMPARE(fixture.lastStatusText(), QStringLiteral("Startup API: Offline"));
        QCOMPARE(fixture.lastStatus().color, startupapi::red());
        QVERIFY(!fixture.lastStatus().toolTip.isEmpty());
        QVERIFY(!fixture.controller->hasStartupResponse);
    }

    // An offered optional update asks; No skips it without a history event.
    void promptSkipped()
    {
        WebTestPeer peer;
        QVERIFY(peer.listen());
        peer.handler = [](const PeerRequest &request) {
            if (request.path == "/api/clients/startup")
                return WebTestPeer::json(200, R"({"update":{"updateAvailable":true,"latestBuildNumber":"2651",
                    "latest":{"downloadUrl":"files/a.zip","releaseNotes":" Faster. "}}})");
            return WebTestPeer::json(200, "{}");
        };
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        ControllerFixture fixture;
        fixture.window.show();
        QString seen;
        answerNextMessageBox(QMessageBox::No, &seen);
        fixture.controller->postStartupClientInfo();
        QTRY_VERIFY(fixture.messages.size() == 2);
        QCOMPARE(fixture.messages.last(), QStringLiteral("Update skipped. Current build: 2650, server build: 2651"));
        QCOMPARE(seen, QStringLiteral("A new update is available.\n\nCurrent version: 1.0.0.2650\n"
                                      "Remote version: 1.0.0.2651\nFaster."));
        QCOMPARE(fixture.lastStatusText(), QStringLiteral("Startup API: Update Available"));
        QCOMPARE(fixture.lastStatus().toolTip,
                 QStringLiteral("Update is available.\nCurrent build: 2650\nServer build: 2651"));
        QTest::qWait(100);
        QCOMPARE(peer.requests.size(), 1);
    }

    // The window: the label before anything is sent, and the report once, 500 ms after the
    // start-up project.
    void windowHooks()
    {
        WebTestPeer peer;
        QVERIFY(peer.listen());
        peer.handler = [](const PeerRequest &) { return WebTestPeer::json(200, R"({"update":{}})"); };
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        MainWindow window;
        QLabel *label = window.startupApiLabel;
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Startup API: Waiting"));
        QCOMPARE(label->toolTip(), QStringLiteral("Startup API request has not been sent yet."));
        QCOMPARE(label->palette().color(QPalette::WindowText), startupapi::grey());
        QCOMPARE(label->width(), 260);

        QElapsedTimer clock;
        clock.start();
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Startup API: Connected"), 10000);
        QVERIFY(clock.elapsed() >= 500);
        QCOMPARE(label->palette().color(QPalette::WindowText), startupapi::green());
        QTest::qWait(800);
        QCOMPARE(peer.requests.size(), 1);

        // An invalid colour shows grey.
        window.setStartupApiStatus(QStringLiteral("x"), QColor(), QStringLiteral("tip"));
        QCOMPARE(label->palette().color(QPalette::WindowText), startupapi::grey());
        QVERIFY(label->styleSheet().isEmpty());
    }
};

QTEST_MAIN(TestStartupReport)
#include "tst_startupreport.moc"
