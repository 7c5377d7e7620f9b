// The lidar tab's panels: Point Detection, TUIO, Trigger Zone, the sensor panel, Mask and
// Guide Image, and what their controls call.
#include "lidar/LidarTab.h"

#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarWorkerThread.h"
#include "lidar/LidarTabWidgets.h"
#include "guidetab/CheckedSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

// A deviceField names a number that goes to a sensor or a receiver: its box refuses what is
// typed out of range instead of cutting it.
QSpinBox *intSpin(QWidget *parent, int minimum, int maximum, int value, const QString &deviceField = QString())
{
    QSpinBox *box = deviceField.isEmpty() ? new QSpinBox(parent) : new CheckedSpinBox(deviceField, parent);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QLabel *hostWarningLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #ff8a80;"));
    label->hide();
    return label;
}

QDoubleSpinBox *doubleSpin(QWidget *parent, double minimum, double maximum, double step, int decimals, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setValue(value);
    return box;
}

QWidget *checkBoxPair(QWidget *parent, QCheckBox **first, const QString &firstText, QCheckBox **second,
                      const QString &secondText)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    *first = new QCheckBox(firstText, row);
    *second = new QCheckBox(secondText, row);
    layout->addWidget(*first);
    layout->addWidget(*second);
    layout->addStretch(1);
    return row;
}

} // namespace

