// The Maya ASCII projector scene: golden text with its import block, the camera's lens in
// Maya's film-back terms, the frustum curves, the companion OBJ package, a file name that
// must stay one MEL string, and failures that leave no scene file or the previous one.
#include <QtTest>

#include "tests/export3d/export_file_checks.h"

#include "export3d/MayaSceneExport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace export_test;

namespace {

// The values are picked to be recognised in the output. The height of 2 m and the depth of 5 m
// become 200 and 500 cm, and 1920 x 1080 gives a film back of 1 by 0.5625.
GuideObject lensProjector(const QString &name)
{
    GuideObject p = projector(name);
    p.throwRatio = 2.0f;
    p.resolutionWidth = 1920;
    p.resolutionHeight = 1080;
    p.lensShiftY = 50.0f;
    p.positionY = 2.0f;
    p.positionZ = 5.0f;
    p.rotationY = 0.5f;
    return p;
}

// The projector last and current, after the given surfaces.
void buildScene(ExportProbe &view, const QString &scene)
{
    // The two names tested here change the scene, and any other leaves a projector alone. The
    // index comes from append because it depends on the wall: 1 after it, 0 without it.
    if (scene == QLatin1String("with wall"))
        view.append(solidPlane(QStringLiteral("Wall"), 2.0f, 1.0f));
    GuideObject device = lensProjector(QStringLiteral("Projector 1"));
    // A camera has no body in the OBJ package: alone it leaves the package empty.
    if (scene == QLatin1String("camera only"))
        device.kind = 4;
    const int index = view.append(device);
    view.setSelection({index}, index);
}

// A failure is returned as text beginning with "failed: ", so a comparison of the result shows the
// exporter's reason instead of an empty file.
QByteArray exported(ExportProbe &view, const QString &path, MayaSceneExportOptions options = {})
{
    QString error;
    if (!view.exportProjectorMayaScene(path, &error, options))
        return "failed: " + error.toUtf8();
    return readAll(path);
}

// Returns the single value set for an attribute, such as 50.800000 for .fl, or an empty string
// when there is no such line. The name is escaped because its leading dot would otherwise match
// any character.
QString setting(const QByteArray &text, const QString &attribute)
{
    const QRegularExpression line(QStringLiteral("\\tsetAttr \"%1\" (\\S+);\\n").arg(QRegularExpression::escape(attribute)));
    return line.match(QString::fromUtf8(text)).captured(1);
}

// Hidden files are included so that a leftover temporary file shows up, and sorting by name makes
// the list comparable with a literal one.
QStringList folderFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The mode is the scene name that buildScene takes. This function goes both to failedWriteMismatch
// and to the main macro at the end, so its signature must suit the two.
bool limitedExport(const QString &mode, const QString &path, QString *error)
{
    ExportProbe view;
    buildScene(view, mode);
    return view.exportProjectorMayaScene(path, error, {});
}

} // namespace

class TestMayaSceneExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goldenSceneWithImport();
    void lens_data();
    void lens();
    void withoutSurfaces();
    void names();
    void importPathStaysOneMelString();
    void melStringContent_data();
    void melStringContent();
    void failures();
    void failedWriteKeepsThePreviousScene();
};

