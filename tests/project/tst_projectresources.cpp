/*
 * Checks what happens to the files that guides refer to, in their logo path and image objects, as
 * a project is collected, packaged, saved, moved and opened again. Tests write small files with
 * known contents into temporary folders, build guides around their paths, run one operation and
 * then compare the rewritten paths, the files on disk and the report text. Storing turns paths
 * relative to the project file and resolving turns them back, so the longer tests chain the two
 * around a folder move. Several expectations need a file system that tells letter case apart.
 */
#include "project/ProjectDocument.h"
#include "project/ProjectResources.h"
#include "tests/project/written_file_fixture.h"

#include <QtTest>

namespace {

using file_test::makeFile;
using file_test::readAll;

// Builds the image objects in the order of the paths and drops nothing, blank paths included, so
// image_objects[i] belongs to layerPaths[i]. The tests index by position and depend on this.
GuideSettings guideWith(const QString &logo, const QStringList &layerPaths)
{
    GuideSettings guide;
    guide.logo_path = logo;
    for (const QString &path : layerPaths) {
        GuideImageObject layer;
        layer.file_path = path;
        guide.image_objects.append(layer);
    }
    return guide;
}

// Lists plain files only, without subfolders. A folder that does not exist gives an empty list,
// which collectReport uses after it has deleted its target. The sort tells case apart, so
// "Clipboard_2.png" comes before "clipboard_1.png".
QStringList fileNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row. The class
// has no fields, so nothing passes from one test to the next through the object.
class TestProjectResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void numberedNames_data();
    void numberedNames();
    void exportPaths();
    void pathComparison();
    void collectSharedFile();
    void collectNaming_data();
    void collectNaming();
    void collectReport_data();
    void collectReport();
    void packageResources();
    void relativePaths_data();
    void relativePaths();
    void resolveSearchOrder();
    void resolveIgnoresWorkingDirectory();
    void resolveInApplicationDataFolder();
    void movedProjectFolder();
    void builtInFiles();
    void clipboardImages();
    void clipboardImageErrors();
};

void TestProjectResources::initTestCase()
{
    // Test mode sends the standard locations to separate test folders. It must be on before a
    // location is looked up, because resolveInApplicationDataFolder writes to the application data
    // folder and then deletes it whole.
    QStandardPaths::setTestModeEnabled(true);
    // Both names become part of the application data path, so they too are set before a test asks
    // for it.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideResourceTest"));
}

void TestProjectResources::numberedNames_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");

    QTest::newRow("first") << "logo" << "png" << 1 << "logo.png";
    // Numbers below 2 give the plain name, so a caller can count up from 1 and the first candidate
    // carries no number.
    QTest::newRow("zero") << "logo" << "png" << 0 << "logo.png";
    QTest::newRow("second") << "logo" << "png" << 2 << "logo_2.png";
    // Without a suffix the dot goes as well: "notes" with 3 gives "notes_3", not "notes_3.".
    QTest::newRow("no suffix") << "notes" << "" << 3 << "notes_3";
    // The number goes between base and suffix, and dots inside the base are left alone:
    // "archive.tar" + "_2" + ".gz".
    QTest::newRow("dotted base") << "archive.tar" << "gz" << 2 << "archive.tar_2.gz";
}

void TestProjectResources::numberedNames()
{
    QFETCH(QString, base);
    QFETCH(QString, suffix);
    QFETCH(int, n);
    QFETCH(QString, name);
    QCOMPARE(makeNumberedFileName(base, suffix, n), name);
}

void TestProjectResources::exportPaths()
{
    QTemporaryDir dir;
    // None of these calls creates a file. The set alone remembers the names handed out, which is
    // why the second "Hall" becomes "Hall_2.png" while the folder is still empty.
    QSet<QString> reserved;
    QCOMPARE(uniqueExportFilePath(dir.path(), "Hall", &reserved), dir.filePath("Hall.png"));
    QCOMPARE(uniqueExportFilePath(dir.path(), "Hall", &reserved), dir.filePath("Hall_2.png"));
    // An empty name falls back to a default base. A name without an extension gets ".png", while
    // "Stage.jpg" below keeps its own.
    QCOMPARE(uniqueExportFilePath(dir.path(), "", &reserved), dir.filePath("TarvolentGuide.png"));
    // A file on disk is skipped as a reserved name is; another letter case is another file.
    makeFile(dir.filePath("Stage.jpg"));
    QCOMPARE(uniqueExportFilePath(dir.path(), "Stage.jpg", &reserved), dir.filePath("Stage_2.jpg"));
    QCOMPARE(uniqueExportFilePath(dir.path(), "stage.jpg", &reserved), dir.filePath("stage.jpg"));
    // With no set given, only the disk counts. "Hall.png" was reserved but never written, so it is
    // free again.
    QCOMPARE(uniqueExportFilePath(dir.path(), "Hall", nullptr), dir.filePath("Hall.png"));

    // Only the name of the second argument is used, its folder is not. "Stage_2.jpg" was reserved
    // above but does not exist on disk, so it is the first free name here.
    QCOMPARE(uniqueFilePathInDirectory(QDir(dir.path()), QFileInfo("/elsewhere/Stage.jpg")),
             dir.filePath("Stage_2.jpg"));
    QCOMPARE(uniqueFilePathInDirectory(QDir(dir.path()), QFileInfo("/elsewhere/.png")),
             dir.filePath("source_file.png"));
}

