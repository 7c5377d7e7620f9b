// The lidar tab's page: what a new tab shows, the panels' controls and where they lead,
// the transform panel and mode, the processing timer, and the single-key shortcuts that
// leave a focused field alone.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTransformPanel.h"
#include "tests/lidar/lidar_tab_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

namespace {

QStringList formLabels(QFormLayout *form)
{
    QStringList labels;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole);
        QLayoutItem *spanning = form->itemAt(row, QFormLayout::SpanningRole);
        if (label && qobject_cast<QLabel *>(label->widget()))
            labels << qobject_cast<QLabel *>(label->widget())->text();
        else if (QWidget *w = spanning ? spanning->widget() : field ? field->widget() : nullptr)
            labels << (qobject_cast<QAbstractButton *>(w) ? qobject_cast<QAbstractButton *>(w)->text()
                       : qobject_cast<QGroupBox *>(w)   ? qobject_cast<QGroupBox *>(w)->title()
                                                        : QStringLiteral("?"));
    }
    return labels;
}

} // namespace

class TestLidarTabPage : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void newTab();
    void processingInterval_data();
    void processingInterval();
    void panelsReachTheView();
    void sensorAndGuideImagePanels();
    void transformPanelAndMode();
    void keysLeaveFocusedFieldsAlone();
    void guideImageButton();
};