void TestMayaSceneExport::goldenSceneWithImport()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("with wall"));
    const QByteArray text = exported(view, dir.filePath(QStringLiteral("hall.ma")));
    // Line ends must be plain line feeds. A carriage return is looked for separately, ahead of the
    // golden comparison, so that it is reported as such.
    QVERIFY(!text.contains('\r'));
    const QString mismatch = goldenTextMismatch(text, QStringLiteral("projector_scene.ma"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The companion package of the visible scene, in metres, beside the scene file.
    QCOMPARE(folderFiles(dir.path()), (QStringList{"hall.ma", "hall_scene.mtl", "hall_scene.obj"}));
    const ObjText obj = parseObj(readAll(dir.filePath(QStringLiteral("hall_scene.obj"))));
    // The group names are made of the object's position in the list, counted from one, and its
    // name with the space replaced by an underscore.
    QVERIFY(obj.group(QStringLiteral("_1_Wall")));
    QVERIFY(obj.group(QStringLiteral("_2_Projector_1")));
    // Eight straight curves with their end points in centimetres.
    QCOMPARE(text.count("curve -d 1 -n \"Projector_1_Frustum_"), 8);
    QVERIFY(text.contains("\tsetAttr \".t\" -type \"double3\" 0.000000 200.000000 500.000000;\n"));
}

void TestMayaSceneExport::lens_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    // Only the far clip row departs from 0.2. It uses 80 / 28, about 2.857, for a distance of 80
    // m; doubled, that is 160 m, written as 16000 cm.
    QTest::addColumn<float>("halfWidth");
    QTest::addColumn<QStringList>("expected");
    // The film back is one inch wide, so the focal length in millimetres is the throw ratio times
    // 25.4: 2 x 25.4 = 50.8. The height follows the picture's shape, 1080 / 1920 = 0.5625.
    QTest::newRow("ratio 2 at 1920 x 1080") << 2.0f << 1920 << 1080 << 0.0f << 0.0f << 0.2f
                                            << QStringList{".fl=50.800000", ".hfa=1.000000", ".vfa=0.562500",
                                                           ".hfo=0.000000", ".vfo=0.000000", ".ncp=1.000000",
                                                           ".fcp=10000.000000"};
    // Shifts are percentages of the film back. Across, -100 % of 1 inch gives -1 with the sign
    // kept. Upwards, 50 % of 0.5625 is 0.28125, and there the sign is reversed.
    QTest::newRow("shifted up half") << 2.0f << 1920 << 1080 << -100.0f << 50.0f << 0.2f
                                     << QStringList{".hfo=-1.000000", ".vfo=-0.281250"};
    // A focal length of 254 is 10 x 25.4, so the ratio of 20 was held at 10. Without a resolution
    // the film back is square, hence the height of 1.
    QTest::newRow("ratio clamped, no size") << 20.0f << 0 << 0 << 0.0f << 0.0f << 0.2f
                                            << QStringList{".fl=254.000000", ".vfa=1.000000"};
    // A drawing distance of 80 m: the far clip is twice that.
    QTest::newRow("far clip") << 1.0f << 1920 << 1200 << 0.0f << 0.0f << float(80.0 / 28.0)
                              << QStringList{".fcp=16000.000000"};
}

void TestMayaSceneExport::lens()
{
    QFETCH(float, ratio);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(float, halfWidth);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject p = lensProjector(QStringLiteral("P"));
    p.throwRatio = ratio;
    p.resolutionWidth = width;
    p.resolutionHeight = height;
    p.lensShiftX = shiftX;
    p.lensShiftY = shiftY;
    p.halfWidth = halfWidth;
    view.append(p);
    view.setSelection({0}, 0);
    const QByteArray text = exported(view, dir.filePath(QStringLiteral("p.ma")));
    for (const QString &entry : expected) {
        const QString attribute = entry.section(QLatin1Char('='), 0, 0);
        // The attribute is joined to the value found, so a failure prints both sides in the same
        // form. A missing line shows as ".fl=" with nothing after it.
        QCOMPARE(attribute + QLatin1Char('=') + setting(text, attribute), entry);
    }
}

// An empty companion package is not an error for the scene. The export still succeeds, but writes
// no import command and no OBJ or MTL file beside it.
void TestMayaSceneExport::withoutSurfaces()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("camera only"));
    const QByteArray text = exported(view, dir.filePath(QStringLiteral("alone.ma")));
    QVERIFY2(text.startsWith("//Maya ASCII projector scene exported by TarvolentGuide\n"), text.constData());
    QVERIFY(!text.contains("file -import"));
    QVERIFY(!text.contains("tarvolentGuideSceneRoots"));
    QCOMPARE(folderFiles(dir.path()), QStringList{"alone.ma"});

    MayaSceneExportOptions options;
    options.includeFrustumCurves = false;
    QVERIFY(!exported(view, dir.filePath(QStringLiteral("bare.ma")), options).contains("curve "));
}

// With an empty name the object's kind supplies the word "Camera". The transform adds "_Camera" to
// it and the shape adds "Shape" after that, which gives the doubled names below.
void TestMayaSceneExport::names()
{
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject camera = lensProjector(QString());
    camera.kind = 4;
    view.append(camera);
    view.setSelection({0}, 0);
    const QByteArray text = exported(view, dir.filePath(QStringLiteral("camera.ma")));
    QVERIFY(text.contains("createNode transform -n \"Camera_Camera\";\n"));
    QVERIFY(text.contains("createNode camera -n \"Camera_CameraShape\" -p \"Camera_Camera\";\n"));
    QVERIFY(text.contains("curve -d 1 -n \"Camera_Frustum_Lens_TopLeft\" -p "));
    QVERIFY(text.contains("curve -d 1 -n \"Camera_Frustum_Left\" -p "));
}

