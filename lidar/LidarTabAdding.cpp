// Objects coming into a lidar tab with their names, ids, defaults and places, and leaving
// it after a question.
#include "lidar/LidarTab.h"

#include "d3d/SharedGuideTexture.h"
#include "guide/MaskShapes.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTransformPanel.h"
#include "lidar/LidarWorkerThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QDoubleSpinBox>

#include <algorithm>
#include <utility>

namespace {

QImage loadImageFile(const QString &path)
{
    return QImageReader(path).read();
}

// 2 m wide, the height keeping the picture's aspect (at least 1 px wide, 0.01 m high).
double imageFileHeightMetres(const QImage &image)
{
    return std::max(2.0 * image.height() / double(std::max(image.width(), 1)), 0.01);
}

CurveMaskPoint cornerPoint(const QPointF &p)
{
    CurveMaskPoint point;
    point.anchor = point.inHandle = point.outHandle = p;
    point.handles_broken = true;
    point.handles_linear = true;
    return point;
}

} // namespace

void LidarTab::addRectangleObject()
{
    QList<CurveMaskPoint> points;
    for (const QPointF &corner : {QPointF(-1, -0.75), QPointF(1, -0.75), QPointF(1, 0.75), QPointF(-1, 0.75)})
        points.append(cornerPoint(corner));
    addClosedMask(QStringLiteral("rectangle"), tr("Rectangle Mask %1"), points);
}

void LidarTab::addCircleObject()
{
    addClosedMask(QStringLiteral("circle"), tr("Circle Mask %1"),
                  defaultCurveMaskPoints(QPointF(0, 0), QSizeF(1.7, 1.7), 0.0));
}

void LidarTab::addClosedMask(const QString &shape, const QString &namePattern, const QList<CurveMaskPoint> &points)
{
    saveSelectedSensorSettings();
    LidarCurveObject mask;
    mask.id = newObjectId();
    mask.name = namePattern.arg(masks.size() + 1);
    mask.shape = shape;
    mask.closed = true;
    mask.points = points;
    masks.append(mask);
    selectCurveObject(int(masks.size()) - 1);
    refreshObjectList();
    setTransformMode(0);
    if (scanView)
        scanView->setCurveObjects(masks, mask.id);
    updateCombinedScanFrame();
    giveViewFocus();
}

void LidarTab::addCurveObject()
{
    saveSelectedSensorSettings();
    LidarCurveObject mask;
    mask.id = newObjectId();
    mask.name = tr("Curve Mask %1").arg(masks.size() + 1);
    mask.shape = QStringLiteral("curve");
    masks.append(mask);
    selectCurveObject(int(masks.size()) - 1);
    refreshObjectList();
    setTransformMode(-1);
    if (!scanView)
        return;
    scanView->beginPointPick(mask.id, [this](int curveId, const LidarCurveObject &curve) {
        for (LidarCurveObject &m : masks) {
            if (m.id == curveId) {
                m = curve;
                break;
            }
        }
        if (scanView)
            scanView->setCurveObjects(masks, curveId);
        updateCombinedScanFrame();
    });
    giveViewFocus();
}

void LidarTab::addTriggerZone()
{
    saveSelectedSensorSettings();
    LidarTriggerZone zone;
    zone.id = newObjectId();
    zone.name = tr("Trigger Zone %1").arg(triggerZones.size() + 1);
    triggerZones.append(zone);
    selectedObjectIds = {zone.id};
    selectedSensorIndex = selectedCurveIndex = selectedGuideImageIndex = -1;
    selectedZoneIndex = int(triggerZones.size()) - 1;
    tuioObjectSelected = false;
    fillTriggerZonePanel(zone);
    if (scanView)
        scanView->setTriggerZones(triggerZones, zone.id);
    refreshObjectList();
    updateObjectPanels();
    updateCombinedScanFrame();
}

void LidarTab::addTuioObject()
{
    saveSelectedSensorSettings();
    if (!tuioObjectExists) {
        tuioObjectExists = true;
        tuioObjectId = newObjectId();
        tuioObjectVisible = true;
        if (tuioReferenceGuideId == -1)
            resetTuioRegion(false);
    }
    selectedSensorIndex = selectedCurveIndex = selectedGuideImageIndex = selectedZoneIndex = -1;
    tuioObjectSelected = true;
    sensorPanel->hide();
    maskPanel->hide();
    guideImagePanel->hide();
    tuioPanel->show();
    pushTuioState(true);
    setTransformMode(-1);
    updateObjectPanels();
    updateCombinedScanFrame();
    refreshObjectList();
    updateCombinedScanFrame();
}

