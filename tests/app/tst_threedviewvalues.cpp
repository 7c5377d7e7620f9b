// Panel values reaching the scene of a real 3D View tab under Xvfb: group edits of a
// selection and the optics each object keeps, cameras set up by their lens, image planes
// keeping their size, clamped output sizes, the arc-length lock with its flash, object
// names, distance locators, the footprint options, the title colour and the view-mode menu.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneShapeSettings.h"
#include "tests/dialog_answers.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

using Selected = ThreeDViewSelectedObjectWidgets;
using Field = QDoubleSpinBox *Selected::*;

// The tests that type, click or depend on focus call this first, because key events and hasFocus()
// need an active window. False means the window was not exposed or not activated in time, which
// callers check with QVERIFY.
bool showAndActivate(QWidget *window)
{
    window->resize(1600, 1000);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// As a typed and committed value arrives, without the field's own handlers: the test
// runs the apply itself, once.
void enter(QDoubleSpinBox *box, double value)
{
    // setValue() still applies the field's range and decimals; just the signals are held back,
    // until the blocker goes out of scope.
    const QSignalBlocker blocker(box);
    box->setValue(value);
}

// Red overlays that flashAdjustedField put on the field's editor and that still live.
int flashesOn(QDoubleSpinBox *box)
{
    // Overlays are recognised by the red in their style sheet and searched among the editor's
    // direct children. One that has been deleted is no longer a child and drops out of the count.
    int count = 0;
    for (QWidget *child : box->findChild<QLineEdit *>()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->styleSheet().contains(QLatin1String("255, 48, 48")))
            ++count;
    }
    return count;
}

// Reads a pose without touching the selection where projectorTransformState() accepts the object.
// Otherwise it has to select the object to read it, so a caller must select again before its next
// edit and should not count on the old selection.
D3D11SceneWidget::TransformState poseOf(D3D11SceneWidget *scene, int index)
{
    D3D11SceneWidget::TransformState state;
    if (!scene->projectorTransformState(index, &state)) {
        scene->setSelection({index}, index);
        state = scene->transformState();
    }
    return state;
}

} // namespace