void TestProjectResources::pathComparison()
{
    // The test does not create these paths, so the comparison has to work on the cleaned path
    // text: ".." is folded and a trailing slash is ignored, but letter case counts.
    QVERIFY(isSameFilePath("/media/a/logo.png", "/media/a/../a/logo.png"));
    QVERIFY(isSameFilePath("/media/a/", "/media/a"));
    QVERIFY(!isSameFilePath("/media/a/Logo.png", "/media/a/logo.png"));

    QStringList folders;
    appendUniqueAbsolutePath(folders, "/media/a");
    appendUniqueAbsolutePath(folders, "/media/a");
    appendUniqueAbsolutePath(folders, "/media/A");
    // A blank entry is skipped. Taken as a path it could end up meaning the working directory.
    appendUniqueAbsolutePath(folders, "  ");
    QCOMPARE(folders, (QStringList{"/media/a", "/media/A"}));

    QStringList candidates;
    // The blanks are trimmed before the comparison, so the next call finds a duplicate and adds
    // nothing. The first spelling keeps its place in the list.
    appendUniqueCleanPath(candidates, " /media/a/x.png ");
    appendUniqueCleanPath(candidates, "/media/a/x.png");
    appendUniqueCleanPath(candidates, "/media/a/X.png");
    appendUniqueCleanPath(candidates, "");
    QCOMPARE(candidates, (QStringList{"/media/a/x.png", "/media/a/X.png"}));

    // The match is on the start of the file name, whatever its letter case. A folder called
    // "clipboard_dir" does not count, nor does the word further inside the name.
    QVERIFY(isClipboardImageFile("/tmp/Clipboard_20260101.png"));
    QVERIFY(!isClipboardImageFile("/tmp/clipboard_dir/image.png"));
    QVERIFY(!isClipboardImageFile("/tmp/my_clipboard_image.png"));
}

void TestProjectResources::collectSharedFile()
{
    // One file referenced by two guides, once with blanks around its path; its
    // twin in another letter case is a file of its own on this platform.
    QTemporaryDir dir;
    const QString logo = makeFile(dir.filePath("media/Logo.png"), "upper");
    const QString twin = makeFile(dir.filePath("media/logo.png"), "lower");
    const QString target = dir.filePath("resources");
    QVERIFY(prepareResourceFolder(target, nullptr));

    // Four references to two files: the logo and the padded layer path share Logo.png, the twin is
    // the second file, and the other guide points at Logo.png once more. The list is not const
    // because collecting rewrites the paths in place.
    QList<GuideSettings> guides{guideWith(logo, {"  " + logo + " ", twin}), guideWith(QString(), {logo})};
    // One run serves both guides. It remembers which source went to which copy, and that is how
    // the second guide gets the existing Logo.png and not another copy.
    ResourceCollectionRun run(target, ResourceCollectionRun::Form::OpenProject);
    QVERIFY(run.collectGuideResources(guides[0]));
    QVERIFY(run.collectGuideResources(guides[1]));

    QCOMPARE(guides[0].logo_path, QDir(target).filePath("Logo.png"));
    QCOMPARE(guides[0].image_objects[0].file_path, QDir(target).filePath("Logo.png"));
    QCOMPARE(guides[1].image_objects[0].file_path, QDir(target).filePath("Logo.png"));
    QCOMPARE(guides[0].image_objects[1].file_path, QDir(target).filePath("logo.png"));
    QCOMPARE(readAll(QDir(target).filePath("Logo.png")), QByteArray("upper"));
    QCOMPARE(readAll(QDir(target).filePath("logo.png")), QByteArray("lower"));

    ResourceCollectionResult result;
    run.fillResult(&result);
    // Copies count files and updated references count paths: 2 files, but 3 references in the
    // first guide plus 1 in the second make the 4 in the text.
    QCOMPARE(result.copiedCount, 2);
    QVERIFY(result.foundAny);
    QVERIFY(!result.hasProblems);
    QCOMPARE(result.text, QStringLiteral("Resource folder:\n%1\n\nCopied files: 2\nUpdated references: 4")
                              .arg(QFileInfo(target).absoluteFilePath()));
}

