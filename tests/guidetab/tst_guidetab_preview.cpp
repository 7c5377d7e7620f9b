// The guide tab's preview pipeline on a real tab and preview: coalesced updates and
// guide-changed notifications, fitting the view, the layers and overlays handed to the
// preview, the "[GuideZoomPerf]" lines and the captured view.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "d3d/OffscreenGuideRender.h"
#include "guidetab/GuideTab.h"
#include "tests/guidetab/guidetab_test_support.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// What the tab handed to its preview, read through member pointers of a derived class.
struct PreviewState : D3D11PreviewWidget {
    static const QList<PreviewImageObject> &layers(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_imageObjects);
    }
    static int selected(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_selectedObject); }
    static double zoom(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_zoom); }
    static double topMargin(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_topMargin); }
    static const PreviewDimensionOverlay &dimensions(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_dimensions);
    }
    static const PreviewResolutionLabel &finalResolution(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_finalResolutionLabel);
    }
    static const PreviewResolutionLabel &description(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_descriptionLabel);
    }
    static const GuideSettings &settings(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_settings); }
    static const PreviewProjectorLayoutState &projectors(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_projectorLayout);
    }
};

std::unique_ptr<GuideTab> makeTab(const GuideSettings &settings, bool renderNow = false)
{
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    tab->applySettings(settings, renderNow);
    return tab;
}

// A flash in progress keeps its timer in the box's property.
bool flashed(const QObject *box)
{
    const QVariant timer = box->property("tarvolentSpinBoxAutoFlashTimer");
    return timer.value<QObject *>() || timer.value<QPointer<QObject>>();
}

void setSpin(QSpinBox *box, int value)
{
    const QSignalBlocker block(box);
    box->setValue(value);
}

QImage solidImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(200, 40, 40));
    return image;
}

} // namespace

Q_DECLARE_METATYPE(GuideSettings)

class TestGuideTabPreview : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void controlBurstGivesOneUpdate_data();
    void controlBurstGivesOneUpdate();
    void keepViewRequestIsSticky();
    void guideChangedIsCoalesced();
    void dirtyEntryPoints();
    void fitZoom_data();
    void fitZoom();
    void updateRefitsOnSizeChange_data();
    void updateRefitsOnSizeChange();
    void appliedGuideKeepsItsView();
    void fitViewport();
    void zoomSpinBoxFollowsZoom();
    void layersToPreview();
    void overlaysBeforeFirstUpdate();
    void overlaysAfterUpdate_data();
    void overlaysAfterUpdate();
    void keptMarginsFreezeTheRoom();
    void pendingFitRunsOnceWhenShown();
    void noPerfLinesWithoutVariable();
    void perfLinesWithVariable();
    void perfLinesChild();
    void captureCoversTheView();
    void captureShowsTheNewState();
    void hugeGuideDrawsAndLetsGo();
};

void TestGuideTabPreview::controlBurstGivesOneUpdate_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("display toggles, 60 ms") << 60;
    QTest::newRow("geometry follow-ups, 0 ms") << 0;
}

void TestGuideTabPreview::controlBurstGivesOneUpdate()
{
    QFETCH(int, interval);
    auto tab = makeTab(GuideSettings(), true);
    int guideChanged = 0;
    tab->setGuideChangedCallback([&] { ++guideChanged; });
    const int generation = tab->renderGeneration;
    const GuideSettings before = tab->guideSettings;

    // Ten display toggles in one pass of the event loop; their handlers restart the 60 ms
    // update, a geometry follow-up restarts it with 0 ms.
    const QList<QCheckBox *> boxes = {tab->showRealCheck,       tab->showResolutionCheck, tab->showFinalResolutionCheck,
                                      tab->showOutlineCheck,    tab->showExplainCheck,    tab->showSquareStatusCheck,
                                      tab->showCenterlineCheck, tab->showCrosslineCheck,  tab->showCircleCheck,
                                      tab->showInnerlineCheck};
    for (QCheckBox *box : boxes) {
        box->toggle();
        if (interval == 0)
            tab->schedulePreviewUpdate(false, interval);
    }
    QVERIFY(tab->previewDirty);
    QCOMPARE(tab->renderGeneration, generation);

    QTRY_COMPARE(tab->renderGeneration, generation + 1);
    QTest::qWait(250);
    QCOMPARE(tab->renderGeneration, generation + 1);
    QCOMPARE(guideChanged, 1);
    QVERIFY(!tab->previewDirty);
    const GuideSettings &after = tab->guideSettings;
    QCOMPARE(after.display_real, !before.display_real);
    QCOMPARE(after.display_circle, !before.display_circle);
    QCOMPARE(after.display_innerline, !before.display_innerline);
}

