// The projector/camera UV look-up table: the request's checks, the CPU raster and the GPU
// probe on small scenes (row 0 at the top, agreement of both methods, the source flip,
// multisampled coverage), the feathering, and the files as independent readers see them,
// with an old table kept when writing a new one fails.
#include <QtTest>

#include "tests/export3d/obj_package_fixtures.h"

#include "export3d/UvLut.h"
#include "platform/gpu/GpuDevice.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

using namespace obj_test;

namespace {

class LutProbe : public ExportProbe {
public:
    using ExportProbe::ExportProbe;
    using D3D11SceneWidget::runUvLutGpuProbe;
    void setCurrent(int index) { currentIndex = index; }
    void hideObjects() { showObjects = false; }
};

constexpr int kW = 64;
constexpr int kH = 40;

GuideObject lens(int kind, const QString &name, float x)
{
    GuideObject object = projector(name);
    object.kind = kind;
    object.positionX = x;
    object.resolutionWidth = kW;
    object.resolutionHeight = kH;
    // The view sizes bodies and planes from their millimetres.
    object.widthMm = 400;
    object.heightMm = 200;
    return object;
}

QImage sourcePicture()
{
    QImage image(8, 5, QImage::Format_RGBA8888);
    image.fill(QColor(200, 100, 50, 255));
    return image;
}

// Output projector 0 at the origin looking down -z, source camera 1 beside it with a wider
// lens and its own picture, then a plane 2 m away: at that depth the output sees x -1..1
// and y -0.625..0.625.
void buildScene(LutProbe &view, float planeX, float planeY, float halfWidth, float halfHeight)
{
    view.append(lens(3, QStringLiteral("Output"), 0.0f));
    GuideObject camera = lens(4, QStringLiteral("Camera"), 0.1f);
    camera.throwRatio = 0.6f;
    camera.image = sourcePicture();
    view.append(camera);
    GuideObject plane = solidPlane(QStringLiteral("Wall"), halfWidth, halfHeight);
    plane.widthMm = int(std::lround(2000.0f * halfWidth));
    plane.heightMm = int(std::lround(2000.0f * halfHeight));
    plane.positionX = planeX;
    plane.positionY = planeY;
    plane.positionZ = -2.0f;
    view.append(plane);
}

UvLutExportOptions tableOptions(int method, int samples = 1)
{
    UvLutExportOptions options;
    options.outputIndex = 0;
    options.sourceIndex = 1;
    options.method = method;
    options.aaSamples = samples;
    return options;
}

struct Table {
    bool ok = false;
    QString error;
    int width = 0;
    int height = 0;
    std::vector<float> values; // u, v, weight, depth per sample, as the binary file holds them
    float at(int x, int y, int channel) const { return values[size_t((x + y * width) * 4 + channel)]; }
    bool hit(int x, int y) const { return !std::isnan(at(x, y, 3)); }
};

Table readTable(const QString &path)
{
    Table table;
    const QByteArray bytes = readAll(path);
    if (bytes.size() < 40)
        return table;
    table.width = int(qFromLittleEndian<quint32>(bytes.constData() + 12));
    table.height = int(qFromLittleEndian<quint32>(bytes.constData() + 16));
    table.values.resize(size_t(table.width) * size_t(table.height) * 4);
    if (bytes.size() != 40 + qsizetype(table.values.size()) * 4)
        return table;
    std::memcpy(table.values.data(), bytes.constData() + 40, table.values.size() * 4);
    table.ok = true;
    return table;
}

Table exportTable(LutProbe &view, const QTemporaryDir &dir, UvLutExportOptions options,
                  const QString &name = QStringLiteral("lut.uvlut"))
{
    const QString path = dir.filePath(name);
    Table table;
    QString error;
    if (!view.exportUvLutPackage(path, &error, std::move(options))) {
        table.error = error;
        return table;
    }
    table = readTable(path);
    return table;
}

void showView(LutProbe &view)
{
    view.setGridVisible(false);
    view.resize(96, 64);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
}

QString pythonCheck(const QStringList &arguments, int *exitCode)
{
    QProcess process;
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                              : QStringLiteral("python3");
    process.start(python, QStringList{QStringLiteral(TG_TEST_DATA_DIR "/../check_uv_lut.py")} + arguments);
    process.waitForFinished(60000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
}

// Runs write in a child process whose files may not grow past limit bytes; true when the
// child's write reported success.
bool writeWithFileSizeLimit(rlim_t limit, const std::function<bool()> &write)
{
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        _exit(write() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class TestUvLut : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void requestChecks_data();
    void requestChecks();
    void lutSizes_data();
    void lutSizes();
    void rowZeroIsTheTop_data();
    void rowZeroIsTheTop();
    void cpuAndGpuAgree();
    void sourceFlipOnlyOnTheGpu();
    void multisampledCoverage();
    void multisampleSupport_data();
    void multisampleSupport();
    void featherWeights_data();
    void featherWeights();
    void cpuRasterTriangles();
    void filesReadIndependently();
    void previewImages();
    void jsonQuoting_data();
    void jsonQuoting();
    void failedWritesKeepTheOldFile_data();
    void failedWritesKeepTheOldFile();
    void viewIdleDuringProgress();
};

void TestUvLut::requestChecks_data()
{
    QTest::addColumn<std::function<void(LutProbe &, UvLutExportOptions &)>>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("device");
    using Change = std::function<void(LutProbe &, UvLutExportOptions &)>;
    QTest::newRow("objects hidden") << Change([](LutProbe &v, UvLutExportOptions &o) {
        v.setCurrent(0);
        o.outputIndex = -1;
        v.hideObjects();
    }) << QStringLiteral("Selected projector/camera is no longer available.") << false;
    QTest::newRow("output out of range") << Change([](LutProbe &, UvLutExportOptions &o) { o.outputIndex = 7; })
                                         << QStringLiteral("Selected projector/camera is no longer available.") << false;
    QTest::newRow("no source") << Change([](LutProbe &, UvLutExportOptions &o) { o.sourceIndex = -1; })
                               << QStringLiteral("Select a source camera/projector image for the UV LUT.") << false;
    QTest::newRow("same object") << Change([](LutProbe &, UvLutExportOptions &o) { o.sourceIndex = 0; })
                                 << QStringLiteral("The output projector/camera and source camera must be different objects.") << false;
    QTest::newRow("plane as source") << Change([](LutProbe &, UvLutExportOptions &o) { o.sourceIndex = 2; })
                                     << QStringLiteral("Both output and source objects must be projectors or cameras.") << false;
    QTest::newRow("source without picture") << Change([](LutProbe &v, UvLutExportOptions &) {
        v.object(1).image = QImage();
    }) << QStringLiteral("The selected source camera/projector has no CPU-readable image.") << false;
    QTest::newRow("AA with the CPU raster") << Change([](LutProbe &, UvLutExportOptions &o) {
        o.method = 0;
        o.aaSamples = 2;
    }) << QStringLiteral("UV LUT AA Samples requires the GPU Probe export method.") << false;
    QTest::newRow("nothing but the lenses (CPU)") << Change([](LutProbe &v, UvLutExportOptions &o) {
        v.object(2).visible = false;
        o.method = 0;
    }) << QStringLiteral("No visible surface samples were found inside the selected projector view.") << false;
    QTest::newRow("plane behind the output (CPU)") << Change([](LutProbe &v, UvLutExportOptions &o) {
        v.object(2).positionZ = 2.0f;
        o.method = 0;
    }) << QStringLiteral("No visible surface samples were found inside the selected projector view.") << false;
    QTest::newRow("4 samples of 16384 x 4200 (GPU)") << Change([](LutProbe &, UvLutExportOptions &o) {
        o.lutWidth = 16384;
        o.lutHeight = 4200;
        o.aaSamples = 4;
    }) << QStringLiteral("A 16384 x 4200 UV LUT with 4 samples needs 4200 MiB for its GPU render target, more than "
                         "the 4096 MiB a target may have. Use a smaller LUT size or fewer AA samples.")
        << true;
    QTest::newRow("nothing but the lenses (GPU)") << Change([](LutProbe &v, UvLutExportOptions &) {
        v.object(2).visible = false;
    }) << QStringLiteral("No exportable scene surface triangles were found.") << false;
}

void TestUvLut::requestChecks()
{
    QFETCH(std::function<void(LutProbe &, UvLutExportOptions &)>, change);
    QFETCH(QString, message);
    QFETCH(bool, device);
    LutProbe view;
    buildScene(view, 0.0f, 0.0f, 0.5f, 0.3f);
    if (device)
        showView(view);
    UvLutExportOptions options = tableOptions(1);
    options.writeJson = options.writePreview = options.writeDiagnostics = options.writeFloatMaps = true;
    change(view, options);
    QTemporaryDir dir;
    QString error;
    QVERIFY(!view.exportUvLutPackage(dir.filePath(QStringLiteral("t.uvlut")), &error, std::move(options)));
    QCOMPARE(error, message);
    QVERIFY2(QDir(dir.path()).isEmpty(), "a refused request writes nothing");
}

void TestUvLut::lutSizes_data()
{
    QTest::addColumn<QSize>("resolution");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("from the resolution") << QSize(48, 30) << QSize(0, 0) << QSize(48, 30);
    QTest::newRow("clamped both ways") << QSize(48, 30) << QSize(8, 20000) << QSize(16, 16384);
    QTest::newRow("small resolution") << QSize(4, 3) << QSize(-1, 0) << QSize(16, 16);
}

void TestUvLut::lutSizes()
{
    QFETCH(QSize, resolution);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    LutProbe view;
    buildScene(view, 0.0f, 0.0f, 0.5f, 0.3f);
    view.object(0).resolutionWidth = resolution.width();
    view.object(0).resolutionHeight = resolution.height();
    UvLutExportOptions options = tableOptions(0);
    options.lutWidth = requested.width();
    options.lutHeight = requested.height();
    QTemporaryDir dir;
    const Table table = exportTable(view, dir, std::move(options));
    QVERIFY2(table.ok, qPrintable(table.error));
    QCOMPARE(QSize(table.width, table.height), expected);
    const QByteArray bytes = readAll(dir.filePath(QStringLiteral("lut.uvlut")));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(resolution.width()));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 28), quint32(resolution.height()));
}

