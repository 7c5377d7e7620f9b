// The guide preview as a real widget: its coordinate maps, setter rules, GPU life across
// hide, show and window changes, presented frames and the 2D draw helpers, read back as
// pixels.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Opens the widget's protected state to the tests.
class Probe : public D3D11PreviewWidget {
public:
    using D3D11PreviewWidget::m_blendState;
    using D3D11PreviewWidget::drawColorVertices;
    using D3D11PreviewWidget::drawTexturedQuad;
    using D3D11PreviewWidget::drawTexturedVertices;
    using D3D11PreviewWidget::m_anchorLineVertices;
    using D3D11PreviewWidget::m_backBufferView;
    using D3D11PreviewWidget::m_colorVertexBuffer;
    using D3D11PreviewWidget::m_colorVertexCapacity;
    using D3D11PreviewWidget::m_context;
    using D3D11PreviewWidget::m_curveEdit;
    using D3D11PreviewWidget::m_d3dReady;
    using D3D11PreviewWidget::m_device;
    using D3D11PreviewWidget::m_editedDuringDrag;
    using D3D11PreviewWidget::m_gridScale;
    using D3D11PreviewWidget::m_guideImageDirty;
    using D3D11PreviewWidget::m_guideImageView;
    using D3D11PreviewWidget::m_guideLogicalSize;
    using D3D11PreviewWidget::m_imageObjects;
    using D3D11PreviewWidget::m_labelScale;
    using D3D11PreviewWidget::m_layerTextures;
    using D3D11PreviewWidget::m_markerVertices;
    using D3D11PreviewWidget::m_notice;
    using D3D11PreviewWidget::m_pointVertices;
    using D3D11PreviewWidget::m_pointVerticesDirty;
    using D3D11PreviewWidget::m_renderPending;
    using D3D11PreviewWidget::m_renderSizeOverride;
    using D3D11PreviewWidget::m_selectedObject;
    using D3D11PreviewWidget::m_settingsMode;
    using D3D11PreviewWidget::m_swapChain;
    using D3D11PreviewWidget::m_textScale;
    using D3D11PreviewWidget::readBackTexture;
    using D3D11PreviewWidget::uploadTexture;

    // Stricter than m_d3dReady alone: hiding the widget drops the swap chain and the back buffer
    // view while the device stays, and a test that wants to read pixels needs all three.
    bool ready() const { return m_d3dReady && m_swapChain && m_backBufferView; }
    // The count is read from the current swap chain, so two values can be compared only while that
    // chain lives. Without a chain it is 0.
    quint64 presents() const { return m_swapChain ? m_swapChain.presentCount() : 0; }
};

// Red and green on top, blue and white below: a mirrored, flipped or turned picture moves at least
// two of the colours. With an odd side the middle row or column goes to the bottom or right part,
// because the halves are found by integer division.
QImage asymmetricImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, y < height / 2 ? (x < width / 2 ? QColor(220, 0, 0) : QColor(0, 200, 0))
                                                     : (x < width / 2 ? QColor(0, 0, 230) : QColor(255, 255, 255)));
    return image;
}

// Compares each channel on its own and ignores alpha. With the default tolerance 60 matches 63 but
// not 64.
bool near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Only size, rotation and flip are set. The tests pass these settings with a null image, so the
// guide takes its size from here and not from a picture.
GuideSettings guideOf(int width, int height, bool rotate = false, bool flip = false)
{
    GuideSettings settings;
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.rotate = rotate;
    settings.flip_h = flip;
    return settings;
}

// A mask needs no image file, which makes it the simplest layer to build. The position is the
// centre: the defaults cover guide pixels 75 to 125 across and 80 to 120 down.
PreviewImageObject maskLayer(QPointF center = QPointF(100, 100), QSizeF size = QSizeF(50, 40))
{
    PreviewImageObject layer;
    layer.type = QStringLiteral("mask");
    layer.center = center;
    layer.size = size;
    return layer;
}

} // namespace

class TestPreviewWidget : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it constructs the QApplication, the only point at which
    // application-wide settings that must precede it can still be made.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void guideRectLayout_data();
    void guideRectLayout();
    void coordinateMapsRoundTrip_data();
    void coordinateMapsRoundTrip();
    void noGuideMapsToOrigin();
    void layerSettersValidate();
    void overlaySettersClamp();
    void lidarListsBuildVertices();
    void layersFromSettings();
    void repaintsCoalesce();
    void hideShowKeepsState();
    void newWindowRebuildsGpuObjects();
    void presentedFrameShowsGuideUpright();
    void drawHelpersProducePixels();
    void uploadAndReadBackRules();
};

