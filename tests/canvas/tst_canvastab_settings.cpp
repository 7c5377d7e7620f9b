// A canvas tab captured into its record and restored from it: the object kinds, the values
// bounded on restore, placeholders for pictures not at hand, settings that wait for the
// guide sources, and the tab's choice of guide sources as the offered list changes.
#include <QtTest>

#include "canvas/CanvasTab.h"
#include "guide/MaskShapes.h"
#include "guide/SourceCard.h"
#include "tests/canvas/canvas_test_fixtures.h"
#include "tests/scene/card_compare.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Guide index = position in the offered list, as the application maps it.
std::function<int(int)> indexMapping(const CanvasTab &tab)
{
    // The tab is held by reference and its list is read at each call, so the function follows
    // later setGuideSources calls and must not outlive the tab. An id that is not offered gives
    // -1, which capture takes as a guide no longer in the project.
    return [&tab](int id) {
        const QList<CanvasGuideSource> &sources = tab.offeredGuideSources();
        for (int i = 0; i < sources.size(); ++i)
            if (sources[i].guideSourceId == id)
                return i;
        return -1;
    };
}

// QJsonObject keeps its keys sorted, so two equal records give the same bytes and one comparison
// covers the fields that are written.
QByteArray jsonText(const CanvasTabSettings &settings)
{
    return QJsonDocument(canvasTabSettingsToJson(settings)).toJson(QJsonDocument::Compact);
}

// Fills in the type and name and leaves the rest at its defaults. With an empty type, the caller
// makes the record a guide image by setting guideIndex, or a picture by setting imageFilePath.
CanvasObjectSettings record(const QString &type, const QString &name)
{
    CanvasObjectSettings r;
    r.objectType = type;
    r.name = name;
    return r;
}

// Sets neither a thumbnail nor a render callback, just the fallback size, so an object made from
// it has its place but cannot be drawn yet.
CanvasGuideSource pictureless(int id, const QString &title)
{
    CanvasGuideSource s;
    s.guideSourceId = id;
    s.title = title;
    s.fallbackWidth = 1920;
    s.fallbackHeight = 1080;
    return s;
}

} // namespace

// Holds no state of its own: each test builds the tabs it needs, so the tests can run alone or in
// another order.
class TestCanvasTabSettings : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, which is too early for
    // initTestCase and the point at which such preparation still takes effect.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase() { embeddedUiFont(QFont()); }
    void restoreBoundsValues_data();
    void restoreBoundsValues();
    void restoredKindsAndCaptureRoundTrip();
    void placeholdersSurviveSaveAndReopen();
    void pendingSettingsWaitForSourcesAndSaveUnchanged();
    void choiceFollowsTheOfferedSources();
    void sameListIsIgnoredUnlessForced();
};

// Each row gives a record as JSON, the name of one restored value and that value as text. The name
// has to be one that restoreBoundsValues handles, since an unknown one leaves the actual text
// empty.
void TestCanvasTabSettings::restoreBoundsValues_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zoom 0") << R"({"view_zoom":0})" << "zoom" << "0.001";
    QTest::newRow("mode 4 is crop") << R"({"transform_mode":4})" << "mode" << "4";
    // Mode 4 is the last one kept. A higher number falls back to 0 instead of being lowered to 4.
    QTest::newRow("mode 5 is translate") << R"({"transform_mode":5})" << "mode" << "0";
    // The stored type is matched without regard to case.
    QTest::newRow("type with capitals") << R"({"objects":[{"object_type":"Circle_Mask"}]})" << "mask" << "circle";
    QTest::newRow("scale 0") << R"({"objects":[{"object_type":"comment","scale_x":0}]})" << "scaleX" << "0.01";
    QTest::newRow("comment font floor") << R"({"objects":[{"object_type":"comment","comment_font_scale":0.1}]})"
                                        << "commentFont" << "0.25";
    QTest::newRow("blank comment") << R"({"objects":[{"object_type":"comment","comment_text":"  "}]})"
                                   << "commentText" << "Comment";
    QTest::newRow("mask lines") << R"({"objects":[{"object_type":"circle_mask","mask_u_lines":900}]})" << "uLines"
                                << "512";
    // Two sources are offered, so the valid indexes are 0 and 1. Index 5 with no file path to fall
    // back on leaves nothing to show, and the record is dropped.
    QTest::newRow("guide out of range, no file") << R"({"objects":[{"guide_index":5}]})" << "count" << "0";
}

