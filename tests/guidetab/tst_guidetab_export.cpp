// Clipboard copies, PNG and OBJ exports, full-size images, the shared texture and
// thumbnails of a guide tab, checked through the files, the clipboard and the pixels.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingHelpers.h"
#include "guide/GuideExport.h"
#include "guide/GuideRenderer.h"
#include "guidetab/GuideRenderKey.h"
#include "platform/gpu/GpuDevice.h"
#include "tests/dialog_answers.h"
#include "tests/export_folders_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The real size and the pixel size share these numbers, so one pixel stands for one millimetre.
// With 8 columns and 5 rows a cell is 320 / 8 = 40 by 200 / 5 = 40 pixels, a whole number in both
// directions.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Cells and lines only: text is rasterised differently by the GPU and the CPU renderer.
GuideSettings guideFixture()
{
    GuideSettings s;
    s.real_width = kWidth;
    s.real_height = kHeight;
    s.pixel_width = kWidth;
    s.pixel_height = kHeight;
    // These counts are repeated elsewhere: the colour loop below divides by 8 to find a cell's
    // row, and the OBJ test expects 2 * 8 * 5 faces. Change them together.
    s.col = 8;
    s.row = 5;
    s.auto_col = false;
    s.display_number = false;
    s.display_explain = false;
    s.display_real = false;
    s.display_resolution = false;
    s.display_final_resolution_info = false;
    s.display_square_status = false;
    s.display_logo = false;
    s.guide_image_show_width_dimension = false;
    s.guide_image_show_height_dimension = false;
    // Red follows the column and green the row, so no two cells share a colour and a swapped or
    // mirrored cell shows up in a comparison. Cell 0 is (30, 40, 90); cell 39 has column 7 and row
    // 4 and becomes (170, 140, 90), still inside the 0 to 255 range.
    for (int i = 0; i < s.cellCount(); ++i)
        s.colors.append(QColor(30 + 20 * (i % 8), 40 + 25 * (i / 8), 90));
    return s;
}

// Takes the largest difference among the first three bytes of two pixels and ignores the fourth,
// alpha. For (10, 20, 30) and (12, 50, 29) the result is 30.
int channelDistance(const uchar *p, const uchar *q)
{
    return std::max({std::abs(int(p[0]) - int(q[0])), std::abs(int(p[1]) - int(q[1])), std::abs(int(p[2]) - int(q[2]))});
}

// Compares one pixel of the first image with the 3 x 3 block around the same place in the second
// and keeps the best match. The block is clipped at the borders, so a corner pixel sees only four
// candidates. Both images must have four bytes per pixel, and the position must lie inside the
// first one.
int nearestDistance(const QImage &from, const QImage &to, int x, int y)
{
    const uchar *p = from.constScanLine(y) + x * 4;
    int best = 255;
    for (int ty = std::max(y - 1, 0); ty <= std::min(y + 1, to.height() - 1); ++ty)
        for (int tx = std::max(x - 1, 0); tx <= std::min(x + 1, to.width() - 1); ++tx)
            best = std::min(best, channelDistance(p, to.constScanLine(ty) + tx * 4));
    return best;
}

// Empty when the two renders agree: a one-pixel line may sit on either side of its
// coordinate, so each pixel is matched against the other image's pixel and its neighbours.
QString renderDifference(const QImage &actual, const QImage &expected)
{
    // The sizes must match before the loop, because it uses the same coordinates for both images.
    if (actual.size() != expected.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    // This format stores red, green, blue and alpha as bytes in that order on every platform,
    // which the pointer arithmetic in the two distance helpers relies on.
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Both directions are needed. If a thin line is missing from one image, each blank
            // pixel there still finds a blank neighbour in the other, and only the search that
            // starts from the line's own pixels notices the loss.
            const int d = std::max(nearestDistance(a, e, x, y), nearestDistance(e, a, x, y));
            sum += d;
            if (d > 24)
                ++differing;
        }
    const double pixels = double(a.width()) * a.height();
    // The mean catches a faint shift over the whole picture, the share catches a small area that
    // is plainly wrong. At 320 x 200 there are 64000 pixels, so at most 3200 may differ by more
    // than 24. Two empty images do not pass: 0 / 0 is not a number, both comparisons are false and
    // a message is returned.
    if (sum / pixels <= 3.5 && differing / pixels <= 0.05)
        return QString();
    return QStringLiteral("mean difference %1, differing share %2").arg(sum / pixels).arg(differing / pixels);
}

bool samePixels(const QImage &a, const QImage &b)
{
    // An exact comparison, alpha included, for images that should come from the same renderer.
    // Converting first keeps a mere difference in storage format, such as after a round trip
    // through a PNG file, from counting. Two null images are equal here.
    return a.convertToFormat(QImage::Format_RGBA8888) == b.convertToFormat(QImage::Format_RGBA8888);
}

