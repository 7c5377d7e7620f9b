// The guide tab's wiring on a real, shown tab: its shortcuts (and a focused text field keeping
// its keys), the edits the preview reports during a drag, and the controls' handlers.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "tests/dialog_answers.h"
#include "tests/guidetab/guidetab_test_support.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The callbacks the tab handed to its preview, called as the preview calls them.
struct PreviewCallbacks : D3D11PreviewWidget {
    // Naming the member through the derived struct gives access even to a protected member, while
    // the pointer keeps the type of the class that declares it, so it applies to a plain
    // D3D11PreviewWidget without a cast. The accessors return references, so a test calls the very
    // callback that is installed at that moment.
    static const auto &moved(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_objectMovedCallback); }
    static const auto &rotated(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_objectRotatedCallback); }
    static const auto &scaled(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_objectScaledCallback); }
    static const auto &cropped(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_objectCropChangedCallback); }
    static const auto &finished(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_editFinishedCallback); }
    static const auto &clicked(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_objectClickedCallback); }
    static const auto &deleted(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_deleteRequestedCallback); }
    static const auto &panned(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_viewportPanCallback); }
    static const auto &wheel(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_wheelZoomCallback); }
    static const auto &fit(D3D11PreviewWidget &w) { return w.*(&PreviewCallbacks::m_fitViewCallback); }
    static const auto &dropped(D3D11PreviewWidget &w)
    {
        return w.*(&PreviewCallbacks::m_imageFilesDroppedCallback);
    }
    static const auto &presented(D3D11PreviewWidget &w)
    {
        return w.*(&PreviewCallbacks::m_framePresentedCallback);
    }
    // This is the preview's own live list, not a copy. Tests use it to check that an edit reached
    // what is drawn as well as the guide settings.
    static const QList<PreviewImageObject> &layers(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewCallbacks::m_imageObjects);
    }
};

// Builds a layer from its center and size in guide units. Fields not set here keep the defaults of
// GuideImageObject.
GuideImageObject maskLayer(const QString &shape, QPointF center, QSizeF size)
{
    GuideImageObject layer;
    layer.type = QStringLiteral("mask");
    layer.mask_shape = shape;
    layer.name = shape;
    layer.center_x = center.x();
    layer.center_y = center.y();
    // Equal width and base width start the layer at scale 1. The scale fields show width divided
    // by base width: in fileDialogButtons a width of 640 over a base of 200 reads 3.2.
    layer.width = layer.base_width = size.width();
    layer.height = layer.base_height = size.height();
    return layer;
}

// Takes its geometry from maskLayer and then turns the result into an image. The size is the
// displayed one and need not match the file: the 64x32 picture is shown at 640x320 by resetGuide.
GuideImageObject imageLayer(const QString &path, QPointF center, QSizeF size)
{
    GuideImageObject layer = maskLayer(QString(), center, size);
    layer.type = QStringLiteral("image");
    layer.mask_shape.clear();
    layer.name = QStringLiteral("picture");
    layer.file_path = path;
    return layer;
}

// Answers the dialogs a command opens the way a user does: the file dialog gets the file
// (or is cancelled for an empty path), a message box is read and closed. Whatever else is
// modal after five seconds is closed, so a test can never hang on a dialog.
class DialogAnswerer {
public:
    // Must be constructed before the click that opens the dialog. The click returns only once the
    // dialog is closed, and the timer fires inside the dialog's own event loop. Leaving the scope
    // destroys the timer and ends the polling, so each click gets its own instance.
    explicit DialogAnswerer(QString file) : m_file(std::move(file))
    {
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
        // The five seconds count from construction, not from the moment a dialog appears.
        m_clock.start();
    }
    // Texts of the message boxes in the order they were closed. accept() hides a box, so the next
    // poll does not record it a second time.
    QStringList messages;
    bool fileDialogSeen = false;

private:
    void poll()
    {
        // The list is a snapshot that also holds hidden windows, hence the visibility check.
        // Closing a dialog can run code that deletes other widgets in the snapshot, so a poll
        // handles one dialog and returns; the next tick takes a fresh list.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
                fileDialogSeen = true;
                if (m_file.isEmpty()) {
                    dialog->reject();
                } else {
                    // A file dialog that is still visible at the next tick is given the file
                    // again.
                    chooseInFileDialog(dialog, m_file);
                }
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                messages.append(box->text());
                box->accept();
                return;
            }
        }
        if (m_clock.elapsed() > 5000) {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    }

    QString m_file;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace

