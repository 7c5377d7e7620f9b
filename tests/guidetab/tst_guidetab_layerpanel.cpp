// Editing one property of one layer on a real guide tab: the value rules per layer kind,
// undo and the deferred report, the preview following, the tools and the panel.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Gives the tests the preview's own layer list. The member pointer is named through the derived
// class but belongs to the base type, so it works on the tab's real widget without a cast.
struct PreviewState : D3D11PreviewWidget {
    static const QList<PreviewImageObject> &layers(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_imageObjects);
    }
};

// NaN compares unequal to everything, itself included, so a plain comparison with the stored value
// would take it for a change. The setters are expected to refuse it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Any kind other than "image" becomes a mask with that kind as its shape. Size and base size
// agree, so the layer starts at scale 1.
GuideImageObject layerOfKind(const QString &kind)
{
    GuideImageObject layer;
    const bool image = kind == QLatin1String("image");
    layer.type = image ? QStringLiteral("image") : QStringLiteral("mask");
    layer.mask_shape = image ? QString() : kind;
    layer.name = kind;
    layer.center_x = 500;
    layer.center_y = 400;
    layer.width = layer.base_width = 1000;
    layer.height = layer.base_height = 500;
    // Masks get a crop too, so that a refused crop on a mask can be recognised by the value 0.1
    // staying in place.
    layer.crop_left = 0.1;
    layer.crop_right = 0.9;
    return layer;
}

// A tab holding one layer of each kind (image, rectangle, circle, curve), the given one current.
std::unique_ptr<GuideTab> makeTab(int current = 0)
{
    // The tab is not shown, so the tests ask isVisibleTo(tab) for a panel's state: isVisible would
    // be false for every child.
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    GuideSettings settings;
    settings.pixel_width = 1920;
    settings.pixel_height = 1200;
    settings.image_objects.clear();
    // This order fixes the layer indices 0 to 3 that the tests use directly, and it must agree
    // with the list in kindIndex.
    for (const char *kind : {"image", "rectangle", "circle", "curve"})
        settings.image_objects.append(layerOfKind(QString::fromLatin1(kind)));
    tab->applySettings(settings, false);
    tab->pushLayersToPreview(false);
    tab->selectLayer(current, false);
    return tab;
}

// Returns -1 for a kind that is not listed. The "none" row relies on this: its empty kind becomes
// the index for no layer.
int kindIndex(const QString &kind)
{
    return QStringList{QStringLiteral("image"), QStringLiteral("rectangle"), QStringLiteral("circle"),
                       QStringLiteral("curve")}
        .indexOf(kind);
}

} // namespace

// Holds no members: each test builds its own tab, so no undo history or tool carries over from one
// test to the next.
class TestGuideTabLayerPanel : public QObject {
    Q_OBJECT

public:
    // Called by QTEST_MAIN before the application object exists, so graphics settings are made in
    // time.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void propertyEdits_data();
    void propertyEdits();
    void unchangedValuesRecordNothing();
    void maskColor();
    void chooseMaskColorThroughTheDialog();
    void interactiveCropIsOneStepReportedAtTheEnd();
    void panelControlsEditTheCurrentLayer();
    void toolSelection();
    void panelShowsTheCurrentLayer_data();
    void panelShowsTheCurrentLayer();
    void guideRowOnlyPanel();
};

