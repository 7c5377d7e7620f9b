// Texture layers of 3D view objects: which objects take pictures, the layer-1 and
// further-layer setters with their no-change rules and undo steps, UV placement with its
// clamps, fitting to the picture's aspect, the object-wide UV rotation, the object's own
// picture, and guide tabs that change or go away.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"
#include "tests/scene/card_compare.h"
#include "tests/scene/scene_guide_texture.h"
#include "tests/scene/scene_widget_probe.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureUvTransform = D3D11SceneWidget::TextureUvTransform;
using scene_test::near;
using scene_test::ofKind;
using scene_test::plane;

namespace {

// The result is RGB32, while a further layer holds RGBA8888, so handing one of these to a layer
// setter also exercises the format conversion.
QImage picture(int width, int height, Qt::GlobalColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A 4 m x 1 m plane, current in its own view.
int addWidePlane(SceneProbe &view, const QString &name = QStringLiteral("Wall"))
{
    // Half extents are in metres and the Mm fields in millimetres, and the two must describe the
    // same size: 2 x 2.0 m is 4000 mm, 2 x 0.5 m is 1000 mm. Fitting and placeholder cards are
    // checked against these numbers further down.
    GuideObject wall = plane(name);
    wall.halfWidth = 2.0f;
    wall.halfHeight = 0.5f;
    wall.widthMm = 4000;
    wall.heightMm = 1000;
    const int index = view.append(wall);
    // The setters without a layer index work on the current object, so the plane has to be
    // selected before a test can give it a picture. In a fresh view the index is 0, which is why
    // the tests go on to read object(0).
    view.setSelection({index}, index);
    return index;
}

} // namespace

// QFETCH and addColumn carry their values through QVariant, so the struct has to be a declared
// metatype before uvPlacement can use it as a column.
Q_DECLARE_METATYPE(D3D11SceneWidget::TextureUvTransform)

class TestSceneTextureLayers : public QObject {
    Q_OBJECT
public:
    // QtTest calls a static initMain before it constructs the application object, so whatever must
    // be set up ahead of that object belongs here and not in initTestCase.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void texturableObjects();
    void sameGuideAgain();
    void layerOneSources();
    void furtherLayerSources();
    // QtTest pairs the two slots by name: the one ending in _data fills the table, and uvPlacement
    // then runs once per row. Renaming one without the other breaks the pairing.
    void uvPlacement_data();
    void uvPlacement();
    void fitToThePicturesAspect();
    void clearingKeepsTheUv();
    void pictureSizes();
    void uvRotationOfTheSelection();
    void ownPictureBack();
    void guideChanges();
    void guideTabRemoved();

private:
    QSharedPointer<SharedGuideTexture> guide(int width = 8, int height = 4);
    // Created in initTestCase and used by guide() for its shared textures, so it has to outlive
    // the individual tests.
    gpu::Device m_device;
};

// QtTest runs this slot before the tests and skips them if it fails, so guide() can count on a
// working device. The software driver keeps the tests independent of a graphics card.
void TestSceneTextureLayers::initTestCase()
{
    QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &m_device), gpu::S_OK);
}

// A test that needs the same guide twice keeps the returned pointer and passes it again, as
// sameGuideAgain does, since the no-change rule is checked with one and the same texture.
QSharedPointer<SharedGuideTexture> TestSceneTextureLayers::guide(int width, int height)
{
    return scene_test::sharedGuide(m_device, picture(width, height, Qt::blue));
}

// Walks one object of each kind from 0 to 10, with kind 7 twice, and records which of them accept
// a picture. The second half checks what the setters and getters answer for an object that does
// not.
void TestSceneTextureLayers::texturableObjects()
{
    SceneProbe view;
    GuideObject dxf = ofKind(7, QStringLiteral("Lines"));
    GuideObject thick = ofKind(7, QStringLiteral("Walls"));
    // The extrusion is the sole difference that matters between the two kind 7 objects: flat lines
    // offer no surface for a picture, walls pulled up by 2500 do.
    thick.dxfExtrude = 2500.0f;
    GuideObject curve = ofKind(8, QStringLiteral("Curve"));
    // Kind 7 appears twice, so from index 8 on the position in the list no longer equals the kind:
    // the extruded DXF is index 8, the curve of kind 8 is index 9, and so on. The expected list
    // below is in index order.
    for (GuideObject object : {ofKind(0, "G"), ofKind(1, "P"), ofKind(2, "C"), ofKind(3, "Pr"), ofKind(4, "Ca"),
                               ofKind(5, "Pe"), ofKind(6, "M"), dxf, thick, curve, ofKind(9, "D"), ofKind(10, "Co")})
        view.append(object);
    QList<bool> texturable;
    for (int i = 0; i < view.objectCount(); ++i) {
        view.setSelection({i}, i);
        texturable.append(view.isCurrentTexturable());
    }
    QCOMPARE(texturable, (QList<bool>{true, true, true, false, false, false, true, false, true, false, false, false}));

    // A projector takes no layer picture, and reports the defaults.
    view.setSelection({3}, 3);
    QVERIFY(!view.setTextureImage(picture(4, 4), -3, QStringLiteral("/tmp/a.png")));
    QCOMPARE(view.currentTextureSource(), -1);
    QCOMPARE(view.textureUvTransform(0).scaleU, 1.0f);
    QVERIFY(!view.isTextureLayerActive(0));
    QCOMPARE(view.currentUvRotation(), 0.0f);

    view.setSelection({1}, 1);
    // Object 1 was texturable in the loop above, so the refusal that follows comes from hiding the
    // objects and not from the kind.
    view.setShowObjects(false);
    QVERIFY(!view.isCurrentTexturable());
}

