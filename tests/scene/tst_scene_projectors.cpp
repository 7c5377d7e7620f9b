// Projector and camera display options, sources and outputs of a 3D view: which objects a
// setter reaches, the selection-wide getters, the range setters of generated groups, the
// colour and info card, projection sources with their clamps and placeholders, footprint
// overlays, the media-server endpoint and live outputs, each change one undo step.
#include <QtTest>

#include "scene/core/SceneCalibrationRecords.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"
#include "tests/scene/scene_guide_texture.h"
#include "tests/scene/scene_widget_probe.h"

using GuideObject = D3D11SceneWidget::GuideObject;
using Footprint = D3D11SceneWidget::ProjectorPixelFootprintSettings;
using scene_test::plane;

namespace {

GuideObject device(int kind, const QString &name)
{
    GuideObject object = scene_test::ofKind(kind, name);
    object.projectorSource = -1;
    object.image = projectorInfoCardImage(object.resolutionWidth, object.resolutionHeight, object.throwRatio,
                                          object.projectorColor, true);
    return object;
}

GuideObject projector(const QString &name) { return device(3, name); }
GuideObject camera(const QString &name) { return device(4, name); }

QImage picture(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestSceneProjectors : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void settersReachTheSelectionOrTheCurrentObject();
    void gettersAgreeOverTheSelection();
    void nameAndInfoText();
    void rangeSetters_data();
    void rangeSetters();
    void defaultColour();
    void projectorsOfOneLookShareOneCard();
    void projectionSources();
    void projectionFromGuide();
    void footprintIsNormalised();
    void viewMeshAndOutputs();

private:
    gpu::Device m_device;
};

void TestSceneProjectors::initTestCase()
{
    QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &m_device), gpu::S_OK);
}

void TestSceneProjectors::settersReachTheSelectionOrTheCurrentObject()
{
    SceneProbe view;
    view.append(projector(QStringLiteral("P1")));
    view.append(camera(QStringLiteral("C1")));
    view.append(projector(QStringLiteral("P2")));
    view.append(plane(QStringLiteral("Wall")));

    // A mixed selection: only the current camera flips.
    view.setSelection({0, 1}, 1);
    view.setProjectorFlipH(true);
    QVERIFY(!view.object(0).projectorFlipHorizontal);
    QVERIFY(view.object(1).projectorFlipHorizontal);
    QCOMPARE(view.undoCount(), 1);
    view.setProjectorFlipH(true); // nothing differs: no step
    QCOMPARE(view.undoCount(), 1);

    // Only projectors: all of them, in one step.
    view.setSelection({0, 2}, 0);
    view.setProjectorFlipV(true);
    view.setProjectorRotate180(true);
    QVERIFY(view.object(0).projectorFlipVertical && view.object(2).projectorFlipVertical);
    QVERIFY(view.object(0).projectorRotate180 && view.object(2).projectorRotate180);
    QVERIFY(!view.object(1).projectorFlipVertical);
    QCOMPARE(view.undoCount(), 3);
    QVERIFY(view.undo());
    QVERIFY(!view.object(0).projectorRotate180 && !view.object(2).projectorRotate180);
    QVERIFY(view.object(2).projectorFlipVertical);

    // A plane current: nothing.
    view.setSelection({3}, 3);
    view.setProjectorFlipH(false);
    view.setProjectionVisible(false);
    QVERIFY(view.object(1).projectorFlipHorizontal);
    QCOMPARE(view.undoCount(), 2);

    // Objects hidden from the view: the setters reach nothing.
    view.setSelection({0}, 0);
    view.setShowObjects(false);
    view.setProjectorFlipH(true);
    QVERIFY(!view.setProjectorDefaultColor(Qt::red));
    QVERIFY(!view.object(0).projectorFlipHorizontal);
}

void TestSceneProjectors::gettersAgreeOverTheSelection()
{
    SceneProbe view;
    // No current object: the fallbacks.
    QVERIFY(!view.isProjectorFlipH());
    QVERIFY(!view.isProjectionFrustumVisible());
    QVERIFY(view.isProjectionVisible());
    QVERIFY(view.isCurrentProjectorNameVisible());
    QVERIFY(view.isCurrentProjectorInfoTextVisible());

    for (int i = 0; i < 3; ++i)
        view.append(projector(QStringLiteral("P%1").arg(i)));
    view.setSelection({0, 1, 2}, 2);
    view.object(0).projectorFlipHorizontal = true;
    view.object(2).projectorFlipHorizontal = true;
    QVERIFY(!view.isProjectorFlipH()); // the current one is flipped, but not all three
    view.object(1).projectorFlipHorizontal = true;
    QVERIFY(view.isProjectorFlipH());

    view.object(1).showProjectorFrustum = true;
    QVERIFY(!view.isProjectionFrustumVisible());
    view.setSelection({1}, 1);
    QVERIFY(view.isProjectionFrustumVisible());
    view.object(1).projectionVisible = false;
    QVERIFY(!view.isProjectionVisible());
}

