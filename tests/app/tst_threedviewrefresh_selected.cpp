// The Selected Object panel of a live 3D View tab filled from its real scene under Xvfb:
// the values each kind shows in metres and degrees, a multi-selection, the defaults
// without an object, fields being edited left alone and the view-mesh endpoint fields.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTextureSources.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/app/threedview_fixture.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QSignalBlocker>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace {

using Selected = ThreeDViewSelectedObjectWidgets;
using Field = QDoubleSpinBox *Selected::*;

D3D11SceneWidget *activeScene(const MainWindow &window)
{
    return window.active3DView.sceneWidget;
}

// Indices run from 0, so the newest object sits at objectCount() - 1. On an empty scene this gives
// -1, the index defaultsWithoutObject uses for "nothing current".
void selectLast(D3D11SceneWidget *scene)
{
    scene->setCurrentObjectIndex(scene->objectCount() - 1);
}

// One object of the kind, current; the projector and the camera get optics of their own.
void addObjectOfKind(D3D11SceneWidget *scene, const QString &kind)
{
    // Lengths go in as millimetres and the panel shows metres, so the 1500 wide and 500 deep box
    // has to read 1.5 and 0.5. The numbers differ from kind to kind so that valuesPerKind can tell
    // the fields apart. A kind that matches no branch adds nothing, and the last object already
    // there becomes current.
    if (kind == QLatin1String("box"))
        scene->addBox(QStringLiteral("Box"), 1500, 2500, 500, -200006);
    else if (kind == QLatin1String("dome"))
        scene->addDome(QStringLiteral("Dome"), 2000, 1200, -200015, 0.0f, 40, 12);
    else if (kind == QLatin1String("sphere"))
        scene->addSphere(QStringLiteral("Sphere"), 3000, 2500, -200016, 0.0f, 24, 16, 10, 350, 5, 175);
    else if (kind == QLatin1String("cylinder"))
        scene->addCylinderWall(QStringLiteral("Wall"), 4500, 2500, 90.0f, -200002);
    else if (kind == QLatin1String("person"))
        scene->addPerson(QString(), 0, 1800, -200003);
    else if (kind == QLatin1String("circle"))
        scene->addCirclePlane(QStringLiteral("Circle"), 2500, -200017, 0.0f, 36, 8, 1, 500, 270.0f);
    else if (kind == QLatin1String("projector") || kind == QLatin1String("camera")) {
        if (kind == QLatin1String("projector"))
            scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        else
            scene->addCamera(QStringLiteral("C"), 520, 260, -200013);
        // transformState() and setTransformState() work on the current object, so the new
        // projector or camera has to be current before its optics are read and written.
        selectLast(scene);
        // The whole state is read first and written back with a few members changed; the position,
        // rotation and scale the scene gave the object stay as they were.
        D3D11SceneWidget::TransformState t = scene->transformState();
        // For the camera the ratio is focal length over a 36 mm wide frame: 35 / 36 = 0.972. The
        // panel has to turn that back into 35 mm and into a horizontal field of view of 2 *
        // atan(18 / 35) = 54.43 degrees, both checked in valuesPerKind.
        t.throwRatio = kind == QLatin1String("camera") ? 35.0f / 36.0f : 1.5f;
        t.lensShiftX = 12.0f;
        t.lensShiftY = -20.0f;
        t.resolutionWidth = 3840;
        t.resolutionHeight = 2160;
        scene->setTransformState(t);
    }
    // Needed for the shapes above, which are not made current in their own branches; for a
    // projector or camera it repeats the earlier call without effect.
    selectLast(scene);
}

using threedview_test::showAndActivate;

} // namespace

// Each test follows one path: freshView() builds a window, objects go straight into its scene,
// updateSelectedObjectPanel() copies the scene into the widgets, and the widgets are compared. The
// scene is changed behind the panel's back on purpose, so a test has to call the refresh itself
// unless the refresh triggered by a key, undo or redo is what it checks.
class TestThreeDViewRefreshSelected : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