// All tests share one tab, built once in initTestCase. init() reloads the same guide before every
// test and every data row, but state outside that reload, such as the global axis space or an
// installed callback, carries over, so a test that changes it puts it back itself.
class TestGuideTabWiring : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN finds this function by its name and calls it before it creates the application
    // object, which makes it the place for settings that have to exist by then. Under another name
    // it would simply not be called.
    static void initMain()
    {
        gpu::prepareApplication();
        // A platform file dialog cannot be answered from the test; Qt's own one can.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void shortcuts_data();
    void shortcuts();
    void focusedTextFieldKeepsItsKeys();
    void spinBoxEditorKeepsNumberKeys();
    void dragInThePreviewIsOneStep();
    void cropSqueezedToItsMinimum_data();
    void cropSqueezedToItsMinimum();
    void previewEdits_data();
    void previewEdits();
    void previewCallbacks();
    void colorStyleSwitchesTheLineBoxes();
    void throwFieldsFollowTheLayoutBasis();
    void logoClearAndButtons();
    void fileDialogButtons();

private:
    void resetGuide();
    // No window manager under the test server: the window is made active by hand.
    void activate()
    {
        // A widget reports focus only while its window is active, so every test that sends keys to
        // a focused widget calls activate() first.
        QApplication::setActiveWindow(m_tab.get());
        m_tab->activateWindow();
        // On a timeout this records the failure and returns from activate() only; the calling test
        // continues with its next line.
        QTRY_VERIFY(m_tab->isActiveWindow());
    }

    // Holds the pictures the layers refer to and deletes them when it is destroyed. It is declared
    // before m_tab, so it also outlives the tab.
    QTemporaryDir m_dir;
    QString m_png;
    std::unique_ptr<GuideTab> m_tab;
    // Number of guide-changed reports since the last resetGuide(). Tests compare it with absolute
    // values, so it has to be zero when a test starts.
    int m_reported = 0;
};

void TestGuideTabWiring::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage image(QSize(64, 32), QImage::Format_ARGB32);
    image.fill(QColor(30, 160, 90));
    m_png = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(image.save(m_png, "PNG"));

    m_tab = std::make_unique<GuideTab>(nullptr, true);
    m_tab->resize(1400, 900);
    m_tab->show();
    // The preview needs a window that is really on screen: the tests read its geometry and wait
    // for it to present frames.
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    activate();
    m_tab->setGuideChangedCallback([this] { ++m_reported; });
}

void TestGuideTabWiring::cleanupTestCase()
{
    // Destroys the tab while the application, the picture directory and the counter its callback
    // increments still exist.
    m_tab.reset();
}

// Gives each test the same two layers: an image at index 0, which is selected, and a rectangle
// mask at index 1. Tests that expect exactly one undo step rely on the undo history being empty
// afterwards.
void TestGuideTabWiring::resetGuide()
{
    GuideSettings settings;
    settings.pixel_width = 1920;
    settings.pixel_height = 1080;
    // The layers do not overlap: the image covers x from 280 to 920 and the mask from 1250 to
    // 1550. A press on the center of the image therefore cannot hit the mask.
    settings.image_objects = {imageLayer(m_png, QPointF(600, 500), QSizeF(640, 320)),
                              maskLayer(QStringLiteral("rectangle"), QPointF(1400, 500), QSizeF(300, 200))};
    m_tab->applySettings(settings, true);
    m_tab->fitViewport();
    m_tab->selectLayer(0, false);
    // Tool numbers are one below the preview's transform modes: tool 0 gives mode 1, which
    // focusedTextFieldKeepsItsKeys expects, and tool 4 gives mode 5 in the crop test.
    m_tab->setLayerTool(0);
    QTest::qWait(50);  // timers of the load settle
    // The order matters. A report still pending from the load is cancelled first and the counter
    // cleared last; otherwise a late timeout would be counted as a change made by the test.
    m_tab->guideChangedTimer->stop();
    m_reported = 0;
}

void TestGuideTabWiring::init()
{
    resetGuide();
}