void TestGuideTabLayerPanel::propertyEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    // Two numbers serve all operations: scale and position read them as x and y, crop as left and
    // right, and the others use a alone.
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<double>("expected");

    // expected: the field the operation writes, read back after it.
    QTest::newRow("rotation 370 wraps to 10") << "image" << "rotation" << 370.0 << 0.0 << true << 10.0;
    // Rotations are stored from 0 up to 360, so -90 becomes -90 + 360 = 270.
    QTest::newRow("rotation -90 wraps to 270") << "rectangle" << "rotation" << -90.0 << 0.0 << true << 270.0;
    QTest::newRow("rotation infinite") << "image" << "rotation" << kInf << 0.0 << false << 0.0;
    // The base width is 1000, so the factor 0.001 asks for 1 px and the lower limit raises it to
    // 4.
    QTest::newRow("scale to the 4 px minimum") << "rectangle" << "scale" << 0.001 << 1.0 << true << 4.0;
    QTest::newRow("scale doubles the base") << "circle" << "scale" << 2.0 << 1.0 << true << 2000.0;
    // For a refused edit the expected value is the one the layer started with, here its width of
    // 1000.
    QTest::newRow("scale zero refused") << "image" << "scale" << 0.0 << 1.0 << false << 1000.0;
    QTest::newRow("scale NaN refused") << "image" << "scale" << kNaN << 1.0 << false << 1000.0;
    QTest::newRow("position") << "curve" << "position" << 10.0 << 20.0 << true << 10.0;
    // One bad coordinate refuses the whole position: y is valid here, yet nothing may be written.
    QTest::newRow("position NaN refused") << "image" << "position" << kNaN << 20.0 << false << 500.0;
    // A span of 0.0005 is too narrow to keep, so the crop opens to the full width, 0 to 1. That
    // still differs from the stored 0.1 to 0.9 and counts as a change.
    QTest::newRow("crop span too narrow") << "image" << "crop" << 0.4 << 0.4005 << true << 0.0;
    // The left edge is limited to 0 while the right edge, 0.5, is already in range, so the request
    // is adjusted and not refused.
    QTest::newRow("crop clamped") << "image" << "crop" << -1.0 << 0.5 << true << 0.0;
    QTest::newRow("crop on a mask") << "rectangle" << "crop" << 0.2 << 0.8 << false << 0.1;
    QTest::newRow("crop NaN") << "image" << "crop" << kNaN << 0.8 << false << 0.1;
    // Values out of range are limited rather than refused: 600 becomes 512, and since the stored
    // count was 12 an undo entry follows.
    QTest::newRow("u lines on a circle, clamped") << "circle" << "uLines" << 600.0 << 0.0 << true << 512.0;
    // Line counts belong to circle masks. The 12 here, like the 4 and the 2 in later rows, is the
    // value a new layer starts with.
    QTest::newRow("u lines on a rectangle") << "rectangle" << "uLines" << 20.0 << 0.0 << false << 12.0;
    QTest::newRow("v lines below 0") << "circle" << "vLines" << -5.0 << 0.0 << true << 0.0;
    QTest::newRow("v lines on an image") << "image" << "vLines" << 7.0 << 0.0 << false << 4.0;
    QTest::newRow("thickness clamped") << "circle" << "thickness" << 100.0 << 0.0 << true << 64.0;
    QTest::newRow("thickness NaN") << "circle" << "thickness" << kNaN << 0.0 << false << 2.0;
    QTest::newRow("thickness on a curve") << "curve" << "thickness" << 5.0 << 0.0 << false << 2.0;
    QTest::newRow("wireframe on a circle") << "circle" << "wireframe" << 1.0 << 0.0 << true << 1.0;
    QTest::newRow("wireframe on a curve") << "curve" << "wireframe" << 1.0 << 0.0 << false << 0.0;
}

