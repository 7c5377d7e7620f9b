// The canvas model without the mouse: mapping, wheel and fit, object geometry, the
// selection and its setters, guide sources, creation and names, and undo.
#include <QtTest>

#include "canvas/CanvasTab.h"
#include "tests/canvas/canvas_test_fixtures.h"

#include <QTemporaryDir>
#include <QWheelEvent>

class TestCanvasModel : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase() { embeddedUiFont(QFont()); }
    void defaultObjectAndListEntries();
    void mappingRoundTrip_data();
    void mappingRoundTrip();
    void wheelZoomsAboutTheCentre();
    void fitToContent();
    void geometry_data();
    void geometry();
    void contentPixelSizeNeedsGuideImages();
    void copyCropWithoutContentIsWholeImage();
    void nonBackgroundRect();
    void selectionIsNormalised();
    void deleteKeepsPosition();
    void settersClampAndSkipNoChange();
    void dimensionToggleAndCheckState();
    void commentPartsAndTransformValues();
    void multiSelectionTransformIsRelative();
    void guideRowsArePlacedSideBySide_data();
    void guideRowsArePlacedSideBySide();
    void guideGrowingReshapesWithoutUndo();
    void maskNamesCountExistingMasks();
    void inverseCircleMaskPicture();
    void textBoxFitAndNames();
    void commentText();
    void pastedNames_data();
    void pastedNames();
    void imageFiles();
    void undoRecordsOnceAndRoundTrips();
    void undoStackIsBoundedByCount();
    void undoStackIsBoundedBySize();
    void undoKeepsStepsOfSharedGuidePictures_data();
    void undoKeepsStepsOfSharedGuidePictures();
    void undoDropsOldStepsPastTheBudgetAndSays();
    void undoAndRedoWalkBackToTheNewestState();
    void undoSkipsEqualSnapshots();
};

void TestCanvasModel::defaultObjectAndListEntries()
{
    CanvasWidget canvas;
    CanvasWidget::Object plain;
    QCOMPARE(plain.kind, int(CanvasWidget::Image));
    QCOMPARE(plain.guideSourceId, -1);
    QCOMPARE(canvas.objectCropRect(plain), QRectF(0, 0, 1, 1));
    QVERIFY(plain.visible && plain.image.isNull() && plain.opacity == 1.0);
    CanvasWidget::Object guide = plain;
    guide.guideSourceId = 4;
    guide.name = QStringLiteral("  Wall  ");
    CanvasWidget::Object comment;
    comment.kind = CanvasWidget::Comment;
    CanvasWidget::Object curve;
    curve.sourcePath = kCanvasCurveMaskMarker;
    curve.visible = false;
    canvas.objects = {plain, guide, comment, curve};
    const QList<CanvasObjectListEntry> entries = canvas.objectListEntries();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0].label, QStringLiteral("Image"));
    QCOMPARE(int(entries[0].kind), 1);
    QCOMPARE(entries[1].label, QStringLiteral("Wall"));
    QCOMPARE(int(entries[1].kind), 0);
    QCOMPARE(int(entries[2].kind), 2);
    QCOMPARE(int(entries[3].kind), 6);
    QVERIFY(!entries[3].visible);
}

void TestCanvasModel::mappingRoundTrip_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("pan");
    QTest::addColumn<QPointF>("point");
    QTest::newRow("default") << 180.0 << QPointF() << QPointF(10, 20);
    QTest::newRow("panned") << 55.5 << QPointF(-40, 12) << QPointF(599, 0);
    QTest::newRow("smallest zoom") << 0.001 << QPointF(3, 4) << QPointF(123.25, 77.5);
    QTest::newRow("deep zoom") << 12000.0 << QPointF(1e5, -3e4) << QPointF(0.5, 399.5);
}

