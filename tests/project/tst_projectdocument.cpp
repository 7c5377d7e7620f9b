#include "guide/GuideJson.h"
#include "project/ProjectContainer.h"
#include "project/ProjectDocument.h"
#include "tests/busy_pool.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <zlib.h>

namespace {

GuideSettings makeGuide(int n)
{
    GuideSettings guide;
    guide.pixel_width = 1920 + 4 * n;
    guide.col = 16 + n;
    guide.explain = QStringLiteral("Hall %1").arg(n);
    guide.logo_path = QStringLiteral("/media/logos/logo_%1.png").arg(n);
    guide.document_custom_title_enabled = true;
    guide.document_custom_title = QStringLiteral("무대 %1").arg(n);
    for (int i = 0; i < guide.cellCount(); ++i)
        guide.colors.append(QColor::fromRgb((37 * i + n) % 256, (91 * i) % 256, (13 * i + 7 * n) % 256));
    for (int i = 0; i < 3; ++i) {
        GuideImageObject layer;
        layer.type = i == 2 ? QStringLiteral("mask") : QStringLiteral("image");
        layer.file_path = QStringLiteral("/media/layers/layer_%1_%2.png").arg(n).arg(i);
        layer.name = QStringLiteral("Layer %1").arg(i);
        layer.center_x = 0.25 * i;
        layer.rotation_degrees = 12.5 * n;
        layer.fill_color = QColor(10 * i, 20, 30, 128);
        if (i == 2) {
            layer.mask_shape = QStringLiteral("curve");
            layer.mask_curve_points = {CurveMaskPoint{}, CurveMaskPoint{}};
            layer.mask_curve_points[1].anchor = QPointF(0.5, 0.25);
        }
        guide.image_objects.append(layer);
    }
    return guide;
}

QJsonObject parseObject(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

Stored3DView view(const QString &name, bool valid = true)
{
    return Stored3DView{QJsonObject{{QStringLiteral("name"), name},
                                    {QStringLiteral("objects"), QJsonArray{QJsonObject{{QStringLiteral("obj_path"),
                                                                                        QStringLiteral("hall.obj")}}}}},
                        valid};
}

// A canvas with a guide image and an image file, so its record is more than defaults.
CanvasTabSettings canvas(const QString &title)
{
    CanvasTabSettings settings;
    settings.title = title;
    settings.selectedGuideIndex = 1;
    settings.viewZoom = 0.37;
    CanvasObjectSettings guideImage;
    guideImage.guideIndex = 1;
    guideImage.name = QStringLiteral("Hall");
    guideImage.translateX = 1.25;
    CanvasObjectSettings picture;
    picture.imageFilePath = QStringLiteral("/media/plan.png");
    picture.cropRight = 0.5;
    settings.objects = {guideImage, picture};
    return settings;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A project with every kind of tab: three guides with layers, two canvas
// tabs, two kept 3D views and a lidar tab, in a mixed tab order.
ProjectDocument mixedProject()
{
    ProjectDocument document;
    document.guides = {makeGuide(0), makeGuide(1), makeGuide(2)};
    document.activeGuide = 2;
    document.canvasTabs = {canvas(QStringLiteral("Canvas A")), canvas(QStringLiteral("Canvas B"))};
    document.views = {view(QStringLiteral("Stage")), view(QStringLiteral("Foyer"))};
    document.legacy3DView = document.views.first();
    const QJsonObject lidar{{QStringLiteral("title"), QStringLiteral("Scanner")},
                            {QStringLiteral("port"), 20108}};
    document.entries = {
        {QStringLiteral("canvas"), 1, {}}, {QStringLiteral("guide"), 0, {}}, {QStringLiteral("3dView"), 0, {}},
        {QStringLiteral("lidar"), 0, lidar}, {QStringLiteral("guide"), 1, {}}, {QStringLiteral("canvas"), 0, {}},
        {QStringLiteral("guide"), 2, {}}, {QStringLiteral("3dView"), 1, {}},
    };
    document.currentTab = 5;
    return document;
}

} // namespace

class TestProjectDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionAndKeys_data();
    void versionAndKeys();
    void activeGuideBounds_data();
    void activeGuideBounds();
    void invalidEntriesDropped();
    void read_data();
    void read();
    void roundTrip();
    void legacyPlainJson();
    void damagedFile_data();
    void damagedFile();
    void unwrapWithPlainZlib();
    void failedWriteKeepsPreviousFile();
    void writeIntoMissingFolder();
    void guidesWrittenWhileThePoolIsBusy();
    void backupMark_data();
    void backupMark();
};

void TestProjectDocument::versionAndKeys_data()
{
    QTest::addColumn<int>("content");  // bit set: 1 legacy view, 2 canvases, 4 views, 8 entries
    QTest::addColumn<int>("currentTab");
    QTest::addColumn<QList<bool>>("viewValidity");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("keys");  // keys beyond the five that are always written

    const QList<bool> none;
    QTest::newRow("guides only") << 0 << -1 << none << 2 << QStringList();
    QTest::newRow("guides, current tab 0") << 0 << 0 << none << 7 << QStringList{"current_tab"};
    QTest::newRow("legacy view only") << 1 << -1 << none << 3 << QStringList{"three_d_view"};
    QTest::newRow("canvases, current tab") << 2 << 3 << none << 7 << QStringList{"canvas_tabs", "current_tab"};
    QTest::newRow("canvases and views") << (2 | 4) << -1 << QList<bool>{true} << 5
                                        << QStringList{"canvas_tabs", "three_d_view", "three_d_views"};
    QTest::newRow("entries") << 8 << -1 << none << 6 << QStringList{"tabs"};
    QTest::newRow("first view invalid") << 4 << -1 << QList<bool>{false, true} << 5
                                        << QStringList{"three_d_views"};
    QTest::newRow("no valid view") << 4 << -1 << QList<bool>{false, false} << 2 << QStringList();
}

void TestProjectDocument::versionAndKeys()
{
    QFETCH(int, content);
    QFETCH(int, currentTab);
    QFETCH(QList<bool>, viewValidity);
    QFETCH(int, version);
    QFETCH(QStringList, keys);

    const QList<GuideSettings> guides{makeGuide(0)};
    const Stored3DView legacy = view(QStringLiteral("Legacy"));
    const QList<CanvasTabSettings> canvases{canvas(QStringLiteral("C"))};
    QList<Stored3DView> views;
    for (int i = 0; i < viewValidity.size(); ++i)
        views.append(view(QStringLiteral("View %1").arg(i), viewValidity.at(i)));
    const QList<ProjectTabEntry> entries{{QStringLiteral("guide"), 0, {}}};

    const QJsonObject root = parseObject(buildProjectJson(
        guides, 0, (content & 1) ? &legacy : nullptr, (content & 2) ? &canvases : nullptr,
        (content & 4) ? &views : nullptr, (content & 8) ? &entries : nullptr, currentTab));

    QCOMPARE(root.value("version").toInt(), version);
    QCOMPARE(root.value("format").toString(), QStringLiteral("TarvolentGuide"));
    QCOMPARE(root.value("build_number").toInt(), 2650);
    QStringList expected = keys + QStringList{"active_guide", "build_number", "format", "guides", "version"};
    expected.sort();
    QCOMPARE(root.keys(), expected);

    if (content & 4) {
        // Only the valid views are written, and the single view is the first valid one.
        const QJsonArray written = root.value("three_d_views").toArray();
        QCOMPARE(written.size(), int(viewValidity.count(true)));
        if (!written.isEmpty())
            QCOMPARE(written.first().toObject().value("name").toString(),
                     QStringLiteral("View %1").arg(viewValidity.indexOf(true)));
    }
}

void TestProjectDocument::activeGuideBounds_data()
{
    QTest::addColumn<int>("guideCount");
    QTest::addColumn<int>("activeGuide");
    QTest::addColumn<int>("written");

    QTest::newRow("no guides") << 0 << 5 << 0;
    QTest::newRow("above") << 3 << 9 << 2;
    QTest::newRow("below") << 3 << -4 << 0;
    QTest::newRow("inside") << 3 << 1 << 1;
}

void TestProjectDocument::activeGuideBounds()
{
    QFETCH(int, guideCount);
    QFETCH(int, activeGuide);
    QFETCH(int, written);
    QList<GuideSettings> guides;
    for (int i = 0; i < guideCount; ++i)
        guides.append(makeGuide(i));
    QCOMPARE(parseObject(buildProjectJson(guides, activeGuide)).value("active_guide").toInt(-100), written);
}

void TestProjectDocument::invalidEntriesDropped()
{
    const QList<ProjectTabEntry> entries{
        {QStringLiteral("  "), 0, {}}, {QStringLiteral("guide"), -1, {}}, {QStringLiteral("guide"), 0, {}}};
    const QByteArray text = buildProjectJson({makeGuide(0)}, 0, nullptr, nullptr, nullptr, &entries);
    const QJsonArray tabs = parseObject(text).value("tabs").toArray();
    QCOMPARE(tabs.size(), 1);
    QCOMPARE(tabs.first().toObject(), (QJsonObject{{"kind", "guide"}, {"index", 0}}));

    // All invalid: no "tabs" key and no version 6.
    const QList<ProjectTabEntry> invalid{{QString(), 3, {}}};
    const QJsonObject root = parseObject(buildProjectJson({makeGuide(0)}, 0, nullptr, nullptr, nullptr, &invalid));
    QVERIFY(!root.contains("tabs"));
    QCOMPARE(root.value("version").toInt(), 2);
}

void TestProjectDocument::read_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");  // empty: success
    QTest::addColumn<int>("guides");
    QTest::addColumn<int>("activeGuide");
    QTest::addColumn<int>("currentTab");
    QTest::addColumn<int>("buildNumber");
    QTest::addColumn<QStringList>("canvasTitles");
    QTest::addColumn<QStringList>("viewNames");
    QTest::addColumn<QStringList>("entryKinds");

