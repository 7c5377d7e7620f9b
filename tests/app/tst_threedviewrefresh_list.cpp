// The 3D View panel following its scene, on the real window under Xvfb: which groups and
// rows each kind of selection shows and enables, the object list with its icons, check
// marks and selection, the list's scroll position and signal blocking kept across a
// rebuild, one panel scroll per change of object, the missing-file mark of path fields,
// the camera's horizontal field of view, the dimension toggle row and the scene's
// callbacks and keys that refresh all of it.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTextureSources.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"
#include "tests/app/threedview_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;

// The scene keeps its objects to itself; a few kinds can only be drawn or loaded into the
// state the tests need, so they set it here.
struct ScenePeek : D3D11SceneWidget {
    using D3D11SceneWidget::objects;
};

// The using declaration in ScenePeek only changes access: &ScenePeek::objects still has the type
// of a pointer to a D3D11SceneWidget member, so it applies to a plain scene without a cast. The
// index must name an existing object, since nothing here checks it. The reference points into the
// scene's own container, so fetch it again after adding objects.
GuideObject &objectOf(D3D11SceneWidget *scene, int index)
{
    return (scene->*(&ScenePeek::objects))[size_t(index)];
}

using threedview_test::showAndActivate;

// Opens a view without a record and returns the newest tab, or null when no tab came up, which is
// why callers wrap it in QVERIFY. The tests then reach the new view through window.active3DView,
// so they rely on it having become the active one.
ThreeDViewTab *addView(MainWindow &window)
{
    window.show3DView(nullptr);
    return window.threeDViewTabs.isEmpty() ? nullptr : window.threeDViewTabs.constLast();
}

// Index of the object added last, given that the scene appends. An empty scene gives -1, which
// selectObject() takes as "nothing".
int last(const D3D11SceneWidget *scene)
{
    return scene->objectCount() - 1;
}

// Returns the path of the written file, or an empty string when opening fails or fewer bytes were
// taken than given. An existing file of that name is overwritten. The QFile closes when the
// function returns, so the content is on disk before the caller reads it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The smallest useful mesh: three vertices and one face. OBJ faces count vertices from 1, so "f 1
// 2 3" uses exactly the three lines above it.
const QByteArray kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Builds a curve of three points and leaves it as the current object. The points go straight into
// the object, past the scene's own editing functions, so the scene is not told of them; the change
// of selection at the end makes up for that.
void addCurve(D3D11SceneWidget *scene, bool closed, float extrudeMm)
{
    scene->addBezierCurve(QStringLiteral("Path"), -200012);
    // The reference stays good through the loop because nothing is added to the scene until the
    // function ends.
    GuideObject &curve = objectOf(scene, last(scene));
    // A right angle on the floor, from (0, 0) to (1, 0) to (1, 1) in x and z with y at 0. The
    // points are not on one line, so closing the curve encloses a real area for the Top and Floor
    // options.
    for (const auto &[x, z] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{1.0f, 1.0f}}) {
        D3D11SceneWidget::CurvePoint point;
        point.anchor = {x, 0.0f, z};
        // Both handles lie on the anchor, so the segments between the points are straight.
        point.inHandle = point.outHandle = point.anchor;
        point.handlesLinear = true;
        curve.curvePoints.push_back(point);
    }
    curve.curveClosed = closed;
    curve.curveExtrude = extrudeMm;
    // Away and back again: the panel is refreshed for the curve with its points, closing and
    // extrusion set, not for the empty one that addBezierCurve() made.
    scene->selectObject(-1);
    scene->selectObject(last(scene));
}

// What each row of the option table selects.
enum Setup {
    // The table carries these values in an int column and the test casts them back with
    // Setup(setup), so the numbers themselves have no meaning outside this enum.
    NothingSelected, Projector, Camera, ProjectorWithCamera, ImagePlane, PlainPlane, GuideImage, Cylinder, Box,
    Horseshoe, LShape, Dome, Sphere, CirclePlaneGrid, CirclePlanePolar, Person, ObjMesh, FlatDxf, SolidDxf,
    FlatClosedCurve, ExtrudedClosedCurve, ExtrudedOpenCurve, Comment, Distance
};