void TestUvLut::rowZeroIsTheTop_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("CPU raster") << 0;
    QTest::newRow("GPU probe") << 1;
}

// A wall over the upper half of the output's frame only: the table's first rows see it.
void TestUvLut::rowZeroIsTheTop()
{
    QFETCH(int, method);
    LutProbe view;
    buildScene(view, 0.0f, 0.3125f, 1.5f, 0.3125f);
    if (method == 1)
        showView(view);
    QTemporaryDir dir;
    const Table table = exportTable(view, dir, tableOptions(method));
    QVERIFY2(table.ok, qPrintable(table.error));
    for (int x : {2, kW / 2, kW - 3}) {
        QVERIFY2(table.hit(x, 1) && table.hit(x, kH / 2 - 2), qPrintable(QStringLiteral("column %1").arg(x)));
        QVERIFY(!table.hit(x, kH / 2 + 2) && !table.hit(x, kH - 1));
    }
    // v grows upwards in the source: higher rows of the output map higher in the source.
    QVERIFY(table.at(kW / 2, 1, 1) > table.at(kW / 2, kH / 2 - 2, 1));
    QCOMPARE(table.at(kW / 2, 1, 2), 1.0f);
}

// A fronto-parallel wall over the right half: both methods give the same numbers.
void TestUvLut::cpuAndGpuAgree()
{
    LutProbe view;
    buildScene(view, 0.5f, 0.0f, 0.5f, 1.0f);
    showView(view);
    QTemporaryDir dir;
    const Table cpu = exportTable(view, dir, tableOptions(0), QStringLiteral("cpu.uvlut"));
    const Table gpu = exportTable(view, dir, tableOptions(1), QStringLiteral("gpu.uvlut"));
    QVERIFY2(cpu.ok, qPrintable(cpu.error));
    QVERIFY2(gpu.ok, qPrintable(gpu.error));
    int compared = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Half a pixel either side of the wall's edge the methods may differ.
            if (std::abs(x - kW / 2) <= 1)
                continue;
            QCOMPARE(gpu.hit(x, y), cpu.hit(x, y));
            QCOMPARE(cpu.hit(x, y), x > kW / 2);
            if (!cpu.hit(x, y))
                continue;
            for (int channel = 0; channel < 4; ++channel) {
                if (std::abs(gpu.at(x, y, channel) - cpu.at(x, y, channel)) > 2e-3f)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: GPU %4, CPU %5")
                                         .arg(x)
                                         .arg(y)
                                         .arg(channel)
                                         .arg(gpu.at(x, y, channel))
                                         .arg(cpu.at(x, y, channel))));
            }
            ++compared;
        }
    }
    QVERIFY(compared > kW * kH / 3);
    QCOMPARE(cpu.at(kW - 2, kH / 2, 3), 2.0f);
}