void TestCanvasModel::mappingRoundTrip()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, pan);
    QFETCH(QPointF, point);
    CanvasWidget canvas;
    canvas.resize(600, 400);
    canvas.zoom = zoom;
    canvas.panX = pan.x();
    canvas.panY = pan.y();
    const QPointF back = canvas.canvasToWidget(canvas.widgetToCanvas(point));
    QVERIFY2(std::abs(back.x() - point.x()) < 1e-6 && std::abs(back.y() - point.y()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2").arg(back.x()).arg(back.y())));
    // Canvas y points up: the origin is at the centre plus the pan.
    QCOMPARE(canvas.canvasToWidget(QPointF(0, 0)), QPointF(300 + pan.x(), 200 + pan.y()));
}

void TestCanvasModel::wheelZoomsAboutTheCentre()
{
    CanvasWidget canvas;
    canvas.resize(600, 400);
    canvas.panX = 37;
    canvas.panY = -12;
    const QPointF before = canvas.widgetToCanvas(QPointF(300, 200));
    const auto wheel = [&canvas](int dy, QPointF at) {
        QWheelEvent event(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::ShiftModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    };
    QVERIFY(wheel(120, QPointF(10, 10)));
    QVERIFY(std::abs(canvas.zoom - 180.0 * std::pow(1.0015, 120)) < 1e-9);
    QVERIFY(std::abs(canvas.zoom / 180.0 - 1.197) < 0.001);
    QPointF after = canvas.widgetToCanvas(QPointF(300, 200));
    QVERIFY(std::abs(after.x() - before.x()) < 1e-9 && std::abs(after.y() - before.y()) < 1e-9);
    QCOMPARE(canvas.referenceZoom, 180.0);

    const double zoomNow = canvas.zoom;
    const double panNow = canvas.panX;
    wheel(0, QPointF(100, 100));
    QCOMPARE(canvas.zoom, zoomNow);
    QCOMPARE(canvas.panX, panNow);

    for (int i = 0; i < 200; ++i)
        wheel(-1200, QPointF(500, 300));
    QCOMPARE(canvas.zoom, 0.001);
    after = canvas.widgetToCanvas(QPointF(300, 200));
    QVERIFY(std::abs(after.x() - before.x()) < 1e-6 && std::abs(after.y() - before.y()) < 1e-6);
}

void TestCanvasModel::fitToContent()
{
    CanvasWidget canvas;
    canvas.setMinimumSize(1, 1);
    canvas.resize(1256, 756);
    canvas.zoom = 3;
    canvas.panX = 99;
    canvas.zoomToFit();
    QCOMPARE(canvas.zoom, 180.0);
    QCOMPARE(canvas.panX, 0.0);

    canvas.addGuideImageObjects({guideSource(1, QSize(1920, 1080))}, false, true);
    canvas.objects[0].x = 2.0;
    canvas.boundsDimensionsVisible = canvas.boundsResolutionVisible = canvas.titleVisible = false;
    canvas.zoomToFit();
    QVERIFY2(std::abs(canvas.zoom - std::min(1200 / 1.9584, 700 / 1.1016)) < 1e-6, qPrintable(QString::number(canvas.zoom)));
    QVERIFY(std::abs(canvas.zoom - 612.7) < 0.1);
    QCOMPARE(canvas.referenceZoom, canvas.zoom);
    const QPointF centre = canvas.canvasToWidget(QPointF(2.0, 0.0));
    QVERIFY(std::abs(centre.x() - 628) < 1e-6 && std::abs(centre.y() - 378) < 1e-6);

    // With the labels on, the refinement zooms out until they fit inside the margins.
    canvas.boundsDimensionsVisible = canvas.boundsResolutionVisible = true;
    canvas.zoomToFit();
    QVERIFY(canvas.zoom < 612.7);
    const QRectF fitted = canvas.previewFitContentBounds();
    QVERIFY2(fitted.height() <= 700 * 1.011 && fitted.width() <= 1200 * 1.011,
             qPrintable(QStringLiteral("%1 x %2").arg(fitted.width()).arg(fitted.height())));

    // Hidden objects give no content: nothing changes.
    canvas.objects[0].visible = false;
    canvas.zoom = 42;
    canvas.zoomToFit();
    QCOMPARE(canvas.zoom, 42.0);
}

void TestCanvasModel::geometry_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QRectF>("crop"); // left, top, right, bottom as x, y, width, height
    QTest::addColumn<QRectF>("expectedCrop");
    QTest::addColumn<QSize>("expectedPixels");
    QTest::newRow("plain") << QSize(1000, 500) << 0.0 << QRectF(0, 0, 1, 1) << QRectF(0, 0, 1, 1) << QSize(1000, 500);
    QTest::newRow("turned 90") << QSize(1000, 500) << 90.0 << QRectF(0, 0, 1, 1) << QRectF(0, 0, 1, 1)
                               << QSize(500, 1000);
    QTest::newRow("crossed crop") << QSize(1000, 500) << 0.0 << QRectF(0.7, 0, 0.2, 1) << QRectF(0.7, 0, 0.001, 1)
                                  << QSize(1, 500);
    QTest::newRow("half crop") << QSize(1000, 500) << 0.0 << QRectF(0.25, 0.5, 0.75, 1)
                               << QRectF(0.25, 0.5, 0.5, 0.5) << QSize(500, 250);
    QTest::newRow("out of range") << QSize(200, 100) << 180.0 << QRectF(-3, 2, 7, 9) << QRectF(0, 0.999, 1, 0.001)
                                  << QSize(200, 1);
}

void TestCanvasModel::geometry()
{
    QFETCH(QSize, pixels);
    QFETCH(double, rotation);
    QFETCH(QRectF, crop);
    QFETCH(QRectF, expectedCrop);
    QFETCH(QSize, expectedPixels);
    CanvasWidget canvas;
    CanvasWidget::Object o = pictureObject(QImage(pixels, QImage::Format_RGBA8888));
    o.rotation = rotation;
    o.cropLeft = crop.x();
    o.cropTop = crop.y();
    o.cropRight = crop.width();
    o.cropBottom = crop.height();
    const QRectF c = canvas.objectCropRect(o);
    QVERIFY2(std::abs(c.left() - expectedCrop.left()) < 1e-9 && std::abs(c.width() - expectedCrop.width()) < 1e-9
                 && std::abs(c.top() - expectedCrop.top()) < 1e-9 && std::abs(c.height() - expectedCrop.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(c.left()).arg(c.top()).arg(c.width()).arg(c.height())));
    const CanvasWidget::ObjectDimensions d = canvas.objectDimensions(o);
    QCOMPARE(QSize(d.pixelWidth, d.pixelHeight), expectedPixels);
}

void TestCanvasModel::contentPixelSizeNeedsGuideImages()
{
    CanvasWidget canvas;
    canvas.objects.append(pictureObject(QImage(300, 200, QImage::Format_RGBA8888)));
    canvas.addCommentObject();
    canvas.addTextBoxObject();
    canvas.addMaskObject(true);
    QVERIFY(!canvas.contentPixelSize().isValid());
    canvas.addGuideImageObjects({guideSource(1, QSize(1920, 1200)), guideSource(2, QSize(1920, 1200))}, false, true);
    QCOMPARE(canvas.contentPixelSize(), QSize(3840, 1200));
}

void TestCanvasModel::copyCropWithoutContentIsWholeImage()
{
    CanvasWidget canvas;
    canvas.resize(600, 400);
    QCOMPARE(canvas.copyViewCropRect(QSize(900, 600)), QRect(0, 0, 900, 600));
    canvas.objects.append(pictureObject(QImage(1000, 1000, QImage::Format_RGBA8888)));
    canvas.zoom = 100;
    canvas.boundsDimensionsVisible = canvas.boundsResolutionVisible = false;
    // The 100 x 100 picture at the centre, grown by 4 and doubled for a 2x capture.
    QCOMPARE(canvas.copyViewCropRect(QSize(1200, 800)), QRect(492, 292, 216, 216));
}

void TestCanvasModel::nonBackgroundRect()
{
    CanvasWidget canvas;
    QImage frame(100, 80, QImage::Format_RGBA8888);
    frame.fill(QColor(47, 44, 46));
    QCOMPARE(canvas.nonBackgroundRect(frame), QRect());
    frame.setPixelColor(30, 20, QColor(200, 0, 0));
    frame.setPixelColor(98, 60, QColor(50, 45, 45));
    QCOMPARE(canvas.nonBackgroundRect(frame), QRect(QPoint(26, 16), QPoint(99, 64)));
    QCOMPARE(canvas.nonBackgroundRect(QImage()), QRect());
}

void TestCanvasModel::selectionIsNormalised()
{
    CanvasWidget canvas;
    for (int i = 0; i < 5; ++i)
        canvas.objects.append(pictureObject(QImage(10, 10, QImage::Format_RGBA8888), i));
    int selectionCalls = 0;
    canvas.selectionChangedCallback = [&](bool) { ++selectionCalls; };
    canvas.setSelection({3, 1, 3, 99}, 99);
    QCOMPARE(canvas.selectedIndices, QList<int>({1, 3}));
    QCOMPARE(canvas.currentIndex, 3);
    QCOMPARE(selectionCalls, 1);
    canvas.setSelection({3, 1, 3, 99}, 99);
    QCOMPARE(selectionCalls, 1);
    canvas.setSelection({1, 3}, 1);
    QCOMPARE(canvas.currentIndex, 1);
    canvas.selectObject(7);
    QVERIFY(canvas.selectedIndices.isEmpty());
    QCOMPARE(canvas.currentIndex, -1);
}

void TestCanvasModel::deleteKeepsPosition()
{
    CanvasWidget canvas;
    for (int i = 0; i < 5; ++i)
        canvas.objects.append(pictureObject(QImage(10, 10, QImage::Format_RGBA8888), i));
    int changed = 0, listChanged = 0;
    canvas.objectChangedCallback = [&] { ++changed; };
    canvas.objectListChangedCallback = [&] { ++listChanged; };
    canvas.selectObject(2);
    changed = 0;
    canvas.deleteSelectedObjects();
    QCOMPARE(canvas.objects.size(), 4);
    QCOMPARE(canvas.currentIndex, 2);
    QCOMPARE(canvas.objects[2].x, 3.0);
    QCOMPARE(changed, 1);
    QCOMPARE(listChanged, 1);
    canvas.setSelection({0, 1, 2, 3}, 3);
    listChanged = 0;
    canvas.deleteSelectedObjects();
    QVERIFY(canvas.objects.isEmpty());
    QVERIFY(canvas.selectedIndices.isEmpty());
    QCOMPARE(canvas.currentIndex, -1);
    QCOMPARE(listChanged, 1);
    QCOMPARE(canvas.undoStack.size(), 2);
}

void TestCanvasModel::settersClampAndSkipNoChange()
{
    CanvasWidget canvas;
    canvas.objects = {pictureObject(QImage(10, 10, QImage::Format_RGBA8888)),
                      pictureObject(QImage(10, 10, QImage::Format_RGBA8888))};
    canvas.setSelection({0, 1}, 1);
    canvas.setSelectedOpacity(1.7);
    QVERIFY(canvas.undoStack.isEmpty()); // already 1: nothing to record
    canvas.setSelectedOpacity(-0.5);
    QCOMPARE(canvas.objects[0].opacity, 0.0);
    QCOMPARE(canvas.objects[1].opacity, 0.0);
    QCOMPARE(canvas.undoStack.size(), 1);
    canvas.setSelectedOpacity(1.7);
    QCOMPARE(canvas.objects[1].opacity, 1.0);

    canvas.selectObject(1);
    canvas.setCurrentCrop(QRectF(QPointF(0.5, 0.2), QPointF(0.5004, 0.9)));
    const CanvasWidget::Object &o = canvas.objects[1];
    QVERIFY(o.cropLeft == 0.0 && std::abs(o.cropTop - 0.2) < 1e-9 && o.cropRight == 1.0 && std::abs(o.cropBottom - 0.9) < 1e-9);

    const qsizetype entries = canvas.undoStack.size();
    canvas.setBackgroundColor(QColor());
    canvas.setBackgroundColor(QColor(45, 45, 45, 10));
    QCOMPARE(canvas.undoStack.size(), entries);
    canvas.setBackgroundColor(QColor(10, 20, 30, 99));
    QCOMPARE(canvas.backgroundColor(), QColor(10, 20, 30, 255));
    QCOMPARE(canvas.undoStack.size(), entries + 1);
}

void TestCanvasModel::dimensionToggleAndCheckState()
{
    CanvasWidget canvas;
    for (int i = 0; i < 3; ++i)
        canvas.objects.append(pictureObject(QImage(10, 10, QImage::Format_RGBA8888)));
    canvas.objects[1].showWidthDimension = true;
    canvas.setSelection({0, 1, 2}, 2);
    QCOMPARE(canvas.selectedDimensionCheckState(true), Qt::PartiallyChecked);
    QCOMPARE(canvas.selectedDimensionCheckState(false), Qt::Unchecked);
    canvas.toggleSelectedDimensions();
    for (const CanvasWidget::Object &o : canvas.objects)
        QVERIFY(!o.showWidthDimension && !o.showHeightDimension);
    canvas.toggleSelectedDimensions();
    for (const CanvasWidget::Object &o : canvas.objects)
        QVERIFY(o.showWidthDimension && o.showHeightDimension);
    QCOMPARE(canvas.selectedDimensionCheckState(false), Qt::Checked);
}

void TestCanvasModel::commentPartsAndTransformValues()
{
    CanvasWidget canvas;
    canvas.objects.append(pictureObject(QImage(10, 10, QImage::Format_RGBA8888)));
    canvas.addCommentObject();
    QCOMPARE(canvas.currentIndex, 1);
    QCOMPARE(canvas.commentPart, 1);
    canvas.setSelection({0, 1}, 1);
    QCOMPARE(canvas.commentPart, 0);
    canvas.selectObject(1);
    QCOMPARE(canvas.commentPart, 1);

    canvas.commentPart = 2;
    CanvasWidget::TransformValues v = canvas.currentTransformValues();
    QCOMPARE(v.x, 0.72);
    v.x = 2.0;
    canvas.setCurrentTransformValues(v);
    const CanvasWidget::Object &c = canvas.objects[1];
    QCOMPARE(c.x, 0.0);
    QCOMPARE(c.commentLabelOffsetX, 2.0);

    canvas.commentPart = 1;
    v = canvas.currentTransformValues();
    v.x = 1.0;
    v.scaleX = v.scaleY = 2.0;
    canvas.setCurrentTransformValues(v);
    QCOMPARE(c.x, 1.0);
    QCOMPARE(c.commentLabelOffsetX, 1.0); // the label kept its place on the canvas
    QCOMPARE(c.commentCircleScale, 2.0);
}

void TestCanvasModel::multiSelectionTransformIsRelative()
{
    CanvasWidget canvas;
    canvas.objects = {pictureObject(QImage(100, 100, QImage::Format_RGBA8888), -1, 0),
                      pictureObject(QImage(100, 100, QImage::Format_RGBA8888), 1, 0),
                      pictureObject(QImage(100, 100, QImage::Format_RGBA8888), 0, 1)};
    canvas.setSelection({0, 1, 2}, 2);
    CanvasWidget::TransformValues v = canvas.currentTransformValues();
    QCOMPARE(v.rotation, 0.0);
    const QPointF pivot(v.x, v.y);
    v.rotation = 30;
    canvas.setCurrentTransformValues(v);
    for (const CanvasWidget::Object &o : canvas.objects)
        QCOMPARE(o.rotation, 30.0);
    QCOMPARE(canvas.currentTransformValues().rotation, 0.0);
    const double t = 30 * M_PI / 180;
    const QPointF d = QPointF(1, 0) - pivot;
    QVERIFY(std::abs(canvas.objects[1].x - (pivot.x() + d.x() * std::cos(t) - d.y() * std::sin(t))) < 1e-9);
    QVERIFY(std::abs(canvas.objects[1].y - (pivot.y() + d.x() * std::sin(t) + d.y() * std::cos(t))) < 1e-9);
}

void TestCanvasModel::guideRowsArePlacedSideBySide_data()
{
    QTest::addColumn<bool>("atPoint");
    QTest::addColumn<QList<double>>("centres");
    QTest::addColumn<double>("y");
    QTest::newRow("row at the origin") << false << QList<double>({-1.5, 0, 1.5}) << 0.0;
    QTest::newRow("row at a drop point") << true << QList<double>({8.5, 10, 11.5}) << 2.0;
}

void TestCanvasModel::guideRowsArePlacedSideBySide()
{
    QFETCH(bool, atPoint);
    QFETCH(QList<double>, centres);
    QFETCH(double, y);
    CanvasWidget canvas;
    CanvasGuideSource unusable = guideSource(9, QSize(500, 500));
    unusable.thumbnail = QImage();
    const QList<CanvasGuideSource> sources = {guideSource(1, QSize(1920, 1080)), unusable, guideSource(2, QSize(1080, 1920)),
                                              guideSource(3, QSize(1920, 1080))};
    if (atPoint)
        canvas.addGuideImageObjectsAt(sources, QPointF(10, 2));
    else
        canvas.addGuideImageObjects(sources, false, true);
    QCOMPARE(canvas.objects.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(std::abs(canvas.objects[i].x - centres[i]) < 1e-9);
        QCOMPARE(canvas.objects[i].y, y);
    }
    QCOMPARE(canvas.objects[1].baseWidth, 1.08);
    QCOMPARE(canvas.selectedIndices, QList<int>({0, 1, 2}));
    QCOMPARE(canvas.currentIndex, 2);
    QCOMPARE(canvas.undoStack.size(), 1);

    canvas.addGuideImageObjects({unusable}, false, true);
    QCOMPARE(canvas.objects.size(), 3);
    QCOMPARE(canvas.undoStack.size(), 1);
}

void TestCanvasModel::guideGrowingReshapesWithoutUndo()
{
    CanvasWidget canvas;
    int listChanged = 0;
    canvas.objectListChangedCallback = [&] { ++listChanged; };
    canvas.addGuideImageObjects({guideSource(5, QSize(1920, 1200))}, false, false);
    QVERIFY(canvas.undoStack.isEmpty());
    QCOMPARE(canvas.objects[0].baseWidth, 1.92);
    CanvasWidget::Object other = pictureObject(QImage(10, 10, QImage::Format_RGBA8888));
    canvas.objects.append(other);
    listChanged = 0;
    canvas.setGuideSources({guideSource(5, QSize(3840, 2160), QStringLiteral("Big"))}, false);
    QCOMPARE(canvas.objects[0].baseWidth, 3.84);
    QCOMPARE(canvas.objects[0].baseHeight, 2.16);
    QCOMPARE(canvas.objects[0].nativePixelSize, QSize(3840, 2160));
    QCOMPARE(canvas.objects[0].name, QStringLiteral("Big"));
    QCOMPARE(canvas.objects[1].baseWidth, 0.01);
    QVERIFY(canvas.undoStack.isEmpty());
    QCOMPARE(listChanged, 1);
    canvas.setGuideSources(canvas.guideSources, false);
    QCOMPARE(listChanged, 1);
    canvas.setGuideSources(canvas.guideSources, true);
    QCOMPARE(listChanged, 2);
    // A closed guide tab takes its picture off the board; other pictures stay.
    canvas.selectObject(1);
    canvas.setGuideSources({}, false);
    QCOMPARE(canvas.objects.size(), 1);
    QCOMPARE(canvas.objects[0].baseWidth, 0.01);
    QCOMPARE(canvas.currentIndex, 0);
    QCOMPARE(listChanged, 3);
}

void TestCanvasModel::maskNamesCountExistingMasks()
{
    CanvasWidget canvas;
    canvas.addMaskObject(false);
    canvas.addMaskObject(false);
    canvas.addMaskObject(true);
    canvas.addCurveMaskObject();
    QCOMPARE(canvas.objects[1].name, QStringLiteral("Rectangle Mask 2"));
    QCOMPARE(canvas.objects[2].name, QStringLiteral("Circle Mask 1"));
    QCOMPARE(canvas.objects[3].name, QStringLiteral("Curve Mask 1"));
    QCOMPARE(canvas.transformMode(), CanvasWidget::CurveEdit);
    QVERIFY(canvas.curveEditState().drawing);
    QVERIFY(canvas.objects[3].curvePoints.isEmpty() && !canvas.objects[3].curveClosed);
    canvas.selectObject(0);
    canvas.deleteSelectedObjects();
    canvas.addMaskObject(false);
    QCOMPARE(canvas.objects.last().name, QStringLiteral("Rectangle Mask 2"));
    QCOMPARE(canvas.objects.last().baseWidth, 1.92);
    QCOMPARE(canvas.objects[1].baseWidth, 1.28);
    QCOMPARE(canvas.objects[1].curvePoints.size(), 4);
}

void TestCanvasModel::inverseCircleMaskPicture()
{
    CanvasWidget::Object mask;
    mask.sourcePath = kCanvasCircleMaskMarker;
    mask.circleMask = true;
    mask.maskInverse = true;
    mask.rebuildMaskImage();
    QCOMPARE(mask.image.size(), QSize(512, 512));
    QCOMPARE(mask.image.pixelColor(2, 2), QColor(0, 0, 0, 255));
    QCOMPARE(mask.image.pixelColor(256, 300).alpha(), 0);
    mask.maskWireframe = true;
    mask.maskULines = 4;
    mask.maskWireframeThickness = 6;
    mask.rebuildMaskImage();
    // A spoke along the x axis from the centre.
    const QColor line = mask.image.pixelColor(400, 256);
    QVERIFY2(line.alpha() >= 200 && line.red() >= 230, qPrintable(line.name(QColor::HexArgb)));
}

void TestCanvasModel::textBoxFitAndNames()
{
    CanvasWidget canvas;
    canvas.addTextBoxObject();
    CanvasWidget::Object &box = canvas.objects[0];
    QVERIFY(box.baseWidth > 0.064 && box.baseHeight > 0.032);
    box.textBoxFontScale = 0.1;
    box.textBoxText.clear();
    box.fitTextBoxToText();
    QCOMPARE(box.baseWidth, 0.064);
    box.baseWidth = box.baseHeight = 0.01;
    QCOMPARE(textBoxRasterSize(box), QSize(64, 32));

    const struct {
        QString text;
        QString stored;
        QString name;
    } cases[] = {
        {QStringLiteral("\r\n  Hello world  \r\nsecond"), QStringLiteral("\n  Hello world  \nsecond"), QStringLiteral("Hello world")},
        {QStringLiteral("  \r \n\t"), QStringLiteral("  \n \n\t"), QStringLiteral("Text Box")},
        {QString(60, QLatin1Char('a')), QString(60, QLatin1Char('a')), QString(48, QLatin1Char('a'))},
    };
    for (const auto &c : cases) {
        canvas.setCurrentTextBoxText(c.text);
        QCOMPARE(canvas.objects[0].textBoxText, c.stored);
        QCOMPARE(canvas.objects[0].name, c.name);
    }
    const qsizetype entries = canvas.undoStack.size();
    canvas.setCurrentTextBoxText(cases[2].text);
    QCOMPARE(canvas.undoStack.size(), entries);
}

void TestCanvasModel::commentText()
{
    CanvasWidget canvas;
    canvas.addCommentObject();
    canvas.setCurrentCommentText(QStringLiteral("   "));
    QCOMPARE(canvas.undoStack.size(), 1); // already "Comment" in text and name
    canvas.setCurrentCommentText(QStringLiteral(" Lens "));
    QCOMPARE(canvas.objects[0].commentText, QStringLiteral("Lens"));
    QCOMPARE(canvas.objects[0].name, QStringLiteral("Lens"));
    canvas.setCurrentCommentText(QStringLiteral(" \t"));
    QCOMPARE(canvas.objects[0].name, QStringLiteral("Comment"));
}

void TestCanvasModel::pastedNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sameCanvas");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same canvas") << QStringList{"Logo"} << 0 << "Logo" << true << "Logo Copy";
    QTest::newRow("second paste") << QStringList{"Logo", "Logo Copy"} << 0 << "Logo" << true << "Logo Copy 2";
    QTest::newRow("third paste") << QStringList{"Logo", "Logo Copy", "Logo Copy 2"} << 0 << " Logo " << true
                                 << "Logo Copy 3";
    QTest::newRow("other canvas") << QStringList{"Wall"} << 0 << "Logo" << false << "Logo";
    QTest::newRow("other canvas taken") << QStringList{"Logo"} << 0 << "Logo" << false << "Logo Copy";
    QTest::newRow("unnamed image") << QStringList{} << 0 << "" << true << "Image Copy";
    QTest::newRow("unnamed comment") << QStringList{} << 1 << " " << false << "Comment";
    QTest::newRow("unnamed text box") << QStringList{} << 2 << "" << true << "Text Box Copy";
}