void TestMayaSceneExport::importPathStaysOneMelString()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("with wall"));
    // The package is named after the scene file, so this text ends up inside the import command.
    // It holds quotes, a semicolon and backslashes; a quote left bare would end the MEL string,
    // and the words after it would be read as commands.
    const QString base = QStringLiteral("hall\\\"; system(\"touch pwned\"); \"\\");
    const QString path = dir.filePath(base + QStringLiteral(".ma"));
    QVERIFY(!exported(view, path).startsWith("failed"));
    const QString package = base + QStringLiteral("_scene.obj");
    QVERIFY(QFile::exists(dir.filePath(package)));
    QString output;
    const QJsonObject report = pythonReport(QStringLiteral("check_mel_string.py"), {path}, &output);
    QVERIFY2(!report.isEmpty(), qPrintable(output));
    QCOMPARE(report.value("imports").toInt(), 1);
    // Once read back as a MEL string, the path must equal the file name on disk character for
    // character. Only the end of the import command may follow it.
    QCOMPARE(report.value("path").toString(), package);
    QCOMPARE(report.value("rest").toString(), QStringLiteral("`;"));
}

void TestMayaSceneExport::melStringContent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "scene_scene.obj" << "scene_scene.obj";
    QTest::newRow("quote") << "a\"b" << "a\\\"b";
    // The backslash is doubled before the quote gets its own, so \" cannot close the string.
    QTest::newRow("backslash and quote") << "a\\\"b" << "a\\\\\\\"b";
    QTest::newRow("line breaks") << "a\nb\rc" << "a\\nb\\rc";
}

void TestMayaSceneExport::melStringContent()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    // The leading colons are required: inside the class the plain name means this test slot, which
    // hides the free function of the same name.
    QCOMPARE(::melStringContent(text), escaped);
}

void TestMayaSceneExport::failures()
{
    QTemporaryDir dir;
    QString error;
    ExportProbe view;
    view.append(solidPlane(QStringLiteral("Wall"), 1.0f, 1.0f));
    // Nothing is selected here, and a wall is selected in the next attempt. Both give the same
    // message, because what counts is a projector or camera as the current object.
    QVERIFY(!view.exportProjectorMayaScene(dir.filePath(QStringLiteral("none.ma")), &error, {}));
    QCOMPARE(error, QStringLiteral("Select a projector or camera object first."));
    view.setSelection({0}, 0);
    QVERIFY(!view.exportProjectorMayaScene(dir.filePath(QStringLiteral("none.ma")), &error, {}));
    QCOMPARE(error, QStringLiteral("Select a projector or camera object first."));

    const int index = view.append(lensProjector(QStringLiteral("P")));
    view.setSelection({index}, index);
    QVERIFY(writeAll(dir.filePath(QStringLiteral("file")), "x"));
    // The folder would have to be created below a regular file, which is impossible whatever the
    // permissions are.
    QVERIFY(!view.exportProjectorMayaScene(dir.filePath(QStringLiteral("file/sub/p.ma")), &error, {}));
    QCOMPARE(error, QStringLiteral("Could not create export folder:\n%1")
                        .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("file/sub")))));

    // A companion package that cannot be written leaves no scene file behind.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("blocked_scene.obj")));
    QVERIFY(!view.exportProjectorMayaScene(dir.filePath(QStringLiteral("blocked.ma")), &error, {}));
    QVERIFY2(error.startsWith(QLatin1String("Could not export companion OBJ scene:\nCould not save OBJ file:\n")),
             qPrintable(error));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("blocked.ma"))));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("blocked.ma")), "previous\n"));
    // Two things are checked at once: the error pointer may be null, and a scene file from an
    // earlier export keeps its content when the package fails.
    QVERIFY(!view.exportProjectorMayaScene(dir.filePath(QStringLiteral("blocked.ma")), nullptr, {}));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("blocked.ma"))), QByteArray("previous\n"));

    // A folder already holds the scene's own name, so the failure now comes from saving the scene
    // file itself. The fixed part of the message has 37 characters, and a size above 40 shows that
    // a reason follows it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.ma")));
    QVERIFY(!view.exportProjectorMayaScene(dir.filePath(QStringLiteral("taken.ma")), &error, {}));
    QVERIFY2(error.startsWith(QLatin1String("Could not save projector scene file:\n")) && error.size() > 40,
             qPrintable(error));
}

// The camera alone produces no package files, so the scene file is the only one whose write can
// fail. An empty result from the helper means that everything matched.
void TestMayaSceneExport::failedWriteKeepsThePreviousScene()
{
    QTemporaryDir dir;
    const QString mismatch = failedWriteMismatch(dir.filePath(QStringLiteral("alone.ma")), 500,
                                                 QStringLiteral("camera only"),
                                                 QStringLiteral("Could not save projector scene file:\n"), limitedExport);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

EXPORT_FILE_TEST_MAIN(TestMayaSceneExport, limitedExport)

#include "tst_maya_scene_export.moc"
