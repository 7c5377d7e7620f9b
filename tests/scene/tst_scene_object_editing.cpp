// Editing curves, DXF drawings, comments and distance ends through the option panel,
// renaming, replacing an image plane's picture or a mesh's file, and the current-object
// queries the panel uses.
#include <QtTest>

#include "scene/core/SceneShapeSettings.h"
#include "tests/scene/scene_edit_helpers.h"

#include <QTemporaryDir>

#include <functional>

using GuideObject = D3D11SceneWidget::GuideObject;
using scene_test::near;

namespace {

// Builds the object by hand with the two ends of a line from x = -1 to x = 1, so the tests need no
// DXF file on disk. The path is filled in from the name, giving "/drawings/D.dxf" for "D".
GuideObject dxfDrawing(const QString &name, float thickness = 0.0f)
{
    GuideObject o;
    o.kind = 7;
    o.name = name;
    o.sourceCode = D3D11SceneWidget::DxfSourceCode;
    o.sourceFilePath = QStringLiteral("/drawings/%1.dxf").arg(name);
    o.meshColorVertices = {{-1, 0, 0, 1, 1, 1, 1}, {1, 0, 0, 1, 1, 1, 1}};
    o.dxfLineThickness = thickness;
    return o;
}

// The handles lie 0.1 to either side of the anchor along x, so points that share a z value form a
// straight line whose length is simply the distance between the end anchors.
D3D11SceneWidget::CurvePoint curvePoint(float x, float z)
{
    D3D11SceneWidget::CurvePoint p;
    p.anchor = {x, 0.0f, z};
    p.inHandle = {x - 0.1f, 0.0f, z};
    p.outHandle = {x + 0.1f, 0.0f, z};
    p.handlesLinear = true;
    return p;
}

// An OBJ file of one triangle whose corners are the given points plus (0, 1, 0).
QString writeTriangleObj(const QString &path, float x0, float x1)
{
    QFile file(path);
    // The empty string tells the caller that nothing was written; replaceMesh() checks for it
    // before using either path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    // The first arg() fills both places of %1 and the second fills %2. With 10 and 12 the corners
    // are (10, 0, 0), (12, 0, 0) and (10, 1, 0), so the centre in x is 11.
    file.write(QStringLiteral("v %1 0 0\nv %2 0 0\nv %1 1 0\nf 1 2 3\n").arg(x0).arg(x1).toLatin1());
    return path;
}

float minVertexX(const GuideObject &o)
{
    // An object without vertices returns this large start value, so a comparison with an expected
    // edge fails instead of passing by chance.
    float x = 1e9f;
    for (const auto &v : o.meshColorVertices)
        x = std::min(x, v.x);
    return x;
}

} // namespace

class TestSceneObjectEditing : public QObject {
    Q_OBJECT
public:
    // Qt Test calls this static hook before it creates the application object, so set-up that must
    // come earlier than that belongs here and not in initTestCase().
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // Runs before the test functions. If it fails, Qt Test runs none of them, so the tests that
    // write files can rely on the folder.
    void initTestCase() { QVERIFY(dir.isValid()); }
    void comments();
    void curves();
    void dxfSettingsFollowTheSelection();
    void distanceEnds();
    void renaming();
    void replaceImage();
    void replaceMesh();
    void currentObjectQueries();

private:
    // Shared by the image and mesh tests and deleted with the test object. Files written here need
    // names that differ between tests.
    QTemporaryDir dir;
};

