// Save As with Resources, Export Project ZIP, Export Portable ZIP and Import Project Bundle
// on a real main window under Xvfb, with real files in temporary folders: archives are
// read back with Python's zipfile, unpacked through the window's own import, and the
// original files are deleted first so that only the copies can be found. Questions and
// file choosers are answered through the window's seams.
#include <QtTest>

#include <QLineEdit>

#include "tests/app/project_window_fixture.h"
#include "tests/app/threedview_fixture.h"

#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"
#include "app/RecentProjects.h"
#include "canvas/CanvasTab.h"
#include "canvas/CanvasWidget.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "project/ProjectDocument.h"
#include "scene/core/SceneObject.h"
#include "view3d/Guide3DViewJson.h"
#include "tests/project/written_file_fixture.h"

#include <QDropEvent>
#include <QFrame>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// What the user is told about where an unpacked portable package runs.
const QString kPortableRequirement = QStringLiteral(
    "The package runs where Qt 6.4 or later, FFmpeg, libzip and Mesa are installed; it does not carry them.");


using project_test::Answers;
using project_test::makeWindow;

// Writes an 8 by 6 picture in a single colour and returns its absolute path. The folder is created
// first because QImage::save does not make missing folders. The flat colour works as a
// fingerprint: a test can read pixel (0, 0) of a copy and tell which original it came from.
QString writeImage(const QString &path, const QColor &color)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path);
    return QFileInfo(path).absoluteFilePath();
}

using file_test::makeFile;
using file_test::readAll;

// Builds a guide in memory from the paths exactly as they are given: nothing here checks that a
// file exists or makes a path absolute. Tests rely on this to pass relative references such as
// "source/logo.png" and files that were never created. Each layer is named after its file, so two
// images from different folders can carry the same name.
GuideSettings layeredGuide(const QString &explain, const QString &logo, const QStringList &layers)
{
    GuideSettings guide;
    guide.explain = explain;
    guide.logo_path = logo;
    guide.ensureCellColors();
    for (const QString &path : layers) {
        GuideImageObject layer;
        layer.name = QFileInfo(path).fileName();
        layer.file_path = path;
        layer.center_x = 0.4;
        layer.center_y = 0.4;
        layer.width = 0.2;
        layer.height = 0.2;
        guide.image_objects.append(layer);
    }
    return guide;
}

// Two guides in `originals`: a shared logo, and two layer images of one name in two folders.
void addFixtureGuides(MainWindow &window, const QString &originals)
{
    // The logo is one file used by both guides, while the two layers are different files with the
    // same name. Collecting them gives three copies for four references, and one of the img.png
    // files has to be renamed. The later counts and the img_2.png expectations rest on this
    // set-up.
    const QString logo = writeImage(originals + QStringLiteral("/logo.png"), Qt::red);
    const QString first = writeImage(originals + QStringLiteral("/a/img.png"), Qt::green);
    const QString second = writeImage(originals + QStringLiteral("/b/img.png"), Qt::blue);
    const GuideSettings hall = layeredGuide(QStringLiteral("Hall"), logo, {first});
    const GuideSettings stage = layeredGuide(QStringLiteral("Stage"), logo, {second});
    // Tab order matters: Hall's layer comes first and so keeps the name img.png, while Stage's
    // layer becomes img_2.png. Swapping these two calls would swap the pictures behind the names
    // and change the expected reference lists.
    window.addGuideTab(&hall, false, true, true);
    window.addGuideTab(&stage, false, true, true);
}

// Paths the window's guides refer to: logo, then layers, guide by guide.
QStringList referencedPaths(MainWindow &window)
{
    QStringList paths;
    for (GuideTab *tab : window.guideTabs()) {
        const GuideSettings settings = tab->settings();
        paths << settings.logo_path;
        for (const GuideImageObject &layer : settings.image_objects)
            paths << layer.file_path;
    }
    return paths;
}

// The references as stored in a project file, unresolved.
QStringList storedPaths(const QString &projectFile)
{
    // Reads the file without any window, so that a relative reference is seen as it was written
    // and not as an opened project would resolve it. The test macros return from a void function
    // and cannot be used in a helper with a result, so a failed read comes back as a single
    // "unreadable: " entry. That never equals an expected list, and the failed comparison prints
    // the reason.
    ProjectDocument document;
    QString error;
    if (!readProjectFile(projectFile, &document, &error))
        return {QStringLiteral("unreadable: ") + error};
    QStringList paths;
    for (const GuideSettings &guide : std::as_const(document.guides)) {
        paths << guide.logo_path;
        for (const GuideImageObject &layer : guide.image_objects)
            paths << layer.file_path;
    }
    return paths;
}