void TestCanvasTabSettings::restoreBoundsValues()
{
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    CanvasTab tab;
    // The sources come before the settings, so guide indexes are resolved at once. In the other
    // order the record with index 5 would be kept as pending and the count would be 1.
    tab.setGuideSources({guideSource(1, QSize(800, 600)), guideSource(2, QSize(800, 600))}, false);
    // Text that does not parse gives an empty object here, so a typing error in a row shows up as
    // default values and not as a parse error.
    tab.applySettings(canvasTabSettingsFromJson(QJsonDocument::fromJson(json.toUtf8()).object()));
    const CanvasWidget *w = tab.canvas();
    // Null for the rows without objects. The zoom, mode and count branches therefore stand before
    // the test for null.
    const CanvasWidget::Object *o = w->objects.isEmpty() ? nullptr : &w->objects.first();
    QString actual;
    // The reference zoom has to follow the restored zoom. If it does not, the text becomes "0.001
    // differs" and the comparison fails.
    if (field == "zoom")
        actual = QString::number(w->zoom) + (w->referenceZoom == w->zoom ? "" : " differs");
    else if (field == "mode")
        actual = QString::number(int(w->transformMode()));
    else if (field == "count")
        actual = QString::number(w->objects.size());
    else if (!o)
        QFAIL("no object restored");
    else if (field == "mask")
        actual = o->circleMask && o->sourcePath == kCanvasCircleMaskMarker ? "circle" : "other";
    else if (field == "scaleX")
        actual = QString::number(o->scaleX);
    else if (field == "commentFont")
        actual = QString::number(o->commentFontScale);
    else if (field == "commentText")
        actual = o->commentText;
    else if (field == "uLines")
        actual = QString::number(o->maskULines);
    // QString::number writes at most six significant digits, so a double such as 0.01 compares as
    // the short text in the row.
    QCOMPARE(actual, expected);
}

void TestCanvasTabSettings::restoredKindsAndCaptureRoundTrip()
{
    QTemporaryDir dir;
    QImage picture(40, 20, QImage::Format_RGBA8888);
    picture.fill(Qt::green);
    const QString file = dir.filePath("photo.png");
    QVERIFY(picture.save(file));

    CanvasTab tab;
    // The ids 10 and 11 differ from the positions 0 and 1, so code that mixes up an id and an
    // index fails here.
    tab.setGuideSources({guideSource(10, QSize(1920, 1080), "Wall"), guideSource(11, QSize(800, 600), "Floor")},
                        false);
    CanvasTabSettings s;
    s.title = QStringLiteral("  Stage  ");
    s.selectedGuideIndex = 1;
    // The stored name must lose against the title of the source, "Floor".
    CanvasObjectSettings guide = record(QString(), "ignored");
    guide.guideIndex = 1;
    guide.translateX = 1.5;
    // Without a stored name the object is named after its file, without the suffix: "photo".
    CanvasObjectSettings image = record(QString(), QString());
    image.imageFilePath = file;
    CanvasObjectSettings curve = record("curve_mask", QString());
    // Objects are restored in list order, and the checks below rely on these positions.
    s.objects = {guide, image, curve, record("text_box", "T"), record("comment", "C")};
    tab.applySettings(s);

    const CanvasWidget *w = tab.canvas();
    QCOMPARE(w->objects.size(), 5);
    QCOMPARE(w->objects[0].name, QStringLiteral("Floor")); // guide images take their source's title
    QCOMPARE(w->objects[0].guideSourceId, 11);
    QCOMPARE(w->objects[1].name, QStringLiteral("photo"));
    QCOMPARE(w->objects[1].nativePixelSize, QSize(40, 20));
    // The record had no name, so the mask gets the default one for its kind.
    QCOMPARE(w->objects[2].name, QStringLiteral("Curve Mask"));
    // The default curve: a 214.2 px circle about (256, 256), first anchor 40.8 right, third 40.8 left.
    const QList<CurveMaskPoint> &points = w->objects[2].curvePoints;
    QCOMPARE(points.size(), 4);
    // The expected anchors come from the same helper the application has, so just the two shifts
    // of 40.8 are spelled out.
    const QList<CurveMaskPoint> circle = circleCurveMaskPoints(QPointF(256, 256), 214.2);
    QCOMPARE(points[0].anchor.x(), circle[0].anchor.x() + 40.8);
    QCOMPARE(points[2].anchor.x(), circle[2].anchor.x() - 40.8);
    QCOMPARE(points[1].anchor, circle[1].anchor);
    QCOMPARE(tab.title(), QStringLiteral("Stage"));
    QCOMPARE(tab.chosenGuideSourceId(), 11);
    // Restoring is not an edit: there is nothing to undo afterwards, and no object is current.
    QVERIFY(w->undoStack.isEmpty() && w->currentIndex == -1);

    // Capture turns source ids back into positions through the mapping: id 11 is written as index
    // 1.
    const CanvasTabSettings captured = tab.settings(indexMapping(tab));
    QCOMPARE(captured.selectedGuideIndex, 1);
    QCOMPARE(captured.objects.size(), 5);
    QCOMPARE(captured.objects[0].guideIndex, 1);
    QCOMPARE(captured.objects[0].translateX, 1.5);
    QCOMPARE(captured.objects[1].imageFilePath, QFileInfo(file).absoluteFilePath());
    QCOMPARE(captured.objects[2].objectType, QStringLiteral("curve_mask"));
    // A mask has no picture file, and what the object keeps internally as its source must not be
    // written as one.
    QVERIFY(captured.objects[2].imageFilePath.isEmpty());
    // Capturing again what was restored from the capture gives the same record.
    CanvasTab reopened;
    // The same sources in the same order, so that the captured indexes name the same guides in the
    // second tab.
    reopened.setGuideSources(tab.offeredGuideSources(), false);
    // Going through JSON also shows a value that is read differently from how it was written.
    reopened.applySettings(canvasTabSettingsFromJson(canvasTabSettingsToJson(captured)));
    QCOMPARE(jsonText(reopened.settings(indexMapping(reopened))), jsonText(captured));

    // A guide whose guide tab is no longer in the project is not written.
    const CanvasTabSettings withoutGuide = tab.settings([](int id) { return id == 11 ? -1 : 0; });
    // The mapping gave -1 for id 11, so four of the five objects remain and the picture moves up
    // to position 0.
    QCOMPARE(withoutGuide.objects.size(), 4);
    QCOMPARE(withoutGuide.objects[0].imageFilePath, QFileInfo(file).absoluteFilePath());
}