void TestGuideTabPreview::keepViewRequestIsSticky()
{
    auto tab = makeTab(GuideSettings(), true);
    setZoom(*tab, 0.5);
    tab->guideSettings.viewport_offset_x = 12.0;
    setSpin(tab->pixelWidthSpin, 1600);
    for (int i = 0; i < 10; ++i)
        tab->schedulePreviewUpdate(i == 4, 60);

    QTRY_VERIFY(!tab->previewDirty);
    QVERIFY(!tab->pendingKeepView);
    QCOMPARE(tab->lastFittedOutputSize, QSize(1600, tab->guideSettings.pixel_height));
    QCOMPARE(tab->guideSettings.zoom, 0.5);
    QCOMPARE(tab->guideSettings.viewport_offset_x, 12.0);
}

void TestGuideTabPreview::guideChangedIsCoalesced()
{
    auto tab = makeTab(GuideSettings(), true);
    int guideChanged = 0;
    tab->setGuideChangedCallback([&] { ++guideChanged; });
    for (int i = 0; i < 10; ++i)
        tab->scheduleGuideChanged();
    QCOMPARE(guideChanged, 0);
    QTRY_COMPARE(guideChanged, 1);
    QTest::qWait(300);
    QCOMPARE(guideChanged, 1);
}

void TestGuideTabPreview::dirtyEntryPoints()
{
    auto tab = makeTab(GuideSettings(), true);
    int generation = tab->renderGeneration;
    tab->updatePreviewIfDirty();
    tab->refreshPreview();
    QCOMPARE(tab->renderGeneration, generation);

    tab->previewDirty = true;
    tab->updatePreviewIfDirty();
    QCOMPARE(tab->renderGeneration, ++generation);
    QVERIFY(!tab->previewDirty);

    tab->previewDirty = true;
    tab->refreshPreview();
    QCOMPARE(tab->renderGeneration, ++generation);
    QVERIFY(!tab->previewDirty);
}

void TestGuideTabPreview::fitZoom_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("guide");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<bool>("heightDimension");
    QTest::addColumn<QString>("explain");
    QTest::addColumn<double>("expected");

    // No projector layout shown: 8 px above the guide and 124 below.
    QTest::newRow("width limits") << QSize(1000, 1200) << QSize(1000, 500) << false << false << QString() << 0.97;
    QTest::newRow("width limits, height dimension")
        << QSize(1000, 1200) << QSize(1000, 500) << false << true << QString() << 1000.0 / 1124.0;
    QTest::newRow("height limits") << QSize(1000, 1032) << QSize(1000, 1000) << false << false << QString()
                                   << 1.0638297872340425;
    QTest::newRow("height limits, height dimension")
        << QSize(1000, 1032) << QSize(1000, 1000) << false << true << QString() << 1000.0 / 1024.0;
    QTest::newRow("portrait guide") << QSize(1000, 1200) << QSize(500, 1000) << false << false << QString()
                                    << 1.0638297872340425;
    QTest::newRow("portrait guide rotated") << QSize(1000, 1200) << QSize(500, 1000) << true << false << QString()
                                            << 0.97;
    QTest::newRow("no title") << QSize(1000, 1100) << QSize(1000, 950) << false << false << QString() << 0.97;
    // A title reserves 52 px more above the guide.
    QTest::newRow("title") << QSize(1000, 1100) << QSize(1000, 950) << false << false << QStringLiteral("Hall A")
                           << 1.0638297872340425;
}