void TestProjectResources::collectNaming_data()
{
    QTest::addColumn<QStringList>("sources");   // relative to the temporary folder
    QTest::addColumn<QStringList>("existing");  // already in the resource folder
    QTest::addColumn<QStringList>("copies");    // names the references get, in order

    QTest::newRow("same name, two folders") << QStringList{"a/logo.png", "b/logo.png"} << QStringList()
                                            << QStringList{"logo.png", "logo_2.png"};
    // The file already there holds the plain name, so numbering for the new copies starts at 2 and
    // goes on to 3.
    QTest::newRow("unrelated file in the folder") << QStringList{"a/logo.png", "b/logo.png"}
                                                  << QStringList{"logo.png"}
                                                  << QStringList{"logo_2.png", "logo_3.png"};
    QTest::newRow("no suffix") << QStringList{"a/notes", "b/notes"} << QStringList()
                               << QStringList{"notes", "notes_2"};
    QTest::newRow("no base name") << QStringList{"a/.png"} << QStringList() << QStringList{"source_file.png"};
}

void TestProjectResources::collectNaming()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, copies);
    QTemporaryDir dir;
    const QString target = dir.filePath("res");
    QVERIFY(prepareResourceFolder(target, nullptr));
    for (const QString &name : existing)
        makeFile(QDir(target).filePath(name), "unrelated");
    QStringList paths;
    // The content of every source is its own relative path, so reading a copy back shows which
    // source it came from even when the names are alike.
    for (const QString &source : sources)
        paths << makeFile(dir.filePath(source), source.toUtf8());

    // The logo stays empty so that the image objects alone ask for names, in the order of the
    // row's sources.
    GuideSettings guide = guideWith(QString(), paths);
    ResourceCollectionRun run(target, ResourceCollectionRun::Form::OpenProject);
    run.collectGuideResources(guide);
    for (int i = 0; i < copies.size(); ++i) {
        QCOMPARE(guide.image_objects[i].file_path, QDir(target).filePath(copies[i]));
        QCOMPARE(readAll(guide.image_objects[i].file_path), sources[i].toUtf8());
    }
    // Files that were in the folder before must keep their content; a copy that overwrote one
    // would destroy a file the run does not own.
    for (const QString &name : existing)
        QCOMPARE(readAll(QDir(target).filePath(name)), QByteArray("unrelated"));
}

void TestProjectResources::collectReport_data()
{
    QTest::addColumn<QString>("kind");  // which reference the one guide holds
    QTest::addColumn<bool>("foundAny");
    QTest::addColumn<bool>("hasProblems");
    QTest::addColumn<QString>("text");  // %1 the resource folder, %2 the temporary folder

    QTest::newRow("nothing") << "none" << false << false
                             << "No external resource files were found.\n\nResource folder:\n%1";
    // A reference already inside the resource folder needs no copy and does not count as found, so
    // the report equals the one for a guide with no references.
    QTest::newRow("inside the folder") << "inside" << false << false
                                       << "No external resource files were found.\n\nResource folder:\n%1";
    // A missing file still sets foundAny, because the guide does refer to something outside the
    // folder. It is listed with the role of the reference and its path.
    QTest::newRow("deleted file")
        << "deleted" << true << true
        << "Resource folder:\n%1\n\nCopied files: 0\nUpdated references: 0\n\nMissing files:\nGuide logo: %2/gone.png";
    // The path exists but is a folder. Only a regular file can be copied, so it is reported as
    // missing.
    QTest::newRow("folder as reference")
        << "folder" << true << true
        << "Resource folder:\n%1\n\nCopied files: 0\nUpdated references: 0\n\nMissing files:\n"
           "Guide image object: %2/res";
    // Here the source exists and the copy itself goes wrong, which puts the reference under
    // "Failed files" and not under "Missing files".
    QTest::newRow("copy fails")
        << "unwritable" << true << true
        << "Resource folder:\n%1\n\nCopied files: 0\nUpdated references: 0\n\nFailed files:\nGuide logo: %2/media/logo.png";
}