// Each test function and data row gets its own MainWindow with a 3D View tab, made in init() and
// destroyed in cleanup(). The usual course is to add objects, select(), enter() values in the
// fields, call one apply method and read the scene back.
class TestThreeDViewValues : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    enum Commit { CommitByClick, CommitByReturn, CommitByTab };

    // This and fields() look through the window on each call, so no pointer is carried from one
    // row's window to the next.
    D3D11SceneWidget *scene() const { return window->active3DView.sceneWidget; }
    Selected &fields() const { return window->active3DView.selected; }

    // Objects added, the selection made, and the panel filled from the scene as the user
    // sees it before typing.
    void select(const std::vector<int> &indices, int current)
    {
        // The scene is selected first because the refresh fills the fields from the current
        // selection. The refresh overwrites what stands in them, so values have to be entered
        // after this call, not before.
        scene()->setSelection(indices, current);
        window->updateSelectedObjectPanel();
    }

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewvalues"));
    }

    void init()
    {
        window = std::make_unique<MainWindow>();
        // Set before the view opens, so the tests start from an empty scene and the first object
        // added has index 0.
        window->setProperty("skipStartupSample", true);
        window->show3DView(nullptr);
        QVERIFY(scene());
    }

    void cleanup() { window.reset(); }

    // The panel sends every field, yet only what the user changed reaches each object of
    // the selection: its own optics stay, the pose moves as a group.
    void projectorSelectionKeepsOwnOptics()
    {
        scene()->addProjector(QStringLiteral("A"), 520, 260, -200001);
        scene()->addProjector(QStringLiteral("B"), 520, 260, -200001);
        const float ratios[] = {1.2f, 2.0f};
        for (int i = 0; i < 2; ++i) {
            // setTransformState() acts on the selection, so each projector is selected alone to
            // get its own values: A has ratio 1.2 at x = 0, B has 2.0 at x = 2.
            select({i}, i);
            D3D11SceneWidget::TransformState t = scene()->transformState();
            t.throwRatio = ratios[i];
            t.positionX = float(i) * 2.0f;
            scene()->setTransformState(t);
        }
        select({0, 1}, 0);
        // With two selected the panel shows the current object's value. Writing the whole panel
        // back would turn B's 2.0 into this 1.2.
        QCOMPARE(fields().throwRatioSpin->value(), 1.2);

        enter(fields().lensShiftXSpin, 15.0);
        window->applyObjectOptions();
        for (int i = 0; i < 2; ++i) {
            const D3D11SceneWidget::TransformState pose = poseOf(scene(), i);
            QCOMPARE(pose.throwRatio, ratios[i]);
            QCOMPARE(pose.lensShiftX, 15.0f);
        }

        // One metre along x for the group: both move, their distance stays.
        select({0, 1}, 0);
        // The typed value is an offset from what the panel shows for the group, so the test need
        // not know where the pivot lies: plus 1 takes x = 0 to 1 and x = 2 to 3.
        const double pivotX = fields().positionXSpin->value();
        enter(fields().positionXSpin, pivotX + 1.0);
        window->applyObjectOptions();
        QCOMPARE(poseOf(scene(), 0).positionX, 1.0f);
        QCOMPARE(poseOf(scene(), 1).positionX, 3.0f);
    }

    // A calibrated pose has more decimals than the fields show: typing into one field changes
    // that field only, and the others keep the scene's exact values.
    void untouchedFieldsKeepTheSceneValues_data()
    {
        QTest::addColumn<QString>("typedField");
        QTest::addColumn<double>("typed");
        QTest::newRow("projection opacity") << "opacity" << 0.5;
        QTest::newRow("position x") << "position x" << 1.25;
        QTest::newRow("rotation y") << "rotation y" << 20.0;
    }
    void untouchedFieldsKeepTheSceneValues()
    {
        QFETCH(QString, typedField);
        QFETCH(double, typed);
        scene()->addProjector(QStringLiteral("P"), 520, 260, -200001);
        select({0}, 0);
        constexpr double radiansPerDegree = 0.017453292519943295;
        D3D11SceneWidget::TransformState solved = scene()->transformState();
        // These values have more digits than their fields. The rotation field keeps hundredths, so
        // 51.2345 degrees read back from it would be 51.23 and the comparison below would fail.
        solved.positionX = 0.40021f;
        solved.positionY = 2.2004f;
        solved.positionZ = 4.49987f;
        solved.rotationX = float(-12.345 * radiansPerDegree);
        solved.rotationY = float(51.2345 * radiansPerDegree);
        solved.rotationZ = float(316.62 * radiansPerDegree);
        solved.throwRatio = 2.3254f;
        solved.lensShiftX = 3.2172f;
        solved.lensShiftY = -7.50391f;
        scene()->setTransformState(solved);
        // Refills the panel from the new pose, then reads the pose back: the reference is what the
        // scene holds, not what was handed to it.
        select({0}, 0);
        solved = scene()->transformState();

        // Everything starts out expected unchanged; the branch taken replaces one value.
        D3D11SceneWidget::TransformState expected = solved;
        if (typedField == QLatin1String("opacity")) {
            enter(fields().projectionOpacitySpin, typed);
            expected.projectionOpacity = float(typed);
        } else if (typedField == QLatin1String("position x")) {
            enter(fields().positionXSpin, typed);
            expected.positionX = float(typed);
        } else {
            enter(fields().rotationYSpin, typed);
            // The field is in degrees and the scene in radians: 20 becomes about 0.349.
            expected.rotationY = float(typed * radiansPerDegree);
        }
        window->applyObjectOptions();
        const D3D11SceneWidget::TransformState got = poseOf(scene(), 0);
        const float pairs[][2] = {{got.positionX, expected.positionX},   {got.positionY, expected.positionY},
                                  {got.positionZ, expected.positionZ},   {got.rotationX, expected.rotationX},
                                  {got.rotationY, expected.rotationY},   {got.rotationZ, expected.rotationZ},
                                  {got.throwRatio, expected.throwRatio}, {got.lensShiftX, expected.lensShiftX},
                                  {got.lensShiftY, expected.lensShiftY}, {got.projectionOpacity, expected.projectionOpacity}};
        // Compares with == because QCOMPARE allows floats a small relative difference. The number
        // in the message is the place in pairs, so value 6 is the throw ratio.
        for (size_t i = 0; i < std::size(pairs); ++i)
            QVERIFY2(pairs[i][0] == pairs[i][1],
                     qPrintable(QStringLiteral("value %1: %2, expected %3").arg(i).arg(pairs[i][0]).arg(pairs[i][1])));
    }

    // Cameras take their throw ratio from the lens, whatever the throw ratio field shows.
    void camerasTakeThrowRatioFromFocalLength()
    {
        scene()->addCamera(QStringLiteral("C1"), 520, 260, -200013);
        scene()->addCamera(QStringLiteral("C2"), 520, 260, -200013);
        select({0, 1}, 0);
        // A decoy: had the throw ratio field been used, the cameras would end at 3.0. The lens
        // gives 18 / 36 = 0.5 instead.
        enter(fields().throwRatioSpin, 3.0);
        enter(fields().focalLengthSpin, 18.0);
        window->applyObjectOptions();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(poseOf(scene(), i).throwRatio, 0.5f);
    }

    // An edit of one field reaches that field of the selected objects and nothing else: the
    // cameras' exact lenses, the other object's own opacity, UV rotation and line width, and
    // the current object's shape values finer than the fields show all stay.
    void anEditChangesOnlyTheFieldEdited()
    {
        scene()->addCamera(QStringLiteral("C1"), 520, 260, -200013);
        scene()->addCamera(QStringLiteral("C2"), 520, 260, -200013);
        // Ratios that stand for focal lengths of 35.04 and 5.4 over a width of 36, so rounding in
        // the lens field or copying the current camera's lens to the other would show.
        const float throws[] = {35.04f / 36.0f, 0.15f};
        for (int i = 0; i < 2; ++i) {
            select({i}, i);
            D3D11SceneWidget::TransformState t = scene()->transformState();
            t.throwRatio = throws[i];
            scene()->setTransformState(t);
        }
        select({0, 1}, 0);
        enter(fields().positionZSpin, fields().positionZSpin->value() + 1.0);
        window->applyObjectOptions();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(poseOf(scene(), i).throwRatio, throws[i]);

        scene()->addBox(QStringLiteral("B1"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
        scene()->addBox(QStringLiteral("B2"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
        // The two cameras already hold 0 and 1, so the boxes follow as 2 and 3.
        const int first = 2, second = 3;
        // One row per box: opacity, UV rotation, line width. No value is shared, so one box's
        // setting copied to the other is noticed.
        const float own[2][3] = {{0.3f, 10.0f, 2.0f}, {0.8f, 90.0f, 5.0f}};
        for (int i = 0; i < 2; ++i) {
            select({first + i}, first + i);
            scene()->setObjectOpacity(own[i][0]);
            scene()->setUvRotation(own[i][1]);
            scene()->setWireframeThickness(own[i][2]);
        }
        select({first}, first);
        // The settings are read, altered and written whole, so the box keeps the rest of its
        // shape. Going through the field would make 12.6 into 13.
        D3D11SceneWidget::BoxSettings box = scene()->currentBoxSettings();
        box.cornerRadius = 12.6f; // the field shows whole millimetres
        scene()->setBoxSettings(box);

        // The first box is current, so the panel shows its 0.3, 10 and 2. Sent to the whole
        // selection, they would overwrite the second box's 0.8, 90 and 5.
        select({first, second}, first);
        enter(fields().positionXSpin, fields().positionXSpin->value() + 0.5);
        window->applyObjectOptions();
        select({second}, second);
        QCOMPARE(scene()->currentObjectOpacity(), own[1][0]);
        QCOMPARE(scene()->currentUvRotation(), own[1][1]);
        QCOMPARE(scene()->selectionWireframeThickness(), own[1][2]);
        select({first}, first);
        QCOMPARE(scene()->currentObjectOpacity(), own[0][0]);
        QCOMPARE(scene()->currentBoxSettings().cornerRadius, 12.6f);

        // A field that is edited still goes to every selected object, exactly as typed.
        select({first, second}, first);
        // Two edits with an apply after each and no refresh between: the second apply must send
        // the width without disturbing the opacity already set.
        enter(fields().objectOpacitySpin, 0.55);
        window->applyObjectOptions();
        enter(fields().boxWidthSpin, 2.5);
        window->applyObjectOptions();
        select({second}, second);
        QCOMPARE(scene()->currentObjectOpacity(), 0.55f);
        QCOMPARE(scene()->currentUvRotation(), own[1][1]);
        select({first}, first);
        QCOMPARE(scene()->currentBoxSettings().width, 2500.0f);
        QCOMPARE(scene()->currentBoxSettings().cornerRadius, 12.6f);
    }

    // A typed angle is taken as typed within a full turn either way, negative ones too, and to
    // the hundredth; beyond a full turn as the same direction within one, not the nearest end.
    // The horseshoe's own rotation boxes are built alike; the horseshoe keeps its angles within
    // one turn, so a negative one is the same angle there.
    void typedRotationsWrapIntoTheRange_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("shown"); // in the box, and as stored
        const QString projector = QStringLiteral("projector"), horseshoe = QStringLiteral("horseshoe");
        QTest::newRow("-5") << projector << "-5" << -5.0;
        QTest::newRow("-90") << projector << "-90" << -90.0;
        QTest::newRow("-360") << projector << "-360" << -360.0;
        // A full turn is added: -450 + 360 = -90. Clamping to the nearest end would have given
        // -360.
        QTest::newRow("-450") << projector << "-450" << -90.0;
        QTest::newRow("400") << projector << "400" << 40.0;
        // Both ends belong to the range, so 360 is not folded to 0.
        QTest::newRow("360") << projector << "360" << 360.0;
        QTest::newRow("45") << projector << "45" << 45.0;
        QTest::newRow("1.5") << projector << "1.5" << 1.5;
        QTest::newRow("-12.25") << projector << "-12.25" << -12.25;
        QTest::newRow("horseshoe 12.34") << horseshoe << "12.34" << 12.34;
        QTest::newRow("horseshoe -5") << horseshoe << "-5" << 355.0;
        // Two turns are needed to get into the horseshoe's single positive turn: -450 + 720 = 270.
        QTest::newRow("horseshoe -450") << horseshoe << "-450" << 270.0;
    }
    void typedRotationsWrapIntoTheRange()
    {
        QFETCH(QString, object);
        QFETCH(QString, typed);
        QFETCH(double, shown);
        QVERIFY(showAndActivate(window.get()));
        const bool isProjector = object == QLatin1String("projector");
        if (isProjector)
            scene()->addProjector(QStringLiteral("P"), 520, 260, -200001);
        else
            scene()->addHorseshoe(QStringLiteral("Horseshoe"), 6000, 3000, 4000, 500, -200007, 0.0f, 0, 0, 0);
        select({0}, 0);
        window->updateSelectedObjectPanel();
        QDoubleSpinBox *box = isProjector ? fields().rotationYSpin : fields().horseshoeRotationZSpin;
        box->setFocus();
        // Selecting the text makes the typed characters replace it. Real keystrokes send each
        // partial entry through the box, as setValue() would not.
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The projector's pose holds radians and the horseshoe's settings degrees; both are
        // brought to degrees here.
        const double stored = isProjector ? double(poseOf(scene(), 0).rotationY) / 0.017453292519943295
                                          : double(scene()->currentHorseshoeSettings().rotationZDeg);
        // The tolerance leaves room for float radians yet stays below the hundredth of a degree
        // that the field keeps.
        QVERIFY2(std::abs(stored - shown) < 1e-3, qPrintable(QString::number(stored)));
        box->clearFocus(); // a box being edited keeps what is typed in it
        window->updateSelectedObjectPanel();
        QCOMPARE(box->value(), shown);
    }

    // Values typed one after another through the real editors, each committed while the one
    // before it still has its posted apply and its frame queued, with a mesh of a quarter of a
    // million triangles in the view so that every frame is slow.
    void quicklyTypedValuesAllApply_data()
    {
        QTest::addColumn<bool>("projector");
        QTest::addColumn<int>("commit");
        QTest::newRow("the heavy mesh, committed by a click into the next field") << false << int(CommitByClick);
        QTest::newRow("the heavy mesh, committed by Return") << false << int(CommitByReturn);
        // Tab switches the main tab, and with one page it keeps the focus in the field.
        QTest::newRow("the heavy mesh, committed by Tab") << false << int(CommitByTab);
        QTest::newRow("a projector beside it, committed by a click") << true << int(CommitByClick);
        QTest::newRow("a projector beside it, committed by Return") << true << int(CommitByReturn);
    }
    void quicklyTypedValuesAllApply()
    {
        QFETCH(bool, projector);
        QFETCH(int, commit);
        QVERIFY(showAndActivate(window.get()));
        // 512 by 256 divisions of two triangles each give about 262000 triangles.
        scene()->addSphere(QStringLiteral("Heavy"), 2000, 4000, -200001, 0.0f, 512, 256, 0, 360, 0, 180);
        if (projector)
            scene()->addProjector(QStringLiteral("P"), 520, 260, -200001);
        const int index = projector ? 1 : 0;
        select({index}, index);
        QTest::qWait(50);

        // Clicks in the middle of the text editor rather than on the spin box, where the arrows
        // could be hit, and returns the editor as the target of the keys that follow.
        const auto clickInto = [](QDoubleSpinBox *box) {
            QLineEdit *editor = box->findChild<QLineEdit *>();
            QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center());
            return editor;
        };
        // Member pointers name the fields, so each is looked up in the panel at the moment it is
        // used. The four values differ, so one landing in the wrong field is noticed.
        const std::pair<Field, const char *> typing[] = {
            {&Selected::scaleXSpin, "2"}, {&Selected::scaleYSpin, "3"},
            {&Selected::positionYSpin, "0.7"}, {&Selected::positionXSpin, "1.5"}};
        for (const auto &[field, text] : typing) {
            // A click into the next field commits the one before it.
            QLineEdit *editor = clickInto(fields().*field);
            // Ctrl+A makes the text typed next replace the old value; otherwise the digits would
            // be inserted into it.
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QString::fromLatin1(text));
            if (commit == CommitByReturn)
                QTest::keyClick(editor, Qt::Key_Return);
            else if (commit == CommitByTab)
                QTest::keyClick(editor, Qt::Key_Tab);
        }
        // No further field follows the last one, so one more click is needed to commit position x.
        // Position z itself is left as it is.
        if (commit == CommitByClick)
            clickInto(fields().positionZSpin);
        // The only pause since typing began: none is made between the fields, so that the commits
        // follow each other closely.
        QTest::qWait(100);

        const D3D11SceneWidget::TransformState pose = poseOf(scene(), index);
        QCOMPARE(pose.scaleX, 2.0f);
        QCOMPARE(pose.scaleY, 3.0f);
        QCOMPARE(pose.positionY, 0.7f);
        QCOMPARE(pose.positionX, 1.5f);
    }

    void outputSizeIsClamped_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero") << 0.0 << 1;
        QTest::newRow("beyond the largest") << 20000.0 << 16384;
        QTest::newRow("in range") << 3840.0 << 3840;
    }
    void outputSizeIsClamped()
    {
        QFETCH(double, typed);
        QFETCH(int, expected);
        scene()->addProjector(QStringLiteral("P"), 520, 260, -200001);
        select({0}, 0);
        enter(fields().outputWidthSpin, typed);
        enter(fields().outputHeightSpin, typed);
        // The field has clamped the value by now, 0 to 1 and 20000 to 16384, before anything is
        // applied, so the apply below starts from a size in range.
        QCOMPARE(fields().outputWidthSpin->value(), double(expected));
        window->applyObjectOptions();
        const D3D11SceneWidget::TransformState pose = poseOf(scene(), 0);
        QCOMPARE(pose.resolutionWidth, expected);
        QCOMPARE(pose.resolutionHeight, expected);
    }

    // The Size fields shape a plain plane; a plane showing an image file keeps its size.
    void onlyPlainPlanesTakeTheirSize()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString picture = folder.filePath(QStringLiteral("picture.png"));
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        QVERIFY(scene()->addImageObject(picture, QStringLiteral("Picture"), 2000, 1000, -1, false));
        window->add3DPlane();

        // Object 0 is the picture, 1 the plane from add3DPlane(). Both get the same 5 x 2.5 m, so
        // the difference in outcome comes from the kind of plane.
        for (int index : {0, 1}) {
            select({index}, index);
            enter(fields().planeWidthSpin, 5.0);
            enter(fields().planeHeightSpin, 2.5);
            window->applyObjectOptions();
        }
        select({0}, 0);
        QCOMPARE(scene()->currentPlaneSettings().widthMm, 2000.0f);
        select({1}, 1);
        QCOMPARE(scene()->currentPlaneSettings().widthMm, 5000.0f);
        QCOMPARE(scene()->currentPlaneSettings().heightMm, 2500.0f);
    }

    // Nothing travels back while the refresher fills the panel.
    void nothingAppliesWhileThePanelIsFilled()
    {
        scene()->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        select({0}, 0);
        enter(fields().boxWidthSpin, 4.0);
        // While the flag is set, the apply leaves the scene untouched. Otherwise a half-filled
        // panel could be written into the object that is being shown.
        window->active3DView.updatingSelectedObjectPanel = true;
        window->applyObjectOptions();
        window->active3DView.updatingSelectedObjectPanel = false;
        QCOMPARE(scene()->currentBoxSettings().width, 1000.0f);
        // The typed 4 m stayed in the field: once the flag is down the same call delivers it, as
        // 4000 mm.
        window->applyObjectOptions();
        QCOMPARE(scene()->currentBoxSettings().width, 4000.0f);
    }

    // With the lock on the arc length stays: the field being edited decides which of the
    // other two is recomputed, and that one flashes.
    void arcLengthLock_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expectedDegrees");
        QTest::addColumn<double>("expectedRadius");
        // Angle = arc / radius: 6.283 / 2 = 3.1415 rad, about 179.995 degrees, which the field
        // shows as 180. With 4 m it is half that.
        QTest::newRow("radius 2 m gives a half circle") << "radius" << 2.0 << 180.0 << 2.0;
        QTest::newRow("radius 4 m gives a quarter") << "radius" << 4.0 << 90.0 << 4.0;
        // Radius = arc / angle: 6.283 over a quarter turn of 1.5708 rad gives about 4 m.
        QTest::newRow("90 degrees give the radius") << "angle" << 90.0 << 90.0 << 6.283 / (M_PI / 2.0);
    }
    void arcLengthLock()
    {
        QFETCH(QString, edited);
        QFETCH(double, value);
        QFETCH(double, expectedDegrees);
        QFETCH(double, expectedRadius);
        QVERIFY(showAndActivate(window.get()));
        scene()->addCylinderWall(QStringLiteral("Wall"), 3000, 2500, 120.0f, -200002);
        select({0}, 0);
        Selected &s = fields();
        s.cylinderArcLengthLockCheck->setChecked(true);
        // The starting values agree with each other, 3 m x 120 degrees (2.0944 rad) = 6.283 m, so
        // a later change comes from the edit alone.
        enter(s.cylinderArcLengthSpin, 6.283);
        enter(s.cylinderRadiusSpin, 3.0);
        enter(s.cylinderRoundDegreeSpin, 120.0);

        QDoubleSpinBox *typedInto = edited == QLatin1String("radius") ? s.cylinderRadiusSpin : s.cylinderRoundDegreeSpin;
        QDoubleSpinBox *recomputed = edited == QLatin1String("radius") ? s.cylinderRoundDegreeSpin : s.cylinderRadiusSpin;
        typedInto->setFocus(Qt::OtherFocusReason);
        // enter() sends no signals, so the focus is what tells the apply which field is being
        // edited. Entering the value before focus has arrived could have the wrong one recomputed.
        QTRY_VERIFY(typedInto->hasFocus());
        enter(typedInto, value);
        window->applyObjectOptions();

        QCOMPARE(s.cylinderRoundDegreeSpin->value(), expectedDegrees);
        QVERIFY(std::fabs(s.cylinderRadiusSpin->value() - expectedRadius) < 0.0011);
        QCOMPARE(flashesOn(recomputed), 1);
        QCOMPARE(flashesOn(typedInto), 0);
        const D3D11SceneWidget::CylinderWallSettings wall = scene()->currentCylinderWallSettings();
        QVERIFY(wall.arcLengthLock);
        QVERIFY(std::fabs(wall.angleDeg - expectedDegrees) < 0.01);
        QVERIFY(std::fabs(wall.radiusMm - expectedRadius * 1000.0) < 1.1);

        // Applying again changes nothing, so nothing flashes a second time.
        window->applyObjectOptions();
        QCOMPARE(flashesOn(recomputed), 1);
    }

    // Without the lock the three fields go to the scene as typed and nothing flashes.
    void unlockedCylinderTakesFieldsAsTyped()
    {
        scene()->addCylinderWall(QStringLiteral("Wall"), 3000, 2500, 120.0f, -200002);
        select({0}, 0);
        Selected &s = fields();
        s.cylinderArcLengthLockCheck->setChecked(false);
        enter(s.cylinderRadiusSpin, 5.0);
        // 5 m at 60 degrees has an arc of about 5.24 m; with the lock off no field is recomputed
        // to fit.
        enter(s.cylinderRoundDegreeSpin, 60.0);
        enter(s.cylinderVLinesSpin, 0.0); // the field allows 0; the record needs 1
        window->applyObjectOptions();
        const D3D11SceneWidget::CylinderWallSettings wall = scene()->currentCylinderWallSettings();
        QCOMPARE(wall.radiusMm, 5000.0f);
        QCOMPARE(wall.angleDeg, 60.0f);
        QVERIFY(!wall.arcLengthLock);
        QVERIFY(wall.vLines >= 1);
        QCOMPARE(flashesOn(s.cylinderRadiusSpin) + flashesOn(s.cylinderRoundDegreeSpin), 0);
    }

    void objectName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("twoSelected");
        QTest::addColumn<QString>("expected");
        // Surrounding spaces go, and a text with nothing else in it counts as no name: the old one
        // returns.
        QTest::newRow("trimmed") << "  Stage Left  " << false << "Stage Left";
        QTest::newRow("blank restores") << "   " << false << "Box";
        QTest::newRow("empty restores") << "" << false << "Box";
        QTest::newRow("refused with two selected") << "Other" << true << "Box";
    }
    void objectName()
    {
        QFETCH(QString, typed);
        QFETCH(bool, twoSelected);
        QFETCH(QString, expected);
        scene()->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        scene()->addBox(QStringLiteral("Crate"), 1000, 1000, 1000, -200006);
        // Gives the list its rows, so the check of item(0) looks at a row that existed before the
        // rename.
        window->update3DObjectList();
        select(twoSelected ? std::vector<int>{0, 1} : std::vector<int>{0}, 0);
        QLineEdit *edit = window->active3DView.panel.objectNameEdit;
        edit->setText(typed);
        // setText() clears the modified flag, so it is raised afterwards to make the text look
        // typed.
        edit->setModified(true);
        window->commitObjectName(edit);
        QCOMPARE(scene()->currentObjectName(), expected);
        if (!twoSelected) {
            QCOMPARE(edit->text(), expected);
            QVERIFY(!edit->isModified());
        }
        QCOMPARE(window->active3DView.panel.objectList->item(0)->text(), expected);

        // Another sender is not the name field.
        QLineEdit stranger;
        stranger.setText(QStringLiteral("Stranger"));
        window->commitObjectName(&stranger);
        QCOMPARE(scene()->currentObjectName(), expected);
    }

    void distanceLocators()
    {
        scene()->addDistanceMeasure(QStringLiteral("Distance"), 2000, -200008);
        select({0}, 0);
        QVERIFY(scene()->isDistanceMeasureSelected());
        Selected &s = fields();
        // Six different values, so swapped axes or swapped ends cannot pass.
        enter(s.locator1XSpin, -1.5);
        enter(s.locator1YSpin, 0.25);
        enter(s.locator1ZSpin, 2.0);
        enter(s.locator2XSpin, 3.0);
        enter(s.locator2YSpin, 1.0);
        enter(s.locator2ZSpin, -0.5);
        window->applyDistanceLocators();
        const D3D11SceneWidget::DistanceMeasureInfo info = scene()->distanceMeasureInfo();
        QVERIFY(info.valid);
        QCOMPARE(info.start[0], -1.5f);
        QCOMPARE(info.start[1], 0.25f);
        QCOMPARE(info.start[2], 2.0f);
        QCOMPARE(info.end[0], 3.0f);
        QCOMPARE(info.end[1], 1.0f);
        QCOMPARE(info.end[2], -0.5f);
    }

    void footprintOptions()
    {
        scene()->addProjector(QStringLiteral("P"), 520, 260, -200001);
        select({0}, 0);
        ThreeDViewPanelWidgets &p = window->active3DView.panel;
        {
            // The blockers keep the widgets' own handlers quiet, so the one explicit call below
            // does the applying. The braces end them before that call.
            const QSignalBlocker a(p.pixelSizeCheck), b(p.brightnessCheck), c(p.ansiLumensSpin);
            p.pixelSizeCheck->setChecked(true);
            p.brightnessCheck->setChecked(false);
            p.ansiLumensSpin->setValue(7500);
        }
        window->applyProjectorFootprintOptions();
        D3D11SceneWidget::ProjectorPixelFootprintSettings f = scene()->currentProjectorPixelFootprintSettings();
        // The pixel size box governs both the heat map and its labels, the brightness box the
        // brightness map, as the second round with the boxes swapped confirms.
        QVERIFY(f.heatmapVisible);
        QVERIFY(!f.brightnessMapVisible);
        QVERIFY(f.labelsVisible);
        QVERIFY(f.gridVisible);
        QCOMPARE(f.ansiLumens, 7500.0f);
        QCOMPARE(f.heatmapOpacity, 1.0f);
        QCOMPARE(f.sampleStepPixels, 40);

        {
            const QSignalBlocker a(p.pixelSizeCheck), b(p.brightnessCheck);
            p.pixelSizeCheck->setChecked(false);
            p.brightnessCheck->setChecked(true);
        }
        window->applyProjectorFootprintOptions();
        f = scene()->currentProjectorPixelFootprintSettings();
        QVERIFY(!f.heatmapVisible);
        QVERIFY(!f.labelsVisible);
        QVERIFY(f.brightnessMapVisible);

        // A box is neither projector nor camera: nothing to set.
        scene()->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        select({1}, 1);
        {
            const QSignalBlocker a(p.pixelSizeCheck);
            p.pixelSizeCheck->setChecked(true);
        }
        // With the box current the call must do nothing. Selecting the projector again shows that
        // its heat map is still off, so the checked option did not leak to it.
        window->applyProjectorFootprintOptions();
        select({0}, 0);
        QVERIFY(!scene()->currentProjectorPixelFootprintSettings().heatmapVisible);
    }

    void titleBackgroundColour()
    {
        QWidget *page = window->activeThreeDViewTab;
        QPushButton *button = window->active3DView.panel.documentTitleBackgroundButton;
        QVERIFY(page && button);
        // The colour lives in a dynamic property of the tab page; the dialog starts from it and an
        // accepted choice goes back to it.
        page->setProperty("documentTitleBackgroundColor", QColor(10, 20, 30));
        const QString styleBefore = button->styleSheet();

        QColor offered;
        // Cancel comes first: the dialog must open on the stored colour, and rejecting it must
        // leave both the property and the button's style alone.
        whenShown<QColorDialog>([&offered](QColorDialog *dialog) {
            offered = dialog->currentColor();
            dialog->reject();
        });
        window->chooseDocumentTitleBackgroundColor();
        QCOMPARE(offered, QColor(10, 20, 30));
        QCOMPARE(page->property("documentTitleBackgroundColor").value<QColor>(), QColor(10, 20, 30));
        QCOMPARE(button->styleSheet(), styleBefore);

        whenShown<QColorDialog>([](QColorDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("PPT / PDF Title Background"));
            dialog->setCurrentColor(QColor(0xAB, 0x12, 0xEF));
            dialog->accept();
        });
        window->chooseDocumentTitleBackgroundColor();
        QCOMPARE(page->property("documentTitleBackgroundColor").value<QColor>(), QColor(0xAB, 0x12, 0xEF));
        QCOMPARE(button->styleSheet(),
                 QStringLiteral("QPushButton { background-color: #ab12ef; color: white; font-weight: 600; }"));
    }

    void cameraViewModeEntries()
    {
        QVERIFY(showAndActivate(window.get()));
        // Set before the entries are made, since each takes its check mark from the mode at that
        // moment.
        scene()->setCameraViewMode(D3D11SceneWidget::Side);
        QMenu menu;
        QAction *perspective = window->addCameraViewModeAction(&menu, QStringLiteral("Perspective"), 0);
        QAction *side = window->addCameraViewModeAction(&menu, QStringLiteral("Side"), 2);
        QVERIFY(perspective->isCheckable());
        QVERIFY(!perspective->isChecked());
        QVERIFY(side->isChecked());
        perspective->trigger();
        QCOMPARE(scene()->cameraViewMode(), D3D11SceneWidget::Perspective);
        // Triggering the entry also hands the keyboard focus to the scene, which may take a turn
        // of the event loop.
        QTRY_VERIFY(scene()->hasFocus());
    }
};

QTEST_MAIN(TestThreeDViewValues)
#include "tst_threedviewvalues.moc"
