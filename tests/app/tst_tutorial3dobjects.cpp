// The tutorial steps that add, select and edit 3D objects, run on the real window with a real
// 3D View and guide tab under Xvfb: what they add and select, the keys they read (wrong types
// fall back), the warnings that name the step, and where the pointer goes.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/TutorialCaptureRun.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"
#include "tests/app/threedview_fixture.h"
#include "tests/app/tutorial_run_fixture.h"
#include "tests/dialog_answers.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

using Scene = D3D11SceneWidget;

namespace {

const QByteArray kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const QByteArray kLineDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n2000\n21\n0\n0\nENDSEC\n0\nEOF\n";

// Steps are written with single quotes for readability.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad step in the test: %s", text);
    return document.object();
}

// The action tests' window and run, with a guide tab it remembers and a shown 3D View;
// scenario paths are taken in the test's folder.
struct Fixture : tutorial_test::RunFixture {
    GuideTab *guide = nullptr;
    ThreeDViewTab *view = nullptr;
    bool shown = false;

    explicit Fixture(const QString &scenarioFolder, bool withView = true, bool withGuide = true)
    {
        window.resize(1480, 920);
        if (withGuide)
            guide = threedview_test::addGuide(window, QStringLiteral("Hall"));
        if (withView) {
            window.show3DView(nullptr);
            view = window.threeDViewTabs.constLast();
        }
        shown = exposed();
        run.scenarioFolder = scenarioFolder;
        run.settlePasses = 0;
        run.guideTab = guide;
    }
    Scene *scene() const { return window.active3DView.sceneWidget; }

    // As the runner does: the step's place, then its action by name.
    bool step(const QJsonObject &object, int index = 0)
    {
        run.stepIndex = index;
        return runAction(object.value(QStringLiteral("action")).toString(), object);
    }
    bool step(const char *text, int index = 0) { return step(json(text), index); }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString colourName(const QColor &colour)
{
    return colour.isValid() ? colour.name() : QStringLiteral("invalid");
}

// The properties the option table checks, read back from the scene as text.
QString readBack(Scene *scene, const QString &name)
{
    const Scene::GuideObject *object = scene->currentObject();
    if (name == QLatin1String("name"))
        return object->name;
    if (name == QLatin1String("opacity"))
        return QString::number(scene->currentObjectOpacity());
    if (name == QLatin1String("wireframe"))
        return QString::number(scene->selectionWireframeThickness());
    if (name == QLatin1String("meshColor"))
        return colourName(object->meshColor);
    if (name == QLatin1String("widthMm"))
        return QString::number(object->widthMm);
    if (name == QLatin1String("planeWidth"))
        return QString::number(scene->currentPlaneSettings().widthMm);
    if (name == QLatin1String("planeCorner"))
        return QString::number(scene->currentPlaneSettings().cornerRadiusMm);
    if (name == QLatin1String("planeULines"))
        return QString::number(scene->currentPlaneSettings().uLines);
    if (name == QLatin1String("boxDepth"))
        return QString::number(scene->currentBoxSettings().depth);
    if (name == QLatin1String("boxTop"))
        return scene->currentBoxSettings().top ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("cylinderAngle"))
        return QString::number(scene->currentCylinderWallSettings().angleDeg);
    if (name == QLatin1String("sphereU"))
        return QString::number(scene->currentSphereSettings().uSegments);
    if (name == QLatin1String("throwRatio"))
        return QString::number(scene->transformState().throwRatio);
    if (name == QLatin1String("lensShiftX"))
        return QString::number(scene->transformState().lensShiftX);
    if (name == QLatin1String("outputWidth"))
        return QString::number(scene->transformState().resolutionWidth);
    if (name == QLatin1String("outputHeight"))
        return QString::number(scene->transformState().resolutionHeight);
    if (name == QLatin1String("showName"))
        return scene->isCurrentProjectorNameVisible() ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("showInfo"))
        return scene->isCurrentProjectorInfoTextVisible() ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("defaultColor"))
        return colourName(scene->currentProjectorDefaultColor());
    if (name == QLatin1String("commentText"))
        return scene->currentAnnotationText();
    if (name == QLatin1String("fontScale"))
        return QString::number(scene->currentAnnotationFontScale());
    return QStringLiteral("unknown property %1").arg(name);
}

} // namespace