// What "value" means depends on "effect": for "mode" it is the expected transform mode, for
// "layers" and "redo" the expected number of layers, and for "fit" and "axis" it is not used.
void TestGuideTabWiring::shortcuts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("inSpinBox");  // the focus in a spin box's editor, else on a button

    struct Row {
        const char *name;
        const char *key;
        int current;
        const char *effect;
        int value;
    };
    // Each row starts from two layers. Duplicate and paste end at 3. The undo row deletes one
    // first and ends back at 2. The redo rows delete, undo and then delete again through the key,
    // ending at 1. The refused crop stays in mode 1, the mode set by the reset.
    const Row rows[] = {
        {"Q no tool", "Q", 0, "mode", 0},
        {"W translate", "W", 0, "mode", 1},
        {"E rotate", "E", 0, "mode", 2},
        {"R scale", "R", 0, "mode", 3},
        {"T resize", "T", 0, "mode", 4},
        {"C crop on an image", "C", 0, "mode", 5},
        {"C refused on a mask", "C", 1, "mode", 1},
        {"F fits", "F", 0, "fit", 0},
        {"X flips the axis space", "X", 0, "axis", 0},
        {"Ctrl+D duplicates", "Ctrl+D", 0, "layers", 3},
        {"Ctrl+V pastes", "Ctrl+V", 0, "layers", 3},
        {"Ctrl+Z undoes", "Ctrl+Z", 0, "layers", 2},
        {"Ctrl+Y redoes", "Ctrl+Y", 0, "redo", 1},
        {"Ctrl+U redoes", "Ctrl+U", 0, "redo", 1},
    };
    for (const bool inSpinBox : {false, true}) {
        for (const Row &row : rows) {
            // Runs the 14 shortcuts twice, giving 28 rows. QtTest stores a const char * streamed
            // into a row as a QString, which is the type the columns declare.
            QTest::addRow("%s%s", row.name, inSpinBox ? " in a spin box" : "")
                << row.key << row.current << row.effect << row.value << inSpinBox;
        }
    }
}

