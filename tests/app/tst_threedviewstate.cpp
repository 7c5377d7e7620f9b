// The working set of the active 3D View tab on the real window under Xvfb: registering
// tabs with their own panels, switching between them, what travels back and what stays,
// the transform tool setters, the guide tab the panel works with and the view numbering.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>

namespace {

// What creating a tab does with the working set: the previous view keeps its state, the
// new page's panel and scene are built into the emptied set, and the page is registered.
ThreeDViewTab *addView(MainWindow &window, bool withScene = false)
{
    // Storing comes before clearing because a store with no active tab changes nothing. In the
    // other order the previous view would lose what only the working set held, such as a tool mode
    // set since it was registered.
    window.storeActive3DViewState();
    window.clearActive3DViewState();
    // Clearing leaves mode, space and guide index as they were, so a new view would start with its
    // predecessor's values. After a view left in rotate mode, for example, transformMode would
    // still be 1 here instead of -1.
    window.active3DView.transformMode = -1;
    window.active3DView.transformSpace = 0;
    window.active3DView.guideTabIndex = -1;
    auto *page = new ThreeDViewTab(window.mainTabs);
    // Registration works on the page named here, so the pointer has to be set before
    // registerActive3DViewTab(). With no active page that call adds nothing to threeDViewTabs.
    window.activeThreeDViewTab = page;
    // The builder writes its widget pointers straight into the working set. It therefore runs
    // after the clear, which would drop them, and before the registration, which hands them to the
    // page's own state.
    ScrollPanel panel = buildThreeDViewOptionPanel(page, &window.active3DView, {});
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(panel.area);
    // The scene is optional because the working set also has to work with a null sceneWidget; only
    // transformSetters() asks for one. The pointer must be in place before registration, like the
    // panel's.
    if (withScene) {
        auto *scene = new D3D11SceneWidget(page);
        layout->addWidget(scene, 1);
        window.active3DView.sceneWidget = scene;
    }
    window.registerActive3DViewTab();
    const int index = window.mainTabs->addTab(page, QStringLiteral("3D View"));
    window.setTabKind(index, QStringLiteral("3dView"));
    return page;
}

// The title travels in settings.explain, which is where guideDisplayName() gets it from. The
// default empty title makes that function use its fallback.
GuideTab *addGuide(MainWindow &window, const QString &title = QString())
{
    GuideSettings settings;
    settings.generateCellColors();
    settings.explain = title;
    return window.addGuideTab(&settings, false, false, true);
}

} // namespace