void TestCanvasModel::pastedNames()
{
    QFETCH(QStringList, existing);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, sameCanvas);
    QFETCH(QString, expected);
    CanvasWidget canvas;
    for (const QString &n : existing) {
        CanvasWidget::Object o;
        o.name = n;
        canvas.objects.append(o);
    }
    CanvasWidget::Object pasted;
    pasted.kind = kind;
    pasted.name = name;
    QCOMPARE(canvas.pastedObjectName(pasted, sameCanvas), expected);
}

void TestCanvasModel::imageFiles()
{
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("logo.v2.png"));
    QVERIFY(picture.save(path));
    CanvasWidget canvas;
    canvas.addImageFile(dir.filePath(QStringLiteral("missing.png")), false);
    QVERIFY(canvas.objects.isEmpty());
    QVERIFY(canvas.undoStack.isEmpty());
    canvas.addImageFile(path, false);
    QCOMPARE(canvas.objects.size(), 1);
    QCOMPARE(canvas.objects[0].sourcePath, path);
    QCOMPARE(canvas.objects[0].name, QStringLiteral("logo.v2"));
    QCOMPARE(canvas.objects[0].guideSourceId, -1);
    QCOMPARE(canvas.objects[0].baseWidth, 0.04);
    canvas.resize(600, 400);
    canvas.addImageFilesAt({dir.filePath(QStringLiteral("none.png")), path, path}, QPointF(300, 100));
    QCOMPARE(canvas.objects.size(), 3);
    QCOMPARE(canvas.objects[1].sourcePath, path);
    QCOMPARE(canvas.objects[2].y, canvas.widgetToCanvas(QPointF(300, 100)).y());
    QCOMPARE(canvas.undoStack.size(), 2);
}