void TestGuideTabPreview::fitZoom()
{
    QFETCH(QSize, view);
    QFETCH(QSize, guide);
    QFETCH(bool, rotate);
    QFETCH(bool, heightDimension);
    QFETCH(QString, explain);
    QFETCH(double, expected);

    auto tab = makeTab(GuideSettings());
    tab->previewWidget->setFixedSize(view);
    GuideSettings &s = tab->guideSettings;
    s.pixel_width = guide.width();
    s.pixel_height = guide.height();
    s.rotate = rotate;
    s.guide_image_show_height_dimension = heightDimension;
    s.explain = explain;
    s.display_projector_info = false;
    QVERIFY(qAbs(tab->fitZoom() - expected) < 1e-9);
}

void TestGuideTabPreview::updateRefitsOnSizeChange_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<bool>("keepView");
    QTest::addColumn<bool>("refit");

    QTest::newRow("width changed") << 1600 << false << false << true;
    QTest::newRow("width changed, view kept") << 1600 << false << true << false;
    QTest::newRow("rotated") << 1920 << true << false << true;
    QTest::newRow("rotated, view kept") << 1920 << true << true << false;
    QTest::newRow("same size") << 1920 << false << false << false;
}

void TestGuideTabPreview::updateRefitsOnSizeChange()
{
    QFETCH(int, width);
    QFETCH(bool, rotate);
    QFETCH(bool, keepView);
    QFETCH(bool, refit);

    GuideSettings s;
    s.fixed_ratio = false;
    auto tab = makeTab(s);
    tab->previewWidget->setFixedSize(1000, 900);
    tab->updatePreview(false);
    QCOMPARE(tab->lastFittedOutputSize, QSize(1920, 1200));
    setZoom(*tab, 0.5);
    tab->guideSettings.viewport_offset_x = 30.0;
    tab->guideSettings.viewport_offset_y = -20.0;
    QSignalSpy zoomSignals(tab->zoomSpin, &QDoubleSpinBox::valueChanged);

    setSpin(tab->pixelWidthSpin, width);
    {
        const QSignalBlocker block(tab->rotateCheck);
        tab->rotateCheck->setChecked(rotate);
    }
    tab->updatePreview(keepView);

    const QSize shown = rotate ? QSize(1200, width) : QSize(width, 1200);
    QCOMPARE(tab->lastFittedOutputSize, shown);
    QCOMPARE(tab->previewLogicalSize, shown);
    const double zoom = refit ? tab->fitZoom() : 0.5;
    QCOMPARE(tab->guideSettings.zoom, zoom);
    QCOMPARE(tab->zoomSpin->value(), std::round(zoom * 100) / 100); // the box shows two decimals
    QCOMPARE(tab->guideSettings.viewport_offset_x, refit ? 0.0 : 30.0);
    QCOMPARE(tab->guideSettings.viewport_offset_y, refit ? 0.0 : -20.0);
    QCOMPARE(zoomSignals.count(), 0);
    QCOMPARE(flashed(tab->zoomSpin), refit);
    QCOMPARE(PreviewState::zoom(*tab->previewWidget), zoom);
}

void TestGuideTabPreview::appliedGuideKeepsItsView()
{
    GuideSettings s;
    s.pixel_width = 1600;
    s.pixel_height = 1000;
    s.zoom = 2.5;
    s.viewport_offset_x = 30.0;
    s.viewport_offset_y = -20.0;
    auto tab = makeTab(s, true);
    QCOMPARE(tab->guideSettings.zoom, 2.5);
    QCOMPARE(tab->guideSettings.viewport_offset_x, 30.0);
    QCOMPARE(tab->guideSettings.viewport_offset_y, -20.0);
    QCOMPARE(PreviewState::zoom(*tab->previewWidget), 2.5);
}

void TestGuideTabPreview::fitViewport()
{
    auto tab = makeTab(GuideSettings(), true);
    tab->previewWidget->setFixedSize(1000, 1200);
    setZoom(*tab, 3.0);
    tab->guideSettings.viewport_offset_x = 40.0;
    QSignalSpy zoomSignals(tab->zoomSpin, &QDoubleSpinBox::valueChanged);

    tab->fitViewport();

    QCOMPARE(tab->guideSettings.zoom, tab->fitZoom());
    QCOMPARE(tab->guideSettings.viewport_offset_x, 0.0);
    QCOMPARE(PreviewState::zoom(*tab->previewWidget), tab->fitZoom());
    QCOMPARE(zoomSignals.count(), 0);
    QVERIFY(flashed(tab->zoomSpin));
}