// Checks the text and font scale setters, which return true when the stored value changes. Three
// calls do so here, and they must leave exactly three undo steps beyond the one count taken after
// adding the comment.
void TestSceneObjectEditing::comments()
{
    SceneProbe view;
    QCOMPARE(view.currentAnnotationFontScale(), 1.0f);
    QVERIFY(!view.setCommentText(QStringLiteral("no comment here")));
    view.addAnnotationComment(QString(), QStringLiteral("Note"), D3D11SceneWidget::CommentSourceCode);
    const int steps = view.undoCount();
    // Blank text is not refused: it is replaced by the default "Comment". That differs from
    // "Note", so the call counts as a change.
    QVERIFY(view.setCommentText(QStringLiteral("   ")));
    QCOMPARE(view.currentAnnotationText(), QStringLiteral("Comment"));
    // The spaces are trimmed before comparing, so this equals the present text and adds no undo
    // step.
    QVERIFY(!view.setCommentText(QStringLiteral(" Comment ")));
    QCOMPARE(view.undoCount(), steps + 1);
    QVERIFY(view.setCommentFontScale(500.0f));
    QCOMPARE(view.currentAnnotationFontScale(), 100.0f);
    // The scale already stands at its upper limit of 100, so a value just above it changes
    // nothing.
    QVERIFY(!view.setCommentFontScale(100.00005f));
    QVERIFY(view.setCommentFontScale(0.0f));
    // Zero is raised to the lower limit of 0.25.
    QCOMPARE(view.object(0).annotationLabelFontScale, 0.25f);
    // NaN compares false with every number, so a plain range check can let it through. The call
    // must refuse it and keep the stored scale.
    QVERIFY(!view.setCommentFontScale(std::numeric_limits<float>::quiet_NaN()));
    QCOMPARE(view.undoCount(), steps + 3);
}

void TestSceneObjectEditing::curves()
{
    SceneProbe view;
    // With nothing selected, the settings come back marked as not valid.
    QVERIFY(!view.currentCurveSettings().valid);
    GuideObject curve;
    curve.kind = 8;
    curve.name = QStringLiteral("Path");
    curve.curvePoints = {curvePoint(0.0f, 0.0f), curvePoint(2.0f, 0.0f)};
    curve.scaleX = 2.0f;
    curve.textureAssigned = curve.textureSourceActive = curve.textureVisible = true;
    curve.showShading = false;
    view.append(curve);
    view.selectObject(0);

    auto s = view.currentCurveSettings();
    QVERIFY(s.valid);
    QCOMPARE(s.points.size(), 2);
    QCOMPARE(s.points[1].anchorX, 2.0f);
    QVERIFY(near(s.pathLengthMm, 4000.0f, 1.0f)); // 2 m of curve at scale x 2

    // Only the extrusion and the cap flags are edited; closing and points are not.
    auto closed = s;
    closed.closed = true;
    closed.points.clear();
    // The copy differs from the curve in closing and points alone, so the setter finds nothing to
    // change and returns false.
    QVERIFY(!view.setCurveSettings(closed));

    s.extrudeMm = 500.0f;
    QVERIFY(view.setCurveSettings(s));
    // This reference shows the results of the later edits directly. After an undo, the tests in
    // this class read the object through object() again rather than relying on a reference taken
    // earlier.
    const GuideObject &o = view.object(0);
    // Extruding turns shading on and hides the texture but keeps it assigned. Going back to zero,
    // below, drops the assignment as well.
    QVERIFY(o.showShading && !o.textureVisible && o.textureAssigned);
    s.extrudeMm = 0.0f;
    QVERIFY(view.setCurveSettings(s));
    QVERIFY(!o.textureAssigned && !o.textureSourceActive && !o.textureVisible && !o.showShading && !o.textureDirty);
    s.extrudeMm = 1e9f;
    QVERIFY(view.setCurveSettings(s));
    QCOMPARE(o.curveExtrude, 100000.0f);
    // The three steps are the extrusions of 500, 0 and the limited 100000. The refused edit of
    // closing and points added none.
    QCOMPARE(view.undoCount(), 3);
}

