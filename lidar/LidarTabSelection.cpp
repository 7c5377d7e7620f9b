// The lidar tab's object list and the selection that list, view and panels share. The tab
// owns the selection; every path changes its state first, then the panels, the view and
// the list, and ends with a merge, which also hands the view the gizmo's target.
#include "lidar/LidarTab.h"

#include "guide/LayerKindIcon.h"
#include "guidetab/CheckedSpinBox.h"
#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTabIcons.h"
#include "lidar/LidarTransformPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace {

constexpr int kMaskRole = kLidarMaskRole;
constexpr int kGuideImageRole = kLidarGuideImageRole;
constexpr int kTuioRole = kLidarTuioRole;
constexpr int kZoneRole = kLidarZoneRole;

template <typename T>
int indexOfId(const QList<T> &list, int id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return int(i);
    }
    return -1;
}

int maskKindIcon(const QString &shape)
{
    if (shape == QLatin1String("rectangle"))
        return 0;
    return shape == QLatin1String("circle") ? 1 : 2;
}

} // namespace

bool LidarTab::sensorCurrent() const
{
    return selectedSensorIndex >= 0 && selectedSensorIndex < int(sensors.size());
}

bool LidarTab::maskCurrent() const
{
    return selectedCurveIndex >= 0 && selectedCurveIndex < masks.size();
}

bool LidarTab::guideImageCurrent() const
{
    return selectedGuideImageIndex >= 0 && selectedGuideImageIndex < guideImages.size();
}

bool LidarTab::zoneCurrent() const
{
    return selectedZoneIndex >= 0 && selectedZoneIndex < triggerZones.size();
}

int LidarTab::selectedGuideImageId() const
{
    return guideImageCurrent() ? guideImages[selectedGuideImageIndex].id : -1;
}

int LidarTab::selectedCurveId() const
{
    return maskCurrent() ? masks[selectedCurveIndex].id : -1;
}

int LidarTab::selectedZoneId() const
{
    return zoneCurrent() ? triggerZones[selectedZoneIndex].id : -1;
}

void LidarTab::pushTuioState(bool selected)
{
    if (!scanView)
        return;
    scanView->setTuioObject(tuioObjectExists, tuioObjectVisible, selected, tuioObjectId);
    scanView->requestRender();
}

int LidarTab::currentObjectId() const
{
    int currentId = -1;
    if (sensorCurrent())
        currentId = sensors[std::size_t(selectedSensorIndex)]->id;
    else if (maskCurrent())
        currentId = masks[selectedCurveIndex].id;
    else if (guideImageCurrent())
        currentId = guideImages[selectedGuideImageIndex].id;
    else if (tuioObjectExists && tuioObjectSelected)
        currentId = tuioObjectId;
    if (zoneCurrent())
        currentId = triggerZones[selectedZoneIndex].id;
    return currentId;
}