void TestGuideTabPreview::zoomSpinBoxFollowsZoom()
{
    auto tab = makeTab(GuideSettings(), true);
    QSignalSpy zoomSignals(tab->zoomSpin, &QDoubleSpinBox::valueChanged);

    tab->guideSettings.zoom = 80.0;
    tab->syncZoomSpinBox();
    QCOMPARE(tab->zoomSpin->maximum(), 160.0);
    QCOMPARE(tab->zoomSpin->value(), 80.0);
    QVERIFY(flashed(tab->zoomSpin));

    tab->guideSettings.zoom = 0.01;
    tab->syncZoomSpinBox();
    QCOMPARE(tab->zoomSpin->value(), tab->zoomSpin->minimum());
    QCOMPARE(tab->zoomSpin->maximum(), 160.0);
    QCOMPARE(zoomSignals.count(), 0);
}

void TestGuideTabPreview::layersToPreview()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString imagePath = dir.filePath(QStringLiteral("layer.png"));
    QVERIFY(solidImage(40, 30).save(imagePath));

    GuideSettings s;
    GuideImageObject image;
    image.file_path = QDir::toNativeSeparators(imagePath) + QStringLiteral("  ");
    image.width = 0;
    image.height = 60;
    image.opacity = 2.0;
    image.crop_left = -1.0;
    GuideImageObject missing;
    missing.file_path = dir.filePath(QStringLiteral("missing.png"));
    missing.width = 100;
    missing.height = 100;
    GuideImageObject mask;
    mask.type = QStringLiteral(" mask ");
    mask.mask_shape = QStringLiteral(" Circle");
    mask.mask_u_lines = 600;
    mask.mask_wireframe_thickness = 0.0;
    mask.width = 50;
    mask.height = 50;
    GuideImageObject hidden = mask;
    hidden.visible = false;
    s.image_objects = {image, missing, mask, hidden};
    auto tab = makeTab(s);
    tab->currentLayer = 2;

    tab->pushLayersToPreview(false);
    const QList<PreviewImageObject> &layers = PreviewState::layers(*tab->previewWidget);
    QCOMPARE(layers.size(), 4);
    QCOMPARE(layers[0].type, QStringLiteral("image"));
    QCOMPARE(layers[0].filePath, QFileInfo(imagePath).absoluteFilePath());
    QCOMPARE(layers[0].image.size(), QSize(40, 30));
    QCOMPARE(layers[0].size, QSizeF(40, 60)); // a missing width comes from the image
    QCOMPARE(layers[0].opacity, 1.0);
    QCOMPARE(layers[0].cropLeft, 0.0);
    QVERIFY(layers[0].visible);
    QVERIFY(layers[1].image.isNull());
    QVERIFY(!layers[1].visible); // unreadable file
    QCOMPARE(layers[2].type, QStringLiteral("mask"));
    QVERIFY(layers[2].filePath.isEmpty());
    QCOMPARE(layers[2].maskShape, QStringLiteral("circle"));
    QCOMPARE(layers[2].uLines, 512);
    QCOMPARE(layers[2].wireframeThickness, 0.1);
    QVERIFY(layers[2].visible); // a mask needs no file
    QVERIFY(!layers[3].visible);
    QCOMPARE(PreviewState::selected(*tab->previewWidget), 2);

    // Read once per path: the cache serves the image after the file is gone.
    QVERIFY(QFile::remove(imagePath));
    tab->pushLayersToPreview(false);
    QCOMPARE(PreviewState::layers(*tab->previewWidget)[0].image.size(), QSize(40, 30));
    QCOMPARE(tab->layerImageCache.size(), 1);
}

void TestGuideTabPreview::overlaysBeforeFirstUpdate()
{
    GuideSettings s;
    s.display_projector_info = true;
    s.explain = QStringLiteral("Hall A");
    auto tab = makeTab(s);
    QVERIFY(!tab->previewLogicalSize.isValid());
    setZoom(*tab, 1.7);

    tab->applyViewport(false);
    const D3D11PreviewWidget &preview = *tab->previewWidget;
    QVERIFY(!PreviewState::dimensions(preview).visible);
    QVERIFY(!PreviewState::description(preview).visible);
    QVERIFY(!PreviewState::finalResolution(preview).visible);
    QVERIFY(!PreviewState::projectors(preview).showProjectors);
    QCOMPARE(PreviewState::zoom(preview), 1.7);
}