void TestPreviewWidget::guideRectLayout_data()
{
    QTest::addColumn<QSize>("guide");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<double>("topMargin");
    QTest::addColumn<double>("heightFactor");
    QTest::addColumn<QRectF>("expected");
    // The scale is the smaller of 600 / 1000 and 400 / 500, so 0.6. That gives 600 x 300, and the
    // 100 spare pixels of height are split into 50 above and 50 below.
    QTest::newRow("fit width") << QSize(1000, 500) << false << QSize(600, 400) << 0.0 << 1.0
                               << QRectF(0, 50, 600, 300);
    // A square guide is limited by the height: 400 x 400, with 100 pixels left over on each side.
    // The 1 x 1 guide must still give a full-size rectangle.
    QTest::newRow("tiny guide laid out as 4x4") << QSize(1, 1) << false << QSize(600, 400) << 0.0 << 1.0
                                                << QRectF(100, 0, 400, 400);
    // Laid out as 1200 x 1920, the guide is limited by the height: 400 / 1920 * 1200 = 250 pixels
    // of width, centred on x = 300.
    QTest::newRow("rotated guide exchanges sides") << QSize(1920, 1200) << true << QSize(600, 400) << 0.0 << 1.0
                                                   << QRectF(300 - 125, 0, 250, 400);
    // Two guide heights of room, the guide itself stays centred in the band.
    QTest::newRow("height factor 2") << QSize(1000, 500) << false << QSize(600, 400) << 0.0 << 2.0
                                     << QRectF(100, 100, 400, 200);
    // The margin is cut to 399, which leaves a band one pixel high. The scale becomes 1 / 500, so
    // the guide is 2 x 1 at x = 299 and the rectangle never becomes empty or negative.
    QTest::newRow("top margin cut to H-1") << QSize(1000, 500) << false << QSize(600, 400) << 5000.0 << 1.0
                                           << QRectF(299, 399, 2, 1);
}

void TestPreviewWidget::guideRectLayout()
{
    QFETCH(QSize, guide);
    QFETCH(bool, rotate);
    QFETCH(QSize, widget);
    QFETCH(double, topMargin);
    QFETCH(double, heightFactor);
    QFETCH(QRectF, expected);
    Probe view;
    // The widget is never shown here. The override supplies the view size, so the layout can be
    // checked without a window or a device.
    view.m_renderSizeOverride = widget;
    view.setGuideSettings(guideOf(guide.width(), guide.height(), rotate), QImage(), 1.0, false);
    view.setViewport(1.0, QPointF(), topMargin, 0.0, heightFactor);
    const QRectF r = view.guideRect();
    // The expected values come from divisions in floating point, hence a small tolerance instead
    // of equality. The message prints the actual rectangle.
    QVERIFY2(std::abs(r.left() - expected.left()) < 1e-6 && std::abs(r.top() - expected.top()) < 1e-6
                 && std::abs(r.width() - expected.width()) < 1e-6 && std::abs(r.height() - expected.height()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())));
}

void TestPreviewWidget::coordinateMapsRoundTrip_data()
{
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<QPointF>("guidePoint");
    QTest::addColumn<QPointF>("widgetPoint");
    // 1000 x 500 guide in a 600 x 400 view: 0.6 widget pixels per guide pixel from (0, 50).
    QTest::newRow("plain") << false << false << QPointF(100, 400) << QPointF(60, 290);
    // The flip mirrors x within the guide: 1000 - 100 = 900, times 0.6 is 540. The y value is the
    // same as in the plain row.
    QTest::newRow("flipped") << false << true << QPointF(100, 400) << QPointF(540, 290);
    // Rotated: a 500 x 1000 layout, 0.4 per guide pixel from (200, 0).
    QTest::newRow("rotated") << true << false << QPointF(100, 400) << QPointF(200 + 0.4 * 400, 0.4 * 900);
    // The flip applies to the guide's own x, which runs vertically once rotated. Layout y goes
    // from 900 to 100, so widget y goes from 360 to 40 while x stays at 360.
    QTest::newRow("rotated and flipped") << true << true << QPointF(100, 400) << QPointF(200 + 0.4 * 400, 0.4 * 100);
}

void TestPreviewWidget::coordinateMapsRoundTrip()
{
    QFETCH(bool, rotate);
    QFETCH(bool, flip);
    QFETCH(QPointF, guidePoint);
    QFETCH(QPointF, widgetPoint);
    Probe view;
    view.m_renderSizeOverride = QSize(600, 400);
    view.setGuideSettings(guideOf(1000, 500, rotate, flip), QImage(), 1.0, false);
    // A viewport with another zoom is set first and then replaced, so a value kept from the
    // earlier call would show up in the points below.
    view.setViewport(1.7, QPointF(0, 0), 0, 0, 1);
    view.setViewport(1.0, QPointF(0, 0), 0, 0, 1);
    const QPointF w = view.guideToWidgetPoint(guidePoint);
    QVERIFY2(QLineF(w, widgetPoint).length() < 1e-6, qPrintable(QStringLiteral("%1,%2").arg(w.x()).arg(w.y())));
    // Starts as false so that the true checked below can only have come from the call.
    bool inside = false;
    const QPointF back = view.widgetToGuidePoint(w, &inside);
    QVERIFY(inside);
    QVERIFY(QLineF(back, guidePoint).length() < 1e-6);
    // And back the other way at another zoom and offset.
    view.setViewport(2.5, QPointF(-37, 21), 10, 5, 1.3);
    const QPointF p(123.5, 77.25);
    QVERIFY(QLineF(view.guideToWidgetPoint(view.widgetToGuidePoint(p)), p).length() < 1e-6);
    // One widget pixel is 1 / 0.6 guide pixels (1 / 0.4 rotated), zoom 2.5 divides it.
    view.m_renderSizeOverride = QSize();
    // The real widget gets the same 600 x 400 as the override, so the result below does not depend
    // on which of the two sizes is read.
    view.resize(600, 400);
    view.m_renderSizeOverride = QSize(600, 400);
    view.setViewport(1.0, QPointF(), 0, 0, 1);
    // Rotation exchanges the sides and changes the fit from 0.6 to 0.4 widget pixels per guide
    // pixel, hence 2.5 in place of about 1.67.
    QCOMPARE(view.guideUnitsPerWidgetPixel(), rotate ? 2.5 : 1.0 / 0.6);
}

