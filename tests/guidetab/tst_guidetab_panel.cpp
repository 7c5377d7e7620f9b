// The guide tab's page as built: controls, ranges and texts, the style defaults read at
// construction, the wheel rule of the panel's spin boxes and the layer list keys.
#include "d3d/D3D11PreviewWidget.h"
#include "guide/GuideStyleDefault.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

QAbstractSpinBox *spinBoxByKey(GuideTab &tab, const QString &key)
{
    const QHash<QString, QAbstractSpinBox *> boxes = {
        {"realWidth", tab.realWidthSpin},
        {"realHeight", tab.realHeightSpin},
        {"projectorWidth", tab.projectorWidthSpin},
        {"projectorHeight", tab.projectorHeightSpin},
        {"pixelWidth", tab.pixelWidthSpin},
        {"pixelHeight", tab.pixelHeightSpin},
        {"col", tab.colSpin},
        {"row", tab.rowSpin},
        {"positionX", tab.layerPositionXSpin},
        {"rotation", tab.layerRotationSpin},
        {"scaleY", tab.layerScaleYSpin},
        {"opacity", tab.layerOpacitySpin},
        {"cropLeft", tab.layerCropLeftSpin},
        {"cropBottom", tab.layerCropBottomSpin},
        {"round", tab.maskRoundSpin},
        {"uLines", tab.maskULinesSpin},
        {"vLines", tab.maskVLinesSpin},
        {"thickness", tab.maskThicknessSpin},
        {"fontScale", tab.fontScaleSpin},
        {"squareWidth", tab.realSquareWidthSpin},
        {"logoOpacity", tab.logoOpacitySpin},
        {"projectorCols", tab.projectorCountXSpin},
        {"projectorRows", tab.projectorCountYSpin},
        {"throwDistance", tab.throwDistanceSpin},
        {"throwRatio", tab.throwRatioSpin},
        {"overlap", tab.minimumOverlapSpin},
        {"zoom", tab.zoomSpin},
    };
    return boxes.value(key);
}

// Records the key presses that reach the watched object.
class KeyProbe : public QObject {
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent *>(event)->key());
        return QObject::eventFilter(watched, event);
    }
};

void sendWheel(QWidget *target, int angleDeltaY)
{
    const QPointF local = QPointF(target->rect().center());
    const QPointF global = QPointF(target->mapToGlobal(local.toPoint()));
    QWheelEvent wheel(local, global, QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

class GuideTabPanelTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void spinBoxRanges_data();
    void spinBoxRanges();
    void panelLayout();
    void initialStates();
    void comboBoxesHoldDataValues();
    void timersOfTheTab();
    void documentTitleControls();
    void styleDefaultsLoadedAtConstruction();
    void brokenStyleDefaultWarnsAndKeepsDefaults();
    void wheelNeedsAClickFirst();
    void deleteOnLayerListWithoutSelection();
};

void GuideTabPanelTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentGuideTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_guidetab_panel"));
    QFile::remove(guideStyleDefaultFilePath());
    QSettings().clear();
}

void GuideTabPanelTest::cleanup()
{
    QFile::remove(guideStyleDefaultFilePath());
}

