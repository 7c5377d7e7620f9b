// Canvas tabs in the real main window under Xvfb: saved and opened with every object kind,
// guide references after guide tabs were deleted and moved, duplicates, New Project,
// Export All Guides, PDF and PPTX pages read back with poppler and LibreOffice, files in
// the older form, the render-rate meter, the UI scale and Edit > Undo.
#include <QtTest>

#include "app/MainWindow.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "project/ProjectDocument.h"
#include "view3d/Guide3DViewJson.h"
#include "tests/project/written_file_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// The colour shareOfColor() looks for in rendered pages. White, black and plain greys differ from
// it by far more than the widest tolerance used, 24 per channel, so page margins and text do not
// count as board.
const QColor kBoardColor(200, 30, 160);

// Stands in for the user at the window's dialogs. makeWindow() stores callbacks that hold a
// reference to it, so it has to outlive the window. Each test declares it first, and it is
// therefore destroyed last.
struct Answers {
    // Questions and plain notices both land here, so an empty list after loading means that
    // neither kind came up.
    QStringList asked; // title|text
    // Given to each question that offers more than a plain Ok. Discard lets New Project go ahead
    // without saving.
    QMessageBox::StandardButton reply = QMessageBox::Discard;
    // What the document export chooser returns. It stays empty until a test sets it, and the path
    // is read at the time of the export, so one window can write several files in turn.
    QString documentFile;
};

// Builds a shown main window whose questions, notices, deletion prompts and document file chooser
// are answered by callbacks. A modal dialog would otherwise wait for input that no test gives.
// Tests may replace a callback afterwards, as the deletion and export tests do.
std::unique_ptr<MainWindow> makeWindow(Answers &answers)
{
    auto window = std::make_unique<MainWindow>();
    // The property and the flag are set before prepareStartupProject() and show(), so they are in
    // place when the startup code runs.
    window->setProperty("skipStartupSample", true);
    window->startupReportScheduled = true;
    window->askProjectQuestion = [&answers](const MainWindow::ProjectQuestion &question) {
        answers.asked << question.title + QLatin1Char('|') + question.text;
        // A question with only an Ok button gets Ok, because answers.reply would name a button
        // that the question does not have.
        return question.buttons == QMessageBox::Ok ? QMessageBox::Ok : answers.reply;
    };
    window->showProjectInfo = [&answers](const QString &title, const QString &text) {
        answers.asked << title + QLatin1Char('|') + text;
    };
    window->confirmTabDeletion = [](const QString &) { return true; };
    window->chooseDocumentExportFile = [&answers](const QString &, const QString &, const QString &) {
        return answers.documentFile;
    };
    window->prepareStartupProject();
    window->resize(1280, 800);
    window->show();
    // Only warns: QVERIFY leaves its function by a bare return, which does not fit a function that
    // returns a window.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("main window not exposed");
    return window;
}

// The title goes into the explain setting, which the tab text and the canvas's list of guides
// follow. An empty title gives a numbered tab name such as "Guide 3".
GuideTab *addGuide(MainWindow &window, const QString &title)
{
    GuideSettings settings;
    settings.ensureCellColors();
    settings.explain = title;
    return window.addGuideTab(&settings, false, false, true);
}

// Makes the folder if needed and returns the absolute path, or an empty string when saving failed.
// colouredCanvas() takes an empty path as "no picture", so a failed write shows up as a missing
// object later on.
QString writeImage(const QString &path, const QColor &color, const QSize &size = QSize(40, 30))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

// guide is a position among the guide tabs, counted from 0 in tab order, and not the lasting
// source id that an object on the board carries. The name is only a start value: once placed, the
// picture bears its guide's title.
CanvasObjectSettings guideImage(int guide, const QString &name, double x)
{
    CanvasObjectSettings object;
    object.guideIndex = guide;
    object.name = name;
    object.translateX = x;
    object.scaleX = 0.5;
    object.scaleY = 0.5;
    return object;
}

// An object told apart by its type string alone. Callers fill in the fields that belong to the
// type, such as commentText or maskRound.
CanvasObjectSettings typed(const QString &type, const QString &name, double y)
{
    CanvasObjectSettings object;
    object.objectType = type;
    object.name = name;
    object.translateY = y;
    return object;
}

// Guide images of the second and third guide, an image file, a comment, a text box and
// the three masks.
CanvasTabSettings everyKindCanvas(const QString &imagePath)
{
    // The order matters to the tests: the two guide pictures come first and the image file is
    // object 2. With only one guide open both guide pictures drop out, and the image file becomes
    // object 0.
    CanvasTabSettings canvas;
    canvas.title = QStringLiteral("Board");
    // Position 2 is the third guide, so the canvas is made for a window with at least three guide
    // tabs.
    canvas.selectedGuideIndex = 2;
    canvas.gridVisible = true;
    canvas.backgroundColor = kBoardColor;
    canvas.viewZoom = 220.0;
    canvas.viewPanX = 0.25;
    canvas.objects.append(guideImage(1, QStringLiteral("Second"), -0.4));
    canvas.objects.append(guideImage(2, QStringLiteral("Third"), 0.4));
    CanvasObjectSettings picture;
    picture.imageFilePath = imagePath;
    picture.name = QStringLiteral("Plan");
    picture.rotation = 30.0;
    picture.cropRight = 0.5;
    picture.opacity = 0.75;
    canvas.objects.append(picture);
    CanvasObjectSettings comment = typed(QStringLiteral("comment"), QStringLiteral("Door"), 0.2);
    comment.commentText = QStringLiteral("Door");
    canvas.objects.append(comment);
    CanvasObjectSettings text = typed(QStringLiteral("text_box"), QStringLiteral("Stage"), -0.2);
    text.textBoxText = QStringLiteral("Stage left");
    text.textBoxBold = true;
    canvas.objects.append(text);
    CanvasObjectSettings rectangle = typed(QStringLiteral("rectangle_mask"), QStringLiteral("Box"), 0.3);
    rectangle.maskRound = 0.2;
    canvas.objects.append(rectangle);
    CanvasObjectSettings circle = typed(QStringLiteral("circle_mask"), QStringLiteral("Ring"), -0.3);
    circle.maskWireframe = true;
    canvas.objects.append(circle);
    CanvasObjectSettings curve = typed(QStringLiteral("curve_mask"), QStringLiteral("Curve"), 0.0);
    // Three points make a small closed shape. Both handles sit on their anchor, so no handle pulls
    // a side out of line.
    for (const QPointF &p : {QPointF(-0.1, -0.1), QPointF(0.1, -0.1), QPointF(0.0, 0.1)}) {
        CurveMaskPoint point;
        point.anchor = p;
        point.inHandle = p;
        point.outHandle = p;
        curve.maskCurvePoints.append(point);
    }
    canvas.objects.append(curve);
    return canvas;
}

