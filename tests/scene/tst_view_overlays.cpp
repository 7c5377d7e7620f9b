// The screen overlays of the 3D view at a pixel ratio of 1: the help block's lists per
// selection and view, the view title (blank, shown at once, elided) and the caption
// badge with its click rectangle, rebuilt on resize and kept otherwise.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include <QImage>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

// Reference for "nothing drawn here": the pixel tests compare against it with a small tolerance
// per channel. Its lightness is (40 + 46) / 2 = 43, far below the 200 that counts as title text.
const QColor kBackground(40, 42, 46);

} // namespace

// Opens the overlay state to the tests. The getters return references, so a read after an update
// or a render sees the current quad, not a snapshot.
class ViewOverlayProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    const ScreenOverlayQuad &title() const { return titleOverlay; }
    const ScreenOverlayQuad &caption() const { return captionOverlay; }
};

// Each test function builds its own view, so none depends on what another left behind.
class TestViewOverlays : public QObject {
    Q_OBJECT
public:
    // Qt Test calls this from the generated main before the application object exists, hence
    // static and public.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row.
    void helpListsPerSelection_data();
    void helpListsPerSelection();
    void helpBlockIsDrawnWithOverlaysOnly();
    void blankTitleShowsNone();
    void longTitleIsElided();
    void badgeFollowsTheViewAndItsSize();
};

void TestViewOverlays::helpListsPerSelection_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("lineCount");
    // One prefix per row that no help line may start with; an empty string turns the check off.
    QTest::addColumn<QString>("absentPrefix");
    const int top = D3D11SceneWidget::Top, perspective = D3D11SceneWidget::Perspective;
    QTest::newRow("nothing, top view") << QList<int>{} << top << "Viewport Controls" << 8 << "Alt + Left Drag";
    // One line more than the top view's 8, and no prefix is ruled out here.
    QTest::newRow("nothing, perspective") << QList<int>{} << perspective << "Viewport Controls" << 9 << "";
    QTest::newRow("two objects") << QList<int>{1, 5} << top << "Multiple Selection Controls" << 8 << "";
    QTest::newRow("guide image") << QList<int>{0} << top << "Guide Image Controls" << 6 << "";
    QTest::newRow("plane") << QList<int>{1} << top << "Plane Controls" << 6 << "";
    QTest::newRow("cylinder wall") << QList<int>{2} << top << "Cylinder Controls" << 6 << "";
    QTest::newRow("projector") << QList<int>{3} << top << "Projector Controls" << 8 << "X:";
    QTest::newRow("camera") << QList<int>{4} << top << "Camera Controls" << 7 << "G:";
    QTest::newRow("person") << QList<int>{5} << top << "People Controls" << 6 << "";
    QTest::newRow("mesh") << QList<int>{6} << top << "Mesh Controls" << 6 << "";
    QTest::newRow("DXF") << QList<int>{7} << top << "DXF Controls" << 6 << "";
    QTest::newRow("curve") << QList<int>{8} << top << "Curve Controls" << 6 << "X:";
    QTest::newRow("distance measure") << QList<int>{9} << top << "Distance Controls" << 6 << "H:";
    // Kind 10 has two rows because a row can rule out only one prefix: "D:" here, "X:" in the
    // next.
    QTest::newRow("comment, no dimensions") << QList<int>{10} << top << "Comment Controls" << 6 << "D:";
    QTest::newRow("comment, no handles") << QList<int>{10} << top << "Comment Controls" << 6 << "X:";
}

void TestViewOverlays::helpListsPerSelection()
{
    QFETCH(QList<int>, kinds);
    QFETCH(int, viewMode);
    QFETCH(QString, title);
    QFETCH(int, lineCount);
    QFETCH(QString, absentPrefix);
    ViewOverlayProbe view;
    std::vector<int> selection;
    // The selection holds list indexes, not kinds: kinds {1, 5} become objects 0 and 1, so the
    // selection is {0, 1}.
    for (int kind : kinds) {
        view.objectList().push_back(scene_test::ofKind(kind, QStringLiteral("Object")));
        selection.push_back(int(view.objectList().size()) - 1);
    }
    view.setViewModeDirect(viewMode);
    // front() on an empty vector is undefined, so the "nothing" rows leave the new view's
    // selection untouched.
    if (!selection.empty())
        view.setSelection(selection, selection.front());
    QString shownTitle;
    QList<QString> lines;
    view.helpOverlayContent(shownTitle, lines);
    QCOMPARE(shownTitle, title);
    QCOMPARE(int(lines.size()), lineCount);
    // Every string starts with the empty string, so without this guard a row with no prefix would
    // fail on its first line.
    if (!absentPrefix.isEmpty()) {
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(absentPrefix), qPrintable(line));
    }
}

void TestViewOverlays::helpBlockIsDrawnWithOverlaysOnly()
{
    ViewOverlayProbe view;
    render_test::show(view, QSize(400, 300));
    view.setViewModeDirect(D3D11SceneWidget::Top);
    // Renders one frame into an image and counts the pixels in a 150 by 30 area that differ from
    // the background by more than the tolerance.
    const auto textPixels = [&](bool overlays) {
        QImage frame;
        view.render(overlays, &frame, false, false);
        int n = 0;
        // The block's title line, 10 pixels in from the top-left corner.
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 160; ++x)
                n += !render_test::closeTo(frame.pixelColor(x, y), kBackground, 6);
        return n;
    };
    // Exactly zero without overlays shows that nothing else in the scene reaches this area, so the
    // pixels counted next come from the overlays.
    QCOMPARE(textPixels(false), 0);
    QVERIFY(textPixels(true) > 50);
    // Looking through a projector gives the orbit line back: nine lines, a taller block.
    view.objectList().push_back(scene_test::ofKind(3, QStringLiteral("Left")));
    QVERIFY(view.enterProjectorView(0));
    // The general list belongs to an empty selection; a selected projector would bring up its own
    // list of 8 lines.
    view.setSelection({}, -1);
    QString title;
    QList<QString> lines;
    view.helpOverlayContent(title, lines);
    QCOMPARE(int(lines.size()), 9);
}