void TestPreviewWidget::noGuideMapsToOrigin()
{
    Probe view;
    view.m_renderSizeOverride = QSize(600, 400);
    QVERIFY(view.guideRect().isEmpty());
    // Starts as true, the opposite of the expected answer, so the test notices if the flag is left
    // unwritten.
    bool inside = true;
    QCOMPARE(view.widgetToGuidePoint(QPointF(300, 200), &inside), QPointF(0, 0));
    QVERIFY(!inside);
    // An image alone is enough to give the guide a size, and it leaves settings mode off.
    view.setGuideImage(asymmetricImage(40, 20), false);
    QVERIFY(!view.guideRect().isEmpty());
    QVERIFY(!view.m_settingsMode);
    // A null image takes the guide away again. The logical size becomes invalid, and both
    // coordinate maps answer (0, 0) instead of dividing by an empty rectangle.
    view.setGuideImage(QImage(), false);
    QVERIFY(view.guideRect().isEmpty());
    QVERIFY(!view.m_guideLogicalSize.isValid());
    QCOMPARE(view.guideToWidgetPoint(QPointF(5, 5)), QPointF(0, 0));
}

void TestPreviewWidget::layerSettersValidate()
{
    Probe view;
    view.setImageObjects({maskLayer(), maskLayer(QPointF(10, 10)), maskLayer()}, true);
    // The texture list runs parallel to the layers, one entry per layer, and is resized with them;
    // the shorter list further down checks the same rule.
    QCOMPARE(view.m_layerTextures.size(), 3);
    QVERIFY(!view.m_renderPending); // no device: nothing to render

    // Geometry: rejected values change nothing, repeating the current values is no edit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The three rejected calls have a zero width, a NaN coordinate and index 3 in a list of three.
    // In each case the whole call is dropped, including its valid values.
    view.setObjectGeometry(0, QPointF(1, 2), QSizeF(0, 10), 0);
    view.setObjectGeometry(0, QPointF(nan, 2), QSizeF(10, 10), 0);
    view.setObjectGeometry(3, QPointF(1, 2), QSizeF(10, 10), 0);
    // Offsets of 0.00005 and 0.00009 count as no change. The centre therefore stays at exactly
    // 100, and no edit is recorded for rounding noise.
    view.setObjectGeometry(0, QPointF(100.00005, 100), QSizeF(50, 40), 0.00009);
    QVERIFY(!view.m_editedDuringDrag);
    QCOMPARE(view.m_imageObjects[0].center, QPointF(100, 100));
    // A real change is stored and marks the edit flag that the rejected calls left alone.
    view.setObjectGeometry(0, QPointF(5, 6), QSizeF(7, 8), 30);
    QVERIFY(view.m_editedDuringDrag);
    QCOMPARE(view.m_imageObjects[0].size, QSizeF(7, 8));
    QCOMPARE(view.m_imageObjects[0].rotation, 30.0);

    // Cleared by hand so that the check after the crop call sees that call's edit only.
    view.m_editedDuringDrag = false;
    // The arguments are left, top, right, bottom. A width of 0.0004 is too narrow to keep, so the
    // horizontal crop goes back to the full 0..1, while the vertical one from 0.2 to 0.9 is stored
    // as given.
    view.setObjectCrop(1, 0.5, 0.2, 0.5004, 0.9);
    QCOMPARE(view.m_imageObjects[1].cropLeft, 0.0);
    QCOMPARE(view.m_imageObjects[1].cropRight, 1.0);
    QCOMPARE(view.m_imageObjects[1].cropTop, 0.2);
    QCOMPARE(view.m_imageObjects[1].cropBottom, 0.9);
    QVERIFY(view.m_editedDuringDrag);
    // The NaN must not reach the stored crop: the bottom edge keeps the 0.9 from the call before.
    view.setObjectCrop(1, -3, 0.2, 7, nan);
    QCOMPARE(view.m_imageObjects[1].cropBottom, 0.9);

    // Opacity, unlike geometry, is clamped and not rejected: 4 becomes 1 and -1 becomes 0.
    view.setObjectOpacity(2, 4.0);
    QCOMPARE(view.m_imageObjects[2].opacity, 1.0);
    view.setObjectOpacity(2, -1.0);
    QCOMPARE(view.m_imageObjects[2].opacity, 0.0);

    // Selection: out of range selects nothing; a change resets the curve edit state.
    view.setSelectedObject(2);
    QCOMPARE(view.m_selectedObject, 2);
    // A marker value for the curve edit state. It has to survive selecting the same layer again
    // and go back to -1 once the selection changes.
    view.m_curveEdit.selectedPoint = 4;
    view.setSelectedObject(2);
    QCOMPARE(view.m_curveEdit.selectedPoint, 4);
    view.setSelectedObject(-5);
    QCOMPARE(view.m_selectedObject, -1);
    QCOMPARE(view.m_curveEdit.selectedPoint, -1);
    // With three layers the last valid index is 2, so 3 selects nothing, just as a negative index
    // does.
    view.setSelectedObject(3);
    QCOMPARE(view.m_selectedObject, -1);
    // Layer 2 is selected and the list then shrinks to one layer. The setter must drop the
    // selection, or the index would point past the end.
    view.setSelectedObject(2);
    view.setImageObjects({maskLayer()});
    QCOMPARE(view.m_selectedObject, -1);
    QCOMPARE(view.m_layerTextures.size(), 1);

    // A curve mask needs a visible layer with three points.
    PreviewImageObject curve = maskLayer();
    // The shape name is matched in spite of blanks and capitals.
    curve.maskShape = QStringLiteral(" Curve ");
    curve.curvePoints = {CurveMaskPoint{}, CurveMaskPoint{}};
    view.setImageObjects({curve});
    view.setSelectedObject(0);
    QVERIFY(!view.selectedCurveMask());
    curve.curvePoints.append(CurveMaskPoint{});
    view.setImageObjects({curve});
    PreviewImageObject *selected = nullptr;
    QVERIFY(view.selectedCurveMask(&selected));
    // The pointer handed out refers to the widget's own list, not to a copy. Writing through it
    // edits the layer, and it must not be kept across a call that replaces the list.
    QCOMPARE(selected, &view.m_imageObjects[0]);
}

