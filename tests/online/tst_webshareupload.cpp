// The web share upload against a peer on 127.0.0.1: the title, texts and scene cut-out as
// tables; the request's address, headers and body; the 100 MiB limit with a body of exactly
// that size sent and one byte more refused; only a 201 with a link of the service's own
// counts; the three timers and the transfer timeout, injected short; cancel; export
// failures; and no PIN or credential in the log.
#include <QtTest>

#include "online/WebServiceClient.h"
#include "online/WebShareUpload.h"
#include "online_test_support.h"
#include "web_share_test_support.h"
#include "web_test_peer.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace {

// Differs from the "Exported" title in smallScene(), so a body that carries kStage shows that the
// upload replaced the title.
const QString kStage = QStringLiteral("Show 1 - Stage");

// Holds two objects, one texture and an empty dimensions list, so each count in the summary line
// differs from the others: 2, 1 and 0.
QJsonObject smallScene()
{
    return QJsonObject{{"title", "Exported"},
                       {"camera", QJsonObject{{"fov", 45}}},
                       {"objects", QJsonArray{QJsonObject{{"name", "Wall"}}, QJsonObject{{"name", "Floor"}}}},
                       {"textures", QJsonObject{{"t0", "data:image/webp;base64,AAAA"}}},
                       {"dimensions", QJsonArray{}}};
}

// Writes the page, reporting two steps as the viewer export does.
WebSharePageExport pageWriter(const QByteArray &page, QStringList *folders = nullptr)
{
    // The page is captured by value and may outlive the caller's argument, while folders is a
    // plain pointer whose list has to live until the export has run.
    return [page, folders](const QString &path, QString *, const std::function<void(int, const QString &)> &progress) {
        // The folder is noted before the file is opened, so a caller can check its removal even if
        // the write fails.
        if (folders)
            folders->append(QFileInfo(path).absolutePath());
        progress(10, QStringLiteral("1 / 6 · Preparing"));
        // The file is a local, so it is flushed and closed when the lambda returns, before the
        // caller of the export goes on to read the page.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
            return false;
        progress(100, QStringLiteral("6 / 6 · Scene file complete"));
        return true;
    };
}

// Builds a job whose export cannot fail short of a disk error. An empty pin stands for a share
// without a PIN, which requestAndBody() checks as pinRequired false.
WebShareUploadJob job(const QByteArray &page, const QString &pin = QString())
{
    WebShareUploadJob result;
    result.title = kStage;
    result.viewLabel = QStringLiteral("Stage");
    result.pin = pin;
    result.exportPage = pageWriter(page);
    return result;
}

QByteArray pageOf(const QJsonObject &scene)
{
    return viewerPage(QJsonDocument(scene).toJson(QJsonDocument::Compact));
}