void GuideTabPanelTest::spinBoxRanges_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals"); // -1: integer box
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<double>("value");

    QTest::newRow("physical W") << "realWidth" << 1.0 << 100000.0 << 1.0 << -1 << "" << 1920.0;
    QTest::newRow("physical H") << "realHeight" << 1.0 << 100000.0 << 1.0 << -1 << "" << 1200.0;
    QTest::newRow("projector W") << "projectorWidth" << 1.0 << 16384.0 << 1.0 << -1 << "" << 1920.0;
    QTest::newRow("projector H") << "projectorHeight" << 1.0 << 16384.0 << 1.0 << -1 << "" << 1200.0;
    QTest::newRow("image W") << "pixelWidth" << 4.0 << 32768.0 << 4.0 << -1 << "" << 1920.0;
    QTest::newRow("image H") << "pixelHeight" << 4.0 << 32768.0 << 4.0 << -1 << "" << 1200.0;
    QTest::newRow("grid C") << "col" << 4.0 << 512.0 << 4.0 << -1 << "" << 32.0;
    QTest::newRow("grid R") << "row" << 4.0 << 512.0 << 4.0 << -1 << "" << 20.0;
    QTest::newRow("position X") << "positionX" << -1000000.0 << 1000000.0 << 1.0 << 2 << "" << 0.0;
    QTest::newRow("rotation") << "rotation" << 0.0 << 360.0 << 1.0 << 2 << "" << 0.0;
    QTest::newRow("scale Y") << "scaleY" << 0.001 << 1000.0 << 0.01 << 3 << "" << 1.0;
    QTest::newRow("opacity") << "opacity" << 0.0 << 1.0 << 0.05 << 2 << "" << 1.0;
    QTest::newRow("crop L") << "cropLeft" << 0.0 << 100.0 << 0.5 << 1 << "%" << 0.0;
    QTest::newRow("crop B") << "cropBottom" << 0.0 << 100.0 << 0.5 << 1 << "%" << 100.0;
    QTest::newRow("round") << "round" << 0.0 << 1000000.0 << 1.0 << 1 << "px" << 0.0;
    QTest::newRow("U lines") << "uLines" << 0.0 << 512.0 << 1.0 << -1 << "" << 12.0;
    QTest::newRow("V lines") << "vLines" << 0.0 << 512.0 << 1.0 << -1 << "" << 4.0;
    QTest::newRow("thickness") << "thickness" << 0.1 << 64.0 << 0.1 << 1 << "px" << 2.0;
    QTest::newRow("font scale") << "fontScale" << 0.1 << 10.0 << 0.1 << 1 << "" << 1.0;
    QTest::newRow("square width") << "squareWidth" << 1.0 << 4096.0 << 1.0 << -1 << "" << 64.0;
    QTest::newRow("logo opacity") << "logoOpacity" << 0.0 << 1.0 << 0.05 << 2 << "" << 0.7;
    QTest::newRow("array col") << "projectorCols" << 1.0 << 10.0 << 1.0 << -1 << "" << 1.0;
    QTest::newRow("array row") << "projectorRows" << 1.0 << 10.0 << 1.0 << -1 << "" << 1.0;
    QTest::newRow("throw distance") << "throwDistance" << 1.0 << 100000.0 << 100.0 << 0 << "" << 1920.0;
    QTest::newRow("throw ratio") << "throwRatio" << 0.1 << 10.0 << 0.05 << 2 << "" << 1.0;
    QTest::newRow("overlap") << "overlap" << 0.0 << 95.0 << 1.0 << 0 << "%" << 25.0;
    QTest::newRow("zoom") << "zoom" << 0.1 << 50.0 << 0.05 << 2 << "" << 1.0;
}

void GuideTabPanelTest::spinBoxRanges()
{
    QFETCH(QString, key);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(int, decimals);
    QFETCH(QString, suffix);
    QFETCH(double, value);

    GuideTab tab(nullptr, false);
    QAbstractSpinBox *box = spinBoxByKey(tab, key);
    QVERIFY(box);
    QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QVERIFY(!box->keyboardTracking());
    QCOMPARE(box->minimumHeight(), 28);
    if (decimals < 0) {
        auto *spin = qobject_cast<QSpinBox *>(box);
        QVERIFY(spin);
        QVERIFY(box->inherits("GuideSpinBox"));
        QCOMPARE(spin->minimum(), int(minimum));
        QCOMPARE(spin->maximum(), int(maximum));
        QCOMPARE(spin->singleStep(), int(step));
        QCOMPARE(spin->suffix(), suffix);
        QCOMPARE(spin->value(), int(value));
    } else {
        auto *spin = qobject_cast<QDoubleSpinBox *>(box);
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
        QCOMPARE(spin->singleStep(), step);
        QCOMPARE(spin->decimals(), decimals);
        QCOMPARE(spin->suffix(), suffix);
        QCOMPARE(spin->value(), value);
    }
}

