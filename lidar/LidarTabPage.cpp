// The lidar tab's page: the property column beside the scan view, the connections, the
// shortcuts and the processing timer.
#include "lidar/LidarTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/LayerKindIcon.h"
#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTabIcons.h"
#include "lidar/LidarTabWidgets.h"
#include "lidar/LidarTransformPanel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

bool lidarTabFocusInTextField()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return true;
    }
    return false;
}

LidarTab::LidarTab(QWidget *parent) : QWidget(parent)
{
    auto *pageLayout = new QHBoxLayout(this);
    pageLayout->setContentsMargins(12, 12, 12, 12);
    pageLayout->setSpacing(12);

    propertyColumn = new QWidget(this);
    propertyColumn->setFixedWidth(430);
    auto *column = new QVBoxLayout(propertyColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    layersBox = new QGroupBox(tr("Layers"), propertyColumn);
    auto *layersLayout = new QVBoxLayout(layersBox);
    objectList = new LayerListWidget(layersBox, QAbstractItemView::ExtendedSelection, true, true);
    layersLayout->addWidget(objectList);
    configureLayerList(objectList, 0, 1, 6);

    buildAddObjectBox();
    buildDetectionPanels();
    buildTriggerZonePanel();
    buildSensorPanel();
    buildMaskPanel();
    buildGuideImagePanel();
    buildSelectedObjectPanel();

    connect(guideImageNameEdit, &QLineEdit::textChanged, this, [this] { applyGuideImagePanel(); });
    for (QDoubleSpinBox *box : {guideImagePositionXSpin, guideImagePositionYSpin, guideImageWidthSpin,
                                guideImageHeightSpin, guideImageRotationSpin, guideImageOpacitySpin})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyGuideImagePanel(); });

    scanView = new LidarScanWidget(this);
    scanView->frameProcessedCallback = [this](const LidarProcessedFrame &frame) { applyProcessedFrame(frame); };
    scanView->setImageFilesDroppedCallback(
        [this](const QStringList &files, const QPoint &position) { addDroppedImageFiles(files, position); });
    scanView->viewCurveEditedCallback = [this](int id, const LidarCurveObject &curve) {
        for (LidarCurveObject &mask : masks) {
            if (mask.id == id) {
                mask = curve;
                break;
            }
        }
        if (maskCurrent())
            updateMaskPanel();
        updateCombinedScanFrame();
    };
    scanView->viewObjectClickedCallback = [this](bool isCurve, int id) { selectObjectFromView(isCurve, id); };
    scanView->viewTransformCallback = [this](int mode, int axis, const QPointF &delta, double metresPerPixel) {
        transformSelection(mode, axis, delta, metresPerPixel);
    };
    scanView->viewRectSelectionCallback = [this](const QSet<int> &ids, bool additive) {
        selectObjectsFromRect(ids, additive);
    };

    for (QWidget *box : {static_cast<QWidget *>(addObjectBox), static_cast<QWidget *>(selectedObjectBox),
                         static_cast<QWidget *>(layersBox), static_cast<QWidget *>(sensorPanel),
                         static_cast<QWidget *>(tuioPanel), static_cast<QWidget *>(zonePanel),
                         static_cast<QWidget *>(maskPanel), static_cast<QWidget *>(guideImagePanel),
                         static_cast<QWidget *>(detectionPanel)})
        column->addWidget(box);
    column->addStretch(1);

    propertyScrollArea = new QScrollArea(this);
    propertyScrollArea->setWidgetResizable(true);
    propertyScrollArea->setFrameShape(QFrame::NoFrame);
    propertyScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propertyScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    propertyScrollArea->setFixedWidth(450);
    propertyScrollArea->setWidget(propertyColumn);
    pageLayout->addWidget(propertyScrollArea, 0);
    pageLayout->addWidget(scanView, 1);

    connectDetectionPanels();
    connectObjectPanels();
    createShortcuts();
    setTransformMode(0);

    updateProcessingInterval();
    connect(processingRateSpin, &QSpinBox::valueChanged, this, [this] { updateProcessingInterval(); });

    updateConnectionFields();
    refreshSerialPorts();
    sensorPanel->hide();
    sensorTransformBox->hide();

    undoCommitTimer = new QTimer(this);
    undoCommitTimer->setSingleShot(true);
    undoCommitTimer->setInterval(250);
    connect(undoCommitTimer, &QTimer::timeout, this, [this] { commitUndoStep(); });
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    // After the main window has applied its stored settings: neither leaves an undo step.
    QTimer::singleShot(0, this, [this] { clearUndoHistory(); });
}