void TestSceneObjectEditing::dxfSettingsFollowTheSelection()
{
    SceneProbe view;
    view.append(dxfDrawing(QStringLiteral("A"), 5.0f));
    view.append(scene_test::plane(QStringLiteral("P")));
    view.append(dxfDrawing(QStringLiteral("B"), 5.0f));
    GuideObject &a = view.object(0);
    a.textureAssigned = a.textureSourceActive = a.textureVisible = true;
    // Any value other than -1 would do; the check further down needs to see it reset.
    a.textureSource = 3;
    a.textureFilePath = QStringLiteral("/pictures/a.png");
    a.image = QImage(4, 4, QImage::Format_RGBA8888);
    // Selects the drawing A and the plane, with A as the current object. B stays out, so it can
    // show that the edit stops at the selection.
    view.setSelection({0, 1}, 0);
    QCOMPARE(view.currentDxfSettings().lineThicknessMm, 5.0f);

    // Values the selected drawing already has change nothing.
    QVERIFY(!view.setDxfSettings({5.00001f, 0.0f, true}));
    QCOMPARE(view.undoCount(), 0);

    // A copy, not a reference, because it must hold the plane's state from before the edit.
    const GuideObject planeBefore = view.object(1);
    QVERIFY(view.setDxfSettings({0.0f, 0.0f, true}));
    // One edit makes one undo step, even though two objects are selected.
    QCOMPARE(view.undoCount(), 1);
    QVERIFY(!a.textureAssigned && !a.textureSourceActive && !a.textureVisible && !a.showShading);
    QCOMPARE(a.textureSource, -1);
    QVERIFY(a.textureFilePath.isEmpty() && a.image.isNull() && !a.textureMovieHardwareDecoding);
    QCOMPARE(view.object(1).halfWidth, planeBefore.halfWidth);
    QCOMPARE(view.object(2).dxfLineThickness, 5.0f); // not selected

    QVERIFY(view.setDxfSettings({20000.0f, 300.0f, true}));
    // The thickness of 20000 is cut to the limit of 10000, while the extrusion of 300 is within
    // range and is kept.
    QCOMPARE(a.dxfLineThickness, 10000.0f);
    QCOMPARE(a.dxfExtrude, 300.0f);
    QVERIFY(a.showShading);
    QVERIFY(view.undo());
    // The undo goes back to the previous edit, which had set the extrusion to 0.
    QCOMPARE(view.object(0).dxfExtrude, 0.0f);
}

void TestSceneObjectEditing::distanceEnds()
{
    SceneProbe view;
    view.addDistanceMeasure(QString(), 2000, D3D11SceneWidget::DistanceMeasureSourceCode);
    GuideObject &m = view.object(0);
    m.positionX = 1.0f;
    m.rotationY = 1.5707964f;
    QVERIFY(view.isDistanceMeasureSelected());
    auto info = view.distanceMeasureInfo();
    QVERIFY(info.valid);
    QCOMPARE(info.endPoint, -1);
    // Turned a quarter about y, the ends lie on the z axis through (1, 0, 0).
    QVERIFY(near(std::fabs(info.start[2]), 1.0f) && near(info.end[2], -info.start[2]));
    QVERIFY(near(info.start[0], 1.0f) && near(info.focus[0], 1.0f) && near(info.focus[2], 0.0f));

    const int steps = view.undoCount();
    // Two calls that must do nothing: 2 names neither end, and the next call puts the end where it
    // already is.
    view.setDistanceMeasurePoint(2, 0.0f, 0.0f, 0.0f);
    view.setDistanceMeasurePoint(1, info.end[0], info.end[1], info.end[2]);
    QCOMPARE(view.undoCount(), steps);
    // Keeps the sign of the end, so it moves outwards from 1 to 3 units on its own side.
    const float farZ = 3.0f * info.end[2];
    view.setDistanceMeasurePoint(1, 1.0f, 0.5f, farZ);
    QCOMPARE(view.undoCount(), steps + 1);
    info = view.distanceMeasureInfo();
    QVERIFY(near(info.end[0], 1.0f) && near(info.end[1], 0.5f) && near(info.end[2], farZ));
    // The start stays at z = 1 on the other side, so the ends are 4 units apart in z and 0.5 in y.
    // The square root of 16.25 is about 4.031, which gives 4031 mm.
    QCOMPARE(m.widthMm, int(std::lround(std::sqrt(16.0 + 0.25) * 1000.0))); // the length label follows

    view.append(scene_test::plane(QStringLiteral("P")));
    view.setSelection({0, 1}, 0);
    // Both queries need the measure to be the sole selection; adding the plane to it turns them
    // off although the measure is still current.
    QVERIFY(!view.isDistanceMeasureSelected());
    QVERIFY(!view.distanceMeasureInfo().valid);
}

