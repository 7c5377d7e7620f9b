// Editing one property of one layer, the preview tools, and the panel that shows the current
// layer. Every edit validates, records undo, updates the preview and reports the change.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kEpsilon = 1e-4;
constexpr double kMinimumLayerSide = 4.0;
constexpr double kMaximumLayerSide = 1000000.0;

double baseSide(double base, double side)
{
    return std::max(std::isfinite(base) && base > 0.0 ? base : side, 1.0);
}

bool isCircleMask(const GuideImageObject &layer)
{
    return layer.isMask() && normalizedMaskShape(layer.mask_shape) == QLatin1String("circle");
}

// Writes a control with its signals held off; a missing control is skipped.
template <typename Widget, typename Write>
void writeBlocked(Widget *widget, Write write)
{
    if (!widget)
        return;
    const QSignalBlocker blocker(widget);
    write(widget);
}

void setEnabledIf(QWidget *widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

void setVisibleIf(QWidget *widget, bool visible)
{
    if (widget)
        widget->setVisible(visible);
}

} // namespace

double wrappedLayerRotation(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
        r += 360.0;
    // fmod of a tiny negative angle plus 360 rounds to 360 itself.
    return r >= 360.0 ? 0.0 : r;
}

void ensureLayerBaseSize(GuideImageObject &layer)
{
    if (!std::isfinite(layer.base_width) || layer.base_width <= 0.0)
        layer.base_width = std::max(layer.width, 1.0);
    if (!std::isfinite(layer.base_height) || layer.base_height <= 0.0)
        layer.base_height = std::max(layer.height, 1.0);
}

bool GuideTab::isLayerIndex(int index) const
{
    return index >= 0 && index < guideSettings.image_objects.size();
}

void GuideTab::finishLayerPropertyEdit(bool refreshPanel)
{
    if (refreshPanel)
        syncSelectedObjectControls();
    scheduleGuideChanged();
}

void GuideTab::placeLayerInPreview(int index)
{
    if (!previewWidget || !isLayerIndex(index))
        return;
    const GuideImageObject &layer = guideSettings.image_objects.at(index);
    previewWidget->setObjectGeometry(index, QPointF(layer.center_x, layer.center_y), QSizeF(layer.width, layer.height),
                                     layer.rotation_degrees, true);
}

void GuideTab::setLayerCrop(int index, double left, double top, double right, double bottom, bool interactive)
{
    if (!isLayerIndex(index))
        return;
    const GuideImageObject &layer = guideSettings.image_objects.at(index);
    if (layer.isMask() || !std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right)
        || !std::isfinite(bottom))
        return;
    normalizeLayerCrop(left, top, right, bottom);
    if (std::abs(left - layer.crop_left) < kEpsilon && std::abs(top - layer.crop_top) < kEpsilon
        && std::abs(right - layer.crop_right) < kEpsilon && std::abs(bottom - layer.crop_bottom) < kEpsilon)
        return;

    if (interactive)
        pushLayerGestureUndo();
    else
        pushLayerUndo();
    GuideImageObject &edited = guideSettings.image_objects[index];
    edited.crop_left = left;
    edited.crop_top = top;
    edited.crop_right = right;
    edited.crop_bottom = bottom;
    if (previewWidget)
        previewWidget->setObjectCrop(index, left, top, right, bottom, true);
    syncSelectedObjectControls();
    // A crop drag is reported once, when the gesture ends.
    if (!interactive)
        scheduleGuideChanged();
}

void GuideTab::setMaskColor(int index, const QColor &color)
{
    if (!isLayerIndex(index) || !color.isValid() || !guideSettings.image_objects.at(index).isMask())
        return;
    QColor rgb = color.toRgb();
    rgb.setAlpha(255);
    const QColor stored = guideSettings.image_objects.at(index).fill_color.toRgb();
    if (stored.isValid() && stored.red() == rgb.red() && stored.green() == rgb.green() && stored.blue() == rgb.blue())
        return;
    pushLayerUndo();
    guideSettings.image_objects[index].fill_color = rgb;
    syncSelectedObjectControls();
    pushLayersToPreview(true);
    scheduleGuideChanged();
}