class TestTutorial3DObjects : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<Fixture> reused;

    // One window and view for the rows of the table tests, its scene emptied for each row:
    // building a window with a 3D View costs about a second.
    Fixture &emptiedView()
    {
        if (!reused) {
            reused = std::make_unique<Fixture>(folder.path());
        } else {
            reused->scene()->clearScene();
            reused->window.update3DObjectList();
            reused->run.guideTab = reused->guide;
            reused->run.pointer->hide();
            reused->pointerEvents.clear();
        }
        return *reused;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_tutorial3dobjects"));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("media")));
        QVERIFY(threedview_test::solidPicture(1600, 900, Qt::darkCyan).save(folder.filePath("media/stage.png")));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("media/truss.obj")), kTriangleObj));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("media/floor.dxf")), kLineDxf));
    }
    void init() { QSettings().clear(); }
    void cleanupTestCase() { reused.reset(); }

    // The type is trimmed and lowered; each name adds its kind through the window's command.
    void addObjectByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("plane") << "plane" << "Plane";
        QTest::newRow("box with blanks and capitals") << "  Box " << "Box";
        QTest::newRow("cylinder") << "CYLINDER" << "Cylinder";
        QTest::newRow("horseshoe") << "horseshoe" << "Horseshoe";
        QTest::newRow("lshape") << "lshape" << "L Shape";
        QTest::newRow("l-shape") << "L-Shape" << "L Shape";
        QTest::newRow("roundedl") << "roundedL" << "L Shape";
        QTest::newRow("sphere") << "sphere" << "Sphere";
        QTest::newRow("projector") << "projector" << "Projector";
        QTest::newRow("camera") << "camera" << "Camera";
        QTest::newRow("curve") << "curve" << "Curve";
        QTest::newRow("distance") << "distance" << "Distance Measure";
        QTest::newRow("comment") << "comment" << "Comment";
        QTest::newRow("annotation") << "Annotation" << "Comment";
    }
    void addObjectByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, displayName);
        Fixture &f = emptiedView();
        QVERIFY(f.shown);
        QJsonObject step{{"action", "add3DObject"}, {"type", type}};
        QVERIFY(f.step(step));
        QCOMPARE(f.scene()->objectDisplayNames(), QStringList{displayName});
        QCOMPARE(f.scene()->currentObjectIndex(), 0);
        // The panel follows the new object.
        QCOMPARE(f.window.active3DView.panel.objectList->count(), 1);
    }

    // A kind that is not in the table, or no 3D View at all, adds nothing and fails; the
    // warning counts steps from 1 and shows the type as it was compared.
    void add3DObjectFailures_data()
    {
        QTest::addColumn<bool>("withView");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("warning");
        QTest::newRow("cube") << true << " Cube " << "Unknown 3D object type at step 4: cube";
        QTest::newRow("empty") << true << "" << "Unknown 3D object type at step 4: ";
        QTest::newRow("no view") << false << "box" << "";
    }
    void add3DObjectFailures()
    {
        QFETCH(bool, withView);
        QFETCH(QString, type);
        QFETCH(QString, warning);
        Fixture f(folder.path(), withView);
        QVERIFY(f.shown);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QVERIFY(!f.step(QJsonObject{{"action", "add3DObject"}, {"type", type}}, 3));
        for (ThreeDViewTab *view : f.window.threeDViewTabs)
            QCOMPARE(view->state()->sceneWidget->objectCount(), 0);
    }

    // Files are taken inside the scenario folder; a file that cannot be read is reported by
    // the command and fails the step through the unchanged object count.
    void addFileObject_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("warning");
        QTest::newRow("image") << " Image" << " media/stage.png " << true << "";
        QTest::newRow("obj") << "obj" << "media/truss.obj" << true << "";
        QTest::newRow("dxf") << "DXF" << "media/floor.dxf" << true << "";
        QTest::newRow("missing image") << "image" << "media/gone.png" << false << "";
        QTest::newRow("missing obj") << "obj" << "media/gone.obj" << false << "";
        QTest::newRow("other type") << "PNG" << "media/stage.png" << false << "Unknown 3D file object type at step 2: png";
    }
    void addFileObject()
    {
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(bool, added);
        QFETCH(QString, warning);
        Fixture &f = emptiedView();
        QVERIFY(f.shown);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        MessageBoxRecorder boxes;
        QCOMPARE(f.step(QJsonObject{{"action", "add3DFileObject"}, {"type", type}, {"file", file}}, 1), added);
        QCOMPARE(f.scene()->objectCount(), added ? 1 : 0);
        if (added)
            QCOMPARE(f.scene()->currentObject()->sourceFilePath, folder.filePath(file.trimmed()));
        const bool reported = !added && warning.isEmpty();
        QTRY_COMPARE(boxes.boxes.size(), reported ? 1 : 0);
    }

    void addPeople_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("heightMm");
        QTest::addColumn<int>("sourceCode");
        QTest::newRow("defaults") << QByteArray("{'action':'addPeople'}") << "Person 170 cm" << 500 << 1700 << -1;
        QTest::newRow("given") << QByteArray("{'action':'addPeople','name':'Guard','realWidth':600,'realHeight':1850,'sourceId':-200003}")
                               << "Guard" << 600 << 1850 << -200003;
        // A height given as text falls back to 1700; the width follows from the height.
        QTest::newRow("wrong types") << QByteArray("{'action':'addPeople','name':'','realWidth':0,'realHeight':'1.9 m'}")
                                     << "Person 170 cm" << 500 << 1700 << -1;
    }
    void addPeople()
    {
        QFETCH(QByteArray, step);
        QFETCH(QString, name);
        QFETCH(int, widthMm);
        QFETCH(int, heightMm);
        QFETCH(int, sourceCode);
        Fixture &f = emptiedView();
        QVERIFY(f.shown);
        QVERIFY(f.step(step.constData()));
        const Scene::GuideObject *person = f.scene()->currentObject();
        QVERIFY(person);
        QCOMPARE(person->kind, 5);
        QCOMPARE(person->name, name);
        QCOMPARE(person->widthMm, widthMm);
        QCOMPARE(person->heightMm, heightMm);
        QCOMPARE(person->sourceCode, sourceCode);
    }

    // Exact names first, then the first that contains the name ignoring case.
    void selectByName_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("current");
        // Objects: 0 "Stage Projector", 1 "Proj", 2 "projector b", 3 "Plane".
        QTest::newRow("exact beats contains") << QByteArray("{'action':'selectObjectByName','name':' Proj '}") << true
                                              << QList<int>{1} << 1;
        QTest::newRow("contains ignoring case") << QByteArray("{'action':'selectObjectByName','name':'PROJECTOR'}")
                                                << true << QList<int>{0} << 0;
        QTest::newRow("exact is case-sensitive") << QByteArray("{'action':'selectObjectByName','name':'proj'}") << true
                                                 << QList<int>{0} << 0;
        QTest::newRow("empty name") << QByteArray("{'action':'selectObjectByName','name':'  '}") << false
                                    << QList<int>{3} << 3;
        QTest::newRow("no match") << QByteArray("{'action':'selectObjectByName','name':'Truss'}") << false
                                  << QList<int>{3} << 3;
        QTest::newRow("name not a string") << QByteArray("{'action':'selectObjectByName','name':3}") << false
                                           << QList<int>{3} << 3;
        QTest::newRow("several, once each, last is current")
            << QByteArray("{'action':'selectObjectsByName','names':['Plane','projector b',7,'plane','Nothing']}") << true
            << QList<int>{3, 2} << 2;
        QTest::newRow("primary found") << QByteArray("{'action':'selectObjectsByName','names':['Plane','Proj'],'primaryName':'plane'}")
                                       << true << QList<int>{3, 1} << 3;
        QTest::newRow("primary outside the names is added")
            << QByteArray("{'action':'selectObjectsByName','names':['Plane'],'primaryName':'Stage'}") << true
            << QList<int>{3, 0} << 0;
        QTest::newRow("primary unmatched") << QByteArray("{'action':'selectObjectsByName','names':['Proj','Plane'],'primaryName':'Truss'}")
                                           << true << QList<int>{1, 3} << 3;
        QTest::newRow("nothing found") << QByteArray("{'action':'selectObjectsByName','names':['Truss',''],'primaryName':'Plane'}")
                                       << false << QList<int>{3} << 3;
        QTest::newRow("names not an array") << QByteArray("{'action':'selectObjectsByName','names':'Plane'}") << false
                                            << QList<int>{3} << 3;
        QTest::newRow("index") << QByteArray("{'action':'selectObject','index':2}") << true << QList<int>{2} << 2;
        QTest::newRow("index -1 selects nothing") << QByteArray("{'action':'selectObject'}") << true << QList<int>{} << -1;
        QTest::newRow("index past the end selects nothing") << QByteArray("{'action':'selectObject','index':4}") << true
                                                            << QList<int>{} << -1;
    }
    void selectByName()
    {
        QFETCH(QByteArray, step);
        QFETCH(bool, ok);
        QFETCH(QList<int>, selection);
        QFETCH(int, current);
        Fixture &f = emptiedView();
        QVERIFY(f.shown);
        for (const char *name : {"Stage Projector", "Proj", "projector b"})
            f.scene()->addProjector(QString::fromLatin1(name), 520, 260, -200001);
        f.scene()->addPerson(QStringLiteral("Plane"), 500, 1700, -1);
        QCOMPARE(f.scene()->currentObjectIndex(), 3);

        QCOMPARE(f.step(step.constData()), ok);
        const std::vector<int> selected = f.scene()->selectedObjectIndices();
        QCOMPARE(QList<int>(selected.begin(), selected.end()), selection);
        QCOMPARE(f.scene()->currentObjectIndex(), current);
    }

    // Name, look, optics and shape of the current object; keys of another type use their
    // defaults, kinds without a shape row keep their size.
    void objectOptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plane shape and look")
            << "plane" << QByteArray("'name':'  Back Wall ','opacity':0.4,'wireframeThickness':3,'meshColor':'#35c27e','width':4500,'cornerRadius':200,'uLines':4")
            << QStringList{"name=Back Wall", "opacity=0.4", "wireframe=3", "meshColor=#35c27e", "planeWidth=4500",
                           "planeCorner=200", "planeULines=4"};
        QTest::newRow("wrong types fall back")
            << "plane" << QByteArray("'opacity':'half','wireframeThickness':null,'width':'wide','uLines':2.5")
            << QStringList{"name=Plane", "opacity=1", "wireframe=1", "planeWidth=6000", "planeULines=0"};
        QTest::newRow("opacity clamped") << "plane" << QByteArray("'opacity':7") << QStringList{"opacity=1"};
        QTest::newRow("no colour") << "plane" << QByteArray("'meshColor':'greenish','name':''")
                                   << QStringList{"meshColor=invalid", "name=Plane"};
        QTest::newRow("imported image keeps its size")
            << "image" << QByteArray("'name':'Poster','opacity':0.5,'meshColor':'red','width':100,'height':100")
            << QStringList{"name=Poster", "opacity=0.5", "meshColor=invalid", "widthMm=1600"};
        QTest::newRow("box") << "box" << QByteArray("'depth':2500,'top':false,'wall':'no'")
                             << QStringList{"boxDepth=2500", "boxTop=false"};
        QTest::newRow("cylinder") << "cylinder" << QByteArray("'angle':90") << QStringList{"cylinderAngle=90"};
        QTest::newRow("sphere") << "sphere" << QByteArray("'uLines':12") << QStringList{"sphereU=12"};
        QTest::newRow("projector optics and labels")
            << "projector"
            << QByteArray("'throwRate':1.6,'lensShiftX':25,'outputWidth':0,'outputHeight':1080,'showName':false,'showInfo':false,'defaultColor':' #102030 '")
            << QStringList{"throwRatio=1.6", "lensShiftX=25", "outputWidth=1", "outputHeight=1080", "showName=false",
                           "showInfo=false", "defaultColor=#102030"};
        QTest::newRow("projector clamps") << "projector" << QByteArray("'throwRate':40,'outputWidth':50000")
                                          << QStringList{"throwRatio=10", "outputWidth=16384"};
        QTest::newRow("comment") << "comment" << QByteArray("'text':'Enter here','fontScale':2.5")
                                 << QStringList{"commentText=Enter here", "fontScale=2.5"};
        QTest::newRow("comment font scale not a number") << "comment" << QByteArray("'fontScale':'big'")
                                                         << QStringList{"commentText=Comment", "fontScale=1"};
    }
    void objectOptions()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, keys);
        QFETCH(QStringList, expected);
        Fixture &f = emptiedView();
        QVERIFY(f.shown);
        if (kind == QLatin1String("image"))
            f.window.add3DImageFiles({folder.filePath(QStringLiteral("media/stage.png"))});
        else
            QVERIFY(f.step(QJsonObject{{"action", "add3DObject"}, {"type", kind}}));
        QVERIFY(f.scene()->hasCurrentObject());
        if (kind == QLatin1String("comment"))
            f.scene()->setCommentFontScale(1.7f);

        QVERIFY(f.step(json(QByteArray("{\"action\":\"set3DObjectOptions\"," + keys + "}").constData())));
        for (const QString &entry : expected) {
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            QCOMPARE(name + QLatin1Char('=') + readBack(f.scene(), name), entry);
        }
    }

    void objectOptionsNeedACurrentObject()
    {
        Fixture f(folder.path());
        QVERIFY(f.shown);
        QVERIFY(f.step("{'action':'add3DObject','type':'plane'}"));
        QVERIFY(f.step("{'action':'selectObject','index':-1}"));
        QVERIFY(!f.step("{'action':'set3DObjectOptions','name':'Wall'}"));
        f.scene()->setCurrentObjectIndex(0);
        QCOMPARE(f.scene()->currentObject()->name, QStringLiteral("Plane"));
    }

    // The panel's check box is pointed at (not clicked); the scene's flag of the selected
    // projectors or objects changes.
    void displayFlags_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("pointUi");
        QTest::newRow("frustum") << "setProjectorFrustum" << false;
        QTest::newRow("frustum pointed at") << "setProjectorFrustum" << true;
        QTest::newRow("projection pointed at") << "setProjectorProjectionVisible" << true;
        QTest::newRow("dimensions") << "setSelectedDimensions" << false;
        QTest::newRow("dimensions pointed at") << "setSelectedDimensions" << true;
    }
    void displayFlags()
    {
        QFETCH(QString, action);
        QFETCH(bool, pointUi);
        Fixture &f = emptiedView();
        QVERIFY(f.shown);
        QVERIFY(f.step("{'action':'add3DObject','type':'projector'}"));
        // As the runner settles after each step: the panel's own scroll to the new object
        // comes before the next step.
        f.run.waitWithEvents(100);
        ThreeDViewPanelWidgets &panel = f.window.active3DView.panel;
        const QHash<QString, QCheckBox *> checks{{"setProjectorFrustum", panel.showProjectionFrustumCheck},
                                                 {"setProjectorProjectionVisible", panel.showProjectionCheck},
                                                 {"setSelectedDimensions", panel.showDimensionsCheck}};
        const auto flag = [&] {
            if (action == QLatin1String("setProjectorFrustum"))
                return f.scene()->isProjectionFrustumVisible();
            if (action == QLatin1String("setProjectorProjectionVisible"))
                return f.scene()->isProjectionVisible();
            return f.scene()->areSelectedDimensionsVisible();
        };
        const bool before = flag();
        QJsonObject step{{"action", action}, {"visible", !before}, {"pointUi", pointUi}, {"moveMs", 40}};
        QVERIFY(f.step(step));
        QCOMPARE(flag(), !before);
        QVERIFY(!!f.presses().isEmpty());
        if (pointUi) {
            QVERIFY(!f.pointerEvents.isEmpty());
            // On the check box; the refresh after the step may shift the rows a little.
            QCheckBox *check = checks.value(action);
            const QRect box(check->mapTo(&f.window, QPoint()), check->size());
            QVERIFY2(box.adjusted(-8, -8, 8, 8).contains(f.pointerEvents.constLast().position),
                     qPrintable(QStringLiteral("%1,%2").arg(f.pointerEvents.constLast().position.x()).arg(f.pointerEvents.constLast().position.y())));
        } else {
            QVERIFY(f.pointerEvents.isEmpty());
        }
        // "visible" of another type is true.
        step.insert(QStringLiteral("visible"), QStringLiteral("no"));
        QVERIFY(f.step(step));
        QCOMPARE(flag(), true);
    }

    // Labels follow the heat map whatever the step says; a missing key keeps its value.
    void pixelFootprint()
    {
        Fixture &f = emptiedView();
        QVERIFY(f.shown);
        QVERIFY(f.step("{'action':'add3DObject','type':'projector'}"));
        QVERIFY(f.step("{'action':'setProjectorPixelFootprint','heatmap':true,'labels':false,'grid':true,'opacity':0.2}"));
        Scene::ProjectorPixelFootprintSettings s = f.scene()->currentProjectorPixelFootprintSettings();
        QVERIFY(s.heatmapVisible);
        QVERIFY(s.labelsVisible);
        QVERIFY(s.gridVisible);
        QCOMPARE(s.heatmapOpacity, 1.0f);
        QVERIFY(f.step("{'action':'setProjectorPixelFootprint','heatmap':false}"));
        s = f.scene()->currentProjectorPixelFootprintSettings();
        QVERIFY(!s.heatmapVisible);
        QVERIFY(!s.labelsVisible);
        QVERIFY(s.gridVisible);
    }

    // The selected projectors project the remembered guide, then the default again; asking
    // for the guide twice is no failure, a selection without projectors is.
    void projectionSources()
    {
        Fixture f(folder.path());
        QVERIFY(f.shown);
        const int id = MainWindow::guideSourceId(f.guide);
        QVERIFY(id >= 0);
        QVERIFY(f.step("{'action':'add3DObject','type':'projector'}"));
        QVERIFY(f.step("{'action':'add3DObject','type':'projector'}"));
        f.scene()->setSelectedObjectIndices({0, 1}, 1);

        QVERIFY(f.step("{'action':'setProjectorImageToCurrentGuide'}"));
        for (int index : {0, 1}) {
            f.scene()->setSelectedObjectIndices({0, 1}, index);
            QCOMPARE(f.scene()->currentProjectorSource(), id);
        }
        QVERIFY(f.step("{'action':'setProjectorImageToCurrentGuide'}"));

        QVERIFY(f.step("{'action':'setProjectorImageDefault'}"));
        for (int index : {0, 1}) {
            f.scene()->setSelectedObjectIndices({0, 1}, index);
            QCOMPARE(f.scene()->currentProjectorSource(), -1);
        }

        QVERIFY(f.step("{'action':'add3DObject','type':'plane'}"));
        QVERIFY(!f.step("{'action':'setProjectorImageToCurrentGuide'}"));
        f.run.guideTab = nullptr;
        f.scene()->setCurrentObjectIndex(0);
        QVERIFY(!f.step("{'action':'setProjectorImageToCurrentGuide'}"));
        QCOMPARE(f.scene()->currentProjectorSource(), -1);
    }

    // The remembered guide becomes a guide image plane of its size, named by its text unless
    // the step names it; the selection panel shows that guide's row and is gone afterwards.
    void addGuideImage_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bottomCentre");
        QTest::newRow("defaults") << QByteArray() << "Hall" << true;
        QTest::newRow("named, centred pivot") << QByteArray(",'name':'Screen','pivotBottomCenter':false") << "Screen"
                                              << false;
        QTest::newRow("empty name") << QByteArray(",'name':''") << "Guide" << true;
        QTest::newRow("with the selection panel and pointer")
            << QByteArray(",'clickButton':true,'buttonMoveMs':30,'clickHoldMs':10,'postClickMs':10,'showGuideSelection':true,'selectionShowMs':10,'selectionMoveMs':30,'selectionClickHoldMs':10,'selectionHoldMs':10,'selectionAddMoveMs':30,'selectionAddHoldMs':10,'selectionCloseMs':10,'pointGuideOptions':true,'optionsMoveMs':30,'optionsHoldMs':10")
            << "Hall" << true;
    }
    void addGuideImage()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QString, name);
        QFETCH(bool, bottomCentre);
        Fixture f(folder.path());
        QVERIFY(f.shown);
        // The guide as created: a change now would rename its guide images after the
        // window's quiet period.
        const GuideSettings settings = f.guide->settings();

        // What the selection panel shows while it is up, seen from the pointer's reports.
        QStringList panelTexts;
        bool panelChecked = false;
        f.onPointer = [&](const tutorial_test::PointerEvent &) {
            if (auto *panel = f.window.findChild<QFrame *>(QStringLiteral("tutorialGuideSelectionPanel"))) {
                panelTexts.clear();
                for (QLabel *label : panel->findChildren<QLabel *>())
                    panelTexts << label->text();
                panelChecked = panel->findChild<QCheckBox *>()->isChecked();
            }
        };

        QVERIFY(f.step(json(QByteArray("{\"action\":\"addGuideImage\"" + keys + "}").constData())));
        const Scene::GuideObject *object = f.scene()->currentObject();
        QVERIFY(object);
        QCOMPARE(object->kind, 0);
        QCOMPARE(object->name, name);
        QCOMPARE(object->sourceCode, MainWindow::guideSourceId(f.guide));
        QCOMPARE(object->widthMm, settings.real_width);
        QCOMPARE(object->heightMm, settings.real_height);
        // The grid lines between the guide's columns and rows.
        QCOMPARE(object->guideULines, settings.col - 1);
        QCOMPARE(object->guideVLines, settings.row - 1);
        QCOMPARE(object->pivotBottomCenter, bottomCentre);
        QVERIFY(!f.window.findChild<QFrame *>(QStringLiteral("tutorialGuideSelectionPanel")));

        if (keys.contains("showGuideSelection")) {
            const QSize pixels = f.guide->guideImageSize();
            QVERIFY(panelTexts.contains(QStringLiteral("Add Guide")));
            QVERIFY2(panelTexts.contains(QStringLiteral("Hall\n%1 x %2px").arg(pixels.width()).arg(pixels.height())),
                     qPrintable(panelTexts.join(QLatin1Char('|'))));
            QVERIFY(panelChecked);
            // Button, check box and Add Selected were each pressed once; the pointer ended on
            // the guide image's option group.
            QCOMPARE(f.presses().size(), 3);
            QCOMPARE(f.pointerEvents.constLast().position,
                     f.run.pointerWidgetPoint(f.window.active3DView.selected.guideImagePanel));
        } else {
            QVERIFY(f.pointerEvents.isEmpty());
        }
    }

    void addGuideImageFailures_data()
    {
        QTest::addColumn<bool>("withView");
        QTest::addColumn<bool>("withGuide");
        QTest::newRow("no guide tab") << true << false;
        QTest::newRow("no 3D View") << false << true;
    }
    void addGuideImageFailures()
    {
        QFETCH(bool, withView);
        QFETCH(bool, withGuide);
        Fixture f(folder.path(), withView, withGuide);
        QVERIFY(f.shown);
        bool panelSeen = false;
        f.onPointer = [&](const tutorial_test::PointerEvent &) {
            panelSeen = panelSeen || f.window.findChild<QFrame *>(QStringLiteral("tutorialGuideSelectionPanel"));
        };
        QVERIFY(!f.step("{'action':'addGuideImage','showGuideSelection':true,'selectionShowMs':10}"));
        QVERIFY(!panelSeen);
        QVERIFY(!f.window.findChild<QFrame *>(QStringLiteral("tutorialGuideSelectionPanel")));
        if (f.scene())
            QCOMPARE(f.scene()->objectCount(), 0);
    }

    // The pointer cannot press the button, so the step creates the projectors itself; a
    // hidden button gets no click at all.
    void generateProjectors_data()
    {
        QTest::addColumn<bool>("clickButton");
        QTest::addColumn<bool>("hideButton");
        QTest::newRow("direct") << false << false;
        QTest::newRow("clicked") << true << false;
        QTest::newRow("button hidden") << true << true;
    }
    void generateProjectors()
    {
        QFETCH(bool, clickButton);
        QFETCH(bool, hideButton);
        Fixture f(folder.path());
        QVERIFY(f.shown);
        GuideSettings settings = f.guide->settings();
        settings.projector_count = 3;
        settings.projector_count_y = 1;
        f.guide->applySettings(settings, true);
        QVERIFY(f.step("{'action':'addGuideImage'}"));
        QPushButton *button = f.window.active3DView.panel.createProjectorsButton;
        QVERIFY(button);
        if (hideButton)
            button->hide();
        f.pointerEvents.clear();

        QJsonObject step{{"action", "generateProjectors"}, {"clickButton", clickButton}, {"buttonMoveMs", 30},
                         {"clickHoldMs", 10}, {"postClickMs", 10}};
        QVERIFY(f.step(step));
        QStringList projectors = f.scene()->objectDisplayNames().filter(QStringLiteral("Projector"));
        QCOMPARE(projectors.size(), 3);
        QCOMPARE(!f.presses().isEmpty(), clickButton && !hideButton);
        QCOMPARE(f.window.active3DView.panel.objectList->count(), 4);
    }

    // Without a 3D View every step of the group fails and nothing is added anywhere.
    void everyStepNeedsAView_data()
    {
        QTest::addColumn<QByteArray>("step");
        for (const char *text :
             {"{'action':'generateProjectors'}", "{'action':'addPeople'}",
              "{'action':'add3DFileObject','type':'image','file':'media/stage.png'}", "{'action':'selectObject'}",
              "{'action':'selectObjectByName','name':'Plane'}", "{'action':'selectObjectsByName','names':['Plane']}",
              "{'action':'frameAll'}", "{'action':'set3DObjectOptions'}", "{'action':'setProjectorFrustum'}",
              "{'action':'setProjectorProjectionVisible'}", "{'action':'setProjectorImageToCurrentGuide'}",
              "{'action':'setProjectorImageDefault'}", "{'action':'setProjectorPixelFootprint'}",
              "{'action':'setSelectedDimensions','pointUi':true}"})
            QTest::newRow(text) << QByteArray(text);
    }
    void everyStepNeedsAView()
    {
        QFETCH(QByteArray, step);
        Fixture f(folder.path(), false);
        QVERIFY(f.shown);
        MessageBoxRecorder boxes;
        QVERIFY(!f.step(step.constData()));
        QVERIFY(f.window.threeDViewTabs.isEmpty());
        QVERIFY(f.pointerEvents.isEmpty());
        QVERIFY(boxes.boxes.isEmpty());
    }

    // Through the runner: the steps are in its table, and the warning names the step the
    // runner is at, counted from 1.
    void scenarioRun()
    {
        Fixture f(folder.path());
        QVERIFY(f.shown);
        const QString scenario = folder.filePath(QStringLiteral("objects.json"));
        QVERIFY(writeFile(scenario, QJsonDocument(json("{'outputDirectory':'shots','settlePasses':1,'settleMs':5,"
                                                       "'steps':["
                                                       "{'action':'add3DObject','type':'box'},"
                                                       "{'action':'set3DObjectOptions','name':'Stage','depth':2000},"
                                                       "{'action':'add3DObject','type':'projector'},"
                                                       "{'action':'selectObjectByName','name':'stag'},"
                                                       "{'action':'add3DObject','type':' Cube '},"
                                                       "{'action':'add3DObject','type':'plane'}]}"))
                                            .toJson()));
        QTest::ignoreMessage(QtWarningMsg, "Unknown 3D object type at step 5: cube");
        QTest::ignoreMessage(QtWarningMsg, "Tutorial capture scenario failed at step 5 (add3DObject).");
        QVERIFY(!f.window.captureTutorialScreenshotsFromScenario(scenario));
        QCOMPARE(f.scene()->objectDisplayNames(), (QStringList{"Stage", "Projector"}));
        QCOMPARE(f.scene()->currentObjectIndex(), 0);
        QCOMPARE(f.scene()->currentBoxSettings().depth, 2000.0f);
    }

    // Framing moves the camera so that a far object comes into view.
    void frameAll()
    {
        Fixture f(folder.path());
        QVERIFY(f.shown);
        QVERIFY(f.step("{'action':'add3DObject','type':'box'}"));
        Scene::TransformState moved = f.scene()->transformState();
        moved.positionX = 40.0f;
        f.scene()->setTransformState(moved);
        const Scene::CameraState before = f.scene()->cameraState();
        QVERIFY(f.step("{'action':'frameAll'}"));
        const Scene::CameraState after = f.scene()->cameraState();
        QVERIFY2(std::abs(after.targetX - 40.0f) < std::abs(before.targetX - 40.0f),
                 qPrintable(QStringLiteral("%1 -> %2").arg(before.targetX).arg(after.targetX)));
    }
};

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestTutorial3DObjects test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tutorial3dobjects.moc"
