// Objects drawn through a real frame and read back as pixels: a plane's picture the right
// way round, the layered pass with a second texture layer over the own texture (and its
// single-image shader giving the full shader's bytes), the further layers of meshes and
// cylinder walls without shading, the line widths of flat drawings and curves, a ring's
// texture where its two ends meet, a double-sided wall seen from both of its sides, and a
// plain plane that keeps its built triangles between frames drawn as it is after each edit.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include "scene/core/SceneMath.h"
#include "scene/render/SceneObjectDraw.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

class DrawProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    using D3D11SceneWidget::drawLayeredSurface;

    // One layered draw of an object into a black target, outside a frame.
    bool layeredDrawOnly(int index)
    {
        beginPass();
        const Matrix4x4 mvp = multiplyMatrices(modelMatrix(object(index)), viewProjectionMatrix());
        return drawLayeredSurface(object(index), &mvp.m[0][0]);
    }
    bool drewWithSingleImageShader() const
    {
        return singleImageSurfacePixelShader && d3dContext.shader(gpu::ShaderStage::Pixel) == singleImageSurfacePixelShader;
    }
    bool drewWithLayeredShader() const
    {
        return d3dContext.shader(gpu::ShaderStage::Pixel) == layeredSurfacePixelShader;
    }
    // Without the single-image shader every layered draw takes the full one.
    void dropSingleImageShader() { singleImageSurfacePixelShader.reset(); }
    // Without the layered shader a cylinder wall takes its own textured draw.
    void dropLayeredShader() { layeredSurfacePixelShader.reset(); }
};

// Red top left, green top right, blue bottom left, white bottom right.
QImage quadrants()
{
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::green);
    image.setPixelColor(0, 1, Qt::blue);
    image.setPixelColor(1, 1, Qt::white);
    return image;
}

QImage filled(const QColor &colour)
{
    QImage image(4, 4, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

GuideObject picturePlane(const QImage &image)
{
    GuideObject plane = scene_test::plane(QStringLiteral("Picture"));
    plane.image = image;
    plane.widthMm = plane.heightMm = 1000;
    plane.textureSourceActive = true;
    return plane;
}

void showFront(DrawProbe &view, std::vector<GuideObject> objects)
{
    // The dimension overlays would lie over the pixels these tests look at.
    for (GuideObject &object : objects)
        object.showDimensions = false;
    view.objectList() = std::move(objects);
    render_test::show(view, QSize(160, 160));
    view.setViewModeDirect(D3D11SceneWidget::Front);
    view.setGridVisible(false);
    // The scene alone: the help block would cover much of so small a view.
    view.render(false, nullptr, false, true);
}

QColor at(DrawProbe &view, float x, float y)
{
    return view.backBuffer().pixelColor(view.worldToScreen(D3D11SceneWidget::Vector3{x, y, 0.0f}).toPoint());
}

// A 2 x 1 m wall as an OBJ file: its face towards +z with the texture left to right as seen
// from there, and the same four corners wound the other way, towards -z, the texture mirrored
// so that it too reads left to right from its own side. Beside it, a single-sided triangle.
const char *const kFrontFace = "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
const char *const kBackFace = "f 1/2 4/3 3/4\nf 1/2 3/4 2/1\n";
const char *const kSingleFace = "f 5/1 6/2 7/3\n";

bool importWall(DrawProbe &view, const QString &path, const QByteArray &faces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("v -1 -0.5 0\nv 1 -0.5 0\nv 1 0.5 0\nv -1 0.5 0\nv 1.2 -0.5 0\nv 1.6 -0.5 0\nv 1.4 0.5 0\n"
               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
               + faces);
    file.close();
    QString error;
    return view.importObjFile(path, QString(), D3D11SceneWidget::ObjMeshSourceCode, &error);
}

} // namespace

class TestSceneObjectDraw : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void planePictureIsUprightAndUnmirrored();
    void secondLayerOverOwnTextureInOneDraw();
    void singleImageShaderGivesTheFullShadersBytes_data();
    void singleImageShaderGivesTheFullShadersBytes();
    void furtherLayersWithoutShading_data();
    void furtherLayersWithoutShading();
    void lineObjectsKeepTheirLineRules_data();
    void lineObjectsKeepTheirLineRules();
    void closedWallsWrapTheirTexture_data();
    void closedWallsWrapTheirTexture();
    void wallTextureAcrossTheSeam_data();
    void wallTextureAcrossTheSeam();
    void doubleSidedWallShowsOneFacePerSide_data();
    void doubleSidedWallShowsOneFacePerSide();
    void plainPlaneDrawsItsEditAtOnce_data();
    void plainPlaneDrawsItsEditAtOnce();
};

