// The installation of a verified update: the updater mode in a temporary install folder with
// a stand-in executable (package, patch, single executable, full replacement with its
// manifest, rollback, the real executable waiting for a process), and the application's
// side (checks, the save question, the plan, the start of the updater, the quit).
#include <QtTest>

#include "app/MainWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "controller_fixture.h"
#include "online/UpdateInfo.h"
#include "online/UpdatePlan.h"
#include "online/Updater.h"
#include "online_test_support.h"
#include "platform/shell/ZipArchive.h"
#include "web_test_peer.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>
#include <zip.h>

using PackageFiles = QHash<QString, QByteArray>;

namespace {

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stand-in for the application: a script that notes each start in started.txt beside it.
QByteArray standInScript(const QByteArray &build)
{
    return "#!/bin/sh\necho " + build + " >> \"$(dirname \"$0\")/started.txt\"\n";
}

// Packs the files (relative path -> content) into a ZIP archive; a path ending in "/" is an
// empty folder.
QString makePackage(const QString &folder, const QString &name, const QHash<QString, QByteArray> &files)
{
    const QString staging = folder + QStringLiteral("/staging-") + name;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().endsWith(u'/'))
            QDir().mkpath(staging + u'/' + it.key());
        else
            writeFile(staging + u'/' + it.key(), it.value(), it.value().startsWith("#!"));
    }
    const QString zip = folder + u'/' + name;
    shell::ZipError error;
    if (!shell::packFolderToZip(staging, zip, false, &error))
        return QString();
    QDir(staging).removeRecursively();
    return zip;
}

// A ZIP archive without a single entry: only its end-of-central-directory record.
QString writeEmptyZip(const QString &path)
{
    writeFile(path, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    return path;
}

// Every entry below the folder, a line each in the order of their paths: a folder, a link
// with its text, or a file with its permissions and bytes.
QStringList folderListing(const QString &folder)
{
    QStringList listing;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (info.isSymLink()) {
            QByteArray text(4096, Qt::Uninitialized);
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
            listing.append(relative + QStringLiteral(" -> ") + QFile::decodeName(text.left(std::max<ssize_t>(length, 0))));
        } else if (info.isDir()) {
            listing.append(relative + u'/');
        } else {
            listing.append(QStringLiteral("%1 (%2): %3")
                               .arg(relative, QString::number(int(info.permissions()), 16),
                                    QString::fromUtf8(readFile(path))));
        }
    }
    listing.sort();
    return listing;
}

// Empty when the listings are the same, else the lines each of them has alone.
QString listingDifference(const QStringList &expected, const QStringList &actual)
{
    QStringList lines;
    for (const QString &line : expected) {
        if (!actual.contains(line))
            lines.append(QStringLiteral("missing: ") + line);
    }
    for (const QString &line : actual) {
        if (!expected.contains(line))
            lines.append(QStringLiteral("not expected: ") + line);
    }
    return lines.join(u'\n');
}

// A program folder as an earlier update left it, with the user's own files beside it.
void writeInstalledBuild(const QString &appDir)
{
    writeFile(appDir + QStringLiteral("/libold.so"), "old library");
    writeFile(appDir + QStringLiteral("/plugins/p.so"), "old plugin");
    writeFile(appDir + QStringLiteral("/plugins/mine.so"), "user plugin");
    writeFile(appDir + QStringLiteral("/notes.txt"), "user notes");
    writeFile(appDir + QStringLiteral("/Show.tvp"), "project");
    writeFile(appDir + QStringLiteral("/TarvolentGuideSettings.json"), "{}");
    writeFile(appDir + QStringLiteral("/source/logo.png"), "png");
    QDir().mkpath(appDir + QStringLiteral("/empty"));
    QFile::link(QStringLiteral("libold.so"), appDir + QStringLiteral("/libold.so.1"));
    writeFile(appDir + u'/' + appliedBuildMarkerFileName(), "2640\n");
    writeFile(appDir + u'/' + installManifestFileName(), "tarvolentguide\nlibold.so\nplugins/\nplugins/p.so\n");
}

struct InstallFolder {
    QTemporaryDir root;
    QString appDir;
    QString work;
    QString exe;
    QStringList startedPrograms;

    explicit InstallFolder(const QString &appFolderName = QStringLiteral("app"))
    {
        appDir = root.filePath(appFolderName);
        work = root.filePath(QStringLiteral("work"));
        exe = appDir + QStringLiteral("/tarvolentguide");
        QDir().mkpath(appDir);
        QDir().mkpath(work);
        writeFile(exe, standInScript("old"), true);
    }

    UpdatePlan plan(UpdatePlan::Kind kind, const QString &source) const
    {
        UpdatePlan plan;
        plan.kind = kind;
        plan.source = source;
        plan.sha256 = fileSha256(source);
        plan.targetExe = exe;
        plan.appDir = appDir;
        plan.extractRoot = work + QStringLiteral("/package-1");
        plan.backupRoot = work + QStringLiteral("/backup-1");
        plan.logPath = work + QStringLiteral("/apply-package-update.log");
        plan.appliedBuild = QStringLiteral("2651");
        return plan;
    }

    UpdaterHooks hooks()
    {
        UpdaterHooks hooks;
        hooks.settleMs = 0;
        hooks.startSettleMs = 0;
        hooks.retryCount = 2;
        hooks.retryDelayMs = 1;
        hooks.startProgram = [this](const QString &program, const QString &) {
            startedPrograms.append(QString::fromUtf8(readFile(program)));
            return true;
        };
        return hooks;
    }

    int run(const UpdatePlan &plan, UpdaterHooks hooks)
    {
        const QString planPath = work + QStringLiteral("/apply-package-update-1-1.json");
        if (!writeUpdatePlan(plan, planPath, nullptr))
            return -100;
        return runUpdatePlan(planPath, hooks);
    }

