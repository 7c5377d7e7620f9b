// The HTML viewer's scene document: the camera block in each kind of view, the object,
// projector and projector-model entries with their numbering over hidden objects, the
// material lines pointed at packed textures, the failures of each step, the serialised
// text that no name can break out of, and a Python check of a whole document.
#include <QtTest>

#include "export3d/ExportTextFile.h"
#include "export3d/HtmlSceneDocument.h"
#include "export3d/HtmlTexturePacker.h"
#include "scene/core/SceneMath.h"
#include "scene/render/CommentAnnotations.h"
#include "tests/scene/scene_render_probe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

const QByteArray kObj = "mtllib scene.mtl\no scene_1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl scene_1_material\nf 1 2 3\n";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QImage filled(int w, int h, const QColor &colour)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// A package folder as the OBJ export leaves it: scene.obj, scene.mtl and the PNGs given.
void writePackage(const QString &folder, const QByteArray &mtl, const QStringList &pngs = {})
{
    writeFile(QDir(folder).filePath(QStringLiteral("scene.obj")), kObj);
    writeFile(QDir(folder).filePath(QStringLiteral("scene.mtl")), mtl);
    for (int i = 0; i < pngs.size(); ++i)
        QVERIFY(filled(4 + i, 3, QColor(40 * i, 90, 200)).save(QDir(folder).filePath(pngs[i]), "PNG"));
}

GuideObject projector(const QString &name, float z)
{
    GuideObject o = scene_test::ofKind(3, name);
    o.positionY = 1.5f;
    o.positionZ = z;
    o.halfWidth = 0.2f;
    o.halfHeight = 0.1f;
    o.halfDepth = 0.15f;
    return o;
}

QString python()
{
    // Debian's interpreter; a python3 earlier in PATH may lack its modules.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3");
}

std::vector<double> numbers(const QJsonValue &array)
{
    std::vector<double> out;
    for (const QJsonValue &v : array.toArray())
        out.push_back(v.toDouble());
    return out;
}

bool nearVector(const QJsonValue &value, const Vector3 &e, double tolerance = 1e-5)
{
    const std::vector<double> v = numbers(value);
    return v.size() == 3 && std::fabs(v[0] - e.x) <= tolerance && std::fabs(v[1] - e.y) <= tolerance
           && std::fabs(v[2] - e.z) <= tolerance;
}

struct Built {
    bool ok = false;
    QString error;
    QJsonObject document;
    std::vector<std::pair<int, QString>> reports;
};

Built build(D3D11SceneWidget &view, const QString &folder, const std::function<void(HtmlTexturePacker &)> &tweak = {})
{
    Built out;
    HtmlExportProgress progress;
    progress.callback = [&out](int percent, const QString &text) { out.reports.emplace_back(percent, text); };
    HtmlTexturePacker packer(progress);
    if (tweak)
        tweak(packer);
    out.ok = view.buildHtmlSceneDocumentFromPackage(folder, packer, progress, out.document, &out.error);
    return out;
}

HtmlWebpEncoder failingEncoder()
{
    return [](const QImage &, std::uint8_t **) -> std::size_t { return 0; };
}

} // namespace

class TestHtmlSceneDocument : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void cameraOutsideProjectorViews_data();
    void cameraOutsideProjectorViews();
    void cameraThroughAProjector();
    void objectEntriesAndNumbering();
    void projectorEntries_data();
    void projectorEntries();
    void projectorWithoutImage();
    void projectorModelTurnedUpright();
    void materialLinesNameTextures();
    void failures_data();
    void failures();
    void serialisedTextCannotEndTheScript();
    void streamedObjTextAsQtWritesIt_data();
    void streamedObjTextAsQtWritesIt();
    void wholeDocumentCheckedByPython_data();
    void wholeDocumentCheckedByPython();
    void throughTheObjPackage();
    void packageAndStagingFailures();

private:
    QTemporaryDir dir;
    QString package; // a plain package without textures
};

void TestHtmlSceneDocument::initTestCase()
{
    QVERIFY(dir.isValid());
    package = dir.filePath(QStringLiteral("plain"));
    QVERIFY(QDir().mkpath(package));
    writePackage(package, "newmtl scene_1_material\nKd 1 1 1\n");
}

void TestHtmlSceneDocument::cameraOutsideProjectorViews_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("perspective") << int(D3D11SceneWidget::Perspective);
    QTest::newRow("front") << int(D3D11SceneWidget::Front);
    QTest::newRow("side") << int(D3D11SceneWidget::Side);
    QTest::newRow("top") << int(D3D11SceneWidget::Top);
}