void TestSceneTextureLayers::sameGuideAgain()
{
    SceneProbe view;
    addWidePlane(view);
    const auto shared = guide();
    std::vector<int> changed;
    // Registered after the plane was appended and selected, so the list starts empty and the
    // single 0 expected below comes from the texture setter.
    view.setObjectChangedCallback([&](int index) { changed.push_back(index); });

    QVERIFY(view.setTextureFromGuide(shared, 2, 5, 3));
    const GuideObject &wall = view.object(0);
    QVERIFY(wall.textureAssigned && wall.textureSourceActive && wall.textureVisible);
    QCOMPARE(view.currentTextureSource(), 2);
    // The setter takes the number of grid cells but the object stores the dividing lines between
    // them, one fewer each way: 5 x 3 cells give 4 and 2 lines.
    QCOMPARE(wall.textureULines, 4);
    QCOMPARE(wall.textureVLines, 2);
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(changed, std::vector<int>{0});
    QVERIFY(!view.setTextureFromGuide(shared, 2, 5, 3));
    QCOMPARE(view.undoCount(), 1);
    QVERIFY(view.setTextureFromGuide(shared, 2, 6, 3)); // another grid is a change
    QCOMPARE(view.undoCount(), 2);

    // A further layer takes it again each time, one step each.
    QVERIFY(view.setLayerTextureFromGuide(1, shared, 2, 5, 3));
    QVERIFY(view.setLayerTextureFromGuide(1, shared, 2, 5, 3));
    QCOMPARE(view.undoCount(), 4);
    QCOMPARE(view.textureSource(1), 2);
    QVERIFY(view.isTextureLayerActive(1));

    // Refused calls: a negative guide number, a shared texture object with nothing in it, a layer
    // index past the plane's two entries, and a null pointer. The undo count stays at 4, so a
    // refusal leaves no step behind.
    QVERIFY(!view.setTextureFromGuide(shared, -1, 5, 3));
    QVERIFY(!view.setTextureFromGuide(QSharedPointer<SharedGuideTexture>::create(), 2, 5, 3));
    QVERIFY(!view.setLayerTextureFromGuide(2, shared, 2, 5, 3)); // no such entry
    QVERIFY(!view.setLayerTextureFromGuide(1, {}, 2, 5, 3));
    QCOMPARE(view.undoCount(), 4);
}

