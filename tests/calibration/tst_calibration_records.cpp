// Calibration data on projector objects: matched points per target, options, anchors and
// the target seen through a projector.
#include "calibration_scene.h"
#include "scene/core/CalibrationProjectionData.h"

#include <QTest>

#include <cmath>

namespace {

// Builds a target with no triangles of its own; tests that need a surface fill
// meshTexturedVertices afterwards. The three half extents differ (1, 0.5, 0.25), so swapped axes
// change the corner positions the tests compare.
D3D11SceneWidget::GuideObject targetObject(int kind, const QString &name)
{
    D3D11SceneWidget::GuideObject o;
    o.kind = kind;
    o.name = name;
    o.halfWidth = 1.0f;
    o.halfHeight = 0.5f;
    o.halfDepth = 0.25f;
    o.meshColorVertices.clear();
    o.meshTexturedVertices.clear();
    return o;
}

// Makes one matched row. imageX doubles as the row's identity: tests give each row its own value
// and later read it back to tell which rows survived. World coordinates keep their defaults unless
// a test sets them.
ProjectorCalibrationMatch match(const QString &name, int index, float imageX, const QString &label = QString())
{
    ProjectorCalibrationMatch m;
    m.targetName = name;
    m.targetIndex = index;
    m.vertexLabel = label;
    m.imageX = imageX;
    m.imageY = 10.0f;
    return m;
}

// A projector 4 m in front of the origin looking at it.
int frontProjector(CalibrationScene &scene)
{
    // The size passed here, 1920 x 1200, is what the tests later expect when they hand over an
    // empty QSize.
    return scene.addTestProjector(0, 0, 4, 0, 0, 0, 1.5f, 0, 0, 1920, 1200);
}

} // namespace

// Each slot builds its own CalibrationScene, so no state passes between slots or data rows. Slots
// ending in _data fill the table for the slot of the same name. Objects are addressed by the index
// addObject or addTestProjector returned, and index + 1 of the last object serves as an invalid
// one.
class CalibrationRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesFollowTheirTarget_data();
    void matchesFollowTheirTarget();
    void replacingMatches();
    void storedMatchesAreAnUndoStep();
    void storedOptionsAreAnUndoStep_data();
    void storedOptionsAreAnUndoStep();
    void matchesOnlyOnProjectors();
    void optionsAreNormalised();
    void transformStateOfProjectorsAndCameras();
    void anchors_data();
    void anchors();
    void targetWithoutTrianglesGivesABox();
    void surfaceVerticesAreSharedAndProjected();
    void shadedTriangleColours();
    void verticesBehindTheProjector();
    void refusedProjectionData_data();
    void refusedProjectionData();
    void textureTakenAndRefreshed();
};

// The rows spell out how a stored match finds its target: when both sides have a name, the
// trimmed, case-sensitive names decide and the index is ignored; when either name is empty, the
// index decides. So "Wall"/2 belongs to "Wall" at 5, while "Floor"/2 does not belong to "Wall" at
// 2.
void CalibrationRecordsTest::matchesFollowTheirTarget_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<int>("storedIndex");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<int>("targetPosition");
    QTest::addColumn<bool>("belongs");
    QTest::newRow("same name, other index") << "Wall" << 2 << "Wall" << 5 << true;
    QTest::newRow("name trimmed") << " Wall " << 2 << "Wall  " << 5 << true;
    QTest::newRow("other name, same index") << "Floor" << 2 << "Wall" << 2 << false;
    QTest::newRow("names are case-sensitive") << "wall" << 5 << "Wall" << 5 << false;
    QTest::newRow("no stored name: by index") << "" << 2 << "Wall" << 2 << true;
    QTest::newRow("no stored name, other index") << "" << 2 << "Wall" << 5 << false;
    QTest::newRow("unnamed target: by index") << "Wall" << 5 << "" << 5 << true;
}