void LidarTab::refreshObjectList()
{
    if (!objectList)
        return;
    refreshTuioReferenceCombo();
    updateObjectPanels();

    const int currentId = currentObjectId();

    const QSignalBlocker blocker(objectList);
    objectList->clear();
    const auto add = [&](const QString &name, int id, const QIcon &icon, bool visible, bool draggable,
                         const QString &tip) {
        QListWidgetItem *item = appendLayerItem(objectList, name, id, icon, visible, true, draggable, tip);
        if (id == currentId)
            objectList->setCurrentItem(item);
        return item;
    };
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        const QString type = sensor->settings.value(QLatin1String("sensor_type")).toString();
        QListWidgetItem *item =
            type == QLatin1String("visioscan")
                ? add(sensor->name, sensor->id, visioscanSensorIcon(), sensor->visible, true,
                      tr("BEA LZR-VISIOSCAN RD sensor layer"))
            : type == QLatin1String("hokuyo")
                ? add(sensor->name, sensor->id, hokuyoSensorIcon(), sensor->visible, true, tr("Hokuyo URG sensor layer"))
                : add(sensor->name, sensor->id, rplidarSensorIcon(), sensor->visible, true, tr("RPLIDAR sensor layer"));
        item->setData(kMaskRole, false);
    }
    for (const LidarCurveObject &mask : std::as_const(masks)) {
        QListWidgetItem *item =
            add(mask.name, mask.id, layerKindIcon(maskKindIcon(mask.shape)), mask.visible, true, tr("Mask object"));
        item->setForeground(mask.color);
        item->setData(kMaskRole, true);
        setLayerItemEditable(item, true);
        storeLayerItemName(item);
    }
    for (const LidarGuideImageObject &image : std::as_const(guideImages)) {
        QListWidgetItem *item = add(image.name, image.id, guideImageLayerIcon(), image.visible, true, tr("Guide image layer"));
        item->setData(kMaskRole, false);
        item->setData(kGuideImageRole, true);
        setLayerItemEditable(item, true);
        storeLayerItemName(item);
    }
    if (tuioObjectExists) {
        QListWidgetItem *item =
            add(QStringLiteral("TUIO"), tuioObjectId, tuioRegionIcon(), tuioObjectVisible, false, tr("TUIO output region"));
        item->setData(kMaskRole, false);
        item->setData(kGuideImageRole, false);
        item->setData(kTuioRole, true);
    }
    for (const LidarTriggerZone &zone : std::as_const(triggerZones)) {
        QListWidgetItem *item =
            add(zone.name, zone.id, triggerZoneIcon(), zone.visible, true, tr("Circular UDP detection trigger"));
        item->setData(kZoneRole, true);
    }

    QListWidgetItem *current = nullptr;
    for (int row = 0; row < objectList->count(); ++row) {
        QListWidgetItem *item = objectList->item(row);
        const int id = LayerListWidget::itemId(item);
        item->setSelected(selectedObjectIds.contains(id));
        if (id == currentId && currentId != -1)
            current = item;
    }
    if (current)
        objectList->setCurrentItem(current, QItemSelectionModel::NoUpdate);

    fitLayerListHeight(objectList, objectList->count(), 1, 6);
    QTimer::singleShot(0, this, [this] {
        if (objectList)
            fitLayerListHeight(objectList, objectList->count(), 1, 6);
    });
}

void LidarTab::setSelectedObjectIds(const QSet<int> &ids, int currentId)
{
    selectedObjectIds = ids;
    if (ids.isEmpty()) {
        selectedSensorIndex = selectedCurveIndex = selectedGuideImageIndex = selectedZoneIndex = -1;
        tuioObjectSelected = false;
        if (scanView) {
            scanView->setCurveObjects(masks, -1);
            scanView->setGuideImageObjects(guideImages, -1);
            scanView->setTriggerZones(triggerZones, -1);
        }
        pushTuioState(false);
    }
    refreshObjectList();
    if (objectList) {
        const QSignalBlocker blocker(objectList);
        QListWidgetItem *current = nullptr;
        QListWidgetItem *firstSelected = nullptr;
        for (int row = 0; row < objectList->count(); ++row) {
            QListWidgetItem *item = objectList->item(row);
            const int id = LayerListWidget::itemId(item);
            const bool selected = ids.contains(id);
            item->setSelected(selected);
            if (id == currentId && !current)
                current = item;
            if (selected && !firstSelected)
                firstSelected = item;
        }
        if (!current)
            current = firstSelected;
        if (current)
            objectList->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    }
    updateObjectPanels();
    updateCombinedScanFrame();
}

void LidarTab::hideKindPanels()
{
    for (QWidget *panel : {static_cast<QWidget *>(sensorPanel), static_cast<QWidget *>(maskPanel),
                           static_cast<QWidget *>(guideImagePanel), static_cast<QWidget *>(tuioPanel)})
        panel->hide();
}

