// Tab order, duplication, deletion, the tab bar menus, the tab clipboard (also from a
// second process), Export All Guides, and the remembered project paths, on the real
// window under Xvfb with real files in temporary folders.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/ProjectThreeDViews.h"
#include "app/RecentProjects.h"
#include "canvas/CanvasTab.h"
#include "guide/ExportStartFolder.h"
#include "guide/GuideJson.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "project/ProjectContainer.h"
#include "project/ProjectDocument.h"
#include "scene/core/D3D11SceneWidget.h"
#include "view3d/Guide3DViewJson.h"
#include "tests/app/clipboard_child.h"

#include <QApplication>
#include <QJsonArray>
#include <QClipboard>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <QAbstractButton>
#include <QFileDialog>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QWidgetAction>

namespace {

// What a progress window shows each time it is painted: its label, then the bar's range and
// value ("min..max value"), and whether the window was on the screen then. Also where the
// window first showed.
class PaintedProgress : public QObject {
public:
    explicit PaintedProgress(const QString &title) : m_title(title)
    {
        m_finder.setInterval(0);
        QObject::connect(&m_finder, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QProgressDialog *>(widget);
                if (!dialog || dialog == m_dialog || dialog->windowTitle() != m_title || !dialog->isVisible())
                    continue;
                m_dialog = dialog;
                firstGeometry = dialog->frameGeometry();
                for (QWidget *part : dialog->findChildren<QWidget *>())
                    part->installEventFilter(this);
                dialog->installEventFilter(this);
            }
        });
        m_finder.start();
    }
    QStringList shown;
    QRect firstGeometry;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !m_dialog)
            return false;
        const QProgressBar *bar = m_dialog->findChild<QProgressBar *>();
        const bool onScreen = m_dialog->windowHandle() && m_dialog->windowHandle()->isExposed();
        const QString state = QStringLiteral("%1|%2..%3 %4%5")
                                  .arg(m_dialog->labelText())
                                  .arg(bar ? bar->minimum() : -1)
                                  .arg(bar ? bar->maximum() : -1)
                                  .arg(bar ? bar->value() : -1)
                                  .arg(onScreen ? QString() : QStringLiteral(" (not on the screen)"));
        if (shown.isEmpty() || shown.last() != state)
            shown << state;
        return false;
    }

private:
    QString m_title;
    QTimer m_finder;
    QPointer<QProgressDialog> m_dialog;
};

const QString kTabMime = QStringLiteral("application/x-tarvolentguide-tab-v1");
const char *const kChildArgument = "--paste-tab-child";

void useTestSettings(const QString &application)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(application);
}

GuideSettings guideNamed(const QString &title, int width = 1920)
{
    GuideSettings settings;
    settings.generateCellColors();
    settings.explain = title;
    settings.pixel_width = width;
    GuideImageObject layer;
    layer.name = title + QStringLiteral(" layer");
    layer.width = 0.25;
    layer.height = 0.5;
    settings.image_objects.append(layer);
    return settings;
}

QByteArray guideJson(const GuideSettings &settings)
{
    GuideSettings copy = settings;
    copy.work_path.clear(); // where the last export went, not part of the guide
    return QJsonDocument(guideSettingsToJson(copy)).toJson(QJsonDocument::Compact);
}

GuideTab *addGuide(MainWindow &window, const QString &title)
{
    const GuideSettings settings = guideNamed(title);
    return window.addGuideTab(&settings, false, false, true);
}

CanvasTab *addCanvas(MainWindow &window, const QString &title)
{
    CanvasTabSettings settings;
    settings.title = title;
    return window.addCanvasTab(&settings);
}

QByteArray canvasJson(const CanvasTabSettings &settings)
{
    return QJsonDocument(canvasTabSettingsToJson(settings)).toJson(QJsonDocument::Compact);
}

// A 3D View tab made from a stored view with that title.
ThreeDViewTab *addView(MainWindow &window, const QString &title)
{
    Guide3DViewSettings view;
    view.valid = true;
    view.title = title;
    window.show3DView(&view);
    return window.threeDViewTabs.constLast();
}

QByteArray viewJson(const Guide3DViewSettings &view)
{
    return QJsonDocument(guide3DViewSettingsToJson(view)).toJson(QJsonDocument::Compact);
}

// A view with a few objects, as a project opens it: made from its record.
ThreeDViewTab *addFurnishedView(MainWindow &window, const QString &title)
{
    ThreeDViewTab *drafted = addView(window, title);
    D3D11SceneWidget *scene = drafted->state()->sceneWidget;
    scene->addBox(QStringLiteral("Stage"), 4000, 800, 3000, -200006);
    scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
    scene->addCylinderWall(QStringLiteral("Screen"), 6000, 3000, 120, -200002);
    scene->selectObject(-1);
    const Guide3DViewSettings record = window.capture3DViewSettings(scene);
    window.confirmTabDeletion = [](const QString &) { return true; };
    window.deleteTab(window.mainTabs->indexOf(drafted));
    window.confirmTabDeletion = nullptr;
    window.show3DView(&record);
    return window.threeDViewTabs.constLast();
}

QStringList tabTexts(const MainWindow &window)
{
    QStringList texts;
    for (int i = 0; i < window.mainTabs->count(); ++i)
        texts << window.mainTabs->tabText(i);
    return texts;
}

int indexOfKind(const MainWindow &window, const QString &kind)
{
    for (int i = 0; i < window.mainTabs->count(); ++i) {
        if (window.mainTabs->tabBar()->tabData(i).toString() == kind)
            return i;
    }
    return -1;
}

QString currentText(const MainWindow &window)
{
    return window.mainTabs->tabText(window.mainTabs->currentIndex());
}