void GuideTab::editCircleMask(int index, const std::function<bool(GuideImageObject &)> &apply)
{
    if (!isLayerIndex(index) || !isCircleMask(guideSettings.image_objects.at(index)))
        return;
    GuideImageObject probe = guideSettings.image_objects.at(index);
    if (!apply(probe))
        return;
    pushLayerUndo();
    guideSettings.image_objects[index] = probe;
    syncSelectedObjectControls();
    pushLayersToPreview(true);
    scheduleGuideChanged();
}

void GuideTab::setMaskULines(int index, int lines)
{
    const int value = std::clamp(lines, 0, 512);
    editCircleMask(index, [value](GuideImageObject &layer) {
        if (layer.mask_u_lines == value)
            return false;
        layer.mask_u_lines = value;
        return true;
    });
}

void GuideTab::setMaskVLines(int index, int lines)
{
    const int value = std::clamp(lines, 0, 512);
    editCircleMask(index, [value](GuideImageObject &layer) {
        if (layer.mask_v_lines == value)
            return false;
        layer.mask_v_lines = value;
        return true;
    });
}

void GuideTab::setMaskWireframe(int index, bool wireframe)
{
    editCircleMask(index, [wireframe](GuideImageObject &layer) {
        if (layer.mask_wireframe == wireframe)
            return false;
        layer.mask_wireframe = wireframe;
        return true;
    });
}

void GuideTab::setMaskWireframeThickness(int index, double thickness)
{
    if (!std::isfinite(thickness))
        return;
    const double value = std::clamp(thickness, 0.1, 64.0);
    editCircleMask(index, [value](GuideImageObject &layer) {
        if (std::abs(layer.mask_wireframe_thickness - value) < kEpsilon)
            return false;
        layer.mask_wireframe_thickness = value;
        return true;
    });
}

void GuideTab::setLayerPosition(int index, const QPointF &center)
{
    if (!isLayerIndex(index) || !std::isfinite(center.x()) || !std::isfinite(center.y()))
        return;
    const GuideImageObject &layer = guideSettings.image_objects.at(index);
    if (std::abs(center.x() - layer.center_x) < kEpsilon && std::abs(center.y() - layer.center_y) < kEpsilon)
        return;
    pushLayerUndo();
    GuideImageObject &edited = guideSettings.image_objects[index];
    edited.center_x = center.x();
    edited.center_y = center.y();
    placeLayerInPreview(index);
    // The position boxes are the source of this edit; they already show it.
    finishLayerPropertyEdit(false);
}

void GuideTab::setLayerRotation(int index, double degrees)
{
    if (!isLayerIndex(index) || !std::isfinite(degrees))
        return;
    const double value = wrappedLayerRotation(degrees);
    if (std::abs(value - wrappedLayerRotation(guideSettings.image_objects.at(index).rotation_degrees)) < kEpsilon)
        return;
    pushLayerUndo();
    guideSettings.image_objects[index].rotation_degrees = value;
    placeLayerInPreview(index);
    finishLayerPropertyEdit(true);
}

void GuideTab::setLayerScale(int index, const QSizeF &factors)
{
    if (!isLayerIndex(index) || !std::isfinite(factors.width()) || !std::isfinite(factors.height())
        || factors.width() <= 0.0 || factors.height() <= 0.0)
        return;
    // Later scale changes must refer to the same base, so a broken one is repaired for good.
    GuideImageObject &layer = guideSettings.image_objects[index];
    ensureLayerBaseSize(layer);
    const double width = std::clamp(factors.width() * baseSide(layer.base_width, layer.width), kMinimumLayerSide, kMaximumLayerSide);
    const double height = std::clamp(factors.height() * baseSide(layer.base_height, layer.height), kMinimumLayerSide, kMaximumLayerSide);
    if (std::abs(width - layer.width) < kEpsilon && std::abs(height - layer.height) < kEpsilon)
        return;
    pushLayerUndo();
    GuideImageObject &edited = guideSettings.image_objects[index];
    edited.width = width;
    edited.height = height;
    placeLayerInPreview(index);
    finishLayerPropertyEdit(true);
}

