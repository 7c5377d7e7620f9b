// The real main window under Xvfb: size rules, start-up steps, the start page as the last
// tab, the current-tab rule, the window title and the render rate meter.
#include <QtTest>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/RotatingLogoWidget.h"
#include "d3d/GpuAdapterSelection.h"
#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>

namespace {

QWidget *addPlainTab(MainWindow &window, const QString &title)
{
    auto *page = new QWidget;
    window.mainTabs->insertTab(window.startPageTabIndex(), page, title);
    return page;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideWindowTest"));
        QSettings().clear();
    }

    void cleanup() { QSettings().clear(); }

    void normalStartSizeAndClose()
    {
        MainWindow window;
        showForNormalStart(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        const QSize expected(std::min(available.width(), 1920), std::min(available.height(), 1080));
        QCOMPARE(window.size(), expected);
        QCOMPARE(window.geometry().center().x(), normalStartGeometry(available).center().x());
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }

    void captureStartSize()
    {
        MainWindow window;
        showForCapture(window);
        QCOMPARE(window.maximumSize(), QSize(1920, 1080));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1480, 920));
    }

    void storedUiScale_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("scale");
        QTest::newRow("too large") << QVariant(2.5) << 1.8;
        QTest::newRow("too small") << QVariant(0.5) << 0.7;
        QTest::newRow("rounded") << QVariant(1.234) << 1.23;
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
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarvolent Guide Generator"));
    }

    void startupReadsSettings()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("updates/autoUpdate"), false);
        settings.setValue(QStringLiteral("graphics/adapterKey"), QStringLiteral("  AUTO "));
        QTemporaryDir dir;
        const QString last = dir.filePath(QStringLiteral("last.tvp"));
        QFile file(last);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        settings.setValue(QStringLiteral("paths/programSettingsFile"), dir.path() + QStringLiteral("/x/../last.tvp"));

        MainWindow window;
        QCOMPARE(window.autoUpdateEnabled, false);
        QCOMPARE(preferredGpuAdapterKey(), QStringLiteral("auto"));
        QCOMPARE(window.projectFilePath, last);
        QVERIFY(!window.projectHasFile);
        QCOMPARE(QSettings().value(QStringLiteral("paths/recentProgramSettingsFiles")).toStringList(),
                 QStringList{last});
    }

    void startupStep()
    {
        MainWindow window;
        QVERIFY(!window.property("startupProjectPrepared").toBool());
        QTRY_VERIFY(window.property("startupProjectPrepared").toBool());
        QVERIFY(!window.property("startupProjectPreparing").toBool());
        QVERIFY(!window.property("startupSampleLoaded").toBool());

        // A second preparation does nothing.
        window.setProperty("startupSampleLoaded", true);
        window.prepareStartupProject();
        QVERIFY(window.property("startupSampleLoaded").toBool());
    }

    // While a preparation runs, the step waits for it instead of running into it.
    void startupStepWaitsForPreparation()
    {
        MainWindow window;
        window.setProperty("startupProjectPreparing", true);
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
        QVERIFY(!tabs->tabBar()->tabTextColor(0).isValid());
        QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::LeftSide));
        QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::RightSide));
        QCOMPARE(window.startPageVersionLabel->text(), QStringLiteral("Version 1.0.0  Build 2650"));
        QCOMPARE(window.startPageVersionLabel->styleSheet(), QStringLiteral("color: rgba(255, 255, 255, 180);"));
        QVERIFY(window.startPage->findChild<D3DRotatingLogoWidget *>());

        QWidget *page = window.startPage;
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

        tabs->tabBar()->moveTab(0, 2); // A dragged behind the start page
        QCOMPARE(window.startPageTabIndex(), 2);
        QCOMPARE(tabs->widget(0), b);
        QCOMPARE(tabs->widget(1), a);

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
        tabs->setCurrentIndex(window.startPageTabIndex());
        QCOMPARE(tabs->currentWidget(), b);

        // The logo turns only while the start page is shown, and resumes where it stopped.
        auto *logo = window.startPage->findChild<D3DRotatingLogoWidget *>();
        QVERIFY(!logo->isAnimating());
        delete tabs->widget(1);
        delete tabs->widget(0);
        QCOMPARE(tabs->count(), 1);
        QTRY_VERIFY(logo->isAnimating());
    }

    void windowTitle()
    {
        MainWindow window;
        const auto expected = [](const QString &last) {
            QStringList parts{QStringLiteral("Tarvolent Guide Generator")};
            if (!activeGpuAdapterName().isEmpty())
                parts << QStringLiteral("GPU: ") + activeGpuAdapterName();
            parts << last;
            return parts.join(QStringLiteral(" | "));
        };
        // Once a device exists, the title names the GPU it runs on.
        gpu::Device device;
        QVERIFY(gpu::succeeded(createD3D11Device(&device)));
        QVERIFY(!activeGpuAdapterName().isEmpty());

        window.updateWindowTitle();
        QCOMPARE(window.windowTitle(), expected(QStringLiteral("No Project")));
        QVERIFY(window.windowTitle().contains(QStringLiteral(" | GPU: ") + activeGpuAdapterName() + " | "));

        window.projectFilePath = QStringLiteral("/shows/a.tvp");
        window.updateWindowTitle();
        QCOMPARE(window.windowTitle(), expected(QStringLiteral("No Project")));

        window.projectHasFile = true;
        window.updateWindowTitle();
        QCOMPARE(window.windowTitle(), expected(QStringLiteral("/shows/a.tvp")));

        // The refreshes after construction follow the project state by themselves.
        MainWindow later;
        later.projectHasFile = true;
        later.projectFilePath = QStringLiteral("/shows/b.tvp");
        QTRY_COMPARE(later.windowTitle(), expected(QStringLiteral("/shows/b.tvp")));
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
        window.updateRenderFps(nullptr);
        QVERIFY(!window.renderFpsClock.isValid());
        QCOMPARE(window.renderFrameCount, 0);

        QElapsedTimer clock;
        clock.start();
        int frames = 0;
        while (window.renderFps == 0.0) {
            window.updateRenderFps(a);
            ++frames;
            QTest::qWait(20);
            QVERIFY(clock.elapsed() < 5000);
        }
        const double measured = frames * 1000.0 / double(clock.elapsed());
        QVERIFY2(std::abs(window.renderFps - measured) < measured * 0.25,
                 qPrintable(QStringLiteral("%1 vs %2").arg(window.renderFps).arg(measured)));
        QCOMPARE(window.renderFrameCount, 0);
        QVERIFY(window.renderIdleTimer->isActive());

        // 1200 ms without a frame end the measurement.
        QTest::qWait(900);
        QVERIFY(window.renderFps > 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(window.renderFps, 0.0, 1000);
        QVERIFY(!window.renderFpsClock.isValid());

        // So does a change of the current tab.
        window.updateRenderFps(a);
        window.renderFps = 60.0;
        window.mainTabs->setCurrentWidget(b);
        QCOMPARE(window.renderFps, 0.0);
        QCOMPARE(window.renderFrameCount, 0);
        QVERIFY(!window.renderFpsClock.isValid());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