void LidarTab::buildDetectionPanels()
{
    detectionPanel = new QGroupBox(tr("Point Detection"), propertyColumn);
    detectionForm = new QFormLayout(detectionPanel);
    applyPanelFormSetup(detectionForm);
    QWidget *p = detectionPanel;
    const auto row = [this](const QString &label, QWidget *field, const QString &tip) {
        detectionForm->addRow(label, field);
        setFormRowToolTip(detectionForm, field, tip);
    };

    showCentersCheck = new QCheckBox(tr("Show centers and IDs"), p);
    showCentersCheck->setChecked(true);
    showCentersCheck->setToolTip(tr("현재 Scan에서 Cluster를 검출하고 중심점과 추적 ID를 표시합니다."));
    detectionForm->addRow(showCentersCheck);
    detectedObjectsLabel = new QLabel(QStringLiteral("0"), p);
    row(tr("Detected objects (count)"), detectedObjectsLabel,
        tr("클러스터링과 확인 스캔을 통과해 추적 ID가 부여된 최종 검출 대상 수입니다."));
    processingRateSpin = intSpin(p, 1, 240, 30);
    row(tr("Processing rate (Hz)"), processingRateSpin,
        tr("전체 포인트 결합, Point Detection, TUIO 전송 및 LiDAR 뷰 갱신의 최대 주파수입니다."));
    clusterDistanceSpin = doubleSpin(p, 0.01, 2.0, 0.01, 2, 0.5);
    row(tr("Cluster distance (m)"), clusterDistanceSpin,
        tr("이 거리 안에 있는 포인트를 같은 Cluster로 연결합니다. 값이 크면 서로 가까운 물체가 합쳐질 수 있습니다."));
    minimumPointsSpin = intSpin(p, 1, 1000, 3);
    row(tr("Minimum points (points)"), minimumPointsSpin,
        tr("Cluster로 인정하기 위한 최소 포인트 수입니다. 값을 높이면 작은 노이즈 검출이 줄어듭니다."));
    predictionDistanceSpin = doubleSpin(p, 0.01, 10.0, 0.05, 2, 0.5);
    row(tr("Prediction distance (m)"), predictionDistanceSpin,
        tr("정지하거나 느린 Track에 적용되는 기본 매칭 거리입니다. 속도에 따라 Adaptive factor가 이 거리를 확장합니다."));
    maximumSpeedSpin = doubleSpin(p, 0.01, 100.0, 0.1, 2, 10.0);
    row(tr("Maximum speed (m/s)"), maximumSpeedSpin,
        tr("Track이 이동할 수 있는 최대 속도입니다. 이 한계를 벗어난 Cluster에는 기존 ID를 연결하지 않습니다."));
    adaptiveFactorSpin = doubleSpin(p, 0.0, 10.0, 0.1, 2, 1.5);
    row(tr("Adaptive factor (×)"), adaptiveFactorSpin,
        tr("Track의 예측 이동량에 비례해 매칭 거리를 확장하는 배율입니다. Maximum speed가 최종 상한을 제한합니다."));
    sizeToleranceSpin = doubleSpin(p, 0.0, 1000.0, 10.0, 0, 50.0);
    row(tr("Size tolerance (%)"), sizeToleranceSpin,
        tr("이전 Track과 새 Cluster의 크기 차이 허용 비율입니다. 차이가 크면 같은 물체로 매칭하지 않습니다."));
    maximumMissingSpin = intSpin(p, 0, 300, 5);
    row(tr("Maximum missing (scans)"), maximumMissingSpin,
        tr("Cluster가 검출되지 않아도 예측 위치와 ID를 유지할 최대 Scan 수입니다."));
    confirmationSpin = intSpin(p, 1, 30, 2);
    row(tr("Confirmation (scans)"), confirmationSpin, tr("새 Cluster가 이 횟수만큼 연속 검출된 후 정식 ID를 발급합니다."));
    processNoiseSpin = doubleSpin(p, 0.0001, 10.0, 0.01, 4, 0.02);
    row(tr("Process noise (variance)"), processNoiseSpin,
        tr("물체 움직임 변화에 대한 허용값입니다. 높이면 급격한 움직임을 빠르게 따라가지만 중심점이 흔들릴 수 있습니다."));
    measurementNoiseSpin = doubleSpin(p, 0.0001, 10.0, 0.01, 4, 0.08);
    row(tr("Measurement noise (variance)"), measurementNoiseSpin,
        tr("LiDAR 측정 노이즈의 예상 크기입니다. 높이면 측정보다 예측을 더 신뢰하여 움직임이 부드러워집니다."));
    oneEuroCheck = new QCheckBox(tr("One Euro filter"), p);
    oneEuroCheck->setChecked(true);
    oneEuroCheck->setToolTip(
        tr("Kalman 추적 결과의 표시 중심점에 One Euro Filter를 적용하여 정지 흔들림과 이동 지연을 함께 줄입니다."));
    detectionForm->addRow(oneEuroCheck);
    minimumCutoffSpin = doubleSpin(p, 0.01, 100.0, 0.1, 2, 1.0);
    row(tr("Minimum cutoff (Hz)"), minimumCutoffSpin,
        tr("느리거나 정지한 중심점의 기본 필터 강도입니다. 낮추면 더 안정적이지만 반응이 느려집니다."));
    betaSpin = doubleSpin(p, 0.0, 100.0, 0.01, 3, 0.05);
    row(tr("Beta (×)"), betaSpin,
        tr("움직임이 빨라질 때 필터 지연을 줄이는 정도입니다. 높이면 빠르게 따라가지만 흔들림이 늘 수 있습니다."));
    derivativeCutoffSpin = doubleSpin(p, 0.01, 100.0, 0.1, 2, 1.0);
    row(tr("Derivative cutoff (Hz)"), derivativeCutoffSpin,
        tr("속도 변화값을 부드럽게 만드는 필터 주파수입니다. 낮추면 속도 노이즈에 덜 민감해집니다."));

    tuioPanel = new QGroupBox(QStringLiteral("TUIO"), propertyColumn);
    markSelectedObjectPanel(tuioPanel);
    tuioForm = new QFormLayout(tuioPanel);
    applyPanelFormSetup(tuioForm);
    QWidget *t = tuioPanel;
    tuioSendCheck = new QCheckBox(tr("Send TUIO /tuio/2Dcur"), t);
    tuioSendCheck->setToolTip(tr("사각형 안의 확정된 Track을 TUIO 1.1 UDP 메시지로 전송합니다."));
    tuioForm->addRow(tuioSendCheck);
    tuioHostEdit = new QLineEdit(QStringLiteral("127.0.0.1"), t);
    tuioForm->addRow(tr("IP address"), tuioHostEdit);
    setFormRowToolTip(tuioForm, tuioHostEdit, tr("TUIO 메시지를 받을 프로그램의 IPv4 또는 IPv6 주소입니다."));
    tuioHostWarning = hostWarningLabel(t);
    tuioForm->addRow(tuioHostWarning);
    tuioPortSpin = intSpin(t, 1, 65535, 3333, tr("Port"));
    tuioForm->addRow(tr("Port"), tuioPortSpin);
    setFormRowToolTip(tuioForm, tuioPortSpin, tr("TUIO UDP 수신 포트입니다. 일반적인 기본 포트는 3333입니다."));
    tuioReferenceCombo = new QComboBox(t);
    tuioReferenceCombo->addItem(tr("None"), -1);
    tuioReferenceCombo->setToolTip(tr("Match the TUIO rectangle to the selected Guide Image."));
    tuioForm->addRow(tr("Reference"), tuioReferenceCombo);
    tuioFitReferenceButton = new QPushButton(tr("Fit Reference"), t);
    tuioFitReferenceButton->setEnabled(false);
    // Fitting lays the region on a reference placed in the view (applyTuioReference); so says the tip.
    tuioFitReferenceButton->setToolTip(
        tr("Reference가 뷰에 놓여 있으면(Guide Image 또는 이미지 파일) TUIO 영역을 그 중심, 회전, 크기에 맞춥니다. "
           "뷰에 놓이지 않은 Guide는 현재 중심을 유지하고 회전을 0도로 한 뒤 Guide의 실제 크기에 맞춥니다."));
    tuioForm->addRow(tuioFitReferenceButton);
    tuioForm->addRow(tr("Flip"), checkBoxPair(t, &tuioFlipXCheck, tr("Flip X"), &tuioFlipYCheck, tr("Flip Y")));
    pinWarpEnableCheck = new QCheckBox(tr("Enable Pin Warp"), t);
    pinWarpEnableCheck->setToolTip(tr("Drag output pins in the viewport to warp TUIO coordinates."));
    tuioForm->addRow(pinWarpEnableCheck);
    pinWarpShowCheck = new QCheckBox(tr("Show Pin Warp"), t);
    pinWarpShowCheck->setChecked(true);
    pinWarpShowCheck->setEnabled(false);
    pinWarpShowCheck->setToolTip(tr("Show the Pin Warp grid and editing pins in the viewport."));
    tuioForm->addRow(pinWarpShowCheck);
    auto *grid = new QWidget(t);
    auto *gridLayout = new QHBoxLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    pinColumnsSpin = intSpin(grid, 2, 10, 3);
    pinRowsSpin = intSpin(grid, 2, 10, 3);
    gridLayout->addWidget(new QLabel(QStringLiteral("X"), grid));
    gridLayout->addWidget(pinColumnsSpin);
    gridLayout->addWidget(new QLabel(QStringLiteral("Y"), grid));
    gridLayout->addWidget(pinRowsSpin);
    tuioForm->addRow(tr("Pin grid"), grid);
    pinWarpResetButton = new QPushButton(tr("Reset Pin Warp"), t);
    tuioForm->addRow(pinWarpResetButton);
    tuioPanel->hide();
}