void TestCanvasModel::undoRecordsOnceAndRoundTrips()
{
    CanvasWidget canvas;
    canvas.addCommentObject();
    canvas.redoStack.append(canvas.captureUndoState());
    canvas.recordUndoState();
    canvas.recordUndoState();
    QCOMPARE(canvas.undoStack.size(), 2); // the creation and one unchanged state
    QVERIFY(canvas.redoStack.isEmpty());

    canvas.addMaskObject(false);
    canvas.objects[1].x = 3;
    const CanvasWidget::UndoSnapshot edited = canvas.captureUndoState();
    QVERIFY(canvas.undo());
    QCOMPARE(canvas.objects.size(), 1);
    QCOMPARE(canvas.currentIndex, 0);
    QVERIFY(canvas.redo());
    QVERIFY(CanvasWidget::undoSnapshotsEqual(canvas.captureUndoState(), edited));
    canvas.recordUndoState();
    QVERIFY(!canvas.redo());

    // Curve points are not compared, but their edits give the mask picture a new key.
    CanvasWidget::UndoSnapshot a = canvas.captureUndoState();
    CanvasWidget::UndoSnapshot b = a;
    b.objects[1].curvePoints.append(CurveMaskPoint());
    QVERIFY(CanvasWidget::undoSnapshotsEqual(a, b));
    b.objects[1].rebuildMaskImage();
    QVERIFY(!CanvasWidget::undoSnapshotsEqual(a, b));
}

