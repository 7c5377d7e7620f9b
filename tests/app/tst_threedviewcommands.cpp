// The controls of a 3D View tab's option panel on the real window under Xvfb: each reaches
// its scene operation or page property on its own tab while another view is active, the
// object list renames, hides and reorders (one reorder per drop), the H-FOV field drives
// the focal length, the colour buttons ask Qt's own dialog, and the view caption's menu
// switches view modes and looks through projectors.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneShapeSettings.h"
#include "scene/core/SceneUndo.h"
#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"
#include "tests/platform/movie_fixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>

namespace {

using Scene = D3D11SceneWidget;

// The scene keeps these to itself; the tests reach them through member pointers.
struct ScenePeek : D3D11SceneWidget {
    using D3D11SceneWidget::undoStack;
    using D3D11SceneWidget::viewCaptionClickedCallback;
};

// Taking the address through ScenePeek passes the access check, as the using-declaration makes the
// name public there. The resulting pointer still has the type "member of D3D11SceneWidget", so it
// applies to a plain Scene without a cast. Tests compare two counts taken around an action, not
// absolute numbers.
size_t undoSteps(const Scene *scene)
{
    return (scene->*(&ScenePeek::undoStack)).size();
}

// Calls the stored callback directly instead of sending a mouse press to the caption, so the menu
// tests need neither a shown window nor the caption's place in the view. Callers read what their
// menu handler collected right after this returns, so the handler must be registered with
// whenShown before the call.
void clickViewCaption(Scene *scene, const QPoint &at)
{
    (scene->*(&ScenePeek::viewCaptionClickedCallback))(at);
}

using threedview_test::addView;
using threedview_test::sceneOf;

// The tab's own widgets, fixed when the tab was built.
const ThreeDViewPanelWidgets &panelOf(ThreeDViewTab *page)
{
    // Gives a reference into the page's state, not a copy, so it must not be kept longer than the
    // page lives.
    return page->state()->panel;
}

// The widgets of a tab are split over two structs. A row that names a member has to use the one
// that holds it, which is why the helpers below take different pointer types.
const ThreeDViewSelectedObjectWidgets &selectedOf(ThreeDViewTab *page)
{
    return page->state()->selected;
}

// The box ends up in the wanted state through its own signal, whatever it showed before.
void toggleTo(QCheckBox *box, bool checked)
{
    // A failing QVERIFY returns from this helper only. The caller carries on, so
    // controlsReachTheirOperations asks currentTestFailed() after it has run a row's operation.
    QVERIFY(box);
    {
        // setChecked() emits nothing when the state stays the same. The box is therefore first put
        // into the opposite state with its signals blocked. For a wanted true it silently becomes
        // false, and the later change to true is a real one. The blocker has to end with this
        // inner scope, or that second change would be silent as well.
        const QSignalBlocker blocker(box);
        box->setChecked(!checked);
    }
    box->setChecked(checked);
}

// What the tested view holds when a control is used. None is for controls that act on the view or
// the page and need no selection.
enum class Content { None, Box, Projector, Camera, Comment, Distance, CirclePlane };

// Puts at most one object into the view and selects it, since most controls of the panel work on
// the selection. None returns before the selecting step and leaves the scene as it was.
void fill(Scene *scene, Content content)
{
    switch (content) {
    case Content::None:
        return;
    case Content::Box:
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, Scene::BoxSourceCode);
        break;
    case Content::Projector:
        scene->addProjector(QStringLiteral("Left"), 520, 260, Scene::ProjectorSourceCode);
        break;
    case Content::Camera:
        scene->addCamera(QStringLiteral("Cam"), 520, 260, Scene::CameraSourceCode);
        break;
    case Content::Comment:
        scene->addAnnotationComment(QStringLiteral("Comment"), QStringLiteral("Note"), Scene::CommentSourceCode);
        break;
    case Content::Distance:
        scene->addDistanceMeasure(QStringLiteral("Distance"), 2000, Scene::DistanceMeasureSourceCode);
        break;
    case Content::CirclePlane:
        scene->addCirclePlane(QStringLiteral("Circle"), 2000, Scene::CirclePlaneSourceCode, 0.0f, 48, 32, 0, 0, 360.0f);
        break;
    }
    // The object just added is the last one, so in a fresh view the count is 1 and index 0 gets
    // selected.
    scene->selectObject(scene->objectCount() - 1);
}

// One data row of controlsReachTheirOperations: what to put into the scene, how to use the
// control, and how to tell that it worked. It is an aggregate, so a row may leave out the last
// member and keep its default.
struct ControlCase {
    Content content = Content::None;
    // Runs while another view is the active one, so it must reach its widgets through the page it
    // is given and not through the window's active view.
    std::function<void(ThreeDViewTab *)> operate;
    // Polled until it returns true or the wait times out, so it should only read state and must
    // cope with being called several times.
    std::function<bool(ThreeDViewTab *)> reached;
    // The PPT / PDF rows only write their page's properties.
    bool activates = true;
};

// A row that sets one check box of the panel and reads the scene back.
ControlCase checkCase(Content content, QCheckBox *ThreeDViewPanelWidgets::*box, bool checked,
                      std::function<bool(const Scene *)> reached)
{
    // The page does not exist yet when the data rows are built. The row therefore keeps a pointer
    // to member, and the real widget is looked up from the page when the row runs. Everything is
    // captured by value because the parameters are gone by then.
    return {content, [box, checked](ThreeDViewTab *page) { toggleTo(panelOf(page).*box, checked); },
            [reached](ThreeDViewTab *page) { return reached(sceneOf(page)); }};
}

