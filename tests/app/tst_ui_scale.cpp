// The UI scale on a real window: the stored and clamped factor, the font, the size limits,
// margins and spacing taken from the unscaled values, viewports left alone, fitted lists,
// a guide tab's layer list, the tab bar style, the window kept on the screen and the scale
// keys.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/RotatingLogoWidget.h"
#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A page with the widgets and layouts the cases look at, added before the start page.
struct Fixture {
    QWidget *page = nullptr;
    QWidget *sized = nullptr;    // minimum 100 x 50, maximum 400 x unlimited
    QWidget *tiny = nullptr;     // minimum 1 x 0, no maximum
    QWidget *viewport = nullptr; // marked viewport with a child
    QWidget *viewportChild = nullptr;
    QVBoxLayout *outer = nullptr; // margins 1, 3, 10, 0; spacing 10
    QHBoxLayout *inner = nullptr; // style spacing (-1), margins 0
    QListWidget *list = nullptr;
};

Fixture addFixture(MainWindow &window)
{
    Fixture f;
    f.page = new QWidget;
    f.outer = new QVBoxLayout(f.page);
    f.outer->setContentsMargins(1, 3, 10, 0);
    f.outer->setSpacing(10);
    f.sized = new QWidget;
    f.sized->setMinimumSize(100, 50);
    f.sized->setMaximumSize(400, QWIDGETSIZE_MAX);
    f.tiny = new QWidget;
    f.tiny->setMinimumSize(1, 0);
    f.viewport = new QWidget;
    f.viewport->setProperty("tarvolentViewport", true);
    f.viewport->setMinimumSize(200, 100);
    f.viewportChild = new QWidget(f.viewport);
    f.viewportChild->setMinimumSize(30, 30);
    f.inner = new QHBoxLayout;
    f.inner->setContentsMargins(0, 0, 0, 0);
    f.inner->addWidget(f.sized);
    f.inner->addWidget(f.tiny);
    f.outer->addLayout(f.inner);
    f.outer->addWidget(f.viewport);

    f.list = new QListWidget;
    for (int i = 0; i < 8; ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("row %1").arg(i), f.list);
        item->setSizeHint(QSize(80, 20));
    }
    f.list->setProperty("tarvolentListVisibleRowCount", 3);
    f.list->setProperty("tarvolentListMinVisibleRows", 1);
    f.list->setProperty("tarvolentListMaxVisibleRows", 6);
    f.outer->addWidget(f.list);

    window.mainTabs->insertTab(window.startPageTabIndex(), f.page, QStringLiteral("Page"));
    return f;
}

} // namespace