    const QString noTabs = QStringLiteral("JSON contains no guide, canvas, or 3D view tabs.");
    const QStringList none;
    const QByteArray guide = R"({"col": 8, "row": 4})";

    QTest::newRow("lidar entry only")
        << QByteArray(R"({"tabs": [{"kind": "lidar", "index": 0, "settings": {"port": 1}}]})") << QString() << 0 << 0
        << -1 << 0 << none << none << QStringList{"lidar"};
    QTest::newRow("LiDAR entry only")
        << QByteArray(R"({"tabs": [{"kind": "LiDAR", "index": 0, "settings": {}}]})") << QString() << 0 << 0 << -1
        << 0 << none << none << QStringList{"LiDAR"};
    QTest::newRow("empty guide list") << QByteArray(R"({"guides": []})") << noTabs << 0 << 0 << -1 << 0 << none
                                      << none << none;
    QTest::newRow("array root") << QByteArray("[]") << QStringLiteral("JSON root must be an object.") << 0 << 0 << -1
                                << 0 << none << none << none;
    QTest::newRow("composite tabs when canvas tabs null")
        << QByteArray(R"({"canvas_tabs": null, "composite_tabs": [{"title": "Old"}, 3]})") << QString() << 0 << 0
        << -1 << 0 << QStringList{"Old"} << none << none;
    QTest::newRow("empty canvas tabs hide composite tabs")
        << QByteArray(R"({"canvas_tabs": [], "composite_tabs": [{"title": "Old"}]})") << noTabs << 0 << 0 << -1 << 0
        << none << none << none;
    QTest::newRow("single view when the list has none")
        << QByteArray(R"({"three_d_views": [1, "x"], "three_d_view": {"name": "Single"}})") << QString() << 0 << 0
        << -1 << 0 << none << QStringList{"Single"} << none;
    QTest::newRow("view list wins")
        << QByteArray(R"({"three_d_views": [{"name": "A"}, {"name": "B"}], "three_d_view": {"name": "Single"}})")
        << QString() << 0 << 0 << -1 << 0 << none << QStringList{"A", "B"} << none;
    QTest::newRow("strict integers")
        << QByteArray("{\"guides\": [" + guide + "," + guide + "], \"active_guide\": \"1\", \"build_number\": -5}")
        << QString() << 2 << 0 << -1 << 0 << none << none << none;
    QTest::newRow("fractional current tab")
        << QByteArray("{\"guides\": [" + guide + "], \"current_tab\": 1.5, \"build_number\": 2650}") << QString()
        << 1 << 0 << -1 << 2650 << none << none << none;
    QTest::newRow("active guide bounded")
        << QByteArray("{\"guides\": [" + guide + ", 7, " + guide + "], \"active_guide\": 9, \"current_tab\": 4}")
        << QString() << 2 << 1 << 4 << 0 << none << none << none;
    QTest::newRow("entry kinds")
        << QByteArray("{\"guides\": [" + guide + R"(], "tabs": [{"kind": " composite ", "index": 0},
                      {"kind": "Composite", "index": 1}, {"kind": "", "index": 0}, {"kind": "guide"},
                      {"kind": "guide", "index": 0}, "guide"]})")
        << QString() << 1 << 0 << -1 << 0 << none << none << QStringList{"canvas", "Composite", "guide"};
    QTest::newRow("any format and version")
        << QByteArray("{\"format\": \"Other\", \"version\": 99, \"guides\": [" + guide + "]}") << QString() << 1 << 0
        << -1 << 0 << none << none << none;
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("JSON parse failed: illegal value") << 0 << 0 << -1
                                << 0 << none << none << none;
}

