// The Update dialog: its details text, its states (stored description, connecting,
// answers, failures), a reply after Close, the startup check setting and the download
// it starts.
#include <QtTest>

#include "app/MainWindow.h"
#include "controller_fixture.h"
#include "online/UpdateDialog.h"
#include "online/UpdatePlan.h"
#include "online_test_support.h"
#include "platform/gpu/GpuDevice.h"
#include "web_test_peer.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

namespace {

UpdateInfo info(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// What the dialog shows, read from its widgets.
struct DialogState {
    QString status;
    bool bannerShown = false;
    QString current;
    QString server;
    QString type;
    QString details;
    bool downloadEnabled = false;
    bool checkEnabled = false;
};

DialogState stateOf(QDialog *dialog)
{
    DialogState state;
    state.status = dialog->findChild<QLabel *>(QStringLiteral("updateStatus"))->text();
    state.bannerShown = !dialog->findChild<QLabel *>(QStringLiteral("updateBanner"))->isHidden();
    state.current = dialog->findChild<QLineEdit *>(QStringLiteral("updateCurrentBuild"))->text();
    state.server = dialog->findChild<QLineEdit *>(QStringLiteral("updateServerBuild"))->text();
    state.type = dialog->findChild<QLineEdit *>(QStringLiteral("updateType"))->text();
    state.details = dialog->findChild<QPlainTextEdit *>(QStringLiteral("updateDetails"))->toPlainText();
    state.downloadEnabled = dialog->findChild<QPushButton *>(QStringLiteral("updateDownload"))->isEnabled();
    state.checkEnabled = dialog->findChild<QPushButton *>(QStringLiteral("updateCheckNow"))->isEnabled();
    return state;
}

QPushButton *button(QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

// Runs the dialog; `step` is called with it every 20 ms until it returns true. A dialog
// still open after 20 s is closed, so that a failing test ends.
void runDialog(UpdateController &controller, const std::function<bool(QDialog *)> &step, bool *timedOut)
{
    *timedOut = false;
    QElapsedTimer clock;
    clock.start();
    const QPointer<QTimer> driver = whenModal([&, step](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || dialog->objectName() != QLatin1String("updateDialog"))
            return false;
        if (clock.elapsed() > 20000) {
            *timedOut = true;
            dialog->reject();
            return true;
        }
        return step(dialog);
    });
    controller.showUpdateDialog();
    delete driver.data();
}

struct DialogService {
    WebTestPeer peer;
    ScopedEnvironment environment;
    ControllerFixture fixture;
    PeerResponse startupAnswer = WebTestPeer::json(200, "{}");
    DialogService()
    {
        peer.listen();
        peer.handler = [this](const PeerRequest &request) {
            if (request.path == "/api/clients/startup")
                return startupAnswer;
            if (request.path == "/api/updates/history")
                return WebTestPeer::json(200, "{}");
            PeerResponse file;
            file.body = "file";
            return file;
        };
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        fixture.controller->startDetachedProcess = [](const QString &, const QStringList &, const QString &) {
            return true;
        };
        fixture.window.show();
    }
    QString endpoint() const { return peer.url(QStringLiteral("api/clients/startup")).toString(); }
};

// Opens the dialog, waits for its check to finish and takes what it shows.
bool checkOnce(DialogService &service, DialogState *shown)
{
    bool timedOut = false;
    runDialog(*service.fixture.controller, [&](QDialog *dialog) {
        if (!button(dialog, "updateCheckNow")->isEnabled() || service.peer.requests.isEmpty())
            return false;
        *shown = stateOf(dialog);
        dialog->accept();
        return true;
    }, &timedOut);
    return !timedOut;
}

} // namespace

class TestUpdateDialog : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        useTestSettings("TarvolentGuideUpdateDialogTest");
    }
    void cleanup()
    {
        QDir(updateWorkDirectory()).removeRecursively();
        QSettings().clear();
    }

    void detailsText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("details");
        QTest::newRow("no update object") << QByteArray(R"({"currentBuildNumber":"2650","updateAvailable":false})")
                                          << "Status: No update available\nCurrent build: 2650\nUpdate type: exe";
        QTest::newRow("everything")
            << QByteArray(R"({"updateAvailable":true,"currentBuild":2650,"latestBuildNumber":"2651","channel":" beta ",
                             "reason":"update_available","latest":{"updateType":"zip","fileName":"a.zip",
                             "sizeBytes":1572864,"publishedAt":"2026-01-02","releaseNotes":" Faster.\n"}})")
            << "Status: Update available\nCurrent build: 2650\nLatest build: 2651\nChannel: beta\n"
               "Reason: Update available\nUpdate type: package\nFile: a.zip\nSize: 1.50 MB (1572864 bytes)\n"
               "Published: 2026-01-02\nRelease notes: Faster.";
        QTest::newRow("scalars, a size as text, unknown reason")
            << QByteArray(R"({"channel":true,"reason":"maintenance","latest":{"sizeBytes":"2048","fileName":7}})")
            << "Status: No update available\nCurrent build: 2650\nChannel: true\nReason: maintenance\n"
               "Update type: exe\nFile: 7\nSize: 0.00 MB (2048 bytes)";
        QTest::newRow("reasons and a zero size")
            << QByteArray(R"({"reason":"up_to_date","latest":{"sizeBytes":0,"publishedAt":[1]}})")
            << "Status: No update available\nCurrent build: 2650\nReason: Up to date\nUpdate type: exe";
        QTest::newRow("nothing published")
            << QByteArray(R"({"reason":"no_update_published"})")
            << "Status: No update available\nCurrent build: 2650\nReason: No update published\nUpdate type: exe";
    }
    void detailsText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, details);
        QCOMPARE(updateDetailsText(info(json.constData())), details);
    }

    // After a startup reply the stored description shows first, then the connecting state
    // of the check the dialog starts by itself.
    void storedDescriptionThenConnecting()
    {
        DialogService service;
        service.startupAnswer.noAnswer = true;
        UpdateController &controller = *service.fixture.controller;
        controller.lastStartupResponse = QJsonDocument::fromJson(
            R"({"update":{"updateAvailable":true,"latestBuildNumber":"2651","downloadUrl":"files/a.zip","type":"zip"}})");
        controller.hasStartupResponse = true;
        DialogState first;
        bool sawFirst = false;
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                first = stateOf(dialog);
                sawFirst = true;
            }
        });
        DialogState connecting;
        bool timedOut = false;
        runDialog(controller, [&](QDialog *dialog) {
            if (service.peer.requests.isEmpty())
                return false;
            connecting = stateOf(dialog);
            button(dialog, "updateClose")->click();
            return true;
        }, &timedOut);
        QVERIFY(!timedOut);
        QVERIFY(sawFirst);
        QCOMPARE(first.status, QStringLiteral("Update available."));
        QVERIFY(!first.bannerShown);
        QCOMPARE(first.server, QStringLiteral("2651"));
        QCOMPARE(first.type, QStringLiteral("package"));
        QVERIFY(first.downloadEnabled);
        QCOMPARE(connecting.status, QStringLiteral("Connecting to update server..."));
        QVERIFY(connecting.bannerShown);
        QCOMPARE(connecting.current, QStringLiteral("2650"));
        QCOMPARE(connecting.server, QStringLiteral("Checking..."));
        QCOMPARE(connecting.type, QStringLiteral("-"));
        QCOMPARE(connecting.details, QStringLiteral("Connecting: ") + service.endpoint());
        QVERIFY(!connecting.downloadEnabled);
        QVERIFY(!connecting.checkEnabled);
        QCOMPARE(service.peer.requests.first().header("Content-Type"), QByteArray("application/json"));
    }

    void connectingWithoutStoredReply()
    {
        DialogService service;
        service.startupAnswer.noAnswer = true;
        DialogState first;
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                first = stateOf(dialog);
        });
        bool timedOut = false;
        runDialog(*service.fixture.controller, [](QDialog *dialog) {
            dialog->reject();
            return true;
        }, &timedOut);
        QCOMPARE(first.status, QStringLiteral("Connecting to update server..."));
        QCOMPARE(first.details, QStringLiteral("Connecting: ") + service.endpoint());
        QCOMPARE(first.server, QStringLiteral("Checking..."));
    }

    // What a finished check shows.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("details");  // empty: not compared
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("label");
        QTest::newRow("no update object")
            << 200 << QByteArray(R"({"status":"ok"})") << "No update available." << "Unknown" << "-"
            << "Status: No update available\nCurrent build: 2650\nUpdate type: exe" << false
            << "Startup API: Connected";
        QTest::newRow("available without an address")
            << 200 << QByteArray(R"({"update":{"updateAvailable":true,"latestBuildNumber":"2651","updateType":"zip"}})")
            << "Update available, but no valid download URL was provided." << "2651" << "package" << "" << false
            << "Startup API: Update Available";
        QTest::newRow("available with an insecure address")
            << 200 << QByteArray("{\"update\":{\"updateAvailable\":true,\"downloadUrl\":\"http://files.example/a.zip\"}}")
            << "Update available, but no valid download URL was provided.\n"
               "Only https addresses may be contacted: http://files.example/a.zip"
            << "Unknown" << "package" << "" << false
            << "Startup API: Update Available";
        QTest::newRow("available")
            << 200 << QByteArray(R"({"update":{"updateAvailable":true,"latest":{"url":"files/a.zip","build":"2651"}}})")
            << "Update available." << "2651" << "package" << "" << true << "Startup API: Update Available";
        QTest::newRow("server error") << 500 << QByteArray("down") << "Update check failed." << "Unavailable" << "-"
                                      << "HTTP 500\ndown" << false << "Startup API: Offline";
        QTest::newRow("unauthorized") << 401 << QByteArray() << "Update check failed." << "Unavailable" << "-" << ""
                                      << false << "Startup API: Unauthorized";
        QTest::newRow("invalid JSON") << 200 << QByteArray("<html>") << "Update check returned invalid JSON."
                                      << "Unavailable" << "-" << "" << false << "Startup API: Invalid JSON";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        QFETCH(QString, server);
        QFETCH(QString, type);
        QFETCH(QString, details);
        QFETCH(bool, download);
        QFETCH(QString, label);
        DialogService service;
        service.startupAnswer = WebTestPeer::json(status, body);
        DialogState shown;
        QVERIFY(checkOnce(service, &shown));
        QCOMPARE(shown.status, line);
        QVERIFY(!shown.bannerShown);
        QCOMPARE(shown.server, server);
        QCOMPARE(shown.type, type);
        if (!details.isEmpty())
            QCOMPARE(shown.details, details);
        QCOMPARE(shown.downloadEnabled, download);
        QCOMPARE(service.fixture.lastStatusText(), label);
        QCOMPARE(service.fixture.controller->hasStartupResponse, status < 400 && body.startsWith('{'));
        // A manual check asks nothing and reports no history.
        QVERIFY(service.peer.requestsTo("/api/updates/history").isEmpty());
    }

    // The check's transfer timeout is reported as such, not as the cancel Qt makes of it.
    void silentService()
    {
        DialogService service;
        service.startupAnswer.noAnswer = true;
        service.fixture.controller->checkTransferTimeoutMs = 300;
        DialogState shown;
        QVERIFY(checkOnce(service, &shown));
        QCOMPARE(shown.status, QStringLiteral("Update check failed."));
        QCOMPARE(shown.details, QStringLiteral("The server did not answer within 0.3 s."));
        QCOMPARE(service.fixture.lastStatus().toolTip, QStringLiteral("The server did not answer within 0.3 s."));
    }

    // A disabled button is drawn disabled: dimmer text and face than the enabled buttons
    // beside it.
    void disabledButtonsLookDisabled()
    {
        DialogService service;
        service.startupAnswer = WebTestPeer::json(200, R"({"status":"ok"})");
        QImage disabled;
        QImage enabled;
        bool timedOut = false;
        runDialog(*service.fixture.controller, [&](QDialog *dialog) {
            if (!button(dialog, "updateCheckNow")->isEnabled() || service.peer.requests.isEmpty())
                return false;
            QPushButton *download = button(dialog, "updateDownload");
            QPushButton *check = button(dialog, "updateCheckNow");
            if (download->isEnabled())
                return false;
            disabled = download->grab().toImage();
            enabled = check->grab().toImage();
            dialog->accept();
            return true;
        }, &timedOut);
        QVERIFY(!timedOut);
        // The brightest pixels are the text; the middle row's left edge inside the frame is the face.
        const auto brightest = [](const QImage &image) {
            int best = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    best = std::max(best, qGray(image.pixel(x, y)));
            }
            return best;
        };
        QVERIFY2(brightest(enabled) >= 230, qPrintable(QString::number(brightest(enabled))));
        QVERIFY2(brightest(disabled) <= 170, qPrintable(QString::number(brightest(disabled))));
        const QColor enabledFace = enabled.pixelColor(6, enabled.height() / 2);
        const QColor disabledFace = disabled.pixelColor(6, disabled.height() / 2);
        QVERIFY2(disabledFace.lightness() < enabledFace.lightness(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(disabledFace.name(), enabledFace.name())));
    }

    // A reply after Close changes nothing, not even the status-bar label.
    void replyAfterClose()
    {
        DialogService service;
        const QByteArray late = R"({"update":{"updateAvailable":true}})";
        service.startupAnswer = WebTestPeer::json(200, QByteArray());
        service.startupAnswer.pieces = {{700, late}};
        UpdateController &controller = *service.fixture.controller;
        const QJsonDocument older = QJsonDocument::fromJson(R"({"older":true})");
        controller.lastStartupResponse = older;
        controller.hasStartupResponse = true;
        bool timedOut = false;
        runDialog(controller, [&](QDialog *dialog) {
            if (service.peer.requests.isEmpty())
                return false;
            button(dialog, "updateClose")->click();
            return true;
        }, &timedOut);
        QVERIFY(!timedOut);
        const qsizetype statuses = service.fixture.statuses.size();
        QTest::qWait(1200);
        QCOMPARE(service.fixture.statuses.size(), statuses);
        QCOMPARE(controller.lastStartupResponse, older);
    }

    // A mandatory update found by the check closes the dialog and downloads at once.
    void mandatoryUpdateDownloadsAtOnce()
    {
        DialogService service;
        service.startupAnswer = WebTestPeer::json(
            200, R"({"update":{"updateAvailable":true,"mandatory":true,"latestBuildNumber":"2651",
                     "latest":{"downloadUrl":"files/m.zip","sha256":"00"}}})");
        bool timedOut = false;
        runDialog(*service.fixture.controller, [](QDialog *) { return false; }, &timedOut);
        QVERIFY(!timedOut);
        QTRY_COMPARE(service.peer.requestsTo("/files/m.zip").size(), 1);
        QTRY_VERIFY(!service.fixture.controller->downloadInProgress);
        // The checksum "00" does not match: nothing is installed.
        QCOMPARE(service.fixture.warnings.last(),
                 QStringLiteral("Update checksum mismatch.\nExpected: 00\nActual: ")
                     + QString::fromLatin1(QCryptographicHash::hash("file", QCryptographicHash::Sha256).toHex()));
    }

    void downloadFromTheDialog()
    {
        DialogService service;
        service.startupAnswer = WebTestPeer::json(
            200, R"({"update":{"updateAvailable":true,"latestBuildNumber":"2651","downloadUrl":"files/d.zip"}})");
        bool timedOut = false;
        runDialog(*service.fixture.controller, [](QDialog *dialog) {
            QPushButton *download = button(dialog, "updateDownload");
            if (!download->isEnabled())
                return false;
            download->click();
            return true;
        }, &timedOut);
        QVERIFY(!timedOut);
        QVERIFY(service.peer.requestsTo("/files/d.zip").isEmpty());
        QTRY_COMPARE(service.peer.requestsTo("/files/d.zip").size(), 1);
        QTRY_VERIFY(!service.fixture.controller->downloadInProgress);
    }

    void startupCheckSetting()
    {
        DialogService service;
        service.startupAnswer.noAnswer = true;
        QSettings().setValue(QStringLiteral("updates/autoUpdate"), true);
        UpdateController &controller = *service.fixture.controller;
        QVERIFY(controller.autoUpdateEnabled);
        QList<QVariant> stored;
        bool timedOut = false;
        runDialog(controller, [&](QDialog *dialog) {
            auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("updateAutoCheck"));
            if (!box->isChecked())
                return false;
            box->click();
            stored.append(QSettings().value(QStringLiteral("updates/autoUpdate")));
            box->click();
            stored.append(QSettings().value(QStringLiteral("updates/autoUpdate")));
            dialog->reject();
            return true;
        }, &timedOut);
        QVERIFY(!timedOut);
        QCOMPARE(stored, (QList<QVariant>{false, true}));
        QCOMPARE(service.fixture.messages,
                 (QStringList{"Startup update check disabled.", "Startup update check enabled."}));
        QVERIFY(controller.autoUpdateEnabled);
    }

    // Help > Update opens the dialog on the window.
    void helpMenuEntry()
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
        MainWindow window;
        window.startupReportScheduled = true;
        QAction *update = nullptr;
        for (QAction *menu : window.menuBar()->actions()) {
            if (menu->text() == QLatin1String("Help") && menu->menu())
                update = menu->menu()->actions().value(1);
        }
        QVERIFY(update);
        QCOMPARE(update->text(), QStringLiteral("Update"));
        QWidget *parent = nullptr;
        whenModal([&parent](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            if (!dialog || dialog->objectName() != QLatin1String("updateDialog"))
                return false;
            parent = dialog->parentWidget();
            dialog->reject();
            return true;
        });
        update->trigger();
        QCOMPARE(parent, &window);
        QTRY_COMPARE(peer.requests.size(), 1);
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