void TestHtmlSceneDocument::cameraOutsideProjectorViews()
{
    QFETCH(int, mode);
    RenderProbe view;
    view.setViewModeDirect(mode);
    D3D11SceneWidget::CameraState state = view.cameraState();
    state.focusDistance = 6.0f;
    state.targetX = 1.0f;
    view.setCameraState(state);
    const QJsonObject camera = view.htmlCameraDocument();
    QCOMPARE(camera.keys(),
             (QStringList{"fov", "orthographic", "position", "shiftX", "shiftY", "target", "up", "viewHeight"}));
    QCOMPARE(camera[QStringLiteral("fov")].toDouble(), 45.0);
    QCOMPARE(camera[QStringLiteral("shiftX")].toDouble(), 0.0);
    QCOMPARE(camera[QStringLiteral("shiftY")].toDouble(), 0.0);
    QCOMPARE(camera[QStringLiteral("orthographic")].toBool(), mode != D3D11SceneWidget::Perspective);
    QCOMPARE(camera[QStringLiteral("viewHeight")].toDouble(), double(view.orthographicViewHeight()));
    // The target lies the focus distance ahead of the eye, on the orbit's centre.
    const Vector3 eye = view.cameraEyePosition();
    QVERIFY(nearVector(camera[QStringLiteral("position")], eye));
    const std::vector<double> target = numbers(camera[QStringLiteral("target")]);
    const double d = std::hypot(target[0] - eye.x, target[1] - eye.y, target[2] - eye.z);
    QVERIFY2(std::fabs(d - 6.0) < 1e-4, QByteArray::number(d));
    QVERIFY2(nearVector(camera[QStringLiteral("target")], {1.0f, 0.0f, 0.0f}, 1e-4),
             QJsonDocument(camera).toJson(QJsonDocument::Compact).constData());
    const std::vector<double> up = numbers(camera[QStringLiteral("up")]);
    QVERIFY(std::fabs(std::hypot(up[0], up[1], up[2]) - 1.0) < 1e-5);
}

void TestHtmlSceneDocument::cameraThroughAProjector()
{
    RenderProbe view;
    view.setFixedRenderSize(true, QSize(1920, 1080)); // no letterbox around the image
    GuideObject device = projector(QStringLiteral("P"), 3.0f);
    device.resolutionWidth = 1920;
    device.resolutionHeight = 1080;
    device.throwRatio = 1.0f;
    device.lensShiftX = 0.0f;
    device.lensShiftY = 50.0f;
    view.append(device);
    QVERIFY(view.enterProjectorView(0));
    const QJsonObject camera = view.htmlCameraDocument();
    // A ratio of 1 at 16:9: the image is 1 wide and 0.5625 high at unit distance.
    const double fov = 2.0 * std::atan(0.5625 / 2.0) * 180.0 / 3.1415927;
    QVERIFY2(std::fabs(camera[QStringLiteral("fov")].toDouble() - fov) < 1e-4,
             QByteArray::number(camera[QStringLiteral("fov")].toDouble()));
    QVERIFY(std::fabs(camera[QStringLiteral("shiftX")].toDouble()) < 1e-6);
    // A positive shift moves the image down, towards local -y.
    QVERIFY2(std::fabs(camera[QStringLiteral("shiftY")].toDouble() + 0.5) < 1e-5,
             QByteArray::number(camera[QStringLiteral("shiftY")].toDouble()));
    QCOMPARE(camera[QStringLiteral("orthographic")].toBool(), false);
    QVERIFY(nearVector(camera[QStringLiteral("position")], {0.0f, 1.5f, 3.0f}));
    // Looking along the projector's -z.
    const std::vector<double> target = numbers(camera[QStringLiteral("target")]);
    QVERIFY(target[2] < 3.0 && std::fabs(target[0]) < 1e-4 && std::fabs(target[1] - 1.5) < 1e-4);
}