void GuideTabPanelTest::panelLayout()
{
    GuideTab tab(nullptr, false);
    tab.resize(1400, 800);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    QVERIFY(tab.panelScrollArea);
    QCOMPARE(tab.panelScrollArea->width(), 450);
    QCOMPARE(tab.panelScrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(tab.panelScrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(tab.previewWidget);
    QVERIFY(tab.previewArea->isAncestorOf(tab.previewWidget));
    QCOMPARE(tab.previewArea->palette().color(QPalette::Window), QColor(60, 60, 60));
    QVERIFY(tab.previewArea->autoFillBackground());
    // The preview takes the rest of the width.
    QCOMPARE(tab.previewArea->width(), 1400 - 450);

    QStringList titles;
    for (QObject *child : tab.panelContent->children()) {
        if (auto *group = qobject_cast<QGroupBox *>(child))
            titles << group->title();
    }
    const QStringList expected = {"Title",          "PPT / PDF Title", "Add Object",  "Layers",
                                  "Physical Surface", "Projector Resolution", "Guide Image", "Selected Object",
                                  "Guide Image",    "Image Object",    "Mask Object", "Style",
                                  "Capture",        "Export",          "Projector Layout"};
    QCOMPARE(titles, expected);
    QVERIFY(tab.guideImagePanel->isVisible());
    QVERIFY(!tab.dimensionPanel->isVisible());
    QVERIFY(!tab.imageObjectPanel->isVisible());
    QVERIFY(!tab.maskObjectPanel->isVisible());
    QVERIFY(!tab.zoomSpin->isVisible());
    QCOMPARE(tab.zoomSpin->parentWidget(), tab.panelContent);
    QCOMPARE(tab.titleEdit->placeholderText(), QStringLiteral("Guide title"));
    QCOMPARE(tab.addRectangleMaskButton->iconSize(), QSize(20, 20));
    QVERIFY(!tab.addImageButton->icon().isNull());
    QCOMPARE(tab.layerList->selectionMode(), QAbstractItemView::ExtendedSelection);
}

void GuideTabPanelTest::initialStates()
{
    GuideTab tab(nullptr, false);
    QVERIFY(tab.previewDirty);

    for (QWidget *control : std::initializer_list<QWidget *>{
             tab.translateToolButton, tab.rotateToolButton, tab.scaleToolButton, tab.resizeToolButton,
             tab.cropToolButton, tab.layerPositionXSpin, tab.layerPositionYSpin, tab.layerRotationSpin,
             tab.layerScaleXSpin, tab.layerScaleYSpin, tab.layerOpacitySpin, tab.layerCropLeftSpin,
             tab.layerCropTopSpin, tab.layerCropRightSpin, tab.layerCropBottomSpin, tab.deleteLayersButton,
             tab.imagePathEdit, tab.changeImageButton, tab.maskColorButton, tab.maskRoundSpin,
             tab.maskInverseCheck, tab.maskWireframeCheck, tab.maskULinesSpin, tab.maskVLinesSpin,
             tab.maskThicknessSpin, tab.continueDrawingButton})
        QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
    for (QWidget *row : std::initializer_list<QWidget *>{tab.maskColorRow, tab.maskRoundRow, tab.maskInverseCheck,
                                                         tab.maskWireframeCheck, tab.maskLinesRow,
                                                         tab.maskThicknessRow, tab.continueDrawingButton})
        QVERIFY(row->isHidden());
    QVERIFY(tab.translateToolButton->isCheckable());
    // The preview starts in translate mode; its button shows it, disabled until a layer exists.
    QVERIFY(tab.translateToolButton->isChecked());
    QVERIFY(tab.imagePathEdit->isReadOnly());
    QVERIFY(tab.logoPathEdit->isReadOnly());
    QCOMPARE(tab.logoPathEdit->placeholderText(), QStringLiteral("Default Tarvolent logo"));

    // Loaded from the default record: auto grid holds the grid boxes.
    QVERIFY(tab.autoGridCheck->isChecked());
    QVERIFY(!tab.colSpin->isEnabled());
    QVERIFY(tab.fixedRatioCheck->isChecked());
    QVERIFY(tab.showCellBoundaryCheck->isChecked());
    QVERIFY(!tab.showCircleCheck->isChecked());
    QCOMPARE(tab.aspectRatioLabel->text(), QStringLiteral("1.6000"));
    // The default logo: no opacity to choose, nothing to clear.
    QVERIFY(!tab.customLogoLoaded);
    QVERIFY(!tab.logoImage.isNull());
    QVERIFY(!tab.logoOpacitySpin->isEnabled());
    QVERIFY(!tab.logoClearButton->isEnabled());
    QCOMPARE(tab.logoPathEdit->toolTip(), QStringLiteral("Default Tarvolent logo"));
    QCOMPARE(tab.saveStyleDefaultButton->text(), QStringLiteral("Save As Default"));
    QCOMPARE(tab.guideSettings.colors.size(), tab.guideSettings.cellCount());
}

void GuideTabPanelTest::comboBoxesHoldDataValues()
{
    GuideTab tab(nullptr, false);
    auto items = [](QComboBox *combo) {
        QList<QPair<QString, QVariant>> list;
        for (int i = 0; i < combo->count(); ++i)
            list.append({combo->itemText(i), combo->itemData(i)});
        return list;
    };
    QCOMPARE(items(tab.colorStyleCombo),
             (QList<QPair<QString, QVariant>>{{"Default", 1}, {"Tarvolent", 0}}));
    QCOMPARE(items(tab.numberFormatCombo),
             (QList<QPair<QString, QVariant>>{{"Number", 3}, {"Korean Cell Name", 0}, {"English Cell Name", 5}}));
    QCOMPARE(items(tab.layoutBasisCombo),
             (QList<QPair<QString, QVariant>>{{"Throw Ratio", false}, {"Throw Distance", true}}));

    tab.numberFormatCombo->setCurrentIndex(1);
    tab.colorStyleCombo->setCurrentIndex(0);
    tab.syncSettingsFromControls(false);
    QCOMPARE(tab.guideSettings.number_text_format, 0);
    QCOMPARE(tab.guideSettings.guide_pattern, 1);
    tab.numberFormatCombo->setCurrentIndex(2);
    tab.syncSettingsFromControls(false);
    QCOMPARE(tab.guideSettings.number_text_format, 5);
}

void GuideTabPanelTest::timersOfTheTab()
{
    GuideTab tab(nullptr, false);
    const QList<QPair<QTimer *, int>> timers = {
        {tab.previewTimer, 60}, {tab.zoomSettleTimer, 80}, {tab.guideChangedTimer, 160}};
    for (const auto &[timer, interval] : timers) {
        QVERIFY(timer);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), interval);
        QCOMPARE(timer->parent(), &tab);
    }

    int changed = 0;
    tab.setGuideChangedCallback([&changed] { ++changed; });
    tab.guideChangedTimer->start(0);
    QTRY_COMPARE(changed, 1);

    // Rendering at construction leaves nothing pending.
    GuideTab rendered(nullptr, true);
    QVERIFY(!rendered.previewDirty);
    QVERIFY(rendered.lastFittedOutputSize.isValid());
}