void LidarTab::buildTriggerZonePanel()
{
    zonePanel = new QGroupBox(tr("Trigger Zone"), propertyColumn);
    markSelectedObjectPanel(zonePanel);
    auto *form = new QFormLayout(zonePanel);
    zoneNameEdit = new QLineEdit(zonePanel);
    form->addRow(tr("Name"), zoneNameEdit);
    zoneEnabledCheck = new QCheckBox(tr("Send enter/exit"), zonePanel);
    zoneEnabledCheck->setChecked(true);
    form->addRow(zoneEnabledCheck);
    zoneProtocolCombo = new QComboBox(zonePanel);
    zoneProtocolCombo->addItem(QStringLiteral("UDP"), QStringLiteral("udp"));
    zoneProtocolCombo->addItem(QStringLiteral("TCP"), QStringLiteral("tcp"));
    form->addRow(tr("Protocol"), zoneProtocolCombo);
    zoneHostEdit = new QLineEdit(QStringLiteral("127.0.0.1"), zonePanel);
    form->addRow(tr("IP address"), zoneHostEdit);
    zoneHostWarning = hostWarningLabel(zonePanel);
    form->addRow(zoneHostWarning);
    zonePortSpin = intSpin(zonePanel, 1, 65535, 9000, tr("Port"));
    form->addRow(tr("Port"), zonePortSpin);
    zoneRadiusSpin = doubleSpin(zonePanel, 0.01, 1000.0, 1.0, 2, 0.2);
    form->addRow(tr("Radius (m)"), zoneRadiusSpin);
    zonePanel->hide();
}