QImage cpuGuide(const GuideSettings &s, const QImage &logo, double opacity)
{
    // The reference picture for renderDifference(). No explicit size is asked for, and the quarter
    // turn is a separate step after the render, so the result has width and height swapped when
    // the guide is rotated.
    QImage image = renderGuideImage(s, logo, QSize(), opacity);
    return s.rotate ? rotateGuideImage(image) : image;
}

// Answers the modal dialogs a command opens: picks a file in a file dialog (or cancels
// it) and closes every message box, keeping its title and text.
class ModalDriver {
public:
    // Leave this empty to have a file dialog cancelled. Set it before the command under test runs,
    // since that call does not return until its dialogs are closed.
    QString fileToChoose;
    QStringList boxes;  // "title|text"

    ModalDriver()
    {
        // A modal dialog blocks the test's own code but runs an event loop, and a timer still
        // fires inside that loop. Polling every 20 ms therefore reaches dialogs that open at an
        // unknown moment, one after another.
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }

private:
    void answer()
    {
        // At most one dialog is answered per tick. A file dialog comes first, and a warning that
        // follows it is picked up by a later tick.
        if (auto *dialog = shownWindow<QFileDialog>()) {
            if (fileToChoose.isEmpty())
                dialog->reject();
            else
                chooseInFileDialog(dialog, fileToChoose);
        } else if (auto *box = shownWindow<QMessageBox>()) {
            // The text is copied before the box is closed, as the code that opened the box may
            // destroy it once its loop ends.
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            box->done(QMessageBox::Ok);
        }
    }
    // Declared last and so destroyed first: no tick can reach the file name or the list after they
    // are gone.
    QTimer timer;
};

// A folder this process cannot write into; false when permissions are not enforced
// (running as root).
bool makeReadOnly(const QString &folder)
{
    // The folder can still be listed and entered, so filesIn() works on it while it is locked. The
    // changed permissions stay in place on both results, which is why callers use
    // restoreWritable() even after false.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Permission bits alone prove nothing, because root may write regardless of them. Creating a
    // real file gives the answer, and the probe is deleted again so that it does not count as a
    // leftover.
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

void restoreWritable(const QString &folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a temporary file with a leading dot that an export left
    // behind makes a test fail. Folders are left out, which lets tests put a folder in the way of
    // a file without it appearing here.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The folder a save dialog opened in, and the name it proposed; the dialog is cancelled.
QStringList startOfSaveDialog(const std::function<void()> &open)
{
    // Stays empty when no file dialog appears, so a comparison with the expected two entries fails
    // instead of passing unnoticed.
    QStringList seen;
    // The handler has to be in place before the command runs, because the command blocks inside
    // its modal dialog until the handler rejects it.
    whenShown<QFileDialog>([&seen](QFileDialog *dialog) {
        seen << dialog->directory().absolutePath() << dialog->selectedFiles().value(0);
        dialog->reject();
    });
    open();
    return seen;
}

} // namespace

// Qt Test runs initTestCase() once, then init(), one test function and cleanup() for every data
// row, so each row starts with a fresh tab holding the fixture guide. The functions ending in
// _data fill the table that QFETCH reads. Tests change the tab's controls or its record directly,
// run an export or copy, and then judge the files, the clipboard and the pixels. A failed check
// returns from the test function at once, so permissions are restored before the final checks.
class TestGuideTabExport : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the QApplication, the only moment for set-up that
    // has to come earlier than the application object.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fullImageIsTheGuide_data();
    void fullImageIsTheGuide();
    void pngExportWritesTheGuide_data();
    void pngExportWritesTheGuide();
    void objExportIsReadable_data();
    void objExportIsReadable();
    void pngExportFailureShowsWarning_data();
    void pngExportFailureShowsWarning();
    void exportMessagesFollowTheInterfaceLanguage();
    void objWriteFailureKeepsPng();
    void largePngExportShowsItsProgress();
    void copyGuideImageOffersFileAndImage();
    void copyViewImageOffersViewFile();
    void copyFailuresShowWarnings_data();
    void copyFailuresShowWarnings();
    void sizeAndNameFollowControls();
    void sharedTextureCachedByKey();
    void thumbnailAspectAndCache_data();
    void thumbnailAspectAndCache();
    void exportDialogsStartInAFolderThatIsHere_data();
    void exportDialogsStartInAFolderThatIsHere();

private:
    std::unique_ptr<GuideTab> tab;
};