void GuideTab::setLayerTool(int tool)
{
    if (!previewWidget)
        return;
    const int mode = tool < 0 ? 0 : (tool > 4 ? 1 : tool + 1);
    if (mode == 5 && (!isLayerIndex(currentLayer) || guideSettings.image_objects.at(currentLayer).isMask())) {
        // Crop needs an image layer; the clicked button must not stay checked.
        syncToolButtons();
        return;
    }
    previewWidget->setTransformMode(mode, true);
    previewWidget->setFocus(Qt::ShortcutFocusReason);
    syncToolButtons();
}

void GuideTab::syncToolButtons()
{
    const QList<QPushButton *> buttons = {translateToolButton, rotateToolButton, scaleToolButton, resizeToolButton,
                                          cropToolButton};
    if (!previewWidget || buttons.contains(nullptr))
        return;
    const int mode = previewWidget->transformMode();
    for (int i = 0; i < buttons.size(); ++i) {
        const QSignalBlocker blocker(buttons.at(i));
        buttons.at(i)->setChecked(mode == i + 1);
    }
}

void GuideTab::chooseMaskColor()
{
    if (!isLayerIndex(currentLayer) || !guideSettings.image_objects.at(currentLayer).isMask())
        return;
    const int index = currentLayer;
    const QColor stored = guideSettings.image_objects.at(index).fill_color;
    const QColor start = stored.isValid() ? stored.toRgb() : QColor(0, 0, 0);
    const QColor chosen =
        QColorDialog::getColor(start, this, QStringLiteral("Mask Color"), QColorDialog::DontUseNativeDialog);
    // The dialog is modal: the layer may be gone or have moved by now.
    if (chosen.isValid() && index == currentLayer)
        setMaskColor(index, chosen);
}