void TestUvLut::sourceFlipOnlyOnTheGpu()
{
    LutProbe view;
    buildScene(view, 0.0f, 0.0f, 1.5f, 1.0f);
    showView(view);
    QTemporaryDir dir;
    const Table cpuPlain = exportTable(view, dir, tableOptions(0), QStringLiteral("a.uvlut"));
    const Table gpuPlain = exportTable(view, dir, tableOptions(1), QStringLiteral("b.uvlut"));
    view.object(1).projectorFlipHorizontal = true;
    const Table cpuFlipped = exportTable(view, dir, tableOptions(0), QStringLiteral("c.uvlut"));
    const Table gpuFlipped = exportTable(view, dir, tableOptions(1), QStringLiteral("d.uvlut"));
    view.object(1).projectorRotate180 = true;
    const Table gpuBoth = exportTable(view, dir, tableOptions(1), QStringLiteral("e.uvlut"));
    for (const Table *t : {&cpuPlain, &gpuPlain, &cpuFlipped, &gpuFlipped, &gpuBoth})
        QVERIFY2(t->ok, qPrintable(t->error));
    QVERIFY(cpuFlipped.values == cpuPlain.values);
    for (const auto &[x, y] : {std::pair{10, 10}, std::pair{50, 30}, std::pair{32, 20}}) {
        QVERIFY(gpuPlain.at(x, y, 2) == 1.0f);
        QVERIFY(std::abs(gpuFlipped.at(x, y, 0) - (1.0f - gpuPlain.at(x, y, 0))) < 1e-4f);
        QVERIFY(std::abs(gpuFlipped.at(x, y, 1) - gpuPlain.at(x, y, 1)) < 1e-4f);
        // Rotating as well undoes the horizontal flip and mirrors v.
        QVERIFY(std::abs(gpuBoth.at(x, y, 0) - gpuPlain.at(x, y, 0)) < 1e-4f);
        QVERIFY(std::abs(gpuBoth.at(x, y, 1) - (1.0f - gpuPlain.at(x, y, 1))) < 1e-4f);
    }
}