void TestHtmlSceneDocument::objectEntriesAndNumbering()
{
    RenderProbe view;
    GuideObject hidden = scene_test::plane(QStringLiteral("Hidden"));
    hidden.visible = false;
    view.append(hidden);
    GuideObject wall = scene_test::plane(QStringLiteral(" Wall <b>1</b> "));
    wall.showProjectorFrustum = true; // kept as stored, whatever the kind
    view.append(wall);
    GuideObject camera = scene_test::ofKind(4, QStringLiteral("Camera"));
    view.append(camera);
    view.append(projector(QStringLiteral("Projector"), 3.0f));
    view.addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Check the <i>edge</i>"),
                              D3D11SceneWidget::CommentSourceCode);
    view.object(4).annotationCircleScale = 12.0f; // not clamped here

    const Built built = build(view, package);
    QVERIFY2(built.ok, qPrintable(built.error));
    const QJsonArray objects = built.document[QStringLiteral("objects")].toArray();
    QCOMPARE(objects.size(), 4);
    QStringList materials;
    for (const QJsonValue &o : objects)
        materials << o[QStringLiteral("material")].toString();
    QCOMPARE(materials, (QStringList{"scene_2_material", "scene_3_material", "scene_4_material", "scene_5_material"}));
    QCOMPARE(objects[0].toObject().keys(), (QStringList{"emitter", "frustumVisible", "material", "name"}));
    QCOMPARE(objects[0][QStringLiteral("name")].toString(), QStringLiteral(" Wall <b>1</b> "));
    QCOMPARE(objects[0][QStringLiteral("frustumVisible")].toBool(), true);
    QCOMPARE(objects[0][QStringLiteral("emitter")].toBool(), false);
    // A camera is an emitter with a projector entry, but neither projector info nor a model.
    QCOMPARE(objects[1].toObject().keys(), (QStringList{"emitter", "frustumVisible", "material", "name"}));
    QCOMPARE(objects[1][QStringLiteral("emitter")].toBool(), true);
    QCOMPARE(objects[2].toObject().keys(),
             (QStringList{"emitter", "frustumVisible", "material", "name", "projectorInfo"}));
    const QJsonObject info = objects[2][QStringLiteral("projectorInfo")].toObject();
    QCOMPARE(info, (QJsonObject{{"width", 1920}, {"height", 1200}, {"throwRatio", 1}}));

    const QJsonObject card = objects[3][QStringLiteral("annotation")].toObject();
    QCOMPARE(card.keys(), (QStringList{"anchor", "height", "position", "radius", "texture", "width"}));
    const QImage image = annotationCommentCardImage(view.object(4));
    QCOMPARE(card[QStringLiteral("texture")].toString(), htmlTextureKey(htmlTextureDigest(
                                                             image.convertToFormat(QImage::Format_RGBA8888))));
    const double height = card[QStringLiteral("height")].toDouble();
    QVERIFY(std::fabs(height - view.perspectivePixelScale() * image.height() * 0.58) < 1e-6);
    QVERIFY(std::fabs(card[QStringLiteral("width")].toDouble() / height - double(image.width()) / image.height())
            < 1e-6);
    QVERIFY(std::fabs(card[QStringLiteral("radius")].toDouble() - 1.2) < 1e-6);
    QVERIFY(nearVector(card[QStringLiteral("anchor")], view.objectWorldOrigin(view.object(4))));
    QVERIFY(nearVector(card[QStringLiteral("position")], view.annotationLabelWorldPosition(view.object(4))));

    QStringList emitters;
    for (const QJsonValue &p : built.document[QStringLiteral("projectors")].toArray())
        emitters << p[QStringLiteral("material")].toString();
    QCOMPARE(emitters, (QStringList{"scene_3_material", "scene_4_material"}));
    const QJsonArray meshes = built.document[QStringLiteral("projectorMeshes")].toArray();
    QCOMPARE(meshes.size(), 1);
    QCOMPARE(meshes[0][QStringLiteral("material")].toString(), QStringLiteral("scene_4_material"));

    // Step 4 reports every object, hidden ones too.
    QStringList objectReports;
    for (const auto &[percent, text] : built.reports)
        if (text.startsWith(QStringLiteral("4 / 6")) && text.count(u'\n') == 1) // not the packer's lines
            objectReports << QStringLiteral("%1 %2").arg(percent).arg(text);
    QCOMPARE(objectReports.size(), 5);
    QCOMPARE(objectReports[0], QStringLiteral("60 4 / 6 · Preparing projector models and projection data 1 / 5\nHidden"));
    QCOMPARE(objectReports[4], QStringLiteral("72 4 / 6 · Preparing projector models and projection data 5 / 5\nNote"));
}

