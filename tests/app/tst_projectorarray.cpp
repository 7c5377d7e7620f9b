// The Create Projector Array dialog on the real window under Xvfb: opened from the panel's
// button with the values stored on its tab, grids and rings placed where they belong,
// rebuilt on every settled edit, kept on OK, removed on Cancel, Escape or when its view
// goes, never touching another view, and its values kept with the view's document.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/app/threedview_fixture.h"
#include "view3d/Guide3DViewJson.h"
#include "view3d/ProjectorArrayDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>
#include <numbers>

namespace {

using Scene = D3D11SceneWidget;
// Rotations in the scene are radians, so the expected angles below are written as parts of this
// value.
constexpr double kPi = std::numbers::pi;

using threedview_test::showAndActivate;
using threedview_test::sceneOf;

// Takes the new view from the end of the window's list, so it relies on new views being appended
// there. The page is made current before it is returned, because the tests go on to click controls
// on its panel.
ThreeDViewTab *addView(MainWindow &window)
{
    window.show3DView(nullptr);
    ThreeDViewTab *page = window.threeDViewTabs.constLast();
    window.mainTabs->setCurrentWidget(page);
    return page;
}

// Clicks the panel's real button and then looks for the dialog among the application's top-level
// windows, matching it by scene and not by which window is active. If the view already has an open
// dialog, that one is returned. A null result means the click opened nothing for this view.
ProjectorArrayDialog *openArray(ThreeDViewTab *tab)
{
    QTest::mouseClick(tab->state()->panel.addProjectorArrayButton, Qt::LeftButton);
    // A dialog closed a moment ago can still be listed until its deferred deletion has run, which
    // is why hidden ones are passed over.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<ProjectorArrayDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->scene() == sceneOf(tab))
            return dialog;
    }
    return nullptr;
}

// The same string serves as the child's object name here and as the property name on the tab, so
// renaming one means renaming the other. The result is null when there is no such child or when it
// has another type.
template <typename T>
T *field(QDialog *dialog, const char *property)
{
    return dialog->findChild<T *>(QString::fromLatin1(property));
}

// What the scene holds: name, position and rotation of every object, and the output size.
struct Placed {
    // Positions are in the dialog's metres with y pointing up: a projector height of 3.000 gives y
    // = 3. Rotations are radians about the same three axes.
    QString name;
    double x, y, z, rx, ry, rz;
    int width, height;
};

// Reads through the window's own capture of the view, the same data that goes into the view's
// document. The list keeps the scene's object order, so a position in it can be compared with the
// dialog's firstIndex().
QList<Placed> placed(const MainWindow &window, Scene *scene)
{
    QList<Placed> list;
    for (const Guide3DObjectSettings &o : window.capture3DViewSettings(scene).objects)
        list.append({o.name, o.translate_x, o.translate_y, o.translate_z, o.rotate_x, o.rotate_y, o.rotate_z,
                     o.projector_resolution_width, o.projector_resolution_height});
    return list;
}

// Angles compared as directions: a full turn apart is the same.
bool sameAngle(double a, double b)
{
    // The remainder lands between -pi and pi, so whole turns drop out: 2.5 pi against 0.5 pi
    // leaves 0, and so does 2 pi against 0. The tolerance absorbs rounding in the stored angles.
    return std::fabs(std::remainder(a - b, 2.0 * kPi)) < 1e-4;
}

// Types a value into a spin box and finishes the edit, as a user does.
void typeInto(QAbstractSpinBox *spin, const QString &text)
{
    // Selecting the old text first makes the typed text replace it; otherwise "4" could end up
    // joined to the "1" already there. Return then commits the value, which these boxes hold back
    // while typing.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

using Layout = QList<QList<double>>; // x, y, z, rx, ry, rz, width, height

} // namespace

// Lets the alias be a column type for QTest::addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Layout)

