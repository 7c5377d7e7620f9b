// Pictures on their way into the scene's textures: the size and format they are uploaded
// at, and a picture wider than the device allows, which still becomes a texture.
#include <QtTest>

#include "scene/render/SceneTextures.h"
#include "tests/scene/scene_widget_probe.h"

class TestSceneTextures : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void uploadImageFitsTheLimit_data();
    void uploadImageFitsTheLimit();
    void pictureAboveTheDeviceLimitStillUploads();
};

void TestSceneTextures::uploadImageFitsTheLimit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QSize>("expected");
    // The aspect ratio survives the scaling: 2 : 1 at the limit gives limit x limit / 2.
    QTest::newRow("wide, above") << QSize(2000, 1000) << QImage::Format_RGBA8888 << 1024 << QSize(1024, 512);
    QTest::newRow("tall, above") << QSize(300, 1200) << QImage::Format_ARGB32 << 600 << QSize(150, 600);
    QTest::newRow("at the limit") << QSize(1024, 1024) << QImage::Format_RGBA8888 << 1024 << QSize(1024, 1024);
    QTest::newRow("converted") << QSize(3, 2) << QImage::Format_RGB32 << kMaxSceneTextureSide << QSize(3, 2);
    QTest::newRow("null") << QSize() << QImage::Format_RGBA8888 << kMaxSceneTextureSide << QSize();
    QTest::newRow("no limit") << QSize(3, 2) << QImage::Format_RGBA8888 << 0 << QSize();
}

void TestSceneTextures::uploadImageFitsTheLimit()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(int, limit);
    QFETCH(QSize, expected);
    QImage image;
    if (!size.isEmpty()) {
        image = QImage(size, format);
        image.fill(QColor(200, 100, 50));
    }
    const QImage upload = textureUploadImage(image, limit);
    if (expected.isEmpty()) {
        QVERIFY(upload.isNull());
        return;
    }
    QCOMPARE(upload.size(), expected);
    QCOMPARE(upload.format(), QImage::Format_RGBA8888);
    QCOMPARE(upload.pixelColor(upload.width() / 2, upload.height() / 2), QColor(200, 100, 50));
}

void TestSceneTextures::pictureAboveTheDeviceLimitStillUploads()
{
    SceneProbe view;
    view.resize(64, 64);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
    const int limit = std::min(kMaxSceneTextureSide, view.device().maxTextureSize());
    QVERIFY(limit > 0);

    // One column beyond what the device takes: scaled to fit instead of failing.
    QImage picture(limit + 1, 2, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    QVERIFY(view.createTextureFromImage(picture, texture, textureView));
    QVERIFY(texture && textureView);
    const gpu::Texture2DDesc desc = texture.desc();
    QCOMPARE(int(desc.width), limit);
    QCOMPARE(desc.format, gpu::Format::RGBA8);
    const QImage back = view.readTextureToImage(texture);
    QCOMPARE(back.width(), limit);
    QCOMPARE(back.pixelColor(limit - 1, 0), QColor(Qt::blue));
}

QTEST_MAIN(TestSceneTextures)
#include "tst_scene_textures.moc"