void TestProjectDocument::read()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QFETCH(int, guides);
    QFETCH(int, activeGuide);
    QFETCH(int, currentTab);
    QFETCH(int, buildNumber);
    QFETCH(QStringList, canvasTitles);
    QFETCH(QStringList, viewNames);
    QFETCH(QStringList, entryKinds);

    QTemporaryDir dir;
    const QString path = dir.filePath("project.tvp");
    // Both the plain text and the same text in a container go the same way.
    for (const QByteArray &bytes : {json, wrapProjectContainer(json)}) {
        if (bytes.size() == 20)
            continue;  // an empty text in a container is the container's own failure
        QVERIFY(writeBytes(path, bytes));
        QList<GuideSettings> readGuides;
        int readActive = -7;
        int readCurrent = -7;
        int readBuild = -7;
        Stored3DView legacy;
        QList<CanvasTabSettings> canvases;
        QList<Stored3DView> views;
        QList<ProjectTabEntry> entries{{QStringLiteral("stale"), 0, {}}};
        QString message;
        const bool ok = readProjectFile(&readGuides, &readActive, path, &message, &legacy, &canvases, &views,
                                        &entries, &readCurrent, &readBuild);
        QCOMPARE(message, error);
        QCOMPARE(ok, error.isEmpty());
        if (!ok)
            continue;
        QCOMPARE(readGuides.size(), guides);
        QCOMPARE(readActive, activeGuide);
        QCOMPARE(readCurrent, currentTab);
        QCOMPARE(readBuild, buildNumber);
        QStringList titles;
        for (const CanvasTabSettings &c : canvases)
            titles << c.title;
        QCOMPARE(titles, canvasTitles);
        QStringList names;
        for (const Stored3DView &v : views) {
            QVERIFY(v.valid);
            names << v.json.value("name").toString();
        }
        QCOMPARE(names, viewNames);
        QCOMPARE(legacy.valid, !views.isEmpty());
        if (legacy.valid)
            QCOMPARE(legacy.json, views.first().json);
        QStringList kinds;
        for (const ProjectTabEntry &e : entries)
            kinds << e.kind;
        QCOMPARE(kinds, entryKinds);
        // Guides read without colours get a palette.
        for (const GuideSettings &g : readGuides)
            QCOMPARE(g.colors.size(), g.cellCount());
    }
}