void TestGuideTabLayerPanel::propertyEdits()
{
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, changes);
    QFETCH(double, expected);

    const int index = kindIndex(kind);
    auto tab = makeTab(index);
    int reported = 0;
    tab->setGuideChangedCallback([&reported] { ++reported; });
    // A copy of the list from before the edit, used both to prove that a refused edit wrote
    // nothing and to check what the undo entry holds.
    const QList<GuideImageObject> before = tab->guideSettings.image_objects;

    // Takes the target separately from the row's own layer, so the same request can also be sent
    // to indices that do not exist. The crop keeps top and bottom at 0 and 1.
    const auto apply = [&](int target) {
        if (operation == QLatin1String("rotation"))
            tab->setLayerRotation(target, a);
        else if (operation == QLatin1String("scale"))
            tab->setLayerScale(target, QSizeF(a, b));
        else if (operation == QLatin1String("position"))
            tab->setLayerPosition(target, QPointF(a, b));
        else if (operation == QLatin1String("crop"))
            tab->setLayerCrop(target, a, 0.0, b, 1.0, false);
        else if (operation == QLatin1String("uLines"))
            tab->setMaskULines(target, int(a));
        else if (operation == QLatin1String("vLines"))
            tab->setMaskVLines(target, int(a));
        else if (operation == QLatin1String("thickness"))
            tab->setMaskWireframeThickness(target, a);
        else if (operation == QLatin1String("wireframe"))
            tab->setMaskWireframe(target, a != 0.0);
    };

    // Indices outside the layers never change anything.
    apply(-1);
    // The tab has layers 0 to 3, so 4 is the first index past the end.
    apply(4);
    QVERIFY(tab->layerUndoStack.isEmpty());
    QVERIFY(GuideTab::isSameLayerList(tab->guideSettings.image_objects, before));

    apply(index);
    // Both references are taken after the edit. The list shares its data with the copy in before
    // and detaches on writing, so an earlier reference could still point at the old values.
    const GuideImageObject &layer = tab->guideSettings.image_objects.at(index);
    const PreviewImageObject &shown = PreviewState::layers(*tab->previewWidget).at(index);
    double actual = 0.0;
    double inPreview = 0.0;
    if (operation == QLatin1String("rotation")) {
        actual = layer.rotation_degrees;
        inPreview = shown.rotation;
    } else if (operation == QLatin1String("scale")) {
        actual = layer.width;
        inPreview = shown.size.width();
    } else if (operation == QLatin1String("position")) {
        actual = layer.center_x;
        inPreview = shown.center.x();
    } else if (operation == QLatin1String("crop")) {
        actual = layer.crop_left;
        inPreview = shown.cropLeft;
        if (changes) {
            QCOMPARE(layer.crop_top, 0.0);
            QCOMPARE(layer.crop_bottom, 1.0);
        }
        // The tag is a plain char pointer; comparing it with a QByteArray compares the text and
        // not the address.
        if (QTest::currentDataTag() == QByteArray("crop span too narrow"))
            QCOMPARE(layer.crop_right, 1.0);
    } else if (operation == QLatin1String("uLines")) {
        actual = inPreview = layer.mask_u_lines;
    } else if (operation == QLatin1String("vLines")) {
        actual = inPreview = layer.mask_v_lines;
    } else if (operation == QLatin1String("thickness")) {
        actual = inPreview = layer.mask_wireframe_thickness;
    } else if (operation == QLatin1String("wireframe")) {
        // The flag is turned into 1 or 0 to fit the table's numeric column.
        actual = layer.mask_wireframe ? 1.0 : 0.0;
        inPreview = shown.wireframe ? 1.0 : 0.0;
    }
    QCOMPARE(actual, expected);
    QCOMPARE(inPreview, expected);

    QCOMPARE(tab->layerUndoStack.size(), changes ? 1 : 0);
    // The entry must hold the list from before the edit, since undo puts that list back.
    if (changes)
        QVERIFY(GuideTab::isSameLayerList(tab->layerUndoStack.first().objects, before));
    else
        QVERIFY(GuideTab::isSameLayerList(tab->guideSettings.image_objects, before));
    // The report is deferred and coalesced.
    QCOMPARE(reported, 0);
    // The timer runs exactly when something changed, so a refused edit does not even schedule a
    // report.
    QCOMPARE(tab->guideChangedTimer->isActive(), changes);
    if (changes)
        QTRY_COMPARE(reported, 1);

    // The same request again is no change.
    apply(index);
    // The repeated request has to be compared after it is normalised: 370 becomes 10, which is
    // already stored. Comparing the raw number would record a second entry.
    QCOMPARE(tab->layerUndoStack.size(), changes ? 1 : 0);
}