void TestHtmlSceneDocument::projectorEntries_data()
{
    QTest::addColumn<float>("throwRatio");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<bool>("rotate180");
    QTest::addColumn<int>("target");
    QTest::addColumn<double>("expectedRatio");
    QTest::addColumn<double>("expectedShiftX");
    QTest::addColumn<double>("expectedShiftY");
    QTest::addColumn<bool>("expectedFlipH");
    QTest::addColumn<bool>("expectedFlipV");
    QTest::addColumn<QString>("expectedTarget");
    QTest::newRow("plain") << 1.5f << 1920 << 1200 << 0.0f << 50.0f << false << false << -1 << 1.5 << 0.0 << 0.5
                           << false << false << "";
    QTest::newRow("ratio above 10") << 12.0f << 1920 << 1200 << 0.0f << 0.0f << false << false << 0 << 10.0 << 0.0
                                    << 0.0 << false << false << "scene_1_material";
    QTest::newRow("ratio below 0.1") << 0.01f << 1920 << 1080 << 0.0f << 0.0f << false << false << 0 << 0.1 << 0.0
                                     << 0.0 << false << false << "scene_1_material";
    QTest::newRow("upright, shifts beyond 100") << 1.0f << 1200 << 1920 << 150.0f << -250.0f << true << false << -1
                                                << 1.0 << 1.0 << -1.0 << true << false << "";
    QTest::newRow("flip and rotation cancel") << 1.0f << 1920 << 1200 << -30.0f << 0.0f << true << true << -1 << 1.0
                                              << -0.3 << 0.0 << false << true << "";
}

void TestHtmlSceneDocument::projectorEntries()
{
    QFETCH(float, throwRatio);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(bool, flipH);
    QFETCH(bool, rotate180);
    QFETCH(int, target);
    QFETCH(double, expectedRatio);
    QFETCH(double, expectedShiftX);
    QFETCH(double, expectedShiftY);
    QFETCH(bool, expectedFlipH);
    QFETCH(bool, expectedFlipV);
    QFETCH(QString, expectedTarget);

    RenderProbe view;
    view.append(scene_test::plane(QStringLiteral("Wall"), 0.0f, 2.0f));
    GuideObject device = projector(QStringLiteral("P"), 3.0f);
    device.throwRatio = throwRatio;
    device.resolutionWidth = width;
    device.resolutionHeight = height;
    device.lensShiftX = shiftX;
    device.lensShiftY = shiftY;
    device.projectorFlipHorizontal = flipH;
    device.projectorRotate180 = rotate180;
    device.linkedSurfaceIndex = target;
    device.rotationY = 0.3f;
    device.projectionVisible = false;
    device.image = filled(8, 5, QColor(250, 120, 0));
    view.append(device);

    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    QJsonArray projectors;
    appendHtmlProjector(view, packer, projectors, view.object(1), QStringLiteral("scene_2_material"));
    QCOMPARE(projectors.size(), 1);
    const QJsonObject p = projectors[0].toObject();
    QCOMPARE(p.keys(), (QStringList{"back", "distance", "flipH", "flipV", "height", "material", "origin", "right",
                                    "shiftX", "shiftY", "target", "texture", "up", "visible", "width"}));
    const double distance = p[QStringLiteral("distance")].toDouble();
    QCOMPARE(distance, double(view.projectorThrowDistance(view.object(1))));
    QVERIFY(std::fabs(p[QStringLiteral("width")].toDouble() - distance / expectedRatio) < 1e-5);
    QVERIFY(std::fabs(p[QStringLiteral("height")].toDouble() - p[QStringLiteral("width")].toDouble() * height / width)
            < 1e-5);
    QVERIFY(std::fabs(p[QStringLiteral("shiftX")].toDouble() - expectedShiftX) < 1e-6);
    QVERIFY(std::fabs(p[QStringLiteral("shiftY")].toDouble() - expectedShiftY) < 1e-6);
    QCOMPARE(p[QStringLiteral("flipH")].toBool(), expectedFlipH);
    QCOMPARE(p[QStringLiteral("flipV")].toBool(), expectedFlipV);
    QCOMPARE(p[QStringLiteral("target")].toString(), expectedTarget);
    QCOMPARE(p[QStringLiteral("visible")].toBool(), false);
    QCOMPARE(p[QStringLiteral("texture")].toString(), htmlTextureKey(htmlTextureDigest(device.image)));
    const Matrix4x4 model = modelMatrix(view.object(1));
    QVERIFY(nearVector(p[QStringLiteral("origin")], {0.0f, 1.5f, 3.0f}));
    QVERIFY(nearVector(p[QStringLiteral("right")], {model.m[0][0], model.m[0][1], model.m[0][2]}));
    QVERIFY(nearVector(p[QStringLiteral("up")], {model.m[1][0], model.m[1][1], model.m[1][2]}));
    QVERIFY(nearVector(p[QStringLiteral("back")], {model.m[2][0], model.m[2][1], model.m[2][2]}));
    QVERIFY(packer.lastError.isEmpty());
}

