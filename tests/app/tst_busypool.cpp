// The window's jobs that cross threads, on a one-core machine: Qt's global pool has a single
// thread, busy when the job starts, and a live-source search that waits on the network
// (held by the test) is under way all the while. Each job writes its file; none waits for
// good. Canvas PNG, PDF and PPTX of the tabs, the guide PNG, Export All Guides, the project
// save, the 3D view's OBJ and web page, and a window recording, on the real window under Xvfb.
#include <QtTest>

#include "app/MainWindow.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/app/threedview_fixture.h"
#include "tests/busy_pool.h"
#include "tests/dialog_answers.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// A search that waits until the test lets it end.
struct HeldSearch {
    std::atomic<int> starts{0};
    QSemaphore gate;

    std::function<QStringList()> task()
    {
        return [this] {
            ++starts;
            gate.acquire();
            return QStringList{QStringLiteral("Cam")};
        };
    }
};

// Names `path` in the next file dialog.
void answerFileDialog(const QString &path)
{
    whenShown<QFileDialog>([path](QFileDialog *dialog) { chooseInFileDialog(dialog, path); });
}

// A guide tab, a canvas showing its guide, and a 3D view with a textured plane.
struct JobWindow {
    JobWindow()
    {
        window = std::make_unique<MainWindow>();
        window->setProperty("skipStartupSample", true);
        window->startupReportScheduled = true;
        window->askProjectQuestion = [this](const MainWindow::ProjectQuestion &question) {
            questions << question.title + QLatin1Char('|') + question.text;
            return QMessageBox::Ok;
        };
        window->showProjectInfo = [](const QString &, const QString &) {};
        window->prepareStartupProject();
        guide = threedview_test::addGuide(*window, QStringLiteral("Hall"));
        CanvasTabSettings board;
        board.title = QStringLiteral("Board");
        CanvasObjectSettings picture;
        picture.guideIndex = 0;
        board.objects.append(picture);
        canvas = window->addCanvasTab(&board);
        scene = threedview_test::addLiveView(*window).scene;
        scene->addImagePlane(threedview_test::solidPicture(1024, 640, QColor(200, 60, 30)), QStringLiteral("Wall"),
                             2000, 1250, -1, 0.0f, false, QString(), 0, 0);
        window->mainTabs->setCurrentWidget(canvas);
        exposed = threedview_test::showAndActivate(window.get(), QSize(1400, 900));
    }

    std::unique_ptr<MainWindow> window;
    GuideTab *guide = nullptr;
    CanvasTab *canvas = nullptr;
    D3D11SceneWidget *scene = nullptr;
    QStringList questions;
    bool exposed = false;
};

// Runs the job; returns the files it should have written.
QStringList runJob(JobWindow &f, const QString &job, const QString &folder)
{
    MainWindow &window = *f.window;
    const auto in = [&folder](const char *name) { return QDir(folder).filePath(QLatin1String(name)); };
    if (job == QLatin1String("canvas png")) {
        answerFileDialog(in("board.png"));
        f.canvas->exportPng();
        if (!QTest::qWaitFor([&f] { return !f.canvas->runningPngExport(); }, 60000))
            return {};
        return {in("board.png")};
    }
    if (job == QLatin1String("pdf") || job == QLatin1String("pptx")) {
        const QString path = job == QLatin1String("pdf") ? in("tabs.pdf") : in("tabs.pptx");
        window.chooseDocumentExportFile = [path](const QString &, const QString &, const QString &) { return path; };
        if (job == QLatin1String("pdf"))
            window.exportTabViewsToPdf();
        else
            window.exportTabViewsToPptx();
        return {path};
    }
    if (job == QLatin1String("guide png")) {
        answerFileDialog(in("guide.png"));
        f.guide->exportPngInteractive();
        return {in("guide.png")};
    }
    if (job == QLatin1String("export all guides")) {
        window.chooseExportFolder = [folder](const QString &) { return folder; };
        window.exportAllGuides();
        return {QDir(folder).filePath(f.guide->defaultExportFileName()),
                QDir(folder).filePath(f.canvas->defaultPngFileName())};
    }
    if (job == QLatin1String("project save")) {
        if (!window.saveProjectToPath(in("show.tvp"), false))
            return {};
        return {in("show.tvp")};
    }
    if (job == QLatin1String("3d obj")) {
        window.mainTabs->setCurrentIndex(window.mainTabs->count() - 1);
        answerFileDialog(in("stage.obj"));
        MessageBoxRecorder boxes;
        window.export3DViewObj();
        return {in("stage.obj")};
    }
    if (job == QLatin1String("3d web page")) {
        QString error;
        int reports = 0;
        if (!f.scene->exportHtmlViewer(in("stage.html"), &error, [&reports](int, const QString &) { ++reports; }))
            qWarning().noquote() << error;
        return {in("stage.html")};
    }
    if (job == QLatin1String("recording")) {
        window.chooseCaptureFile = [path = in("window.mp4")](const QString &, const QString &, const QString &) {
            return path;
        };
        // The whole window, not the canvas's view; then the box that says it is saved.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [] {
            auto *box = shownWindow<QMessageBox>();
            if (!box)
                return;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QLatin1String("Program Window")) {
                    button->click();
                    return;
                }
            }
            box->accept();
        });
        answer.start();
        window.toggleWindowRecording();
        QTest::qWait(500);
        window.toggleWindowRecording();
        return {in("window.mp4")};
    }
    qWarning("unknown job");
    return {};
}

} // namespace

class TestBusyPool : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        gpu::prepareApplication();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_busypool"));
    }

    void cleanup() { QSettings().clear(); }

    void jobEndsWithItsFile_data()
    {
        QTest::addColumn<QString>("job");
        for (const char *job : {"canvas png", "pdf", "pptx", "guide png", "export all guides", "project save", "3d obj",
                                "3d web page", "recording"})
            QTest::newRow(job) << QString::fromLatin1(job);
    }

    void jobEndsWithItsFile()
    {
        QFETCH(QString, job);
        const HangWatch watch(job.toStdString(), 120);
        QTemporaryDir dir;
        JobWindow f;
        QVERIFY(f.exposed);
        HeldSearch search;
        f.window->discoverNdiSources = search.task();
        const auto releaseSearch = qScopeGuard([&search] { search.gate.release(); });
        std::unique_ptr<OneBusyPoolThread> busy = std::make_unique<OneBusyPoolThread>();
        f.window->request3DLiveSourceDiscovery(false, true);
        QTRY_COMPARE(search.starts.load(), 1);

        const QStringList files = runJob(f, job, dir.path());
        QVERIFY(!files.isEmpty());
        for (const QString &file : files)
            QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file + QStringLiteral(" in ")
                                                            + QDir(dir.path()).entryList(QDir::Files).join(' ')));
        QCOMPARE(f.questions, QStringList());
        // The search went on all the while, and ends when it is let go.
        QVERIFY(f.window->ndiDiscoveryRunning);
        search.gate.release();
        QTRY_VERIFY(!f.window->ndiDiscoveryRunning);
        busy.reset();
    }
};

QTEST_MAIN(TestBusyPool)
#include "tst_busypool.moc"
