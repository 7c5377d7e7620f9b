// Update downloads: file names and sizes, progress with and without a length, the checksum
// test, cancel, a stalled transfer, one download at a time, the choice of installation and
// the update history events.
#include <QtTest>

#include "controller_fixture.h"
#include "online/UpdateDownload.h"
#include "online/UpdatePlan.h"
#include "online/StartupReport.h"
#include "online/Updater.h"
#include "online_test_support.h"
#include "web_test_peer.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace {

// Gives 64 lower-case hex digits. Tests that want to show that case does not matter call toUpper()
// on the result.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Parses the bodies anew on each call, so a QTRY macro around it sees events that arrive later. A
// body that is not a JSON object becomes an empty object, whose status reads as an empty string.
QList<QJsonObject> historyEvents(const WebTestPeer &peer)
{
    QList<QJsonObject> events;
    for (const PeerRequest &request : peer.requestsTo("/api/updates/history"))
        events.append(QJsonDocument::fromJson(request.body).object());
    return events;
}

// Keeps one entry per event, duplicates included, so count() works on the result and its positions
// match those in the event list.
QStringList statuses(const QList<QJsonObject> &events)
{
    QStringList result;
    for (const QJsonObject &event : events)
        result.append(event.value(QLatin1String("status")).toString());
    return result;
}

// Tests look events up by status where the order is not what they are about.
QJsonObject eventWithStatus(const QList<QJsonObject> &events, const QString &status)
{
    // The first match wins. With no match the result is an empty object, so isEmpty() serves the
    // callers as the test for "has not arrived yet".
    for (const QJsonObject &event : events) {
        if (event.value(QLatin1String("status")).toString() == status)
            return event;
    }
    return {};
}

// An answer that announces 5000 bytes, sends `sent` and then nothing, with the
// connection left open.
PeerResponse stallingAnswer(const QByteArray &sent)
{
    PeerResponse response;
    // The announced length is larger than the body, so the client keeps waiting for the rest. With
    // 100 bytes sent it stands at 2 %, and only a cancel or the transfer timeout ends the
    // download.
    response.declaredLength = 5000;
    response.body = sent;
    return response;
}

// Finds the dialog by its content: a visible top-level QDialog with a progress bar in it. Null
// means that none is open, which pacedDownload() uses to see that the dialog has gone. The caller
// does not own the pointer.
QDialog *progressDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()
                                                            && dialog->findChild<QProgressBar *>())
            return dialog;
    }
    return nullptr;
}

// A peer that serves files by path and takes history events; `files` may be changed by
// the test before each download.
struct DownloadService {
    // Members are destroyed in reverse order, so the fixture with its controller goes before the
    // peer and the file table that the controller's requests still depend on. The lambdas set in
    // the constructor capture this, so the object must stay where it was built.
    WebTestPeer peer;
    QHash<QByteArray, PeerResponse> files;
    ScopedEnvironment environment;
    ControllerFixture fixture;
    QTemporaryDir installFolder;
    QList<QStringList> started;  // program and arguments of each updater start