using file_test::readAll;

// Reads the file from disk without a window, so the tests see what was written and not what a
// window keeps in memory. A file that cannot be read gives a warning and whatever the document
// holds by then, and the caller's comparisons have to catch it.
ProjectDocument readDocument(const QString &path)
{
    ProjectDocument document;
    QString error;
    if (!readProjectFile(path, &document, &error))
        qWarning() << "unreadable project" << path << error;
    return document;
}

// Object name -> title of the guide tab whose picture it shows; objects without a guide
// are left out.
QMap<QString, QString> shownGuides(MainWindow &window, CanvasTab *canvas)
{
    // Keyed by object name, so two pictures with the same name would collapse into one entry. The
    // tests that use it give each guide its own title.
    QMap<QString, QString> shown;
    for (const CanvasWidget::Object &object : canvas->canvas()->objects) {
        // A negative source id marks an object that shows no guide, such as a text box or a mask.
        if (object.guideSourceId < 0)
            continue;
        const int tab = window.tabIndexForGuideSourceId(object.guideSourceId);
        // The id is looked up at each call, so the result follows moved and renamed tabs. A
        // picture whose guide has no tab is kept as "(gone)", which makes a comparison fail where
        // leaving it out could hide it.
        shown.insert(object.name, tab >= 0 ? window.mainTabs->tabText(tab) : QStringLiteral("(gone)"));
    }
    return shown;
}

// Stored object name -> guide position.
QMap<QString, int> storedGuides(const CanvasTabSettings &canvas)
{
    // The counterpart of shownGuides() for settings read from a file: there a guide is a plain
    // position, which has a meaning only together with the order of the guides in the same file.
    QMap<QString, int> stored;
    for (const CanvasObjectSettings &object : canvas.objects) {
        if (object.guideIndex >= 0)
            stored.insert(object.name, object.guideIndex);
    }
    return stored;
}

// Lets two canvases be compared whole, across every field that canvasTabSettingsToJson() writes.
// QJsonObject keeps its keys sorted, so the order in which they were inserted does not matter.
QByteArray canvasJson(const CanvasTabSettings &canvas)
{
    return QJsonDocument(canvasTabSettingsToJson(canvas)).toJson(QJsonDocument::Compact);
}

// Returns the standard output, or nullopt when the program is missing, fails or takes too long. A
// run that prints nothing still gives a value, so QVERIFY(runTool(...)) tests for success and not
// for output.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    // Looked up first, so a tool that is not installed gives a warning that names the setup script
    // instead of a general start failure.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("%s is missing: tools/setup.sh installs it", qPrintable(program));
        return std::nullopt;
    }
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() returns false on a timeout and also when the program never started. The
    // exit status is checked apart from the exit code, since the code means nothing after a crash.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        // Matters after a timeout, when the program is still running. The short wait lets it end
        // before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// Returns -1 when pdfinfo fails or prints no page count. No expected count equals -1, so a
// comparison then fails.
int pdfPageCount(const QString &path)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {path}).value_or(QByteArray()));
    // The multiline option lets ^ match at the start of each line, since the wanted line stands in
    // the middle of the output. "Pages:          2" captures "2".
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// One page of a PDF as poppler renders it.
QImage pdfPage(const QString &pdf, int page, const QString &folder)
{
    // With -singlefile pdftoppm adds only ".png" to the prefix and no page number, so the picture
    // is page.png in the given folder. A second call with the same folder overwrites it.
    const QString prefix = QDir(folder).filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    // The same number as first and last page renders just that one. Poppler counts pages from 1,
    // so page 2 matches index 1 in the window's list of pages.
    if (!runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                               QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                               QStringLiteral("-singlefile"), pdf, prefix}))
        return QImage();
    return QImage(prefix + QStringLiteral(".png"));
}

// Share, from 0 to 1, of sampled pixels whose red, green and blue each lie within the tolerance,
// bounds included. With kBoardColor and 24 that is red 176 to 224, green 6 to 54 and blue 136 to
// 184.
double shareOfColor(const QImage &image, const QColor &color, int tolerance = 12)
{
    // A page that could not be rendered counts as holding none of the colour. This also keeps the
    // division below away from zero samples.
    if (image.isNull())
        return 0.0;
    int near = 0;
    int sampled = 0;
    // Every third pixel in both directions is enough for a share and reads about a ninth of the
    // picture: 40 x 30 pixels give 14 x 10 = 140 samples.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QColor c = image.pixelColor(x, y);
            ++sampled;
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                ++near;
        }
    }
    return double(near) / sampled;
}