void TestProjectResources::collectReport()
{
    QFETCH(QString, kind);
    QFETCH(bool, foundAny);
    QFETCH(bool, hasProblems);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString target = dir.filePath("res");
    QVERIFY(prepareResourceFolder(target, nullptr));
    QVERIFY(QFileInfo(target).isDir());

    GuideSettings guide;
    if (kind == "inside")
        guide = guideWith(makeFile(QDir(target).filePath("logo.png")), {});
    else if (kind == "deleted")
        guide = guideWith(dir.filePath("gone.png"), {});
    else if (kind == "folder")
        guide = guideWith(QString(), {target});
    else if (kind == "unwritable")
        guide = guideWith(makeFile(dir.filePath("media/logo.png")), {});
    // Deleting the prepared folder leaves the copy nowhere to go. It has to happen after
    // prepareResourceFolder, which would make the folder again.
    if (kind == "unwritable")
        QVERIFY(QDir(target).removeRecursively());
    const GuideSettings before = guide;

    ResourceCollectionRun run(target, ResourceCollectionRun::Form::OpenProject);
    // The result tells whether a reference was changed, not whether the run went well: it is false
    // for an empty guide as well as for a failed copy, and true in collectSharedFile. Problems are
    // read from fillResult.
    QVERIFY(!run.collectGuideResources(guide));
    QCOMPARE(guide.logo_path, before.logo_path);
    QCOMPARE(guide.image_objects.size(), before.image_objects.size());
    ResourceCollectionResult result;
    // A value no row expects, to show that fillResult sets the count and does not add to it.
    result.copiedCount = 99;
    run.fillResult(&result);
    QCOMPARE(result.foundAny, foundAny);
    QCOMPARE(result.hasProblems, hasProblems);
    QCOMPARE(result.copiedCount, 0);
    // Plain replacement is used because some rows have no %2. In the "folder" row the path written
    // as "%2/res" is the target folder itself.
    QCOMPARE(result.text, text.replace("%1", QFileInfo(target).absoluteFilePath()).replace("%2", dir.path()));
    QCOMPARE(fileNames(target), kind == "inside" ? QStringList{"logo.png"} : QStringList());

    QString error;
    QVERIFY(!prepareResourceFolder("  ", &error));
    QCOMPARE(error, QStringLiteral("Resource folder is empty."));
    // A regular file cannot have a folder below it, so creating "blocker/sub" has to fail. The
    // message names the folder asked for, not the file in the way.
    const QString blocked = makeFile(dir.filePath("blocker"));
    QVERIFY(!prepareResourceFolder(blocked + "/sub", &error));
    QCOMPARE(error, QStringLiteral("Could not create resource folder:\n%1/sub").arg(blocked));
}