void TestGuideTabLayerPanel::unchangedValuesRecordNothing()
{
    auto tab = makeTab(0);
    // Written straight into the settings to get past the setter, which would have stored 10. The
    // request for 10 must then be recognised as the same angle.
    tab->guideSettings.image_objects[0].rotation_degrees = 370.0;
    tab->setLayerRotation(0, 10.0);
    QVERIFY(tab->layerUndoStack.isEmpty());

    // A non-finite stored rotation counts as 0.
    tab->guideSettings.image_objects[0].rotation_degrees = kNaN;
    // 360 wraps to 0 and the stored NaN is read as 0, so both sides agree and nothing is recorded.
    tab->setLayerRotation(0, 360.0);
    QVERIFY(tab->layerUndoStack.isEmpty());

    // The position differs by 0.00001 and the crop on the next line by 0.00005. Both are below the
    // thresholds, so rounding in the panel's boxes cannot fill the undo history.
    tab->setLayerPosition(0, QPointF(500.00001, 400.0));
    tab->setLayerCrop(0, 0.10005, 0.0, 0.9, 1.0, false);
    tab->setLayerScale(0, QSizeF(1.0, 1.0));
    QVERIFY(tab->layerUndoStack.isEmpty());

    // A broken base size is repaired for good, so later factors refer to the same base.
    tab->guideSettings.image_objects[0].base_width = kNaN;
    tab->guideSettings.image_objects[0].base_height = -3.0;
    // With no usable base the current size, 1000 by 500, becomes the base. The factor 0.5 then
    // gives 500 by 250.
    tab->setLayerScale(0, QSizeF(0.5, 0.5));
    const GuideImageObject &layer = tab->guideSettings.image_objects.at(0);
    QCOMPARE(layer.base_width, 1000.0);
    QCOMPARE(layer.base_height, 500.0);
    QCOMPARE(layer.width, 500.0);
    QCOMPARE(layer.height, 250.0);
    // The box shows size divided by base, 500 / 1000, which would be no usable number had the base
    // stayed NaN.
    QCOMPARE(tab->layerScaleXSpin->value(), 0.5);
}

void TestGuideTabLayerPanel::maskColor()
{
    auto tab = makeTab(1);
    // The alpha of 128 is meant to be lost: a mask colour is stored opaque, and opacity is a
    // separate property of the layer.
    tab->setMaskColor(1, QColor(10, 20, 30, 128));
    const QColor stored = tab->guideSettings.image_objects.at(1).fill_color;
    QCOMPARE(stored, QColor(10, 20, 30, 255));
    QCOMPARE(PreviewState::layers(*tab->previewWidget).at(1).fillColor, QColor(10, 20, 30, 255));
    QCOMPARE(tab->layerUndoStack.size(), 1);
    QVERIFY(tab->maskColorButton->isEnabled());
    // 0a, 14 and 1e are 10, 20 and 30 in hexadecimal.
    QVERIFY(tab->maskColorButton->text().contains(QLatin1String("#0a141e"), Qt::CaseInsensitive));

    // The same colour (whatever its alpha), an invalid colour, an image or a bad index: nothing.
    tab->setMaskColor(1, QColor(10, 20, 30, 7));
    tab->setMaskColor(1, QColor());
    tab->setMaskColor(0, QColor(Qt::red));
    // There are four layers, so index 9 is outside the list.
    tab->setMaskColor(9, QColor(Qt::red));
    QCOMPARE(tab->layerUndoStack.size(), 1);
    QCOMPARE(tab->guideSettings.image_objects.at(0).fill_color, layerOfKind(QStringLiteral("image")).fill_color);

    // A curve mask's button keeps the "Choose..." text.
    tab->selectLayer(3, false);
    tab->setMaskColor(3, QColor(200, 0, 0));
    // The stored colour does change here; what stays is the button text, which for other masks
    // names the colour.
    QCOMPARE(tab->maskColorButton->text(), QStringLiteral("Choose..."));
}

