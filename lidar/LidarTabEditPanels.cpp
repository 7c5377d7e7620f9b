// What the Mask, Trigger Zone, Guide Image and TUIO region panels write into the lidar
// tab's objects, and how the TUIO region follows a reference guide.
#include "lidar/LidarTab.h"

#include "d3d/SharedGuideTexture.h"
#include "lidar/LidarScanWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPanelRadiansPerDegree = std::numbers::pi / 180.0;

// Corners 0..3 of the region: top-left, top-right, bottom-right, bottom-left of the
// rectangle before its rotation (world y up).
QList<QPointF> regionQuad(const QPointF &centre, double rotationDeg, double width, double height)
{
    const double a = rotationDeg * kPanelRadiansPerDegree;
    const double c = std::cos(a), s = std::sin(a);
    QList<QPointF> quad;
    for (const QPointF &local : {QPointF(-width / 2, height / 2), QPointF(width / 2, height / 2),
                                 QPointF(width / 2, -height / 2), QPointF(-width / 2, -height / 2)})
        quad.append(centre + QPointF(local.x() * c - local.y() * s, local.x() * s + local.y() * c));
    return quad;
}

QPointF meanOf(const QList<QPointF> &points)
{
    QPointF sum;
    for (const QPointF &p : points)
        sum += p;
    return points.isEmpty() ? QPointF() : sum / double(points.size());
}

bool sourceValid(const QSharedPointer<SharedGuideTexture> &source)
{
    return source && source->isValid();
}

bool sameSource(const QSharedPointer<SharedGuideTexture> &a, const QSharedPointer<SharedGuideTexture> &b)
{
    if (sourceValid(a) != sourceValid(b))
        return false;
    if (!sourceValid(a))
        return true;
    return a->texture == b->texture && a->sharedHandle.value() == b->sharedHandle.value() && a->size == b->size;
}

} // namespace

void updateGuideImageNameField(QLabel *label, QLineEdit *field, const LidarGuideImageObject &object)
{
    if (!label || !field)
        return;
    if (object.sourceId < 0 && !object.sourceFilePath.isEmpty()) {
        const QString path = QDir::toNativeSeparators(object.sourceFilePath);
        label->setText(QObject::tr("Path"));
        field->setReadOnly(true);
        field->setText(path);
        field->setToolTip(path);
        return;
    }
    label->setText(QObject::tr("Name"));
    field->setReadOnly(false);
    field->setText(object.name);
    field->setToolTip(QString());
}

void LidarTab::updateMaskPanel()
{
    if (!maskCurrent())
        return;
    const LidarCurveObject &mask = masks[selectedCurveIndex];
    const QString shape = mask.shape.toLower();
    maskPanel->setTitle(shape == QLatin1String("curve")    ? tr("Curve Mask")
                        : shape == QLatin1String("circle") ? tr("Circle Mask")
                                                           : tr("Rectangle Mask"));
    const bool nameShown = shape != QLatin1String("curve") && shape != QLatin1String("circle");
    maskNameLabel->setVisible(nameShown);
    maskNameEdit->setVisible(nameShown);
    maskPanelUpdating = true;
    maskNameEdit->setText(mask.name);
    maskTransform.positionX->setValue(mask.positionX);
    maskTransform.positionY->setValue(mask.positionY);
    maskTransform.rotation->setValue(mask.rotationDeg);
    maskTransform.scaleX->setValue(mask.scaleX);
    maskTransform.scaleY->setValue(mask.scaleY);
    maskInverseCheck->setChecked(mask.inverse);
    maskColorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                       .arg(mask.color.name(QColor::HexRgb),
                                            mask.color.lightness() >= 128 ? QStringLiteral("#101820")
                                                                          : QStringLiteral("white")));
    maskContinueDrawingButton->setEnabled(!mask.closed);
    maskPanelUpdating = false;
}

void LidarTab::chooseMaskColor()
{
    if (!maskCurrent())
        return;
    const QColor colour = QColorDialog::getColor(masks[selectedCurveIndex].color, this, tr("Mask Color"),
                                                 QColorDialog::DontUseNativeDialog);
    if (!colour.isValid() || !maskCurrent())
        return;
    masks[selectedCurveIndex].color = colour;
    updateMaskPanel();
    if (scanView)
        scanView->setCurveObjects(masks, masks[selectedCurveIndex].id);
    updateCombinedScanFrame();
}

void LidarTab::setSelectedMaskInverse(bool inverse)
{
    if (maskPanelUpdating || !maskCurrent())
        return;
    masks[selectedCurveIndex].inverse = inverse;
    if (scanView)
        scanView->setCurveObjects(masks, masks[selectedCurveIndex].id);
    updateCombinedScanFrame();
}