// Reads and closes the next message box the window shows; after ten seconds whatever modal
// widget is up is closed, so the test cannot hang.
void answerNextMessageBox(QString *title, QString *text)
{
    // Call this before the code that opens the box. That code blocks in the box's own event loop,
    // and the timer fires inside it. Timer and clock live on the heap because they outlast this
    // function, and title and text must stay valid until the timer has stopped.
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, title, text] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                *title = box->windowTitle();
                *text = box->text();
                // Ends the box's event loop, so the blocked call in the test can go on. The texts
                // are copied before that, while the box still exists.
                box->accept();
                // Stopped first, so no further tick can reach the deleted clock. The timer is in
                // the middle of sending its own signal here, so it goes by deleteLater() and not
                // by delete.
                timer->stop();
                timer->deleteLater();
                delete clock;
                return;
            }
        }
        // Title and text stay as they were, empty in the tests here, so the test's comparison
        // fails instead of the run standing still.
        if (clock->elapsed() > 10000) {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start();
}

// A canvas that fills its board with one colour: a text box (and a picture, which gives
// the canvas a size to export) on the coloured background.
CanvasTabSettings colouredCanvas(const QString &title, bool skipped, const QString &imagePath = QString())
{
    // The text box is object 0 and the picture, if there is one, object 1.
    // saveCopiesPastedImagesIntoSource() reads object 1 by that position.
    CanvasTabSettings canvas;
    canvas.title = title;
    canvas.backgroundColor = kBoardColor;
    // A canvas with this flag set is left out of the pages for PDF and PPTX.
    canvas.documentExportSkipped = skipped;
    CanvasObjectSettings text = typed(QStringLiteral("text_box"), QStringLiteral("Note"), 0.0);
    text.textBoxText = QStringLiteral("Note");
    canvas.objects.append(text);
    if (!imagePath.isEmpty()) {
        CanvasObjectSettings picture;
        picture.name = QStringLiteral("Picture");
        picture.imageFilePath = imagePath;
        canvas.objects.append(picture);
    }
    return canvas;
}

} // namespace