void TestSceneProjectors::nameAndInfoText()
{
    SceneProbe view;
    view.append(projector(QStringLiteral("P")));
    view.append(camera(QStringLiteral("C")));
    view.object(1).projectorSource = -3;
    const QImage cameraPicture = picture(64, 32, Qt::blue);
    view.object(1).image = cameraPicture;

    view.setSelection({1}, 1);
    QVERIFY(!view.setProjectorNameVisible(false)); // cameras have no name label here
    QVERIFY(view.object(1).projectorNameVisible);
    QCOMPARE(view.undoCount(), 0);

    view.setSelection({0}, 0);
    QVERIFY(view.setProjectorNameVisible(false));
    QVERIFY(!view.isCurrentProjectorNameVisible());
    QVERIFY(!view.setProjectorNameVisible(false));
    QCOMPARE(view.undoCount(), 1);

    // The info text lives on the default card: the projector gets a new card, the camera
    // keeps its picture.
    const qint64 oldCard = view.object(0).image.cacheKey();
    view.object(0).textureDirty = false;
    QVERIFY(view.setProjectorInfoTextVisible(false));
    QVERIFY(view.object(0).image.cacheKey() != oldCard);
    QVERIFY(view.object(0).textureDirty);
    const QImage textless = projectorInfoCardImage(1920, 1200, 1.0f, QColor(), false);
    QCOMPARE(view.object(0).image.convertToFormat(textless.format()), textless);
    view.setSelection({1}, 1);
    QVERIFY(view.setProjectorInfoTextVisible(false));
    QCOMPARE(view.object(1).image.cacheKey(), cameraPicture.cacheKey());
    QCOMPARE(view.undoCount(), 3);
}

void TestSceneProjectors::rangeSetters_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("projectionOff");
    QTest::addColumn<QList<int>>("frustumOn");
    // Objects: projectors at 0, 2, 4, 6, 8; cameras at 3 and 7; planes at 1, 5, 9.
    QTest::newRow("2, 3") << 2 << 3 << QList<int>{2, 4} << QList<int>{2, 3, 4};
    QTest::newRow("count 0") << 2 << 0 << QList<int>{} << QList<int>{};
    QTest::newRow("negative start") << -4 << 3 << QList<int>{0, 2} << QList<int>{0, 2};
    QTest::newRow("past the end") << 8 << 100 << QList<int>{8} << QList<int>{8};
    QTest::newRow("huge count") << 7 << INT_MAX << QList<int>{8} << QList<int>{7, 8};
}

void TestSceneProjectors::rangeSetters()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QList<int>, projectionOff);
    QFETCH(QList<int>, frustumOn);
    SceneProbe view;
    for (int i = 0; i < 10; ++i) {
        if (i % 2 == 0)
            view.append(projector(QStringLiteral("P%1").arg(i)));
        else if (i == 3 || i == 7)
            view.append(camera(QStringLiteral("C%1").arg(i)));
        else
            view.append(plane(QStringLiteral("W%1").arg(i)));
        view.object(i).geometryDirty = false;
    }
    view.setShowObjects(false); // generated groups are set whatever the view shows
    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    sceneChanges = 0; // the setter reports once at once

    view.setProjectionVisibleInRange(first, count, false);
    view.setProjectionFrustumVisibleInRange(first, count, true);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(!view.object(i).projectionVisible, projectionOff.contains(i));
        QCOMPARE(view.object(i).showProjectorFrustum, frustumOn.contains(i));
        QCOMPARE(view.object(i).geometryDirty, frustumOn.contains(i));
    }
    QCOMPARE(view.undoCount(), 0);
    QCOMPARE(sceneChanges, int(!projectionOff.isEmpty()) + int(!frustumOn.isEmpty()));
}

