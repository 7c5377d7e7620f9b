// Tab views as document pages on the real window under Xvfb: guide tabs rendered by their
// GPU previews and captured in visual order with their title options, 3D View tabs with
// one page per saved camera view, lidar tabs, the progress dialog, and the PDF and PPTX
// commands end to end with real files in temporary
// folders (checked with pdfinfo and unzip). Boxes and the save dialog go through the
// window's seams; the real save dialog is answered once as a user would.
#include <QtTest>

#include "tests/app/threedview_fixture.h"

#include "lidar/LidarTab.h"
#include "app/MainWindow.h"
#include "guide/ExportStartFolder.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "project/DocumentExport.h"
#include "scene/core/SceneObject.h"
#include "tests/platform/movie_fixtures.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// What the window's seams were asked.
struct Seams {
    // In the order asked; the seam answers each one with Ok, so a question that offers other
    // buttons is never declined here.
    QList<MainWindow::ProjectQuestion> asked;
    QStringList infos;
    QStringList dialogs;  // caption|suggested file|filter
    // What the file seam returns as the user's choice. Left empty it stands for a cancelled
    // dialog, which suggestedFileAndCancel() relies on.
    QString chosenFile;

    // Joins title and text as "title|text" for comparing whole lists. Icon and buttons are left
    // out, so a test that cares about them looks at asked itself.
    QStringList warnings() const
    {
        QStringList result;
        for (const MainWindow::ProjectQuestion &question : asked)
            result << question.title + QLatin1Char('|') + question.text;
        return result;
    }
};

// Builds a shown window whose boxes are recorded in seams instead of opened. The lambdas hold
// seams by reference, so it must outlive the window: declare Seams before the window, as the tests
// do, and it is destroyed after it. Without the file seam the export opens the real save dialog.
std::unique_ptr<MainWindow> makeWindow(Seams &seams, bool withFileSeam = true)
{
    auto window = std::make_unique<MainWindow>();
    // Set before prepareStartupProject() runs, like the flag and the seams below, so that they are
    // in place for whatever that call does.
    window->setProperty("skipStartupSample", true);
    // The startup report's status message would mix with the export's own.
    window->startupReportScheduled = true;
    window->askProjectQuestion = [&seams](const MainWindow::ProjectQuestion &question) {
        seams.asked.append(question);
        return QMessageBox::Ok;
    };
    window->showProjectInfo = [&seams](const QString &title, const QString &text) {
        seams.infos << title + QLatin1Char('|') + text;
    };
    if (withFileSeam) {
        window->chooseDocumentExportFile = [&seams](const QString &caption, const QString &suggested,
                                                    const QString &filter) {
            seams.dialogs << caption + QLatin1Char('|') + suggested + QLatin1Char('|') + filter;
            return seams.chosenFile;
        };
    }
    window->prepareStartupProject();
    // A fixed size keeps captures comparable from run to run; the screen points sampled in the
    // cover test are also worked out from it.
    window->resize(1280, 800);
    window->show();
    // A window that is not exposed in time gives a warning only; the test goes on and fails at its
    // own checks if it needed the screen.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("main window not exposed");
    return window;
}

// Every cell in one colour, so that each tab's capture is told apart by its colour.
GuideSettings colouredGuide(const QString &title, const QColor &cells, int pattern)
{
    GuideSettings settings;
    settings.explain = title;
    settings.guide_pattern = pattern;
    settings.auto_col = false;
    // cellCount() is asked after guide_pattern has been set, so the list fits the chosen pattern
    // if the count depends on it. Keep this order.
    settings.colors = QList<QColor>(settings.cellCount(), cells);
    return settings;
}

// Many callers pass a temporary, so the pointer handed on is good only until this call returns.
GuideTab *addGuide(MainWindow &window, const GuideSettings &settings)
{
    return window.addGuideTab(&settings, false, false, true);
}

// Share of sampled pixels within the tolerance of the colour.
double colourShare(const QImage &image, const QColor &colour, int tolerance = 40)
{
    int near = 0;
    int sampled = 0;
    // Every seventh pixel both ways is enough for a share and keeps the slow pixelColor() calls
    // down: a 1920 by 1200 image gives 275 by 172 samples, 47300 in place of 2.3 million.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            const QColor c = image.pixelColor(x, y);
            ++sampled;
            // All three channels must be near. With the default tolerance of 40, the red 220, 40,
            // 40 takes in red from 180 up and green and blue up to 80, so the cell colours of the
            // tests do not overlap.
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                ++near;
        }
    }
    // A null image has no rows and so no samples; it counts as holding none of the colour instead
    // of dividing by zero.
    return sampled ? double(near) / sampled : 0.0;
}

// Share of sampled pixels differing by more than a few levels in any channel.
double differingShare(const QImage &a, const QImage &b)
{
    // Images of different size count as wholly different, which fails every "less than" check. It
    // also keeps the reads from b within its bounds, as the loops run over the size of a.
    if (a.size() != b.size())
        return 1.0;
    int differing = 0;
    int sampled = 0;
    for (int y = 0; y < a.height(); y += 5) {
        for (int x = 0; x < a.width(); x += 5) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            ++sampled;
            // One channel is enough. A value of 100 against 106 still counts as equal, 100 against
            // 107 as different, which leaves room for small rounding between two renderings.
            if (std::abs(p.red() - q.red()) > 6 || std::abs(p.green() - q.green()) > 6
                || std::abs(p.blue() - q.blue()) > 6)
                ++differing;
        }
    }
    return double(differing) / sampled;
}

// Share of sampled pixels of strong colour: a testsrc2 movie is mostly such pixels, the
// grey view with its grid and dimension lines hardly any.
double saturatedShare(const QImage &image)
{
    int strong = 0;
    int sampled = 0;
    for (int y = 0; y < image.height(); y += 6) {
        for (int x = 0; x < image.width(); x += 6) {
            ++sampled;
            // Saturation runs from 0 for any grey to 255. A pixel of 200, 100, 100 has about 127
            // and counts; 200, 110, 110 has about 114 and does not.
            if (image.pixelColor(x, y).hsvSaturation() > 120)
                ++strong;
        }
    }
    return sampled ? double(strong) / sampled : 0.0;
}

// The scene keeps its movie frame timer to itself; the test reaches it through a member pointer.
struct MovieTimerPeek : D3D11SceneWidget {
    using D3D11SceneWidget::movieFrameTimer;
};