// The probe on its own, before feathering: pixels the wall's slanted edge crosses keep the
// share of their samples that hit it.
void TestUvLut::multisampledCoverage()
{
    LutProbe view;
    buildScene(view, 0.5f, 0.0f, 0.5f, 1.0f);
    view.object(2).rotationZ = 0.2f;
    showView(view);
    const QList<int> counts = view.device().supportedSampleCounts(gpu::Format::RGBA32Float);
    const QList<int> depthCounts = view.device().supportedSampleCounts(gpu::Format::D32Float);
    if (!counts.contains(4) || !depthCounts.contains(4))
        QSKIP("The device has no 4x targets; multisampleSupport covers the refusal.");
    std::vector<UvLutSample> samples(size_t(kW) * kH);
    int triangles = 0;
    QString error;
    QVERIFY2(view.runUvLutGpuProbe(0, 1, kW, kH, 4, samples, triangles, {}, &error), qPrintable(error));
    QVERIFY(triangles > 0);
    int partial = 0, full = 0, none = 0;
    for (const UvLutSample &s : samples) {
        if (!s.hit) {
            ++none;
            continue;
        }
        QVERIFY2(s.weight >= 0.0f && s.weight <= 1.0f, qPrintable(QString::number(s.weight)));
        if (s.weight == 1.0f) {
            ++full;
        } else if (s.weight > 0.0f) {
            ++partial;
            const float quarters = s.weight * 4.0f;
            QVERIFY2(std::abs(quarters - std::round(quarters)) < 1e-5f, qPrintable(QString::number(s.weight)));
        }
    }
    QVERIFY2(partial >= kH / 2, qPrintable(QStringLiteral("%1 partly covered pixels").arg(partial)));
    QVERIFY(full > 0 && none > 0);

    // Through the export, the 0.75-pixel feather that 4 samples bring keeps weights in 0..1.
    QTemporaryDir dir;
    UvLutExportOptions options = tableOptions(1, 4);
    options.writeJson = true;
    const Table table = exportTable(view, dir, std::move(options));
    QVERIFY2(table.ok, qPrintable(table.error));
    const QByteArray json = readAll(dir.filePath(QStringLiteral("lut.json")));
    QVERIFY(json.contains("\"effective_edge_feather_px\": 0.750000,"));
    QVERIFY(json.contains("\"coverage_aa_method\": \"msaa\","));
    QVERIFY(json.contains("\"coverage_aa_samples\": 4\n"));
    int between = 0;
    for (int i = 0; i < kW * kH; ++i) {
        const float w = table.values[size_t(i) * 4 + 2];
        QVERIFY(w >= 0.0f && w <= 1.0f);
        between += w > 0.0f && w < 1.0f;
    }
    QVERIFY(between > 0);
}