class TestUiScale : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideScaleTest"));
        QSettings().clear();
        QFont base = QApplication::font();
        base.setPointSizeF(10.0);
        QApplication::setFont(base);
        m_font = base;
    }

    void cleanup()
    {
        QSettings().clear();
        QApplication::setFont(m_font);
    }

    void roundedAndClamped_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("status");
        QTest::newRow("1.004") << 1.004 << 1.0 << "UI scale: 100% (viewport unchanged)";
        QTest::newRow("1.236") << 1.236 << 1.24 << "UI scale: 124% (viewport unchanged)";
        QTest::newRow("0.65") << 0.65 << 0.7 << "UI scale: 70% (viewport unchanged)";
        QTest::newRow("2") << 2.0 << 1.8 << "UI scale: 180% (viewport unchanged)";
    }
    void roundedAndClamped()
    {
        QFETCH(double, requested);
        QFETCH(double, scale);
        QFETCH(QString, status);
        MainWindow window;
        window.setUiScale(requested, true, true);
        QCOMPARE(window.uiScale, scale);
        QCOMPARE(QSettings().value(QStringLiteral("ui/scale")).toDouble(), scale);
        QCOMPARE(window.statusBar()->currentMessage(), status);
        QCOMPARE(QApplication::font().pointSizeF(), window.baseUiFont.pointSizeF() * scale);

        // Without save and status the store and the status bar stay as they are.
        window.statusBar()->clearMessage();
        window.setUiScale(1.0, false, false);
        QCOMPARE(QSettings().value(QStringLiteral("ui/scale")).toDouble(), scale);
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
    }

    void sizesFromUnscaledValues()
    {
        MainWindow window;
        const Fixture f = addFixture(window);
        window.setUiScale(1.5, false, false);
        QCOMPARE(f.sized->minimumSize(), QSize(150, 75));
        QCOMPARE(f.sized->maximumSize(), QSize(600, QWIDGETSIZE_MAX));
        QCOMPARE(f.outer->contentsMargins(), QMargins(2, 5, 15, 0)); // lround(1.5) = 2, lround(4.5) = 5
        QCOMPARE(f.outer->spacing(), 15);

        // The unscaled values are kept: going back gives them, not a rescaled 1.5 result.
        window.setUiScale(0.7, false, false);
        QCOMPARE(f.sized->minimumSize(), QSize(70, 35));
        QCOMPARE(f.tiny->minimumSize(), QSize(1, 0));
        QCOMPARE(f.tiny->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(f.outer->contentsMargins(), QMargins(1, 2, 7, 0));
        QCOMPARE(f.outer->spacing(), 7);
        QCOMPARE(f.inner->contentsMargins(), QMargins(0, 0, 0, 0));
        // A nested layout without its own spacing starts from its parent's unscaled one.
        QCOMPARE(f.inner->property("tarvolentBaseLayoutSpacing").toInt(), 10);
        QCOMPARE(f.inner->spacing(), 7);

        window.setUiScale(1.0, false, false);
        QCOMPARE(f.sized->minimumSize(), QSize(100, 50));
        QCOMPARE(f.outer->contentsMargins(), QMargins(1, 3, 10, 0));
        QCOMPARE(f.sized->property("tarvolentBaseMinimumSize").toSize(), QSize(100, 50));
    }

    // A layout on the style's spacing (-1) keeps it; explicit zero spacing stays zero.
    void styleSpacingUntouched()
    {
        MainWindow window;
        auto *page = new QWidget;
        auto *styled = new QVBoxLayout(page);
        auto *zero = new QHBoxLayout;
        zero->setSpacing(0);
        styled->addLayout(zero);
        window.mainTabs->insertTab(0, page, QStringLiteral("Page"));
        const int before = styled->spacing();
        window.setUiScale(1.5, false, false);
        QCOMPARE(styled->property("tarvolentBaseLayoutSpacing").toInt(), before);
        QCOMPARE(styled->spacing(), before < 0 ? before : scaledUiLength(before, 1.5));
        QCOMPARE(zero->spacing(), 0);
    }

    void viewportsKeepTheirSize()
    {
        MainWindow window;
        const Fixture f = addFixture(window);
        auto *preview = new D3D11PreviewWidget;
        f.outer->addWidget(preview);
        const QSize previewMinimum = preview->minimumSize();

        window.setUiScale(1.8, false, false);
        for (QWidget *viewport : {f.viewport, static_cast<QWidget *>(preview)}) {
            QCOMPARE(viewport->font().pointSizeF(), window.baseUiFont.pointSizeF());
            QVERIFY(!viewport->property("tarvolentBaseMinimumSize").isValid());
        }
        QCOMPARE(f.viewport->minimumSize(), QSize(200, 100));
        QCOMPARE(f.viewportChild->minimumSize(), QSize(30, 30));
        QCOMPARE(preview->minimumSize(), previewMinimum);
        QCOMPARE(f.sized->font().pointSizeF(), window.baseUiFont.pointSizeF() * 1.8);
    }

    void fittedListRows()
    {
        MainWindow window;
        const Fixture f = addFixture(window);
        window.setUiScale(1.2, false, false);
        const int frame = f.list->frameWidth();
        QCOMPARE(f.list->sizeHintForRow(0), 20);
        QCOMPARE(f.list->height(), 3 * 20 + 2 * frame + 2);
        QCOMPARE(f.list->minimumHeight(), f.list->height());
        QVERIFY(!f.list->property("tarvolentBaseMinimumSize").isValid());

        QCOMPARE(layerListRowsHeight(f.list, 9, 1, 6), 6 * 20 + 2 * frame + 2);
        QCOMPARE(layerListRowsHeight(f.list, 0, 0, 0), 1 * 20 + 2 * frame + 2);
        QCOMPARE(layerListRowsHeight(nullptr, 3, 1, 6), 0);
    }

    // The guide tab's list as the user sees it: the locked row and every layer up to six rows,
    // then six rows and a scroll bar; for a tab there before the scale changed and one added after.
    void guideLayerListRows_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("tabFirst");
        for (const double scale : {0.9, 1.0, 1.2}) {
            const QByteArray name = QByteArray::number(int(std::lround(scale * 100))) + " %";
            QTest::newRow(name + ", tab first") << scale << true;
            QTest::newRow(name + ", scale first") << scale << false;
        }
    }

    void guideLayerListRows()
    {
        QFETCH(double, scale);
        QFETCH(bool, tabFirst);
        MainWindow window;
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GuideTab *tab = tabFirst ? window.addGuideTab(nullptr, false, true, true) : nullptr;
        if (tabFirst)
            tab->addMaskLayer(QStringLiteral("rectangle"));
        window.setUiScale(scale, false, false);
        if (!tabFirst)
            tab = window.addGuideTab(nullptr, false, true, true);
        QListWidget *list = tab->layerList;

        const auto verifyShown = [list](int rows, int shownRows) {
            QCOMPARE(list->count(), rows);
            QTRY_VERIFY(list->isVisible());
            QApplication::processEvents();
            const int rowHeight = list->visualItemRect(list->item(rows - 1)).height();
            QVERIFY(rowHeight > 0);
            QVERIFY2(list->viewport()->height() >= shownRows * rowHeight,
                     qPrintable(QStringLiteral("%1 px for %2 rows of %3 px")
                                    .arg(list->viewport()->height()).arg(shownRows).arg(rowHeight)));
            QCOMPARE(list->verticalScrollBar()->isVisible(), rows > shownRows);
            // Every row can be brought into view and then lies wholly inside it.
            for (int row = 0; row < rows; ++row) {
                list->scrollToItem(list->item(row));
                const QRect r = list->visualItemRect(list->item(row));
                QVERIFY2(list->viewport()->rect().contains(r),
                         qPrintable(QStringLiteral("row %1 at %2,%3 %4x%5 in %6x%7").arg(row).arg(r.x()).arg(r.y())
                                        .arg(r.width()).arg(r.height()).arg(list->viewport()->width())
                                        .arg(list->viewport()->height())));
            }
        };

        while (tab->guideSettings.image_objects.size() < 3)
            tab->addMaskLayer(QStringLiteral("circle"));
        verifyShown(4, 4);
        if (QTest::currentTestFailed())
            return;
        while (tab->guideSettings.image_objects.size() < 7)
            tab->addMaskLayer(QStringLiteral("rectangle"));
        verifyShown(8, 6);
        if (QTest::currentTestFailed())
            return;
        // A scale change after the layers refits the list to them.
        window.setUiScale(scale == 1.0 ? 1.1 : 1.0, false, false);
        window.setUiScale(scale, false, false);
        verifyShown(8, 6);
        if (QTest::currentTestFailed())
            return;
        tab->deleteSelectedLayers();
        verifyShown(7, 6);
    }

    void tabBarStyle()
    {
        MainWindow window;
        window.setUiScale(1.5, false, false);
        QTabBar *bar = window.mainTabs->tabBar();
        const int h = QFontMetrics(bar->font()).height();
        QCOMPARE(bar->minimumHeight(), std::max(24, h + std::max(8, int(std::lround(h * 0.55)))));
        const int icon = std::clamp(int(std::lround(h * 0.9)), 12, 28);
        QCOMPARE(bar->iconSize(), QSize(icon, icon));
        QVERIFY(!bar->expanding());
        const QString sheet = window.mainTabs->styleSheet();
        QVERIFY(sheet.contains(QStringLiteral("padding: 6px 21px;  margin-right: 3px;")));
        QVERIFY(sheet.contains(QStringLiteral("width: %1px;  height: %1px;").arg(icon)));
    }

    // At every scale the window and its minimum stay inside the screen's available area,
    // whatever its pages ask for (the real start page, a page taller than the screen); a
    // smaller scale gives the window its earlier size back, or the size the user gave it
    // meanwhile. The start page's logo keeps its size, so the page fits at 180 %.
    void windowStaysInsideTheScreen_data()
    {
        QTest::addColumn<int>("pageTallerBy"); // 0: no page beside the start page
        QTest::addColumn<bool>("userResizes");
        QTest::newRow("start page") << 0 << false;
        QTest::newRow("page taller than the screen") << 300 << false;
        QTest::newRow("resized by the user at 180 %") << 0 << true;
    }
    void windowStaysInsideTheScreen()
    {
        QFETCH(int, pageTallerBy);
        QFETCH(bool, userResizes);
        MainWindow window;
        const QRect available = window.screen()->availableGeometry();
        if (pageTallerBy > 0) {
            auto *page = new QWidget;
            page->setMinimumSize(200, available.height() + pageTallerBy);
            window.mainTabs->insertTab(0, page, QStringLiteral("Tall"));
        }
        const QSize start(available.width() - 40, available.height() * 7 / 8);
        window.resize(start);
        window.move(available.topLeft() + QPoint(20, available.height() / 16));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.size(), pageTallerBy > 0 ? start.expandedTo(window.minimumSize()) : start);

        const auto verifyInside = [&](double scale) {
            QApplication::processEvents(); // pages polished after the change
            const QString at = QStringLiteral("at %1 %: ").arg(int(std::lround(scale * 100)));
            QVERIFY2(available.contains(window.frameGeometry()),
                     qPrintable(at + QStringLiteral("%1 x %2 at %3, %4").arg(window.width()).arg(window.height())
                                    .arg(window.x()).arg(window.y())));
            QVERIFY2(window.minimumSize().height() <= available.height(), qPrintable(at));
            QVERIFY2(window.minimumSize().width() <= available.width(), qPrintable(at));
        };
        for (int step = 10; step <= 18; ++step) {
            window.setUiScale(step / 10.0, false, false);
            verifyInside(step / 10.0);
            if (QTest::currentTestFailed())
                return;
        }
        auto *logo = window.startPage->findChild<D3DRotatingLogoWidget *>();
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(D3DRotatingLogoWidget::kSide, D3DRotatingLogoWidget::kSide));
        if (pageTallerBy == 0)
            QVERIFY(window.startPage->minimumSizeHint().height() <= window.startPage->height());

        QSize expected = start;
        if (userResizes) {
            expected = start - QSize(100, 100);
            QVERIFY(expected.height() > window.minimumSize().height());
            window.resize(expected);
            QTRY_COMPARE(window.size(), expected);
        }
        for (int step = 17; step >= 10; --step) {
            window.setUiScale(step / 10.0, false, false);
            verifyInside(step / 10.0);
            if (QTest::currentTestFailed())
                return;
        }
        if (pageTallerBy == 0)
            QCOMPARE(window.size(), expected);
    }

    void scaleKeys()
    {
        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.setUiScale(1.75, false, false);
        // The start-up report writes to the status bar too; only the scale's messages count.
        QStringList messages;
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged, &window, [&](const QString &text) {
            if (text.startsWith(QStringLiteral("UI scale:")))
                messages << text;
        });

        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QTRY_COMPARE(messages, QStringList{"UI scale: 180% (viewport unchanged)"});
        QCOMPARE(window.uiScale, 1.8);
        // The status bar stays silent when it is asked to show the text it already shows.
        window.statusBar()->clearMessage();
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages.last(), QStringLiteral("UI scale: 180% (viewport unchanged)"));
        QCOMPARE(window.uiScale, 1.8);
        QCOMPARE(QSettings().value(QStringLiteral("ui/scale")).toDouble(), 1.8);

        const QKeySequence zoomOut(QKeySequence::ZoomOut);
        QVERIFY(!zoomOut.isEmpty());
        QTest::keySequence(&window, zoomOut);
        QTRY_COMPARE(window.uiScale, 1.7);
        const QKeySequence zoomIn(QKeySequence::ZoomIn);
        QTest::keySequence(&window, zoomIn);
        QTRY_COMPARE(window.uiScale, 1.8);
    }

    // Presses that queue up behind a step (here: delivered before the event loop runs
    // again) make one step to their sum, not one whole-window rescale each.
    void queuedPressesMakeOneStep()
    {
        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.setUiScale(1.0, false, false);
        QStringList messages;
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged, &window, [&](const QString &text) {
            if (text.startsWith(QStringLiteral("UI scale:")))
                messages << text;
        });
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QTest::keySequence(&window, QKeySequence(QKeySequence::ZoomOut));
        QCOMPARE(window.uiScale, 1.0);
        QTRY_COMPARE(window.uiScale, 1.2);
        QTest::qWait(50);
        QCOMPARE(messages, QStringList{"UI scale: 120% (viewport unchanged)"});
        QCOMPARE(QSettings().value(QStringLiteral("ui/scale")).toDouble(), 1.2);
    }

private:
    QFont m_font; // each case starts from the same application font
};

QTEST_MAIN(TestUiScale)
#include "tst_ui_scale.moc"