// A row that sets one numeric field of the Selected Object group.
ControlCase fieldCase(Content content, QDoubleSpinBox *ThreeDViewSelectedObjectWidgets::*field, double value,
                      std::function<bool(const Scene *)> reached)
{
    // The parentheses are needed because -> binds tighter than .*. A spin box emits valueChanged
    // only on a real change, so a row has to pick a value that the field does not show already.
    return {content, [field, value](ThreeDViewTab *page) { (selectedOf(page).*field)->setValue(value); },
            [reached](ThreeDViewTab *page) { return reached(sceneOf(page)); }};
}

// Builds a row for a check box that writes a dynamic property of the page. A property that was
// never set reads as an invalid QVariant, which is not equal to QVariant(false), so a row that
// unchecks the box still needs the property to hold a real bool. The name is kept as a bare
// pointer and must be a string literal. The last value says that the other tab stays active.
ControlCase propertyCase(QCheckBox *ThreeDViewPanelWidgets::*box, bool checked, const char *property)
{
    return {Content::None, [box, checked](ThreeDViewTab *page) { toggleTo(panelOf(page).*box, checked); },
            [checked, property](ThreeDViewTab *page) { return page->property(property) == QVariant(checked); },
            false};
}

// click() does nothing on a disabled button, so the chosen content has to be one for which the
// panel enables it.
ControlCase clickCase(Content content, QPushButton *ThreeDViewSelectedObjectWidgets::*button,
                      std::function<bool(const Scene *)> reached)
{
    return {content, [button](ThreeDViewTab *page) { (selectedOf(page).*button)->click(); },
            [reached](ThreeDViewTab *page) { return reached(sceneOf(page)); }};
}

// item() returns null for a row that does not exist, and the callers use the result unchecked. The
// object must be in the list already, which is why they let the event loop run or fill the view
// first. The item belongs to the list widget.
QListWidgetItem *objectRow(ThreeDViewTab *page, int row)
{
    return panelOf(page).objectList->item(row);
}

} // namespace

// Makes the row type known to Qt's meta type system, through which test data columns are stored
// and fetched. The macro has to stand at global scope, so it comes after the unnamed namespace is
// closed and before the first use in a column.
Q_DECLARE_METATYPE(ControlCase)