void TestPreviewWidget::overlaySettersClamp()
{
    Probe view;
    // Both texts are blank once trimmed, and a notice without text stays hidden even though
    // visibility was asked for.
    view.setNoticeText(true, QStringLiteral("  "), QStringLiteral("\t"));
    QVERIFY(!view.m_notice.visible);
    view.setNoticeText(true, QStringLiteral(" Title "), QString());
    QVERIFY(view.m_notice.visible);
    QCOMPARE(view.m_notice.title, QStringLiteral("Title"));
    // Scales have a lower limit: 0.25 for labels and text, 0.001 for the grid. The grid limit
    // keeps a view of scale 0 from collapsing every world point onto the centre.
    view.setLabelOverlays({}, {}, 0.1);
    QCOMPARE(view.m_labelScale, 0.25);
    view.setGridView(QPointF(1, 2), 0);
    QCOMPARE(view.m_gridScale, 0.001);
    view.setTextOverlay(QString(), {}, QPointF(), 0.0, false);
    QCOMPARE(view.m_textScale, 0.25);
    // Repaint requests of the scan-view setters are queued even without a device.
    QVERIFY(view.m_renderPending);
    // The queued request ends once the event loop runs, with or without a device, so the flag
    // cannot stay set and block later requests. Layer setters behave differently: without a device
    // they queue nothing.
    QTRY_VERIFY(!view.m_renderPending);
}

void TestPreviewWidget::lidarListsBuildVertices()
{
    Probe view;
    // Point positions are turned into clip coordinates when the list is set, so the view size has
    // to be known before the setter is called.
    view.m_renderSizeOverride = QSize(200, 100);
    view.setPointOverlay({QPointF(100, 50), QPointF(0, 0), QPointF(200, 100)}, {QColor(255, 0, 0)}, false);
    QCOMPARE(view.m_pointVertices.size(), 3);
    // In a 200 x 100 view x becomes 2 * px / 200 - 1 and y becomes 1 - 2 * py / 100. The middle
    // (100, 50) gives (0, 0), and the top left corner (0, 0) gives (-1, 1) because y points up.
    QCOMPARE(view.m_pointVertices[0].x, 0.0f);
    QCOMPARE(view.m_pointVertices[0].y, 0.0f);
    QCOMPARE(view.m_pointVertices[1].x, -1.0f);
    QCOMPARE(view.m_pointVertices[1].y, 1.0f);
    QCOMPARE(view.m_pointVertices[0].r, 1.0f);
    // Only the first point was given a colour; the others fall back to one with alpha 32.
    QCOMPARE(view.m_pointVertices[2].a, float(32 / 255.0));
    // No frame is drawn in this test, so the flag that an upload would clear is cleared by hand.
    view.m_pointVerticesDirty = false;
    view.setPointOverlay({QPointF(100, 50), QPointF(0, 0), QPointF(200, 100)}, {QColor(255, 0, 0)}, false);
    QVERIFY(!view.m_pointVerticesDirty); // same bytes: no re-upload

    // Anchor index equal to the marker count is skipped; missing sizes become 3.
    view.setMarkerOverlay({QPointF(1, 1), QPointF(2, 2)}, {QColor(10, 20, 30)}, {0.2},
                          {QPointF(0, 0), QPointF(5, 5)}, {1, 2}, false);
    // Each marker becomes two triangles, so two markers make 12 vertices and index 6 is the first
    // vertex of the second marker.
    QCOMPARE(view.m_markerVertices.size(), 12);
    // The given size of 0.2 is raised to the minimum of 1. The default of 3 applies only where the
    // list has no entry.
    QCOMPARE(view.m_markerVertices[0].size, 1.0f);
    QCOMPARE(view.m_markerVertices[6].size, 3.0f);
    QCOMPARE(view.m_markerVertices[2].u, 1.0f);
    QCOMPARE(view.m_markerVertices[2].v, 1.0f);
    // Of the anchor indices 1 and 2 only 1 names a marker. That leaves one line, stored as the
    // anchor followed by its marker.
    QCOMPARE(view.m_anchorLineVertices.size(), 2);
    // This is the world x of marker 1, unconverted. Markers and anchors stay in world units,
    // unlike the points above, which are stored in clip coordinates.
    QCOMPARE(view.m_anchorLineVertices[1].x, 2.0f);
    QCOMPARE(view.m_anchorLineVertices[1].a, float(72 / 255.0));
    // Marker 1 has no colour in the list, so its line takes the default marker colour, with alpha
    // 72 in place of the marker's own.
    QCOMPARE(view.m_anchorLineVertices[1].b, float(QColor(53, 186, 255).blueF()));
}

