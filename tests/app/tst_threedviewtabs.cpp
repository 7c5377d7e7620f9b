// 3D View tabs made by the window: their numbered titles and place before the "+" tab,
// the view state each keeps across tab switches, their keys, the delete question, the
// first framing, the stored view they start from and their start during a project load;
// on the real window under Xvfb.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/dialog_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace {

// The scene keeps these to itself; the tests read them through a member pointer.
struct ScenePeek : D3D11SceneWidget {
    using D3D11SceneWidget::viewOutputSuspended;
};

// Naming the member through ScenePeek passes the access check, while the resulting pointer still
// has the base class type, since the member belongs to D3D11SceneWidget. It can thus be applied to
// any scene without casting the object to ScenePeek, which it is not.
bool viewOutputSuspended(const D3D11SceneWidget *scene)
{
    return scene->*(&ScenePeek::viewOutputSuspended);
}

// Registration appends, so the newest view is the last entry whatever its place in the tab bar.
ThreeDViewTab *lastView(const MainWindow &window)
{
    return window.threeDViewTabs.isEmpty() ? nullptr : window.threeDViewTabs.constLast();
}

// Reads the page's own state and not the working set, so it finds the scene of a view that is not
// active. A null tab gives a null scene.
D3D11SceneWidget *sceneOf(const ThreeDViewTab *tab)
{
    return tab ? tab->state()->sceneWidget : nullptr;
}

// The new page is fetched from the list of registered views after the call. With null settings the
// window starts from a waiting project record if there is one, else from defaults.
ThreeDViewTab *addView(MainWindow &window, const Guide3DViewSettings *settings = nullptr)
{
    window.show3DView(settings);
    return lastView(window);
}

Guide3DViewSettings record(const QString &title)
{
    Guide3DViewSettings settings;
    // A record counts only when this flag is set. Without it the title is ignored and the view
    // gets a numbered one, as the last case of aPendingRecordIsUsedOnce() shows.
    settings.valid = true;
    settings.title = title;
    return settings;
}

GuideTab *addGuide(MainWindow &window)
{
    GuideSettings settings;
    settings.generateCellColors();
    return window.addGuideTab(&settings, false, true, true);
}

QStringList tabTexts(const MainWindow &window)
{
    QStringList texts;
    for (int i = 0; i < window.mainTabs->count(); ++i)
        texts << window.mainTabs->tabText(i);
    return texts;
}

// A box far from the origin, selected.
void addSelectedBox(D3D11SceneWidget *scene, const QString &name = QStringLiteral("Box"))
{
    scene->addBox(name, 1000, 1000, 1000, -200006);
    // A new object is appended, so the last index is the box just added. Selecting it matters
    // because several keys do nothing without a selection.
    scene->selectObject(scene->objectCount() - 1);
}

// Key and focus tests need an active window, because a widget's hasFocus() stays false while its
// window is inactive. A false result makes the caller's QVERIFY stop the test instead of letting
// later key checks fail for no visible reason.
bool showAndActivate(QWidget *window)
{
    window->resize(1600, 1000);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

bool sameCamera(const D3D11SceneWidget::CameraState &a, const D3D11SceneWidget::CameraState &b)
{
    return qFuzzyCompare(a.focusDistance, b.focusDistance) && qFuzzyCompare(1.0f + a.rotationX, 1.0f + b.rotationX)
           && qFuzzyCompare(1.0f + a.rotationY, 1.0f + b.rotationY) && qFuzzyCompare(1.0f + a.targetX, 1.0f + b.targetX)
           && qFuzzyCompare(1.0f + a.targetY, 1.0f + b.targetY) && qFuzzyCompare(1.0f + a.targetZ, 1.0f + b.targetZ);
}

} // namespace

class TestThreeDViewTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // These are process-wide and must be in place before the first window is made, so that the
        // window does not read or write the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewtabs"));
    }

    // Numbered by the 3D views open now, so a number comes back after a delete; each new
    // tab stands right before "+", which keeps no close button.
    void titlesCountOpenViewsAndStandBeforeTheStartPage()
    {
        MainWindow window;
        // Answers the deletion question in code. Otherwise deleteTab() below could wait for a
        // dialog that nobody closes.
        window.confirmTabDeletion = [](const QString &) { return true; };
        addGuide(window);
        ThreeDViewTab *first = addView(window);
        ThreeDViewTab *second = addView(window);
        QCOMPARE(tabTexts(window), (QStringList{"Guide", "3D View", "3D View 2", "+"}));
        QCOMPARE(window.mainTabs->currentWidget(), second);
        QCOMPARE(window.mainTabs->tabBar()->tabData(2).toString(), QStringLiteral("3dView"));
        QCOMPARE(second->property("fallbackTabTitle").toString(), QStringLiteral("3D View 2"));
        QCOMPARE(window.threeDViewTabs, (QList<ThreeDViewTab *>{first, second}));
        QCOMPARE(window.activeThreeDViewTab, second);
        const int start = window.startPageTabIndex();
        QCOMPARE(start, window.mainTabs->count() - 1);
        QVERIFY(!window.mainTabs->tabBar()->tabButton(start, QTabBar::LeftSide));
        QVERIFY(!window.mainTabs->tabBar()->tabButton(start, QTabBar::RightSide));
        // Which side carries the close button depends on the style, so either one is accepted. For
        // "+" both sides were checked to be empty.
        QVERIFY(window.mainTabs->tabBar()->tabButton(2, QTabBar::RightSide)
                || window.mainTabs->tabBar()->tabButton(2, QTabBar::LeftSide));

        // The page: panel on the left at its fixed width, the scene taking the rest.
        QVERIFY(second->findChild<QWidget *>(QStringLiteral("threeDOptionScrollArea")));
        QVERIFY(second->isAncestorOf(sceneOf(second)));
        QCOMPARE(second->minimumSize(), QSize(720, 480));

        window.deleteTab(window.mainTabs->indexOf(first));
        QCOMPARE(window.threeDViewTabs, QList<ThreeDViewTab *>{second});
        ThreeDViewTab *third = addView(window);
        QCOMPARE(window.mainTabs->tabText(window.mainTabs->indexOf(third)), QStringLiteral("3D View 2"));
        // After the delete one view is open, so the next number is 1 + 1 = 2 although a "3D View
        // 2" already exists. Tab titles are therefore not unique and must not be used to find a
        // view.
        QCOMPARE(tabTexts(window), (QStringList{"Guide", "3D View 2", "3D View 2", "+"}));
    }

    void switchingRestoresModeSpaceAndGuideTab_data()
    {
        QTest::addColumn<int>("modeA");
        // With the tool off, the scene of A must also come back disabled, which the comparison
        // with modeA >= 0 checks further down.
        QTest::newRow("tool off") << -1;
        QTest::newRow("rotate") << 1;
    }
    void switchingRestoresModeSpaceAndGuideTab()
    {
        QFETCH(int, modeA);
        MainWindow window;
        GuideTab *guideOne = addGuide(window);
        GuideTab *guideTwo = addGuide(window);
        ThreeDViewTab *a = addView(window);
        window.set3DTransformMode(modeA);
        window.set3DTransformSpace(1);
        // Visiting a guide tab makes it the guide the active view's panel works with.
        window.mainTabs->setCurrentWidget(guideTwo);
        QCOMPARE(window.active3DView.guideTabIndex, window.mainTabs->indexOf(guideTwo));
        // A stays the active view while a guide tab is in front. The new guide index must reach
        // A's own state at once as well as the working set, since no switch between views has
        // stored it yet.
        QCOMPARE(a->state()->guideTabIndex, window.mainTabs->indexOf(guideTwo));

        // Making B takes over the working set, so A's mode and space have to be stored before B's
        // defaults of -1 and 0 replace them.
        ThreeDViewTab *b = addView(window);
        QCOMPARE(window.active3DView.transformMode, -1);
        QCOMPARE(window.active3DView.transformSpace, 0);
        window.set3DTransformMode(2);
        window.mainTabs->setCurrentWidget(guideOne);
        // B is the active view now, so visiting the first guide changes B's index and leaves A on
        // the second guide. The checks after each switch rely on the two staying apart.
        QCOMPARE(b->state()->guideTabIndex, window.mainTabs->indexOf(guideOne));

        window.mainTabs->setCurrentWidget(a);
        QCOMPARE(window.activeThreeDViewTab, a);
        QCOMPARE(window.active3DView.transformMode, modeA);
        QCOMPARE(window.active3DView.transformSpace, 1);
        QCOMPARE(window.active3DView.guideTabIndex, window.mainTabs->indexOf(guideTwo));
        QCOMPARE(sceneOf(a)->isTransformEnabled(), modeA >= 0);

        window.mainTabs->setCurrentWidget(b);
        QCOMPARE(window.active3DView.transformMode, 2);
        QCOMPARE(window.active3DView.transformSpace, 0);
        QCOMPARE(window.active3DView.guideTabIndex, window.mainTabs->indexOf(guideOne));
        QCOMPARE(window.active3DView.panel.titleEdit, b->state()->panel.titleEdit);
    }

    // The scene's own changes of the tool reach the mode buttons of its tab.
    void sceneToolChangesReachTheModeButtons()
    {
        MainWindow window;
        ThreeDViewTab *view = addView(window);
        const ThreeDViewSelectedObjectWidgets &w = window.active3DView.selected;
        QVERIFY(!w.translateButton->isChecked() && !w.rotateButton->isChecked() && !w.scaleButton->isChecked());
        // The change is made on the scene, bypassing the window's setter, so the mode and the
        // button can only follow through the scene's notification. Turning the tool off there has
        // to arrive as -1.
        sceneOf(view)->setTransformMode(D3D11SceneWidget::Rotate);
        QCOMPARE(window.active3DView.transformMode, 1);
        QVERIFY(w.rotateButton->isChecked());
        sceneOf(view)->setTransformEnabled(false);
        QCOMPARE(window.active3DView.transformMode, -1);
        QVERIFY(!w.rotateButton->isChecked());
        sceneOf(view)->setCameraViewMode(D3D11SceneWidget::Top);
        // The camera box is read by its item data and not by its row: the entry for Top carries 3.
        QCOMPARE(window.active3DView.panel.cameraViewModeCombo->currentData().toInt(), 3);
    }

    // W on the current tab's scene acts there only; not while the title is being typed,
    // but with a spin box focused.
    void keysActOnTheCurrentTabOnly()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *a = addView(window);
        // Both scenes get a selected box. W needs a selection, so without one in A its tool
        // staying off would prove nothing about which tab the key reached.
        addSelectedBox(sceneOf(a));
        ThreeDViewTab *b = addView(window);
        addSelectedBox(sceneOf(b));
        QCOMPARE(window.mainTabs->currentWidget(), b);
        // Focus arrives through the event loop, so it is polled for; keys sent earlier might go to
        // a scene that does not handle them yet.
        QTRY_VERIFY(sceneOf(b)->hasFocus());

        QTest::keyClick(sceneOf(b), Qt::Key_W);
        QCOMPARE(window.active3DView.transformMode, 0);
        QVERIFY(sceneOf(b)->isTransformEnabled());
        QVERIFY(!sceneOf(a)->isTransformEnabled());
        QCOMPARE(a->state()->transformMode, -1);

        // W chose translate, 0, and Q switches the tool off again, back to -1.
        QTest::keyClick(sceneOf(b), Qt::Key_Q);
        QCOMPARE(window.active3DView.transformMode, -1);
        QVERIFY(!sceneOf(b)->isTransformEnabled());

        QLineEdit *title = b->state()->panel.titleEdit;
        title->setFocus();
        QTRY_VERIFY(title->hasFocus());
        QTest::keyClick(title, Qt::Key_E);
        QCOMPARE(window.active3DView.transformMode, -1);
        // The letter has to land in the text as well as leave the mode alone. A shortcut that
        // swallowed the key would pass the mode check but make the title impossible to type.
        QCOMPARE(title->text(), QStringLiteral("e"));

        QDoubleSpinBox *spin = b->state()->selected.positionXSpin;
        // A hidden widget cannot take the focus, so the spin box is shown explicitly before it is
        // asked to.
        spin->show();
        spin->setFocus();
        QTRY_VERIFY(spin->hasFocus());
        QTest::keyClick(spin, Qt::Key_E);
        // E selects rotate, 1. A spin box has no use for letters, so the shortcuts stay available
        // while a number field has the focus.
        QCOMPARE(window.active3DView.transformMode, 1);
        QVERIFY(!sceneOf(a)->isTransformEnabled());
    }

    // Esc and X work without a selection; the letter keys that need an object do not.
    void keysWithoutASelection()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = addView(window);
        D3D11SceneWidget *scene = sceneOf(view);
        QTRY_VERIFY(scene->hasFocus());
        QTest::keyClick(scene, Qt::Key_W);
        // No object is selected yet, so W is ignored and the mode stays -1. X just below needs
        // none and switches the space from 0 to 1.
        QCOMPARE(window.active3DView.transformMode, -1);
        QTest::keyClick(scene, Qt::Key_X);
        QCOMPARE(window.active3DView.transformSpace, 1);
        QCOMPARE(window.active3DView.selected.transformSpaceCombo->currentData().toInt(), 1);
        addSelectedBox(scene);
        QTest::keyClick(scene, Qt::Key_H);
        QVERIFY(!scene->areSelectedObjectsVisible());
        QTest::keyClick(scene, Qt::Key_Escape);
        QVERIFY(!scene->hasCurrentObject());
        QTest::keyClick(scene, Qt::Key_H);
        // The second H was pressed with nothing selected. The box is selected again merely to read
        // its visibility: it is still hidden, whereas an H that had acted on it would have shown
        // it again.
        scene->selectObject(0);
        QVERIFY(!scene->areSelectedObjectsVisible());
        QTest::keyClick(scene, Qt::Key_D);
        // The test asks for agreement between the check box and the selected object, not for a
        // particular value, so it holds whatever state the dimensions start in.
        QCOMPARE(window.active3DView.panel.showDimensionsCheck->isChecked(), scene->areSelectedDimensionsVisible());
    }

    void deleteInTheSceneAsksFirst_data()
    {
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<int>("objectsLeft");
        // Two boxes are in the scene. Enter triggers the default button, which is No, so both
        // remain; an explicit Yes removes the selected one and leaves one.
        QTest::newRow("Enter answers No") << true << 2;
        QTest::newRow("Yes deletes") << false << 1;
    }
    void deleteInTheSceneAsksFirst()
    {
        QFETCH(bool, pressEnter);
        QFETCH(int, objectsLeft);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = addView(window);
        D3D11SceneWidget *scene = sceneOf(view);
        addSelectedBox(scene, QStringLiteral("Keep"));
        addSelectedBox(scene, QStringLiteral("Stage Box"));
        QTRY_VERIFY(scene->hasFocus());
        QString title;
        QString text;
        // The answer has to be arranged before the key press, because the key click does not
        // return until the question is closed. That is also why title and text can be compared
        // right after it without waiting.
        whenShown<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            if (pressEnter)
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(QMessageBox::Yes)->click();
        });
        QTest::keyClick(scene, Qt::Key_Delete);
        QCOMPARE(title, QStringLiteral("Delete 3D Object"));
        // The box added last is the selected one, so the question names "Stage Box" and "Keep" is
        // not touched.
        QCOMPARE(text, QStringLiteral("Delete \"Stage Box\" from the 3D View?"));
        QCOMPARE(scene->objectCount(), objectsLeft);
    }

    void deleteQuestionNamesWhatGoes_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        // An empty name is replaced by "selected object", so the question never shows empty
        // quotes. Any other text is put in unchanged, as the ready-made "3 objects" shows.
        QTest::newRow("nameless") << QString() << QStringLiteral("Delete \"selected object\" from the 3D View?");
        QTest::newRow("several") << QStringLiteral("3 objects") << QStringLiteral("Delete \"3 objects\" from the 3D View?");
    }
    void deleteQuestionNamesWhatGoes()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        // The second view takes over as the active one. The call below is for the first, so it has
        // to switch views itself before asking.
        addView(window);
        QString shown;
        QWidget *parent = nullptr;
        whenShown<QMessageBox>([&](QMessageBox *box) {
            shown = box->text();
            parent = box->parentWidget();
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(window.confirmDelete3DObjects(a, what));
        QCOMPARE(shown, text);
        // The question belongs to the view whose objects go, which is now the active one.
        QCOMPARE(window.activeThreeDViewTab, a);
        // QCOMPARE wants both sides to have the same type, hence the cast to QWidget.
        QCOMPARE(parent, static_cast<QWidget *>(a));
    }

    // Three selected objects are named by their number; with no calibration window open
    // the Yes is the only question, and all three go.
    void deletingSeveralObjectsAsksOnce()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = sceneOf(addView(window));
        for (const char *name : {"Left", "Middle", "Right"})
            addSelectedBox(scene, QString::fromLatin1(name));
        addSelectedBox(scene, QStringLiteral("Kept"));
        // Replaces the selection, which until now was "Kept" at index 3, by the objects 0 to 2.
        // "Kept" stays out of it and must survive the delete.
        scene->setSelectedObjectIndices({0, 1, 2}, 2);
        QTRY_VERIFY(scene->hasFocus());
        QStringList texts;
        // A std::function and not a plain lambda, because it passes itself on to catch a possible
        // further question after each answer. It holds references to the local list and to itself,
        // so both must outlive that waiting.
        const std::function<void(QMessageBox *)> answer = [&](QMessageBox *box) {
            texts << box->text();
            // A message box without a Yes button is accepted instead, so an unexpected question is
            // recorded and closed and does not block the test.
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
            whenShown<QMessageBox>(answer, 1000);
        };
        whenShown<QMessageBox>(answer);
        QTest::keyClick(scene, Qt::Key_Delete);
        // The wait of 1200 ms is longer than the 1000 given to the renewed whenShown(), so a
        // second question would have had time to appear in the list before it is compared.
        QTest::qWait(1200);
        QCOMPARE(texts, QStringList{QStringLiteral("Delete \"3 objects\" from the 3D View?")});
        QCOMPARE(scene->objectDisplayNames(), QList<QString>{QStringLiteral("Kept")});
    }

    // Delete in the saved-view list is the list's: the objects stay.
    void deleteInTheSavedViewListLeavesTheObjects()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = addView(window);
        D3D11SceneWidget *scene = sceneOf(view);
        addSelectedBox(scene);
        SavedCameraView saved;
        saved.name = QStringLiteral("Front");
        // The saved view is written into the tab's state directly, so the visible list has to be
        // refreshed by hand. Row 0 is passed so that Delete has an entry to act on.
        view->state()->savedCameraViews = {saved};
        window.updateSavedCameraViewList(0);
        LayerListWidget *list = view->state()->panel.savedCameraViewList;
        list->show();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        bool asked = false;
        whenShown<QMessageBox>(
            [&asked](QMessageBox *box) {
                asked = true;
                // Whatever question comes up is confirmed, so that a delete sent wrongly to the
                // scene would really remove the box and be caught by the object count.
                box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
            },
            3000);
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::qWait(100);
        // Both halves matter: the box is selected and would be a valid target for Delete, yet it
        // stays, while the saved view in the focused list is gone.
        QCOMPARE(scene->objectCount(), 1);
        QVERIFY(view->state()->savedCameraViews.isEmpty());
    }

    // A new view frames its objects once the event loop runs; a view made from a record
    // keeps the record's camera.
    void onlyNewViewsAreFramed_data()
    {
        QTest::addColumn<bool>("fromRecord");
        QTest::newRow("new view") << false;
        QTest::newRow("from a record") << true;
    }
    void onlyNewViewsAreFramed()
    {
        QFETCH(bool, fromRecord);
        MainWindow window;
        const Guide3DViewSettings settings = record(QStringLiteral("Stored"));
        ThreeDViewTab *view = addView(window, fromRecord ? &settings : nullptr);
        D3D11SceneWidget *scene = sceneOf(view);
        // The box is added before the event loop has run, so the delayed first framing already
        // finds it. Framing during the creation of the view would have found an empty scene.
        scene->addBox(QStringLiteral("Far"), 1000, 1000, 1000, -200006);
        D3D11SceneWidget::CameraState away = scene->cameraState();
        away.targetX = 40.0f;
        away.targetZ = 40.0f;
        away.focusDistance = 90.0f;
        scene->setCameraState(away);
        // Runs the framing if one is queued. The camera has been moved away beforehand, so a
        // framing must show up as a difference.
        QCoreApplication::processEvents();
        // One line covers both rows: a new view must have left the "away" camera, giving false,
        // and a view from a record must still have it, giving true.
        QCOMPARE(sameCamera(scene->cameraState(), away), fromRecord);
        // Once only: a later turn of the event loop leaves a moved camera alone.
        scene->setCameraState(away);
        QCoreApplication::processEvents();
        QVERIFY(sameCamera(scene->cameraState(), away));
    }

    // A waiting project record serves the first view made without one, once.
    void aPendingRecordIsUsedOnce()
    {
        MainWindow window;
        window.pendingThreeDViewSettings = record(QStringLiteral("  Lobby  "));
        // The flag and the record are set together, as the flag is what tells the window that a
        // record is waiting. It drops back to false once a view has used the record.
        window.hasPendingThreeDViewSettings = true;
        ThreeDViewTab *first = addView(window);
        // "  Lobby  " is trimmed once and then used for the tab, the title field and the scene
        // alike.
        QCOMPARE(window.mainTabs->tabText(window.mainTabs->indexOf(first)), QStringLiteral("Lobby"));
        QCOMPARE(first->state()->panel.titleEdit->text(), QStringLiteral("Lobby"));
        QCOMPARE(sceneOf(first)->title(), QStringLiteral("Lobby"));
        QVERIFY(!window.hasPendingThreeDViewSettings);
        ThreeDViewTab *second = addView(window);
        QCOMPARE(window.mainTabs->tabText(window.mainTabs->indexOf(second)), QStringLiteral("3D View 2"));
        // The numbered title belongs to the tab alone. The scene's title stays empty, so a default
        // name is not taken for one the user has chosen.
        QVERIFY(sceneOf(second)->title().isEmpty());

        // A record of blanks, or an invalid one, gives the numbered title.
        const Guide3DViewSettings blank = record(QStringLiteral("   "));
        ThreeDViewTab *third = addView(window, &blank);
        // Two views are open, hence number 3. A title of blanks is empty after trimming and counts
        // as none.
        QCOMPARE(window.mainTabs->tabText(window.mainTabs->indexOf(third)), QStringLiteral("3D View 3"));
        Guide3DViewSettings invalid = record(QStringLiteral("Hidden"));
        invalid.valid = false;
        ThreeDViewTab *fourth = addView(window, &invalid);
        QCOMPARE(window.mainTabs->tabText(window.mainTabs->indexOf(fourth)), QStringLiteral("3D View 4"));
    }

    // While a project loads, a new view neither becomes current nor frames, and starts
    // with its outputs held back.
    void duringALoadNothingSwitches()
    {
        MainWindow window;
        GuideTab *guide = addGuide(window);
        window.mainTabs->setCurrentWidget(guide);
        // Set after the guide was made current, so the view is the only thing created under the
        // loading rules and any change of the current tab would come from it.
        window.projectLoading = true;
        ThreeDViewTab *view = addView(window);
        QCOMPARE(window.mainTabs->currentWidget(), guide);
        QVERIFY(viewOutputSuspended(sceneOf(view)));
        D3D11SceneWidget *scene = sceneOf(view);
        scene->addBox(QStringLiteral("Far"), 1000, 1000, 1000, -200006);
        D3D11SceneWidget::CameraState away = scene->cameraState();
        away.targetX = 40.0f;
        away.targetZ = 40.0f;
        // The same set-up as in onlyNewViewsAreFramed(), but here the view is a new one without a
        // record. That its camera still stays put is due to the load alone.
        scene->setCameraState(away);
        QCoreApplication::processEvents();
        QVERIFY(sameCamera(scene->cameraState(), away));
        window.projectLoading = false;

        ThreeDViewTab *later = addView(window);
        QCOMPARE(window.mainTabs->currentWidget(), later);
        // A view made after the load starts with its outputs running. The flag is looked at when a
        // view is made, so the one created during the load is not covered by this check.
        QVERIFY(!viewOutputSuspended(sceneOf(later)));
    }

    // Add Tab > 3D View and the "+" tab's menu.
    void theMenusAddViews()
    {
        MainWindow window;
        QAction *entry = nullptr;
        // The entry is looked up by its text in the menu bar, so renaming "Add Tab" or "3D View"
        // shows up here as a missing entry. QVERIFY stops the test before the null pointer would
        // be used.
        for (QAction *menu : window.menuBar()->actions()) {
            if (menu->text() != QLatin1String("Add Tab"))
                continue;
            for (QAction *action : menu->menu()->actions()) {
                if (action->text() == QLatin1String("3D View"))
                    entry = action;
            }
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(window.threeDViewTabs.size(), 1);
        QCOMPARE(window.mainTabs->currentWidget(), lastView(window));

        QStringList entries;
        // Arranged before the menu opens, because showAddTabMenu() does not come back until a
        // choice is made. The texts are collected first, as the Return key closes the menu.
        whenShown<QMenu>([&entries](QMenu *menu) {
            QAction *wanted = nullptr;
            for (QAction *action : menu->actions()) {
                entries << action->text();
                if (action->text() == QLatin1String("3D View"))
                    wanted = action;
            }
            menu->setActiveAction(wanted);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        window.showAddTabMenu(QPoint(10, 10));
        QCOMPARE(entries, (QStringList{"Guide", "Canvas", "3D View"}));
        // The first view came from the menu bar, so this second one must come from the pop-up
        // menu, and both stand before "+".
        QCOMPARE(window.threeDViewTabs.size(), 2);
        QCOMPARE(tabTexts(window), (QStringList{"3D View", "3D View 2", "+"}));
    }

    // Edit > Undo and Redo reach the current view's scene.
    void editUndoAndRedoOnAView()
    {
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        addSelectedBox(sceneOf(a));
        ThreeDViewTab *b = addView(window);
        window.mainTabs->setCurrentWidget(a);
        // Adding the box has to leave an undo step of its own; otherwise the undo below would have
        // nothing to take back and the count of 0 would not be reached.
        QVERIFY(sceneOf(a)->undoCount() > 0);
        window.undoCurrentTab();
        QCOMPARE(sceneOf(a)->objectCount(), 0);
        QCOMPARE(window.activeThreeDViewTab, a);
        window.redoCurrentTab();
        QCOMPARE(sceneOf(a)->objectCount(), 1);
        window.mainTabs->setCurrentWidget(b);
        window.undoCurrentTab();
        // B is in front and its scene is empty. Undo must not fall through to A, whose box is
        // still there with a step to undo.
        QCOMPARE(sceneOf(a)->objectCount(), 1);
    }

    // Deleting views before, at and after the active one keeps the working set on a view
    // that exists.
    void deletingViewsKeepsTheActiveView()
    {
        MainWindow window;
        window.confirmTabDeletion = [](const QString &) { return true; };
        ThreeDViewTab *a = addView(window);
        ThreeDViewTab *b = addView(window);
        GuideTab *guide = addGuide(window);
        ThreeDViewTab *c = addView(window);
        window.mainTabs->setCurrentWidget(b);
        // The views are numbered among themselves, without the guide: A is 0, B is 1 and C is 2.
        // This index is not a position in the tab bar.
        QCOMPARE(window.activeThreeDViewIndex, 1);

        window.deleteTab(window.mainTabs->indexOf(a));
        QCOMPARE(window.threeDViewTabs, (QList<ThreeDViewTab *>{b, c}));
        QCOMPARE(window.activeThreeDViewTab, b);
        // Removing A moves B from 1 to 0 in the list, so the stored index has to be adjusted
        // although the active tab itself does not change.
        QCOMPARE(window.activeThreeDViewIndex, 0);

        // With a guide in front, B is still the active view. Deleting it leaves no active view at
        // all: C is not chosen in its place until its tab is shown.
        window.mainTabs->setCurrentWidget(guide);
        window.deleteTab(window.mainTabs->indexOf(b));
        QCOMPARE(window.threeDViewTabs, QList<ThreeDViewTab *>{c});
        QCOMPARE(window.activeThreeDViewIndex, -1);
        QVERIFY(!window.activeThreeDViewTab);
        // The scene goes with its page, so a pointer left in the working set would refer to a
        // deleted widget.
        QVERIFY(!window.active3DView.sceneWidget);

        window.mainTabs->setCurrentWidget(c);
        QCOMPARE(window.activeThreeDViewTab, c);
        // Resetting while C is active checks that the list, the active tab and the index are all
        // cleared together.
        window.resetProject();
        QVERIFY(window.threeDViewTabs.isEmpty());
        QVERIFY(!window.activeThreeDViewTab);
        QCOMPARE(window.activeThreeDViewIndex, -1);
    }

    // New Project takes the views and any waiting project record away.
    void newProjectClearsTheViews()
    {
        MainWindow window;
        // Unsaved work is discarded; the plain question is answered Yes.
        window.askProjectQuestion = [](const MainWindow::ProjectQuestion &question) {
            // Discard is chosen where the question offers it, and Yes otherwise, so both kinds of
            // question let the project be closed without a dialog.
            return question.buttons.testFlag(QMessageBox::Discard) ? QMessageBox::Discard : QMessageBox::Yes;
        };
        addView(window);
        // The box gives the project some work to lose, and the view holding it is the active one
        // when the project is cleared.
        addSelectedBox(sceneOf(addView(window)));
        window.pendingThreeDViewSettings = record(QStringLiteral("Lobby"));
        // Both forms of waiting records are filled, the single one with its flag and the list.
        // Either one left over would give its title to the first view of the next project.
        window.hasPendingThreeDViewSettings = true;
        window.pendingThreeDViewSettingsList = {window.pendingThreeDViewSettings};
        window.newProject();
        QCOMPARE(tabTexts(window), QStringList{"+"});
        QVERIFY(window.threeDViewTabs.isEmpty());
        QCOMPARE(window.activeThreeDViewIndex, -1);
        QVERIFY(!window.active3DView.sceneWidget);
        QVERIFY(!window.hasPendingThreeDViewSettings);
        QVERIFY(window.pendingThreeDViewSettingsList.isEmpty());
        QVERIFY(window.collect3DViewSettings().isEmpty());
        ThreeDViewTab *fresh = addView(window);
        // Numbering starts again without a number, and the plain title also shows that the "Lobby"
        // record is really gone.
        QCOMPARE(window.mainTabs->tabText(window.mainTabs->indexOf(fresh)), QStringLiteral("3D View"));
    }

    // The rate meter writes into the current view's scene and zeroes every view's.
    void theRateMeterDrawsIntoTheScene()
    {
        MainWindow window;
        ThreeDViewTab *a = addView(window);
        ThreeDViewTab *b = addView(window);
        window.renderFpsClock.start();
        // The count is preset and the clock runs for at least 520 ms, so the rate comes to at most
        // about 56 frames a second from these 29. The length of the wait varies, so the test asks
        // merely for a value above 0.
        window.renderFrameCount = 29;
        QTest::qWait(520);
        // B was added last and is the current tab, so frames reported for A must not change what A
        // shows.
        window.updateRenderFps(a); // not current: nothing
        QCOMPARE(sceneOf(a)->displayedFps(), 0);
        window.updateRenderFps(b);
        QVERIFY(sceneOf(b)->displayedFps() > 0);
        // The reset has to clear the number drawn in the scene as well, or the last rate would
        // stay on screen.
        window.resetRenderFps();
        QCOMPARE(sceneOf(b)->displayedFps(), 0);
    }
};

QTEST_MAIN(TestThreeDViewTabs)
#include "tst_threedviewtabs.moc"