void LidarTab::continueDrawingSelectedMask()
{
    if (!maskCurrent() || masks[selectedCurveIndex].closed || !scanView)
        return;
    setTransformMode(-1);
    scanView->beginPointPick(masks[selectedCurveIndex].id, [this](int id, const LidarCurveObject &curve) {
        for (LidarCurveObject &mask : masks) {
            if (mask.id == id) {
                mask = curve;
                break;
            }
        }
        updateMaskPanel();
        if (scanView)
            scanView->setCurveObjects(masks, id);
        updateCombinedScanFrame();
    });
    giveViewFocus();
}

void LidarTab::applyTriggerZonePanel()
{
    if (!zoneCurrent())
        return;
    LidarTriggerZone &zone = triggerZones[selectedZoneIndex];
    const QString name = zoneNameEdit->text().trimmed();
    zone.name = name.isEmpty() ? tr("Trigger Zone %1").arg(selectedZoneIndex + 1) : name;
    zone.enabled = zoneEnabledCheck->isChecked();
    zone.host = zoneHostEdit->text().trimmed();
    zone.port = zonePortSpin->value();
    zone.protocol = zoneProtocolCombo->currentData().toString();
    zone.radius = zoneRadiusSpin->value();
    if (scanView)
        scanView->setTriggerZones(triggerZones, zone.id);
    // The transform panel shows the radius as the scale; left stale, its next edit would
    // write the old radius back.
    updateObjectPanels();
    updateCombinedScanFrame();
}

void LidarTab::renameSelectedSensor(const QString &text)
{
    if (panelUpdating || !sensorCurrent())
        return;
    LidarSensorObject &sensor = *sensors[std::size_t(selectedSensorIndex)];
    const QString trimmed = text.trimmed();
    QString name = trimmed;
    if (name.isEmpty()) {
        // Named by its own type, as the adders name it.
        name = sensorNamePattern(sensor.settings.value(QLatin1String("sensor_type")).toString())
                   .arg(selectedSensorIndex + 1);
    }
    sensor.name = name;
    sensor.settings.insert(QStringLiteral("name"), name);
    refreshObjectList();
    updateCombinedScanFrame();
}

void LidarTab::setReferenceGuides(const QList<LidarGuideImageSource> &guides)
{
    referenceGuides = guides;
    bool changed = false;
    for (LidarGuideImageObject &object : guideImages) {
        if (object.sourceId < 0)
            continue;
        const auto guide = std::find_if(guides.cbegin(), guides.cend(),
                                        [&](const LidarGuideImageSource &g) { return g.sourceId == object.sourceId; });
        if (guide == guides.cend())
            continue;
        const QString title = guide->title.trimmed();
        const QString name = title.isEmpty() ? object.name : title;
        const QSizeF baseSize(std::max(guide->size.width(), 0.01), std::max(guide->size.height(), 0.01));
        const bool guideSourceValid = sourceValid(guide->renderSource);
        const bool same = name == object.name && qFuzzyCompare(baseSize.width(), object.baseSize.width())
                          && qFuzzyCompare(baseSize.height(), object.baseSize.height())
                          && sameSource(guide->renderSource, object.renderSource)
                          && (guideSourceValid || guide->image.cacheKey() == object.image.cacheKey());
        if (same)
            continue;
        const QSizeF oldBase = object.baseSize;
        object.name = name;
        object.renderSource = guide->renderSource;
        object.image = guideSourceValid ? QImage() : guide->image;
        object.baseSize = baseSize;
        object.size = QSizeF(object.size.width() / std::max(oldBase.width(), 0.01) * baseSize.width(),
                             object.size.height() / std::max(oldBase.height(), 0.01) * baseSize.height());
        changed = true;
    }
    if (changed && scanView) {
        scanView->setGuideImageObjects(guideImages, selectedGuideImageId());
        refreshObjectList();
        updateCombinedScanFrame();
    }
    refreshTuioReferenceCombo();
    applyTuioReference(false);
}

void LidarTab::refreshTuioReferenceCombo()
{
    const QSignalBlocker blocker(tuioReferenceCombo);
    tuioReferenceCombo->clear();
    tuioReferenceCombo->addItem(tr("None"), -1);
    for (const LidarGuideImageSource &guide : std::as_const(referenceGuides))
        tuioReferenceCombo->addItem(guide.title, guide.sourceId);
    for (const LidarGuideImageObject &image : std::as_const(guideImages)) {
        if (image.sourceId < 0 && !image.image.isNull())
            tuioReferenceCombo->addItem(tr("Image: %1").arg(image.name), -image.id - 2);
    }
    const int index = tuioReferenceCombo->findData(tuioReferenceGuideId);
    tuioReferenceCombo->setCurrentIndex(std::max(index, 0));
    tuioFitReferenceButton->setEnabled(index > 0 && tuioReferenceGuideId != -1);
}