void TestUvLut::multisampleSupport_data()
{
    QTest::addColumn<bool>("injected");
    QTest::addColumn<gpu::Format>("missing");
    QTest::addColumn<gpu::Result>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("no 4x colour level") << true << gpu::Format::RGBA32Float << gpu::S_OK
                                        << QStringLiteral("GPU UV LUT MSAA 4x is not supported for RGBA32F render targets: 0x0");
    QTest::newRow("no 4x depth level") << true << gpu::Format::D32Float << gpu::S_OK
                                       << QStringLiteral("GPU UV LUT MSAA 4x is not supported for D32 depth targets: 0x0");
    QTest::newRow("query failed") << true << gpu::Format::RGBA32Float << gpu::E_INVALIDARG
                                  << QStringLiteral("GPU UV LUT MSAA 4x is not supported for RGBA32F render targets: 0x80070057");
    QTest::newRow("this device") << false << gpu::Format::Unknown << gpu::S_OK << QString();
}

// The device's own answer decides which branch the last row takes; the injected rows take
// the refusal on every device.
void TestUvLut::multisampleSupport()
{
    QFETCH(bool, injected);
    QFETCH(gpu::Format, missing);
    QFETCH(gpu::Result, result);
    QFETCH(QString, message);
    LutProbe view;
    buildScene(view, 0.0f, 0.0f, 0.5f, 0.3f);
    showView(view);
    if (injected) {
        view.uvLutMultisampleCheck = [missing, result](gpu::Format format, int, int *levels) {
            *levels = format == missing ? 0 : 1;
            return format == missing ? result : gpu::S_OK;
        };
    } else {
        const bool colour = view.device().supportedSampleCounts(gpu::Format::RGBA32Float).contains(4);
        const bool depth = view.device().supportedSampleCounts(gpu::Format::D32Float).contains(4);
        qInfo("4x on this device: RGBA32F %d, D32F %d", colour, depth);
        if (!colour)
            message = QStringLiteral("GPU UV LUT MSAA 4x is not supported for RGBA32F render targets: 0x0");
        else if (!depth)
            message = QStringLiteral("GPU UV LUT MSAA 4x is not supported for D32 depth targets: 0x0");
    }
    QTemporaryDir dir;
    const Table table = exportTable(view, dir, tableOptions(1, 4));
    QCOMPARE(table.error, message);
    QCOMPARE(table.ok, message.isEmpty());
}

void TestUvLut::featherWeights_data()
{
    QTest::addColumn<QList<QPoint>>("valid"); // empty: every sample of the 7 x 7 grid
    QTest::addColumn<float>("feather");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<float>("expected");
    const QList<QPoint> all;
    QTest::newRow("lone sample") << QList<QPoint>{{3, 3}} << 0.75f << QPoint(3, 3) << 1.0f / 3.0f;
    QTest::newRow("inside") << all << 0.75f << QPoint(3, 3) << 1.0f;
    QTest::newRow("corner counts the outside as uncovered") << all << 0.75f << QPoint(0, 0)
                                                            << 1.0f - 0.75f * 5.0f / 9.0f;
    QTest::newRow("radius 2 at an edge") << all << 2.0f << QPoint(3, 0) << 15.0f / 25.0f;
    QTest::newRow("invalid stays 0") << QList<QPoint>{{3, 3}} << 0.75f << QPoint(2, 3) << 0.0f;
}