class TestThreeDViewCommands : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls a static initMain() before it constructs the QApplication. Preparation that
    // has to come before the application object belongs here, as initTestCase() runs too late for
    // it.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the writable QStandardPaths locations to test directories. This and the two names
        // below must be set before the first MainWindow exists, because default QSettings objects
        // and the application data path are derived from them.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewcommands"));
    }

    // Each control works on the tab it belongs to, although another view is the active one
    // when it fires; all but the PPT / PDF rows make their tab the active one.
    void controlsReachTheirOperations_data()
    {
        using P = ThreeDViewPanelWidgets;
        using S = ThreeDViewSelectedObjectWidgets;
        // The column name has to match the variable that QFETCH declares in the test function.
        QTest::addColumn<ControlCase>("control");

        QTest::newRow("Show Grid") << checkCase(Content::None, &P::showGridCheck, false,
                                                [](const Scene *s) { return !s->isGridVisible(); });
        QTest::newRow("Snap to Objects") << checkCase(Content::None, &P::snapToObjectsCheck, true,
                                                      [](const Scene *s) { return s->isSnapToObjects(); });
        // The index is a position in the combo box, whose order differs from the caption menu's:
        // index 3 must give Top here, while the menu lists Top second.
        QTest::newRow("View Mode")
            << ControlCase{Content::None, [](ThreeDViewTab *page) { panelOf(page).cameraViewModeCombo->setCurrentIndex(3); },
                           [](ThreeDViewTab *page) { return sceneOf(page)->cameraViewMode() == Scene::Top; }};
        QTest::newRow("Visible (H)") << checkCase(Content::Box, &P::objectVisibleCheck, false,
                                                  [](const Scene *s) { return !s->areSelectedObjectsVisible(); });
        QTest::newRow("Show Dimensions (D)")
            << checkCase(Content::Box, &P::showDimensionsCheck, true,
                         [](const Scene *s) { return s->areSelectedDimensionsVisible(); });
        // Looks at all three flags, so that a control which switches the whole set off does not
        // pass. Only the width may go; height and depth must still be on, as they are for a new
        // box.
        QTest::newRow("dimension W") << checkCase(Content::Box, &P::dimensionWidthCheck, false, [](const Scene *s) {
            const Scene::DimensionFlags flags = s->selectionDimensionFlags();
            return !flags.width && flags.height && flags.depth;
        });
        QTest::newRow("Show Shading") << checkCase(Content::Box, &P::showShadingCheck, false,
                                                   [](const Scene *s) { return !s->isSelectionShadingVisible(); });
        QTest::newRow("Flip Normal") << checkCase(Content::Box, &P::flipNormalCheck, true,
                                                  [](const Scene *s) { return s->areSelectedNormalsFlipped(); });
        // Written out instead of using checkCase because the result lies in two places: the scene
        // shows the wireframe, and the thickness field and its label become usable.
        QTest::newRow("Show Wireframe")
            << ControlCase{Content::Box, [](ThreeDViewTab *page) { toggleTo(panelOf(page).showWireframeCheck, true); },
                           [](ThreeDViewTab *page) {
                               return sceneOf(page)->currentObjectShowsWireframe()
                                      && selectedOf(page).wireframeThicknessSpin->isEnabled()
                                      && selectedOf(page).wireframeThicknessLabel->isEnabled();
                           }};
        // The mode alone would not be enough: the button also has to leave the transform handles
        // switched on.
        QTest::newRow("Rotate (E)") << clickCase(Content::Box, &S::rotateButton, [](const Scene *s) {
            return s->isTransformEnabled() && s->transformMode() == Scene::Rotate;
        });
        QTest::newRow("Scale (R)") << clickCase(Content::Box, &S::scaleButton,
                                                [](const Scene *s) { return s->transformMode() == Scene::Scale; });
        QTest::newRow("Transform Space")
            << ControlCase{Content::Box, [](ThreeDViewTab *page) { selectedOf(page).transformSpaceCombo->setCurrentIndex(1); },
                           [](ThreeDViewTab *page) { return sceneOf(page)->transformSpace() == 1; }};
        QTest::newRow("Reset") << ControlCase{Content::Box,
                                              [](ThreeDViewTab *page) {
                                                  Scene *scene = sceneOf(page);
                                                  // Takes the whole transform, changes one member and
                                                  // writes it back, so rotation and scale keep their
                                                  // values.
                                                  Scene::TransformState moved = scene->transformState();
                                                  moved.positionX = 4.0f;
                                                  scene->setTransformState(moved);
                                                  // Proves that the object has really moved. It starts
                                                  // at 0, so without this a move that did not happen
                                                  // would make the check after the reset pass by
                                                  // itself.
                                                  QCOMPARE(scene->transformState().positionX, 4.0f);
                                                  selectedOf(page).resetTransformButton->click();
                                              },
                                              [](ThreeDViewTab *page) {
                                                  return sceneOf(page)->transformState().positionX == 0.0f
                                                         && selectedOf(page).positionXSpin->value() == 0.0;
                                              }};
        QTest::newRow("comment text") << ControlCase{Content::Comment,
                                                     [](ThreeDViewTab *page) {
                                                         QLineEdit *edit = selectedOf(page).commentTextEdit;
                                                         edit->setText(QStringLiteral("Stage left"));
                                                         // setText() does not emit editingFinished, which
                                                         // normally comes with Enter or the loss of focus.
                                                         // The signal is sent by hand to stand for the end of
                                                         // typing.
                                                         Q_EMIT edit->editingFinished();
                                                     },
                                                     [](ThreeDViewTab *page) {
                                                         return sceneOf(page)->currentAnnotationText()
                                                                == QLatin1String("Stage left");
                                                     }};
        QTest::newRow("Show Name") << checkCase(Content::Projector, &P::projectorNameCheck, false,
                                                [](const Scene *s) { return !s->isCurrentProjectorNameVisible(); });
        QTest::newRow("Show Info Text")
            << checkCase(Content::Projector, &P::projectorInfoTextCheck, false,
                         [](const Scene *s) { return !s->isCurrentProjectorInfoTextVisible(); });
        QTest::newRow("Show Projection (G)") << checkCase(Content::Projector, &P::showProjectionCheck, false,
                                                          [](const Scene *s) { return !s->isProjectionVisible(); });
        QTest::newRow("Show Projection Frustum (I)")
            << checkCase(Content::Projector, &P::showProjectionFrustumCheck, true,
                         [](const Scene *s) { return s->isProjectionFrustumVisible(); });
        QTest::newRow("Flip H") << checkCase(Content::Projector, &P::flipHorizontalCheck, true,
                                             [](const Scene *s) { return s->isProjectorFlipH(); });
        QTest::newRow("Flip V") << checkCase(Content::Projector, &P::flipVerticalCheck, true,
                                             [](const Scene *s) { return s->isProjectorFlipV(); });
        QTest::newRow("Rotate 180") << checkCase(Content::Projector, &P::rotate180Check, true,
                                                 [](const Scene *s) { return s->isProjectorRotate180(); });
        // The lambda returns a pointer that turns into bool: non-null means the view looks through
        // a projector.
        QTest::newRow("Projector View (V)") << clickCase(Content::Projector, &S::projectorViewButton,
                                                         [](const Scene *s) { return s->viewedProjectorObject(); });
        // 3.5 has an exact binary form, so the double of the field and the float of the scene can
        // be compared with ==. The same holds for 1.25 in the locator row.
        QTest::newRow("Position X") << fieldCase(Content::Box, &S::positionXSpin, 3.5, [](const Scene *s) {
            return s->transformState().positionX == 3.5f;
        });
        // The size fields show a thousandth of the scene's unit: 2.0 in the field is a width of
        // 2000 in the box settings. Positions are not scaled, as the row above shows with 3.5 on
        // both sides.
        QTest::newRow("box width") << fieldCase(Content::Box, &S::boxWidthSpin, 2.0, [](const Scene *s) {
            return s->currentBoxSettings().width == 2000.0f;
        });
        QTest::newRow("Locator 1 X") << fieldCase(Content::Distance, &S::locator1XSpin, 1.25, [](const Scene *s) {
            return s->distanceMeasureInfo().start[0] == 1.25f;
        });
        // This check box is a member of the selected-object struct, while checkCase takes pointers
        // into the panel struct, so the row is written out.
        QTest::newRow("box Top option")
            << ControlCase{Content::Box, [](ThreeDViewTab *page) { toggleTo(selectedOf(page).boxTopCheck, false); },
                           [](ThreeDViewTab *page) { return !sceneOf(page)->currentBoxSettings().top; }};
        QTest::newRow("circle plane Mode")
            << ControlCase{Content::CirclePlane,
                           [](ThreeDViewTab *page) { selectedOf(page).circlePlaneModeCombo->setCurrentIndex(1); },
                           [](ThreeDViewTab *page) { return sceneOf(page)->currentCirclePlaneSettings().mode == 1; }};
        QTest::newRow("Object Name") << ControlCase{Content::Box,
                                                    [](ThreeDViewTab *page) {
                                                        // The blanks around the name must be gone when it
                                                        // reaches the scene: " Stage " arrives as "Stage".
                                                        // As with the comment text, setText() needs the
                                                        // hand-sent editingFinished.
                                                        QLineEdit *name = panelOf(page).objectNameEdit;
                                                        name->setText(QStringLiteral(" Stage "));
                                                        Q_EMIT name->editingFinished();
                                                    },
                                                    [](ThreeDViewTab *page) {
                                                        return sceneOf(page)->currentObjectName()
                                                               == QLatin1String("Stage");
                                                    }};
        QTest::newRow("ANSI Lumens")
            << ControlCase{Content::Projector, [](ThreeDViewTab *page) { panelOf(page).ansiLumensSpin->setValue(8000); },
                           [](ThreeDViewTab *page) {
                               return sceneOf(page)->currentProjectorPixelFootprintSettings().ansiLumens == 8000.0f;
                           }};
        // For a horizontal angle the throw ratio is distance over width, 1 / (2 * tan(angle / 2)).
        // At 90 degrees tan(45) is 1, which gives 0.5. The tolerance is there because the value
        // passes through trigonometry and a float.
        QTest::newRow("H-FOV of a camera") << fieldCase(Content::Camera, &S::horizontalFovSpin, 90.0, [](const Scene *s) {
            return qAbs(s->transformState().throwRatio - 0.5f) < 1e-4f;
        });
        // No editingFinished is sent here, so the title has to apply from the text change itself.
        // The surrounding blanks are dropped before it reaches the scene and the tab.
        QTest::newRow("title") << ControlCase{
            Content::None, [](ThreeDViewTab *page) { panelOf(page).titleEdit->setText(QStringLiteral("  Stage  ")); },
            [](ThreeDViewTab *page) {
                // A page in a QTabWidget is a child of the stacked widget inside it, so the tab
                // widget is two parents up. The cast gives null if the page sits elsewhere, which
                // the condition below turns into a failed check.
                auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget());
                return sceneOf(page)->title() == QLatin1String("Stage") && tabs
                       && tabs->tabText(tabs->indexOf(page)) == QLatin1String("Stage");
            }};
        QTest::newRow("Show Title") << propertyCase(&P::documentTitleVisibleCheck, false, "documentTitleVisible");
        QTest::newRow("Skip PPT / PDF Export")
            << propertyCase(&P::documentExportSkippedCheck, true, "documentExportSkipped");
        // In a new tab this field is disabled, because "Custom Title" is unchecked. setText()
        // works on a disabled field all the same, and the trimmed text must be stored even then.
        QTest::newRow("PPT / PDF title") << ControlCase{
            Content::None,
            [](ThreeDViewTab *page) { panelOf(page).documentCustomTitleEdit->setText(QStringLiteral(" Cover ")); },
            [](ThreeDViewTab *page) { return page->property("documentCustomTitle") == QStringLiteral("Cover"); },
            false};
        QTest::newRow("object list check box")
            << ControlCase{Content::Box, [](ThreeDViewTab *page) { objectRow(page, 0)->setCheckState(Qt::Unchecked); },
                           [](ThreeDViewTab *page) { return !sceneOf(page)->areSelectedObjectsVisible(); }};
        // Changing the item's text stands for an edit in the list. The trimmed name has to reach
        // the scene and also come back into the panel's name field, so the two places that show it
        // agree.
        QTest::newRow("object list rename")
            << ControlCase{Content::Box, [](ThreeDViewTab *page) { objectRow(page, 0)->setText(QStringLiteral(" Wall ")); },
                           [](ThreeDViewTab *page) {
                               return sceneOf(page)->objectDisplayNames() == QList<QString>{QStringLiteral("Wall")}
                                      && panelOf(page).objectNameEdit->text() == QLatin1String("Wall");
                           }};
    }
    void controlsReachTheirOperations()
    {
        // The order matters: the object goes into the first tab, then the second tab is made
        // active, and only then is the control of the first one used. A control that acted on the
        // active view would change the second tab and fail the checks at the end.
        QFETCH(ControlCase, control);
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        ThreeDViewTab *other = addView(window);
        fill(sceneOf(page), control.content);
        // Lets work queued by filling the view finish, so the panel and the object list are up to
        // date and nothing left over from it mixes with the switch to the other tab.
        QCoreApplication::processEvents();
        window.activate3DViewTab(other);
        control.operate(page);
        // A failed check inside the operation has only left that lambda. Stopping here keeps the
        // first failure as the result instead of waiting for a state that cannot be expected any
        // more.
        if (QTest::currentTestFailed())
            return;
        // Polls, because a control may reach the scene directly or on a later turn of the event
        // loop.
        QTRY_VERIFY(control.reached(page));
        QCOMPARE(window.activeThreeDViewTab, control.activates ? page : other);
        // The view that was active when the control fired must be untouched: no object added and
        // no title set.
        QVERIFY(sceneOf(other)->objectCount() == 0 && sceneOf(other)->title().isEmpty());
    }

    // "Custom Title" enables the title field and the colour button exactly while checked and
    // stores its state; the colour is Qt's own dialog, and cancelling it changes nothing.
    void customTitleRows()
    {
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        const ThreeDViewPanelWidgets &p = panelOf(page);
        // A new tab starts with "Custom Title" unchecked, so the field and the button are both
        // disabled. The button has to be enabled by the check box before the clicks below can do
        // anything.
        QVERIFY(!p.documentCustomTitleEdit->isEnabled() && !p.documentTitleBackgroundButton->isEnabled());
        p.documentCustomTitleCheck->setChecked(true);
        QVERIFY(p.documentCustomTitleEdit->isEnabled() && p.documentTitleBackgroundButton->isEnabled());
        QCOMPARE(page->property("documentCustomTitleEnabled"), QVariant(true));

        const QVariant before = page->property("documentTitleBackgroundColor");
        const QString styleBefore = p.documentTitleBackgroundButton->styleSheet();
        // The handler has to be registered before the click, because click() returns only after
        // the dialog has been closed. The same order is kept wherever a dialog or menu is
        // expected.
        whenShown<QColorDialog>([](QColorDialog *dialog) { dialog->reject(); });
        p.documentTitleBackgroundButton->click();
        QCOMPARE(page->property("documentTitleBackgroundColor"), before);
        QCOMPARE(p.documentTitleBackgroundButton->styleSheet(), styleBefore);

        QString title;
        whenShown<QColorDialog>([&title](QColorDialog *dialog) {
            title = dialog->windowTitle();
            // Qt's own dialog is an ordinary widget that the handler can fill in and accept. A
            // native one would be out of its reach.
            QVERIFY(dialog->testOption(QColorDialog::DontUseNativeDialog));
            dialog->setCurrentColor(QColor(0x12, 0xab, 0xef));
            dialog->accept();
        });
        p.documentTitleBackgroundButton->click();
        QCOMPARE(title, QStringLiteral("PPT / PDF Title Background"));
        QCOMPARE(page->property("documentTitleBackgroundColor").value<QColor>(), QColor(0x12, 0xab, 0xef));
        // The three components written as two hex digits each: 0x12, 0xab and 0xef give #12abef.
        // The style is compared as a whole string, so any change to its wording has to be made
        // here too.
        QCOMPARE(p.documentTitleBackgroundButton->styleSheet(),
                 QStringLiteral("QPushButton { background-color: #12abef; color: white; font-weight: 600; }"));

        p.documentCustomTitleCheck->setChecked(false);
        QVERIFY(!p.documentCustomTitleEdit->isEnabled() && !p.documentTitleBackgroundButton->isEnabled());
        // Unchecking stores a real false rather than removing the property, which would leave an
        // invalid QVariant and fail this comparison.
        QCOMPARE(page->property("documentCustomTitleEnabled"), QVariant(false));
    }

    // The colour buttons of the selection: the dialog starts at the object's colour and a
    // choice reaches the scene; a cancelled dialog and a selection without that colour
    // change nothing.
    void colourButtons_data()
    {
        QTest::addColumn<bool>("projector");
        QTest::addColumn<QString>("title");
        QTest::newRow("Mesh Color") << false << QStringLiteral("Mesh Color");
        QTest::newRow("Default Color") << true << QStringLiteral("Default Projection Color");
    }
    void colourButtons()
    {
        QFETCH(bool, projector);
        QFETCH(QString, title);
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        Scene *scene = sceneOf(page);
        fill(scene, projector ? Content::Projector : Content::Box);
        // The two buttons live in different structs, the projector's in the panel and the mesh
        // colour's with the selected object.
        QPushButton *button = projector ? panelOf(page).projectorDefaultColorButton : selectedOf(page).meshColorButton;
        // Reads the colour from the scene on each call, so the same lambda serves for the state
        // before, after cancelling and after accepting.
        const auto colour = [scene, projector] {
            return projector ? scene->currentProjectorDefaultColor() : scene->selectionMeshColor();
        };
        const QColor before = colour();

        whenShown<QColorDialog>([](QColorDialog *dialog) { dialog->reject(); });
        button->click();
        QCOMPARE(colour(), before);

        QString shownTitle;
        QColor shownStart;
        whenShown<QColorDialog>([&](QColorDialog *dialog) {
            shownTitle = dialog->windowTitle();
            shownStart = dialog->currentColor();
            dialog->setCurrentColor(QColor(200, 40, 10));
            dialog->accept();
        });
        button->click();
        QCOMPARE(shownTitle, title);
        // An invalid colour means that the object has none of its own. The dialog then starts at a
        // fixed default: (0, 255, 0) for a projector, (126, 130, 134) for a mesh.
        QCOMPARE(shownStart, before.isValid() ? before : (projector ? QColor(0, 255, 0) : QColor(126, 130, 134)));
        QCOMPARE(colour(), QColor(200, 40, 10));

        // Nothing selected: no dialog at all.
        scene->selectObject(-1);
        bool asked = false;
        whenShown<QColorDialog>([&asked](QColorDialog *dialog) {
            asked = true;
            dialog->reject();
        }, 300);
        button->click();
        // Waits longer than the 300 given to whenShown, so a dialog that opened late would still
        // be noticed before the flag is read.
        QTest::qWait(400);
        QVERIFY(!asked);
    }

    // Checking "Pixel Size" while "Brightness" is checked leaves only "Pixel Size" checked,
    // shows only its legend and applies once; the reverse the same.
    void pixelSizeAndBrightnessExcludeEachOther()
    {
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        Scene *scene = sceneOf(page);
        fill(scene, Content::Projector);
        QCoreApplication::processEvents();
        const ThreeDViewPanelWidgets &p = panelOf(page);
        const ThreeDViewSelectedObjectWidgets &s = selectedOf(page);
        // Three pairs, each with pixel size first and brightness second: the check boxes, the
        // legend rows, the scene's flags. Exactly one of each pair is on in the expected lists.
        // The window is not shown here, so isVisible() would be false for every row;
        // isVisibleTo(page) tells whether a row would appear if the page were shown.
        const auto state = [&] {
            const Scene::ProjectorPixelFootprintSettings f = scene->currentProjectorPixelFootprintSettings();
            return QList<bool>{p.pixelSizeCheck->isChecked(), p.brightnessCheck->isChecked(),
                               s.heatmapLegendRow->isVisibleTo(page), s.brightnessLegendRow->isVisibleTo(page),
                               f.heatmapVisible, f.brightnessMapVisible};
        };
        p.brightnessCheck->setChecked(true);
        QCOMPARE(state(), (QList<bool>{false, true, false, true, false, true}));
        const size_t steps = undoSteps(scene);
        p.pixelSizeCheck->setChecked(true);
        QCOMPARE(state(), (QList<bool>{true, false, true, false, true, false}));
        // Two check boxes change, but only one undo step may be added. Unchecking the other box
        // must not record a change of its own.
        QCOMPARE(undoSteps(scene), steps + 1);
        p.brightnessCheck->setChecked(true);
        QCOMPARE(state(), (QList<bool>{false, true, false, true, false, true}));
    }

    // A value typed into a field and left with Tab applies at once, and once more on the next
    // turn of the event loop: a value that arrived while the panel was being filled still
    // reaches the object then.
    void typedValueAndTabApplyTwice_data()
    {
        QTest::addColumn<bool>("whileFilling");
        QTest::newRow("normal") << false;
        QTest::newRow("while the panel is filled") << true;
    }
    void typedValueAndTabApplyTwice()
    {
        QFETCH(bool, whileFilling);
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        Scene *scene = sceneOf(page);
        fill(scene, Content::Box);
        // Focus changes reach widgets only in an active window, so this test needs the window
        // exposed and activated before it touches the field.
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QDoubleSpinBox *field = selectedOf(page).positionXSpin;
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(field->hasFocus());
        // Selects the old number so that the typed text replaces it instead of being inserted into
        // it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("2.5"));
        // Typing alone changes nothing in the scene. The value is applied when the field loses the
        // focus.
        QCOMPARE(scene->transformState().positionX, 0.0f);
        // While this flag is set, the panel takes field changes for its own filling and does not
        // pass them on. It is set by hand to have the focus leave the field at just such a moment.
        window.active3DView.updatingSelectedObjectPanel = whileFilling;
        // What Tab does to the field: the focus leaves it.
        scene->setFocus(Qt::TabFocusReason);
        QVERIFY(!field->hasFocus());
        // Cleared before the event loop runs again, so that the second, queued application is let
        // through.
        window.active3DView.updatingSelectedObjectPanel = false;
        // Read without running the event loop, so only the immediate application can show here:
        // 2.5 in the normal case, still 0 if the panel was being filled.
        QCOMPARE(scene->transformState().positionX, whileFilling ? 0.0f : 2.5f);
        QCoreApplication::processEvents();
        // One turn later the queued application has run, and both cases end at 2.5.
        QCOMPARE(scene->transformState().positionX, 2.5f);
        QCOMPARE(field->value(), 2.5);
    }

    // The movie buttons switch every movie of the view and give the scene the focus.
    void movieButtonsSwitchTheMovies()
    {
        // Declared before the window and therefore destroyed after it, so the movie file still
        // exists while the scene may have it open.
        QTemporaryDir folder;
        const QString path = movie_test::makeMovie(QDir(folder.path()), QStringLiteral("clip.mp4"), QSize(64, 48), 250);
        QVERIFY(!path.isEmpty());
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        Scene *scene = sceneOf(page);
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        fill(scene, Content::Box);
        QVERIFY(scene->setLayerTextureMovie(0, path, false));
        // Loading goes on in the background. The buttons are tried only once the movie plays (mode
        // 0) and its duration is known, with up to 30 seconds allowed for that.
        QTRY_VERIFY_WITH_TIMEOUT(scene->moviePlaybackMode(0) == 0 && scene->movieDurationSeconds(0) > 9.0, 30000);
        addView(window);
        window.mainTabs->setCurrentWidget(page);

        const ThreeDViewPanelWidgets &p = panelOf(page);
        // The order makes every click a visible change. Starting from playing, the modes go 0, 1,
        // 0, 2, 0, where 0 is playing, 1 paused and 2 stopped, so a button without effect cannot
        // pass by finding the expected mode already set.
        const std::pair<QPushButton *, int> steps[] = {{p.pauseAllMoviesButton, 1},
                                                       {p.playAllMoviesButton, 0},
                                                       {p.stopAllMoviesButton, 2},
                                                       {p.resetAndPlayAllMoviesButton, 0}};
        for (const auto &[button, mode] : steps) {
            // Takes the focus away from the scene first. Otherwise the check at the end of the
            // round could be met by focus left over from the round before.
            p.titleEdit->setFocus(Qt::OtherFocusReason);
            QVERIFY(button->isEnabled());
            button->click();
            QCOMPARE(scene->moviePlaybackMode(0), mode);
            QCOMPARE(window.activeThreeDViewTab, page);
            QTRY_VERIFY(scene->hasFocus());
        }
    }

    // A name the scene refuses puts the old one back into the list.
    void refusedRenameRestoresTheList()
    {
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        fill(sceneOf(page), Content::Box);
        QListWidgetItem *row = objectRow(page, 0);
        // Only blanks: nothing is left of the name once it is trimmed, and the scene does not take
        // an empty one.
        row->setText(QStringLiteral("   "));
        // Fetches the row again instead of using the old pointer, since restoring the list may
        // replace its items.
        QCOMPARE(objectRow(page, 0)->text(), QStringLiteral("Box"));
        QCOMPARE(sceneOf(page)->objectDisplayNames(), QList<QString>{QStringLiteral("Box")});
    }

    // Dropping three rows moves them one at a time; the scene takes the final order once,
    // on the next turn of the event loop, the press record of the drag is cleared and the
    // Shift anchor follows the current object.
    void threeRowDropReordersOnce()
    {
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        Scene *scene = sceneOf(page);
        for (const char *name : {"A", "B", "C", "D"})
            scene->addBox(QString::fromLatin1(name), 1000, 1000, 1000, Scene::BoxSourceCode);
        QCoreApplication::processEvents();
        scene->selectObject(2);
        QCoreApplication::processEvents();
        // What the press that started the drag left behind.
        window.pressKeepRow = 1;
        // Together with the lines around it this imitates a drag of rows 1 to 3 that began with a
        // press on row 1. The values are deliberately not the resting ones, so that the checks at
        // the end can see them being cleared.
        window.pressSelectionSnapshot = {1, 2, 3};
        window.objectListDragSelecting = true;
        window.selectionAnchorRow = 0;
        QAbstractItemModel *model = panelOf(page).objectList->model();
        const size_t steps = undoSteps(scene);
        // A, B, C, D with B, C, D dropped above A, one row at a time.
        QVERIFY(model->moveRow(QModelIndex(), 1, QModelIndex(), 0));
        // Each move counts from the order the previous one left. The first gives B, A, C, D, so C
        // is now taken from row 2 to row 1, giving B, C, A, D. The last takes D from row 3 to row
        // 2 and gives B, C, D, A.
        QVERIFY(model->moveRow(QModelIndex(), 2, QModelIndex(), 1));
        QVERIFY(model->moveRow(QModelIndex(), 3, QModelIndex(), 2));
        // The moves have only set the flag for a pending reorder. The scene must still have its
        // old order until the event loop runs, which the wait below lets happen.
        QVERIFY(window.objectListReorderScheduled);
        QCOMPARE(scene->objectDisplayNames(), (QList<QString>{"A", "B", "C", "D"}));
        QTRY_VERIFY(!window.objectListReorderScheduled);
        QCOMPARE(scene->objectDisplayNames(), (QList<QString>{"B", "C", "D", "A"}));
        // Three row moves, one undo step: a single undo has to take back the whole drop.
        QCOMPARE(undoSteps(scene), steps + 1);
        // -1, an empty snapshot and false are the values for "no press in progress". A record left
        // behind would be taken into account at the next press on the list.
        QCOMPARE(window.pressKeepRow, -1);
        QVERIFY(window.pressSelectionSnapshot.empty());
        QVERIFY(!window.objectListDragSelecting);
        // C, selected before, is current at its new row.
        QCOMPARE(scene->currentObjectIndex(), 1);
        // The anchor was set to row 0 above. It has to move to row 1 with C, so that the next
        // Shift click extends the selection from the current object.
        QCOMPARE(window.selectionAnchorRow, 1);
    }

    // The focal length field follows the H-FOV field on a 36 mm film, within 8..300 mm, and
    // the H-FOV field follows the focal length.
    void horizontalFovSetsTheFocalLength_data()
    {
        QTest::addColumn<double>("fov");
        QTest::addColumn<double>("focal");
        // The focal length is 36 / (2 * tan(angle / 2)), that is 18 / tan(angle / 2). At 90
        // degrees this is 18 / 1 = 18. At 150 degrees it is 18 / 3.732 = 4.8, which is raised to
        // the lower limit of 8. At 10 degrees it is 18 / 0.0875 = 205.7.
        QTest::newRow("90 degrees") << 90.0 << 18.0;
        QTest::newRow("150 degrees, clamped") << 150.0 << 8.0;
        QTest::newRow("10 degrees") << 10.0 << 205.7;
    }
    void horizontalFovSetsTheFocalLength()
    {
        QFETCH(double, fov);
        QFETCH(double, focal);
        // Checks the bare function first, rounded to one decimal to match the field: 205.74
        // becomes 2057 tenths and then 205.7.
        QCOMPARE(qRound(focalLengthForHorizontalFov(fov) * 10) / 10.0, focal);
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        const ThreeDViewSelectedObjectWidgets &s = selectedOf(page);
        s.horizontalFovSpin->setValue(fov);
        QCOMPARE(s.focalLengthSpin->value(), focal);
        s.focalLengthSpin->setValue(35);
        // The way back: 2 * atan(18 / 35) is 54.43 degrees, shown as 54.4. The angle must follow
        // the typed focal length without pushing a new value back into that field.
        QCOMPARE(s.horizontalFovSpin->value(), 54.4);
    }

    // The caption's menu: the four view modes with the current one checked, and one entry per
    // visible projector; hidden projectors and cameras are not offered.
    void viewCaptionMenu()
    {
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        Scene *scene = sceneOf(page);
        // Starts from Side so that the tick in the menu has to follow the actual mode, and
        // choosing Top later is a real change.
        scene->setCameraViewMode(Scene::Side);
        scene->addProjector(QStringLiteral("Left"), 520, 260, Scene::ProjectorSourceCode);
        scene->addProjector(QStringLiteral("Hidden"), 520, 260, Scene::ProjectorSourceCode);
        // Index 1 is "Hidden". The order is Left 0, Hidden 1, Cam 2, Right 3, and the lookup of
        // the viewed projector below relies on it.
        scene->setObjectVisible(1, false);
        scene->addCamera(QStringLiteral("Cam"), 520, 260, Scene::CameraSourceCode);
        scene->addProjector(QStringLiteral("Right"), 520, 260, Scene::ProjectorSourceCode);
        QCoreApplication::processEvents();
        // Makes another view the active one, so the menu has to work on the scene whose caption
        // was clicked.
        addView(window);

        QStringList modes;
        QStringList checked;
        QStringList projectors;
        whenShown<QMenu>([&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                // An action with a submenu is not a view mode. Only the projector submenu is read
                // here; the other one is passed over.
                if (action->menu()) {
                    if (action->text() == QLatin1String("Projector Views")) {
                        for (QAction *entry : action->menu()->actions())
                            projectors << entry->text();
                    }
                    continue;
                }
                // Every remaining top-level action counts as a mode, so any extra entry, even a
                // separator with its empty text, would show up in the comparison below.
                modes << action->text();
                if (action->isChecked())
                    checked << action->text();
            }
            // A second pass, so that all texts and ticks are collected before triggering Top can
            // change them.
            for (QAction *action : menu->actions()) {
                if (action->text() == QLatin1String("Top"))
                    action->trigger();
            }
            // The menu has to be closed explicitly, as trigger() does not do it. The call that
            // opened it returns after this.
            menu->close();
        });
        clickViewCaption(scene, QPoint(200, 200));
        QCOMPARE(modes, (QStringList{"Perspective", "Top", "Front", "Side"}));
        QCOMPARE(checked, QStringList{QStringLiteral("Side")});
        QCOMPARE(projectors, (QStringList{"Left View", "Right View"}));
        QCOMPARE(scene->cameraViewMode(), Scene::Top);
        // Compares the data of the current item, not its index, because the combo's positions are
        // not the mode values.
        QCOMPARE(panelOf(page).cameraViewModeCombo->currentData().toInt(), int(Scene::Top));

        whenShown<QMenu>([](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                // The last entry belongs to "Right", the projector added last, so the view must
                // afterwards look through object 3.
                if (action->menu() && action->text() == QLatin1String("Projector Views"))
                    action->menu()->actions().constLast()->trigger();
            }
            menu->close();
        });
        clickViewCaption(scene, QPoint(200, 200));
        QVERIFY(scene->viewedProjectorObject());
        QCOMPARE(scene->viewedProjectorObject(), scene->objectAt(3));

        // Looking through a projector, its entry is the one ticked, no view mode.
        checked.clear();
        whenShown<QMenu>([&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                // Treats both kinds of action alike: a submenu contributes its entries, a plain
                // action itself. A tick anywhere in the menu is thus collected, and the comparison
                // below allows only one.
                const QList<QAction *> entries = action->menu() ? action->menu()->actions() : QList<QAction *>{action};
                for (QAction *entry : entries) {
                    if (entry->isChecked())
                        checked << entry->text();
                }
            }
            menu->close();
        });
        clickViewCaption(scene, QPoint(200, 200));
        QCOMPARE(checked, QStringList{QStringLiteral("Right View")});
    }

    // Without saved views or visible projectors each submenu holds one disabled entry.
    void viewCaptionMenuWithoutProjectors()
    {
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        QStringList entries;
        bool enabled = true;
        whenShown<QMenu>([&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                // Plain actions, the view modes, give null here and are skipped, so only the
                // submenus are recorded.
                if (QMenu *sub = action->menu()) {
                    entries << action->text();
                    for (QAction *entry : sub->actions()) {
                        entries << entry->text();
                        enabled = enabled && entry->isEnabled();
                    }
                }
            }
            menu->close();
        });
        clickViewCaption(sceneOf(page), QPoint(100, 100));
        // The flat list holds each submenu's title followed by its entries. One comparison
        // therefore covers the titles, their order and the fact that each holds a single
        // placeholder.
        QCOMPARE(entries,
                 (QStringList{"Saved Camera Views", "(No saved views)", "Projector Views", "(No projectors)"}));
        QVERIFY(!enabled);
    }
};

// Supplies main(), which calls initMain() before it creates the QApplication and then runs the
// slots. The moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestThreeDViewCommands)
#include "tst_threedviewcommands.moc"