// Each slot builds its own windows, and its own folder where it writes files, so the slots share
// nothing but the application's settings, which are cleared before the first and after each one.
class TestCanvasTabs : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the QApplication, the last moment for setup that
    // has to be done before the application object exists.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The names come before QSettings(), whose default constructor takes its storage place
        // from them. With a name of its own, the clear() here and in cleanup() empties only this
        // test's settings.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideCanvasTabsTest"));
        QSettings().clear();
    }

    // Runs after a failed test too, so settings that one test's window stored do not reach the
    // next window.
    void cleanup() { QSettings().clear(); }

    void addedLikeGuideTabs()
    {
        Answers answers;
        auto window = makeWindow(answers);
        addGuide(*window, QStringLiteral("Hall"));
        CanvasTab *first = window->addCanvasTab(nullptr);
        CanvasTab *second = window->addCanvasTab(nullptr);
        QCOMPARE(window->mainTabs->tabText(window->mainTabs->indexOf(first)), QStringLiteral("Canvas"));
        QCOMPARE(window->mainTabs->tabText(window->mainTabs->indexOf(second)), QStringLiteral("Canvas 2"));
        QCOMPARE(window->mainTabs->tabBar()->tabTextColor(window->mainTabs->indexOf(second)), QColor(80, 190, 255));
        QCOMPARE(window->mainTabs->tabBar()->tabData(window->mainTabs->indexOf(second)).toString(),
                 QStringLiteral("canvas"));
        QCOMPARE(window->mainTabs->currentWidget(), second);
        // New tabs go in ahead of the start page, which stays last.
        QCOMPARE(window->startPageTabIndex(), window->mainTabs->count() - 1);
        // The guide tab is offered at once.
        QCOMPARE(second->offeredGuideSources().size(), 1);
        QCOMPARE(second->offeredGuideSources().constFirst().title, QStringLiteral("Hall"));

        // A count of canvas tabs, not a running number.
        window->deleteTab(window->mainTabs->indexOf(first));
        // One canvas is left after the deletion, so the new one is the second: "Canvas 2". A
        // running number would give "Canvas 3".
        CanvasTab *third = window->addCanvasTab(nullptr);
        QCOMPARE(window->mainTabs->tabText(window->mainTabs->indexOf(third)), QStringLiteral("Canvas 2"));

        // The title follows the page's own title field; blank shows the fallback again.
        CanvasTabSettings titled;
        // Blanks around the title are dropped for the tab text, so "  Floor  " shows as "Floor".
        titled.title = QStringLiteral("  Floor  ");
        third->applySettings(titled);
        QCOMPARE(window->mainTabs->tabText(window->mainTabs->indexOf(third)), QStringLiteral("Floor"));
        third->applySettings(CanvasTabSettings());
        QCOMPARE(window->mainTabs->tabText(window->mainTabs->indexOf(third)), QStringLiteral("Canvas 2"));

        // A guide tab added later reaches the current canvas, also through a retitle.
        GuideTab *stage = addGuide(*window, QStringLiteral("Stage"));
        window->mainTabs->setCurrentWidget(third);
        QCOMPARE(third->offeredGuideSources().size(), 2);
        GuideSettings renamed = stage->settings();
        renamed.explain = QStringLiteral("Stage B");
        stage->applySettings(renamed, false);
        // Waits, because the new title may reach the canvas's list only after events have run.
        // Stage is the second guide and so stands at position 1 of the offered guides.
        QTRY_COMPARE(third->offeredGuideSources().at(1).title, QStringLiteral("Stage B"));

        // An untitled guide is offered, placed and listed under its tab's name.
        GuideTab *blank = addGuide(*window, QString());
        window->mainTabs->setCurrentWidget(third);
        const QString shown = window->mainTabs->tabText(window->mainTabs->indexOf(blank));
        // Counted among the guide tabs: Hall, Stage, then this one.
        QCOMPARE(shown, QStringLiteral("Guide 3"));
        QCOMPARE(third->offeredGuideSources().size(), 3);
        QCOMPARE(third->offeredGuideSources().at(2).title, shown);
        third->canvas()->addGuideImageObjects({third->offeredGuideSources().at(2)}, false, true);
        QCOMPARE(third->canvas()->objects.last().name, shown);
        QCOMPARE(third->canvas()->objectListEntries().last().label, shown);
    }

    void everyKindSavesAndOpensUnchanged()
    {
        QTemporaryDir dir;
        // Lies below the folder that gets the project file, so the stored path can be relative:
        // media/plan.png. After loading it has to be the absolute path again.
        const QString image = writeImage(dir.filePath(QStringLiteral("media/plan.png")), Qt::green);
        Answers answers;
        auto window = makeWindow(answers);
        // The fixture shows guides 1 and 2. Guide 0 is not on the canvas, so a reference that
        // slipped by one would name the wrong hall.
        for (const char *title : {"Hall 0", "Hall 1", "Hall 2"})
            addGuide(*window, QString::fromLatin1(title));
        const CanvasTabSettings fixture = everyKindCanvas(image);
        window->addCanvasTab(&fixture);
        const QString first = dir.filePath(QStringLiteral("first.tvp"));
        QVERIFY(window->saveProjectToPath(first, false));

        // value(0) gives default settings when the file held no canvas, so the size comparison
        // fails instead of an index running out of range.
        const CanvasTabSettings saved = readDocument(first).canvasTabs.value(0);
        QCOMPARE(saved.objects.size(), fixture.objects.size());
        QCOMPARE(saved.objects.at(2).imageFilePath, QStringLiteral("media/plan.png"));
        // Guide pictures carry their guide's title.
        QCOMPARE(storedGuides(saved), (QMap<QString, int>{{"Hall 1", 1}, {"Hall 2", 2}}));
        QCOMPARE(saved.selectedGuideIndex, 2);
        QCOMPARE(saved.backgroundColor, kBoardColor);

        Answers other;
        auto reopened = makeWindow(other);
        QVERIFY(reopened->loadProject(first, true));
        QCOMPARE(reopened->canvasTabs().size(), 1);
        CanvasTab *canvas = reopened->canvasTabs().constFirst();
        QCOMPARE(shownGuides(*reopened, canvas), (QMap<QString, QString>{{"Hall 1", "Hall 1"}, {"Hall 2", "Hall 2"}}));
        for (const CanvasWidget::Object &object : canvas->canvas()->objects) {
            // A guide's picture may be held as an image or as a texture, and either one shows that
            // it was rendered after loading.
            if (object.guideSourceId >= 0)
                QVERIFY2(!object.image.isNull() || object.guideTexture, qPrintable(object.name));
        }
        QCOMPARE(canvas->canvas()->objects.at(2).sourcePath, image);
        // Loading alone must not count as a change, even though placing the objects sets their
        // names and pictures.
        QVERIFY(!reopened->hasUnsavedChanges());
        // Goes into the same folder as the first file. Image paths are stored relative to the
        // project file, so another folder would change them and the byte comparison could not
        // hold.
        const QString second = dir.filePath(QStringLiteral("second.tvp"));
        QVERIFY(reopened->saveProjectToPath(second, false));
        // Compared as JSON before the bytes, which tells a difference in content from one that
        // lies only in how the file is written.
        QCOMPARE(buildProjectJson(readDocument(second)), buildProjectJson(readDocument(first)));
        QCOMPARE(readAll(second), readAll(first));
        QVERIFY(other.asked.isEmpty());
    }

    // A plain save copies a pasted clipboard image of a canvas into source/ beside the file.
    void saveCopiesPastedImagesIntoSource()
    {
        QTemporaryDir dir;
        // Lies in data/, outside the project's folder show/, so a copy under show/source/ can only
        // come from the save.
        const QString pasted = writeImage(dir.filePath(QStringLiteral("data/clipboard_canvas_7.png")), Qt::yellow);
        Answers answers;
        auto window = makeWindow(answers);
        CanvasTabSettings board = colouredCanvas(QStringLiteral("Board"), false, pasted);
        window->addCanvasTab(&board);
        const QString project = dir.filePath(QStringLiteral("show/show.tvp"));
        QDir().mkpath(QFileInfo(project).absolutePath());
        QVERIFY(window->saveProjectToPath(project, false));
        const QString copy = dir.filePath(QStringLiteral("show/source/clipboard_canvas_7.png"));
        // A missing copy loads as a null image, whose pixelColor() is an invalid colour, so this
        // line also checks that the file exists.
        QCOMPARE(QImage(copy).pixelColor(0, 0), QColor(Qt::yellow));
        QCOMPARE(readDocument(project).canvasTabs.constFirst().objects.at(1).imageFilePath,
                 QStringLiteral("source/clipboard_canvas_7.png"));
    }

    // The backup refers to the canvas image from inside the backup folder.
    void backupCarriesTheCanvas()
    {
        QTemporaryDir dir;
        const QString image = writeImage(dir.filePath(QStringLiteral("media/plan.png")), Qt::green);
        Answers answers;
        auto window = makeWindow(answers);
        addGuide(*window, QStringLiteral("Hall"));
        const CanvasTabSettings fixture = everyKindCanvas(image);
        window->addCanvasTab(&fixture);
        // The project needs a place on disk first, since the backup folder is looked for beside
        // the saved file.
        QVERIFY(window->saveProjectToPath(dir.filePath(QStringLiteral("show.tvp")), false));
        window->backupProject();
        // The backup's file name is not known beforehand, so the folder is listed. Exactly one
        // entry also shows that one call wrote one backup.
        const QStringList backups = QDir(dir.filePath(QStringLiteral("backup"))).entryList({QStringLiteral("*.tvp")});
        QCOMPARE(backups.size(), 1);
        const ProjectDocument backup = readDocument(dir.filePath(QStringLiteral("backup/") + backups.constFirst()));
        QCOMPARE(backup.canvasTabs.size(), 1);
        // Only the first guide is open: the pictures of the second and third have no guide.
        QCOMPARE(backup.canvasTabs.constFirst().objects.size(), fixture.objects.size() - 2);
        // Six of the eight objects are left, and the image file has moved from position 2 to 0.
        // Its path climbs out of backup/ first, so it resolves from where the backup lies.
        QCOMPARE(backup.canvasTabs.constFirst().objects.at(0).imageFilePath, QStringLiteral("../media/plan.png"));
    }

    void guideReferencesFollowDeletedAndMovedGuides()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        addGuide(*window, QStringLiteral("A"));
        addGuide(*window, QStringLiteral("B"));
        addGuide(*window, QStringLiteral("C"));
        CanvasTabSettings board;
        board.title = QStringLiteral("Board");
        board.objects = {guideImage(0, QStringLiteral("of A"), -0.5), guideImage(1, QStringLiteral("of B"), 0.0),
                         guideImage(2, QStringLiteral("of C"), 0.5)};
        CanvasTab *canvas = window->addCanvasTab(&board);
        // Guide pictures carry their guide's title.
        const QMap<QString, QString> before{{"A", "A"}, {"B", "B"}, {"C", "C"}};
        QCOMPARE(shownGuides(*window, canvas), before);

        // Delete A, then drag C in front of B: the guide positions change under the canvas.
        window->deleteTab(0);
        QTabBar *bar = window->mainTabs->tabBar();
        // Tab indexes are looked up through the guides' source ids, which stay the same while
        // positions change.
        const int b = window->tabIndexForGuideSourceId(MainWindow::guideSourceId(window->guideTabs().at(0)));
        const int c = window->tabIndexForGuideSourceId(MainWindow::guideSourceId(window->guideTabs().at(1)));
        bar->moveTab(c, b);
        QCOMPARE(window->mainTabs->tabText(0), QStringLiteral("C"));
        // The canvas is made current again before the comparison, so the board is read as it
        // stands after the guides have moved.
        window->mainTabs->setCurrentWidget(canvas);
        QCOMPARE(shownGuides(*window, canvas), (QMap<QString, QString>{{"B", "B"}, {"C", "C"}}));

        // A copy made now shows the same guides: positions count in tab order.
        window->duplicateTab(window->mainTabs->indexOf(canvas));
        CanvasTab *copy = window->canvasTabs().at(1);
        QCOMPARE(shownGuides(*window, copy), (QMap<QString, QString>{{"B", "B"}, {"C", "C"}}));

        const QString path = dir.filePath(QStringLiteral("moved.tvp"));
        QVERIFY(window->saveProjectToPath(path, false));
        const ProjectDocument document = readDocument(path);
        // C now comes first, so the file stores 0 for C and 1 for B. Positions left over from
        // before the move would name other guides on opening.
        QCOMPARE(storedGuides(document.canvasTabs.at(0)), (QMap<QString, int>{{"B", 1}, {"C", 0}}));
        QCOMPARE(document.guides.at(0).explain, QStringLiteral("C"));

        Answers other;
        auto reopened = makeWindow(other);
        QVERIFY(reopened->loadProject(path, true));
        for (CanvasTab *tab : reopened->canvasTabs())
            QCOMPARE(shownGuides(*reopened, tab), (QMap<QString, QString>{{"B", "B"}, {"C", "C"}}));
    }

    // Deleting a guide names the tabs that show it, and takes its pictures off the board then:
    // what the canvas shows afterwards is what is saved and opened again.
    void deletedGuideLeavesTheBoardAsSaved()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        QStringList asked;
        // Replaces the answer set by makeWindow() so that the wording of each question is kept. It
        // still agrees, and the deletions go ahead.
        window->confirmTabDeletion = [&asked](const QString &question) {
            asked << question;
            return true;
        };
        addGuide(*window, QStringLiteral("Alpha"));
        // Tabs are kept as pointers and their index is looked up just before each deletion, since
        // every deletion shifts the tabs behind it.
        GuideTab *bravo = addGuide(*window, QStringLiteral("Bravo"));
        GuideTab *charlie = addGuide(*window, QStringLiteral("Charlie"));
        CanvasTabSettings board;
        board.title = QStringLiteral("Plan");
        board.objects = {guideImage(0, QStringLiteral("of Alpha"), -0.5), guideImage(1, QStringLiteral("of Bravo"), 0.5),
                         typed(QStringLiteral("text_box"), QStringLiteral("Note"), 0.2)};
        CanvasTab *canvas = window->addCanvasTab(&board);
        QCOMPARE(shownGuides(*window, canvas), (QMap<QString, QString>{{"Alpha", "Alpha"}, {"Bravo", "Bravo"}}));
        // Opens a 3D view with a single object that shows the guide at the given position. Built
        // from JSON, it needs only the two keys that matter here.
        const auto view = [&window](const QString &title, int guide) {
            QJsonObject object{{QStringLiteral("guide_index"), guide}};
            const Guide3DViewSettings settings = guide3DViewSettingsFromJson(
                QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("objects"), QJsonArray{object}}});
            window->show3DView(&settings);
        };
        // Room shows Bravo and Foyer shows Alpha, so the question about Bravo must name Room and
        // leave Foyer out.
        view(QStringLiteral("Room"), 1);
        view(QStringLiteral("Foyer"), 0);
        // A step to undo from before the deletion, when the board still held Bravo's picture.
        canvas->canvas()->selectObject(2);
        canvas->canvas()->setSelectedOpacity(0.5);
        QCOMPARE(canvas->canvas()->undoStack.size(), 1);

        // Charlie is shown nowhere, so its question is the short one. It stands behind Bravo,
        // whose position does not change when it goes.
        window->deleteTab(window->mainTabs->indexOf(charlie));
        window->deleteTab(window->mainTabs->indexOf(bravo));
        QCOMPARE(asked, (QStringList{QStringLiteral("Delete \"Charlie\"?"),
                                     QStringLiteral("Delete \"Bravo\"?\n\nIt is shown in \"Plan\" and \"Room\"; "
                                                    "what shows it there goes with it.")}));
        QStringList shown;
        for (const CanvasWidget::Object &object : canvas->canvas()->objects)
            shown << object.name;
        QCOMPARE(shown, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Note")}));
        // Undo on the board does not bring back a picture of the deleted guide.
        QVERIFY(canvas->canvas()->undo());
        QCOMPARE(canvas->canvas()->objects.size(), 2);
        // The undo still does its own work: the note's opacity goes from 0.5 back to 1.0 while the
        // board keeps its two objects. The redo then restores 0.5 before the save.
        QCOMPARE(canvas->canvas()->objects.at(1).opacity, 1.0);
        QVERIFY(canvas->canvas()->redo());

        const QString path = dir.filePath(QStringLiteral("plan.tvp"));
        QVERIFY(window->saveProjectToPath(path, false));
        Answers other;
        auto reopened = makeWindow(other);
        QVERIFY(reopened->loadProject(path, true));
        QStringList opened;
        for (const CanvasWidget::Object &object : reopened->canvasTabs().constFirst()->canvas()->objects)
            opened << object.name;
        QCOMPARE(opened, shown);
    }

    void duplicatesAndNewProject()
    {
        QTemporaryDir dir;
        const QString image = writeImage(dir.filePath(QStringLiteral("plan.png")), Qt::blue);
        Answers answers;
        auto window = makeWindow(answers);
        for (const char *title : {"Hall 0", "Hall 1", "Hall 2"})
            addGuide(*window, QString::fromLatin1(title));
        const CanvasTabSettings fixture = everyKindCanvas(image);
        CanvasTab *original = window->addCanvasTab(&fixture);
        window->duplicateTab(window->mainTabs->indexOf(original));
        const QList<CanvasTabSettings> canvases = window->collectCanvasSettings();
        QCOMPARE(canvases.size(), 2);
        // The JSON holds every stored field, so the copy matches in title, view and objects and
        // not just in their number.
        QCOMPARE(canvasJson(canvases.at(1)), canvasJson(canvases.at(0)));
        QCOMPARE(canvases.at(0).objects.size(), fixture.objects.size());
        QCOMPARE(window->mainTabs->currentWidget(), window->canvasTabs().at(1));

        // New Project (answered Discard) leaves no canvas and counts titles from the start.
        answers.reply = QMessageBox::Discard;
        // The project has unsaved changes here, and Discard lets them go without a save.
        window->newProject();
        QVERIFY(window->canvasTabs().isEmpty());
        QCOMPARE(window->projectTabCount(), 0);
        CanvasTab *fresh = window->addCanvasTab(nullptr);
        QCOMPARE(window->mainTabs->tabText(window->mainTabs->indexOf(fresh)), QStringLiteral("Canvas"));
        QVERIFY(fresh->offeredGuideSources().isEmpty());
    }

    // Pages without a guide image, one full of text and a picture as a template's pages are
    // and one empty, have no guide to export: said so, and no error, when nothing failed.
    void exportAllGuidesWritesCanvases()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        addGuide(*window, QStringLiteral("Hall"));
        // The guide's picture gives the canvas its export size.
        CanvasTabSettings same = colouredCanvas(QStringLiteral("Same"), false);
        // The name is left empty, as placing the picture names it after its guide.
        same.objects.append(guideImage(0, QString(), 0.0));
        // Added twice on purpose of the file names: two canvases titled "Same" must not overwrite
        // each other's picture, and the second one gets "_2".
        window->addCanvasTab(&same);
        window->addCanvasTab(&same);
        const CanvasTabSettings notes =
            colouredCanvas(QStringLiteral("Notes"), false, writeImage(dir.filePath(QStringLiteral("logo.png")), Qt::red));
        window->addCanvasTab(&notes);
        window->addCanvasTab(nullptr);
        // The start page is the last tab, at count - 1, so the canvas just added is at count - 2.
        const QString emptyName = window->mainTabs->tabText(window->mainTabs->count() - 2);
        const QString folder = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(folder);
        window->chooseExportFolder = [folder](const QString &) { return folder; };
        QString title;
        QString text;
        // Has to be set up before exportAllGuides(), which does not return while its message box
        // is open.
        answerNextMessageBox(&title, &text);
        window->exportAllGuides();
        QCOMPARE(title, QStringLiteral("Export All Guides"));
        // Three tabs are written: the guide and the two canvases titled "Same". The two pages
        // without a guide are listed with their reason, in tab order.
        QCOMPARE(text, QStringLiteral("Exported 3 tab(s) to %1.\n\n"
                                      "Notes: The page holds no guide image, so it has no guide to export.\n"
                                      "%2: The page holds no guide image, so it has no guide to export.")
                           .arg(QDir::toNativeSeparators(folder), emptyName));
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Exported 3 tab(s) to %1").arg(QDir::toNativeSeparators(folder)));

        QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 3);
        const QStringList canvasFiles = files.filter(QStringLiteral("Same_"));
        QCOMPARE(canvasFiles.size(), 2);
        QVERIFY(canvasFiles.at(0) != canvasFiles.at(1));
        // The names come sorted, and "." sorts before "_", so the file without the number is first
        // and the "_2" file second.
        QVERIFY2(canvasFiles.at(0).endsWith(QStringLiteral(".png")) && canvasFiles.at(1).contains(QStringLiteral("_2.png")),
                 qPrintable(canvasFiles.join(QLatin1Char(' '))));
        const QImage written(QDir(folder).filePath(canvasFiles.at(0)));
        QVERIFY(!written.isNull());
    }

    // Export > PNG on a page of the built-in template (a title, a picture and texts, but
    // no guide image) says what the page lacks, before any file dialog, and writes nothing;
    // the file routine gives the same reason, as Export All Guides lists it.
    void templatePageSaysItHoldsNoGuide()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        window->addTemplateTabs();
        QList<CanvasTab *> pages;
        for (int i = 0; i < window->mainTabs->count(); ++i) {
            // The other tabs, such as the start page, are no canvas, and the cast gives null for
            // them.
            if (auto *page = qobject_cast<CanvasTab *>(window->mainTabs->widget(i)))
                pages.append(page);
        }
        QVERIFY(!pages.isEmpty());
        const QString reason = QStringLiteral("The page holds no guide image, so it has no guide to export.");
        for (CanvasTab *page : pages) {
            QVERIFY(!page->canvas()->objects.isEmpty());
            QVERIFY(!page->hasGuideImageToExport());
            window->mainTabs->setCurrentWidget(page);
            QString title;
            QString text;
            answerNextMessageBox(&title, &text);
            page->exportPng();
            // Waits, so the test holds whether the box opens inside exportPng() or only once
            // events run. The text was filled in the same tick as the title and can be compared
            // directly.
            QTRY_COMPARE(title, QStringLiteral("Export failed"));
            QCOMPARE(text, reason);

            QString error;
            QVERIFY(!page->exportPngToFile(dir.filePath(QStringLiteral("page.png")), &error));
            QCOMPARE(error, reason);
        }
        // Covers both ways on all pages: neither exportPng() nor exportPngToFile() may leave so
        // much as an empty file behind.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void documentPagesShowTheBoard()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        addGuide(*window, QStringLiteral("Hall"));
        const CanvasTabSettings shown = colouredCanvas(QStringLiteral("Board"), false);
        const CanvasTabSettings skipped = colouredCanvas(QStringLiteral("Hidden"), true);
        window->addCanvasTab(&shown);
        window->addCanvasTab(&skipped);

        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
        // The guide and the canvas "Board". The canvas "Hidden" carries the skip flag and gets no
        // page.
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(1).kind, QStringLiteral("Canvas"));
        QCOMPARE(pages.at(1).title, QStringLiteral("Board"));
        QVERIFY2(shareOfColor(pages.at(1).image, kBoardColor) > 0.3,
                 qPrintable(QString::number(shareOfColor(pages.at(1).image, kBoardColor))));

        answers.documentFile = dir.filePath(QStringLiteral("views.pdf"));
        window->exportTabViewsToPdf();
        QCOMPARE(pdfPageCount(answers.documentFile), 2);
        const QImage page = pdfPage(answers.documentFile, 2, dir.path());
        QVERIFY(!page.isNull());
        // Looser than the check on the page image above, 24 instead of 12 and 0.2 instead of 0.3,
        // since this page went through a PDF and was rendered again at 40 dpi.
        QVERIFY2(shareOfColor(page, kBoardColor, 24) > 0.2, qPrintable(QString::number(shareOfColor(page, kBoardColor, 24))));

        answers.documentFile = dir.filePath(QStringLiteral("views.pptx"));
        window->exportTabViewsToPptx();
        // A user profile of its own keeps LibreOffice apart from the user's settings and from an
        // instance that is already running.
        QTemporaryDir profile;
        const QString converted = dir.filePath(QStringLiteral("converted"));
        // Three minutes instead of the usual one, as a first start with an empty profile has to
        // set that profile up.
        QVERIFY(runTool(QStringLiteral("libreoffice"),
                        {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                         QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                         QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), converted,
                         answers.documentFile},
                        180000));
        // LibreOffice keeps the base name, so views.pptx becomes views.pdf. The separate folder
        // keeps it from replacing the PDF that was exported directly.
        const QString deck = QDir(converted).filePath(QStringLiteral("views.pdf"));
        QCOMPARE(pdfPageCount(deck), 2);
        const QImage slide = pdfPage(deck, 2, converted);
        QVERIFY2(shareOfColor(slide, kBoardColor, 24) > 0.2, qPrintable(QString::number(shareOfColor(slide, kBoardColor, 24))));
    }

    void olderFilesOpenAsCanvasTabs()
    {
        QTemporaryDir dir;
        // A canvas as an earlier build kept and wrote it: its JSON, keys it never read
        // included, under the older "composite" names.
        QJsonObject stored = canvasTabSettingsToJson(colouredCanvas(QStringLiteral("Old board"), false));
        // A key the reader does not know must not stop the file from opening.
        stored.insert(QStringLiteral("unknown_key"), 5);
        // The tab list refers to the canvas by kind and index: "composite" and 0 mean the first
        // entry of composite_tabs. With no guides, the canvas is the project's only tab besides
        // the start page.
        QJsonObject root{{"format", "TarvolentGuide"},
                         {"version", 6},
                         {"guides", QJsonArray()},
                         {"composite_tabs", QJsonArray{stored}},
                         {"tabs", QJsonArray{QJsonObject{{"kind", "composite"}, {"index", 0}}}}};
        const QString path = dir.filePath(QStringLiteral("old.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(root).toJson());
        // Closed before loading, so that everything written has reached the file.
        file.close();

        Answers answers;
        auto window = makeWindow(answers);
        QVERIFY(window->loadProject(path, true));
        QCOMPARE(window->guideTabCount(), 0);
        QCOMPARE(window->canvasTabs().size(), 1);
        CanvasTab *canvas = window->canvasTabs().constFirst();
        QCOMPARE(window->mainTabs->currentWidget(), canvas);
        QCOMPARE(window->mainTabs->tabText(0), QStringLiteral("Old board"));
        QCOMPARE(canvas->canvas()->objects.size(), 1);
        QCOMPARE(canvas->canvas()->objects.constFirst().textBoxText, QStringLiteral("Note"));

        // Written again in today's form, the canvas alone.
        const QString saved = dir.filePath(QStringLiteral("new.tvp"));
        QVERIFY(window->saveProjectToPath(saved, false));
        const ProjectDocument document = readDocument(saved);
        QCOMPARE(document.canvasTabs.size(), 1);
        // Compared with a freshly built canvas, so the way through the older form and back must
        // not alter any stored field.
        QCOMPARE(canvasJson(document.canvasTabs.constFirst()),
                 canvasJson(colouredCanvas(QStringLiteral("Old board"), false)));
        Answers other;
        auto reopened = makeWindow(other);
        QVERIFY(reopened->loadProject(saved, true));
        QCOMPARE(reopened->canvasTabs().size(), 1);
    }

    void boardShowsAChangedGuideWithoutInput()
    {
        // The guide is edited while its tab is current; back on the canvas, the board's next
        // frame shows the new picture, size and name with no input on the board.
        Answers answers;
        auto window = makeWindow(answers);
        GuideTab *guide = addGuide(*window, QStringLiteral("Hall"));
        CanvasTabSettings settings;
        settings.objects = {guideImage(0, QStringLiteral("Hall"), 0.0)};
        CanvasTab *canvas = window->addCanvasTab(&settings);
        CanvasWidget *board = canvas->canvas();
        QTRY_VERIFY(board->isVisible());
        QCOMPARE(board->objects.size(), 1);
        // The board measures a guide at 0.001 units per pixel, so the default width of 1920 pixels
        // gives 1.92.
        QCOMPARE(board->objects[0].baseWidth, 1.92);

        window->mainTabs->setCurrentWidget(guide);
        // The edit has to happen while the board is hidden, since a visible board could pick up
        // the change by itself before the tab is switched.
        QTRY_VERIFY(!board->isVisible());
        GuideSettings wider = guide->settings();
        wider.real_width = wider.pixel_width = 2400;
        wider.explain = QStringLiteral("Hall B");
        guide->applySettings(wider, false);
        const QSize changed = guide->guideImageSize();
        // If the width had stayed at 1920, the comparisons below would pass without any update.
        QVERIFY(changed.width() != 1920);

        struct Shown {
            double width;
            QString name;
        };
        QList<Shown> frames;
        // Notes what the board holds at the moment a frame is presented, so the test can tell an
        // updated object from an updated frame. An empty board is noted as width 0.0 and no name,
        // which never matches.
        canvas->setFramePresentedCallback([&frames, board] {
            frames.append({board->objects.isEmpty() ? 0.0 : board->objects[0].baseWidth,
                           board->objects.isEmpty() ? QString() : board->objects[0].name});
        });
        window->mainTabs->setCurrentWidget(canvas);
        // Already true right after the switch, before any event has run. The wait below is for the
        // frame that shows it.
        QCOMPARE(board->objects[0].baseWidth, changed.width() * 0.001);
        QTRY_VERIFY(!frames.isEmpty() && frames.last().width == changed.width() * 0.001);
        QCOMPARE(frames.last().name, QStringLiteral("Hall B"));
    }

    void boardIsAViewport()
    {
        Answers answers;
        auto window = makeWindow(answers);
        CanvasTabSettings settings = colouredCanvas(QStringLiteral("Board"), false);
        CanvasTab *canvas = window->addCanvasTab(&settings);
        CanvasWidget *board = canvas->canvas();
        QTRY_VERIFY(board->isVisible());

        // The render-rate meter counts the board's frames while its tab is current.
        window->resetRenderFps();
        for (int i = 0; i < 3; ++i)
            board->repaintNow();
        QTRY_VERIFY(window->renderFpsClock.isValid());
        // The counter may already have been turned into a rate and started again, so either value
        // proves that frames were counted.
        QVERIFY(window->renderFrameCount > 0 || window->renderFps > 0.0);

        // The UI scale leaves the board's sizes alone.
        const QSize minimum = board->minimumSize();
        const QSize maximum = board->maximumSize();
        window->setUiScale(1.6, false, false);
        QCOMPARE(board->minimumSize(), minimum);
        QCOMPARE(board->maximumSize(), maximum);
        // Back to the normal scale before the history is tested.
        window->setUiScale(1.0, false, false);

        // Edit > Undo and Redo reach the canvas's own history.
        const int count = int(board->objects.size());
        // Adds one object as one step. The window's undo and redo act on the current tab, which is
        // this canvas since it was added last.
        board->addCommentObject();
        QCOMPARE(int(board->objects.size()), count + 1);
        window->undoCurrentTab();
        QCOMPARE(int(board->objects.size()), count);
        window->redoCurrentTab();
        QCOMPARE(int(board->objects.size()), count + 1);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestCanvasTabs)
#include "tst_canvastabs.moc"