    QString log() const { return QString::fromUtf8(readFile(work + QStringLiteral("/apply-package-update.log"))); }
    QStringList manifest() const
    {
        QStringList lines = QString::fromUtf8(readFile(appDir + u'/' + installManifestFileName()))
                                .split(u'\n', Qt::SkipEmptyParts);
        return lines;
    }
    bool has(const QString &relative) const { return QFileInfo::exists(appDir + u'/' + relative); }
};

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        useTestSettings("TarvolentGuideUpdaterTest");
    }

    // A full package replaces only what the last installation put there, and never the
    // settings, backups, resources or projects.
    void fullPackage_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("plain folder") << QStringLiteral("app");
        QTest::newRow("apostrophes") << QStringLiteral("it's \u2018the\u2019 app");
    }
    void fullPackage()
    {
        QFETCH(QString, folderName);
        InstallFolder install(folderName);
        writeFile(install.appDir + QStringLiteral("/libold.so"), "old library");
        writeFile(install.appDir + QStringLiteral("/plugins/p.so"), "old plugin");
        writeFile(install.appDir + QStringLiteral("/plugins/mine.so"), "user plugin");
        writeFile(install.appDir + QStringLiteral("/notes.txt"), "user notes");
        writeFile(install.appDir + QStringLiteral("/Show.TVP"), "project");
        writeFile(install.appDir + QStringLiteral("/TarvolentGuideSettings.json"), "{}");
        writeFile(install.appDir + QStringLiteral("/source/logo.png"), "png");
        writeFile(install.appDir + QStringLiteral("/backup/old.tvp"), "backup");
        writeFile(install.appDir + u'/' + appliedBuildMarkerFileName(), "2640\n");
        writeFile(install.appDir + u'/' + installManifestFileName(),
                  "tarvolentguide\nlibold.so\nplugins/\nplugins/p.so\nsource/logo.png\n../outside\n");
        writeFile(install.root.filePath(QStringLiteral("outside")), "not ours");
        const QString package = makePackage(install.root.path(), QStringLiteral("full.zip"),
                                            {{QStringLiteral("tarvolentguide"), standInScript("new")},
                                             {QStringLiteral("libnew.so"), "new library"},
                                             {QStringLiteral("plugins/q.so"), "new plugin"}});
        QVERIFY(!package.isEmpty());

        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, package), install.hooks()), 0);
        QCOMPARE(readFile(install.exe), standInScript("new"));
        QVERIFY(QFileInfo(install.exe).isExecutable());
        QVERIFY(!install.has(QStringLiteral("libold.so")));
        QVERIFY(!install.has(QStringLiteral("plugins/p.so")));
        for (const char *kept : {"plugins/mine.so", "notes.txt", "Show.TVP", "TarvolentGuideSettings.json",
                                 "source/logo.png", "backup/old.tvp", "libnew.so", "plugins/q.so"})
            QVERIFY2(install.has(QLatin1String(kept)), kept);
        QVERIFY(QFileInfo::exists(install.root.filePath(QStringLiteral("outside"))));
        QCOMPARE(readFile(install.appDir + u'/' + appliedBuildMarkerFileName()), QByteArray("2651\n"));
        QCOMPARE(readAppliedBuildMarker(install.appDir), QStringLiteral("2651"));
        QCOMPARE(install.manifest(), (QStringList{"libnew.so", "plugins/", "plugins/q.so", "tarvolentguide"}));
        QCOMPARE(install.startedPrograms, QStringList{QString::fromUtf8(standInScript("new"))});
        // The old folder is kept as the backup; the unpacked package and the plan are gone.
        QCOMPARE(readFile(install.work + QStringLiteral("/backup-1/libold.so")), QByteArray("old library"));
        QVERIFY(!QFileInfo::exists(install.work + QStringLiteral("/package-1")));
        QVERIFY(!QFileInfo::exists(install.work + QStringLiteral("/apply-package-update-1-1.json")));
        const QString log = install.log();
        for (const char *line : {"waiting for application exit", "extracting package", "package root: ",
                                 "copying package files", "starting updated application"})
            QVERIFY2(log.contains(QLatin1String(line)), line);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d waiting"))
                    .match(log)
                    .hasMatch());
    }

    // The other shapes of a package.
    void packageShapes_data()
    {
        QTest::addColumn<PackageFiles>("files");
        QTest::addColumn<QStringList>("present");   // relative to the application folder, after the update
        QTest::addColumn<QByteArray>("exe");         // what the executable holds afterwards
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QStringList>("backedUp");  // what the backup holds
        QTest::newRow("patch without the executable")
            << PackageFiles{{QStringLiteral("docs/readme.txt"), "read me"}, {QStringLiteral("plugins/extra.so"), "x"}}
            << QStringList{"docs/readme.txt", "plugins/extra.so", "libold.so", "notes.txt"} << standInScript("old")
            << "applying patch package" << QStringList{"tarvolentguide", "libold.so", "notes.txt"};
        QTest::newRow("patch inside one folder")
            << PackageFiles{{QStringLiteral("patch/readme.txt"), "read me"}}
            << QStringList{"readme.txt", "libold.so", "notes.txt"} << standInScript("old") << "applying patch package"
            << QStringList{"tarvolentguide", "libold.so", "notes.txt"};
        QTest::newRow("single executable at any depth")
            << PackageFiles{{QStringLiteral("deep/er/tarvolentguide-2651"), standInScript("new")}}
            << QStringList{"libold.so", "notes.txt"} << standInScript("new") << "single executable package: "
            << QStringList{"tarvolentguide"};
        QTest::newRow("application inside one folder")
            << PackageFiles{{QStringLiteral("TarvolentGuide/tarvolentguide"), standInScript("new")},
                                          {QStringLiteral("TarvolentGuide/libnew.so"), "new"}}
            << QStringList{"libnew.so", "notes.txt"} << standInScript("new") << "copying package files"
            << QStringList{"tarvolentguide", "libold.so", "notes.txt"};
    }
    void packageShapes()
    {
        QFETCH(PackageFiles, files);
        QFETCH(QStringList, present);
        QFETCH(QByteArray, exe);
        QFETCH(QString, logLine);
        QFETCH(QStringList, backedUp);
        InstallFolder install;
        writeFile(install.appDir + QStringLiteral("/libold.so"), "old library");
        writeFile(install.appDir + QStringLiteral("/notes.txt"), "user notes");
        const QString package = makePackage(install.root.path(), QStringLiteral("p.zip"), files);
        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, package), install.hooks()), 0);
        QCOMPARE(readFile(install.exe), exe);
        QVERIFY(QFileInfo(install.exe).isExecutable());
        for (const QString &path : present)
            QVERIFY2(install.has(path), qPrintable(path));
        QStringList backup = QDir(install.work + QStringLiteral("/backup-1")).entryList(QDir::Files);
        backup.sort();
        backedUp.sort();
        QCOMPARE(backup, backedUp);
        QVERIFY2(install.log().contains(logLine), qPrintable(install.log()));
        QCOMPARE(readAppliedBuildMarker(install.appDir), QStringLiteral("2651"));
        QCOMPARE(install.startedPrograms.size(), 1);
    }

    // Whatever fails, the old build is back and started again.
    void failures_data()
    {
        QTest::addColumn<QString>("failStage");
        QTest::addColumn<bool>("emptyPackage");
        QTest::addColumn<bool>("wrongChecksum");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("empty package") << "" << true << false << "failed: Package is empty.";
        QTest::newRow("copy fails after the old files were removed")
            << "copy" << false << false << "failed: injected copy failure";
        QTest::newRow("the file changed since the application verified it")
            << "" << false << true << "failed: Update file checksum mismatch.";
        QTest::newRow("cleaning keeps failing") << "remove" << false << false
                                                << "failed: Could not clean application directory.";
    }
    void failures()
    {
        QFETCH(QString, failStage);
        QFETCH(bool, emptyPackage);
        QFETCH(bool, wrongChecksum);
        QFETCH(QString, logLine);
        InstallFolder install;
        writeFile(install.appDir + QStringLiteral("/libold.so"), "old library");
        writeFile(install.appDir + u'/' + installManifestFileName(), "tarvolentguide\nlibold.so\n");
        writeFile(install.appDir + u'/' + appliedBuildMarkerFileName(), "2640\n");
        const QString package =
            emptyPackage ? makePackage(install.root.path(), QStringLiteral("e.zip"), {{QStringLiteral("empty/"), {}}})
                         : makePackage(install.root.path(), QStringLiteral("f.zip"),
                                       {{QStringLiteral("tarvolentguide"), standInScript("new")},
                                        {QStringLiteral("libnew.so"), "new"}});
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Package, package);
        if (wrongChecksum)
            plan.sha256 = fileSha256(install.exe);
        UpdaterHooks hooks = install.hooks();
        hooks.failStage = [failStage](const QString &stage) {
            return stage == failStage ? QStringLiteral("injected %1 failure").arg(stage) : QString();
        };
        QCOMPARE(install.run(plan, hooks), 1);
        QCOMPARE(readFile(install.exe), standInScript("old"));
        QCOMPARE(readFile(install.appDir + QStringLiteral("/libold.so")), QByteArray("old library"));
        QCOMPARE(readAppliedBuildMarker(install.appDir), QStringLiteral("2640"));
        QCOMPARE(install.manifest(), (QStringList{"tarvolentguide", "libold.so"}));
        QCOMPARE(install.startedPrograms, QStringList{QString::fromUtf8(standInScript("old"))});
        QVERIFY2(install.log().contains(logLine), qPrintable(install.log()));
        QVERIFY(install.log().contains(QStringLiteral("restarting previous application after failure")));
        // Nothing of the failed run is left but its log and the note for the next start.
        QCOMPARE(QDir(install.work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"apply-package-update.log", failedUpdateNoteFileName()}));
        FailedUpdateNote note;
        QVERIFY(takeFailedUpdateNote(install.work, &note));
        QCOMPARE(note.build, QStringLiteral("2651"));
        QCOMPARE(QStringLiteral("failed: ") + note.reason, logLine);
        QCOMPARE(note.logPath, install.work + QStringLiteral("/apply-package-update.log"));
        QVERIFY(!takeFailedUpdateNote(install.work, &note));
    }

    // A rollback that cannot bring every file back keeps the run's backup: it is the one whole
    // copy of the old build. Here the package put a folder where the user's file was, and the
    // folder cannot go, since it holds a file the installation did not make.
    void anIncompleteRollbackKeepsItsBackup()
    {
        InstallFolder install;
        writeFile(install.appDir + QStringLiteral("/notes.txt"), "user notes");
        writeFile(install.appDir + u'/' + installManifestFileName(), "tarvolentguide\n");
        writeFile(install.appDir + u'/' + appliedBuildMarkerFileName(), "2640\n");
        const QString package = makePackage(install.root.path(), QStringLiteral("odd.zip"),
                                            {{QStringLiteral("tarvolentguide"), standInScript("new")},
                                             {QStringLiteral("notes.txt/x"), "a folder"}});
        UpdaterHooks hooks = install.hooks();
        hooks.failStage = [&install](const QString &stage) {
            if (stage != QLatin1String("marker"))
                return QString();
            writeFile(install.appDir + QStringLiteral("/notes.txt/made-elsewhere.txt"), "not the update's");
            return QStringLiteral("injected marker failure");
        };
        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, package), hooks), 1);
        QVERIFY2(install.log().contains(QStringLiteral("kept backup ")), qPrintable(install.log()));
        QCOMPARE(readFile(install.work + QStringLiteral("/backup-1/notes.txt")), QByteArray("user notes"));
        QCOMPARE(readFile(install.work + QStringLiteral("/backup-1/tarvolentguide")), standInScript("old"));
        QCOMPARE(readFile(install.exe), standInScript("old"));
        QCOMPARE(readFile(install.appDir + QStringLiteral("/notes.txt/made-elsewhere.txt")), QByteArray("not the update's"));
        QVERIFY(!QFileInfo::exists(install.appDir + QStringLiteral("/notes.txt/x")));
        QVERIFY(!QFileInfo::exists(install.work + QStringLiteral("/package-1")));
        QVERIFY(!QFileInfo::exists(install.work + QStringLiteral("/apply-package-update-1-1.json")));
        FailedUpdateNote note;
        QVERIFY(takeFailedUpdateNote(install.work, &note));
        QCOMPARE(note.leftBehind, QStringList{QDir::toNativeSeparators(install.appDir + QStringLiteral("/notes.txt"))});
    }

    // A failed installation puts the program folder back as it was, byte for byte: what the
    // package replaced or removed comes back from the backup, and what it added goes, also
    // where it stood in place of a file or folder of the old build. The next installation that
    // works backs up that old folder and nothing of the failed one.
    void aFailedInstallLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<PackageFiles>("files");
        QTest::addColumn<QString>("failStage");
        QTest::addColumn<QString>("reason");  // how the failure begins; %1 the program folder
        QTest::newRow("a file where the user's source folder is")
            << PackageFiles{{QStringLiteral("tarvolentguide"), standInScript("new")},
                            {QStringLiteral("aaa_first_copied.txt"), "copied before the failure"},
                            {QStringLiteral("libold.so"), "new library"},
                            {QStringLiteral("newdir/x.so"), "x"},
                            {QStringLiteral("newdir/sub/"), {}},
                            {QStringLiteral("notes.txt/inside"), "a folder where the user's file was"},
                            {QStringLiteral("plugins/q.so"), "new plugin"},
                            {QStringLiteral("source"), "a file where the user's folder is"}}
            << QString() << QStringLiteral("Could not replace %1/source");
        QTest::newRow("every file copied, then the build marker cannot be written")
            << PackageFiles{{QStringLiteral("tarvolentguide"), standInScript("new")},
                            {QStringLiteral("libnew.so"), "new library"},
                            {appliedBuildMarkerFileName() + QStringLiteral("/x"), "a folder where the marker goes"}}
            << QString() << QStringLiteral("Could not write the build marker");
        QTest::newRow("a patch meets a file where it has a folder")
            << PackageFiles{{QStringLiteral("aaa_patch.txt"), "patch"},
                            {QStringLiteral("docs/readme.txt"), "read me"},
                            {QStringLiteral("libold.so"), "patched library"},
                            {QStringLiteral("notes.txt/x"), "a folder where the user's file is"}}
            << QString() << QStringLiteral("Could not replace %1/notes.txt");
        QTest::newRow("a patch fails after its files were copied")
            << PackageFiles{{QStringLiteral("docs/readme.txt"), "read me"}, {QStringLiteral("libold.so"), "patched"}}
            << QStringLiteral("marker") << QStringLiteral("injected marker failure");
        QTest::newRow("a single executable fails after it was copied")
            << PackageFiles{{QStringLiteral("deep/tarvolentguide-2651"), standInScript("new")}}
            << QStringLiteral("marker") << QStringLiteral("injected marker failure");
    }
    void aFailedInstallLeavesTheFolderAsItWas()
    {
        QFETCH(PackageFiles, files);
        QFETCH(QString, failStage);
        QFETCH(QString, reason);
        InstallFolder install;
        writeInstalledBuild(install.appDir);
        const QStringList before = folderListing(install.appDir);
        const QString package = makePackage(install.root.path(), QStringLiteral("p.zip"), files);
        QVERIFY(!package.isEmpty());
        UpdaterHooks hooks = install.hooks();
        hooks.failStage = [failStage](const QString &stage) {
            return stage == failStage ? QStringLiteral("injected %1 failure").arg(stage) : QString();
        };
        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, package), hooks), 1);
        const QString expected = QString(reason).replace(QLatin1String("%1"), QDir::toNativeSeparators(install.appDir));
        QVERIFY2(install.log().contains(QStringLiteral("failed: ") + expected), qPrintable(install.log()));
        QCOMPARE(listingDifference(before, folderListing(install.appDir)), QString());
        QCOMPARE(install.startedPrograms, QStringList{QString::fromUtf8(standInScript("old"))});
        FailedUpdateNote note;
        QVERIFY(takeFailedUpdateNote(install.work, &note));
        QVERIFY2(note.reason.startsWith(expected), qPrintable(note.reason));
        QCOMPARE(note.leftBehind, QStringList());
        QCOMPARE(QDir(install.work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"apply-package-update.log"});

        const QString good = makePackage(install.root.path(), QStringLiteral("good.zip"),
                                         {{QStringLiteral("tarvolentguide"), standInScript("newer")},
                                          {QStringLiteral("libnewer.so"), "newer library"}});
        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, good), install.hooks()), 0);
        QCOMPARE(listingDifference(before, folderListing(install.work + QStringLiteral("/backup-1"))), QString());
    }

    // What the rollback cannot remove stays and is named, in the log and in the note for the
    // next start; nothing the installation did not make is removed, and the old build is back
    // around it.
    void whatTheRollbackCannotRemoveIsNamed_data()
    {
        QTest::addColumn<bool>("mount");
        QTest::newRow("a new file held in place by a mount") << true;
        QTest::newRow("a new folder that holds a file the installation did not make") << false;
    }
    void whatTheRollbackCannotRemoveIsNamed()
    {
        QFETCH(bool, mount);
        static const char inMountNamespace[] = "TG_UPDATER_TEST_IN_MOUNT_NAMESPACE";
        if (mount && !qEnvironmentVariableIsSet(inMountNamespace)) {
            // Nothing stops root from removing a file but a mount on it, made where nobody
            // else sees it.
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(inMountNamespace), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            QStringList arguments{QStringLiteral("-m")};
            if (::geteuid() != 0)
                arguments.prepend(QStringLiteral("-r"));
            child.start(QStringLiteral("unshare"),
                        arguments + QStringList{QCoreApplication::applicationFilePath(),
                                                QStringLiteral("whatTheRollbackCannotRemoveIsNamed:")
                                                    + QString::fromLatin1(QTest::currentDataTag())});
            if (!child.waitForStarted())
                QSKIP("unshare is not available");
            QVERIFY(child.waitForFinished(60000));
            const QString output = QString::fromLocal8Bit(child.readAll());
            if (output.contains(QStringLiteral("unshare failed")))
                QSKIP("this machine gives no mount namespace");
            QVERIFY2(child.exitCode() == 0, qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("PASS   : TestUpdater::whatTheRollbackCannotRemoveIsNamed(")),
                     qPrintable(output));
            return;
        }
        InstallFolder install;
        writeInstalledBuild(install.appDir);
        const QStringList before = folderListing(install.appDir);
        const QString package = makePackage(install.root.path(), QStringLiteral("p.zip"),
                                            {{QStringLiteral("tarvolentguide"), standInScript("new")},
                                             {QStringLiteral("aaa_first_copied.txt"), "new"},
                                             {QStringLiteral("libold.so"), "new library"},
                                             {QStringLiteral("newdir/x.so"), "x"}});
        const QString held = install.appDir + QStringLiteral("/aaa_first_copied.txt");
        const QString foreign = install.appDir + QStringLiteral("/newdir/made-elsewhere.txt");
        bool mounted = false;
        UpdaterHooks hooks = install.hooks();
        hooks.failStage = [&](const QString &stage) {
            if (stage != QLatin1String("marker"))
                return QString();
            if (mount) {
                mounted = ::mount("/dev/null", QFile::encodeName(held).constData(), nullptr, MS_BIND, nullptr) == 0;
                if (!mounted)
                    return QStringLiteral("the test's mount failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            } else {
                writeFile(foreign, "not the update's");
            }
            return QStringLiteral("injected marker failure");
        };
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(QFile::encodeName(held).constData(), MNT_DETACH);
        });
        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, package), hooks), 1);
        QVERIFY2(install.log().contains(QStringLiteral("failed: injected marker failure")), qPrintable(install.log()));

        const QString left = mount ? held : install.appDir + QStringLiteral("/newdir");
        QVERIFY(QFileInfo::exists(left));
        QStringList after = folderListing(install.appDir);
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [mount](const QString &line) {
                                       return line.startsWith(mount ? QStringLiteral("aaa_first_copied.txt ")
                                                                    : QStringLiteral("newdir/"));
                                   }),
                    after.end());
        QCOMPARE(listingDifference(before, after), QString());
        if (!mount) {
            QCOMPARE(readFile(foreign), QByteArray("not the update's"));
            QVERIFY(!QFileInfo::exists(install.appDir + QStringLiteral("/newdir/x.so")));
        }
        QVERIFY2(install.log().contains(QStringLiteral("could not remove after the failure: ")
                                        + QDir::toNativeSeparators(left)),
                 qPrintable(install.log()));
        QCOMPARE(install.startedPrograms, QStringList{QString::fromUtf8(standInScript("old"))});
        FailedUpdateNote note;
        QVERIFY(takeFailedUpdateNote(install.work, &note));
        QCOMPARE(note.reason, QStringLiteral("injected marker failure"));
        QCOMPARE(note.leftBehind, QStringList{QDir::toNativeSeparators(left)});
    }

    // A successful installation keeps only its own backup, the newest; a failed one keeps
    // every earlier backup, the way back by hand, and leaves nothing of its own. The
    // downloaded package is gone whatever came of it; nothing else there is touched.
    void workFolderAfterAnInstallation_data()
    {
        QTest::addColumn<QString>("package");  // "update", "empty"
        QTest::addColumn<bool>("wrongChecksum");
        QTest::addColumn<QStringList>("keptBackups");
        const QStringList earlier{"backup-1700000000001", "backup-1700000000002", "backup-900"};
        QTest::newRow("installed: its own backup is the newest") << "update" << false
                                                                 << QStringList{"backup-1900000000000"};
        QTest::newRow("failed before its backup") << "update" << true << earlier;
        QTest::newRow("an empty ZIP with the right checksum fails after its backup was made")
            << "empty" << false << earlier;
    }
    void workFolderAfterAnInstallation()
    {
        QFETCH(QString, package);
        QFETCH(bool, wrongChecksum);
        QFETCH(QStringList, keptBackups);
        InstallFolder install;
        for (const char *old : {"backup-1700000000001", "backup-1700000000002", "backup-900"})
            writeFile(install.work + u'/' + QLatin1String(old) + QStringLiteral("/tarvolentguide"), "older build");
        writeFile(install.work + QStringLiteral("/backup-notes/keep.txt"), "not a backup");
        writeFile(install.work + QStringLiteral("/backup-1800000000000"), "a file, not a backup");
        QVERIFY(QFile::link(install.work + QStringLiteral("/backup-1700000000001"),
                            install.work + QStringLiteral("/backup-1950000000000")));
        const QString file = package == QLatin1String("empty")
                                 ? writeEmptyZip(install.work + QStringLiteral("/update.zip"))
                                 : makePackage(install.work, QStringLiteral("update.zip"),
                                               {{QStringLiteral("tarvolentguide"), standInScript("new")}});
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Package, file);
        plan.backupRoot = install.work + QStringLiteral("/backup-1900000000000");
        plan.extractRoot = install.work + QStringLiteral("/package-1900000000000");
        if (wrongChecksum)
            plan.sha256 = fileSha256(install.exe);
        const bool installs = package == QLatin1String("update") && !wrongChecksum;
        QCOMPARE(install.run(plan, install.hooks()), installs ? 0 : 1);

        QStringList backups = QDir(install.work).entryList({QStringLiteral("backup-*")}, QDir::Dirs | QDir::NoSymLinks);
        backups.removeAll(QStringLiteral("backup-notes"));
        QCOMPARE(backups, keptBackups);
        QVERIFY(!QFileInfo::exists(plan.extractRoot));
        QVERIFY(!QFileInfo::exists(install.work + QStringLiteral("/apply-package-update-1-1.json")));
        QCOMPARE(QFileInfo::exists(install.work + u'/' + failedUpdateNoteFileName()), !installs);
        for (const char *old : {"backup-1700000000002", "backup-900"}) {
            if (!installs)
                QCOMPARE(readFile(install.work + u'/' + QLatin1String(old) + QStringLiteral("/tarvolentguide")),
                         QByteArray("older build"));
        }
        if (installs)
            QCOMPARE(readFile(install.work + QStringLiteral("/backup-1900000000000/tarvolentguide")), standInScript("old"));
        QVERIFY(QFileInfo::exists(install.work + QStringLiteral("/backup-notes/keep.txt")));
        QVERIFY(QFileInfo::exists(install.work + QStringLiteral("/backup-1800000000000")));
        QVERIFY(QFileInfo(install.work + QStringLiteral("/backup-1950000000000")).isSymLink());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(readFile(install.exe), installs ? standInScript("new") : standInScript("old"));

        // A download outside the work folder is not the updater's to remove.
        const QString elsewhere = makePackage(install.root.path(), QStringLiteral("elsewhere.zip"),
                                              {{QStringLiteral("tarvolentguide"), standInScript("newer")}});
        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, elsewhere), install.hooks()), 0);
        QVERIFY(QFileInfo::exists(elsewhere));
    }

    // Which earlier backups an installation that worked keeps is decided by their age, which
    // their names give in milliseconds, also where those numbers differ in length ("backup-99"
    // is the last name as text): an executable replacement makes no backup of its own and
    // keeps the newest earlier one.
    void theNewestBackupIsKeptByAge()
    {
        InstallFolder install;
        for (const char *old : {"backup-99", "backup-100", "backup-1700000000001", "backup-900"})
            writeFile(install.work + u'/' + QLatin1String(old) + QStringLiteral("/tarvolentguide"), old);
        const QString source = install.work + QStringLiteral("/tarvolentguide-2651");
        writeFile(source, standInScript("new"));
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Executable, source);
        plan.logPath = install.work + QStringLiteral("/apply-update.log");
        QCOMPARE(install.run(plan, install.hooks()), 0);
        QCOMPARE(QDir(install.work).entryList({QStringLiteral("backup-*")}, QDir::Dirs),
                 QStringList{"backup-1700000000001"});
        QCOMPARE(readFile(install.work + QStringLiteral("/backup-1700000000001/tarvolentguide")),
                 QByteArray("backup-1700000000001"));
    }

    // The note of an elevated installation that failed tells what that run logged, never an
    // earlier run's failure or leftovers in the log that all runs share.
    void elevatedFailureIsToldFromItsOwnLines_data()
    {
        QTest::addColumn<bool>("runLogs");  // the elevated run logs its failure
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("leftBehind");  // below the program folder
        QTest::newRow("the run logs nothing") << false << QStringLiteral("the installation ended with exit code 1")
                                              << QStringList();
        QTest::newRow("the run logs its failure and what it could not remove")
            << true << QStringLiteral("injected marker failure") << QStringList{"newdir"};
    }
    void elevatedFailureIsToldFromItsOwnLines()
    {
        QFETCH(bool, runLogs);
        QFETCH(QString, reason);
        QFETCH(QStringList, leftBehind);
        InstallFolder install;
        writeFile(install.work + u'/' + packageUpdateLogName(),
                  "2020-01-01T00:00:00 failed: an earlier failure\n"
                  "2020-01-01T00:00:01 could not remove after the failure: /opt/earlier/leftover\n");
        const QString package = makePackage(install.root.path(), QStringLiteral("x.zip"),
                                            {{QStringLiteral("tarvolentguide"), standInScript("new")},
                                             {QStringLiteral("newdir/x.so"), "x"}});
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Package, package);
        plan.elevated = true;
        UpdaterHooks hooks = install.hooks();
        hooks.runElevated = [&](const QString &path) {
            if (!runLogs)
                return 1;
            UpdatePlan read;
            readUpdatePlan(path, &read, nullptr);
            UpdaterHooks elevated = install.hooks();
            elevated.failStage = [&](const QString &stage) {
                if (stage != QLatin1String("marker"))
                    return QString();
                writeFile(install.appDir + QStringLiteral("/newdir/made-elsewhere.txt"), "not the update's");
                return QStringLiteral("injected marker failure");
            };
            return runUpdateInstallSteps(read, elevated).installed ? 0 : 1;
        };
        QCOMPARE(install.run(plan, hooks), 1);
        QCOMPARE(readFile(install.exe), standInScript("old"));
        FailedUpdateNote note;
        QVERIFY(takeFailedUpdateNote(install.work, &note));
        QCOMPARE(note.reason, reason);
        QStringList expected;
        for (const QString &relative : leftBehind)
            expected.append(QDir::toNativeSeparators(install.appDir + u'/' + relative));
        QCOMPARE(note.leftBehind, expected);
    }

    // An archive entry that leaves the folder is refused before anything is written.
    void unsafeArchive()
    {
        InstallFolder install;
        const QString zipPath = install.root.filePath(QStringLiteral("evil.zip"));
        int code = 0;
        zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        QVERIFY(archive);
        static const char content[] = "escaped";
        zip_source_t *source = zip_source_buffer(archive, content, sizeof(content) - 1, 0);
        QVERIFY(zip_file_add(archive, "../escaped.txt", source, 0) >= 0);
        source = zip_source_buffer(archive, content, sizeof(content) - 1, 0);
        QVERIFY(zip_file_add(archive, "tarvolentguide", source, 0) >= 0);
        QCOMPARE(zip_close(archive), 0);
        QCOMPARE(install.run(install.plan(UpdatePlan::Kind::Package, zipPath), install.hooks()), 1);
        QVERIFY(install.log().contains(QStringLiteral("failed: Package contains an unsafe entry: ../escaped.txt")));
        QVERIFY(!QFileInfo::exists(install.work + QStringLiteral("/escaped.txt")));
        QVERIFY(!QFileInfo::exists(install.root.filePath(QStringLiteral("escaped.txt"))));
        QCOMPARE(readFile(install.exe), standInScript("old"));
    }

    void executableReplacement()
    {
        InstallFolder install;
        const QString source = install.work + QStringLiteral("/tarvolentguide-2651");
        writeFile(source, standInScript("new"));
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Executable, source);
        plan.logPath = install.work + QStringLiteral("/apply-update.log");
        QCOMPARE(install.run(plan, install.hooks()), 0);
        QCOMPARE(readFile(install.exe), standInScript("new"));
        QVERIFY(QFileInfo(install.exe).isExecutable());
        QCOMPARE(readAppliedBuildMarker(install.appDir), QString());
        QCOMPARE(install.startedPrograms.size(), 1);

        // A failed copy leaves the old file and starts nothing.
        InstallFolder failing;
        writeFile(source, standInScript("newer"));
        plan = failing.plan(UpdatePlan::Kind::Executable, source);
        plan.logPath = failing.work + QStringLiteral("/apply-update.log");
        UpdaterHooks hooks = failing.hooks();
        hooks.failStage = [](const QString &stage) { return stage == QLatin1String("copy") ? QStringLiteral("busy") : QString(); };
        QCOMPARE(failing.run(plan, hooks), 1);
        QCOMPARE(readFile(failing.exe), standInScript("old"));
        QVERIFY(failing.startedPrograms.isEmpty());
        const QString log = QString::fromUtf8(readFile(plan.logPath));
        QVERIFY(log.contains(QStringLiteral("copy retry 0: busy")));
        QVERIFY(log.contains(QStringLiteral("copy retry 1: busy")));
        QVERIFY(log.contains(QStringLiteral("failed: Could not replace target executable.")));
    }

    // Administrator rights for a protected folder: a refusal brings the old build back.
    void elevation()
    {
        InstallFolder install;
        const QString package = makePackage(install.root.path(), QStringLiteral("x.zip"),
                                            {{QStringLiteral("tarvolentguide"), standInScript("new")}});
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Package, package);
        plan.elevated = true;
        UpdaterHooks hooks = install.hooks();
        QString elevatedPlan;
        hooks.runElevated = [&](const QString &path) {
            elevatedPlan = path;
            return 126;
        };
        QCOMPARE(install.run(plan, hooks), 1);
        QVERIFY(!elevatedPlan.isEmpty());
        QCOMPARE(readFile(install.exe), standInScript("old"));
        QCOMPARE(install.startedPrograms.size(), 1);
        QVERIFY(install.log().contains(QStringLiteral("administrator rights were not granted")));
        FailedUpdateNote note;
        QVERIFY(takeFailedUpdateNote(install.work, &note));
        QCOMPARE(note.reason, QStringLiteral("administrator rights were not granted (exit code 126)"));

        // Granted, the elevated run fails: its reason comes from the log it shares.
        hooks.runElevated = [&](const QString &path) {
            UpdatePlan read;
            readUpdatePlan(path, &read, nullptr);
            return runUpdateInstallSteps(read, install.hooks()).installed ? 0 : 1;
        };
        UpdatePlan empty = install.plan(UpdatePlan::Kind::Package, writeEmptyZip(install.root.filePath(QStringLiteral("e.zip"))));
        empty.elevated = true;
        QCOMPARE(install.run(empty, hooks), 1);
        QVERIFY(takeFailedUpdateNote(install.work, &note));
        QCOMPARE(note.reason, QStringLiteral("Package is empty."));
        QVERIFY(!QFileInfo::exists(empty.backupRoot));

        // Granted: the elevated run installs, this process restarts the new build.
        install.startedPrograms.clear();
        hooks.runElevated = [&](const QString &path) {
            UpdatePlan read;
            readUpdatePlan(path, &read, nullptr);
            return runUpdateInstallSteps(read, install.hooks()).installed ? 0 : 1;
        };
        QCOMPARE(install.run(plan, hooks), 0);
        QCOMPARE(install.startedPrograms, QStringList{QString::fromUtf8(standInScript("new"))});

        const QStringList command = elevatedUpdaterCommand(QStringLiteral("/opt/tg/tarvolentguide"), QStringLiteral("/p.json"));
        if (QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty())
            QVERIFY(command.isEmpty());
        else
            QCOMPARE(command.mid(1), (QStringList{"/opt/tg/tarvolentguide", elevatedUpdaterOption(), "/p.json"}));
    }

    // The real executable in its updater mode waits for the process, installs and starts
    // the new build.
    void realUpdaterWaitsForTheProcess()
    {
        InstallFolder install(QStringLiteral("it's \u2019app\u2019"));
        const QString package = makePackage(install.root.path(), QStringLiteral("real.zip"),
                                            {{QStringLiteral("tarvolentguide"), standInScript("new")}});
        qint64 sleeper = 0;
        QVERIFY(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("1")}, QString(), &sleeper));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(processIsRunning(sleeper));
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Package, package);
        plan.pid = sleeper;
        const QString planPath = install.work + QStringLiteral("/apply-package-update-2-2.json");
        QVERIFY(writeUpdatePlan(plan, planPath, nullptr));
        QVERIFY(QProcess::startDetached(QStringLiteral(TG_APP_EXECUTABLE), {updaterOption(), planPath}, install.work));
        const QString started = install.appDir + QStringLiteral("/started.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 30000);
        QVERIFY(clock.elapsed() >= 1000);
        QVERIFY(!processIsRunning(sleeper));
        QTRY_COMPARE(readFile(started), QByteArray("new\n"));
        QTRY_VERIFY(!QFileInfo::exists(planPath));
        QVERIFY(install.log().contains(QStringLiteral("starting updated application")));
        QCOMPARE(readAppliedBuildMarker(install.appDir), QStringLiteral("2651"));
    }

    // The start after a failed installation says so, once: the build that was to come, why
    // it did not, the build kept and where the log is. The real updater with an empty
    // package of the right checksum, in the application's own work folder.
    void theNextStartTellsOfAFailedInstallation()
    {
        const QString work = updateWorkDirectory();
        QVERIFY(!work.isEmpty());
        const auto tidy = qScopeGuard([&work] {
            for (const QString &name : {QStringLiteral("backup-5"), QStringLiteral("backup-7"), QStringLiteral("package-7")})
                QDir(work + u'/' + name).removeRecursively();
            for (const QString &name : {failedUpdateNoteFileName(), QStringLiteral("apply-package-update-1-7.json"),
                                        packageUpdateLogName(), QStringLiteral("update.zip")})
                QFile::remove(work + u'/' + name);
        });
        writeFile(work + QStringLiteral("/backup-5/tarvolentguide"), "the build before");
        InstallFolder install;
        UpdatePlan plan = install.plan(UpdatePlan::Kind::Package, writeEmptyZip(work + QStringLiteral("/update.zip")));
        plan.extractRoot = work + QStringLiteral("/package-7");
        plan.backupRoot = work + QStringLiteral("/backup-7");
        plan.logPath = work + u'/' + packageUpdateLogName();
        const QString planPath = work + QStringLiteral("/apply-package-update-1-7.json");
        QVERIFY(writeUpdatePlan(plan, planPath, nullptr));
        QCOMPARE(QProcess::execute(QStringLiteral(TG_APP_EXECUTABLE), {updaterOption(), planPath}), 1);
        QTRY_COMPARE(readFile(install.appDir + QStringLiteral("/started.txt")), QByteArray("old\n"));
        QCOMPARE(readFile(work + QStringLiteral("/backup-5/tarvolentguide")), QByteArray("the build before"));
        for (const QString &made : {plan.extractRoot, plan.backupRoot, planPath, plan.source})
            QVERIFY2(!QFileInfo::exists(made), qPrintable(made));

        QStringList told;
        {
            MainWindow window;
            window.updates->showWarning = [&told](QWidget *, const QString &text) { told << text; };
            QTRY_COMPARE(told.size(), 1);
        }
        QCOMPARE(told.constFirst(), QStringLiteral("The update to build 2651 could not be installed:\nPackage is empty.\n\n"
                                                   "Build %1 was kept.\n\nInstallation log:\n%2")
                                        .arg(effectiveBuildNumber(), plan.logPath));
        MainWindow again;
        again.updates->showWarning = [&told](QWidget *, const QString &text) { told << text; };
        QTRY_VERIFY(again.startupReportScheduled);
        QTest::qWait(1000);
        QCOMPARE(told.size(), 1);
    }

    // What a failed installation could not remove from the program folder is named at the
    // next start, between the build kept and the log; a long list only in part.
    void theNextStartNamesWhatCouldNotBeRemoved_data()
    {
        QTest::addColumn<int>("paths");
        QTest::addColumn<QString>("named");
        QTest::newRow("two") << 2 << QStringLiteral("/opt/tg/left-1\n/opt/tg/left-2");
        QTest::newRow("more than a message holds")
            << 12
            << QStringLiteral("/opt/tg/left-1\n/opt/tg/left-2\n/opt/tg/left-3\n/opt/tg/left-4\n/opt/tg/left-5\n"
                              "/opt/tg/left-6\n/opt/tg/left-7\n/opt/tg/left-8\n/opt/tg/left-9\n/opt/tg/left-10\n"
                              "and 2 more, named in the installation log");
    }
    void theNextStartNamesWhatCouldNotBeRemoved()
    {
        QFETCH(int, paths);
        QFETCH(QString, named);
        const QString work = updateWorkDirectory();
        QVERIFY(!work.isEmpty());
        const auto tidy = qScopeGuard([&work] { QFile::remove(work + u'/' + failedUpdateNoteFileName()); });
        FailedUpdateNote note{QStringLiteral("2651"), QStringLiteral("Could not replace /opt/tg/source"),
                              work + u'/' + packageUpdateLogName(), {}};
        for (int i = 1; i <= paths; ++i)
            note.leftBehind.append(QStringLiteral("/opt/tg/left-%1").arg(i));
        QVERIFY(writeFailedUpdateNote(work, note, nullptr));
        ControllerFixture fixture;
        fixture.controller->tellFailedInstallation();
        QCOMPARE(fixture.warnings,
                 QStringList{QStringLiteral("The update to build 2651 could not be installed:\nCould not replace "
                                            "/opt/tg/source\n\nBuild %1 was kept.\n\nFiles of the failed update that "
                                            "could not be removed from the program folder:\n%2\n\nInstallation log:\n%3")
                                 .arg(effectiveBuildNumber(), named, note.logPath)});
        fixture.controller->tellFailedInstallation();
        QCOMPARE(fixture.warnings.size(), 1);
    }

    void processState()
    {
        QVERIFY(processIsRunning(QCoreApplication::applicationPid()));
        QVERIFY(!processIsRunning(0));
        QProcess child;
        child.start(QStringLiteral("true"));
        QVERIFY(child.waitForFinished());
        QVERIFY(!processIsRunning(child.processId()));
    }

    // The application's side: the checks, the question, the plan, the updater start and the
    // quit, each reported.
    void applyingFromTheApplication_data()
    {
        QTest::addColumn<QString>("file");      // "missing", "text", "zip"
        QTest::addColumn<bool>("exeMissing");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<bool>("keepOpen");     // the user keeps the application open
        QTest::addColumn<bool>("startFails");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing" << false << false << false << false << "install_failed"
                                      << "Downloaded package file is missing.";
        QTest::newRow("not a zip") << "text" << false << false << false << false << "install_failed"
                                   << "Package updates must be ZIP files.";
        QTest::newRow("own executable missing") << "zip" << true << false << false << false << "install_failed"
                                                << "Current executable path could not be found.";
        QTest::newRow("kept open") << "zip" << false << false << true << false << "skipped"
                                   << "Package update apply canceled because the application was not closed.";
        QTest::newRow("updater does not start") << "zip" << false << false << false << true << "install_failed"
                                                << "Package updater process could not be started.";
        QTest::newRow("optional") << "zip" << false << false << false << false << "install_started" << "";
        QTest::newRow("mandatory never asks to keep it open")
            << "zip" << false << true << true << false << "install_started" << "";
    }
    void applyingFromTheApplication()
    {
        QFETCH(QString, file);
        QFETCH(bool, exeMissing);
        QFETCH(bool, mandatory);
        QFETCH(bool, keepOpen);
        QFETCH(bool, startFails);
        QFETCH(QString, event);
        QFETCH(QString, message);
        WebTestPeer peer;
        QVERIFY(peer.listen());
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        InstallFolder install;
        ControllerFixture fixture;
        UpdateController &controller = *fixture.controller;
        controller.applicationExecutable = exeMissing ? install.appDir + QStringLiteral("/gone") : install.exe;
        controller.applicationPid = 4242;
        QList<QStringList> starts;
        QString startFolder;
        controller.startDetachedProcess = [&](const QString &program, const QStringList &arguments,
                                              const QString &folder) {
            starts.append(QStringList{program} + arguments);
            startFolder = folder;
            return !startFails;
        };
        fixture.maybeSaveAnswer = !keepOpen;
        QString path = install.work + QStringLiteral("/update.zip");
        if (file == QLatin1String("text")) {
            path = install.work + QStringLiteral("/update.txt");
            writeFile(path, "text");
        } else if (file == QLatin1String("zip")) {
            path = makePackage(install.work, QStringLiteral("update.zip"),
                               {{QStringLiteral("tarvolentguide"), standInScript("new")}});
        }
        const QUrl url(QStringLiteral("https://files.example/update.zip"));
        const bool applied = controller.applyPackageUpdate(path, QStringLiteral("2650"), QStringLiteral("2651"), url,
                                                           mandatory, fileSha256(path));
        QCOMPARE(applied, event == QLatin1String("install_started"));
        QTRY_COMPARE(fixture.quitRequests, applied ? 1 : 0);
        QCOMPARE(fixture.saveOrDiscardQuestions, mandatory ? 1 : 0);
        QTRY_VERIFY(!peer.requestsTo("/api/updates/history").isEmpty());
        QTest::qWait(100);
        QJsonObject last;
        for (const PeerRequest &request : peer.requestsTo("/api/updates/history")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(QLatin1String("status")).toString() == event)
                last = body;
        }
        QVERIFY2(!last.isEmpty(), qPrintable(event));
        QCOMPARE(last.value(QLatin1String("errorMessage")).toString(), message);
        QCOMPARE(last.contains(QLatin1String("totalBytes")), file != QLatin1String("missing"));
        if (event == QLatin1String("install_failed"))
            QCOMPARE(fixture.warnings, QStringList{message});
        if (event == QLatin1String("skipped"))
            QCOMPARE(fixture.messages, QStringList{"Package update apply canceled."});
        if (!applied) {
            if (startFails)
                QVERIFY(QDir(updateWorkDirectory()).entryList({QStringLiteral("*.json")}).isEmpty());
            return;
        }
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().value(0), controller.updaterExecutable);
        QCOMPARE(starts.first().value(1), updaterOption());
        UpdatePlan plan;
        QVERIFY(readUpdatePlan(starts.first().value(2), &plan, nullptr));
        QCOMPARE(startFolder, updateWorkDirectory());
        QCOMPARE(plan.source, path);
        QCOMPARE(plan.sha256, fileSha256(path));
        QCOMPARE(plan.targetExe, install.exe);
        QCOMPARE(plan.appDir, install.appDir);
        QCOMPARE(plan.pid, qint64(4242));
        QCOMPARE(plan.appliedBuild, QStringLiteral("2651"));
        QCOMPARE(plan.elevated, false);
        QVERIFY(QFileInfo(starts.first().value(2)).fileName().startsWith(QStringLiteral("apply-package-update-4242-")));
        QCOMPARE(QFile::permissions(updateWorkDirectory()) & (QFileDevice::ReadOther | QFileDevice::WriteOther
                                                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
        QCOMPARE(fixture.lastStatusText(), QStringLiteral("Startup API: Applying Package"));
        QCOMPARE(fixture.lastStatus().color, startupapi::green());
        QCOMPARE(fixture.lastStatus().toolTip,
                 QStringLiteral("Replacing application folder after exit.\nPackage: %1\nTarget: %2")
                     .arg(path, install.appDir));
        QCOMPARE(fixture.messages.last(),
                 QStringLiteral("Applying package update. The application will restart automatically."));
        QFile::remove(starts.first().value(2));
    }

    // The quit for an installation waits for the answer to "install_started" (the process
    // that ends takes its requests with it), but not beyond one report's transfer timeout,
    // however many events of the download still wait for a service that takes them and never
    // answers: those are dropped with a line in the log instead of being sent later.
    void lastReportBeforeTheQuit_data()
    {
        QTest::addColumn<int>("answerAfterMs");  // -1: no answer at all
        QTest::addColumn<bool>("silentService");  // no event gets an answer, not only "install_started"
        QTest::newRow("slow answer") << 700 << false;
        QTest::newRow("no answer") << -1 << false;
        QTest::newRow("a silent service with the download's events queued") << -1 << true;
    }
    void lastReportBeforeTheQuit()
    {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, silentService);
        WebTestPeer peer;
        QVERIFY(peer.listen());
        QElapsedTimer clock;
        qint64 reportArrivedMs = -1;
        peer.handler = [&](const PeerRequest &request) {
            PeerResponse response;
            if (QJsonDocument::fromJson(request.body).object().value("status").toString() != "install_started"
                && !silentService)
                return WebTestPeer::json(200, "{}");
            reportArrivedMs = clock.elapsed();
            if (answerAfterMs < 0) {
                response.noAnswer = true;
                return response;
            }
            response.pieces = {{answerAfterMs, QByteArray("{}")}};
            return response;
        };
        ScopedEnvironment environment;
        environment.set("TARVOLENTGUIDE_API_BASE_URL", peer.url());
        InstallFolder install;
        ControllerFixture fixture;
        UpdateController &controller = *fixture.controller;
        controller.applicationExecutable = install.exe;
        controller.historyTransferTimeoutMs = 1500;
        QString planPath;
        controller.startDetachedProcess = [&](const QString &, const QStringList &arguments, const QString &) {
            planPath = arguments.value(1);
            return true;
        };
        const auto removePlan = qScopeGuard([&] { QFile::remove(planPath); });
        const QString path = makePackage(install.work, QStringLiteral("update.zip"),
                                         {{QStringLiteral("tarvolentguide"), standInScript("new")}});
        if (silentService) {
            // What a download leaves queued: at one timeout each, eight events would hold the
            // quit for twelve seconds.
            const QUrl url(QStringLiteral("https://files.example/update.zip"));
            controller.reportUpdateHistory(QStringLiteral("download_started"), QStringLiteral("2650"),
                                           QStringLiteral("2651"), url, 0, -1, QString());
            for (int percent : {0, 5, 10, 50, 100})
                controller.reportUpdateHistory(QStringLiteral("downloading"), QStringLiteral("2650"),
                                               QStringLiteral("2651"), url, percent, 100, QString());
            controller.reportUpdateHistory(QStringLiteral("downloaded"), QStringLiteral("2650"),
                                           QStringLiteral("2651"), url, 100, 100, QString());
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Update history: \\d+ events? dropped before the "
                                                                   "quit: (downloading, )*downloaded, install_started$")));
        }
        qint64 quitMs = -1;
        controller.host.quitForUpdate = [&] {
            ++fixture.quitRequests;
            quitMs = clock.elapsed();
        };
        clock.start();
        QVERIFY(controller.applyPackageUpdate(path, QStringLiteral("2650"), QStringLiteral("2651"), QUrl(), false,
                                              fileSha256(path)));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.quitRequests, 1, 6000);
        QVERIFY(reportArrivedMs >= 0);
        if (answerAfterMs >= 0) {
            QVERIFY2(quitMs >= reportArrivedMs + answerAfterMs, qPrintable(QString::number(quitMs)));
        } else {
            // The transfer timeout's timer may fire a little early.
            QVERIFY2(quitMs >= controller.historyTransferTimeoutMs * 9 / 10, qPrintable(QString::number(quitMs)));
            QVERIFY2(quitMs < 3 * controller.historyTransferTimeoutMs, qPrintable(QString::number(quitMs)));
        }
        QTest::qWait(50);
        QCOMPARE(fixture.quitRequests, 1);
        if (silentService) {
            // Only what was on its way by the quit ever reaches the service.
            QTest::qWait(2 * controller.historyTransferTimeoutMs);
            const qsizetype sent = peer.requestsTo("/api/updates/history").size();
            QVERIFY2(sent >= 1 && sent <= 2, qPrintable(QString::number(sent)));
            QVERIFY(controller.historyQueue.empty());
        }
    }

    // A folder the user cannot write needs administrator rights; without pkexec the updater
    // cannot start.
    void protectedFolder()
    {
        if (::geteuid() == 0)
            QSKIP("root can write every folder");
        InstallFolder install;
        ControllerFixture fixture;
        UpdateController &controller = *fixture.controller;
        controller.applicationExecutable = install.exe;
        bool elevatedPlan = false;
        controller.startDetachedProcess = [&](const QString &, const QStringList &arguments, const QString &) {
            UpdatePlan plan;
            readUpdatePlan(arguments.value(1), &plan, nullptr);
            elevatedPlan = plan.elevated;
            return true;
        };
        QFile::setPermissions(install.appDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(install.appDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QVERIFY(!isDirectoryWritable(install.appDir));
        const QString path = makePackage(install.work, QStringLiteral("u.zip"),
                                         {{QStringLiteral("tarvolentguide"), standInScript("new")}});
        const bool applied = controller.applyPackageUpdate(path, QStringLiteral("2650"), QStringLiteral("2651"), QUrl(),
                                                           false, fileSha256(path));
        if (QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()) {
            QVERIFY(!applied);
            QCOMPARE(fixture.warnings, QStringList{"Package updater process could not be started."});
        } else {
            QVERIFY(applied);
            QVERIFY(elevatedPlan);
        }
    }

    // The window's own question before a mandatory update: no Cancel, asked again while the
    // save fails; the quit that follows asks nothing.
    void mandatoryUpdateQuestion()
    {
        MainWindow window;
        QTRY_VERIFY(window.property("startupProjectPrepared").toBool());
        window.addGuideTab(nullptr, false, true, true);
        QVERIFY(window.hasUnsavedChanges());
        QList<MainWindow::ProjectQuestion> questions;
        QList<QMessageBox::StandardButton> answers{QMessageBox::Save, QMessageBox::Discard};
        window.askProjectQuestion = [&](const MainWindow::ProjectQuestion &question) {
            questions.append(question);
            return answers.isEmpty() ? QMessageBox::Discard : answers.takeFirst();
        };
        window.chooseSaveProjectFile = [](const QString &, const QString &) { return QString(); };
        window.saveOrDiscardBeforeUpdate();
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.first().buttons, QMessageBox::Save | QMessageBox::Discard);
        QCOMPARE(questions.first().escapeButton, QMessageBox::NoButton);

        // The quit really comes, from the event loop, and the close that follows asks nothing.
        questions.clear();
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
        safety.start(10000);
        window.updates->host.quitForUpdate();
        QVERIFY(window.restartForUpdatePending);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(window.close());
        QVERIFY(questions.isEmpty());
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