void CalibrationRecordsTest::matchesFollowTheirTarget()
{
    QFETCH(QString, storedName);
    QFETCH(int, storedIndex);
    QFETCH(QString, targetName);
    QFETCH(int, targetPosition);
    QFETCH(bool, belongs);
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    // Fillers push the target to the wanted index. The projector already takes one place, so for
    // position 5 the loop adds "Other 1" to "Other 4". None of these names equals a stored one.
    while (scene.objectCount() < targetPosition)
        scene.addObject(targetObject(1, QStringLiteral("Other %1").arg(scene.objectCount())));
    const int target = scene.addObject(targetObject(1, targetName));
    QCOMPARE(target, targetPosition);
    // The row is written straight to the object, because the setter would put the target's own
    // name and index on it and the mismatches under test would be lost.
    scene.object(projector).calibrationMatches = {match(storedName, storedIndex, 12.0f, QStringLiteral("V3"))};
    const std::vector<ProjectorCalibrationMatch> found = scene.projectorCalibrationMatches(projector, target);
    QCOMPARE(found.size(), size_t(belongs ? 1 : 0));
    if (belongs) {
        // Rows come back with the target's present identity, not the stored one: "Wall"/2 read for
        // a target at 5 returns index 5, and " Wall " returns as "Wall". An unnamed target has no
        // name to give, so the stored name stays.
        QCOMPARE(found[0].targetIndex, target);
        QCOMPARE(found[0].targetName, targetName.trimmed().isEmpty() ? storedName : targetName.trimmed());
        QCOMPARE(found[0].vertexLabel, QStringLiteral("V3"));
        QCOMPARE(found[0].imageX, 12.0f);
    }
}

// A store replaces the target's rows and leaves those of other targets alone. Here two of four old
// rows go, two of four given rows are refused, and the result is the kept old rows in their order
// followed by the accepted new ones: 1, 4, 5, 7.
void CalibrationRecordsTest::replacingMatches()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    scene.addObject(targetObject(1, QStringLiteral("Floor")));
    const int target = scene.addObject(targetObject(1, QStringLiteral("Wall")));
    // The target must sit at index 2, because the "Screen" row below is meant to share its index
    // but not its name.
    QCOMPARE(target, 2);
    // Removal is wider than reading: a row goes if its name or its index fits the target.
    // "Screen"/2 goes by index and "Wall"/7 by name, while both "Floor"/1 rows fit neither and
    // stay.
    scene.object(projector).calibrationMatches = {match(QStringLiteral("Floor"), 1, 1.0f),
                                                  match(QStringLiteral("Screen"), 2, 2.0f), // same index
                                                  match(QStringLiteral("Wall"), 7, 3.0f),   // same name
                                                  match(QStringLiteral("Floor"), 1, 4.0f)};
    // Rows with a number that is not finite are left out one by one without failing the whole
    // store. The second row has an infinite imageX and the third gets a NaN world coordinate
    // below, so only 5 and 7 remain.
    std::vector<ProjectorCalibrationMatch> given = {match(QString(), 0, 5.0f), match(QString(), 0, INFINITY),
                                                    match(QString(), 0, 6.0f)};
    given[2].worldY = NAN;
    given.push_back(match(QString(), 0, 7.0f));
    // The given rows carry an empty name and index 0; the store must stamp them with "Wall" and 2.
    // The size is limited per side to 0..16384, so 20000 becomes 16384 and -5 becomes 0.
    QVERIFY(scene.setProjectorCalibrationMatches(projector, target, QSize(20000, -5), given, false));
    const auto &stored = scene.object(projector).calibrationMatches;
    QCOMPARE(stored.size(), size_t(4));
    QCOMPARE(stored[0].imageX, 1.0f);
    QCOMPARE(stored[1].imageX, 4.0f);
    QCOMPARE(stored[2].imageX, 5.0f);
    QCOMPARE(stored[2].targetName, QStringLiteral("Wall"));
    QCOMPARE(stored[2].targetIndex, target);
    QCOMPARE(stored[3].imageX, 7.0f);
    QCOMPARE(scene.object(projector).calibrationImageWidth, 16384);
    QCOMPARE(scene.object(projector).calibrationImageHeight, 0);
    // Read through the target, only the rows 5 and 7 count; the two "Floor" rows are still stored
    // but belong to another object.
    QCOMPARE(scene.projectorCalibrationMatches(projector, target).size(), size_t(2));
}