void GuideTabPanelTest::documentTitleControls()
{
    GuideTab tab(nullptr, false);
    QVERIFY(tab.documentTitleVisibleCheck->isChecked());
    QVERIFY(!tab.documentCustomTitleEdit->isEnabled());
    QVERIFY(!tab.documentTitleColorButton->isEnabled());
    QCOMPARE(tab.documentTitleColorButton->text(), QStringLiteral("#5B5B5B"));
    QCOMPARE(tab.documentTitleBackgroundColor(), QColor(91, 91, 91));
    QCOMPARE(tab.documentCustomTitleEdit->placeholderText(), QStringLiteral("PPT / PDF title"));
    QVERIFY(tab.isDocumentTitleVisible());
    QVERIFY(!tab.isDocumentExportSkipped());
    QVERIFY(!tab.isDocumentCustomTitleEnabled());

    tab.documentCustomTitleCheck->setChecked(true);
    QVERIFY(tab.documentCustomTitleEdit->isEnabled());
    QVERIFY(tab.documentTitleColorButton->isEnabled());
    tab.documentCustomTitleEdit->setText(QStringLiteral("  Hall A  "));
    tab.documentTitleVisibleCheck->setChecked(false);
    tab.documentExportSkippedCheck->setChecked(true);
    QCOMPARE(tab.documentCustomTitle(), QStringLiteral("Hall A"));
    QVERIFY(!tab.isDocumentTitleVisible());
    QVERIFY(tab.isDocumentExportSkipped());

    const GuideSettings stored = tab.settings();
    QVERIFY(stored.document_custom_title_enabled);
    QVERIFY(!stored.document_title_visible);
    QVERIFY(stored.document_export_skipped);
    QCOMPARE(stored.document_custom_title, QStringLiteral("Hall A"));
    QCOMPARE(stored.document_title_background_color, QColor(91, 91, 91));

    tab.documentCustomTitleCheck->setChecked(false);
    QVERIFY(!tab.documentCustomTitleEdit->isEnabled());
    QVERIFY(!tab.documentTitleColorButton->isEnabled());
}