void TestGuideTabExport::initTestCase()
{
    // Points the standard locations at separate test folders, so the run does not touch the user's
    // own data.
    QStandardPaths::setTestModeEnabled(true);
    // QSettings finds its storage through the organisation and application names, so both must be
    // set before the clear() below. With other names, that call would wipe a different
    // application's settings.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentGuideTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_guidetab_export"));
    // The helpers find and operate dialogs as Qt widgets. A native file dialog would not be
    // reachable that way and the test would hang in it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Removes what an earlier run stored, such as the last export folder, which would change where
    // dialogs start.
    QSettings().clear();
}

void TestGuideTabExport::init()
{
    tab = std::make_unique<GuideTab>(nullptr, false);
    tab->resize(1000, 700);
    tab->applySettings(guideFixture(), false);
}

void TestGuideTabExport::cleanup()
{
    // Destroying the tab after every row keeps its cached texture, thumbnail and settings from
    // reaching the next one.
    tab.reset();
}

void TestGuideTabExport::fullImageIsTheGuide_data()
{
    QTest::addColumn<bool>("rotate");
    QTest::newRow("plain") << false;
    QTest::newRow("rotated") << true;
}

void TestGuideTabExport::fullImageIsTheGuide()
{
    QFETCH(bool, rotate);
    tab->rotateCheck->setChecked(rotate);
    const QImage image = tab->guideImage();
    // A rotated guide is 200 wide and 320 high.
    QCOMPARE(image.size(), rotate ? QSize(kHeight, kWidth) : QSize(kWidth, kHeight));
    // The reference is built from the tab's record, not from the local flag. If the check box did
    // not reach the record, the two sizes would differ and the message would say so.
    const QString diff = renderDifference(image, cpuGuide(tab->guideSettings, tab->logoImage, tab->effectiveLogoOpacity()));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The snapshot renders a copy of the same record.
    QVERIFY(samePixels(tab->renderGuideImageSnapshot(), image));
}

void TestGuideTabExport::pngExportWritesTheGuide_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");
    // The ending is added unless the name already has it in upper or lower case. A foreign ending
    // is kept as part of the name: guide.jpg turns into guide.jpg.png, not guide.png.
    QTest::newRow("no extension") << "guide" << "guide.png";
    QTest::newRow("upper-case extension kept") << "guide.PNG" << "guide.PNG";
    QTest::newRow("other extension") << "guide.jpg" << "guide.jpg.png";
}

void TestGuideTabExport::pngExportWritesTheGuide()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(tab->exportPngToFile(dir.filePath(given), &error), qPrintable(error));
    // Comparing the whole listing also shows that no temporary file stays beside the result.
    QCOMPARE(filesIn(dir.path()), QStringList{written});

    const QImage file(dir.filePath(written), "PNG");
    QVERIFY(!file.isNull());
    // The file must match the tab's own full render exactly, as PNG is lossless. The CPU render
    // further down is held only to the tolerance of renderDifference().
    QVERIFY(samePixels(file, tab->renderFullGuideImage()));
    const QString diff = renderDifference(file, cpuGuide(tab->guideSettings, tab->logoImage, tab->effectiveLogoOpacity()));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    const QString folder = QFileInfo(dir.path()).absoluteFilePath();
    // A successful export is remembered twice: in the guide's own record and in the application's
    // settings, where other guides can find it as the folder used last.
    QCOMPARE(tab->guideSettings.work_path, folder);
    QCOMPARE(QSettings().value(QStringLiteral("paths/guideExportDirectory")).toString(), folder);
}

void TestGuideTabExport::objExportIsReadable_data()
{
    QTest::addColumn<QString>("given");
    // Every row must give the same four files. The ending is replaced, not extended, and unlike in
    // the PNG export an upper-case ending is not kept: wall.OBJ leads to wall.obj.
    QTest::newRow("mtl path") << "wall.mtl";
    QTest::newRow("obj path, upper case") << "wall.OBJ";
    QTest::newRow("png path") << "wall.png";
    QTest::newRow("bare path") << "wall";
}