void TestProjectResources::packageResources()
{
    QTemporaryDir dir;
    const QString logo = makeFile(dir.filePath("media/logo.png"), "logo");
    const QString layer = makeFile(dir.filePath("other/logo.png"), "layer");
    // The first guide mixes the cases: a logo, a different file of the same name, a missing file
    // and an empty reference. The second shares the logo.
    QList<GuideSettings> guides{guideWith(logo, {layer, dir.filePath("gone.png"), QString()}), guideWith(logo, {})};

    // Nothing to copy: the folder is not made.
    QList<GuideSettings> empty{guideWith(QString(), {dir.filePath("gone.png")})};
    PackageResourceStats stats;
    // Missing files do not fail the call. It returns true and lists them in the stats, leaving the
    // caller to decide.
    QVERIFY(copyPackageResources(dir.filePath("pkg/empty"), empty, &stats, nullptr));
    QVERIFY(!QFileInfo::exists(dir.filePath("pkg/empty")));
    QCOMPARE(stats.missingFiles, QStringList{"Guide image object: " + dir.filePath("gone.png")});

    const QString folder = dir.filePath("pkg/resources");
    QString error;
    // The stats still hold the entry from the call before. One missing file is expected
    // afterwards, not two, so each call has to start them afresh.
    QVERIFY(copyPackageResources(folder, guides, &stats, &error));
    // Three references lead to two files, since the logo shared by both guides is copied once.
    QCOMPARE(stats.copiedCount, 2);
    QCOMPARE(stats.failedFiles, QStringList());
    QCOMPARE(stats.missingFiles, QStringList{"Guide image object: " + dir.filePath("gone.png")});
    QCOMPARE(guides[0].logo_path, QDir(folder).filePath("logo.png"));
    QCOMPARE(guides[1].logo_path, QDir(folder).filePath("logo.png"));
    // The logo is handled before the image objects and takes "logo.png", which leaves "logo_2.png"
    // for the layer.
    QCOMPARE(guides[0].image_objects[0].file_path, QDir(folder).filePath("logo_2.png"));
    QCOMPARE(guides[0].image_objects[1].file_path, dir.filePath("gone.png"));
    // An empty reference means no file is set: it stays empty and is not reported as missing,
    // while the gone file keeps its path.
    QCOMPARE(guides[0].image_objects[2].file_path, QString());
    QCOMPARE(readAll(QDir(folder).filePath("logo_2.png")), QByteArray("layer"));

    // A resource folder that cannot be made fails the package.
    const QString blocker = makeFile(dir.filePath("blocker"));
    // The reference must be to a real file: with nothing to copy no folder would be needed and the
    // call would succeed. Null is accepted for the stats.
    QList<GuideSettings> blocked{guideWith(logo, {})};
    QVERIFY(!copyPackageResources(blocker + "/res", blocked, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Could not create resource folder:\n%1/res").arg(blocker));
}

void TestProjectResources::relativePaths_data()
{
    QTest::addColumn<QString>("path");  // %1 the temporary folder
    QTest::addColumn<QString>("stored");

    QTest::newRow("file in source") << "%1/show/source/logo.png" << "source/logo.png";
    QTest::newRow("file beside") << " %1/show/logo.png " << "logo.png";
    // A file outside the project's folder is stored relative too, climbing with "..", so that it
    // is still found if both folders move together.
    QTest::newRow("file above") << "%1/media/a.png" << "../media/a.png";
    // As it is: the absolute path stays true wherever the project file goes.
    QTest::newRow("missing file") << "%1/show/gone.png " << "%1/show/gone.png";
    QTest::newRow("missing file above") << "%1/clips/gone.mp4" << "%1/clips/gone.mp4";
    // The folder exists, but only regular files are turned into relative paths.
    QTest::newRow("folder") << "%1/media" << "%1/media";
    // A path that is already relative is trimmed and otherwise kept. It is not made relative a
    // second time.
    QTest::newRow("relative") << " source/logo.png" << "source/logo.png";
    QTest::newRow("empty") << "  " << "";
}

void TestProjectResources::relativePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    // These three files decide the outcome of the first three rows. The other absolute rows name a
    // path that is missing or is a folder.
    makeFile(dir.filePath("show/source/logo.png"));
    makeFile(dir.filePath("show/logo.png"));
    makeFile(dir.filePath("media/a.png"));
    QCOMPARE(relativeResourcePath(path.arg(dir.path()), dir.filePath("show")), stored.arg(dir.path()));
}

void TestProjectResources::resolveSearchOrder()
{
    QTemporaryDir dir;
    const QString project = dir.filePath("project");
    const QString app = dir.filePath("app");
    QDir().mkpath(project);
    QDir().mkpath(app);
    const QStringList folders{project, app};

    // Each step of the search, found by removing the earlier matches one by one.
    const QStringList order{"project/img/a.png", "project/source/img/a.png", "project/a.png", "project/source/a.png",
                            "app/img/a.png",     "app/source/img/a.png",     "app/a.png",     "app/source/a.png"};
    // All eight files are in place before the first search, so each match wins over the ones that
    // come after it in the list.
    for (const QString &relative : order)
        makeFile(dir.filePath(relative), relative.toUtf8());
    // Within a folder the search tries the path as given, then below "source", then the bare name,
    // then the bare name below "source". All four are tried in the project's folder before the
    // application's: "project/source/a.png" wins over "app/img/a.png".
    for (const QString &relative : order) {
        const QString found = resolveResourcePath("img/a.png", folders);
        QCOMPARE(found, dir.filePath(relative));
        QVERIFY(QFile::remove(found));
    }
    // Found nowhere, it means the project's folder still, not the working directory.
    QCOMPARE(resolveResourcePath(" img/a.png ", folders), dir.filePath("project/img/a.png"));
    // ".." is folded after joining with the first folder: "project/../clips/a.mp4" becomes
    // "clips/a.mp4", although no such file exists.
    QCOMPARE(resolveResourcePath("../clips/a.mp4", folders), dir.filePath("clips/a.mp4"));

    // An absolute reference whose file is gone is found by its name.
    makeFile(dir.filePath("project/source/clip.png"));
    QCOMPARE(resolveResourcePath("/nowhere/media/clip.png", folders), dir.filePath("project/source/clip.png"));
    // A name differing in letter case is no match. With nothing found, an absolute reference comes
    // back unchanged and is not moved under the project's folder.
    QCOMPARE(resolveResourcePath("/nowhere/media/Clip.png", folders), QStringLiteral("/nowhere/media/Clip.png"));
    // An existing file stays where it is.
    const QString existing = makeFile(dir.filePath("elsewhere/clip.png"));
    // "project/source/clip.png" has the same name, yet the search by name starts only when the
    // absolute path leads to no file.
    QCOMPARE(resolveResourcePath(existing, folders), existing);
    QCOMPARE(resolveResourcePath("", folders), QString());
}

void TestProjectResources::resolveIgnoresWorkingDirectory()
{
    // Another project's source folder under the working directory must not
    // stand in for this project's own file.
    QTemporaryDir dir;
    makeFile(dir.filePath("other/source/logo.png"), "other");
    const QString own = makeFile(dir.filePath("show/source/logo.png"), "own");
    // The working directory belongs to the whole process. It is put back before the comparison,
    // since a failed QCOMPARE leaves the function at once and later tests would then run in a
    // deleted folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath("other")));
    QList<GuideSettings> guides{guideWith("source/logo.png", {})};
    resolveProjectFilePaths(guides, dir.filePath("show/show.tvp"));
    QDir::setCurrent(previous);
    QCOMPARE(guides[0].logo_path, own);
}

void TestProjectResources::resolveInApplicationDataFolder()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(!appData.isEmpty());
    // The application data folder is searched even when there is no project path, as for a project
    // that has not been saved.
    QVERIFY(projectResourceSearchFolders(QString()).contains(appData));
    const QString sample = makeFile(appData + "/source/sample_logo.png");
    QVERIFY(!sample.isEmpty());
    // The project's folder is empty, so the search has to go past it to the application data
    // folder.
    QTemporaryDir dir;
    QList<GuideSettings> guides{guideWith("source/sample_logo.png", {})};
    resolveProjectFilePaths(guides, dir.filePath("show.tvp"));
    QCOMPARE(guides[0].logo_path, sample);
    // This folder lies outside the temporary one, which cleans up after itself, so it is removed
    // by hand.
    QDir(appData).removeRecursively();
}