void LidarTab::selectCurveObject(int index)
{
    if (index < 0 || index >= masks.size())
        return;
    saveSelectedSensorSettings();
    selectedObjectIds = {masks[index].id};
    selectedSensorIndex = selectedGuideImageIndex = selectedZoneIndex = -1;
    tuioObjectSelected = false;
    tuioPanel->hide();
    guideImagePanel->hide();
    pushTuioState(false);
    selectedCurveIndex = index;
    sensorPanel->hide();
    sensorTransformBox->hide();
    maskPanel->show();
    updateObjectPanels();
    updateMaskPanel();
    updateObjectPanels();
    if (scanView)
        scanView->setCurveObjects(masks, masks[index].id);
    if (objectList) {
        const QSignalBlocker blocker(objectList);
        for (int row = 0; row < objectList->count(); ++row) {
            QListWidgetItem *item = objectList->item(row);
            if (item->data(kMaskRole).toBool() && LayerListWidget::itemId(item) == masks[index].id) {
                objectList->setCurrentItem(item);
                break;
            }
        }
    }
    updateCombinedScanFrame();
}

void LidarTab::fillTriggerZonePanel(const LidarTriggerZone &zone)
{
    // The panel's handlers write back into the current zone: fill it silently.
    const QSignalBlocker b1(zoneNameEdit), b2(zoneEnabledCheck), b3(zoneHostEdit), b4(zonePortSpin),
        b5(zoneProtocolCombo), b6(zoneRadiusSpin);
    zoneNameEdit->setText(zone.name);
    zoneEnabledCheck->setChecked(zone.enabled);
    zoneHostEdit->setText(zone.host);
    showFieldValue(zonePortSpin, zone.port, zone.id);
    const int protocol = zoneProtocolCombo->findData(zone.protocol);
    if (protocol >= 0)
        zoneProtocolCombo->setCurrentIndex(protocol);
    zoneRadiusSpin->setValue(zone.radius);
    updateHostWarnings();
}

void LidarTab::showGuideImagePanelOnly()
{
    sensorPanel->hide();
    maskPanel->hide();
    guideImagePanel->show();
    tuioPanel->hide();
}

void LidarTab::selectObjectFromView(bool isCurveObject, int objectId)
{
    QTimer::singleShot(0, this, [this] { scrollToSelectedPanel(); });

    if (QApplication::keyboardModifiers().testFlag(Qt::ControlModifier) && objectId >= 0
        && !selectedObjectIds.isEmpty()) {
        QSet<int> ids = selectedObjectIds;
        if (ids.contains(objectId))
            ids.remove(objectId);
        else
            ids.insert(objectId);
        const int current = ids.contains(objectId) ? objectId : (ids.isEmpty() ? -1 : *ids.cbegin());
        setSelectedObjectIds(ids, current);
        return;
    }
    makeObjectCurrent(isCurveObject, objectId);
}

void LidarTab::makeObjectCurrent(bool isCurveObject, int objectId)
{
    selectedObjectIds.clear();
    selectedZoneIndex = -1;
    if (scanView)
        scanView->setTriggerZones(triggerZones, -1);

    if (objectId < 0) {
        selectedSensorIndex = selectedCurveIndex = selectedGuideImageIndex = -1;
        tuioObjectSelected = false;
        hideKindPanels();
        if (scanView) {
            scanView->setCurveObjects(masks, -1);
            scanView->setGuideImageObjects(guideImages, -1);
        }
        pushTuioState(false);
        refreshObjectList();
        updateCombinedScanFrame();
        return;
    }

    selectedObjectIds.insert(objectId);
    if (isCurveObject || indexOfId(masks, objectId) >= 0) {
        const int index = indexOfId(masks, objectId);
        if (index >= 0)
            selectCurveObject(index);
        return;
    }
    if (const int index = indexOfId(guideImages, objectId); index >= 0) {
        selectedSensorIndex = selectedCurveIndex = -1;
        selectedGuideImageIndex = index;
        tuioObjectSelected = false;
        showGuideImagePanelOnly();
        updateGuideImagePanel();
        if (scanView)
            scanView->setGuideImageObjects(guideImages, objectId);
        pushTuioState(false);
        refreshObjectList();
        updateCombinedScanFrame();
        return;
    }
    if (tuioObjectExists && tuioObjectId == objectId) {
        selectedSensorIndex = selectedCurveIndex = selectedGuideImageIndex = -1;
        tuioObjectSelected = true;
        setTransformMode(-1);
        sensorPanel->hide();
        maskPanel->hide();
        tuioPanel->show();
        if (scanView) {
            scanView->setCurveObjects(masks, -1);
            scanView->setGuideImageObjects(guideImages, -1);
        }
        pushTuioState(true);
        refreshObjectList();
        updateObjectPanels();
        updateCombinedScanFrame();
        return;
    }
    if (const int index = indexOfId(triggerZones, objectId); index >= 0) {
        selectedGuideImageIndex = selectedCurveIndex = selectedSensorIndex = -1;
        selectedZoneIndex = index;
        tuioObjectSelected = false;
        fillTriggerZonePanel(triggerZones[index]);
        if (scanView) {
            scanView->setCurveObjects(masks, -1);
            scanView->setGuideImageObjects(guideImages, -1);
            scanView->setTriggerZones(triggerZones, objectId);
        }
        refreshObjectList();
        updateObjectPanels();
        updateCombinedScanFrame();
        return;
    }
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        if (sensors[i]->id == objectId) {
            selectSensor(int(i));
            updateCombinedScanFrame();
            return;
        }
    }
}

