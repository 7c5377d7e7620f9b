// The web share through the main window under Xvfb: a real 3D View tab's scene written by
// the viewer export and posted to a peer on 127.0.0.1 with the tab's title and the typed
// PIN; no tab, a cancelled PIN; the manager opened by a tab's own button runs a share for
// that tab and shows its list again; a tab closed meanwhile disables sharing.
#include <QtTest>

#include "tests/app/threedview_fixture.h"
#include "online/WebServiceClient.h"
#include "online/WebShareManager.h"
#include "online_test_support.h"
#include "web_share_test_support.h"
#include "web_test_peer.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTabWidget>

namespace {

// A 3D View tab with the given text: made by the window with one box in its scene, or
// built on the live-view fixture without a scene.
ThreeDViewTab *addView(MainWindow &window, const QString &title, bool withScene)
{
    ThreeDViewTab *page = nullptr;
    if (withScene) {
        // The window makes the new page its active tab, so the page is read back from
        // activeThreeDViewTab straight after the call; another view opened in between would be
        // picked up instead.
        window.show3DView(nullptr);
        page = window.activeThreeDViewTab;
        page->state()->sceneWidget->addBox(QStringLiteral("Stage Box"), 2000, 1000, 1000, 0);
    } else {
        page = threedview_test::addLiveView(window).page;
        // Both the tab's state and the window's active3DView keep a pointer to the scene widget.
        // Both are set to null after the delete, because one left behind would dangle and the tab
        // would not count as having no scene.
        delete page->state()->sceneWidget;
        page->state()->sceneWidget = nullptr;
        window.active3DView.sceneWidget = nullptr;
    }
    window.mainTabs->setTabText(window.mainTabs->indexOf(page), title);
    return page;
}

// The answer to a successful post. Its url is the text sharesTheTabsScene expects on the
// clipboard, so the two must change together.
PeerResponse created()
{
    return WebTestPeer::json(201, "{\"url\":\"https://127.0.0.1/view/s1\",\"expiresAt\":\"2027-01-01\"}");
}

} // namespace

class TestWebShareWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<WebTestPeer> peer;
    // Lives from initTestCase to cleanupTestCase, unlike the peer, which is replaced for each
    // test; the final check therefore reads what was logged by all of them.
    std::unique_ptr<MessageLog> log;

