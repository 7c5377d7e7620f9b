// Package names, the application files of a portable package, the copy routines, and the
// choice of the project file inside a bundle, on real files in temporary folders. Bundle
// fixtures are written with Python's zipfile, which keeps hostile entry names as given.
#include "project/PackageFiles.h"
#include "tests/project/written_file_fixture.h"

#include <QtTest>

namespace {

using file_test::makeFile;
using file_test::readAll;

// Every file under the folder, relative, sorted.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Entries given as name=content; names are stored exactly as written.
bool writeZip(const QString &path, const QStringList &entries)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    for e in sys.argv[2:]:\n"
                                 "        n, _, c = e.partition('=')\n"
                                 "        z.writestr(zipfile.ZipInfo(n), c)\n"),
                  path}
                     + entries);
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

} // namespace

class TestPackageFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void packageNameFromFolderTable_data();
    void packageNameFromFolderTable();
    void packageBaseNameTable_data();
    void packageBaseNameTable();
    void portableApplicationFileNames_data();
    void portableApplicationFileNames();
    void copyApplicationFilesTakesOnlyTheApplication();
    void copyApplicationFilesErrors();
    void copyRoutineErrors();
    void copyDirectoryIgnoresLinkedFolders();
    void bundleEntryScores_data();
    void bundleEntryScores();
    void bundleEntryChoice_data();
    void bundleEntryChoice();
    void bundleEntryPathTable_data();
    void bundleEntryPathTable();
    void freshBundleFolders();
    void findBundleProjectEntryReadsTheArchive();
};

void TestPackageFiles::packageNameFromFolderTable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("portable folder") << "TarvolentGuide_Hall" << "Hall";
    QTest::newRow("portable zip name") << "TarvolentGuide_Hall_20260101_093000" << "Hall";
    QTest::newRow("prefix in any case") << "tarvolentguide_Hall" << "Hall";
    QTest::newRow("underscores kept") << "TarvolentGuide_Show_A_20260101_093000" << "Show_A";
    QTest::newRow("plain folder") << "  Shows  " << "Shows";
    QTest::newRow("short stamp kept") << "Hall_2026010_093000" << "Hall_2026010_093000";
    QTest::newRow("stamp alone kept") << "TarvolentGuide__20260101_093000" << "_20260101_093000";
    QTest::newRow("not a stamp") << "TarvolentGuide_Hall_2026-01-01_0930" << "Hall_2026-01-01_0930";
    QTest::newRow("sample") << "TarvolentGuide_sample" << "";
    QTest::newRow("sample with stamp") << "TarvolentGuide_Sample_20260101_093000" << "";
    QTest::newRow("prefix only") << "TarvolentGuide_" << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("bad characters") << "Stage<1>|x" << "Stage_1__x";
}

void TestPackageFiles::packageNameFromFolderTable()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(packageNameFromFolder(folder), expected);
}

void TestPackageFiles::packageBaseNameTable_data()
{
    QTest::addColumn<QString>("projectPath");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain project") << "/shows/hall.tvp" << "Project" << "hall";
    QTest::newRow("unpacked portable") << "/x/TarvolentGuide_Hall/sample.tvp" << "Project" << "Hall";
    QTest::newRow("unpacked portable with stamp")
        << "/x/TarvolentGuide_Hall_20260101_093000/sample.tvp" << "Project" << "Hall";
    QTest::newRow("sample in any case") << "/x/TarvolentGuide_Hall/SAMPLE.TVP" << "Project" << "Hall";
    QTest::newRow("sample in a plain folder") << "/x/Shows/sample.tvp" << "Project" << "Shows";
    QTest::newRow("sample of a sample package") << "/x/TarvolentGuide_sample/sample.tvp" << "Project" << "sample";
    QTest::newRow("stamp kept outside sample") << "/x/Hall_20260101_093000.tvp" << "Project" << "Hall_20260101_093000";
    QTest::newRow("untitled bundle") << "" << "TarvolentGuideSettings" << "TarvolentGuideSettings";
    QTest::newRow("untitled portable") << "" << "Project" << "Project";
    QTest::newRow("blank base name") << "/x/   .tvp" << "Project" << "Project";
    QTest::newRow("bad characters") << "/x/a:b*c?d\"e<f>g|h\\i.tvp" << "Project" << "a_b_c_d_e_f_g_h_i";
    QTest::newRow("bad fallback") << "" << " a/b " << "a_b";
    QTest::newRow("empty fallback") << "" << "" << "TarvolentGuideSettings";
}