void TestPreviewWidget::layersFromSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("layer.png"));
    QVERIFY(asymmetricImage(30, 20).save(path));
    GuideSettings settings;
    GuideImageObject image;
    image.file_path = QStringLiteral("  ") + path + QStringLiteral(" ");
    image.opacity = 3.0;
    GuideImageObject missing;
    // A file that cannot be loaded does not remove the layer. It stays in the list, invisible and
    // without an image, so layer indices still match those of the settings.
    missing.file_path = dir.filePath(QStringLiteral("gone.png"));
    GuideImageObject mask;
    mask.type = QStringLiteral(" MASK ");
    // A file path on a mask is ignored, even when the file exists: the resulting layer has neither
    // path nor image.
    mask.file_path = path;
    mask.mask_shape = QStringLiteral("Circle ");
    // Out-of-range mask values are cut to their limits: 9999 lines become 512 and a thickness of 0
    // becomes 0.1.
    mask.mask_u_lines = 9999;
    mask.mask_wireframe_thickness = 0;
    mask.width = 12;
    settings.image_objects = {image, missing, mask};
    const QList<PreviewImageObject> layers = previewImageObjectsFromSettings(settings);
    QCOMPARE(layers.size(), 3);
    // The settings give this layer no size, so it takes the 30 x 20 pixels of the file.
    QCOMPARE(layers[0].size, QSizeF(30, 20));
    QCOMPARE(layers[0].opacity, 1.0);
    QCOMPARE(layers[0].filePath, path);
    QVERIFY(layers[0].visible && layers[0].isImage());
    QVERIFY(!layers[1].visible);
    QVERIFY(layers[1].image.isNull());
    QCOMPARE(layers[2].type, QStringLiteral("mask"));
    QVERIFY(!layers[2].isImage());
    QVERIFY(layers[2].filePath.isEmpty() && layers[2].image.isNull());
    QCOMPARE(layers[2].maskShape, QStringLiteral("circle"));
    QCOMPARE(layers[2].uLines, 512);
    QCOMPARE(layers[2].wireframeThickness, 0.1);
    // A mask has no file to take a missing size from. The width set above is kept and the height
    // stays 0.
    QCOMPARE(layers[2].size, QSizeF(12, 0));
    QVERIFY(layers[2].visible);
}

void TestPreviewWidget::repaintsCoalesce()
{
    Probe view;
    view.resize(480, 360);
    view.setGuideImage(asymmetricImage(64, 32), false);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.ready() && view.presents() > 0);
    // Showing a window can cause several paints. They have to be over before the count is read, or
    // one of them would be counted as a result of the setters below.
    QTest::qWait(100);
    const quint64 before = view.presents();
    // Index -1 names no layer, so that call changes nothing. Notice text and transform mode do
    // change as the loop runs, and the last pass leaves the text "9".
    for (int i = 0; i < 10; ++i)
        view.setObjectOpacity(-1, 0.5), view.setNoticeText(true, QString::number(i), QString()),
            view.setTransformMode(i % 3);
    // Unchanged values request nothing; the changed ones above share one frame.
    QVERIFY(view.m_renderPending);
    QTRY_VERIFY(!view.m_renderPending);
    // Gives a second queued frame the chance to appear, so that the exact count below would catch
    // it.
    QCoreApplication::processEvents();
    QCOMPARE(view.presents(), before + 1);
    // The text equals that of the last loop pass, so nothing has changed and no frame is asked
    // for.
    view.setNoticeText(true, QStringLiteral("9"), QString());
    QVERIFY(!view.m_renderPending);
}

