// Where file dialogs start: the folder remembered under each dialog's key, a stale or
// wrong value giving the caller's fallback; and view titles made into export base names.
#include <QtTest>

#include "app/RecentProjects.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// lastDirectory() and storeLastDirectory() are checked against the real QSettings store, which
// init() empties before each test and data row. The export names need no store at all.
class TestLastFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Both names must be set before init() first opens QSettings, since they decide which
        // store it clears.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_lastfolders"));
    }
    void init() { QSettings().clear(); }

    // Never stored, stored, then deleted: the stale value stays in the store and the
    // fallback comes back.
    void storedFolderUntilItIsGone()
    {
        const QString key = QStringLiteral("paths/objImportDirectory");
        const QString fallback = QStringLiteral("/fallback");
        QCOMPARE(lastDirectory(key, fallback), fallback);

        // Held by pointer so that the folder can be removed in the middle of the test.
        auto dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        const QString folder = dir->path() + QStringLiteral("/Stage Plans");
        QVERIFY(QDir().mkpath(folder));
        storeLastDirectory(key, folder);
        QCOMPARE(lastDirectory(key, fallback), folder);
        // Another key is not affected.
        QCOMPARE(lastDirectory(QStringLiteral("paths/dxfImportDirectory"), fallback), fallback);

        // Destroying the QTemporaryDir deletes it with everything inside, including the stored
        // folder.
        dir.reset();
        QVERIFY(!QDir(folder).exists());
        QCOMPARE(lastDirectory(key, fallback), fallback);
        // Reading a stale folder must not erase it: the stored value is still there, only the
        // answer was the fallback.
        QCOMPARE(QSettings().value(key).toString(), folder);
    }

    void emptyFolderKeepsTheStoredOne()
    {
        QTemporaryDir dir;
        const QString key = QStringLiteral("paths/3dImageImportDirectory");
        storeLastDirectory(key, dir.path());
        // Storing an empty folder has to be a no-op, so the path stored just before is still
        // returned.
        storeLastDirectory(key, QString());
        QCOMPARE(lastDirectory(key, QStringLiteral("/x")), dir.path());
    }

    // Only an existing folder counts, and it is given back exactly as it was stored.
    void whatCountsAsAFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("usable");
        QTest::newRow("folder") << QStringLiteral("%1/plans") << true;
        // Both "plans" and "plans " are created below. A lookup that trimmed the value would still
        // find a folder, and only the exact comparison would show the lost blank.
        QTest::newRow("folder with a trailing blank") << QStringLiteral("%1/plans ") << true;
        QTest::newRow("a file") << QStringLiteral("%1/plan.obj") << false;
        QTest::newRow("missing") << QStringLiteral("%1/gone") << false;
        QTest::newRow("blank") << QStringLiteral(" ") << false;
    }
    void whatCountsAsAFolder()
    {
        QFETCH(QString, stored);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("plans"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("plans "))));
        QFile file(dir.filePath(QStringLiteral("plan.obj")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The rows use %1 for the temporary folder, which exists only now. The blank row has no
        // marker and is stored as it stands.
        const QString value = stored.contains(QLatin1String("%1")) ? stored.arg(dir.path()) : stored;
        // Written straight to the settings, so that the result depends on lastDirectory() alone.
        QSettings().setValue(QStringLiteral("paths/dxfImportDirectory"), value);
        const QString fallback = QStringLiteral("/fallback");
        QCOMPARE(lastDirectory(QStringLiteral("paths/dxfImportDirectory"), fallback), usable ? value : fallback);
    }

    void exportBaseNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("base");
        // The outer blanks go and each forbidden character becomes one underscore: "Stage: A/B"
        // gives "Stage_ A_B", with the inner blanks kept.
        QTest::newRow("colon and slash") << QStringLiteral("  Stage: A/B  ") << QStringLiteral("Stage_ A_B");
        QTest::newRow("bar and question mark") << QStringLiteral("a|b?c") << QStringLiteral("a_b_c");
        QTest::newRow("plain") << QStringLiteral("Hall 3") << QStringLiteral("Hall 3");
        // Nine characters give nine underscores; a run is not folded into one.
        QTest::newRow("every forbidden character")
            << QStringLiteral("\\/:*?\"<>|") << QStringLiteral("_________");
        QTest::newRow("non-ASCII kept") << QStringLiteral("무대 * 1") << QStringLiteral("무대 _ 1");
        // Nothing is left after trimming, so the fixed name steps in, as it does for an empty
        // title.
        QTest::newRow("blanks only") << QStringLiteral(" \t ") << QStringLiteral("3d_view");
        QTest::newRow("empty") << QString() << QStringLiteral("3d_view");
        QTest::newRow("Main: Hall") << QStringLiteral("Main: Hall") << QStringLiteral("Main_ Hall");
    }
    void exportBaseNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, base);
        QCOMPARE(sanitizeExportBaseName(title), base);
    }
};

// No widgets are used, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestLastFolders)
#include "tst_lastfolders.moc"