// Asked to, a store that changes what the projector holds (its rows or its image size) is a
// step of the scene's undo, and ends the redo; a store of what it holds already is none, and
// leaves the redo to bring back what it holds.
void CalibrationRecordsTest::storedMatchesAreAnUndoStep()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    const int target = scene.addObject(targetObject(1, QStringLiteral("Wall")));
    const QSize size(1920, 1200);
    const std::vector<ProjectorCalibrationMatch> first = {match(QString(), target, 10.0f, QStringLiteral("V1"))};
    const std::vector<ProjectorCalibrationMatch> second = {match(QString(), target, 20.0f, QStringLiteral("V1"))};
    // Reads the row as a caller would. -1 stands for no row at all and cannot be confused with the
    // 10 and 20 stored here.
    const auto storedX = [&] {
        const std::vector<ProjectorCalibrationMatch> stored = scene.projectorCalibrationMatches(projector, target);
        return stored.empty() ? -1.0f : stored[0].imageX;
    };
    const int base = scene.undoCount(); // the objects' own steps
    QVERIFY(scene.setProjectorCalibrationMatches(projector, target, size, first, false, true));
    QVERIFY(scene.setProjectorCalibrationMatches(projector, target, size, second, false, true));
    // Two differing stores make two steps, not one merged step, so the undo below brings back 10
    // and not an empty list.
    QCOMPARE(scene.undoCount(), base + 2);
    QVERIFY(scene.undo());
    QCOMPARE(storedX(), 10.0f);
    QCOMPARE(scene.redoCount(), 1);
    // The same rows again: no step, the redo stays.
    QVERIFY(scene.setProjectorCalibrationMatches(projector, target, size, first, true, true));
    // The given row has an empty target name while the held one was stamped with "Wall". It still
    // counts as unchanged, so the comparison has to work on stamped rows; comparing the raw input
    // would add a step and drop the redo.
    QCOMPARE(scene.undoCount(), base + 1);
    QCOMPARE(scene.redoCount(), 1);
    // Another image size is a change; without recordUndo a store makes no step.
    QVERIFY(scene.setProjectorCalibrationMatches(projector, target, QSize(3840, 2160), first, false, true));
    QCOMPARE(scene.undoCount(), base + 2);
    QCOMPARE(scene.redoCount(), 0);
    // This store changes the row to 20 and the size back to 1920 x 1200 without a step, so the
    // undo count stays where the size change left it.
    QVERIFY(scene.setProjectorCalibrationMatches(projector, target, size, second, false));
    QCOMPARE(scene.undoCount(), base + 2);
    // The newest step is the one for the 3840 x 2160 store. Undoing it restores the state from
    // before that store, which also sweeps away the unrecorded 20: the row reads 10 and the size
    // 1920 x 1200 again.
    QVERIFY(scene.undo());
    QCOMPARE(storedX(), 10.0f);
    QCOMPARE(scene.projectorCalibrationImageSize(projector), size);
}

void CalibrationRecordsTest::storedOptionsAreAnUndoStep_data()
{
    // The text picks the branch in the lambdas held and store, so a new row needs a matching
    // branch in held, or it falls through to the output case.
    QTest::addColumn<QString>("option");
    QTest::newRow("server address and port") << "server";
    QTest::newRow("marker size") << "marker";
    QTest::newRow("calibration output") << "output";
}