class TestThreeDViewState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode and both names must be set before the first QSettings is made, because a
        // default-constructed QSettings picks its storage from them. Clearing it then removes
        // whatever an earlier run left under this test's name.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideThreeDViewStateTest"));
        QSettings().clear();
    }

    void registeringGivesEachTabItsOwnPanel()
    {
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        QCOMPARE(window.threeDViewTabs, QList<ThreeDViewTab *>{a});
        QCOMPARE(window.activeThreeDViewIndex, 0);
        QLineEdit *titleA = window.active3DView.panel.titleEdit;
        QVERIFY(titleA && a->isAncestorOf(titleA));
        // The page's state and the working set hold the same widget pointers, not separate
        // widgets, so a change made through one is visible through the other.
        QCOMPARE(a->state()->panel.titleEdit, titleA);
        QCOMPARE(a->state()->selected.planeWidthSpin, window.active3DView.selected.planeWidthSpin);

        ThreeDViewTab *b = addView(window);
        QCOMPARE(window.threeDViewTabs, (QList<ThreeDViewTab *>{a, b}));
        QCOMPARE(window.activeThreeDViewIndex, 1);
        QCOMPARE(window.activeThreeDViewTab, b);
        QVERIFY(b->isAncestorOf(window.active3DView.panel.titleEdit));
        window.activate3DViewTab(a);
        QCOMPARE(window.active3DView.panel.titleEdit, titleA);
        QCOMPARE(window.threeDViewIndex(b), 1);
        // The lookup matches a registered page itself and does not search its children: titleA
        // lies inside tab A and still gives -1, as do a null pointer and the tab widget.
        QCOMPARE(window.threeDViewIndex(titleA), -1);
        QCOMPARE(window.threeDViewIndex(nullptr), -1);
        QCOMPARE(window.threeDViewIndex(window.mainTabs), -1);
    }

    void switchingRestoresEachTabsViewState_data()
    {
        QTest::addColumn<int>("modeA");
        // The modes run from -1 to 2: -1 is no tool, 0 translate, 1 rotate and 2 scale. The -1 row
        // shows that "off" is restored like a real mode and is not taken for a missing value.
        QTest::newRow("tool off") << -1;
        QTest::newRow("rotate") << 1;
    }
    void switchingRestoresEachTabsViewState()
    {
        QFETCH(int, modeA);
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        window.set3DTransformMode(modeA);
        window.set3DTransformSpace(1);
        // The numbers 4 and 7 stand for no particular tab. Switching carries the index as it is,
        // and whether it still names a guide is decided in guideTabIndexFor3DView().
        window.active3DView.guideTabIndex = 4;
        ThreeDViewTab *b = addView(window);
        window.set3DTransformMode(2);
        window.active3DView.guideTabIndex = 7;
        // A was set to space 1 just before, so the 0 shows that the new view did not inherit it.
        QCOMPARE(window.active3DView.transformSpace, 0);

        window.activate3DViewTab(a);
        QCOMPARE(window.active3DView.transformMode, modeA);
        QCOMPARE(window.active3DView.transformSpace, 1);
        QCOMPARE(window.active3DView.guideTabIndex, 4);
        window.activate3DViewTab(b);
        QCOMPARE(window.active3DView.transformMode, 2);
        QCOMPARE(window.active3DView.transformSpace, 0);
        QCOMPARE(window.active3DView.guideTabIndex, 7);
        // The second visit to A shows that restoring A the first time did not use up or overwrite
        // its stored state, and that B's mode 2 did not reach it while B was active.
        window.activate3DViewTab(a);
        QCOMPARE(window.active3DView.transformMode, modeA);
        // The buttons of each tab are its own: B's Scale stays checked while A is active.
        QVERIFY(b->state()->selected.scaleButton->isChecked());
        QCOMPARE(a->state()->selected.scaleButton->isChecked(), false);
    }

    void activatingTheActiveTabCopiesNothing()
    {
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Values only the working set holds, and a value being typed, survive.
        window.active3DView.transformMode = 2;
        window.active3DView.updatingObjectList = true;
        // The text goes into the spin box's inner line edit, so it is pending input and not yet
        // the box's value. Refilling the panel from the tab's state would replace it.
        QDoubleSpinBox *width = window.active3DView.selected.planeWidthSpin;
        QLineEdit *edit = width->findChild<QLineEdit *>();
        edit->setText(QStringLiteral("7.5"));
        // The working set now says 2 while A's own state still says -1. A reload would bring back
        // -1 and a store would write 2 into A, so the two checks below rule out both directions.
        window.activate3DViewTab(a);
        QCOMPARE(window.active3DView.transformMode, 2);
        QVERIFY(window.active3DView.updatingObjectList);
        QCOMPARE(edit->text(), QStringLiteral("7.5"));
        QCOMPARE(a->state()->transformMode, -1); // nothing written back either
    }

    void controlsMadeLaterStayWithTheirTab()
    {
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        ThreeDViewTab *b = addView(window);
        auto *combo = new QComboBox(b);
        // These controls are created after B was registered, so B's state does not know them yet.
        // storeActive3DViewControls() copies the working set's control pointers into the active
        // tab's state, from where a later activation brings them back.
        window.active3DView.textures.textureSourceCombos.append(combo);
        auto *receive = new QCheckBox(b);
        window.active3DView.panel.tuioReceiveCheck = receive;
        window.storeActive3DViewControls();

        window.activate3DViewTab(a);
        // An empty list in A's state has to replace B's entries. If loading merged the lists
        // instead, A's panel would work on a combo box that belongs to B's page.
        QVERIFY(window.active3DView.textures.textureSourceCombos.isEmpty());
        QVERIFY(!window.active3DView.panel.tuioReceiveCheck);
        window.activate3DViewTab(b);
        QCOMPARE(window.active3DView.textures.textureSourceCombos, QList<QComboBox *>{combo});
        QCOMPARE(window.active3DView.panel.tuioReceiveCheck, receive);
        QVERIFY(a->state()->textures.textureSourceCombos.isEmpty());
    }

    void leavingEveryTabClearsTheWorkingSet()
    {
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        window.set3DTransformMode(1);
        window.active3DView.updatingSourcePanel = true;
        window.active3DView.textures.textureSourceCombos.append(new QComboBox(a));
        window.storeActive3DViewControls();

        // A widget that is no registered 3D View tab: the view state is stored first.
        window.activate3DViewTab(window.mainTabs);
        // With no active view the index is -1 and the tab, widget pointers and lists are empty, so
        // code that uses the working set must expect null widgets here.
        QCOMPARE(window.activeThreeDViewIndex, -1);
        QVERIFY(!window.activeThreeDViewTab);
        QVERIFY(!window.active3DView.panel.titleEdit);
        QVERIFY(!window.active3DView.selected.planeWidthSpin);
        QVERIFY(window.active3DView.textures.textureSourceCombos.isEmpty());
        QVERIFY(!window.active3DView.updatingSourcePanel);
        QCOMPARE(window.active3DView.transformMode, 1); // mode, space and guide index stay
        // The flag and the combo list are gone from the working set but kept in A's state, which
        // proves that the store ran before the clear.
        QCOMPARE(a->state()->transformMode, 1);
        QVERIFY(a->state()->updatingSourcePanel);
        QCOMPARE(a->state()->textures.textureSourceCombos.size(), 1);

        // Nothing active: storing changes nothing.
        window.active3DView.transformMode = 0;
        // Mode 0 was written while nothing was active. Both store calls must leave A at mode 1
        // with its one combo box, since the working set no longer describes A.
        window.storeActive3DViewState();
        QCOMPARE(a->state()->transformMode, 1);
        window.storeActive3DViewControls();
        QCOMPARE(a->state()->textures.textureSourceCombos.size(), 1);

        window.activate3DViewTab(a);
        QCOMPARE(window.active3DView.textures.textureSourceCombos.size(), 1);
        // Activation loads A's stored 1 over the stray 0, so values set between views do not leak
        // into the next one.
        QCOMPARE(window.active3DView.transformMode, 1);
    }

    void registeringResetsTheTabsOwnRecords()
    {
        MainWindow window;
        window.storeActive3DViewState();
        window.clearActive3DViewState();
        auto *page = new ThreeDViewTab(window.mainTabs);
        SavedCameraView stale;
        stale.name = QStringLiteral("stale");
        // The record is put into the page's state before registration. Registering then empties
        // the saved views but still takes over the freshly built panel, so anything meant to last
        // has to be added to the state afterwards.
        page->state()->savedCameraViews.append(stale);
        window.activeThreeDViewTab = page;
        buildThreeDViewOptionPanel(page, &window.active3DView, {});
        window.registerActive3DViewTab();
        QVERIFY(page->state()->savedCameraViews.isEmpty());
        QVERIFY(page->state()->panel.titleEdit);

        // Clearing also drops the tab being built, so the next registration has no page to add and
        // the list keeps its size.
        window.clearActive3DViewState();
        const int before = int(window.threeDViewTabs.size());
        window.registerActive3DViewTab(); // no tab being built
        QCOMPARE(int(window.threeDViewTabs.size()), before);
    }

    void transformSetters()
    {
        MainWindow window;
        addView(window, true);
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        // This is a reference into the working set, not a copy. Its button pointers follow every
        // change of the active view and are no longer usable after the clear near the end, so
        // checked() must not be called past that point.
        const ThreeDViewSelectedObjectWidgets &s = window.active3DView.selected;
        auto checked = [&s] { return QList<bool>{s.translateButton->isChecked(), s.rotateButton->isChecked(), s.scaleButton->isChecked()}; };

        // Out-of-range modes are clamped, not rejected: 5 becomes 2 (scale) and -3 below becomes
        // -1 (off). The scene, the three buttons and the stored mode have to agree after each
        // call.
        window.set3DTransformMode(5);
        QCOMPARE(window.active3DView.transformMode, 2);
        QCOMPARE(scene->transformMode(), D3D11SceneWidget::Scale);
        QVERIFY(scene->isTransformEnabled());
        QCOMPARE(checked(), (QList<bool>{false, false, true}));

        window.set3DTransformMode(-3);
        QCOMPARE(window.active3DView.transformMode, -1);
        QVERIFY(!scene->isTransformEnabled());
        QCOMPARE(checked(), (QList<bool>{false, false, false}));

        // Enabling from "off" has no earlier mode to return to and picks translate, 0. With rotate
        // already on, the second call below leaves it at 1.
        window.set3DTransformEnabled(true);
        QCOMPARE(window.active3DView.transformMode, 0);
        QVERIFY(scene->isTransformEnabled());
        QCOMPARE(checked(), (QList<bool>{true, false, false}));
        window.set3DTransformMode(1);
        window.set3DTransformEnabled(true); // a mode already on stays
        QCOMPARE(window.active3DView.transformMode, 1);

        // The combo box moves to index 1 and back to 0 below, yet the spy must count no change
        // signal. The setter updates the box silently, so that the box does not report the change
        // back as if the user had made it.
        QSignalSpy spaceChanged(s.transformSpaceCombo, &QComboBox::currentIndexChanged);
        // The space is clamped to 0 or 1, so 7 gives 1 and -2 gives 0.
        window.set3DTransformSpace(7);
        QCOMPARE(window.active3DView.transformSpace, 1);
        QCOMPARE(scene->transformSpace(), 1);
        QCOMPARE(s.transformSpaceCombo->currentData().toInt(), 1);
        window.set3DTransformSpace(-2);
        QCOMPARE(window.active3DView.transformSpace, 0);
        QCOMPARE(s.transformSpaceCombo->currentIndex(), 0);
        QCOMPARE(spaceChanged.count(), 0);

        // Without a scene or buttons the setters only keep the state.
        window.clearActive3DViewState();
        window.set3DTransformMode(2);
        window.set3DTransformSpace(1);
        QCOMPARE(window.active3DView.transformMode, 2);
    }

    void guideTabForTheView()
    {
        MainWindow window;
        QCOMPARE(window.guideTabIndexFor3DView(), -1);
        QVERIFY(!window.currentGuideTab());
        ThreeDViewTab *view = addView(window);
        GuideTab *first = addGuide(window, QStringLiteral("  Front wall "));
        GuideTab *second = addGuide(window);
        const int firstIndex = window.mainTabs->indexOf(first);
        const int secondIndex = window.mainTabs->indexOf(second);
        window.activate3DViewTab(view);

        // The current tab is the view, not a guide, so the remembered index alone decides and
        // gives the second guide instead of the first.
        window.active3DView.guideTabIndex = secondIndex;
        window.mainTabs->setCurrentWidget(view);
        QCOMPARE(window.guideTabIndexFor3DView(), secondIndex);
        QCOMPARE(window.guideTabFor3DView(), second);
        // The remembered index no longer holds a guide tab: the current guide tab, else the first.
        window.active3DView.guideTabIndex = window.mainTabs->indexOf(view);
        // The view itself is current here, so there is no current guide to fall back on and the
        // first guide in tab order is taken.
        QCOMPARE(window.guideTabIndexFor3DView(), firstIndex);
        QCOMPARE(window.currentGuideTab(), first);
        window.mainTabs->setCurrentWidget(second);
        QCOMPARE(window.guideTabIndexFor3DView(), secondIndex);
        QCOMPARE(window.currentGuideTab(), second);
        // Visiting a guide tab can itself set the remembered index, so the result just above does
        // not prove the fallback. The value 99 is past the last tab and forces it again, now with
        // the second guide as the current tab.
        window.active3DView.guideTabIndex = 99;
        QCOMPARE(window.guideTabIndexFor3DView(), secondIndex);

        // Both the guide's own title and the fallback are trimmed: "  Front wall " gives "Front
        // wall", and the untitled guide gives "Fallback" without its outer blanks.
        QCOMPARE(guideDisplayName(first, QStringLiteral("Fallback")), QStringLiteral("Front wall"));
        QCOMPARE(guideDisplayName(second, QStringLiteral(" Fallback ")), QStringLiteral("Fallback"));
    }

    void numbering()
    {
        MainWindow window;
        QCOMPARE(window.next3DViewNumber(), 1);
        ThreeDViewTab *a = addView(window);
        QCOMPARE(window.next3DViewNumber(), 2);
        addView(window);
        addGuide(window);
        // The number is the count of open 3D views plus one: two views give 3 and the guide tab
        // does not count. Renaming a view to "Stage" changes nothing, so the number does not come
        // from the tab texts.
        QCOMPARE(window.next3DViewNumber(), 3);
        window.mainTabs->setTabText(window.mainTabs->indexOf(a), QStringLiteral("Stage"));
        QCOMPARE(window.next3DViewNumber(), 3);
    }
};

// Written out because QTEST_MAIN creates the application itself and leaves no place for the GPU
// preparation to run before it. The source path macro is something QTEST_MAIN would otherwise have
// done.
int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestThreeDViewState test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewstate.moc"