public:
    // QTEST_MAIN calls a static initMain() before it constructs the application object, which is
    // the place for setup that has to come before QApplication. Moving this to initTestCase()
    // would run it too late for that.
    static void initMain() { gpu::prepareApplication(); }

    // A window with one fresh 3D View tab made the way the menu makes it.
    D3D11SceneWidget *freshView()
    {
        // The window is rebuilt for each test function and data row, so no selection, focus or
        // field text carries over. Pointers and references taken from active3DView are good until
        // cleanup() destroys the window.
        window = std::make_unique<MainWindow>();
        window->show3DView(nullptr);
        return activeScene(*window);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the first test and so before the first MainWindow. Test mode sends the
        // QStandardPaths locations to separate test directories, and the names below go into paths
        // and settings derived from them, which keeps the user's own data out of the run.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewrefresh_selected"));
    }

    // QtTest calls this after each test function and each data row, also when a QVERIFY has
    // returned early, so a failed row does not leave its window to the next one.
    void cleanup() { window.reset(); }

    // What one field shows for one object: lengths in metres, rotations in degrees to the
    // hundredth as stored (within a full turn either way), optics as the scene keeps them.
    void valuesPerKind_data()
    {
        QTest::addColumn<QString>("kind");
        // The type of each value streamed into a row has to match its column exactly, hence the f
        // suffixes and float(...) casts here and expected values written as 12.0 instead of 12.
        QTest::addColumn<float>("rotationY"); // radians given to the object; NaN leaves it
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        // NaN can serve as "leave the rotation alone" because no real angle equals it, while 0 is
        // a value under test. It is not equal to itself either, so the test has to ask std::isnan.
        const float keep = std::numeric_limits<float>::quiet_NaN();
        // The radians are rounded, so the degrees are not exact: -1.5708 * 57.29578 is about
        // -90.0002 and has to show as -90.00.
        QTest::newRow("quarter turn back shows -90") << "box" << -1.5708f << "rotationYSpin" << -90.0;
        // A full turn is kept as 360 and not folded to 0. Only what goes beyond a full turn is
        // reduced, as the 540 degree row below shows with 180.
        QTest::newRow("full turn shows 360") << "box" << 6.2832f << "rotationYSpin" << 360.0;
        QTest::newRow("no turn shows 0") << "box" << 0.0f << "rotationYSpin" << 0.0;
        QTest::newRow("1.5 degrees shows 1.50") << "box" << float(1.5 / 57.29578) << "rotationYSpin" << 1.5;
        QTest::newRow("a solved -17.9987 degrees shows -18.00")
            << "projector" << float(-17.9987 / 57.29578) << "rotationYSpin" << -18.0;
        QTest::newRow("one and a half turns shows 180") << "box" << float(540.0 / 57.29578) << "rotationYSpin" << 180.0;
        QTest::newRow("box width in metres") << "box" << keep << "boxWidthSpin" << 1.5;
        QTest::newRow("box depth in metres") << "box" << keep << "boxDepthSpin" << 0.5;
        QTest::newRow("dome radius 2000 mm") << "dome" << keep << "domeRadiusSpin" << 2.0;
        QTest::newRow("dome rings") << "dome" << keep << "domeVLinesSpin" << 12.0;
        QTest::newRow("sphere u end") << "sphere" << keep << "sphereUEndSpin" << 350.0;
        QTest::newRow("sphere height") << "sphere" << keep << "sphereHeightSpin" << 2.5;
        QTest::newRow("cylinder radius") << "cylinder" << keep << "cylinderRadiusSpin" << 4.5;
        QTest::newRow("cylinder angle") << "cylinder" << keep << "cylinderRoundDegreeSpin" << 90.0;
        // Derived by the panel from the other two values: radius 4.5 m times 90 degrees in
        // radians, 4.5 * 1.5708 = 7.0686, shown as 7.069.
        QTest::newRow("cylinder arc length") << "cylinder" << keep << "cylinderArcLengthSpin" << 7.069;
        QTest::newRow("person height") << "person" << keep << "personHeightSpin" << 1.8;
        QTest::newRow("circle hole radius") << "circle" << keep << "circlePlaneHoleRadiusSpin" << 0.5;
        QTest::newRow("circle angle") << "circle" << keep << "circlePlaneRoundDegreeSpin" << 270.0;
        QTest::newRow("projector throw ratio") << "projector" << keep << "throwRatioSpin" << 1.5;
        QTest::newRow("projector lens shift y") << "projector" << keep << "lensShiftYSpin" << -20.0;
        QTest::newRow("projector output width") << "projector" << keep << "outputWidthSpin" << 3840.0;
        QTest::newRow("camera focal length") << "camera" << keep << "focalLengthSpin" << 35.0;
        QTest::newRow("35 mm horizontal field of view") << "camera" << keep << "horizontalFovSpin" << 54.43;
        // A projector has no dome radius, so the field has to show its fixed default of 2.0 m and
        // not an empty or zero value.
        QTest::newRow("shapes of other kinds keep their defaults") << "projector" << keep << "domeRadiusSpin" << 2.0;
    }
    void valuesPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(float, rotationY);
        QFETCH(QString, field);
        QFETCH(double, expected);
        // Maps the field names of the data rows to members of the widget struct. A new row needs
        // its field listed here as well: the lookup result is applied to the struct before the
        // QVERIFY on the resulting pointer runs.
        static const QHash<QString, Field> fields = {
            {QStringLiteral("rotationYSpin"), &Selected::rotationYSpin},
            {QStringLiteral("boxWidthSpin"), &Selected::boxWidthSpin},
            {QStringLiteral("boxDepthSpin"), &Selected::boxDepthSpin},
            {QStringLiteral("domeRadiusSpin"), &Selected::domeRadiusSpin},
            {QStringLiteral("domeVLinesSpin"), &Selected::domeVLinesSpin},
            {QStringLiteral("sphereUEndSpin"), &Selected::sphereUEndSpin},
            {QStringLiteral("sphereHeightSpin"), &Selected::sphereHeightSpin},
            {QStringLiteral("cylinderRadiusSpin"), &Selected::cylinderRadiusSpin},
            {QStringLiteral("cylinderRoundDegreeSpin"), &Selected::cylinderRoundDegreeSpin},
            {QStringLiteral("cylinderArcLengthSpin"), &Selected::cylinderArcLengthSpin},
            {QStringLiteral("personHeightSpin"), &Selected::personHeightSpin},
            {QStringLiteral("circlePlaneHoleRadiusSpin"), &Selected::circlePlaneHoleRadiusSpin},
            {QStringLiteral("circlePlaneRoundDegreeSpin"), &Selected::circlePlaneRoundDegreeSpin},
            {QStringLiteral("throwRatioSpin"), &Selected::throwRatioSpin},
            {QStringLiteral("lensShiftYSpin"), &Selected::lensShiftYSpin},
            {QStringLiteral("outputWidthSpin"), &Selected::outputWidthSpin},
            {QStringLiteral("focalLengthSpin"), &Selected::focalLengthSpin},
            {QStringLiteral("horizontalFovSpin"), &Selected::horizontalFovSpin},
        };
        D3D11SceneWidget *scene = freshView();
        QVERIFY(scene);
        addObjectOfKind(scene, kind);
        if (!std::isnan(rotationY)) {
            D3D11SceneWidget::TransformState t = scene->transformState();
            t.rotationY = rotationY;
            scene->setTransformState(t);
            // The scene stores the angle as given, without folding it. For the 540 degree row it
            // still holds about 9.42 radians here, so the 180 in the field is the work of the
            // panel refresh.
            QCOMPARE(scene->transformState().rotationY, rotationY);
        }
        window->updateSelectedObjectPanel();
        QDoubleSpinBox *box = window->active3DView.selected.*fields.value(field);
        QVERIFY(box);
        // The field's own decimals decide what it can hold; the H-FOV field shows one.
        QVERIFY2(std::abs(box->value() - expected) <= 0.5 * std::pow(10.0, -box->decimals()) + 1e-9,
                 qPrintable(QStringLiteral("%1 shows %2").arg(field).arg(box->value())));
        // The flag has to be down again once the refresh has returned, with an object here and
        // without one in defaultsWithoutObject.
        QVERIFY(!window->active3DView.updatingSelectedObjectPanel);
    }

    // The buttons and enabling that tell a projector from a camera and from a surface.
    void projectorAndCameraControls_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("viewButton");
        QTest::addColumn<QString>("sceneButton");
        QTest::addColumn<QString>("groupTitle");
        QTest::addColumn<bool>("throwRatioEnabled");
        QTest::addColumn<bool>("focalLengthEnabled");
        // Stands for what a projector and a camera have in common against a surface: the view and
        // export buttons, the output size, the view-mesh group and the visibility of the optics
        // panel.
        QTest::addColumn<bool>("opticsEnabled");
        QTest::addColumn<bool>("projectionShown"); // a camera starts without its projection
        QTest::newRow("projector") << "projector" << "Projector View (V)" << "Export Projector Scene" << "Projector"
                                   << true << false << true << true;
        QTest::newRow("camera") << "camera" << "Camera View (V)" << "Export Camera Scene" << "Camera" << false << true
                                << true << false;
        // A surface gets the projector's captions on disabled buttons, and its projection check
        // box reads checked although it cannot be changed. The same state is expected when nothing
        // is current.
        QTest::newRow("box") << "box" << "Projector View (V)" << "Export Projector Scene" << "Projector" << false
                             << false << false << true;
    }
    void projectorAndCameraControls()
    {
        QFETCH(QString, kind);
        QFETCH(QString, viewButton);
        QFETCH(QString, sceneButton);
        QFETCH(QString, groupTitle);
        QFETCH(bool, throwRatioEnabled);
        QFETCH(bool, focalLengthEnabled);
        QFETCH(bool, opticsEnabled);
        QFETCH(bool, projectionShown);
        D3D11SceneWidget *scene = freshView();
        addObjectOfKind(scene, kind);
        window->updateSelectedObjectPanel();
        const Selected &s = window->active3DView.selected;
        const ThreeDViewPanelWidgets &p = window->active3DView.panel;
        QCOMPARE(s.projectorViewButton->text(), viewButton);
        QCOMPARE(s.projectorViewButton->isEnabled(), opticsEnabled);
        QCOMPARE(s.exportProjectorSceneButton->text(), sceneButton);
        QCOMPARE(s.exportProjectorSceneButton->isEnabled(), opticsEnabled);
        QCOMPARE(s.projectorPanel->title(), groupTitle);
        // isVisibleTo() tells whether the widget would show if the window did. The window is not
        // shown in this test, so isVisible() would be false for all widgets and prove nothing.
        QCOMPARE(s.projectorPanel->isVisibleTo(window.get()), opticsEnabled);
        QCOMPARE(s.throwRatioSpin->isEnabled(), throwRatioEnabled);
        // Lens shift goes with the throw ratio and not with the optics as a whole: a camera has it
        // disabled while its focal length and output width can be edited.
        QCOMPARE(s.lensShiftXSpin->isEnabled(), throwRatioEnabled);
        QCOMPARE(s.focalLengthSpin->isEnabled(), focalLengthEnabled);
        QCOMPARE(s.outputWidthSpin->isEnabled(), opticsEnabled);
        QCOMPARE(s.viewMeshServerGroup->isEnabled(), opticsEnabled);
        // Calibration is for projectors alone, so it cannot be compared with opticsEnabled, which
        // is true for a camera too.
        QCOMPARE(s.projectorCalibrationButton->isEnabled(), kind == QLatin1String("projector"));
        QCOMPARE(p.showProjectionCheck->isChecked(), projectionShown);
        QCOMPARE(p.showProjectionCheck->isEnabled(), opticsEnabled);
        QVERIFY(!s.exportCameraUvLutButton->isVisibleTo(window.get()));
        QCOMPARE(p.objectNameEdit->text(), scene->currentObjectName());
        QVERIFY(p.objectNameEdit->isEnabled());
    }

    // A projector showing a movie: its path in the "File Path" row; the size comes from the
    // movie and the default colour does not apply.
    void projectorWithMovieSource()
    {
        D3D11SceneWidget *scene = freshView();
        addObjectOfKind(scene, QStringLiteral("projector"));
        // An absolute path below the temporary directory. The test does not create the movie; the
        // source has to be accepted and its path shown all the same.
        const QString movie = QDir(QDir::tempPath()).filePath(QStringLiteral("show/intro.mp4"));
        QVERIFY(scene->setProjectionSource(QImage(), -5, QString(), QString(), movie, QString()));
        window->updateSelectedObjectPanel();
        const Selected &s = window->active3DView.selected;
        const ThreeDViewPanelWidgets &p = window->active3DView.panel;
        QVERIFY(s.projectionFilePathRow->isVisibleTo(window.get()));
        QCOMPARE(p.projectionFilePathEdit->text(), QDir::toNativeSeparators(movie));
        QCOMPARE(p.projectionFilePathEdit->toolTip(), QDir::toNativeSeparators(movie));
        QVERIFY(p.projectionFileBrowseButton->isEnabled());
        // The same projector without a movie has this field enabled in projectorAndCameraControls,
        // so it is the movie source that disables it.
        QVERIFY(!s.outputWidthSpin->isEnabled());
        QVERIFY(!p.projectorDefaultColorButton->isEnabled());
        QVERIFY(!p.projectorInfoTextCheck->isEnabled());
        QVERIFY(!s.projectionSpoutSenderRow->isVisibleTo(window.get()));
    }

    // Two objects: no single name to show, the numbers of the current one, and "Visible"
    // only when both are.
    void multipleSelected()
    {
        D3D11SceneWidget *scene = freshView();
        scene->addBox(QStringLiteral("First"), 1000, 1000, 1000, -200006);
        scene->addBox(QStringLiteral("Second"), 3000, 1000, 1000, -200006);
        // The hidden box is the one that will not be current. A panel that looked at the current
        // object alone would show "Visible" checked and fail below.
        scene->setObjectVisible(0, false);
        // Both boxes are selected and index 1 is the current one, so the width read below has to
        // be the 3000 mm of "Second", 3.0 m, and not the 1.0 m of "First".
        scene->setSelection({0, 1}, 1);
        window->updateSelectedObjectPanel();
        const ThreeDViewPanelWidgets &p = window->active3DView.panel;
        QCOMPARE(p.objectNameEdit->text(), QStringLiteral("Multiple selected"));
        QVERIFY(!p.objectNameEdit->isEnabled());
        QVERIFY(!p.objectVisibleCheck->isChecked());
        QCOMPARE(window->active3DView.selected.boxWidthSpin->value(), 3.0);

        scene->setObjectVisible(0, true);
        window->updateSelectedObjectPanel();
        QVERIFY(p.objectVisibleCheck->isChecked());
        // Back to a single object, the name field has to recover both its text and its enabled
        // state.
        scene->setSelection({1}, 1);
        window->updateSelectedObjectPanel();
        QCOMPARE(p.objectNameEdit->text(), QStringLiteral("Second"));
        QVERIFY(p.objectNameEdit->isEnabled());
    }

    // After a projector with optics of its own, nothing current: the fixed defaults, the
    // optics disabled, the default shapes in their hidden groups.
    void defaultsWithoutObject()
    {
        D3D11SceneWidget *scene = freshView();
        addObjectOfKind(scene, QStringLiteral("projector"));
        window->updateSelectedObjectPanel();
        const Selected &s = window->active3DView.selected;
        const ThreeDViewPanelWidgets &p = window->active3DView.panel;
        // Makes sure the projector's own values reached the fields first. Without this the 50
        // expected below could be a value that was there from the start and not one the refresh
        // put back in place of -20.
        QCOMPARE(s.lensShiftYSpin->value(), -20.0);
        QVERIFY(s.outputWidthSpin->isEnabled());

        scene->setCurrentObjectIndex(-1);
        window->updateSelectedObjectPanel();
        QVERIFY(!window->active3DView.updatingSelectedObjectPanel);
        QVERIFY(p.objectNameEdit->text().isEmpty());
        QVERIFY(!p.objectNameEdit->isEnabled());
        // Each entry states two things, checked together in the loop: the default the field falls
        // back to and that the field is disabled.
        const struct {
            QDoubleSpinBox *box;
            double value;
        } expectations[] = {{s.lensShiftXSpin, 0},         {s.lensShiftYSpin, 50},      {s.outputWidthSpin, 1920},
                            {s.outputHeightSpin, 1200},    {s.throwRatioSpin, 1},       {s.projectionOpacitySpin, 0.7},
                            {s.focalLengthSpin, 35},       {s.objectOpacitySpin, 1},    {s.wireframeThicknessSpin, 1},
                            {s.uvRotationSpin, 0},         {s.planeWidthSpin, 6},       {s.planeRoundLinesSpin, 36},
                            {s.personHeightSpin, 1.7},     {s.cylinderArcLengthSpin, 12.566}, {s.cylinderVLinesSpin, 72},
                            {s.horseshoeCornerRadiusSpin, 0.8}, {s.lShapeWidthSpin, 4}, {s.domeVLinesSpin, 16},
                            {s.sphereHeightSpin, 4},       {s.sphereVEndSpin, 180},     {s.circlePlaneRoundDegreeSpin, 360},
                            {s.commentFontScaleSpin, 1},   {s.locator2ZSpin, 0}};
        for (const auto &e : expectations) {
            // There is no half-digit tolerance here as in valuesPerKind. QCOMPARE allows doubles
            // only a tiny relative difference, so the arc length has to be 12.566 as rounded by
            // its field; 12.5664 would fail.
            QCOMPARE(e.box->value(), e.value);
            QVERIFY(!e.box->isEnabled());
        }
        // Scale and position stay out of the table because its loop would also demand that they
        // are disabled; here only their values are checked.
        QCOMPARE(s.scaleXSpin->value(), 1.0);
        QCOMPARE(s.positionXSpin->value(), 0.0);
        QCOMPARE(s.projectorViewButton->text(), QStringLiteral("Projector View (V)"));
        QVERIFY(!s.projectorViewButton->isEnabled());
        QVERIFY(p.projectorNameCheck->isChecked());
        QVERIFY(p.showProjectionCheck->isChecked());
        QVERIFY(!p.showProjectionFrustumCheck->isChecked());
        QVERIFY(!p.exportSelectedObjButton->isEnabled());
        QVERIFY(!s.savePresetButton->isEnabled());
        QVERIFY(!s.projectionFilePathRow->isVisibleTo(window.get()));
        QVERIFY(s.boxWallCheck->isChecked() && s.boxTopCheck->isChecked() && s.boxFloorCheck->isChecked());
        QVERIFY(!s.cylinderTopCheck->isChecked());
        QCOMPARE(s.meshColorButton->text(), QStringLiteral("Default"));
        QVERIFY(!s.projectorPanel->isVisibleTo(window.get()));
        QVERIFY(!s.dimensionPanel->isVisibleTo(window.get()));
    }

    // While the user types into a field (its text modified, or the focus in it), a refresh
    // leaves that field's text and updates the others.
    void editedFieldKeepsItsText_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("kept");
        QTest::newRow("modified") << false << true << true;
        QTest::newRow("focused") << true << false << true;
        QTest::newRow("neither") << false << false << false;
    }
    void editedFieldKeepsItsText()
    {
        QFETCH(bool, focus);
        QFETCH(bool, modified);
        QFETCH(bool, kept);
        D3D11SceneWidget *scene = freshView();
        // Keyboard focus needs an active window. Without this step the hasFocus() wait in the
        // "focused" row would run into its timeout.
        QVERIFY(showAndActivate(window.get()));
        addObjectOfKind(scene, QStringLiteral("projector"));
        window->updateSelectedObjectPanel();
        QDoubleSpinBox *throwRatio = window->active3DView.selected.throwRatioSpin;
        // The spin box gives no public access to its inner line edit, so it is looked up as a
        // child. Its text and modified flag are what a user's typing would change.
        QLineEdit *editor = throwRatio->findChild<QLineEdit *>();
        QVERIFY(editor);
        const QString typed = QStringLiteral("2.7");
        editor->setText(typed);
        // Has to come after setText(), which clears the modified flag; the other way round the
        // "modified" row would test the same as "neither".
        editor->setModified(modified);
        if (focus) {
            throwRatio->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(throwRatio->hasFocus());
        }
        D3D11SceneWidget::TransformState t = scene->transformState();
        t.throwRatio = 3.25f;
        // A second value changed in the same step. Its field is not being edited, so seeing 4.5
        // there proves that the refresh ran and that the kept text is not just a refresh that did
        // nothing. Both 4.5 and 3.25 are exact as float, so they compare cleanly with the double
        // in the field.
        t.positionX = 4.5f;
        scene->setTransformState(t);
        window->updateSelectedObjectPanel();
        QCOMPARE(window->active3DView.selected.positionXSpin->value(), 4.5);
        if (kept)
            QCOMPARE(editor->text(), typed);
        else
            QCOMPARE(throwRatio->value(), 3.25);
    }

    // Typed and committed with Return, the field keeps the focus; Edit > Undo and Redo put
    // the person back and forth, and the field shows where it is each time.
    void undoAndRedoShowTheRestoredValues()
    {
        D3D11SceneWidget *scene = freshView();
        QVERIFY(showAndActivate(window.get()));
        scene->addPerson(QString(), 0, 1800, -200003);
        selectLast(scene);
        window->updateSelectedObjectPanel();
        QDoubleSpinBox *z = window->active3DView.selected.positionZSpin;
        const double before = scene->transformState().positionZ;
        QCOMPARE(z->value(), before);
        z->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(z->hasFocus());
        // With the old number selected, the typed digits replace it instead of being inserted into
        // it.
        z->selectAll();
        QTest::keyClicks(z, QStringLiteral("2.5"));
        QTest::keyClick(z, Qt::Key_Return);
        QTRY_COMPARE(scene->transformState().positionZ, 2.5f);
        // The focus is the point of this test: an ordinary refresh leaves a focused field alone,
        // so undo and redo have to get the restored value into it in spite of that.
        QVERIFY(z->hasFocus());

        window->undoCurrentTab();
        QCOMPARE(scene->transformState().positionZ, float(before));
        // No refresh is called by the test here; undoCurrentTab() has to update the panel itself,
        // and redoCurrentTab() likewise.
        QCOMPARE(z->value(), before);
        window->redoCurrentTab();
        QCOMPARE(scene->transformState().positionZ, 2.5f);
        QCOMPARE(z->value(), 2.5);
        // Still the field the user is in: a value typed now is not overwritten by a refresh.
        QVERIFY(z->hasFocus());
        // Typed without Return, so the scene still holds 2.5. The text has to survive the refresh,
        // which shows that overwriting the focused field was limited to the undo and redo steps.
        z->selectAll();
        QTest::keyClicks(z, QStringLiteral("1.25"));
        window->updateSelectedObjectPanel();
        QCOMPARE(z->findChild<QLineEdit *>()->text(), QStringLiteral("1.25"));
    }

    // A rename being typed into the name field survives only with the focus in it.
    void typedNameSurvivesWithFocus()
    {
        D3D11SceneWidget *scene = freshView();
        QVERIFY(showAndActivate(window.get()));
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        selectLast(scene);
        window->updateSelectedObjectPanel();
        QLineEdit *name = window->active3DView.panel.objectNameEdit;
        QVERIFY(name->isEnabled());
        name->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClicks(name, QStringLiteral(" renamed"));
        // The text is read back instead of being assumed, so the test does not depend on where the
        // cursor stood when the typing began.
        const QString typed = name->text();
        // Typed keys set the modified flag, unlike setText(). It is still of use after the focus
        // has gone: the name must then be replaced although it was modified.
        QVERIFY(name->isModified());
        window->updateSelectedObjectPanel();
        QCOMPARE(name->text(), typed);

        {
            // Leaving the field would commit the rename; only the refresh is looked at here.
            const QSignalBlocker quiet(name);
            window->active3DView.selected.positionXSpin->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(!name->hasFocus());
        }
        window->updateSelectedObjectPanel();
        // The rename was never committed, so the scene's name comes back. This differs from the
        // number fields, where modified text is kept even without the focus.
        QCOMPARE(name->text(), QStringLiteral("Box"));
        QVERIFY(!name->isModified());
    }

    // A projector stored with a Spout source keeps it, but this platform has no Spout: the
    // sender and GPU rows stay hidden whichever refresher runs last.
    void storedSpoutSourceShowsNoLiveRows()
    {
        D3D11SceneWidget *scene = freshView();
        addObjectOfKind(scene, QStringLiteral("projector"));
        QVERIFY(scene->setProjectionSource(QImage(), -2, QStringLiteral("Stage"), QString(), QString(), QString()));
        // The scene keeps the stored source as it is; hiding the rows is purely a matter of the
        // panel, so the project does not lose its setting.
        QCOMPARE(scene->currentProjectorSource(), -2);
        window->updateSelectedObjectPanel();
        const Selected &s = window->active3DView.selected;
        QVERIFY(!s.projectionSpoutSenderRow->isVisibleTo(window.get()));
        QVERIFY(!s.projectionSpoutGpuRow->isVisibleTo(window.get()));
        // The second refresher gets the same checks, since a row hidden by one call could be shown
        // again by the other.
        window->update3DObjectOptionRows(true);
        QVERIFY(!s.projectionSpoutSenderRow->isVisibleTo(window.get()));
        QVERIFY(!s.projectionSpoutGpuRow->isVisibleTo(window.get()));
    }

    // The TUIO receive controls follow the section that chose TUIO when only this panel is
    // refreshed, as the option rows do.
    void tuioControlsFollowTheSelectedPanel()
    {
        D3D11SceneWidget *scene = freshView();
        ThreeDViewWorkingSet &set = window->active3DView;
        QWidget *content = set.panel.optionPanelContent;
        // Where the tab comes without TUIO controls the test adds its own, so the placement can be
        // checked in either case. They are children of the option panel content and are deleted
        // with it; the spin box serves as its own row.
        if (!set.panel.tuioReceiveCheck) {
            set.panel.tuioReceiveCheck = new QCheckBox(QStringLiteral("Receive TUIO"), content);
            set.panel.tuioPortSpin = new QSpinBox(content);
            set.panel.tuioPortSpin->setRange(1, 65535);
            set.panel.tuioPortRow = set.panel.tuioPortSpin;
            window->storeActive3DViewControls();
        }
        QImage image(32, 32, QImage::Format_RGBA8888);
        image.fill(Qt::gray);
        scene->addImagePlane(image, QStringLiteral("Plane"), 2000, 1000, -200000, 0.0f, true, QString(), 0, 0);
        selectLast(scene);
        window->update3DObjectOptionRows(true);
        int section = -1;
        // Finds the texture section marked active after the option rows were refreshed. If none is
        // marked, section stays -1 and the QVERIFY below stops the test before it is used as an
        // index.
        for (int i = 0; i < set.textures.textureSourceCombos.size(); ++i) {
            if (set.textures.textureSourceCombos.at(i)->property("texturePanelActive").toBool())
                section = i;
        }
        QVERIFY(section >= 0);
        QComboBox *combo = set.textures.textureSourceCombos.at(section);
        // The property and the scene count layers differently: 2 becomes 1 and 3 becomes 2, while
        // 0, 1 or an unset property, which reads as 0, all mean 0.
        const int layer = combo->property("textureLayer").toInt();
        QVERIFY(scene->setTuioReceiveEnabled(layer >= 2 ? layer - 1 : 0, true));
        {
            const QSignalBlocker blocker(combo);
            // Signals are blocked so that the choice does not start the combo box's own handlers,
            // which could move the controls before the refresh under test. findData() gives -1 for
            // an entry that is missing, and the comparison after the block would catch that.
            combo->setCurrentIndex(combo->findData(-10005));
        }
        QCOMPARE(combo->currentData().toInt(), -10005);
        // The starting point for the checks below: still disabled, so being enabled afterwards can
        // only come from updateSelectedObjectPanel().
        QVERIFY(!set.panel.tuioReceiveCheck->isEnabled());

        window->updateSelectedObjectPanel();
        QVBoxLayout *options = textureSourceOptionsLayout(set.textures.textureSectionBoxes.at(section));
        QVERIFY(options);
        // Sharing a parent widget with the section's options layout shows that the refresh moved
        // the check box into that section and did not merely enable it where it was.
        QCOMPARE(set.panel.tuioReceiveCheck->parentWidget(), options->parentWidget());
        QVERIFY(set.panel.tuioReceiveCheck->isEnabled());
        // isHidden() looks at the row's own flag, so it gives a useful answer although the window
        // has not been shown.
        QVERIFY(!set.panel.tuioPortRow->isHidden());
    }

    // The tab's keys D, G, I and H change the selection's flags and the panel shows them.
    void keysRefreshThePanel()
    {
        D3D11SceneWidget *scene = freshView();
        QVERIFY(showAndActivate(window.get()));
        const ThreeDViewPanelWidgets &p = window->active3DView.panel;
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        selectLast(scene);
        window->updateSelectedObjectPanel();
        QVERIFY(p.objectVisibleCheck->isChecked());

        scene->setFocus();
        // The test does not refresh the panel after a key. The key handling has to do both, change
        // the flag in the scene and bring the check box into line.
        QTest::keyClick(scene, Qt::Key_H);
        QVERIFY(!scene->areSelectedObjectsVisible());
        QVERIFY(!p.objectVisibleCheck->isChecked());
        QTest::keyClick(scene, Qt::Key_H);
        QVERIFY(p.objectVisibleCheck->isChecked());

        // The starting state is read and not assumed, so the test holds whichever way dimension
        // display is set for a new box.
        const bool dimensions = scene->areSelectedDimensionsVisible();
        QTest::keyClick(scene, Qt::Key_D);
        QCOMPARE(scene->areSelectedDimensionsVisible(), !dimensions);
        QCOMPARE(p.showDimensionsCheck->isChecked(), !dimensions);

        // G on a projector: the switch and the refreshed panel agree.
        addObjectOfKind(scene, QStringLiteral("projector"));
        // Brings the panel to the projector that has just become current, so the change seen after
        // G is due to the key and not to the change of object.
        window->updateSelectedObjectPanel();
        const bool projection = scene->isProjectionVisible();
        QTest::keyClick(scene, Qt::Key_G);
        QCOMPARE(scene->isProjectionVisible(), !projection);
        QCOMPARE(p.showProjectionCheck->isChecked(), !projection);
    }

    // The endpoint fields show the projector's own endpoint or the default one, normalised,
    // and their handlers hear nothing of it.
    void viewMeshFields()
    {
        D3D11SceneWidget *scene = freshView();
        const Selected &s = window->active3DView.selected;
        int edits = 0;
        // textChanged and valueChanged are also emitted when code sets a field, so the counter
        // would notice a refresh that writes without blocking the signals. The connections are
        // made before the first projector exists in order to cover all refreshes below.
        connect(s.viewMeshServerAddressEdit, &QLineEdit::textChanged, this, [&edits] { ++edits; });
        connect(s.viewMeshPlayerAddressEdit, &QLineEdit::textChanged, this, [&edits] { ++edits; });
        connect(s.viewMeshWarpSpin, &QSpinBox::valueChanged, this, [&edits] { ++edits; });

        scene->addProjector(QStringLiteral("Own"), 520, 260, -200001);
        selectLast(scene);
        TarvolentViewMeshSettings own;
        own.serverIp = QStringLiteral("10.0.0.5");
        own.playerIp = QStringLiteral("10.0.0.6");
        own.warp = 5;
        // The settings go to the current projector, which is why "Own" is selected before this
        // call and "Plain" is added only afterwards.
        QVERIFY(scene->setProjectorViewMeshSettings(own));
        scene->addProjector(QStringLiteral("Plain"), 520, 260, -200001);
        selectLast(scene);

        window->updateSelectedObjectPanel();
        // "Plain" was given no settings and shows the defaults, although the projector set up just
        // before it has an endpoint of its own.
        QCOMPARE(s.viewMeshServerAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.viewMeshWarpSpin->value(), 1);
        // Going from the defaults to "Own" makes the refresh really change the fields, the warp
        // from 1 to 5 for one. Without such a change a count of zero edits would mean little.
        scene->setCurrentObjectIndex(0);
        window->updateSelectedObjectPanel();
        QCOMPARE(s.viewMeshServerAddressEdit->text(), QStringLiteral("10.0.0.5"));
        QCOMPARE(s.viewMeshPlayerAddressEdit->text(), QStringLiteral("10.0.0.6"));
        QCOMPARE(s.viewMeshWarpSpin->value(), 5);
        QVERIFY(s.viewMeshServerGroup->isEnabled());

        QCOMPARE(edits, 0);
    }
};

// Generates main(): it calls initMain(), creates the application and runs the private slots. The
// moc file included below is needed because the Q_OBJECT class is declared in this .cpp and not in
// a header.
QTEST_MAIN(TestThreeDViewRefreshSelected)
#include "tst_threedviewrefresh_selected.moc"