void TestGuideTabPreview::overlaysAfterUpdate_data()
{
    QTest::addColumn<QString>("explain");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("descriptionVisible");
    QTest::addColumn<QSize>("projectorResolution");

    QTest::newRow("titled") << QStringLiteral("Hall A") << false << true << QSize(1920, 1080);
    QTest::newRow("blank title") << QStringLiteral("   ") << false << false << QSize(1920, 1080);
    QTest::newRow("vertical projection") << QString() << true << false << QSize(1080, 1920);
}

void TestGuideTabPreview::overlaysAfterUpdate()
{
    QFETCH(QString, explain);
    QFETCH(bool, vertical);
    QFETCH(bool, descriptionVisible);
    QFETCH(QSize, projectorResolution);

    GuideSettings s;
    s.real_width = 3000;
    s.real_height = 2000;
    s.pixel_width = 1500;
    s.pixel_height = 1000;
    s.projector_width = 1920;
    s.projector_height = 1080;
    s.projector_vertical_projection = vertical;
    s.display_projector_info = true;
    s.projector_auto_layout_enabled = false;
    s.explain = explain;
    auto tab = makeTab(s, true);

    const D3D11PreviewWidget &preview = *tab->previewWidget;
    QVERIFY(PreviewState::dimensions(preview).visible);
    QCOMPARE(PreviewState::dimensions(preview).imageSize, QSize(1500, 1000));
    QCOMPARE(PreviewState::description(preview).visible, descriptionVisible);
    QCOMPARE(PreviewState::finalResolution(preview).text, QStringLiteral("1500x1000px (3000x2000mm)"));
    QVERIFY(PreviewState::projectors(preview).showProjectors);
    QVERIFY(!PreviewState::projectors(preview).realPixel);
    QCOMPARE(PreviewState::projectors(preview).projectorResolution, projectorResolution);
    QCOMPARE(tab->viewportTopMargin, tab->guideSettings.projectorInfoTopMargin());
    QVERIFY(tab->viewportMarginsValid);
}

void TestGuideTabPreview::keptMarginsFreezeTheRoom()
{
    auto tab = makeTab(GuideSettings(), true);
    const double top = PreviewState::topMargin(*tab->previewWidget);
    QCOMPARE(top, 8.0);

    tab->guideSettings.explain = QStringLiteral("Hall A"); // 52 px more above the guide
    tab->applyViewport(true);
    QCOMPARE(PreviewState::topMargin(*tab->previewWidget), top);
    tab->applyViewport(false);
    QCOMPARE(PreviewState::topMargin(*tab->previewWidget), top + 52.0);
    QCOMPARE(tab->viewportTopMargin, top + 52.0);
}

void TestGuideTabPreview::pendingFitRunsOnceWhenShown()
{
    auto tab = makeTab(GuideSettings());
    tab->resize(1400, 900);
    QVERIFY(tab->previewDirty);
    setZoom(*tab, 3.0);
    const int generation = tab->renderGeneration;

    tab->scheduleViewportFit();
    tab->scheduleViewportFit();
    QTest::qWait(50);
    QCOMPARE(tab->renderGeneration, generation); // hidden: nothing yet

    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QTRY_VERIFY(!tab->viewportFitPending);
    QTest::qWait(50);
    QCOMPARE(tab->renderGeneration, generation + 1);
    QVERIFY(!tab->previewDirty);
    QCOMPARE(tab->guideSettings.zoom, tab->fitZoom());
}