void TestProjectDocument::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("show.tvp");
    const ProjectDocument saved = mixedProject();
    QString error;
    QVERIFY2(writeProjectFile(saved, path, &error), qPrintable(error));

    ProjectDocument opened;
    QVERIFY2(readProjectFile(path, &opened, &error), qPrintable(error));
    QCOMPARE(opened.guides.size(), 3);
    QCOMPARE(opened.activeGuide, 2);
    QCOMPARE(opened.currentTab, 5);
    QCOMPARE(opened.buildNumber, 2650);
    QCOMPARE(opened.guides.at(1).document_custom_title, QStringLiteral("무대 1"));
    QCOMPARE(opened.guides.at(2).logo_path, QStringLiteral("/media/logos/logo_2.png"));
    QCOMPARE(opened.guides.at(2).image_objects.size(), 3);
    QCOMPARE(opened.guides.at(2).image_objects.at(2).mask_curve_points.size(), 2);
    QCOMPARE(opened.guides.at(0).colors, saved.guides.at(0).colors);
    // Canvases and 3D views come back as they were written, in their places.
    QCOMPARE(opened.canvasTabs.size(), 2);
    QCOMPARE(canvasTabSettingsToJson(opened.canvasTabs.at(1)), canvasTabSettingsToJson(saved.canvasTabs.at(1)));
    QCOMPARE(opened.canvasTabs.at(1).objects.at(1).imageFilePath, QStringLiteral("/media/plan.png"));
    QCOMPARE(opened.views.size(), 2);
    QCOMPARE(opened.views.at(1).json, saved.views.at(1).json);
    QCOMPARE(opened.entries.size(), saved.entries.size());
    for (int i = 0; i < saved.entries.size(); ++i) {
        QCOMPARE(opened.entries.at(i).kind, saved.entries.at(i).kind);
        QCOMPARE(opened.entries.at(i).index, saved.entries.at(i).index);
        QCOMPARE(opened.entries.at(i).settings, saved.entries.at(i).settings);
    }

    // Saving what was opened gives the same text and the same file bytes.
    QCOMPARE(buildProjectJson(opened), buildProjectJson(saved));
    const QString again = dir.filePath("again.tvp");
    QVERIFY(writeProjectFile(opened, again, &error));
    QCOMPARE(readAll(again), readAll(path));
}