// Takes the first layer through a file picture, a guide picture, Spout, NDI and a movie in turn.
// Each switch must drop the fields of the source before it, because names or paths left over would
// be reported by the getters.
void TestSceneTextureLayers::layerOneSources()
{
    SceneProbe view;
    addWidePlane(view);
    // The reference stays valid because nothing is appended to the view afterwards, so it shows
    // the object's state after each setter.
    GuideObject &wall = view.object(0);

    const QImage image = picture(40, 20).convertToFormat(QImage::Format_RGBA8888);
    QVERIFY(view.setTextureImage(image, -3, QStringLiteral("art/logo.png")));
    // A relative path is stored as an absolute one, resolved against the working directory. The
    // picture comes in as a QImage, so no such file has to exist.
    QCOMPARE(view.currentTextureFilePath(), QFileInfo(QStringLiteral("art/logo.png")).absoluteFilePath());
    QVERIFY(!view.setTextureImage(image, -3, QStringLiteral("art/logo.png")));
    // Same pixels and same path, but source 4 in place of -3 is a change of its own.
    QVERIFY(view.setTextureImage(image, 4, QStringLiteral("art/logo.png")));
    QVERIFY(view.currentTextureFilePath().isEmpty()); // a guide picture has no file
    QVERIFY(!view.setTextureImage(QImage(), -3, QString()));

    // Live sources: only Spout and NDI, names trimmed, the texture let go.
    wall.textureLayout = 103;
    QVERIFY(!view.setTextureLiveSource(-5, QStringLiteral("x"), QString(), QString()));
    // Source -2 keeps the Spout pair and ignores the NDI name passed along with it; -4 further
    // down does the reverse. The layout, set to 103 by hand above, goes back to 0.
    QVERIFY(view.setTextureLiveSource(-2, QStringLiteral(" Out "), QStringLiteral(" GPU "), QStringLiteral("ndi")));
    QCOMPARE(view.currentTextureSpoutSenderName(), QStringLiteral("Out"));
    QCOMPARE(view.currentTextureSpoutAdapterName(), QStringLiteral("GPU"));
    QVERIFY(wall.textureNdiSource.isEmpty());
    QVERIFY(wall.image.isNull());
    QCOMPARE(wall.textureLayout, 0);
    // Nothing changes here: the names equal the trimmed ones already stored, and the differing NDI
    // argument does not count for a Spout source.
    QVERIFY(!view.setTextureLiveSource(-2, QStringLiteral("Out"), QStringLiteral("GPU"), QString()));
    QVERIFY(view.setTextureLiveSource(-4, QStringLiteral("x"), QString(), QStringLiteral(" Cam ")));
    QCOMPARE(view.currentTextureNdiSourceName(), QStringLiteral("Cam"));
    QVERIFY(view.currentTextureSpoutSenderName().isEmpty());

    // A movie: any path that is not blank, kept absolute, with the movie card shown.
    QVERIFY(!view.setTextureMovie(QStringLiteral("   "), true));
    QVERIFY(view.setTextureMovie(QStringLiteral(" clips/intro.mp4 "), true));
    // The first layer accepts a movie path without a file behind it; the clip named here is not
    // created by the test. A further layer is stricter, see furtherLayerSources.
    QCOMPARE(view.currentTextureSource(), -5);
    QCOMPARE(view.currentTextureFilePath(), QFileInfo(QStringLiteral("clips/intro.mp4")).absoluteFilePath());
    QVERIFY(view.isCurrentMovieHardwareAccelerated());
    QCOMPARE(wall.image.size(), placeholderImageSize(4000, 1000, 2.0f, 0.5f, QImage()));
    // Without the surrounding blanks the path resolves to the same absolute one, so this is no
    // change. Flipping just the hardware flag on the next line is one.
    QVERIFY(!view.setTextureMovie(QStringLiteral("clips/intro.mp4"), true));
    QVERIFY(view.setTextureMovie(QStringLiteral("clips/intro.mp4"), false));
    QVERIFY(view.currentTextureNdiSourceName().isEmpty());

    // Undo walks back through the sources.
    QCOMPARE(view.undoCount(), 6);
    // The six steps are file, guide picture, Spout, NDI, and the movie with and without hardware
    // decoding. Three undos take back both movie steps and NDI, which leaves Spout with its name
    // restored.
    QVERIFY(view.undo());
    QVERIFY(view.undo());
    QVERIFY(view.undo());
    QCOMPARE(view.currentTextureSource(), -2);
    QCOMPARE(view.currentTextureSpoutSenderName(), QStringLiteral("Out"));
}

void TestSceneTextureLayers::furtherLayerSources()
{
    SceneProbe view;
    addWidePlane(view);
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("loop.mp4"));
    // The content is no playable movie on purpose: the layer setter accepts the path because a
    // file exists there. The temporary directory has to live until the end of the test for that to
    // hold.
    QFile file(movie);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not really a movie");
    file.close();

    QVERIFY(view.setLayerTextureImage(1, picture(30, 10), -3, QStringLiteral("a.png")));
    // This refers to an element of the object's layer vector and is read again after later
    // setters, which works as long as that vector is not resized in between.
    const D3D11SceneWidget::TextureLayer &layer = view.object(0).textureLayers[1];
    QCOMPARE(layer.image.format(), QImage::Format_RGBA8888);
    QCOMPARE(view.textureFilePath(1), QFileInfo(QStringLiteral("a.png")).absoluteFilePath());
    QVERIFY(view.isTextureVisible(1));

    // A movie needs a real file; until its first frame the layer shows the movie card.
    QVERIFY(!view.setLayerTextureMovie(1, dir.filePath(QStringLiteral("missing.mp4")), true));
    // An existing path is not enough: a directory is refused as well.
    QVERIFY(!view.setLayerTextureMovie(1, dir.path(), true));
    QVERIFY(view.setLayerTextureMovie(1, movie, false));
    QCOMPARE(view.textureSource(1), -5);
    QCOMPARE(view.textureFilePath(1), movie);
    QVERIFY(!view.isMovieHardwareAccelerated(1));
    // The expected card is built from the 30 x 10 picture the layer held before the movie, so the
    // setter has to draw the card from the old image before replacing it.
    QVERIFY(live_test::sameCard(layer.image, moviePlaceholderImageForSource(4000, 1000, 2.0f, 0.5f, picture(30, 10),
                                                                            MovieCard::Loading, movie)));

    // Live sources store any id and trimmed names.
    QVERIFY(view.setLayerTextureLiveSource(1, -4, QStringLiteral(" s "), QStringLiteral(" a "), QStringLiteral(" n ")));
    // Unlike the first layer, which empties the Spout names for source -4, a further layer keeps
    // the three names whatever the source.
    QCOMPARE(view.textureSpoutSenderName(1), QStringLiteral("s"));
    QCOMPARE(view.textureSpoutAdapterName(1), QStringLiteral("a"));
    QCOMPARE(view.textureNdiSourceName(1), QStringLiteral("n"));
    QVERIFY(layer.image.isNull());
    QVERIFY(view.textureFilePath(1).isEmpty());
    // Image, movie and live source make three steps; the two refused movies add none.
    QCOMPARE(view.undoCount(), 3);
}