// Left to right: Canvas, Guide, LiDAR, Guide 2, 3D View, then the start page.
void buildMixedProject(MainWindow &window)
{
    addCanvas(window, QStringLiteral("Plan"));
    addGuide(window, QStringLiteral("Hall"));
    // No sensors: nothing may connect anywhere.
    const QJsonObject lidar{{QStringLiteral("sensors"), QJsonArray()},
                            {QStringLiteral("trigger_zones"), QJsonArray{QJsonObject{{QStringLiteral("x"), 7}}}}};
    window.addLidarTab(&lidar);
    addGuide(window, QStringLiteral("Stage"));
    addView(window, QStringLiteral("Room"));
}

ProjectTabEntry entry(const QString &kind, int index)
{
    ProjectTabEntry result;
    result.kind = kind;
    result.index = index;
    return result;
}

// Polls for a visible widget of type T and hands it over; after the timeout whatever modal
// widget is up is closed, so no test can hang on a dialog.
template <typename T> void whenVisible(std::function<void(T *)> handle, int timeoutMs = 10000)
{
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, handle, timeoutMs] {
        T *found = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<T *>(widget); candidate && candidate->isVisible())
                found = candidate;
        }
        if (!found && clock->elapsed() > timeoutMs) {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
        if (found || clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            delete clock;
            if (found)
                handle(found);
        }
    });
    poll->start();
}

// Answers the next message box with the button and records its title and text.
void answerMessageBox(QMessageBox::StandardButton button, QString *title = nullptr, QString *text = nullptr)
{
    whenVisible<QMessageBox>([button, title, text](QMessageBox *box) {
        if (title)
            *title = box->windowTitle();
        if (text)
            *text = box->text();
        if (QAbstractButton *target = box->button(button))
            target->click();
        else
            box->close();
    });
}