void TestGuideTabWiring::shortcuts()
{
    QFETCH(QString, key);
    QFETCH(int, current);
    QFETCH(QString, effect);
    QFETCH(int, value);
    QFETCH(bool, inSpinBox);

    GuideTab &tab = *m_tab;
    D3D11PreviewWidget *preview = tab.previewWidget;
    tab.selectLayer(current, false);
    // Gives Ctrl+Z something to undo. Without the deletion the count would be 2 before and after
    // the key, and the row would pass even if the shortcut did nothing.
    if (key == QLatin1String("Ctrl+Z"))
        tab.deleteSelectedLayers();
    if (effect == QLatin1String("redo")) {
        tab.deleteSelectedLayers();
        // Leaves the deletion on the redo side with both layers back, so only a working redo
        // brings the count down to 1.
        QVERIFY(tab.undoLayerEdit());
    }
    if (key == QLatin1String("Ctrl+V")) {
        QImage image(QSize(20, 10), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QGuiApplication::clipboard()->setImage(image);
    }
    // Moves the view away from its fitted state, so that the "fit" row can tell a working shortcut
    // from one that does nothing.
    setZoom(tab, 3.0);
    tab.guideSettings.viewport_offset_x = 40.0;
    // The axis space is a global setting and not part of the guide, so resetGuide() does not
    // restore it. The "axis" branch flips it back below.
    const bool axisBefore = transformAxisSpaceEnabled();

    // Keys go to whatever has the focus inside the tab: a panel button, or the editor of a
    // spin box, whose text must stay as it was.
    activate();
    QWidget *target = tab.copyViewButton;
    QLineEdit *editor = tab.realWidthSpin->findChild<QLineEdit *>();
    if (inSpinBox)
        target = tab.realWidthSpin;
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    const QString editorText = editor->text();
    // A spin box is the focus proxy of its editor. The focus is therefore checked on the box,
    // while the keys are sent to the editor, the widget that would otherwise insert them as text.
    QTest::keySequence(inSpinBox ? static_cast<QWidget *>(editor) : target, QKeySequence(key));
    QCOMPARE(editor->text(), editorText);

    if (effect == QLatin1String("mode")) {
        QCOMPARE(preview->transformMode(), value);
    } else if (effect == QLatin1String("fit")) {
        QCOMPARE(tab.guideSettings.zoom, tab.fitZoom());
        QCOMPARE(tab.guideSettings.viewport_offset_x, 0.0);
    } else if (effect == QLatin1String("axis")) {
        QCOMPARE(transformAxisSpaceEnabled(), !axisBefore);
        toggleTransformAxisSpace(nullptr);
    } else {
        QCOMPARE(int(tab.guideSettings.image_objects.size()), value);
    }
    // An accepted shortcut moves the focus to the preview, so the keys that follow go there. For
    // the refused crop on a mask the row makes no claim about the focus.
    const bool refused = key == QLatin1String("C") && current == 1;
    if (!refused)
        QTRY_VERIFY(preview->hasFocus());
}

// The counterpart of shortcuts(): here the keys belong to the field. One layer is deleted first,
// so a Ctrl+Z that leaked to the tab would bring it back and change the count.
void TestGuideTabWiring::focusedTextFieldKeepsItsKeys()
{
    GuideTab &tab = *m_tab;
    const qsizetype layers = tab.guideSettings.image_objects.size();
    tab.deleteSelectedLayers();
    QCOMPARE(tab.guideSettings.image_objects.size(), layers - 1);

    for (QLineEdit *field : {tab.titleEdit, tab.documentCustomTitleEdit}) {
        activate();
        // A disabled field cannot take the focus.
        field->setEnabled(true);
        field->clear();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // As shortcuts these letters would select modes 0 and 2. The mode staying at 1 shows that
        // they were only typed.
        QTest::keyClicks(field, QStringLiteral("qe"));
        QCOMPARE(field->text(), QStringLiteral("qe"));
        QCOMPARE(tab.previewWidget->transformMode(), 1);
        QTest::keySequence(field, QKeySequence(QStringLiteral("Ctrl+Z")));
        QTest::keySequence(field, QKeySequence(QStringLiteral("Ctrl+D")));
        QCOMPARE(tab.guideSettings.image_objects.size(), layers - 1);
        QVERIFY(field->hasFocus());
    }
}

// Digits, the sign, the decimal separator and the editing keys are the editor's; a value
// typed and committed reaches the layer.
void TestGuideTabWiring::spinBoxEditorKeepsNumberKeys()
{
    GuideTab &tab = *m_tab;
    QDoubleSpinBox *spin = tab.layerPositionXSpin;
    QLineEdit *editor = spin->findChild<QLineEdit *>();
    activate();
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    const int mode = tab.previewWidget->transformMode();
    // The editor accepts the separator of its own locale, so a fixed "." would fail where the
    // decimal point is a comma.
    const QString point = spin->locale().decimalPoint();
    editor->selectAll();
    // With "." as separator the text goes from -12.75 to -12.7 (Backspace), -12. (Left, Delete),
    // 12. (Home, Delete) and finally 12.5 (End, 5). Every editing key has to reach the editor for
    // that result.
    QTest::keyClicks(editor, QStringLiteral("-12") + point + QStringLiteral("75"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("5"));
    QCOMPARE(editor->text(), QStringLiteral("12") + point + QStringLiteral("5"));
    QCOMPARE(tab.previewWidget->transformMode(), mode);
    // Return commits the value to the selected layer, index 0. Unlike an accepted shortcut, it
    // leaves the focus in the spin box.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(tab.guideSettings.image_objects.at(0).center_x, 12.5);
    QVERIFY(spin->hasFocus());
}

void TestGuideTabWiring::dragInThePreviewIsOneStep()
{
    GuideTab &tab = *m_tab;
    D3D11PreviewWidget *preview = tab.previewWidget;
    // The layout may still be settling; points converted before the preview has its real size
    // would miss the layer.
    QTRY_VERIFY(preview->guideRect().width() > 100);
    const QPoint start = preview->guideToWidgetPoint(QPointF(600, 500)).toPoint();
    // Converts the 40 by 20 pixel drag into guide units. At 2 units per pixel, for example, the
    // center should move by 80 and 40.
    const double scale = preview->guideUnitsPerWidgetPixel();

    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(preview, start + QPoint(4 * step, 2 * step));
    // Nothing is reported while the button is down. The single report comes with the release.
    QCOMPARE(m_reported, 0);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 20));

    const GuideImageObject &layer = tab.guideSettings.image_objects.at(0);
    // Allows two widget pixels of deviation, because the start point was rounded to whole pixels.
    QVERIFY(std::abs(layer.center_x - (600 + 40 * scale)) < 2 * scale + 0.01);
    QVERIFY(std::abs(layer.center_y - (500 + 20 * scale)) < 2 * scale + 0.01);
    // The ten moves are merged into one undo step, so the single undo below goes all the way back
    // to 600.
    QCOMPARE(tab.layerUndoStack.size(), 1);
    QCOMPARE(m_reported, 1);
    QVERIFY(!tab.layerUndoGroupOpen);
    // The spin box holds two decimals while the layer keeps the full value, so the expected number
    // is rounded to hundredths.
    QCOMPARE(tab.layerPositionXSpin->value(), std::round(layer.center_x * 100) / 100);

    QVERIFY(tab.undoLayerEdit());
    QCOMPARE(tab.guideSettings.image_objects.at(0).center_x, 600.0);
}

void TestGuideTabWiring::cropSqueezedToItsMinimum_data()
{
    // At these values a plain test of right - left >= 0.001 would take the narrowest permitted
    // crop for one that is too narrow.
    QTest::addColumn<double>("left");
    // Lefts for which left + 0.001 - left comes out just under 0.001, and one for which it does not.
    QTest::newRow("left 0.01") << 0.01;
    QTest::newRow("left 0.009") << 0.009;
    QTest::newRow("left 0.013") << 0.013;
    QTest::newRow("left 0.014") << 0.014;
    QTest::newRow("left 0.25") << 0.25;
}