void LidarTab::buildSensorPanel()
{
    sensorPanel = new QGroupBox(QStringLiteral("RPLIDAR"), propertyColumn);
    markSelectedObjectPanel(sensorPanel);
    auto *layout = new QVBoxLayout(sensorPanel);
    QWidget *p = sensorPanel;

    auto *nameRow = new QWidget(p);
    auto *nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(8);
    nameLayout->addWidget(new QLabel(tr("Name"), nameRow));
    sensorNameEdit = new QLineEdit(nameRow);
    sensorNameEdit->setPlaceholderText(tr("RPLIDAR name"));
    nameLayout->addWidget(sensorNameEdit, 1);
    layout->addWidget(nameRow);

    sensorAutoConnectCheck = new QCheckBox(tr("Auto connect when project opens"), p);
    sensorAutoConnectCheck->setToolTip(tr("Connect automatically after this LiDAR tab is restored from a project."));
    layout->addWidget(sensorAutoConnectCheck);

    sensorForm = new QFormLayout();
    sensorForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    sensorForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sensorForm->setHorizontalSpacing(10);
    sensorForm->setVerticalSpacing(7);
    layout->addLayout(sensorForm);

    sensorConnectionCombo = new QComboBox(p);
    sensorConnectionCombo->addItem(tr("Serial"), 0);
    sensorConnectionCombo->addItem(tr("Ethernet (TCP)"), 1);
    sensorConnectionCombo->addItem(tr("Ethernet (UDP)"), 2);
    sensorConnectionCombo->setCurrentIndex(1);
    sensorForm->addRow(tr("Connection"), sensorConnectionCombo);

    auto *serialRow = new QWidget(p);
    auto *serialLayout = new QHBoxLayout(serialRow);
    serialLayout->setContentsMargins(0, 0, 0, 0);
    sensorSerialPortCombo = new QComboBox(serialRow);
    sensorSerialPortCombo->setEditable(true);
    serialLayout->addWidget(sensorSerialPortCombo, 1);
    sensorSerialRefreshButton = new QPushButton(tr("Refresh"), serialRow);
    serialLayout->addWidget(sensorSerialRefreshButton);
    sensorForm->addRow(tr("Serial port"), serialRow);

    sensorBaudRateCombo = new QComboBox(p);
    for (const int rate : {9600, 19200, 38400, 57600, 115200, 128000, 230400, 256000, 460800, 921600, 1000000})
        sensorBaudRateCombo->addItem(QString::number(rate), rate);
    sensorForm->addRow(tr("Baud rate (bit/s)"), sensorBaudRateCombo);

    sensorHostEdit = new QLineEdit(QStringLiteral("192.168.11.2"), p);
    sensorHostEdit->setPlaceholderText(tr("LiDAR IP address"));
    sensorForm->addRow(tr("IP address"), sensorHostEdit);
    sensorNetworkPortSpin = intSpin(p, 1, 65535, 8089, tr("Network port"));
    sensorForm->addRow(tr("Network port"), sensorNetworkPortSpin);
    sensorNetworkSettingsButton = new QPushButton(tr("Sensor Network Settings..."), p);
    sensorNetworkSettingsButton->setToolTip(
        tr("Configure the sensor's own IP, subnet mask and gateway (supported RPLIDAR / Hokuyo / VISIOSCAN Ethernet "
           "models). RPLIDAR USR-K2/K7 bridges and VISIOSCAN also support port changes. USR settings show current and "
           "stored IP separately. K2 reboots after saving. Disconnect scanning first."));
    sensorForm->addRow(sensorNetworkSettingsButton);

    sensorScanModeCombo = new QComboBox(p);
    sensorScanModeCombo->addItem(tr("Typical (auto)"), -1);
    sensorScanModeCombo->setToolTip(tr("Supported modes are read from the connected RPLIDAR."));
    sensorForm->addRow(tr("Scan mode"), sensorScanModeCombo);
    sensorForceScanCheck = new QCheckBox(tr("Force scan"), p);
    sensorForm->addRow(sensorForceScanCheck);
    sensorMotorSpeedLabel = new QLabel(tr("Motor speed"), p);
    sensorMotorSpeedSpin = intSpin(p, -1, 65535, -1, tr("Motor speed"));
    sensorMotorSpeedSpin->setSpecialValueText(tr("Default"));
    sensorForm->addRow(sensorMotorSpeedLabel, sensorMotorSpeedSpin);
    sensorMinimumRangeSpin = doubleSpin(p, 0.0, 100.0, 1.0, 2, 0.05);
    sensorForm->addRow(tr("Minimum range (m)"), sensorMinimumRangeSpin);
    sensorMaximumRangeSpin = doubleSpin(p, 0.1, 100.0, 1.0, 1, 12.0);
    sensorForm->addRow(tr("Maximum range (m)"), sensorMaximumRangeSpin);
    sensorMinimumQualitySpin = intSpin(p, 0, 63, 1);
    sensorForm->addRow(tr("Minimum quality (0–63)"), sensorMinimumQualitySpin);
    sensorPointSizeSpin = doubleSpin(p, 1.0, 50.0, 1.0, 2, 3.0);
    sensorForm->addRow(tr("Point size (px)"), sensorPointSizeSpin);
    sensorShowLinesCheck = new QCheckBox(tr("Show lines from origin to points"), p);
    sensorShowLinesCheck->setToolTip(tr("Draw a line from this LiDAR's reference point to every visible scan point."));
    sensorForm->addRow(tr("Show lines"), sensorShowLinesCheck);
    QWidget *flips = checkBoxPair(p, &sensorFlipXCheck, tr("Flip X"), &sensorFlipYCheck, tr("Flip Y"));
    sensorFlipXCheck->setToolTip(tr("Mirror this LiDAR's scan points across its local X axis."));
    sensorFlipYCheck->setToolTip(tr("Mirror this LiDAR's scan points across its local Y axis."));
    sensorForm->addRow(tr("Flip"), flips);
    sensorPointColorButton = new QPushButton(tr("Choose..."), p);
    sensorPointColorButton->setProperty("pointColor", QColor(53, 186, 255));
    sensorPointColorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #35baff; color: #101820; }"));
    sensorForm->addRow(tr("Point color"), sensorPointColorButton);
    sensorTransform = makeTransformFields(p, 100.0);
    sensorForm->addRow(tr("Translate X"), sensorTransform.positionX);
    sensorForm->addRow(tr("Translate Y"), sensorTransform.positionY);
    sensorForm->addRow(tr("Rotation"), sensorTransform.rotation);
    sensorForm->addRow(tr("Scale"), sensorTransform.scaleX);

    int pointSizeRow = -1;
    sensorForm->getWidgetPosition(sensorPointSizeSpin, &pointSizeRow, nullptr);
    sensorConnectButton = new QPushButton(tr("Connect"), p);
    sensorConnectButton->setObjectName(QStringLiteral("lidarConnect"));
    sensorForm->insertRow(pointSizeRow < 1 ? 0 : pointSizeRow, sensorConnectButton);

    hardwareInfoBox = new QGroupBox(tr("Hardware Information"), p);
    auto *hardwareLayout = new QVBoxLayout(hardwareInfoBox);
    sensorHardwareLabel = new QLabel(tr("Not connected"), hardwareInfoBox);
    sensorHardwareLabel->setWordWrap(true);
    sensorHardwareLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sensorStatusLabel = new QLabel(tr("Disconnected"), hardwareInfoBox);
    sensorStatusLabel->setObjectName(QStringLiteral("lidarStatus"));
    sensorStatusLabel->setWordWrap(true);
    pointsLabel = new QLabel(tr("0 points"), hardwareInfoBox);
    hardwareLayout->addWidget(sensorHardwareLabel);
    hardwareLayout->addWidget(sensorStatusLabel);
    hardwareLayout->addWidget(pointsLabel);
    layout->addStretch(1);

    for (QWidget *field : std::initializer_list<QWidget *>{sensorTransform.positionX, sensorTransform.positionY,
                                                            sensorTransform.rotation, sensorTransform.scaleX})
        removeFormRow(sensorForm, field);
    sensorTransformBox = buildTransformBox(p, tr("Scale (×)"), sensorTransform, sensorModeButtons);
    layout->insertWidget(layout->count() - 1, sensorTransformBox);

    sensorForm->getWidgetPosition(sensorPointSizeSpin, &pointSizeRow, nullptr);
    sensorForm->insertRow(pointSizeRow < 1 ? 0 : pointSizeRow, hardwareInfoBox);
}