void TestHtmlSceneDocument::projectorWithoutImage()
{
    // Nothing to project: one pixel of its colour, green while it has none.
    for (const QColor &colour : {QColor(200, 30, 90), QColor()}) {
        RenderProbe view;
        GuideObject device = projector(QStringLiteral("P"), 3.0f);
        device.projectorColor = colour;
        view.append(device);
        HtmlExportProgress progress;
        HtmlTexturePacker packer(progress);
        QJsonArray projectors;
        appendHtmlProjector(view, packer, projectors, view.object(0), QStringLiteral("scene_1_material"));
        QCOMPARE(projectors.size(), 1);
        const QImage pixel = filled(1, 1, colour.isValid() ? colour : QColor(0, 255, 0));
        QCOMPARE(projectors[0][QStringLiteral("texture")].toString(), htmlTextureKey(htmlTextureDigest(pixel)));
    }
    // A picture that cannot be packed leaves no entry and the packer's text.
    RenderProbe view;
    view.append(projector(QStringLiteral("P"), 3.0f));
    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    packer.encodeLossy = packer.encodeLossless = failingEncoder();
    QJsonArray projectors;
    appendHtmlProjector(view, packer, projectors, view.object(0), QStringLiteral("scene_1_material"));
    QVERIFY(projectors.isEmpty());
    QCOMPARE(packer.lastError, QStringLiteral("WebP texture encoding failed."));
}

void TestHtmlSceneDocument::projectorModelTurnedUpright()
{
    GuideObject landscape = projector(QStringLiteral("P"), 3.0f);
    landscape.positionX = 2.0f;
    landscape.projectorColor = QColor(255, 0, 0);
    landscape.objectOpacity = 0.4f;
    landscape.showShading = false;
    GuideObject upright = landscape;
    upright.resolutionWidth = 1200;
    upright.resolutionHeight = 1920;

    const QList<D3D11SceneWidget::ColorVertex> body = D3D11SceneWidget::projectorModelVertices(landscape);
    QVERIFY(body.size() >= 36 && body.size() % 3 == 0);
    const Matrix4x4 model = modelMatrix(landscape);
    const QJsonObject flat = htmlProjectorMeshEntry(landscape, QStringLiteral("scene_1_material"));
    const QJsonObject turned = htmlProjectorMeshEntry(upright, QStringLiteral("scene_1_material"));
    QCOMPARE(flat.keys(), (QStringList{"colors", "material", "opacity", "positions", "visible"}));
    QVERIFY(std::fabs(flat[QStringLiteral("opacity")].toDouble() - 0.4) < 1e-6);
    QCOMPARE(flat[QStringLiteral("visible")].toBool(), false);
    const std::vector<double> a = numbers(flat[QStringLiteral("positions")]);
    const std::vector<double> b = numbers(turned[QStringLiteral("positions")]);
    const std::vector<double> colours = numbers(flat[QStringLiteral("colors")]);
    QCOMPARE(a.size(), size_t(body.size()) * 3);
    QCOMPARE(colours.size(), a.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const D3D11SceneWidget::ColorVertex &v = body[i];
        const Vector3 p = transformPoint({v.x, v.y, v.z}, model);
        // The upright body: each vertex (x, y, z) first becomes (y, -x, z).
        const Vector3 q = transformPoint({v.y, -v.x, v.z}, model);
        const size_t k = size_t(i) * 3;
        QVERIFY(std::fabs(a[k] - p.x) < 1e-5 && std::fabs(a[k + 1] - p.y) < 1e-5 && std::fabs(a[k + 2] - p.z) < 1e-5);
        QVERIFY(std::fabs(b[k] - q.x) < 1e-5 && std::fabs(b[k + 1] - q.y) < 1e-5 && std::fabs(b[k + 2] - q.z) < 1e-5);
        QVERIFY(std::fabs(colours[k] - v.r) < 1e-6 && std::fabs(colours[k + 2] - v.b) < 1e-6);
    }
}