// Puts one kind of object into an empty scene and leaves it selected. Most cases make no selection
// call, because adding an object also makes it current; the exceptions below select explicitly.
// The scene must be empty at the start, since some cases use fixed indexes.
void build(Setup setup, D3D11SceneWidget *scene, const QTemporaryDir &dir)
{
    switch (setup) {
    // A box is added and then deselected, so the row tests "objects but no selection" and not
    // merely an empty scene.
    case NothingSelected:
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        scene->selectObject(-1);
        break;
    case Projector:
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        break;
    case Camera:
        scene->addCamera(QStringLiteral("C"), 520, 260, -200013);
        break;
    // Both objects are selected, with the camera at index 1 as the current one. The table expects
    // the mixed selection to lose the Projector group even though either object alone would show
    // it.
    case ProjectorWithCamera:
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        scene->addCamera(QStringLiteral("C"), 520, 260, -200013);
        scene->setSelection({0, 1}, 1);
        break;
    // The picture is also saved to disk, so the plane carries a path that names a real file and
    // its path field has something to show. The 64 by 32 pixels have the same 2:1 shape as the
    // 2000 by 1000 plane.
    case ImagePlane: {
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QImage image(64, 32, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        image.save(path);
        scene->addImagePlane(image, QStringLiteral("Photo"), 2000, 1000, -200011, 0.0f, true, path, 0, 0);
        break;
    }
    case PlainPlane:
    case GuideImage: {
        // Both cases pass the same picture, size and empty path and differ in one argument, 3
        // against -200000. That alone makes the table expect the Guide Image group for the one and
        // the Plane group for the other.
        QImage image(64, 32, QImage::Format_RGBA8888);
        image.fill(Qt::gray);
        scene->addImagePlane(image, QStringLiteral("Surface"), 2000, 1000, setup == GuideImage ? 3 : -200000, 0.0f,
                             true, QString(), 8, 4);
        break;
    }
    case Cylinder:
        scene->addCylinderWall(QStringLiteral("Wall"), 4000, 3000, 180.0f, -200002);
        break;
    case Box:
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        break;
    case Horseshoe:
        scene->addHorseshoe(QStringLiteral("Horseshoe"), 6000, 3000, 4000, 500, -200007, 0.0f, 0, 0, 0);
        break;
    case LShape:
        scene->addLShape(QStringLiteral("L"), 4000, 3000, 4000, 500, -200014, 0.0f, 0, 0, 0);
        break;
    case Dome:
        scene->addDome(QStringLiteral("Dome"), 2000, 2000, -200015, 0.0f, 48, 16);
        break;
    case Sphere:
        scene->addSphere(QStringLiteral("Sphere"), 2000, 4000, -200016, 0.0f, 48, 32, 0, 360, 0, 180);
        break;
    // The two cases differ only in the mode argument, 1 for polar and 0 for grid. The table uses
    // this to show that the U flip check is enabled in polar mode alone.
    case CirclePlaneGrid:
    case CirclePlanePolar:
        scene->addCirclePlane(QStringLiteral("Disc"), 2000, -200017, 0.0f, 48, 32, setup == CirclePlanePolar ? 1 : 0,
                              0, 360.0f);
        break;
    case Person:
        scene->addPerson(QStringLiteral("Visitor"), 0, 1705, -200003);
        break;
    case ObjMesh:
        // The mesh file is written first and stays on disk, so the OBJ row tests a path that
        // exists. The deleted file has its own test, missingMeshFileInThePanel().
        scene->importObjFile(writeFile(dir, QStringLiteral("triangle.obj"), kTriangleObj), QString(), -200004, nullptr);
        break;
    case FlatDxf:
    case SolidDxf:
        // plan.dxf is never written, so the object stands for a drawing whose file is absent. Its
        // path field and browse button must be enabled all the same, because they are the way to
        // point it at a file.
        scene->addMissingDxfObject(dir.filePath(QStringLiteral("plan.dxf")), QString(), -200010);
        if (setup == SolidDxf) {
            // The settings are read back from the scene and only the extrusion is changed, so the
            // other values stay as the object was created. A thickness of 500 instead of 0 is what
            // turns the wireframe option on for the second case.
            D3D11SceneWidget::DxfSettings solid = scene->currentDxfSettings();
            solid.extrudeMm = 500.0f;
            scene->setDxfSettings(solid);
        }
        break;
    // The three curve cases vary two conditions. Top and Floor need a closed curve and an
    // extrusion above 0: closed with 0 fails the second condition, open with 2000 fails the first,
    // and closed with 2000 meets both.
    case FlatClosedCurve:
        addCurve(scene, true, 0.0f);
        break;
    case ExtrudedClosedCurve:
        addCurve(scene, true, 2000.0f);
        break;
    case ExtrudedOpenCurve:
        addCurve(scene, false, 2000.0f);
        break;
    case Comment:
        scene->addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Check the rigging"), -200009);
        break;
    case Distance:
        scene->addDistanceMeasure(QStringLiteral("Span"), 3000, -200008);
        break;
    }
}

// Every group and row the refresh shows or hides, by name.
QHash<QString, QWidget *> shownWidgets(const ThreeDViewWorkingSet &set)
{
    // The keys are the names used in the table's "shown" column. The test walks this whole map and
    // expects whatever a row does not list to be hidden, so a group added to the panel must be
    // entered here before the table can guard it.
    const ThreeDViewSelectedObjectWidgets &s = set.selected;
    return {
        {"Projector", s.projectorPanel},   {"Image", s.imagePanel},           {"OBJ", s.objPanel},
        {"DXF Settings", s.dxfPanel},      {"Guide Image", s.guideImagePanel}, {"Plane", s.planePanel},
        {"Cylinder", s.cylinderPanel},     {"Box", s.boxPanel},               {"Horseshoe", s.horseshoePanel},
        {"L Shape", s.lShapePanel},        {"Dome", s.domePanel},             {"Sphere", s.spherePanel},
        {"Circle Plane", s.circlePlanePanel}, {"Person", s.personPanel},      {"Curve Settings", s.curvePanel},
        {"Dimension", s.dimensionPanel},   {"Comment", s.commentPanel},       {"throw ratio row", s.throwRatioRow},
        {"camera optics row", s.cameraOpticsRow}, {"preset row", s.presetRow}, {"lens shift row", s.lensShiftRow},
        {"output size row", s.outputSizeRow},   {"file path row", s.projectionFilePathRow},
        {"spout row", s.projectionSpoutSenderRow}, {"ndi row", s.projectionNdiSourceRow},
    };
}

// Controls whose enabling the table checks, by name.
QHash<QString, QWidget *> enabledWidgets(const ThreeDViewWorkingSet &set)
{
    // Unlike shownWidgets(), this map is only looked up by name: a control that a table row names
    // in neither list is not checked for that row. Panel-wide controls come from set.panel, those
    // of one kind mostly from set.selected.
    const ThreeDViewPanelWidgets &p = set.panel;
    const ThreeDViewSelectedObjectWidgets &s = set.selected;
    return {
        {"translate", s.translateButton},        {"position x", s.positionXSpin},
        {"visible", p.objectVisibleCheck},       {"wireframe", p.showWireframeCheck},
        {"wireframe thickness", s.wireframeThicknessSpin}, {"shading", p.showShadingCheck},
        {"flip normal", p.flipNormalCheck},      {"throw ratio", s.throwRatioSpin},
        {"focal length", s.focalLengthSpin},     {"lens shift x", s.lensShiftXSpin},
        {"projection opacity", s.projectionOpacitySpin}, {"projection source", p.projectionSourceCombo},
        {"output width", s.outputWidthSpin},     {"default color", p.projectorDefaultColorButton},
        {"show name", p.projectorNameCheck},     {"info text", p.projectorInfoTextCheck},
        {"frustum", p.showProjectionFrustumCheck}, {"save preset", s.savePresetButton},
        {"create projectors", p.createProjectorsButton}, {"uv rotate", s.uvRotationSpin},
        {"plane width", s.planeWidthSpin},       {"person height", s.personHeightSpin},
        {"cylinder radius", s.cylinderRadiusSpin}, {"cylinder arc length", s.cylinderArcLengthSpin},
        {"cylinder lock", s.cylinderArcLengthLockCheck}, {"box wall", s.boxWallCheck},
        {"horseshoe rotation z", s.horseshoeRotationZSpin}, {"l shape width", s.lShapeWidthSpin},
        {"dome u", s.domeULinesSpin},            {"sphere v end", s.sphereVEndSpin},
        {"circle mode", s.circlePlaneModeCombo}, {"circle u flip", s.circlePlaneUFlipCheck},
        {"dxf thickness", s.dxfLineThicknessSpin}, {"curve extrude", s.curveExtrudeSpin},
        {"curve top", s.curveTopCheck},          {"curve floor", s.curveFloorCheck},
        {"comment text", s.commentTextEdit},     {"locator 1 x", s.locator1XSpin},
        {"image path", s.imagePathEdit},         {"obj path", s.objPathEdit},
        {"dxf path", s.dxfPathEdit},             {"dxf browse", s.dxfPathBrowseButton},
    };
}

} // namespace