class TestProjectorArray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The organization and application names must be set before QSettings is constructed, since
    // its default constructor picks the store by them. The application name belongs to this test,
    // so clear() empties this test's store and not the application's.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_projectorarray"));
        QSettings().clear();
    }

    // A view without stored values opens on the defaults and builds one projector.
    void defaults()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *tab = addView(window);
        ProjectorArrayDialog *dialog = openArray(tab);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Create Projector Array"));
        // The scene has to stay usable while the dialog is open; otherObjectsEditedWhileOpen()
        // depends on it.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->minimumWidth(), 420);
        // Later tests hold a QPointer to the dialog and wait for it to become null, which happens
        // because closing deletes it.
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        // QDialog passes Enter to its default button. With a default or auto-default button here,
        // finishing an edit with Enter would also press OK or Cancel.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            QVERIFY(!button->isDefault() && !button->autoDefault());

        // Texts are compared instead of values so that the number of decimals is checked too, such
        // as "1.000" for a spacing and "0.0" for a lens shift. The two ring fields start disabled
        // because Circle Array starts unchecked.
        const struct {
            const char *property;
            QString text;
            bool enabled;
        } shown[] = {
            {"projectorArrayResolutionWidth", "1920", true},  {"projectorArrayResolutionHeight", "1200", true},
            {"projectorArrayColumns", "1", true},             {"projectorArrayRows", "1", true},
            {"projectorArrayThrowRatio", "1.000", true},      {"projectorArrayLensShiftX", "0.0", true},
            {"projectorArrayLensShiftY", "50.0", true},       {"projectorArrayHorizontalSpacing", "1.000", true},
            {"projectorArrayVerticalSpacing", "1.000", true}, {"projectorArrayHeight", "3.000", true},
            {"projectorArrayCircleRadius", "3.000", false},   {"projectorArrayCircleRotation", "0.0", false},
        };
        for (const auto &entry : shown) {
            auto *spin = field<QAbstractSpinBox>(dialog, entry.property);
            QVERIFY2(spin, entry.property);
            QCOMPARE(spin->text(), entry.text);
            QCOMPARE(spin->isEnabled(), entry.enabled);
            // With keyboard tracking on, typing "12" would report 1 and then 12 and build an array
            // for both.
            QVERIFY(!spin->keyboardTracking());
        }
        QVERIFY(!field<QCheckBox>(dialog, "projectorArrayCircle")->isChecked());
        QVERIFY(field<QDoubleSpinBox>(dialog, "projectorArrayCircleRotation")->toolTip().startsWith("Rotate the entire"));
        // The caption is reached through the form's pairing with the field, so a label placed
        // beside the wrong field fails here.
        auto *form = dialog->findChild<QFormLayout *>();
        QCOMPARE(qobject_cast<QLabel *>(form->labelForField(field<QWidget>(dialog, "projectorArrayHeight")))->text(),
                 QStringLiteral("Projector Height (m)"));

        // One column and one row leave no offset from the centre, so the single projector stands
        // at x = 0, z = 0 and at the default height of 3.
        const QList<Placed> objects = placed(window, sceneOf(tab));
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects[0].name, QStringLiteral("Projector Array 1"));
        QCOMPARE(objects[0].x, 0.0);
        QCOMPARE(objects[0].y, 3.0);
        QCOMPARE(objects[0].z, 0.0);
        // No field has been edited yet, so this shows that opening the dialog already writes its
        // values to the tab.
        QCOMPARE(tab->property("projectorArrayLensShiftY").toDouble(), 50.0);
        dialog->accept();
    }

    // Where each projector of a grid or ring goes, from the values stored on the tab.
    void layouts_data()
    {
        // The keys are the names of properties on the tab. A row names just the values that differ
        // from the defaults checked in defaults(), so a changed default moves the expected
        // positions here as well.
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<Layout>("expected");
        const double p = kPi;
        // Columns are centred on x = 0: three at a spacing of 2 give -2, 0 and 2. Rows are centred
        // on the height: two at a spacing of 1 around 3 give 3.5 and 2.5. Numbering runs left to
        // right and starts with the top row.
        QTest::newRow("wall grid 3 x 2")
            << QVariantMap{{"projectorArrayColumns", 3}, {"projectorArrayRows", 2},
                           {"projectorArrayHorizontalSpacing", 2.0}, {"projectorArrayVerticalSpacing", 1.0}}
            << Layout{{-2, 3.5, 0, 0, 0, 0, 1920, 1200}, {0, 3.5, 0, 0, 0, 0, 1920, 1200},
                      {2, 3.5, 0, 0, 0, 0, 1920, 1200},  {-2, 2.5, 0, 0, 0, 0, 1920, 1200},
                      {0, 2.5, 0, 0, 0, 0, 1920, 1200},  {2, 2.5, 0, 0, 0, 0, 1920, 1200}};
        // Four columns become four steps of a quarter turn on the default radius of 3. At angle a
        // the place is x = 3 sin a, z = 3 cos a, and the turn about y is a + pi. The second
        // projector has a = pi / 2, which gives x = 3, z = 0 and a turn of 1.5 pi.
        QTest::newRow("ring of four")
            << QVariantMap{{"projectorArrayCircle", true}, {"projectorArrayColumns", 4}, {"projectorArrayHeight", 5.0}}
            << Layout{{0, 5, 3, 0, p, 0, 1920, 1200},
                      {3, 5, 0, 0, p / 2 + p, 0, 1920, 1200},
                      {0, 5, -3, 0, 2 * p, 0, 1920, 1200},
                      {-3, 5, 0, 0, 1.5 * p + p, 0, 1920, 1200}};
        // The ring's rotation is added to the angle: the first projector is at 90 degrees, so x =
        // 1 + 3 = 4, and the second at 270 degrees, so x = 1 - 3 = -2. The reference Y moves the
        // ring along z and leaves the height at 3. On a wall ring, vertical projection swaps width
        // and height and adds no roll.
        QTest::newRow("ring turned 90 degrees, vertical, off centre")
            << QVariantMap{{"projectorArrayCircle", true}, {"projectorArrayColumns", 2},
                           {"projectorArrayCircleRotation", 90.0}, {"projectorArrayVerticalProjection", true},
                           {"projectorArrayReferenceX", 1.0}, {"projectorArrayReferenceY", -1.0}}
            << Layout{{4, 3, -1, 0, p / 2 + p, 0, 1200, 1920}, {-2, 3, -1, 0, 1.5 * p + p, 0, 1200, 1920}};
        // On the floor the rows spread along z instead of in height: two at a spacing of 4 give z
        // = -2 and 2, with y staying at 6. The pitch of -pi / 2 points the projectors down, and
        // vertical projection turns them about y while the resolution stays 1920 x 1200.
        QTest::newRow("floor grid 2 x 2, vertical")
            << QVariantMap{{"projectorArrayFloorProjection", true}, {"projectorArrayVerticalProjection", true},
                           {"projectorArrayColumns", 2}, {"projectorArrayRows", 2},
                           {"projectorArrayVerticalSpacing", 4.0}, {"projectorArrayHeight", 6.0}}
            << Layout{{-0.5, 6, -2, -p / 2, p / 2, 0, 1920, 1200}, {0.5, 6, -2, -p / 2, p / 2, 0, 1920, 1200},
                      {-0.5, 6, 2, -p / 2, p / 2, 0, 1920, 1200},  {0.5, 6, 2, -p / 2, p / 2, 0, 1920, 1200}};
        // Places and turns about y follow the same rule as on a wall ring, here with radius 2, and
        // the downward pitch is added. The second projector is at a = pi, so z = -2 and its turn
        // is 2 pi.
        QTest::newRow("floor ring of two")
            << QVariantMap{{"projectorArrayFloorProjection", true}, {"projectorArrayCircle", true},
                           {"projectorArrayColumns", 2}, {"projectorArrayCircleRadius", 2.0}}
            << Layout{{0, 3, 2, -p / 2, p, 0, 1920, 1200}, {0, 3, -2, -p / 2, 2 * p, 0, 1920, 1200}};
        // In a wall grid, vertical projection is a roll of pi / 2 about z. Width and height are
        // not swapped, unlike on the ring.
        QTest::newRow("vertical wall grid")
            << QVariantMap{{"projectorArrayVerticalProjection", true}, {"projectorArrayResolutionWidth", 3840},
                           {"projectorArrayResolutionHeight", 2160}}
            << Layout{{0, 3, 0, 0, 0, p / 2, 3840, 2160}};
    }
    void layouts()
    {
        QFETCH(QVariantMap, values);
        QFETCH(Layout, expected);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *tab = addView(window);
        // An object that was there first pushes the array to index 1, so an array that wrongly
        // counted from 0 would be noticed.
        sceneOf(tab)->addBox(QStringLiteral("Stage"), 1000, 1000, 1000, Scene::BoxSourceCode);
        // The dialog picks up the tab's values when it opens, so they have to be set before the
        // button is clicked.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            tab->setProperty(it.key().toLatin1().constData(), it.value());
        ProjectorArrayDialog *dialog = openArray(tab);
        QVERIFY(dialog);
        const QList<Placed> objects = placed(window, sceneOf(tab));
        // Checked before the loop, which indexes the list by the expected count.
        QCOMPARE(objects.size(), expected.size() + 1);
        QCOMPARE(objects[0].name, QStringLiteral("Stage"));
        for (int n = 0; n < expected.size(); ++n) {
            const Placed &o = objects[n + 1];
            const QList<double> &e = expected[n];
            QCOMPARE(o.name, QStringLiteral("Projector Array %1").arg(n + 1));
            // An absolute tolerance is needed because sines and cosines leave tiny remainders
            // where the layout says 0.
            QVERIFY2(std::fabs(o.x - e[0]) < 1e-5 && std::fabs(o.y - e[1]) < 1e-5 && std::fabs(o.z - e[2]) < 1e-5,
                     qPrintable(QStringLiteral("%1: (%2, %3, %4)").arg(o.name).arg(o.x).arg(o.y).arg(o.z)));
            QVERIFY2(sameAngle(o.rx, e[3]) && sameAngle(o.ry, e[4]) && sameAngle(o.rz, e[5]),
                     qPrintable(QStringLiteral("%1: (%2, %3, %4)").arg(o.name).arg(o.rx).arg(o.ry).arg(o.rz)));
            QCOMPARE(o.width, int(e[6]));
            QCOMPARE(o.height, int(e[7]));
        }
        QCOMPARE(dialog->firstIndex(), 1);
        QCOMPARE(dialog->count(), int(expected.size()));
        dialog->accept();
    }

    // Settled edits rebuild the array; Enter neither accepts nor closes; Circle Array swaps
    // the enabled fields; Cancel, Escape and the close button take the array away but the
    // tab keeps the values; OK keeps the projectors.
    void editingAndFinishing()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *tab = addView(window);
        Scene *scene = sceneOf(tab);
        scene->addBox(QStringLiteral("Stage"), 1000, 1000, 1000, Scene::BoxSourceCode);

        ProjectorArrayDialog *dialog = openArray(tab);
        QVERIFY(dialog);
        // Keys go where a user's would: to the dialog as the active window.
        dialog->activateWindow();
        // A child widget receives the keyboard focus only once its window is active, so the edits
        // wait for that.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *columns = field<QSpinBox>(dialog, "projectorArrayColumns");
        typeInto(columns, QStringLiteral("4"));
        // Four projectors and the stage.
        QCOMPARE(scene->objectCount(), 5);
        QCOMPARE(placed(window, scene).last().name, QStringLiteral("Projector Array 4"));
        // Typing alone does not rebuild; Enter finishes the edit but leaves the dialog open.
        columns->setFocus();
        columns->selectAll();
        QTest::keyClicks(columns, QStringLiteral("2"));
        // The typed 2 is still pending, so the four projectors of the previous edit stand until
        // Return.
        QCOMPARE(scene->objectCount(), 5);
        QTest::keyClick(columns, Qt::Key_Return);
        QCOMPARE(scene->objectCount(), 3);
        // This key goes to the dialog itself and not to a field, the path on which QDialog would
        // press a default button.
        QTest::keyClick(dialog, Qt::Key_Enter);
        QVERIFY(dialog->isVisible());

        auto *circle = field<QCheckBox>(dialog, "projectorArrayCircle");
        circle->click();
        QVERIFY(field<QWidget>(dialog, "projectorArrayCircleRadius")->isEnabled());
        QVERIFY(!field<QWidget>(dialog, "projectorArrayHorizontalSpacing")->isEnabled());
        // Index 0 is the stage, so index 1 is the array's first projector; at angle 0 it stands at
        // z = the radius of 3.
        QCOMPARE(placed(window, scene).at(1).z, 3.0); // the ring's first projector
        circle->click();
        QVERIFY(!field<QWidget>(dialog, "projectorArrayCircleRotation")->isEnabled());
        QVERIFY(field<QWidget>(dialog, "projectorArrayVerticalSpacing")->isEnabled());
        // Back in a grid, two columns at a spacing of 1 stand at -0.5 and 0.5.
        QCOMPARE(placed(window, scene).at(1).x, -0.5);

        const QPointer<ProjectorArrayDialog> guard(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Deletion is deferred to the event loop, so the test keeps it running until the guard is
        // null. The plain pointer must not be used after this.
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 1);
        // The 2 committed last is kept, although the projectors it made are gone.
        QCOMPARE(tab->property("projectorArrayColumns").toInt(), 2);
        QVERIFY(!tab->property("projectorArrayCircle").toBool());

        // The next opening starts from the kept values; the close button rejects as well.
        dialog = openArray(tab);
        QCOMPARE(field<QSpinBox>(dialog, "projectorArrayColumns")->value(), 2);
        QCOMPARE(scene->objectCount(), 3);
        dialog->close();
        // Checked without waiting: the array is taken away during close() and not later, when the
        // dialog is deleted.
        QCOMPARE(scene->objectCount(), 1);

        dialog = openArray(tab);
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(scene->objectCount(), 3);
        QCOMPARE(placed(window, scene).at(2).name, QStringLiteral("Projector Array 2"));
    }

    // Objects deleted and added while the dialog is open renumber the array; a rebuild and
    // Cancel still take away its projectors and nothing else.
    void otherObjectsEditedWhileOpen()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *tab = addView(window);
        Scene *scene = sceneOf(tab);
        scene->addBox(QStringLiteral("Stage"), 1000, 1000, 1000, Scene::BoxSourceCode);
        scene->addBox(QStringLiteral("Wall"), 1000, 1000, 1000, Scene::BoxSourceCode);
        tab->setProperty("projectorArrayColumns", 2);
        ProjectorArrayDialog *dialog = openArray(tab);
        QVERIFY(dialog);
        QCOMPARE(scene->objectCount(), 4);
        // The user confirms each deletion.
        scene->setDeleteConfirmationCallback([](const QString &) { return true; });

        // The scene held Stage, Wall and the array at 2 and 3. Deleting Stage moves the array to 1
        // and 2, and Added lands at 3. A rebuild that trusted the old range 2 to 3 would remove
        // Projector Array 2 and Added and leave Projector Array 1 behind.
        scene->setSelection({0}, 0);
        QVERIFY(scene->deleteSelectedObjects());
        scene->addBox(QStringLiteral("Added"), 1000, 1000, 1000, Scene::BoxSourceCode);
        const auto names = [&] {
            QStringList list;
            for (const Placed &o : placed(window, scene))
                list << o.name;
            return list;
        };
        // setValue() reports the change at once, without typing. The two old projectors go and
        // three new ones are appended behind Added, so the array now starts at index 2.
        field<QSpinBox>(dialog, "projectorArrayColumns")->setValue(3);
        QCOMPARE(names(), (QStringList{QStringLiteral("Wall"), QStringLiteral("Added"),
                                       QStringLiteral("Projector Array 1"), QStringLiteral("Projector Array 2"),
                                       QStringLiteral("Projector Array 3")}));
        QCOMPARE(dialog->firstIndex(), 2);
        QCOMPARE(dialog->count(), 3);

        // One of the array deleted by hand; the rest goes with Cancel.
        scene->setSelection({3}, 3);
        // Index 3 is the middle projector. Array 1 and Array 3 are left at indices 2 and 3, so
        // Cancel has to find two projectors where three were built.
        QVERIFY(scene->deleteSelectedObjects());
        const QPointer<ProjectorArrayDialog> guard(dialog);
        dialog->reject();
        QTRY_VERIFY(!guard);
        QCOMPARE(names(), (QStringList{QStringLiteral("Wall"), QStringLiteral("Added")}));
    }

    // The dialog works on its own view whichever view is active, is raised instead of
    // opened twice, and closes when its view is deleted.
    void boundToItsView()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *first = addView(window);
        ThreeDViewTab *second = addView(window);
        // One object in the other view gives a count and a name that would change if the dialog
        // worked on the wrong scene.
        sceneOf(second)->addBox(QStringLiteral("Other"), 1000, 1000, 1000, Scene::BoxSourceCode);
        // Adding the second view made it current; the first has to be in front again for the click
        // on its panel.
        window.mainTabs->setCurrentWidget(first);
        ProjectorArrayDialog *dialog = openArray(first);
        QVERIFY(dialog);
        // The same pointer and a single projector show that the second click built neither another
        // dialog nor another array.
        QCOMPARE(openArray(first), dialog);
        QCOMPARE(sceneOf(first)->objectCount(), 1);

        window.mainTabs->setCurrentWidget(second);
        // Both the current tab and the active 3D View are now the second one, so code that went by
        // either would place its projectors there.
        window.activate3DViewTab(second);
        field<QSpinBox>(dialog, "projectorArrayRows")->setValue(3);
        QCOMPARE(sceneOf(first)->objectCount(), 3);
        QCOMPARE(sceneOf(second)->objectCount(), 1);
        QCOMPARE(placed(window, sceneOf(second)).at(0).name, QStringLiteral("Other"));
        // An invalid property means it was never set: the edit was stored on the first tab alone.
        QVERIFY(!second->property("projectorArrayRows").isValid());
        dialog->reject();
        QCOMPARE(sceneOf(first)->objectCount(), 0);
        QCOMPARE(sceneOf(second)->objectCount(), 1);

        dialog = openArray(first);
        const QPointer<ProjectorArrayDialog> guard(dialog);
        // Answers the question about deleting the tab, so the test does not stop at a message box.
        window.confirmTabDeletion = [](const QString &) { return true; };
        window.deleteTab(window.mainTabs->indexOf(first));
        QTRY_VERIFY(!guard);
        // The first view and its scene are gone by now, so the second is the one left to check.
        QCOMPARE(sceneOf(second)->objectCount(), 1);
    }

    // The values travel with the view's document into a rebuilt view.
    void valuesKeptWithTheDocument()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *tab = addView(window);
        ProjectorArrayDialog *dialog = openArray(tab);
        field<QSpinBox>(dialog, "projectorArrayColumns")->setValue(3);
        field<QCheckBox>(dialog, "projectorArrayFloorProjection")->setChecked(true);
        // Circle Array is off, so this field is disabled, yet its value has to be kept as well.
        // 7.25 and -12.5 are exact in binary and fit the fields' decimals, so they can be compared
        // for equality below.
        field<QDoubleSpinBox>(dialog, "projectorArrayCircleRadius")->setValue(7.25);
        field<QDoubleSpinBox>(dialog, "projectorArrayLensShiftX")->setValue(-12.5);
        // Cancel removes the projectors first, so the captured document carries the values and no
        // array.
        dialog->reject();

        const QJsonObject json = guide3DViewSettingsToJson(window.capture3DViewSettings(sceneOf(tab)));
        ThreeDViewTab *reopened = addView(window);
        // The call names no view, so the new one has to be added and made current before it.
        window.apply3DViewSettings(guide3DViewSettingsFromJson(json));
        dialog = openArray(reopened);
        QVERIFY(dialog);
        QCOMPARE(field<QSpinBox>(dialog, "projectorArrayColumns")->value(), 3);
        QVERIFY(field<QCheckBox>(dialog, "projectorArrayFloorProjection")->isChecked());
        QCOMPARE(field<QDoubleSpinBox>(dialog, "projectorArrayCircleRadius")->value(), 7.25);
        QCOMPARE(field<QDoubleSpinBox>(dialog, "projectorArrayLensShiftX")->value(), -12.5);
        // The document held no projectors; these three were built by the dialog from the restored
        // column count.
        QCOMPARE(sceneOf(reopened)->objectCount(), 3);
        dialog->reject();
    }
};

// Written out instead of using QTEST_MAIN, which would construct the QApplication itself and leave
// no place for a call ahead of it.
int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestProjectorArray test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_projectorarray.moc"