void TestCanvasModel::undoStackIsBoundedByCount()
{
    CanvasWidget canvas;
    canvas.objects.append(pictureObject(QImage(4, 4, QImage::Format_RGBA8888)));
    for (int i = 1; i <= 81; ++i) {
        canvas.recordUndoState();
        canvas.objects[0].x = i;
    }
    QCOMPARE(canvas.undoStack.size(), 80);
    QCOMPARE(canvas.undoStack.first().objects[0].x, 1.0);
    int undone = 0;
    while (canvas.undo())
        ++undone;
    QCOMPARE(undone, 80);
    QCOMPARE(canvas.objects[0].x, 1.0);
}

void TestCanvasModel::undoStackIsBoundedBySize()
{
    CanvasWidget canvas;
    QImage big(8192, 8192, QImage::Format_RGBA8888);
    big.fill(Qt::white);
    canvas.objects.append(pictureObject(big));
    for (int i = 0; i < 3; ++i) {
        canvas.recordUndoState();
        canvas.objects[0].x = i + 1;
        QCOMPARE(canvas.undoStack.size(), 1);
    }
    QCOMPARE(canvas.undoStack.first().objects[0].x, 2.0);
}

void TestCanvasModel::undoKeepsStepsOfSharedGuidePictures_data()
{
    QTest::addColumn<QList<QSize>>("guides");
    QTest::newRow("2400 x 1200 and 7200 x 2160") << QList<QSize>{QSize(2400, 1200), QSize(7200, 2160)};
    QTest::newRow("57 guides of 1248 x 552") << QList<QSize>(57, QSize(1248, 552));
}