void LidarTab::selectObjectsFromRect(const QSet<int> &ids, bool additive)
{
    QSet<int> selection = additive ? selectedObjectIds : QSet<int>();
    selection.unite(ids);
    const int current = ids.isEmpty() ? -1 : *ids.cbegin();
    setSelectedObjectIds(selection, current);
    QTimer::singleShot(0, this, [this] { scrollToSelectedPanel(); });
}

void LidarTab::selectObjectFromList(QListWidgetItem *current)
{
    if (!current)
        return;
    const int scroll = propertyScrollArea ? propertyScrollArea->verticalScrollBar()->value() : 0;
    const int id = LayerListWidget::itemId(current);
    selectedObjectIds = {id};

    if (current->data(kZoneRole).toBool()) {
        if (const int index = indexOfId(triggerZones, id); index >= 0) {
            selectedGuideImageIndex = selectedCurveIndex = selectedSensorIndex = -1;
            selectedZoneIndex = index;
            tuioObjectSelected = false;
            fillTriggerZonePanel(triggerZones[index]);
            if (scanView)
                scanView->setTriggerZones(triggerZones, id);
            updateObjectPanels();
            updateCombinedScanFrame();
        }
    } else if (current->data(kTuioRole).toBool()) {
        if (tuioObjectExists && id == tuioObjectId) {
            selectedSensorIndex = selectedCurveIndex = selectedGuideImageIndex = selectedZoneIndex = -1;
            tuioObjectSelected = true;
            setTransformMode(-1);
            sensorPanel->hide();
            maskPanel->hide();
            guideImagePanel->hide();
            tuioPanel->show();
            if (scanView) {
                scanView->setCurveObjects(masks, -1);
                scanView->setGuideImageObjects(guideImages, -1);
                scanView->setTriggerZones(triggerZones, -1);
            }
            pushTuioState(true);
            updateObjectPanels();
            updateCombinedScanFrame();
        }
    } else if (current->data(kGuideImageRole).toBool()) {
        if (const int index = indexOfId(guideImages, id); index >= 0) {
            selectedSensorIndex = selectedCurveIndex = selectedZoneIndex = -1;
            selectedGuideImageIndex = index;
            tuioObjectSelected = false;
            showGuideImagePanelOnly();
            updateGuideImagePanel();
            if (scanView) {
                scanView->setTriggerZones(triggerZones, -1);
                scanView->setGuideImageObjects(guideImages, id);
            }
            pushTuioState(false);
            updateObjectPanels();
            updateCombinedScanFrame();
        }
    } else if (current->data(kMaskRole).toBool()) {
        selectCurveObject(indexOfId(masks, id));
    } else {
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            if (sensors[i]->id == id) {
                selectSensor(int(i));
                break;
            }
        }
    }

    if (propertyScrollArea) {
        propertyScrollArea->verticalScrollBar()->setValue(scroll);
        QTimer::singleShot(0, this, [area = QPointer<QScrollArea>(propertyScrollArea), scroll] {
            if (area)
                area->verticalScrollBar()->setValue(scroll);
        });
    }
}