void GuideTabPanelTest::styleDefaultsLoadedAtConstruction()
{
    QJsonObject style;
    style["guide_pattern"] = 0;
    style["number_text_format"] = 5;
    style["font_scale"] = 2.5;
    style["display_circle"] = true;
    style["display_cell_boundary"] = false;
    style["rotate"] = true;
    style["logo_opacity"] = 0.4;
    // Not part of a style: stays at the record's default.
    style["real_width"] = 5000;
    QJsonObject root;
    root["file_type"] = "TarvolentGuideStyle";
    root["version"] = 1;
    root["style"] = style;
    const QString path = guideStyleDefaultFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(root).toJson());
    file.close();

    GuideTab tab(nullptr, false);
    QCOMPARE(tab.colorStyleCombo->currentData().toInt(), 0);
    QCOMPARE(tab.numberFormatCombo->currentData().toInt(), 5);
    QCOMPARE(tab.fontScaleSpin->value(), 2.5);
    QVERIFY(tab.showCircleCheck->isChecked());
    QVERIFY(!tab.showCellBoundaryCheck->isChecked());
    QVERIFY(tab.rotateCheck->isChecked());
    QCOMPARE(tab.logoOpacitySpin->value(), 0.4);
    QCOMPARE(tab.realWidthSpin->value(), 1920);
    // The style carried no palette, so one is made for the grid.
    QCOMPARE(tab.guideSettings.colors.size(), tab.guideSettings.cellCount());
    // The grid comes from the record's defaults, already multiples of 4.
    QCOMPARE(tab.colSpin->value(), 32);
    QCOMPARE(tab.rowSpin->value(), 20);
}

void GuideTabPanelTest::brokenStyleDefaultWarnsAndKeepsDefaults()
{
    const QString path = guideStyleDefaultFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[1, 2, 3]");
    file.close();

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Failed to load guide style defaults: .+")));
    GuideTab tab(nullptr, false);
    QCOMPARE(tab.colorStyleCombo->currentData().toInt(), 1);
    QCOMPARE(tab.fontScaleSpin->value(), 1.0);
    QVERIFY(tab.panelScrollArea);
    QCOMPARE(tab.guideSettings.colors.size(), tab.guideSettings.cellCount());
}

void GuideTabPanelTest::wheelNeedsAClickFirst()
{
    GuideTab tab(nullptr, false);
    tab.resize(1200, 500); // shorter than the panel, so it scrolls
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // No window manager under Xvfb: activate by hand so that clicks give focus.
    QApplication::setActiveWindow(&tab);
    tab.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tab));
    QScrollBar *bar = tab.panelScrollArea->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);

    QDoubleSpinBox *spin = tab.fontScaleSpin;
    tab.panelScrollArea->ensureWidgetVisible(spin);
    QTest::qWait(20);
    const int scrolledTo = bar->value();
    QVERIFY(scrolledTo > 0);

    // Never clicked: the wheel scrolls the panel and the value stays.
    sendWheel(spin, -120);
    QCOMPARE(spin->value(), 1.0);
    QVERIFY(bar->value() > scrolledTo);
    QVERIFY(!spin->property("tarvolentSpinBoxWheelArmed").toBool());

    // Clicked and focused: the wheel steps the value.
    tab.panelScrollArea->ensureWidgetVisible(spin);
    QTest::qWait(20);
    QLineEdit *editor = spin->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, editor->rect().center());
    QVERIFY(spin->property("tarvolentSpinBoxWheelArmed").toBool());
    QTRY_VERIFY(spin->hasFocus());
    const int before = bar->value();
    sendWheel(spin, 120);
    QCOMPARE(spin->value(), 1.1);
    QCOMPARE(bar->value(), before);

    // Armed but the focus went elsewhere: the panel scrolls again.
    tab.realWidthSpin->setFocus();
    QTRY_VERIFY(!spin->hasFocus());
    const int beforeAgain = bar->value();
    sendWheel(editor, 120);
    QCOMPARE(spin->value(), 1.1);
    QVERIFY(bar->value() < beforeAgain);
}

void GuideTabPanelTest::deleteOnLayerListWithoutSelection()
{
    GuideTab tab(nullptr, false);
    GuideImageObject mask;
    mask.type = QStringLiteral("mask");
    mask.width = mask.height = 100;
    tab.guideSettings.image_objects = {mask};
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QVERIFY(tab.selectedLayers.isEmpty());

    // The list does not use Delete, so an unconsumed key travels on to its parents.
    KeyProbe probe;
    tab.installEventFilter(&probe);
    for (const int key : {int(Qt::Key_Delete), int(Qt::Key_Backspace)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tab.layerList, &press);
    }
    QCOMPARE(tab.guideSettings.image_objects.size(), 1);
    QCOMPARE(probe.keys, (QList<int>{Qt::Key_Delete, Qt::Key_Backspace}));
}

QTEST_MAIN(GuideTabPanelTest)
#include "tst_guidetab_panel.moc"