// Dragging the right crop edge past the left one leaves the narrowest crop there is, not
// the whole image.
void TestGuideTabWiring::cropSqueezedToItsMinimum()
{
    QFETCH(double, left);
    GuideTab &tab = *m_tab;
    D3D11PreviewWidget *preview = tab.previewWidget;
    // The edges are passed as left, top, right, bottom. The crop starts between left and 0.6 at
    // full height, which puts its right edge well away from the left one.
    tab.setLayerCrop(0, left, 0.0, 0.6, 1.0, false);
    tab.setLayerTool(4);
    QCOMPARE(preview->transformMode(), 5);
    QTRY_VERIFY(preview->guideRect().width() > 100);
    const PreviewImageObject shown = PreviewCallbacks::layers(*preview).at(0);
    // Layer points are fractions of the layer, so (0.6, 0.5) is the middle of the right crop edge.
    // The end point lies left of the image itself in every row: -0.29 for a left of 0.01 and -0.05
    // for 0.25.
    const QPoint start = preview->layerPointToWidget(shown, QPointF(0.6, 0.5)).toPoint();
    const QPoint past = preview->layerPointToWidget(shown, QPointF(left - 0.3, 0.5)).toPoint();
    // Makes sure that the press will grab the right crop edge; a drag of anything else would prove
    // nothing about the minimum.
    QCOMPARE(preview->handleAt(start), 18);
    // The setup above may have added undo steps of its own, so the drag is measured as a
    // difference.
    const int undoBefore = int(tab.layerUndoStack.size());

    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 12; ++step)
        QTest::mouseMove(preview, start + (past - start) * step / 12);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, past);

    const GuideImageObject &layer = tab.guideSettings.image_objects.at(0);
    QCOMPARE(layer.crop_left, left);
    // For a left of 0.25 the right edge must stop at 0.251. On failure the value is printed with
    // 17 digits, enough to identify the exact double.
    QVERIFY2(std::abs(layer.crop_right - (left + 0.001)) < 1e-9, qPrintable(QString::number(layer.crop_right, 'g', 17)));
    QCOMPARE(layer.crop_top, 0.0);
    QCOMPARE(layer.crop_bottom, 1.0);
    const PreviewImageObject &after = PreviewCallbacks::layers(*preview).at(0);
    // The preview must show the same narrow crop as the settings; the whole image would have its
    // left edge at 0.
    QCOMPARE(preview->cropRectOf(after).left(), left);
    QCOMPARE(int(tab.layerUndoStack.size()), undoBefore + 1);
}

// The meaning of a and b follows the edit: a shift in x and y, an angle in degrees with b unused,
// factors for width and height, or the left and right crop edges. With two layers, index 2 is the
// first one out of range.
void TestGuideTabWiring::previewEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("applied");

    QTest::newRow("moved") << "moved" << 0 << 15.0 << -5.0 << true;
    QTest::newRow("moved, index out of range") << "moved" << 2 << 15.0 << -5.0 << false;
    QTest::newRow("rotated 10 by -30") << "rotated" << 0 << -30.0 << 0.0 << true;
    QTest::newRow("rotated by NaN") << "rotated" << 0 << std::numeric_limits<double>::quiet_NaN() << 0.0 << false;
    QTest::newRow("scaled 6 px by half") << "scaled" << 0 << 0.5 << 2.0 << true;
    QTest::newRow("scaled by zero") << "scaled" << 0 << 0.0 << 2.0 << false;
    QTest::newRow("scaled, negative index") << "scaled" << -1 << 0.5 << 2.0 << false;
    QTest::newRow("cropped") << "cropped" << 0 << 0.25 << 0.75 << true;
    QTest::newRow("cropped mask") << "cropped" << 1 << 0.25 << 0.75 << false;
}