// Each row pairs a requested placement with what must be stored. Offsets are held to -100..100,
// scales to 0.001..100, and rotation is wrapped into 0 up to but not including 360 degrees: -450 +
// 2 x 360 = 270.
void TestSceneTextureLayers::uvPlacement_data()
{
    QTest::addColumn<TextureUvTransform>("given");
    QTest::addColumn<TextureUvTransform>("stored");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("offsets") << TextureUvTransform{250, -250, 1, 1, 0} << TextureUvTransform{100, -100, 1, 1, 0};
    QTest::newRow("scales") << TextureUvTransform{0, 0, 0, 500, 0} << TextureUvTransform{0, 0, 0.001f, 100, 0};
    // Values that are not finite fall back to the defaults, offset 0, scale 1 and rotation 0,
    // rather than to the nearest limit. A scale of -inf becomes 1, not 0.001, so this check has to
    // come before the clamp.
    QTest::newRow("not finite") << TextureUvTransform{nan, inf, nan, -inf, nan} << TextureUvTransform{0, 0, 1, 1, 0};
    QTest::newRow("-90 degrees") << TextureUvTransform{0, 0, 1, 1, -90} << TextureUvTransform{0, 0, 1, 1, 270};
    QTest::newRow("720 degrees") << TextureUvTransform{0, 0, 1, 1, 720} << TextureUvTransform{0, 0, 1, 1, 0};
    QTest::newRow("-450 degrees") << TextureUvTransform{0, 0, 1, 1, -450} << TextureUvTransform{0, 0, 1, 1, 270};
}

void TestSceneTextureLayers::uvPlacement()
{
    QFETCH(TextureUvTransform, given);
    QFETCH(TextureUvTransform, stored);
    // A fresh view per layer index lets the undo count start at 0 both times.
    for (int layer : {0, 1}) {
        SceneProbe view;
        addWidePlane(view);
        GuideObject &wall = view.object(0);
        wall.textureUvOffsetU = wall.textureLayers[1].uvOffsetU = 7.0f; // so that every row changes something
        QVERIFY(view.setTextureUvTransform(layer, given));
        const TextureUvTransform uv = view.textureUvTransform(layer);
        // Rotation gets a wider tolerance because it is stored in radians and converted back to
        // degrees on reading, which costs some float precision.
        QVERIFY2(near(uv.offsetU, stored.offsetU) && near(uv.offsetV, stored.offsetV) && near(uv.scaleU, stored.scaleU)
                     && near(uv.scaleV, stored.scaleV) && near(uv.rotationDegrees, stored.rotationDegrees, 1e-3f),
                 qPrintable(QStringLiteral("layer %1").arg(layer)));
        // Index 0 lives in the object's own texture fields, while index 1 and up live in
        // textureLayers at the same index. Code that handles a layer by number has to tell these
        // two places apart.
        const float radians = layer == 0 ? wall.textureUvRotation : wall.textureLayers[1].uvRotation;
        QVERIFY(near(radians, stored.rotationDegrees * 3.14159265f / 180.0f));
        QCOMPARE(view.undoCount(), 1);
        // The comparison is made on the cleaned-up values: 250 is held to 100 again and matches
        // what is stored. Comparing the raw request would add an undo step for each repeated call.
        QVERIFY(!view.setTextureUvTransform(layer, given)); // nothing differs now
        QCOMPARE(view.undoCount(), 1);
        QVERIFY(!view.setTextureUvTransform(2, given)); // past the vector
    }
}