void TestCanvasModel::undoKeepsStepsOfSharedGuidePictures()
{
    // Every snapshot holds the same guide textures and full-size pictures; they cost their
    // memory once, not once per step.
    QFETCH(QList<QSize>, guides);
    CanvasWidget canvas;
    int dropped = 0;
    canvas.historyDroppedCallback = [&dropped](int n) { dropped += n; };
    for (int i = 0; i < guides.size(); ++i) {
        CanvasGuideSource source = guideSource(i, guides[i]);
        auto texture = QSharedPointer<SharedGuideTexture>::create();
        texture->size = guides[i];
        texture->renderKey = quint64(i + 1);
        source.texture = texture;
        canvas.addGuideImageObjects({source}, false, false);
    }
    // A full-size picture as large as the guide, shared the same way (unfilled: never touched).
    canvas.objects[0].image = QImage(guides[0], QImage::Format_ARGB32_Premultiplied);
    for (int step = 1; step <= 20; ++step) {
        canvas.recordUndoState();
        canvas.objects[step % canvas.objects.size()].x += 1.0;
    }
    QCOMPARE(canvas.undoStack.size(), 20);
    QCOMPARE(dropped, 0);
    int undone = 0;
    while (canvas.undo())
        ++undone;
    QCOMPARE(undone, 20);
    for (const CanvasWidget::Object &object : std::as_const(canvas.objects))
        QCOMPARE(object.x, canvas.objects.first().x);
}