void TestSceneProjectors::defaultColour()
{
    SceneProbe view;
    QVERIFY(!view.currentProjectorDefaultColor().isValid());
    view.append(projector(QStringLiteral("P")));
    view.append(plane(QStringLiteral("W")));
    view.setSelection({0}, 0);
    QCOMPARE(view.currentProjectorDefaultColor(), QColor(0, 255, 0)); // none stored: green

    const qint64 oldCard = view.object(0).image.cacheKey();
    QVERIFY(view.setProjectorDefaultColor(QColor::fromHsv(0, 255, 255)));
    QCOMPARE(view.object(0).projectorColor, QColor(255, 0, 0)); // equality includes the colour model: stored as RGB
    QCOMPARE(view.currentProjectorDefaultColor(), QColor(255, 0, 0));
    QVERIFY(view.object(0).image.cacheKey() != oldCard);
    QVERIFY(!view.setProjectorDefaultColor(QColor(255, 0, 0)));
    QVERIFY(view.setProjectorDefaultColor(QColor()));
    QVERIFY(!view.object(0).projectorColor.isValid());
    QCOMPARE(view.undoCount(), 2);

    view.setSelection({1}, 1);
    QVERIFY(!view.currentProjectorDefaultColor().isValid());
    QVERIFY(!view.setProjectorDefaultColor(Qt::blue));
}

// A venue's projectors that look alike show one picture instead of a full-size painting
// each; a copy painted on leaves the card the others show as it was.
void TestSceneProjectors::projectorsOfOneLookShareOneCard()
{
    SceneProbe view;
    for (int i = 0; i < 4; ++i)
        view.append(projector(QStringLiteral("P%1").arg(i)));
    const QImage green = view.object(0).image;
    const QColor centre = green.pixelColor(green.width() / 2, green.height() / 3);
    QCOMPARE(view.object(1).image.cacheKey(), green.cacheKey());

    view.setSelection({2}, 2);
    QVERIFY(view.setProjectorDefaultColor(Qt::red));
    QVERIFY(view.object(2).image.cacheKey() != green.cacheKey());
    view.setSelection({3}, 3);
    QVERIFY(view.setProjectorDefaultColor(Qt::red));
    QCOMPARE(view.object(3).image.cacheKey(), view.object(2).image.cacheKey());
    QVERIFY(view.setProjectorDefaultColor(QColor()));
    QCOMPARE(view.object(3).image.cacheKey(), green.cacheKey());

    view.object(1).image.fill(Qt::white);
    QVERIFY(view.object(1).image.cacheKey() != green.cacheKey());
    QCOMPARE(view.object(0).image.pixelColor(green.width() / 2, green.height() / 3), centre);
    const QImage again = projectorInfoCardImage(view.object(0).resolutionWidth, view.object(0).resolutionHeight,
                                                view.object(0).throwRatio, QColor(), true);
    QCOMPARE(again.cacheKey(), green.cacheKey());
    QCOMPARE(again.pixelColor(green.width() / 2, green.height() / 3), centre);
}

