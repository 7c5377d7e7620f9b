// The HTML 3D viewer export: the page written with the scene document exactly where the
// template's placeholder stood, its six reported steps, the view's export flag and the staging
// folder on every way out, failures that keep an earlier page, and the written page opened
// offline in headless Chromium.
#include "obj_package_fixtures.h"
#include "viewer_browser.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace obj_test;
using namespace viewertest;

namespace {

// The test's own copy of the marker. The page is compared with the template cut at the first place
// where these bytes are found, so they must equal the template's marker exactly.
const QByteArray kPlaceholder = "__TARVOLENT_SCENE_JSON__";
// The document's text begins right after this opening tag. It is searched byte for byte, so a
// change of spacing or attribute order in the template makes sceneDocumentOf return an empty
// object.
const QByteArray kSceneElement = R"(<script id="scene-data" type="application/json">)";
// The name opens with a closing script tag on purpose. Written raw into the page, it would end the
// scene element in the middle of the JSON.
const QString kMarkupName = QStringLiteral("</script><b>Wall</b>");

struct Report {
    int percent;
    QString text;
    bool active; // the view's export flag while the report was made
};

// A resource that cannot be opened gives an empty array. The marker is then not found in it, and
// the test's check that its position is above zero fails.
QByteArray resourceTemplate()
{
    QFile f(QStringLiteral(":/resources/web/3d-viewer.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of the page's scene element, read as the web share reads it.
QJsonObject sceneDocumentOf(const QByteArray &page)
{
    // The element ends at the first closing script tag after its start, as it would for an HTML
    // parser. An unescaped closing tag inside a name would therefore cut the JSON short, the parse
    // would fail and the returned object would be empty.
    const qsizetype start = page.indexOf(kSceneElement);
    if (start < 0)
        return {};
    const qsizetype from = start + kSceneElement.size();
    const qsizetype end = page.indexOf("</script>", from);
    return QJsonDocument::fromJson(page.mid(from, end - from)).object();
}

QImage redPicture()
{
    QImage image(8, 4, QImage::Format_RGBA8888);
    image.fill(QColor(220, 40, 30));
    return image;
}

// A textured wall whose name holds markup, a solid floor and a projector.
void buildStage(ExportProbe &view)
{
    // The wall comes first because the test reads the name from objects[0] and expects the first
    // report of step 4 to name it. It alone is given a picture, which is why the texture step
    // counts 1 / 1 while the object step counts 1 / 3.
    GuideObject wall = objectOfKind(1, kMarkupName);
    wall.halfWidth = 1.0f;
    wall.halfHeight = 0.5f;
    wall.image = redPicture();
    view.append(wall);
    GuideObject floor = solidPlane(QStringLiteral("Floor"), 2.0f, 2.0f);
    // Minus a quarter turn in radians, which lays the upright plane flat.
    floor.rotationX = -1.5707964f;
    view.append(floor);
    GuideObject lens = projector(QStringLiteral("Projector 1"));
    lens.positionZ = 3.0f;
    view.append(lens);
}

// The platform's temporary folder points into a folder of the test's own, so that the
// staging folder can be seen to come and go.
class PrivateTemp {
public:
    // Members are built in the order of their declaration, so the folder is created under the old
    // TMPDIR and the variable changes only in the body. The folder therefore does not lie inside
    // itself, and entries() shows only what is put there later.
    PrivateTemp() : previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
    ~PrivateTemp() { qputenv("TMPDIR", previous); }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private:
    QTemporaryDir dir;
    QByteArray previous;
};

} // namespace

class TestHtmlViewerExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesTheDocumentWhereThePlaceholderStood()
    {
        ExportProbe view;
        buildStage(view);
        QTemporaryDir out;
        // Made after the output folder, so that folder lies outside the watched one. The check for
        // an empty listing after the export then speaks of staging alone.
        PrivateTemp temp;
        const QString path = out.filePath(QStringLiteral("stage.html"));
        QList<Report> reports;
        QString error;
        QVERIFY2(view.exportHtmlViewer(path, &error,
                                       [&](int p, const QString &t) {
                                           // The property is read while the callback runs, not
                                           // after the export, when it has already been put back.
                                           reports.append({p, t, view.property("webSceneExportActive").toBool()});
                                       }),
                 qPrintable(error));
        QVERIFY(!view.property("webSceneExportActive").toBool());
        QVERIFY2(temp.entries().isEmpty(), qPrintable(temp.entries().join(QLatin1Char(' '))));

        const QByteArray page = readAll(path);
        const QByteArray templ = resourceTemplate();
        // With the marker at this position, the page must be the template's text before it, then
        // the document, then the template's text after it. Nothing else of the template may
        // change.
        const qsizetype at = templ.indexOf(kPlaceholder);
        QVERIFY(at > 0);
        QVERIFY(page.startsWith(templ.left(at)));
        QVERIFY(page.endsWith(templ.mid(at + kPlaceholder.size())));
        // The name's markup is written as \u003c: the scene element ends where the template's did.
        QVERIFY(!page.contains("<b>Wall"));
        // An equal count shows that the document adds no closing tag of its own, although one
        // object's name contains one.
        QCOMPARE(page.count("</script>"), templ.count("</script>"));
        const QJsonObject document = sceneDocumentOf(page);
        QCOMPARE(document.value(QStringLiteral("objects")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
                 kMarkupName);
        // The wall's PNG became a texture key, and the key is in the table.
        const QString mtl = document.value(QStringLiteral("mtl")).toString();
        QVERIFY(!mtl.contains(QStringLiteral(".png")));
        // The multiline option lets ^ and $ match at each line of the MTL text. The captured part
        // is the whole key, extension included, in the form in which the textures table is
        // searched.
        const QRegularExpression map(QStringLiteral("^map_Kd (texture_[0-9a-f]{64}\\.webp)$"),
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = map.match(mtl);
        QVERIFY2(m.hasMatch(), qPrintable(mtl));
        QVERIFY(document.value(QStringLiteral("textures")).toObject().contains(m.captured(1)));

        // Six steps in order, the flag up throughout, ending with the final report.
        QVERIFY(reports.size() >= 8);
        QCOMPARE(reports.first().percent, 0);
        QCOMPARE(reports.first().text, QStringLiteral("1 / 6 · Preparing viewer template and temporary workspace"));
        QCOMPARE(reports.last().percent, 100);
        QCOMPARE(reports.last().text, QStringLiteral("6 / 6 · Scene file complete"));
        // Each report becomes "percent text" on a line of its own. The searches below begin with a
        // line break so that the number is matched whole: "\n2 2 / 6" cannot be found inside "12 2
        // / 6". The first report has no break before it and is checked separately above.
        QStringList seen;
        for (int i = 0; i < reports.size(); ++i) {
            QVERIFY(reports[i].active);
            if (i > 0)
                QVERIFY2(reports[i].percent >= reports[i - 1].percent, qPrintable(reports[i].text));
            seen << QStringLiteral("%1 %2").arg(reports[i].percent).arg(reports[i].text);
        }
        const QString all = seen.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("\n2 2 / 6 · ")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("\n35 3 / 6 · Optimizing surface textures 1 / 1")), qPrintable(all));
        // This report has two lines, the step and then the name of the object at hand. The name
        // appears here unescaped, because only the page needs the escaping.
        QVERIFY2(all.contains(QStringLiteral("\n60 4 / 6 · Preparing projector models and projection data 1 / 3\n") + kMarkupName),
                 qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("\n75 5 / 6 · Calculating dimensions")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("\n95 6 / 6 · Packaging scene JSON and textures")), qPrintable(all));
        // The size depends on the scene, so only its form is fixed, with two decimals. The closing
        // line break shows that nothing follows the unit on that line.
        const QRegularExpression size(QStringLiteral("\n97 6 / 6 · Building HTML · Scene data \\d+\\.\\d\\d MB\n"));
        QVERIFY2(size.match(all).hasMatch(), qPrintable(all));
    }

    void failuresRestoreTheExportFlag_data()
    {
        // Besides the template text, the columns choose one failing condition and state what to
        // expect from it. An empty message column asks only for some error text, since the reason
        // for a failed open comes from the system.
        QTest::addColumn<QByteArray>("templateText"); // empty: the program's own
        QTest::addColumn<bool>("emptyScene");
        QTest::addColumn<bool>("unwritable");
        QTest::addColumn<bool>("outer");
        QTest::addColumn<QString>("text");
        // Tells whether the staging folder must have been seen during the export. An invalid
        // template is refused before the folder is made, while an empty scene or an unwritable
        // page is found out after that.
        QTest::addColumn<bool>("stagingMade");
        // One marker stands in the scene element and one in a paragraph. Replacing just the first
        // would give a page that looks right, so a second marker has to be an error.
        const QByteArray twice = "<html><script id=\"scene-data\" type=\"application/json\">" + kPlaceholder
            + "</script><p>" + kPlaceholder + "</p></html>";
        // Each failure runs twice, once with the flag down beforehand and once with it up, which
        // makes eight rows.
        for (const bool outer : {false, true}) {
            const QByteArray tag = outer ? " inside another export" : "";
            QTest::newRow("template without placeholder" + tag) << QByteArray("<html></html>") << false << false << outer
                                                                << QStringLiteral("HTML viewer template is invalid.") << false;
            QTest::newRow("template with two placeholders" + tag) << twice << false << false << outer
                                                                 << QStringLiteral("HTML viewer template is invalid.") << false;
            QTest::newRow("nothing to export" + tag) << QByteArray() << true << false << outer
                                                    << QStringLiteral("No visible mesh objects are available for OBJ export.")
                                                    << true;
            QTest::newRow("page cannot be opened" + tag) << QByteArray() << false << true << outer << QString() << true;
        }
    }

    void failuresRestoreTheExportFlag()
    {
        QFETCH(QByteArray, templateText);
        QFETCH(bool, emptyScene);
        QFETCH(bool, unwritable);
        QFETCH(bool, outer);
        QFETCH(QString, text);
        QFETCH(bool, stagingMade);
        QTemporaryDir out;
        ExportProbe view;
        if (emptyScene) {
            GuideObject hidden = solidPlane(QStringLiteral("Hidden"), 1.0f, 1.0f);
            hidden.visible = false;
            view.append(hidden);
        } else {
            buildStage(view);
        }
        // The path is changed only for rows that bring their own template, so the other rows
        // export with the program's.
        if (!templateText.isEmpty()) {
            view.htmlViewerTemplatePath = out.filePath(QStringLiteral("template.html"));
            QVERIFY(writeAll(view.htmlViewerTemplatePath, templateText));
        }
        // A path whose parent is a regular file cannot be opened, whoever runs the test.
        QVERIFY(writeAll(out.filePath(QStringLiteral("file")), "x"));
        const QString path = unwritable ? out.filePath(QStringLiteral("file/stage.html")) : out.filePath(QStringLiteral("stage.html"));
        // Set before the call to stand for an export already under way. The exporter must put back
        // the value it found: simply clearing the flag would pass the rows with false and fail
        // those with true.
        view.setProperty("webSceneExportActive", outer);
        PrivateTemp temp;
        // The folder is gone by the time the export returns, so it can be seen only from inside
        // the progress callback. One sighting in any report is enough.
        bool stagingSeen = false;
        // Starts below any percentage, so an export that fails before its first report also passes
        // the check at the end.
        int last = -1;
        QString error;
        QVERIFY(!view.exportHtmlViewer(path, &error, [&](int p, const QString &) {
            last = p;
            stagingSeen = stagingSeen || !temp.entries().isEmpty();
        }));
        if (text.isEmpty())
            QVERIFY(!error.isEmpty());
        else
            QCOMPARE(error, text);
        QCOMPARE(view.property("webSceneExportActive").toBool(), outer);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(stagingSeen, stagingMade);
        QVERIFY(temp.entries().isEmpty());
        QVERIFY(last < 100); // no final report after a failure
    }

    void failedWriteKeepsTheOldPage()
    {
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("stage.html"));
        QVERIFY(writeAll(path, "old page\n"));
        ExportProbe view;
        buildStage(view);
        // The page is far larger than the limit, the package files far smaller: only the
        // page's write fails, after its file was opened.
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error, which
        // is the failure the exporter has to handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered, to 262144 bytes. A process without privileges may raise
        // that again up to the hard limit, but could not raise the hard limit itself.
        limited.rlim_cur = 256 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        QString error;
        const bool written = view.exportHtmlViewer(path, &error, {});
        // The limit and the handler are restored before the checks, because a failed QVERIFY
        // returns from the function at once and the remaining tests would then run under the
        // limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("old page\n"));
        // The old page must also be the only file listed, so a partly written page may not remain
        // beside it under another visible name.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("stage.html")});
        QVERIFY(!view.property("webSceneExportActive").toBool());
    }

