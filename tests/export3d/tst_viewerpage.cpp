// The HTML 3D viewer page in headless Chromium: opening, drawing, selection and the D, G, I, H
// toggles, names with markup, its failure messages, and the web share's PIN and download
// against a loopback peer.
#include "viewer_browser.h"

#include <QtTest>

using namespace viewertest;

namespace {

// Compared exactly, once for an embedded scene and once for a scene opened through a share, so
// both routes must end in the same status line. The count of 1 belongs to the fixture, whose
// single dimension is the plane's "W 2000 mm".
const QString kReadOnly = QStringLiteral("WebGL · Read Only · 1 Dimensions");
// The trailing space matters: the page puts the specific cause straight after this sentence, and
// the tests compare against kFailure + text.
const QString kFailure = QStringLiteral(
    "Unable to open the 3D view. Use a browser with WebGL 2 support and enable hardware acceleration. ");
// Forty-eight hex digits, used both in the share address that must be refused and in the one that
// must open, so the two cases differ in the form of the address and not in the ID.
const QByteArray kShareId = "0123456789abcdef0123456789abcdef0123456789abcdef";

enum class Seen { Anything, Plane, Background, Projected };

// Sorts a sampled pixel by colour class rather than exact value. Plane, Background and Projected
// exclude one another: Plane needs red above twice green, Projected needs green above red, and
// Background is too dark for either. A change to one threshold should keep them apart.
bool looksLike(const QColor &c, Seen seen)
{
    switch (seen) {
    case Seen::Anything:
        return true;
    case Seen::Plane: // the plane's red-orange under the page's lights
        // For example, (120, 40, 30) passes, while (120, 60, 30) fails because 120 is not greater
        // than 2 × 60.
        return c.red() > 90 && c.red() > 2 * c.green() && c.red() > 2 * c.blue();
    case Seen::Background: // #161d28
        // Allows three steps either way per channel: red 19 to 25, green 26 to 32, blue 37 to 43.
        return qAbs(c.red() - 0x16) <= 3 && qAbs(c.green() - 0x1d) <= 3 && qAbs(c.blue() - 0x28) <= 3;
    case Seen::Projected: // the projector's green image over the plane
        // With red at 80, a green of 170 passes (170 > 140); with red at 120 it fails, since 170
        // is not above 180.
        return c.green() > 150 && c.green() > c.red() + 60;
    }
    return false;
}

// Builds one driver action with at most one argument. A null key leaves just "do" and ignores
// value; actions needing more fields, such as the click and the held key, get them inserted by the
// caller.
QJsonObject act(const char *kind, const char *key, const QString &value)
{
    QJsonObject a{{QStringLiteral("do"), QString::fromLatin1(kind)}};
    if (key)
        a.insert(QString::fromLatin1(key), value);
    return a;
}

QJsonObject readAt(double x, double y)
{
    return QJsonObject{{QStringLiteral("do"), QStringLiteral("read")}, {QStringLiteral("pixel"), QJsonArray{x, y}}};
}

// A missing or non-array value gives an empty list, and an element that is not a string becomes an
// empty string, so the list keeps the array's length.
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    return out;
}

} // namespace

class TestViewerPage : public QObject {
    Q_OBJECT

    HttpStub stub;
    // The stub's handler reads this at request time, so a test must assign it before calling
    // open(). init() does not reset it.
    QByteArray page;

    // Serves `page` at /view.html; the share tests add their routes to `extra`.
    std::function<HttpReply(const HttpRequest &)> extra;