void TestViewOverlays::blankTitleShowsNone()
{
    ViewOverlayProbe view;
    // Wide enough that the help block stays clear of the top centre.
    render_test::show(view, QSize(800, 300));
    // Counts bright pixels in a band 100 wide around x = 400, the middle of the 800 pixel view.
    const auto topCentre = [&] {
        view.render(true, nullptr, false, true);
        const QImage frame = view.backBuffer();
        int n = 0;
        for (int y = 7; y < 50; ++y)
            for (int x = 350; x < 450; ++x)
                n += frame.pixelColor(x, y).lightness() > 200;
        return n;
    };
    view.setTitle(QStringLiteral("   "));
    QVERIFY(!view.updateViewTitleOverlay());
    QCOMPARE(topCentre(), 0);
    QVERIFY(!view.title().texture);
    view.setTitle(QStringLiteral("HHHH"));
    // No explicit update call comes before this: the render itself has to build the title that the
    // next lines inspect.
    QVERIFY(topCentre() > 40);
    const gpu::Texture2DDesc desc = view.title().texture.desc();
    QCOMPARE(view.title().cachedText, QStringLiteral("HHHH"));
    QVERIFY(int(desc.width) < 400 && int(desc.height) > 36);
    // Clearing a title that was on screen must remove it, which the blank title above, set on a
    // fresh view, does not cover.
    view.setTitle(QString());
    QCOMPARE(topCentre(), 0);
}

void TestViewOverlays::longTitleIsElided()
{
    ViewOverlayProbe view;
    render_test::show(view, QSize(300, 200));
    view.setTitle(QString(200, QLatin1Char('W')));
    QVERIFY(view.updateViewTitleOverlay());
    // Four margins of 12 pixels off the view's width, plus two margins around the text.
    const int width = int(view.title().texture.desc().width);
    // The upper limit is 300 - 48 + 24 = 276. The lower one catches a title cut far shorter than
    // the room allows.
    QVERIFY2(width <= 300 - 4 * 12 + 2 * 12 && width > 200, QByteArray::number(width));
    // A narrow view still keeps 40 pixels for the text.
    view.resize(40, 200);
    // The new size arrives through the event loop, so wait for it; a title built earlier could
    // still be fitted to 300 pixels.
    QTRY_COMPARE(view.renderTargetSize(), QSize(40, 200));
    QVERIFY(view.updateViewTitleOverlay());
    // 40 - 48 would be negative, so the minimum text width applies and the limit is 40 + 24 = 64.
    QVERIFY(int(view.title().texture.desc().width) <= 40 + 2 * 12);
}

void TestViewOverlays::badgeFollowsTheViewAndItsSize()
{
    ViewOverlayProbe view;
    render_test::show(view, QSize(400, 300));
    view.setViewModeDirect(D3D11SceneWidget::Perspective);
    QVERIFY(view.updateViewCaptionBadge());
    QCOMPARE(view.caption().cachedText, QStringLiteral("Perspective"));
    const QRectF rect = view.viewCaptionBadgeRect();
    // 10 pixels in from the right edge: 400 - 10. QRectF::right() is left plus width, without the
    // off-by-one of QRect.
    QCOMPARE(rect.right(), 390.0);
    QCOMPARE(rect.top(), 10.0);
    QCOMPARE(int(rect.height()), int(view.caption().texture.desc().height));
    // Drawn there: dark inside the box, the background just right of it.
    view.render(true, nullptr, false, true);
    const QImage frame = view.backBuffer();
    // Both samples lie 4 pixels from the box's right edge at 390, one on each side, and 3 below
    // its top.
    QVERIFY(frame.pixelColor(386, 13).lightness() < kBackground.lightness());
    QVERIFY(render_test::closeTo(frame.pixelColor(394, 13), kBackground, 3));

    // An unchanged frame keeps the badge; a resize rebuilds it for the new size.
    const auto *texture = view.caption().texture.impl();
    view.render(true, nullptr, false, true);
    QCOMPARE(view.caption().texture.impl(), texture);
    view.resize(360, 300);
    QTRY_COMPARE(view.renderTargetSize(), QSize(360, 300));
    QVERIFY(view.updateViewCaptionBadge());
    QVERIFY(view.caption().texture.impl() != texture);
    // The right margin stays at 10 pixels: 360 - 10.
    QCOMPARE(view.viewCaptionBadgeRect().right(), 350.0);

    // Looking through a projector named Left, and back.
    view.objectList().push_back(scene_test::ofKind(3, QStringLiteral("Left")));
    QVERIFY(view.enterProjectorView(0));
    QVERIFY(view.updateViewCaptionBadge());
    QCOMPARE(view.caption().cachedText, QStringLiteral("Left View"));
    // The view mode is not set again, so leaving must bring back the perspective view that was
    // active before entering.
    view.leaveProjectorView();
    QVERIFY(view.updateViewCaptionBadge());
    QCOMPARE(view.caption().cachedText, QStringLiteral("Perspective"));
    // Released with the device, made again by the next frame.
    view.releaseDirect3D();
    QVERIFY(view.viewCaptionBadgeRect().isEmpty());
    QVERIFY(!view.caption().texture);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestViewOverlays)
#include "tst_view_overlays.moc"