void TestSceneTextureLayers::fitToThePicturesAspect()
{
    SceneProbe view;
    addWidePlane(view);
    QVERIFY(!view.fitTextureLayerAspect(0)); // no picture yet
    QVERIFY(view.setTextureImage(picture(1920, 1080), -3, QStringLiteral("wide.png")));
    QVERIFY(view.setTextureUvTransform(0, {0.25f, 0.5f, 3.0f, 3.0f, 30.0f}));
    // The plane is 4 m x 1 m, aspect 4, and the picture 1920 / 1080 = 1.7778, so U becomes 4 /
    // 1.7778 = 2.25 and V stays 1. The scales of 3 are replaced, while offsets and rotation are
    // kept.
    QVERIFY(view.fitTextureLayerAspect(0));
    const TextureUvTransform uv = view.textureUvTransform(0);
    QVERIFY(near(uv.scaleU, 2.25f, 1e-3f) && near(uv.scaleV, 1.0f));
    QVERIFY(near(uv.offsetU, 0.25f) && near(uv.offsetV, 0.5f) && near(uv.rotationDegrees, 30.0f, 1e-3f));

    // Scaling the plane counts: at 4 m x 4 m the same picture gets (1, 1.78).
    view.object(0).scaleY = 4.0f;
    // The height is now 1 m x 4, so the plane's aspect is 1. U would be 1 / 1.7778, below 1, so U
    // is held at 1 and V takes the inverse, 1.7778.
    QVERIFY(view.fitTextureLayerAspect(0));
    QVERIFY(near(view.textureUvTransform(0).scaleU, 1.0f) && near(view.textureUvTransform(0).scaleV, 1.7778f, 1e-3f));

    // A further layer fits on its own picture: 1000 x 1000 on 4 m x 4 m is 1 x 1.
    QVERIFY(view.setLayerTextureImage(1, picture(1000, 1000), -3, QString()));
    // The layer starts with scales of 1 x 1, which is already the answer for a square picture on a
    // square plane, so the call reports no change.
    QVERIFY(!view.fitTextureLayerAspect(1)); // already fitted
    QVERIFY(!view.fitTextureLayerAspect(2));
}

void TestSceneTextureLayers::clearingKeepsTheUv()
{
    SceneProbe view;
    addWidePlane(view);
    const TextureUvTransform placed{10, -20, 2, 3, 45};
    QVERIFY(view.setTextureImage(picture(8, 8), -3, QStringLiteral("x.png")));
    QVERIFY(view.setTextureUvTransform(0, placed));
    QVERIFY(view.setLayerTextureImage(1, picture(8, 8), -3, QStringLiteral("y.png")));
    // Written straight to the field, so it adds no undo step, but clearing the layer must still
    // switch it off.
    view.object(0).textureLayers[1].receiveTuio = true;
    QVERIFY(view.setTextureUvTransform(1, placed));

    // Clearing empties the picture and its source but leaves the placement alone, so the next
    // picture on that layer lands where the old one was.
    QVERIFY(view.clearCurrentTexture());
    QVERIFY(view.clearTextureLayer(1));
    const GuideObject &wall = view.object(0);
    QVERIFY(!wall.textureAssigned && !wall.textureSourceActive && !wall.textureVisible);
    QVERIFY(wall.image.isNull() && !wall.textureDirty);
    QCOMPARE(wall.textureSource, -1);
    QVERIFY(!wall.textureLayers[1].active && !wall.textureLayers[1].receiveTuio);
    QVERIFY(wall.textureLayers[1].image.isNull() && wall.textureLayers[1].filePath.isEmpty());
    // A cleared layer must end up with hardware decoding on and TUIO port 3333, the state in which
    // it can be taken into use again.
    QVERIFY(wall.textureLayers[1].movieHardwareDecoding);
    QCOMPARE(wall.textureLayers[1].tuioPort, 3333);
    for (int layer : {0, 1}) {
        // The getter needs a layer in use; the placement stays on the object all the same.
        const float offsetU = layer == 0 ? wall.textureUvOffsetU : wall.textureLayers[1].uvOffsetU;
        const float scaleV = layer == 0 ? wall.textureUvScaleV : wall.textureLayers[1].uvScaleV;
        const float rotation = layer == 0 ? wall.textureUvRotation : wall.textureLayers[1].uvRotation;
        QCOMPARE(offsetU, 10.0f);
        QCOMPARE(scaleV, 3.0f);
        QVERIFY(near(rotation, 3.14159265f / 4.0f));
    }
    QVERIFY(!view.clearCurrentTexture()); // nothing left on layer 1
    // Two pictures, two placements and two clears make six; the refused second clear adds none.
    // The first undo below brings back the further layer and the second the first layer, whose
    // source is then -3 again.
    QCOMPARE(view.undoCount(), 6);
    QVERIFY(view.undo());
    QVERIFY(view.undo());
    QCOMPARE(view.currentTextureSource(), -3);
}