void TestSceneObjectDraw::planePictureIsUprightAndUnmirrored()
{
    GuideObject plane = picturePlane(quadrants());
    DrawProbe view;
    showFront(view, {plane});
    QVERIFY(view.object(0).textureView);
    const struct {
        float x, y;
        QColor colour;
    } corners[] = {{-0.25f, 0.25f, Qt::red}, {0.25f, 0.25f, Qt::green}, {-0.25f, -0.25f, Qt::blue},
                   {0.25f, -0.25f, Qt::white}};
    for (const auto &corner : corners) {
        const QColor pixel = at(view, corner.x, corner.y);
        QVERIFY2(render_test::closeTo(pixel, corner.colour, 24),
                 render_test::describe(pixel) + " at " + QByteArray::number(corner.x) + ", "
                     + QByteArray::number(corner.y));
    }
}

void TestSceneObjectDraw::secondLayerOverOwnTextureInOneDraw()
{
    // The second layer covers the left half; its right half is clear.
    QImage layerImage(4, 4, QImage::Format_RGBA8888);
    layerImage.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            layerImage.setPixelColor(x, y, Qt::green);
    GuideObject plane = picturePlane(filled(Qt::red));
    D3D11SceneWidget::TextureLayer &layer = plane.textureLayers[1];
    layer.active = true;
    layer.visible = true;
    layer.image = layerImage;
    DrawProbe view;
    showFront(view, {plane});
    QVERIFY(view.object(0).textureView && view.object(0).textureLayers[1].textureView);
    const auto check = [&](const char *when) {
        const QColor left = at(view, -0.25f, 0.0f), right = at(view, 0.25f, 0.0f);
        QVERIFY2(render_test::closeTo(left, Qt::green, 24), QByteArray(when) + " left " + render_test::describe(left));
        QVERIFY2(render_test::closeTo(right, Qt::red, 24), QByteArray(when) + " right " + render_test::describe(right));
    };
    check("frame");
    // The one layered draw alone gives the same picture.
    QVERIFY(view.layeredDrawOnly(0));
    check("layered draw");

    // Without anything to show the pass leaves the surface to the plane's own draws.
    view.object(0).textureView = gpu::ShaderResourceView();
    view.object(0).textureLayers[1].active = false;
    QVERIFY(!view.layeredDrawOnly(0));
}

void TestSceneObjectDraw::singleImageShaderGivesTheFullShadersBytes_data()
{
    QTest::addColumn<float>("opacity");
    QTest::addColumn<float>("uvScale");
    QTest::addColumn<float>("uvRotation");
    QTest::addColumn<bool>("secondLayer");
    QTest::addColumn<bool>("singleImage");
    QTest::newRow("opaque picture") << 1.0f << 1.0f << 0.0f << false << true;
    QTest::newRow("translucent object") << 0.55f << 1.0f << 0.0f << false << true;
    // Part of the surface then lies outside the picture and stays clear.
    QTest::newRow("picture scaled and turned") << 1.0f << 1.7f << 0.6f << false << true;
    QTest::newRow("second layer") << 1.0f << 1.0f << 0.0f << true << false;
}