void TestLidarTabPage::newTab()
{
    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    const QList<QWidget *> visible = {tab->addObjectBox, tab->layersBox, tab->detectionPanel, tab->scanView};
    for (QWidget *w : visible)
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    for (QWidget *w : {static_cast<QWidget *>(tab->selectedObjectBox), static_cast<QWidget *>(tab->sensorPanel),
                       static_cast<QWidget *>(tab->tuioPanel), static_cast<QWidget *>(tab->zonePanel),
                       static_cast<QWidget *>(tab->maskPanel), static_cast<QWidget *>(tab->guideImagePanel)})
        QVERIFY(!w->isVisible());
    QCOMPARE(tab->transformMode, 0);
    QCOMPARE(tab->scanView->transformMode, 0);
    QCOMPARE(tab->scanView->processor->interval(), 33);
    QCOMPARE(tab->objectList->count(), 0);
    QCOMPARE(tab->objectList->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(tab->propertyScrollArea->width(), 450);
    QCOMPARE(tab->propertyColumn->width(), 430);

    // Column order; both sensor commands ready (the first connection is Ethernet (TCP)).
    auto *column = qobject_cast<QVBoxLayout *>(tab->propertyColumn->layout());
    QList<QWidget *> order;
    for (int i = 0; i < column->count(); ++i) {
        if (QWidget *w = column->itemAt(i)->widget())
            order << w;
    }
    QCOMPARE(order, (QList<QWidget *>{tab->addObjectBox, tab->selectedObjectBox, tab->layersBox, tab->sensorPanel,
                                      tab->tuioPanel, tab->zonePanel, tab->maskPanel, tab->guideImagePanel,
                                      tab->detectionPanel}));
    QVERIFY(tab->searchLidarButton->isEnabled());
    QVERIFY(tab->sensorNetworkSettingsButton->isEnabled());
    QCOMPARE(tab->addRplidarSensorButton->objectName(), QStringLiteral("addRplidarSensorButton"));
    QCOMPARE(tab->addTriggerZoneButton->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(tab->addRectangleMaskButton->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!tab->addHokuyoSensorButton->icon().isNull());
    QVERIFY(!tab->addRplidarSensorButton->icon().isNull());
    // The selected-object panels carry the green frame.
    for (QGroupBox *box : {tab->sensorPanel, tab->tuioPanel, tab->zonePanel, tab->maskPanel, tab->guideImagePanel})
        QVERIFY(box->property("tarvolentSelectedObject").toBool());
    QVERIFY(!tab->detectionPanel->property("tarvolentSelectedObject").toBool());
}

void TestLidarTabPage::processingInterval_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("interval");
    QTest::newRow("30 Hz") << 30 << 33;
    QTest::newRow("240 Hz") << 240 << 4;
    QTest::newRow("16 Hz") << 16 << 63;
    QTest::newRow("1 Hz") << 1 << 1000;
}

void TestLidarTabPage::processingInterval()
{
    QFETCH(int, rate);
    QFETCH(int, interval);
    LidarTab tab;
    tab.processingRateSpin->setValue(rate);
    QCOMPARE(tab.scanView->processor->interval(), interval);
}

// Detection values go to the view (size tolerance as a fraction); every TUIO keystroke goes
// through as typed; pin warp switches "Show Pin Warp" on and off.
void TestLidarTabPage::panelsReachTheView()
{
    LidarTab tab;
    LidarScanWidget &view = *tab.scanView;
    QCOMPARE(view.detectionSettings.sizeTolerance, 0.5);
    QCOMPARE(view.detectionSettings.confirmationScans, 2);
    tab.sizeToleranceSpin->setValue(120);
    QCOMPARE(view.detectionSettings.sizeTolerance, 1.2);
    QCOMPARE(tab.sizeToleranceSpin->decimals(), 0);
    QCOMPARE(tab.sizeToleranceSpin->singleStep(), 10.0);
    tab.processNoiseSpin->setValue(0.0001);
    QCOMPARE(view.detectionSettings.processNoise, 0.0001);
    QCOMPARE(tab.processNoiseSpin->decimals(), 4);
    tab.showCentersCheck->setChecked(false);
    QVERIFY(!view.detectionEnabled);
    tab.maximumMissingSpin->setValue(7);
    QCOMPARE(view.detectionSettings.holdFrames, 7);

    QVERIFY(!tab.tuioSendCheck->isChecked());
    QVERIFY(!view.tuioOutputEnabled);
    tab.tuioHostEdit->clear();
    QTest::keyClicks(tab.tuioHostEdit, QStringLiteral("10.0."));
    QCOMPARE(view.tuioHost, QStringLiteral("10.0."));
    tab.tuioPortSpin->setValue(4444);
    tab.tuioFlipYCheck->setChecked(true);
    QCOMPARE(view.tuioPort, quint16(4444));
    QVERIFY(view.tuioFlipY && !view.tuioFlipX);

    QVERIFY(tab.pinWarpShowCheck->isChecked() && !tab.pinWarpShowCheck->isEnabled());
    tab.pinWarpEnableCheck->setChecked(true);
    QVERIFY(view.tuioPinWarpEnabled);
    QVERIFY(tab.pinWarpShowCheck->isEnabled());
    view.tuioPinPoints[0] = QPointF(0.2, 0.1);
    tab.pinColumnsSpin->setValue(4);
    QCOMPARE(view.tuioPinColumns, 4);
    QCOMPARE(view.tuioPinWarpPoints(), regularPinGrid(4, 3));
    view.selectedPins = {1};
    tab.pinWarpShowCheck->setChecked(false);
    QVERIFY(!view.tuioPinWarpVisible);
    QVERIFY(view.selectedPins.isEmpty());
    tab.pinWarpEnableCheck->setChecked(false);
    QVERIFY(!tab.pinWarpShowCheck->isEnabled());

    // The sensor panel's range and point size reach the view at once.
    tab.sensorMaximumRangeSpin->setValue(30.0);
    QCOMPARE(view.maximumRange, 30.0);
    view.pointLayerDirty = false;
    tab.sensorPointSizeSpin->setValue(5.0);
    QCOMPARE(view.defaultPointSize, 5.0);
    QVERIFY(view.pointLayerDirty);
}

void TestLidarTabPage::sensorAndGuideImagePanels()
{
    LidarTab tab;
    QCOMPARE(formLabels(tab.sensorForm),
             (QStringList{QStringLiteral("Connection"), QStringLiteral("Serial port"), QStringLiteral("Baud rate (bit/s)"),
                          QStringLiteral("IP address"), QStringLiteral("Network port"),
                          QStringLiteral("Sensor Network Settings..."), QStringLiteral("Scan mode"),
                          QStringLiteral("Force scan"), QStringLiteral("Motor speed"), QStringLiteral("Minimum range (m)"),
                          QStringLiteral("Maximum range (m)"), QStringLiteral("Minimum quality (0–63)"),
                          QStringLiteral("Connect"), QStringLiteral("Hardware Information"),
                          QStringLiteral("Point size (px)"), QStringLiteral("Show lines"), QStringLiteral("Flip"),
                          QStringLiteral("Point color")}));
    QCOMPARE(tab.sensorMotorSpeedSpin->text(), QStringLiteral("Default"));
    QCOMPARE(tab.sensorConnectionCombo->currentText(), QStringLiteral("Ethernet (TCP)"));
    QCOMPARE(tab.sensorBaudRateCombo->count(), 11);
    QCOMPARE(tab.sensorBaudRateCombo->itemData(7).toInt(), 256000);
    QCOMPARE(tab.sensorStatusLabel->objectName(), QStringLiteral("lidarStatus"));
    QCOMPARE(tab.sensorConnectButton->objectName(), QStringLiteral("lidarConnect"));
    QCOMPARE(tab.sensorPointColorButton->property("pointColor").value<QColor>(), QColor(53, 186, 255));

    // The transform fields went into the Selected Object panel.
    QCOMPARE(tab.sensorTransformBox->parentWidget(), tab.selectedObjectBox);
    QCOMPARE(tab.sensorTransform.scaleX->maximum(), 100.0);
    QVERIFY(tab.sensorTransform.rotation->wrapping());
    QCOMPARE(formLabels(tab.guideImageForm), (QStringList{QStringLiteral("Name"), QStringLiteral("Opacity (0–1)")}));
    QCOMPARE(tab.guideImagePositionXSpin->parentWidget(), tab.guideImageTransformBox);
    QCOMPARE(tab.guideImageRotationSpin->value(), 0.0);
    QCOMPARE(tab.guideImageWidthSpin->value(), 0.01); // no value set: the minimum above 0
    auto *selected = qobject_cast<QVBoxLayout *>(tab.selectedObjectBox->layout());
    QCOMPARE(selected->itemAt(0)->widget(), tab.transformPanel);
    QCOMPARE(selected->itemAt(1)->widget(), tab.sensorTransformBox);
    QCOMPARE(selected->itemAt(2)->widget(), tab.maskTransformBox);
    QCOMPARE(selected->itemAt(3)->widget(), tab.guideImageTransformBox);
    QCOMPARE(selected->itemAt(4)->widget(), tab.tuioTransformBox);

    // Serial fields with "Serial", network fields otherwise.
    tab.sensorConnectionCombo->setCurrentIndex(2);
    QVERIFY(!tab.sensorSerialPortCombo->isEnabled() && !tab.sensorBaudRateCombo->isEnabled()
            && !tab.sensorSerialRefreshButton->isEnabled());
    QVERIFY(tab.sensorHostEdit->isEnabled() && tab.sensorNetworkPortSpin->isEnabled());
    tab.sensorConnectionCombo->setCurrentIndex(0);
    QVERIFY(tab.sensorSerialPortCombo->isEnabled() && !tab.sensorHostEdit->isEnabled());

    // The motor speed is stored into the selected sensor, but not while the panel fills.
    tab.addRplidarSensor(QJsonObject());
    tab.selectedSensorIndex = 0;
    tab.sensorMotorSpeedSpin->setValue(600);
    QCOMPARE(tab.sensors[0]->settings.value(QStringLiteral("motor_speed")).toInt(), 600);
    tab.panelUpdating = true;
    tab.sensorMotorSpeedSpin->setValue(-1);
    QCOMPARE(tab.sensors[0]->settings.value(QStringLiteral("motor_speed")).toInt(), 600);
}

void TestLidarTabPage::transformPanelAndMode()
{
    LidarTransformPanel panel;
    QList<QList<double>> values;
    QList<int> modes;
    panel.setValuesChangedCallback([&](double x, double y, double r, double sx, double sy) { values.append({x, y, r, sx, sy}); });
    panel.setModeChangedCallback([&](int mode) { modes.append(mode); });
    panel.setValues(2000.0, -3.0, 45.0, 0.0, 4.0);
    QVERIFY(values.isEmpty());
    QCOMPARE(panel.positionXField->value(), 1000.0);
    QCOMPARE(panel.scaleXField->value(), 0.001);
    panel.rotationField->setValue(10.0);
    QCOMPARE(values, (QList<QList<double>>{{1000.0, -3.0, 10.0, 0.001, 4.0}}));
    panel.modeButtons[2]->click();
    panel.modeButtons[0]->click();
    QCOMPARE(modes, (QList<int>{2, 0}));
    panel.rotationField->setValue(360.0);
    panel.rotationField->stepUp();
    QCOMPARE(panel.rotationField->value(), -360.0); // wrapping

    LidarTab tab;
    const struct {
        int requested;
        int stored;
    } cases[] = {{7, 2}, {-5, -1}, {1, 1}};
    for (const auto &c : cases) {
        tab.setTransformMode(c.requested);
        QCOMPARE(tab.transformMode, c.stored);
        QCOMPARE(tab.scanView->transformMode, c.stored);
        for (QPushButton *const *buttons : {tab.transformPanel->modeButtons, tab.maskModeButtons, tab.tuioModeButtons}) {
            for (int i = 0; i < 3; ++i)
                QCOMPARE(buttons[i]->isChecked(), i == c.stored);
        }
    }
    // The panel's buttons set the mode.
    tab.transformPanel->modeButtons[0]->click();
    QCOMPARE(tab.transformMode, 0);
    tab.maskModeButtons[2]->click();
    QCOMPARE(tab.transformMode, 2);
}

// W, E, R, Q and X act on the view, except while the focus is in a line edit or spin box.
void TestLidarTabPage::keysLeaveFocusedFieldsAlone()
{
    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QApplication::setActiveWindow(tab.get());
    tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tab.get()));
    const bool worldAxes = transformAxisSpaceEnabled();

    for (QWidget *field : {static_cast<QWidget *>(tab->clusterDistanceSpin), static_cast<QWidget *>(tab->tuioHostEdit)}) {
        tab->tuioPanel->show(); // a hidden field cannot hold the focus
        field->setFocus();
        QTRY_VERIFY(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()));
        for (const Qt::Key key : {Qt::Key_E, Qt::Key_R, Qt::Key_Q, Qt::Key_X, Qt::Key_W})
            QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(tab->transformMode, 0);
        QCOMPARE(transformAxisSpaceEnabled(), worldAxes);
    }

    tab->scanView->setFocus();
    QTRY_VERIFY(tab->scanView->hasFocus());
    const struct {
        Qt::Key key;
        int mode;
    } keys[] = {{Qt::Key_E, 1}, {Qt::Key_R, 2}, {Qt::Key_Q, -1}, {Qt::Key_W, 0}};
    for (const auto &k : keys) {
        QTest::keyClick(tab->scanView, k.key);
        QCOMPARE(tab->transformMode, k.mode);
    }
    QTest::keyClick(tab->scanView, Qt::Key_X);
    QCOMPARE(transformAxisSpaceEnabled(), !worldAxes);
    QVERIFY(tab->scanView->hasFocus());
    QTest::keyClick(tab->scanView, Qt::Key_X);
    QCOMPARE(transformAxisSpaceEnabled(), worldAxes);
}

void TestLidarTabPage::guideImageButton()
{
    LidarTab tab;
    tab.addGuideImageButton->click(); // no callback: nothing happens
    QList<LidarTab *> calls;
    tab.setGuideImageCallback([&](LidarTab *t) { calls.append(t); });
    tab.addGuideImageButton->click();
    QCOMPARE(calls, QList<LidarTab *>{&tab});
}

QTEST_MAIN(TestLidarTabPage)
#include "tst_lidartab_page.moc"