// Picks the entry of the next popup menu by its text; records all entry texts.
void chooseMenuEntry(const QString &entryText, QStringList *entries = nullptr)
{
    whenVisible<QMenu>([entryText, entries](QMenu *menu) {
        QAction *wanted = nullptr;
        for (QAction *action : menu->actions()) {
            if (entries)
                entries->append(action->text());
            if (action->text() == entryText)
                wanted = action;
        }
        if (!wanted) {
            menu->close();
            return;
        }
        menu->setActiveAction(wanted);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

void setClipboardTabData(const QByteArray &payload)
{
    auto *mime = new QMimeData;
    mime->setData(kTabMime, payload);
    QApplication::clipboard()->setMimeData(mime);
}

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The second process: pastes whatever tab the clipboard holds and prints its guide JSON.
int runPasteChild()
{
    useTestSettings(QStringLiteral("TarvolentGuideTabCommandsChild"));
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    bool pasted = false;
    for (int attempt = 0; attempt < 100 && !pasted; ++attempt) {
        pasted = window.pasteTabFromClipboard();
        if (!pasted)
            QTest::qWait(50);
    }
    const QList<GuideTab *> tabs = window.guideTabs();
    const QList<CanvasTabSettings> canvases = window.collectCanvasSettings();
    const QList<Guide3DViewSettings> views = window.collect3DViewSettings();
    if (!pasted || tabs.size() + canvases.size() + views.size() != 1)
        return 2;
    QTextStream(stdout) << (!tabs.isEmpty()       ? guideJson(tabs.first()->settings())
                            : !canvases.isEmpty() ? canvasJson(canvases.first())
                                                  : viewJson(views.first()))
                        << Qt::endl;
    return 0;
}

// A second process pastes the clipboard and prints what it got, last line.
void expectPastedInAChild(const QByteArray &expected)
{
    expectChildPrints(kChildArgument, expected);
}

} // namespace

class TestTabCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        useTestSettings(QStringLiteral("TarvolentGuideTabCommandsTest"));
        QSettings().clear();
    }

    void cleanup()
    {
        QSettings().clear();
        QApplication::clipboard()->clear();
    }

    void entriesFollowTheVisualOrder()
    {
        MainWindow window;
        buildMixedProject(window);
        const QList<ProjectTabEntry> entries = window.collectTabEntries();
        QCOMPARE(entries.size(), 5);
        const QList<QPair<QString, int>> expected{
            {QStringLiteral("canvas"), 0}, {QStringLiteral("guide"), 0}, {QStringLiteral("lidar"), 0},
            {QStringLiteral("guide"), 1}, {QStringLiteral("3dView"), 0}};
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries.at(i).kind, expected.at(i).first);
            QCOMPARE(entries.at(i).index, expected.at(i).second);
            QCOMPARE(entries.at(i).settings.isEmpty(), entries.at(i).kind != QLatin1String("lidar"));
        }
        QCOMPARE(entries.at(2).settings.value(QStringLiteral("trigger_zones")).toArray().at(0).toObject().value("x").toDouble(), 7.0);
        QCOMPARE(window.collectCanvasSettings().size(), 1);
        QCOMPARE(window.collect3DViewSettings().size(), 1);
        QVERIFY(window.collect3DViewSettings().first().valid);
        QCOMPARE(window.collect3DViewSettings().first().title, QStringLiteral("Room"));
    }

    void restoreOrder_data()
    {
        QTest::addColumn<QList<ProjectTabEntry>>("entries");
        QTest::addColumn<QStringList>("order");
        // Created as Hall, Stage, Plan, Room, LiDAR.
        const QString g = QStringLiteral("guide");
        QTest::newRow("full order") << QList<ProjectTabEntry>{entry(QStringLiteral("canvas"), 0), entry(g, 0),
                                                              entry(QStringLiteral("lidar"), 0), entry(g, 1),
                                                              entry(QStringLiteral("3dView"), 0)}
                                    << QStringList{"Plan", "Hall", "LiDAR", "Stage", "Room"};
        QTest::newRow("some pages first, the rest in creation order")
            << QList<ProjectTabEntry>{entry(QStringLiteral("3dView"), 0), entry(g, 1)}
            << QStringList{"Room", "Stage", "Hall", "Plan", "LiDAR"};
        QTest::newRow("a page named twice stays at its first entry")
            << QList<ProjectTabEntry>{entry(g, 1), entry(QStringLiteral("canvas"), 0), entry(g, 1)}
            << QStringList{"Stage", "Plan", "Hall", "Room", "LiDAR"};
        QTest::newRow("unknown kinds and indices out of range are skipped")
            << QList<ProjectTabEntry>{entry(QStringLiteral("composite"), 0), entry(g, 5), entry(g, -1),
                                      entry(QStringLiteral(" lidar "), 0)}
            << QStringList{"LiDAR", "Hall", "Stage", "Plan", "Room"};
        QTest::newRow("no entries change nothing")
            << QList<ProjectTabEntry>{} << QStringList{"Hall", "Stage", "Plan", "Room", "LiDAR"};
    }

    void restoreOrder()
    {
        QFETCH(QList<ProjectTabEntry>, entries);
        QFETCH(QStringList, order);
        MainWindow window;
        addGuide(window, QStringLiteral("Hall"));
        addGuide(window, QStringLiteral("Stage"));
        addCanvas(window, QStringLiteral("Plan"));
        addView(window, QStringLiteral("Room"));
        window.addLidarTab(nullptr);
        window.restoreTabOrder(entries);
        QCOMPARE(tabTexts(window), order + QStringList{QStringLiteral("+")});
        QCOMPARE(window.startPageTabIndex(), window.mainTabs->count() - 1);
    }

    // The entries go through the real document writer and reader, and the tabs come
    // back as they were.
    void orderSurvivesTheProjectDocument()
    {
        MainWindow source;
        buildMixedProject(source);
        const auto documentOf = [](const MainWindow &window) {
            WindowProject project;
            project.document.guides = window.collectGuideSettings();
            project.document.canvasTabs = window.collectCanvasSettings();
            project.views = window.collect3DViewSettings();
            project.document.entries = window.collectTabEntries();
            return buildProjectJson(fileDocumentOf(project));
        };
        const QByteArray json = documentOf(source);

        ProjectDocument read;
        QString error;
        QVERIFY2(readProjectData(json, &read.guides, &read.activeGuide, &error, &read.legacy3DView, &read.canvasTabs,
                                 &read.views, &read.entries),
                 qPrintable(error));
        const WindowProject project = windowProjectFromFile(read);
        const QList<GuideSettings> &readGuides = project.document.guides;
        const QList<CanvasTabSettings> &readCanvases = project.document.canvasTabs;
        const QList<ProjectTabEntry> &readEntries = project.document.entries;

        MainWindow target;
        target.projectLoading = true;
        for (const GuideSettings &guide : readGuides)
            target.addGuideTab(&guide, false, false, true);
        for (const CanvasTabSettings &canvas : readCanvases)
            target.addCanvasTab(&canvas);
        for (const ProjectTabEntry &read : readEntries) {
            if (read.kind == QLatin1String("lidar"))
                target.addLidarTab(&read.settings);
        }
        for (const Guide3DViewSettings &view : project.views)
            target.show3DView(&view);
        target.restoreTabOrder(readEntries);
        target.projectLoading = false;

        QCOMPARE(tabTexts(target), tabTexts(source));
        QCOMPARE(documentOf(target), json);
    }

    void deleteSelectsTheNeighbour_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("first: the tab to its right") << 0 << "B" << QStringList{"B", "C", "+"};
        QTest::newRow("middle: the tab to its left") << 1 << "A" << QStringList{"A", "C", "+"};
        QTest::newRow("last: the tab to its left") << 2 << "B" << QStringList{"A", "B", "+"};
    }

    void deleteSelectsTheNeighbour()
    {
        QFETCH(int, deleted);
        QFETCH(QString, current);
        QFETCH(QStringList, left);
        MainWindow window;
        QStringList asked;
        window.confirmTabDeletion = [&asked](const QString &question) {
            asked << question;
            return true;
        };
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            addGuide(window, name);
        window.mainTabs->setCurrentIndex(deleted);
        QPointer<QWidget> page = window.mainTabs->widget(deleted);
        const QString name = window.mainTabs->tabText(deleted);
        window.deleteTab(deleted);
        QCOMPARE(asked, QStringList{QStringLiteral("Delete \"%1\"?").arg(name)});
        QCOMPARE(tabTexts(window), left);
        QCOMPARE(currentText(window), current);
        QTRY_VERIFY(page.isNull());
    }

    void deletingTheLastProjectTabLeavesTheStartPage()
    {
        MainWindow window;
        window.confirmTabDeletion = [](const QString &) { return true; };
        window.addCanvasTab(nullptr);
        window.deleteTab(0);
        QCOMPARE(tabTexts(window), QStringList{QStringLiteral("+")});
        QVERIFY(window.isStartPageTab(window.mainTabs->currentIndex()));
        // The start page itself is never deleted, and nothing is asked for it.
        window.confirmTabDeletion = [](const QString &) -> bool { qFatal("asked for the start page"); };
        window.deleteTab(0);
        QCOMPARE(window.mainTabs->count(), 1);
    }

    // The real question box: No keeps the tab, Yes deletes it; the close button asks too.
    void deleteAsksWithTheRealQuestion()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.connectTabBarCommands();
        GuideTab *tab = addGuide(window, QStringLiteral("Hall"));
        const int id = MainWindow::guideSourceId(tab);
        window.guideThumbnails.insert(id, QImage(4, 4, QImage::Format_ARGB32));

        QString title;
        QString text;
        answerMessageBox(QMessageBox::No, &title, &text);
        window.deleteTab(0);
        QCOMPARE(title, QStringLiteral("Delete Tab"));
        QCOMPARE(text, QStringLiteral("Delete \"Hall\"?"));
        QCOMPARE(window.guideTabCount(), 1);

        // The tab's close button goes through the same command.
        answerMessageBox(QMessageBox::Yes);
        Q_EMIT window.mainTabs->tabCloseRequested(0);
        QCOMPARE(window.guideTabCount(), 0);
        QVERIFY(!window.guideThumbnails.contains(id));
    }

    void deleteKeepsTheActiveGuidePointingAtItsPage()
    {
        MainWindow window;
        window.confirmTabDeletion = [](const QString &) { return true; };
        window.addCanvasTab(nullptr);
        addGuide(window, QStringLiteral("Hall"));
        window.mainTabs->setCurrentIndex(1);
        QCOMPARE(window.activeGuideTabIndex, 1);
        window.deleteTab(0);
        QCOMPARE(window.activeGuideTabIndex, 0);
        QCOMPARE(window.mainTabs->tabText(window.activeGuideTabIndex), QStringLiteral("Hall"));
    }

    void duplicate()
    {
        MainWindow window;
        GuideTab *original = addGuide(window, QStringLiteral("Hall"));
        addCanvas(window, QStringLiteral("Plan"));
        window.addLidarTab(nullptr);

        window.duplicateTab(0);
        const QList<GuideTab *> guides = window.guideTabs();
        QCOMPARE(guides.size(), 2);
        QCOMPARE(guideJson(guides.at(1)->settings()), guideJson(original->settings()));
        QVERIFY(MainWindow::guideSourceId(guides.at(1)) > MainWindow::guideSourceId(original));
        QCOMPARE(window.mainTabs->currentWidget(), guides.at(1));
        QCOMPARE(window.startPageTabIndex(), window.mainTabs->count() - 1);

        window.duplicateTab(indexOfKind(window, QStringLiteral("canvas")));
        const QList<CanvasTabSettings> canvases = window.collectCanvasSettings();
        QCOMPARE(canvases.size(), 2);
        QCOMPARE(canvasJson(canvases.at(1)), canvasJson(canvases.at(0)));

        const int before = window.mainTabs->count();
        window.duplicateTab(indexOfKind(window, QStringLiteral("lidar")));
        window.duplicateTab(window.startPageTabIndex());
        window.duplicateTab(99);
        QCOMPARE(window.mainTabs->count(), before);
    }

    void templateResourceIsAProjectFile()
    {
        QFile resource(QStringLiteral(":/assets/template.tvp"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QByteArray bytes = resource.readAll();
        QVERIFY(bytes.startsWith(QByteArray("\x89TLGUIDE\r\n\x1a\n", 12)));
        QCOMPARE(bytes.mid(12, 4), QByteArray("\x01\x00\x00\x00", 4));
        QByteArray json;
        QVERIFY(unwrapProjectContainer(bytes, &json));
        QCOMPARE(QJsonDocument::fromJson(json).object().value("version").toInt(), 7);

        ProjectDocument document;
        QString error;
        QVERIFY2(readProjectData(bytes, &document.guides, &document.activeGuide, &error, nullptr,
                                 &document.canvasTabs, &document.views, &document.entries, &document.currentTab),
                 qPrintable(error));
        QVERIFY(document.guides.isEmpty());
        QVERIFY(document.views.isEmpty());
        QCOMPARE(document.canvasTabs.size(), 4);
        QCOMPARE(document.entries.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(document.entries.at(i).kind, QStringLiteral("canvas"));
            QCOMPARE(document.entries.at(i).index, i);
        }
        QCOMPARE(document.currentTab, 1);
    }

    // Add Tab > Template from the menu bar's button entry, into a project with guides.
    void templateMergesFourPages()
    {
        QTemporaryDir temp;
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        auto restoreTemp = qScopeGuard([] { qunsetenv("TMPDIR"); });
        MainWindow window;
        addGuide(window, QStringLiteral("Hall"));
        addGuide(window, QStringLiteral("Stage"));

        QPushButton *button = nullptr;
        for (QAction *top : window.menuBar()->actions()) {
            if (top->text() != QStringLiteral("Add Tab"))
                continue;
            for (QAction *action : top->menu()->actions()) {
                if (auto *entry = qobject_cast<QWidgetAction *>(action); entry && entry->text() == "Template")
                    button = qobject_cast<QPushButton *>(entry->defaultWidget());
            }
        }
        QVERIFY(button);
        QVERIFY(button->styleSheet().contains(QStringLiteral("padding: 4px 22px 4px 32px")));
        button->click();

        QCOMPARE(window.guideTabCount(), 2);
        const QList<CanvasTab *> canvases = window.canvasTabs();
        QCOMPARE(canvases.size(), 4);
        int pagesWithImages = 0;
        for (CanvasTab *canvas : canvases) {
            const CanvasTabSettings settings = canvas->settings(window.guideIndexMapping());
            QCOMPARE(settings.backgroundColor, QColor(Qt::white));
            bool hangul = false;
            bool image = false;
            for (const CanvasWidget::Object &object : std::as_const(canvas->canvas()->objects)) {
                if (object.kind == CanvasWidget::TextBox) {
                    for (const QChar c : object.textBoxText)
                        hangul = hangul || (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3);
                } else if (object.kind == CanvasWidget::Image) {
                    QVERIFY2(!object.image.isNull(), qPrintable(object.sourcePath));
                    image = true;
                }
            }
            QVERIFY(hangul);
            pagesWithImages += image ? 1 : 0;
        }
        QCOMPARE(pagesWithImages, 2);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Template added"));
        QCOMPARE(window.startPageTabIndex(), window.mainTabs->count() - 1);
        // The copy the merge read is gone.
        QVERIFY(QDir(temp.path()).entryList(QDir::Files).isEmpty());
    }

    void templateFailures_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<bool>("tempFolderMissing");  // TMPDIR names a plain file
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString noTemplate = QStringLiteral("Could not open the built-in template.");
        QTest::newRow("resource missing") << ":/assets/no-such-template.tvp" << false << "Template" << noTemplate;
        QTest::newRow("no temporary file") << ":/assets/template.tvp" << true << "Template" << noTemplate;
        // Not a project: the merge reports it.
        QTest::newRow("broken template") << ":/assets/icon64.png" << false << "Merge failed" << "";
    }

    void templateFailures()
    {
        QFETCH(QString, resource);
        QFETCH(bool, tempFolderMissing);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QTemporaryDir temp;
        // A file where the temporary folder should be: nothing can be created in it.
        const QString notAFolder = temp.filePath(QStringLiteral("file"));
        if (tempFolderMissing)
            touch(notAFolder);
        qputenv("TMPDIR", QFile::encodeName(tempFolderMissing ? notAFolder : temp.path()));
        auto restoreTemp = qScopeGuard([] { qunsetenv("TMPDIR"); });
        MainWindow window;
        addGuide(window, QStringLiteral("Hall"));
        window.templateProjectResource = resource;
        const int tabs = window.mainTabs->count();
        QString shownTitle;
        QString shownText;
        if (title == QStringLiteral("Template"))
            answerMessageBox(QMessageBox::Ok, &shownTitle, &shownText);
        else
            window.askProjectQuestion = [&](const MainWindow::ProjectQuestion &question) {
                shownTitle = question.title;
                shownText = question.text;
                return QMessageBox::Ok;
            };
        window.addTemplateTabs();
        QCOMPARE(shownTitle, title);
        if (!text.isEmpty())
            QCOMPARE(shownText, text);
        QCOMPARE(window.mainTabs->count(), tabs);
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files),
                 tempFolderMissing ? QStringList{QStringLiteral("file")} : QStringList());
    }

    void tabContextMenu()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.connectTabBarCommands();
        addGuide(window, QStringLiteral("Hall"));
        QTabBar *bar = window.mainTabs->tabBar();

        QStringList entries;
        chooseMenuEntry(QStringLiteral("Duplicate"), &entries);
        Q_EMIT bar->customContextMenuRequested(bar->tabRect(0).center());
        QCOMPARE(entries, (QStringList{"Duplicate", "Copy", "Delete"}));
        QCOMPARE(window.guideTabCount(), 2);

        chooseMenuEntry(QStringLiteral("Copy"));
        Q_EMIT bar->customContextMenuRequested(bar->tabRect(0).center());
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(kTabMime));

        // The start page's tab and empty bar space open no menu.
        bool menuOpened = false;
        whenVisible<QMenu>([&menuOpened](QMenu *menu) {
            menuOpened = true;
            menu->close();
        }, 300);
        Q_EMIT bar->customContextMenuRequested(bar->tabRect(window.startPageTabIndex()).center());
        Q_EMIT bar->customContextMenuRequested(QPoint(bar->width() - 2, bar->height() / 2));
        QTest::qWait(400);
        QVERIFY(!menuOpened);
    }

    void plusTabOpensTheAddMenu()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.connectTabBarCommands();
        QTabBar *bar = window.mainTabs->tabBar();
        QPoint shownAt;
        QStringList entries;
        whenVisible<QMenu>([&shownAt, &entries](QMenu *menu) {
            shownAt = menu->pos();
            for (QAction *action : menu->actions())
                entries << action->text();
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        const QRect plus = bar->tabRect(window.startPageTabIndex());
        const QPoint corner = bar->mapToGlobal(plus.bottomLeft());
        QTest::mouseClick(bar, Qt::LeftButton, {}, plus.center());
        QCOMPARE(entries, (QStringList{QStringLiteral("Guide"), QStringLiteral("Canvas"), QStringLiteral("3D View")}));
        QVERIFY2((shownAt - corner).manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                                                                           .arg(shownAt.x()).arg(shownAt.y())
                                                                           .arg(corner.x()).arg(corner.y())));
        QTRY_COMPARE(window.guideTabCount(), 1);
        QCOMPARE(window.mainTabs->currentWidget(), window.guideTabs().first());

        // The second entry adds a canvas, offered the guide at once.
        whenVisible<QMenu>([](QMenu *menu) {
            menu->setActiveAction(menu->actions().at(1));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(window.startPageTabIndex()).center());
        QTRY_COMPARE(window.canvasTabs().size(), 1);
        QCOMPARE(window.mainTabs->currentWidget(), window.canvasTabs().first());
        QCOMPARE(window.canvasTabs().first()->offeredGuideSources().size(), 1);
    }

    void copyGivesAOneTabDocument()
    {
        MainWindow window;
        addGuide(window, QStringLiteral("Hall"));
        window.copyTabToClipboard(0);
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime && mime->hasFormat(kTabMime));
        QCOMPARE(mime->text(), QStringLiteral("TarvolentGuide tab: Hall"));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Copied tab: Hall"));
        const QJsonObject document = QJsonDocument::fromJson(mime->data(kTabMime)).object();
        QCOMPARE(document.value(QStringLiteral("guides")).toArray().size(), 1);
        QCOMPARE(document.value(QStringLiteral("current_tab")).toInt(-1), 0);
        QCOMPARE(document.value(QStringLiteral("tabs")).toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("guide")}, {QStringLiteral("index"), 0}}}));
        QVERIFY(!document.contains(QStringLiteral("canvas_tabs")));

        // Lidar tabs and the start page are not copied; the clipboard keeps what it had.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        window.addLidarTab(nullptr);
        window.copyTabToClipboard(1);
        window.copyTabToClipboard(window.startPageTabIndex());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    void pasteRebuildsTheTab()
    {
        MainWindow window;
        GuideTab *original = addGuide(window, QStringLiteral("Hall"));
        addCanvas(window, QStringLiteral("Plan"));
        window.copyTabToClipboard(0);

        // Twice: two independent tabs with their own source ids, each made current.
        QVERIFY(window.pasteTabFromClipboard());
        QVERIFY(window.pasteTabFromClipboard());
        const QList<GuideTab *> guides = window.guideTabs();
        QCOMPARE(guides.size(), 3);
        QCOMPARE(guideJson(guides.at(2)->settings()), guideJson(original->settings()));
        QVERIFY(MainWindow::guideSourceId(guides.at(1)) != MainWindow::guideSourceId(guides.at(2)));
        QCOMPARE(window.mainTabs->currentWidget(), guides.at(2));
        QCOMPARE(window.startPageTabIndex(), window.mainTabs->count() - 1);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Pasted copied tab"));

        // A canvas travels as its record.
        window.copyTabToClipboard(1);
        QVERIFY(window.pasteTabFromClipboard());
        const QList<CanvasTabSettings> canvases = window.collectCanvasSettings();
        QCOMPARE(canvases.size(), 2);
        QCOMPARE(canvases.at(1).title, QStringLiteral("Plan"));
        QCOMPARE(canvasJson(canvases.at(1)), canvasJson(canvases.at(0)));
    }

    void pasteOfOtherPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("message"); // empty: no box
        QTest::addColumn<int>("canvases");
        QTest::newRow("empty data is not tab data") << QByteArray() << false << QString() << 0;
        QTest::newRow("broken JSON") << QByteArray("{\"guides\": [") << true << QStringLiteral("JSON parse failed:") << 0;
        QTest::newRow("a lidar entry")
            << QByteArray(R"({"tabs": [{"kind": "lidar", "index": 0, "settings": {"a": 1}}]})") << true
            << QStringLiteral("The copied tab type is not supported.") << 0;
        QTest::newRow("an entry out of range")
            << QByteArray(R"({"canvas_tabs": [{"title": "X"}], "tabs": [{"kind": "canvas", "index": 3}]})") << true
            << QStringLiteral("The copied tab type is not supported.") << 0;
        QTest::newRow("one canvas without entries")
            << QByteArray(R"({"canvas_tabs": [{"title": "X"}]})") << true << QString() << 1;
    }

    void pasteOfOtherPayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, handled);
        QFETCH(QString, message);
        QFETCH(int, canvases);
        MainWindow window;
        setClipboardTabData(payload);
        QString title;
        QString text;
        if (!message.isEmpty())
            answerMessageBox(QMessageBox::Ok, &title, &text);
        QCOMPARE(window.pasteTabFromClipboard(), handled);
        if (!message.isEmpty()) {
            QCOMPARE(title, QStringLiteral("Paste Tab"));
            QVERIFY2(text.startsWith(message), qPrintable(text));
        }
        QCOMPARE(window.collectCanvasSettings().size(), canvases);
        QCOMPARE(window.guideTabCount(), 0);
        // The clipboard is left as it was.
        QCOMPARE(QApplication::clipboard()->mimeData()->data(kTabMime), payload);
    }

    // Paste in a text field pastes the tab when the clipboard holds one, and the text
    // otherwise.
    void pasteKeyAnywhereInTheWindow()
    {
        MainWindow window;
        auto *edit = new QLineEdit;
        window.statusBar()->addWidget(edit);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        addGuide(window, QStringLiteral("Hall"));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        QApplication::clipboard()->setText(QStringLiteral("words"));
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), QStringLiteral("words"));
        QCOMPARE(window.guideTabCount(), 1);

        window.copyTabToClipboard(0);
        edit->setFocus();
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), QStringLiteral("words"));
        QCOMPARE(window.guideTabCount(), 2);
    }

    // A tab copied here is pasted by a second process through the system clipboard.
    void pasteInASecondProcess()
    {
        MainWindow window;
        const GuideSettings settings = guideNamed(QStringLiteral("Travelling"), 2400);
        window.addGuideTab(&settings, false, false, true);
        window.copyTabToClipboard(0);
        const QByteArray expected = guideJson(window.guideTabs().first()->settings());

        expectPastedInAChild(expected);
    }

    // A canvas copied here is pasted by a second process: the same record comes back.
    void pasteCanvasInASecondProcess()
    {
        QTemporaryDir dir;
        QImage picture(12, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        const QString image = dir.filePath(QStringLiteral("plan.png"));
        QVERIFY(picture.save(image));
        CanvasTabSettings settings;
        settings.title = QStringLiteral("Travelling board");
        settings.backgroundColor = QColor(10, 20, 30);
        CanvasObjectSettings plan;
        plan.name = QStringLiteral("Plan");
        plan.imageFilePath = image;
        plan.rotation = 15.0;
        CanvasObjectSettings note;
        note.objectType = QStringLiteral("text_box");
        note.textBoxText = QStringLiteral("Exit");
        note.translateY = 0.5;
        CanvasObjectSettings mask;
        mask.objectType = QStringLiteral("circle_mask");
        mask.maskInverse = true;
        settings.objects = {plan, note, mask};
        MainWindow window;
        window.addCanvasTab(&settings);
        window.copyTabToClipboard(0);
        const QByteArray expected = canvasJson(window.collectCanvasSettings().constFirst());
        QVERIFY(expected.contains("Exit"));

        expectPastedInAChild(expected);
    }

    // A 3D view copied here is pasted by a second process: the same record comes back.
    void paste3DViewInASecondProcess()
    {
        MainWindow window;
        addFurnishedView(window, QStringLiteral("Travelling room"));
        window.copyTabToClipboard(0);
        const QByteArray expected = viewJson(window.collect3DViewSettings().constFirst());
        QVERIFY(expected.contains("Travelling room"));

        expectPastedInAChild(expected);
    }

    // Duplicate and copy-and-paste here make a live view with the same record, right
    // before "+", current; the source view is left as it was.
    void duplicateAndPasteAView_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::newRow("duplicate") << false;
        QTest::newRow("copy and paste") << true;
    }
    void duplicateAndPasteAView()
    {
        QFETCH(bool, paste);
        MainWindow window;
        addGuide(window, QStringLiteral("Hall"));
        ThreeDViewTab *source = addFurnishedView(window, QStringLiteral("Room"));
        const QByteArray before = viewJson(window.capture3DViewSettings(source->state()->sceneWidget));
        const int index = window.mainTabs->indexOf(source);
        if (paste) {
            window.copyTabToClipboard(index);
            QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Copied tab: Room"));
            QVERIFY(window.pasteTabFromClipboard());
            QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Pasted copied tab"));
        } else {
            window.duplicateTab(index);
        }
        QCOMPARE(window.threeDViewTabs.size(), 2);
        ThreeDViewTab *copy = window.threeDViewTabs.constLast();
        QVERIFY(copy != source);
        QCOMPARE(window.mainTabs->currentWidget(), copy);
        QCOMPARE(tabTexts(window), (QStringList{"Hall", "Room", "Room", "+"}));
        QCOMPARE(viewJson(window.capture3DViewSettings(copy->state()->sceneWidget)), before);
        QCOMPARE(viewJson(window.capture3DViewSettings(source->state()->sceneWidget)), before);
        QCOMPARE(copy->state()->sceneWidget->objectCount(), source->state()->sceneWidget->objectCount());
    }

    void exportAllGuides()
    {
        QTemporaryDir dir;
        MainWindow window;
        addGuide(window, QStringLiteral("Same"));
        addGuide(window, QStringLiteral("Same"));
        window.addLidarTab(nullptr);
        QString askedStart;
        window.chooseExportFolder = [&dir, &askedStart](const QString &start) {
            askedStart = start;
            return dir.path();
        };
        window.exportAllGuides();
        QCOMPARE(askedStart, window.fileDialogStartDirectory());
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.at(0) != files.at(1));
        QVERIFY(!QImage(dir.filePath(files.at(0))).isNull());
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Exported 2 tab(s) to %1").arg(QDir::toNativeSeparators(dir.path())));
        QCOMPARE(window.guideExportDirectory(), dir.path());
    }

    // The progress window stands over the main window, on the screen before the first guide
    // renders, and shows each guide's steps under the tab it is at: a busy bar while the guide
    // renders, then the bar moving on through the file's share of the run while it is written.
    void exportAllGuidesShowsEachGuidesSteps()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GuideSettings large = guideNamed(QStringLiteral("Large"), 4096);
        large.pixel_height = 2048;
        window.addGuideTab(&large, false, false, true);
        addGuide(window, QStringLiteral("Small"));
        window.chooseExportFolder = [&dir](const QString &) { return dir.path(); };
        PaintedProgress painted(QStringLiteral("Export All Guides"));
        window.exportAllGuides();
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 2);

        const QString joined = painted.shown.join(QLatin1Char('\n'));
        QVERIFY2(!painted.shown.isEmpty(), "never painted");
        QVERIFY2(!joined.contains(QStringLiteral("(not on the screen)")), qPrintable(joined));
        QVERIFY2(window.frameGeometry().contains(painted.firstGeometry.center())
                     && (painted.firstGeometry.center() - window.frameGeometry().center()).manhattanLength() < 20,
                 qPrintable(QStringLiteral("%1, %2").arg(painted.firstGeometry.x()).arg(painted.firstGeometry.y())));
        const QStringList rendering = painted.shown.filter(QStringLiteral("Exporting 1 / 2: Large\nRendering the guide...|0..0 "));
        QVERIFY2(!rendering.isEmpty(), qPrintable(joined));
        const QStringList writing = painted.shown.filter(QStringLiteral("Exporting 1 / 2: Large\nWriting the PNG file...|0..200 "));
        QVERIFY2(writing.size() >= 2, qPrintable(joined));
        QVERIFY2(painted.shown.indexOf(rendering.first()) < painted.shown.indexOf(writing.first()), qPrintable(joined));
        QVERIFY2(!painted.shown.filter(QStringLiteral("Exporting 2 / 2: Small\nRendering the guide...|0..0 ")).isEmpty(),
                 qPrintable(joined));
    }

    // A folder that cannot be written fails every tab; a tab without text is "Tab n". A page
    // without a guide image did not fail: it follows the failures, apart.
    void exportAllGuidesReportsFailures()
    {
        QTemporaryDir dir;
        MainWindow window;
        addGuide(window, QStringLiteral("Hall"));
        addGuide(window, QStringLiteral("Stage"));
        window.mainTabs->setTabText(1, QString());
        window.addCanvasTab(nullptr);
        window.mainTabs->setTabText(2, QStringLiteral("Cover"));
        window.chooseExportFolder = [&dir](const QString &) { return dir.filePath(QStringLiteral("missing/deeper")); };
        QString title;
        QString text;
        answerMessageBox(QMessageBox::Ok, &title, &text);
        window.exportAllGuides();
        QCOMPARE(title, QStringLiteral("Export finished with errors"));
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Exported 0 tab(s)."));
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("Hall: ")), qPrintable(text));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("Tab 2: ")), qPrintable(text));
        QCOMPARE(lines.at(4), QString());
        QCOMPARE(lines.at(5), QStringLiteral("Cover: The page holds no guide image, so it has no guide to export."));
    }

    void exportWithoutGuidesAsksForNoFolder()
    {
        MainWindow window;
        window.show3DView(nullptr);
        bool asked = false;
        window.chooseExportFolder = [&asked](const QString &) {
            asked = true;
            return QString();
        };
        QString text;
        answerMessageBox(QMessageBox::Ok, nullptr, &text);
        window.exportAllGuides();
        QCOMPARE(text, QStringLiteral("No Guide or Canvas tabs to export."));
        QVERIFY(!asked);
    }

    // The real folder dialog, once: the chosen folder is taken and remembered.
    void exportAllGuidesWithTheRealFolderDialog()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addGuide(window, QStringLiteral("Hall"));
        QFileDialog::Options seen;
        whenVisible<QFileDialog>([&dir, &seen](QFileDialog *dialog) {
            seen = dialog->options();
            dialog->setDirectory(dir.path());
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides its override
        });
        window.exportAllGuides();
        QVERIFY(seen.testFlag(QFileDialog::ShowDirsOnly));
        QTRY_COMPARE(QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);
        QCOMPARE(rememberedGuideExportDirectory(), dir.path());
    }

    void fileDialogStartFolder()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.projectFilePath = dir.filePath(QStringLiteral("p.tvp"));
        QCOMPARE(window.fileDialogStartDirectory(), dir.path());

        window.projectFilePath.clear();
        QSettings().setValue(QStringLiteral("paths/programSettingsDirectory"), dir.path());
        QCOMPARE(window.fileDialogStartDirectory(), dir.path());
        QSettings().setValue(QStringLiteral("paths/programSettingsDirectory"), dir.filePath(QStringLiteral("gone")));
        QCOMPARE(window.fileDialogStartDirectory(), QDir::homePath());
        window.projectFilePath = dir.filePath(QStringLiteral("gone/p.tvp"));
        QCOMPARE(window.fileDialogStartDirectory(), QDir::homePath());
        // Without a guide export folder or a project the export dialogs start in Pictures or home.
        QCOMPARE(window.guideExportDirectory(), exportDialogStartFolder({}));
    }

    // A project saved before any export stores "D:/" as its guides' export folder; opened
    // here, the guide, canvas and 3D export dialogs start in the project's folder, after an
    // export elsewhere in that folder, and the project keeps its "D:/".
    void exportDialogsOfAProjectFromAnotherSystem()
    {
        QTemporaryDir dir;
        const QString show = dir.filePath(QStringLiteral("show"));
        QVERIFY(QDir().mkpath(show));
        ProjectDocument document;
        document.guides.append(guideNamed(QStringLiteral("Hall")));
        QCOMPARE(document.guides.constFirst().work_path, QStringLiteral("D:/"));
        document.canvasTabs.append(CanvasTabSettings());
        const QString project = show + QStringLiteral("/hall.tvp");
        QString error;
        QVERIFY2(writeProjectFile(document, project, &error), qPrintable(error));
        MainWindow window;
        QVERIFY(window.loadProject(project, true));
        GuideTab *guide = window.guideTabs().value(0);
        CanvasTab *canvas = window.canvasTabs().value(0);
        QVERIFY(guide && canvas);
        QCOMPARE(guide->guideSettings.work_path, QStringLiteral("D:/"));
        for (const QString &start : {guide->exportStartFolder(), canvas->exportStartFolder(),
                                     window.threeDViewExportStartFolder()})
            QCOMPARE(start, show);

        const QString elsewhere = dir.filePath(QStringLiteral("exports"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(guide->exportPngToFile(elsewhere + QStringLiteral("/hall.png")));
        auto *other = window.addGuideTab(nullptr, false, false, true);
        const GuideSettings reopened = guideNamed(QStringLiteral("Stage"));
        other->applySettings(reopened, false);
        QCOMPARE(other->guideSettings.work_path, QStringLiteral("D:/"));
        QCOMPARE(other->exportStartFolder(), elsewhere);
        QCOMPARE(window.threeDViewExportStartFolder(), elsewhere);
        QVERIFY(window.saveProjectToPath(project, false));
        ProjectDocument saved;
        QVERIFY(readProjectFile(project, &saved, &error));
        QCOMPARE(saved.guides.value(1).work_path, QStringLiteral("D:/"));
    }

    void recentProjects()
    {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 9; ++i) {
            files << dir.filePath(QStringLiteral("p%1.tvp").arg(i));
            touch(files.last());
        }
        for (int i = 0; i < 8; ++i)
            rememberProjectFile(files.at(i));
        QCOMPARE(readRecentProjectFiles().first(), files.at(7));
        // A ninth drops the oldest; one already listed moves to the front, once.
        rememberProjectFile(files.at(8));
        QCOMPARE(readRecentProjectFiles().size(), 8);
        QVERIFY(!readRecentProjectFiles().contains(files.at(0)));
        rememberProjectFile(files.at(5));
        QCOMPARE(readRecentProjectFiles().first(), files.at(5));
        QCOMPARE(readRecentProjectFiles().count(files.at(5)), 1);
        QCOMPARE(QSettings().value(QStringLiteral("paths/programSettingsDirectory")).toString(), dir.path());

        forgetRecentProjectFile(files.at(5));
        QVERIFY(!readRecentProjectFiles().contains(files.at(5)));
        QCOMPARE(QSettings().value(QStringLiteral("paths/programSettingsFile")).toString(), files.at(5));
    }

    // On this platform Logo.tvp and logo.tvp are two files and stay two entries.
    void recentProjectsKeepLetterCase()
    {
        QTemporaryDir dir;
        const QString upper = dir.filePath(QStringLiteral("Logo.tvp"));
        const QString lower = dir.filePath(QStringLiteral("logo.tvp"));
        touch(upper);
        touch(lower);
        rememberProjectFile(upper);
        rememberProjectFile(lower);
        QCOMPARE(readRecentProjectFiles(), (QStringList{lower, upper}));
        forgetRecentProjectFile(upper);
        QCOMPARE(readRecentProjectFiles(), QStringList{lower});
    }

    void recentProjectsMenu()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.tvp"));
        const QString second = dir.filePath(QStringLiteral("second.tvp"));
        touch(first);
        touch(second);
        MainWindow window;
        QMenu menu;
        window.recentProjectsMenu = &menu;
        window.updateRecentProjectsMenu();
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("(No recent projects)"));
        QVERIFY(!menu.actions().first()->isEnabled());

        rememberProjectFile(first);
        rememberProjectFile(second);
        window.projectFilePath = first;
        window.updateRecentProjectsMenu();
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->data().toString(), second);
        QCOMPARE(actions.at(0)->toolTip(), QDir::toNativeSeparators(second));
        QVERIFY(!actions.at(0)->isChecked());
        QVERIFY(actions.at(1)->isChecked());

        // A file that is gone is not listed.
        QVERIFY(QFile::remove(second));
        window.updateRecentProjectsMenu();
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().first()->data().toString(), first);
        window.recentProjectsMenu = nullptr;
    }

};

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], kChildArgument) == 0)
        return runPasteChild();
    TestTabCommands test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tabcommands.moc"