void TestPackageFiles::packageBaseNameTable()
{
    QFETCH(QString, projectPath);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(packageBaseName(projectPath, fallback), expected);
}

void TestPackageFiles::portableApplicationFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("executable") << "tarvolentguide" << true;
    QTest::newRow("library") << "libfoo.so" << true;
    QTest::newRow("library with major") << "libfoo.so.6" << true;
    QTest::newRow("library with full version") << "libfoo.so.6.4.2" << true;
    QTest::newRow("library in capitals") << "LIBX.SO.1" << true;
    QTest::newRow("conf") << "settings.conf" << true;
    QTest::newRow("conf in capitals") << "QT.CONF" << true;
    QTest::newRow("ffmpeg") << "ffmpeg" << false;
    QTest::newRow("ffprobe in capitals") << "FFPROBE" << false;
    QTest::newRow("ffmpeg.exe") << "ffmpeg.exe" << false;
    QTest::newRow("text") << "notes.txt" << false;
    QTest::newRow("library backup") << "libfoo.so.bak" << false;
    QTest::newRow("not a library") << "libfoo.sox" << false;
    QTest::newRow("script") << "tarvolentguide.sh" << false;
    QTest::newRow("suffix only") << ".so" << false;
}

void TestPackageFiles::portableApplicationFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QCOMPARE(isPortableApplicationFile(name), taken);
}

void TestPackageFiles::copyApplicationFilesTakesOnlyTheApplication()
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    const QString executable = makeFile(app + QStringLiteral("/tarvolentguide"), "ELF");
    QFile::setPermissions(executable, QFile::permissions(executable) | QFile::ExeOwner | QFile::ExeUser);
    for (const char *name : {"libQt6Fake.so.6", "libQt6Fake.so.6.4.2", "settings.conf", "ffmpeg", "FFPROBE",
                             "notes.txt", "platforms/libqxcb.so", "platforms/deep/inner.txt",
                             "translations/qt_ko.qm", "plugins/other.so"})
        makeFile(app + QLatin1Char('/') + QLatin1String(name), name);
    const QString package = dir.filePath(QStringLiteral("out/TarvolentGuide_Hall"));
    // An older copy in the package is replaced.
    makeFile(package + QStringLiteral("/settings.conf"), "old");

    QString error;
    QVERIFY2(copyApplicationFiles(app, package, &error), qPrintable(error));
    QCOMPARE(filesUnder(package),
             (QStringList{"libQt6Fake.so.6", "libQt6Fake.so.6.4.2", "platforms/deep/inner.txt",
                          "platforms/libqxcb.so", "settings.conf", "tarvolentguide", "translations/qt_ko.qm"}));
    QCOMPARE(readAll(package + QStringLiteral("/settings.conf")), QByteArray("settings.conf"));
    QCOMPARE(readAll(package + QStringLiteral("/platforms/deep/inner.txt")), QByteArray("platforms/deep/inner.txt"));
    QVERIFY(QFileInfo(package + QStringLiteral("/tarvolentguide")).isExecutable());
    QVERIFY(error.isEmpty());
}

void TestPackageFiles::copyApplicationFilesErrors()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!copyApplicationFiles(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("p")), &error));
    QCOMPARE(error, QStringLiteral("Application folder was not found."));

    const QString blocker = makeFile(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(!copyApplicationFiles(dir.path(), blocker + QStringLiteral("/package"), &error));
    QCOMPARE(error, QStringLiteral("Could not create package folder:\n%1")
                        .arg(QDir::toNativeSeparators(blocker + QStringLiteral("/package"))));
    QVERIFY(!copyApplicationFiles(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("p")), nullptr));
}