void LidarTab::buildMaskPanel()
{
    maskPanel = new QGroupBox(tr("Mask"), propertyColumn);
    markSelectedObjectPanel(maskPanel);
    auto *layout = new QVBoxLayout(maskPanel);
    auto *form = new QFormLayout();
    applyPanelFormSetup(form);
    layout->addLayout(form);
    maskNameLabel = new QLabel(tr("Name"), maskPanel);
    maskNameEdit = new QLineEdit(maskPanel);
    form->addRow(maskNameLabel, maskNameEdit);
    maskColorButton = new QPushButton(tr("Choose..."), maskPanel);
    form->addRow(tr("Mask color"), maskColorButton);
    maskInverseCheck = new QCheckBox(tr("Inverse"), maskPanel);
    maskInverseCheck->setToolTip(tr("Keep points inside this mask and hide points outside it."));
    form->addRow(maskInverseCheck);

    maskTransform = makeTransformFields(maskPanel, 100.0);
    maskTransformBox = buildTransformBox(maskPanel, tr("Scale (×)"), maskTransform, maskModeButtons);
    layout->addWidget(maskTransformBox);
    maskContinueDrawingButton = new QPushButton(tr("Continue Drawing"), maskPanel);
    layout->addWidget(maskContinueDrawingButton);
    maskPanel->hide();
}