// An option stored after an earlier edit is a step of its own: an undo takes back the option
// alone, and a redo brings back the option as typed. Typed after an undo, it ends the redo,
// which would otherwise put the older option back over it.
void CalibrationRecordsTest::storedOptionsAreAnUndoStep()
{
    QFETCH(QString, option);
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    const int target = scene.addObject(targetObject(1, QStringLiteral("Wall")));
    // The option as a text, and storing one.
    const auto held = [&]() -> QString {
        // While nothing is stored on the projector, the settings passed as second argument come
        // back. The first reading is therefore that of default settings.
        const GuideProjectorCalibrationSettings s = scene.projectorCalibrationSettings(projector, {});
        if (option == QLatin1String("server"))
            return QStringLiteral("%1:%2").arg(s.serverIp).arg(s.serverPort);
        if (option == QLatin1String("marker"))
            return QString::number(s.circleSize);
        return QStringLiteral("%1 %2").arg(scene.projectorCalibrationOutputMode(projector))
            .arg(scene.projectorCalibrationOutputName(projector));
    };
    // Stores a value that depends on n, so store(1) and store(2) differ from each other. For n = 1
    // the output is named "Feed 1", or else the port becomes 4001 and the marker size 11. Settings
    // start from those held, so the other options keep their values.
    const auto store = [&](int n) {
        if (option == QLatin1String("output"))
            return scene.setProjectorCalibrationOutput(projector, 2, QStringLiteral("Feed %1").arg(n), true);
        GuideProjectorCalibrationSettings s = scene.projectorCalibrationSettings(projector, {});
        s.serverIp = QStringLiteral("10.0.0.%1").arg(n);
        s.serverPort = 4000 + n;
        s.circleSize = 10 + n;
        return scene.setProjectorCalibrationSettings(projector, s, true, true);
    };
    const QString before = held();
    const auto storedX = [&] {
        const std::vector<ProjectorCalibrationMatch> stored = scene.projectorCalibrationMatches(projector, target);
        return stored.empty() ? -1.0f : stored[0].imageX;
    };
    // The earlier edit: a row.
    QVERIFY(scene.setProjectorCalibrationMatches(projector, target, QSize(1920, 1200),
                                                 {match(QString(), target, 10.0f, QStringLiteral("V1"))}, false,
                                                 true));
    // The depth includes the steps of adding the objects and the row above, so depth + 1 means
    // that the option made exactly one more.
    const int depth = scene.undoCount();
    QVERIFY(store(1));
    const QString typed = held();
    QVERIFY(typed != before);
    QCOMPARE(scene.undoCount(), depth + 1);
    QVERIFY(scene.undo());
    QCOMPARE(held(), before);
    QCOMPARE(storedX(), 10.0f); // the earlier edit stands
    QVERIFY(scene.redo());
    QCOMPARE(held(), typed);
    // The first undo takes back the redone option, the second the row stored before it. That
    // leaves no row (-1) and two steps to redo.
    QVERIFY(scene.undo());
    QVERIFY(scene.undo());
    QCOMPARE(storedX(), -1.0f);
    QCOMPARE(scene.redoCount(), 2);

    // Typed after the undo: the redo ends, and the option stays as typed.
    QVERIFY(store(2));
    // Both steps waiting for redo, the row and the first option, must be gone after this store. A
    // redo that survived would overwrite the option just typed.
    const QString typedAgain = held();
    QCOMPARE(scene.redoCount(), 0);
    QVERIFY(!scene.redo());
    QCOMPARE(held(), typedAgain);
    QVERIFY(scene.undo());
    QCOMPARE(held(), before);
    QCOMPARE(scene.redoCount(), 1);
    // What the projector already holds is no edit: the redo stays.
    if (option == QLatin1String("output"))
        QVERIFY(!scene.setProjectorCalibrationOutput(projector, 0, QString(), true));
    else
        QVERIFY(scene.setProjectorCalibrationSettings(projector, scene.projectorCalibrationSettings(projector, {}),
                                                      true, true));
    // Both setters leave the one redo step in place but answer differently to an unchanged value:
    // the output setter returns false, the settings setter true. Callers cannot read both results
    // the same way.
    QCOMPARE(scene.redoCount(), 1);
    QVERIFY(scene.redo());
    QCOMPARE(held(), typedAgain);
}

void CalibrationRecordsTest::matchesOnlyOnProjectors()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    const int target = scene.addObject(targetObject(1, QStringLiteral("Wall")));
    // As kind 4 the object neither shows nor accepts matches, but the row it already holds is not
    // deleted. The row is put in directly because the setter refuses this kind.
    scene.object(projector).kind = 4;
    scene.object(projector).calibrationMatches = {match(QStringLiteral("Wall"), target, 1.0f)};
    QVERIFY(scene.projectorCalibrationMatches(projector, target).empty());
    QVERIFY(!scene.setProjectorCalibrationMatches(projector, target, QSize(10, 10), {}, false));
    QCOMPARE(scene.object(projector).calibrationMatches.size(), size_t(1));
    scene.object(projector).kind = 3;
    // The object is a projector again, so the refusal comes from the target index alone: target is
    // the last object and target + 1 lies past the end.
    QVERIFY(!scene.setProjectorCalibrationMatches(projector, target + 1, QSize(10, 10), {}, false));
    // Projector and target are valid here, so the empty result comes from hiding the scene's
    // objects.
    scene.setShowObjects(false);
    QVERIFY(scene.projectorCalibrationMatches(projector, target).empty());
}