// Two objects without a picture, for different reasons, must keep everything needed to write them
// again: the path or guide index, the name and the transform.
void TestCanvasTabSettings::placeholdersSurviveSaveAndReopen()
{
    // Opened where the image file is missing and before the second guide has a picture.
    CanvasTab tab;
    // The second source is offered but has no picture, so index 1 resolves to id 2 while its
    // object stays undrawable.
    tab.setGuideSources({guideSource(1, QSize(1920, 1080), "Wall"), pictureless(2, "Floor")}, false);
    CanvasObjectSettings missing = record(QString(), "Logo");
    missing.imageFilePath = QStringLiteral("/nonexistent/folder/logo.png");
    missing.translateX = 2.0;
    missing.rotation = 30;
    CanvasObjectSettings waiting = record(QString(), QString());
    waiting.guideIndex = 1;
    waiting.translateY = -1.25;
    waiting.scaleX = 0.5;
    CanvasTabSettings s;
    s.objects = {missing, waiting};
    tab.applySettings(s);
    CanvasWidget *w = tab.canvas();
    QCOMPARE(w->objects.size(), 2);
    // The missing file's picture is a card that names it; the guide waits for its picture.
    QVERIFY(w->isDrawable(w->objects[0]) && !w->isDrawable(w->objects[1]));
    QVERIFY(live_test::sameCard(w->objects[0].image, missingPictureCard(1000, 1000, missing.imageFilePath)));
    // The guide without a picture is not listed here, since no file is missing for it.
    QCOMPARE(w->missingPictureFiles(), QStringList{missing.imageFilePath});
    QCOMPARE(w->objectListEntries()[0].label, QStringLiteral("Logo"));

    // Saved and reopened: both come back with their transforms.
    const QByteArray saved = jsonText(tab.settings(indexMapping(tab)));
    CanvasTab reopened;
    // Guide 2 is still without a picture in this list, so the reopened tab has to rebuild the
    // placeholder and not a drawn guide.
    reopened.setGuideSources(tab.offeredGuideSources(), false);
    reopened.applySettings(canvasTabSettingsFromJson(QJsonDocument::fromJson(saved).object()));
    const CanvasTabSettings again = reopened.settings(indexMapping(reopened));
    QCOMPARE(again.objects.size(), 2);
    QCOMPARE(again.objects[0].imageFilePath, QStringLiteral("/nonexistent/folder/logo.png"));
    QCOMPARE(again.objects[0].name, QStringLiteral("Logo"));
    QCOMPARE(again.objects[0].translateX, 2.0);
    QCOMPARE(again.objects[0].rotation, 30.0);
    QCOMPARE(again.objects[1].guideIndex, 1);
    QCOMPARE(again.objects[1].translateY, -1.25);
    QCOMPARE(again.objects[1].scaleX, 0.5);
    // A second save gives the same bytes, so repeated saving does not change the record step by
    // step.
    QCOMPARE(jsonText(again), saved);

    // The guide gets its picture: the placeholder draws it.
    reopened.setGuideSources({guideSource(1, QSize(1920, 1080), "Wall"), guideSource(2, QSize(800, 600), "Floor")},
                             false);
    // Taken after the new sources are set, because a reference into the object list could be left
    // behind by a call that changes it.
    const CanvasWidget::Object &guide = reopened.canvas()->objects[1];
    QVERIFY(reopened.canvas()->isDrawable(guide));
    // The size now comes from the picture and replaces the 1920 x 1080 fallback, while the scale
    // of 0.5 from the record stays.
    QCOMPARE(guide.nativePixelSize, QSize(800, 600));
    QCOMPARE(guide.scaleX, 0.5);
}