void LidarTab::addGuideImageObject(const QString &name, const QImage &image, int sourceId, double widthMetres,
                                   double heightMetres, const QPointF &centre, const QString &sourceFilePath,
                                   const QSharedPointer<SharedGuideTexture> &renderSource)
{
    const bool sourceValid = renderSource && renderSource->isValid();
    if (image.isNull() && !sourceValid)
        return;
    saveSelectedSensorSettings();
    LidarGuideImageObject object;
    object.id = newObjectId();
    object.sourceId = sourceId;
    if (!name.trimmed().isEmpty())
        object.name = name;
    else
        object.name = (sourceId >= 0 ? tr("Guide Image %1") : tr("Image %1")).arg(guideImages.size() + 1);
    const QString path = QDir::fromNativeSeparators(sourceFilePath).trimmed();
    object.sourceFilePath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    object.renderSource = renderSource;
    object.image = sourceValid ? QImage() : image;
    object.centerX = centre.x();
    object.centerY = centre.y();
    object.baseSize = object.size = QSizeF(std::max(widthMetres, 0.01), std::max(heightMetres, 0.01));
    guideImages.append(object);

    selectedSensorIndex = selectedCurveIndex = selectedZoneIndex = -1;
    selectedGuideImageIndex = int(guideImages.size()) - 1;
    tuioObjectSelected = false;
    if (scanView)
        scanView->setTriggerZones(triggerZones, -1);
    tuioPanel->hide();
    guideImagePanel->show();
    guideImagePanel->setTitle(sourceId < 0 ? tr("Image") : tr("Guide Image"));
    guideImagePanelUpdating = true;
    updateGuideImageNameField(guideImageNameLabel, guideImageNameEdit, object);
    guideImagePositionXSpin->setValue(object.centerX);
    guideImagePositionYSpin->setValue(object.centerY);
    guideImageWidthSpin->setValue(1.0);
    guideImageHeightSpin->setValue(1.0);
    guideImageRotationSpin->setValue(object.rotationDeg);
    guideImageOpacitySpin->setValue(object.opacity);
    guideImagePanelUpdating = false;
    pushTuioState(false);
    refreshObjectList();
    if (scanView)
        scanView->setGuideImageObjects(guideImages, object.id);
    updateCombinedScanFrame();
}

void LidarTab::addImageFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Add Image"), QString(),
        tr("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.ico *.tif *.tiff);;All Files (*)"));
    if (files.isEmpty())
        return;
    // The step the button's press opened has lapsed, unchanged, while the dialog was open.
    beginUndoStep();
    for (const QString &file : files) {
        const QImage image = loadImageFile(file);
        if (image.isNull()) {
            QMessageBox::warning(this, tr("Add Image"), tr("Failed to load image:\n%1").arg(QDir::toNativeSeparators(file)),
                                 QMessageBox::Ok);
            continue;
        }
        const QFileInfo info(file);
        addGuideImageObject(info.completeBaseName(), image, -1, 2.0, imageFileHeightMetres(image), QPointF(0, 0),
                            info.absoluteFilePath(), nullptr);
    }
    commitUndoStep();
}

void LidarTab::addDroppedImageFiles(const QStringList &files, const QPoint &position)
{
    if (files.isEmpty())
        return;
    // A drop comes without the press that opens an undo step for the buttons.
    beginUndoStep();
    const QPointF drop = scanView ? scanView->screenToWorld(QPointF(position)) : QPointF(0, 0);
    int added = 0;
    for (const QString &file : files) {
        const QImage image = loadImageFile(file);
        if (image.isNull())
            continue;
        const QFileInfo info(file);
        addGuideImageObject(info.completeBaseName(), image, -1, 2.0, imageFileHeightMetres(image),
                            drop + QPointF(0.12 * added, -0.12 * added), info.absoluteFilePath(), nullptr);
        ++added;
    }
    commitUndoStep();
    if (added == 0)
        QMessageBox::warning(this, tr("Add Image"), tr("No supported image files could be loaded."));
    giveViewFocus();
}

void LidarTab::addRplidarSensor(const QJsonObject &settings)
{
    addSensor(QStringLiteral("rplidar"), settings);
}

void LidarTab::addHokuyoSensor(const QJsonObject &settings)
{
    addSensor(QStringLiteral("hokuyo"), settings);
}

void LidarTab::addVisioscanSensor(const QJsonObject &settings)
{
    addSensor(QStringLiteral("visioscan"), settings);
}

QString LidarTab::sensorNamePattern(const QString &type)
{
    return lidarSensorNamePattern(type);
}

QSet<int> LidarTab::heldObjectIds() const
{
    QSet<int> ids;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors)
        ids.insert(sensor->id);
    for (const LidarCurveObject &mask : masks)
        ids.insert(mask.id);
    for (const LidarGuideImageObject &image : guideImages)
        ids.insert(image.id);
    for (const LidarTriggerZone &zone : triggerZones)
        ids.insert(zone.id);
    if (tuioObjectExists)
        ids.insert(tuioObjectId);
    return ids;
}

int LidarTab::newSensorId()
{
    return lidarNewId(sensorIdCounter, kFirstLidarSensorId, [this] { return heldObjectIds(); });
}

int LidarTab::newObjectId()
{
    return lidarNewId(objectIdCounter, kFirstLidarObjectId, [this] { return heldObjectIds(); });
}