void TestProjectResources::movedProjectFolder()
{
    QTemporaryDir dir;
    const QString show = dir.filePath("show");
    const QString logo = makeFile(show + "/logo.png", "logo");
    const QString layer = makeFile(show + "/source/layer.png", "layer");
    const QString outside = makeFile(dir.filePath("media/outside.png"), "outside");
    // On a drive that is not mounted now.
    const QString unmounted = dir.filePath("usb/Media/clip.mp4");
    // By index, the image objects are a file in the project, a file outside it, a blank reference
    // and a file that was never created. The checks below use these positions.
    QList<GuideSettings> guides{guideWith(logo, {layer, outside, "  ", unmounted})};

    relativizeProjectFilePaths(guides, show + "/show.tvp");
    QCOMPARE(guides[0].logo_path, QStringLiteral("logo.png"));
    QCOMPARE(guides[0].image_objects[0].file_path, QStringLiteral("source/layer.png"));
    QCOMPARE(guides[0].image_objects[1].file_path, QStringLiteral("../media/outside.png"));
    QCOMPARE(guides[0].image_objects[2].file_path, QString());
    QCOMPARE(guides[0].image_objects[3].file_path, unmounted);
    QString error;
    // The project file lies inside the folder that is about to move, so it travels with its files
    // and its relative paths still fit.
    QVERIFY(writeProjectFile(guides, 0, show + "/show.tvp", &error));

    const QString moved = dir.filePath("archive/show");
    // QDir::rename does not create parent folders, so "archive" has to exist first.
    QDir().mkpath(dir.filePath("archive"));
    QVERIFY(QDir().rename(show, moved));
    QList<GuideSettings> read;
    int active = 0;
    QVERIFY(readProjectFile(&read, &active, moved + "/show.tvp", &error));
    // Resolving uses the place the project file was read from. Given the old path, it would point
    // to the folder that has just been renamed.
    resolveProjectFilePaths(read, moved + "/show.tvp");
    QCOMPARE(read[0].logo_path, moved + "/logo.png");
    QCOMPARE(read[0].image_objects[0].file_path, moved + "/source/layer.png");
    QCOMPARE(readAll(read[0].image_objects[0].file_path), QByteArray("layer"));
    // The file outside the moved folder is gone from where the path leads, and the reference
    // is written back as it was.
    QCOMPARE(read[0].image_objects[1].file_path, dir.filePath("archive/media/outside.png"));
    QCOMPARE(read[0].image_objects[2].file_path, QString());
    // The unmounted drive is named where it is, whatever folder the project moved to.
    QCOMPARE(read[0].image_objects[3].file_path, unmounted);
    // Works on a copy because the packaging step below needs the resolved paths in "read" again.
    QList<GuideSettings> saved = read;
    relativizeProjectFilePaths(saved, moved + "/show.tvp");
    // Neither file exists now, yet one is written relative and the other absolute. What decides is
    // how the reference was stored when it was read, not whether the file is there.
    QCOMPARE(saved[0].image_objects[1].file_path, QStringLiteral("../media/outside.png"));
    QCOMPARE(saved[0].image_objects[3].file_path, unmounted);

    // A package is put together in a folder of its own and unpacked anywhere: the reference
    // read relative goes in as it was stored, the absolute one as it is, and the report
    // names each as it goes in.
    QList<GuideSettings> packed = read;
    PackageResourceStats stats;
    QVERIFY(copyPackageResources(dir.filePath("scratch/pkg/source"), packed, &stats, &error));
    QCOMPARE(stats.missingFiles, (QStringList{"Guide image object: ../media/outside.png",
                                              "Guide image object: " + unmounted}));
    // The package has a different base folder. From there "../media/outside.png" would lead to
    // "scratch/media", so the reference must pass through as text and not be worked out again.
    relativizeProjectFilePaths(packed, dir.filePath("scratch/pkg/show.tvp"));
    QCOMPARE(packed[0].image_objects[1].file_path, QStringLiteral("../media/outside.png"));
    QCOMPARE(packed[0].image_objects[3].file_path, unmounted);
}