void LidarTab::applyTuioReference(bool fitRegion)
{
    if (!scanView)
        return;
    if (tuioReferenceGuideId == -1) {
        scanView->tuioReferenceImage = QImage();
        scanView->tuioReferenceSource.reset();
        scanView->markLayersDirty();
        if (fitRegion)
            resetTuioRegion(true);
        return;
    }
    QImage image;
    QSharedPointer<SharedGuideTexture> source;
    QSizeF size;
    // Where the reference lies in the scene, when it does: the region then fits over it.
    const LidarGuideImageObject *placed = nullptr;
    if (tuioReferenceGuideId >= 0) {
        for (const LidarGuideImageSource &guide : std::as_const(referenceGuides)) {
            if (guide.sourceId == tuioReferenceGuideId) {
                image = guide.image;
                source = guide.renderSource;
                size = guide.size;
                break;
            }
        }
        // A guide placed as a guide image (its first copy): fitted around the old centre at
        // the guide's own size, the region would lie beside it and draw the guide again there.
        for (const LidarGuideImageObject &object : std::as_const(guideImages)) {
            if (object.sourceId == tuioReferenceGuideId) {
                placed = &object;
                break;
            }
        }
    } else {
        const int objectId = -(tuioReferenceGuideId + 2); // adding first: -INT_MIN overflows
        for (const LidarGuideImageObject &object : std::as_const(guideImages)) {
            if (object.id == objectId && object.sourceId < 0) {
                image = object.image;
                placed = &object;
                break;
            }
        }
    }
    if (placed)
        size = placed->size;
    if ((!sourceValid(source) && image.isNull()) || !size.isValid()) {
        scanView->tuioReferenceImage = QImage();
        scanView->tuioReferenceSource.reset();
        scanView->markLayersDirty();
        return;
    }
    scanView->tuioReferenceImage = image;
    scanView->tuioReferenceSource = source;
    scanView->markLayersDirty();
    tuioBaseSize = QSizeF(std::max(size.width(), 0.001), std::max(size.height(), 0.001));
    if (fitRegion) {
        // Turned as the placed picture is, so that the region lies on it.
        if (placed)
            scanView->setTuioRegion(regionQuad(QPointF(placed->centerX, placed->centerY), placed->rotationDeg,
                                               size.width(), size.height()));
        else
            scanView->setTuioRegion(regionQuad(meanOf(scanView->tuioRegion), 0.0, size.width(), size.height()));
    }
    if (tuioObjectSelected) {
        updateTuioRegionPanel();
        // The transform panel shows the region where it now lies.
        updateObjectPanels();
    }
    updateCombinedScanFrame();
}

void LidarTab::resetTuioRegion(bool keepCenter)
{
    if (!scanView)
        return;
    tuioBaseSize = QSizeF(10.0, 10.0);
    const QPointF centre = keepCenter && scanView->tuioRegion.size() == 4 ? meanOf(scanView->tuioRegion) : QPointF();
    scanView->setTuioRegion(regionQuad(centre, 0.0, 10.0, 10.0));
    if (tuioObjectSelected)
        updateTuioRegionPanel();
    updateCombinedScanFrame();
}

void LidarTab::updateTuioRegionPanel()
{
    if (!scanView || !tuioObjectExists || scanView->tuioRegion.size() != 4)
        return;
    const QList<QPointF> &q = scanView->tuioRegion;
    const QPointF centre = meanOf(q);
    tuioPanelUpdating = true;
    tuioTransform.positionX->setValue(centre.x());
    tuioTransform.positionY->setValue(centre.y());
    tuioTransform.rotation->setValue(std::atan2(q[1].y() - q[0].y(), q[1].x() - q[0].x()) / kPanelRadiansPerDegree);
    tuioTransform.scaleX->setValue(std::hypot(q[1].x() - q[0].x(), q[1].y() - q[0].y())
                             / std::max(tuioBaseSize.width(), 0.001));
    tuioTransform.scaleY->setValue(std::hypot(q[2].x() - q[1].x(), q[2].y() - q[1].y())
                             / std::max(tuioBaseSize.height(), 0.001));
    tuioPanelUpdating = false;
}

void LidarTab::applyTuioRegionPanel()
{
    if (tuioPanelUpdating || !scanView || !tuioObjectExists || !tuioObjectSelected)
        return;
    const TransformBoxFields &t = tuioTransform;
    scanView->setTuioRegion(regionQuad(QPointF(t.positionX->value(), t.positionY->value()), t.rotation->value(),
                                       t.scaleX->value() * tuioBaseSize.width(),
                                       t.scaleY->value() * tuioBaseSize.height()));
    updateTuioRegionPanel();
    updateCombinedScanFrame();
}