// Records "title|label|value|maximum" of every visible progress dialog while the window works.
class ProgressRecorder {
public:
    // Starts watching at once, so create it just before the call under test. It sees a dialog only
    // when that call lets the event loop run while the dialog is up.
    ProgressRecorder()
    {
        // With interval 0 the timer fires each time events are processed, so short-lived dialog
        // states are caught as well.
        m_timer.setInterval(0);
        // The lambda captures this without a context object. That holds because the sender is a
        // member: the connection ends with the recorder.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QProgressDialog *>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                // The four texts go into one arg() call, which fills the places in a single pass.
                // With chained calls a label such as "Scan %2 / %3" would have its own "%2"
                // replaced; lidarTabs() uses just such a title.
                const QString seen = QStringLiteral("%1|%2|%3|%4")
                                         .arg(dialog->windowTitle(), dialog->labelText(),
                                              QString::number(dialog->value()), QString::number(dialog->maximum()));
                // Only a change is recorded, since the timer sees the same state many times. A
                // state that comes back after another one is listed again.
                if (m_seen.isEmpty() || m_seen.last() != seen)
                    m_seen << seen;
                // Once set this stays set, so a single wrong sighting is enough to fail
                // allWindowModal().
                if (dialog->windowModality() != Qt::WindowModal)
                    m_notWindowModal = true;
            }
        });
        m_timer.start();
    }
    const QStringList &seen() const { return m_seen; }
    // Also true when no dialog was seen at all, so a test should check seen() as well.
    bool allWindowModal() const { return !m_notWindowModal; }

private:
    QTimer m_timer;
    QStringList m_seen;
    bool m_notWindowModal = false;
};

// Looks for dialogs still on screen after an export. One that is hidden but not yet deleted does
// not count.
bool anyVisibleProgressDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

// Runs a command line tool and waits for it, returning its standard output. A tool that is not
// installed, takes over 30 seconds or exits with an error gives an empty string, the same as a
// tool that prints nothing, so callers judge by the parsed text or by the file the tool should
// have made.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // ends up here too.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Returns -1 when pdfinfo failed or printed no page line, so an unreadable or missing file never
// equals an expected count.
int pdfPageCount(const QString &path)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    // The multiline option lets ^ match at the start of each line; "Pages:" stands in the middle
    // of the output. A line "Pages:   3" gives 3.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                                             QRegularExpression::MultilineOption)
                                              .match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Names in the order the archive lists them, one per line. The newline at the end would leave an
// empty last part, hence the skipping. A failed run gives an empty list.
QStringList zipEntries(const QString &path)
{
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The expected entries in archive order, since the lists are compared element by element: 11 fixed
// parts, then three for each slide. Three slides make 20 entries.
QStringList pptxEntriesForSlides(int slides)
{
    QStringList entries{"[Content_Types].xml",
                        "_rels/.rels",
                        "docProps/core.xml",
                        "docProps/app.xml",
                        "ppt/presentation.xml",
                        "ppt/_rels/presentation.xml.rels",
                        "ppt/slideMasters/slideMaster1.xml",
                        "ppt/slideMasters/_rels/slideMaster1.xml.rels",
                        "ppt/slideLayouts/slideLayout1.xml",
                        "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                        "ppt/theme/theme1.xml"};
    // Slides count from 1, and each brings its picture, its page and its relations in that order
    // before the next slide starts.
    for (int n = 1; n <= slides; ++n) {
        entries << QStringLiteral("ppt/media/image%1.png").arg(n) << QStringLiteral("ppt/slides/slide%1.xml").arg(n)
                << QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(n);
    }
    return entries;
}

// Runs the command for the test row's format; anything but "pdf" goes to PowerPoint. Both calls
// return only when the export is over, dialogs included.
void runExport(MainWindow &window, const QString &format)
{
    if (format == QLatin1String("pdf"))
        window.exportTabViewsToPdf();
    else
        window.exportTabViewsToPptx();
}

// Hands the first visible widget of type T over; after the timeout whatever modal widget
// is up is closed, so that no test can hang on a dialog.
template <typename T> void whenVisible(std::function<void(T *)> handle, int timeoutMs = 10000)
{
    // Returns at once and does its work later, so call it before the code that blocks in a dialog:
    // the polling then runs in that dialog's own event loop. Timer and clock are on the heap
    // because they outlive this call.
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(20);
    // Everything is captured by value, as the arguments and locals are gone by the time the timer
    // fires.
    QObject::connect(poll, &QTimer::timeout, [poll, clock, handle, timeoutMs] {
        T *found = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // The loop does not stop at a match, so with several visible at once the last in the
            // list is taken.
            if (auto *candidate = qobject_cast<T *>(widget); candidate && candidate->isVisible())
                found = candidate;
        }
        // Keep polling until there is a widget or the time is up; past this point the timer has
        // done its job either way.
        if (!found && clock->elapsed() <= timeoutMs)
            return;
        if (found)
            handle(found);
        else if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        poll->stop();
        // This lambda belongs to the timer's connection, so deleting the timer directly would
        // destroy it while it runs. The clock has no such tie, and after stop() nothing reads it
        // again.
        poll->deleteLater();
        delete clock;
    });
    poll->start();
}

} // namespace

// Each test builds its own window and temporary folder, so tests share no tabs or files. What they
// could share is the stored settings, which are cleared between them.
class TestDocumentExport : public QObject {
    Q_OBJECT

public:
    // QTest calls this static function before it creates the application object, which is the time
    // for settings that must be in place when the application starts.
    static void initMain()
    {
        gpu::prepareApplication();
        // A native file dialog would not be a Qt widget. With Qt's own dialog, whenVisible() can
        // find it among the top level widgets, read it and reject it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Standard paths point to test locations from here on, away from the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        // A plain QSettings() finds its store by these two names, so they are set before the first
        // one is made. The name of its own keeps clear() away from any other program's settings.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideDocumentExportTest"));
        // A run that was broken off may have left values behind, as cleanup() did not get its turn
        // then.
        QSettings().clear();
    }

    // Runs after a test function has returned and its window is destroyed, so settings written
    // while the window closes are cleared too.
    void cleanup() { QSettings().clear(); }