private Q_SLOTS:
    void initTestCase()
    {
        log = std::make_unique<MessageLog>();
        useTestSettings("TarvolentGuideWebShareWindowTest");
    }
    void init()
    {
        // A new peer per test starts with no recorded requests, which is what lets the tests
        // compare exact request counts.
        peer = std::make_unique<WebTestPeer>();
        QVERIFY(peer->listen());
        setWebShareRootForTests(peer->url().toString());
        // The answer depends on the method alone: a GET gets an empty list with 0 of 5 shares
        // used, so the manager's share button has room, and anything else counts as a created
        // share.
        peer->handler = [](const PeerRequest &request) {
            if (request.method == "GET")
                return WebTestPeer::json(200, "{\"usage\":{\"count\":0,\"bytes\":0},\"quota\":{\"maxShares\":5,"
                                              "\"maxBytes\":1000000000,\"months\":1},\"shares\":[]}");
            return created();
        };
    }
    void cleanup()
    {
        setWebShareRootForTests(QString());
        peer.reset();
    }
    void cleanupTestCase()
    {
        const QString text = log->text();
        // On failure the whole log is printed, as the message of QVERIFY2. The 2468 looked for
        // next is the PIN typed in sharesTheTabsScene.
        QVERIFY2(!text.contains(webShareCredential()), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("2468")), qPrintable(text));
        log.reset();
    }

    void sharesTheTabsScene()
    {
        MainWindow window;
        // The ampersand marks a shortcut letter in a tab's text. The expected title keeps it, so
        // the text must reach the scene unchanged.
        ThreeDViewTab *tab = addView(window, QStringLiteral("&Stage"), true);
        DialogDriver driver;
        driver.pin = QStringLiteral("2468");
        // The driver has to exist before this call, since the PIN dialog and the closing box are
        // answered while it runs. The checks below rely on the post being finished when it
        // returns.
        window.share3DViewWeb(tab);

        QCOMPARE(driver.pinDialogs, 1);
        QCOMPARE(peer->requests.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(peer->requests.first().body).object();
        QCOMPARE(body.value(QLatin1String("pin")).toString(), QStringLiteral("2468"));
        const QJsonObject scene = body.value(QLatin1String("scene")).toObject();
        QCOMPARE(scene.value(QLatin1String("title")).toString(), QStringLiteral("Untitled Project - &Stage"));
        QVERIFY(scene.value(QLatin1String("camera")).isObject());
        QVERIFY(scene.value(QLatin1String("textures")).isObject());
        QVERIFY(scene.value(QLatin1String("dimensions")).isArray());
        const QJsonArray objects = scene.value(QLatin1String("objects")).toArray();
        QVERIFY(!objects.isEmpty());
        // The name is searched for in the serialized array, so the test does not depend on where
        // an object stores it.
        QVERIFY(QJsonDocument(objects).toJson().contains("Stage Box"));
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share Complete"));
        // The newline belongs to the check: it shows that nothing follows the PIN on its line.
        QVERIFY(driver.boxes.first().text.contains(QLatin1String("PIN: 2468\n")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://127.0.0.1/view/s1"));
    }

    void nothingToShare_data()
    {
        // 0 passes no tab, 1 a tab whose scene widget is gone, 2 a tab with a box whose PIN dialog
        // is cancelled, and 3 a fresh view with nothing added.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pinDialogs");
        QTest::addColumn<QString>("message");  // of the one "3D Web Share" box; none when empty
        QTest::newRow("no tab") << 0 << 0 << "Select a 3D View tab to share.";
        QTest::newRow("a tab without a scene") << 1 << 0 << "Select a 3D View tab to share.";
        QTest::newRow("PIN cancelled") << 2 << 1 << "";
        // Said as a share, not as the OBJ export the page is built from.
        QTest::newRow("a view that shows nothing") << 3 << 1 << "This 3D View shows nothing to share.";
    }
    void nothingToShare()
    {
        QFETCH(int, kind);
        QFETCH(int, pinDialogs);
        QFETCH(QString, message);
        MainWindow window;
        ThreeDViewTab *tab = nullptr;
        // addView would put a box into the scene, so the view that shows nothing is opened
        // directly.
        if (kind == 3) {
            window.show3DView(nullptr);
            tab = window.activeThreeDViewTab;
        } else if (kind != 0) {
            tab = addView(window, QStringLiteral("Stage"), kind == 2);
        }
        DialogDriver driver;
        // Cancelling is set for kinds 0 to 2, but only kind 2 gets as far as the dialog. Kind 3
        // must get past the PIN, because the empty scene is reported after it.
        driver.pinCancels = kind != 3;
        window.share3DViewWeb(tab);
        QCOMPARE(peer->requests.size(), 0);
        QCOMPARE(driver.pinDialogs, pinDialogs);
        if (message.isEmpty()) {
            QCOMPARE(driver.boxes.size(), 0);
        } else {
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes.first().title, QStringLiteral("3D Web Share"));
            QCOMPARE(driver.boxes.first().text, message);
        }
    }

    // A view's own "3D Web Share..." button makes its tab active and opens the manager for
    // it; the manager's share runs for that tab and the list is shown again.
    void managerSharesAndReloads()
    {
        MainWindow window;
        ThreeDViewTab *first = addView(window, QStringLiteral("First"), true);
        // Opened last, so it is the active tab; without it the click below could not show that the
        // button switches back to the first one.
        addView(window, QStringLiteral("Second"), true);
        QVERIFY(window.activeThreeDViewTab != first);
        QPushButton *button = first->state()->panel.webShareButton;
        QVERIFY(button && first->isAncestorOf(button));
        DialogDriver driver;
        driver.pin = QString();
        int showings = 0;
        driver.onOtherModal = [&showings](QWidget *modal) {
            // Returning without a click leaves the dialog open for a later call. Acting before the
            // usage has loaded would click a share button that is not enabled yet.
            auto *manager = dynamic_cast<WebShareManagerDialog *>(modal);
            if (!manager || !manager->usageLoaded || manager->busy)
                return;
            ++showings;
            (showings == 1 ? manager->shareButton : manager->closeButton)->click();
        };
        button->click();
        QCOMPARE(window.activeThreeDViewTab, first);
        QCOMPARE(showings, 2);
        QCOMPARE(peer->requestsTo("/api/3d-shares/mine").size(), 2);
        // Only the exact path counts here: the two list requests to /mine are not included, or the
        // size would be 3.
        const QList<PeerRequest> posts = peer->requestsTo("/api/3d-shares");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(posts.first().body).object();
        QCOMPARE(body.value(QLatin1String("scene")).toObject().value(QLatin1String("title")).toString(),
                 QStringLiteral("Untitled Project - First"));
        QCOMPARE(body.value(QLatin1String("pinRequired")), QJsonValue(false));
    }

    void closedTabDisablesSharing()
    {
        MainWindow window;
        auto *tab = new ThreeDViewTab;
        DialogDriver driver;
        bool refreshed = false;
        // Turns null when the tab is deleted, which is how the callback tells its first pass from
        // the next one.
        QPointer<ThreeDViewTab> alive(tab);
        driver.onOtherModal = [&](QWidget *modal) {
            auto *manager = dynamic_cast<WebShareManagerDialog *>(modal);
            if (!manager || !manager->usageLoaded || manager->busy)
                return;
            if (alive) {
                QVERIFY(manager->shareButton->isEnabled());
                // The tab goes while the manager is open. The reload that follows makes the
                // manager decide about its share button again, and the next pass finds it
                // disabled.
                delete alive.data();
                manager->refreshShares();
                refreshed = true;
                return;
            }
            QVERIFY(!manager->shareButton->isEnabled());
            manager->closeButton->click();
        };
        window.openWebShareManager(tab);
        // Without this check the test would also pass if the callback had never met a loaded
        // manager, since no post would be sent then either.
        QVERIFY(refreshed);
        QCOMPARE(peer->requestsTo("/api/3d-shares").size(), 0);
    }
};

QTEST_MAIN(TestWebShareWindow)
#include "tst_webshare_window.moc"