void TestCanvasTabSettings::pendingSettingsWaitForSourcesAndSaveUnchanged()
{
    // Only the guide image waits for its guide; the other objects show and can be edited
    // meanwhile, and the edit survives the guides' arrival.
    CanvasTab tab;
    CanvasTabSettings s;
    s.title = QStringLiteral("Pending");
    s.selectedGuideIndex = 0;
    s.viewZoom = 320;
    s.backgroundColor = QColor(9, 9, 9);
    CanvasObjectSettings guide;
    guide.guideIndex = 0;
    guide.translateX = 3;
    guide.name = QStringLiteral("Stored name");
    // Index 5 cannot be judged while no guides are known, so this record has to be kept until a
    // list arrives.
    CanvasObjectSettings far;
    far.guideIndex = 5;
    CanvasObjectSettings note = record("comment", "Note");
    note.commentText = QStringLiteral("Note");
    s.objects = {guide, note, far};
    // No setGuideSources call has come before this one, which is what makes the guide records
    // wait.
    tab.applySettings(s);
    QVERIFY(tab.hasPendingGuideSettings());
    QCOMPARE(tab.canvas()->objects.size(), 3);
    // Three objects hold their places in the list, but just the comment can be drawn.
    QCOMPARE(tab.canvas()->drawableObjectCount(), 1);
    QCOMPARE(tab.canvas()->objects[1].commentText, QStringLiteral("Note"));
    QCOMPARE(tab.canvas()->zoom, 320.0);
    QCOMPARE(tab.title(), QStringLiteral("Pending"));
    // Saved before the guides arrive (a canvas pasted into a project without guides): unchanged.
    const QByteArray expected = jsonText(canvasTabSettingsFromJson(canvasTabSettingsToJson(s)));
    // The mapping finds no id at this stage and gives -1, so the indexes 0 and 5 have to come from
    // the stored records. The expected text went through JSON once as well, so both sides carry
    // the same defaults.
    QCOMPARE(jsonText(tab.settings(indexMapping(tab))), expected);

    // An empty list does not count as the guides' arrival: nothing is resolved and nothing is
    // dropped.
    tab.setGuideSources({}, false);
    QVERIFY(tab.hasPendingGuideSettings());
    QCOMPARE(tab.canvas()->objects.size(), 3);

    // The transform is set on the current object, so the comment is selected first.
    tab.canvas()->selectObject(1);
    tab.canvas()->setCurrentTransformValues({2.0, -1.0, 0.0, 1.0, 1.0});
    tab.setGuideSources({guideSource(4, QSize(1920, 1080), "Wall")}, false);
    QVERIFY(!tab.hasPendingGuideSettings());
    // The guide index 5 names no guide and no file: that record goes.
    QCOMPARE(tab.canvas()->objects.size(), 2);
    QCOMPARE(tab.canvas()->objects[0].guideSourceId, 4);
    // The stored name was kept for saving, and gives way to the source's title once the guide is
    // known.
    QCOMPARE(tab.canvas()->objects[0].name, QStringLiteral("Wall"));
    QCOMPARE(tab.canvas()->objects[0].x, 3.0);
    QCOMPARE(tab.canvas()->objects[1].x, 2.0);
    QCOMPARE(tab.canvas()->drawableObjectCount(), 2);
    // The stored zoom holds; the arriving guides do not make the view fit itself again.
    QCOMPARE(tab.canvas()->zoom, 320.0);
    QCOMPARE(tab.chosenGuideSourceId(), 4);
    QCOMPARE(tab.settings(indexMapping(tab)).objects[0].translateX, 3.0);

    // Undo goes back to the state before the edit, guides and all.
    QVERIFY(tab.undo());
    // The undo step was recorded while the guide still waited. Id 4 in the restored state shows
    // that arriving guides reach the recorded states too.
    QCOMPARE(tab.canvas()->objects[0].guideSourceId, 4);
    QVERIFY(!tab.hasPendingGuideSettings());
}