void TestHtmlSceneDocument::materialLinesNameTextures()
{
    const QString folder = dir.filePath(QStringLiteral("textured"));
    QVERIFY(QDir().mkpath(folder));
    // The listing ignores case: B.png comes after a.png; a file with a wrong suffix is still read.
    writePackage(folder,
                 "newmtl scene_1_material\nmap_Kd a.png\n\nnewmtl scene_2_material\n  map_Kd B.png  \n"
                 "# map_Kd a.png stays a comment\nmap_Kd_x kept\n",
                 {QStringLiteral("B.png"), QStringLiteral("a.png")});
    RenderProbe view;
    view.append(scene_test::plane(QStringLiteral("A")));
    const Built built = build(view, folder);
    QVERIFY2(built.ok, qPrintable(built.error));
    const QJsonObject textures = built.document[QStringLiteral("textures")].toObject();
    const QString keyA = htmlTextureKey(htmlTextureDigest(filled(5, 3, QColor(40, 90, 200))));
    const QString keyB = htmlTextureKey(htmlTextureDigest(filled(4, 3, QColor(0, 90, 200))));
    QVERIFY(textures.contains(keyA) && textures.contains(keyB));
    QCOMPARE(built.document[QStringLiteral("mtl")].toString(),
             QStringLiteral("newmtl scene_1_material\nmap_Kd %1\n\nnewmtl scene_2_material\nmap_Kd %2\n"
                            "# map_Kd a.png stays a comment\nmap_Kd_x kept\n")
                 .arg(keyA, keyB));
    QCOMPARE(built.document[QStringLiteral("obj")].toString(), QString::fromUtf8(kObj));
    QStringList textureReports;
    for (const auto &[percent, text] : built.reports)
        if (text.startsWith(QStringLiteral("3 / 6")) && !text.contains(u'\n')) // not the packer's lines
            textureReports << QStringLiteral("%1 %2").arg(percent).arg(text);
    QCOMPARE(textureReports, (QStringList{"35 3 / 6 · Optimizing surface textures 1 / 2",
                                          "47 3 / 6 · Optimizing surface textures 2 / 2"}));
}

void TestHtmlSceneDocument::failures_data()
{
    QTest::addColumn<QByteArray>("mtl");
    QTest::addColumn<QStringList>("pngs");
    QTest::addColumn<bool>("withObj");
    QTest::addColumn<bool>("failingEncoders");
    QTest::addColumn<bool>("withComment");
    QTest::addColumn<QString>("error");
    QTest::newRow("no scene.obj") << QByteArray("newmtl m\n") << QStringList{} << false << false << false
                                  << "Could not read exported geometry.";
    QTest::newRow("map without file") << QByteArray("newmtl m\nmap_Kd gone.png\n") << QStringList{"there.png"}
                                      << true << false << false << "Missing material texture: gone.png";
    QTest::newRow("map without any png") << QByteArray("newmtl m\nmap_Kd gone.png\n") << QStringList{} << true
                                         << false << false << "Missing material texture: gone.png";
    QTest::newRow("texture not packed") << QByteArray("newmtl m\nmap_Kd there.png\n") << QStringList{"there.png"}
                                        << true << true << false << "WebP texture encoding failed.";
    QTest::newRow("comment card not packed") << QByteArray("newmtl m\n") << QStringList{} << true << true << true
                                             << "WebP texture encoding failed.";
}

void TestHtmlSceneDocument::failures()
{
    QFETCH(QByteArray, mtl);
    QFETCH(QStringList, pngs);
    QFETCH(bool, withObj);
    QFETCH(bool, failingEncoders);
    QFETCH(bool, withComment);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writePackage(folder.path(), mtl, pngs);
    if (!withObj)
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("scene.obj"))));
    RenderProbe view;
    if (withComment)
        view.addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Text"), D3D11SceneWidget::CommentSourceCode);
    const Built built = build(view, folder.path(), [failingEncoders](HtmlTexturePacker &packer) {
        if (failingEncoders)
            packer.encodeLossy = packer.encodeLossless = failingEncoder();
    });
    QVERIFY(!built.ok);
    QCOMPARE(built.error, error);
    if (withComment) {
        // The object step ran to its end, then stopped before "projectors" and "textures".
        QVERIFY(built.document.contains(QStringLiteral("objects")));
        QVERIFY(!built.document.contains(QStringLiteral("projectors")));
        QCOMPARE(built.document[QStringLiteral("objects")][0][QStringLiteral("annotation")][QStringLiteral("texture")]
                     .toString(),
                 QString());
    }
}

void TestHtmlSceneDocument::serialisedTextCannotEndTheScript()
{
    const QString name = QStringLiteral("Stage </script><script>alert(1)</script> <!-- é \"quoted\"");
    const QJsonObject document{{"title", name},
                               {"objects", QJsonArray{QJsonObject{{"name", name}, {"material", "scene_1_material"}}}},
                               {"fov", 45.0},
                               {"width", 0.1f},
                               {"nan", std::nan("")}};
    const QByteArray json = htmlSceneJson(document);
    QVERIFY(!json.contains('<'));
    QVERIFY(json.contains("\\u003c/script>"));
    QVERIFY(json.startsWith("{\"fov\":45,\"nan\":null,\"objects\":"));
    QVERIFY(json.contains("\"width\":0.10000000149011612"));
    QJsonParseError parse;
    const QJsonObject back = QJsonDocument::fromJson(json, &parse).object();
    QCOMPARE(parse.error, QJsonParseError::NoError);
    QCOMPARE(back[QStringLiteral("title")].toString(), name);
    QCOMPARE(back[QStringLiteral("objects")][0][QStringLiteral("name")].toString(), name);
}