void TestUvLut::featherWeights()
{
    QFETCH(QList<QPoint>, valid);
    QFETCH(float, feather);
    QFETCH(QPoint, probe);
    QFETCH(float, expected);
    constexpr int side = 7;
    std::vector<UvLutSample> samples(side * side);
    for (int i = 0; i < side * side; ++i) {
        UvLutSample &s = samples[size_t(i)];
        s.hit = true;
        s.valid = valid.isEmpty() || valid.contains(QPoint(i % side, i / side));
        s.weight = s.valid ? 1.0f : 0.25f;
    }
    featherUvLutWeights(samples, side, side, feather, {});
    QVERIFY(std::abs(samples[size_t(probe.x() + probe.y() * side)].weight - expected) < 1e-6f);
}

// Triangles straight into the raster: the first of two at equal depth stays, and a
// triangle reaching behind the output's lens is left out whole.
void TestUvLut::cpuRasterTriangles()
{
    GuideObject output = lens(3, QStringLiteral("Output"), 0.0f);
    GuideObject source = lens(4, QStringLiteral("Camera"), 0.0f);
    std::vector<UvLutSample> samples(size_t(kW) * kH);
    UvLutRaster raster;
    raster.width = kW;
    raster.height = kH;
    raster.samples = &samples;
    raster.output = cameraModelForObject(output);
    raster.source = cameraModelForObject(source);
    const Matrix4x4 identity;
    // Two halves of a square at z = -2 sharing the diagonal through pixel centres.
    const TexturedVertex a{-0.5f, -0.5f, -2}, b{0.5f, -0.5f, -2}, c{0.5f, 0.5f, -2}, d{-0.5f, 0.5f, -2};
    rasterizeLutTriangle(raster, a, b, c, identity);
    const std::vector<UvLutSample> first = samples;
    // The same triangle at the same depths, seen by a source moved aside: the first stays.
    const UvLutCameraModel unmoved = raster.source;
    source.positionX = 0.3f;
    raster.source = cameraModelForObject(source);
    rasterizeLutTriangle(raster, a, b, c, identity);
    raster.source = unmoved;
    QCOMPARE(raster.projectedTriangles, 2);
    for (size_t i = 0; i < samples.size(); ++i)
        QVERIFY(samples[i].u == first[i].u || (std::isnan(samples[i].u) && std::isnan(first[i].u)));
    rasterizeLutTriangle(raster, a, c, d, identity);
    int hits = 0;
    for (const UvLutSample &s : samples)
        hits += s.hit;
    // The square spans x -0.5..0.5 of the output's -1..1 at 2 m: half the columns, 1.6 x as many rows.
    QVERIFY(std::abs(hits - (kW / 2) * int(kH * 0.8f)) <= kW);

    // A nearer triangle wins over the square; one with a corner behind the lens adds nothing.
    const std::vector<UvLutSample> before = samples;
    rasterizeLutTriangle(raster, {-0.5f, -0.5f, -1}, {0.5f, -0.5f, -1}, {0.0f, 0.5f, 1.0f}, identity);
    QCOMPARE(raster.projectedTriangles, 3);
    for (size_t i = 0; i < samples.size(); ++i)
        QCOMPARE(samples[i].depth, before[i].depth);
    rasterizeLutTriangle(raster, {-0.2f, -0.2f, -1}, {0.2f, -0.2f, -1}, {0.0f, 0.2f, -1}, identity);
    QCOMPARE(raster.projectedTriangles, 4);
    QCOMPARE(samples[size_t(kW / 2 + (kH / 2) * kW)].depth, 1.0f);
}