    void guideTabsAreCapturedInVisualOrderWithTheirTitles()
    {
        Seams seams;
        auto window = makeWindow(seams);

        GuideSettings alpha = colouredGuide(QStringLiteral("Alpha"), QColor(220, 40, 40), GuidePatternDefault);
        alpha.document_custom_title_enabled = true;
        // The blanks around the text are there to be trimmed: the page title expected below is
        // "Custom A".
        alpha.document_custom_title = QStringLiteral("  Custom A  ");
        alpha.document_title_background_color = QColor(10, 120, 200);
        // Custom title on but blank: the tab's title, yet the tab's band colour.
        GuideSettings beta = colouredGuide(QStringLiteral("Beta"), QColor(40, 200, 60), GuidePatternTarvolent);
        beta.document_custom_title_enabled = true;
        beta.document_title_background_color = QColor(200, 100, 0);
        // Custom title off: its text and colour are ignored; the band is hidden.
        GuideSettings gamma = colouredGuide(QStringLiteral("Gamma"), QColor(40, 60, 220), GuidePatternDefault);
        gamma.document_custom_title = QStringLiteral("Ignored");
        gamma.document_title_background_color = QColor(0, 0, 0);
        gamma.document_title_visible = false;
        GuideSettings skippedByBox = colouredGuide(QStringLiteral("Delta"), QColor(230, 230, 30), GuidePatternDefault);
        // One tab is skipped by its own setting and the next by a property on the tab; either
        // alone must keep it out of the pages.
        skippedByBox.document_export_skipped = true;
        const GuideSettings skippedByProperty =
            colouredGuide(QStringLiteral("Epsilon"), QColor(230, 30, 230), GuidePatternDefault);

        GuideTab *alphaTab = addGuide(*window, alpha);
        GuideTab *betaTab = addGuide(*window, beta);
        GuideTab *gammaTab = addGuide(*window, gamma);
        addGuide(*window, skippedByBox);
        GuideTab *epsilonTab = addGuide(*window, skippedByProperty);
        // The property skips the tab although its own check box is off.
        QVERIFY(!epsilonTab->isDocumentExportSkipped());
        epsilonTab->setProperty("documentExportSkipped", true);
        // Moves the third guide to the front, so the order of the tabs is Gamma, Alpha, Beta while
        // they were created as Alpha, Beta, Gamma. Pages in order of creation would fail below.
        window->mainTabs->tabBar()->moveTab(window->mainTabs->indexOf(gammaTab), 0);
        window->mainTabs->setCurrentWidget(betaTab);
        QTest::qWait(100);
        // Read after the move, which shifts the indices of the other tabs.
        const int betaIndex = window->mainTabs->currentIndex();

        ProgressRecorder recorder;
        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();

        // The capture goes through the tabs, so the tab that was current and the updating of the
        // tab widget have to be put back.
        QCOMPARE(window->mainTabs->currentIndex(), betaIndex);
        QVERIFY(window->mainTabs->updatesEnabled());
        QVERIFY(!anyVisibleProgressDialog());
        QVERIFY(recorder.allWindowModal());
        // The whole sequence is compared. The maximum is 3 although five guides were added, so
        // skipped tabs are left out before counting. The value is already n while page n is being
        // captured, and the label shows the custom title, not the tab's.
        QCOMPARE(recorder.seen(), (QStringList{"Export Progress|Preparing document capture...|0|3",
                                               "Export Progress|Capturing Gamma\n1 / 3|1|3",
                                               "Export Progress|Capturing Custom A\n2 / 3|2|3",
                                               "Export Progress|Capturing Beta\n3 / 3|3|3"}));

        QCOMPARE(pages.size(), 3);
        // These lists are all in page order, so index i means the same tab in each of them.
        const QList<GuideTab *> tabs{gammaTab, alphaTab, betaTab};
        const QStringList titles{"Gamma", "Custom A", "Beta"};
        const QList<bool> visible{false, true, true};
        // Gamma gets the default grey 91 although its settings hold black, because its custom
        // title is off. Beta has a blank custom title that is on, so its own colour counts.
        const QList<QColor> bands{QColor(91, 91, 91), QColor(10, 120, 200), QColor(200, 100, 0)};
        const QList<QColor> cells{QColor(40, 60, 220), QColor(220, 40, 40), QColor(40, 200, 60)};
        for (int i = 0; i < 3; ++i) {
            // Checks what the colour test rests on: the tab kept more than one cell and every cell
            // still has the colour given, so a wrong share below is due to the capture.
            QVERIFY(tabs.at(i)->guideSettings.colors.size() > 1);
            QVERIFY(tabs.at(i)->guideSettings.colors.count(cells.at(i)) == tabs.at(i)->guideSettings.colors.size());
            const DocumentExportPage &page = pages.at(i);
            QCOMPARE(page.kind, QStringLiteral("Guide"));
            QCOMPARE(page.title, titles.at(i));
            QCOMPARE(page.titleVisible, visible.at(i));
            QCOMPARE(page.titleBackgroundColor, bands.at(i));
            QCOMPARE(page.image.size(), QSize(kDocumentPageWidth, kDocumentPageHeight));
            // The page shows this tab's guide and none of the others.
            for (int j = 0; j < 3; ++j) {
                // A page must hold over 15 percent of its own cell colour and under 1 percent of
                // the others. A page captured before the tab was switched would show the
                // neighbour's colour and fail both ways.
                const double share = colourShare(page.image, cells.at(j));
                if (i == j)
                    QVERIFY2(share > 0.15, qPrintable(QStringLiteral("page %1 share %2").arg(i).arg(share)));
                else
                    QVERIFY2(share < 0.01, qPrintable(QStringLiteral("page %1 colour %2 share %3").arg(i).arg(j).arg(share)));
            }
        }

        // The same view as the tab's own capture, composed on its corner colour.
        for (int i = 0; i < 3; ++i) {
            window->mainTabs->setCurrentWidget(tabs.at(i));
            QTest::qWait(100);
            const QImage own = tabs.at(i)->captureViewImage(false);
            QVERIFY(!own.isNull());
            // The tab's own capture is put through the same composing as the page, so size and
            // surroundings agree and the difference is down to the view itself.
            const QImage expected = composeDocumentPageImage(own, QColor());
            QVERIFY2(differingShare(pages.at(i).image, expected) < 0.01, qPrintable(titles.at(i)));
        }
    }