// Runs a script given as text; the arguments arrive as sys.argv[1] onwards. The result is the
// non-empty lines of standard output. A process that does not start, crashes, exits with a
// non-zero code or takes longer than 30 seconds gives one "python failed: " line with its error
// output, so the caller's comparison fails and shows why.
QStringList runPython(const QString &script, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The file entries of an archive, sorted; folder entries left out.
QStringList zipFiles(const QString &zipPath)
{
    // The order of entries inside an archive is no part of what is tested, so the names are
    // sorted. QString sorts by character code, and expected lists have to be written in that
    // order: '.' comes before '_', which puts img.png ahead of img_2.png, and a capital comes
    // before a small letter.
    QStringList names = runPython(QStringLiteral("import sys, zipfile\n"
                                                 "for n in zipfile.ZipFile(sys.argv[1]).namelist():\n"
                                                 "    print(n) if not n.endswith('/') else None\n"),
                                  {zipPath});
    names.sort();
    return names;
}

// The Unix mode of every entry as zipinfo lists it ("drwxr-xr-x"), by entry name.
QMap<QString, QString> zipModes(const QString &zipPath)
{
    // Uses the zipinfo program because the permission bits are wanted as text. If it is missing or
    // fails, the map stays empty, and a loop over an empty map would check nothing, so callers
    // must test the size first.
    QProcess zipinfo;
    zipinfo.start(QStringLiteral("zipinfo"), {zipPath});
    QMap<QString, QString> modes;
    if (!zipinfo.waitForFinished(30000) || zipinfo.exitStatus() != QProcess::NormalExit || zipinfo.exitCode() != 0)
        return modes;
    // The first group takes the ten mode characters and the greedy middle part runs up to the last
    // blank, leaving the entry name for the second group. A listing line that starts with
    // "-rwxr-xr-x" and ends with "port/tool" gives port/tool as the key. Heading and summary lines
    // do not start with a mode and are skipped. A name containing a blank would be cut to its last
    // word.
    static const QRegularExpression line(QStringLiteral("^([-d][-rwxsStT]{9})\\s.*\\s(\\S+)$"));
    for (const QString &text : QString::fromUtf8(zipinfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text.trimmed());
        if (match.hasMatch())
            modes.insert(match.captured(2), match.captured(1));
    }
    return modes;
}

// Entries given as name=content, stored exactly as named.
bool writeZip(const QString &path, const QStringList &entries)
{
    // Each argument is split at its first '=', so "hall.tvp=x" becomes the entry hall.tvp with the
    // content x. Handing writestr a ZipInfo keeps a name such as "../evil.tvp" as it is, which an
    // archive made from files on disk would not give. The final 'ok' is printed only after the
    // archive has been closed, so it stands for a complete file.
    const QStringList out = runPython(QStringLiteral("import sys, zipfile\n"
                                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                     "    for e in sys.argv[2:]:\n"
                                                     "        n, _, c = e.partition('=')\n"
                                                     "        z.writestr(zipfile.ZipInfo(n), c)\n"
                                                     "print('ok')\n"),
                                      QStringList{path} + entries);
    return out == QStringList{QStringLiteral("ok")};
}

// A bundle holding a real project with one guide whose logo lies in source/.
QString writeBundle(const QString &zipPath, const QString &scratch, const QString &projectName = QStringLiteral("hall"))
{
    // The scratch folder takes its name from the archive, so bundles with different names do not
    // share files: HALL.ZIP is prepared in bundle_HALL. The project inside is named separately and
    // is hall.tvp by default, whatever the archive is called. Tests use that difference to tell
    // the unpack folder's name from the project's name.
    const QString folder = scratch + QStringLiteral("/bundle_") + QFileInfo(zipPath).completeBaseName();
    // Writing the logo also creates the bundle folder, which the project file needs a few lines
    // below. The document refers to the logo by the relative path it will have inside the archive,
    // not by the path returned here.
    const QString logo = writeImage(folder + QStringLiteral("/source/logo.png"), Qt::yellow);
    ProjectDocument document;
    document.guides.append(layeredGuide(QStringLiteral("Bundled"), QStringLiteral("source/logo.png"), {}));
    QString error;
    if (!writeProjectFile(document, folder + QLatin1Char('/') + projectName + QStringLiteral(".tvp"), &error))
        return QString();
    // The entry names are passed separately from the disk paths, so no part of the temporary
    // folder's path gets into the archive. A failure at any step returns an empty string, which
    // callers check before they use the bundle.
    const QStringList out = runPython(QStringLiteral("import sys, zipfile\n"
                                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                     "    z.write(sys.argv[2], sys.argv[3])\n"
                                                     "    z.write(sys.argv[4], 'source/logo.png')\n"
                                                     "print('ok')\n"),
                                      {zipPath, folder + QLatin1Char('/') + projectName + QStringLiteral(".tvp"),
                                       projectName + QStringLiteral(".tvp"), logo});
    return out == QStringList{QStringLiteral("ok")} ? zipPath : QString();
}

// Lists files and folders of one level, hidden ones included, so that a forgotten temporary item
// makes an exact comparison fail. A folder that does not exist gives an empty list, just like an
// empty one. Sorting again replaces QDir's case-insensitive default order with plain character
// order, the same as in zipFiles.
QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

// Plays a drag onto the middle of the window as two events: the enter, then the drop. Both are
// delivered before this function returns, and the drop is sent whether or not the enter was
// accepted. The mime data lives on this stack frame, so anything the window does later from the
// event loop has to work from its own copy of the URLs.
void sendDrop(MainWindow &window, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPointF position(window.width() / 2.0, window.height() / 2.0);
    QDragEnterEvent enter(position.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

// The ":/" prefix makes this a path into the resources built into the program, so it can be opened
// without any file on disk and does not depend on where a project lies.
const QString kTemplatePicture = QStringLiteral(":/assets/template-picture.png");

// The pictures of the window's canvas image objects, tab by tab, as the canvases hold them.
QList<QImage> templatePictures(MainWindow &window)
{
    // QImage treats pictures of different pixel formats as unequal even when they look the same.
    // Converting to one format makes the comparison depend on the pixels and not on how a picture
    // was loaded.
    QList<QImage> pictures;
    for (CanvasTab *canvas : window.canvasTabs()) {
        for (const CanvasWidget::Object &object : std::as_const(canvas->canvas()->objects)) {
            if (object.kind == CanvasWidget::Image)
                pictures << object.image.convertToFormat(QImage::Format_ARGB32);
        }
    }
    return pictures;
}

// The image references of the canvases as stored in a project file, empty ones left out.
QStringList storedCanvasImages(const QString &projectFile)
{
    ProjectDocument document;
    if (!readProjectFile(projectFile, &document, nullptr))
        return {QStringLiteral("unreadable")};
    QStringList paths;
    for (const CanvasTabSettings &canvas : std::as_const(document.canvasTabs)) {
        for (const CanvasObjectSettings &object : canvas.objects) {
            if (!object.imageFilePath.isEmpty())
                paths << object.imageFilePath;
        }
    }
    return paths;
}

// The window's messages show paths with the platform's separators, so expected texts have to pass
// through the same conversion. On Linux it changes nothing; without it the expected texts would
// hold only where '/' is the native separator.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A new window that has imported the archive into `folder` (made here); null when the
// import failed.
std::unique_ptr<MainWindow> importedInto(const QString &zip, const QString &folder, Answers &answers)
{
    // The folder answer has to be in place before the import starts, because the import asks for
    // it on the way. The condition is evaluated before the pointer is moved, so the window is
    // still there for the call. Callers test the result for null before they read anything from
    // it.
    auto window = makeWindow(answers);
    QDir().mkpath(folder);
    answers.importFolder = folder;
    return window->importProjectBundle(zip) ? std::move(window) : nullptr;
}

} // namespace

// Each test builds its own temporary folder, its own Answers and its own window, normally declared
// in that order. Locals are destroyed in reverse, so the window goes first, while the answers and
// the files it may still use exist. Keep this order when adding a test. Functions ending in _data
// supply the rows for the test of the same name.
class TestPackages : public QObject {
    Q_OBJECT

public:
    // Qt Test calls a static initMain before it constructs the application object, which makes
    // this the place for settings that have to be made that early. The same call in initTestCase
    // would come after the application exists.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // Runs once before the first test. Test mode moves the standard locations away from the user's
    // own, and the names choose which settings store a default QSettings opens. They must be set
    // before the clear, because that call empties whatever store the names select at that moment.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuidePackagesTest"));
        QSettings().clear();
    }

    // Runs after each test function and after each data row. Several tests expect a remembered
    // folder to be absent, so a value left by an earlier test would make them depend on the order
    // of running. The application data folder is removed for the same reason.
    void cleanup()
    {
        QSettings().clear();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void resourcesTravelThroughSaveBundleAndImport()
    {
        QTemporaryDir dir;
        const QString originals = dir.filePath(QStringLiteral("originals"));
        Answers answers;
        auto window = makeWindow(answers);
        addFixtureGuides(*window, originals);

        const QString show = dir.filePath(QStringLiteral("show"));
        // The chosen name has no suffix on purpose: the project is expected at show/hall.tvp, so
        // the command has to add it.
        answers.savePath = show + QStringLiteral("/hall");
        QDir().mkpath(show);
        window->saveProjectAsWithResources();
        const QString project = show + QStringLiteral("/hall.tvp");
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(window->projectFilePath, project);
        // Two different files named img.png cannot both keep the name, so the second to be
        // collected gets a number. The shared logo appears once although two guides use it.
        QCOMPARE(entriesOf(show + QStringLiteral("/source")), (QStringList{"img.png", "img_2.png", "logo.png"}));
        QCOMPARE(storedPaths(project), (QStringList{"source/logo.png", "source/img.png", "source/logo.png",
                                                    "source/img_2.png"}));
        const QString source = show + QStringLiteral("/source/");
        // The stored references are relative to the project, while those in the open window are
        // absolute and point to the copies as well. Checking both shows that the command has moved
        // the open project over to the new files and has not just written a different version to
        // disk.
        QCOMPARE(referencedPaths(*window), (QStringList{source + "logo.png", source + "img.png", source + "logo.png",
                                                        source + "img_2.png"}));
        // Three files are copied for four references: the logo counts once as a file and twice as
        // a reference, and each layer counts once as both.
        QCOMPARE(answers.infos,
                 QStringList{QStringLiteral("Save Project As (with Resources)|Project saved:\n%1\n\nResource folder:\n%2"
                                            "\n\nCopied files: 3\nUpdated references: 4")
                                 .arg(native(project), native(show + QStringLiteral("/source")))});
        QVERIFY(!window->hasUnsavedChanges());

        // The bundle: written without touching the open project.
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        answers.packagePath = out + QStringLiteral("/hall");
        answers.infos.clear();
        window->exportProjectZip();
        const QString zip = out + QStringLiteral("/hall.zip");
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        // A recorded dialog reads title, start folder, filter and suggested name, joined by '|'.
        // The start folder is the project's own and the suggestion is the project's name with
        // .zip.
        QCOMPARE(answers.packageDialogs,
                 QStringList{QStringLiteral("Export Project ZIP|%1|Tarvolent Guide Project ZIP (*.zip)|hall.zip").arg(show)});
        QCOMPARE(zipFiles(zip), (QStringList{"hall.tvp", "source/img.png", "source/img_2.png", "source/logo.png"}));
        // The export puts the package together in a folder beside the archive. Finding only the
        // archive here shows that this folder was removed again.
        QCOMPARE(entriesOf(out), QStringList{"hall.zip"});
        QCOMPARE(answers.infos, QStringList{QStringLiteral("Export Project Bundle|Project ZIP exported:\n%1\n\nIncluded:\n"
                                                           "hall.tvp\nsource\n\nExternal resources copied: 3")
                                                .arg(native(zip))});
        QCOMPARE(window->projectFilePath, project);
        QVERIFY(!window->hasUnsavedChanges());
        QCOMPARE(QSettings().value(QStringLiteral("paths/sharePackageDirectory")).toString(), out);

        // Only the bundle is left of the project.
        QVERIFY(QDir(originals).removeRecursively());
        // With the originals and the saved project both gone, a reference that still pointed to
        // either of them could no longer be satisfied. What the next window finds can only come
        // out of the archive.
        QVERIFY(QDir(show).removeRecursively());
        Answers other;
        auto fresh = makeWindow(other);
        // Shown, as a user has it: the report of the import stands over the loaded project.
        fresh->resize(1000, 700);
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
        // Starts as true so that the check further down also fails when the message never appears
        // and the callback never runs. The tab count starts at zero for the same reason.
        bool overlayWhileReported = true;
        int guideTabsWhileReported = 0;
        // Called while the import's message is up, which is the one moment at which the state
        // behind the message can be seen. An overlay that does not exist counts as not visible,
        // and so is accepted too.
        other.onInfo = [&] {
            const auto *overlay = fresh->findChild<QFrame *>(QStringLiteral("tarvolentProjectLoadingOverlay"));
            overlayWhileReported = overlay && overlay->isVisible();
            guideTabsWhileReported = int(fresh->guideTabs().size());
        };
        const QString imports = dir.filePath(QStringLiteral("imports"));
        QDir().mkpath(imports);
        other.importFolder = imports;
        other.openPath = zip;
        fresh->promptImportProjectBundle();
        const QString root = imports + QStringLiteral("/hall");
        QVERIFY2(other.warnings().isEmpty(), qPrintable(other.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(fresh->projectFilePath, root + QStringLiteral("/hall.tvp"));
        const QString unpacked = root + QStringLiteral("/source/");
        QCOMPARE(referencedPaths(*fresh), (QStringList{unpacked + "logo.png", unpacked + "img.png",
                                                       unpacked + "logo.png", unpacked + "img_2.png"}));
        // Names alone would not reveal a mix-up between the two img.png files. Blue is the colour
        // of the file in folder b, which Stage uses, so this ties the numbered copy to the right
        // original.
        QCOMPARE(QImage(unpacked + QStringLiteral("img_2.png")).pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(other.infos, QStringList{QStringLiteral("Import Project Bundle|Project bundle imported:\n%1\n\n"
                                                         "Loaded project:\n%2")
                                              .arg(native(root), native(root + QStringLiteral("/hall.tvp")))});
        QVERIFY(!overlayWhileReported);
        QCOMPARE(guideTabsWhileReported, int(fresh->guideTabs().size()));
        QCOMPARE(readRecentProjectFiles().value(0), root + QStringLiteral("/hall.tvp"));
        QVERIFY(!fresh->hasUnsavedChanges());
        QCOMPARE(QSettings().value(QStringLiteral("paths/projectBundleImportDirectory")).toString(), imports);
    }

    // Builds a small make-believe application folder, packs it together with a project, checks the
    // names and modes in the archive, and then opens the packed project in a second window after
    // the first project and its pictures have been deleted.
    void portablePackageCarriesApplicationAndProject()
    {
        QTemporaryDir dir;
        const QString originals = dir.filePath(QStringLiteral("originals"));
        const QString app = dir.filePath(QStringLiteral("app"));
        // A mixture of files that belong in the package and files that do not. The program, the
        // library, the settings file and the plugins in nested folders are expected in the
        // archive; ffmpeg, ffprobe, FFMPEG.EXE and readme.txt are not. The entry in capitals
        // checks that the exclusion ignores case.
        for (const char *name : {"tarvolentguide", "libQt6Fake.so.6", "settings.conf", "ffmpeg", "ffprobe",
                                 "FFMPEG.EXE", "readme.txt", "platforms/libqxcb.so", "imageformats/deep/libqwebp.so"})
            makeFile(app + QLatin1Char('/') + QLatin1String(name), name);
        // Sets the modes explicitly, rw-r--r-- and rwxr-xr-x, because those of a newly created
        // file depend on the umask of the process. The archive is later compared with exactly
        // these two.
        const auto ownerWrites = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto executable = ownerWrites | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(app + QStringLiteral("/tarvolentguide"), executable));
        QVERIFY(QFile::setPermissions(app + QStringLiteral("/settings.conf"), ownerWrites));
        Answers answers;
        auto window = makeWindow(answers);
        // Replaces the lookup of the application folder, so that the export packs the small folder
        // made above and not the one the test program runs from. The path is captured by value, so
        // the function does not depend on the local variable.
        window->packageApplicationFolder = [app] { return app; };
        addFixtureGuides(*window, originals);
        const QString project = dir.filePath(QStringLiteral("show/hall.tvp"));
        QDir().mkpath(QFileInfo(project).absolutePath());
        QVERIFY(window->saveProjectToPath(project, false));

        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        // The mixed-case suffix counts as a ZIP suffix and is kept as typed, so the file must be
        // called port.Zip and not port.Zip.zip.
        answers.packagePath = out + QStringLiteral("/port.Zip");
        window->exportPortableZip();
        const QString zip = out + QStringLiteral("/port.Zip");
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(answers.packageDialogs.size(), 1);
        const QStringList dialog = answers.packageDialogs.constFirst().split(QLatin1Char('|'));
        QCOMPARE(dialog.mid(0, 3), (QStringList{"Export Portable ZIP", QFileInfo(project).absolutePath(),
                                                "ZIP Archive (*.zip)"}));
        // The suggestion contains the current date and time, which the test cannot know in
        // advance, so only its form is checked: the project's name, eight digits, six digits and
        // .zip.
        QVERIFY2(QRegularExpression(QStringLiteral("^TarvolentGuide_hall_[0-9]{8}_[0-9]{6}\\.zip$"))
                     .match(dialog.value(3))
                     .hasMatch(),
                 qPrintable(dialog.value(3)));
        const QString p = QStringLiteral("TarvolentGuide_hall/");
        QCOMPARE(zipFiles(zip), (QStringList{p + "imageformats/deep/libqwebp.so", p + "libQt6Fake.so.6",
                                             p + "platforms/libqxcb.so", p + "sample.tvp", p + "settings.conf",
                                             p + "source/img.png", p + "source/img_2.png", p + "source/logo.png",
                                             p + "tarvolentguide"}));
        // Unpacked, no folder is world-writable and the program is still executable.
        const QMap<QString, QString> modes = zipModes(zip);
        // There are nine files in the package, so more than nine entries means that folder entries
        // are listed too. Without them the loop below would find no folder to check and would pass
        // without testing anything. The empty map of a failed zipinfo is caught here as well.
        QVERIFY2(modes.size() > 9, qPrintable(QStringList(modes.keys()).join(QLatin1Char(' '))));
        for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
            if (it.key().endsWith(QLatin1Char('/')))
                QVERIFY2(it.value() == QLatin1String("drwxr-xr-x"), qPrintable(it.key() + ' ' + it.value()));
        }
        QCOMPARE(modes.value(p + QStringLiteral("tarvolentguide")), QStringLiteral("-rwxr-xr-x"));
        QCOMPARE(modes.value(p + QStringLiteral("settings.conf")), QStringLiteral("-rw-r--r--"));
        QCOMPARE(entriesOf(out), QStringList{"port.Zip"});
        QCOMPARE(answers.infos, QStringList{QStringLiteral("Export Portable ZIP|Portable ZIP exported:\n%1\n\n"
                                                           "External resources copied: 3\n\n%2")
                                                .arg(native(zip), kPortableRequirement)});
        QCOMPARE(window->projectFilePath, project);
        // The project inside the package is a by-product of the export. It must not turn up among
        // the recent projects, since the folder it was written to is gone once the export has
        // finished.
        QVERIFY(!readRecentProjectFiles().contains(out + QStringLiteral("/TarvolentGuide_hall/sample.tvp")));

        // Unpacked elsewhere, with the originals gone, sample.tvp finds its copies.
        QVERIFY(QDir(originals).removeRecursively());
        QVERIFY(QDir(dir.filePath(QStringLiteral("show"))).removeRecursively());
        Answers other;
        const QString imports = dir.filePath(QStringLiteral("elsewhere"));
        auto fresh = importedInto(zip, imports, other);
        QVERIFY(fresh);
        // Two levels come together here: the import unpacks into a folder named after the archive,
        // port, and the archive itself holds everything under TarvolentGuide_hall.
        const QString package = imports + QStringLiteral("/port/TarvolentGuide_hall");
        QCOMPARE(fresh->projectFilePath, package + QStringLiteral("/sample.tvp"));
        const QString source = package + QStringLiteral("/source/");
        QCOMPARE(referencedPaths(*fresh), (QStringList{source + "logo.png", source + "img.png", source + "logo.png",
                                                       source + "img_2.png"}));
        QVERIFY(QFileInfo(package + QStringLiteral("/platforms/libqxcb.so")).isFile());

        // Packing the unpacked sample again keeps the package's name.
        other.packagePath.clear();
        fresh->exportPortableZip();
        // The open project is now called sample, yet the suggestion must be built from the package
        // folder's name. The final 2 is the first digit of the year in the date that follows:
        // TarvolentGuide_hall_2... is right, while a name containing "sample" or a repeated
        // TarvolentGuide_ would fail.
        QVERIFY(other.packageDialogs.value(0).section(QLatin1Char('|'), 3).startsWith(QStringLiteral("TarvolentGuide_hall_2")));
    }

    // A project naming files that are not here: one by an absolute path (a drive that is not
    // mounted), one stored relative beside the project. Packed and unpacked elsewhere, the
    // bundle names the first where it really is and the second as it was stored, so beside
    // the unpacked project; neither against the folder the package was put together in.
    void missingFilesKeepTheirReferencesInPackages_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("Project ZIP") << false;
        QTest::newRow("Portable ZIP") << true;
    }
    void missingFilesKeepTheirReferencesInPackages()
    {
        QFETCH(bool, portable);
        QTemporaryDir dir;
        // This file and the relative one below are never created. The relative one would lie in
        // clips/ next to the show folder, since ".." leads out of the project's folder.
        const QString absent = dir.filePath(QStringLiteral("usb-drive/Media/clip.png"));
        const QString away = QStringLiteral("../clips/loop.png");
        const QString present = writeImage(dir.filePath(QStringLiteral("show/logo.png")), Qt::red);
        ProjectDocument document;
        document.guides.append(layeredGuide(QStringLiteral("Hall"), present, {absent, away}));
        const QString project = dir.filePath(QStringLiteral("show/hall.tvp"));
        QString error;
        // The project is written straight to disk and then loaded, so the window gets the
        // references from a file just as they are stored. Adding the guide to the window directly
        // would skip the resolving that happens on loading.
        QVERIFY2(writeProjectFile(document, project, &error), qPrintable(error));
        const QString app = dir.filePath(QStringLiteral("app"));
        makeFile(app + QStringLiteral("/tarvolentguide"), "program");

        Answers answers;
        auto window = makeWindow(answers);
        window->packageApplicationFolder = [app] { return app; };
        QVERIFY(window->loadProject(project, true));
        // The output folder lies several levels deeper than the project. A "../clips/loop.png"
        // that was resolved against a folder in here would name a different place from one
        // resolved against show/, so a mix-up cannot pass by coincidence.
        const QString out = dir.filePath(QStringLiteral("out/for/the/client"));
        QDir().mkpath(out);
        answers.packagePath = out + QStringLiteral("/hall.zip");
        portable ? window->exportPortableZip() : window->exportProjectZip();
        const QString zip = out + QStringLiteral("/hall.zip");
        QVERIFY(QFileInfo(zip).isFile());
        const QStringList warnings = answers.warnings();
        // Missing files do not stop the export: the archive exists, and the single report comes as
        // a warning that lists them. The absolute reference is shown in full and the relative one
        // as it was stored.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.constFirst().contains(QStringLiteral("Missing external resources:\nGuide image object: %1\n"
                                                               "Guide image object: %2")
                                                    .arg(native(absent), native(away))),
                 qPrintable(warnings.constFirst()));

        Answers other;
        const QString imports = dir.filePath(QStringLiteral("elsewhere/imports"));
        auto fresh = importedInto(zip, imports, other);
        QVERIFY(fresh);
        const QString unpacked = fresh->projectFilePath;
        QVERIFY2(unpacked.startsWith(imports + QLatin1Char('/')), qPrintable(unpacked));
        QCOMPARE(storedPaths(unpacked), (QStringList{QStringLiteral("source/logo.png"), absent, away}));
        // Works out where the relative reference must point after unpacking. For the Project ZIP
        // the project lies in imports/hall, so "../clips/loop.png" becomes imports/clips/loop.png.
        // The portable project lies one folder deeper and gives imports/hall/clips/loop.png.
        // cleanPath removes the ".." so that the text can equal the path the window reports.
        const QString besideUnpacked = QDir::cleanPath(QFileInfo(unpacked).absolutePath() + QLatin1Char('/') + away);
        QCOMPARE(referencedPaths(*fresh),
                 (QStringList{QFileInfo(unpacked).absolutePath() + QStringLiteral("/source/logo.png"), absent,
                              besideUnpacked}));
    }

    // A reference read relative while its picture was away goes into a package as it was
    // stored, also after a Save As elsewhere; the report names it as the package has it.
    void reportsNameTheMissingReferenceAsWritten_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("Project ZIP") << false;
        QTest::newRow("Portable ZIP") << true;
    }
    void reportsNameTheMissingReferenceAsWritten()
    {
        QFETCH(bool, portable);
        QTemporaryDir dir;
        ProjectDocument document;
        CanvasTabSettings board;
        CanvasObjectSettings picture;
        picture.name = QStringLiteral("pic");
        // The picture is never created, so loading cannot find it beside the project. The canvas
        // is the only content, which leaves exactly one missing reference to report.
        picture.imageFilePath = QStringLiteral("media/pic.png");
        board.objects = {picture};
        document.canvasTabs = {board};
        const QString original = dir.filePath(QStringLiteral("show/hall.tvp"));
        QDir().mkpath(QFileInfo(original).absolutePath());
        QString error;
        QVERIFY2(writeProjectFile(document, original, &error), qPrintable(error));

        Answers answers;
        auto window = makeWindow(answers);
        // The program file is made at once, when the capture is initialised, and the function
        // later hands out the folder that holds it. Only the portable row needs it; the other row
        // leaves it unused.
        window->packageApplicationFolder = [app = makeFile(dir.filePath(QStringLiteral("app/tarvolentguide")))] {
            return QFileInfo(app).absolutePath();
        };
        QVERIFY(window->loadProject(original, true));
        QDir().mkpath(dir.filePath(QStringLiteral("copy")));
        // Saving into another folder moves the project away from the place against which the
        // relative reference was read. If the reference had been turned into a full path on
        // loading, it would now lead back to show/ and no longer read media/pic.png.
        answers.savePath = dir.filePath(QStringLiteral("copy/hall_copy"));
        window->saveProjectAs();
        QCOMPARE(window->projectFilePath, dir.filePath(QStringLiteral("copy/hall_copy.tvp")));

        const QString zip = dir.filePath(QStringLiteral("out/hall.zip"));
        QDir().mkpath(QFileInfo(zip).absolutePath());
        answers.packagePath = zip;
        portable ? window->exportPortableZip() : window->exportProjectZip();
        const QStringList warnings = answers.warnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.constFirst().contains(
                     QStringLiteral("Missing external resources:\nCanvas image object: %1").arg(native("media/pic.png"))),
                 qPrintable(warnings.constFirst()));
        const QString unpacked = dir.filePath(QStringLiteral("unpacked"));
        // Unpacked with Python and not through the window, so the project file is examined just as
        // the export wrote it, with no import in between that could alter a reference.
        QCOMPARE(runPython(QStringLiteral("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n"
                                          "print('ok')\n"),
                           {zip, unpacked}),
                 QStringList{QStringLiteral("ok")});
        // The portable package names its folder after the project, hall_copy, but calls the
        // project file sample.tvp. The Project ZIP keeps the project's own file name at the top
        // level.
        const QString packed = portable ? unpacked + QStringLiteral("/TarvolentGuide_hall_copy/sample.tvp")
                                        : unpacked + QStringLiteral("/hall_copy.tvp");
        QCOMPARE(storedCanvasImages(packed), QStringList{QStringLiteral("media/pic.png")});
    }

    // Each row gives an archive name, its entries, the expected text and whether the target folder
    // has been asked for by the time of the refusal. An empty entry list means that no archive is
    // written at all. An empty message means that the exact text is not fixed and the test checks
    // only parts of it.
    void importRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("folderAsked");
        QTest::newRow("missing file") << "gone.zip" << QStringList{} << "Project bundle file not found:\n%1" << false;
        // The content is a real ZIP archive and only the name differs, so this row shows that the
        // suffix decides. The refusal comes before the folder is asked for, as it does for a file
        // that does not exist.
        QTest::newRow("not a zip") << "bundle.7z" << QStringList{"hall.tvp=x"}
                                   << "Selected file is not a ZIP project bundle:\n%1" << false;
        QTest::newRow("no project file") << "notes.zip" << QStringList{"notes.txt=n", "img/a.png=p"}
                                         << "No project file was found in the selected project bundle:\n%1" << true;
        // The only .tvp entry points out of the unpack folder and must not count as a project. The
        // next row has a usable project next to such an entry, and there the whole archive is
        // refused, not just the one entry.
        QTest::newRow("project only outside") << "evil.zip" << QStringList{"../evil.tvp=x"}
                                              << "No project file was found in the selected project bundle:\n%1" << true;
        QTest::newRow("hostile entry") << "hostile.zip" << QStringList{"hall.tvp=x", "../../escaped.txt=gotcha"}
                                       << "" << true;
    }

    void importRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        QFETCH(QString, message);
        QFETCH(bool, folderAsked);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("in/") + name);
        QDir().mkpath(dir.filePath(QStringLiteral("in")));
        if (!entries.isEmpty())
            QVERIFY(writeZip(archive, entries));
        // The target lies three levels down so that an entry climbing out would be seen. From
        // imports/hostile, "../../escaped.txt" ends in a/b; from imports itself it ends in a. Both
        // folders are listed after the import and must hold nothing new.
        const QString imports = dir.filePath(QStringLiteral("a/b/imports"));
        QDir().mkpath(imports);
        Answers answers;
        auto window = makeWindow(answers);
        answers.importFolder = imports;

        QVERIFY(!window->importProjectBundle(archive));
        const QStringList warnings = answers.warnings();
        QCOMPARE(warnings.size(), 1);
        if (message.isEmpty()) {
            // The runner's own refusal reaches the box.
            QVERIFY(warnings.constFirst().startsWith(QStringLiteral("Import Project Bundle|")));
            QVERIFY2(warnings.constFirst().contains(QStringLiteral("escaped.txt")), qPrintable(warnings.constFirst()));
        } else {
            QCOMPARE(warnings.constFirst(), QStringLiteral("Import Project Bundle|") + message.arg(native(archive)));
        }
        // The archive's own folder is remembered only in the rows that got as far as the folder
        // question, which is why the remembered value at the end depends on the same flag as this
        // count.
        QCOMPARE(answers.importFolderDialogs, folderAsked ? 1 : 0);
        QCOMPARE(entriesOf(imports), QStringList{});
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("a/b"))), QStringList{"imports"});
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("a"))), QStringList{"b"});
        QCOMPARE(window->projectHasFile, false);
        QCOMPARE(QSettings().value(QStringLiteral("paths/sharePackageDirectory")).toString(),
                 folderAsked ? dir.filePath(QStringLiteral("in")) : QString());
    }

    void cancellingTheFolderDialogOnlyRemembersTheArchiveFolder()
    {
        QTemporaryDir dir;
        const QString zip = writeBundle(dir.filePath(QStringLiteral("Hall.ZIP")), dir.filePath(QStringLiteral("scratch")));
        QVERIFY(!zip.isEmpty());
        Answers answers;
        auto window = makeWindow(answers);
        // No import folder was set in the answers, so the chooser comes back empty, which stands
        // for a cancel. The import then ends quietly: it returns false and shows no warning or
        // question.
        QVERIFY(!window->importProjectBundle(zip));
        QCOMPARE(answers.importFolderDialogs, 1);
        QVERIFY(answers.asked.isEmpty());
        // The archive was chosen before the cancel, so its folder is kept for next time. The
        // import folder was never chosen, so the setting must be absent altogether and not merely
        // empty.
        QCOMPARE(QSettings().value(QStringLiteral("paths/sharePackageDirectory")).toString(), dir.path());
        QVERIFY(!QSettings().contains(QStringLiteral("paths/projectBundleImportDirectory")));
    }

    void importingTwiceUnpacksIntoFreshFolders()
    {
        QTemporaryDir dir;
        const QString zip = writeBundle(dir.filePath(QStringLiteral("hall.zip")), dir.filePath(QStringLiteral("scratch")));
        QVERIFY(!zip.isEmpty());
        const QString imports = dir.filePath(QStringLiteral("imports"));
        // Files of the same names already in the chosen folder are the user's, not the bundle's.
        const QString mine = makeFile(imports + QStringLiteral("/hall.tvp"), "mine");
        makeFile(imports + QStringLiteral("/source/logo.png"), "my logo");
        Answers answers;
        auto window = makeWindow(answers);
        answers.importFolder = imports;

        QVERIFY(window->importProjectBundle(zip));
        QCOMPARE(window->projectFilePath, imports + QStringLiteral("/hall/hall.tvp"));
        const QString firstProject = imports + QStringLiteral("/hall/hall.tvp");
        const QByteArray firstBytes = readAll(firstProject);
        // Stands for work done in the first import. The second import has to unpack into hall_2,
        // because using hall again would lose this file or mix it with the bundle's own.
        makeFile(imports + QStringLiteral("/hall/notes.txt"), "edited after the first import");

        QVERIFY(window->importProjectBundle(zip));
        QCOMPARE(window->projectFilePath, imports + QStringLiteral("/hall_2/hall.tvp"));
        // The newly loaded project must use the logo from its own folder. The same picture also
        // lies in hall/source, so a reference to the first copy would look right on screen and
        // only shows in the path.
        QCOMPARE(window->guideTabs().constFirst()->settings().logo_path,
                 imports + QStringLiteral("/hall_2/source/logo.png"));
        QCOMPARE(entriesOf(imports), (QStringList{"hall", "hall.tvp", "hall_2", "source"}));
        QCOMPARE(readAll(mine), QByteArray("mine"));
        QCOMPARE(readAll(imports + QStringLiteral("/source/logo.png")), QByteArray("my logo"));
        QCOMPARE(readAll(firstProject), firstBytes);
        QCOMPARE(readAll(imports + QStringLiteral("/hall/notes.txt")), QByteArray("edited after the first import"));
        QCOMPARE(answers.infos.constLast(),
                 QStringLiteral("Import Project Bundle|Project bundle imported:\n%1\n\nLoaded project:\n%2")
                     .arg(native(imports + QStringLiteral("/hall_2")), native(imports + QStringLiteral("/hall_2/hall.tvp"))));
    }

    // The same question is reached in two ways, through the menu and through a drop, and answered
    // with Cancel or Discard in each. The buttons are stored as int in the table and converted
    // back when the reply is set.
    void importOverAModifiedProjectAsksFirst_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("imported");
        QTest::newRow("menu cancel") << false << int(QMessageBox::Cancel) << false;
        QTest::newRow("menu discard") << false << int(QMessageBox::Discard) << true;
        QTest::newRow("drop cancel") << true << int(QMessageBox::Cancel) << false;
        QTest::newRow("drop discard") << true << int(QMessageBox::Discard) << true;
    }

    void importOverAModifiedProjectAsksFirst()
    {
        QFETCH(bool, drop);
        QFETCH(int, reply);
        QFETCH(bool, imported);
        QTemporaryDir dir;
        const QString zip = writeBundle(dir.filePath(QStringLiteral("hall.zip")), dir.filePath(QStringLiteral("scratch")));
        QVERIFY(!zip.isEmpty());
        const QString imports = dir.filePath(QStringLiteral("imports"));
        QDir().mkpath(imports);
        Answers answers;
        auto window = makeWindow(answers);
        answers.importFolder = imports;
        answers.openPath = zip;
        answers.replies = {QMessageBox::StandardButton(reply)};
        // Two guides make the window differ from the bundle, which holds one. The count then tells
        // which project is open: two after a cancel, one after a discard.
        window->addGuideTab(nullptr, false, true, true);
        window->addGuideTab(nullptr, false, true, true);
        QVERIFY(window->hasUnsavedChanges());

        if (drop)
            sendDrop(*window, {QUrl::fromLocalFile(zip)});
        else
            window->promptImportProjectBundle();

        // The menu command has already asked when it returns, but a drop is carried out later from
        // the event loop, so the check has to keep trying until the question appears.
        QTRY_COMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.asked.constFirst().title, QStringLiteral("Unsaved Changes"));
        QCOMPARE(answers.asked.constFirst().text, QStringLiteral("Save changes before opening another project?"));
        if (imported) {
            QTRY_COMPARE(window->projectFilePath, imports + QStringLiteral("/hall/hall.tvp"));
            QCOMPARE(window->guideTabCount(), 1);
        } else {
            // Nothing happening cannot be waited for, so the event loop runs for 50 milliseconds
            // to give an import that wrongly went on after the cancel the chance to show itself.
            QTest::qWait(50);
            QCOMPARE(entriesOf(imports), QStringList{});
            QCOMPARE(window->guideTabCount(), 2);
            QVERIFY(window->hasUnsavedChanges());
            QVERIFY(!window->projectHasFile);
        }
    }

    // The second column is the project expected to open, relative to the temporary folder; an
    // empty one means that the drop is refused. A trailing '/' asks for a folder, and a name
    // starting with "gone" is not created. A project file wins over a bundle in either order.
    void droppedBundles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("opened");
        QTest::newRow("zip alone") << QStringList{"hall.zip"} << "imports/hall/hall.tvp";
        QTest::newRow("zip in capitals") << QStringList{"HALL.ZIP"} << "imports/HALL/hall.tvp";
        QTest::newRow("zip then project") << QStringList{"hall.zip", "other.tvp"} << "other.tvp";
        QTest::newRow("project then zip") << QStringList{"other.tvp", "hall.zip"} << "other.tvp";
        QTest::newRow("folder named zip") << QStringList{"folder.zip/"} << "";
        QTest::newRow("missing zip") << QStringList{"gone.zip"} << "";
    }

    void droppedBundles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (const QString &name : files) {
            const QString path = dir.filePath(name);
            if (name.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(path);
            } else if (name.endsWith(QLatin1String(".tvp"))) {
                ProjectDocument document;
                // Three guides set this project apart from a bundle's single one, so the tab count
                // confirms that other.tvp was opened and not the ZIP dropped with it.
                document.guides = {GuideSettings(), GuideSettings(), GuideSettings()};
                QVERIFY(writeProjectFile(document, path, nullptr));
            } else if (!name.startsWith(QLatin1String("gone"))) {
                QVERIFY(!writeBundle(path, dir.filePath(QStringLiteral("scratch"))).isEmpty());
            }
            urls << QUrl::fromLocalFile(path);
        }
        QMimeData data;
        data.setUrls(urls);
        const bool taken = !opened.isEmpty();
        // A string list searched with a regular expression matches whole items, and the pattern
        // allows no '/', so "folder.zip/" is not found. "gone.zip" does match, which is why the
        // next line also asks whether the drop is taken at all.
        const qsizetype zipIndex = files.indexOf(QRegularExpression(QStringLiteral("^[^/]*\\.zip$"),
                                                                    QRegularExpression::CaseInsensitiveOption));
        const bool bundleFound = taken && zipIndex >= 0;
        // The helper finds the archive even when a project file lies beside it. That the project
        // file takes precedence is decided in the window's handling of the drop and not here.
        QCOMPARE(projectBundleFromMimeData(&data), bundleFound ? dir.filePath(files.at(zipIndex)) : QString());

        const QString imports = dir.filePath(QStringLiteral("imports"));
        QDir().mkpath(imports);
        Answers answers;
        auto window = makeWindow(answers);
        answers.importFolder = imports;
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event starts with the opposite of what is expected, ignored and set to move.
        // Acceptance and the copy action can then only have been set by the handler.
        enter.setDropAction(Qt::MoveAction);
        enter.ignore();
        // With false as the second argument the handler only judges the drag. No folder is asked
        // for, and the window still has no project when the real drop is sent below.
        QCOMPARE(window->handleProjectDrop(&enter, false), taken);
        QCOMPARE(enter.isAccepted(), taken);
        if (taken)
            QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(answers.importFolderDialogs, 0);

        sendDrop(*window, urls);
        // The drop is performed from the event loop, not inside the handler.
        QCOMPARE(window->projectHasFile, false);
        if (taken) {
            QTRY_COMPARE(window->projectFilePath, dir.filePath(opened));
            if (opened.endsWith(QLatin1String("other.tvp"))) {
                QCOMPARE(window->guideTabCount(), 3);
                QCOMPARE(answers.importFolderDialogs, 0);
                QCOMPARE(entriesOf(imports), QStringList{});
            }
        } else {
            QTest::qWait(50);
            QVERIFY(!window->projectHasFile);
            QCOMPARE(answers.importFolderDialogs, 0);
        }
    }

    // Follows the folder in which a ZIP is put together: it needs a name that does not collide
    // with the user's folders, it still exists while the last message is shown, and it is gone
    // afterwards.
    void exportProjectZipNamesAndCleansUp()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        window->addGuideTab(nullptr, false, true, true);
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);

        // An untitled project: TarvolentGuideSettings; folders of that name the user made stay.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList userFolders;
        // The package folder's name includes the time to the second, and the export runs a little
        // later than this line. Taking the names for five consecutive seconds makes sure that the
        // wanted one is occupied as long as the export starts within that time, so a counter has
        // to be added.
        for (int s = 0; s < 5; ++s) {
            const QString name = QStringLiteral("TarvolentGuideSettings_export_%1")
                                     .arg(now.addSecs(s).toString(QStringLiteral("yyyyMMdd_HHmmss")));
            makeFile(out + QLatin1Char('/') + name + QStringLiteral("/keep.txt"), "user");
            userFolders << name;
        }
        QStringList seenDuringExport;
        answers.onInfo = [&] { seenDuringExport = entriesOf(out); };
        // The suffix .tar is not a ZIP suffix, so .zip is added and replaces nothing: the result
        // is bundle.tar.zip.
        answers.packagePath = out + QStringLiteral("/bundle.tar");
        window->exportProjectZip();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(answers.packageDialogs.value(0).section(QLatin1Char('|'), 3), QStringLiteral("TarvolentGuideSettings.zip"));
        const QString zip = out + QStringLiteral("/bundle.tar.zip");
        QCOMPARE(zipFiles(zip), QStringList{"TarvolentGuideSettings.tvp"});
        QCOMPARE(answers.infos.value(0), QStringLiteral("Export Project Bundle|Project ZIP exported:\n%1\n\nIncluded:\n"
                                                        "TarvolentGuideSettings.tvp\nsource")
                                             .arg(native(zip)));
        // While the last message was open the package folder still existed, with a counter.
        QStringList made = seenDuringExport;
        // Takes away the archive and the five user folders from the listing made during the
        // message. Exactly one name must remain, the package folder, and its ending _1 shows that
        // the plain name was already in use.
        made.removeAll(QStringLiteral("bundle.tar.zip"));
        for (const QString &name : userFolders)
            made.removeAll(name);
        QCOMPARE(made.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^TarvolentGuideSettings_export_[0-9]{8}_[0-9]{6}_1$"))
                     .match(made.constFirst())
                     .hasMatch(),
                 qPrintable(made.constFirst()));
        QStringList expected = QStringList{"bundle.tar.zip"} + userFolders;
        expected.sort();
        QCOMPARE(entriesOf(out), expected);
        // The tidying up must remove the one folder with the counter and not the folders whose
        // names differ from it only by that ending, so the content of each is read back.
        for (const QString &name : userFolders)
            QCOMPARE(readAll(out + QLatin1Char('/') + name + QStringLiteral("/keep.txt")), QByteArray("user"));
    }

    // Only the suffix zip is kept, in whatever mix of capitals. Any other ending counts as part of
    // the name, so hall.v2 becomes hall.v2.zip and does not lose its last part.
    void exportProjectZipSuffixRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "hall" << "hall.zip";
        QTest::newRow("capital suffix") << "hall.ZIP" << "hall.ZIP";
        QTest::newRow("mixed suffix") << "hall.Zip" << "hall.Zip";
        QTest::newRow("other suffix") << "hall.v2" << "hall.v2.zip";
    }

    void exportProjectZipSuffixRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        window->addGuideTab(nullptr, false, true, true);
        answers.packagePath = dir.filePath(chosen);
        window->exportProjectZip();
        // The archive goes directly into the temporary folder, so this one comparison checks its
        // name and also that nothing else was left beside it.
        QCOMPARE(entriesOf(dir.path()), QStringList{written});
    }

    void exportProjectZipReplaceQuestion_data()
    {
        QTest::addColumn<int>("reply");
        QTest::newRow("no keeps the old file") << int(QMessageBox::No);
        QTest::newRow("yes replaces it") << int(QMessageBox::Yes);
    }

    void exportProjectZipReplaceQuestion()
    {
        QFETCH(int, reply);
        QTemporaryDir dir;
        // The old content is plain text and no archive. After No the bytes must be unchanged;
        // after Yes the file must open as a ZIP, which the old bytes could not do.
        const QString zip = makeFile(dir.filePath(QStringLiteral("hall.zip")), "old archive bytes");
        Answers answers;
        auto window = makeWindow(answers);
        window->addGuideTab(nullptr, false, true, true);
        answers.packagePath = zip;
        answers.replies = {QMessageBox::StandardButton(reply)};
        window->exportProjectZip();
        QCOMPARE(answers.questions(), QStringList{QStringLiteral("Export Project Bundle|%1 already exists.\n"
                                                                 "Do you want to replace it?")
                                                      .arg(native(zip))});
        // No is the default, so that pressing Enter without reading does not destroy the existing
        // archive.
        QCOMPARE(answers.asked.constFirst().defaultButton, QMessageBox::No);
        if (reply == QMessageBox::No) {
            QCOMPARE(readAll(zip), QByteArray("old archive bytes"));
            QVERIFY(answers.infos.isEmpty());
        } else {
            QCOMPARE(zipFiles(zip), QStringList{"TarvolentGuideSettings.tvp"});
        }
        QCOMPARE(entriesOf(dir.path()), QStringList{"hall.zip"});
    }

    void exportProjectZipFailureLeavesNoPackageFolder()
    {
        QTemporaryDir dir;
        // A folder where the ZIP should go: the compression cannot replace it.
        makeFile(dir.filePath(QStringLiteral("hall.zip/inside.txt")), "keep");
        Answers answers;
        auto window = makeWindow(answers);
        window->addGuideTab(nullptr, false, true, true);
        answers.packagePath = dir.filePath(QStringLiteral("hall.zip"));
        answers.replies = {QMessageBox::Yes};
        window->exportProjectZip();
        QCOMPARE(answers.warnings().size(), 1);
        QVERIFY(answers.warnings().constFirst().startsWith(QStringLiteral("Export Project Bundle|")));
        // The failed export must remove its package folder as a successful one does, and must
        // leave the folder that stood in the way with its content.
        QCOMPARE(entriesOf(dir.path()), QStringList{"hall.zip"});
        QCOMPARE(readAll(dir.filePath(QStringLiteral("hall.zip/inside.txt"))), QByteArray("keep"));
    }

    void exportsListMissingFiles()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString gone = dir.filePath(QStringLiteral("gone/logo.png"));
        const GuideSettings guide = layeredGuide(QStringLiteral("Hall"), gone, {});
        window->addGuideTab(&guide, false, true, true);
        answers.packagePath = dir.filePath(QStringLiteral("hall.zip"));
        window->exportProjectZip();
        // The archive is still written and the report arrives as a warning with the missing logo
        // at its end. The status bar gives the file name without its folder.
        QCOMPARE(answers.warnings(), QStringList{QStringLiteral("Export Project Bundle|Project ZIP exported:\n%1\n\n"
                                                                "Included:\nTarvolentGuideSettings.tvp\nsource\n\n"
                                                                "Missing external resources:\nGuide logo: %2")
                                                     .arg(native(dir.filePath(QStringLiteral("hall.zip"))), native(gone))});
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Project ZIP exported: hall.zip"));
    }

    // A 3D view's OBJ, texture and projection files travel into source/ with the guides'
    // files; the second texture layer's file is not a project resource and stays.
    void threeDViewFilesTravelWithTheProject()
    {
        QTemporaryDir dir;
        const QString originals = dir.filePath(QStringLiteral("originals"));
        Answers answers;
        auto window = makeWindow(answers);
        addFixtureGuides(*window, originals);
        Guide3DViewSettings view;
        view.valid = true;
        view.title = QStringLiteral("Room");
        Guide3DObjectSettings statue;
        statue.guide_index = ObjMeshKindCode;
        statue.obj_path = makeFile(originals + QStringLiteral("/mesh/statue.obj"), "v 0 0 0\n");
        // This writes the same path that already serves as Hall's layer, in the same colour. The
        // texture and the layer are therefore one file, so that a single copy in source/ has to
        // satisfy both references.
        statue.texture_file_path = writeImage(originals + QStringLiteral("/a/img.png"), Qt::green);
        statue.texture_layer_2.file_path = writeImage(originals + QStringLiteral("/layer2.png"), Qt::yellow);
        Guide3DObjectSettings projector;
        projector.guide_index = ProjectorKindCode;
        projector.projector_image_guide_index = StoredProjectionMovieSource;
        projector.projector_image_file_path = makeFile(originals + QStringLiteral("/clips/show.mp4"));
        view.objects = {statue, projector};
        window->show3DView(&view);
        // The panel shows the file of the current object, so the object is selected and the panel
        // refreshed before the path field is read. The same field is read again after the save,
        // where it has to show the new place.
        window->active3DView.sceneWidget->setCurrentObjectIndex(0);
        window->updateSelectedObjectPanel();
        QLineEdit *objPath = window->active3DView.selected.objPathEdit;
        QVERIFY(objPath);
        QCOMPARE(objPath->text(), QDir::toNativeSeparators(statue.obj_path));

        const QString show = dir.filePath(QStringLiteral("show"));
        QDir().mkpath(show);
        answers.savePath = show + QStringLiteral("/hall");
        window->saveProjectAsWithResources();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        const QString source = show + QStringLiteral("/source/");
        QCOMPARE(entriesOf(show + QStringLiteral("/source")),
                 (QStringList{"img.png", "img_2.png", "logo.png", "show.mp4", "statue.obj"}));
        // The selected object's panel shows where its file went.
        QCOMPARE(objPath->text(), QDir::toNativeSeparators(source + QStringLiteral("statue.obj")));
        // The texture is the first guide's layer image, so both refer to one copy.
        const Guide3DViewSettings open = window->collect3DViewSettings().constFirst();
        QCOMPARE(open.objects.at(0).obj_path, source + QStringLiteral("statue.obj"));
        QCOMPARE(open.objects.at(0).texture_file_path, source + QStringLiteral("img.png"));
        QCOMPARE(open.objects.at(1).projector_image_file_path, source + QStringLiteral("show.mp4"));
        QCOMPARE(open.objects.at(0).texture_layer_2.file_path, originals + QStringLiteral("/layer2.png"));
        // Five files: the logo, the two layer images, the mesh and the clip, with the texture
        // sharing img.png. Seven references: four from the guides and three from the view, namely
        // mesh, texture and projection. The second texture layer counts in neither number.
        QVERIFY(answers.infos.value(0).endsWith(QStringLiteral("Copied files: 5\nUpdated references: 7")));

        ProjectDocument saved;
        QVERIFY(readProjectFile(show + QStringLiteral("/hall.tvp"), &saved, nullptr));
        // The view is stored as JSON inside the document, so it has to be converted back before
        // its references can be compared. The collected files are relative to the project, while
        // the second layer keeps its full path to the original.
        const Guide3DViewSettings stored = guide3DViewSettingsFromJson(saved.views.constFirst().json);
        QCOMPARE(stored.objects.at(0).obj_path, QStringLiteral("source/statue.obj"));
        QCOMPARE(stored.objects.at(0).texture_file_path, QStringLiteral("source/img.png"));
        QCOMPARE(stored.objects.at(1).projector_image_file_path, QStringLiteral("source/show.mp4"));
        QCOMPARE(stored.objects.at(0).texture_layer_2.file_path, originals + QStringLiteral("/layer2.png"));

        // The bundle carries the same files, the layer-2 file not among them.
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        answers.packagePath = out + QStringLiteral("/hall");
        window->exportProjectZip();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(zipFiles(out + QStringLiteral("/hall.zip")),
                 (QStringList{"hall.tvp", "source/img.png", "source/img_2.png", "source/logo.png", "source/show.mp4",
                              "source/statue.obj"}));
    }

    // Canvas images and a pasted clipboard image go into source/ with Save As with
    // Resources; the project found again after its folder moved; a bundle and a portable
    // package carry the images.
    // A live view's files are copied and the scene is pointed at the copies; the records
    // of a project still being opened are collected too.
    void liveViewFilesTravelWithTheProject()
    {
        using W = D3D11SceneWidget;
        QTemporaryDir dir;
        const QString originals = dir.filePath(QStringLiteral("originals"));
        Answers answers;
        auto window = makeWindow(answers);
        threedview_test::LiveView live = threedview_test::addLiveView(*window);
        SceneProbe &scene = *live.scene;
        const QString mesh = makeFile(originals + QStringLiteral("/mesh/statue.obj"), "v 0 0 0\n");
        QVERIFY(scene.addMissingObjObject(mesh, QStringLiteral("Statue"), W::ObjMeshSourceCode));
        const QString layer2 = writeImage(originals + QStringLiteral("/layer2.png"), Qt::yellow);
        // Index 1 is the second texture layer, which appears as texture_layer_2 when the view is
        // captured. It must be active and have a file here; otherwise its absence from source/
        // would prove nothing.
        scene.object(0).textureLayers[1].active = true;
        scene.object(0).textureLayers[1].filePath = layer2;
        scene.addImagePlane(threedview_test::solidPicture(8, 4, Qt::green), QStringLiteral("Wall"), 2000, 1000,
                            W::PlaneSourceCode, 0.0f, true, QString(), 0, 0);
        // This refers to an element inside the scene's list and is filled in completely before the
        // projector is added, because a list that grows may move its elements. Do not use it after
        // the next object has been appended.
        W::GuideObject &wall = scene.objectList().back();
        wall.textureAssigned = true;
        wall.textureSource = -1;
        wall.textureFilePath = writeImage(originals + QStringLiteral("/a/img.png"), Qt::green);
        scene.addProjector(QStringLiteral("P"), 520, 260, W::ProjectorSourceCode);
        W::GuideObject &projector = scene.objectList().back();
        // The scene and the saved settings use different numbers for the same source: the -5 set
        // here is expected as -18 in the captured view below.
        projector.projectorSource = -5;
        projector.projectorFilePath = makeFile(originals + QStringLiteral("/clips/show.mp4"));

        Guide3DViewSettings pending;
        pending.valid = true;
        Guide3DObjectSettings poster;
        poster.guide_index = ImagePlaneKindCode;
        poster.obj_path = writeImage(originals + QStringLiteral("/b/poster.png"), Qt::red);
        pending.objects = {poster};
        // Puts a view record into the window for which there is no scene. Its poster has to be
        // collected from the record itself, while the other three files are found through the live
        // scene.
        window->pendingThreeDViewSettingsList = {pending};

        const QString show = dir.filePath(QStringLiteral("show"));
        QDir().mkpath(show);
        answers.savePath = show + QStringLiteral("/hall");
        window->saveProjectAsWithResources();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(entriesOf(show + QStringLiteral("/source")),
                 (QStringList{"img.png", "poster.png", "show.mp4", "statue.obj"}));
        // Four files and four references: mesh, wall picture, clip and the poster of the waiting
        // record. The second texture layer is left out again.
        QVERIFY(answers.infos.value(0).endsWith(QStringLiteral("Copied files: 4\nUpdated references: 4")));

        const QString source = show + QStringLiteral("/source/");
        const Guide3DViewSettings open = window->capture3DViewSettings(&scene);
        QCOMPARE(open.objects.size(), 3);
        QCOMPARE(open.objects.at(0).obj_path, source + QStringLiteral("statue.obj"));
        QCOMPARE(open.objects.at(0).texture_layer_2.file_path, layer2);
        QCOMPARE(open.objects.at(1).texture_file_path, source + QStringLiteral("img.png"));
        QCOMPARE(open.objects.at(2).projector_image_guide_index, -18);
        QCOMPARE(open.objects.at(2).projector_image_file_path, source + QStringLiteral("show.mp4"));
        QCOMPARE(window->pendingThreeDViewSettingsList.constFirst().objects.constFirst().obj_path,
                 source + QStringLiteral("poster.png"));
        // The window keeps the waiting record both in a list and as a single value with a flag.
        // After the save both must name the copy, or the view would open with the old path
        // depending on which one is used.
        QVERIFY(window->hasPendingThreeDViewSettings);
        QCOMPARE(window->pendingThreeDViewSettings.objects.constFirst().obj_path, source + QStringLiteral("poster.png"));

        // The file holds the live view, its references relative to the project.
        ProjectDocument saved;
        QVERIFY(readProjectFile(show + QStringLiteral("/hall.tvp"), &saved, nullptr));
        // Only the live view is written to the project file. The waiting record had its reference
        // updated in the window but does not become a second view in the file, and its poster is
        // missing from the bundle below as well.
        QCOMPARE(saved.views.size(), 1);
        const Guide3DViewSettings stored = guide3DViewSettingsFromJson(saved.views.constFirst().json);
        QCOMPARE(stored.objects.at(0).obj_path, QStringLiteral("source/statue.obj"));
        QCOMPARE(stored.objects.at(1).texture_file_path, QStringLiteral("source/img.png"));
        QCOMPARE(stored.objects.at(2).projector_image_file_path, QStringLiteral("source/show.mp4"));

        // A bundle takes the live view's files from the scene; the open view is left alone.
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        answers.packagePath = out + QStringLiteral("/hall");
        window->exportProjectZip();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(zipFiles(out + QStringLiteral("/hall.zip")),
                 (QStringList{"hall.tvp", "source/img.png", "source/show.mp4", "source/statue.obj"}));
        // Making a bundle works on copies in a temporary folder. If the scene were pointed there,
        // its files would vanish with that folder, so the mesh must still be the one in the saved
        // project's source folder.
        QCOMPARE(window->capture3DViewSettings(&scene).objects.at(0).obj_path, source + QStringLiteral("statue.obj"));
    }

    void canvasImagesTravelWithTheProject()
    {
        QTemporaryDir dir;
        const QString originals = dir.filePath(QStringLiteral("originals"));
        Answers answers;
        auto window = makeWindow(answers);
        addFixtureGuides(*window, originals);
        CanvasTabSettings board;
        board.title = QStringLiteral("Board");
        CanvasObjectSettings plan;
        plan.name = QStringLiteral("Plan");
        plan.imageFilePath = writeImage(originals + QStringLiteral("/plans/plan.png"), Qt::cyan);
        CanvasObjectSettings pasted;
        pasted.name = QStringLiteral("Pasted");
        // The picture lies in a folder of its own, away from the other originals, as a pasted
        // image does that never had a file of the user's. That folder is deleted later along with
        // the originals.
        pasted.imageFilePath = writeImage(dir.filePath(QStringLiteral("data/clipboard_canvas_1.png")), Qt::magenta);
        CanvasObjectSettings shared; // the first guide's layer image, copied once
        shared.name = QStringLiteral("Shared");
        shared.imageFilePath = originals + QStringLiteral("/a/img.png");
        board.objects = {plan, pasted, shared};
        window->addCanvasTab(&board);

        const QString show = dir.filePath(QStringLiteral("show"));
        QDir().mkpath(show);
        answers.savePath = show + QStringLiteral("/hall");
        window->saveProjectAsWithResources();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(entriesOf(show + QStringLiteral("/source")),
                 (QStringList{"clipboard_canvas_1.png", "img.png", "img_2.png", "logo.png", "plan.png"}));
        const QString source = show + QStringLiteral("/source/");
        const CanvasTabSettings open = window->collectCanvasSettings().constFirst();
        QCOMPARE(open.objects.at(0).imageFilePath, source + QStringLiteral("plan.png"));
        QCOMPARE(open.objects.at(1).imageFilePath, source + QStringLiteral("clipboard_canvas_1.png"));
        QCOMPARE(open.objects.at(2).imageFilePath, source + QStringLiteral("img.png"));
        // Five files: the logo, two layer images, the plan and the pasted picture. Seven
        // references: four from the guides and three from the canvas, where the shared object uses
        // the copy already made for Hall's layer.
        QVERIFY(answers.infos.value(0).endsWith(QStringLiteral("Copied files: 5\nUpdated references: 7")));
        ProjectDocument saved;
        QVERIFY(readProjectFile(show + QStringLiteral("/hall.tvp"), &saved, nullptr));
        QStringList stored;
        for (const CanvasObjectSettings &object : saved.canvasTabs.constFirst().objects)
            stored << object.imageFilePath;
        QCOMPARE(stored, (QStringList{"source/plan.png", "source/clipboard_canvas_1.png", "source/img.png"}));

        // The bundle, while the project is still in place.
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        answers.packagePath = out + QStringLiteral("/hall");
        window->exportProjectZip();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(zipFiles(out + QStringLiteral("/hall.zip")),
                 (QStringList{"hall.tvp", "source/clipboard_canvas_1.png", "source/img.png", "source/img_2.png",
                              "source/logo.png", "source/plan.png"}));
        window->packageApplicationFolder = [app = makeFile(dir.filePath(QStringLiteral("app/tarvolentguide")))] {
            return QFileInfo(app).absolutePath();
        };
        answers.packagePath = out + QStringLiteral("/port.zip");
        window->exportPortableZip();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        const QStringList portable = zipFiles(out + QStringLiteral("/port.zip"));
        for (const char *name : {"source/plan.png", "source/clipboard_canvas_1.png", "sample.tvp"})
            QVERIFY2(portable.contains(QStringLiteral("TarvolentGuide_hall/") + QLatin1String(name)),
                     qPrintable(portable.join(QLatin1Char(' '))));

        // Moved elsewhere with the originals gone, the project finds every image.
        QVERIFY(QDir(originals).removeRecursively());
        QVERIFY(QDir(dir.filePath(QStringLiteral("data"))).removeRecursively());
        const QString moved = dir.filePath(QStringLiteral("moved"));
        // Renaming the whole folder changes the absolute path of the project and of its pictures
        // but not their position relative to each other. The project can open with its images only
        // if the stored references are relative.
        QVERIFY(QDir().rename(show, moved));
        Answers other;
        auto fresh = makeWindow(other);
        QVERIFY(fresh->loadProject(moved + QStringLiteral("/hall.tvp"), true));
        const CanvasTabSettings found = fresh->collectCanvasSettings().constFirst();
        QCOMPARE(found.objects.size(), 3);
        for (const CanvasObjectSettings &object : found.objects)
            QVERIFY2(object.imageFilePath.startsWith(moved + QStringLiteral("/source/")), qPrintable(object.imageFilePath));
        QCOMPARE(QImage(found.objects.at(0).imageFilePath).pixelColor(0, 0), QColor(Qt::cyan));

        // The bundle unpacked through the import opens with its images.
        const QString imports = dir.filePath(QStringLiteral("imports"));
        QDir().mkpath(imports);
        other.importFolder = imports;
        // This window already has the moved project open, with the same picture names in its
        // source folder. Checking the start of each path shows that the images come from the
        // unpacked bundle and not from the project that was open before.
        QVERIFY(fresh->importProjectBundle(out + QStringLiteral("/hall.zip")));
        const CanvasTabSettings imported = fresh->collectCanvasSettings().constFirst();
        for (const CanvasObjectSettings &object : imported.objects)
            QVERIFY2(object.imageFilePath.startsWith(imports + QStringLiteral("/hall/source/")),
                     qPrintable(object.imageFilePath));
        QCOMPARE(QImage(imported.objects.at(1).imageFilePath).pixelColor(0, 0), QColor(Qt::magenta));
    }

    // The template's pictures are the program's own: saved as they are, found again on opening,
    // and copied into source/ by Save As with Resources like any other file.
    void templatePicturesSurviveSavingAndOpening()
    {
        const QImage picture = QImage(kTemplatePicture).convertToFormat(QImage::Format_ARGB32);
        // Two null images compare as equal, so with a missing resource the comparisons below could
        // pass without a picture. This stops the test at once.
        QVERIFY(!picture.isNull());
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        window->addTemplateTabs();
        QCOMPARE(templatePictures(*window), (QList<QImage>{picture, picture}));

        const QString first = dir.filePath(QStringLiteral("first"));
        QDir().mkpath(first);
        answers.savePath = first + QStringLiteral("/doc");
        window->saveProjectAs();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        // A plain Save As keeps the ":/" path as it stands. It must not be made relative to the
        // project folder, since it does not name a file on disk.
        QCOMPARE(storedCanvasImages(first + QStringLiteral("/doc.tvp")),
                 (QStringList{kTemplatePicture, kTemplatePicture}));

        Answers reopened;
        auto second = makeWindow(reopened);
        QVERIFY(second->loadProject(first + QStringLiteral("/doc.tvp"), true));
        QCOMPARE(templatePictures(*second), (QList<QImage>{picture, picture}));

        const QString show = dir.filePath(QStringLiteral("show"));
        QDir().mkpath(show);
        reopened.savePath = show + QStringLiteral("/doc");
        second->saveProjectAsWithResources();
        QVERIFY2(reopened.warnings().isEmpty(), qPrintable(reopened.warnings().join(QLatin1Char('\n'))));
        // Two canvas objects use the picture, but there is one source and so one copy. The report
        // counts accordingly: one file, two references.
        QCOMPARE(entriesOf(show + QStringLiteral("/source")), QStringList{QStringLiteral("template-picture.png")});
        const QString copy = show + QStringLiteral("/source/template-picture.png");
        QCOMPARE(QImage(copy).convertToFormat(QImage::Format_ARGB32), picture);
        // Resources are read-only, and a plain file copy takes over the permissions of its source.
        // The user could then not overwrite the picture in the project's folder, so the copy must
        // be writable by its owner.
        QVERIFY(QFileInfo(copy).permissions().testFlag(QFile::WriteOwner));
        QVERIFY2(reopened.infos.value(0).endsWith(QStringLiteral("Copied files: 1\nUpdated references: 2")),
                 qPrintable(reopened.infos.value(0)));
        QCOMPARE(storedCanvasImages(show + QStringLiteral("/doc.tvp")),
                 (QStringList{QStringLiteral("source/template-picture.png"), QStringLiteral("source/template-picture.png")}));

        Answers third;
        auto last = makeWindow(third);
        QVERIFY(last->loadProject(show + QStringLiteral("/doc.tvp"), true));
        QCOMPARE(templatePictures(*last), (QList<QImage>{picture, picture}));
        // After opening, an object either has no picture or uses the copy in source/. The picture
        // comparison above could not tell this, because the built-in picture has the same pixels.
        for (const CanvasTabSettings &canvas : last->collectCanvasSettings()) {
            for (const CanvasObjectSettings &object : canvas.objects)
                QVERIFY(object.imageFilePath.isEmpty() || object.imageFilePath == copy);
        }
    }

    void keptTabsCountWhereTheCommandsSaySo()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);

        window->saveProjectAsWithResources();
        window->exportProjectZip();
        window->exportPortableZip();
        // In an empty window each command stops with its own title and wording. No export dialog
        // may have appeared, because there is nothing a chosen path could be used for.
        QCOMPARE(answers.warnings(), (QStringList{"Save Project As (with Resources)|No project data to save.",
                                                  "Export Project ZIP|No project data to export.",
                                                  "Export Portable ZIP|No project data to package."}));
        QVERIFY(answers.packageDialogs.isEmpty());

        // Lidar tabs alone are no data to save with resources, but a bundle carries them.
        answers.asked.clear();
        window->addLidarTab(nullptr);
        // A valid path is prepared although the save is expected to be refused. The refusal then
        // comes from the missing data and not from a cancelled chooser, and the same path serves
        // the successful save further down.
        answers.savePath = dir.filePath(QStringLiteral("scan.tvp"));
        window->saveProjectAsWithResources();
        QCOMPARE(answers.warnings(), QStringList{"Save Project As (with Resources)|No project data to save."});
        answers.packagePath = dir.filePath(QStringLiteral("scan.zip"));
        window->exportProjectZip();
        QCOMPARE(zipFiles(dir.filePath(QStringLiteral("scan.zip"))), QStringList{"TarvolentGuideSettings.tvp"});

        // A canvas is project data for all three.
        answers.asked.clear();
        CanvasTabSettings plan;
        plan.title = QStringLiteral("Plan");
        window->addCanvasTab(&plan);
        window->saveProjectAsWithResources();
        QVERIFY2(answers.warnings().isEmpty(), qPrintable(answers.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(window->projectFilePath, dir.filePath(QStringLiteral("scan.tvp")));
        ProjectDocument saved;
        QVERIFY(readProjectFile(dir.filePath(QStringLiteral("scan.tvp")), &saved, nullptr));
        QCOMPARE(saved.canvasTabs.size(), 1);
        QCOMPARE(saved.canvasTabs.constFirst().title, QStringLiteral("Plan"));
        // The source folder is made even when there is nothing to copy into it. The portable
        // package behaves differently and leaves the folder out when there are no external files.
        QVERIFY(QDir(dir.filePath(QStringLiteral("source"))).exists());
    }

    void portablePackageFolderQuestion_data()
    {
        QTest::addColumn<int>("reply");
        QTest::newRow("no keeps the folder") << int(QMessageBox::No);
        QTest::newRow("yes replaces it") << int(QMessageBox::Yes);
    }

    void portablePackageFolderQuestion()
    {
        QFETCH(int, reply);
        QTemporaryDir dir;
        const QString app = dir.filePath(QStringLiteral("app"));
        makeFile(app + QStringLiteral("/tarvolentguide"), "exe");
        Answers answers;
        auto window = makeWindow(answers);
        window->packageApplicationFolder = [app] { return app; };
        window->addGuideTab(nullptr, false, true, true);
        const QString out = dir.filePath(QStringLiteral("out"));
        // A project without a file goes by the name Project, so the package folder will be
        // TarvolentGuide_Project beside the archive. Creating it beforehand brings up the
        // question, which here concerns the folder and not the ZIP.
        const QString existing = out + QStringLiteral("/TarvolentGuide_Project");
        makeFile(existing + QStringLiteral("/old.txt"), "old");
        answers.packagePath = out + QStringLiteral("/pack");
        answers.replies = {QMessageBox::StandardButton(reply)};
        window->exportPortableZip();
        // The first 23 characters are exactly "TarvolentGuide_Project_"; the date and time that
        // follow change from run to run and are left out of the comparison.
        QCOMPARE(answers.packageDialogs.value(0).section(QLatin1Char('|'), 3).left(23),
                 QStringLiteral("TarvolentGuide_Project_"));
        QCOMPARE(answers.questions(), QStringList{QStringLiteral("Export Portable ZIP|%1 already exists.\n"
                                                                 "Do you want to replace it?")
                                                      .arg(native(existing))});
        if (reply == QMessageBox::No) {
            QCOMPARE(entriesOf(out), QStringList{"TarvolentGuide_Project"});
            QCOMPARE(readAll(existing + QStringLiteral("/old.txt")), QByteArray("old"));
        } else {
            // After Yes the old folder is replaced by the package and then removed like any
            // package folder, so only the archive is left. The old file must not have slipped into
            // the archive either, which the exact list of entries confirms.
            QCOMPARE(entriesOf(out), QStringList{"pack.zip"});
            // No external files: no source folder in the package.
            QCOMPARE(zipFiles(out + QStringLiteral("/pack.zip")),
                     (QStringList{"TarvolentGuide_Project/sample.tvp", "TarvolentGuide_Project/tarvolentguide"}));
            QCOMPARE(answers.infos, QStringList{QStringLiteral("Export Portable ZIP|Portable ZIP exported:\n%1\n\n%2")
                                                    .arg(native(out + QStringLiteral("/pack.zip")), kPortableRequirement)});
        }
    }

    void portableZipWithoutApplicationFolderFails()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        // Points to a folder that is never created. The temporary folder is captured by reference,
        // which is valid because it is declared before the window and so outlives it.
        window->packageApplicationFolder = [&dir] { return dir.filePath(QStringLiteral("no-app")); };
        window->addGuideTab(nullptr, false, true, true);
        answers.packagePath = dir.filePath(QStringLiteral("out/pack.zip"));
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        window->exportPortableZip();
        QCOMPARE(answers.warnings(), QStringList{"Export Portable ZIP|Application folder was not found."});
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/pack.zip"))));
    }
};

// Provides main() with a full QApplication, which widgets need, and runs the private slots as
// tests. Because the class with Q_OBJECT is defined in this source file and not in a header, the
// generated moc code has to be included after it.
QTEST_MAIN(TestPackages)
#include "tst_packages.moc"