void TestGuideTabExport::objExportIsReadable()
{
    QFETCH(QString, given);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(tab->exportPngAndObjToFiles(dir.filePath(given), &error), qPrintable(error));
    // The list is in name order, the order filesIn() returns.
    QStringList expected = {QStringLiteral("wall.mtl"), QStringLiteral("wall.obj"), QStringLiteral("wall.png"),
                            QStringLiteral("wall_maya_surface.mel")};
    QCOMPARE(filesIn(dir.path()), expected);
    QVERIFY(samePixels(QImage(dir.filePath(QStringLiteral("wall.png"))), tab->renderFullGuideImage()));

    // The checks above need no outside tool and have already run, so a machine without the command
    // loses only the reading part of this test.
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    if (assimp.isEmpty())
        QSKIP("The 'assimp' command (Debian package assimp-utils) is not installed; the set-up script installs it.");
    QProcess process;
    // Error output is joined to normal output so that a failure message shows both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(assimp, {QStringLiteral("info"), dir.filePath(QStringLiteral("wall.obj"))});
    QVERIFY2(process.waitForFinished(120000), "assimp did not finish");
    const QString output = QString::fromUtf8(process.readAll());
    // The exit code means something only after a normal exit, so a crash has to be ruled out as
    // well.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(output));
    // The multiline option lets the pattern match at the start of any line of the report, not just
    // at its very beginning.
    const QRegularExpressionMatch faces =
        QRegularExpression(QStringLiteral("^Faces:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(output);
    QVERIFY2(faces.hasMatch(), qPrintable(output));
    // Two triangles for each of the 8 x 5 cells, 80 in all.
    QCOMPARE(faces.captured(1).toInt(), 2 * 8 * 5);
    // The quotes directly around the name show that the model refers to its texture by bare file
    // name, without a folder, so the files can be moved together.
    QVERIFY2(output.contains(QStringLiteral("'wall.png'")), qPrintable(output));
}

void TestGuideTabExport::pngExportFailureShowsWarning_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("reason"); // the line below the message; empty: any the system gives
    QTest::newRow("unwritable folder") << "locked" << QString();
    QTest::newRow("a file where the folder should be") << "file" << QString();
    // Each side is exactly at the limit of 32768 and passes. The area fails: 32768 x 32768 is 1024
    // binary megapixels, four times the 256 allowed.
    QTest::newRow("too large to render")
        << "huge"
        << "The guide image of 32768 x 32768 pixels is too large to render (at most 32768 pixels per side and "
           "256 megapixels).";
}

// A failed export says why, below the message, and leaves no file behind.
void TestGuideTabExport::pngExportFailureShowsWarning()
{
    QFETCH(QString, fixture);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // All three fixtures use this one path: as a folder without write permission, as a plain file,
    // or as an ordinary folder for the guide that cannot be rendered.
    QString folder = dir.filePath(QStringLiteral("locked"));
    if (fixture == QLatin1String("locked")) {
        QVERIFY(QDir().mkdir(folder));
        if (!makeReadOnly(folder)) {
            restoreWritable(folder);
            QSKIP("Folder permissions are not enforced for this user (root); the unwritable-folder case cannot run.");
        }
    } else if (fixture == QLatin1String("file")) {
        // An empty file takes the folder's place, so the target path would lead through a file. It
        // stays on disk when this object closes it at the end of the block.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkdir(folder));
        GuideSettings huge = guideFixture();
        huge.real_width = huge.real_height = 10000;
        huge.pixel_width = huge.pixel_height = 32768;
        tab->applySettings(huge, false);
    }
    QString error;
    const bool written = tab->exportPngToFile(QDir(folder).filePath(QStringLiteral("guide.png")), &error);
    QVERIFY(!written);
    // The error must be exactly two lines, message and reason. The size is checked before the
    // second line is read.
    const QStringList lines = error.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Could not save the PNG file."));
    QCOMPARE(lines.size(), 2);
    // The system's wording differs between machines, so for the first two rows any reason that is
    // not blank will do. The size limit has a fixed text and is compared in full.
    QVERIFY2(reason.isEmpty() ? !lines.at(1).trimmed().isEmpty() : lines.at(1) == reason, qPrintable(error));

    // The first half tested the plain function; the same failure now goes through the file dialog
    // and has to end in one message box.
    ModalDriver driver;
    driver.fileToChoose = QDir(folder).filePath(QStringLiteral("interactive.png"));
    tab->exportPngInteractive();
    // The listing is taken and the permissions are put back before the remaining checks, since a
    // failed check would leave the function early.
    const QStringList left = QFileInfo(folder).isDir() ? filesIn(folder) : QStringList();
    if (fixture == QLatin1String("locked"))
        restoreWritable(folder);
    if (fixture != QLatin1String("file")) { // the file dialog cannot choose inside a file
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(driver.boxes.first().startsWith(QStringLiteral("Export failed|Could not save the PNG file.\n")),
                 qPrintable(driver.boxes.first()));
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
}

// The Korean interface shows the messages in Korean, with the same reasons below them.
// Where the PNG and OBJ dialogs start: the guide's own export folder, else the one used last,
// else the project's folder, else Pictures, else home; whichever first is a folder here. A
// new guide's "D:/", a reopened project's "D:/" and a drive not mounted count as unset, and
// the guide keeps them as they were read.
void TestGuideTabExport::exportDialogsStartInAFolderThatIsHere_data()
{
    QTest::addColumn<QString>("guide");     // "new", "reopened D:/", "exported here", "unmounted"
    QTest::addColumn<bool>("usedLast");     // a guide export went elsewhere before
    QTest::addColumn<bool>("project");      // the window has a project folder
    QTest::addColumn<bool>("pictures");     // the home folder has Pictures
    QTest::addColumn<QString>("expected");  // which of the folders
    QTest::newRow("new guide, nothing here") << "new" << false << false << false << "home";
    QTest::newRow("new guide with Pictures") << "new" << false << false << true << "Pictures";
    QTest::newRow("new guide in a saved project") << "new" << false << true << true << "project";
    // Rows like this one make the lower choices available too, so they test the order and not just
    // the presence: project and Pictures both exist, yet the folder used last wins.
    QTest::newRow("new guide after an export elsewhere") << "new" << true << true << true << "last";
    QTest::newRow("reopened D:/ project") << "reopened D:/" << false << true << true << "project";
    QTest::newRow("reopened D:/ project after an export elsewhere") << "reopened D:/" << true << true << true << "last";
    QTest::newRow("after an export of this guide") << "exported here" << true << true << true << "exported";
    QTest::newRow("a drive not mounted") << "unmounted" << false << false << true << "Pictures";
}

void TestGuideTabExport::exportDialogsStartInAFolderThatIsHere()
{
    QFETCH(QString, guide);
    QFETCH(bool, usedLast);
    QFETCH(bool, project);
    QFETCH(bool, pictures);
    QFETCH(QString, expected);
    ExportFoldersFixture folders(pictures);
    QVERIFY(folders.ready);
    const QString exported = folders.root.filePath(QStringLiteral("this guide"));
    QVERIFY(QDir().mkpath(exported));
    QSettings settings;
    // An earlier row or test may have exported and so stored this key. Without the removal, its
    // folder would count as the one used last.
    settings.remove(QStringLiteral("paths/guideExportDirectory"));
    if (usedLast)
        settings.setValue(QStringLiteral("paths/guideExportDirectory"), folders.folder("last"));

    // The tab from init() already has the fixture guide applied. The rows for a new guide need one
    // that has had no settings applied.
    tab = std::make_unique<GuideTab>(nullptr, false);
    tab->resize(1000, 700);
    tab->setProjectFolderCallback([&] { return project ? folders.folder("project") : QString(); });
    if (guide != QLatin1String("new")) {
        GuideSettings read = guideFixture();
        // The usb/exports folder is never created, which is how a drive that is not mounted looks
        // to the program.
        read.work_path = guide == QLatin1String("unmounted") ? folders.root.filePath(QStringLiteral("usb/exports"))
                                                             : QStringLiteral("D:/");
        tab->applySettings(read, false);
    }
    if (guide == QLatin1String("exported here"))
        QVERIFY(tab->exportPngToFile(exported + QStringLiteral("/hall.png")));
    // Read after the optional export, which changes the folder on purpose. From here on only
    // cancelled dialogs follow, and they must leave the value alone.
    const QString stored = tab->guideSettings.work_path;

    // The expected word is also the name of the fixture's folder, except for the export made
    // above, which has a path of its own.
    const QString start = expected == QLatin1String("exported") ? exported : folders.folder(expected);
    const QString png = tab->defaultExportFileName();
    QCOMPARE(startOfSaveDialog([this] { tab->exportPngInteractive(); }), (QStringList{start, start + u'/' + png}));
    QString obj = png;
    // Cuts off the four characters of ".png", so both dialogs are expected to propose the same
    // base name: 640x400px(320x200mm).png would become 640x400px(320x200mm).obj.
    obj.chop(4);
    QCOMPARE(startOfSaveDialog([this] { tab->exportObjInteractive(); }),
             (QStringList{start, start + u'/' + obj + QStringLiteral(".obj")}));
    QCOMPARE(tab->guideSettings.work_path, stored);
    if (guide == QLatin1String("reopened D:/"))
        QCOMPARE(stored, QStringLiteral("D:/"));
}

void TestGuideTabExport::exportMessagesFollowTheInterfaceLanguage()
{
    QTranslator korean;
    QVERIFY(korean.load(QStringLiteral(":/i18n/TarvolentGuide_ko.qm")));
    QCoreApplication::installTranslator(&korean);
    // Runs on every way out, a failed check included, so later tests that compare English messages
    // see English again.
    const auto removeTranslator = qScopeGuard([&korean] { QCoreApplication::removeTranslator(&korean); });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A guide over the size limit fails in the same way for every user, root included, and its
    // reason is the program's own text. Both lines can therefore be compared in Korean, where a
    // system error could not.
    GuideSettings huge = guideFixture();
    huge.real_width = huge.real_height = 10000;
    huge.pixel_width = huge.pixel_height = 32768;
    tab->applySettings(huge, false);
    QString error;
    QVERIFY(!tab->exportPngToFile(dir.filePath(QStringLiteral("guide.png")), &error));
    QCOMPARE(error, QStringLiteral("PNG 파일을 저장하지 못했습니다.\n32768 x 32768 픽셀 가이드 이미지는 너무 커서 "
                                   "만들 수 없습니다 (한 변 최대 32768 픽셀, 최대 256 메가픽셀)."));

    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("wall.obj"))));
    // The small guide has to come back first. With the huge one the export would already fail at
    // the PNG and never reach the OBJ message.
    tab->applySettings(guideFixture(), false);
    QVERIFY(!tab->exportPngAndObjToFiles(dir.filePath(QStringLiteral("wall.png")), &error));
    QVERIFY2(error.startsWith(QStringLiteral("OBJ/MTL 저장 실패: ")), qPrintable(error));
}