// A file built into the program (":/...") is stored and read as it is, in any folder, and
// collected into a resource folder as a copy like any other file. Earlier saves stored it
// relative to the project's folder; such a path still finds it.
void TestProjectResources::builtInFiles()
{
    const QString builtIn = QStringLiteral(":/assets/template-picture.png");
    QFile original(builtIn);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The bytes are the reference for both copies further down. The check that they are not empty
    // keeps those comparisons from passing on nothing.
    const QByteArray bytes = original.readAll();
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString show = dir.filePath("deep/show");
    QVERIFY(QDir().mkpath(show));

    QCOMPARE(relativeResourcePath(builtIn, show), builtIn);
    QCOMPARE(relativeResourcePath(" " + builtIn, show), builtIn);
    QList<GuideSettings> guides{guideWith(builtIn, {builtIn})};
    relativizeProjectFilePaths(guides, show + "/show.tvp");
    QCOMPARE(guides[0].logo_path, builtIn);

    const QStringList folders{show};
    QCOMPARE(resolveResourcePath(builtIn, folders), builtIn);
    // The leading "../" steps are dropped when what follows names an existing built-in file, so
    // the result does not depend on how deep the project lies.
    QCOMPARE(resolveResourcePath("../../../../:/assets/template-picture.png", folders), builtIn);
    // Paths that only look like an old built-in reference stay files of the project's folder,
    // and are written back as they were stored.
    for (const QString &stored : {QStringLiteral("../:/assets/no-such-picture.png"),
                                 QStringLiteral("media/:/assets/template-picture.png")}) {
        // The first path has the right form but no such built-in file exists. The second has a
        // real folder name, not "..", before the ":/". Both are therefore joined to the project's
        // folder.
        const QString resolved = resolveResourcePath(stored, folders);
        QCOMPARE(resolved, QDir::cleanPath(show + "/" + stored));
        QCOMPARE(relativeResourcePath(resolved, show), stored);
    }

    // Open project: one copy for both references, writable as the user's own file.
    const QString target = dir.filePath("res");
    QVERIFY(prepareResourceFolder(target, nullptr));
    GuideSettings guide = guideWith(builtIn, {builtIn});
    ResourceCollectionRun run(target, ResourceCollectionRun::Form::OpenProject);
    QVERIFY(run.collectGuideResources(guide));
    const QString copy = QDir(target).filePath("template-picture.png");
    QCOMPARE(guide.logo_path, copy);
    QCOMPARE(guide.image_objects[0].file_path, copy);
    QCOMPARE(readAll(copy), bytes);
    // Files in Qt's resource system are read-only, and QFile::copy carries permissions over.
    // Without write permission being added, the user could not change or replace the copy.
    QVERIFY(QFileInfo(copy).permissions().testFlag(QFile::WriteOwner));
    ResourceCollectionResult result;
    run.fillResult(&result);
    QVERIFY(!result.hasProblems);
    QCOMPARE(result.copiedCount, 1);

    // Package.
    QList<GuideSettings> package{guideWith(QString(), {builtIn})};
    PackageResourceStats stats;
    // Packaging is entered through another function than the open project's run, so the single
    // copy and its write permission are checked again here.
    QVERIFY(copyPackageResources(dir.filePath("pkg"), package, &stats, nullptr));
    QCOMPARE(stats.copiedCount, 1);
    QVERIFY(stats.missingFiles.isEmpty());
    QCOMPARE(package[0].image_objects[0].file_path, dir.filePath("pkg/template-picture.png"));
    QCOMPARE(readAll(dir.filePath("pkg/template-picture.png")), bytes);
    QVERIFY(QFileInfo(dir.filePath("pkg/template-picture.png")).permissions().testFlag(QFile::WriteOwner));
}