void TestGuideTabLayerPanel::chooseMaskColorThroughTheDialog()
{
    auto tab = makeTab(2);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));

    // Answers the colour dialog the way a user does, through its own widgets.
    bool dialogSeen = false;
    // Must be called before the click. The click does not return while the dialog is open, so the
    // answer has to come from a timer that fires inside the dialog's event loop.
    const auto answer = [&dialogSeen](bool accept) {
        // accept is captured by value because the parameter is gone when the timer fires.
        // dialogSeen is captured by reference and outlives it, since the test is still inside the
        // click at that time.
        QTimer::singleShot(50, [&dialogSeen, accept] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QColorDialog *>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                dialogSeen = true;
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Mask Color"));
                // The test can read and drive Qt's own dialog; a native one would not take the
                // colour and the acceptance in this way.
                QVERIFY(dialog->testOption(QColorDialog::DontUseNativeDialog));
                if (accept) {
                    dialog->setCurrentColor(QColor(0, 128, 255));
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            }
        });
    };

    // Cancelling comes first, while the undo history is still empty, so even one wrongly recorded
    // entry would show.
    answer(false);
    tab->maskColorButton->click();
    QVERIFY(dialogSeen);
    QVERIFY(tab->layerUndoStack.isEmpty());

    // Cleared so that the second check cannot pass on the dialog seen in the first round.
    dialogSeen = false;
    answer(true);
    tab->maskColorButton->click();
    QVERIFY(dialogSeen);
    QCOMPARE(tab->guideSettings.image_objects.at(2).fill_color, QColor(0, 128, 255));
    QCOMPARE(tab->layerUndoStack.size(), 1);

    // An image layer asks nothing.
    tab->selectLayer(0, false);
    dialogSeen = false;
    // No answer is scheduled here, so the call has to return by itself without opening the dialog.
    tab->chooseMaskColor();
    QVERIFY(!dialogSeen);
}

void TestGuideTabLayerPanel::interactiveCropIsOneStepReportedAtTheEnd()
{
    auto tab = makeTab(0);
    int reported = 0;
    tab->setGuideChangedCallback([&reported] { ++reported; });
    // Twenty steps from 0.11 to 0.30, as a dragged crop handle would send them. The last argument
    // marks them as interactive, so they share one undo entry.
    for (int step = 1; step <= 20; ++step)
        tab->setLayerCrop(0, 0.1 + step * 0.01, 0.0, 0.9, 1.0, true);
    QCOMPARE(tab->layerUndoStack.size(), 1);
    // The group stays open after the last step. Until it is closed, further interactive steps
    // belong to the same entry, and no report is scheduled.
    QVERIFY(tab->layerUndoGroupOpen);
    QVERIFY(!tab->guideChangedTimer->isActive());
    // Gives a report that was wrongly scheduled time to arrive before the count is checked.
    QTest::qWait(200);
    QCOMPARE(reported, 0);
    QCOMPARE(tab->guideSettings.image_objects.at(0).crop_left, 0.3);
    // The crop boxes show percent while the layer stores fractions: 0.3 is 30.
    QCOMPARE(tab->layerCropLeftSpin->value(), 30.0);

    // Crop boxes record one entry per change.
    tab->closeLayerUndoGroup();
    tab->layerCropLeftSpin->setValue(35.0);
    tab->layerCropLeftSpin->setValue(36.0);
    // One entry from the drag and one for each of the two box changes. The reports behave
    // differently: both box changes arrive as a single one.
    QCOMPARE(tab->layerUndoStack.size(), 3);
    QCOMPARE(tab->guideSettings.image_objects.at(0).crop_left, 0.36);
    QTRY_COMPARE(reported, 1);
}