void TestSceneObjectDraw::singleImageShaderGivesTheFullShadersBytes()
{
    QFETCH(float, opacity);
    QFETCH(float, uvScale);
    QFETCH(float, uvRotation);
    QFETCH(bool, secondLayer);
    QFETCH(bool, singleImage);
    // Colours, partly translucent pixels and sharp edges, so that filtering and blending show.
    QImage picture(37, 23, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor::fromHsv((x * 31 + y * 17) % 360, 90 + (x * y) % 160, 60 + (x * 7) % 190,
                                                         (x + y) % 5 == 0 ? 110 : 255));
    }
    GuideObject plane = picturePlane(picture);
    plane.objectOpacity = opacity;
    plane.textureUvScaleU = uvScale;
    plane.textureUvScaleV = uvScale * 0.8f;
    plane.textureUvOffsetU = uvScale > 1.0f ? 0.13f : 0.0f;
    plane.textureUvRotation = uvRotation;
    if (secondLayer) {
        D3D11SceneWidget::TextureLayer &layer = plane.textureLayers[1];
        layer.active = true;
        layer.visible = true;
        layer.image = filled(QColor(0, 200, 0, 120));
    }
    DrawProbe view;
    showFront(view, {plane});
    QVERIFY(view.object(0).textureView);
    QVERIFY(view.layeredDrawOnly(0));
    QCOMPARE(view.drewWithSingleImageShader(), singleImage);
    const QImage quick = view.backBuffer();
    view.dropSingleImageShader();
    QVERIFY(view.layeredDrawOnly(0));
    QVERIFY(view.drewWithLayeredShader());
    const QImage full = view.backBuffer();
    QCOMPARE(quick.size(), full.size());
    // Something of the picture was drawn, and every byte is the full shader's.
    QVERIFY(quick.pixelColor(quick.width() / 2, quick.height() / 2) != QColor(Qt::black));
    QVERIFY(quick == full);
}

void TestSceneObjectDraw::furtherLayersWithoutShading_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shown");
    QTest::newRow("mesh shows its layer") << 6 << true;
    QTest::newRow("cylinder wall does not") << 2 << false;
}

void TestSceneObjectDraw::furtherLayersWithoutShading()
{
    QFETCH(int, kind);
    QFETCH(bool, shown);
    GuideObject object = scene_test::ofKind(kind, QStringLiteral("Surface"));
    object.widthMm = object.heightMm = 1000;
    object.showShading = false;
    object.textureVisible = false;
    if (kind == 6) {
        object.isLShape = false;
        object.boxCornerRadius = 0.0f;
        object.halfWidth = object.halfHeight = object.halfDepth = 0.5f;
        object.sourceCode = D3D11SceneWidget::BoxSourceCode;
        object.rebuildBoxMesh();
        QVERIFY(!object.meshColorVertices.isEmpty());
    } else {
        object.cylinderAngle = 90.0f;
    }
    D3D11SceneWidget::TextureLayer &layer = object.textureLayers[1];
    layer.active = true;
    layer.visible = true;
    layer.image = filled(Qt::green);
    DrawProbe view;
    showFront(view, {object});
    QVERIFY(view.object(0).textureLayers[1].textureView);
    const QImage frame = view.backBuffer();
    int green = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            green += c.green() > 200 && c.red() < 60 ? 1 : 0;
        }
    QVERIFY2((green > 100) == shown, qPrintable(QString::number(green)));
}

void TestSceneObjectDraw::lineObjectsKeepTheirLineRules_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<float>("extrudeMm");
    QTest::addColumn<bool>("wireframe");
    QTest::addColumn<float>("thickness");
    QTest::addColumn<int>("minimumWidth");
    QTest::addColumn<int>("maximumWidth");
    // A flat drawing is its lines, one pixel wide, whatever the wireframe settings say.
    QTest::newRow("flat DXF with a thick wireframe") << 7 << 0.0f << true << 8.0f << 1 << 2;
    QTest::newRow("flat DXF without wireframe") << 7 << 0.0f << false << 8.0f << 1 << 2;
    // A curve that makes no surface likewise.
    QTest::newRow("unextruded curve with a thick wireframe") << 8 << 0.0f << true << 8.0f << 1 << 2;
    QTest::newRow("unextruded curve without wireframe, thick") << 8 << 0.0f << false << 7.0f << 1 << 2;
    // An extruded curve always shows its outline, at the wireframe thickness.
    QTest::newRow("extruded curve without wireframe, thick") << 8 << 600.0f << false << 7.0f << 5 << 9;
    QTest::newRow("extruded curve without wireframe, thin") << 8 << 600.0f << false << 1.0f << 1 << 2;
}