void TestCanvasTabSettings::choiceFollowsTheOfferedSources()
{
    // A stored choice given before any guide is offered, on a canvas that needs no guide for
    // its objects: kept when saved meanwhile, and taken by the sources that arrive.
    {
        CanvasTab early;
        CanvasTabSettings s;
        s.selectedGuideIndex = 1;
        s.objects = {record("comment", "Note")};
        early.applySettings(s);
        // Pending refers to objects that wait for a guide. A stored choice alone does not set it
        // and is kept separately.
        QVERIFY(!early.hasPendingGuideSettings());
        QCOMPARE(early.canvas()->objects.size(), 1);
        QCOMPARE(early.settings(indexMapping(early)).selectedGuideIndex, 1);
        // The stored index 1 picks the second source, id 5.
        early.setGuideSources({guideSource(3, QSize(10, 10)), guideSource(5, QSize(10, 10))}, false);
        QCOMPARE(early.chosenGuideSourceId(), 5);
        QCOMPARE(early.settings(indexMapping(early)).selectedGuideIndex, 1);
    }

    CanvasTab tab;
    tab.setGuideSources({}, false);
    QVERIFY(tab.chosenGuideSourceIds().isEmpty());
    QCOMPARE(tab.chosenGuideSourceId(), -1);

    const QList<CanvasGuideSource> all = {guideSource(3, QSize(10, 10)), guideSource(5, QSize(10, 10)),
                                          guideSource(7, QSize(10, 10)), guideSource(9, QSize(10, 10))};
    tab.setGuideSources(all, false);
    // Id 42 is not offered and is dropped. The other two are put in the offered order, so {5, 3,
    // 42} becomes {3, 5}, while 5 stays the main choice.
    tab.setSelectedGuideSources({5, 3, 42}, 5);
    QCOMPARE(tab.chosenGuideSourceIds(), (QList<int>{3, 5}));
    QCOMPARE(tab.chosenGuideSourceId(), 5);

    // The main choice has gone, so it passes to what is left of the chosen set.
    tab.setGuideSources({all[0], all[2], all[3]}, false); // 5 closed
    QCOMPARE(tab.chosenGuideSourceIds(), QList<int>{3});
    QCOMPARE(tab.chosenGuideSourceId(), 3);
    // Nothing of the chosen set is left, so the first offered source, 7, is taken.
    tab.setGuideSources({all[2], all[3]}, false); // 3 closed as well
    QCOMPARE(tab.chosenGuideSourceIds(), QList<int>{7});
    QCOMPARE(tab.chosenGuideSourceId(), 7);
    // The unknown id 1 and the repeated 9 are dropped, and the rest follows the offered order.
    QCOMPARE(tab.validGuideSourceIds({9, 9, 1, 7}), (QList<int>{7, 9}));
}

// A text written into the combo box shows whether the tab rebuilt its list: "marker" survives an
// ignored call and is replaced by the title in a rebuild.
void TestCanvasTabSettings::sameListIsIgnoredUnlessForced()
{
    CanvasTab tab;
    QList<CanvasGuideSource> sources = {guideSource(1, QSize(1920, 1080), "Wall")};
    tab.setGuideSources(sources, false);
    // Looked up by object name, so renaming the combo box in the tab breaks this test.
    auto *combo = tab.findChild<QComboBox *>(QStringLiteral("canvasGuideImageSourceCombo"));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 1);
    combo->setItemText(0, QStringLiteral("marker"));
    tab.setGuideSources(sources, false);
    QCOMPARE(combo->itemText(0), QStringLiteral("marker"));
    tab.setGuideSources(sources, true);
    QCOMPARE(combo->itemText(0), QStringLiteral("Wall"));
    // A re-rendered thumbnail is a new list.
    combo->setItemText(0, QStringLiteral("marker"));
    // Id and title stay the same and one pixel changes, so the tab has to compare the pictures to
    // notice a difference.
    QImage rerendered = sources[0].thumbnail.copy();
    rerendered.setPixelColor(0, 0, Qt::red);
    sources[0].thumbnail = rerendered;
    tab.setGuideSources(sources, false);
    QCOMPARE(combo->itemText(0), QStringLiteral("Wall"));
}

// The class is declared in this source file, so the moc output included below is needed for its
// slots and meta-object.
QTEST_MAIN(TestCanvasTabSettings)
#include "tst_canvastab_settings.moc"