// An invalid QSize is the answer for "no size known", and it is given whenever the layer has no
// real picture of its own to measure, even if something is drawn there.
void TestSceneTextureLayers::pictureSizes()
{
    SceneProbe view;
    addWidePlane(view);
    QVERIFY(!view.textureSourceSize(0).isValid()); // nothing on the layer
    QVERIFY(view.setTextureImage(picture(64, 32), -3, QString()));
    QCOMPARE(view.textureSourceSize(0), QSize(64, 32));
    view.object(0).receiveTuio = true;
    QVERIFY(!view.textureSourceSize(0).isValid()); // touches, not the picture
    view.object(0).receiveTuio = false;

    const auto shared = guide(12, 6);
    // The reported size is that of the guide's texture, 12 x 6, and has nothing to do with the 2 x
    // 2 grid passed here.
    QVERIFY(view.setTextureFromGuide(shared, 1, 2, 2));
    QCOMPARE(view.textureSourceSize(0), QSize(12, 6));
    QVERIFY(view.setTextureMovie(QStringLiteral("intro.mp4"), false));
    QVERIFY(!view.textureSourceSize(0).isValid()); // only the card so far

    QVERIFY(view.setLayerTextureImage(1, picture(5, 7), -3, QString()));
    QCOMPARE(view.textureSourceSize(1), QSize(5, 7));
    view.object(0).textureLayers[1].receiveTuio = true;
    QVERIFY(!view.textureSourceSize(1).isValid());
    QVERIFY(!view.textureSourceSize(2).isValid());
}

void TestSceneTextureLayers::uvRotationOfTheSelection()
{
    SceneProbe view;
    view.append(ofKind(3, QStringLiteral("P")));
    view.append(ofKind(4, QStringLiteral("C")));
    view.append(ofKind(7, QStringLiteral("Lines"))); // a DXF without a surface
    view.append(plane(QStringLiteral("W")));
    view.append(ofKind(9, QStringLiteral("D")));
    // None of these three takes a UV rotation, so the call reports no change and records no step.
    view.setSelection({0, 1, 2}, 0);
    QVERIFY(!view.setUvRotation(90.0f));
    QCOMPARE(view.undoCount(), 0);

    // A mixed selection is handled object by object: 3 and 4 are turned and the projector at 0 is
    // passed over. Kind 9 takes the rotation although it takes no layer picture, so
    // isCurrentTexturable is not the test to use here.
    view.setSelection({0, 3, 4}, 3);
    // Cleared by hand so that the flag seen further down must come from the setter: the rotation
    // is part of the geometry, which has to be rebuilt.
    view.object(3).geometryDirty = false;
    QVERIFY(!view.setUvRotation(std::numeric_limits<float>::quiet_NaN()));
    QVERIFY(view.setUvRotation(-90.0f));
    // -90 degrees wraps to 270, which is 4.712389 in radians, the unit the object stores.
    QVERIFY(near(view.object(3).uvRotation, 4.712389f));
    QVERIFY(near(view.object(4).uvRotation, 4.712389f));
    QCOMPARE(view.object(0).uvRotation, 0.0f);
    QVERIFY(view.object(3).geometryDirty);
    QVERIFY(near(view.currentUvRotation(), 270.0f, 1e-3f));
    // 270 is what -90 was wrapped to, so nothing differs. The two objects turned above share a
    // single undo step.
    QVERIFY(!view.setUvRotation(270.0f));
    QCOMPARE(view.undoCount(), 1);
}

void TestSceneTextureLayers::ownPictureBack()
{
    SceneProbe view;
    GuideObject guideImage = ofKind(0, QStringLiteral("Guide"));
    // Together with textureAssigned left off, this describes an object showing its own picture. An
    // assigned picture sets both flags.
    guideImage.textureSourceActive = true;
    view.append(guideImage);
    addWidePlane(view);

    // A guide image that shows its own guide: nothing to restore.
    view.setSelection({0}, 0);
    const auto shared = guide();
    QVERIFY(!view.reloadSelectedGuideTexture(shared));
    QVERIFY(view.setTextureImage(picture(4, 4), -3, QString()));
    // There is now an assigned picture to replace, but without a guide to show in its place the
    // call is refused and the picture stays.
    QVERIFY(!view.reloadSelectedGuideTexture({}));
    QVERIFY(view.reloadSelectedGuideTexture(shared));
    const GuideObject &g = view.object(0);
    QVERIFY(!g.textureAssigned && g.textureSourceActive && g.textureVisible);
    QCOMPARE(g.guideTexture, shared);
    QVERIFY(g.image.isNull());

    // A plane shows its picture again, or nothing.
    view.setSelection({1}, 1);
    QVERIFY(view.setTextureLiveSource(-2, QStringLiteral("Out"), QString(), QString()));
    QVERIFY(view.reloadSelectedImage(picture(6, 3)));
    const GuideObject &wall = view.object(1);
    QVERIFY(!wall.textureAssigned && wall.textureSourceActive && wall.textureVisible);
    QCOMPARE(wall.image.size(), QSize(6, 3));
    QVERIFY(wall.textureSpoutSender.isEmpty());
    QVERIFY(!view.reloadSelectedImage(picture(6, 3))); // already its own picture
    QVERIFY(view.setTextureMovie(QStringLiteral("m.mp4"), true));
    // With a null image there is nothing to go back to, so the movie card is removed and the plane
    // is left without an active texture.
    QVERIFY(view.reloadSelectedImage(QImage()));
    QVERIFY(!wall.textureSourceActive && wall.image.isNull() && !wall.textureDirty);
    // Three assigned sources and three successful restores; the refused restores add nothing.
    QCOMPARE(view.undoCount(), 6);
}