void TestPackageFiles::copyRoutineErrors()
{
    QTemporaryDir dir;
    const QString blocker = makeFile(dir.filePath(QStringLiteral("blocker")));
    const QString source = makeFile(dir.filePath(QStringLiteral("a.txt")), "a");
    QString error;

    QVERIFY(!copyFileReplacing(source, blocker + QStringLiteral("/sub/a.txt"), &error));
    QCOMPARE(error, QStringLiteral("Could not create folder:\n%1")
                        .arg(QDir::toNativeSeparators(blocker + QStringLiteral("/sub"))));

    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const QString target = dir.filePath(QStringLiteral("t/b.txt"));
    QVERIFY(!copyFileReplacing(missing, target, &error));
    QCOMPARE(error, QStringLiteral("Could not copy:\n%1\n\nto:\n%2")
                        .arg(QDir::toNativeSeparators(missing), QDir::toNativeSeparators(target)));

    QVERIFY(copyDirectoryRecursively(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("x")), &error));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    makeFile(dir.filePath(QStringLiteral("tree/f.txt")));
    QVERIFY(!copyDirectoryRecursively(dir.filePath(QStringLiteral("tree")), blocker + QStringLiteral("/t"), &error));
    QCOMPARE(error, QStringLiteral("Could not create folder:\n%1")
                        .arg(QDir::toNativeSeparators(blocker + QStringLiteral("/t"))));
}

void TestPackageFiles::copyDirectoryIgnoresLinkedFolders()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("styles"));
    makeFile(source + QStringLiteral("/libstyle.so"), "style");
    makeFile(dir.filePath(QStringLiteral("shared/libshared.so")), "shared");
    QVERIFY(QFile::link(source, source + QStringLiteral("/loop")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("shared/libshared.so")), source + QStringLiteral("/libshared.so")));

    QString error;
    QVERIFY2(copyDirectoryRecursively(source, dir.filePath(QStringLiteral("copy")), &error), qPrintable(error));
    QCOMPARE(filesUnder(dir.filePath(QStringLiteral("copy"))), (QStringList{"libshared.so", "libstyle.so"}));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("copy/libshared.so"))), QByteArray("shared"));
}

void TestPackageFiles::bundleEntryScores_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("archiveBase");
    QTest::addColumn<int>("score");
    QTest::newRow("project named like the archive") << "hall.tvp" << "hall" << 1000 + 300 + 200 - 8;
    QTest::newRow("name in other case") << "HALL.tvp" << "hall" << 1000 + 300 + 200 - 8;
    QTest::newRow("root project") << "a.tvp" << "other" << 1000 + 300 - 5;
    QTest::newRow("deeper project") << "backup/old.tvp" << "hall" << 1000 - 20 - 14;
    QTest::newRow("json") << "settings.json" << "x" << 500 + 300 - 13;
    QTest::newRow("portable sample") << "TarvolentGuide_Hall/sample.tvp" << "TarvolentGuide_Hall_20260101_093000"
                                     << 1000 - 20 - 30;
    QTest::newRow("other suffix") << "notes.txt" << "x" << 300 - 9;
}

void TestPackageFiles::bundleEntryScores()
{
    QFETCH(QString, entry);
    QFETCH(QString, archiveBase);
    QFETCH(int, score);
    QCOMPARE(bundleProjectEntryScore(entry, archiveBase), score);
}

