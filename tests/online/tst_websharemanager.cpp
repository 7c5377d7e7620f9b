// The web share manager against a peer on 127.0.0.1: the usage text and the share limit,
// the list with its PIN column ("Set" or "None", with a reveal per set PIN), expiry, size,
// status and link buttons, open and copy, checking and deleting (a series whose second
// request fails), a failed list, the request timeout, the share loop, and no PIN or
// credential in the log.
#include <QtTest>

#include "online/WebServiceClient.h"
#include "online/WebShareManager.h"
#include "online_test_support.h"
#include "web_share_test_support.h"
#include "web_test_peer.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <ctime>

namespace {

// One entry of the list as the service sends it. The 1572864 bytes are 1.5 times 1048576 and
// appear as "1.5 MB" in listRows. With no url given, the link is built from the id as it stands,
// on the https host that the manager accepts.
QJsonObject share(const QString &id, const QString &title, bool pinRequired, const QString &pin,
                  const QString &url = QString())
{
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"expiresAt", "2027-03-04T05:06:07Z"},
                       {"bytes", 1572864},
                       {"pinRequired", pinRequired},
                       {"pin", pin},
                       {"expired", false},
                       {"url", url.isEmpty() ? QStringLiteral("https://127.0.0.1/view/") + id : url}};
}

// Usage, quota and entries are set independently, so a test can report a count that differs from
// the number of entries. The months are fixed at 3, which the texts in usageText_data repeat.
QJsonObject listAnswer(int count, int maxShares, double bytes, double maxBytes, const QJsonArray &shares = {})
{
    return QJsonObject{{"usage", QJsonObject{{"count", count}, {"bytes", bytes}}},
                       {"quota", QJsonObject{{"maxShares", maxShares}, {"maxBytes", maxBytes}, {"months", 3}}},
                       {"hardwareId", "HW-42"},
                       {"shares", shares}};
}

PeerResponse jsonResponse(int status, const QJsonObject &object)
{
    return WebTestPeer::json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Column 0 holds both the title and the check mark, so the tests also use this item to choose
// shares for deletion.
QTableWidgetItem *nameItem(WebShareManagerDialog &dialog, int row)
{
    return dialog.table->item(row, 0);
}

// Gives null both for a cell without a widget and for a widget without a child of that name and
// type. Callers verify the pointer first where a missing button should be a plain failure and not
// a crash.
template <typename T>
T *cellChild(WebShareManagerDialog &dialog, int row, int column, const char *name)
{
    QWidget *cell = dialog.table->cellWidget(row, column);
    return cell ? cell->findChild<T *>(QLatin1String(name)) : nullptr;
}

} // namespace

class TestWebShareManager : public QObject {
    Q_OBJECT

    QWidget window;
    std::unique_ptr<WebTestPeer> peer;
    std::unique_ptr<MessageLog> log;
    // Filled by openUrl in place of a browser, and emptied before each test so that a link opened
    // earlier cannot satisfy a later check.
    QList<QUrl> openedUrls;
    // Read by the peer's handler when a request arrives, so a test may replace it at any time
    // before refreshShares.
    QJsonObject list;                  // what GET /mine answers
    QSet<QString> failingDeletes;      // ids whose DELETE fails