void TestGuideTabPreview::noPerfLinesWithoutVariable()
{
    if (!qEnvironmentVariableIsEmpty("TARVOLENT_GUIDE_PERF_LOG"))
        QSKIP("TARVOLENT_GUIDE_PERF_LOG is set for this run");
    auto tab = makeTab(GuideSettings(), true);
    PerfLineCapture capture;
    QVERIFY(!GuideTab::isGuideZoomPerfLogEnabled());
    // Read once: setting it now changes nothing.
    qputenv("TARVOLENT_GUIDE_PERF_LOG", "1");
    const bool enabledLater = GuideTab::isGuideZoomPerfLogEnabled();
    tab->updatePreview(false);
    tab->fitViewport();
    tab->syncZoomSpinBox();
    qunsetenv("TARVOLENT_GUIDE_PERF_LOG");
    QVERIFY(!enabledLater);
    QVERIFY2(PerfLineCapture::lines().isEmpty(), qPrintable(PerfLineCapture::lines().join('\n')));
}

void TestGuideTabPreview::perfLinesWithVariable()
{
    if (!qEnvironmentVariableIsEmpty("TARVOLENT_GUIDE_PERF_LOG"))
        QSKIP("runs the enabled case in a child process");
    // The switch is read once per process, so the enabled case runs in a child.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVOLENT_GUIDE_PERF_LOG"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("perfLinesChild")});
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("PASS   : TestGuideTabPreview::perfLinesChild()")), qPrintable(output));
}

void TestGuideTabPreview::perfLinesChild()
{
    if (qEnvironmentVariableIsEmpty("TARVOLENT_GUIDE_PERF_LOG"))
        QSKIP("the child of perfLinesWithVariable");
    QVERIFY(GuideTab::isGuideZoomPerfLogEnabled());
    GuideSettings s;
    s.display_projector_info = true;
    s.projector_auto_layout_enabled = false;
    auto tab = makeTab(s);
    PerfLineCapture capture;

    tab->updatePreview(true);
    tab->guideSettings.zoom = 1.23456789;
    tab->syncZoomSpinBox();

    const QStringList lines = PerfLineCapture::lines();
    QCOMPARE(lines.size(), 2);
    const QRegularExpression apply(QStringLiteral(
        R"(^info \[GuideZoomPerf\] apply total=\d+ms overlay=0ms previewRender=\d+ms zoom=\S+ overlay=1 projector=1 realPixel=0$)"));
    QVERIFY2(apply.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("info [GuideZoomPerf] spinnerSync zoom=1.23457"));
}

void TestGuideTabPreview::captureCoversTheView()
{
    auto tab = makeTab(GuideSettings(), true);
    tab->resize(1400, 900);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QTRY_VERIFY(tab->previewWidget->width() > 100);
    // Zoomed in far enough that guide and overlays cover the whole view.
    setZoom(*tab, 4.0);
    tab->applyViewport(false);

    const QImage image = tab->captureViewImage(false);
    if (image.isNull())
        QSKIP("no GPU device in this environment");
    const qreal ratio = tab->previewWidget->devicePixelRatioF();
    QCOMPARE(image.size(), (QSizeF(tab->previewWidget->size()) * ratio).toSize());
}

void TestGuideTabPreview::captureShowsTheNewState()
{
    GuideSettings s;
    s.fixed_ratio = false;
    auto tab = makeTab(s, true);
    tab->resize(1400, 900);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->fitViewport();
    const QImage wide = tab->captureViewImage(false);
    if (wide.isNull())
        QSKIP("no GPU device in this environment");
    QVERIFY2(wide.width() > wide.height(), qPrintable(QStringLiteral("%1x%2").arg(wide.width()).arg(wide.height())));

    // A tall guide, not yet handed to the preview: the capture brings it up to date first.
    setSpin(tab->pixelWidthSpin, 400);
    setSpin(tab->pixelHeightSpin, 1600);
    tab->previewDirty = true;
    const int generation = tab->renderGeneration;
    const QImage tall = tab->captureViewImage(false);
    QCOMPARE(tab->renderGeneration, generation + 1);
    QVERIFY(!tab->previewDirty);
    QVERIFY2(tall.height() > tall.width(), qPrintable(QStringLiteral("%1x%2").arg(tall.width()).arg(tall.height())));
}