void LidarTab::setGuideImageCallback(std::function<void(LidarTab *)> callback)
{
    guideImageCallback = std::move(callback);
}

void LidarTab::updateProcessingInterval()
{
    if (!scanView || !processingRateSpin)
        return;
    const int rate = std::max(processingRateSpin->value(), 1);
    scanView->processor->setInterval(std::max(1, int(std::lround(1000.0 / rate))));
}

void LidarTab::buildAddObjectBox()
{
    addObjectBox = new QGroupBox(tr("Add Object"), propertyColumn);
    auto *grid = new QGridLayout(addObjectBox);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    addObjectBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addObjectBox->setFixedWidth(430);

    const auto button = [&](int row, int column, const QString &text, const QString &objectName, const QIcon &icon,
                            const QString &toolTip, int columnSpan = 1) {
        auto *b = new QPushButton(icon, text, addObjectBox);
        if (!objectName.isEmpty())
            b->setObjectName(objectName);
        b->setIconSize(QSize(20, 20));
        b->setMinimumHeight(28);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setMinimumWidth(0);
        b->setCursor(Qt::PointingHandCursor);
        if (!toolTip.isEmpty())
            b->setToolTip(toolTip);
        grid->addWidget(b, row, column, 1, columnSpan);
        return b;
    };
    addVisioscanSensorButton =
        button(0, 0, QStringLiteral("VISIOSCAN"), QStringLiteral("addVisioscanSensorButton"), visioscanSensorIcon(),
               tr("Add a BEA LZR-VISIOSCAN RD Ethernet sensor (TCP or UDP, port 3050)."));
    addRplidarSensorButton = button(0, 1, QStringLiteral("RPLIDAR"), QStringLiteral("addRplidarSensorButton"),
                                    rplidarSensorIcon(), tr("Add or select an RPLIDAR sensor."));
    addHokuyoSensorButton = button(0, 2, QStringLiteral("Hokuyo"), QStringLiteral("addHokuyoSensorButton"),
                                   hokuyoSensorIcon(), tr("Add a Hokuyo URG Serial or Ethernet sensor."));
    addRectangleMaskButton = button(1, 0, tr("Rectangle Mask"), QString(), layerKindIcon(0), QString());
    addCircleMaskButton = button(1, 1, tr("Circle Mask"), QString(), layerKindIcon(1), QString());
    addCurveMaskButton = button(1, 2, tr("Curve Mask"), QString(), layerKindIcon(2),
                                tr("Click points in the viewport, then click the first point to close the mask."));
    addTuioButton = button(2, 0, QStringLiteral("TUIO"), QString(), tuioRegionIcon(), tr("Add a TUIO output region object."));
    addImageButton = button(2, 1, tr("Image"), QString(), guideImageLayerIcon(),
                            tr("Add image files as independent LiDAR viewport objects."));
    addTriggerZoneButton = button(2, 2, tr("Trigger Zone"), QString(), triggerZoneIcon(),
                                  tr("Add a circular UDP trigger area for detected objects."));
    addTriggerZoneButton->unsetCursor();
    addGuideImageButton = button(3, 0, tr("Guide Image"), QStringLiteral("addGuideImageButton"), guideImageLayerIcon(),
                                 tr("Add a Guide tab image to the LiDAR viewport."));
    addGuideImageButton->setLayoutDirection(Qt::LeftToRight);
    searchLidarButton = button(4, 0, tr("Search LiDAR"), QString(), style()->standardIcon(QStyle::SP_BrowserReload),
                               tr("Find supported RPLIDAR and Hokuyo sensors on the local IPv4 subnet."), 3);
    searchLidarButton->setIconSize(QSize(18, 18));
}