    // Showing the dialog sends no request; a test calls refreshShares itself once its peer and
    // list are ready. Without a view the host's viewAvailable stays empty. No shareView is set in
    // either case, so tests of the share action build their own host, as shareLoop does.
    std::unique_ptr<WebShareManagerDialog> makeDialog(bool withView = true)
    {
        WebShareManagerDialog::Host host;
        if (withView)
            host.viewAvailable = [] { return true; };
        auto dialog = std::make_unique<WebShareManagerDialog>(&window, std::move(host));
        dialog->show();
        return dialog;
    }

public Q_SLOTS:
    // Must stay an invokable slot with this name and a QUrl parameter, because QDesktopServices
    // finds it by the string given in initTestCase.
    void openUrl(const QUrl &url) { openedUrls.append(url); }

private Q_SLOTS:
    void initTestCase()
    {
        // Expiry times are shown as local time, so the zone is fixed to make "05:06:07Z" read
        // 05:06 on every machine. tzset makes the C library take up the changed variable.
        qputenv("TZ", "UTC");
        tzset();
        log = std::make_unique<MessageLog>();
        useTestSettings("TarvolentGuideWebShareManagerTest");
        // Catches https links for the whole run; without it the Open button in listRows would
        // start a real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    }
    void init()
    {
        peer = std::make_unique<WebTestPeer>();
        QVERIFY(peer->listen());
        setWebShareRootForTests(peer->url().toString());
        // The default has room: 0 of 10 shares and none of 1048576000 bytes, which is 1000 MB.
        // Tests that need a disabled share button or rows replace it.
        list = listAnswer(0, 10, 0, 1048576000);
        failingDeletes.clear();
        openedUrls.clear();
        peer->handler = [this](const PeerRequest &request) {
            // Compared with the full path, so a list request sent to a wrong address falls through
            // to the 404 below.
            if (request.method == "GET" && request.path == "/api/3d-shares/mine")
                return jsonResponse(200, list);
            const QByteArray prefix = "/api/3d-shares/";
            if (request.method == "DELETE" && request.path.startsWith(prefix)) {
                // The id is decoded before the lookup, so failingDeletes holds ids in plain form:
                // "b%2F2%20%3F" in the path is found as "b/2 ?".
                const QString id = QUrl::fromPercentEncoding(request.path.mid(prefix.size()));
                // The error text returns in the summary that deleteSeries expects, so both places
                // must agree.
                if (failingDeletes.contains(id))
                    return jsonResponse(409, QJsonObject{{"error", "Share is locked."}});
                return jsonResponse(200, QJsonObject{{"deleted", true}});
            }
            return jsonResponse(404, QJsonObject{{"error", "No such endpoint."}});
        };
    }
    void cleanup()
    {
        // The root is reset before the peer goes, so the address of a closed server is not carried
        // into the next test.
        setWebShareRootForTests(QString());
        peer.reset();
    }
    void cleanupTestCase()
    {
        // The handler refers to this object, so it has to be removed before the object is
        // destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        const QString text = log->text();
        QVERIFY2(!text.contains(webShareCredential()), qPrintable(text));
        // This PIN belongs to the first entry of listRows, where it is also revealed on screen;
        // showing it must not write it to the log.
        QVERIFY2(!text.contains(QStringLiteral("9317")), qPrintable(text));
        log.reset();
    }

    void usageText_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        // With 1048576 bytes to the MB, 5242880 is 5.0 and 104857600 is 100.0, which leaves 95.0;
        // 10 less 3 shares leaves 7.
        QTest::newRow("room left") << listAnswer(3, 10, 5242880, 104857600)
                                   << QStringLiteral("Shares: 3 / 10 used · Available: 7\nStorage: 5.0 / 100.0 MB used · "
                                                     "Available: 95.0 MB\nNew share duration: 3 month(s) · Maximum 100 "
                                                     "MB per share\nHardware ID: HW-42");
        // Plain subtraction would give -2 shares and -100.0 MB here. What is available stops at 0,
        // while the used figures still show the real excess.
        QTest::newRow("over the limits: nothing negative")
            << listAnswer(12, 10, 209715200, 104857600)
            << QStringLiteral("Shares: 12 / 10 used · Available: 0\nStorage: 200.0 / 100.0 MB used · Available: 0.0 "
                              "MB\nNew share duration: 3 month(s) · Maximum 100 MB per share\nHardware ID: HW-42");
        // The 100 MB per share also appears with no quota at all, so it does not come from
        // maxBytes. The hardware line stays, with nothing after it.
        QTest::newRow("missing numbers read as 0")
            << QJsonObject() << QStringLiteral("Shares: 0 / 0 used · Available: 0\nStorage: 0.0 / 0.0 MB used · "
                                               "Available: 0.0 MB\nNew share duration: 0 month(s) · Maximum 100 MB "
                                               "per share\nHardware ID: ");
    }
    void usageText()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        // The second argument lists values that must not be shown. "secret" matches nothing in
        // these answers, so the hardware line is kept; secretsAreNotShown covers the match.
        QCOMPARE(webShareUsageText(answer, {QStringLiteral("secret")}), text);
    }

    // A service that names this installation by its secret does not get it shown.
    void secretsAreNotShown()
    {
        QJsonObject answer = listAnswer(1, 10, 0, 100);
        answer[QLatin1String("hardwareId")] = webShareCredential();
        const QString text = webShareUsageText(answer, {webShareCredential(), installationId()});
        // The whole line has to go, label included, not just the value.
        QVERIFY(!text.contains(QLatin1String("Hardware ID")));
        QVERIFY(!text.contains(webShareCredential()));
    }

    void shareLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("bytes");
        QTest::addColumn<bool>("withView");
        QTest::addColumn<bool>("allowed");
        // The limits are reached at equality: 9 of 10 still allows one more, 10 of 10 does not,
        // and 1048576000 used bytes equal the quota set in shareLimit. The last row has room for
        // both, so only the missing view can disable the button.
        QTest::newRow("room for shares and bytes") << 9 << 0.0 << true << true;
        QTest::newRow("10 of 10 shares") << 10 << 0.0 << true << false;
        QTest::newRow("no bytes left") << 2 << 1048576000.0 << true << false;
        QTest::newRow("no view") << 0 << 0.0 << false << false;
    }
    void shareLimit()
    {
        QFETCH(int, count);
        QFETCH(double, bytes);
        QFETCH(bool, withView);
        QFETCH(bool, allowed);
        list = listAnswer(count, 10, bytes, 1048576000);
        auto dialog = makeDialog(withView);
        dialog->refreshShares();
        QVERIFY(dialog->usageLoaded);
        QCOMPARE(dialog->shareButton->isEnabled(), allowed);
        // Without a view the button is disabled for a different reason, so the tooltip about
        // limits is compared only when there is one.
        if (withView)
            QCOMPARE(dialog->shareButton->toolTip(),
                     allowed ? QStringLiteral("Share the current scene from the 3D View that opened this window.")
                             : QStringLiteral("Share limit reached. Delete existing shares or ask an administrator to "
                                              "adjust your limits."));
        // A successful refresh leaves this standing note in the status line, whether or not
        // sharing is allowed.
        QCOMPARE(dialog->statusLabel->text(),
                 QStringLiteral("Expired shares count toward usage until deleted. They are automatically deleted 7 days "
                                "after expiration."));
        // Only the credential goes with the request.
        const PeerRequest request = peer->requests.last();
        QCOMPARE(request.header("Authorization"), "GuideShare " + webShareCredential().toLatin1());
        QVERIFY(!request.hasHeader("X-Client-Token"));
    }

    void listRows()
    {
        // The flag and the date are tested apart: "next Tuesday" cannot be read as a date and
        // leaves the expiry cell empty, while the status still says "Expired" because the flag is
        // set.
        QJsonObject expired = share(QStringLiteral("c3"), QStringLiteral("Old"), false, QString());
        expired[QLatin1String("expired")] = true;
        expired[QLatin1String("expiresAt")] = QStringLiteral("next Tuesday");
        // Entry b2 carries a PIN although none is required, d4 has a link without https and e5 a
        // link on another host. The usage count is 4 with five entries, so the row count checked
        // below must come from the entries.
        list = listAnswer(4, 10, 0, 1048576000,
                          {share(QStringLiteral("a1"), QStringLiteral("Hall - Stage"), true, QStringLiteral("9317")),
                           share(QStringLiteral("b2"), QStringLiteral("Hall - Foyer"), false, QStringLiteral("1111")),
                           expired,
                           share(QStringLiteral("d4"), QStringLiteral("Elsewhere"), false, QString(),
                                 QStringLiteral("http://127.0.0.1/view/d4")),
                           share(QStringLiteral("e5"), QStringLiteral("Other host"), false, QString(),
                                 QStringLiteral("https://127.0.0.2/view/e5"))});
        auto dialog = makeDialog();
        dialog->refreshShares();
        QTableWidget *table = dialog->table;
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(table->columnCount(), 6);
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("PIN"));
        QCOMPARE(nameItem(*dialog, 0)->text(), QStringLiteral("Hall - Stage"));
        QCOMPARE(nameItem(*dialog, 0)->checkState(), Qt::Unchecked);
        QVERIFY(nameItem(*dialog, 0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2027-03-04 05:06"));
        QCOMPARE(table->item(2, 1)->text(), QString());
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1.5 MB"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("Active"));
        QCOMPARE(table->item(2, 4)->text(), QStringLiteral("Expired"));
        // Filling the table must not select a row or make one current.
        QCOMPARE(table->currentItem(), nullptr);
        QVERIFY(table->selectedItems().isEmpty());

        // The PIN: "Set" with a reveal, or "None" even where the entry carries one.
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Set"));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("None"));
        QVERIFY(!table->cellWidget(1, 3));
        auto *shown = cellChild<QLabel>(*dialog, 0, 3, "sharePinLabel");
        // The label and the button sit in a widget over the cell, and the item below keeps the
        // plain word. The button switches both ways: "Set" with "Show" becomes the PIN with
        // "Hide", and a second click restores the first state.
        auto *reveal = cellChild<QToolButton>(*dialog, 0, 3, "sharePinRevealButton");
        QVERIFY(shown && reveal);
        QCOMPARE(shown->text(), QStringLiteral("Set"));
        reveal->click();
        QCOMPARE(shown->text(), QStringLiteral("9317"));
        QCOMPARE(reveal->text(), QStringLiteral("Hide"));
        reveal->click();
        QCOMPARE(shown->text(), QStringLiteral("Set"));
        QCOMPARE(reveal->text(), QStringLiteral("Show"));
        // No row but the revealed one ever showed a PIN.
        for (int row = 0; row < table->rowCount(); ++row) {
            // Columns 0 to 4 hold text items. Column 5 is left out because its link buttons are
            // reached through the cell widget.
            for (int column = 0; column < 5; ++column)
                QVERIFY(!table->item(row, column)->text().contains(QLatin1String("1111")));
        }

        // Links: usable only over https on the service's host.
        const QList<bool> usable{true, true, true, false, false};
        // Row 2 has expired and its link still counts as usable; only the scheme and the host
        // decide.
        for (int row = 0; row < 5; ++row) {
            auto *open = cellChild<QPushButton>(*dialog, row, 5, "shareOpenButton");
            auto *copy = cellChild<QPushButton>(*dialog, row, 5, "shareCopyButton");
            QVERIFY(open && copy);
            QCOMPARE(open->isEnabled(), usable.at(row));
            QCOMPARE(copy->isEnabled(), usable.at(row));
        }
        auto *open = cellChild<QPushButton>(*dialog, 0, 5, "shareOpenButton");
        QCOMPARE(open->toolTip(), QStringLiteral("https://127.0.0.1/view/a1"));
        open->click();
        QCOMPARE(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/view/a1"))});
        // Taken from another row than the opened link, so a button wired to the wrong row would
        // show up as a different id.
        cellChild<QPushButton>(*dialog, 1, 5, "shareCopyButton")->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://127.0.0.1/view/b2"));
        QCOMPARE(dialog->statusLabel->text(), QStringLiteral("Share link copied to clipboard."));

        // Checking counts on the delete button.
        QVERIFY(!dialog->deleteButton->isEnabled());
        // Changing the check mark is enough to update the button. Two checked rows give "(2)";
        // with none left the number disappears and the button is disabled again.
        nameItem(*dialog, 0)->setCheckState(Qt::Checked);
        nameItem(*dialog, 2)->setCheckState(Qt::Checked);
        QCOMPARE(dialog->deleteButton->text(), QStringLiteral("Delete Checked (2)"));
        QVERIFY(dialog->deleteButton->isEnabled());
        nameItem(*dialog, 0)->setCheckState(Qt::Unchecked);
        nameItem(*dialog, 2)->setCheckState(Qt::Unchecked);
        QCOMPARE(dialog->deleteButton->text(), QStringLiteral("Delete Checked"));
        QVERIFY(!dialog->deleteButton->isEnabled());
    }

    // A failed list keeps what was shown and shows the service's error.
    void failedListKeepsThePrevious()
    {
        list = listAnswer(1, 10, 0, 1048576000, {share(QStringLiteral("a1"), QStringLiteral("Kept"), false, QString())});
        auto dialog = makeDialog();
        dialog->refreshShares();
        const QString usage = dialog->usageLabel->text();
        QVERIFY(dialog->shareButton->isEnabled());
        // Replaced only after the first load, so there is a shown list and an enabled share button
        // to compare with.
        peer->handler = [](const PeerRequest &) {
            return jsonResponse(503, QJsonObject{{"error", "Share service is down."}});
        };
        dialog->refreshShares();
        QCOMPARE(dialog->usageLabel->text(), usage);
        QCOMPARE(dialog->table->rowCount(), 1);
        QCOMPARE(nameItem(*dialog, 0)->text(), QStringLiteral("Kept"));
        QCOMPARE(dialog->statusLabel->text(), QStringLiteral("Share service is down."));
        // The old figures stay visible but no longer count as loaded, so sharing is off until a
        // refresh succeeds. The refresh button has to stay enabled, as it is the way out of this
        // state.
        QVERIFY(!dialog->usageLoaded);
        QVERIFY(!dialog->shareButton->isEnabled());
        QVERIFY(dialog->refreshButton->isEnabled());
    }

    // A build without a service root of its own lists the shares where
    // TARVOLENTGUIDE_API_BASE_URL points, as the startup report and the updates do; without
    // it there would be no address to try the manager against at all.
    void serviceAddressFromTheEnvironment()
    {
        // A built-in root would answer the question of the address, and the part without any
        // configured address could not be tested.
        if (!builtInServiceRoot().isEmpty())
            QSKIP("this build names a service root");
        // The root set in init has to be cleared, or it would be used and the environment would
        // not matter.
        setWebShareRootForTests(QString());
        ScopedEnvironment environment;
        // Both variables are cleared first, so an address set on the machine that runs the test
        // cannot turn the unconfigured case into a real request.
        environment.set("TARVOLENTGUIDE_UPDATE_URL", QVariant());
        environment.set("TARVOLENTGUIDE_API_BASE_URL", QVariant());
        auto unset = makeDialog();
        unset->refreshShares();
        // The missing address is noticed before anything is sent, and the user is told so in the
        // status line.
        QVERIFY(peer->requests.isEmpty());
        QCOMPARE(unset->statusLabel->text(), QStringLiteral("No web service address is configured."));
        QVERIFY(!unset->usageLoaded);

        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer->url().toString());
        list = listAnswer(1, 10, 0, 1048576000,
                          {share(QStringLiteral("a1"), QStringLiteral("Hall - Stage"), false, QString())});
        // A second dialog is made after the variable is set, so its first refresh starts from a
        // state that no failed attempt has touched.
        auto dialog = makeDialog();
        dialog->refreshShares();
        QVERIFY(dialog->usageLoaded);
        QVERIFY2(dialog->usageLabel->text().startsWith(QStringLiteral("Shares: 1 / 10 used")),
                 qPrintable(dialog->usageLabel->text()));
        QCOMPARE(dialog->table->rowCount(), 1);
        // Exactly one, because the first dialog sent nothing to this peer.
        QCOMPARE(peer->requests.size(), 1);
        QCOMPARE(peer->requests.first().path, QByteArray("/api/3d-shares/mine"));
        QCOMPARE(peer->requests.first().header("Authorization"), "GuideShare " + webShareCredential().toLatin1());
        // Links on the service's host open.
        QVERIFY(cellChild<QPushButton>(*dialog, 0, 5, "shareOpenButton")->isEnabled());
    }

    // A first list request that fails ends the checking state: the usage label says there is
    // no usage to show instead of checking for ever.
    void failedFirstListEndsChecking_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("service answers with an error") << false;
        QTest::newRow("nothing listens") << true;
    }
    void failedFirstListEndsChecking()
    {
        QFETCH(bool, refused);
        // A loopback port on which nothing listens makes the connection itself fail, so the
        // handler set below is not reached in this row.
        if (refused)
            setWebShareRootForTests(QStringLiteral("http://127.0.0.1:%1/").arg(closedLoopbackPort()));
        peer->handler = [](const PeerRequest &) {
            return jsonResponse(503, QJsonObject{{"error", "Share service is down."}});
        };
        auto dialog = makeDialog();
        // The text before any request, which the failed refresh must replace.
        QCOMPARE(dialog->usageLabel->text(), QStringLiteral("Checking usage…"));
        dialog->refreshShares();
        QCOMPARE(dialog->usageLabel->text(), QStringLiteral("Usage unavailable."));
        // The wording differs between a refused connection and a service error, so only its
        // presence is checked for both rows.
        QVERIFY(!dialog->statusLabel->text().isEmpty());
        QVERIFY(!dialog->shareButton->isEnabled());
        QVERIFY(dialog->refreshButton->isEnabled());
        // The next answer that comes through shows the usage again.
        setWebShareRootForTests(peer->url().toString());
        // The list is still the default from init, which gives "0 / 10". The same dialog is used
        // again to show that a failure does not leave it stuck.
        peer->handler = [this](const PeerRequest &) { return jsonResponse(200, list); };
        dialog->refreshShares();
        QVERIFY2(dialog->usageLabel->text().startsWith(QStringLiteral("Shares: 0 / 10 used")),
                 qPrintable(dialog->usageLabel->text()));
    }

    void requestTimeout()
    {
        peer->handler = [](const PeerRequest &) {
            PeerResponse response;
            // The peer takes the request and stays silent, so only the dialog's own timeout can
            // end it.
            response.noAnswer = true;
            return response;
        };
        auto dialog = makeDialog();
        // Has to be set before refreshShares. It keeps the test short; the 10 seconds allowed
        // below leave ample time for a slow machine and still catch a timeout that was ignored.
        dialog->requestTimeoutMs = 300;
        QElapsedTimer clock;
        clock.start();
        dialog->refreshShares();
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(dialog->statusLabel->text(), QStringLiteral("Operation canceled"));
        // A timed-out request must release the dialog, otherwise no further action would be
        // possible in it.
        QVERIFY(!dialog->busy);
        QVERIFY(!dialog->usageLoaded);
    }

    void deleteSeries_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("deleted");   // DELETE requests in order
        QTest::addColumn<QString>("summary");
        // The id "b/2 ?" has a slash, a space and a question mark, each of which would change the
        // address if it were put into the path unencoded.
        QTest::newRow("all deleted") << QStringList() << QStringList{"a1", "b/2 ?", "c3"}
                                     << QStringLiteral("Deleted 3 share(s).");
        // The series stops at the first failure: c3 is not requested, and the summary counts the
        // one share already deleted and adds the service's error.
        QTest::newRow("the second fails") << QStringList{"b/2 ?"} << QStringList{"a1", "b/2 ?"}
                                          << QStringLiteral("Deleted 1 of 3 share(s). Share is locked.");
    }
    void deleteSeries()
    {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, deleted);
        QFETCH(QString, summary);
        failingDeletes = QSet<QString>(failing.cbegin(), failing.cend());
        list = listAnswer(4, 10, 0, 1048576000,
                          {share(QStringLiteral("a1"), QStringLiteral("A"), false, QString()),
                           share(QStringLiteral("b/2 ?"), QStringLiteral("B"), false, QString()),
                           share(QStringLiteral("skip"), QStringLiteral("Not checked"), false, QString()),
                           share(QStringLiteral("c3"), QStringLiteral("C"), false, QString())});
        auto dialog = makeDialog();
        dialog->refreshShares();
        // Row 2 is left unchecked between checked ones, so deleting a simple run of rows would be
        // noticed.
        for (int row : {0, 1, 3})
            nameItem(*dialog, row)->setCheckState(Qt::Checked);
        // Drops the first list request, so that only the deletions and the reload after them are
        // compared.
        peer->requests.clear();

        DialogDriver driver;
        QString question;
        // The question is collected as one string: title, text, the label of the Yes button and
        // the label of the default button. The last shows that Cancel is the default, so pressing
        // Enter does not delete.
        driver.answerBox = [&question](QMessageBox *box) -> QAbstractButton * {
            question = box->windowTitle() + u'\n' + box->text() + u'\n' + box->button(QMessageBox::Yes)->text()
                       + u'\n' + box->defaultButton()->text();
            return box->button(QMessageBox::Yes);
        };
        dialog->deleteCheckedShares();
        QCOMPARE(question,
                 QStringLiteral("Delete Shares\nDelete 3 checked share(s)?\nTheir links will no longer be "
                                "available.\nDelete\nCancel"));
        QStringList requests;
        for (const PeerRequest &request : std::as_const(peer->requests))
            requests.append(QString::fromLatin1(request.method + ' ' + request.path));
        QStringList expected;
        for (const QString &id : deleted)
            expected.append(QStringLiteral("DELETE /api/3d-shares/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        // The list is reloaded once after the series, also when it stopped early, since shares
        // deleted before the failure must leave the table.
        expected.append(QStringLiteral("GET /api/3d-shares/mine"));
        QCOMPARE(requests, expected);
        QCOMPARE(peer->requests.first().path, QByteArray("/api/3d-shares/a1"));
        // Spelled out by hand because the expected paths above use Qt's encoding function; this
        // fixes the exact form, with the slash as %2F.
        if (deleted.size() > 1)
            QCOMPARE(peer->requests.at(1).path, QByteArray("/api/3d-shares/b%2F2%20%3F"));
        // The reload has already happened by now, so this also shows that its usual status text
        // does not replace the summary.
        QCOMPARE(dialog->statusLabel->text(), summary);
        QVERIFY(!dialog->deleting && !dialog->busy);
    }

    void deleteCancelledAsksOnly()
    {
        list = listAnswer(1, 10, 0, 1048576000, {share(QStringLiteral("a1"), QStringLiteral("A"), false, QString())});
        auto dialog = makeDialog();
        dialog->refreshShares();
        nameItem(*dialog, 0)->setCheckState(Qt::Checked);
        peer->requests.clear();
        // No answer is set, so the driver's own way of closing the box applies, and the test
        // depends on that not being a yes.
        DialogDriver driver;
        dialog->deleteCheckedShares();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(peer->requests.size(), 0);
    }

    // Share Current 3D View closes the dialog, runs the share and shows the dialog again
    // with a reloaded list; Close ends it.
    void shareLoop()
    {
        int shares = 0;
        int showings = 0;
        // makeDialog is not used here: this test needs a shareView to count, and the dialog must
        // be shown by run and not beforehand.
        WebShareManagerDialog::Host host;
        host.viewAvailable = [] { return true; };
        host.shareView = [&shares] { ++shares; };
        WebShareManagerDialog dialog(&window, std::move(host));
        DialogDriver driver;
        driver.onOtherModal = [&](QWidget *modal) {
            // Waiting for loaded usage and an enabled button keeps the callback from clicking
            // while the list is still being fetched.
            if (modal != &dialog || !dialog.usageLoaded || !dialog.shareButton->isEnabled())
                return;
            ++showings;
            if (showings == 1)
                dialog.shareButton->click();
            else
                dialog.closeButton->click();
        };
        // Returns only after Close, so the driver must be set up before it. Two showings with one
        // list request each give the two requests counted below.
        dialog.run();
        QCOMPARE(shares, 1);
        QCOMPARE(showings, 2);
        QCOMPARE(peer->requestsTo("/api/3d-shares/mine").size(), 2);
    }
};

QTEST_MAIN(TestWebShareManager)
#include "tst_websharemanager.moc"