// The largest guide the panel allows, typed in and taken back: the preview shows it, the
// thumbnail is made from it, and afterwards every cache is back to what a small guide needs.
void TestGuideTabPreview::hugeGuideDrawsAndLetsGo()
{
    GuideSettings s;
    s.fixed_ratio = false;
    s.real_width = 10000;
    s.real_height = 10000;
    auto tab = makeTab(s, true);
    tab->resize(1400, 900);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    D3D11PreviewWidget *preview = tab->previewWidget;
    QSize drawn;
    int frames = 0;
    tab->setFramePresentedCallback([&] {
        const GuideSettings &shown = PreviewState::settings(*preview);
        drawn = QSize(shown.pixel_width, shown.pixel_height);
        ++frames;
    });
    // Typed into the panel; once the preview presented it, the thumbnail the window asks
    // for after every change (null when no frame came).
    const auto typeSize = [&](int width, int height) {
        drawn = QSize();
        tab->pixelWidthSpin->setValue(width);
        tab->pixelHeightSpin->setValue(height);
        if (!QTest::qWaitFor([&] { return drawn == QSize(width, height); }, 60000))
            return QImage();
        return tab->guideThumbnail(QSize(84, 48));
    };
    // Label textures stay cached by text (a few megabytes); everything else must be back.
    struct Held {
        qint64 preview, labels, tab, offscreen;
    };
    const auto held = [&] {
        return Held{preview->cachedGpuBytes() - preview->labelTextureBytes(), preview->labelTextureBytes(),
                    tab->cachedGuideImageBytes(), offscreenGuideRendererBytes()};
    };

    QVERIFY(!typeSize(1920, 1200).isNull());
    const Held small = held();

    const QImage thumbnail = typeSize(32768, 32768);
    QCOMPARE(thumbnail.size(), QSize(48, 48));
    // The frame shows the pattern, not just the background.
    const QImage view = preview->grabViewImage(false);
    const QRectF guide = preview->guideRect();
    QVERIFY(!view.isNull() && !guide.isEmpty());
    QVERIFY(view.pixelColor(guide.center().toPoint()) != QColor(60, 60, 60));
    // The size texts, 2700 pixels tall in the guide, are drawn too: without them the
    // frame differs.
    const int framesBefore = frames;
    tab->showResolutionCheck->setChecked(false);
    tab->showRealCheck->setChecked(false);
    QVERIFY(QTest::qWaitFor([&] { return frames > framesBefore && !PreviewState::settings(*preview).display_resolution
                                         && !PreviewState::settings(*preview).display_real; },
                            60000));
    const QImage withoutTexts = preview->grabViewImage(false);
    QCOMPARE(withoutTexts.size(), view.size());
    int differing = 0;
    for (int y = int(guide.top()); y < int(guide.bottom()); ++y)
        for (int x = int(guide.left()); x < int(guide.right()); ++x)
            differing += view.pixel(x, y) != withoutTexts.pixel(x, y) ? 1 : 0;
    QVERIFY2(differing > 200, qPrintable(QString::number(differing)));
    tab->showResolutionCheck->setChecked(true);
    tab->showRealCheck->setChecked(true);
    const qint64 patternLimit = qint64(kPreviewGuidePatternMaxSide) * kPreviewGuidePatternMaxSide * 4;
    QVERIFY2(held().preview < patternLimit + small.preview + (qint64(32) << 20),
             qPrintable(QString::number(held().preview)));

    QVERIFY(!typeSize(1920, 1200).isNull());
    const Held after = held();
    const auto near = [](qint64 value, qint64 reference) { return value <= reference + reference / 10 + (1 << 20); };
    QVERIFY2(near(after.preview, small.preview), qPrintable(QStringLiteral("%1 %2").arg(after.preview).arg(small.preview)));
    QVERIFY2(near(after.tab, small.tab), qPrintable(QStringLiteral("%1 %2").arg(after.tab).arg(small.tab)));
    // The hidden renderer keeps up to 16 MiB of label textures from call to call.
    QVERIFY2(after.offscreen <= small.offscreen + small.offscreen / 10 + (qint64(16) << 20),
             qPrintable(QStringLiteral("%1 %2").arg(after.offscreen).arg(small.offscreen)));
    QVERIFY2(after.labels < qint64(32) << 20, qPrintable(QString::number(after.labels)));
}

QTEST_MAIN(TestGuideTabPreview)
#include "tst_guidetab_preview.moc"