void TestPreviewWidget::hideShowKeepsState()
{
    Probe view;
    view.resize(480, 360);
    view.setGuideSettings(guideOf(800, 600), QImage(), 1.0, false);
    view.setImageObjects({maskLayer()}, false);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.ready());
    // Held to compare with the device after hiding and showing, which must be the same one and not
    // a rebuilt one.
    const gpu::Device device = view.m_device;
    view.hide();
    QVERIFY(!view.m_swapChain);
    QVERIFY(!view.m_backBufferView);
    QVERIFY(view.m_device == device); // device, shaders and textures stay
    // Setters keep working while hidden.
    view.setObjectOpacity(0, 0.25, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.ready());
    QVERIFY(view.m_device == device);
    QCOMPARE(view.m_imageObjects.size(), 1);
    QCOMPARE(view.m_imageObjects[0].opacity, 0.25);
    QVERIFY(view.m_settingsMode);
    QCOMPARE(view.m_guideLogicalSize, QSize(800, 600));
    // The mask layer shows on the guide after the rebuild: 800 x 600 fills the view at
    // 0.6, so the black mask at (100, 100) covers widget (60, 60), at a quarter opacity
    // over the guide pattern; (300, 300) lies outside the mask.
    const QImage frame = view.grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    // The same scene with the mask at opacity 0 gives the bare guide as reference, so the test
    // needs no knowledge of the guide pattern's colours.
    view.setObjectOpacity(0, 0.0, false);
    const QImage guideOnly = view.grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    const double ratio = view.devicePixelRatio();
    // Frames are in device pixels, so widget positions are multiplied by the ratio. At scale 0.6
    // the mask covers 45 to 75 across and 48 to 72 down, with (60, 60) at its centre.
    const QPoint masked(int(60 * ratio), int(60 * ratio));
    const QPoint open(int(300 * ratio), int(300 * ratio));
    const QColor under = guideOnly.pixelColor(masked);
    // Black at opacity 0.25 leaves three quarters of what lies under it; a channel of 60, for
    // example, ends at 45.
    QVERIFY(near(frame.pixelColor(masked), QColor(int(std::lround(under.red() * 0.75)),
                                                  int(std::lround(under.green() * 0.75)),
                                                  int(std::lround(under.blue() * 0.75)))));
    QVERIFY(near(frame.pixelColor(open), guideOnly.pixelColor(open)));
}

void TestPreviewWidget::newWindowRebuildsGpuObjects()
{
    QWidget first, second;
    first.resize(500, 400);
    second.resize(500, 400);
    // A plain pointer, because the current parent owns the view. Deleting it at the end takes it
    // out of its parent, so the window does not delete it a second time.
    auto *view = new Probe;
    view->setParent(&first);
    view->resize(480, 360);
    const QImage guide = asymmetricImage(160, 90);
    view->setGuideImage(guide, false);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QTRY_VERIFY(view->ready() && view->m_guideImageView);
    // A weak pointer does not keep the old swap chain alive. When it has expired further down,
    // every owner has let go of the chain.
    const std::weak_ptr<gpu::detail::SwapChainImpl> oldSwapChain = view->m_swapChain.shared();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    view->setParent(&second);
    // QWidget::setParent hides the widget, even if it was visible before, so it has to be shown
    // again explicitly.
    view->show();
    // The move hides the view, which drops its swap chain, or takes the view's context,
    // which releases everything: either way the new window gets a fresh swap chain and
    // the guide again without being set again.
    view->renderNow();
    QTRY_VERIFY(view->ready() && view->m_guideImageView);
    QVERIFY(!view->m_guideImageDirty);
    QVERIFY(oldSwapChain.expired());
    const QImage frame = view->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    // 480 x 360 view, 160 x 90 guide: scale 3, placed at (0, 45) with size 480 x 270.
    QVERIFY(near(frame.pixelColor(120, 45 + 67), QColor(220, 0, 0)));
    // Pixel (360, 247) is guide pixel (120, 67) at scale 3, in the white bottom right quarter.
    QVERIFY(near(frame.pixelColor(360, 45 + 202), QColor(255, 255, 255)));

    // A native-window change drops every GPU object at once; the next frame starts from a
    // fresh device and uploads the guide again.
    const gpu::Device oldDevice = view->m_device;
    // sendEvent delivers the event before it returns, so the release can be checked on the next
    // line. The rebuild comes later through the event loop and is waited for.
    QEvent change(QEvent::WinIdChange);
    QCoreApplication::sendEvent(view, &change);
    QVERIFY(!view->m_d3dReady && !view->m_device && !view->m_guideImageView);
    // The dirty flag is what makes the next frame upload the guide image again; without it the new
    // device would have no guide texture.
    QVERIFY(view->m_guideImageDirty);
    QTRY_VERIFY(view->ready() && view->m_guideImageView);
    QVERIFY(!(view->m_device == oldDevice));
    const QImage again = view->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    QVERIFY(near(again.pixelColor(120, 45 + 67), QColor(220, 0, 0)));
    // Pixel (2, 2) lies in the 45-pixel band above the guide and shows the clear colour.
    QVERIFY(near(again.pixelColor(2, 2), QColor(60, 60, 60)));
    delete view;
}