void LidarTab::syncSelectionFromList()
{
    QSet<int> ids;
    for (QListWidgetItem *item : objectList->selectedItems())
        ids.insert(LayerListWidget::itemId(item));
    if (!ids.isEmpty()) {
        selectedObjectIds = ids;
        updateCombinedScanFrame();
        return;
    }
    setSelectedObjectIds(QSet<int>(), -1);
    scrollToSelectedPanel();
}

void LidarTab::applyObjectItemChange(QListWidgetItem *item)
{
    if (!item)
        return;
    const int id = LayerListWidget::itemId(item);
    const bool visible = item->checkState() == Qt::Checked;
    if (item->data(kZoneRole).toBool()) {
        if (const int index = indexOfId(triggerZones, id); index >= 0) {
            triggerZones[index].visible = visible;
            if (scanView)
                scanView->setTriggerZones(triggerZones, selectedZoneId());
        }
        return;
    }
    if (item->data(kTuioRole).toBool()) {
        if (tuioObjectExists && id == tuioObjectId) {
            tuioObjectVisible = visible;
            pushTuioState(tuioObjectSelected);
        }
        return;
    }
    // A renamed row takes its trimmed text unless it is blank; either way the row's text
    // becomes its stored name, so the next check compares against it.
    const auto rename = [item](QString &name) {
        if (!isLayerItemRenamed(item))
            return;
        const QString text = item->text().trimmed();
        if (!text.isEmpty())
            name = text;
        storeLayerItemName(item);
    };
    if (item->data(kGuideImageRole).toBool()) {
        if (const int index = indexOfId(guideImages, id); index >= 0) {
            rename(guideImages[index].name);
            guideImages[index].visible = visible;
            if (scanView)
                scanView->setGuideImageObjects(guideImages, selectedGuideImageId());
            updateCombinedScanFrame();
        }
        return;
    }
    if (item->data(kMaskRole).toBool()) {
        if (const int index = indexOfId(masks, id); index >= 0) {
            rename(masks[index].name);
            masks[index].visible = visible;
            if (scanView)
                scanView->setCurveObjects(masks, selectedCurveId());
            updateCombinedScanFrame();
        }
        return;
    }
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        if (sensor->id == id) {
            sensor->visible = visible;
            updateCombinedScanFrame();
            return;
        }
    }
}

void LidarTab::reorderSensorsFromList()
{
    saveSelectedSensorSettings();
    const int currentId = sensorCurrent() ? sensors[std::size_t(selectedSensorIndex)]->id : -1;
    const std::vector<int> ids = objectList->itemIds(false);
    if (ids.size() != sensors.size())
        return;
    std::vector<std::size_t> order;
    std::vector<bool> used(sensors.size(), false);
    for (const int id : ids) {
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            if (!used[i] && sensors[i]->id == id) {
                used[i] = true;
                order.push_back(i);
                break;
            }
        }
    }
    if (order.size() != sensors.size())
        return;
    std::vector<std::unique_ptr<LidarSensorObject>> reordered;
    reordered.reserve(sensors.size());
    for (const std::size_t i : order)
        reordered.push_back(std::move(sensors[i]));
    sensors = std::move(reordered);
    selectedSensorIndex = -1;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        if (sensors[i]->id == currentId)
            selectedSensorIndex = int(i);
    }
}

void LidarTab::renameSelectedCurveObject(const QString &text)
{
    if (maskPanelUpdating || !maskCurrent())
        return;
    const QString trimmed = text.trimmed();
    masks[selectedCurveIndex].name = trimmed.isEmpty() ? tr("Mask %1").arg(selectedCurveIndex + 1) : trimmed;
    refreshObjectList();
}