void TestGuideTabWiring::previewEdits()
{
    QFETCH(QString, edit);
    QFETCH(int, index);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, applied);

    GuideTab &tab = *m_tab;
    D3D11PreviewWidget &preview = *tab.previewWidget;
    // Prepares the edge cases directly in the settings, without an undo step: an angle that will
    // pass below zero, a width close to the minimum, and a base width that is not valid.
    tab.guideSettings.image_objects[0].rotation_degrees = 10.0;
    tab.guideSettings.image_objects[0].width = 6.0;
    tab.guideSettings.image_objects[0].base_width = -1.0;
    const QList<GuideImageObject> before = tab.guideSettings.image_objects;

    // Three reports of one gesture, then its end.
    for (int i = 0; i < 3; ++i) {
        // Moves, rotations and scales arrive as increments that add up or multiply over the three
        // reports. Crop edges arrive as absolute fractions, so repeating them changes nothing
        // further.
        if (edit == QLatin1String("moved"))
            PreviewCallbacks::moved(preview)(index, QPointF(a, b));
        else if (edit == QLatin1String("rotated"))
            PreviewCallbacks::rotated(preview)(index, a);
        else if (edit == QLatin1String("scaled"))
            PreviewCallbacks::scaled(preview)(index, QSizeF(a, b));
        else
            PreviewCallbacks::cropped(preview)(index, a, 0.0, b, 1.0);
    }
    QCOMPARE(m_reported, 0);
    PreviewCallbacks::finished(preview)();
    // The end of a gesture is reported even when every edit in it was refused. Only an applied
    // gesture leaves an undo step.
    QCOMPARE(m_reported, 1);
    QVERIFY(!tab.layerUndoGroupOpen);
    QCOMPARE(tab.layerUndoStack.size(), applied ? 1 : 0);

    if (!applied) {
        const GuideImageObject &first = tab.guideSettings.image_objects.at(0);
        QCOMPARE(first.center_x, before.at(0).center_x);
        QCOMPARE(first.rotation_degrees, 10.0);
        QCOMPARE(first.width, 6.0);
        QCOMPARE(tab.guideSettings.image_objects.at(1).crop_left, 0.0);
        return;
    }
    const GuideImageObject &layer = tab.guideSettings.image_objects.at(index);
    const PreviewImageObject &shown = PreviewCallbacks::layers(preview).at(index);
    if (edit == QLatin1String("moved")) {
        // Three shifts of 15 and -5 add up to 45 and -15. Settings, preview and spin box all have
        // to agree.
        QCOMPARE(layer.center_x, 600.0 + 45.0);
        QCOMPARE(layer.center_y, 500.0 - 15.0);
        QCOMPARE(shown.center, QPointF(645.0, 485.0));
        QCOMPARE(tab.layerPositionXSpin->value(), 645.0);
    } else if (edit == QLatin1String("rotated")) {
        QCOMPARE(layer.rotation_degrees, 280.0);  // 10 - 90
        // The sum is -80 degrees, which is kept as the equivalent positive angle of 280.
        QCOMPARE(shown.rotation, 280.0);
        QCOMPARE(tab.layerRotationSpin->value(), 280.0);
    } else if (edit == QLatin1String("scaled")) {
        // Halving 6 gives 3, which is raised to the minimum of 4, and the later halvings end at 4
        // again. The height doubles three times, from 320 to 2560.
        QCOMPARE(layer.width, 4.0);
        QCOMPARE(layer.height, 320.0 * 8.0);
        QCOMPARE(layer.base_width, 6.0);  // repaired from the width before the gesture
        QCOMPARE(shown.size, QSizeF(4.0, 2560.0));
    } else {
        QCOMPARE(layer.crop_left, 0.25);
        QCOMPARE(layer.crop_right, 0.75);
        QCOMPARE(shown.cropLeft, 0.25);
        // The crop fields show percent, so the fraction 0.25 reads 25.
        QCOMPARE(tab.layerCropLeftSpin->value(), 25.0);
    }
}

void TestGuideTabWiring::previewCallbacks()
{
    GuideTab &tab = *m_tab;
    D3D11PreviewWidget &preview = *tab.previewWidget;

    PreviewCallbacks::clicked(preview)(1);
    QCOMPARE(tab.currentLayer, 1);
    QCOMPARE(tab.selectedLayers, QList<int>{1});
    // List rows are not layer indexes: with these two layers, layer 1 is in row 2.
    QCOMPARE(tab.layerList->currentRow(), 2);
    // Index -1 stands for no layer and clears the selection.
    PreviewCallbacks::clicked(preview)(-1);
    QCOMPARE(tab.currentLayer, -1);
    QVERIFY(tab.selectedLayers.isEmpty());

    PreviewCallbacks::clicked(preview)(1);
    PreviewCallbacks::deleted(preview)();
    QCOMPARE(tab.guideSettings.image_objects.size(), 1);

    // The missing file is skipped and the readable one is added, although the drop point lies far
    // outside the guide. The count goes from 1 to 2.
    PreviewCallbacks::dropped(preview)({m_png, m_dir.filePath(QStringLiteral("missing.png"))}, QPoint(-5000, -5000));
    QCOMPARE(tab.guideSettings.image_objects.size(), 2);
    QCOMPARE(tab.guideSettings.image_objects.last().file_path, QFileInfo(m_png).absoluteFilePath());

    const double zoom = tab.guideSettings.zoom;
    // 120 is the delta of one wheel notch, and one notch multiplies the zoom by 1.12.
    PreviewCallbacks::wheel(preview)(120);
    QCOMPARE(tab.guideSettings.zoom, zoom * 1.12);
    PreviewCallbacks::panned(preview)(QPoint(30, -12));
    // The offsets equal the pan exactly because the reset fitted the view, which sets them to
    // zero, and the wheel step has not moved them.
    QCOMPARE(tab.guideSettings.viewport_offset_x, 30.0);
    QCOMPARE(tab.guideSettings.viewport_offset_y, -12.0);
    PreviewCallbacks::fit(preview)();
    QCOMPARE(tab.guideSettings.zoom, tab.fitZoom());
    QCOMPARE(tab.guideSettings.viewport_offset_y, 0.0);

    int frames = 0;
    tab.setFramePresentedCallback([&frames] { ++frames; });
    PreviewCallbacks::presented(preview)();
    QCOMPARE(frames, 1);
    preview.renderNow();
    // A frame may be presented after renderNow() returns, and further frames may follow, hence the
    // wait and the lower bound instead of an exact count.
    QTRY_VERIFY(frames >= 2);
    // The callback refers to a local variable while the tab lives on, so it must be removed before
    // the test returns. The call after it checks that presenting a frame without a callback is
    // accepted.
    tab.setFramePresentedCallback(nullptr);
    PreviewCallbacks::presented(preview)();
}