void CalibrationRecordsTest::optionsAreNormalised()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    GuideProjectorCalibrationSettings fallback;
    fallback.circleSize = 33;
    fallback.serverIp = QStringLiteral("  odd ");
    // With nothing stored, the fallback is handed back untouched: even the spaces in "  odd "
    // stay. Normalising happens on storing, not on reading.
    QCOMPARE(scene.projectorCalibrationSettings(projector, fallback).circleSize, 33);
    QCOMPARE(scene.projectorCalibrationSettings(projector, fallback).serverIp, QStringLiteral("  odd "));

    // Most values below lie outside their range. Storing does not refuse them but brings each to
    // the nearest limit: marker size 0 becomes 1, vertex size 99 becomes 64, port 70000 becomes
    // 65535, scale 11 becomes 10, feather -1 becomes 0 and 9 samples become 4.
    GuideProjectorCalibrationSettings s;
    s.circleSize = 0;
    s.vertexSize = 99;
    s.serverPort = 70000;
    s.serverIp = QStringLiteral("   ");
    s.playerIp = QStringLiteral(" 10.0.0.5 ");
    // Output mode and name have their own setter, setProjectorCalibrationOutput. Passed in here
    // they are ignored, so the stored settings still read mode 0 and an empty name.
    s.outputMode = 2;
    s.outputName = QStringLiteral("Sender");
    s.warpEditorNumber = 0;
    s.uvLutScale = 11.0;
    s.uvLutEdgeFeatherPx = -1.0;
    s.uvLutAaSamples = 9;
    s.adjustLensShift = false;
    s.serverEnabled = true;
    int notified = 0;
    scene.setTransformStateChangedCallback([&](const D3D11SceneWidget::TransformState &) { ++notified; });
    // The count starts again after the callback is set, so a call made while setting it cannot
    // satisfy the check on the store.
    notified = 0;
    QVERIFY(scene.setProjectorCalibrationSettings(projector, s, true));
    QVERIFY(notified >= 1);
    // The fallback has marker size 33, yet 1 comes back: once settings are stored, the fallback no
    // longer plays a part.
    const GuideProjectorCalibrationSettings stored = scene.projectorCalibrationSettings(projector, fallback);
    QCOMPARE(stored.circleSize, 1);
    QCOMPARE(stored.vertexSize, 64);
    QCOMPARE(stored.serverPort, 65535);
    // A blank address is replaced by the loopback address, while a filled one is only trimmed.
    QCOMPARE(stored.serverIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(stored.playerIp, QStringLiteral("10.0.0.5"));
    QCOMPARE(stored.outputMode, 0);
    QVERIFY(stored.outputName.isEmpty());
    QCOMPARE(stored.warpEditorNumber, 1);
    QCOMPARE(stored.uvLutScale, 10.0);
    QCOMPARE(stored.uvLutEdgeFeatherPx, 0.0);
    QCOMPARE(stored.uvLutAaSamples, 4);
    QVERIFY(!stored.adjustLensShift);
    QVERIFY(stored.serverEnabled);
    QVERIFY(scene.object(projector).hasCalibrationSettings);

    const int plane = scene.addObject(targetObject(1, QStringLiteral("Wall")));
    QVERIFY(!scene.setProjectorCalibrationSettings(plane, s, false));
    QVERIFY(!scene.setProjectorCalibrationSettings(plane + 1, s, false));
}

void CalibrationRecordsTest::transformStateOfProjectorsAndCameras()
{
    CalibrationScene scene;
    // The arguments differ from one another, so a field filled from the wrong axis or property
    // shows up in the checks below.
    const int projector = scene.addTestProjector(1, 2, 3, 0.1f, 0.2f, 0.3f, 1.7f, 5, -6, 1280, 720);
    scene.object(projector).projectionOpacity = 0.5f;
    D3D11SceneWidget::TransformState state;
    QVERIFY(scene.projectorTransformState(projector, &state));
    QCOMPARE(state.positionY, 2.0f);
    QCOMPARE(state.rotationZ, 0.3f);
    QCOMPARE(state.throwRatio, 1.7f);
    QCOMPARE(state.lensShiftY, -6.0f);
    QCOMPARE(state.projectionOpacity, 0.5f);
    QCOMPARE(state.resolutionWidth, 1280);
    QVERIFY(!scene.projectorTransformState(projector, nullptr));
    // Reading the pose works for kind 4 as well, unlike the matches, which are limited to
    // projectors. A plane is refused.
    scene.object(projector).kind = 4;
    QVERIFY(scene.projectorTransformState(projector, &state));
    const int plane = scene.addObject(targetObject(1, QStringLiteral("Wall")));
    QVERIFY(!scene.projectorTransformState(plane, &state));
}

void CalibrationRecordsTest::anchors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("names");
    // The order of the names is part of the contract, since the test compares by position: planes
    // go row by row from the top, boxes go around the front face, then the back face, and end with
    // the centre.
    const QStringList plane = {"Top Left",    "Top Center", "Top Right",     "Middle Left", "Center",
                               "Middle Right", "Bottom Left", "Bottom Center", "Bottom Right"};
    const QStringList box = {"Front Top Left",    "Front Top Right", "Front Bottom Right",
                             "Front Bottom Left", "Back Top Left",   "Back Top Right",
                             "Back Bottom Right", "Back Bottom Left", "Center"};
    QTest::newRow("plane") << 1 << plane;
    QTest::newRow("guide image") << 0 << plane;
    QTest::newRow("curve") << 8 << plane;
    QTest::newRow("mesh") << 6 << box;
    QTest::newRow("person") << 5 << box;
    QTest::newRow("cylinder wall") << 2 << box;
    // Kinds without anchors give an empty list, not a single centre anchor.
    QTest::newRow("projector") << 3 << QStringList();
    QTest::newRow("distance measure") << 9 << QStringList();
}