void TestProjectDocument::legacyPlainJson()
{
    // An old project: plain JSON text, composite tabs, only the single 3D view.
    QJsonObject root;
    root.insert("format", "TarvolentGuide");
    root.insert("version", 3);
    root.insert("guides", QJsonArray{guideSettingsToJson(makeGuide(4)), guideSettingsToJson(makeGuide(5))});
    root.insert("active_guide", 1);
    root.insert("three_d_view", view(QStringLiteral("Legacy")).json);
    root.insert("composite_tabs", QJsonArray{canvasTabSettingsToJson(canvas(QStringLiteral("Composite")))});
    QTemporaryDir dir;
    const QString path = dir.filePath("old.json");
    QVERIFY(writeBytes(path, QJsonDocument(root).toJson(QJsonDocument::Compact)));

    ProjectDocument opened;
    QString error;
    QVERIFY2(readProjectFile(path, &opened, &error), qPrintable(error));
    QCOMPARE(opened.guides.size(), 2);
    QCOMPARE(opened.guides.at(1).explain, QStringLiteral("Hall 5"));
    QCOMPARE(opened.activeGuide, 1);
    QCOMPARE(opened.buildNumber, 0);
    QVERIFY(opened.legacy3DView.valid);
    QCOMPARE(opened.views.size(), 1);
    QCOMPARE(opened.canvasTabs.size(), 1);
    QCOMPARE(opened.currentTab, -1);

    // Saved again it is a current project that keeps both kept tabs.
    const QJsonObject rewritten = parseObject(buildProjectJson(opened));
    QCOMPARE(rewritten.value("canvas_tabs").toArray().first().toObject(), canvasTabSettingsToJson(canvas(QStringLiteral("Composite"))));
    QCOMPARE(rewritten.value("three_d_views").toArray().size(), 1);
    QCOMPARE(rewritten.value("version").toInt(), 5);
}

void TestProjectDocument::damagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray good = wrapProjectContainer(buildProjectJson({makeGuide(0)}, 0));
    QTest::newRow("cut container") << good.left(good.size() / 2)
                                   << QStringLiteral("Binary settings payload could not be decompressed.");
    QTest::newRow("cut header") << good.left(14) << QStringLiteral("Binary settings file is truncated.");
    QByteArray version = good;
    version[12] = 3;
    QTest::newRow("unknown version") << version << QStringLiteral("Unsupported binary settings version: 3");
    QTest::newRow("cut text") << QByteArray("{\"guides\": [{\"explain\": \"Ha")
                              << QStringLiteral("JSON parse failed: unterminated string");
    QByteArray lineEnds = good;
    lineEnds.remove(8, 1);  // CR LF turned to LF by a text-mode transfer
    QTest::newRow("text-mode transfer") << lineEnds << QStringLiteral("JSON parse failed: illegal value");
}

void TestProjectDocument::damagedFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.tvp");
    QVERIFY(writeBytes(path, bytes));

    ProjectDocument document = mixedProject();
    const QByteArray before = buildProjectJson(document);
    QString message;
    QVERIFY(!readProjectFile(path, &document, &message));
    QCOMPARE(message, error);
    QCOMPARE(buildProjectJson(document), before);
    QCOMPARE(readAll(path), bytes);

    QVERIFY(!readProjectFile(dir.filePath("absent.tvp"), &document, &message));
    QVERIFY(!message.isEmpty());
    QCOMPARE(buildProjectJson(document), before);
}

