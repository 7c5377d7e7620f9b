// The real main window under Xvfb: size rules, start-up steps, the start page as the last
// tab, the current-tab rule, the window title, the render rate meter, the tab registry
// with its guide source ids, the guide change debounce, the menus and a screenshot.
#include <QtTest>

#include "app/Application.h"
#include "app/DarkPalette.h"
#include "app/MainWindow.h"
#include "online/UpdateController.h"
#include "app/TarvolentSpinBoxStyle.h"
#include "app/UiFont.h"
#include "app/RotatingLogoWidget.h"
#include "d3d/D3D11PreviewWidget.h"
#include "d3d/GpuAdapterSelection.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <QActionGroup>

namespace {

// Inserts just before the start page, as the window does with its own tabs. The tab widget takes
// ownership of the page, and the page has neither a kind nor a source id.
QWidget *addPlainTab(MainWindow &window, const QString &title)
{
    auto *page = new QWidget;
    window.mainTabs->insertTab(window.startPageTabIndex(), page, title);
    return page;
}

// A guide tab as the project loader adds one: no render, not made current.
GuideTab *addQuietGuideTab(MainWindow &window)
{
    // The three flags stand for rendering at once, making the tab current and showing it. Only the
    // last is set, so the preview stays dirty and the current tab does not change.
    return window.addGuideTab(nullptr, false, false, true);
}

// Includes the start page, whose "+" ends every expected list.
QStringList tabTexts(const MainWindow &window)
{
    QStringList texts;
    for (int i = 0; i < window.mainTabs->count(); ++i)
        texts << window.mainTabs->tabText(i);
    return texts;
}

// The ids in tab order, unlike cachedIds(), which shows the order of the canvas list.
QList<int> sourceIds(const MainWindow &window)
{
    QList<int> ids;
    for (GuideTab *tab : window.guideTabs())
        ids << MainWindow::guideSourceId(tab);
    return ids;
}

QList<int> cachedIds(const QList<CanvasGuideSource> &sources)
{
    QList<int> ids;
    for (const CanvasGuideSource &source : sources)
        ids << source.guideSourceId;
    return ids;
}

// A separator has no text of its own, so it is written as "|" to make its position comparable.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Compares the whole text exactly and gives null for an unknown title, so callers pass only titles
// the menu bar has.
QMenu *menuNamed(MainWindow &window, const QString &title)
{
    for (QAction *action : window.menuBar()->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Handles the next modal dialog of type T once it is up.
template <typename T> void whenModalOpens(std::function<void(T *)> handle)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, handle] {
        // A modal window of another type is left alone and the polling continues.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before the handler runs, so that a handler which lets events through is not
            // entered a second time. The timer is deleted later because this code runs from its
            // own signal.
            poll->stop();
            poll->deleteLater();
            handle(dialog);
        }
    });
    poll->start();
}