void LidarTab::updateObjectPanels()
{
    const bool sensor = sensorCurrent();
    const bool mask = maskCurrent();
    const bool image = guideImageCurrent();
    const bool tuio = tuioObjectExists && tuioObjectSelected;
    const bool zone = zoneCurrent();
    sensorPanel->setVisible(sensor);
    maskPanel->setVisible(mask);
    guideImagePanel->setVisible(image);
    tuioPanel->setVisible(tuio);
    zonePanel->setVisible(zone);
    selectedObjectBox->setVisible(sensor || mask || image || tuio || zone);
    for (QGroupBox *box : {sensorTransformBox, maskTransformBox, guideImageTransformBox, tuioTransformBox})
        box->hide();
    if (tuio)
        updateTuioRegionPanel();
    const auto showValuesOf = [this](const TransformBoxFields &f) {
        transformPanel->setValues(f.positionX->value(), f.positionY->value(), f.rotation->value(), f.scaleX->value(),
                                  f.scaleY->value());
    };
    if (sensor)
        showValuesOf(sensorTransform);
    else if (mask)
        showValuesOf(maskTransform);
    else if (image)
        showValuesOf(guideImageTransformFields());
    else if (tuio)
        showValuesOf(tuioTransform);
    else if (zone) {
        const LidarTriggerZone &z = triggerZones[selectedZoneIndex];
        transformPanel->setValues(z.x, z.y, 0.0, z.radius, z.radius);
    }
}

void LidarTab::scrollToSelectedPanel()
{
    if (!propertyScrollArea)
        return;
    if (selectedObjectIds.isEmpty()) {
        propertyScrollArea->verticalScrollBar()->setValue(0);
        return;
    }
    QWidget *panel = selectedObjectBox;
    if (selectedSensorIndex >= 0)
        panel = sensorPanel;
    else if (tuioObjectSelected)
        panel = tuioPanel;
    else if (selectedZoneIndex >= 0)
        panel = zonePanel;
    else if (selectedCurveIndex >= 0)
        panel = maskPanel;
    else if (selectedGuideImageIndex >= 0)
        panel = guideImagePanel;
    if (panel->isVisible())
        propertyScrollArea->ensureWidgetVisible(panel, 20, 20);
}

void LidarTab::transformModeShortcutSlot(int mode)
{
    if (lidarTabFocusInTextField())
        return;
    setTransformMode(mode);
    giveViewFocus();
}

TransformBoxFields LidarTab::guideImageTransformFields() const
{
    return {guideImagePositionXSpin, guideImagePositionYSpin, guideImageRotationSpin, guideImageWidthSpin,
            guideImageHeightSpin};
}

void LidarTab::updateGuideImagePanel()
{
    if (!guideImageCurrent())
        return;
    const LidarGuideImageObject &image = guideImages[selectedGuideImageIndex];
    guideImagePanel->setTitle(image.sourceId < 0 ? tr("Image") : tr("Guide Image"));
    guideImagePanelUpdating = true;
    updateGuideImageNameField(guideImageNameLabel, guideImageNameEdit, image);
    guideImagePositionXSpin->setValue(image.centerX);
    guideImagePositionYSpin->setValue(image.centerY);
    guideImageWidthSpin->setValue(image.size.width() / std::max(image.baseSize.width(), 0.01));
    guideImageHeightSpin->setValue(image.size.height() / std::max(image.baseSize.height(), 0.01));
    guideImageRotationSpin->setValue(image.rotationDeg);
    guideImageOpacitySpin->setValue(image.opacity);
    guideImagePanelUpdating = false;
}

void LidarTab::applyGuideImagePanel()
{
    if (guideImagePanelUpdating || !guideImageCurrent())
        return;
    LidarGuideImageObject &image = guideImages[selectedGuideImageIndex];
    if (image.sourceId >= 0 || image.sourceFilePath.isEmpty()) {
        const QString name = guideImageNameEdit->text().trimmed();
        image.name = name.isEmpty() ? tr("Guide Image %1").arg(selectedGuideImageIndex + 1) : name;
    }
    image.centerX = guideImagePositionXSpin->value();
    image.centerY = guideImagePositionYSpin->value();
    image.size = QSizeF(image.baseSize.width() * guideImageWidthSpin->value(),
                        image.baseSize.height() * guideImageHeightSpin->value());
    image.rotationDeg = guideImageRotationSpin->value();
    image.opacity = guideImageOpacitySpin->value();
    if (scanView)
        scanView->setGuideImageObjects(guideImages, image.id);
    const int referenceKey = image.sourceId >= 0 ? image.sourceId : -image.id - 2;
    if (referenceKey == tuioReferenceGuideId)
        applyTuioReference(true);
    refreshObjectList();
    updateCombinedScanFrame();
}