void TestCanvasModel::undoDropsOldStepsPastTheBudgetAndSays()
{
    // Each step replaces the picture with a new 64 MiB one, so three steps fill the budget;
    // the status bar hears each time old steps go.
    CanvasTab tab;
    QStringList messages;
    tab.setStatusMessageCallback([&messages](const QString &text) { messages.append(text); });
    CanvasWidget &canvas = *tab.canvas();
    canvas.objects.append(pictureObject(QImage(4096, 4096, QImage::Format_RGBA8888)));
    for (int step = 1; step <= 4; ++step) {
        canvas.recordUndoState();
        canvas.objects[0].image = QImage(4096, 4096, QImage::Format_RGBA8888);
        canvas.objects[0].x = step;
    }
    QCOMPARE(canvas.undoStack.size(), 2);
    QCOMPARE(messages, QStringList(2, "Canvas history is over 192 MiB: the oldest undo step was dropped."));
    QVERIFY(canvas.undo());
    QVERIFY(canvas.undo());
    QCOMPARE(canvas.objects[0].x, 2.0);
    QVERIFY(!canvas.undo());
    QCOMPARE(messages.size(), 2);
}

namespace {

struct ObjectLook {
    int kind;
    QString name;
    double x, y, opacity;
    QString text;
    bool widthDimension;
    int curvePoints;
    bool operator==(const ObjectLook &) const = default;
};

QList<ObjectLook> lookOf(const CanvasWidget &canvas)
{
    QList<ObjectLook> look;
    for (const CanvasWidget::Object &o : canvas.objects)
        look.append({o.kind, o.name, o.x, o.y, o.opacity, o.kind == CanvasWidget::Comment ? o.commentText : o.textBoxText,
                     o.showWidthDimension, int(o.curvePoints.size())});
    return look;
}

} // namespace