void LidarTab::addSensor(const QString &type, const QJsonObject &given)
{
    LidarSensorRecord sensor = lidarSensorRecordFromJson(type, given, int(sensors.size()) + 1);
    // The count moves on even for a sensor that brings its own id.
    sensor.id = newSensorId();
    const int stored = lidarStoredSensorId(given);
    if (stored >= 0) {
        sensor.id = stored;
        lidarCountPast(sensorIdCounter, stored);
    }
    addSensorRecord(sensor);
}

void LidarTab::addSensorRecord(const LidarSensorRecord &record)
{
    saveSelectedSensorSettings();
    auto sensor = std::make_unique<LidarSensorObject>();
    sensor->id = record.id;
    sensor->name = record.name;
    sensor->settings = record.settings;
    sensor->disconnectCount = record.disconnectCount;
    sensor->visible = record.visible;
    sensors.push_back(std::move(sensor));
    refreshObjectList();
    selectSensor(int(sensors.size()) - 1);
    refreshObjectList();
}

void LidarTab::deleteSelectedObjects()
{
    const QSet<int> ids = selectedObjectIds;
    if (ids.isEmpty())
        return;
    QStringList names;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        if (ids.contains(sensor->id))
            names << sensor->name;
    }
    for (const LidarCurveObject &mask : std::as_const(masks)) {
        if (ids.contains(mask.id))
            names << mask.name;
    }
    for (const LidarGuideImageObject &image : std::as_const(guideImages)) {
        if (ids.contains(image.id))
            names << image.name;
    }
    for (const LidarTriggerZone &zone : std::as_const(triggerZones)) {
        if (ids.contains(zone.id))
            names << zone.name;
    }
    const bool tuioSelected = tuioObjectExists && ids.contains(tuioObjectId);
    if (tuioSelected)
        names << QStringLiteral("TUIO");

    const bool several = names.size() >= 2;
    const QString title = several ? tr("Delete Objects") : tr("Delete Object");
    const QString text =
        several ? tr("Delete the %1 selected objects?\n\nThese objects and their settings will be removed from the "
                     "project.")
                      .arg(names.size())
                : tr("Delete '%1'?\n\nThis object and its settings will be removed from the project.")
                      .arg(names.value(0));
    if (QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    QList<LidarSensorObject *> deleted;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        if (ids.contains(sensor->id))
            deleted << sensor.get();
    }
    stopSensorWorkers(deleted, 3500, true);
    for (std::size_t i = sensors.size(); i-- > 0;) {
        if (ids.contains(sensors[i]->id))
            sensors.erase(sensors.begin() + std::ptrdiff_t(i));
    }
    masks.removeIf([&](const LidarCurveObject &m) { return ids.contains(m.id); });
    guideImages.removeIf([&](const LidarGuideImageObject &g) { return ids.contains(g.id); });
    triggerZones.removeIf([&](const LidarTriggerZone &z) { return ids.contains(z.id); });
    if (tuioSelected) {
        tuioObjectExists = false;
        tuioSendCheck->setChecked(false);
        if (scanView) {
            scanView->setTuioObject(false, false, false, -1);
            scanView->requestRender();
        }
    }

    selectedObjectIds.clear();
    selectedSensorIndex = selectedCurveIndex = selectedGuideImageIndex = selectedZoneIndex = -1;
    tuioObjectSelected = false;
    hideKindPanels();
    if (scanView) {
        scanView->setCurveObjects(masks, -1);
        scanView->setGuideImageObjects(guideImages, -1);
        scanView->setTriggerZones(triggerZones, -1);
    }
    refreshObjectList();
    updateCombinedScanFrame();
}

void LidarTab::updateConnectionFields()
{
    const int connection = sensorConnectionCombo->currentData().toInt();
    const bool busy = sensorCurrent() && sensors[std::size_t(selectedSensorIndex)]->worker;
    for (QWidget *w : {static_cast<QWidget *>(sensorSerialPortCombo), static_cast<QWidget *>(sensorSerialRefreshButton),
                       static_cast<QWidget *>(sensorBaudRateCombo)})
        w->setEnabled(connection == 0 && !busy);
    for (QWidget *w : {static_cast<QWidget *>(sensorHostEdit), static_cast<QWidget *>(sensorNetworkPortSpin),
                       static_cast<QWidget *>(sensorNetworkSettingsButton)})
        w->setEnabled(connection != 0 && !busy);
}

void LidarTab::setTransformMode(int mode)
{
    mode = std::clamp(mode, -1, 2);
    transformMode = mode;
    if (mode >= 0 && selectedObjectIds.size() <= 1) {
        if (maskCurrent())
            selectedObjectIds = {masks[selectedCurveIndex].id};
        else if (tuioObjectExists && tuioObjectSelected)
            selectedObjectIds = {tuioObjectId};
    }
    for (QPushButton *const *buttons :
         {transformPanel->modeButtons, sensorModeButtons, maskModeButtons, guideImageModeButtons, tuioModeButtons}) {
        for (int i = 0; i < 3; ++i)
            buttons[i]->setChecked(i == mode);
    }
    if (scanView) {
        scanView->transformMode = mode;
        scanView->markLayersDirty();
    }
    updateObjectPanels();
    updateCombinedScanFrame();
}