    DownloadService()
    {
        peer.listen();
        // The history path is answered first and is never looked up in the table. Everything else
        // is looked up when the request comes in, which is why a test can add files after
        // construction. A path that is not in the table gets a 404.
        peer.handler = [this](const PeerRequest &request) {
            if (request.path == "/api/updates/history")
                return WebTestPeer::json(200, "{}");
            return files.value(request.path, WebTestPeer::json(404, "missing"));
        };
        // The fixture already exists here, as members are built before the constructor body runs.
        // The address takes effect only because the controller reads it later than its own
        // construction.
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        UpdateController &controller = *fixture.controller;
        // The controller takes this file in a temporary folder for the installed program, so an
        // update in these tests is aimed there and not at the test program itself.
        controller.applicationExecutable = installFolder.filePath(QStringLiteral("tarvolentguide"));
        QFile exe(controller.applicationExecutable);
        exe.open(QIODevice::WriteOnly);
        exe.write("old");
        exe.close();
        // Records the start instead of launching a process and reports success. The program is put
        // in front of the arguments, so entry 0 is the program, entry 1 the updater option and
        // entry 2 the plan file that startedPlan() opens.
        controller.startDetachedProcess = [this](const QString &program, const QStringList &arguments,
                                                 const QString &) {
            started.append(QStringList{program} + arguments);
            return true;
        };
    }
    // The key needs its leading slash, as the handler compares it with the request path, while
    // download() takes the same path without one. A second call with the same path replaces the
    // first answer.
    void serve(const QByteArray &path, const QByteArray &body)
    {
        PeerResponse response;
        response.body = body;
        files.insert(path, response);
    }
    // Starts an update from build 2650 to 2651 and returns while the transfer is still running. A
    // test has to call waitUntilFinished() before it looks at the outcome.
    void download(const QString &path, const QString &sha, const QString &kind = QStringLiteral("package"),
                  const QString &args = QString(), bool mandatory = false)
    {
        fixture.controller->downloadAndApplyUpdate(peer.url(path), QStringLiteral("2650"), QStringLiteral("2651"), sha,
                                                   kind, args, mandatory);
    }
    // Returns false if the download is still running at the time limit. History events may still
    // be on their way when it returns true, so tests wait for those separately with QTRY macros.
    bool waitUntilFinished(int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        // Polling with qWait() keeps the event loop turning; a plain sleep would stop the transfer
        // this loop waits for.
        while (fixture.controller->downloadInProgress && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        // Leaves a moment for work that is queued when the flag drops, such as deferred calls.
        QTest::qWait(50);
        return !fixture.controller->downloadInProgress;
    }
    QString workFile(const QString &name) const { return QDir(updateWorkDirectory()).filePath(name); }
    // Reads the plan of the latest start. The result of the read is not checked, so a caller
    // notices a missing or unreadable plan only by comparing its fields with what it expects.
    UpdatePlan startedPlan() const
    {
        UpdatePlan plan;
        // value(2) gives an empty string when the start had fewer arguments, where at(2) would
        // stop the program.
        if (!started.isEmpty())
            readUpdatePlan(started.last().value(2), &plan, nullptr);
        return plan;
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot with a matching
// _data function once per row. The tests share the update work directory on disk, so the state of
// that directory is the one thing that could leak from one test into the next.
class TestUpdateDownload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. An aborted earlier run may have left files in the work
    // directory, and several tests require that directory to hold none.
    void initTestCase()
    {
        useTestSettings("TarvolentGuideDownloadTest");
        QDir(updateWorkDirectory()).removeRecursively();
    }
    // Runs after every test and every data row, also after a failed one, so a package left by an
    // accepted download does not disturb the next row.
    void cleanup() { QDir(updateWorkDirectory()).removeRecursively(); }

    void fileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        // The architecture is asked for at run time, so the rows hold on different processors. The
        // word linux is spelled out in the expected names, which ties them to that platform.
        const QString arch = reportedArch();
        // The query "?x=1" is not part of the path and must not end up in the name.
        QTest::newRow("name from the path") << "https://x.example/files/setup.zip?x=1" << "2651" << "package"
                                            << "setup.zip";
        // %3A and %2A decode to a colon and an asterisk. Each becomes one underscore, so
        // "a:b*.zip" turns into "a_b_.zip".
        QTest::newRow("forbidden characters") << "https://x.example/a%3Ab%2A.zip" << "2651" << "package"
                                              << "a_b_.zip";
        // The path ends in a slash, so there is no last segment and the name is built from the
        // build number, platform and architecture. The blanks and the capital in " Package " must
        // not keep it from choosing the .zip suffix.
        QTest::newRow("no file name, package")
            << "https://x.example/files/" << "2650" << " Package " << "TarvolentGuide-2650-linux-" + arch + ".zip";
        // "Unknown" is an ordinary text here and goes into the name as it is; only an empty or
        // unusable build becomes "latest", as the next two rows show.
        QTest::newRow("no file name, unknown build")
            << "https://x.example/" << "Unknown" << "exe" << "TarvolentGuide-Unknown-linux-" + arch + ".exe";
        QTest::newRow("no build at all") << "https://x.example/" << "" << "exe"
                                         << "TarvolentGuide-latest-linux-" + arch + ".exe";
        QTest::newRow("a build with a control character")
            << "https://x.example/" << QString("26") + QChar(1) << "exe" << "TarvolentGuide-latest-linux-" + arch + ".exe";
        // %2E%2E decodes to "..", which as a file name would mean the parent directory, so the
        // built name is used instead.
        QTest::newRow("dot dot is refused") << "https://x.example/files/%2E%2E" << "2651" << "exe"
                                            << "TarvolentGuide-2651-linux-" + arch + ".exe";
        // Decoding gives "../../setup.zip". Only what follows the last slash counts, so the file
        // cannot land outside the work directory.
        QTest::newRow("encoded slashes leave the last segment")
            << "https://x.example/files/..%2F..%2Fsetup.zip" << "2651" << "package" << "setup.zip";
        // %0A is a line feed. Unlike the forbidden characters above, a control character is not
        // replaced by an underscore: the whole name is given up for the built one.
        QTest::newRow("control characters are refused")
            << "https://x.example/a%0Ab.zip" << "2651" << "package" << "TarvolentGuide-2651-linux-" + arch + ".zip";
    }
    void fileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, build);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QCOMPARE(updateDownloadFileName(QUrl(url), build, kind), name);
    }

    void sanitizing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Blanks at both ends are trimmed, while the hyphen and the dot inside stay.
        QTest::newRow("kept") << " setup-2.zip " << "setup-2.zip";
        QTest::newRow("all nine replaced") << "a\\b/c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("blank") << "   " << "fallback";
        QTest::newRow("dot") << "." << "fallback";
        // The blanks go first and the comparison with ".." comes after, otherwise this text would
        // pass as a name.
        QTest::newRow("dot dot") << " .. " << "fallback";
        QTest::newRow("tab inside") << "a\tb" << "fallback";
        // The text is put together from parts because in a single literal "\x1bb" the escape would
        // swallow the b as another hex digit.
        QTest::newRow("escape") << QString("a") + QChar(0x1b) + "b" << "fallback";
        // Only exactly one or two dots have a special meaning in a path, so three dots are kept.
        QTest::newRow("three dots are a name") << "..." << "...";
    }
    void sanitizing()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(sanitizeFileName(text, QStringLiteral("fallback")), result);
    }

    void byteSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // -1 is what an unknown size looks like, and it gives no text at all rather than a
        // misleading number.
        QTest::newRow("negative") << qint64(-1) << "";
        QTest::newRow("zero") << qint64(0) << "0 B";
        // One below the step to the next unit: plain bytes are shown as a whole number without
        // decimals.
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
        // 1536 / 1024 is 1.5, shown with two decimals, as is the 5 GB row. The larger values 15
        // and 3072 get one decimal.
        QTest::newRow("1.5 KB") << qint64(1536) << "1.50 KB";
        QTest::newRow("15 MB") << qint64(15728640) << "15.0 MB";
        // The cast comes first so that the product is computed in 64 bits: 5 * 1024 * 1024 * 1024
        // is 5368709120, more than an int can hold.
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5.00 GB";
        // 3 * 1024 GB stays in GB as 3072.0, because there is no step to a larger unit.
        QTest::newRow("GB is the largest unit") << qint64(3) * 1024 * 1024 * 1024 * 1024 << "3072.0 GB";
    }
    void byteSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatByteSize(bytes), text);
    }

    // The column "last" holds the percentage reported before, with -1 for "nothing reported yet".
    void progressReports_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("reported");
        // From -1 to 0 is a step of only 1 point, so the first report needs a rule of its own
        // beside the 5 point step.
        QTest::newRow("first, at 0") << 0 << -1 << true;
        QTest::newRow("4 after 0") << 4 << 0 << false;
        QTest::newRow("5 after 0") << 5 << 0 << true;
        QTest::newRow("9 after 5") << 9 << 5 << false;
        // The step is only 2 points, but the end is reported whatever the distance.
        QTest::newRow("100 after 98") << 100 << 98 << true;
        // Without this case a finished download could report 100 % again with each further
        // progress signal.
        QTest::newRow("100 once") << 100 << 100 << false;
    }
    void progressReports()
    {
        QFETCH(int, percent);
        QFETCH(int, last);
        QFETCH(bool, reported);
        QCOMPARE(shouldReportDownloadPercent(percent, last), reported);
    }

    // A paced download of 1000 bytes: the dialog follows it, "downloading" is reported at
    // most every 5 points and at 100 %, the verified file goes to the installation.
    void pacedDownload()
    {
        DownloadService service;
        const QByteArray body(1000, 'p');
        PeerResponse response;
        // Each piece has its delay in milliseconds and its bytes. The running totals are 40, 50
        // and 1000 of 1000 bytes, that is 4 %, 5 % and 100 %.
        response.pieces = {{150, body.left(40)}, {150, body.mid(40, 10)}, {150, body.mid(50)}};
        service.files.insert("/files/update.zip", response);
        service.fixture.window.show();
        service.download(QStringLiteral("files/update.zip"), sha256Hex(body).toUpper());
        // There is no wait before this lookup: the dialog has to be open by the time the call that
        // starts the download returns.
        QDialog *dialog = progressDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update"));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("updateDownloadCancel"))->isVisible());
        QTRY_VERIFY(dialog->findChild<QLabel *>()->text().startsWith(QStringLiteral("Downloading update... ")));
        QVERIFY(service.waitUntilFinished());
        // Looks for the dialog anew instead of asking the old pointer, which may be dangling once
        // the download has ended.
        QTRY_VERIFY(progressDialog() == nullptr);

        // Events are sent one after the other and this one is the last, so once it is here a
        // single snapshot holds all the others too.
        QTRY_VERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("install_started")));
        const QList<QJsonObject> events = historyEvents(service.peer);
        const QStringList seen = statuses(events);
        QCOMPARE(seen.count(QStringLiteral("download_started")), 1);
        QCOMPARE(seen.count(QStringLiteral("downloaded")), 1);
        QCOMPARE(seen.count(QStringLiteral("install_started")), 1);
        // Collects the byte counts of the "downloading" events. The first of them depends on which
        // progress signal comes first, so the checks below allow for a start at 0 as well as at 40
        // bytes.
        QList<qint64> received;
        for (const QJsonObject &event : events) {
            if (event.value(QLatin1String("status")).toString() == QLatin1String("downloading")) {
                received.append(qint64(event.value(QLatin1String("downloadedBytes")).toDouble()));
                QCOMPARE(event.value(QLatin1String("totalBytes")).toInt(), 1000);
            }
        }
        std::sort(received.begin(), received.end());
        QVERIFY(!received.isEmpty());
        QCOMPARE(received.last(), qint64(1000));
        // 50 bytes are 5 % of 1000. The loop stops before the last entry, because the report at
        // 100 % may follow at any distance: for 0, 50, 1000 only the step from 0 to 50 is checked.
        for (qsizetype i = 1; i + 1 < received.size(); ++i)
            QVERIFY2(received.at(i) >= received.at(i - 1) + 50, "reports at least 5 points apart");
        // The 4 % of the first piece is not reported after a report at 0 %.
        if (received.first() == 0)
            QVERIFY(!received.contains(40));

        const QJsonObject downloaded = eventWithStatus(events, QStringLiteral("downloaded"));
        QCOMPARE(downloaded.value(QLatin1String("downloadedBytes")).toInt(), 1000);
        QCOMPARE(downloaded.value(QLatin1String("totalBytes")).toInt(), 1000);
        QCOMPARE(service.started.size(), 1);
        QCOMPARE(service.started.first().value(1), updaterOption());
        const UpdatePlan plan = service.startedPlan();
        QCOMPARE(plan.kind, UpdatePlan::Kind::Package);
        // The plan names the finished file, not the ".download" name, which must be gone at the
        // end of the test.
        QCOMPARE(plan.source, service.workFile(QStringLiteral("update.zip")));
        // The plan carries the checksum in the letter case in which it was passed in, not in a
        // normalised one.
        QCOMPARE(plan.sha256, sha256Hex(body).toUpper());
        // The quit waits for the last history event, which waits for those before it.
        QTRY_COMPARE(service.fixture.quitRequests, 1);
        QVERIFY(!QFile::exists(service.workFile(QStringLiteral("update.zip.download"))));
    }

    void progressAtFixedPoints()
    {
        DownloadService service;
        const QByteArray body(1000, 'q');
        PeerResponse response;
        // The pieces have 1, 49, 40 and 910 bytes. The pauses of 200 ms keep them from being read
        // together, which would skip one of the percentages under test.
        response.pieces = {{200, body.left(1)}, {200, body.mid(1, 49)}, {200, body.mid(50, 40)}, {200, body.mid(90)}};
        service.files.insert("/files/fixed.zip", response);
        service.download(QStringLiteral("files/fixed.zip"), sha256Hex(body));
        QVERIFY(service.waitUntilFinished());
        QTRY_VERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("install_started")));
        QList<int> percents;
        for (const QJsonObject &event : historyEvents(service.peer)) {
            // Integer division turns bytes of 1000 into percent: 1 / 10 is 0, 50 / 10 is 5 and
            // 1000 / 10 is 100.
            if (event.value(QLatin1String("status")).toString() == QLatin1String("downloading"))
                percents.append(int(event.value(QLatin1String("downloadedBytes")).toDouble()) / 10);
        }
        std::sort(percents.begin(), percents.end());
        // 1, 50, 90 and 1000 bytes arrive: 0 % and 5 % are reported, 9 % is not, 100 % is.
        QCOMPARE(percents, (QList<int>{0, 5, 100}));
    }

    void downloadWithoutLength()
    {
        DownloadService service;
        const QByteArray body(3000, 'n');
        PeerResponse response;
        // Without a Content-Length the client cannot know the total, so there is no percentage to
        // show or to report.
        response.sendContentLength = false;
        // The pause of 300 ms before the second piece keeps the dialog open long enough for the
        // checks of the bar and the label.
        response.pieces = {{100, body.left(1000)}, {300, body.mid(1000)}};
        service.files.insert("/files/nolength.zip", response);
        service.fixture.window.show();
        service.download(QStringLiteral("files/nolength.zip"), sha256Hex(body));
        QDialog *dialog = progressDialog();
        QVERIFY(dialog);
        auto *bar = dialog->findChild<QProgressBar *>();
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator. The change
        // comes only with the first progress, hence the retry.
        QTRY_COMPARE(bar->maximum(), 0);
        QVERIFY(dialog->findChild<QLabel *>()->text().contains(QStringLiteral("Received: ")));
        QVERIFY(service.waitUntilFinished());
        // Exactly three events: without a percentage no "downloading" event is sent.
        QTRY_COMPARE(historyEvents(service.peer).size(), 3);
        QStringList seen = statuses(historyEvents(service.peer));
        // Sorted only to compare with a fixed list; "download_started" comes before "downloaded"
        // because the underscore sorts before the letter e.
        seen.sort();
        QCOMPARE(seen, (QStringList{"download_started", "downloaded", "install_started"}));
        // The size comes from the bytes received, as no length was announced.
        QCOMPARE(eventWithStatus(historyEvents(service.peer), QStringLiteral("downloaded"))
                     .value(QLatin1String("downloadedBytes"))
                     .toInt(),
                 3000);
    }

    // A file that is not the one described, or no checksum at all, installs nothing.
    void checksum_data()
    {
        // "message" is what the history event carries, "warning" what the user sees. They differ
        // for an altered file, where only the warning lists both digests.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("warning");
        const QByteArray body("the real package");
        // Blanks, a tab and capitals around a correct digest must not make it fail.
        QTest::newRow("capitals with blanks") << "  " + sha256Hex(body).toUpper() + " \t" << true << "" << "";
        QTest::newRow("altered file") << sha256Hex("another package") << false << "Update checksum mismatch."
                                      << "Update checksum mismatch.\nExpected: " + sha256Hex("another package")
                                             + "\nActual: " + sha256Hex(body);
        // A checksum of blanks counts as none. It refuses the file instead of skipping the test.
        QTest::newRow("no checksum") << "  " << false << "Could not verify the update checksum."
                                     << "Could not verify the update checksum.";
    }
    void checksum()
    {
        QFETCH(QString, expected);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(QString, warning);
        DownloadService service;
        service.serve("/files/pkg.zip", "the real package");
        service.download(QStringLiteral("files/pkg.zip"), expected);
        QVERIFY(service.waitUntilFinished());
        QCOMPARE(service.started.size(), accepted ? 1 : 0);
        QTRY_COMPARE(service.fixture.quitRequests, accepted ? 1 : 0);
        // An accepted package has to stay in the work directory, since the updater takes it from
        // there after the program has quit. A refused one is deleted.
        QCOMPARE(QFile::exists(service.workFile(QStringLiteral("pkg.zip"))), accepted);
        if (accepted)
            return;
        // Compares the whole list, so a second warning for the same failure would be noticed too.
        QCOMPARE(service.fixture.warnings, QStringList{warning});
        QTRY_VERIFY(!eventWithStatus(historyEvents(service.peer), QStringLiteral("download_failed")).isEmpty());
        const QJsonObject failed = eventWithStatus(historyEvents(service.peer), QStringLiteral("download_failed"));
        QCOMPARE(failed.value(QLatin1String("errorMessage")).toString(), message);
        // All the bytes did arrive, yet a failed download reports no sizes.
        QVERIFY(!failed.contains(QLatin1String("downloadedBytes")));
        QVERIFY(!QDir(updateWorkDirectory()).entryList(QDir::Files).contains(QStringLiteral("pkg.zip")));
    }

    void failedDownloads()
    {
        DownloadService service;
        // Nothing is served under this path, so the peer answers 404.
        service.download(QStringLiteral("files/absent.zip"), sha256Hex("x"));
        QVERIFY(service.waitUntilFinished());
        QCOMPARE(service.fixture.lastStatusText(), QStringLiteral("Startup API: Update Failed"));
        QVERIFY(service.fixture.lastStatus().toolTip.startsWith(QStringLiteral("HTTP 404\n")));
        QCOMPARE(service.fixture.warnings.size(), 1);
        QVERIFY(service.fixture.warnings.first().startsWith(QStringLiteral("Update download failed:\n")));
        QTRY_VERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("download_failed")));
        QVERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("download_started")));
        // Neither a partial file nor the text of the 404 answer may stay behind as a file.
        QVERIFY(QDir(updateWorkDirectory()).entryList(QDir::Files).isEmpty());

        // An address that may not be contacted fails the same way, without a connection.
        service.fixture.warnings.clear();
        // Calls the controller directly, because download() builds its addresses from the peer's
        // own and could not ask for another scheme.
        service.fixture.controller->downloadAndApplyUpdate(QUrl(QStringLiteral("ftp://127.0.0.1/a.zip")),
                                                           QStringLiteral("2650"), QStringLiteral("2651"),
                                                           sha256Hex("x"), QStringLiteral("package"), QString(), false);
        QVERIFY(service.waitUntilFinished());
        QCOMPARE(service.fixture.warnings.size(), 1);
        QVERIFY(service.fixture.warnings.first().contains(QStringLiteral("https")));
    }

    void untrustedCertificate()
    {
        QTemporaryDir folder;
        // The certificate is made for this test and is not among the trusted ones.
        // redirectedDownload() adds it to them; here that step is left out on purpose of the
        // check.
        const TestCertificate certificate = makeTestCertificate(folder.path());
        QVERIFY2(certificate.error.isEmpty(), qPrintable(certificate.error));
        WebTestPeer files;
        QVERIFY(files.listenTls(certificate));
        // History events go to this second peer over plain http, so the failure can still be
        // reported although the file server is refused.
        DownloadService service;
        service.fixture.controller->downloadAndApplyUpdate(files.url(QStringLiteral("a.zip")), QStringLiteral("2650"),
                                                           QStringLiteral("2651"), sha256Hex("x"),
                                                           QStringLiteral("package"), QString(), false);
        QVERIFY(service.waitUntilFinished());
        // The TLS handshake fails before any HTTP is spoken, so the server must not have seen a
        // request.
        QVERIFY(files.requests.isEmpty());
        QCOMPARE(service.fixture.lastStatusText(), QStringLiteral("Startup API: Update Failed"));
        QTRY_COMPARE(historyEvents(service.peer).size(), 2);
        QVERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("download_failed")));
        QVERIFY(service.started.isEmpty());
    }

    // A service that hands its downloads to a content host: the https redirect is followed,
    // the client token stays with the service, and the checksum still decides; a redirect
    // down to plain http is refused before anything is asked of that host.
    void redirectedDownload_data()
    {
        QTest::addColumn<QString>("to");  // "https" content host, "http" content host
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<QString>("warning");
        QTest::newRow("to an https content host") << "https" << true << "";
        QTest::newRow("the content host serves another file") << "https" << false << "Update checksum mismatch.";
        // The content is the right file here, so the scheme alone can be the reason for the
        // refusal. The text is only the start of the warning and is compared with startsWith().
        QTest::newRow("never down to http") << "http" << true << "Update download failed:\nRedirect refused: ";
    }
    void redirectedDownload()
    {
        QFETCH(QString, to);
        QFETCH(bool, sameFile);
        QFETCH(QString, warning);
        QTemporaryDir folder;
        const TestCertificate certificate = makeTestCertificate(folder.path());
        QVERIFY2(certificate.error.isEmpty(), qPrintable(certificate.error));
        // The default TLS configuration belongs to the whole process, so the original is kept to
        // be put back.
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(certificate.certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        // The guard also runs when a QVERIFY leaves the function early. Otherwise later tests
        // would go on trusting this certificate.
        const auto restore = qScopeGuard([&saved] { QSslConfiguration::setDefaultConfiguration(saved); });

        const QByteArray body("the package on the content host");
        WebTestPeer content;
        QVERIFY(to == QLatin1String("https") ? content.listenTls(certificate) : content.listen());
        // Captures by reference: body and sameFile are declared before the peer and so outlive it.
        content.handler = [&](const PeerRequest &request) {
            PeerResponse response;
            response.body = sameFile ? body : QByteArray("something else");
            return request.path == "/blobs/pkg.zip" ? response : WebTestPeer::json(404, "missing");
        };
        DownloadService service;
        service.environment.set("TARVOLENTGUIDE_CLIENT_API_KEY", QStringLiteral("secret"));
        PeerResponse redirect = WebTestPeer::json(302, "");
        // The address is absolute and names the other peer, so following it means changing to
        // another host and port.
        redirect.headers.emplaceBack("Location", content.url(QStringLiteral("blobs/pkg.zip")).toEncoded());
        service.files.insert("/files/pkg.zip", redirect);
        service.download(QStringLiteral("files/pkg.zip"), sha256Hex(body));
        QVERIFY(service.waitUntilFinished());

        const QList<PeerRequest> asked = service.peer.requestsTo("/files/pkg.zip");
        QCOMPARE(asked.size(), 1);
        // The key from the environment has to reach the service itself, which makes its absence at
        // the content host below meaningful.
        QCOMPARE(asked.first().header("X-Client-Token"), QByteArray("secret"));
        if (to == QLatin1String("http")) {
            // Gives a stray connection time to show up before the test states that there was none.
            QTest::qWait(50);
            QVERIFY(content.requests.isEmpty());
        } else {
            QCOMPARE(content.requests.size(), 1);
            QVERIFY(!content.requests.first().hasHeader("X-Client-Token"));
        }
        if (warning.isEmpty()) {
            QVERIFY2(service.fixture.warnings.isEmpty(), qPrintable(service.fixture.warnings.join(u'\n')));
            QCOMPARE(service.started.size(), 1);
            QCOMPARE(service.startedPlan().sha256, sha256Hex(body));
            QCOMPARE(service.startedPlan().source, service.workFile(QStringLiteral("pkg.zip")));
            QTRY_COMPARE(service.fixture.quitRequests, 1);
            return;
        }
        QCOMPARE(service.fixture.warnings.size(), 1);
        QVERIFY2(service.fixture.warnings.first().startsWith(warning), qPrintable(service.fixture.warnings.first()));
        QVERIFY(service.started.isEmpty());
        // Neither refusal may leave a file: not the altered package, nor anything from the refused
        // redirect.
        QVERIFY(QDir(updateWorkDirectory()).entryList(QDir::Files).isEmpty());
        QTRY_VERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("download_failed")));
    }

    void cancel()
    {
        DownloadService service;
        service.files.insert("/files/slow.zip", stallingAnswer(QByteArray(100, 'c')));
        service.fixture.window.show();
        service.download(QStringLiteral("files/slow.zip"), sha256Hex("x"));
        // Waits until the request has reached the peer, so the cancel hits a transfer that is
        // really under way.
        QTRY_COMPARE(service.peer.requestsTo("/files/slow.zip").size(), 1);
        QDialog *dialog = progressDialog();
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("updateDownloadCancel"))->click();
        QVERIFY(service.waitUntilFinished());
        QTRY_VERIFY(!eventWithStatus(historyEvents(service.peer), QStringLiteral("skipped")).isEmpty());
        const QJsonObject skipped = eventWithStatus(historyEvents(service.peer), QStringLiteral("skipped"));
        QCOMPARE(skipped.value(QLatin1String("errorMessage")).toString(),
                 QStringLiteral("Update download canceled by user."));
        // The peer announced 5000 bytes, but an event for a canceled download carries no total.
        QVERIFY(!skipped.contains(QLatin1String("totalBytes")));
        // Qt finishes an aborted reply with an error as well, so the controller has to tell a
        // cancel by the user from a real failure.
        QVERIFY(!statuses(historyEvents(service.peer)).contains(QStringLiteral("download_failed")));
        // A cancel is confirmed by a message and must not raise a warning.
        QCOMPARE(service.fixture.messages.last(), QStringLiteral("Update download canceled."));
        QVERIFY(service.fixture.warnings.isEmpty());
        QVERIFY(QDir(updateWorkDirectory()).entryList(QDir::Files).isEmpty());
    }

    // A transfer that stops moving ends by the transfer timeout; that is a failure, not a
    // cancel by the user.
    void stalledTransfer()
    {
        DownloadService service;
        // Has to be set before the download starts. The short limit keeps the test quick and well
        // inside the 20 seconds of waitUntilFinished().
        service.fixture.controller->downloadTransferTimeoutMs = 400;
        service.files.insert("/files/stall.zip", stallingAnswer(QByteArray(100, 's')));
        service.download(QStringLiteral("files/stall.zip"), sha256Hex("x"));
        QVERIFY(service.waitUntilFinished());
        QTRY_VERIFY(!eventWithStatus(historyEvents(service.peer), QStringLiteral("download_failed")).isEmpty());
        // The text has to name the timeout; a general "canceled" would suggest that the user had
        // stopped it.
        QVERIFY(eventWithStatus(historyEvents(service.peer), QStringLiteral("download_failed"))
                    .value(QLatin1String("errorMessage"))
                    .toString()
                    .contains(QStringLiteral("timed out")));
        QVERIFY(!statuses(historyEvents(service.peer)).contains(QStringLiteral("skipped")));
        QCOMPARE(service.fixture.lastStatusText(), QStringLiteral("Startup API: Update Failed"));
        QVERIFY(QDir(updateWorkDirectory()).entryList(QDir::Files).isEmpty());
    }

    // A verified package that is not installed now (the user keeps the program open, or the
    // updater does not start) is removed again: the next attempt downloads anew.
    void packageNotInstalled_data()
    {
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<QString>("event");
        QTest::newRow("kept open") << true << "skipped";
        QTest::newRow("updater does not start") << false << "install_failed";
    }
    void packageNotInstalled()
    {
        QFETCH(bool, keepOpen);
        QFETCH(QString, event);
        DownloadService service;
        // A negative answer to the save question means that the user keeps the program open, so
        // the installation must not begin.
        service.fixture.maybeSaveAnswer = !keepOpen;
        // Replaces the recording function from the constructor with one that fails. It is in place
        // for the "kept open" row too, where a start by mistake would show up as "install_failed"
        // instead of "skipped".
        service.fixture.controller->startDetachedProcess = [](const QString &, const QStringList &, const QString &) {
            return false;
        };
        service.serve("/files/pkg.zip", "the real package");
        service.download(QStringLiteral("files/pkg.zip"), sha256Hex("the real package"));
        QVERIFY(service.waitUntilFinished());
        QTRY_VERIFY(statuses(historyEvents(service.peer)).contains(event));
        QCOMPARE(service.fixture.quitRequests, 0);
        // Checks for any file at all, so the plan file must be gone as well as the package.
        QVERIFY2(QDir(updateWorkDirectory()).entryList(QDir::Files).isEmpty(),
                 qPrintable(QDir(updateWorkDirectory()).entryList(QDir::Files).join(u' ')));
    }

    void oneDownloadAtATime()
    {
        DownloadService service;
        // The first transfer never completes, so this timeout is what ends it and lets the test
        // finish.
        service.fixture.controller->downloadTransferTimeoutMs = 600;
        service.files.insert("/files/first.zip", stallingAnswer(QByteArray()));
        service.download(QStringLiteral("files/first.zip"), sha256Hex("x"));
        // No file is served under this path and none is needed: the call has to be turned away
        // before any request goes out, which the count of 0 below confirms.
        service.download(QStringLiteral("files/second.zip"), sha256Hex("x"));
        // The exact list shows that only the second call produced a message.
        QCOMPARE(service.fixture.messages, QStringList{"An update download is already running."});
        QVERIFY(service.waitUntilFinished());
        QCOMPARE(service.peer.requestsTo("/files/second.zip").size(), 0);
        QCOMPARE(service.peer.requestsTo("/files/first.zip").size(), 1);
    }

    void mandatoryDownloadCannotBeDismissed()
    {
        DownloadService service;
        PeerResponse response;
        // The delay of 300 ms keeps the dialog open while it is examined.
        response.pieces = {{300, "mandatory"}};
        service.files.insert("/files/m.zip", response);
        service.fixture.window.show();
        service.download(QStringLiteral("files/m.zip"), sha256Hex("mandatory"), QStringLiteral("package"), QString(),
                         true);
        QDialog *dialog = progressDialog();
        QVERIFY(dialog);
        // The button still exists in a mandatory update, with another text, but hidden.
        // findChild() finds hidden widgets too.
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("updateDownloadCancel"));
        QCOMPARE(button->text(), QStringLiteral("Mandatory Update"));
        QVERIFY(!button->isVisible());
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // QDialog calls reject() for the Escape key, so hiding the button and the close button
        // alone would not keep the dialog open.
        dialog->reject();
        QVERIFY(dialog->isVisible());
        QVERIFY(service.waitUntilFinished());
        // A mandatory update asks the question about saving or discarding and not the other one,
        // through which packageNotInstalled() lets the user keep the program open.
        QCOMPARE(service.fixture.saveOrDiscardQuestions, 1);
        QCOMPARE(service.fixture.maybeSaveQuestions, 0);
        QCOMPARE(service.started.size(), 1);
    }

    // The kind and the suffix choose the installation; installers are refused here.
    void installationChoice_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("plan");  // -1: no installation
        QTest::addColumn<QString>("message");
        // The kinds are stored as int so that -1 can stand for "no installation" in the same
        // column.
        const int package = int(UpdatePlan::Kind::Package);
        const int executable = int(UpdatePlan::Kind::Executable);
        QTest::newRow("zip suffix beats an exe kind") << QByteArray("/f/setup.zip") << "exe" << "" << package << "";
        // The file has no .zip suffix, so a package kind is refused. The same path with the kind
        // "exe" is accepted in the next row.
        QTest::newRow("a package kind needs a zip file")
            << QByteArray("/f/tarvolentguide") << " PACKAGE" << "" << -1 << "Package updates must be ZIP files.";
        QTest::newRow("executable without a suffix")
            << QByteArray("/f/tarvolentguide") << "exe" << "" << executable << "";
        // Arguments that consist of blanks count as none, so the file is still a plain executable.
        QTest::newRow("exe suffix") << QByteArray("/f/setup.exe") << "exe" << "  " << executable << "";
        // The same file as in the row above: the argument alone turns it into an installer, which
        // is refused.
        QTest::newRow("installer arguments") << QByteArray("/f/setup.exe") << "exe" << "/S" << -1
                                             << "Installer updates cannot be run on this platform.";
        QTest::newRow("other suffix") << QByteArray("/f/setup.msi") << "exe" << "" << -1
                                      << "Installer updates cannot be run on this platform.";
    }
    void installationChoice()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, kind);
        QFETCH(QString, args);
        QFETCH(int, plan);
        QFETCH(QString, message);
        DownloadService service;
        service.serve(path, "payload");
        // mid(1) drops the leading slash, which the table of served files needs and download()
        // does not take.
        service.download(QString::fromLatin1(path.mid(1)), sha256Hex("payload"), kind, args);
        QVERIFY(service.waitUntilFinished());
        if (plan < 0) {
            QVERIFY(service.started.isEmpty());
            QTRY_VERIFY(!eventWithStatus(historyEvents(service.peer), QStringLiteral("install_failed")).isEmpty());
            const QJsonObject failed = eventWithStatus(historyEvents(service.peer), QStringLiteral("install_failed"));
            // "payload" has 7 bytes. The download itself succeeded, so this failure carries the
            // size, unlike "download_failed".
            QCOMPARE(failed.value(QLatin1String("totalBytes")).toInt(), 7);
            QCOMPARE(failed.value(QLatin1String("errorMessage")).toString(), message);
            QCOMPARE(service.fixture.warnings.size(), 1);
            return;
        }
        QTRY_VERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("install_started")));
        QCOMPARE(int(service.startedPlan().kind), plan);
    }

    // The events as the service receives them; nothing without an installation identifier.
    void historyBodies()
    {
        DownloadService service;
        service.serve("/files/h.zip", "h");
        // The wrong checksum ends the run with "download_failed", so nothing is installed and no
        // quit follows.
        service.download(QStringLiteral("files/h.zip"), sha256Hex("other"));
        QVERIFY(service.waitUntilFinished());
        // The events go out one after the other; the failure is the last.
        QTRY_VERIFY(statuses(historyEvents(service.peer)).contains(QStringLiteral("download_failed")));
        QList<PeerRequest> requests;
        for (const PeerRequest &request : service.peer.requestsTo("/api/updates/history")) {
            // Progress events are left out, which leaves the start and the failure. The quotes in
            // the search text keep it from matching other words.
            if (!request.body.contains("\"downloading\""))
                requests.append(request);
        }
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(requests.first().header("User-Agent"), QByteArray("TarvolentGuide/1.0.0 build/2650"));
        const QString id = installationId();
        const QString url = service.peer.url(QStringLiteral("files/h.zip")).toString();
        // QJsonObject writes its keys in sorted order, so the body can be compared byte for byte.
        // The start event has 0 received bytes and no total. The three values go into one arg()
        // call, so a percent sign in the address is not taken for a place marker.
        QCOMPARE(requests.at(0).body,
                 QStringLiteral("{\"arch\":\"%1\",\"channel\":\"stable\",\"downloadUrl\":\"%2\",\"downloadedBytes\":0,"
                                "\"fromBuildNumber\":\"2650\",\"hardwareid\":\"%3\",\"platform\":\"linux\","
                                "\"product\":\"TarvolentGuide\",\"status\":\"download_started\",\"toBuildNumber\":\"2651\"}")
                     .arg(reportedArch(), url, id)
                     .toUtf8());
        // Has the short message without the two digests that the warning shows, and neither byte
        // count.
        QCOMPARE(requests.at(1).body,
                 QStringLiteral("{\"arch\":\"%1\",\"channel\":\"stable\",\"downloadUrl\":\"%2\","
                                "\"errorMessage\":\"Update checksum mismatch.\",\"fromBuildNumber\":\"2650\","
                                "\"hardwareid\":\"%3\",\"platform\":\"linux\",\"product\":\"TarvolentGuide\","
                                "\"status\":\"download_failed\",\"toBuildNumber\":\"2651\"}")
                     .arg(reportedArch(), url, id)
                     .toUtf8());

        // A trimmed message; a blank one is left out.
        service.fixture.controller->reportUpdateHistory(QStringLiteral("skipped"), QStringLiteral("1"),
                                                        QStringLiteral("2"), QUrl(), 5, 6, QStringLiteral("  why  "));
        // Sizes of -1 mean unknown and are left out of the body, like the blank message.
        service.fixture.controller->reportUpdateHistory(QStringLiteral("skipped"), QStringLiteral("1"),
                                                        QStringLiteral("2"), QUrl(), -1, -1, QStringLiteral("   "));
        QTRY_COMPARE(statuses(historyEvents(service.peer)).count(QStringLiteral("skipped")), 2);
        QJsonObject withMessage;
        QJsonObject blank;
        // Both events have the status "skipped". The first was sent with a total of 6 and the
        // second with -1, so the presence of "totalBytes" decides which variable the event is
        // assigned to.
        for (const QJsonObject &event : historyEvents(service.peer)) {
            if (event.value(QLatin1String("status")).toString() != QLatin1String("skipped"))
                continue;
            (event.contains(QLatin1String("totalBytes")) ? withMessage : blank) = event;
        }
        QCOMPARE(withMessage.value(QLatin1String("errorMessage")).toString(), QStringLiteral("why"));
        QCOMPARE(withMessage.value(QLatin1String("totalBytes")).toInt(), 6);
        // An empty object would pass the two checks below as well, so this first makes sure that
        // the event was found.
        QVERIFY(!blank.isEmpty());
        QVERIFY(!blank.contains(QLatin1String("errorMessage")));
        QVERIFY(!blank.contains(QLatin1String("downloadedBytes")));

        DownloadService anonymous;
        // An identifier of blanks counts as none.
        anonymous.fixture.controller->installationIdProvider = [] { return QStringLiteral("  "); };
        anonymous.serve("/files/h.zip", "h");
        anonymous.download(QStringLiteral("files/h.zip"), sha256Hex("other"));
        QVERIFY(anonymous.waitUntilFinished());
        // The missing identifier silences only the history; the file is still asked for.
        QCOMPARE(anonymous.peer.requestsTo("/files/h.zip").size(), 1);
        QVERIFY(anonymous.peer.requestsTo("/api/updates/history").isEmpty());
    }

    // Each event goes out once the one before has its answer, so the service sees them in the
    // order they happened: a slow answer holds the next event back instead of letting it pass.
    void historyInOrder()
    {
        DownloadService service;
        service.serve("/files/pkg.zip", "the real package");
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        // Keeps a copy of the handler set by DownloadService before it is replaced, so that the
        // files are still served as usual.
        const auto serveFiles = service.peer.handler;
        service.peer.handler = [&](const PeerRequest &request) {
            if (request.path != "/api/updates/history")
                return serveFiles(request);
            arrivals.append(clock.elapsed());
            // The answer starts with "{" at once and is complete only 300 ms later with "}". A
            // client that did not wait for the end would send its next event too early.
            PeerResponse slow = WebTestPeer::json(200, "{");
            slow.pieces = {{300, "}"}};
            return slow;
        };
        service.download(QStringLiteral("files/pkg.zip"), sha256Hex("another package"));
        QVERIFY(service.waitUntilFinished());
        QTRY_COMPARE(historyEvents(service.peer).size(), 3);
        // Compared without sorting, since the order is the point here. The wrong checksum makes
        // the failure the third event.
        QCOMPARE(statuses(historyEvents(service.peer)),
                 (QStringList{"download_started", "downloading", "download_failed"}));
        // Starts at 1 to compare each arrival with the one before. The limit of 250 ms leaves some
        // room below the 300 ms pause for inexact timers.
        for (qsizetype i = 1; i < arrivals.size(); ++i)
            QVERIFY2(arrivals.at(i) - arrivals.at(i - 1) >= 250, "an event went out before the one before it had its answer");
    }

    // A history service that fails gives one warning line and nothing else.
    void historyFailure()
    {
        // Nothing listens on this port, so the connection is refused instead of running into a
        // timeout.
        const quint16 closedPort = closedLoopbackPort();
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        ControllerFixture fixture;
        // Has to be set up before the call. Qt Test also fails the test if the expected message
        // never appears, so this line checks the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Update history report failed: .+")));
        fixture.controller->reportUpdateHistory(QStringLiteral("skipped"), QStringLiteral("1"), QStringLiteral("2"),
                                                QUrl(), -1, -1, QString());
        // A fixed wait, because the test is about things that must not happen and has no event to
        // wait for.
        QTest::qWait(500);
        QVERIFY(fixture.statuses.isEmpty());
        QVERIFY(fixture.warnings.isEmpty());
    }

    // The startup hand-over: a relative address resolves under the base; the mandatory
    // update downloads without a question.
    void startupHandOver()
    {
        DownloadService service;
        service.serve("/files/rel.zip", "rel");
        UpdateInfo update = QJsonDocument::fromJson(R"({"updateAvailable":true,"mandatory":true,
            "latestBuildNumber":"2651","latest":{"downloadUrl":"files/rel.zip"}})")
                                .object();
        // The checksum is put at the top level of the answer, while the address sits inside
        // "latest"; the hand-over has to find both.
        update.insert(QStringLiteral("sha256"), sha256Hex("rel"));
        // With automatic updates switched off, the download that follows shows that a mandatory
        // update does not depend on this setting.
        service.fixture.controller->autoUpdateEnabled = false;
        service.fixture.controller->handleStartupUpdate(update);
        // Looks at the first status, since the running download may add others after it.
        QCOMPARE(service.fixture.statuses.first().text, QStringLiteral("Startup API: Update Available"));
        QCOMPARE(service.fixture.statuses.first().toolTip,
                 QStringLiteral("Mandatory update is available and will be applied automatically.\n"
                                "Current build: 2650\nServer build: 2651"));
        QCOMPARE(service.fixture.messages.first(), QStringLiteral("Mandatory update found. Downloading automatically..."));
        QVERIFY(service.waitUntilFinished());
        // "files/rel.zip" resolved under the peer's base address gives the path /files/rel.zip.
        QCOMPARE(service.peer.requestsTo("/files/rel.zip").size(), 1);
        QCOMPARE(service.started.size(), 1);

        // A missing address only says so.
        ControllerFixture missing;
        // The answer has neither an address nor a build number, so the tool tip below names the
        // server build "Unknown".
        missing.controller->handleStartupUpdate(
            QJsonDocument::fromJson(R"({"updateAvailable":true,"mandatory":true})").object());
        QCOMPARE(missing.lastStatusText(), QStringLiteral("Startup API: Update Missing File"));
        QCOMPARE(missing.lastStatus().toolTip,
                 QStringLiteral("Update is available, but the server response has no downloadUrl.\n"
                                "Current build: 2650\nServer build: Unknown"));
        // A mandatory update without an address must not leave the flag set, as that would block a
        // later download.
        QVERIFY(!missing.controller->downloadInProgress);
    }
};

// The test class with its Q_OBJECT macro is declared in this .cpp, so the moc file has to be
// included after it for the program to link.
QTEST_MAIN(TestUpdateDownload)
#include "tst_updatedownload.moc"