// A guide is matched by its number, here 5, in three places: the guide image's sourceCode, a
// projector's projectorSource, and the source of each layer in use. An update has to reach them
// all, or some objects would go on showing the old texture.
void TestSceneTextureLayers::guideChanges()
{
    SceneProbe view;
    const auto first = guide(8, 4);
    const auto changed = guide(16, 4);
    GuideObject image = ofKind(0, QStringLiteral("Old name"));
    image.sourceCode = 5;
    image.guideTexture = first;
    image.halfWidth = 1.0f;
    image.halfHeight = 0.5f;
    // With scaleY 2 and half height 0.5 the bottom edge lies at 0.5 - 2 x 0.5 = -0.5. The update
    // has to keep that edge in place.
    image.positionY = 0.5f;
    image.scaleY = 2.0f;
    view.append(image);                                         // 0: the guide image of guide 5
    GuideObject projector = ofKind(3, QStringLiteral("P"));
    projector.projectorSource = 5;
    view.append(projector);                                     // 1: projects guide 5
    GuideObject wall = plane(QStringLiteral("Wall"));
    wall.textureAssigned = wall.textureSourceActive = true;
    wall.textureSource = 5;
    wall.textureLayers[1].active = true;
    wall.textureLayers[1].source = 5;
    view.append(wall);                                          // 2: shows it on layers 1 and 2
    GuideObject other = plane(QStringLiteral("Other"));
    other.textureLayers[1].source = 5;                          // not in use: left alone
    view.append(other);
    view.setSelection({2}, 2);
    // The flags are lowered here so that those found raised after the update were raised by it.
    for (GuideObject &o : view.objectList())
        o.textureDirty = o.geometryDirty = false;

    // Refused: a negative number, an empty texture, and guide 9, which no object uses.
    QVERIFY(!view.updateGuideImage(-1, changed, QString(), 2000, 500, 3, 2));
    QVERIFY(!view.updateGuideImage(5, QSharedPointer<SharedGuideTexture>::create(), QString(), 2000, 500, 3, 2));
    QVERIFY(!view.updateGuideImage(9, changed, QString(), 2000, 500, 3, 2));
    QVERIFY(view.updateGuideImage(5, changed, QString(), 4000, 1000, 3, 2));
    const GuideObject &g = view.object(0);
    // An empty tab name falls back to "Guide" and does not keep the old name.
    QCOMPARE(g.name, QStringLiteral("Guide"));
    QCOMPARE(g.guideTexture, changed);
    QCOMPARE(QSize(g.widthMm, g.heightMm), QSize(4000, 1000));
    // As with assigned textures, 3 x 2 cells are stored as 2 and 1 dividing lines.
    QCOMPARE(g.guideULines, 2);
    QCOMPARE(g.guideVLines, 1);
    QVERIFY(near(g.halfWidth, 2.0f) && near(g.halfHeight, 0.5f));
    QVERIFY(near(g.positionY - g.scaleY * g.halfHeight, 0.5f - 2.0f * 0.5f)); // the bottom stays
    QVERIFY(g.labelQuadsDirty && g.textureDirty && g.geometryDirty);
    QCOMPARE(view.object(1).guideTexture, changed);
    QVERIFY(view.object(1).textureDirty);
    const GuideObject &w = view.object(2);
    QCOMPARE(w.guideTexture, changed);
    QCOMPARE(w.textureULines, 2);
    QCOMPARE(w.textureLayers[1].guideTexture, changed);
    QVERIFY(w.textureLayers[1].dirty);
    QVERIFY(view.object(3).textureLayers[1].guideTexture.isNull());
    // The update follows a change made in the guide tab, so it is not recorded as a step of the
    // scene's own undo.
    QCOMPARE(view.undoCount(), 0);

    // A taller guide grows the image upwards from where it stands.
    QVERIFY(view.updateGuideImage(5, changed, QStringLiteral("Front"), 4000, 2000, 3, 2));
    QCOMPARE(view.object(0).name, QStringLiteral("Front"));
    // The half height grows from 0.5 to 1.0, and with scaleY 2 the centre must rise by 1.0, from
    // 0.5 to 1.5, for the bottom to remain at -0.5.
    QVERIFY(near(view.object(0).positionY, 0.5f + 2.0f * 0.5f));

    // A bottom-pivot image stands on its position already: 3000 to 4000 mm keeps it on the floor.
    SceneProbe floor;
    GuideObject standing = ofKind(0, QStringLiteral("Stage"));
    standing.sourceCode = 2;
    standing.guideTexture = guide(16, 12);
    // With this pivot positionY is the bottom edge itself. Adding the centre correction, 1.5 x
    // (2.0 - 1.5) = 0.75, would lift the image off the floor.
    standing.pivotBottomCenter = true;
    standing.halfWidth = 2.0f;
    standing.halfHeight = 1.5f;
    standing.scaleY = 1.5f;
    floor.append(standing);
    QVERIFY(floor.updateGuideImage(2, guide(16, 16), QStringLiteral("Stage"), 4000, 4000, 3, 2));
    QVERIFY(near(floor.object(0).halfHeight, 2.0f));
    QCOMPARE(floor.object(0).positionY, 0.0f);
}