void TestSceneObjectEditing::renaming()
{
    SceneProbe view;
    view.addProjector(QStringLiteral("Front"), 520, 260, D3D11SceneWidget::ProjectorSourceCode);
    view.addCamera(QStringLiteral("Cam"), 200, 120, D3D11SceneWidget::CameraSourceCode);
    GuideObject &projector = view.object(0);
    // Cleared so that a picture found after renaming must have been made by the rename.
    projector.image = QImage();
    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    sceneChanges = 0; // the setter calls it once at once

    QVERIFY(view.renameObject(0, QStringLiteral("  Left  ")));
    QCOMPARE(projector.name, QStringLiteral("Left"));
    QVERIFY(!projector.image.isNull()); // the default source shows a new card
    QVERIFY(projector.textureDirty);
    QCOMPARE(sceneChanges, 1);
    // Three refusals: a name that is the same once trimmed, a blank name, and an index beyond the
    // two objects.
    QVERIFY(!view.renameObject(0, QStringLiteral("Left ")));
    QVERIFY(!view.renameObject(0, QStringLiteral("   ")));
    QVERIFY(!view.renameObject(5, QStringLiteral("Nope")));

    // A projector showing a picture of its own keeps it.
    projector.projectorSource = -3;
    const QImage own(2, 2, QImage::Format_RGBA8888);
    projector.image = own;
    QVERIFY(view.renameObject(0, QStringLiteral("Right")));
    // Copies of a QImage share their cache key until one is modified, so equal keys show that the
    // picture was neither redrawn nor replaced.
    QCOMPARE(projector.image.cacheKey(), own.cacheKey());

    view.setSelection({0, 1}, 1);
    // Renaming the current object is refused while two objects are selected, even though object 1
    // is current.
    QVERIFY(!view.renameCurrentObject(QStringLiteral("Both")));
    view.selectObject(1);
    QVERIFY(view.enterCurrentProjectorView());
    QVERIFY(view.renameCurrentObject(QStringLiteral("Overview")));
    // The caption must follow a rename made while the view through the object is open.
    QCOMPARE(view.cameraViewCaption().contains(QStringLiteral("Overview")), true);
    // Two steps come from adding the objects and three from the renames to "Left", "Right" and
    // "Overview". Entering the view and the refused renames add none.
    QCOMPARE(view.undoCount(), 2 + 3);
    QVERIFY(view.undo());
    QCOMPARE(view.object(1).name, QStringLiteral("Cam"));
}