// The page writes the OBJ text straight from its bytes: byte for byte what QJsonDocument
// writes for the whole document with the text in "obj", whatever the text holds.
void TestHtmlSceneDocument::streamedObjTextAsQtWritesIt_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QByteArray>("obj");
    const QJsonObject both{{"camera", QJsonObject{{"fov", 45.0}}}, {"mtl", "newmtl a\nmap_Kd <b>"},
                           {"objects", QJsonArray{QJsonObject{{"name", "</script>"}}}}, {"title", "T"}};
    QTest::newRow("package text") << both << QByteArray("# Tarvolent Guide 3D View OBJ\nmtllib scene.mtl\n\n"
                                                         "o 1_Wand\ng 1_Wand\nv 0.000000 -1.500000 2.250000\nf 1/1 2/2 3/3\n");
    QTest::newRow("nothing before obj") << QJsonObject{{"objects", QJsonArray{}}} << QByteArray("v 1 2 3\n");
    QTest::newRow("nothing after obj") << QJsonObject{{"camera", QJsonObject{}}} << QByteArray();
    QTest::newRow("obj alone") << QJsonObject{} << QByteArray("o \xED\x95\x9C\xEA\xB8\x80 \"q\" \\ \t\x01\x1f\x7f <");
    QTest::newRow("not UTF-8") << both << QByteArray("o bad \xFF\xFE\xC3 end\n");
    QRandomGenerator random(62);
    QByteArray noise(20000, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(0, 0x80)); // every ASCII byte, controls included
    QTest::newRow("every ASCII byte") << both << noise;
    QString text;
    for (int i = 0; i < 4000; ++i)
        text.append(QChar(char16_t(random.bounded(0x20, 0x2FFF))));
    QTest::newRow("other scripts") << both << text.toUtf8();
}

void TestHtmlSceneDocument::streamedObjTextAsQtWritesIt()
{
    QFETCH(QJsonObject, document);
    QFETCH(QByteArray, obj);
    QJsonObject whole = document;
    whole.insert(QStringLiteral("obj"), QString::fromUtf8(obj));
    const QByteArray expected = htmlSceneJson(whole);
    QByteArray streamed;
    ExportTextWriter out(&streamed);
    const qsizetype size = writeHtmlSceneJson(&out, document, obj);
    QVERIFY(out.flush());
    QCOMPARE(streamed, expected);
    QCOMPARE(size, expected.size());
    QCOMPARE(writeHtmlSceneJson(nullptr, document, obj), expected.size());
}

void TestHtmlSceneDocument::wholeDocumentCheckedByPython_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("never shown") << false;
    QTest::newRow("with its device") << true;
}