    void coverHidesTheWindowAndUpdatesStateIsRestored()
    {
        Seams seams;
        auto window = makeWindow(seams);
        addGuide(*window, colouredGuide(QStringLiteral("Solo"), QColor(220, 40, 40), GuidePatternDefault));
        QTest::qWait(100);
        // Switched off beforehand, so that restoring the earlier state differs from just switching
        // updates on at the end.
        window->mainTabs->setUpdatesEnabled(false);

        // What the screen shows of the window while the tab is being captured.
        QList<QColor> onScreen;
        QTimer watcher;
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // The first picture taken during a capture is enough; later timer rounds would only
            // add more points and spoil the comparison.
            if (!onScreen.isEmpty())
                return;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QProgressDialog *>(widget);
                // Waits for the label that starts with "Capturing"; the dialog is already visible
                // in the preparing step, which is too early for this check.
                if (!dialog || !dialog->isVisible() || !dialog->labelText().startsWith(QLatin1String("Capturing")))
                    continue;
                // Takes the pixels from the screen rather than asking the widgets to draw, so it
                // shows what a user would see at this moment.
                const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
                const QSize size = window->size();
                // In a window of 1280 by 800 these are 960, 600 and 160, 400 and 20, 780. The
                // scaling below turns window points into picture points: if the picture were 2560
                // wide, the first would be read at 1920, 1200.
                for (const QPoint &point : {QPoint(size.width() * 3 / 4, size.height() * 3 / 4),
                                            QPoint(size.width() / 8, size.height() / 2), QPoint(20, size.height() - 20)})
                    onScreen << shot.pixelColor(point * shot.width() / size.width());
            }
        });
        watcher.start();
        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
        watcher.stop();

        // Three entries of the cover's colour are expected, so the check also fails if the watcher
        // never got to take its picture.
        QCOMPARE(onScreen, (QList<QColor>{QColor(0x20, 0x22, 0x26), QColor(0x20, 0x22, 0x26), QColor(0x20, 0x22, 0x26)}));
        QCOMPARE(pages.size(), 1);
        // The cover hides the window on screen only: the page itself still holds the guide.
        QVERIFY(colourShare(pages.first().image, QColor(220, 40, 40)) > 0.15);
        QVERIFY(!window->mainTabs->updatesEnabled());
        // The test switched updates off, and without switching them on again the window would not
        // repaint for the check below.
        window->mainTabs->setUpdatesEnabled(true);
        // Once the cover is gone the guide shows again.
        QTest::qWait(200);
        const QImage after = window->screen()->grabWindow(window->winId()).toImage();
        // The limit is lower than for a page because the picture takes in the whole window around
        // the guide.
        QVERIFY(colourShare(after, QColor(220, 40, 40)) > 0.05);
    }

    void startPageAloneGivesNoPages()
    {
        Seams seams;
        auto window = makeWindow(seams);
        // The only tab is the start page, which gives no page of its own.
        QCOMPARE(window->mainTabs->count(), 1);
        QVERIFY(window->isStartPageTab(0));
        ProgressRecorder recorder;
        QVERIFY(window->collectDocumentExportPages().isEmpty());
        // With no pages to capture the maximum is 1, not 0; Qt shows a range of 0 to 0 as a busy
        // bar. No "Capturing" line may follow.
        QCOMPARE(recorder.seen(), QStringList{"Export Progress|Preparing document capture...|0|1"});
        QCOMPARE(window->mainTabs->currentIndex(), 0);
        QVERIFY(!anyVisibleProgressDialog());
    }

    void lidarTabs()
    {
        // Lidar tabs are grabbed as they show.
        Seams seams;
        auto window = makeWindow(seams);
        LidarTab *scan = window->addLidarTab(nullptr);
        // Placeholders in a title are text: the counts keep their own places.
        window->mainTabs->setTabText(window->mainTabs->indexOf(scan), QStringLiteral("Sc&an %2 / %3"));
        LidarTab *unnamed = window->addLidarTab(nullptr);
        LidarTab *skipped = window->addLidarTab(nullptr);
        skipped->setProperty("documentExportSkipped", true);
        const int unnamedIndex = window->mainTabs->indexOf(unnamed);
        // The fallback title is built from the tab's place: index 1 with an empty text gives "Tab
        // 2".
        QCOMPARE(unnamedIndex, 1);
        window->mainTabs->setTabText(unnamedIndex, QString());
        window->mainTabs->setCurrentWidget(scan);

        ProgressRecorder recorder;
        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
        // mid(1) drops the preparing line, so that only the capture lines are compared. The
        // skipped third tab is missing from the total of 2.
        QCOMPARE(recorder.seen().mid(1), (QStringList{"Export Progress|Capturing Scan %2 / %3\n1 / 2|1|2",
                                                      "Export Progress|Capturing Tab 2\n2 / 2|2|2"}));
        QCOMPARE(window->mainTabs->currentWidget(), scan);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).title, QStringLiteral("Scan %2 / %3"));
        QCOMPARE(pages.at(1).title, QStringLiteral("Tab 2"));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(pages.at(i).kind.isEmpty());
            QVERIFY(pages.at(i).titleVisible);
            QCOMPARE(pages.at(i).titleBackgroundColor, QColor(91, 91, 91));
        }
        // The page is the tab as it shows, scan view included.
        const QImage grab = scan->grab(QRect(QPoint(0, 0), QSize(-1, -1))).toImage();
        QCOMPARE(pages.at(0).image.size(), composeDocumentPageImage(grab, QColor()).size());
    }

    void threeDViewPages()
    {
        using W = D3D11SceneWidget;
        Seams seams;
        auto window = makeWindow(seams);
        GuideTab *guide = addGuide(*window, colouredGuide(QStringLiteral("One"), QColor(220, 40, 40), GuidePatternDefault));
        threedview_test::LiveView plain = threedview_test::addLiveView(*window);
        plain.scene->addBox(QStringLiteral("Crate"), 1500, 1500, 1500, W::BoxSourceCode);
        // Never set: a visible band with the default title and colour.
        plain.page->setProperty("documentTitleVisible", QVariant());
        plain.page->setProperty("documentCustomTitleEnabled", QVariant());

        threedview_test::LiveView tour = threedview_test::addLiveView(*window);
        tour.scene->addBox(QStringLiteral("Crate"), 1500, 1500, 1500, W::BoxSourceCode);
        tour.page->setProperty("documentCustomTitleEnabled", true);
        tour.page->setProperty("documentCustomTitle", QStringLiteral("  Hall  "));
        tour.page->setProperty("documentTitleBackgroundColor", QColor(10, 120, 200));
        tour.page->setProperty("documentTitleVisible", false);
        // A camera unlike any of the saved views, so that a camera left over from a page would
        // show in the checks at the end.
        W::CameraState before;
        before.rotationX = 0.4f;
        before.rotationY = 0.9f;
        before.focusDistance = 6.0f;
        tour.scene->setCameraState(before);
        SavedCameraView front;
        front.name = QStringLiteral("Front");
        front.view_mode = 1;
        front.focus_distance = 5.0;
        // A show flag for the crate, given by its kind and its name.
        Guide3DObjectSettings hidden;
        hidden.guide_index = BoxKindCode;
        hidden.name = QStringLiteral("Crate");
        hidden.visible = false;
        // A copy of front with the same camera, so the crate is the only thing that tells the two
        // pages apart. Its blank name leaves the page title as "Hall", with no separator.
        SavedCameraView empty = front;
        empty.name = QStringLiteral("   ");
        empty.object_show_settings = {hidden};
        // Copied from front and not from empty, so it carries no show flags: the crate hidden for
        // the page before must be back for this one.
        SavedCameraView top = front;
        top.name = QStringLiteral(" Top ");
        top.view_mode = 7; // clamped to top
        tour.page->state()->savedCameraViews = {front, empty, top};
        // A tab other than the 3D views is current, so the export has to switch away and come
        // back.
        window->mainTabs->setCurrentWidget(guide);

        ProgressRecorder recorder;
        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
        // One page for the guide, one for the view without saved cameras and three for the tour,
        // whose own current camera adds no page.
        QCOMPARE(pages.size(), 5);
        QVERIFY(recorder.seen().contains(QStringLiteral("Export Progress|Capturing 3D Simulation\n2 / 5|2|5")));
        QCOMPARE(pages.at(1).kind, QStringLiteral("3D View"));
        QCOMPARE(pages.at(1).title, QStringLiteral("3D Simulation"));
        QVERIFY(pages.at(1).titleVisible);
        QCOMPARE(pages.at(1).titleBackgroundColor, QColor(91, 91, 91));
        const QStringList titles{pages.at(2).title, pages.at(3).title, pages.at(4).title};
        // Tab title and view name are trimmed and joined by a middle dot: "  Hall  " and " Top "
        // give "Hall · Top".
        QCOMPARE(titles, (QStringList{QString::fromUtf8("Hall \u00b7 Front"), QStringLiteral("Hall"),
                                      QString::fromUtf8("Hall \u00b7 Top")}));
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(pages.at(i).image.size(), QSize(1920, 1200));
            QCOMPARE(pages.at(i).kind, QStringLiteral("3D View"));
        }
        // The band's visibility and colour belong to the tab, so its three pages share them.
        for (int i = 2; i < 5; ++i) {
            QVERIFY(!pages.at(i).titleVisible);
            QCOMPARE(pages.at(i).titleBackgroundColor, QColor(10, 120, 200));
        }
        // The saved view that hides the crate shows less of it than the same camera with it.
        QVERIFY(differingShare(pages.at(2).image, pages.at(3).image) > 0.01);

        // The view is as it was: objects shown, camera back, the guide tab current again.
        QCOMPARE(window->mainTabs->currentWidget(), guide);
        const Guide3DViewSettings after = window->capture3DViewSettings(tour.scene);
        QCOMPARE(after.objects.size(), 1);
        QVERIFY(after.objects.constFirst().visible);
        QCOMPARE(after.view_mode, 0);
        // The camera holds floats. 0.9f widened to double is about 0.89999998, too far from 0.9
        // for QCOMPARE, so the expected value is widened in the same way.
        QCOMPARE(after.view_rotation_y, double(0.9f));
        QCOMPARE(after.focus_distance, double(6.0f));
        QCOMPARE(tour.page->state()->savedCameraViews.size(), 3);
    }

    // A view saved through a projector is a page seen through it, as the user sees the
    // view when looking through the projector, not the inside of its body; the PDF page is
    // that picture too. A view looked through before the export is looked through after it.
    void projectorViewPages()
    {
        using W = D3D11SceneWidget;
        QTemporaryDir dir;
        Seams seams;
        auto window = makeWindow(seams);
        threedview_test::LiveView hall = threedview_test::addLiveView(*window);
        // Made current first, as saveCurrentCameraView() below has no argument naming the view it
        // should save.
        window->mainTabs->setCurrentWidget(hall.page);
        // Objects are numbered as they are added: the crate is 0 and the projector 1, the index
        // used below.
        hall.scene->addBox(QStringLiteral("Crate"), 3000, 2000, 1000, W::BoxSourceCode);
        hall.scene->addProjector(QStringLiteral("Beamer"), 520, 260, W::ProjectorSourceCode);
        hall.scene->object(1).positionY = 1.0f;
        hall.scene->notifyTransformState(true);
        W::CameraState orbit;
        orbit.rotationX = 0.3f;
        orbit.rotationY = 0.9f;
        orbit.focusDistance = 9.0f;
        // Set before entering the projector, because this is the camera the scene must return to
        // on leaving it.
        hall.scene->setCameraState(orbit);
        QVERIFY(hall.scene->enterProjectorView(1));
        // Saved while looking through the projector, so the view refers to it and not to the
        // orbit; the page title then reads "Beamer View 1".
        window->saveCurrentCameraView();
        QCOMPARE(hall.page->state()->savedCameraViews.size(), 1);

        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.at(0).title, QString::fromUtf8("3D Simulation \u00b7 Beamer View 1"));
        QVERIFY2(colourShare(pages.at(0).image, QColor(0, 200, 0), 60) < 0.05,
                 qPrintable(QString::number(colourShare(pages.at(0).image, QColor(0, 200, 0), 60))));
        // The view looks through the projector again, and the page is what it shows.
        QCOMPARE(hall.scene->viewedProjectorIndex(), 1);
        // Looking through the projector keeps the orbit aside. It must still be the one set above
        // and not a camera used during the export.
        QCOMPARE(hall.scene->returnCameraState().rotationY, 0.9f);
        const QImage seenThrough = composeDocumentPageImage(hall.scene->captureImage(false), QColor(40, 42, 46));
        QVERIFY2(differingShare(pages.at(0).image, seenThrough) < 0.02,
                 qPrintable(QString::number(differingShare(pages.at(0).image, seenThrough))));

        // From the orbit, the export still looks through the projector and comes back.
        hall.scene->setCameraState(orbit);
        seams.chosenFile = dir.filePath(QStringLiteral("hall.pdf"));
        runExport(*window, QStringLiteral("pdf"));
        QCOMPARE(pdfPageCount(seams.chosenFile), 1);
        QCOMPARE(hall.scene->viewedProjectorIndex(), -1);
        QCOMPARE(hall.scene->cameraState().rotationY, 0.9f);
        // With -singlefile the tool writes page.png without a page number. Its output text is not
        // used; whether it worked shows in the image being null or not.
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                             QStringLiteral("-singlefile"), seams.chosenFile,
                                             dir.filePath(QStringLiteral("page"))});
        const QImage pdfPage(dir.filePath(QStringLiteral("page.png")));
        QVERIFY(!pdfPage.isNull());
        // The expected page is scaled to the exact size of the PDF picture, ignoring the aspect
        // ratio, as a single pixel of difference in size would make differingShare() return 1.0.
        const QImage expected = renderDocumentPageImage(pages.at(0))
                                    .scaled(pdfPage.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY2(colourShare(pdfPage, QColor(0, 200, 0), 60) < 0.05,
                 qPrintable(QString::number(colourShare(pdfPage, QColor(0, 200, 0), 60))));
        // The limit is far looser than for direct captures, since the PDF page is drawn at low
        // resolution by another program and edges come out differently.
        QVERIFY2(differingShare(pdfPage.convertToFormat(expected.format()), expected) < 0.15,
                 qPrintable(QString::number(differingShare(pdfPage.convertToFormat(expected.format()), expected))));
    }

    // A project saved with a movie plane and opened again: the plane is drawn once its first
    // picture is shown, in the view and on the exported PDF page. A view too slow for its
    // movies gets no frame of the movie timer alone (every picture it finds is due, so it asks
    // for whole frames), so the timer is kept from firing here and every frame is a whole one.
    void reopenedMoviePlaneIsDrawnAndOnItsPage()
    {
        QTemporaryDir dir;
        const QString clip = movie_test::makeMovie(QDir(dir.path()), QStringLiteral("counter.mp4"), QSize(320, 180), 250);
        QVERIFY(!clip.isEmpty());
        // The view is described as data and opened from it, in the same form that
        // capture3DViewSettings() gives back in other tests.
        Guide3DViewSettings view;
        view.valid = true;
        view.title = QStringLiteral("Hall");
        view.target_y = 1.5;
        view.focus_distance = 5.0;
        Guide3DObjectSettings screen;
        screen.guide_index = PlaneKindCode;
        screen.name = QStringLiteral("Screen");
        screen.plane_width = 6000;
        screen.plane_height = 3000;
        screen.texture_guide_index = StoredTextureMovieSource;
        screen.texture_file_path = clip;
        screen.texture_movie_hwaccel = false;
        screen.texture_source_active = screen.texture_visible = true;
        view.objects.append(screen);

        Seams seams;
        auto window = makeWindow(seams);
        window->show3DView(&view);
        const QString project = dir.filePath(QStringLiteral("hall.tvp"));
        // Saved and opened in the same window, so what follows works on the view read from the
        // file. Exactly one 3D View tab is expected, so the one shown before must be gone; take
        // the page pointer only after opening.
        QVERIFY(window->saveProjectToPath(project, false));
        QVERIFY(window->openProject(project));
        QCOMPARE(window->threeDViewTabs.size(), 1);
        ThreeDViewTab *page = window->threeDViewTabs.constFirst();
        D3D11SceneWidget *scene = page->state()->sceneWidget;
        window->mainTabs->setCurrentWidget(page);
        // The using declaration makes the member reachable, yet the pointer's type is still that
        // of D3D11SceneWidget, so it applies to any scene. The timer keeps running, but its signal
        // is blocked until the end of the test. The blocker is declared after the window and so
        // lets go while the timer still exists.
        const QSignalBlocker noMovieOnlyFrames(scene->*(&MovieTimerPeek::movieFrameTimer));

        QElapsedTimer clock;
        clock.start();
        double shown = 0.0;
        // Opening and decoding the movie takes an unknown time, so the view is captured again and
        // again for up to 15 seconds. The short wait in each round lets events through, and shown
        // keeps the last share for the message.
        while (clock.elapsed() < 15000) {
            shown = saturatedShare(scene->captureImage(false));
            if (shown > 0.2)
                break;
            QTest::qWait(20);
        }
        QVERIFY2(shown > 0.2, qPrintable(QStringLiteral("the movie covers %1 of the view").arg(shown)));

        seams.chosenFile = dir.filePath(QStringLiteral("hall.pdf"));
        runExport(*window, QStringLiteral("pdf"));
        QCOMPARE(pdfPageCount(seams.chosenFile), 1);
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                             QStringLiteral("-singlefile"), seams.chosenFile,
                                             dir.filePath(QStringLiteral("page"))});
        const QImage pdfPage(dir.filePath(QStringLiteral("page.png")));
        QVERIFY(!pdfPage.isNull());
        // Measured on the finished PDF, so a page exported with an empty plane fails even though
        // the view had shown the movie.
        const double onPage = saturatedShare(pdfPage);
        QVERIFY2(onPage > 0.1, qPrintable(QStringLiteral("the movie covers %1 of the page").arg(onPage)));
    }

    // A saved view whose show flags are those of the scene is not applied: the scene is not
    // rebuilt (same objects, selection kept); one that hides an object is, and is undone.
    void savedViewsApplyOnlyWhatTheyChange_data()
    {
        QTest::addColumn<bool>("crateShown");
        QTest::addColumn<bool>("sceneKept");
        // The second column tells whether the objects survive: flags equal to the scene leave them
        // alone, while a hidden crate leads to a rebuild.
        QTest::newRow("flags as shown") << true << true;
        QTest::newRow("flags hide the crate") << false << false;
    }

    void savedViewsApplyOnlyWhatTheyChange()
    {
        using W = D3D11SceneWidget;
        QFETCH(bool, crateShown);
        QFETCH(bool, sceneKept);
        Seams seams;
        auto window = makeWindow(seams);
        threedview_test::LiveView tour = threedview_test::addLiveView(*window);
        tour.scene->addBox(QStringLiteral("Crate"), 1500, 1500, 1500, W::BoxSourceCode);
        W::CameraState before;
        before.rotationX = 0.3f;
        before.rotationY = 0.7f;
        before.focusDistance = 7.0f;
        tour.scene->setCameraState(before);
        // Selection and identity are the two signs of a rebuild: new objects get another identity,
        // and the selection is lost.
        tour.scene->selectObject(0);
        const quint64 crate = tour.scene->objectIdentity(0);

        Guide3DObjectSettings flags;
        flags.guide_index = BoxKindCode;
        flags.name = QStringLiteral("Crate");
        flags.visible = crateShown;
        SavedCameraView front;
        front.name = QStringLiteral("Front");
        front.view_mode = 1;
        front.focus_distance = 5.0;
        front.object_show_settings = {flags};
        // Takes over the show flags of front, so in the second row both views hide the crate and
        // only their cameras differ.
        SavedCameraView side = front;
        side.name = QStringLiteral("Side");
        side.view_mode = 2;
        tour.page->state()->savedCameraViews = {front, side};

        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
        QCOMPARE(pages.size(), 2);
        // Each page is drawn from its own camera, the crate seen from the front and the side.
        if (crateShown)
            QVERIFY(differingShare(pages.at(0).image, pages.at(1).image) > 0.01);
        // Compared with the expected flag rather than just required, so the row with the hidden
        // crate also proves that this check can notice a rebuild.
        QCOMPARE(tour.scene->objectIdentity(0) == crate, sceneKept);
        QCOMPARE(tour.scene->currentObjectIndex() == 0, sceneKept);
        // Holds for both rows: whether or not the scene was rebuilt, the crate is visible and the
        // orbit camera is back.
        const Guide3DViewSettings after = window->capture3DViewSettings(tour.scene);
        QCOMPARE(after.objects.size(), 1);
        QVERIFY(after.objects.constFirst().visible);
        QCOMPARE(after.view_mode, 0);
        QCOMPARE(after.view_rotation_y, double(0.7f));
        QCOMPARE(after.focus_distance, double(7.0f));
    }

    void exportWritesTheDocument_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // The suffix is added unless the name already ends in it, whatever its case: "out" becomes
        // "out.pdf", "OUT.PDF" stays, and "a.txt" becomes "a.txt.pdf" because a foreign suffix is
        // kept as part of the name.
        QTest::newRow("pdf without suffix") << "pdf" << "out" << "out.pdf";
        QTest::newRow("pdf suffix in capitals") << "pdf" << "OUT.PDF" << "OUT.PDF";
        QTest::newRow("pdf after another suffix") << "pdf" << "a.txt" << "a.txt.pdf";
        QTest::newRow("pptx without suffix") << "pptx" << "deck" << "deck.pptx";
        QTest::newRow("pptx suffix kept") << "pptx" << "Deck.PpTx" << "Deck.PpTx";
    }

    void exportWritesTheDocument()
    {
        QFETCH(QString, format);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        Seams seams;
        auto window = makeWindow(seams);
        addGuide(*window, colouredGuide(QStringLiteral("One"), QColor(220, 40, 40), GuidePatternDefault));
        addGuide(*window, colouredGuide(QStringLiteral("Two"), QColor(40, 60, 220), GuidePatternTarvolent));
        // A 3D View tab is one more page.
        threedview_test::addLiveView(*window).scene->addBox(QStringLiteral("Crate"), 1000, 1000, 1000,
                                                            D3D11SceneWidget::BoxSourceCode);
        seams.chosenFile = dir.filePath(chosen);

        ProgressRecorder recorder;
        runExport(*window, format);

        const QString path = dir.filePath(written);
        // The folder must hold this one file, so a wrong name or a leftover working file fails as
        // well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QVERIFY(seams.asked.isEmpty());
        const bool pdf = format == QLatin1String("pdf");
        QCOMPARE(seams.infos, QStringList{pdf ? "Export complete|PDF saved successfully.\n" + path
                                              : "Export complete|PowerPoint saved successfully.\n" + path});
        // The status bar gives the file name alone, while the box above gives the full path.
        QCOMPARE(window->statusBar()->currentMessage(),
                 (pdf ? QStringLiteral("Tab views exported to PDF: ") : QStringLiteral("Tab views exported to PPTX: ")) + written);
        // The writing step has a dialog state of its own, on a scale of 100 and not of pages.
        QVERIFY(recorder.seen().contains(pdf ? QStringLiteral("Export PDF|Creating PDF file...|90|100")
                                             : QStringLiteral("Export PowerPoint|Creating PowerPoint file...|90|100")));
        QVERIFY(recorder.allWindowModal());
        QVERIFY(!anyVisibleProgressDialog());
        // Two guides and one 3D View make three pages. For PowerPoint the names and order of all
        // 20 entries are compared.
        if (pdf)
            QCOMPARE(pdfPageCount(path), 3);
        else
            QCOMPARE(zipEntries(path), pptxEntriesForSlides(3));
    }

    void suggestedFileAndCancel_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("pdf saved project") << "pdf" << true << false;
        QTest::newRow("pdf unsaved project") << "pdf" << false << false;
        QTest::newRow("pptx saved project") << "pptx" << true << false;
        QTest::newRow("pptx unsaved project") << "pptx" << false << false;
        // The last project's path is remembered for the file dialogs, but that project is not open.
        QTest::newRow("pdf last project not open") << "pdf" << false << true;
    }

    void suggestedFileAndCancel()
    {
        QFETCH(QString, format);
        QFETCH(bool, saved);
        QFETCH(bool, remembered);
        QTemporaryDir dir;
        // The earlier window is destroyed at the end of this block, before the second is made, so
        // only stored settings can carry the path over.
        if (remembered) {
            Seams first;
            auto earlier = makeWindow(first);
            addGuide(*earlier, colouredGuide(QStringLiteral("Old"), QColor(220, 40, 40), GuidePatternDefault));
            QVERIFY(earlier->saveProjectToPath(dir.filePath(QStringLiteral("old.tvp")), false));
        }
        Seams seams;
        auto window = makeWindow(seams);
        // Makes sure the case is what it claims: the new window knows the old path, although its
        // project was not opened.
        if (remembered)
            QCOMPARE(QFileInfo(window->projectFilePath).fileName(), QStringLiteral("old.tvp"));
        addGuide(*window, colouredGuide(QStringLiteral("Hall"), QColor(220, 40, 40), GuidePatternDefault));
        if (saved)
            QVERIFY(window->saveProjectToPath(dir.filePath(QStringLiteral("hall.tvp")), false));
        // Saving may have left a message, which would hide whether the cancelled export adds one.
        window->statusBar()->clearMessage();
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        const int current = window->mainTabs->currentIndex();

        ProgressRecorder recorder;
        // chosenFile was never set, so the seam returns an empty name, as a cancelled dialog does.
        runExport(*window, format);

        // Unsaved: where every export dialog without a folder of its own starts.
        const QString folder = saved ? QDir(dir.path()).absolutePath() : exportDialogStartFolder({});
        // A saved project lends its folder and base name: hall.tvp suggests hall.pdf beside it.
        // Otherwise the fixed name is used, even when an old project path is remembered.
        const QString base = saved ? QStringLiteral("hall") : QStringLiteral("TarvolentGuide");
        const QString suggested = QDir(folder).filePath(base + QLatin1Char('.') + format);
        QCOMPARE(seams.dialogs, QStringList{format == QLatin1String("pdf")
                                                ? "Export Tab Views to PDF|" + suggested + "|PDF Files (*.pdf)"
                                                : "Export Tab Views to PPTX|" + suggested + "|PowerPoint Files (*.pptx)"});
        // Cancelled: nothing captured, written or said.
        QVERIFY(recorder.seen().isEmpty());
        QVERIFY(seams.asked.isEmpty());
        QVERIFY(seams.infos.isEmpty());
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        QCOMPARE(window->mainTabs->currentIndex(), current);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        QVERIFY(!QFileInfo::exists(suggested));
    }

    void realSaveDialogOffersTheSuggestedFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");
        QTest::newRow("pdf") << "pdf" << "Export Tab Views to PDF" << "PDF Files (*.pdf)";
        QTest::newRow("pptx") << "pptx" << "Export Tab Views to PPTX" << "PowerPoint Files (*.pptx)";
    }

    void realSaveDialogOffersTheSuggestedFile()
    {
        QFETCH(QString, format);
        QFETCH(QString, caption);
        QFETCH(QString, filter);
        QTemporaryDir dir;
        Seams seams;
        // Without the file seam the window falls back to the real dialog.
        auto window = makeWindow(seams, false);
        addGuide(*window, colouredGuide(QStringLiteral("Hall"), QColor(220, 40, 40), GuidePatternDefault));
        QVERIFY(window->saveProjectToPath(dir.filePath(QStringLiteral("hall.tvp")), false));

        QString seen;
        // Set up before the export starts, which blocks in the dialog until this handler rejects
        // it. If no dialog shows, seen stays empty and the comparison fails instead of the test
        // hanging.
        whenVisible<QFileDialog>([&seen](QFileDialog *dialog) {
            // value(0) gives an empty string when nothing is selected, where first() on an empty
            // list would not be allowed.
            seen = dialog->windowTitle() + QLatin1Char('|') + dialog->selectedFiles().value(0) + QLatin1Char('|')
                   + dialog->nameFilters().join(QLatin1Char(';'));
            dialog->reject();
        });
        runExport(*window, format);
        QCOMPARE(seen, caption + QLatin1Char('|') + QDir(dir.path()).filePath("hall." + format) + QLatin1Char('|') + filter);
        QVERIFY(seams.asked.isEmpty());
        QVERIFY(seams.infos.isEmpty());
        // Rejecting the dialog leaves the project file as the only one in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hall.tvp"});
    }

    void nothingToExport_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("skippedGuide");
        QTest::newRow("pdf start page only") << "pdf" << false;
        QTest::newRow("pptx every tab skipped") << "pptx" << true;
    }

    void nothingToExport()
    {
        QFETCH(QString, format);
        QFETCH(bool, skippedGuide);
        QTemporaryDir dir;
        Seams seams;
        auto window = makeWindow(seams);
        if (skippedGuide) {
            GuideSettings guide = colouredGuide(QStringLiteral("Hall"), QColor(220, 40, 40), GuidePatternDefault);
            guide.document_export_skipped = true;
            addGuide(*window, guide);
        }
        // A name is chosen although nothing can be exported, so that a file written by mistake
        // would turn up in the folder.
        seams.chosenFile = dir.filePath(QStringLiteral("empty"));
        runExport(*window, format);
        // Having no pages is told as information and not as a failed export, so asked must stay
        // empty.
        QCOMPARE(seams.infos, QStringList{"Export Tab Views|There are no tab views to export."});
        QVERIFY(seams.asked.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
    }

    void failingWriteIsReported_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("pdf") << "pdf";
        QTest::newRow("pptx") << "pptx";
    }

    void failingWriteIsReported()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        Seams seams;
        auto window = makeWindow(seams);
        addGuide(*window, colouredGuide(QStringLiteral("Hall"), QColor(220, 40, 40), GuidePatternDefault));
        // The folder "missing" does not exist, so the writer cannot create the file there.
        const QString path = dir.filePath(QStringLiteral("missing/out.") + format);
        seams.chosenFile = path;

        // The writer's own message for this path, from a page of the same kind.
        DocumentExportPage probe;
        probe.image = QImage(kDocumentPageWidth, kDocumentPageHeight, QImage::Format_ARGB32_Premultiplied);
        // A QImage made from a size holds undefined pixels until it is filled.
        probe.image.fill(Qt::gray);
        QString expected;
        const bool pdf = format == QLatin1String("pdf");
        // The writer itself has to fail for this path and give a reason; that text is then
        // expected in the window's box, so the test does not depend on its exact wording.
        QVERIFY(!(pdf ? writeDocumentPdf({probe}, path, &expected) : writeDocumentPptx({probe}, path, &expected)));
        QVERIFY(!expected.isEmpty());

        runExport(*window, format);
        QCOMPARE(seams.warnings(), QStringList{"Export failed|" + expected});
        QCOMPARE(seams.asked.first().icon, QMessageBox::Warning);
        QCOMPARE(seams.asked.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(seams.infos.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        // The export may not create the missing folder on its own.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        QVERIFY(!anyVisibleProgressDialog());
    }
};

// Supplies main(), which builds the application and runs the slots above. The .moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestDocumentExport)
#include "tst_documentexport.moc"