void TestGuideTabLayerPanel::panelControlsEditTheCurrentLayer()
{
    auto tab = makeTab(2);
    tab->layerRotationSpin->setValue(45.0);
    tab->layerPositionXSpin->setValue(123.0);
    tab->layerScaleYSpin->setValue(2.0);
    // Checked before the line count is set, because the count box is expected to be enabled once
    // wireframe is on.
    tab->maskWireframeCheck->setChecked(true);
    QVERIFY(tab->maskULinesSpin->isEnabled());
    tab->maskULinesSpin->setValue(30);
    tab->maskThicknessSpin->setValue(3.5);
    tab->layerOpacitySpin->setValue(0.5);
    tab->layerOpacitySpin->setValue(0.50004);  // below the threshold

    const GuideImageObject &circle = tab->guideSettings.image_objects.at(2);
    QCOMPARE(circle.rotation_degrees, 45.0);
    QCOMPARE(circle.center_x, 123.0);
    // The base height is 500 and the y scale was set to 2. The x scale was left alone.
    QCOMPARE(circle.height, 1000.0);
    QVERIFY(circle.mask_wireframe);
    QCOMPARE(circle.mask_u_lines, 30);
    QCOMPARE(circle.mask_wireframe_thickness, 3.5);
    QCOMPARE(circle.opacity, 0.5);
    QCOMPARE(PreviewState::layers(*tab->previewWidget).at(2).opacity, 0.5);
    // One entry each for rotation, x position, y scale, wireframe, U lines, thickness and opacity.
    // The second opacity value adds none.
    QCOMPARE(tab->layerUndoStack.size(), 7);

    // Each undo step takes back one control change.
    QVERIFY(tab->undoLayerEdit());
    // The last entry is the opacity change from 1.0 to 0.5, so one undo restores 1.0 in the layer
    // and in the panel's box alike.
    QCOMPARE(tab->guideSettings.image_objects.at(2).opacity, 1.0);
    QCOMPARE(tab->layerOpacitySpin->value(), 1.0);

    // Loading the panel for another layer edits nothing.
    const qsizetype entries = tab->layerUndoStack.size();
    tab->selectLayer(1, false);
    tab->selectLayer(0, false);
    // Filling the boxes changes their values too. If those signals reached the edit handlers,
    // merely selecting a layer would record entries.
    QCOMPARE(tab->layerUndoStack.size(), entries);
}

void TestGuideTabLayerPanel::toolSelection()
{
    auto tab = makeTab(0);
    D3D11PreviewWidget *preview = tab->previewWidget;
    // The order matters: position i stands for tool i and for the preview's transform mode i + 1.
    const QList<QPushButton *> buttons = {tab->translateToolButton, tab->rotateToolButton, tab->scaleToolButton,
                                          tab->resizeToolButton, tab->cropToolButton};
    // Turns the buttons into one number: 0 when none is checked, the mode when exactly one is, and
    // -1 when two are, which matches no expected mode.
    const auto checkedMode = [&buttons] {
        int mode = 0;
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons.at(i)->isChecked()) {
                if (mode != 0)
                    return -1;  // two checked
                mode = i + 1;
            }
        }
        return mode;
    };

    // Pairs of requested tool and resulting mode. Tools 0 to 4 give modes 1 to 5, negative numbers
    // give 0 for no tool, and a number past the last tool falls back to translate. The last pair
    // leaves rotate active for the next step.
    const QList<std::pair<int, int>> tools = {{4, 5}, {-1, 0}, {0, 1}, {3, 4}, {7, 1}, {-5, 0}, {1, 2}};
    for (const auto &[tool, mode] : tools) {
        tab->setLayerTool(tool);
        QCOMPARE(preview->transformMode(), mode);
        QCOMPARE(checkedMode(), mode);
    }

    // Crop needs an image layer: with a mask current the tool and its button stay.
    tab->selectLayer(1, false);
    tab->setLayerTool(4);
    // Mode 2 is the rotate tool left over from the end of the table above.
    QCOMPARE(preview->transformMode(), 2);
    QCOMPARE(checkedMode(), 2);
    QVERIFY(!tab->cropToolButton->isEnabled());

    // Selecting a mask while cropping switches to translate.
    tab->selectLayer(0, false);
    // Cropping can be started here because layer 0 is the image. The mask selected next must then
    // end it.
    tab->setLayerTool(4);
    QCOMPARE(preview->transformMode(), 5);
    tab->selectLayer(3, false);
    QCOMPARE(preview->transformMode(), 1);
    QCOMPARE(checkedMode(), 1);

    // Clicking the active tool's button leaves it checked.
    tab->translateToolButton->click();
    QCOMPARE(checkedMode(), 1);
    tab->rotateToolButton->click();
    QCOMPARE(preview->transformMode(), 2);
    // A checkable button unchecks itself when clicked again, so the tab has to put the check mark
    // back.
    tab->rotateToolButton->click();
    QCOMPARE(checkedMode(), 2);
    tab->cropToolButton->setEnabled(true);  // a click even so
    tab->cropToolButton->click();
    // A curve mask is current, so the click is refused. The crop button has checked itself by then
    // and must be released in favour of rotate.
    QCOMPARE(preview->transformMode(), 2);
    QCOMPARE(checkedMode(), 2);
}