void TestGuideTabExport::objWriteFailureKeepsPng()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder where the OBJ file should go makes the OBJ write fail after the PNG.
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("wall.obj"))));
    QString error;
    QVERIFY(!tab->exportPngAndObjToFiles(dir.filePath(QStringLiteral("wall.png")), &error));
    // The prefix is 34 characters long, so a size above 35 demands at least two characters of
    // reason after it.
    QVERIFY2(error.startsWith(QStringLiteral("Could not save the OBJ/MTL files: ")) && error.size() > 35,
             qPrintable(error));
    // The PNG written first is kept, and no material or script file is left beside it. The
    // blocking folder wall.obj does not show because filesIn() lists files only.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("wall.png")});

    // The dialog must be given a file name that is not a folder: here the MTL write fails.
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("room.mtl"))));
    ModalDriver driver;
    driver.fileToChoose = dir.filePath(QStringLiteral("room.obj"));
    tab->exportObjInteractive();
    QCOMPARE(driver.boxes.size(), 1);
    QVERIFY2(driver.boxes.first().startsWith(QStringLiteral("Export failed|Could not save the OBJ/MTL files: ")),
             qPrintable(driver.boxes.first()));
}

// A large guide takes seconds to render and write: a window-modal dialog says what runs and
// how far the file got, and while the file is written the event loop turns, so the window
// paints.
void TestGuideTabExport::largePngExportShowsItsProgress()
{
    // 8192 x 4096 is about 33.5 million pixels: far below the 256 megapixel limit, yet large
    // enough for progress to be observed.
    GuideSettings large = guideFixture();
    large.real_width = large.pixel_width = 8192;
    large.real_height = large.pixel_height = 4096;
    tab->applySettings(large, false);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.png"));

    int turns = 0;
    int shownTurns = 0;
    bool shownFirst = false;
    bool windowModal = true;
    bool busyWhileRendering = true;
    QStringList steps;
    QList<int> percents;
    QTimer ticker;
    // An interval of zero fires on each turn of the event loop, so the count of ticks tells
    // whether the loop kept turning during the export.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] {
        auto *progress = tab->findChild<QProgressDialog *>(QStringLiteral("guidePngExportProgress"));
        // Ticks before the progress dialog exists, or while the file dialog is still open, are not
        // counted. The first counted tick then belongs to the export itself.
        if (!progress || shownWindow<QFileDialog>())
            return;
        if (++turns == 1)
            shownFirst = progress->isVisible();
        shownTurns += progress->isVisible() ? 1 : 0;
        windowModal = windowModal && progress->windowModality() == Qt::WindowModal;
        // Labels and percentages are stored only when they change, so the lists hold the sequence
        // of steps and not one entry per tick.
        if (steps.isEmpty() || steps.last() != progress->labelText())
            steps << progress->labelText();
        // No share is known while the guide renders: the bar is a busy one then.
        if (progress->labelText() == QLatin1String("Rendering the guide..."))
            busyWhileRendering = busyWhileRendering && progress->findChild<QProgressBar *>()->maximum() == 0;
        if (percents.isEmpty() || percents.last() != progress->value())
            percents << progress->value();
    });
    // Both the ticker and the driver must be running before the export call, which returns only
    // after the file is written and the dialogs are closed.
    ticker.start();
    ModalDriver driver;
    driver.fileToChoose = path;
    tab->exportPngInteractive();
    ticker.stop();

    QCOMPARE(driver.boxes, QStringList());
    // The reader takes the size from the file's header, without decoding 33 million pixels.
    QCOMPARE(QImageReader(path).size(), QSize(8192, 4096));
    QVERIFY2(turns > 3, qPrintable(QString::number(turns)));
    // Up before the render, which holds the GUI thread for seconds at this size.
    QVERIFY(shownFirst);
    QVERIFY(shownTurns > 1);
    QVERIFY(windowModal);
    // An exact list: both steps, in this order, with neither coming back later.
    QCOMPARE(steps, (QStringList{QStringLiteral("Rendering the guide..."), QStringLiteral("Writing the PNG file...")}));
    QVERIFY(busyWhileRendering);
    QStringList percentTexts;
    for (int percent : std::as_const(percents))
        percentTexts << QString::number(percent);
    // The bar may never move backwards. As repeated values were dropped while recording, two
    // entries mean that it really moved.
    QVERIFY2(std::is_sorted(percents.cbegin(), percents.cend()) && percents.size() >= 2,
             qPrintable(percentTexts.join(QLatin1Char(' '))));
    QVERIFY(!tab->findChild<QProgressDialog *>(QStringLiteral("guidePngExportProgress")));
}