void TestProjectDocument::unwrapWithPlainZlib()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("zlib.tvp");
    QString error;
    QVERIFY(writeProjectFile(mixedProject(), path, &error));
    const QByteArray file = readAll(path);
    QCOMPARE(file.left(12), QByteArray("\x89TLGUIDE\x0D\x0A\x1A\x0A", 12));
    QCOMPARE(file.mid(12, 4), QByteArray("\x01\x00\x00\x00", 4));
    const auto *length = reinterpret_cast<const unsigned char *>(file.constData() + 16);
    const uLong size = (uLong(length[0]) << 24) | (uLong(length[1]) << 16) | (uLong(length[2]) << 8) | length[3];

    QByteArray text(qsizetype(size), '\0');
    uLongf produced = size;
    QCOMPARE(uncompress(reinterpret_cast<Bytef *>(text.data()), &produced,
                        reinterpret_cast<const Bytef *>(file.constData() + 20), uLong(file.size() - 20)),
             Z_OK);
    QCOMPARE(produced, size);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(document.object().value("guides").toArray().size(), 3);
    QCOMPARE(document.object().value("version").toInt(), 7);
    QCOMPARE(text, buildProjectJson(mixedProject()));
}

void TestProjectDocument::failedWriteKeepsPreviousFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("show.tvp");
    QString error;
    QVERIFY(writeProjectFile({makeGuide(0)}, 0, path, &error));
    const QByteArray previous = readAll(path);

    // A file-size limit makes the write stop part-way, as a full disk does.
    ProjectDocument large;
    for (int i = 0; i < 40; ++i)
        large.guides.append(makeGuide(i));
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(previous.size() + 64);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    error.clear();
    const bool ok = writeProjectFile(large, path, &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"show.tvp"});
}

void TestProjectDocument::writeIntoMissingFolder()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!writeProjectFile({makeGuide(0)}, 0, dir.filePath("missing/show.tvp"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

// A save waits for no pool thread that is busy with other work: with every one of them held,
// the guides are written on the saving thread, the same bytes.
void TestProjectDocument::guidesWrittenWhileThePoolIsBusy()
{
    const QList<GuideSettings> guides = {makeGuide(0), makeGuide(1), makeGuide(2)};
    const QByteArray expected = buildProjectJson(guides, 1);
    const HangWatch watch("A save while the pool is busy", 60);
    const OneBusyPoolThread busy(120000);
    QCOMPARE(buildProjectJson(guides, 1), expected);
}

QTEST_GUILESS_MAIN(TestProjectDocument)
// The mark the backup pruning goes by: only on files the backup timer writes, found from the
// file's first bytes, and dropped by the next save.
void TestProjectDocument::backupMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("marked");

    ProjectDocument backup = mixedProject();
    backup.automaticBackup = true;
    const QByteArray markedText = buildProjectJson(backup);
    QVERIFY(markedText.startsWith("{\n    \"active_guide\": 2,\n    \"automatic_backup\": true,\n"));
    QTest::newRow("backup") << wrapProjectContainer(markedText) << true;
    QTest::newRow("saved") << wrapProjectContainer(buildProjectJson(mixedProject())) << false;
    QTest::newRow("plain JSON backup") << markedText << true;
    // Not as this program writes it: kept, rather than guessed at.
    QTest::newRow("compact JSON") << QJsonDocument(parseObject(markedText)).toJson(QJsonDocument::Compact) << false;
    QTest::newRow("cut short") << wrapProjectContainer(markedText).left(18) << false;
    QByteArray version = wrapProjectContainer(markedText);
    version[12] = 2;
    QTest::newRow("other container version") << version << false;
    // A key of a guide that reads like the mark is no mark.
    ProjectDocument lookalike = mixedProject();
    lookalike.guides[0].explain = QStringLiteral("\n    \"automatic_backup\": true");
    QTest::newRow("title like the mark") << wrapProjectContainer(buildProjectJson(lookalike)) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestProjectDocument::backupMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, marked);
    QTemporaryDir dir;
    const QString path = dir.filePath("hall_backup_20260101_120000.tvp");
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(isAutomaticProjectBackup(path), marked);
    ProjectDocument opened;
    if (readProjectFile(path, &opened, nullptr)) {
        QCOMPARE(opened.automaticBackup, marked);
        // Saving what was opened from a backup writes the user's file, without the mark.
        opened.automaticBackup = false;
        QVERIFY(writeProjectFile(opened, path, nullptr));
        QVERIFY(!isAutomaticProjectBackup(path));
    }
    QVERIFY(!isAutomaticProjectBackup(dir.filePath("absent.tvp")));
}

#include "tst_projectdocument.moc"