// The environment variable wins over the folder compiled in. The folder is created with its
// parents, so the caller can write straight away.
QString artifactPath(const QString &name)
{
    QString folder = qEnvironmentVariable("TG_TEST_ARTIFACT_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral(TG_TEST_ARTIFACT_DEFAULT_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

} // namespace

// Each test builds its own MainWindow on a cleared settings store. A test that needs stored values
// has to write them before it constructs the window.
class TestMainWindow : public QObject {
    Q_OBJECT

public:
    // QTest runs this before the application object exists.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        // A name of its own keeps the clear() calls in this class away from the settings of the
        // real program.
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideWindowTest"));
        // Removes what an aborted earlier run may have left, since cleanup() runs only after a
        // test.
        QSettings().clear();
    }

    // The window reads its settings while it is constructed, so a leftover font, scale or path
    // would change the next test.
    void cleanup() { QSettings().clear(); }

    void normalStartSizeAndClose()
    {
        MainWindow window;
        showForNormalStart(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        // The size is limited by the screen per direction: an available area of 1280 x 1024 gives
        // 1280 x 1024, while 2560 x 1440 gives 1920 x 1080.
        const QSize expected(std::min(available.width(), 1920), std::min(available.height(), 1080));
        QCOMPARE(window.size(), expected);
        // Only the horizontal centre is compared.
        QCOMPARE(window.geometry().center().x(), normalStartGeometry(available).center().x());
        // No tab was added, so there is no unsaved change and closing asks nothing.
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }

    void captureStartSize()
    {
        MainWindow window;
        showForCapture(window);
        // The bound is set as part of showing, before the window is exposed.
        QCOMPARE(window.maximumSize(), QSize(1920, 1080));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1480, 920));

        // The start-up step applies the UI scale again; the capture bound stays, unscaled.
        QTRY_VERIFY(window.property("startupProjectPrepared").toBool());
        QCOMPARE(window.maximumSize(), QSize(1920, 1080));
        // If the bound were scaled along with the UI, 1.5 would make it 2880 x 1620.
        window.setUiScale(1.5, false, false);
        QCOMPARE(window.maximumSize(), QSize(1920, 1080));
        // Larger than the bound in both directions, so both are cut back.
        window.resize(2500, 1500);
        QCOMPARE(window.size(), QSize(1920, 1080));

        // A normal start has no such bound.
        MainWindow normal;
        normal.setUiScale(1.2, false, false);
        // QWIDGETSIZE_MAX is Qt's value for a widget without a maximum size.
        QCOMPARE(normal.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void storedUiScale_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("scale");
        // Stored scales are held between 0.7 and 1.8: 2.5 becomes 1.8, and 0.5 in the next row
        // becomes 0.7.
        QTest::newRow("too large") << QVariant(2.5) << 1.8;
        QTest::newRow("too small") << QVariant(0.5) << 0.7;
        // Rounded to two decimals, so 1.234 becomes 1.23.
        QTest::newRow("rounded") << QVariant(1.234) << 1.23;
        // An invalid QVariant means that the key is not written at all, which tests the default of
        // 1.0.
        QTest::newRow("missing") << QVariant() << 1.0;
    }
    void storedUiScale()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, scale);
        if (stored.isValid())
            QSettings().setValue(QStringLiteral("ui/scale"), stored);
        MainWindow window;
        QCOMPARE(window.uiScale, scale);
    }

    void titleBeforeTheFirstRefresh()
    {
        MainWindow window;
        // No event has been processed since construction, so the parts for the GPU and the project
        // are not there yet.
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarvolent Guide Generator"));
    }

    void startupReadsSettings()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("updates/autoUpdate"), false);
        // Read back as "auto": the blanks go and the case is lowered.
        settings.setValue(QStringLiteral("graphics/adapterKey"), QStringLiteral("  AUTO "));
        QTemporaryDir dir;
        const QString last = dir.filePath(QStringLiteral("last.tvp"));
        QFile file(last);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path takes a detour through a folder "x" that does not exist. The window has to
        // clean it as text: "<dir>/x/../last.tvp" becomes "<dir>/last.tvp".
        settings.setValue(QStringLiteral("paths/programSettingsFile"), dir.path() + QStringLiteral("/x/../last.tvp"));

        MainWindow window;
        QCOMPARE(window.updates->autoUpdateEnabled, false);
        QCOMPARE(preferredGpuAdapterKey(), QStringLiteral("auto"));
        QCOMPARE(window.projectFilePath, last);
        // The path is remembered but the project is not opened, so the window must not treat the
        // file as its current one.
        QVERIFY(!window.projectHasFile);
        // The recent list holds the cleaned path, not the spelling that was stored.
        QCOMPARE(QSettings().value(QStringLiteral("paths/recentProgramSettingsFiles")).toStringList(),
                 QStringList{last});
    }

    void startupStep()
    {
        MainWindow window;
        // The constructor only schedules the step; it runs once events are processed.
        QVERIFY(!window.property("startupProjectPrepared").toBool());
        QTRY_VERIFY(window.property("startupProjectPrepared").toBool());
        QVERIFY(!window.property("startupProjectPreparing").toBool());
        QVERIFY(!window.property("startupSampleLoaded").toBool());

        // A second preparation does nothing.
        window.setProperty("startupSampleLoaded", true);
        // The planted flag acts as a marker. The first preparation left it false, so a second one
        // that really ran would be expected to clear it again.
        window.prepareStartupProject();
        QVERIFY(window.property("startupSampleLoaded").toBool());
    }

    // While a preparation runs, the step waits for it instead of running into it.
    void startupStepWaitsForPreparation()
    {
        MainWindow window;
        // Pretends that a preparation is under way before the scheduled step gets its turn.
        window.setProperty("startupProjectPreparing", true);
        // Long enough for the step to come up while the flag is set; it must then try again later
        // rather than give up, as the final wait shows.
        QTest::qWait(400);
        QVERIFY(!window.property("startupProjectPrepared").toBool());
        window.setProperty("startupProjectPreparing", false);
        QTRY_VERIFY(window.property("startupProjectPrepared").toBool());
    }

    void startPage()
    {
        MainWindow window;
        QTabWidget *tabs = window.mainTabs;
        QVERIFY(tabs);
        QCOMPARE(tabs->objectName(), QStringLiteral("mainContentTabs"));
        QCOMPARE(tabs->count(), 1);
        QVERIFY(window.isStartPageTab(0));
        QCOMPARE(window.startPage->objectName(), QStringLiteral("tarvolentGuideStartPage"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("+"));
        QCOMPARE(tabs->tabToolTip(0), QStringLiteral("Add guide tab"));
        QCOMPARE(tabs->tabBar()->tabData(0).toString(), QStringLiteral("add"));
        // An invalid colour means that none was set and the style's own is used.
        QVERIFY(!tabs->tabBar()->tabTextColor(0).isValid());
        // The start page has no button on either side, so it cannot be closed from the tab bar.
        QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::LeftSide));
        QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::RightSide));
        QCOMPARE(window.startPageVersionLabel->text(), QStringLiteral("Version 1.0.0  Build 2650"));
        QCOMPARE(window.startPageVersionLabel->styleSheet(), QStringLiteral("color: rgba(255, 255, 255, 180);"));
        QVERIFY(window.startPage->findChild<D3DRotatingLogoWidget *>());

        QWidget *page = window.startPage;
        // Called twice to show that an existing start page is kept: same count, same widget.
        window.ensureStartPageTab();
        window.ensureStartPageTab();
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(window.startPage, page);
    }

    void startPageStaysLast()
    {
        MainWindow window;
        QWidget *a = addPlainTab(window, QStringLiteral("A"));
        QWidget *b = addPlainTab(window, QStringLiteral("B"));
        QTabWidget *tabs = window.mainTabs;
        QCOMPARE(window.startPageTabIndex(), 2);

        // The order A, B, + becomes B, +, A by the drag, and the window corrects it to B, A, +.
        tabs->tabBar()->moveTab(0, 2); // A dragged behind the start page
        QCOMPARE(window.startPageTabIndex(), 2);
        QCOMPARE(tabs->widget(0), b);
        QCOMPARE(tabs->widget(1), a);

        // The order +, B, A is corrected as well, and no second start page is created on the way.
        tabs->tabBar()->moveTab(2, 0); // the start page dragged to the front
        QCOMPARE(window.startPageTabIndex(), 2);
        QCOMPARE(tabs->count(), 3);
    }

    void startPageBecomingCurrent()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabWidget *tabs = window.mainTabs;
        // With only the start page it stays current.
        QCOMPARE(tabs->currentIndex(), 0);

        addPlainTab(window, QStringLiteral("A"));
        QWidget *b = addPlainTab(window, QStringLiteral("B"));
        tabs->setCurrentIndex(0);
        // A was current before, yet B is chosen: the tab next to the start page takes over, not
        // the one last used.
        tabs->setCurrentIndex(window.startPageTabIndex());
        QCOMPARE(tabs->currentWidget(), b);

        // The logo turns only while the start page is shown, and resumes where it stopped.
        auto *logo = window.startPage->findChild<D3DRotatingLogoWidget *>();
        QVERIFY(!logo->isAnimating());
        // Deleting a page also removes its tab. The higher index goes first, so index 0 still
        // means A.
        delete tabs->widget(1);
        delete tabs->widget(0);
        QCOMPARE(tabs->count(), 1);
        // With both tabs gone the start page may be current again, and the logo turns once it is
        // visible.
        QTRY_VERIFY(logo->isAnimating());
    }

    void windowTitle()
    {
        MainWindow window;
        // Builds the expected title the way the window does: the GPU part appears only when a name
        // is known, and the project part comes last.
        const auto expected = [](const QString &last) {
            QStringList parts{QStringLiteral("Tarvolent Guide Generator")};
            if (!activeGpuAdapterName().isEmpty())
                parts << QStringLiteral("GPU: ") + activeGpuAdapterName();
            parts << last;
            return parts.join(QStringLiteral(" | "));
        };
        // Once a device exists, the title names the GPU it runs on.
        gpu::Device device;
        // Creating a device is what makes the adapter name known, so the test does not depend on
        // an earlier window having done so.
        QVERIFY(gpu::succeeded(createD3D11Device(&device)));
        QVERIFY(!activeGpuAdapterName().isEmpty());

        window.updateWindowTitle();
        QCOMPARE(window.windowTitle(), expected(QStringLiteral("No Project")));
        QVERIFY(window.windowTitle().contains(QStringLiteral(" | GPU: ") + activeGpuAdapterName() + " | "));

        // A path alone is not enough: until projectHasFile is set, the title keeps saying that
        // there is no project.
        window.projectFilePath = QStringLiteral("/shows/a.tvp");
        window.updateWindowTitle();
        QCOMPARE(window.windowTitle(), expected(QStringLiteral("No Project")));

        window.projectHasFile = true;
        window.updateWindowTitle();
        QCOMPARE(window.windowTitle(), expected(QStringLiteral("/shows/a.tvp")));

        // The refreshes after construction follow the project state by themselves.
        MainWindow later;
        // The test makes no call to updateWindowTitle() on this window; only its own refreshes can
        // bring the new path into the title.
        later.projectHasFile = true;
        later.projectFilePath = QStringLiteral("/shows/b.tvp");
        QTRY_COMPARE(later.windowTitle(), expected(QStringLiteral("/shows/b.tvp")));
    }

    // Titles follow the running counter, ids grow by one and are never reused, and every
    // page lands before the start page.
    void guideTabTitlesAndIds()
    {
        MainWindow window;
        QTabWidget *tabs = window.mainTabs;
        GuideTab *first = addQuietGuideTab(window);
        GuideTab *second = addQuietGuideTab(window);
        // The first guide carries no number, the second starts with 2.
        QCOMPARE(tabTexts(window), (QStringList{"Guide", "Guide 2", "+"}));
        QCOMPARE(sourceIds(window), (QList<int>{1, 2}));
        QCOMPARE(first->property("fallbackTabTitle").toString(), QStringLiteral("Guide"));
        QCOMPARE(second->property("fallbackTabTitle").toString(), QStringLiteral("Guide 2"));
        QCOMPARE(tabs->tabBar()->tabData(0).toString(), QStringLiteral("guide"));
        QCOMPARE(tabs->tabBar()->tabTextColor(1), QColor(255, 255, 255));
        QVERIFY(!second->property("suppressGuideDependentRefresh").toBool());

        // One guide remains after this. Numbering by count would give "Guide 2" again, but the
        // next one becomes "Guide 3".
        delete second;
        GuideTab *third = addQuietGuideTab(window);
        QCOMPARE(tabTexts(window), (QStringList{"Guide", "Guide 3", "+"}));
        QCOMPARE(MainWindow::guideSourceId(third), 3);

        delete first;
        delete third;
        QCOMPARE(tabTexts(window), QStringList{"+"});
        // With no guide left the next title is the plain "Guide" again, and the one after it takes
        // 4, the number that follows "Guide 3". The ids simply go on with 4 and 5, so a number in
        // a title is not the id.
        addQuietGuideTab(window);
        addQuietGuideTab(window);
        QCOMPARE(tabTexts(window), (QStringList{"Guide", "Guide 4", "+"}));
        QCOMPARE(sourceIds(window), (QList<int>{4, 5}));
        QCOMPARE(window.nextGuideSourceId, 6);

        // Whatever is added, moved or removed, the start page is last and has no close button.
        addPlainTab(window, QStringLiteral("Other"));
        // Drags the first guide behind the start page; the rule must hold for drags as well as for
        // insertions.
        tabs->tabBar()->moveTab(0, 3);
        QCOMPARE(window.startPageTabIndex(), tabs->count() - 1);
        delete tabs->widget(1);
        addQuietGuideTab(window);
        QCOMPARE(window.startPageTabIndex(), tabs->count() - 1);
        // Two guides, the plain tab and the start page make four; one was deleted and one added
        // since.
        QCOMPARE(tabs->count(), 4);
        QVERIFY(!tabs->tabBar()->tabButton(window.startPageTabIndex(), QTabBar::RightSide));
        QVERIFY(!tabs->tabBar()->tabButton(window.startPageTabIndex(), QTabBar::LeftSide));
        // Counterpart to the two checks above: an ordinary guide tab does have its close button.
        QVERIFY(tabs->tabBar()->tabButton(0, QTabBar::RightSide));
    }

    void registryLookups()
    {
        MainWindow window;
        // A window with just the start page counts as empty, and the lookups answer -1 instead of
        // an index.
        QCOMPARE(window.projectTabCount(), 0);
        QCOMPARE(window.currentProjectTabIndex(), -1);
        QCOMPARE(window.tabIndexForProjectTab(0), -1);
        QCOMPARE(window.guideTabCount(), 0);

        // Placed in front of the guides, so that an index among the guides differs from an index
        // among the tabs.
        QWidget *plain = addPlainTab(window, QStringLiteral("Plain"));
        GuideTab *a = addQuietGuideTab(window);
        GuideTab *b = addQuietGuideTab(window);
        QCOMPARE(window.guideTabCount(), 2);
        QCOMPARE(window.projectTabCount(), 3);
        // Id 2 belongs to the second guide, index 1 among the guides, but it sits at tab index 2
        // behind the plain tab.
        QCOMPARE(window.guideIndexForSourceId(2), 1);
        QCOMPARE(window.tabIndexForGuideSourceId(2), 2);
        QCOMPARE(window.guideIndexForSourceId(7), -1);
        QCOMPARE(window.guideIndexForSourceId(-1), -1);
        QCOMPARE(window.tabIndexForGuideSourceId(-1), -1);
        QCOMPARE(window.tabIndexForProjectTab(2), 2);
        // Index 3 is the start page, which is not a project tab.
        QCOMPARE(window.tabIndexForProjectTab(3), -1);
        QCOMPARE(window.tabIndexForProjectTab(-1), -1);

        window.mainTabs->setCurrentWidget(b);
        QCOMPARE(window.currentProjectTabIndex(), 2);
        QCOMPARE(window.activeGuideTabIndex, 2);
        {
            // Unblocked, the change would make the window move on to the neighbouring tab, and the
            // start page would not stay current for this check.
            const QSignalBlocker blocker(window.mainTabs);
            window.mainTabs->setCurrentIndex(window.startPageTabIndex());
        }
        // With project tabs present but the start page current, the answer is the first project
        // tab rather than -1.
        QCOMPARE(window.currentProjectTabIndex(), 0);

        QCOMPARE(MainWindow::guideSourceId(nullptr), -1);
        QCOMPARE(MainWindow::guideSourceId(plain), -1);
        // A value that cannot be read as a number counts as no id.
        plain->setProperty("guideSourceId", QStringLiteral("seven"));
        QCOMPARE(MainWindow::guideSourceId(plain), -1);
        QCOMPARE(MainWindow::guideSourceId(a), 1);
    }

    void tabTitleFallbacks()
    {
        MainWindow window;
        addQuietGuideTab(window);
        GuideTab *tab = addQuietGuideTab(window);
        const int index = window.mainTabs->indexOf(tab);

        tab->titleEdit->setText(QStringLiteral("  Stage Left "));
        // Hands the text of the title field to the window, which trims it for the tab.
        tab->reportTitle();
        QCOMPARE(window.mainTabs->tabText(index), QStringLiteral("Stage Left"));
        tab->titleEdit->clear();
        tab->reportTitle();
        // A cleared field falls back to the title the tab got when it was created.
        QCOMPARE(window.mainTabs->tabText(index), QStringLiteral("Guide 2"));

        tab->setProperty("fallbackTabTitle", QString());
        // Blanks count as empty. With the stored fallback gone too, the default title of the tab's
        // kind is the last resort.
        window.updateTabTitle(tab, QStringLiteral("   "));
        QCOMPARE(window.mainTabs->tabText(index), QStringLiteral("Guide"));

        QWidget *plain = addPlainTab(window, QStringLiteral("Plain"));
        window.setTabKind(window.mainTabs->indexOf(plain), QStringLiteral("lidar"));
        // The plain page has no stored fallback, so its title comes from the kind set just before.
        window.updateTabTitle(plain, QString());
        QCOMPARE(window.mainTabs->tabText(window.mainTabs->indexOf(plain)), QStringLiteral("LiDAR"));

        // The start page refuses a title, and a widget that is not in the tabs is ignored without
        // harm. Either one would otherwise put a wrong text on some tab.
        window.updateTabTitle(window.startPage, QStringLiteral("Start"));
        window.updateTabTitle(new QWidget(&window), QStringLiteral("Elsewhere"));
        QCOMPARE(window.mainTabs->tabText(window.startPageTabIndex()), QStringLiteral("+"));
    }

    void defaultTitlesAndColours_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("guide") << "guide" << "Guide" << QColor(255, 255, 255);
        QTest::newRow("canvas") << "canvas" << "Canvas" << QColor(80, 190, 255);
        QTest::newRow("3dView") << "3dView" << "3D View" << QColor(0, 255, 0);
        QTest::newRow("lidar") << "lidar" << "LiDAR" << QColor(64, 145, 255);
        // The start page's kind has neither a default title nor a colour, the same answer as for
        // an unknown kind.
        QTest::newRow("add") << "add" << "" << QColor();
        // Kinds are compared with regard to case, so "Guide" is unknown.
        QTest::newRow("other case") << "Guide" << "" << QColor();
    }
    void defaultTitlesAndColours()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QColor, colour);
        QCOMPARE(defaultTabTitleForKind(kind), title);
        QCOMPARE(tabTextColorForKind(kind), colour);
    }

    // A hidden guide tab serves as an image source: no tab, but counted, found and saved;
    // given settings neither make it current nor start the debounce.
    void hiddenGuideTabWithSettings()
    {
        MainWindow window;
        GuideTab *shown = window.addGuideTab(nullptr, false, true, true);
        QCOMPARE(window.mainTabs->currentWidget(), shown);

        GuideSettings settings;
        settings.real_width = 3200;
        settings.real_height = 1800;
        settings.explain = QStringLiteral("Hidden source");
        // Flags for render, no change of the current tab, and hidden. The settings are passed in
        // as a project would supply them.
        GuideTab *hidden = window.addGuideTab(&settings, true, false, false);
        const int index = window.mainTabs->indexOf(hidden);
        QVERIFY(!window.mainTabs->isTabVisible(index));
        QCOMPARE(window.mainTabs->currentWidget(), shown);
        QCOMPARE(window.guideTabCount(), 2);
        QCOMPARE(window.guideIndexForSourceId(2), 1);
        QVERIFY(!hidden->property("suppressGuideDependentRefresh").toBool());
        QVERIFY(!window.guideRefreshTimer->isActive());
        QVERIFY(window.pendingGuideTabs.isEmpty());
        // The tab text comes from the explain field of the settings, even though the tab is
        // hidden.
        QCOMPARE(window.mainTabs->tabText(index), QStringLiteral("Hidden source"));

        const QList<GuideSettings> collected = window.collectGuideSettings();
        QCOMPARE(collected.size(), 2);
        // Collected in tab order, so the hidden guide is the second entry.
        QCOMPARE(collected.at(1).real_width, 3200);
        QCOMPARE(collected.at(1).explain, QStringLiteral("Hidden source"));
        // A hidden tab still takes up an index, which puts the start page at 2 and not at 1.
        QCOMPARE(window.startPageTabIndex(), 2);
        QCOMPARE(window.mainTabs->tabBar()->maximumHeight(), QWIDGETSIZE_MAX);
    }

    // A burst of guide changes gives one flush, 50 ms after the last change.
    void guideChangesDebounced()
    {
        MainWindow window;
        GuideTab *tab = addQuietGuideTab(window);
        // The quiet tab was added without a render, so a thumbnail found later must come from the
        // flush.
        QVERIFY(window.guideThumbnails.isEmpty());
        QSignalSpy flushes(window.guideRefreshTimer, &QTimer::timeout);
        QElapsedTimer sinceLast;
        qint64 quietBeforeFlush = -1;
        // Records how long it had been quiet when the timer fired. The later check accepts 50 * 9
        // / 10 = 45 ms, which leaves room for a coarse timer.
        QObject::connect(window.guideRefreshTimer, &QTimer::timeout, [&] { quietBeforeFlush = sinceLast.elapsed(); });

        // Adding the tab has already marked its id, so the set is emptied to prove that the
        // callback marks it again.
        window.changedGuideSourceIds.clear();
        for (int i = 0; i < 10; ++i) {
            tab->guideChangedCallback();
            sinceLast.start();
            // Shorter than the debounce, so each change restarts the timer. Ten changes take about
            // 100 ms in all; a timer that was not restarted would fire in the middle of the burst.
            QTest::qWait(10);
        }
        QVERIFY(window.pendingGuideTabs.contains(tab));
        QVERIFY(window.changedGuideSourceIds.contains(1));
        QTRY_COMPARE(flushes.count(), 1);
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(quietBeforeFlush >= kGuideRefreshDebounceMs * 9 / 10, qPrintable(QString::number(quietBeforeFlush)));
        QVERIFY(window.pendingGuideTabs.isEmpty());
        QVERIFY(window.guideThumbnails.contains(1));
        QVERIFY(!window.guideThumbnails.value(1).isNull());
        // The thumbnail is fitted into 84 x 48, so neither side may exceed its bound.
        QVERIFY(window.guideThumbnails.value(1).width() <= 84 && window.guideThumbnails.value(1).height() <= 48);
        // Four debounce periods without a change must bring no second flush.
        QTest::qWait(200);
        QCOMPARE(flushes.count(), 1);

        // An edit in the panel reaches the window through the tab's own delay.
        tab->realWidthSpin->setValue(tab->realWidthSpin->value() + 100);
        QTRY_COMPARE(flushes.count(), 2);
        // Covers the tab's own delay and the debounce together, so a repeated report would show up
        // as a third flush.
        QTest::qWait(300);
        QCOMPARE(flushes.count(), 2);
    }

    void guideChangesIgnored_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("suppressed");
        QTest::newRow("project loading") << true << false;
        QTest::newRow("suppressed tab") << false << true;
    }
    void guideChangesIgnored()
    {
        QFETCH(bool, loading);
        QFETCH(bool, suppressed);
        MainWindow window;
        GuideTab *tab = addQuietGuideTab(window);
        // Cleared before the flags are set, since adding the tab has marked its id.
        window.changedGuideSourceIds.clear();
        window.projectLoading = loading;
        tab->setProperty("suppressGuideDependentRefresh", suppressed);
        // Either flag makes the callback return without marking, queueing or starting the timer.
        tab->guideChangedCallback();
        QVERIFY(window.pendingGuideTabs.isEmpty());
        QVERIFY(window.changedGuideSourceIds.isEmpty());
        QVERIFY(!window.guideRefreshTimer->isActive());

        // A flush while loading only empties the queue.
        window.pendingGuideTabs.insert(tab);
        // The tab was queued by hand because the callback refuses. The flush itself looks only at
        // the loading flag, so in the row with the suppressed tab it does handle the tab.
        window.flushPendingGuideChanges();
        QVERIFY(window.pendingGuideTabs.isEmpty());
        // One comparison for both rows: no thumbnail while loading, a thumbnail otherwise.
        QCOMPARE(window.guideThumbnails.isEmpty(), loading);
    }

    // A tab deleted before the flush leaves the queue at once and is never handled.
    void deletedTabLeavesTheQueue()
    {
        MainWindow window;
        GuideTab *kept = addQuietGuideTab(window);
        GuideTab *gone = addQuietGuideTab(window);
        // The tab to be deleted is queued first, so it would also be the first one a flush could
        // touch.
        gone->guideChangedCallback();
        kept->guideChangedCallback();
        delete gone;
        // Checked before any event runs: the deletion itself takes the tab out, without waiting
        // for the timer.
        QCOMPARE(window.pendingGuideTabs, QSet<QObject *>{kept});
        QTRY_VERIFY(window.pendingGuideTabs.isEmpty());
        // Id 1 belongs to the kept tab; a thumbnail for id 2 would mean that the deleted tab had
        // been handled.
        QCOMPARE(window.guideThumbnails.keys(), QList<int>{1});
    }

    // The canvas list is rebuilt whole only when everything changed; otherwise per id, so a
    // new guide is appended whatever its position and moves do not reorder it.
    void canvasSourceCache()
    {
        MainWindow window;
        QVERIFY(window.canvasGuideSources().isEmpty());
        GuideTab *a = addQuietGuideTab(window);
        GuideTab *b = addQuietGuideTab(window);
        a->titleEdit->setText(QStringLiteral("Left"));
        a->reportTitle();
        QCOMPARE(cachedIds(window.canvasGuideSources()), (QList<int>{1, 2}));
        const CanvasGuideSource left = window.canvasGuideSources().at(0);
        QCOMPARE(left.title, QStringLiteral("Left"));
        QCOMPARE(left.pixelSize, a->guideImageSize());
        QCOMPARE(left.fallbackWidth, left.pixelSize.width());
        QCOMPARE(left.fallbackHeight, left.pixelSize.height());
        QVERIFY(!left.thumbnail.isNull());
        // The canvas thumbnails are larger than those of the flush: they are fitted into 168 x 96.
        QVERIFY(left.thumbnail.width() <= 168 && left.thumbnail.height() <= 96);
        // Reading the list has used up both kinds of marks, so from here on only changed ids are
        // updated.
        QVERIFY(!window.allGuidesChanged);
        QVERIFY(window.changedGuideSourceIds.isEmpty());

        // A new guide placed first by a move still comes last; a retitle updates in place.
        GuideTab *c = addQuietGuideTab(window);
        // The tabs now read 3, 1, 2 while the cached list goes on as 1, 2, 3.
        window.mainTabs->tabBar()->moveTab(window.mainTabs->indexOf(c), 0);
        b->titleEdit->setText(QStringLiteral("Right"));
        b->reportTitle();
        // A reference to the window's own list, so later updates change what it shows.
        const QList<CanvasGuideSource> &updated = window.canvasGuideSources();
        QCOMPARE(cachedIds(updated), (QList<int>{1, 2, 3}));
        QCOMPARE(updated.at(1).title, QStringLiteral("Right"));

        // A guide that is gone drops out; its render function gives nothing any more.
        const std::function<QImage()> render = updated.at(1).renderFullImage;
        // The function was copied out of the list, so it outlives both the list entry and the
        // guide tab.
        QCOMPARE(render().size(), b->guideImageSize());
        delete b;
        // A canvas may still hold this function after the guide has gone; it must notice that and
        // return a null image instead of reaching for the tab.
        QVERIFY(render().isNull());
        // Marks the id so that the next read looks it up, finds no tab and removes the entry.
        window.changedGuideSourceIds.insert(2);
        QCOMPARE(cachedIds(window.canvasGuideSources()), (QList<int>{1, 3}));

        window.markAllGuidesChanged();
        // A full rebuild follows the tab order, and there the moved guide stands first.
        QCOMPARE(cachedIds(window.canvasGuideSources()), (QList<int>{3, 1}));
        // No tab gives a source with id -1 and no render function, so a caller can tell it from a
        // real one.
        QVERIFY(window.canvasGuideSourceForTab(nullptr).guideSourceId == -1);
        QVERIFY(!window.canvasGuideSourceForTab(nullptr).renderFullImage);
    }

    void lidarReferenceGuides()
    {
        MainWindow window;
        GuideTab *tab = addQuietGuideTab(window);
        // The smallest width tests the lower limit of the converted size.
        tab->realWidthSpin->setValue(tab->realWidthSpin->minimum());
        tab->realHeightSpin->setValue(2500);
        // The sizes are divided by 1000, so 2500 becomes 2.5, and neither may fall below 0.01.
        // Each source carries either a valid render source or an image, but not both.
        const QList<LidarGuideImageSource> sources = window.buildLidarReferenceGuides();
        QCOMPARE(sources.size(), 1);
        const LidarGuideImageSource &source = sources.at(0);
        QCOMPARE(source.sourceId, 1);
        QCOMPARE(source.title, QStringLiteral("Guide Image"));
        QCOMPARE(source.size.width(), std::max(0.01, tab->realWidthSpin->minimum() / 1000.0));
        QCOMPARE(source.size.height(), 2.5);
        // The image is rendered only where no texture can be shown.
        QCOMPARE(source.image.isNull(), source.renderSource && source.renderSource->isValid());
    }

    // A guide tab becoming current brings its preview up to date once it is shown.
    void currentGuideTabRefreshesItsPreview()
    {
        MainWindow window;
        showForNormalStart(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GuideTab *a = window.addGuideTab(nullptr, true, true, true);
        GuideTab *b = addQuietGuideTab(window);
        // Added without a render, so the preview is still out of date when the tab is selected.
        QVERIFY(b->previewDirty);
        QCOMPARE(window.mainTabs->currentWidget(), a);
        window.mainTabs->setCurrentWidget(b);
        QCOMPARE(window.activeGuideTabIndex, 1);
        // Waited for because the refresh does not have to happen inside setCurrentWidget().
        QTRY_VERIFY(!b->previewDirty);

        // So does a drag of the tabs.
        b->previewDirty = true;
        // The drag takes the current tab from position 1 to 0. It stays current, so no change of
        // the current tab could explain the refresh.
        window.mainTabs->tabBar()->moveTab(1, 0);
        QTRY_VERIFY(!b->previewDirty);
        QCOMPARE(window.mainTabs->widget(0), b);
    }

    void menus()
    {
        MainWindow window;
        QStringList titles;
        for (QAction *action : window.menuBar()->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{"File", "Edit", "Add Tab", "Settings", "Language", "Help"}));
        // The menu exists and works, but it is not offered in the menu bar.
        QVERIFY(!menuNamed(window, "Language")->menuAction()->isVisible());
        for (const char *shown : {"Edit", "Add Tab", "Settings", "Help"})
            QVERIFY(menuNamed(window, QLatin1String(shown))->menuAction()->isVisible());

        // The part after the tab character is only drawn as a key hint; the actions themselves
        // have no shortcut, as the loop below checks.
        QCOMPARE(actionTexts(menuNamed(window, "Edit")->actions()), (QStringList{"Undo\tCtrl+Z", "Redo\tCtrl+Y"}));
        QCOMPARE(actionTexts(menuNamed(window, "Add Tab")->actions()), (QStringList{"Guide", "Canvas", "3D View", "LiDAR", "Template"}));
        QCOMPARE(actionTexts(menuNamed(window, "Settings")->actions()),
                 (QStringList{"GPU Selection...", "UI Font...", "Reset UI Font"}));
        QCOMPARE(actionTexts(menuNamed(window, "Language")->actions()), (QStringList{"English", "한국어"}));
        QCOMPARE(actionTexts(menuNamed(window, "Help")->actions()), (QStringList{"Version", "Update"}));
        for (QMenu *menu : window.menuBar()->findChildren<QMenu *>()) {
            // Save Project alone binds its key from the menu.
            for (QAction *action : menu->actions())
                QVERIFY2(action == window.saveProjectAction || action->shortcut().isEmpty(), qPrintable(action->text()));
        }

        const QList<QAction *> languages = menuNamed(window, "Language")->actions();
        QVERIFY(languages.at(0)->isChecked());
        QCOMPARE(languages.at(1)->data().toString(), QStringLiteral("ko"));
        // In an exclusive group, checking one language unchecks the other.
        QVERIFY(languages.at(0)->actionGroup() && languages.at(0)->actionGroup()->isExclusive());
    }

    void addTabMenuAndUndo()
    {
        MainWindow window;
        // Undo is at index 0 of this menu and Redo at index 1.
        QMenu *edit = menuNamed(window, "Edit");
        // With only the start page there is nothing to undo.
        edit->actions().at(0)->trigger();

        // Index 0 adds a guide, and the new tab becomes the current one.
        menuNamed(window, "Add Tab")->actions().at(0)->trigger();
        auto *tab = dynamic_cast<GuideTab *>(window.mainTabs->currentWidget());
        QVERIFY(tab);
        QCOMPARE(window.mainTabs->tabText(0), QStringLiteral("Guide"));
        // Unlike the quiet tabs, one added from the menu is rendered at once and has its thumbnail
        // right away.
        QVERIFY(!tab->previewDirty);
        QVERIFY(window.guideThumbnails.contains(1));

        tab->addMaskLayer(QStringLiteral("rectangle"));
        QCOMPARE(tab->guideSettings.image_objects.size(), 1);
        // Undo and redo act on the current guide tab: the list of objects goes from 1 to 0 and
        // back to 1.
        edit->actions().at(0)->trigger();
        QCOMPARE(tab->guideSettings.image_objects.size(), 0);
        edit->actions().at(1)->trigger();
        QCOMPARE(tab->guideSettings.image_objects.size(), 1);
    }

    void languageChoice()
    {
        MainWindow window;
        const QList<QAction *> languages = menuNamed(window, "Language")->actions();
        // English is already checked, so choosing it stores nothing and shows no message. A box
        // here would block the test, since no handler has been set up yet.
        languages.at(0)->trigger();
        QVERIFY(!QSettings().contains(QStringLiteral("ui/language")));

        QString shownTitle;
        QString shownText;
        // Set up before the trigger, because the message box keeps trigger() from returning.
        whenModalOpens<QMessageBox>([&](QMessageBox *box) {
            shownTitle = box->windowTitle();
            shownText = box->text();
            box->accept();
        });
        languages.at(1)->trigger();
        QCOMPARE(shownTitle, QStringLiteral("Language Changed"));
        QCOMPARE(shownText, QStringLiteral("The UI language will change after restarting TarvolentGuide."));
        QCOMPARE(QSettings().value(QStringLiteral("ui/language")).toString(), QStringLiteral("ko"));
        // Called without an action, the command has no language to read and must simply return.
        window.changeUiLanguage(nullptr);
    }

    void uiFontCommands()
    {
        MainWindow window;
        const QFont started = window.baseUiFont;
        QMenu *settings = menuNamed(window, "Settings");

        // First round: the dialog is cancelled, and neither the stored font nor the one in use may
        // change.
        whenModalOpens<QFontDialog>([](QFontDialog *dialog) { dialog->reject(); });
        settings->actions().at(1)->trigger();
        QVERIFY(!QSettings().contains(QStringLiteral("ui/font")));
        QCOMPARE(window.baseUiFont, started);

        QFont chosen = started;
        // A size given explicitly makes the result independent of the font the test started with.
        chosen.setPointSizeF(17.0);
        QString dialogTitle;
        whenModalOpens<QFontDialog>([&](QFontDialog *dialog) {
            dialogTitle = dialog->windowTitle();
            dialog->setCurrentFont(chosen);
            dialog->accept();
        });
        settings->actions().at(1)->trigger();
        QCOMPARE(dialogTitle, QStringLiteral("UI Font"));
        QCOMPARE(window.baseUiFont.pointSizeF(), 17.0);
        QVERIFY(QSettings().contains(QStringLiteral("ui/font")));
        // baseUiFont holds the size chosen, without the scale; the application font is that size
        // times uiScale. Storing the scaled size instead would make it grow at every change of
        // scale.
        QCOMPARE(QApplication::font().pointSizeF(), 17.0 * window.uiScale);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("UI font saved."));

        // Reset takes the application font of the moment, one point larger.
        const double before = QApplication::font().pointSizeF();
        // No scale is stored, so it is 1.0 and the application font stands at 17 points. The reset
        // therefore gives 18, not the size from before the choice.
        settings->actions().at(2)->trigger();
        QVERIFY(!QSettings().contains(QStringLiteral("ui/font")));
        QCOMPARE(window.baseUiFont.pointSizeF(), before + 1.0);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("UI font reset to default."));
        // The font belongs to the application and not to the window, so it is put back for the
        // tests that follow.
        QApplication::setFont(started);
    }

    // Closing with queued guide changes closes and tears down cleanly.
    void closeWithPendingChanges()
    {
        auto window = std::make_unique<MainWindow>();
        // The new tab is an unsaved change; the user discards it.
        window->askProjectQuestion = [](const MainWindow::ProjectQuestion &) { return QMessageBox::Discard; };
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        GuideTab *tab = window->addGuideTab(nullptr, true, true, true);
        // Leaves a change in the queue and the timer running, the state in which the window is
        // then closed.
        tab->guideChangedCallback();
        QVERIFY(window->guideRefreshTimer->isActive());
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        // Destroys the window while the queue may still refer to the tab.
        window.reset();
        // Lets events run after the window is gone, so that a timer or queued call that outlived
        // it would show itself here.
        QTest::qWait(100);
    }

    // A picture of the window with one guide tab for a person to look at.
    void screenshotWithOneGuideTab()
    {
        // The program's own look, as at a real start.
        const QFont testFont = QApplication::font();
        // Copied before the look changes, for the guard below.
        const QPalette testPalette = QApplication::palette();
        QApplication::setStyle(new TarvolentSpinBoxStyle);
        applyDarkPalette();
        applyUiFont();
        // A failed check returns from the function at once, so the guard puts font and palette
        // back on that path too. The style stays as set; the application owns it.
        const auto restoreLook = qScopeGuard([&] {
            QApplication::setFont(testFont);
            QApplication::setPalette(testPalette);
        });

        MainWindow window;
        showForNormalStart(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GuideTab *tab = window.addGuideTab(nullptr, true, true, true);
        QTRY_VERIFY(window.renderFpsClock.isValid()); // the preview has presented a frame
        // A little longer than the first frame, so that the whole window is drawn before it is
        // captured.
        QTest::qWait(500);
        QVERIFY(!tab->previewDirty);

        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        const QString path = artifactPath(QStringLiteral("mainwindow.png"));
        // On failure the message is the path, which tells where the picture could not be written.
        QVERIFY2(shot.save(path, "PNG"), qPrintable(path));
        qInfo().noquote() << "Main window screenshot:" << path;

        // The preview shows the guide, not just its clear colour.
        const QPoint centre = tab->preview()->mapTo(&window, tab->preview()->rect().center());
        // Widget positions are in logical pixels, the image is in device pixels. At a ratio of 2
        // the point (400, 300) is found at pixel (800, 600).
        const qreal ratio = shot.devicePixelRatio();
        const QColor middle = shot.pixelColor(int(centre.x() * ratio), int(centre.y() * ratio));
        // Equality with the clear colour would mean that nothing was drawn at the centre of the
        // preview.
        QVERIFY2(middle != QColor(60, 60, 60), qPrintable(middle.name()));
    }

    void renderRateMeter()
    {
        MainWindow window;
        QWidget *a = addPlainTab(window, QStringLiteral("A"));
        QWidget *b = addPlainTab(window, QStringLiteral("B"));
        window.mainTabs->setCurrentWidget(a);

        // Frames of a tab that is not current do not count.
        for (int i = 0; i < 5; ++i)
            window.updateRenderFps(b);
        // A call without a tab is ignored as well, so the clock has not been started by any of
        // these frames.
        window.updateRenderFps(nullptr);
        QVERIFY(!window.renderFpsClock.isValid());
        QCOMPARE(window.renderFrameCount, 0);

        QElapsedTimer clock;
        clock.start();
        int frames = 0;
        // Feeds frames to the current tab until the meter has its first rate; with 20 ms between
        // them that rate lies below about 50.
        while (window.renderFps == 0.0) {
            window.updateRenderFps(a);
            ++frames;
            QTest::qWait(20);
            // Ends the test instead of looping for ever if the meter yields nothing.
            QVERIFY(clock.elapsed() < 5000);
        }
        // The rate as seen from outside, over the whole loop. The meter may lay its interval a
        // little differently, so a quarter of the value is allowed as the difference.
        const double measured = frames * 1000.0 / double(clock.elapsed());
        QVERIFY2(std::abs(window.renderFps - measured) < measured * 0.25,
                 qPrintable(QStringLiteral("%1 vs %2").arg(window.renderFps).arg(measured)));
        // The count starts again after each rate, so the next one covers new frames only.
        QCOMPARE(window.renderFrameCount, 0);
        QVERIFY(window.renderIdleTimer->isActive());

        // 1200 ms without a frame end the measurement.
        QTest::qWait(900);
        // After 900 of the 1200 ms the last rate must still be shown; a short pause is not the
        // end.
        QVERIFY(window.renderFps > 0.0);
        // Up to 1000 ms more reach past the 1200 ms limit, with room for a late timer.
        QTRY_COMPARE_WITH_TIMEOUT(window.renderFps, 0.0, 1000);
        QVERIFY(!window.renderFpsClock.isValid());

        // So does a change of the current tab.
        window.updateRenderFps(a);
        // One frame yields no rate yet, so a value is planted to make the reset visible.
        window.renderFps = 60.0;
        // The rate belongs to the tab that was current; kept, it would be shown for a tab that has
        // drawn nothing.
        window.mainTabs->setCurrentWidget(b);
        QCOMPARE(window.renderFps, 0.0);
        QCOMPARE(window.renderFrameCount, 0);
        QVERIFY(!window.renderFpsClock.isValid());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