void TestSceneObjectEditing::replaceImage()
{
    QImage first(300, 100, QImage::Format_RGBA8888);
    first.fill(Qt::red);
    QImage second(4000, 2000, QImage::Format_RGBA8888);
    second.fill(Qt::blue);
    const QString firstPath = dir.filePath(QStringLiteral("first.png"));
    const QString secondPath = dir.filePath(QStringLiteral("poster wide.png"));
    QVERIFY(first.save(firstPath) && second.save(secondPath));
    const QString brokenPath = dir.filePath(QStringLiteral("broken.png"));
    QFile broken(brokenPath);
    // The name ends in .png but the content is text, so the file exists and can be opened yet
    // fails to load as an image.
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
    broken.close();

    SceneProbe view;
    QString error;
    QVERIFY(!view.replaceCurrentImage(secondPath, &error));
    QCOMPARE(error, QStringLiteral("Select an imported image object first."));

    view.addImagePlane(first, QStringLiteral("Photo"), 3000, 1000, -1, 0.0f, false, firstPath, 0, 0);
    GuideObject &o = view.object(0);
    QCOMPARE(view.currentImageFilePath(), QFileInfo(firstPath).absoluteFilePath());
    // A scale other than 1 makes the check on the bottom edge fail if the replacement ignores
    // scaling.
    o.scaleY = 2.0f;
    // The bottom edge must stay put. The scaled half height grows from 0.5 * 2 = 1 to 1 * 2 = 2,
    // so the centre has to rise by 1.
    const float bottom = o.positionY - o.halfHeight * o.scaleY;
    const int steps = view.undoCount();

    // The earlier failure left its message here. Clearing it shows that picking the same file
    // again is refused without a message.
    error.clear();
    QVERIFY(!view.replaceCurrentImage(firstPath, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!view.replaceCurrentImage(brokenPath, &error));
    QCOMPARE(error, QStringLiteral("Image load failed."));
    QCOMPARE(view.undoCount(), steps);
    QCOMPARE(o.widthMm, 3000);

    // Gives the plane an assigned texture, so that the checks below can show that the new picture
    // takes its place and the source goes back to -1.
    o.textureAssigned = true;
    o.textureSource = 2;
    QVERIFY(view.replaceCurrentImage(secondPath, &error));
    QCOMPARE(view.undoCount(), steps + 1);
    QCOMPARE(o.name, QStringLiteral("poster wide"));
    // The new size comes from the picture's 4000 x 2000 pixels, one millimetre each, and not from
    // the 3000 x 1000 mm the plane had.
    QCOMPARE(o.widthMm, 4000);
    QCOMPARE(o.heightMm, 2000);
    QCOMPARE(o.halfHeight, 1.0f);
    QVERIFY(near(o.positionY - o.halfHeight * o.scaleY, bottom, 1e-5f));
    QCOMPARE(o.image.size(), QSize(4000, 2000));
    QVERIFY(!o.textureAssigned && o.textureSourceActive);
    QCOMPARE(o.textureSource, -1);
    QVERIFY(view.undo());
    QCOMPARE(view.object(0).widthMm, 3000);
    QCOMPARE(view.object(0).name, QStringLiteral("Photo"));
}

void TestSceneObjectEditing::replaceMesh()
{
    const QString first = writeTriangleObj(dir.filePath(QStringLiteral("first.obj")), 10.0f, 12.0f);
    const QString second = writeTriangleObj(dir.filePath(QStringLiteral("second.obj")), 13.0f, 17.0f);
    const QString broken = dir.filePath(QStringLiteral("empty.obj"));
    QFile file(broken);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && file.open(QIODevice::WriteOnly));
    // The file holds a comment and no geometry, so it can be read but yields no mesh.
    file.write("# nothing\n");
    file.close();

    SceneProbe view;
    QString error;
    QVERIFY(view.importObjFile(first, QStringLiteral("Stage"), D3D11SceneWidget::ObjMeshSourceCode, &error));
    GuideObject &o = view.object(0);
    QVERIFY(near(o.objSourceCenterX, 11.0f));
    // The import moves the vertices so that their centre is at the origin: x from 10 to 12 becomes
    // -1 to 1, and the centre of 11 is kept in the object.
    QVERIFY(near(minVertexX(o), -1.0f));
    const int steps = view.undoCount();

    QVERIFY(!view.replaceCurrentMesh(first, D3D11SceneWidget::ObjMeshSourceCode, &error));
    QVERIFY(!view.replaceCurrentMesh(broken, D3D11SceneWidget::ObjMeshSourceCode, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(view.undoCount(), steps);
    // A failed replacement must leave the old vertices in place, not just skip the undo step.
    QVERIFY(near(minVertexX(o), -1.0f));

    // The replacement keeps the name and sits where the first file's origin was.
    o.objSourceCenterValid = false; // the old file is read again for it
    QVERIFY(view.replaceCurrentMesh(second, D3D11SceneWidget::ObjMeshSourceCode, &error));
    QCOMPARE(view.undoCount(), steps + 1);
    QCOMPARE(o.name, QStringLiteral("Stage"));
    QCOMPARE(view.currentMeshFilePath(), QFileInfo(second).absoluteFilePath());
    // The new file spans x from 13 to 17. Subtracting the first file's centre of 11 puts its left
    // edge at 2; centring it on its own middle of 15 would give -2.
    QVERIFY(near(minVertexX(o), 13.0f - 11.0f));
    QVERIFY(o.objSourceCenterValid && near(o.objSourceCenterX, 11.0f));

    QVERIFY(view.undo());
    QVERIFY(near(minVertexX(view.object(0)), -1.0f));
    QCOMPARE(view.object(0).sourceFilePath, QFileInfo(first).absoluteFilePath());

    // Index -1 clears the selection, which leads to the message checked below.
    view.selectObject(-1);
    QVERIFY(!view.replaceCurrentMesh(second, D3D11SceneWidget::ObjMeshSourceCode, &error));
    QCOMPARE(error, QStringLiteral("Select an imported mesh object first."));
}

void TestSceneObjectEditing::currentObjectQueries()
{
    SceneProbe view;
    // Pairs a step that adds an object with the query that must then hold. The lambdas capture the
    // view by reference and run in the loop below, not while the table is built.
    struct Expectation {
        std::function<void()> add;
        std::function<bool()> predicate;
    };
    const std::vector<Expectation> table = {
        {[&] { view.addPerson(QString(), 0, 1700, D3D11SceneWidget::PersonSourceCode); },
         [&] { return view.isCurrentPerson(); }},
        {[&] { view.addBox(QString(), 500, 500, 500, D3D11SceneWidget::BoxSourceCode); },
         [&] { return view.isCurrentBox() && view.isCurrentMesh(); }},
        {[&] { view.addDome(QString(), 500, 500, D3D11SceneWidget::DomeSourceCode, 0.0f, 8, 4); },
         [&] { return view.isCurrentDome() && !view.isCurrentBox(); }},
        {[&] { view.addSphere(QString(), 500, 500, D3D11SceneWidget::SphereSourceCode, 0.0f, 8, 4, 0, 360, 0, 180); },
         [&] { return view.isCurrentSphere(); }},
        {[&] { view.addLShape(QString(), 2000, 2000, 2000, 0, D3D11SceneWidget::LShapeSourceCode, 0.0f, 0, 0, 4); },
         [&] { return view.isCurrentLShape(); }},
        {[&] { view.addHorseshoe(QString(), 2000, 2000, 2000, 0, D3D11SceneWidget::HorseshoeSourceCode, 0.0f, 0, 0, 4); },
         [&] { return view.isCurrentHorseshoe(); }},
        {[&] {
             view.addCirclePlane(QString(), 500, D3D11SceneWidget::CirclePlaneSourceCode, 0.0f, 8, 2, 0, 0, 360.0f);
         },
         [&] { return view.isCurrentCirclePlane(); }},
        {[&] { view.addCylinderWall(QString(), 500, 500, 90.0f, D3D11SceneWidget::CylinderWallSourceCode); },
         [&] { return view.isCurrentCylinderWall(); }},
        {[&] { view.addProjector(QString(), 520, 260, D3D11SceneWidget::ProjectorSourceCode); },
         [&] { return view.isCurrentProjector() && !view.isCurrentCamera(); }},
        {[&] { view.addCamera(QString(), 520, 260, D3D11SceneWidget::CameraSourceCode); },
         [&] { return view.isCurrentCamera(); }},
        {[&] { view.addAnnotationComment(QString(), QStringLiteral("x"), D3D11SceneWidget::CommentSourceCode); },
         [&] { return view.isCurrentComment(); }},
        {[&] {
             // append() is followed by an explicit selection, because the queries look at the
             // current object.
             view.selectObject(view.append(dxfDrawing(QStringLiteral("D"))));
         },
         [&] { return view.isCurrentDxf() && view.currentMeshFilePath() == QStringLiteral("/drawings/D.dxf"); }},
        {[&] { view.addBezierCurve(QString(), D3D11SceneWidget::CurveSourceCode); },
         [&] { return view.isCurrentCurve(); }},
    };
    // The rows share one scene that keeps growing, so each query must answer for the newest object
    // and not for those added before it.
    for (size_t i = 0; i < table.size(); ++i) {
        table[i].add();
        // Every row fails at this same line, so the message carries the row number.
        QVERIFY2(table[i].predicate(), qPrintable(QStringLiteral("row %1").arg(i)));
    }

    GuideObject guide = scene_test::plane(QStringLiteral("Guide"));
    guide.kind = 0;
    // For a guide image the source code doubles as the index that currentGuideIndex() returns.
    guide.sourceCode = 7;
    view.selectObject(view.append(guide));
    QVERIFY(view.isCurrentGuideImage() && !view.isCurrentPlane());
    QCOMPARE(view.currentGuideIndex(), 7);
    QVERIFY(view.currentImageFilePath().isEmpty());
    // Hiding the objects also ends the guide's role as the current one, so the index falls back to
    // -1 although nothing was deselected here.
    view.setShowObjects(false);
    QVERIFY(!view.isCurrentGuideImage());
    QCOMPARE(view.currentGuideIndex(), -1);
}

QTEST_MAIN(TestSceneObjectEditing)
#include "tst_scene_object_editing.moc"