    // Runs all the actions in one driver run and returns its result, where "reads" holds one entry
    // per read action, in order. A driver error is only printed here, with the page's console
    // output; each test has to check for "error" itself.
    QJsonObject open(const QJsonArray &actions)
    {
        const QJsonObject out = runDriver(stub.url(QStringLiteral("/view.html")), actions);
        if (out.contains(QStringLiteral("error")))
            qWarning().noquote() << out.value(QStringLiteral("error")).toString()
                                 << strings(out.value(QStringLiteral("console"))).join(QLatin1Char('\n'));
        return out;
    }

private Q_SLOTS:
    // Runs once before the tests. If a check fails here, Qt Test skips the test functions, so a
    // missing browser package is reported once instead of in each test.
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(nodeModules() + QStringLiteral("/playwright-core")), "run tools/setup.sh first");
        QVERIFY(!pageWith({}).isEmpty());
        // Installed once for the whole run. It captures this and looks up page and extra on each
        // request, which lets tests change what is served without touching the handler.
        stub.handler = [this](const HttpRequest &r) {
            if (r.method == "GET" && r.path == "/view.html")
                return HttpReply{200, "text/html; charset=utf-8", page};
            // An empty std::function tests as false, so tests that set no extra routes fall
            // through to the 404.
            if (extra)
                return extra(r);
            return HttpReply{404, "text/plain", "not found"};
        };
        QVERIFY(stub.listen());
    }

    // Runs before each test function and each data row. Clearing the log makes the request counts
    // apply to one page load. Resetting extra also drops the share test's lambda, which holds
    // references to locals that are gone once that test returns.
    void init()
    {
        stub.log.clear();
        extra = nullptr;
    }

    void opensReadOnlyAndDrawsThePlane()
    {
        page = pageWith(fixtureDocument());
        const QJsonObject out = open({readAt(0.5, 0.5)});
        QVERIFY(!out.contains(QStringLiteral("error")));
        const QJsonObject r = out.value(QStringLiteral("reads")).toArray().at(0).toObject();
        // SwiftShader gives the page WebGL 2 without a GPU.
        QVERIFY2(r.value(QStringLiteral("webgl")).toString().startsWith(QStringLiteral("WebGL 2.0")),
                 qPrintable(r.value(QStringLiteral("webgl")).toString()));
        QCOMPARE(r.value(QStringLiteral("status")).toString(), kReadOnly);
        QCOMPARE(r.value(QStringLiteral("title")).toString(), QStringLiteral("Fixture Stage"));
        QCOMPARE(r.value(QStringLiteral("documentTitle")).toString(), QStringLiteral("Fixture Stage · TarvolentGuide"));
        // isNull() holds only for an explicit JSON null; a missing key is Undefined and would
        // fail, so the driver must report the message even when there is none.
        QVERIFY(r.value(QStringLiteral("message")).isNull());
        QVERIFY(!r.value(QStringLiteral("navHidden")).toBool());
        QCOMPARE(strings(r.value(QStringLiteral("options"))),
                 (QStringList{QStringLiteral("No Selection"), QStringLiteral("Stage Plane"), QStringLiteral("Projector 1")}));
        QCOMPARE(strings(r.value(QStringLiteral("labels"))), QStringList{QStringLiteral("W 2000 mm")});
        const QColor c = pixelOf(r);
        QVERIFY2(looksLike(c, Seen::Plane), qPrintable(c.name()));
        // The page and its embedded data are all it needs: no request but the page itself.
        QCOMPARE(strings(out.value(QStringLiteral("requests"))),
                 QStringList{QStringLiteral("GET ") + stub.url(QStringLiteral("/view.html"))});
        // The stub's own log must agree with the list of requests the browser reported.
        QCOMPARE(stub.log.size(), 1);
    }

    // All steps run in one page session, so each starts from the state the previous one left, and
    // their order is part of the test.
    void selectionAndToggles()
    {
        struct Step {
            QJsonObject action;
            QString status; // empty: not checked
            QString selected;
            Seen seen;
        };
        const QString plane = QStringLiteral("Stage Plane");
        const QString projector = QStringLiteral("Projector 1");
        auto key = [&](const char *k) { return act("press", "key", QString::fromLatin1(k)); };
        QJsonObject hold = act("hold", "key", QStringLiteral("H"));
        // The even count is what makes this step telling: if each of the four key-downs toggled,
        // the plane would end up shown again and the Background check would fail.
        hold.insert(QStringLiteral("count"), 4);
        QJsonObject click = act("click", nullptr, {});
        // The click hits the same point that the reads sample, where the plane is drawn, so it
        // selects the plane by picking instead of through the list.
        click.insert(QStringLiteral("x"), 0.5);
        click.insert(QStringLiteral("y"), 0.5);
        // Later checks refer to rows by index (2, 3, 6, 7 and 10), so inserting or moving a row
        // means updating them. The last two rows accept any colour because the frustum, switched
        // on in row 13, is still shown in row 14.
        const QList<Step> steps = {
            {key("H"), QStringLiteral("Select an object first."), QStringLiteral("No Selection"), Seen::Plane},
            {click, {}, plane, Seen::Plane},
            {key("Escape"), {}, QStringLiteral("No Selection"), Seen::Plane},
            {act("select", "label", plane), {}, plane, Seen::Plane},
            {key("G"), QStringLiteral("No projection surface data is available. Share a scene with projection targets using the latest application."), plane, Seen::Plane},
            {key("I"), QStringLiteral("No frustum data is available. Select a projector or camera, or share it again using the latest application."), plane, Seen::Plane},
            {key("D"), QStringLiteral("Stage Plane · Dimensions Hidden · Press D again to toggle"), plane, Seen::Plane},
            {key("D"), QStringLiteral("Stage Plane · Dimensions Shown · Press D again to toggle"), plane, Seen::Plane},
            // Four key-downs of one held key: the repeats are ignored.
            {hold, QStringLiteral("Stage Plane · Object Hidden · Press H again to toggle"), plane, Seen::Background},
            {key("H"), QStringLiteral("Stage Plane · Object Shown · Press H again to toggle"), plane, Seen::Plane},
            {act("select", "label", projector), {}, projector, Seen::Plane},
            {key("D"), QStringLiteral("No dimension data is available for this object. Share it again using the latest application."), projector, Seen::Plane},
            {key("G"), QStringLiteral("Projector 1 · Projection Shown · Press G again to toggle"), projector, Seen::Projected},
            {key("I"), QStringLiteral("Projector 1 · Frustum Shown · Press I again to toggle"), projector, Seen::Anything},
            {key("G"), QStringLiteral("Projector 1 · Projection Hidden · Press G again to toggle"), projector, Seen::Anything},
        };
        QJsonArray actions;
        // Each action is followed by a read, so 15 steps become 30 actions and reads[i] shows the
        // page just after steps[i].
        for (const Step &s : steps) {
            actions.append(s.action);
            actions.append(readAt(0.5, 0.5));
        }
        page = pageWith(fixtureDocument());
        const QJsonObject out = open(actions);
        QVERIFY(!out.contains(QStringLiteral("error")));
        const QJsonArray reads = out.value(QStringLiteral("reads")).toArray();
        // Checked before the loop so that pairing reads with steps by index is valid.
        QCOMPARE(reads.size(), steps.size());
        for (int i = 0; i < steps.size(); ++i) {
            const QJsonObject r = reads.at(i).toObject();
            // The loop reports each failure from the same source line, so the step index is put in
            // the message.
            const QByteArray where = "step " + QByteArray::number(i);
            if (!steps[i].status.isEmpty())
                QVERIFY2(r.value(QStringLiteral("status")).toString() == steps[i].status,
                         where + ": " + r.value(QStringLiteral("status")).toString().toUtf8());
            QVERIFY2(r.value(QStringLiteral("selected")).toString() == steps[i].selected, where.constData());
            const QColor c = pixelOf(r);
            QVERIFY2(looksLike(c, steps[i].seen), (where + ": " + c.name().toLatin1()).constData());
        }
        // The plane's dimension label follows its D toggle; the panel shows only for the projector.
        QCOMPARE(strings(reads.at(6).toObject().value(QStringLiteral("labels"))), QStringList());
        QCOMPARE(strings(reads.at(7).toObject().value(QStringLiteral("labels"))), QStringList{QStringLiteral("W 2000 mm")});
        QVERIFY(reads.at(3).toObject().value(QStringLiteral("info")).isNull());
        QCOMPARE(reads.at(10).toObject().value(QStringLiteral("info")).toString(),
                 QStringLiteral("Resolution: 1920 × 1080 px\nThrow Ratio: 1.5 : 1"));
        // The focus button's text depends on the selection: read 3 follows selecting the plane,
        // read 2 follows Escape.
        QCOMPARE(reads.at(3).toObject().value(QStringLiteral("focus")).toString(), QStringLiteral("Focus Selection F"));
        QCOMPARE(reads.at(2).toObject().value(QStringLiteral("focus")).toString(), QStringLiteral("Fit All F"));
        // Check boxes mirror the keys: the plane has dimensions but no projection or frustum.
        const QJsonArray toggles = reads.at(3).toObject().value(QStringLiteral("toggles")).toArray();
        QCOMPARE(toggles.size(), 4);
        const QStringList texts = {QStringLiteral("Dimension"), QStringLiteral("Projection G"), QStringLiteral("Frustum I"), QStringLiteral("Show H")};
        // Serves as the expected checked state too. At read 3 nothing has been toggled yet, since
        // the H in step 0 had no object to act on, so available toggles are still on and
        // unavailable ones are off.
        const bool enabled[] = {true, false, false, true};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject t = toggles.at(i).toObject();
            QCOMPARE(t.value(QStringLiteral("text")).toString(), texts[i]);
            QCOMPARE(t.value(QStringLiteral("enabled")).toBool(), enabled[i]);
            QCOMPARE(t.value(QStringLiteral("checked")).toBool(), enabled[i]);
        }
    }

    // Sends one name through each place it appears: the embedded scene data, the selection list
    // and the status line. The title gets markup of its own.
    void namesWithMarkupStayText()
    {
        // The closing script tag would end the embedded data early if written raw, and the image's
        // error handler would change the document title if the name were ever parsed as HTML.
        const QString name = QStringLiteral("<b>Bold</b></script><img src=x onerror=\"document.title='owned'\">");
        QJsonObject doc = fixtureDocument();
        // QJsonObject and QJsonArray hand out copies, so the edited object has to be put back into
        // the array and the array back into the document.
        QJsonArray objects = doc.value(QStringLiteral("objects")).toArray();
        QJsonObject first = objects.at(0).toObject();
        first.insert(QStringLiteral("name"), name);
        objects.replace(0, first);
        doc.insert(QStringLiteral("objects"), objects);
        doc.insert(QStringLiteral("title"), QStringLiteral("<i>Stage</i>"));
        page = pageWith(doc);
        QVERIFY(!page.contains("<b>Bold"));
        // A raw closing tag from the name would raise this count to three.
        QCOMPARE(page.count("</script>"), 2); // the scene element's and the viewer script's own
        // Pressing H puts the selected object's name into the status line, where it is checked as
        // well.
        const QJsonObject out = open({act("select", "label", name), act("press", "key", QStringLiteral("H")), readAt(0.5, 0.5)});
        QVERIFY(!out.contains(QStringLiteral("error")));
        const QJsonObject r = out.value(QStringLiteral("reads")).toArray().at(0).toObject();
        QCOMPARE(r.value(QStringLiteral("selected")).toString(), name);
        QCOMPARE(r.value(QStringLiteral("status")).toString(), name + QStringLiteral(" · Object Hidden · Press H again to toggle"));
        QCOMPARE(r.value(QStringLiteral("title")).toString(), QStringLiteral("<i>Stage</i>"));
        QCOMPARE(r.value(QStringLiteral("documentTitle")).toString(), QStringLiteral("<i>Stage</i> · TarvolentGuide"));
        QCOMPARE(r.value(QStringLiteral("markupElements")).toInt(), 0);
    }

    // Each row pairs a document that cannot be shown with the cause expected after the common
    // failure sentence.
    void failuresShowTheirMessage_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("text");
        QJsonObject missing = fixtureDocument();
        missing.insert(QStringLiteral("textures"), QJsonObject{});
        QTest::newRow("texture not embedded") << missing << QStringLiteral("This texture is not embedded in the HTML.");
        QJsonObject empty = fixtureDocument();
        // Both sources of geometry go, the OBJ text and the projector meshes, so that no mesh is
        // left.
        empty.insert(QStringLiteral("obj"), QString());
        empty.remove(QStringLiteral("projectorMeshes"));
        QTest::newRow("nothing to show") << empty << QStringLiteral("There is no mesh to display.");
        // The path has the same shape as in the share test, but here it comes with a scheme and
        // host, and the page must refuse it.
        QTest::newRow("share address of another form")
            << QJsonObject{{QStringLiteral("sceneUrl"), QStringLiteral("https://example.invalid/api/3d-shares/") + QString::fromLatin1(kShareId) + QStringLiteral("/scene")}}
            << QStringLiteral("Invalid share URL.");
    }

    void failuresShowTheirMessage()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, text);
        page = pageWith(document);
        const QJsonObject out = open({act("read", nullptr, {})});
        QVERIFY(!out.contains(QStringLiteral("error")));
        const QJsonObject r = out.value(QStringLiteral("reads")).toArray().at(0).toObject();
        QCOMPARE(r.value(QStringLiteral("status")).toString(), QStringLiteral("Viewer initialization failed"));
        QCOMPARE(r.value(QStringLiteral("message")).toString(), kFailure + text);
        // The stub served the page and nothing more. The count holds for each row because init()
        // clears the log between rows.
        QCOMPARE(stub.log.size(), 1);
    }

    // Plays the share server through extra: the scene is released only to a request carrying the
    // token that a correct PIN earns.
    void shareOpensBehindItsPin()
    {
        const QByteArray base = "/api/3d-shares/" + kShareId;
        const QByteArray scene = QJsonDocument(fixtureDocument()).toJson(QJsonDocument::Compact);
        extra = [&](const HttpRequest &r) {
            if (r.method == "POST" && r.path == base + "/unlock") {
                // A body that is not valid JSON parses to an empty object, giving an empty PIN,
                // and gets the same 403 as a wrong one.
                if (QJsonDocument::fromJson(r.body).object().value(QStringLiteral("pin")).toString() == QStringLiteral("2468"))
                    return HttpReply{200, "application/json", R"({"token":"t0k3n"})"};
                return HttpReply{403, "application/json", R"({"error":"Wrong PIN."})"};
            }
            if (r.method == "GET" && r.path == base + "/scene") {
                if (r.headers.value("authorization") == "GuideView t0k3n")
                    return HttpReply{200, "application/json", scene};
                return HttpReply{401, "application/json", R"({"error":"Share locked."})"};
            }
            return HttpReply{404, "text/plain", "not found"};
        };
        // The document holds just an address and no scene. As a path without a host, it resolves
        // against the stub that served the page.
        page = pageWith(QJsonObject{{QStringLiteral("sceneUrl"), QString::fromLatin1(base + "/scene")}});
        QJsonObject wrong = act("pin", "pin", QStringLiteral("1357"));
        wrong.insert(QStringLiteral("expectFailure"), true);
        // The three reads show the page before any PIN, after the wrong one and after the right
        // one.
        const QJsonObject out = open({act("read", nullptr, {}), wrong, act("read", nullptr, {}),
                                      act("pin", "pin", QStringLiteral("2468")), readAt(0.5, 0.5)});
        QVERIFY(!out.contains(QStringLiteral("error")));
        const QJsonArray reads = out.value(QStringLiteral("reads")).toArray();
        QCOMPARE(reads.size(), 3);
        const QJsonObject asking = reads.at(0).toObject();
        QVERIFY(asking.value(QStringLiteral("navHidden")).toBool());
        QVERIFY(asking.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("Enter your 4-digit share PIN.")));
        // This text comes from the "error" field of the stub's 403 reply, so the page must pass
        // the server's reason on to the user.
        QCOMPARE(reads.at(1).toObject().value(QStringLiteral("alert")).toString(), QStringLiteral("Wrong PIN."));
        const QJsonObject opened = reads.at(2).toObject();
        QCOMPARE(opened.value(QStringLiteral("status")).toString(), kReadOnly);
        QVERIFY(looksLike(pixelOf(opened), Seen::Plane));

        // The peer saw: the page, the wrong PIN, the right PIN, one authorised scene download.
        QCOMPARE(stub.log.size(), 4);
        const HttpRequest &firstTry = stub.log.at(1);
        QCOMPARE(firstTry.path, base + "/unlock");
        QCOMPARE(firstTry.headers.value("content-type"), QByteArray("application/json"));
        // Comparing the whole object also rules out extra fields in the request.
        QCOMPARE(QJsonDocument::fromJson(firstTry.body).object(), (QJsonObject{{QStringLiteral("pin"), QStringLiteral("1357")}}));
        QVERIFY(!firstTry.headers.contains("cookie"));
        // Compared byte for byte, so the page must send compact JSON without spaces.
        QCOMPARE(stub.log.at(2).body, QByteArray(R"({"pin":"2468"})"));
        QCOMPARE(stub.log.at(3).method, QByteArray("GET"));
        QCOMPARE(stub.log.at(3).headers.value("authorization"), QByteArray("GuideView t0k3n"));
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included below, after the class
// definition.
QTEST_MAIN(TestViewerPage)
#include "tst_viewerpage.moc"