void GuideTab::syncSelectedObjectControls()
{
    const bool wasRebuilding = layerListRebuilding;
    layerListRebuilding = true;

    const GuideImageObject *layer = isLayerIndex(currentLayer) ? &guideSettings.image_objects.at(currentLayer) : nullptr;
    const bool hasLayer = layer != nullptr;
    const bool isMask = hasLayer && layer->isMask();
    const QString shape = isMask ? normalizedMaskShape(layer->mask_shape) : QString();
    const bool isCircle = shape == QLatin1String("circle");
    const bool isCurve = shape == QLatin1String("curve");
    const bool isRectangle = isMask && !isCircle && !isCurve;
    const bool isImage = hasLayer && !isMask;
    const bool guideRowOnly = guideImageSelected && !hasLayer;

    setEnabledIf(deleteLayersButton, !selectedLayers.isEmpty());

    writeBlocked(layerOpacitySpin, [&](QDoubleSpinBox *box) {
        box->setEnabled(hasLayer);
        box->setValue(hasLayer ? std::clamp(layer->opacity, 0.0, 1.0) : 1.0);
    });
    const auto scaleOf = [](double side, double base, double fallback) {
        return std::clamp(side / baseSide(base, fallback), 0.001, 1000.0);
    };
    const QList<std::pair<QDoubleSpinBox *, double>> geometry = {
        {layerPositionXSpin, hasLayer ? layer->center_x : 0.0},
        {layerPositionYSpin, hasLayer ? layer->center_y : 0.0},
        {layerRotationSpin, hasLayer ? wrappedLayerRotation(layer->rotation_degrees) : 0.0},
        {layerScaleXSpin, hasLayer ? scaleOf(layer->width, layer->base_width, layer->width) : 1.0},
        {layerScaleYSpin, hasLayer ? scaleOf(layer->height, layer->base_height, layer->height) : 1.0},
    };
    for (const auto &[box, value] : geometry) {
        writeBlocked(box, [&, value = value](QDoubleSpinBox *b) {
            b->setEnabled(hasLayer);
            b->setValue(value);
        });
    }
    const QList<std::pair<QDoubleSpinBox *, double>> crop = {
        {layerCropLeftSpin, isImage ? layer->crop_left : 0.0},
        {layerCropTopSpin, isImage ? layer->crop_top : 0.0},
        {layerCropRightSpin, isImage ? layer->crop_right : 1.0},
        {layerCropBottomSpin, isImage ? layer->crop_bottom : 1.0},
    };
    for (const auto &[box, fraction] : crop) {
        writeBlocked(box, [&, fraction = fraction](QDoubleSpinBox *b) {
            b->setEnabled(isImage);
            b->setValue(std::clamp(fraction, 0.0, 1.0) * 100.0);
        });
    }

    setVisibleIf(imageObjectPanel, isImage);
    setVisibleIf(dimensionPanel, guideRowOnly);
    writeBlocked(showWidthDimensionCheck, [&](QCheckBox *box) {
        box->setEnabled(guideRowOnly);
        box->setChecked(guideSettings.guide_image_show_width_dimension);
    });
    writeBlocked(showHeightDimensionCheck, [&](QCheckBox *box) {
        box->setEnabled(guideRowOnly);
        box->setChecked(guideSettings.guide_image_show_height_dimension);
    });
    writeBlocked(imagePathEdit, [&](QLineEdit *edit) {
        edit->setEnabled(isImage);
        edit->setText(isImage ? QDir::toNativeSeparators(layer->file_path) : QString());
    });
    setEnabledIf(changeImageButton, isImage);

    if (maskObjectPanel) {
        maskObjectPanel->setVisible(isMask);
        if (isMask)
            maskObjectPanel->setTitle(isCurve    ? QStringLiteral("Curve Mask")
                                      : isCircle ? QStringLiteral("Circle Mask")
                                                 : QStringLiteral("Rectangle Mask"));
    }
    if (continueDrawingButton) {
        continueDrawingButton->setVisible(isCurve);
        continueDrawingButton->setEnabled(false);
    }
    setVisibleIf(maskColorRow, isMask);
    setVisibleIf(maskRoundRow, isRectangle);
    writeBlocked(maskRoundSpin, [&](QDoubleSpinBox *box) {
        box->setEnabled(isRectangle);
        box->setValue(isRectangle ? std::clamp(layer->corner_radius, 0.0, 1000000.0) : 0.0);
    });
    writeBlocked(maskInverseCheck, [&](QCheckBox *box) {
        box->setVisible(isMask);
        box->setEnabled(isMask);
        box->setChecked(isMask && layer->mask_inverse);
    });
    writeBlocked(maskWireframeCheck, [&](QCheckBox *box) {
        box->setVisible(isCircle);
        box->setEnabled(isCircle);
        box->setChecked(isCircle && layer->mask_wireframe);
    });
    setVisibleIf(maskLinesRow, isCircle);
    setVisibleIf(maskThicknessRow, isCircle);
    const bool wireframeEditable = isCircle && layer->mask_wireframe;
    writeBlocked(maskULinesSpin, [&](QSpinBox *box) {
        box->setEnabled(wireframeEditable);
        box->setValue(isCircle ? std::clamp(layer->mask_u_lines, 0, 512) : 12);
    });
    writeBlocked(maskVLinesSpin, [&](QSpinBox *box) {
        box->setEnabled(wireframeEditable);
        box->setValue(isCircle ? std::clamp(layer->mask_v_lines, 0, 512) : 4);
    });
    writeBlocked(maskThicknessSpin, [&](QDoubleSpinBox *box) {
        box->setEnabled(wireframeEditable);
        box->setValue(isCircle ? std::clamp(layer->mask_wireframe_thickness, 0.1, 64.0) : 2.0);
    });
    writeBlocked(maskColorButton, [&](QPushButton *button) {
        updateColorButton(button, isMask ? layer->fill_color : QColor(), isMask);
        if (isCurve)
            button->setText(QStringLiteral("Choose..."));
    });

    for (QPushButton *button : {translateToolButton, rotateToolButton, scaleToolButton, resizeToolButton})
        setEnabledIf(button, hasLayer);
    setEnabledIf(cropToolButton, isImage);

    if (previewWidget && !isImage && previewWidget->transformMode() == 5)
        previewWidget->setTransformMode(1, true);
    syncToolButtons();

    layerListRebuilding = wasRebuilding;
}