void LidarTab::buildGuideImagePanel()
{
    guideImagePanel = new QGroupBox(tr("Guide Image"), propertyColumn);
    markSelectedObjectPanel(guideImagePanel);
    guideImageForm = new QFormLayout(guideImagePanel);
    applyPanelFormSetup(guideImageForm);
    QWidget *p = guideImagePanel;
    guideImageNameLabel = new QLabel(tr("Name"), p);
    guideImageNameEdit = new QLineEdit(p);
    guideImageForm->addRow(guideImageNameLabel, guideImageNameEdit);
    guideImagePositionXSpin = makeGuideImageSpinBox(p, -1000.0, 1000.0, 0.1, 3);
    guideImageForm->addRow(tr("Position X (m)"), guideImagePositionXSpin);
    guideImagePositionYSpin = makeGuideImageSpinBox(p, -1000.0, 1000.0, 0.1, 3);
    guideImageForm->addRow(tr("Position Y (m)"), guideImagePositionYSpin);
    guideImageWidthSpin = makeGuideImageSpinBox(p, 0.01, 1000.0, 0.1, 3);
    guideImageForm->addRow(tr("Width (m)"), guideImageWidthSpin);
    guideImageHeightSpin = makeGuideImageSpinBox(p, 0.01, 1000.0, 0.1, 3);
    guideImageForm->addRow(tr("Height (m)"), guideImageHeightSpin);
    guideImageRotationSpin = makeGuideImageSpinBox(p, -360.0, 360.0, 1.0, 2);
    guideImageRotationSpin->setWrapping(true);
    guideImageForm->addRow(tr("Rotation (deg)"), guideImageRotationSpin);
    guideImageOpacitySpin = makeGuideImageSpinBox(p, 0.0, 1.0, 0.05, 2);
    guideImageForm->addRow(tr("Opacity (0–1)"), guideImageOpacitySpin);
    guideImagePanel->hide();
}

void LidarTab::connectDetectionPanels()
{
    connect(showCentersCheck, &QCheckBox::toggled, this, [this] { applyDetectionPanel(); });
    connect(oneEuroCheck, &QCheckBox::toggled, this, [this] { applyDetectionPanel(); });
    for (QSpinBox *box : {minimumPointsSpin, maximumMissingSpin, confirmationSpin})
        connect(box, &QSpinBox::valueChanged, this, [this] { applyDetectionPanel(); });
    for (QDoubleSpinBox *box : {clusterDistanceSpin, predictionDistanceSpin, maximumSpeedSpin, adaptiveFactorSpin,
                                sizeToleranceSpin, processNoiseSpin, measurementNoiseSpin, minimumCutoffSpin, betaSpin,
                                derivativeCutoffSpin})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyDetectionPanel(); });
    applyDetectionPanel();

    connect(tuioSendCheck, &QCheckBox::toggled, this, [this] { applyTuioOutputPanel(); });
    connect(tuioHostEdit, &QLineEdit::textChanged, this, [this] {
        applyTuioOutputPanel();
        updateHostWarnings(true);
    });
    connect(tuioHostEdit, &QLineEdit::editingFinished, this, [this] { updateHostWarnings(); });
    connect(tuioPortSpin, &QSpinBox::valueChanged, this, [this] { applyTuioOutputPanel(); });
    connect(tuioFlipXCheck, &QCheckBox::toggled, this, [this] { applyTuioOutputPanel(); });
    connect(tuioFlipYCheck, &QCheckBox::toggled, this, [this] { applyTuioOutputPanel(); });
    connect(pinWarpEnableCheck, &QCheckBox::toggled, this, [this](bool on) { applyPinWarpEnabled(on); });
    connect(pinWarpShowCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (scanView)
            scanView->setTuioPinWarpVisible(on);
    });
    connect(pinWarpResetButton, &QPushButton::clicked, this, [this] { resetPinGrid(); });
    connect(pinColumnsSpin, &QSpinBox::valueChanged, this, [this] { resetPinGrid(); });
    connect(pinRowsSpin, &QSpinBox::valueChanged, this, [this] { resetPinGrid(); });
    connect(tuioReferenceCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        tuioReferenceGuideId = tuioReferenceCombo->itemData(index).toInt();
        tuioFitReferenceButton->setEnabled(tuioReferenceGuideId != -1);
        applyTuioReference(true);
    });
    connect(tuioFitReferenceButton, &QPushButton::clicked, this, [this] {
        if (tuioReferenceGuideId != -1)
            applyTuioReference(true);
    });
    for (QDoubleSpinBox *box : transformFieldList(tuioTransform))
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyTuioRegionPanel(); });
    applyTuioOutputPanel();
}