void TestSceneObjectDraw::lineObjectsKeepTheirLineRules()
{
    QFETCH(int, kind);
    QFETCH(float, extrudeMm);
    QFETCH(bool, wireframe);
    QFETCH(float, thickness);
    QFETCH(int, minimumWidth);
    QFETCH(int, maximumWidth);
    GuideObject object = scene_test::ofKind(kind, QStringLiteral("Lines"));
    object.showWireframe = wireframe;
    object.wireframeThickness = thickness;
    object.showShading = false; // only lines are drawn
    object.meshColor = QColor(Qt::white);
    if (kind == 7) {
        object.meshColorVertices = {{-0.5f, 0.0f, 0.0f, 1, 1, 1, 1}, {0.5f, 0.0f, 0.0f, 1, 1, 1, 1}};
    } else {
        const D3D11SceneWidget::Vector3 a{-0.5f, 0.0f, 0.0f}, b{0.5f, 0.0f, 0.0f};
        object.curvePoints = {{a, a, a, false, true}, {b, b, b, false, true}};
        object.curveExtrude = extrudeMm;
    }
    DrawProbe view;
    showFront(view, {object});
    const QImage frame = view.backBuffer();
    const QColor background(40, 42, 46);
    const auto lit = [&](int x, int y) { return !render_test::closeTo(frame.pixelColor(x, y), background, 30); };
    QRect drawn;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (lit(x, y))
                drawn |= QRect(x, y, 1, 1);
    QVERIFY2(drawn.width() > 40, "nothing drawn");
    // The widest run of lit pixels down the middle column: the line's width.
    const int column = drawn.center().x();
    int widest = 0, run = 0;
    for (int y = 0; y < frame.height(); ++y) {
        run = lit(column, y) ? run + 1 : 0;
        widest = std::max(widest, run);
    }
    QVERIFY2(widest >= minimumWidth && widest <= maximumWidth, qPrintable(QString::number(widest)));
}

void TestSceneObjectDraw::closedWallsWrapTheirTexture_data()
{
    QTest::addColumn<bool>("wall");
    QTest::addColumn<float>("angle");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("full circle") << true << 360.0f << true;
    QTest::newRow("within a thousandth of a degree") << true << 359.9992f << true;
    QTest::newRow("two thousandths short") << true << 359.998f << false;
    QTest::newRow("half circle") << true << 180.0f << false;
    QTest::newRow("beyond a full circle counts as one") << true << 400.0f << true;
    QTest::newRow("not a wall") << false << 360.0f << false;
}

void TestSceneObjectDraw::closedWallsWrapTheirTexture()
{
    QFETCH(bool, wall);
    QFETCH(float, angle);
    QFETCH(bool, wraps);
    GuideObject object = scene_test::ofKind(2, QStringLiteral("Wall"));
    object.cylinderWall = wall;
    object.cylinderAngle = angle;
    QCOMPARE(wallWrapsAround(object), wraps);
}

void TestSceneObjectDraw::wallTextureAcrossTheSeam_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<bool>("layered");
    QTest::addColumn<bool>("wraps");
    // The layered pass wraps from a tenth of a degree short of a full circle on.
    QTest::newRow("full circle") << 360.0f << true << true;
    QTest::newRow("359.95 degrees") << 359.95f << true << true;
    QTest::newRow("359.9 degrees") << 359.9f << true << true;
    QTest::newRow("359.8 degrees") << 359.8f << true << false;
    // The wall's own textured draw only within a thousandth of a degree.
    QTest::newRow("own draw, full circle") << 360.0f << false << true;
    QTest::newRow("own draw, 359.95 degrees") << 359.95f << false << false;
}

