// The tab, menu and guide actions of tutorial scenarios on a real window: tabs opened through
// the menus shown with the pointer, typing and ticking in the guide tab, settings changed,
// stored and restored, and the preview zoomed, panned and fitted.
#include "tests/app/tutorial_run_fixture.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/TutorialCaptureRun.h"
#include "guide/GuideJson.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace tutorial_test;

namespace {

// What the menu overlay showed when the pointer pressed on an entry.
struct OverlaySeen {
    // Stays false until a press lands inside a visible overlay, so a test that checks it first
    // knows the other members were filled by a real press and are not defaults.
    bool shown = false;
    // Label texts in the order findChildren returns them, which the tests compare as an ordered
    // list.
    QStringList entries;
    QString active;
    QRect geometry;
};

// Watches for the overlay while the pointer presses inside it.
void watchOverlay(RunFixture &f, OverlaySeen &seen)
{
    // The handler holds references to both arguments, so the OverlaySeen must stay alive for as
    // long as actions run on the fixture. Setting onPointer replaces any handler that was there
    // before.
    f.onPointer = [&f, &seen](const PointerEvent &event) {
        auto *overlay = f.window.findChild<QFrame *>(QStringLiteral("tutorialAddTabMenuOverlay"));
        // The overlay is looked up again at each event because it exists only while the menu is
        // open. Position and geometry are compared directly, so both have to be in the window's
        // coordinates.
        if (!event.pressed || !overlay || !overlay->isVisible() || !overlay->geometry().contains(event.position))
            return;
        seen.shown = true;
        seen.geometry = overlay->geometry();
        // A second press inside the overlay replaces the list; without the clear, its entries
        // would be appended and the ordered comparisons would fail.
        seen.entries.clear();
        for (QLabel *label : overlay->findChildren<QLabel *>()) {
            seen.entries << label->text();
            // The lit entry is recognised by its object name and not by its look, so `active`
            // stays empty when no label carries that name.
            if (label->objectName() == QLatin1String("tutorialMenuItemActive"))
                seen.active = label->text();
        }
    };
}

// Comparing settings as JSON lets a test cover all the fields the conversion writes without naming
// them one by one.
QJsonObject settingsJson(GuideTab *tab)
{
    return guideSettingsToJson(tab->settings());
}

// The keys whose values differ between two records.
QStringList changedKeys(const QJsonObject &before, const QJsonObject &after)
{
    QStringList keys;
    // Walks the keys of `after` only. A key that is new there counts as changed, because value()
    // gives undefined for it in `before`; a key that exists only in `before` is not reported.
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key()) != it.value())
            keys << it.key();
    }
    return keys;
}

} // namespace