    void writtenPageOpensOfflineInChromium()
    {
        ExportProbe view;
        buildStage(view);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("stage.html"));
        QString error;
        QVERIFY2(view.exportHtmlViewer(path, &error, {}), qPrintable(error));
        const QByteArray page = readAll(path);
        HttpStub stub;
        // Only the page itself is answered with content, and any other path gets a 404. The lambda
        // holds references to locals, so the page must outlive the browser run.
        stub.handler = [&](const HttpRequest &r) {
            return r.path == "/stage.html" ? HttpReply{200, "text/html; charset=utf-8", page} : HttpReply{404, "text/plain", {}};
        };
        QVERIFY(stub.listen());
        // Builds one action for the driver: step("press", "key", "H") gives {"do": "press", "key":
        // "H"}.
        auto step = [](const char *kind, const char *key, const QString &value) {
            return QJsonObject{{QStringLiteral("do"), QString::fromLatin1(kind)}, {QString::fromLatin1(key), value}};
        };
        const QJsonObject read{{QStringLiteral("do"), QStringLiteral("read")}};
        // The three reads show the page as opened, after H on the wall and after G on the
        // projector. Each selection must come before its key press, because the key acts on the
        // selected object.
        const QJsonArray actions{read,
                                 step("select", "label", kMarkupName), step("press", "key", QStringLiteral("H")), read,
                                 step("select", "label", QStringLiteral("Projector 1")),
                                 step("press", "key", QStringLiteral("G")), read};
        const QJsonObject result = runDriver(stub.url(QStringLiteral("/stage.html")), actions);
        QVERIFY2(!result.contains(QStringLiteral("error")), qPrintable(result.value(QStringLiteral("error")).toString()));
        const QJsonArray reads = result.value(QStringLiteral("reads")).toArray();
        // The number is checked before the results are taken by index below.
        QCOMPARE(reads.size(), 3);
        const QJsonObject r = reads.at(0).toObject();
        QVERIFY2(r.value(QStringLiteral("status")).toString().startsWith(QStringLiteral("WebGL · Read Only · ")),
                 qPrintable(r.value(QStringLiteral("status")).toString()));
        QVERIFY(r.value(QStringLiteral("options")).toArray().contains(kMarkupName));
        // The document's names, materials and projector entries meet the package's meshes.
        QCOMPARE(reads.at(1).toObject().value(QStringLiteral("status")).toString(),
                 kMarkupName + QStringLiteral(" · Object Hidden · Press H again to toggle"));
        // The option's text holds the markup as plain characters. No element may have come from
        // it.
        QCOMPARE(reads.at(1).toObject().value(QStringLiteral("markupElements")).toInt(), 0);
        const QString projection = reads.at(2).toObject().value(QStringLiteral("status")).toString();
        // Only the beginning and end are fixed, so the test accepts either state of the projection
        // between them.
        QVERIFY2(projection.startsWith(QStringLiteral("Projector 1 · Projection "))
                     && projection.endsWith(QStringLiteral(" · Press G again to toggle")),
                 qPrintable(projection));
        QVERIFY(!reads.at(2).toObject().value(QStringLiteral("info")).isNull());
        // One request seen by the browser and one logged by the server: the page loads no script,
        // style or texture of its own from anywhere.
        QCOMPARE(result.value(QStringLiteral("requests")).toArray().size(), 1);
        QCOMPARE(stub.log.size(), 1);
    }
};

// The slots run one after another in a single process. Any environment variable or limit a test
// changes would therefore reach the tests after it.
QTEST_MAIN(TestHtmlViewerExport)
#include "tst_html_viewer_export.moc"