void CalibrationRecordsTest::anchors()
{
    QFETCH(int, kind);
    QFETCH(QStringList, names);
    CalibrationScene scene;
    D3D11SceneWidget::GuideObject o = targetObject(kind, QStringLiteral("T"));
    o.positionX = 2.0f;
    o.positionY = 1.0f;
    // The quarter turn and the offset make local and world positions differ, so an anchor returned
    // in local coordinates would fail.
    o.rotationY = float(M_PI / 2.0);
    const int index = scene.addObject(o);
    const std::vector<CalibrationAnchor> anchors = scene.calibrationAnchorNames(index);
    QCOMPARE(int(anchors.size()), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(anchors[size_t(i)].name, names[i]);
    // The kinds without anchors stop here, because both names.first() and anchors[0] need at least
    // one entry.
    if (names.isEmpty())
        return;
    const Matrix4x4 model = modelMatrix(scene.object(index));
    const bool planar = names.first() == QLatin1String("Top Left");
    // The first anchor: (-hx, +hy, 0) on planes, (-hx, +hy, -hz) on boxes, taken to world.
    const SceneVector3 expected = transformPoint({-1.0f, 0.5f, planar ? 0.0f : -0.25f}, model);
    QVERIFY(std::abs(anchors[0].x - expected.x) < 1e-5f);
    QVERIFY(std::abs(anchors[0].y - expected.y) < 1e-5f);
    QVERIFY(std::abs(anchors[0].z - expected.z) < 1e-5f);
}

void CalibrationRecordsTest::targetWithoutTrianglesGivesABox()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    D3D11SceneWidget::GuideObject mesh = targetObject(6, QStringLiteral("Empty mesh"));
    mesh.halfWidth = 0.0f; // raised to 1 mm
    const int target = scene.addObject(mesh);
    // An empty QSize means the projector's own resolution, and a null pose means the pose the
    // projector has in the scene.
    const CalibrationProjectionData data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    QCOMPARE(data.vertices.size(), size_t(8));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(data.vertices[size_t(i)].label, QStringLiteral("V%1").arg(i + 1));
    // V1 and V2 are the two ends of one edge along x, so their distance is the full width: twice
    // the raised half extent, 2 x 0.001 = 0.002.
    QCOMPARE(data.vertices[1].x - data.vertices[0].x, 0.002f);
    // Twelve triangles on a closed box share 18 edges. Only the 12 box edges are expected, so the
    // six face diagonals must not appear in the wireframe.
    QCOMPARE(data.edges.size(), size_t(12));
    // Edges are stored with the smaller vertex index first, so one edge cannot turn up twice in
    // opposite directions.
    for (const CalibrationWireframeEdge &edge : data.edges)
        QVERIFY(edge.a < edge.b);
    QCOMPARE(data.triangles.size(), size_t(12));
    for (const CalibrationWireframeTriangle &t : data.triangles) {
        QVERIFY(!t.textured);
        QCOMPARE(t.u[1], 0.0);
    }
    QCOMPARE(data.textureFormat, 0);
    QVERIFY(data.image.isNull());

    // Anchors of a zero-sized object use 1 mm half extents.
    const std::vector<CalibrationAnchor> anchors = scene.calibrationAnchorNames(target);
    QCOMPARE(anchors[0].x, -0.001f);
}