// The default link meets the rules that answers_data() breaks one at a time: https, the host of
// the share root and a path below /view/.
PeerResponse created(const QByteArray &url = "https://127.0.0.1/view/abc123")
{
    const QJsonObject answer{{"url", QString::fromUtf8(url)}, {"expiresAt", "2027-06-30T12:00:00Z"}};
    return WebTestPeer::json(201, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so a row gets its own peer, share root,
// clipboard text and list of opened links. The message log and the test settings last for the
// whole run, which lets cleanupTestCase() search the output of all tests for one and the same
// credential.
class TestWebShareUpload : public QObject {
    Q_OBJECT

    QWidget window;
    // Replaced for each row, so its request list starts empty and a size of 1 means one request by
    // this run.
    std::unique_ptr<WebTestPeer> peer;
    // Lives from initTestCase() to cleanupTestCase(), not per test, because the search for PINs
    // and the credential covers the whole run.
    std::unique_ptr<MessageLog> log;
    // Filled by openUrl() in place of a browser start, and cleared in init().
    QList<QUrl> openedUrls;

public Q_SLOTS:
    // QDesktopServices calls this slot by its name, given as a string in initTestCase(). It stands
    // among the public slots because Qt Test runs private slots as tests.
    void openUrl(const QUrl &url) { openedUrls.append(url); }

private Q_SLOTS:
    void initTestCase()
    {
        // The log comes first, so messages from the setup below are searched as well.
        log = std::make_unique<MessageLog>();
        useTestSettings("TarvolentGuideWebShareUploadTest");
        // Both schemes are routed to this object, so no browser opens during the run and a wrongly
        // opened http link would be noticed too.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }
    void init()
    {
        peer = std::make_unique<WebTestPeer>();
        QVERIFY(peer->listen());
        // Set after listen(), so the root names a socket that already takes connections.
        setWebShareRootForTests(peer->url().toString());
        // A marker: runs that fail or are cancelled must leave this text in place, and a finished
        // share must replace it.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        openedUrls.clear();
    }
    void cleanup()
    {
        // The root is taken back before the peer goes, so nothing later is sent to an address that
        // no longer listens.
        setWebShareRootForTests(QString());
        peer.reset();
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        // Neither the PINs sent nor the credential ever reached the log.
        const QString text = log->text();
        // Asked for here again rather than stored, which works because repeated calls return the
        // same value, as credentialIsRandomAndPrivate() checks.
        const QString credential = webShareCredential();
        // An empty string is found in any text, so without this check a missing credential would
        // be reported below as a leaked one.
        QVERIFY(!credential.isEmpty());
        QVERIFY2(!text.contains(credential), qPrintable(text));
        // These are the PINs that requestAndBody() and openInBrowser() send. A test with a new PIN
        // has to add it here, or its leak goes unseen.
        QVERIFY2(!text.contains(QStringLiteral("4711")) && !text.contains(QStringLiteral("0815")), qPrintable(text));
        log.reset();
    }

    // The title is the project's file name and the tab text joined by " - ". Each part is trimmed
    // and has its own replacement when nothing is left of it.
    void titles_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("tabText");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("title");
        QTest::newRow("never saved") << QString() << QStringLiteral("Stage") << true
                                     << QStringLiteral("Untitled Project - Stage");
        // Just the last suffix is removed: " Hall.v2 .tvp" gives " Hall.v2 ", which trims to
        // "Hall.v2", so a dot within the name survives.
        QTest::newRow("complete base name, trimmed") << QStringLiteral("/shows/ Hall.v2 .tvp") << QStringLiteral(" Foyer ")
                                                     << true << QStringLiteral("Hall.v2 - Foyer");
        // The name before the suffix is a single space, so it is empty after trimming and counts
        // as a project that was never saved.
        QTest::newRow("blank name") << QStringLiteral("/shows/ .tvp") << QStringLiteral("A") << true
                                    << QStringLiteral("Untitled Project - A");
        // Blank tab text is treated as no text and gives way to "3D View".
        QTest::newRow("empty tab text") << QStringLiteral("/p/Show.tvp") << QStringLiteral("  ") << true
                                        << QStringLiteral("Show - 3D View");
        // With shown false the tab text is ignored although it is not empty.
        QTest::newRow("not in the tab widget") << QStringLiteral("/p/Show.tvp") << QStringLiteral("Stage") << false
                                               << QStringLiteral("Show - 3D View");
        // "Show - " takes 7 characters, which leaves 293 of the 400 x: the limit counts the whole
        // title, not the tab text alone.
        QTest::newRow("cut at 300") << QStringLiteral("/p/Show.tvp") << QString(400, u'x') << true
                                    << (QStringLiteral("Show - ") + QString(293, u'x'));
    }
    void titles()
    {
        QFETCH(QString, project);
        QFETCH(QString, tabText);
        QFETCH(bool, shown);
        QFETCH(QString, title);
        QCOMPARE(webShareTitle(project, tabText, shown), title);
        QVERIFY(title.size() <= 300);
    }

    void texts()
    {
        // A negative duration is shown as zero rather than with a minus sign.
        QCOMPARE(formatShareDuration(-5), QStringLiteral("0 min 0 s"));
        // Parts of a second are dropped, not rounded: 59999 ms stays at 59 s and does not become a
        // full minute.
        QCOMPARE(formatShareDuration(59999), QStringLiteral("0 min 59 s"));
        QCOMPARE(formatShareDuration(61000), QStringLiteral("1 min 1 s"));
        // There is no hour part, so the minutes run on past 59.
        QCOMPARE(formatShareDuration(3600000), QStringLiteral("60 min 0 s"));
        QCOMPARE(formatShareMegabytes(0), QStringLiteral("0.00 MB"));
        // A megabyte here is 1048576 bytes: 1572864 / 1048576 is 1.5.
        QCOMPARE(formatShareMegabytes(1572864), QStringLiteral("1.50 MB"));
        QCOMPARE(webShareSceneSummary(smallScene()), QStringLiteral("2 objects · 1 textures · 0 dimensions"));
        // Missing members count as zero, so a scene without them needs no special case.
        QCOMPARE(webShareSceneSummary(QJsonObject()), QStringLiteral("0 objects · 0 textures · 0 dimensions"));
    }

    // The times are milliseconds on one clock that starts with the run. A started or finished of
    // -1 means that moment has not come yet, and the finished time decides between stage 2 and
    // stage 3 of the text.
    void uploadTexts_data()
    {
        QTest::addColumn<qint64>("started");
        QTest::addColumn<qint64>("finished");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        // Elapsed is taken from zero on this clock, but speed from the start of the upload: at now
        // 3000 with a start of 1000 the text says 3 s elapsed, while the speed is worked out over
        // 2 s.
        QTest::addColumn<qint64>("now");
        // Milliseconds left on the server timer, or -1 when it is not running. They are cut to
        // whole seconds, so 55500 reads 55 s.
        QTest::addColumn<int>("serverLeft");
        QTest::addColumn<int>("percent");
        // Compared with the end of the text. An empty tail fits any text, so rows that have one
        // check the percentage alone.
        QTest::addColumn<QString>("tail");
        // 1 MiB of 4 MiB in 2 s: 0.50 MB/s, 3 MiB left take 6 s.
        QTest::newRow("uploading with an estimate")
            << qint64(1000) << qint64(-1) << qint64(1048576) << qint64(4194304) << qint64(3000) << -1 << 25
            << QStringLiteral("2 / 3 · Uploading Scene\nStage\n2 objects\n\nUploaded: 1.00 MB / 4.00 MB (25%)\n"
                              "Average speed: 0.50 MB/s\nElapsed: 0 min 3 s\nEstimated upload time remaining: about 0 min 6 s");
        // Without a start time there is no speed to estimate from, so the connection status takes
        // the place of the remaining time. The total of 100 bytes rounds to 0.00 MB.
        QTest::newRow("nothing sent yet: the connection status")
            << qint64(-1) << qint64(-1) << qint64(0) << qint64(100) << qint64(500) << -1 << 0
            << QStringLiteral("2 / 3 · Uploading Scene\nStage\n2 objects\n\nUploaded: 0.00 MB / 0.00 MB (0%)\n"
                              "Average speed: 0.00 MB/s\nElapsed: 0 min 0 s\nConnecting");
        // Bytes are sent but the total is 0. The percentage must stay at 0 instead of dividing by
        // it.
        QTest::newRow("no total: no percentage") << qint64(0) << qint64(-1) << qint64(10) << qint64(0) << qint64(10)
                                                 << -1 << 0 << QString();
        // 300 of 200 bytes would be 150 percent, which is capped at 100.
        QTest::newRow("more than the total shows 100") << qint64(0) << qint64(-1) << qint64(300) << qint64(200)
                                                       << qint64(10) << -1 << 100 << QString();
        // Speed over the upload only: 2 MiB in 1 s, then 4.5 s of waiting.
        QTest::newRow("waiting for the server")
            << qint64(1000) << qint64(2000) << qint64(2097152) << qint64(2097152) << qint64(6500) << 55500 << 100
            << QStringLiteral("3 / 3 · Waiting for Server\nStage\n2 objects\n\nUploaded: 2.00 MB / 2.00 MB (100%)\n"
                              "Average speed: 2.00 MB/s\nElapsed: 0 min 6 s\n\nWaiting for the server to validate and "
                              "save the scene and create the share link.\nWaiting: 0 min 4 s · Timeout in 55 s");
        // A finish time is enough for the waiting stage, even with no timer running. The -1 is
        // then shown as 0 s, not as a negative time.
        QTest::newRow("server timer not running") << qint64(0) << qint64(1) << qint64(5) << qint64(5) << qint64(2000)
                                                  << -1 << 100 << QStringLiteral("Timeout in 0 s");
    }
    void uploadTexts()
    {
        QFETCH(qint64, started);
        QFETCH(qint64, finished);
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(qint64, now);
        QFETCH(int, serverLeft);
        QFETCH(int, percent);
        QFETCH(QString, tail);
        WebShareUploadProgress progress;
        progress.uploadStartedAt = started;
        progress.uploadFinishedAt = finished;
        progress.bytesSent = sent;
        progress.bytesTotal = total;
        progress.connectionStatus = QStringLiteral("Connecting");
        progress.viewLabel = QStringLiteral("Stage");
        progress.sceneSummary = QStringLiteral("2 objects");
        // Starts outside the range of percentages, so a call that leaves it unset fails the
        // comparison.
        int shown = -1;
        const QString text = webShareUploadText(progress, now, serverLeft, &shown);
        QCOMPARE(shown, percent);
        QVERIFY2(text.endsWith(tail), qPrintable(text));
    }

    // The scene is taken out of the page text between the scene element's opening tag and the
    // closing tag, and is then parsed as a JSON object.
    void sceneFromPage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("found");
        QTest::newRow("viewer page") << viewerPage("{\"objects\":[1],\"title\":\"a\"}") << true;
        QTest::newRow("escaped markup inside") << viewerPage("{\"objects\":[],\"name\":\"\\u003c/script>\"}") << true;
        // Written out by hand because the closing tag must be missing. The JSON itself is
        // complete, so nothing but the tag makes this row fail.
        QTest::newRow("no closing tag")
            << QByteArray("<script id=\"scene-data\" type=\"application/json\">{\"objects\":[]}") << false;
        // A script element without the scene-data id is not taken for the scene.
        QTest::newRow("no scene element") << QByteArray("<html><script>{}</script></html>") << false;
        // Valid JSON, but a scene has to be an object.
        QTest::newRow("an array") << viewerPage("[1,2]") << false;
        QTest::newRow("not JSON") << viewerPage("{objects") << false;
    }
    void sceneFromPage()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, found);
        QJsonObject scene;
        QCOMPARE(webShareSceneFromPage(page, &scene), found);
        if (found)
            QVERIFY(scene.contains(QLatin1String("objects")));
    }

    void credentialIsRandomAndPrivate()
    {
        const QString credential = webShareCredential();
        // The anchors make the pattern cover the whole string. These characters can stand in the
        // Authorization header without any escaping.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(credential).hasMatch());
        QCOMPARE(webShareCredential(), credential);
        // The two values must differ, so that a share credential does not give away the
        // installation id.
        QVERIFY(credential != installationId());
        const QString file = QSettings().fileName();
        // Masks out the group and other bits and expects none of them set. The owner's own bits
        // are left out of the comparison.
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                             | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // The address is the share root's, whatever the environment says, and the request
    // carries the credential and no header of the other web service requests.
    void requestAndBody_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("no PIN") << QString();
        QTest::newRow("PIN") << QStringLiteral("4711");
    }
    void requestAndBody()
    {
        QFETCH(QString, pin);
        // A second peer that the environment points to. It must receive nothing, because a share
        // root that is set wins over the environment.
        WebTestPeer other;
        QVERIFY(other.listen());
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", other.url().toString());
        // The token is set on purpose: the missing X-Client-Token header below then shows that the
        // upload leaves it out, not that there was none to send.
        environment.set("TARVOLENTGUIDE_CLIENT_API_KEY", "client-token");
        // A root with a path of its own shows that the API path is appended to it: /service and
        // /api/3d-shares give the path checked below.
        setWebShareRootForTests(peer->url(QStringLiteral("service")).toString());
        peer->handler = [](const PeerRequest &) { return created(); };
        QStringList folders;
        WebShareUploadJob upload = job(pageOf(smallScene()), pin);
        // Replaces the exporter from job() with one that also notes the folder it was told to
        // write to.
        upload.exportPage = pageWriter(pageOf(smallScene()), &folders);
        // Has to exist before the upload starts, because runWebShareUpload() returns only after
        // its dialogs are done and the driver is what answers them.
        DialogDriver driver;
        runWebShareUpload(&window, upload, {});

        QCOMPARE(other.requests.size(), 0);
        QCOMPARE(peer->requests.size(), 1);
        const PeerRequest &request = peer->requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/service/api/3d-shares"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Read back from the same function the upload uses, so the test does not need to know the
        // value.
        QCOMPARE(request.header("Authorization"), "GuideShare " + webShareCredential().toLatin1());
        QVERIFY(!request.hasHeader("X-Client-Token"));
        QVERIFY(!request.header("User-Agent").contains("TarvolentGuide"));

        // Compact, the scene as exported but for its title, and the PIN or pinRequired.
        QVERIFY(!request.body.contains('\n') && !request.body.contains("\": ") && !request.body.contains(", \""));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Starts from the exported scene and changes just the title, so any other member lost or
        // altered on the way fails the comparison.
        QJsonObject expectedScene = smallScene();
        expectedScene[QLatin1String("title")] = kStage;
        QCOMPARE(body.value(QLatin1String("scene")).toObject(), expectedScene);
        // The key lists are compared whole, so a body with both pin and pinRequired, or with an
        // extra member, fails. QJsonObject returns its keys sorted, hence the alphabetical order.
        if (pin.isEmpty()) {
            QCOMPARE(body.keys(), (QStringList{"pinRequired", "scene"}));
            QCOMPARE(body.value(QLatin1String("pinRequired")), QJsonValue(false));
        } else {
            QCOMPARE(body.keys(), (QStringList{"pin", "scene"}));
            QCOMPARE(body.value(QLatin1String("pin")).toString(), pin);
        }

        // The result: the link on the clipboard, the box with link, PIN and expiry.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://127.0.0.1/view/abc123"));
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share Complete"));
        QCOMPARE(driver.boxes.first().text,
                 QStringLiteral("The share link has been copied to the clipboard.\n\nhttps://127.0.0.1/view/abc123\n\nPIN: "
                                "%1\nExpires: 2027-06-30T12:00:00Z\nYou can change the expiration date or delete the "
                                "share in the 3D Shares tab on the admin page.")
                     .arg(pin.isEmpty() ? QStringLiteral("None") : pin));
        // A link is opened only on request, so answering the box in the default way must not start
        // a browser.
        QVERIFY(openedUrls.isEmpty());
        // The temporary folder went with the run.
        QCOMPARE(folders.size(), 1);
        // The exported page holds the whole scene, so its folder must not stay behind after the
        // upload.
        QVERIFY(!QFileInfo::exists(folders.first()));
    }

    void openInBrowser()
    {
        peer->handler = [](const PeerRequest &) { return created(); };
        DialogDriver driver;
        // Picks the button by its exact text, so a mnemonic ampersand added to that label would
        // make the search come back empty.
        driver.answerBox = [](QMessageBox *box) -> QAbstractButton * {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QLatin1String("Open in Browser"))
                    return button;
            }
            return nullptr;
        };
        runWebShareUpload(&window, job(pageOf(smallScene()), QStringLiteral("0815")), {});
        // Comparing the whole list also catches a link that is opened twice.
        QCOMPARE(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/view/abc123"))});
    }

    // In the rows with status 201 the link is at fault. In the others the status alone rules the
    // answer out, and the message comes from the error member, the transport or the fallback text.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString failed = QStringLiteral("3D Web Share Failed");
        const QString invalid = QStringLiteral("The server returned an invalid share URL.");
        // The link would pass, but the status is not 201. With no error member and no transport
        // error, the fallback text is shown.
        QTest::newRow("200 with a good link is no share")
            << 200 << QByteArray("{\"url\":\"https://127.0.0.1/view/abc\"}") << failed << QStringLiteral("Unknown error");
        QTest::newRow("400 with the service's error")
            << 400 << QByteArray("{\"error\":\"Scene is empty.\"}") << failed << QStringLiteral("Scene is empty.");
        // The body is not JSON, so there is no service error to quote and the text of the network
        // reply is used.
        QTest::newRow("500 without an error member: the transport's text")
            << 500 << QByteArray("oops") << failed << QStringLiteral("server replied: Internal Server Error");
        QTest::newRow("redirect not followed") << 302 << QByteArray() << failed << QStringLiteral("Unknown error");
        QTest::newRow("http link") << 201 << QByteArray("{\"url\":\"http://127.0.0.1/view/abc\"}") << failed << invalid;
        // Also a loopback address, but the host must match the share root's exactly.
        QTest::newRow("other host") << 201 << QByteArray("{\"url\":\"https://127.0.0.2/view/abc\"}") << failed << invalid;
        // "/viewer/abc" begins with "/view" but not with "/view/", so this row fails if the check
        // loses its trailing slash.
        QTest::newRow("path outside /view/") << 201 << QByteArray("{\"url\":\"https://127.0.0.1/viewer/abc\"}") << failed
                                             << invalid;
        QTest::newRow("path case counts") << 201 << QByteArray("{\"url\":\"https://127.0.0.1/View/abc\"}") << failed
                                          << invalid;
        QTest::newRow("no link") << 201 << QByteArray("{}") << failed << invalid;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, text);
        peer->handler = [status, body, this](const PeerRequest &) {
            PeerResponse response = WebTestPeer::json(status, body);
            // The redirect points back at the same peer, so following it would show up as a second
            // request and break the count of 1 below.
            if (status == 302)
                response.headers.emplaceBack("Location", peer->url(QStringLiteral("view/abc")).toEncoded());
            return response;
        };
        DialogDriver driver;
        runWebShareUpload(&window, job(pageOf(smallScene())), {});
        QCOMPARE(peer->requests.size(), 1);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes.first().title, title);
        // Compared at the end because the transport puts the request address, which changes with
        // the peer, in front of "server replied".
        QVERIFY2(driver.boxes.first().text.endsWith(text), qPrintable(driver.boxes.first().text));
        QCOMPARE(driver.boxes.first().icon, QMessageBox::Warning);
        // A refused link must not reach the clipboard either.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // The kind picks a branch in the exporter of exportFailures(). Kind 2 never gets there, since
    // that row runs with no exporter at all.
    void exportFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");  // empty: no message at all
        QTest::newRow("export fails with its text") << 0 << QStringLiteral("HTML viewer template is invalid.");
        // The export returns false and leaves its error empty, so the upload supplies a text of
        // its own.
        QTest::newRow("export fails without a text") << 1 << QStringLiteral("Unable to prepare the scene.");
        QTest::newRow("no view any more") << 2 << QStringLiteral("There is no 3D View to export.");
        QTest::newRow("no closing tag") << 3 << QStringLiteral("Unable to prepare scene data.");
        QTest::newRow("scene is an array") << 4 << QStringLiteral("Unable to prepare scene data.");
        // The export reports success but leaves no file. The run then ends without a message,
        // which the empty text stands for.
        QTest::newRow("page not written") << 5 << QString();
    }
    void exportFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        WebShareUploadJob upload = job(QByteArray());
        QString seenLabel;
        // Starts as true, so the check at the end also fails if the exporter never got to see a
        // progress dialog.
        bool cancelEnabled = true;
        const auto write = [&](const QString &path, QString *error,
                               const std::function<void(int, const QString &)> &progress) {
            // Reported before the dialog is looked up, so the label read below already shows the
            // 40 percent.
            progress(40, QStringLiteral("2 / 6 · Writing"));
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (dialog) {
                seenLabel = DialogDriver::labelText(dialog);
                // The export runs inside this call and cannot be interrupted, so the cancel button
                // has to be disabled while it lasts.
                cancelEnabled = dialog->findChild<QPushButton *>()->isEnabled();
            }
            // Constructing a QFile creates nothing on disk. The kinds that need a page open it
            // themselves, so kind 5 really leaves no file.
            QFile file(path);
            switch (kind) {
            case 0: *error = QStringLiteral("HTML viewer template is invalid."); return false;
            case 1: return false;
            case 3:
                file.open(QIODevice::WriteOnly);
                file.write("<script id=\"scene-data\" type=\"application/json\">{\"objects\":[]}");
                return true;
            case 4:
                file.open(QIODevice::WriteOnly);
                file.write(viewerPage("[]"));
                return true;
            default: return true;
            }
        };
        if (kind != 2)
            upload.exportPage = write;
        else
            upload.exportPage = nullptr;
        DialogDriver driver;
        runWebShareUpload(&window, upload, {});
        QCOMPARE(peer->requests.size(), 0);
        if (text.isEmpty()) {
            QCOMPARE(driver.boxes.size(), 0);
        } else {
            QCOMPARE(driver.boxes.size(), 1);
            // Failures before the request carry this title. "3D Web Share Failed" is kept for runs
            // that got as far as sending.
            QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share"));
            QCOMPARE(driver.boxes.first().text, text);
        }
        if (kind != 2) {
            // The 40 percent and the step text come from the progress call in the exporter, set
            // into the first of the three stages.
            QCOMPARE(seenLabel, QStringLiteral("1 / 3 · Preparing Scene (40%)\n\n2 / 6 · Writing\n\nElapsed: 0 s"));
            QVERIFY(!cancelEnabled);
        }
    }

    // A body of exactly 104857600 bytes goes out; one byte more is refused before sending.
    void bodyLimit_data()
    {
        QTest::addColumn<qint64>("extra");
        QTest::newRow("at the limit") << qint64(0);
        QTest::newRow("one byte more") << qint64(1);
    }
    void bodyLimit()
    {
        QFETCH(qint64, extra);
        // The letter p is one byte in UTF-8 and needs no JSON escape, so each padding character
        // makes the body exactly one byte longer.
        const auto sceneWith = [](qint64 padding) {
            QJsonObject scene = smallScene();
            scene[QLatin1String("pad")] = QString(qsizetype(padding), u'p');
            return scene;
        };
        // Measured with the pad member present but empty, so its name and quotes are already
        // counted. Title and PIN must match those of job(), or the sum below is off.
        const qint64 overhead = webShareUploadBody(sceneWith(0), kStage, QString()).size();
        // Overhead plus padding gives the limit plus extra: with extra 0 the body has 104857600
        // bytes, with extra 1 it has 104857601.
        const QJsonObject scene = sceneWith(kWebShareBodyLimit - overhead + extra);
        qint64 received = -1;
        peer->handler = [&received](const PeerRequest &request) {
            // Keeps just the size. Comparing it with the limit shows that the whole body arrived,
            // not merely that a request was made.
            received = request.body.size();
            return created();
        };
        DialogDriver driver;
        runWebShareUpload(&window, job(pageOf(scene)), {});
        QCOMPARE(driver.boxes.size(), 1);
        if (extra == 0) {
            QCOMPARE(received, kWebShareBodyLimit);
            QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share Complete"));
        } else {
            // The size is checked before the request is made, so the peer must not see even the
            // start of one.
            QCOMPARE(peer->requests.size(), 0);
            QCOMPARE(driver.boxes.first().text,
                     QStringLiteral("Shared scenes are limited to 100 MB. Reduce texture sizes or the number of objects."));
        }
        peer->requests.clear();
    }

    // Each row cuts one limit to 400 ms and leaves the other two at a minute or more, so the short
    // one is what ends the run.
    void timeouts_data()
    {
        QTest::addColumn<int>("transferMs");
        QTest::addColumn<int>("overallMs");
        QTest::addColumn<int>("serverMs");
        // True just for the server timer, whose row checks the text shown between the last byte
        // and the timeout.
        QTest::addColumn<bool>("sawWaiting");
        QTest::newRow("server timer after the last byte") << 60000 << 300000 << 400 << true;
        QTest::newRow("overall timer") << 60000 << 400 << 60000 << false;
        QTest::newRow("transfer timeout of the transport") << 400 << 300000 << 60000 << false;
    }
    void timeouts()
    {
        QFETCH(int, transferMs);
        QFETCH(int, overallMs);
        QFETCH(int, serverMs);
        QFETCH(bool, sawWaiting);
        peer->handler = [](const PeerRequest &) {
            PeerResponse response;
            response.noAnswer = true;
            return response;
        };
        DialogDriver driver;
        QString waitingText;
        // Each matching label overwrites the one before, so the last waiting text shown is what
        // gets checked.
        driver.onProgress = [&waitingText](QProgressDialog *dialog) {
            const QString text = DialogDriver::labelText(dialog);
            if (text.startsWith(QStringLiteral("3 / 3 · Waiting for Server")) && text.contains(QLatin1String("Timeout in")))
                waitingText = text;
        };
        QElapsedTimer clock;
        clock.start();
        runWebShareUpload(&window, job(pageOf(smallScene())), {transferMs, overallMs, serverMs, 20});
        // Well below the 60000 ms of the next shortest limit, so a run that was ended by the wrong
        // timer fails here.
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share Failed"));
        // All three limits give the same text. The scene may have been saved although no answer
        // came, so it sends the user to the share list before a second try.
        QCOMPARE(driver.boxes.first().text, QStringLiteral("The server response timed out. Check the 3D Shares list on "
                                                           "the admin page before trying again."));
        if (sawWaiting) {
            // The body is a few hundred bytes, which rounds to 0.00 MB, while the 100% shows that
            // all of it was sent.
            QVERIFY2(waitingText.contains(QLatin1String("Uploaded: 0.00 MB / 0.00 MB (100%)")), qPrintable(waitingText));
            // The server timer starts with 400 ms, which is under a second, so the time left reads
            // 0 s from the first label on.
            QVERIFY2(waitingText.contains(QLatin1String("Timeout in 0 s")), qPrintable(waitingText));
        }
    }

    // Cancel while waiting for the answer ends silently.
    void cancelWhileWaiting()
    {
        peer->handler = [](const PeerRequest &) {
            PeerResponse response;
            response.noAnswer = true;
            return response;
        };
        DialogDriver driver;
        bool clicked = false;
        driver.onProgress = [&clicked](QProgressDialog *dialog) {
            // The callback runs for more than one label, so the flag keeps the click to one.
            // Waiting for stage 3 makes the cancel come after the body has been sent.
            if (!clicked && DialogDriver::labelText(dialog).startsWith(QStringLiteral("3 / 3 · Waiting for Server"))) {
                clicked = true;
                dialog->findChild<QPushButton *>()->click();
            }
        };
        // All limits are a minute or longer, so the run ends through the click and not through a
        // timeout, which would show a box.
        runWebShareUpload(&window, job(pageOf(smallScene())), {60000, 300000, 60000, 20});
        QVERIFY(clicked);
        QCOMPARE(driver.boxes.size(), 0);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // A build without a service root of its own shares where TARVOLENTGUIDE_API_BASE_URL
    // points (otherwise no share could ever be made with it); with no address at all the
    // request fails at once with the address rule's reason.
    void serviceAddressFromTheEnvironment()
    {
        // A built-in root takes precedence over the environment, so there is nothing to test in a
        // build that has one.
        if (!builtInServiceRoot().isEmpty())
            QSKIP("this build names a service root");
        // Takes back the root set in init(), which would otherwise win over the environment.
        setWebShareRootForTests(QString());
        ScopedEnvironment environment;
        // Both variables are cleared, so an address set on the machine that runs the tests cannot
        // stand in for the missing one.
        environment.set("TARVOLENTGUIDE_API_BASE_URL", QVariant());
        environment.set("TARVOLENTGUIDE_UPDATE_URL", QVariant());
        {
            // The block ends this driver before the next one is made, so two drivers never answer
            // the same dialog.
            DialogDriver driver;
            runWebShareUpload(&window, job(pageOf(smallScene())), {});
            QCOMPARE(peer->requests.size(), 0);
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes.first().text, QStringLiteral("No web service address is configured."));
        }

        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer->url(QStringLiteral("service")).toString());
        // The token is set here as well: even when the address comes from the environment, the
        // request must not carry it.
        environment.set("TARVOLENTGUIDE_CLIENT_API_KEY", QStringLiteral("secret"));
        peer->handler = [](const PeerRequest &) { return created(); };
        DialogDriver driver;
        runWebShareUpload(&window, job(pageOf(smallScene())), {});
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share Complete"));
        QCOMPARE(peer->requests.size(), 1);
        const PeerRequest &request = peer->requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/service/api/3d-shares"));
        QCOMPARE(request.header("Authorization"), "GuideShare " + webShareCredential().toLatin1());
        QVERIFY(!request.hasHeader("X-Client-Token"));
    }

    // Over TLS with certificate checks on: a certificate the client trusts gives the share,
    // one it does not trust fails the request before anything is sent.
    void overTls_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted") << true;
        QTest::newRow("untrusted") << false;
    }
    void overTls()
    {
        QFETCH(bool, trusted);
        QTemporaryDir folder;
        const TestCertificate certificate = makeTestCertificate(folder.path());
        QVERIFY2(certificate.error.isEmpty(), qPrintable(certificate.error));
        // This test needs a peer of its own, because the one from init() listens without TLS. The
        // share root is moved to it below.
        WebTestPeer tls;
        QVERIFY(tls.listenTls(certificate));
        setWebShareRootForTests(tls.url().toString());
        // The default configuration belongs to the whole process, so it is kept here to be put
        // back after the run.
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration configuration = previous;
            // Added to a copy of the previous configuration, so certificate checks stay on and the
            // peer's certificate passes them by being trusted.
            configuration.addCaCertificate(certificate.certificate);
            QSslConfiguration::setDefaultConfiguration(configuration);
        }
        tls.handler = [](const PeerRequest &) { return created(); };
        DialogDriver driver;
        runWebShareUpload(&window, job(pageOf(smallScene())), {});
        // Put back before the first check, because a failing QCOMPARE leaves the function at once
        // and the added certificate would stay trusted in later tests.
        QSslConfiguration::setDefaultConfiguration(previous);
        QCOMPARE(driver.boxes.size(), 1);
        if (trusted) {
            QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share Complete"));
            QCOMPARE(tls.requests.size(), 1);
            QCOMPARE(tls.requests.first().header("Authorization"), "GuideShare " + webShareCredential().toLatin1());
        } else {
            QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share Failed"));
            // The handshake fails before any HTTP data is written, so neither the scene nor the
            // credential reaches a peer the client does not trust.
            QCOMPARE(tls.requests.size(), 0);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        }
    }
};

// Creates the application object and runs the private slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWebShareUpload)
#include "tst_webshareupload.moc"