// The package as Python reads it with struct, numpy and json, against what the program wrote.
void TestUvLut::filesReadIndependently()
{
    LutProbe view;
    buildScene(view, 0.5f, 0.0f, 0.5f, 1.0f);
    view.object(0).name = QStringLiteral("Out\x01put \"A\"\n\\");
    view.object(0).resolutionWidth = 16;
    view.object(0).resolutionHeight = 16;
    UvLutExportOptions options = tableOptions(0);
    options.uScale = 2.0f;
    options.writeJson = options.writeFloatMaps = true;
    QTemporaryDir dir;
    QString error;
    QVERIFY2(view.exportUvLutPackage(dir.filePath(QStringLiteral("display_3.bin")), &error, std::move(options)),
             qPrintable(error));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("display_3.uvlut"))).size(), qint64(4136));
    QStringList codepoints;
    for (const QChar c : view.object(0).name)
        codepoints << QString::number(c.unicode());
    int exitCode = -1;
    const QString report = pythonCheck({dir.path(), QStringLiteral("display_3"), QStringLiteral("16"),
                                        QStringLiteral("16"), QStringLiteral("8"), QStringLiteral("5"),
                                        QStringLiteral("2"), codepoints.join(QLatin1Char(','))},
                                       &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(report));
    // Right half hit, left half not: 8 of 16 columns.
    QCOMPARE(report, QStringLiteral("ok hits=128 valid=128 nohit=128"));
    const QByteArray json = readAll(dir.filePath(QStringLiteral("display_3.json")));
    QVERIFY(json.contains("\"object_name\": \"Out\\u0001put \\\"A\\\"\\n\\\\\","));
    QVERIFY(json.contains("\"sampling_method\": \"cpu_raster_legacy\","));
    QVERIFY(json.contains("\"preview_png\": \"display_3_preview.png\","));
    QVERIFY(json.contains("    [[null,null,0,null],"));
    QVERIFY(json.endsWith("  ]\n}\n"));
    // Only what was asked for: no PNGs.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("display_3_preview.png"))));
}

void TestUvLut::previewImages()
{
    LutProbe view;
    buildScene(view, 0.5f, 0.0f, 0.5f, 1.0f);
    UvLutExportOptions options = tableOptions(0);
    options.writePreview = options.writeDiagnostics = true;
    QTemporaryDir dir;
    const Table table = exportTable(view, dir, std::move(options));
    QVERIFY2(table.ok, qPrintable(table.error));
    const QImage preview(dir.filePath(QStringLiteral("lut_preview.png")));
    const QImage mask(dir.filePath(QStringLiteral("lut_mask.png")));
    const QImage uv(dir.filePath(QStringLiteral("lut_uv.png")));
    const QImage depth(dir.filePath(QStringLiteral("lut_depth.png")));
    QCOMPARE(preview.size(), QSize(kW, kH));
    QCOMPARE(preview.pixel(kW - 4, kH / 2), qRgba(200, 100, 50, 255));
    QCOMPARE(qAlpha(preview.pixel(4, kH / 2)), 0);
    QCOMPARE(mask.pixel(kW - 4, kH / 2), qRgb(255, 255, 255));
    QCOMPARE(mask.pixel(4, kH / 2), qRgb(0, 0, 0));
    const int x = kW - 4, y = kH / 2;
    QCOMPARE(qRed(uv.pixel(x, y)), int(std::lround(std::clamp(table.at(x, y, 0), 0.0f, 1.0f) * 255.0f)));
    QCOMPARE(qGreen(uv.pixel(x, y)), int(std::lround(std::clamp(table.at(x, y, 1), 0.0f, 1.0f) * 255.0f)));
    // Every hit lies at the same depth: all white.
    QCOMPARE(depth.pixel(x, y), qRgb(255, 255, 255));
    QCOMPARE(depth.pixel(4, y), qRgb(0, 0, 0));
}

void TestUvLut::jsonQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("Camera 1") << QStringLiteral("\"Camera 1\"");
    QTest::newRow("quote after backslash") << QStringLiteral("a\\\"b") << QStringLiteral("\"a\\\\\\\"b\"");
    QTest::newRow("trailing backslash") << QStringLiteral("c:\\") << QStringLiteral("\"c:\\\\\"");
    QTest::newRow("line breaks and tab") << QStringLiteral("a\r\n\tb") << QStringLiteral("\"a\\r\\n\\tb\"");
    QTest::newRow("other controls") << QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f)
                                    << QStringLiteral("\"\\u0001\\u001f") + QChar(0x7f) + QLatin1Char('"');
    QTest::newRow("non-ASCII kept") << QStringLiteral("프로젝터") << QStringLiteral("\"프로젝터\"");
}