void TestSceneProjectors::projectionSources()
{
    SceneProbe view;
    view.append(projector(QStringLiteral("P")));
    view.setSelection({0}, 0);
    GuideObject &p = view.object(0);

    // An image file takes its resolution from the picture, clamped.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("show.png"));
    QVERIFY(view.setProjectionSource(picture(20000, 10, Qt::red), -3, QStringLiteral("x"), QString(), file,
                                     QStringLiteral("y")));
    QCOMPARE(view.currentProjectorSource(), -3);
    QCOMPARE(view.currentProjectorImageFilePath(), file);
    QVERIFY(view.currentProjectorSpoutSenderName().isEmpty() && p.projectorSpoutSender.isEmpty());
    QVERIFY(p.projectorNdiSource.isEmpty());
    QCOMPARE(QSize(p.resolutionWidth, p.resolutionHeight), QSize(16384, 10));
    QCOMPARE(p.image.format(), QImage::Format_RGBA8888);
    QCOMPARE(p.image.size(), QSize(20000, 10));

    // A guide image: a repeat of the same picture changes nothing.
    const QImage guide = picture(80, 40, Qt::green).convertToFormat(QImage::Format_RGBA8888);
    QVERIFY(view.setProjectionSource(guide, 3, QString(), QString(), QString(), QString()));
    QCOMPARE(p.image.cacheKey(), guide.cacheKey());
    QVERIFY(p.projectorFilePath.isEmpty());
    const int steps = view.undoCount();
    QVERIFY(!view.setProjectionSource(guide, 3, QString(), QString(), QString(), QString()));
    QCOMPARE(view.undoCount(), steps);

    // An image file without a picture falls back to the info card.
    QVERIFY(view.setProjectionSource(QImage(), -3, QString(), QString(), file, QString()));
    QCOMPARE(view.currentProjectorSource(), -1);
    QVERIFY(p.projectorFilePath.isEmpty());
    const QImage card = projectorInfoCardImage(p.resolutionWidth, p.resolutionHeight, p.throwRatio, QColor(), true);
    QCOMPARE(p.image.convertToFormat(card.format()), card);
    QVERIFY(!view.setProjectionSource(QImage(), -1, QString(), QString(), QString(), QString()));

    // Live sources: trimmed names, a placeholder, and the object's texture let go.
    p.textureLayout = 103;
    QVERIFY(view.setProjectionSource(QImage(), -2, QStringLiteral("  Show Out  "), QStringLiteral(" GPU 0 "),
                                     QString(), QStringLiteral("ndi")));
    QCOMPARE(view.currentProjectorSpoutSenderName(), QStringLiteral("Show Out"));
    QCOMPARE(view.currentProjectorSpoutAdapterName(), QStringLiteral("GPU 0"));
    QVERIFY(view.currentProjectorNdiSourceName().isEmpty());
    QCOMPARE(p.textureLayout, 0);
    QCOMPARE(p.image.size(), spoutPlaceholderImage(p.resolutionWidth, p.resolutionHeight).size());
    QVERIFY(!view.setProjectionSource(QImage(), -2, QStringLiteral("Show Out"), QStringLiteral("GPU 0"), QString(),
                                      QString()));
    QVERIFY(view.setProjectionSource(QImage(), -4, QStringLiteral("x"), QString(), QString(), QStringLiteral(" Cam ")));
    QCOMPARE(view.currentProjectorNdiSourceName(), QStringLiteral("Cam"));
    QVERIFY(view.currentProjectorSpoutSenderName().isEmpty());

    // A movie needs a path; native separators become '/'.
    QVERIFY(view.setProjectionSource(QImage(), -5, QString(), QString(), QStringLiteral("  ") , QString()));
    QCOMPARE(view.currentProjectorSource(), -1);
    QVERIFY(view.setProjectionSource(QImage(), -5, QString(), QString(), QStringLiteral(" clips/intro.mp4 "),
                                     QString()));
    QCOMPARE(view.currentProjectorSource(), -5);
    QCOMPARE(view.currentProjectorImageFilePath(), QFileInfo(QStringLiteral("clips/intro.mp4")).absoluteFilePath());

    // One step per change; undo brings the spout source back.
    QVERIFY(view.undo());
    QVERIFY(view.undo());
    QVERIFY(view.undo());
    QCOMPARE(view.currentProjectorSource(), -2);
    QCOMPARE(view.currentProjectorSpoutSenderName(), QStringLiteral("Show Out"));
}

void TestSceneProjectors::projectionFromGuide()
{
    SceneProbe view;
    view.append(projector(QStringLiteral("P1")));
    view.append(projector(QStringLiteral("P2")));
    view.append(camera(QStringLiteral("C")));
    view.object(0).projectorSource = -2;
    view.object(0).projectorSpoutSender = QStringLiteral("Out");
    const auto guide = scene_test::sharedGuide(m_device, picture(8, 4, Qt::red));
    QVERIFY(guide && guide->isValid());
    std::vector<int> changed;
    view.setObjectChangedCallback([&](int index) { changed.push_back(index); });

    view.setSelection({2}, 2);
    QVERIFY(!view.setProjectionFromGuide(guide, -1));
    QVERIFY(!view.setProjectionFromGuide(QSharedPointer<SharedGuideTexture>::create(), 1));
    QVERIFY(!view.setProjectionFromGuide({}, 1));
    QCOMPARE(view.undoCount(), 0);

    view.setSelection({0, 1}, 1);
    QVERIFY(view.setProjectionFromGuide(guide, 4));
    for (int i : {0, 1}) {
        QCOMPARE(view.object(i).projectorSource, 4);
        QCOMPARE(view.object(i).guideTexture, guide);
        QVERIFY(view.object(i).image.isNull());
        QVERIFY(view.object(i).projectorSpoutSender.isEmpty());
    }
    QCOMPARE(view.object(2).projectorSource, -1);
    QCOMPARE(changed, (std::vector<int>{0, 1}));
    QCOMPARE(view.undoCount(), 1);
}