void TestHtmlSceneDocument::wholeDocumentCheckedByPython()
{
    QFETCH(bool, shown);
    RenderProbe view;
    if (shown)
        render_test::show(view, QSize(160, 120));
    view.setTitle(QStringLiteral("Hall </script> A"));
    QJsonArray described;
    const auto add = [&](GuideObject o) {
        view.append(o);
        described.append(QJsonObject{{"kind", o.kind},
                                     {"name", o.name},
                                     {"visible", o.visible},
                                     {"throwRatio", double(o.throwRatio)},
                                     {"width", o.resolutionWidth},
                                     {"height", o.resolutionHeight},
                                     {"target", o.linkedSurfaceIndex}});
    };
    GuideObject hidden = scene_test::plane(QStringLiteral("Hidden"));
    hidden.visible = false;
    add(hidden);
    GuideObject wall = scene_test::plane(QStringLiteral("Wall </script>"), 0.0f, 2.0f);
    wall.textureVisible = false;
    add(wall);
    GuideObject first = projector(QStringLiteral("P1"), 3.2f);
    first.linkedSurfaceIndex = 1;
    first.throwRatio = 14.0f;
    add(first);
    GuideObject second = projector(QStringLiteral("P2"), 4.0f);
    second.resolutionWidth = 1200;
    second.resolutionHeight = 1920;
    second.positionX = 1.0f;
    add(second);
    GuideObject camera = scene_test::ofKind(4, QStringLiteral("Camera"));
    camera.positionZ = 5.0f;
    add(camera);
    GuideObject hiddenProjector = projector(QStringLiteral("P3"), 2.0f);
    hiddenProjector.visible = false;
    add(hiddenProjector);
    view.addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Mind <the> gap"),
                              D3D11SceneWidget::CommentSourceCode);
    const GuideObject &note = view.object(6);
    described.append(QJsonObject{{"kind", 10}, {"name", note.name}, {"visible", true}, {"throwRatio", 1},
                                 {"width", 0}, {"height", 0}, {"target", -1}});

    const Built built = build(view, package);
    QVERIFY2(built.ok, qPrintable(built.error));
    QCOMPARE(built.document.contains(QStringLiteral("dimensionGroups")), shown);
    QCOMPARE(built.document[QStringLiteral("title")].toString(), QStringLiteral("Hall </script> A"));

    QTemporaryDir out;
    QVERIFY(out.isValid());
    writeFile(out.filePath(QStringLiteral("scene.json")), htmlSceneJson(built.document));
    writeFile(out.filePath(QStringLiteral("expected.json")),
              QJsonDocument(QJsonObject{{"objects", described}, {"device", shown}, {"lookingThrough", false}})
                  .toJson());
    QProcess process;
    process.start(python(), {QFINDTESTDATA("data/check_scene_document.py"), out.filePath(QStringLiteral("scene.json")),
                             out.filePath(QStringLiteral("expected.json"))});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             (process.readAllStandardOutput() + process.readAllStandardError()).constData());
}

void TestHtmlSceneDocument::throughTheObjPackage()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });

    RenderProbe view;
    GuideObject picture = scene_test::plane(QStringLiteral("Picture"), 0.0f, 1.0f);
    picture.image = filled(6, 4, QColor(30, 160, 90));
    view.append(picture);
    view.append(projector(QStringLiteral("P"), 3.0f));
    std::vector<std::pair<int, QString>> reports;
    HtmlExportProgress progress;
    progress.callback = [&](int percent, const QString &text) { reports.emplace_back(percent, text); };
    QJsonObject document;
    QString error;
    QVERIFY2(view.buildHtmlSceneDocument(progress, document, &error), qPrintable(error));

    const QString key = htmlTextureKey(htmlTextureDigest(picture.image));
    const QString mtl = document[QStringLiteral("mtl")].toString();
    QVERIFY2(mtl.contains(QStringLiteral("\nmap_Kd %1").arg(key)), qPrintable(mtl));
    QVERIFY(!mtl.contains(QStringLiteral(".png")));
    QVERIFY(document[QStringLiteral("textures")].toObject().contains(key));
    QVERIFY(document[QStringLiteral("obj")].toString().contains(QStringLiteral("usemtl scene_1_material")));
    QVERIFY(document[QStringLiteral("obj")].toString().contains(QStringLiteral("usemtl scene_2_material")));
    int geometryReports = 0;
    for (const auto &[percent, text] : reports) {
        if (!text.startsWith(QStringLiteral("2 / 6 · ")))
            continue;
        ++geometryReports;
        QVERIFY2(percent >= 2 && percent <= 35, qPrintable(text));
    }
    QVERIFY(geometryReports >= 2);
    // The dimension step came last, without groups in a view that was never shown.
    QCOMPARE(reports.back(), (std::pair<int, QString>(75, QStringLiteral("5 / 6 · Calculating dimensions"))));
    // The staging folder is gone.
    QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestHtmlSceneDocument::packageAndStagingFailures()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });
    RenderProbe view;
    view.addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Text"), D3D11SceneWidget::CommentSourceCode);
    HtmlExportProgress progress;
    QJsonObject document;
    QString error;

    // Nothing the package can write: its own message, and no folder left behind.
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    QVERIFY(!view.buildHtmlSceneDocument(progress, document, &error));
    QCOMPARE(error, QStringLiteral("No visible mesh objects are available for OBJ export."));
    QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // No place for the staging folder: under a regular file.
    const QString file = temp.filePath(QStringLiteral("file"));
    writeFile(file, "x");
    qputenv("TMPDIR", (file + QStringLiteral("/sub")).toLocal8Bit());
    QVERIFY(!view.buildHtmlSceneDocument(progress, document, &error));
    QCOMPARE(error, QStringLiteral("Could not create export staging directory."));
}

QTEST_MAIN(TestHtmlSceneDocument)
#include "tst_html_scene_document.moc"