// Qt Test runs the private slots one by one and calls a test once for each row of its `_data`
// partner. Each test body builds its own window, through RunFixture or directly, so tabs and
// stored settings do not carry over from one row to the next.
class TestTutorialGuideActions : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls a public static initMain before it constructs the application object, which
    // makes this the place for setup that has to come before QApplication.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at separate test locations. It is switched on here,
        // before the first window is built, so that paths looked up later already use them.
        QStandardPaths::setTestModeEnabled(true);
        // A default-constructed QSettings stores under the organization and application names, so
        // the test's own application name keeps its values apart from those of other programs.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_tutorialguideactions"));
    }

    // Without a remembered guide tab every guide action fails before it does anything.
    void guideActionsNeedARememberedGuideTab_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("step");
        QTest::newRow("showGuideTab") << "showGuideTab" << "{}";
        QTest::newRow("typeGuideField") << "typeGuideField" << R"({"field":"title","text":"x"})";
        QTest::newRow("setGuideCheckbox") << "setGuideCheckbox" << R"({"field":"autoLayout"})";
        QTest::newRow("pointGuideField") << "pointGuideField" << R"({"field":"title"})";
        QTest::newRow("setGuide") << "setGuide" << R"({"columns":4})";
        QTest::newRow("storeGuideSettings") << "storeGuideSettings" << R"({"name":"a"})";
        QTest::newRow("restoreGuideSettings") << "restoreGuideSettings" << R"({"name":"a"})";
        QTest::newRow("frameGuideView") << "frameGuideView" << "{}";
        QTest::newRow("setGuideView") << "setGuideView" << R"({"zoom":2})";
        QTest::newRow("wheelGuideView") << "wheelGuideView" << "{}";
        // A pan without distance fails by itself, as previewActionsMoveToThePreviewFirst shows, so
        // dx is given here to keep that from being the reason for the failure.
        QTest::newRow("dragGuideView") << "dragGuideView" << R"({"dx":30})";
    }
    void guideActionsNeedARememberedGuideTab()
    {
        QFETCH(QString, action);
        QFETCH(QString, step);
        RunFixture f;
        QVERIFY(f.exposed());
        // A guide tab that exists but is not remembered is not used.
        f.window.addGuideTab(nullptr, false, true, true);
        // The byte array made by toUtf8 is a temporary that lives to the end of the full
        // expression, long enough for stepFromJson to read its characters. Storing the constData
        // pointer in a variable first would leave it dangling.
        QVERIFY(!f.runAction(action, stepFromJson(step.toUtf8().constData())));
        QVERIFY(f.pointerEvents.isEmpty());
        QVERIFY(f.run.storedGuideSettings.isEmpty());
    }

    // showGuideTab only shows the remembered tab; ensureGuideTab makes one when there is none.
    void ensureGuideTabCreatesOnlyWhenNoneIsRemembered()
    {
        RunFixture f;
        QVERIFY(f.exposed());
        // A refused showGuideTab must not create a tab as a side effect, hence the count of zero
        // right after it.
        QVERIFY(!f.runAction(QStringLiteral("showGuideTab")));
        QCOMPARE(f.window.guideTabCount(), 0);

        QVERIFY(f.runAction(QStringLiteral("ensureGuideTab")));
        QCOMPARE(f.window.guideTabCount(), 1);
        // Kept to compare identity later: the second ensureGuideTab has to bring back this same
        // tab, which a count of one alone would not prove.
        GuideTab *made = f.run.guideTab;
        QVERIFY(made);
        QCOMPARE(f.window.mainTabs->currentWidget(), made);

        // Leaves the guide tab, so the next action has to switch back to it. If it were still
        // current, the check on currentWidget would pass even if the action did nothing.
        f.window.mainTabs->setCurrentIndex(f.window.startPageTabIndex());
        QVERIFY(f.runAction(QStringLiteral("ensureGuideTab")));
        QCOMPARE(f.window.guideTabCount(), 1);
        QCOMPARE(f.window.mainTabs->currentWidget(), made);

        f.window.mainTabs->setCurrentIndex(f.window.startPageTabIndex());
        QVERIFY(f.runAction(QStringLiteral("showGuideTab")));
        QCOMPARE(f.window.mainTabs->currentWidget(), made);
    }

    // The menu-bar command runs after the overlay showed the menu's entries with the chosen
    // one lit; menu and entry match their plain text in any letter case.
    void createGuideTabFromMenuRunsTheChosenCommand_data()
    {
        QTest::addColumn<QString>("step");
        // Besides being the expected lit entry, this column tells the test body which menu title
        // to look for: "Make Guide" means Tools, anything else means Add Tab.
        QTest::addColumn<QString>("active");
        QTest::newRow("defaults") << "{}" << "Guide";
        // The spaces around the item are part of the case: " guide " has to match the entry Guide
        // after trimming as well as in another letter case.
        QTest::newRow("lower case") << R"({"menu":"add tab","item":" guide "})" << "Guide";
        // The action's real text is "&Make Guide" followed by a tab and its shortcut. "make guide"
        // finds it only if the ampersand and everything from the tab character on are left out of
        // the match.
        QTest::newRow("mnemonic and shortcut") << R"({"menu":"Tools","item":"make guide"})" << "Make Guide";
    }
    void createGuideTabFromMenuRunsTheChosenCommand()
    {
        QFETCH(QString, step);
        QFETCH(QString, active);
        RunFixture f;
        QMenu *tools = f.window.menuBar()->addMenu(QStringLiteral("&Tools"));
        tools->addAction(QStringLiteral("&First"));
        // The separator and the invisible action below must not appear in the overlay, so the
        // expected list for this menu is just First and Make Guide.
        tools->addSeparator();
        tools->addAction(QStringLiteral("Hidden"))->setVisible(false);
        // The guide tab in the Tools case is created by this lambda alone, so the later count of
        // one shows that the action was really triggered and not merely pointed at.
        QObject::connect(tools->addAction(QStringLiteral("&Make Guide\tCtrl+Alt+G")), &QAction::triggered, &f.window,
                         [&f] { f.window.addGuideTab(nullptr, true, true, true); });
        QVERIFY(f.exposed());
        OverlaySeen seen;
        watchOverlay(f, seen);

        QVERIFY(f.runAction(QStringLiteral("createGuideTabFromMenu"), stepFromJson(step.toUtf8().constData())));
        QCOMPARE(f.window.guideTabCount(), 1);
        QVERIFY(f.run.guideTab);
        // The tab the command opened has to be the one the run remembers, since later guide
        // actions work on run.guideTab.
        QCOMPARE(f.run.guideTab.data(), f.window.currentGuideTab());

        // First press on the menu title, second on the entry inside the overlay.
        QMenuBar *bar = f.window.menuBar();
        QAction *menuAction = nullptr;
        for (QAction *action : bar->actions()) {
            if (plainActionText(action->text()).compare(active == "Make Guide" ? "Tools" : "Add Tab", Qt::CaseInsensitive) == 0)
                menuAction = action;
        }
        QVERIFY(menuAction);
        // actionGeometry is relative to the menu bar, while the pointer and the overlay use window
        // coordinates, so the corner is mapped and the size is kept as it is.
        const QRect title(bar->mapTo(&f.window, bar->actionGeometry(menuAction).topLeft()),
                          bar->actionGeometry(menuAction).size());
        QCOMPARE(f.presses().size(), 2);
        QCOMPARE(f.presses().first(), f.run.pointer->clampToHost(title.center()));
        QVERIFY(seen.shown);
        QCOMPARE(seen.active, active);
        // QRect::bottomLeft is the last row inside the rectangle, not the one below it. For a
        // title at y 0 with height 20 the overlay starts at y 19 and shares one row with the
        // title.
        QCOMPARE(seen.geometry.topLeft(), title.bottomLeft());
        QVERIFY(seen.geometry.width() >= 180);
        // The Tools menu was built here, so its whole list is known. For Add Tab only the first
        // three entries are compared, which leaves room for further ones after them.
        if (active == "Make Guide")
            QCOMPARE(seen.entries, (QStringList{"First", "Make Guide"}));
        else
            QCOMPARE(seen.entries.mid(0, 3), (QStringList{"Guide", "Canvas", "3D View"}));

        // The overlay is gone once the deferred deletes ran.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.window.findChild<QFrame *>(QStringLiteral("tutorialAddTabMenuOverlay")));
    }

    // A menu or entry that is not there fails before the pointer moves or an overlay shows.
    void createGuideTabFromMenuFailsOnWhatTheMenusLack_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("no such entry") << R"({"item":"Spreadsheet"})";
        QTest::newRow("no such menu") << R"({"menu":"Window"})";
        // Blank is not the same as absent: an empty step falls back to Guide in Add Tab, as the
        // defaults row of the previous test shows, while a key that is present but blank makes the
        // action fail.
        QTest::newRow("blank entry") << R"({"item":"  "})";
        QTest::newRow("blank menu") << R"({"menu":""})";
    }
    void createGuideTabFromMenuFailsOnWhatTheMenusLack()
    {
        QFETCH(QString, step);
        RunFixture f;
        QVERIFY(f.exposed());
        QVERIFY(!f.runAction(QStringLiteral("createGuideTabFromMenu"), stepFromJson(step.toUtf8().constData())));
        QVERIFY(f.pointerEvents.isEmpty());
        QVERIFY(!f.window.findChild<QFrame *>(QStringLiteral("tutorialAddTabMenuOverlay")));
        QCOMPARE(f.window.guideTabCount(), 0);
    }

    // The "+" menu opens a 3D view whatever entry it names; camera keys clamp, a missing one
    // keeps the default, and the new view is not framed over the camera it was given.
    void create3DViewTabFromPlusOpensAViewWithItsCamera_data()
    {
        // The expected values double as a record of the defaults. Rows that leave a key out expect
        // rotationX 0.6, rotationY 0, focus 4, targetY 0 and a visible grid.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("active");
        QTest::addColumn<float>("rotationX");
        QTest::addColumn<float>("rotationY");
        QTest::addColumn<float>("focus");
        QTest::addColumn<float>("targetY");
        QTest::addColumn<bool>("grid");
        // 2.0 is above the pitch limit and ends at 1.2, while the rotationY of 0.4 passes through
        // unchanged. The next row does the same on the other side, where -3 becomes -1.2.
        QTest::newRow("pitch clamped") << R"({"viewRotationX":2.0,"viewRotationY":0.4})" << "3D View" << 1.2f << 0.4f
                                       << 4.0f << 0.0f << true;
        QTest::newRow("pitch clamped below") << R"({"viewRotationX":-3})" << "3D View" << -1.2f << 0.0f << 4.0f
                                             << 0.0f << true;
        QTest::newRow("focus at least half a metre")
            << R"({"focusDistance":0.1,"targetY":1.5,"grid":false})" << "3D View" << 0.6f << 0.0f << 0.5f << 1.5f
            << false;
        // The flag alone, without any camera key, still asks for a camera, so the view has to
        // stand at the defaults.
        QTest::newRow("initial camera only") << R"({"initialCamera":true})" << "3D View" << 0.6f << 0.0f << 4.0f
                                             << 0.0f << true;
        // Canvas is the entry that lights up and gets the press, yet the tab that opens is still a
        // 3D view.
        QTest::newRow("another entry named") << R"({"item":"canvas","viewRotationX":0.3})" << "Canvas" << 0.3f
                                             << 0.0f << 4.0f << 0.0f << true;
    }
    void create3DViewTabFromPlusOpensAViewWithItsCamera()
    {
        QFETCH(QString, step);
        QFETCH(QString, active);
        QFETCH(float, rotationX);
        QFETCH(float, rotationY);
        QFETCH(float, focus);
        QFETCH(float, targetY);
        QFETCH(bool, grid);
        RunFixture f;
        QVERIFY(f.exposed());
        OverlaySeen seen;
        watchOverlay(f, seen);
        // Measured before the action runs, because the new tab can shift the start page's tab
        // along the bar and the press happens at the old place.
        const QRect plus = f.window.mainTabs->tabBar()->tabRect(f.window.startPageTabIndex());
        const QPoint plusCentre = f.window.mainTabs->tabBar()->mapTo(&f.window, plus.center());

        QVERIFY(f.runAction(QStringLiteral("create3DViewTabFromPlus"), stepFromJson(step.toUtf8().constData())));
        QCOMPARE(f.window.threeDViewTabs.size(), 1);
        QCOMPARE(f.window.mainTabs->currentWidget(), f.window.threeDViewTabs.first());
        D3D11SceneWidget *scene = f.window.active3DView.sceneWidget;
        QVERIFY(scene);
        // A frame of all objects would have been queued by now; the camera must still stand.
        QTest::qWait(50);
        const D3D11SceneWidget::CameraState camera = scene->cameraState();
        // QCOMPARE allows floats a small relative difference, so 1.2f need not match bit for bit.
        // Where zero is expected that tolerance shrinks to nothing and the value has to be exactly
        // zero.
        QCOMPARE(camera.rotationX, rotationX);
        QCOMPARE(camera.rotationY, rotationY);
        QCOMPARE(camera.focusDistance, focus);
        QCOMPARE(camera.targetY, targetY);
        QCOMPARE(scene->isGridVisible(), grid);

        QCOMPARE(f.presses().first(), f.run.pointer->clampToHost(plusCentre));
        QVERIFY(seen.shown);
        QCOMPARE(seen.entries, (QStringList{"Guide", "Canvas", "3D View"}));
        QCOMPARE(seen.active, active);
        // The pointer ends on the view.
        QCOMPARE(f.pointerEvents.constLast().position, f.run.pointerTargetPoint());
        QVERIFY(!f.pointerEvents.constLast().pressed);
    }

    // An entry that matches no label sends the pointer to the overlay's centre; without camera
    // keys the view opens with default content and its grid follows `grid` alone.
    void create3DViewTabFromPlusWithoutCameraOrMatchingEntry()
    {
        RunFixture f;
        QVERIFY(f.exposed());
        // A default-constructed QRect is invalid, so the isValid check below fails if no press
        // came while the overlay was visible.
        QRect overlayRect;
        // Unlike watchOverlay, this takes a press anywhere while the overlay is up. Where the
        // pointer really pressed is checked afterwards against the centre of the recorded
        // rectangle.
        f.onPointer = [&f, &overlayRect](const PointerEvent &event) {
            auto *overlay = f.window.findChild<QFrame *>(QStringLiteral("tutorialAddTabMenuOverlay"));
            if (event.pressed && overlay && overlay->isVisible())
                overlayRect = overlay->geometry();
        };
        // No entry is called Lidar, but the action still succeeds and opens a view, whereas
        // createGuideTabFromMenu fails on an entry it cannot find.
        QVERIFY(f.runAction(QStringLiteral("create3DViewTabFromPlus"), stepFromJson(R"({"item":"Lidar","grid":false})")));
        QVERIFY(overlayRect.isValid());
        QCOMPARE(f.presses().last(), f.run.pointer->clampToHost(overlayRect.center()));
        QVERIFY(f.window.active3DView.sceneWidget);
        QVERIFY(!f.window.active3DView.sceneWidget->isGridVisible());
    }

    void create3DViewTabFromPlusNeedsTheStartPage()
    {
        RunFixture f;
        QVERIFY(f.exposed());
        const int plus = f.window.startPageTabIndex();
        // Guards the removal: with an index of -1 removeTab would do nothing, and the test would
        // run with the start page still there.
        QVERIFY(plus >= 0);
        // removeTab takes the page out of the tab widget without deleting it, so only the place
        // the pointer would press disappears.
        f.window.mainTabs->removeTab(plus);
        QVERIFY(!f.runAction(QStringLiteral("create3DViewTabFromPlus")));
        QVERIFY(f.window.threeDViewTabs.isEmpty());
        QVERIFY(f.pointerEvents.isEmpty());
    }

    // Typing goes into the field the pointer went to; the caption starts when typing starts.
    void typeGuideFieldTypesAfterThePointerArrived_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a title") << "Main Hall";
        QTest::newRow("empty text clears the field") << "";
    }
    void typeGuideFieldTypesAfterThePointerArrived()
    {
        QFETCH(QString, text);
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        GuideSettings named = tab->settings();
        // Gives the field some content, so both rows have to replace it. Typed text that was
        // merely added would leave "Old" in the result, and the empty row would have nothing to
        // clear.
        named.explain = QStringLiteral("Old");
        tab->applySettings(named, true);

        f.run.captionsTimed = true;
        f.run.runClock.start();
        f.run.caption = QStringLiteral("Name the guide");
        // -1 is below any clock reading, so the final check on at least 260 can pass only if the
        // action itself set the start time. The clock is started above, before the action, so the
        // pointer's move is counted.
        f.run.captionStartMs = -1;
        // The spaces around "title" check that the field name is trimmed. A key delay of 0 takes
        // out the typing pauses but leaves the pointer's travel time, which the last check relies
        // on.
        QJsonObject step{{"field", "  title "}, {"text", text}, {"keyDelayMs", 0}};
        QVERIFY(f.runAction(QStringLiteral("typeGuideField"), step));
        QCOMPARE(tab->settings().explain, text);
        QCOMPARE(f.pointerEvents.constLast().position,
                 f.run.pointer->clampToHost(tab->guideFieldPoint(&f.window, QStringLiteral("title"))));
        // The move to the field takes its 260 ms before the caption's clock starts.
        QVERIFY2(f.run.captionStartMs >= 260, qPrintable(QString::number(f.run.captionStartMs)));
    }

    void typeGuideFieldFailsWithoutAField_data()
    {
        // One name trims to nothing and the other matches no field. Both have to be refused before
        // the pointer sets off, so neither the text nor the event list may change.
        QTest::addColumn<QString>("field");
        QTest::newRow("blank") << "   ";
        QTest::newRow("unknown") << "wallpaper";
    }
    void typeGuideFieldFailsWithoutAField()
    {
        QFETCH(QString, field);
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        const QString before = tab->settings().explain;
        QVERIFY(!f.runAction(QStringLiteral("typeGuideField"), QJsonObject{{"field", field}, {"text", "x"}}));
        QCOMPARE(tab->settings().explain, before);
        QVERIFY(f.pointerEvents.isEmpty());
    }

    // A check box is set, not toggled, after the pointer reached its indicator; pointing
    // changes nothing.
    void setAndPointAtGuideControls()
    {
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        // Worked out once, before any change, because both passes of the loop must bring the
        // pointer to this same point.
        const QPoint indicator =
            f.run.pointer->clampToHost(tab->guideControlPoint(&f.window, QStringLiteral("showProjectors")));
        const bool before = tab->settings().display_projector_info;

        // The same value is asked for twice on purpose. If the box starts unticked the list is
        // true, true: the first pass ticks it and the second must leave it ticked, where a toggle
        // would end at false.
        for (const bool checked : {!before, !before}) {
            QVERIFY(f.runAction(QStringLiteral("setGuideCheckbox"),
                                QJsonObject{{"field", "showProjectors"}, {"checked", checked}, {"moveMs", 10}}));
            QCOMPARE(tab->settings().display_projector_info, checked);
            QCOMPARE(f.pointerEvents.constLast().position, indicator);
        }
        // A control that is not a check box cannot be ticked.
        QVERIFY(!f.runAction(QStringLiteral("setGuideCheckbox"), QJsonObject{{"field", "title"}, {"moveMs", 10}}));
        QVERIFY(!f.runAction(QStringLiteral("setGuideCheckbox"), QJsonObject{{"field", ""}}));

        const QJsonObject settings = settingsJson(tab);
        const QPoint title = f.run.pointer->clampToHost(tab->guideControlPoint(&f.window, QStringLiteral("title")));
        QVERIFY(f.runAction(QStringLiteral("pointGuideField"),
                            QJsonObject{{"field", "title"}, {"moveMs", 10}, {"durationMs", 0}}));
        QCOMPARE(f.pointerEvents.constLast().position, title);
        QCOMPARE(settingsJson(tab), settings);
        // The events so far are counted instead of cleared, and the count must stay the same,
        // which shows that an unknown field is refused before the pointer moves.
        const int events = int(f.pointerEvents.size());
        QVERIFY(!f.runAction(QStringLiteral("pointGuideField"), QJsonObject{{"field", "nothing"}}));
        QCOMPARE(f.pointerEvents.size(), events);
    }

    // setGuide changes what its keys name and nothing else; keys of another type keep the value.
    void setGuideChangesOnlyTheNamedFields_data()
    {
        QTest::addColumn<QString>("step");
        // Expected keys are written in alphabetical order, because the test sorts the keys it
        // finds before comparing. They are the names from the settings' JSON, not those used in
        // the step, so "title" shows up as "explain".
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("display logo") << R"({"display":{"logo":false}})" << QStringList{"display_logo"};
        QTest::newRow("colours only") << R"({"randomizeColors":true})" << QStringList{"colors"};
        // Each key has a value of the wrong kind: text for a number, a fraction for a whole
        // number, a number for text, an array for an object and text for a flag. The action still
        // succeeds and the list of changes stays empty.
        QTest::newRow("wrong types keep values")
            << R"({"columns":"8","rows":2.5,"title":7,"display":[1],"projectors":{"show":"yes"}})" << QStringList{};
        // A new cell count gets its colours from the guide tab.
        QTest::newRow("grid and title") << R"({"columns":12,"rows":6,"autoColumns":false,"title":"Stage"})"
                                        << QStringList{"auto_col", "col", "colors", "explain", "row"};
        // A key is reported only if its value really differs from before, so the values here have
        // to differ from those of a new guide. Changing one to match the default would drop its
        // key from the result.
        QTest::newRow("projectors")
            << R"({"projectors":{"show":true,"columns":3,"rows":2,"throwRatio":1.5,"autoLayoutOverlap":0.2}})"
            << QStringList{"display_projector_info", "projector_auto_layout_overlap", "projector_count",
                           "projector_count_y", "projector_throw_ratio"};
    }
    void setGuideChangesOnlyTheNamedFields()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, changed);
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        GuideSettings start = tab->settings();
        // Both flags start as true so that the rows which set them to false produce a visible
        // difference, whatever a new guide begins with.
        start.auto_col = true;
        start.display_logo = true;
        tab->applySettings(start, true);
        const QJsonObject before = settingsJson(tab);

        QVERIFY(f.runAction(QStringLiteral("setGuide"), stepFromJson(step.toUtf8().constData())));
        QStringList keys = changedKeys(before, settingsJson(tab));
        keys.sort();
        // The message carries the keys that were actually found, which a bare QVERIFY on two lists
        // would not print.
        QVERIFY2(keys == changed, qPrintable(keys.join(",")));
    }

    // Stored copies are kept by their exact name and put back whole.
    void storedGuideSettingsComeBackByTheirExactName()
    {
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        QVERIFY(f.runAction(QStringLiteral("setGuide"), stepFromJson(R"({"columns":10,"title":"Before"})")));
        QVERIFY(f.runAction(QStringLiteral("storeGuideSettings"), stepFromJson(R"({"name":"Start"})")));
        // The snapshot is taken while the tab still shows what was just stored, before the next
        // setGuide changes it, so it can stand for the stored copy in the last comparison.
        const QJsonObject stored = settingsJson(tab);
        QVERIFY(f.runAction(QStringLiteral("setGuide"), stepFromJson(R"({"columns":14,"title":"After"})")));

        // "start" differs in letter case and "Start " by a trailing space. Names of stored copies
        // get neither the trimming nor the case folding that menu entries get, and a refused
        // restore leaves the title at "After".
        QVERIFY(!f.runAction(QStringLiteral("restoreGuideSettings"), stepFromJson(R"({"name":"start"})")));
        QVERIFY(!f.runAction(QStringLiteral("restoreGuideSettings"), stepFromJson(R"({"name":"Start "})")));
        QCOMPARE(tab->settings().explain, QStringLiteral("After"));
        QVERIFY(f.runAction(QStringLiteral("restoreGuideSettings"), stepFromJson(R"({"name":"Start"})")));
        QCOMPARE(settingsJson(tab), stored);
    }

    // Zoom: set, multiplied, then raised to the minimum, from a stored base or the tab.
    void setGuideViewSetsZoomAndOffsets_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("offsetX");
        // "far" holds a zoom of 0.2. Doubled it is 0.4, which is below the minimum of 0.5 and is
        // raised to it. The next row leaves the minimum out and stays at 0.4.
        QTest::newRow("stored base, doubled, raised") << R"({"base":"far","zoomMultiplier":2,"minZoom":0.5})" << 0.5
                                                      << 0.0;
        QTest::newRow("stored base, doubled") << R"({"base":"far","zoomMultiplier":2})" << 0.4 << 0.0;
        QTest::newRow("zoom then multiplier") << R"({"zoom":1.5,"zoomMultiplier":2,"viewportOffsetX":-40})" << 3.0
                                              << -40.0;
        // The multiplier is text, so it is ignored and the base's 0.2 stands; read as a number it
        // would have given 0.4.
        QTest::newRow("multiplier not a number") << R"({"base":"far","zoomMultiplier":"2"})" << 0.2 << 0.0;
        // No copy called "near" exists. The action does not fail but starts from the tab's own
        // settings, whose zoom is 1.0 at that point.
        QTest::newRow("unknown base is the tab") << R"({"base":"near","viewportOffsetX":25})" << 1.0 << 25.0;
    }
    void setGuideViewSetsZoomAndOffsets()
    {
        QFETCH(QString, step);
        QFETCH(double, zoom);
        QFETCH(double, offsetX);
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        QVERIFY(f.runAction(QStringLiteral("setGuideView"), stepFromJson(R"({"zoom":0.2})")));
        QVERIFY(f.runAction(QStringLiteral("storeGuideSettings"), stepFromJson(R"({"name":"far"})")));
        // Moves the tab away from the stored copy. With the base at 0.2 and the tab at 1.0, each
        // row's result shows which of the two the action started from.
        QVERIFY(f.runAction(QStringLiteral("setGuideView"), stepFromJson(R"({"zoom":1.0,"viewportOffsetX":0})")));

        QVERIFY(f.runAction(QStringLiteral("setGuideView"), stepFromJson(step.toUtf8().constData())));
        QCOMPARE(tab->settings().zoom, zoom);
        QCOMPARE(tab->settings().viewport_offset_x, offsetX);
        QVERIFY(f.pointerEvents.isEmpty());
    }

    // The preview actions go to the preview first; a zero pan or zero wheel fails after that.
    void previewActionsMoveToThePreviewFirst()
    {
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        QVERIFY(f.runAction(QStringLiteral("setGuideView"), stepFromJson(R"({"zoom":1.0,"viewportOffsetX":0,"viewportOffsetY":0})")));
        // The point on the preview that all the actions below are measured from, taken after the
        // view has been set to a known zoom and offset.
        const QPoint preview = f.run.pointerTargetPoint();

        // The step gives neither dx nor dy, so there is no distance to pan. The action reports
        // failure, but only once the pointer has reached the preview.
        QVERIFY(!f.runAction(QStringLiteral("dragGuideView"), stepFromJson(R"({"steps":2,"durationMs":20})")));
        QCOMPARE(f.pointerEvents.constLast().position, preview);
        f.pointerEvents.clear();
        // Puts the pointer somewhere else, so that ending on the preview again has to come from
        // the wheel action and not from the attempt before it.
        f.run.pointer->setPosition(QPoint(30, 30), false);
        QVERIFY(!f.runAction(QStringLiteral("wheelGuideView"), stepFromJson(R"({"notches":0})")));
        QCOMPARE(f.pointerEvents.constLast().position, preview);

        // A pan travels pressed and ends released where the drag ends.
        QVERIFY(f.runAction(QStringLiteral("dragGuideView"), stepFromJson(R"({"dx":40,"dy":-20,"steps":4,"durationMs":80})")));
        QCOMPARE(tab->settings().viewport_offset_x, 40.0);
        QCOMPARE(tab->settings().viewport_offset_y, -20.0);
        QCOMPARE(f.pointerEvents.constLast().position, f.run.pointer->clampToHost(preview + QPoint(40, -20)));
        QVERIFY(!f.pointerEvents.constLast().pressed);
        QVERIFY(std::any_of(f.pointerEvents.begin(), f.pointerEvents.end(), [](const PointerEvent &e) { return e.pressed; }));

        // Each notch multiplies the zoom by 1.12. From 1.0 two notches give 1.2544, which reads
        // 1.25 at two decimals; that is 0.0044 away and inside the tolerance of 0.006.
        QVERIFY(f.runAction(QStringLiteral("wheelGuideView"), stepFromJson(R"({"notches":2,"steps":3,"durationMs":30})")));
        // The zoom field keeps two decimals.
        QVERIFY(qAbs(tab->settings().zoom - 1.12 * 1.12) < 0.006);
    }

    // Framing works on the stored base and fits the preview to the guide.
    void frameGuideViewFitsTheStoredBase()
    {
        RunFixture f;
        GuideTab *tab = f.rememberNewGuide();
        QVERIFY(f.exposed());
        QVERIFY(f.runAction(QStringLiteral("setGuide"), stepFromJson(R"({"title":"Framed"})")));
        QVERIFY(f.runAction(QStringLiteral("storeGuideSettings"), stepFromJson(R"({"name":"base"})")));
        QVERIFY(f.runAction(QStringLiteral("setGuide"), stepFromJson(R"({"title":"Other"})")));
        // Title, zoom and offset now all differ from the stored base, so each check below fails if
        // framing kept what the tab currently shows.
        QVERIFY(f.runAction(QStringLiteral("setGuideView"), stepFromJson(R"({"zoom":7,"viewportOffsetX":300})")));

        QVERIFY(f.runAction(QStringLiteral("frameGuideView"), stepFromJson(R"({"base":"base","moveMs":10,"durationMs":10})")));
        QCOMPARE(tab->settings().explain, QStringLiteral("Framed"));
        QVERIFY(tab->settings().zoom != 7.0);
        QCOMPARE(tab->settings().viewport_offset_x, 0.0);
        QCOMPARE(f.pointerEvents.constLast().position, f.run.pointerTargetPoint());
    }

    // The actions run by name from a scenario file through the runner's step loop.
    void scenarioOfGuideActionsRunsThroughTheRunner_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("succeeds");
        // The count is checked for failing scenarios too: a scenario that stops at showGuideTab
        // must leave no guide tab behind.
        QTest::addColumn<int>("guideTabs");
        QTest::newRow("no guide tab to show") << R"([{"action":"showGuideTab"}])" << false << 0;
        QTest::newRow("ensured, then shown") << R"([{"action":"ensureGuideTab"},{"action":"showGuideTab"}])" << true << 1;
        // The order of steps matters here: the first opens and remembers the guide tab that the
        // next three work on, and the 3D view comes last because it takes over as the current tab.
        QTest::newRow("a tutorial's start")
            << R"([{"action":"createGuideTabFromMenu","menuOpenMs":20},
                  {"action":"typeGuideField","field":"title","text":"Dome","keyDelayMs":0},
                  {"action":"setGuideCheckbox","field":"showProjectors","checked":true,"moveMs":20},
                  {"action":"captureGuideOptionPanel","file":"options/projectors.png","groupTitle":"Projector Layout"},
                  {"action":"create3DViewTabFromPlus","menuOpenMs":20,"itemMoveMs":20,"plusMoveMs":20,"initialCamera":true}])"
            << true << 1;
    }
    void scenarioOfGuideActionsRunsThroughTheRunner()
    {
        QFETCH(QString, steps);
        QFETCH(bool, succeeds);
        QFETCH(int, guideTabs);
        // Removes its folder and all output when it goes out of scope. Being declared before the
        // window, it is destroyed after it.
        QTemporaryDir folder;
        MainWindow window;
        window.startupReportScheduled = true;
        // autoCreateGuideTab is off so that the guide tabs counted below come from the steps
        // alone. The single settle pass with no wait keeps the run short.
        const QByteArray scenario = R"({"outputDirectory":"out","settlePasses":1,"settleMs":0,"drawCursor":true,
            "autoCreateGuideTab":false,"steps":)" + steps.toUtf8() + "}";
        const QString path = folder.filePath(QStringLiteral("scenario.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        // Closing flushes the text to disk before the runner opens the same path; with the file
        // still open, the scenario could be read incomplete.
        file.close();

        QCOMPARE(window.captureTutorialScreenshotsFromScenario(path), succeeds);
        QCOMPARE(window.guideTabCount(), guideTabs);
        // Only the long row contains this action, so the checks on title, check box, picture and
        // 3D view are skipped for the others, which would not even have a guide tab to read in the
        // failing case.
        if (steps.contains(QLatin1String("create3DViewTabFromPlus"))) {
            QCOMPARE(window.guideTabs().first()->settings().explain, QStringLiteral("Dome"));
            QVERIFY(window.guideTabs().first()->settings().display_projector_info);
            // QImage is null both when the file is missing and when it cannot be decoded. The path
            // also shows that the relative output directory is resolved against the scenario
            // file's folder.
            QVERIFY(!QImage(folder.filePath(QStringLiteral("out/options/projectors.png"))).isNull());
            QCOMPARE(window.threeDViewTabs.size(), 1);
        }
    }
};

// Supplies main, which creates the application and runs the class. The .moc include has to follow
// the class, because a Q_OBJECT class defined in a .cpp file needs its generated code compiled in
// the same file.
QTEST_MAIN(TestTutorialGuideActions)
#include "tst_tutorialguideactions.moc"