// A ring of 1 m radius seen from the front, where its texture's two ends meet: a picture of
// one red and one blue column, filtered across the seam when the sampler wraps, so that both
// sides of it show some of each; clamped, each side keeps its own column's colour.
void TestSceneObjectDraw::wallTextureAcrossTheSeam()
{
    QFETCH(float, angle);
    QFETCH(bool, layered);
    QFETCH(bool, wraps);
    QImage picture(2, 2, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    picture.setPixelColor(1, 0, Qt::blue);
    picture.setPixelColor(1, 1, Qt::blue);
    DrawProbe view;
    render_test::show(view, QSize(160, 160));
    view.addCylinderWall(QStringLiteral("Ring"), 1000, 1000, angle, D3D11SceneWidget::CylinderWallSourceCode);
    view.setSelection({}, -1);
    GuideObject &ring = view.object(0);
    QCOMPARE(ring.cylinderAngle, angle);
    ring.image = picture;
    ring.textureSourceActive = true;
    ring.textureVisible = true;
    ring.textureDirty = true;
    ring.showDimensions = false;
    if (!layered)
        view.dropLayeredShader();
    view.setViewModeDirect(D3D11SceneWidget::Front);
    view.setGridVisible(false);
    view.render(false, nullptr, false, true);
    const QImage frame = view.backBuffer();
    // The seam faces the view; 0.12 m either side is about 7 degrees round, 2 % of the picture.
    const auto sample = [&](float x) {
        return frame.pixelColor(view.worldToScreen({x, 0.5f, std::sqrt(1.0f - x * x)}).toPoint());
    };
    const QColor left = sample(-0.12f), right = sample(0.12f);
    const QByteArray seen = render_test::describe(left) + " | " + render_test::describe(right);
    const auto mixed = [](const QColor &c) { return c.red() > 50 && c.blue() > 50; };
    const auto pure = [](const QColor &c) { return (c.red() > 200 && c.blue() < 25) || (c.blue() > 200 && c.red() < 25); };
    if (wraps)
        QVERIFY2(mixed(left) && mixed(right), seen.constData());
    else
        QVERIFY2(pure(left) && pure(right) && left != right, seen.constData());
}


void TestSceneObjectDraw::doubleSidedWallShowsOneFacePerSide_data()
{
    QTest::addColumn<bool>("behind");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<bool>("single");
    QTest::newRow("from the front") << false << 1.0f << false;
    QTest::newRow("from behind") << true << 1.0f << false;
    QTest::newRow("translucent, from the front") << false << 0.5f << false;
    QTest::newRow("translucent, from behind") << true << 0.5f << false;
    // A mesh of both kinds of face: the single-sided one shows from both sides.
    QTest::newRow("beside a single face, from the front") << false << 1.0f << true;
    QTest::newRow("beside a single face, from behind") << true << 1.0f << true;
}

// Red on its left half and blue on its right, the wall reads so from either side, and looks
// there just as the one face turned that way would alone: neither the other face's picture
// in specks nor a translucent wall blended twice.
void TestSceneObjectDraw::doubleSidedWallShowsOneFacePerSide()
{
    QFETCH(bool, behind);
    QFETCH(float, opacity);
    QFETCH(bool, single);
    QImage picture(2, 1, QImage::Format_RGBA8888);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::blue);
    QTemporaryDir dir;
    QImage frames[2];
    // The import centres the mesh; the whole wall's first triangle is the file's corners 1, 2
    // and 3, and the wall seen alone from behind lies where the whole one does.
    QList<D3D11SceneWidget::ColorVertex> corners;
    QPoint left, right;
    for (int k = 0; k < 2; ++k) {
        // k = 0: both faces; k = 1: only the face turned towards the eye.
        const QByteArray faces = (k == 0 ? QByteArray(kFrontFace) + kBackFace : QByteArray(behind ? kBackFace : kFrontFace))
                                 + (single ? kSingleFace : "");
        DrawProbe view;
        view.setGridVisible(false);
        QVERIFY(importWall(view, dir.filePath(QStringLiteral("wall%1.obj").arg(k)), faces));
        GuideObject &wall = view.object(0);
        wall.showDimensions = false;
        wall.image = picture;
        wall.textureAssigned = wall.textureSourceActive = wall.textureVisible = true;
        wall.textureDirty = true;
        wall.objectOpacity = opacity;
        if (k == 0)
            corners = wall.meshColorVertices.mid(0, 3);
        QCOMPARE(corners.size(), 3);
        render_test::show(view, QSize(240, 160));
        view.setSelection({}, -1);
        const Matrix4x4 model = modelMatrix(view.object(0));
        // A point of the file's wall, x in -1..1 and y in -0.5..0.5.
        const auto atWall = [&](float x, float y) {
            const float s = (x + 1.0f) / 2.0f, t = y + 0.5f;
            const auto along = [&](float a, float b, float c) { return a + s * (b - a) + t * (c - b); };
            return transformPoint({along(corners[0].x, corners[1].x, corners[2].x),
                                   along(corners[0].y, corners[1].y, corners[2].y),
                                   along(corners[0].z, corners[1].z, corners[2].z)},
                                  model);
        };
        const D3D11SceneWidget::Vector3 centre = atWall(0.0f, 0.0f);
        D3D11SceneWidget::CameraState camera;
        camera.rotationX = 0.0f;
        camera.rotationY = behind ? float(M_PI) : 0.0f;
        camera.focusDistance = 3.0f;
        camera.targetX = centre.x;
        camera.targetY = centre.y;
        camera.targetZ = centre.z;
        view.setCameraState(camera);
        view.render(false, nullptr, false, true);
        frames[k] = view.backBuffer();
        // The viewer's left and right on the wall.
        left = view.worldToScreen(atWall(behind ? 0.5f : -0.5f, 0.0f)).toPoint();
        right = view.worldToScreen(atWall(behind ? -0.5f : 0.5f, 0.0f)).toPoint();
    }
    QVERIFY(right.x() - left.x() > 40);
    const QColor leftPixel = frames[0].pixelColor(left), rightPixel = frames[0].pixelColor(right);
    QVERIFY2(leftPixel.red() > 100 && leftPixel.blue() < 60, render_test::describe(leftPixel));
    QVERIFY2(rightPixel.blue() > 100 && rightPixel.red() < 60, render_test::describe(rightPixel));
    int differing = 0;
    for (int y = 0; y < frames[0].height(); ++y)
        for (int x = 0; x < frames[0].width(); ++x)
            differing += !render_test::closeTo(frames[0].pixelColor(x, y), frames[1].pixelColor(x, y), 2);
    QCOMPARE(differing, 0);
}