void TestGuideTabWiring::colorStyleSwitchesTheLineBoxes()
{
    GuideTab &tab = *m_tab;
    // Starts with the style that is not selected now. Selecting the current entry again would not
    // change the index, and the handler would not run.
    const int first = tab.colorStyleCombo->currentData().toInt() == GuidePatternDefault ? GuidePatternTarvolent
                                                                                      : GuidePatternDefault;
    const int second = first == GuidePatternDefault ? GuidePatternTarvolent : GuidePatternDefault;
    for (int style : {first, second, first}) {
        const QList<QColor> before = tab.guideSettings.colors;
        const int generation = tab.renderGeneration;
        tab.colorStyleCombo->setCurrentIndex(tab.colorStyleCombo->findData(style));
        const bool defaultStyle = style == GuidePatternDefault;
        QCOMPARE(tab.showCellBoundaryCheck->isChecked(), defaultStyle);
        QCOMPARE(tab.showInnerlineCheck->isChecked(), !defaultStyle);
        QCOMPARE(tab.guideSettings.guide_pattern, style);
        QVERIFY(tab.guideSettings.colors != before);  // a fresh palette
        // A switch changes the pattern, the palette and both check boxes, yet it must start
        // exactly one new render.
        QCOMPARE(tab.renderGeneration, generation + 1);
    }
}

void TestGuideTabWiring::throwFieldsFollowTheLayoutBasis()
{
    GuideTab &tab = *m_tab;
    tab.layoutBasisCombo->setCurrentIndex(tab.layoutBasisCombo->findData(false));  // throw ratio
    tab.autoLayoutCheck->setChecked(true);
    // Waits for the layout triggered by the check box, so that the values read next are final.
    QTRY_VERIFY(!tab.autoLayoutApplying);
    const double ratio = tab.throwRatioSpin->value();
    const double distance = tab.throwDistanceSpin->value();
    const GuideSettings before = tab.guideSettings;
    const int generation = tab.renderGeneration;

    // The distance is derived while the layout is based on the ratio: typing it changes nothing else.
    tab.throwDistanceSpin->setValue(distance + 1000.0);
    // Leaves time for a delayed handler to run; without the wait, an unwanted change could come
    // after the checks.
    QTest::qWait(50);
    QCOMPARE(tab.throwRatioSpin->value(), ratio);
    QCOMPARE(tab.guideSettings.projector_throw_distance, before.projector_throw_distance);
    QCOMPARE(tab.guideSettings.projector_throw_ratio, before.projector_throw_ratio);
    QCOMPARE(tab.renderGeneration, generation);

    // The ratio drives the layout: the distance follows.
    tab.throwRatioSpin->setValue(ratio + 0.5);
    QCOMPARE(tab.guideSettings.projector_throw_ratio, ratio + 0.5);
    // The derived distance is compared with the tab's own calculation, with half a unit of
    // tolerance for the rounding in the spin box.
    QVERIFY(std::abs(tab.throwDistanceSpin->value() - tab.autoLayoutThrowDistance(ratio + 0.5)) <= 0.5);
    QCOMPARE(tab.renderGeneration, generation + 1);

    tab.autoLayoutCheck->setChecked(false);
}