void TestSceneTextureLayers::guideTabRemoved()
{
    SceneProbe view;
    const auto shared = guide();
    GuideObject image = ofKind(0, QStringLiteral("Stage"));
    image.sourceCode = 3;
    image.guideTexture = shared;
    image.textureSourceActive = image.textureVisible = true;
    image.guideULines = 4;
    view.append(image);
    GuideObject projector = ofKind(3, QStringLiteral("P"));
    projector.projectorSource = 3;
    projector.guideTexture = shared;
    // A distinctive colour, so that the card compared below shows whether the projector's own
    // colour was used to draw it.
    projector.projectorColor = QColor(200, 10, 10);
    view.append(projector);
    GuideObject wall = plane(QStringLiteral("Wall"));
    wall.textureAssigned = wall.textureSourceActive = true;
    wall.textureSource = 3;
    wall.guideTexture = shared;
    // This and the layer's uvOffsetV below are set to non-default values to show that detaching
    // leaves the placement untouched.
    wall.textureUvScaleU = 2.0f;
    wall.textureLayers[1].active = true;
    wall.textureLayers[1].source = 3;
    wall.textureLayers[1].guideTexture = shared;
    wall.textureLayers[1].uvOffsetV = 5.0f;
    wall.textureLayers.push_back(wall.textureLayers[1]); // a third layer on the same guide
    view.append(wall);
    GuideObject keep = plane(QStringLiteral("Keep"));
    keep.textureAssigned = true;
    keep.textureSource = 4;
    view.append(keep);
    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    // Zeroed again after registering, so that just the calls made during the detaching below are
    // counted.
    sceneChanges = 0;

    QVERIFY(!view.detachGuide(-1));
    QVERIFY(!view.detachGuide(8));
    QVERIFY(view.detachGuide(3));
    const GuideObject &g = view.object(0);
    // The guide image is not deleted but turned into a plain plane of the same name, with the grid
    // and texture gone. Its labels are marked for rebuilding.
    QCOMPARE(g.kind, 1);
    QCOMPARE(g.name, QStringLiteral("Stage"));
    QCOMPARE(g.sourceCode, int(D3D11SceneWidget::PlaneSourceCode));
    QCOMPARE(g.guideULines, 0);
    QVERIFY(g.guideTexture.isNull() && !g.textureSourceActive && !g.textureVisible);
    QVERIFY(g.labelQuadsDirty && g.labelTexturesDirty);

    const GuideObject &p = view.object(1);
    // The projector stays in the scene without a source and shows its info card, drawn from its
    // own resolution, throw ratio and colour.
    QCOMPARE(p.projectorSource, -1);
    QVERIFY(p.guideTexture.isNull());
    const QImage card = projectorInfoCardImage(p.resolutionWidth, p.resolutionHeight, p.throwRatio,
                                               QColor(200, 10, 10), true);
    // QImage treats images of different formats as unequal, so the stored picture is converted to
    // the card's format before comparing.
    QCOMPARE(p.image.convertToFormat(card.format()), card);

    const GuideObject &w = view.object(2);
    QVERIFY(!w.textureAssigned && w.guideTexture.isNull());
    QCOMPARE(w.textureSource, -1);
    QCOMPARE(w.textureUvScaleU, 2.0f); // cleared where it was, not moved
    // Two further layers use the guide, so stopping at the first match would leave the last one
    // active.
    for (size_t n : {size_t(1), size_t(2)}) {
        QVERIFY(!w.textureLayers[n].active);
        QCOMPARE(w.textureLayers[n].source, -1);
        QVERIFY(w.textureLayers[n].guideTexture.isNull());
        QCOMPARE(w.textureLayers[n].uvOffsetV, 5.0f);
    }
    QCOMPARE(view.object(3).textureSource, 4);
    QCOMPARE(view.undoCount(), 0);
    // Three objects changed but the scene is reported as changed once, after the two refused calls
    // reported nothing. No undo step is added either, as with guide updates.
    QCOMPARE(sceneChanges, 1);
    QVERIFY(!view.detachGuide(3)); // nothing left of it
}

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included after
// it, or the meta-object code would be missing at link time.
QTEST_MAIN(TestSceneTextureLayers)
#include "tst_scene_texture_layers.moc"