void TestGuideTabLayerPanel::panelShowsTheCurrentLayer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("maskTitle");
    QTest::newRow("image") << "image" << QString();
    QTest::newRow("rectangle") << "rectangle" << "Rectangle Mask";
    QTest::newRow("circle") << "circle" << "Circle Mask";
    QTest::newRow("curve") << "curve" << "Curve Mask";
    // The empty kind gives index -1, so this row shows the panel with no current layer.
    QTest::newRow("none") << "" << QString();
}

void TestGuideTabLayerPanel::panelShowsTheCurrentLayer()
{
    QFETCH(QString, kind);
    QFETCH(QString, maskTitle);
    auto tab = makeTab(0);
    // These values go straight into the settings, past the setters and their limits. The panel has
    // to cope with an angle, opacity and line count out of range when it is filled.
    GuideImageObject &image = tab->guideSettings.image_objects[0];
    image.file_path = QStringLiteral("/some/folder/wall.png");
    image.rotation_degrees = 725.0;
    image.width = 2500.0;
    image.opacity = 3.0;
    GuideImageObject &circle = tab->guideSettings.image_objects[2];
    circle.mask_wireframe = true;
    circle.mask_u_lines = 900;
    circle.mask_inverse = true;
    tab->guideSettings.image_objects[1].corner_radius = 25.0;

    const int index = kindIndex(kind);
    // For the image row layer 0 is already current, and selecting it again still has to refill the
    // panel with the values written above.
    tab->selectLayer(index, false);

    const bool hasLayer = index >= 0;
    const bool isImage = kind == QLatin1String("image");
    const bool isMask = hasLayer && !isImage;
    const bool isCircle = kind == QLatin1String("circle");

    QCOMPARE(tab->deleteLayersButton->isEnabled(), hasLayer);
    // The list is typed as QWidget pointers because the boxes may differ in type, and all that is
    // needed from them is their enabled state.
    for (QWidget *box : std::initializer_list<QWidget *>{tab->layerOpacitySpin, tab->layerPositionXSpin,
                                                         tab->layerRotationSpin, tab->layerScaleXSpin})
        QCOMPARE(box->isEnabled(), hasLayer);
    QCOMPARE(tab->layerCropLeftSpin->isEnabled(), isImage);
    QCOMPARE(tab->imageObjectPanel->isVisibleTo(tab.get()), isImage);
    QCOMPARE(tab->maskObjectPanel->isVisibleTo(tab.get()), isMask);
    if (isMask)
        QCOMPARE(tab->maskObjectPanel->title(), maskTitle);
    QCOMPARE(tab->continueDrawingButton->isVisibleTo(tab.get()), kind == QLatin1String("curve"));
    // Holds for every row: on a curve mask the button is shown, but it is still disabled.
    QVERIFY(!tab->continueDrawingButton->isEnabled());
    QCOMPARE(tab->maskRoundRow->isVisibleTo(tab.get()), kind == QLatin1String("rectangle"));
    QCOMPARE(tab->maskWireframeCheck->isVisibleTo(tab.get()), isCircle);
    QCOMPARE(tab->maskLinesRow->isVisibleTo(tab.get()), isCircle);
    QCOMPARE(tab->maskULinesSpin->isEnabled(), isCircle);
    QCOMPARE(tab->maskColorButton->isEnabled(), isMask);
    QCOMPARE(tab->cropToolButton->isEnabled(), isImage);
    QCOMPARE(tab->translateToolButton->isEnabled(), hasLayer);
    // The dimension panel belongs to the guide row, which none of these rows selects.
    // guideRowOnlyPanel covers the opposite case.
    QVERIFY(!tab->dimensionPanel->isVisibleTo(tab.get()));

    if (isImage) {
        // 725 minus two full turns is 5. The scale below is 2500 / 1000 = 2.5, and the opacity of
        // 3 is shown as 1.
        QCOMPARE(tab->layerRotationSpin->value(), 5.0);
        QCOMPARE(tab->layerScaleXSpin->value(), 2.5);
        QCOMPARE(tab->layerOpacitySpin->value(), 1.0);
        QCOMPARE(tab->layerCropLeftSpin->value(), 10.0);
        QCOMPARE(tab->layerCropRightSpin->value(), 90.0);
        QCOMPARE(tab->imagePathEdit->text(), QDir::toNativeSeparators(QStringLiteral("/some/folder/wall.png")));
    } else {
        // The masks store a right crop of 0.9 as well, but crop does not apply to them, so the box
        // shows the full 100 instead of 90.
        QCOMPARE(tab->layerCropRightSpin->value(), 100.0);
        QVERIFY(tab->imagePathEdit->text().isEmpty());
    }
    if (isCircle) {
        // The stored count of 900 is shown as 512, the upper limit of the box.
        QCOMPARE(tab->maskULinesSpin->value(), 512);
        QVERIFY(tab->maskInverseCheck->isChecked());
        QVERIFY(tab->maskWireframeCheck->isChecked());
    }
    if (kind == QLatin1String("rectangle"))
        QCOMPARE(tab->maskRoundSpin->value(), 25.0);
    // Without a layer the boxes fall back to neutral values, scale 1 and position 0, and keep
    // nothing of the layer shown before.
    if (!hasLayer) {
        QCOMPARE(tab->layerScaleXSpin->value(), 1.0);
        QCOMPARE(tab->layerPositionXSpin->value(), 0.0);
        QCOMPARE(tab->maskColorButton->text(), QStringLiteral("Mask Color"));
    }
    // Writing the panel reached no handler.
    QVERIFY(tab->layerUndoStack.isEmpty());
}