void TestPackageFiles::bundleEntryChoice_data()
{
    QTest::addColumn<QString>("zipPath");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root project over backup") << "/b/hall.zip" << QStringList{"backup/old.tvp", "hall.tvp"} << "hall.tvp";
    QTest::newRow("tie by case-insensitive order") << "/b/other.zip" << QStringList{"B.tvp", "a.tvp"} << "a.tvp";
    QTest::newRow("json only") << "/b/bundle.zip" << QStringList{"settings.json"} << "settings.json";
    QTest::newRow("portable package") << "/b/TarvolentGuide_Hall_20260101_093000.zip"
                                      << QStringList{"TarvolentGuide_Hall/sample.tvp"}
                                      << "TarvolentGuide_Hall/sample.tvp";
    QTest::newRow("project beats name match") << "/b/hall.zip" << QStringList{"hall.json", "deep/hall.tvp"}
                                              << "deep/hall.tvp";
    QTest::newRow("backslashes") << "/b/x.zip" << QStringList{"Show\\hall.TVP"} << "Show/hall.TVP";
    QTest::newRow("cleaned") << "/b/x.zip" << QStringList{"./x/../hall.tvp"} << "hall.tvp";
    QTest::newRow("parent only") << "/b/x.zip" << QStringList{"../evil.tvp"} << "";
    QTest::newRow("climbing out") << "/b/x.zip" << QStringList{"a/../../evil.tvp"} << "";
    QTest::newRow("climbing out with backslashes") << "/b/x.zip" << QStringList{"..\\evil.tvp"} << "";
    QTest::newRow("absolute") << "/b/x.zip" << QStringList{"/etc/evil.tvp"} << "";
    QTest::newRow("hostile beside a good one") << "/b/evil.zip" << QStringList{"../evil.tvp", "deep/ok.tvp"}
                                               << "deep/ok.tvp";
    QTest::newRow("nothing") << "/b/x.zip" << QStringList{} << "";
}

void TestPackageFiles::bundleEntryChoice()
{
    QFETCH(QString, zipPath);
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QCOMPARE(chooseBundleProjectEntry(entries, zipPath), expected);
}

void TestPackageFiles::bundleEntryPathTable_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root file") << "hall.tvp" << "/r/import/hall.tvp";
    QTest::newRow("sub folder") << "Show/hall.tvp" << "/r/import/Show/hall.tvp";
    QTest::newRow("backslashes") << "Show\\hall.tvp" << "/r/import/Show/hall.tvp";
    QTest::newRow("inner parent") << "a/../hall.tvp" << "/r/import/hall.tvp";
    QTest::newRow("parent") << ".." << "";
    QTest::newRow("parent prefix") << "../x" << "";
    QTest::newRow("climbing out") << "a/../../x" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    QTest::newRow("empty") << "" << "";
}

void TestPackageFiles::bundleEntryPathTable()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QCOMPARE(bundleEntryPath(QStringLiteral("/r/import"), entry), expected);
}

void TestPackageFiles::freshBundleFolders()
{
    QTemporaryDir dir;
    QCOMPARE(freshBundleFolderPath(dir.path(), QStringLiteral("/b/hall.zip")), dir.filePath(QStringLiteral("hall")));
    QDir().mkpath(dir.filePath(QStringLiteral("hall")));
    makeFile(dir.filePath(QStringLiteral("hall_2")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("hall_3"))));
    QCOMPARE(freshBundleFolderPath(dir.path(), QStringLiteral("/b/hall.zip")), dir.filePath(QStringLiteral("hall_4")));
    QCOMPARE(freshBundleFolderPath(dir.path() + QStringLiteral("/./"), QStringLiteral("/b/Show.v2.ZIP")),
             dir.filePath(QStringLiteral("Show.v2")));
    // Names that would mean the folder itself or its parent.
    QCOMPARE(freshBundleFolderPath(dir.path(), QStringLiteral("/b/...zip")), dir.filePath(QStringLiteral("project_bundle")));
    QCOMPARE(freshBundleFolderPath(dir.path(), QStringLiteral("/b/.zip")), dir.filePath(QStringLiteral("project_bundle")));
}

void TestPackageFiles::findBundleProjectEntryReadsTheArchive()
{
    QTemporaryDir dir;
    const QString hall = dir.filePath(QStringLiteral("hall.zip"));
    QVERIFY(writeZip(hall, {"backup/old.tvp=old", "hall.tvp=new", "source/logo.png=png"}));
    QString error;
    QCOMPARE(findBundleProjectEntry(hall, &error), QStringLiteral("hall.tvp"));
    QVERIFY(error.isEmpty());

    const QString evil = dir.filePath(QStringLiteral("evil.zip"));
    QVERIFY(writeZip(evil, {"../evil.tvp=x", "notes.txt=y"}));
    QCOMPARE(findBundleProjectEntry(evil, &error), QString());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QString broken = makeFile(dir.filePath(QStringLiteral("broken.zip")), "not a zip archive");
    QCOMPARE(findBundleProjectEntry(broken, &error), QString());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestPackageFiles)
#include "tst_packagefiles.moc"