void TestSceneObjectDraw::plainPlaneDrawsItsEditAtOnce_data()
{
    QTest::addColumn<int>("edit");
    QTest::newRow("wider") << 0;
    QTest::newRow("coloured") << 1;
    QTest::newRow("turned, so shaded otherwise") << 2;
    QTest::newRow("corners rounded") << 3;
    QTest::newRow("picture hidden") << 5;
}

// The plane's triangles are kept from frame to frame; an edit between two frames shows in the
// second exactly as in a view that had the plane so from the start.
void TestSceneObjectDraw::plainPlaneDrawsItsEditAtOnce()
{
    QFETCH(int, edit);
    GuideObject plane = scene_test::plane(QStringLiteral("Plain"), 0.0f, 0.4f);
    plane.pivotBottomCenter = true;
    plane.textureVisible = false;
    plane.planeULines = 3;
    plane.planeVLines = 2;
    plane.meshColor = QColor(90, 160, 90);
    const auto edited = [edit](GuideObject object) {
        switch (edit) {
        case 0: object.halfWidth = 0.6f; object.widthMm = 1200; break;
        case 1: object.meshColor = QColor(200, 60, 30); break;
        case 2: object.rotationX = 1.1f; break;
        case 3: object.planeCornerRadius = 0.15f; break;
        default: object.textureVisible = true; break;
        }
        return object;
    };

    DrawProbe view;
    showFront(view, {plane});
    const QImage before = view.backBuffer();
    view.objectList()[0] = edited(view.objectList()[0]);
    view.render(false, nullptr, false, true);
    const QImage after = view.backBuffer();

    DrawProbe fresh;
    showFront(fresh, {edited(plane)});
    const QImage expected = fresh.backBuffer();
    QVERIFY2(expected != before, "the edit shows in the picture");
    QCOMPARE(after, expected);
}

QTEST_MAIN(TestSceneObjectDraw)
#include "tst_scene_object_draw.moc"