void CalibrationRecordsTest::surfaceVerticesAreSharedAndProjected()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    D3D11SceneWidget::GuideObject mesh = targetObject(6, QStringLiteral("Mesh"));
    // Two triangles sharing an edge (one corner off by less than the 1e-5 m rounding), and
    // one whose corners collapse to two vertices.
    mesh.meshTexturedVertices = {{-0.5f, -0.5f, 0, 0, 1}, {0.5f, -0.5f, 0, 1, 1}, {0.5f, 0.5f, 0, 1, 0},
                                 {-0.5f, -0.5f, 0, 0, 1}, {0.5f, 0.500004f, 0, 1, 0}, {-0.5f, 0.5f, 0, 0, 0},
                                 {-0.5f, 0.5f, 0, 0, 0}, {-0.5f, 0.5f, 0, 0, 0}, {0.5f, -0.5f, 0, 1, 1}};
    const int target = scene.addObject(mesh);
    const CalibrationProjectionData data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    QCOMPARE(data.vertices.size(), size_t(4));
    QCOMPARE(data.triangles.size(), size_t(2));
    // The corner at 0.500004 has to be folded into the one at 0.5. Without the rounding there
    // would be a fifth vertex and the two triangles would not share an edge.
    QCOMPARE(data.triangles[1].b, data.triangles[0].c);
    QCOMPARE(data.triangles[0].v[0], 1.0);
    // The square gives four sides and the shared diagonal; the collapsed triangle joins the two
    // other corners, which makes six. Unlike on the fallback box, diagonals of a real mesh are
    // kept.
    QCOMPARE(data.edges.size(), size_t(6)); // the collapsed triangle still adds its one real edge

    // The pixels agree with the solver's pinhole model of the same projector.
    for (const CalibrationVertex &v : data.vertices) {
        QVERIFY(v.visible);
        double u = 0, w = 0;
        QVERIFY(projectThrough(scene.object(projector), v.x, v.y, v.z, 1920, 1200, u, w));
        QVERIFY2(std::abs(v.projectedX - u) < 1e-2 && std::abs(v.projectedY - w) < 1e-2,
                 qPrintable(QStringLiteral("%1 %2 vs %3 %4").arg(v.projectedX).arg(v.projectedY).arg(u).arg(w)));
    }
    // A pose moves the projection; the image size scales it.
    D3D11SceneWidget::TransformState pose;
    QVERIFY(scene.projectorTransformState(projector, &pose));
    pose.lensShiftX = 10.0f;
    const CalibrationProjectionData shifted = scene.calibrationProjectionData(projector, target, QSize(960, 600), &pose);
    // Half the image size halves the pixel position, and a lens shift of 10 percent of 960 pixels
    // moves it 96 to the left. The vertical position is only halved.
    QVERIFY(std::abs(shifted.vertices[0].projectedX - (data.vertices[0].projectedX / 2.0f - 96.0f)) < 1e-2f);
    QVERIFY(std::abs(shifted.vertices[0].projectedY - data.vertices[0].projectedY / 2.0f) < 1e-2f);
}

void CalibrationRecordsTest::shadedTriangleColours()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    D3D11SceneWidget::GuideObject plane = targetObject(1, QStringLiteral("Plane"));
    plane.showShading = true;
    plane.textureVisible = false;
    plane.objectOpacity = 0.5f;
    const int target = scene.addObject(plane);
    CalibrationProjectionData data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    QVERIFY(!data.triangles.empty());
    // A plane facing +z: light = 0.52 x 0.58 + 0.42.
    const double light = 0.52 * 0.58 + 0.42;
    const QColor c = data.triangles[0].color;
    QCOMPARE(c.alpha(), 59); // 0.5 x 118
    QVERIFY(std::abs(c.redF() - 178.0 / 255.0 * light) < 1.0 / 255.0);
    QVERIFY(std::abs(c.blueF() - 184.0 / 255.0 * light) < 1.0 / 255.0);
    QVERIFY(!data.triangles[0].textured);

    // A valid mesh colour replaces the default base but is still shaded: red 255 becomes about
    // 184.
    scene.object(target).meshColor = QColor(255, 0, 0);
    data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    QVERIFY(std::abs(data.triangles[0].color.redF() - light) < 1.0 / 255.0);
    scene.object(target).showShading = false;
    data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    // With neither shading nor texture the triangle stays in the list but is fully transparent.
    // The colour must be a valid RGB one, since a default-constructed QColor does not compare
    // equal to it.
    QCOMPARE(data.triangles[0].color, QColor(0, 0, 0, 0));
}