void TestCanvasModel::undoAndRedoWalkBackToTheNewestState()
{
    // The hall: three wide guides, then eighteen edits of several kinds. Four of them, the
    // last one too, give a picture new pixels of 64 MiB (as a text box drawn again does), so
    // the budget drops old undo steps while the history grows, and the redo side crosses the
    // budget on the walk back.
    CanvasWidget canvas;
    int dropped = 0;
    canvas.historyDroppedCallback = [&dropped](int n) { dropped += n; };
    const QList<QSize> guides{QSize(3732, 1200), QSize(6232, 1200), QSize(2100, 1200)};
    for (int i = 0; i < guides.size(); ++i) {
        CanvasGuideSource source = guideSource(i, guides[i], QStringLiteral("Wall %1").arg(i + 1));
        auto texture = QSharedPointer<SharedGuideTexture>::create();
        texture->size = guides[i];
        texture->renderKey = quint64(i + 1);
        source.texture = texture;
        canvas.addGuideImageObjects({source}, false, false);
    }
    const auto newPixels = [&canvas] {
        canvas.recordUndoState();
        canvas.objects[3].image = QImage(4096, 4096, QImage::Format_RGBA8888); // never touched
        canvas.objects[3].x += 0.5;
    };
    const std::function<void()> edits[] = {
        [&] {
            canvas.recordUndoState();
            canvas.objects.append(pictureObject(QImage(4096, 4096, QImage::Format_RGBA8888), 1.0, 1.0));
            canvas.selectObject(3);
        },
        [&] { canvas.addCommentObject(); },
        [&] { canvas.setCurrentCommentText(QStringLiteral("Entrance")); },
        [&] { canvas.setCurrentTransformValues({4.0, 0.6, 0.0, 1.0, 1.0}); },
        newPixels,
        [&] { canvas.addTextBoxObject(); },
        [&] { canvas.setCurrentTextBoxText(QStringLiteral("Museum hall")); },
        [&] { canvas.setCurrentTransformValues({2.0, 1.1, 0.0, 1.0, 1.0}); },
        newPixels,
        [&] { canvas.selectObject(1); canvas.setSelectedDimensionVisible(true, true); },
        [&] { canvas.setSelectedOpacity(0.6); },
        [&] { canvas.setBackgroundColor(QColor(20, 30, 40)); },
        [&] {
            canvas.addCurveMaskObject();
            for (const QPointF &p : {QPointF(40, 40), QPointF(470, 60), QPointF(430, 480), QPointF(60, 420)}) {
                CurveMaskPoint point;
                point.anchor = point.inHandle = point.outHandle = p;
                canvas.objects.last().curvePoints.append(point);
            }
            canvas.objects.last().curveClosed = true;
            canvas.objects.last().rebuildMaskImage();
        },
        [&] { canvas.setCurrentTransformValues({7.5, 0.4, 0.0, 1.0, 1.0}); },
        newPixels,
        [&] { canvas.selectObject(5); canvas.setCurrentTransformValues({2.5, 0.9, 0.0, 1.0, 1.0}); },
        [&] { canvas.selectObject(4); canvas.setCurrentCommentText(QStringLiteral("Entrance A")); },
        newPixels,
    };
    QCOMPARE(std::size(edits), std::size_t(18));
    for (const auto &edit : edits)
        edit();
    QVERIFY(dropped > 0);
    const qsizetype undoBefore = canvas.undoStack.size();
    const int droppedByEdits = dropped;
    const CanvasWidget::UndoSnapshot newest = canvas.captureUndoState();
    const QList<ObjectLook> newestLook = lookOf(canvas);
    QCOMPARE(newestLook.size(), 7);

    int undone = 0;
    for (int i = 0; i < 18; ++i)
        undone += canvas.undo() ? 1 : 0;
    QVERIFY2(undone >= 4, qPrintable(QString::number(undone)));
    QVERIFY(lookOf(canvas) != newestLook);
    qint64 redoPixels = 0;
    QSet<qint64> seen;
    for (const CanvasWidget::UndoSnapshot &s : std::as_const(canvas.redoStack))
        for (const CanvasWidget::Object &o : s.objects)
            if (!o.image.isNull() && !seen.contains(o.image.cacheKey())) {
                seen.insert(o.image.cacheKey());
                redoPixels += o.image.sizeInBytes();
            }
    const qsizetype redoEntries = canvas.redoStack.size();

    int redone = 0;
    for (int i = 0; i < 18; ++i)
        redone += canvas.redo() ? 1 : 0;
    QCOMPARE(redone, undone);
    QVERIFY(CanvasWidget::undoSnapshotsEqual(canvas.captureUndoState(), newest));
    QCOMPARE(lookOf(canvas), newestLook);
    QCOMPARE(canvas.backgroundColor(), QColor(20, 30, 40));
    QVERIFY(!canvas.redo());
    // The walk gave back what it took: the undo side holds what it held, nothing more went.
    QCOMPARE(dropped, droppedByEdits);
    QCOMPARE(canvas.undoStack.size(), undoBefore);
    // At the foot of the walk the redo side held more than the budget, and all of it.
    QCOMPARE(redoEntries, undone);
    QVERIFY2(redoPixels > CanvasWidget::kUndoByteLimit, qPrintable(QString::number(redoPixels)));
}

void TestCanvasModel::undoSkipsEqualSnapshots()
{
    CanvasWidget canvas;
    canvas.objects.append(pictureObject(QImage(4, 4, QImage::Format_RGBA8888)));
    const CanvasWidget::UndoSnapshot same = canvas.captureUndoState();
    canvas.undoStack = {same, same, same};
    canvas.redoStack = {same};
    QVERIFY(!canvas.undo());
    QVERIFY(canvas.undoStack.isEmpty());
    QCOMPARE(canvas.redoStack.size(), 1);
}

QTEST_MAIN(TestCanvasModel)
#include "tst_canvas_model.moc"