void TestPreviewWidget::presentedFrameShowsGuideUpright()
{
    Probe view;
    view.resize(480, 360);
    view.setGuideImage(asymmetricImage(160, 90), false);
    int presented = 0;
    view.setFramePresentedCallback([&] { ++presented; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.ready());
    QTRY_VERIFY(presented > 0);
    const QImage frame = view.grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(frame.size(), QSize(480, 360) * view.devicePixelRatio());
    // Above and below the guide: the clear colour.
    QVERIFY(near(frame.pixelColor(2, 2), QColor(60, 60, 60)));
    QVERIFY(near(frame.pixelColor(477, 357), QColor(60, 60, 60)));
    // These four probes sit near the centres of the guide's quarters: 120 and 360 across, 67 and
    // 202 below its top edge at 45. Together they prove orientation as well as position.
    QVERIFY(near(frame.pixelColor(120, 45 + 67), QColor(220, 0, 0)));
    QVERIFY(near(frame.pixelColor(360, 45 + 67), QColor(0, 200, 0)));
    QVERIFY(near(frame.pixelColor(120, 45 + 202), QColor(0, 0, 230)));
    QVERIFY(near(frame.pixelColor(360, 45 + 202), QColor(255, 255, 255)));

    // A resize gives new back buffers of the new size before the frame and before the
    // owner's resized callback.
    view.resize(640, 400);
    // Resizing a visible widget delivers the resize event within the call, so the new buffer size
    // can be checked without waiting. It is in device pixels.
    QCOMPARE(view.m_swapChain.desc().width, int(std::lround(640 * view.devicePixelRatio())));
    QVERIFY(view.m_backBufferView);
    // 160 x 90 in 640 x 400: scale 4, 640 x 360 from y = 20.
    const QImage resized = view.grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    // The quarter centres again, now at scale 4: (160, 110) is red and (480, 290) is white, while
    // y = 10 is in the 20-pixel band above the guide.
    QVERIFY(near(resized.pixelColor(160, 20 + 90), QColor(220, 0, 0)));
    QVERIFY(near(resized.pixelColor(480, 20 + 270), QColor(255, 255, 255)));
    QVERIFY(near(resized.pixelColor(320, 10), QColor(60, 60, 60)));
    int resizedCalls = 0;
    // The check runs inside the callback: by then the swap chain must already have the new height,
    // so that an owner can draw from there.
    view.setResizedCallback([&] {
        ++resizedCalls;
        QCOMPARE(view.m_swapChain.desc().height, int(std::lround(380 * view.devicePixelRatio())));
    });
    view.resize(500, 380);
    QCOMPARE(resizedCalls, 1);
}

void TestPreviewWidget::drawHelpersProducePixels()
{
    Probe view;
    view.resize(480, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.ready());
    // Lets paints left over from showing the window finish, since this test draws into the back
    // buffer itself.
    QTest::qWait(50);
    gpu::Context &context = view.m_context;
    gpu::Texture2D back;
    QCOMPARE(view.m_swapChain.getBuffer(0, &back), gpu::S_OK);
    const gpu::Texture2DDesc desc = back.desc();
    // The draw helpers are called outside the widget's own frame, so target, viewport and clear
    // colour are set here first. The viewport is in device pixels, taken from the buffer.
    context.setRenderTarget(view.m_backBufferView);
    context.setViewport(gpu::Viewport{0, 0, float(desc.width), float(desc.height), 0, 1});
    context.clearRenderTargetView(view.m_backBufferView, {0, 0, 0, 1});

    // A 10-pixel red line across the top band, and a zero-length line that adds nothing.
    QList<ColorVertex2D> vertices;
    appendLineQuadVertices(view, vertices, QPointF(20, 40), QPointF(460, 40), QColor(255, 0, 0), 10);
    const qsizetype lineVertices = vertices.size();
    QCOMPARE(lineVertices, 6);
    appendLineQuadVertices(view, vertices, QPointF(5, 5), QPointF(5, 5), QColor(0, 255, 0), 10);
    // A direction of length zero cannot be normalised, so the arrow head adds no vertices, just
    // like the line of length zero.
    appendArrowHeadVertices(view, vertices, QPointF(5, 5), QPointF(0, 0), QColor(0, 255, 0), 10, 5);
    QCOMPARE(vertices.size(), lineVertices);
    // An arrow head pointing right at (300, 200), opening to the left.
    appendArrowHeadVertices(view, vertices, QPointF(300, 200), QPointF(-1, 0), QColor(0, 0, 255), 40, 20);
    QCOMPARE(vertices.size(), lineVertices + 3);
    view.drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
    // Nine vertices were drawn, yet the buffer starts at 1024, so short lists do not cause one new
    // buffer after another.
    QCOMPARE(view.m_colorVertexCapacity, 1024);

    // A white texture at half opacity over black, the right way up.
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    QVERIFY(view.uploadTexture(asymmetricImage(40, 40), texture, textureView));
    // The corners go top left, top right, bottom left, bottom right, the order of a triangle
    // strip. PreviewImageOverlay names its corners around the edge instead.
    view.drawTexturedQuad(textureView, QPointF(40, 100), QPointF(120, 100), QPointF(40, 180), QPointF(120, 180), 1.0);
    QImage white(8, 8, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    gpu::Texture2D whiteTexture;
    gpu::ShaderResourceView whiteView;
    QVERIFY(view.uploadTexture(white, whiteTexture, whiteView));
    // Opacity mixes with what is already in the target only through blending, so this state is
    // bound before the half-opaque quad. White at 0.5 over black should read about 128.
    context.setBlendState(view.m_blendState);
    view.drawTexturedQuad(whiteView, QPointF(200, 300), QPointF(240, 300), QPointF(200, 340), QPointF(240, 340), 0.5);
    const QList<TexturedVertex> strip = {view.texturedVertex(QPointF(400, 300), 0, 0),
                                         view.texturedVertex(QPointF(440, 300), 1, 0),
                                         view.texturedVertex(QPointF(400, 340), 0, 1),
                                         view.texturedVertex(QPointF(440, 340), 1, 1)};
    view.drawTexturedVertices(whiteView, strip, gpu::PrimitiveTopology::TriangleStrip, 0.9995);

    // Unbinds the back buffer as render target before its content is copied out.
    context.setRenderTarget(gpu::RenderTargetView());
    const QImage pixels = view.readBackTexture(back);
    back.reset();
    QVERIFY(!pixels.isNull());
    const double ratio = double(desc.width) / view.width();
    // Takes positions in widget pixels, as used for drawing, and scales them to pixels of the
    // buffer.
    const auto at = [&](double x, double y) { return pixels.pixelColor(int(x * ratio), int(y * ratio)); };
    QVERIFY(near(at(240, 40), QColor(255, 0, 0)));
    // The line is 10 wide around y = 40, from 35 to 45: 44 is still red and 47 is not.
    QVERIFY(near(at(240, 40 + 4), QColor(255, 0, 0)));
    QVERIFY(near(at(240, 40 + 7), QColor(0, 0, 0)));
    // The arrow head reaches from its tip at x = 300 back to x = 260. Pixel 290 is inside, 305 is
    // beyond the tip and 255 behind the base.
    QVERIFY(near(at(290, 200), QColor(0, 0, 255)));
    QVERIFY(near(at(305, 200), QColor(0, 0, 0)));
    QVERIFY(near(at(255, 200), QColor(0, 0, 0)));
    QVERIFY(near(at(50, 110), QColor(220, 0, 0)));
    QVERIFY(near(at(110, 110), QColor(0, 200, 0)));
    QVERIFY(near(at(50, 170), QColor(0, 0, 230)));
    QVERIFY(near(at(220, 320), QColor(128, 128, 128), 4));
    QVERIFY(near(at(420, 320), QColor(255, 255, 255)));

    // The shared colour buffer grows by doubling and is reused for smaller lists.
    QList<ColorVertex2D> many(1500, toColorVertex2D(view, QPointF(1, 1), QColor(1, 2, 3)));
    view.drawColorVertices(many, gpu::PrimitiveTopology::TriangleList);
    // 1500 vertices do not fit into 1024, and one doubling to 2048 is enough.
    QCOMPARE(view.m_colorVertexCapacity, 2048);
    const gpu::Buffer grown = view.m_colorVertexBuffer;
    view.drawColorVertices(many.mid(0, 900), gpu::PrimitiveTopology::TriangleList);
    // 900 vertices fit, so the larger buffer is kept: it grows but does not shrink.
    QVERIFY(view.m_colorVertexBuffer == grown);

    // The render-size override sets the NDC frame whatever the widget size.
    view.m_renderSizeOverride = QSize(1920, 1080);
    const ColorVertex2D centre = toColorVertex2D(view, QPointF(960, 540), QColor(0, 0, 0));
    QCOMPARE(centre.x, 0.0f);
    QCOMPARE(centre.y, 0.0f);
}

void TestPreviewWidget::uploadAndReadBackRules()
{
    // Both sides shrink by the same factor to keep the proportions: 16384 / 20000 = 0.8192, and
    // 5000 * 0.8192 = 4096.
    QCOMPARE(clampTextureSize(QSize(20000, 5000)), QSize(16384, 4096));
    // A size with an empty side has no usable scale and gives an invalid QSize.
    QCOMPARE(clampTextureSize(QSize(0, 5)), QSize());
    QCOMPARE(clampTextureSize(QSize(300, 200)), QSize(300, 200));

    Probe view;
    view.resize(480, 360);
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    QVERIFY(!view.uploadTexture(asymmetricImage(4, 4), texture, textureView)); // no device yet
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.ready());

    // The pixels are never written, as only the size matters here. A side of 512 still gets a
    // single mip level; 513 below is the first size with more.
    QVERIFY(view.uploadTexture(QImage(512, 512, QImage::Format_RGBA8888), texture, textureView));
    QCOMPARE(texture.desc().mipLevels, 1);
    QImage wide(513, 10, QImage::Format_ARGB32_Premultiplied);
    // Premultiplied storage holds this red as about 128. Reading 255 back shows that the upload
    // turned it into straight alpha; the tolerance of 2 allows for rounding.
    wide.fill(QColor(255, 0, 0, 128));
    QVERIFY(view.uploadTexture(wide, texture, textureView));
    QVERIFY(texture.desc().mipLevels > 1);
    // Premultiplied input arrives as straight RGBA.
    const QImage back = view.readBackTexture(texture);
    QCOMPARE(back.format(), QImage::Format_RGBA8888);
    QVERIFY(std::abs(back.pixelColor(3, 3).red() - 255) <= 2);
    QVERIFY(std::abs(back.pixelColor(3, 3).alpha() - 128) <= 2);
    // A failed upload keeps the old objects.
    const gpu::Texture2D kept = texture;
    // The null image fails before the output arguments are touched, so a caller can go on drawing
    // with its previous texture.
    QVERIFY(!view.uploadTexture(QImage(), texture, textureView));
    QVERIFY(texture == kept);

    gpu::Texture2DDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.format = gpu::Format::BGRA8;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::Texture2D bgra;
    QCOMPARE(view.m_device.createTexture2D(desc, nullptr, &bgra), gpu::S_OK);
    // The texture itself is valid, but reading back a BGRA8 texture gives a null image and not one
    // with red and blue exchanged.
    QVERIFY(view.readBackTexture(bgra).isNull());
}

QTEST_MAIN(TestPreviewWidget)
#include "tst_preview_widget.moc"