void TestProjectResources::clipboardImages()
{
    QTemporaryDir dir;
    // The two pasted files share a name but not their content, which shows later whose content
    // ends up in the source folder.
    const QString first = makeFile(dir.filePath("pasted/one/clipboard_1.png"), "first");
    const QString second = makeFile(dir.filePath("pasted/two/clipboard_1.png"), "second");
    const QString logo = makeFile(dir.filePath("pasted/clipboard_logo.png"), "logo");
    const QString plain = makeFile(dir.filePath("media/plain.png"), "plain");
    const QString project = dir.filePath("show/show.tvp");
    const QString inSource = makeFile(dir.filePath("show/source/Clipboard_2.png"), "kept");
    QList<GuideSettings> guides{guideWith(logo, {first, plain}), guideWith(QString(), {second, inSource})};

    QString error;
    QVERIFY2(copyClipboardImagesToSourceFolder(project, guides, &error), qPrintable(error));
    const QString source = dir.filePath("show/source");
    QCOMPARE(guides[0].image_objects[0].file_path, source + "/clipboard_1.png");
    QCOMPARE(readAll(source + "/clipboard_1.png"), QByteArray("first"));
    // Same name from another folder: the copy already there is taken.
    QCOMPARE(guides[1].image_objects[0].file_path, source + "/clipboard_1.png");
    // An image already in the source folder is left in place. Copying it again would only produce
    // a second file.
    QCOMPARE(guides[1].image_objects[1].file_path, inSource);
    QCOMPARE(guides[0].image_objects[1].file_path, plain);
    // Its name has the clipboard prefix, but only image objects are moved into the source folder.
    // The logo keeps its path.
    QCOMPARE(guides[0].logo_path, logo);
    // Exactly two files: no numbered second copy, no logo and no plain image.
    QCOMPARE(fileNames(source), (QStringList{"Clipboard_2.png", "clipboard_1.png"}));

    // The logo is still stored relative like any reference.
    relativizeProjectFilePaths(guides, project);
    QCOMPARE(guides[0].logo_path, QStringLiteral("../pasted/clipboard_logo.png"));
    QCOMPARE(guides[0].image_objects[0].file_path, QStringLiteral("source/clipboard_1.png"));
}

void TestProjectResources::clipboardImageErrors()
{
    QTemporaryDir dir;
    QString error;
    QList<GuideSettings> missing{guideWith(QString(), {dir.filePath("clipboard_gone.png")})};
    QVERIFY(!copyClipboardImagesToSourceFolder(dir.filePath("show/show.tvp"), missing, &error));
    QCOMPARE(error, "Clipboard image file is missing:\n" + dir.filePath("clipboard_gone.png"));
    // The missing image is noticed before the source folder is made, so this failure leaves no
    // empty folder behind.
    QVERIFY(!QFileInfo::exists(dir.filePath("show/source")));

    // The project's folder holds a file named "source": no folder can be made there.
    const QString image = makeFile(dir.filePath("pasted/clipboard_3.png"));
    makeFile(dir.filePath("blocked/source"));
    QList<GuideSettings> blocked{guideWith(QString(), {image})};
    QVERIFY(!copyClipboardImagesToSourceFolder(dir.filePath("blocked/show.tvp"), blocked, &error));
    QCOMPARE(error, "Could not create source folder:\n" + dir.filePath("blocked/source"));
    // After a failure the reference still points at the pasted file, so the guide goes on showing
    // its image and the call can be repeated.
    QCOMPARE(blocked[0].image_objects[0].file_path, image);
}

// This main creates a QCoreApplication, so the tests run without a display. The include after it
// brings in the moc code, which a Q_OBJECT class defined in a .cpp file needs in order to link.
QTEST_GUILESS_MAIN(TestProjectResources)
#include "tst_projectresources.moc"