void TestGuideTabExport::copyGuideImageOffersFileAndImage()
{
    // Should a warning appear, the driver closes it and the check below prints its text, instead
    // of the test hanging in a modal box.
    ModalDriver driver;
    tab->copyGuideImage();
    QVERIFY2(driver.boxes.isEmpty(), qPrintable(driver.boxes.join(QLatin1Char('\n'))));

    const QString folder = clipboardTempDirectory();
    QVERIFY(!folder.isEmpty());
    // Per-user and private, never a shared name in the common temporary folder.
    QVERIFY(QFileInfo(folder).absolutePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
    // Neither the group nor others may read or write the folder that holds the copied pictures.
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());
    const QString path = QDir(folder).filePath(defaultGuideExportFileName(tab->guideSettings));
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const QImage expected = tab->renderFullGuideImage();
    QVERIFY(samePixels(QImage(path, "PNG"), expected));

    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QVERIFY(mime);
    // The same picture is offered in several forms: as a file address for file managers, as a
    // plain path for text fields and as pixels for image editors.
    const QUrl url = QUrl::fromLocalFile(path);
    QVERIFY(mime->hasFormat(QStringLiteral("text/uri-list")));
    QCOMPARE(mime->urls(), QList<QUrl>{url});
    QCOMPARE(mime->text(), QDir::toNativeSeparators(path));
    // GNOME's file manager reads this format: the word copy on the first line, then the encoded
    // address.
    QCOMPARE(mime->data(QStringLiteral("x-special/gnome-copied-files")), QByteArray("copy\n") + url.toEncoded());
    QVERIFY(mime->hasImage());
    QVERIFY(samePixels(qvariant_cast<QImage>(mime->imageData()), expected));
}