// Tests that need the window build their own MainWindow and view, so no scene or selection carries
// over between tests or data rows. What they do share is the temporary folder, where files are
// told apart by name and removed when the object is destroyed.
class TestThreeDViewRefreshList : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Qt Test runs this once before the other slots. Test mode and the two application names must
    // be set before the first MainWindow is built, so that settings and standard paths used by the
    // window stay apart from a user's own.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewrefresh_list"));
        QVERIFY(dir.isValid());
    }

    // Each kind of selection shows its own groups and rows and no others, and enables the
    // controls that apply to it.
    void optionRowsByKind_data()
    {
        // "shown" is a complete list: a name left out must be hidden. "enabled" and "disabled" are
        // samples, and a control in neither is not looked at. An empty projectorTitle means that
        // the title is not compared.
        QTest::addColumn<int>("setup");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QString>("projectorTitle");

        // These apply to a projector and not to a camera, so the camera row below lists them as
        // disabled.
        const QStringList projectorOnly{"throw ratio", "lens shift x", "show name"};
        // These apply to a projector and to a camera alike. The mixed selection expects them
        // disabled together with projectorOnly, since the Projector group is not offered there.
        const QStringList projectorOrCamera{"projection opacity", "projection source", "output width",
                                            "default color", "info text", "frustum", "save preset"};
        // With an empty "shown" list the test demands that each widget in shownWidgets() is
        // hidden, the inner rows of the Projector group included.
        QTest::newRow("nothing selected")
            << int(NothingSelected) << QStringList()
            << QStringList()
            << QStringList{"translate", "position x", "visible", "wireframe", "shading", "projection source",
                           "box wall", "uv rotate", "image path", "obj path", "dxf path", "dxf browse"}
            << QString();
        // The file path, Spout and NDI rows are not listed, so they must stay hidden: a fresh
        // projector has no such source yet. projectionSourceRows() covers what happens once it has
        // one.
        QTest::newRow("projector")
            << int(Projector)
            << QStringList{"Projector", "throw ratio row", "preset row", "lens shift row", "output size row"}
            << projectorOnly + projectorOrCamera + QStringList{"translate", "visible"}
            << QStringList{"focal length", "wireframe", "create projectors", "uv rotate", "plane width"}
            << QStringLiteral("Projector");
        // A camera uses the same group as a projector under another title. Focal length replaces
        // throw ratio, so the optics row shows in place of the throw ratio row, and the lens shift
        // row goes.
        QTest::newRow("camera")
            << int(Camera) << QStringList{"Projector", "camera optics row", "preset row", "output size row"}
            << projectorOrCamera + QStringList{"focal length"}
            << projectorOnly + QStringList{"wireframe"} << QStringLiteral("Camera");
        // Moving still makes sense for a mixed selection, so translate and position stay enabled
        // while the optics and projection controls are off.
        QTest::newRow("projector with camera: no Projector group")
            << int(ProjectorWithCamera) << QStringList()
            << QStringList{"translate", "position x"}
            << projectorOnly + projectorOrCamera + QStringList{"focal length"} << QString();
        QTest::newRow("image plane")
            << int(ImagePlane) << QStringList{"Image"}
            << QStringList{"wireframe", "uv rotate", "image path", "flip normal", "shading"}
            << QStringList{"plane width", "projection source", "create projectors", "obj path"} << QString();
        QTest::newRow("plain plane")
            << int(PlainPlane) << QStringList{"Plane"}
            << QStringList{"plane width", "wireframe", "uv rotate"}
            << QStringList{"image path", "create projectors"} << QString();
        QTest::newRow("guide image")
            << int(GuideImage) << QStringList{"Guide Image"}
            << QStringList{"create projectors", "wireframe", "uv rotate"}
            << QStringList{"plane width", "image path"} << QString();
        // The lock check must be enabled although the arc length is not, since ticking it is what
        // frees the arc length. dependentControlsAndQuietChecks() tests the locked state.
        QTest::newRow("cylinder wall, arc length unlocked")
            << int(Cylinder) << QStringList{"Cylinder"}
            << QStringList{"cylinder radius", "cylinder lock", "wireframe"}
            << QStringList{"cylinder arc length", "box wall"} << QString();
        QTest::newRow("box")
            << int(Box) << QStringList{"Box"} << QStringList{"box wall", "wireframe"}
            << QStringList{"cylinder radius", "plane width"} << QString();
        QTest::newRow("horseshoe")
            << int(Horseshoe) << QStringList{"Horseshoe"} << QStringList{"horseshoe rotation z"}
            << QStringList{"box wall"} << QString();
        // This row and its neighbours list a control of a similar kind as disabled, here the
        // horseshoe's rotation, to catch a refresh that mistakes one kind for the other or leaves
        // the controls of the last kind on.
        QTest::newRow("L shape")
            << int(LShape) << QStringList{"L Shape"} << QStringList{"l shape width"}
            << QStringList{"horseshoe rotation z"} << QString();
        QTest::newRow("dome")
            << int(Dome) << QStringList{"Dome"} << QStringList{"dome u"} << QStringList{"sphere v end"} << QString();
        QTest::newRow("sphere")
            << int(Sphere) << QStringList{"Sphere"} << QStringList{"sphere v end"} << QStringList{"dome u"}
            << QString();
        QTest::newRow("circle plane, grid")
            << int(CirclePlaneGrid) << QStringList{"Circle Plane"} << QStringList{"circle mode"}
            << QStringList{"circle u flip"} << QString();
        QTest::newRow("circle plane, polar")
            << int(CirclePlanePolar) << QStringList{"Circle Plane"} << QStringList{"circle mode", "circle u flip"}
            << QStringList() << QString();
        QTest::newRow("person")
            << int(Person) << QStringList{"Person"} << QStringList{"person height"} << QStringList{"wireframe"}
            << QString();
        QTest::newRow("OBJ mesh with its file")
            << int(ObjMesh) << QStringList{"OBJ"} << QStringList{"obj path", "wireframe"}
            << QStringList{"dxf path", "box wall"} << QString();
        // A drawing without extrusion is only lines, so there is no solid whose wireframe could be
        // shown. The line thickness is a separate setting and stays available.
        QTest::newRow("DXF without thickness: no wireframe")
            << int(FlatDxf) << QStringList{"DXF Settings"} << QStringList{"dxf thickness", "dxf path", "dxf browse"}
            << QStringList{"wireframe", "wireframe thickness", "obj path"} << QString();
        QTest::newRow("extruded DXF")
            << int(SolidDxf) << QStringList{"DXF Settings"} << QStringList{"dxf thickness", "wireframe"}
            << QStringList{"wireframe thickness"} << QString();
        // The extrusion field itself must stay enabled at 0, or the user could not leave this
        // state.
        QTest::newRow("closed curve of extrusion 0: Top and Floor off")
            << int(FlatClosedCurve) << QStringList{"Curve Settings"} << QStringList{"curve extrude"}
            << QStringList{"curve top", "curve floor", "wireframe"} << QString();
        QTest::newRow("extruded closed curve")
            << int(ExtrudedClosedCurve) << QStringList{"Curve Settings"}
            << QStringList{"curve extrude", "curve top", "curve floor", "wireframe"} << QStringList() << QString();
        QTest::newRow("extruded open curve")
            << int(ExtrudedOpenCurve) << QStringList{"Curve Settings"} << QStringList{"curve extrude", "wireframe"}
            << QStringList{"curve top", "curve floor"} << QString();
        QTest::newRow("comment")
            << int(Comment) << QStringList{"Comment"} << QStringList{"comment text"}
            << QStringList{"wireframe", "locator 1 x"} << QString();
        QTest::newRow("distance measure")
            << int(Distance) << QStringList{"Dimension"} << QStringList{"locator 1 x"}
            << QStringList{"comment text", "wireframe"} << QString();
    }
    // Builds one selection in a fresh window, refreshes the rows and compares them with the table.
    // The window has to be shown, because the last check asks for real visibility and not just for
    // a flag.
    void optionRowsByKind()
    {
        QFETCH(int, setup);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(QString, projectorTitle);

        MainWindow window;
        ThreeDViewTab *page = addView(window);
        QVERIFY(page);
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        build(Setup(setup), scene, dir);
        // The Mode combo shows the plane's mode once the Selected Object panel has been filled.
        if (setup == CirclePlanePolar) {
            QComboBox *mode = window.active3DView.selected.circlePlaneModeCombo;
            // The blocker keeps the combo's handler from running, so the test only changes what
            // the panel displays and does not edit the disc a second time.
            const QSignalBlocker blocker(mode);
            // The entry is found by its stored value, the same 1 that build() passed as mode, so
            // the order of the entries in the combo does not matter.
            mode->setCurrentIndex(mode->findData(1));
        }
        // The selection callback refreshed the rows; the table is what any later refresh keeps.
        window.update3DObjectOptionRows(scene->hasCurrentObject());

        const ThreeDViewWorkingSet &set = window.active3DView;
        const QHash<QString, QWidget *> rows = shownWidgets(set);
        // Catches a misspelt name in the table. Without this check such a name would never be
        // compared, because the loop below goes over the map's keys.
        for (const QString &name : shown)
            QVERIFY2(rows.contains(name), qPrintable(name));
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            QVERIFY2(it.value(), qPrintable(it.key()));
            // isHidden() reports the widget's own flag, not whether its parents can be seen, so a
            // row inside a hidden group is judged on its own. The two sides must differ: for a
            // box, "Box" gives false against true and passes, and "Dome" gives true against false
            // and passes.
            QVERIFY2(it.value()->isHidden() != shown.contains(it.key()), qPrintable(it.key()));
        }
        const QHash<QString, QWidget *> controls = enabledWidgets(set);
        for (const QString &name : enabled) {
            // value() yields null for an unknown name, so a typing error in the table fails here
            // with its name and does not crash on the next line.
            QVERIFY2(controls.value(name), qPrintable(name));
            // isEnabled() is also false when a parent is disabled, so this covers the group around
            // the control as well.
            QVERIFY2(controls.value(name)->isEnabled(), qPrintable(name));
        }
        for (const QString &name : disabled) {
            QVERIFY2(controls.value(name), qPrintable(name));
            QVERIFY2(!controls.value(name)->isEnabled(), qPrintable(name));
        }
        if (!projectorTitle.isEmpty())
            QCOMPARE(set.selected.projectorPanel->title(), projectorTitle);
        // isVisible() needs the whole chain of parents to be shown. It proves that the refresh did
        // not leave the panel's content hidden, whatever was selected.
        QVERIFY(set.panel.optionPanelContent->isVisible());
    }

    // The wireframe thickness follows its check box; the arc length follows its lock; the
    // check marks written by the refresh reach no handler.
    void dependentControlsAndQuietChecks()
    {
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        const ThreeDViewWorkingSet &set = window.active3DView;
        scene->addCylinderWall(QStringLiteral("Wall"), 4000, 3000, 180.0f, -200002);

        // The spy sits on the signal the real handlers listen to. If the refresh wrote the check
        // mark without blocking signals, the handler would write the value back into the scene as
        // if the user had clicked.
        QSignalSpy wireframeToggles(set.panel.showWireframeCheck, &QCheckBox::toggled);
        // The value is changed in the scene and not through the check box, so a correct mark
        // afterwards can only come from the refresh.
        scene->setWireframeVisible(true);
        window.update3DObjectOptionRows(true);
        QVERIFY(set.panel.showWireframeCheck->isChecked());
        QVERIFY(set.selected.wireframeThicknessSpin->isEnabled());
        QVERIFY(set.selected.wireframeThicknessLabel->isEnabled());
        QCOMPARE(wireframeToggles.count(), 0);

        scene->setWireframeVisible(false);
        window.update3DObjectOptionRows(true);
        // The mark was checked a moment ago, so this time the refresh surely changed it. The count
        // of 0 below therefore shows blocked signals and not an unchanged value.
        QVERIFY(!set.panel.showWireframeCheck->isChecked());
        QVERIFY(!set.selected.wireframeThicknessSpin->isEnabled());
        QVERIFY(!set.selected.wireframeThicknessLabel->isEnabled());
        QCOMPARE(wireframeToggles.count(), 0);

        // The lock as the wall stores it and the Selected Object panel shows it.
        D3D11SceneWidget::CylinderWallSettings wall = scene->currentCylinderWallSettings();
        wall.arcLengthLock = true;
        // The settings are read, changed in one field and written back, so the wall keeps its
        // radius, height and angle.
        scene->setCylinderWallSettings(wall, false, false, -1);
        {
            const QSignalBlocker blocker(set.selected.cylinderArcLengthLockCheck);
            // Blocked so that the check box's handler does not act on the wall. The refresh that
            // follows is then the only thing that can enable the arc length.
            set.selected.cylinderArcLengthLockCheck->setChecked(true);
        }
        window.update3DObjectOptionRows(true);
        QVERIFY(set.selected.cylinderArcLengthSpin->isEnabled());

        // Without an object every check that needs one is cleared.
        scene->selectObject(-1);
        window.update3DObjectOptionRows(false);
        QVERIFY(!set.panel.showShadingCheck->isChecked());
        QVERIFY(!set.panel.showShadingCheck->isEnabled());
        QVERIFY(!set.selected.cylinderArcLengthSpin->isEnabled());
        // The name check is the exception: without an object it goes to checked, not to cleared.
        // The colour button falls back to the text it has when disabled.
        QVERIFY(set.panel.projectorNameCheck->isChecked());
        QCOMPARE(set.panel.projectorDefaultColorButton->text(), QStringLiteral("Default"));
    }

    // A projector's source decides its file and output rows; the path shows with native
    // separators.
    void projectionSourceRows_data()
    {
        QTest::addColumn<bool>("movie");
        QTest::newRow("image file") << false;
        QTest::newRow("movie file") << true;
    }
    void projectionSourceRows()
    {
        QFETCH(bool, movie);
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        const ThreeDViewWorkingSet &set = window.active3DView;
        // A projector without a source comes first as the starting point: the output size and
        // default colour can be edited and no file row shows. The checks after
        // setProjectionSource() then prove a change and not a constant state.
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        window.update3DObjectOptionRows(true);
        QVERIFY(set.selected.outputWidthSpin->isEnabled());
        QVERIFY(set.panel.projectorDefaultColorButton->isEnabled());
        QVERIFY(set.selected.projectionFilePathRow->isHidden());

        QImage image(40, 30, QImage::Format_RGBA8888);
        image.fill(Qt::blue);
        // Only the name is made up here. Neither the picture nor the clip is written to disk, and
        // the file row must show its path regardless.
        const QString path = dir.filePath(movie ? QStringLiteral("clip.mp4") : QStringLiteral("slide.png"));
        // The flag selects the source code, -5 or -3, along with the file name. The small blue
        // image is handed over as the content in both rows.
        QVERIFY(scene->setProjectionSource(image, movie ? -5 : -3, QString(), QString(), path, QString()));
        window.update3DObjectOptionRows(true);
        QVERIFY(!set.selected.projectionFilePathRow->isHidden());
        // The expected text is taken from the scene and not from the local path, so the test does
        // not depend on the form in which the scene stores it.
        QCOMPARE(set.panel.projectionFilePathEdit->text(), QDir::toNativeSeparators(scene->currentProjectorImageFilePath()));
        QCOMPARE(set.panel.projectionFilePathEdit->toolTip(), set.panel.projectionFilePathEdit->text());
        QVERIFY(set.panel.projectionFilePathEdit->isEnabled());
        QVERIFY(set.panel.projectionFileBrowseButton->isEnabled());
        // With a file as the source, the output size, the default colour and the info text no
        // longer apply, so the refresh has to switch them off.
        QVERIFY(!set.selected.outputWidthSpin->isEnabled());
        QVERIFY(!set.panel.projectorDefaultColorButton->isEnabled());
        QVERIFY(!set.panel.projectorInfoTextCheck->isEnabled());
    }

    // Each object is a row with its icon, name and visibility; the scene's selection and
    // current object are the list's.
    void objectListRows()
    {
        // Four objects of different kinds are prepared so that each column of a row can go wrong
        // separately: one has no name, one is invisible, and the selection holds two rows that are
        // not neighbours.
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        LayerListWidget *list = window.active3DView.panel.objectList;
        scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        // The empty name is deliberate: the list must show the display name "Box", which is
        // checked after the loop.
        scene->addBox(QString(), 1000, 1000, 1000, -200006);
        scene->addCylinderWall(QStringLiteral("Wall"), 4000, 3000, 180.0f, -200002);
        scene->addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Here"), -200009);
        scene->setObjectVisible(2, false);
        scene->setSelection({0, 2}, 2);
        window.update3DObjectList();

        // Names and icon kinds come from the scene, one entry per object in object order, and the
        // list must match them row by row.
        const QList<QString> names = scene->objectDisplayNames();
        const std::vector<int> icons = scene->objectListIconKinds();
        QCOMPARE(list->count(), 4);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            QCOMPARE(item->text(), names.at(row));
            // The id an item carries is the index of its object in the scene. After a rebuild it
            // equals the row.
            QCOMPARE(LayerListWidget::itemId(item), row);
            QCOMPARE(item->checkState(), row == 2 ? Qt::Unchecked : Qt::Checked);
            QVERIFY(item->flags() & Qt::ItemIsEditable);
            QVERIFY(item->flags() & Qt::ItemIsDragEnabled);
            QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
            QVERIFY(item->toolTip().isEmpty());
            // QIcon has no comparison operator, so both icons are drawn at 24 by 24 and their
            // pixels are compared.
            QCOMPARE(item->icon().pixmap(24, 24).toImage(), createObjectIcon(icons[size_t(row)]).pixmap(24, 24).toImage());
            QCOMPARE(item->isSelected(), row == 0 || row == 2);
        }
        QCOMPARE(list->item(1)->text(), QStringLiteral("Box"));
        QCOMPARE(list->currentRow(), 2);
        // The refresh leaves the row counts on the list as properties: 4 is the number of objects
        // here, between the limits 1 and 6.
        QCOMPARE(list->property("tarvolentListVisibleRowCount").toInt(), 4);
        QCOMPARE(list->property("tarvolentListMinVisibleRows").toInt(), 1);
        QCOMPARE(list->property("tarvolentListMaxVisibleRows").toInt(), 6);

        // Nothing current: no current row, and nothing selected.
        scene->selectObject(-1);
        window.update3DObjectList();
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(list->selectedItems().isEmpty());
    }

    // A rebuild keeps where the list was scrolled to and how its signals were blocked, and
    // its handlers see nothing of it.
    void listScrollAndSignalBlockingKept_data()
    {
        QTest::addColumn<bool>("blockedBefore");
        QTest::newRow("signals open") << false;
        QTest::newRow("signals blocked") << true;
    }
    void listScrollAndSignalBlockingKept()
    {
        QFETCH(bool, blockedBefore);
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        LayerListWidget *list = window.active3DView.panel.objectList;
        // Fourteen rows are well above the six the list shows at most, so it has to scroll.
        for (int i = 0; i < 14; ++i)
            scene->addBox(QStringLiteral("Box %1").arg(i + 1), 1000, 1000, 1000, -200006);
        scene->selectObject(3);
        QCOMPARE(list->count(), 14);
        QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The layout settles through events, so the range is polled. It must exceed 2 because a
        // scroll bar limits its value to its maximum, and setValue(2) would otherwise be cut.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 2);
        list->verticalScrollBar()->setValue(2);

        // The spies are attached after the setup, so they count only what the rebuild below sends.
        QSignalSpy changed(list, &QListWidget::itemChanged);
        QSignalSpy selection(list, &QListWidget::itemSelectionChanged);
        QSignalSpy current(list, &QListWidget::currentRowChanged);
        // The two rows prove different things. With signals open, silent spies show that the
        // rebuild blocks them itself. With signals blocked, the next check shows that it restores
        // the earlier state and does not simply unblock at the end.
        list->blockSignals(blockedBefore);
        window.update3DObjectList();
        QCOMPARE(list->signalsBlocked(), blockedBefore);
        list->blockSignals(false);
        QCOMPARE(list->verticalScrollBar()->value(), 2);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(selection.count(), 0);
        QCOMPARE(current.count(), 0);
        QVERIFY(!window.active3DView.updatingObjectList);
        QCOMPARE(list->currentRow(), 3);

        // While another rebuild runs, a nested one leaves the list alone.
        window.active3DView.updatingObjectList = true;
        // Adding the box makes the scene report a change, which would normally rebuild the list.
        // The flag makes that rebuild return early, so the count stays at 14 with 15 objects in
        // the scene until the flag is cleared and the list is refreshed again.
        scene->addBox(QStringLiteral("Late"), 1000, 1000, 1000, -200006);
        QCOMPARE(list->count(), 14);
        window.active3DView.updatingObjectList = false;
        window.update3DObjectList();
        QCOMPARE(list->count(), 15);
    }

    // The panel scrolls to the group of a newly current object once; refreshing the same
    // object again leaves the scroll alone, and with nothing selected it goes to the top.
    void oneAutoScrollPerChangeOfObject()
    {
        MainWindow window;
        QVERIFY(addView(window));
        // The window is low on purpose. The option panel must be taller than its viewport, or
        // there would be no scrolling to observe.
        QVERIFY(showAndActivate(&window, QSize(1200, 640)));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        const ThreeDViewWorkingSet &set = window.active3DView;
        auto *area = window.activeThreeDViewTab->findChild<QScrollArea *>(QStringLiteral("threeDOptionScrollArea"));
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        // Maps the group into viewport coordinates, which already include the scroll position, and
        // accepts partial overlap, since a tall group may not fit completely. mapTo() requires the
        // viewport to be a parent of the target.
        const auto inView = [area](QWidget *target) {
            const QRect r(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
            return area->viewport()->rect().intersects(r);
        };

        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        // Adding the projector made it current, and its index is recorded at once. The scrolling
        // itself may come later through the event loop, so the next line polls for it.
        QCOMPARE(window.lastAutoScrolledObjectIndex, 1);
        QTRY_VERIFY(bar->value() > 0);
        QVERIFY(inView(set.selected.projectorPanel));

        // The same object refreshed: no second scroll.
        bar->setValue(0);
        window.update3DObjectOptionRows(true);
        // That nothing happens cannot be polled for. The wait gives a delayed scroll time to
        // arrive before the value is checked.
        QTest::qWait(50);
        QCOMPARE(bar->value(), 0);

        // Another object: one scroll to its group.
        scene->selectObject(0);
        QTRY_VERIFY(inView(set.selected.boxPanel));
        // Kept for the last step, which needs a position other than 0 to start from. The check for
        // a value above 0 makes sure of that.
        const int boxScroll = bar->value();
        QVERIFY(boxScroll > 0);
        bar->setValue(0);
        window.update3DObjectOptionRows(true);
        QTest::qWait(50);
        QCOMPARE(bar->value(), 0);

        // The panel's own selection changes do not scroll it.
        window.suppressPanelAutoScroll = true;
        scene->selectObject(1);
        QTest::qWait(50);
        QCOMPARE(bar->value(), 0);
        // The recorded index stays at the box although the projector is current now: a suppressed
        // scroll is not counted as done.
        QCOMPARE(window.lastAutoScrolledObjectIndex, 0);
        window.suppressPanelAutoScroll = false;

        // Nothing selected: back to the top.
        bar->setValue(boxScroll);
        scene->selectObject(-1);
        QTRY_COMPARE(bar->value(), 0);
        QCOMPARE(window.lastAutoScrolledObjectIndex, -1);
    }

    // A path field marks a path that names no file; its display and tooltip use the
    // platform's separators.
    void filePathField_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("path"); // "<dir>" stands for the temporary folder
        QTest::addColumn<bool>("missing");
        QTest::newRow("existing file") << true << "<dir>/there.obj" << false;
        // Blanks and backslashes are tolerated only when looking for the file. The field still
        // shows the path with its blanks, as the expected text is never trimmed.
        QTest::newRow("existing file, blanks and backslashes") << true << "  <dir>\\there.obj  " << false;
        QTest::newRow("missing file") << true << "<dir>/gone.obj" << true;
        QTest::newRow("a folder is no file") << true << "<dir>" << true;
        // An enabled field with an empty path counts as missing, so its tooltip is the message
        // with nothing after the line break.
        QTest::newRow("empty path") << true << "" << true;
        // A disabled field is emptied and never marked, even if the path names no file. Panels use
        // this for path fields of kinds that are not selected.
        QTest::newRow("disabled") << false << "<dir>/gone.obj" << false;
    }
    void filePathField()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, path);
        QFETCH(bool, missing);
        // The file is written anew for each data row, so the rows do not depend on one another.
        QVERIFY(!writeFile(dir, QStringLiteral("there.obj"), kTriangleObj).isEmpty());
        path.replace(QStringLiteral("<dir>"), dir.path());

        QLineEdit field;
        // A style is set beforehand so that the refresh has something to remove. On a fresh field
        // an empty style sheet would not show that an old mark is cleared.
        field.setStyleSheet(QStringLiteral("QLineEdit { color: blue; }"));
        QSignalSpy edits(&field, &QLineEdit::textChanged);
        setFilePathField(&field, enabled, path, QStringLiteral("OBJ"));
        const QString shown = enabled ? QDir::toNativeSeparators(path) : QString();
        QCOMPARE(field.text(), shown);
        QCOMPARE(field.isEnabled(), enabled);
        // setText() would normally send textChanged. The count of 0 shows that the helper blocks
        // the field while writing, so a refresh is not taken for the user's typing.
        QCOMPARE(edits.count(), 0);
        QVERIFY(!field.signalsBlocked());
        if (missing) {
            QCOMPARE(field.toolTip(), QStringLiteral("Missing OBJ file:\n%1").arg(shown));
            QCOMPARE(field.styleSheet(), QStringLiteral("QLineEdit { border: 1px solid #ff4d4f; color: #ff6b6b; }"));
        } else {
            QCOMPARE(field.toolTip(), shown);
            QVERIFY(field.styleSheet().isEmpty());
        }

        // A field that was blocked stays blocked.
        field.blockSignals(true);
        setFilePathField(&field, enabled, path, QStringLiteral("OBJ"));
        QVERIFY(field.signalsBlocked());
        // A panel may lack the field, so null has to be accepted. Coming back from the call is the
        // whole check.
        setFilePathField(nullptr, enabled, path, QStringLiteral("OBJ"));
    }

    // An imported OBJ whose file was deleted shows its path in red in the panel.
    void missingMeshFileInThePanel()
    {
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        const ThreeDViewSelectedObjectWidgets &s = window.active3DView.selected;
        const QString path = writeFile(dir, QStringLiteral("stage.obj"), kTriangleObj);
        QString error;
        QVERIFY2(scene->importObjFile(path, QString(), -200004, &error), qPrintable(error));
        window.update3DObjectOptionRows(true);
        QVERIFY(s.objPathEdit->styleSheet().isEmpty());
        QVERIFY(s.objPathBrowseButton->isEnabled());

        // The file goes away after a successful import, so the mesh is still in the scene. The
        // refresh has to look at the disk again each time, or the field would stay unmarked.
        QVERIFY(QFile::remove(path));
        window.update3DObjectOptionRows(true);
        const QString shown = QDir::toNativeSeparators(scene->currentMeshFilePath());
        QCOMPARE(s.objPathEdit->text(), shown);
        QCOMPARE(s.objPathEdit->toolTip(), QStringLiteral("Missing OBJ file:\n%1").arg(shown));
        QVERIFY(s.objPathEdit->styleSheet().contains(QStringLiteral("#ff4d4f")));
        // The other path fields are empty and unmarked.
        QVERIFY(s.imagePathEdit->text().isEmpty());
        QVERIFY(s.imagePathEdit->styleSheet().isEmpty());
        QVERIFY(!s.imagePathEdit->isEnabled());
    }

    // The expected angles follow 2 * atan(18 / f), the horizontal view of a frame 36 mm wide. For
    // 35 mm that is 2 * 27.22 = 54.43 degrees, and for 18 mm 2 * atan(1) = 90. Lengths outside 8
    // to 300 mm are limited first, so 4 mm gives the angle of 8 mm.
    void horizontalFieldOfView_data()
    {
        QTest::addColumn<double>("focalLength");
        QTest::addColumn<double>("degrees");
        QTest::newRow("35 mm") << 35.0 << 54.43;
        QTest::newRow("4 mm counts as 8 mm") << 4.0 << 132.08;
        QTest::newRow("500 mm counts as 300 mm") << 500.0 << 6.87;
        QTest::newRow("18 mm") << 18.0 << 90.0;
    }
    void horizontalFieldOfView()
    {
        QFETCH(double, focalLength);
        QFETCH(double, degrees);
        QWidget row;
        auto *fov = new QDoubleSpinBox(&row);
        // The helper finds the field by this object name among the row's children, so the name
        // must match the one the panel uses.
        fov->setObjectName(QStringLiteral("cameraHorizontalFovInput"));
        // A spin box rounds to its decimals, two by default, which would use up the tolerance of
        // 0.005 allowed below.
        fov->setDecimals(6);
        // The default maximum of 99.99 would cut the 132.08 degrees of the shortest lens.
        fov->setRange(0, 180);
        QSignalSpy changes(fov, &QDoubleSpinBox::valueChanged);
        setCameraHorizontalFovInput(&row, focalLength);
        QVERIFY2(std::fabs(fov->value() - degrees) < 0.005, qPrintable(QString::number(fov->value(), 'f', 6)));
        QCOMPARE(changes.count(), 0);

        // A row without the field, and no row, change nothing.
        QWidget bare;
        // A spin box without the expected name must be left alone, so the helper may not simply
        // take the first one it finds.
        auto *other = new QDoubleSpinBox(&bare);
        other->setValue(1);
        setCameraHorizontalFovInput(&bare, focalLength);
        setCameraHorizontalFovInput(nullptr, focalLength);
        QCOMPARE(other->value(), 1.0);
    }

    // The toggles that apply stand right after "Show Dimensions (D)"; the others are hidden,
    // and without anything to offer the row goes.
    void dimensionToggleRow_data()
    {
        // Here "setup" is an index into the selections array of the test and not a value of the
        // Setup enum. "toggles" holds the check boxes' texts in the order in which they must
        // stand.
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("showDimensions");
        QTest::addColumn<QStringList>("toggles");
        QTest::newRow("plane, dimensions on") << 0 << true << QStringList{"W", "H"};
        // Switching the dimensions off keeps the toggles in place and only disables them. The row
        // itself goes when there is nothing to offer.
        QTest::newRow("plane, dimensions off") << 0 << false << QStringList{"W", "H"};
        QTest::newRow("cylinder wall") << 1 << true << QStringList{"H", "R", "C"};
        QTest::newRow("projector") << 2 << true << QStringList{"H", "Distance"};
        QTest::newRow("distance measure") << 3 << true << QStringList{"Distance"};
        // A mixed selection offers the union of its kinds without repeats: W and H from the plane,
        // H, R and C from the wall, so H appears once.
        QTest::newRow("plane and cylinder") << 4 << true << QStringList{"W", "H", "R", "C"};
        QTest::newRow("comments only: no row") << 5 << true << QStringList();
        QTest::newRow("no object: no row") << 6 << true << QStringList();
    }
    void dimensionToggleRow()
    {
        QFETCH(int, setup);
        QFETCH(bool, showDimensions);
        QFETCH(QStringList, toggles);
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        const ThreeDViewPanelWidgets &p = window.active3DView.panel;
        QImage image(32, 32, QImage::Format_RGBA8888);
        image.fill(Qt::gray);
        // The order of the additions fixes the indexes used below: plane 0, wall 1, projector 2,
        // measure 3 and the comments 4 and 5.
        scene->addImagePlane(image, QStringLiteral("Plane"), 2000, 1000, -200000, 0.0f, true, QString(), 0, 0);
        scene->addCylinderWall(QStringLiteral("Wall"), 4000, 3000, 180.0f, -200002);
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        scene->addDistanceMeasure(QStringLiteral("Span"), 3000, -200008);
        scene->addAnnotationComment(QStringLiteral("A"), QStringLiteral("a"), -200009);
        scene->addAnnotationComment(QStringLiteral("B"), QStringLiteral("b"), -200009);
        const std::vector<int> selections[] = {{0}, {1}, {2}, {3}, {0, 1}, {4, 5}, {}};
        const std::vector<int> &selection = selections[setup];
        // The last selected object becomes the current one. The empty selection passes -1, and
        // back() is not called on it, which would be undefined.
        scene->setSelection(selection, selection.empty() ? -1 : selection.back());
        {
            // The check box's own handler would refresh the row too. With it blocked, the direct
            // call below is the only refresh being tested.
            const QSignalBlocker blocker(p.showDimensionsCheck);
            p.showDimensionsCheck->setChecked(showDimensions);
        }
        window.updateDimensionToggleRow(scene->hasCurrentObject());

        const bool offers = !toggles.isEmpty();
        QCOMPARE(p.dimensionToggleContainer->isHidden(), !offers);
        QCOMPARE(p.showDimensionsCheck->isEnabled(), offers);
        auto *grid = qobject_cast<QGridLayout *>(p.dimensionToggleContainer->layout());
        QVERIFY(grid);
        int row = -1, column = -1, span = 0;
        // Only the row and column matter, so both span results go into the same variable.
        grid->getItemPosition(grid->indexOf(p.showDimensionsCheck), &row, &column, &span, &span);
        QCOMPARE(QPair(row, column), QPair(0, 0));
        const QList<QCheckBox *> all{p.dimensionWidthCheck, p.dimensionHeightCheck, p.dimensionDepthCheck,
                                     p.dimensionRadiusCheck, p.dimensionCircumferenceCheck, p.dimensionDistanceCheck};
        for (QCheckBox *box : all) {
            // The box's text is its key in the table. indexOf() gives -1 for a toggle that is not
            // offered, which means hidden and disabled.
            const int position = int(toggles.indexOf(box->text()));
            QVERIFY2(box->isHidden() == (position < 0), qPrintable(box->text()));
            QVERIFY2(box->isEnabled() == (position >= 0 && showDimensions), qPrintable(box->text()));
            if (position >= 0) {
                grid->getItemPosition(grid->indexOf(box), &row, &column, &span, &span);
                // Visible toggles close up behind column 0. For the wall, H, R and C stand in
                // columns 1, 2 and 3, although the hidden W comes before them in the list.
                QCOMPARE(QPair(row, column), QPair(0, position + 1));
            }
        }
    }

    // An enabled colour button shows its colour and names it; a disabled one reads "Default".
    void colorButtonAppearance_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        // The first placeholder is the background and the second the text colour. The style uses
        // lower case colour names while the button's text uses upper case, so the two have to be
        // compared separately.
        const QString style = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid "
                                             "rgba(255,255,255,0.35); }QPushButton:hover { border-color: "
                                             "rgba(255,255,255,0.70); }");
        // An invalid colour is allowed on an enabled button: it gets the grey background but the
        // text "Default", as there is no colour to name.
        QTest::newRow("unset colour: grey, dark text") << QColor() << true << "Default"
                                                        << style.arg("#7e8286", "#111111");
        QTest::newRow("white") << QColor(Qt::white) << true << "#FFFFFF" << style.arg("#ffffff", "#111111");
        QTest::newRow("black") << QColor(Qt::black) << true << "#000000" << style.arg("#000000", "#ffffff");
        // Hue 120 at full saturation with value 128 is red 0, green 128, blue 0, hence #008000. It
        // is dark enough to get white text.
        QTest::newRow("an HSV colour is named in RGB") << QColor::fromHsv(120, 255, 128) << true << "#008000"
                                                       << style.arg("#008000", "#ffffff");
        QTest::newRow("disabled") << QColor(Qt::red) << false << "Default" << QString();
    }
    void colorButtonAppearance()
    {
        QFETCH(QColor, color);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        QFETCH(QString, style);
        QPushButton button(QStringLiteral("x"));
        // The button starts in the opposite state, so the helper must set the enabling itself for
        // the check to pass.
        button.setEnabled(!enabled);
        setColorButtonAppearance(&button, color, enabled);
        QCOMPARE(button.isEnabled(), enabled);
        QCOMPARE(button.text(), text);
        QCOMPARE(button.styleSheet(), style);
        setColorButtonAppearance(nullptr, color, enabled);
    }

    // The shared TUIO controls go into the texture section that has TUIO chosen, read that
    // layer, and stay disabled while no section has it.
    void tuioControlsFollowTheirLayer()
    {
        // Follows one set of TUIO controls as it moves: disabled at first, then in the second
        // section, then in the first, then disabled again for a projector. The order matters,
        // because choosing the second section first makes the later move visible.
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        ThreeDViewWorkingSet &set = window.active3DView;
        QWidget *content = set.panel.optionPanelContent;
        set.panel.tuioReceiveCheck = new QCheckBox(QStringLiteral("Receive TUIO"), content);
        set.panel.tuioPortSpin = new QSpinBox(content);
        // A spin box ends at 99 by default, so without this range a real port number would be cut
        // when the refresh writes it.
        set.panel.tuioPortSpin->setRange(1, 65535);
        // The spin box serves as its own row here, so moving or hiding the row acts directly on
        // it.
        set.panel.tuioPortRow = set.panel.tuioPortSpin;
        // The three pointers were written straight into the working set, so they are stored with
        // the view before the plane below sets off the scene's callbacks.
        window.storeActive3DViewControls();

        // A plane's panel builds its two texture sections when the plane is first selected.
        QImage image(32, 32, QImage::Format_RGBA8888);
        image.fill(Qt::gray);
        scene->addImagePlane(image, QStringLiteral("Plane"), 2000, 1000, -200000, 0.0f, true, QString(), 0, 0);
        window.update3DObjectOptionRows(true);
        // Collects the indexes of the sections in use by the property on their combos. The list
        // may hold combos that are not active, so a section's index need not be 0 or 1.
        QList<int> sections;
        for (int i = 0; i < set.textures.textureSourceCombos.size(); ++i) {
            if (set.textures.textureSourceCombos.at(i)->property("texturePanelActive").toBool())
                sections.append(i);
        }
        QCOMPARE(sections.size(), 2);
        QVERIFY(!set.panel.tuioReceiveCheck->isEnabled());
        QVERIFY(set.panel.tuioPortRow->isHidden());

        // What choosing TUIO leaves behind: the layer receives touches and its combo says so.
        const auto chooseTuio = [&set, scene](int section) {
            QComboBox *combo = set.textures.textureSourceCombos.at(section);
            const int layer = combo->property("textureLayer").toInt();
            // The combo's layer number maps to the scene's as 0 and 1 to 0, 2 to 1, 3 to 2. A
            // failing QVERIFY in a lambda leaves only the lambda, but the test is still recorded
            // as failed.
            QVERIFY(scene->setTuioReceiveEnabled(layer >= 2 ? layer - 1 : 0, true));
            combo->setCurrentIndex(combo->findData(-10005));
            // If the combo had no TUIO entry, findData() would give -1 and the combo would end up
            // without a current entry. This check catches that.
            QVERIFY(combo->currentData().toInt() == -10005);
        };
        const auto bodyOf = [&set](int section) {
            // The options layout sits inside the section's body, so its parent widget is the place
            // where the controls must land. A section without that layout gives null, which the
            // test checks before comparing.
            QVBoxLayout *options = textureSourceOptionsLayout(set.textures.textureSectionBoxes.at(section));
            return options ? options->parentWidget() : nullptr;
        };
        const auto layerOf = [&set](int section) {
            // The same mapping as in chooseTuio(), so that the port is read from the layer that
            // was switched on.
            const int layer = set.textures.textureSourceCombos.at(section)->property("textureLayer").toInt();
            return layer >= 2 ? layer - 1 : 0;
        };

        // The user picks TUIO in the second section.
        chooseTuio(sections.at(1));
        window.update3DObjectOptionRows(true);
        QVERIFY(bodyOf(sections.at(1)));
        QCOMPARE(set.panel.tuioReceiveCheck->parentWidget(), bodyOf(sections.at(1)));
        QCOMPARE(set.panel.tuioPortRow->parentWidget(), bodyOf(sections.at(1)));
        QVERIFY(set.panel.tuioReceiveCheck->isEnabled());
        QVERIFY(!set.panel.tuioPortRow->isHidden());
        QCOMPARE(set.panel.tuioPortSpin->value(), scene->tuioPort(layerOf(sections.at(1))));

        // The first section that takes TUIO gets the controls.
        chooseTuio(sections.at(0));
        window.update3DObjectOptionRows(true);
        QCOMPARE(set.panel.tuioReceiveCheck->parentWidget(), bodyOf(sections.at(0)));
        QCOMPARE(set.panel.tuioPortSpin->value(), scene->tuioPort(layerOf(sections.at(0))));

        // A kind that cannot receive touches leaves them disabled.
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        window.update3DObjectOptionRows(true);
        QVERIFY(!set.panel.tuioReceiveCheck->isEnabled());
        // The plane still receives TUIO, but the check must show the current object, which cannot,
        // so it has to be cleared as well as disabled.
        QVERIFY(!set.panel.tuioReceiveCheck->isChecked());
        QVERIFY(set.panel.tuioPortRow->isHidden());
    }

    // The scene's callbacks and the tab's keys keep the list and the rows up to date.
    void sceneCallbacksAndKeysRefresh()
    {
        // There is no explicit refresh call in this test. What the list and the groups show must
        // come from the scene's callbacks and the key handling alone.
        MainWindow window;
        ThreeDViewTab *page = addView(window);
        QVERIFY(page);
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        LayerListWidget *list = window.active3DView.panel.objectList;

        // Scene changed: the new object is listed. Selection changed: its group shows.
        scene->addCylinderWall(QStringLiteral("Wall"), 4000, 3000, 180.0f, -200002);
        QCOMPARE(list->count(), 1);
        QVERIFY(!window.active3DView.selected.cylinderPanel->isHidden());
        scene->selectObject(-1);
        QVERIFY(window.active3DView.selected.cylinderPanel->isHidden());

        // Ctrl+D duplicates and lists the copy.
        scene->selectObject(0);
        // The scene needs the keyboard focus for its shortcut, as it would have after a click into
        // the view.
        scene->setFocus();
        QTest::keyClick(scene, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(scene->objectCount(), 2);
        QCOMPARE(list->count(), 2);
        // Compared with the scene's own current index, so the test does not fix where the copy is
        // inserted.
        QCOMPARE(list->currentRow(), scene->currentObjectIndex());

        // Another view's scene reports to its own panel, whichever view is active.
        ThreeDViewTab *second = addView(window);
        QVERIFY(second && second != page);
        // Opening the second view made it the active one, so active3DView now means that view,
        // while "scene" still points to the first.
        D3D11SceneWidget *secondScene = window.active3DView.sceneWidget;
        secondScene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        // Added to the scene of the inactive view on purpose. A callback that used the active view
        // would put the projector into the wrong list.
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        // Three rows are the wall, its copy and the projector; the second view keeps its single
        // box. Both are read through the tabs' own state, because active3DView covers only the
        // active view.
        QCOMPARE(page->state()->panel.objectList->count(), 3);
        QCOMPARE(second->state()->panel.objectList->count(), 1);
        QVERIFY(!page->state()->selected.projectorPanel->isHidden());
        QVERIFY(second->state()->selected.projectorPanel->isHidden());
    }

    // A view opened from a record lists its objects at once.
    void viewFromARecordListsItsObjects()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        Guide3DViewSettings record;
        record.valid = true;
        record.title = QStringLiteral("Hall");
        for (const char *name : {"Left", "Right"}) {
            Guide3DObjectSettings object;
            // The kind code makes both objects projectors, and the names tell them apart. The
            // record's order must become the order of the rows.
            object.guide_index = ProjectorKindCode;
            object.name = QString::fromLatin1(name);
            record.objects.append(object);
        }
        window.show3DView(&record);
        LayerListWidget *list = window.active3DView.panel.objectList;
        // Nothing refreshes the list in between: opening the view has to fill it. No object is
        // current after loading, so the current row is -1 and not the first one.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Left"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Right"));
        QCOMPARE(list->currentRow(), -1);
    }
};

// Provides main() with the application object and runs the slots. The .moc include below is needed
// because a class with Q_OBJECT is defined in a .cpp file, so its generated code must be compiled
// here.
QTEST_MAIN(TestThreeDViewRefreshList)
#include "tst_threedviewrefresh_list.moc"