void TestGuideTabWiring::logoClearAndButtons()
{
    GuideTab &tab = *m_tab;
    // Sets up a loaded logo without the file dialog: the path first, then the image read from it,
    // then the field and the buttons that depend on both.
    tab.guideSettings.logo_path = m_png;
    tab.reloadLogoImage();
    tab.logoPathEdit->setText(m_png);
    tab.updateLogoControls();
    QVERIFY(tab.customLogoLoaded);
    QVERIFY(tab.logoClearButton->isEnabled());
    tab.logoClearButton->click();
    QVERIFY(tab.guideSettings.logo_path.isEmpty());
    QVERIFY(tab.logoPathEdit->text().isEmpty());
    QVERIFY(!tab.customLogoLoaded);

    const qsizetype layers = tab.guideSettings.image_objects.size();
    tab.addRectangleMaskButton->click();
    tab.addCircleMaskButton->click();
    QCOMPARE(tab.guideSettings.image_objects.size(), layers + 2);
    // New layers go to the end of the list, so the circle that was added second is the last one.
    QCOMPARE(tab.guideSettings.image_objects.last().mask_shape, QStringLiteral("circle"));
    QVERIFY(tab.deleteLayersButton->isEnabled());
    tab.deleteLayersButton->click();
    QCOMPARE(tab.guideSettings.image_objects.size(), layers + 1);

    tab.copyGuideImageButton->click();
    // The clipboard owns this object, so it is only valid until the clipboard content changes.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime && mime->hasImage());
    QVERIFY(mime->hasUrls());
    QCOMPARE(qvariant_cast<QImage>(mime->imageData()).size(), tab.guideImageSize());
}

void TestGuideTabWiring::fileDialogButtons()
{
    GuideTab &tab = *m_tab;
    QImage bigger(QSize(200, 100), QImage::Format_ARGB32);
    bigger.fill(Qt::blue);
    const QString biggerPath = m_dir.filePath(QStringLiteral("bigger.png"));
    QVERIFY(bigger.save(biggerPath, "PNG"));
    const QString fakePath = m_dir.filePath(QStringLiteral("fake.png"));
    {
        // The name ends in .png but the content is text, so the file can be chosen and fails only
        // when it is read. The enclosing block closes the file, which writes its content to disk
        // before the dialog uses it.
        QFile fake(fakePath);
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("not an image");
    }

    // Change Image: cancel, then an unreadable file, then a real one.
    tab.selectLayer(0, false);
    {
        // The braces matter: with parentheses around QString() this line would declare a function
        // instead of creating an object.
        DialogAnswerer answer{QString()};
        tab.changeImageButton->click();
        QVERIFY(answer.fileDialogSeen);
    }
    {
        DialogAnswerer answer(fakePath);
        tab.changeImageButton->click();
        QVERIFY(answer.fileDialogSeen);
        QCOMPARE(answer.messages, QStringList{QStringLiteral("Selected file is not a readable image.")});
    }
    // Neither the cancelled dialog nor the refused file may leave an undo step.
    QVERIFY(tab.layerUndoStack.isEmpty());
    {
        DialogAnswerer answer(biggerPath);
        tab.changeImageButton->click();
        QVERIFY(answer.messages.isEmpty());
    }
    const GuideImageObject &layer = tab.guideSettings.image_objects.at(0);
    QCOMPARE(layer.file_path, QFileInfo(biggerPath).absoluteFilePath());
    // The base size is taken from the pixels of the new file while the displayed width stays at
    // 640, so the scale field below reads 640 / 200 = 3.2.
    QCOMPARE(layer.base_width, 200.0);
    QCOMPARE(layer.base_height, 100.0);
    QCOMPARE(layer.width, 640.0);  // the displayed size stays
    QCOMPARE(tab.layerUndoStack.size(), 1);
    QCOMPARE(tab.imagePathEdit->text(), QDir::toNativeSeparators(QFileInfo(biggerPath).absoluteFilePath()));
    QCOMPARE(tab.layerScaleXSpin->value(), 3.2);
    QCOMPARE(PreviewCallbacks::layers(*tab.previewWidget).at(0).image.size(), QSize(200, 100));

    // The logo "...": a real image becomes the logo; a broken one is refused with a warning.
    {
        DialogAnswerer answer(fakePath);
        tab.logoBrowseButton->click();
        QCOMPARE(answer.messages.size(), 1);
    }
    QVERIFY(!tab.customLogoLoaded);
    {
        DialogAnswerer answer(biggerPath);
        tab.logoBrowseButton->click();
        QVERIFY(answer.fileDialogSeen);
    }
    QVERIFY(tab.customLogoLoaded);
    QCOMPARE(tab.guideSettings.logo_path, QFileInfo(biggerPath).absoluteFilePath());
    QCOMPARE(tab.logoImage.size(), QSize(200, 100));
    QCOMPARE(tab.logoPathEdit->text(), QDir::toNativeSeparators(tab.guideSettings.logo_path));
    QVERIFY(tab.logoClearButton->isEnabled());
    // Leaves the shared tab without a custom logo.
    tab.logoClearButton->click();
}

// Creates the application and runs the private slots. The class has Q_OBJECT inside a .cpp file,
// so the generated moc code has to be included after it.
QTEST_MAIN(TestGuideTabWiring)
#include "tst_guidetab_wiring.moc"