void TestGuideTabLayerPanel::guideRowOnlyPanel()
{
    auto tab = makeTab(0);
    // Only the width flag is changed, so the two check boxes must differ. That shows each one
    // reads its own setting.
    tab->guideSettings.guide_image_show_width_dimension = false;
    // Row 0 is the locked guide row. Layer 0 was current until now, so this also checks that the
    // layer controls are switched off.
    tab->selectLayerRows({0}, 0, false);
    QVERIFY(tab->guideImageSelected);
    QVERIFY(tab->dimensionPanel->isVisibleTo(tab.get()));
    QVERIFY(tab->showWidthDimensionCheck->isEnabled());
    QVERIFY(!tab->showWidthDimensionCheck->isChecked());
    QVERIFY(tab->showHeightDimensionCheck->isChecked());
    QVERIFY(!tab->layerOpacitySpin->isEnabled());
    QVERIFY(!tab->layerPositionXSpin->isEnabled());
    QVERIFY(!tab->layerCropLeftSpin->isEnabled());
    QVERIFY(!tab->deleteLayersButton->isEnabled());
    QVERIFY(!tab->imageObjectPanel->isVisibleTo(tab.get()));

    // The dimension boxes reach the guide.
    tab->showWidthDimensionCheck->setChecked(true);
    // Read from the settings and not from the box, so the check passes only if the box's handler
    // wrote the flag back.
    QVERIFY(tab->guideSettings.guide_image_show_width_dimension);
}

QTEST_MAIN(TestGuideTabLayerPanel)
#include "tst_guidetab_layerpanel.moc"