void TestUvLut::jsonQuoting()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(jsonQuoted(text), expected);
}

void TestUvLut::failedWritesKeepTheOldFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<std::function<bool(const UvLutPackage &, QString *)>>("write");
    using Write = std::function<bool(const UvLutPackage &, QString *)>;
    QTest::newRow("binary") << QStringLiteral(".uvlut") << Write(writeUvLutBinaryFile);
    QTest::newRow("json") << QStringLiteral(".json") << Write(writeUvLutJsonDescription);
    QTest::newRow("uv float map") << QStringLiteral("_uv_float.pfm") << Write(writeUvFloatMap);
}

// The new file grows past the child's file-size limit halfway: the old one stays whole and
// no temporary file is left beside it.
void TestUvLut::failedWritesKeepTheOldFile()
{
    QFETCH(QString, suffix);
    QFETCH(std::function<bool(const UvLutPackage &, QString *)>, write);
    QTemporaryDir dir;
    std::vector<UvLutSample> samples(64 * 64);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = {0.5f, 0.25f, 2.0f, 1.0f, true, true};
    UvLutPackage package;
    package.samples = &samples;
    package.width = package.height = 64;
    package.folder = dir.path();
    package.baseName = QStringLiteral("display_1");
    package.outputResolution = QSize(64, 64);
    package.sourceImage = sourcePicture();
    package.stats = uvLutStatistics(samples, 2);
    const QString path = dir.filePath(QStringLiteral("display_1") + suffix);
    const QByteArray old = "the previous table";
    QVERIFY(writeAll(path, old));
    QVERIFY(!writeWithFileSizeLimit(4096, [&] { return write(package, nullptr); }));
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("display_1") + suffix});
    // Without the limit the same write replaces it.
    QString error;
    QVERIFY2(write(package, &error), qPrintable(error));
    QVERIFY(readAll(path) != old);
}

// The progress callback runs the event loop: meanwhile the view presents no frame and the
// export flag is up; afterwards the view draws exactly as before.
void TestUvLut::viewIdleDuringProgress()
{
    LutProbe view;
    buildScene(view, 0.5f, 0.0f, 0.5f, 1.0f);
    showView(view);
    view.render(true, nullptr, false, true);
    const QImage before = view.captureImage(false);
    int presented = 0;
    view.setFramePresentedCallback([&presented] { ++presented; });
    int reports = 0;
    bool flagged = true;
    QList<std::pair<int, QString>> steps;
    UvLutExportOptions options = tableOptions(1);
    options.progress = [&](int value, int maximum, const QString &text) {
        ++reports;
        if (steps.isEmpty() || steps.last().second != text)
            steps.append({value, text});
        flagged = flagged && view.isUvLutExportActive();
        QVERIFY(value >= 0 && value <= 1000 && maximum == 1000);
        view.requestRender();
        view.update();
        QCoreApplication::processEvents();
        // Another context current, as a widget's paint leaves it.
        view.makeCurrent();
    };
    QTemporaryDir dir;
    const Table table = exportTable(view, dir, std::move(options));
    QVERIFY2(table.ok, qPrintable(table.error));
    QVERIFY(reports > 5);
    QVERIFY(flagged);
    const QList<std::pair<int, QString>> expected{{0, QStringLiteral("Preparing LUT export...")},
                                                  {100, QStringLiteral("Collecting scene surfaces for GPU probe...")},
                                                  {320, QStringLiteral("Rendering GPU UV probe...")},
                                                  {500, QStringLiteral("Reading GPU UV probe...")},
                                                  {560, QStringLiteral("Resolving visible projector samples...")},
                                                  {700, QStringLiteral("Writing binary LUT...")},
                                                  {1000, QStringLiteral("LUT export complete.")}};
    QCOMPARE(steps, expected);
    QCOMPARE(presented, 0);
    QVERIFY(!view.isUvLutExportActive());
    QTRY_VERIFY(presented > 0);
    QCOMPARE(view.captureImage(false), before);
}

QTEST_MAIN(TestUvLut)
#include "tst_uv_lut.moc"