void CalibrationRecordsTest::verticesBehindTheProjector()
{
    CalibrationScene scene;
    // The projector stands at z = 0.5 and looks towards negative z. Points at z = 0 are half a
    // metre in front of it, and the one at z = 2 is behind.
    const int projector = scene.addTestProjector(0, 0, 0.5f, 0, 0, 0, 1.0f, 0, 0);
    D3D11SceneWidget::GuideObject mesh = targetObject(6, QStringLiteral("Mesh"));
    mesh.meshTexturedVertices = {{0, 0, 0, 0, 0}, {0.1f, 0, 0, 0, 0}, {0, 0, 2, 0, 0}}; // the last behind
    const int target = scene.addObject(mesh);
    CalibrationProjectionData data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    QCOMPARE(data.vertices.size(), size_t(3));
    QVERIFY(data.vertices[0].visible);
    // A vertex that was not seen yet reports 0, 0, which is also a real pixel, so visible has to
    // be checked before the position is used.
    QVERIFY(!data.vertices[2].visible);
    QCOMPARE(data.vertices[2].projectedX, 0.0f);
    QCOMPARE(data.vertices[2].projectedY, 0.0f);

    // Moving the projector past the target keeps each vertex's last position, unseen.
    const float x0 = data.vertices[1].projectedX;
    D3D11SceneWidget::TransformState pose;
    QVERIFY(scene.projectorTransformState(projector, &pose));
    // From z = -1 the whole mesh lies behind the projector. The call updates the same data in
    // place, which is how a vertex can keep its earlier pixel; the third vertex had none and stays
    // at 0, 0.
    pose.positionZ = -1.0f;
    QVERIFY(scene.projectCalibrationVertices(projector, QSize(), &pose, &data));
    QVERIFY(!data.vertices[1].visible);
    QCOMPARE(data.vertices[1].projectedX, x0);
    QVERIFY(!data.vertices[2].visible);
    QCOMPARE(data.vertices[2].projectedX, 0.0f);
    // A null result pointer and a viewer that is neither projector nor camera are both refused
    // with false.
    QVERIFY(!scene.projectCalibrationVertices(projector, QSize(), &pose, nullptr));
    QVERIFY(!scene.projectCalibrationVertices(target, QSize(), &pose, &data));
}

void CalibrationRecordsTest::refusedProjectionData_data()
{
    QTest::addColumn<int>("targetKind");
    QTest::addColumn<bool>("targetVisible");
    QTest::addColumn<int>("projectorKind");
    QTest::newRow("camera looks too") << 1 << true << 4;
    QTest::newRow("hidden target") << 1 << false << 3;
    QTest::newRow("target a projector") << 3 << true << 3;
    QTest::newRow("target a comment") << 10 << true << 3;
    QTest::newRow("looking through a plane") << 1 << true << 1;
}

void CalibrationRecordsTest::refusedProjectionData()
{
    QFETCH(int, targetKind);
    QFETCH(bool, targetVisible);
    QFETCH(int, projectorKind);
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    // The kind is changed after the projector was set up, so pose and lens are the same in each
    // row and only the kind decides.
    scene.object(projector).kind = projectorKind;
    D3D11SceneWidget::GuideObject o = targetObject(targetKind, QStringLiteral("T"));
    o.visible = targetVisible;
    const int target = scene.addObject(o);
    const CalibrationProjectionData data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    // Of the rows above only the camera one yields vertices. A refusal shows as empty data, not as
    // an error.
    const bool expectData = projectorKind == 4 && targetKind == 1;
    QCOMPARE(data.vertices.empty(), !expectData);
}

void CalibrationRecordsTest::textureTakenAndRefreshed()
{
    CalibrationScene scene;
    const int projector = frontProjector(scene);
    D3D11SceneWidget::GuideObject plane = targetObject(1, QStringLiteral("Picture"));
    plane.showShading = true;
    plane.textureVisible = true;
    QImage picture(8, 4, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    plane.image = picture;
    const int target = scene.addObject(plane);
    CalibrationProjectionData data = scene.calibrationProjectionData(projector, target, QSize(), nullptr);
    QCOMPARE(data.image.size(), QSize(8, 4));
    QVERIFY(data.triangles[0].textured);
    // The return value tells whether the data changed, so a caller can skip an update when it is
    // false.
    QVERIFY(!scene.refreshCalibrationProjectionTexture(target, &data)); // nothing changed

    // The new picture has another width, so the size alone shows which of the two the data holds.
    QImage larger(16, 4, QImage::Format_RGBA8888);
    larger.fill(Qt::blue);
    scene.object(target).image = larger;
    QVERIFY(scene.refreshCalibrationProjectionTexture(target, &data));
    QCOMPARE(data.image.size(), QSize(16, 4));

    scene.object(target).textureVisible = false;
    // Hiding the texture must clear the image and also the textured flag on the triangles already
    // built; otherwise they would refer to an image that is gone. A second call finds nothing left
    // to change and returns false.
    QVERIFY(scene.refreshCalibrationProjectionTexture(target, &data));
    QVERIFY(data.image.isNull());
    QVERIFY(!data.triangles[0].textured);
    QVERIFY(!scene.refreshCalibrationProjectionTexture(target, &data));
    QVERIFY(!scene.refreshCalibrationProjectionTexture(target, nullptr));
    QVERIFY(!scene.refreshCalibrationProjectionTexture(target + 1, &data));
}

QTEST_MAIN(CalibrationRecordsTest)
#include "tst_calibration_records.moc"