void TestSceneProjectors::footprintIsNormalised()
{
    SceneProbe view;
    view.append(projector(QStringLiteral("P")));
    view.append(plane(QStringLiteral("W")));
    view.setSelection({1}, 1);
    Footprint wanted;
    wanted.heatmapVisible = true;
    QVERIFY(!view.setProjectorPixelFootprintSettings(wanted));

    view.setSelection({0}, 0);
    wanted.brightnessMapVisible = true;
    wanted.labelsVisible = true;
    wanted.ansiLumens = 0.0f;
    wanted.heatmapAutoRange = false;
    wanted.heatmapOpacity = 0.2f;
    wanted.sampleStepPixels = 8;
    wanted.metric = 2;
    wanted.rangeMaxMmPerPixel = 99.0f;
    QVERIFY(view.setProjectorPixelFootprintSettings(wanted));
    const Footprint stored = view.currentProjectorPixelFootprintSettings();
    QVERIFY(!stored.heatmapVisible && !stored.labelsVisible && stored.brightnessMapVisible);
    QCOMPARE(stored.ansiLumens, 1.0f);
    QVERIFY(stored.heatmapAutoRange);
    QCOMPARE(stored.heatmapOpacity, 1.0f);
    QCOMPARE(stored.sampleStepPixels, 40);
    QCOMPARE(stored.metric, 0);
    QCOMPARE(stored.rangeMaxMmPerPixel, 20.0f);
    QVERIFY(!view.setProjectorPixelFootprintSettings(wanted));
    QCOMPARE(view.undoCount(), 1);

    wanted.brightnessMapVisible = false;
    wanted.ansiLumens = 5e9f;
    QVERIFY(view.setProjectorPixelFootprintSettings(wanted));
    QVERIFY(view.currentProjectorPixelFootprintSettings().heatmapVisible);
    QVERIFY(view.currentProjectorPixelFootprintSettings().labelsVisible);
    QCOMPARE(view.currentProjectorPixelFootprintSettings().ansiLumens, 1000000.0f);
}

void TestSceneProjectors::viewMeshAndOutputs()
{
    SceneProbe view;
    view.append(projector(QStringLiteral("P")));
    view.append(camera(QStringLiteral("C")));
    view.append(projector(QStringLiteral("Hidden")));
    view.object(2).visible = false;
    view.setSelection({0}, 0);

    TarvolentViewMeshSettings fallback;
    fallback.serverIp = QStringLiteral(" 10.0.0.9 ");
    fallback.serverPort = 1;
    QCOMPARE(view.currentProjectorViewMeshSettings(fallback).serverIp, QStringLiteral("10.0.0.9"));
    QCOMPARE(view.currentProjectorViewMeshSettings(fallback).serverPort, 17779);

    TarvolentViewMeshSettings settings;
    settings.serverIp = QStringLiteral("   ");
    settings.serverPort = 4000;
    settings.playerIp = QStringLiteral(" 192.168.1.20 ");
    settings.warp = 12;
    QVERIFY(view.setProjectorViewMeshSettings(settings));
    const TarvolentViewMeshSettings stored = view.viewMeshSettingsForObject(0, fallback);
    QCOMPARE(stored.serverIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(stored.serverPort, 17779);
    QCOMPARE(stored.playerIp, QStringLiteral("192.168.1.20"));
    QCOMPARE(stored.warp, 8);
    QVERIFY(view.object(0).hasViewMeshSettings);
    QVERIFY(!view.setProjectorViewMeshSettings(settings));
    QCOMPARE(view.viewMeshSettingsForObject(1, fallback).serverIp, QStringLiteral("10.0.0.9"));

    QVERIFY(view.setProjectorViewOutput(2, QStringLiteral("  Stage NDI ")));
    QCOMPARE(view.currentProjectorViewOutputMode(), 2);
    QCOMPARE(view.currentProjectorViewOutputName(), QStringLiteral("Stage NDI"));
    QVERIFY(!view.setProjectorViewOutput(2, QStringLiteral("Stage NDI")));
    QVERIFY(view.setProjectorViewOutput(0, QStringLiteral("Stage NDI")));
    QCOMPARE(view.currentProjectorViewOutputMode(), 0);
    QVERIFY(view.currentProjectorViewOutputName().isEmpty());
    QVERIFY(!view.setProjectorViewOutput(7, QStringLiteral("x"))); // unknown modes are off, names go
    QCOMPARE(view.undoCount(), 3);

    view.object(0).calibrationOutputMode = 5;
    view.object(1).calibrationOutputMode = 1;
    view.object(1).calibrationOutputName = QStringLiteral("cam");
    QCOMPARE(view.projectorCalibrationOutputMode(0), 0);
    QCOMPARE(view.projectorCalibrationOutputMode(1), 0); // cameras have none
    QVERIFY(view.projectorCalibrationOutputName(1).isEmpty());

    QCOMPARE(view.visibleProjectorIndices(), (std::vector<int>{0}));
}

QTEST_MAIN(TestSceneProjectors)
#include "tst_scene_projectors.moc"