void LidarTab::connectObjectPanels()
{
    connect(addRectangleMaskButton, &QPushButton::clicked, this, [this] { addRectangleObject(); });
    connect(addCircleMaskButton, &QPushButton::clicked, this, [this] { addCircleObject(); });
    connect(addCurveMaskButton, &QPushButton::clicked, this, [this] { addCurveObject(); });
    connect(addTriggerZoneButton, &QPushButton::clicked, this, [this] { addTriggerZone(); });
    connect(addTuioButton, &QPushButton::clicked, this, [this] { addTuioObject(); });
    connect(addImageButton, &QPushButton::clicked, this, [this] { addImageFiles(); });
    connect(addRplidarSensorButton, &QPushButton::clicked, this, [this] {
        sensorPanel->show();
        addRplidarSensor(QJsonObject());
    });
    connect(addHokuyoSensorButton, &QPushButton::clicked, this, [this] { addHokuyoSensor(QJsonObject()); });
    connect(addVisioscanSensorButton, &QPushButton::clicked, this, [this] { addVisioscanSensor(QJsonObject()); });
    connect(addGuideImageButton, &QPushButton::clicked, this, [this] {
        if (guideImageCallback)
            guideImageCallback(this);
    });
    connect(searchLidarButton, &QPushButton::clicked, this, [this] { runLidarSearch(); });
    connect(sensorNetworkSettingsButton, &QPushButton::clicked, this, [this] { openSensorNetworkSettings(); });

    connect(zoneNameEdit, &QLineEdit::editingFinished, this, [this] {
        applyTriggerZonePanel();
        refreshObjectList();
    });
    connect(zoneHostEdit, &QLineEdit::editingFinished, this, [this] {
        applyTriggerZonePanel();
        updateHostWarnings();
    });
    connect(zoneHostEdit, &QLineEdit::textChanged, this, [this] { updateHostWarnings(true); });
    connect(zoneEnabledCheck, &QCheckBox::toggled, this, [this] { applyTriggerZonePanel(); });
    connect(zonePortSpin, &QSpinBox::valueChanged, this, [this] { applyTriggerZonePanel(); });
    connect(zoneProtocolCombo, &QComboBox::currentIndexChanged, this, [this] {
        applyTriggerZonePanel();
        updateHostWarnings();
    });
    connect(zoneRadiusSpin, &QDoubleSpinBox::valueChanged, this, [this] { applyTriggerZonePanel(); });

    connect(maskNameEdit, &QLineEdit::textChanged, this, [this](const QString &text) { renameSelectedCurveObject(text); });
    connect(maskColorButton, &QPushButton::clicked, this, [this] { chooseMaskColor(); });
    connect(maskInverseCheck, &QCheckBox::toggled, this, [this](bool on) { setSelectedMaskInverse(on); });
    connect(maskContinueDrawingButton, &QPushButton::clicked, this, [this] { continueDrawingSelectedMask(); });

    for (int i = 0; i < 3; ++i) {
        connect(sensorModeButtons[i], &QPushButton::clicked, this, [this, i] { setTransformMode(i); });
        for (QPushButton *const *buttons : {maskModeButtons, guideImageModeButtons, tuioModeButtons}) {
            connect(buttons[i], &QPushButton::clicked, this, [this, i] {
                setTransformMode(i);
                giveViewFocus();
            });
        }
    }

    connect(sensorNameEdit, &QLineEdit::textChanged, this, [this](const QString &text) { renameSelectedSensor(text); });
    connect(sensorMotorSpeedSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (panelUpdating || !sensorCurrent())
            return;
        LidarSensorObject &sensor = *sensors[std::size_t(selectedSensorIndex)];
        sensor.settings.insert(QStringLiteral("motor_speed"), value);
        if (sensor.worker && sensor.worker->isRunning())
            sensor.worker->requestedMotorSpeed.exchange(std::clamp(value, -1, 65535));
    });
    connect(sensorPointSizeSpin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (scanView) {
            scanView->defaultPointSize = std::max(value, 1.0);
            scanView->pointLayerDirty = true;
            scanView->requestRender();
        }
        if (panelUpdating)
            return;
        saveSelectedSensorSettings();
        updateCombinedScanFrame();
    });
    const auto commitSensor = [this] {
        if (panelUpdating)
            return;
        saveSelectedSensorSettings();
        updateCombinedScanFrame();
    };
    for (QCheckBox *box : {sensorShowLinesCheck, sensorFlipXCheck, sensorFlipYCheck})
        connect(box, &QCheckBox::toggled, this, commitSensor);
    // The view labels each sensor with the address it will connect to.
    connect(sensorConnectionCombo, &QComboBox::currentIndexChanged, this, [this, commitSensor] {
        updateConnectionFields();
        commitSensor();
    });
    connect(sensorHostEdit, &QLineEdit::textChanged, this, commitSensor);
    connect(sensorSerialPortCombo, &QComboBox::currentTextChanged, this, commitSensor);
    for (QDoubleSpinBox *box : transformFieldList(sensorTransform))
        connect(box, &QDoubleSpinBox::valueChanged, this, commitSensor);
    connect(sensorConnectButton, &QPushButton::clicked, this, [this] { connectButtonClickedSlot(); });
    connect(sensorSerialRefreshButton, &QPushButton::clicked, this, [this] { refreshSerialPorts(); });
    connect(sensorPointColorButton, &QPushButton::clicked, this, [this] { choosePointColor(); });
    for (QDoubleSpinBox *box : transformFieldList(maskTransform))
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyMaskTransformFields(); });
    connect(sensorMaximumRangeSpin, &QDoubleSpinBox::valueChanged, scanView, &LidarScanWidget::setMaximumRange);

    connect(objectList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { selectObjectFromList(current); });
    connect(objectList, &QListWidget::itemSelectionChanged, this, [this] { syncSelectionFromList(); });
    connect(objectList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { applyObjectItemChange(item); });
    connect(objectList->model(), &QAbstractItemModel::rowsMoved, this, [this] { reorderSensorsFromList(); });
}