void TestGuideTabExport::copyViewImageOffersViewFile()
{
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    ModalDriver driver;
    tab->copyViewImage();
    QVERIFY2(driver.boxes.isEmpty(), qPrintable(driver.boxes.join(QLatin1Char('\n'))));
    const QString path =
        QDir(clipboardTempDirectory()).filePath(QStringLiteral("view_") + defaultGuideExportFileName(tab->guideSettings));
    const QImage file(path, "PNG");
    QVERIFY2(!file.isNull(), qPrintable(path));
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QVERIFY(mime);
    QCOMPARE(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    QVERIFY(samePixels(qvariant_cast<QImage>(mime->imageData()), file));
}

void TestGuideTabExport::copyFailuresShowWarnings_data()
{
    QTest::addColumn<bool>("nullImage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no image") << true << "Copy failed|Could not make the image to copy.";
    QTest::newRow("unwritable folder") << false << "Copy failed|Could not save the PNG file for the clipboard.";
}

void TestGuideTabExport::copyFailuresShowWarnings()
{
    QFETCH(bool, nullImage);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    // The null image is refused for its own reason, so that row needs no locked folder and also
    // runs as root.
    if (!nullImage && !makeReadOnly(folder)) {
        restoreWritable(folder);
        QSKIP("Folder permissions are not enforced for this user (root); the unwritable-folder case cannot run.");
    }
    // The clipboard takes ownership of this object, so it is not deleted here. Its text is a
    // marker: a copy that fails must leave the old content in place.
    auto *before = new QMimeData;
    before->setText(QStringLiteral("before"));
    QGuiApplication::clipboard()->setMimeData(before);

    QImage image;
    if (!nullImage) {
        image = QImage(8, 8, QImage::Format_ARGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(Qt::red);
    }
    ModalDriver driver;
    // The copy is started from the event loop because it blocks in its warning box. The waiting
    // check below keeps that loop running until the driver has recorded the box.
    QTimer::singleShot(0, [&] {
        GuideTab::copyImageToClipboardAsPng(tab.get(), image, QDir(folder).filePath(QStringLiteral("c.png")));
    });
    // The write failure carries the system's reason on a second line.
    QTRY_COMPARE(driver.boxes.size(), 1);
    // Without an image the text must match exactly. With a locked folder a line break must follow
    // the message, as the reason comes after it.
    QVERIFY2(nullImage ? driver.boxes.first() == expected : driver.boxes.first().startsWith(expected + '\n'),
             qPrintable(driver.boxes.first()));
    const QStringList left = filesIn(folder);
    restoreWritable(folder);
    QVERIFY(left.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestGuideTabExport::sizeAndNameFollowControls()
{
    // The accessors take the panel as it stands, with the pixel size normalised.
    tab->pixelWidthSpin->setValue(642);
    tab->heightEditedLast = false;
    tab->rotateCheck->setChecked(true);
    const QSize size = tab->guideImageSize();
    // Rotation swaps the size of the image, but the proposed file name keeps the unrotated 640x400
    // order.
    QCOMPARE(size, QSize(400, 640));
    QCOMPARE(tab->defaultExportFileName(), QStringLiteral("640x400px(320x200mm).png"));
}

void TestGuideTabExport::sharedTextureCachedByKey()
{
    const QSharedPointer<SharedGuideTexture> first = tab->sharedGuideTexture();
    QVERIFY(first && first->isValid());
    QCOMPARE(first->size, QSize(kWidth, kHeight));
    QCOMPARE(tab->cachedSharedTextureKey, tab->currentRenderKey());
    // With nothing changed, the second call must return the very same object, not an equal one.
    QCOMPARE(tab->sharedGuideTexture().get(), first.get());

    tab->showCircleCheck->setChecked(true);
    const QSharedPointer<SharedGuideTexture> second = tab->sharedGuideTexture();
    QVERIFY(second && second->isValid());
    // Comparing addresses is meaningful because the first texture is still held: its memory cannot
    // be reused for the new one.
    QVERIFY(second.get() != first.get());

    QImage logo(24, 24, QImage::Format_ARGB32);
    logo.fill(Qt::green);
    // The logo is replaced behind the controls' backs, so no signal announces it. The cache can
    // only notice if its key takes the logo image into account.
    tab->logoImage = logo;
    QVERIFY(tab->sharedGuideTexture().get() != second.get());
}

void TestGuideTabExport::thumbnailAspectAndCache_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<QSize>("expected");
    // The request is a box to fit into: 320 x 200 in 160 x 160 gives 160 x 100. A request of 8 x 8
    // is first raised to 16 x 16 and then gives 16 x 10.
    QTest::newRow("wide guide") << QSize(160, 160) << false << QSize(160, 100);
    QTest::newRow("rotated") << QSize(160, 160) << true << QSize(100, 160);
    QTest::newRow("tiny request raised to 16") << QSize(8, 8) << false << QSize(16, 10);
}

void TestGuideTabExport::thumbnailAspectAndCache()
{
    QFETCH(QSize, asked);
    QFETCH(bool, rotate);
    QFETCH(QSize, expected);
    tab->rotateCheck->setChecked(rotate);
    const QImage first = tab->guideThumbnail(asked);
    QCOMPARE(first.size(), expected);
    // The thumbnail shows the guide: compare with the full image scaled down.
    const QImage full = tab->guideImage().scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // One point is enough to tell the guide from a blank or wrong picture; for the wide guide it
    // is (80, 33). The differences of the three channels together must stay below 60, which leaves
    // room for the two ways of scaling.
    const QColor a = first.pixelColor(expected.width() / 2, expected.height() / 3);
    const QColor b = full.pixelColor(expected.width() / 2, expected.height() / 3);
    QVERIFY2(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60,
             qPrintable(QStringLiteral("%1 vs %2").arg(a.name(), b.name())));

    // Copies of a QImage share one cache key, and a new render gets another. Equal keys thus prove
    // that the stored image came back.
    QCOMPARE(tab->guideThumbnail(asked).cacheKey(), first.cacheKey());
    // The cache remembers the raised request, not the size of the picture: 16 x 16 for the tiny
    // row, although the image is 16 x 10.
    QCOMPARE(tab->cachedThumbnailSize, QSize(std::max(asked.width(), 16), std::max(asked.height(), 16)));

    tab->colSpin->setValue(tab->colSpin->value() + 1);
    const QImage changed = tab->guideThumbnail(asked);
    QVERIFY(!changed.isNull());
    QVERIFY(changed.cacheKey() != first.cacheKey());
    QCOMPARE(tab->cachedThumbnailKey, tab->currentRenderKey());

    // The guide is unchanged here and only the request grows, so the size has to be part of what
    // decides whether the stored image still fits.
    const QImage bigger = tab->guideThumbnail(asked + QSize(40, 40));
    QVERIFY(bigger.cacheKey() != changed.cacheKey());
}

QTEST_MAIN(TestGuideTabExport)
#include "tst_guidetab_export.moc"