void LidarTab::buildSelectedObjectPanel()
{
    selectedObjectBox = new QGroupBox(tr("Selected Object"), propertyColumn);
    auto *layout = new QVBoxLayout(selectedObjectBox);
    sensorTransformBox->setParent(selectedObjectBox);
    layout->addWidget(sensorTransformBox);
    maskTransformBox->setParent(selectedObjectBox);
    layout->addWidget(maskTransformBox);

    for (QDoubleSpinBox *box : transformFieldList(guideImageTransformFields()))
        moveFormRowField(guideImageForm, selectedObjectBox, box);
    guideImageTransformBox =
        buildTransformBox(selectedObjectBox, tr("Size (m)"), guideImageTransformFields(), guideImageModeButtons);
    layout->addWidget(guideImageTransformBox);

    tuioTransform = makeTransformFields(selectedObjectBox, 1000.0);
    tuioTransformBox = buildTransformBox(selectedObjectBox, tr("Scale (×)"), tuioTransform, tuioModeButtons);
    layout->addWidget(tuioTransformBox);
    for (QGroupBox *box : {sensorTransformBox, maskTransformBox, guideImageTransformBox, tuioTransformBox})
        box->hide();

    transformPanel = new LidarTransformPanel(selectedObjectBox);
    layout->insertWidget(0, transformPanel);
    transformPanel->setModeChangedCallback([this](int mode) {
        setTransformMode(mode);
        giveViewFocus(Qt::ShortcutFocusReason);
    });
    transformPanel->setValuesChangedCallback(
        [this](double x, double y, double rotation, double scaleX, double scaleY) {
            applyTransformPanelValues(x, y, rotation, scaleX, scaleY);
        });
    selectedObjectBox->hide();
}

void LidarTab::createShortcuts()
{
    const auto shortcut = [this](const QKeySequence &key, auto command) {
        auto *s = new QShortcut(key, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, command);
    };
    shortcut(QKeySequence(Qt::Key_Delete), [this] { deleteSelectedObjects(); });
    const struct {
        Qt::Key key;
        int mode;
    } modes[] = {{Qt::Key_W, 0}, {Qt::Key_E, 1}, {Qt::Key_R, 2}, {Qt::Key_Q, -1}};
    for (const auto &m : modes)
        shortcut(QKeySequence(m.key), [this, mode = m.mode] { transformModeShortcutSlot(mode); });
    shortcut(QKeySequence(Qt::Key_X), [this] { toggleTransformHandleSpaceSlot(); });
    shortcut(QKeySequence(Qt::Key_H), [this] { toggleSelectedObjectsVisible(); });
    shortcut(QKeySequence(Qt::Key_G), [this] { toggleSelectedSensorPoints(); });
    shortcut(QKeySequence::Undo, [this] { undoShortcutSlot(false); });
    shortcut(QKeySequence::Redo, [this] { undoShortcutSlot(true); });
    shortcut(QKeySequence(QStringLiteral("Ctrl+U")), [this] { undoShortcutSlot(true); });
    shortcut(QKeySequence::Copy, [this] {
        if (!lidarTabFocusInTextField())
            copySelection();
    });
    shortcut(QKeySequence::Paste, [this] {
        if (!lidarTabFocusInTextField())
            pasteClipboard();
    });
}

void LidarTab::toggleTransformHandleSpaceSlot()
{
    if (lidarTabFocusInTextField() || !scanView)
        return;
    toggleTransformAxisSpace(nullptr);
    scanView->markLayersDirty();
    scanView->setFocus(Qt::OtherFocusReason);
}

void LidarTab::giveViewFocus(Qt::FocusReason reason)
{
    if (scanView)
        scanView->setFocus(reason);
}