void LidarTab::applyDetectionPanel()
{
    if (!scanView)
        return;
    scanView->setCenterDetectionSettings(
        showCentersCheck->isChecked(), clusterDistanceSpin->value(), minimumPointsSpin->value(),
        predictionDistanceSpin->value(), maximumMissingSpin->value(), confirmationSpin->value(),
        processNoiseSpin->value(), measurementNoiseSpin->value(), maximumSpeedSpin->value(),
        adaptiveFactorSpin->value(), sizeToleranceSpin->value() / 100.0, oneEuroCheck->isChecked(),
        minimumCutoffSpin->value(), betaSpin->value(), derivativeCutoffSpin->value());
}

void LidarTab::applyTuioOutputPanel()
{
    if (!scanView)
        return;
    scanView->setTuioOutput(tuioSendCheck->isChecked(), tuioHostEdit->text(), tuioPortSpin->value(),
                            tuioFlipXCheck->isChecked(), tuioFlipYCheck->isChecked());
}

void LidarTab::updateHostWarnings(bool typing)
{
    const auto update = [typing](QLabel *label, const QString &text, bool needsAddress) {
        if (!label)
            return;
        const QString host = text.trimmed();
        const bool refused = needsAddress && !host.isEmpty() && QHostAddress(host).isNull();
        if (refused && typing)
            return;
        label->setText(refused ? tr("\"%1\" is not an IP address: nothing is sent. Enter one such as 127.0.0.1.")
                                     .arg(host)
                               : QString());
        label->setVisible(refused);
    };
    update(tuioHostWarning, tuioHostEdit->text(), true);
    // A TCP zone connects by name.
    update(zoneHostWarning, zoneHostEdit->text(), zoneProtocolCombo->currentData().toString() != QLatin1String("tcp"));
}

void LidarTab::applyPinWarpEnabled(bool enabled)
{
    if (scanView)
        scanView->setTuioPinWarp(enabled, pinColumnsSpin->value(), pinRowsSpin->value(), scanView->tuioPinWarpPoints());
    pinWarpShowCheck->setEnabled(enabled);
}

void LidarTab::resetPinGrid()
{
    if (!scanView)
        return;
    const int columns = pinColumnsSpin->value();
    const int rows = pinRowsSpin->value();
    scanView->setTuioPinWarp(pinWarpEnableCheck->isChecked(), columns, rows, regularPinGrid(columns, rows));
}
