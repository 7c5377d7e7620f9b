// The exchange between the panel and the tab's GuideSettings, and the spin-box and
// folder utilities the rules share.
#include "guidetab/GuideTab.h"

#include "guide/GuideStyleDefault.h"
#include "guidetab/GuideSpinBox.h"
#include "guidetab/LayerListWidget.h"
#include "guidetab/TabTitleWidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The QSettings keys under which the folders are remembered between sessions. Changing one makes
// the folder stored under the old key unreachable.
const QString kExportDirectoryKey = QStringLiteral("paths/guideExportDirectory");
const QString kLayerImageDirectoryKey = QStringLiteral("paths/guideLayerImageDirectory");
const QString kLogoDirectoryKey = QStringLiteral("paths/guideLogoDirectory");

// Pixel sizes are multiples of 4 and never below 4.
int pixelSizeMultipleOf4(int pixels)
{
    return std::max(applyMultipleOf4(pixels, true), 4);
}

// Formats 1 and 4 fall back to 0, as does a negative value; anything above 5 becomes 5. Both
// directions of the exchange use this, so the panel and the settings agree on the result.
int clampedNumberFormat(int format)
{
    const int value = std::clamp(format, 0, 5);
    return (value == 1 || value == 4) ? 0 : value;
}

// This helper and the read helpers below skip a null box, so a control that was not created leaves
// its setting as it is.
void setChecked(QCheckBox *box, bool checked)
{
    if (box)
        box->setChecked(checked);
}

void readChecked(const QCheckBox *box, bool &field)
{
    if (box)
        field = box->isChecked();
}

void readValue(const QSpinBox *box, int &field)
{
    if (box)
        field = box->value();
}

void readValue(const QDoubleSpinBox *box, double &field)
{
    if (box)
        field = box->value();
}

// A box that still shows the stored value keeps it exact: a throw ratio that a layout
// derived (0.41667) would otherwise become the two decimals on show, and its images narrower.
void readShownValue(const QDoubleSpinBox *box, double &field)
{
    if (!box)
        return;
    // Runs the stored value through the box's own formatting to learn what it looks like on show.
    // With two decimals, 0.41667 shows as 0.42: a box at 0.42 leaves 0.41667 in place, while a box
    // at 0.50 writes 0.5.
    const double shown = box->valueFromText(box->textFromValue(field));
    if (box->value() != shown)
        field = box->value();
}

// Selects the item holding the value, the first item when none does.
void selectItemByData(QComboBox *combo, const QVariant &value)
{
    if (!combo)
        return;
    // findData gives -1 for a value no item holds, and selecting index -1 would leave the combo
    // box blank.
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

QString existingFolderSetting(const QString &key)
{
    // A folder that was deleted or is on a drive no longer present counts as not remembered, so
    // callers get either an existing folder or an empty string.
    const QString folder = QSettings().value(key).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    return folder;
}

void storeFolderSetting(const QString &key, const QString &folder)
{
    // An empty folder, as a cancelled folder dialog returns, must not wipe the remembered one.
    if (folder.isEmpty())
        return;
    QSettings().setValue(key, folder);
}

} // namespace

// Copies the panel into guideSettings. Fields without a control, or whose control is null, keep
// their value. Out-of-range input is clamped on the way in, so what is read here can differ from
// what was stored before.
void GuideTab::syncSettingsFromControls(bool emitTitle)
{
    GuideSettings &s = guideSettings;
    readValue(realWidthSpin, s.real_width);
    readValue(realHeightSpin, s.real_height);
    readValue(pixelWidthSpin, s.pixel_width);
    readValue(pixelHeightSpin, s.pixel_height);
    readValue(colSpin, s.col);
    readValue(rowSpin, s.row);
    readValue(fontScaleSpin, s.font_scale);
    // A wheel zoom is still settling: the view owns the zoom until the box catches up.
    if (!zoomSettleTimer || !zoomSettleTimer->isActive())
        readValue(zoomSpin, s.zoom);
    readValue(realSquareWidthSpin, s.real_square_width);
    readValue(projectorWidthSpin, s.projector_width);
    readValue(projectorHeightSpin, s.projector_height);
    readValue(projectorCountXSpin, s.projector_count);
    readValue(projectorCountYSpin, s.projector_count_y);
    // The projector scale has no control and is held at 1.0 here and in applySettings, whatever a
    // loaded guide carried.
    s.projector_scale = 1.0;
    readShownValue(throwRatioSpin, s.projector_throw_ratio);
    if (logoOpacitySpin)
        s.logo_opacity = std::clamp(logoOpacitySpin->value(), 0.0, 1.0);
    if (colorStyleCombo)
        s.guide_pattern = std::clamp(colorStyleCombo->currentData().toInt(), 0, 1);
    if (numberFormatCombo)
        s.number_text_format = clampedNumberFormat(numberFormatCombo->currentData().toInt());
    readChecked(fixedRatioCheck, s.fixed_ratio);
    readChecked(multipleOf4Check, s.even_multiple_of_4);
    readChecked(autoGridCheck, s.auto_col);
    readChecked(realSquareCheck, s.real_square);
    readChecked(inverseXCheck, s.inverse_x);
    readChecked(inverseYCheck, s.inverse_y);
    readChecked(flipHCheck, s.flip_h);
    readChecked(rotateCheck, s.rotate);
    readChecked(showRealCheck, s.display_real);
    readChecked(showResolutionCheck, s.display_resolution);
    readChecked(showFinalResolutionCheck, s.display_final_resolution_info);
    readChecked(showWidthDimensionCheck, s.guide_image_show_width_dimension);
    readChecked(showHeightDimensionCheck, s.guide_image_show_height_dimension);
    readChecked(showOutlineCheck, s.display_outline);
    readChecked(showExplainCheck, s.display_explain);
    readChecked(showSquareStatusCheck, s.display_square_status);
    readChecked(showLogoCheck, s.display_logo);
    readChecked(showCenterlineCheck, s.display_centerline);
    readChecked(showCrosslineCheck, s.display_crossline);
    readChecked(showInnerlineCheck, s.display_innerline);
    readChecked(showCellBoundaryCheck, s.display_cell_boundary);
    readChecked(showNumberCheck, s.display_number);
    readChecked(showCircleCheck, s.display_circle);
    readChecked(showProjectorsCheck, s.display_projector_info);
    readChecked(realPixelCheck, s.projector_real_pixel);
    // Automatic placement survives only until applySettings has turned it into a throw distance;
    // afterwards the flag stays off.
    s.projector_auto_placement = false;
    readChecked(autoLayoutCheck, s.projector_auto_layout_enabled);
    if (layoutBasisCombo)
        s.projector_auto_layout_use_throw_distance = layoutBasisCombo->currentData().toBool();
    // The box shows percent and the setting holds a fraction: 15 becomes 0.15. The cap of 0.95
    // keeps the overlap below the full width, and loadControlsFromSettings applies the same range.
    if (minimumOverlapSpin)
        s.projector_auto_layout_overlap = std::clamp(minimumOverlapSpin->value() / 100.0, 0.0, 0.95);
    readChecked(floorProjectionCheck, s.projector_floor);
    readChecked(verticalProjectionCheck, s.projector_vertical_projection);
    readValue(throwDistanceSpin, s.projector_throw_distance);
    if (titleEdit)
        s.explain = titleEdit->text();
    // The path is kept with forward slashes and without outer spaces; loadControlsFromSettings
    // turns it back into the platform's form for display.
    if (logoPathEdit)
        s.logo_path = QDir::fromNativeSeparators(logoPathEdit->text()).trimmed();

    // Reads that only prepare an output or a save pass false, so that they do not report a title
    // as a side effect.
    if (emitTitle)
        reportTitle();

    // Runs after all values are read, since the layout controls are updated from the settings
    // filled above.
    if (throwDistanceSpin && throwRatioSpin) {
        if (throwDistanceRow)
            throwDistanceRow->setEnabled(true);
        updateAutoLayoutControls();
    }
}

// Returns a copy for saving. The document title fields are collected here because
// syncSettingsFromControls does not touch them, and the pixel size is settled last so that the
// copy holds the size an output would use.
GuideSettings GuideTab::settings()
{
    syncSettingsFromControls(false);
    GuideSettings &s = guideSettings;
    s.document_custom_title_enabled = isDocumentCustomTitleEnabled();
    s.document_title_visible = isDocumentTitleVisible();
    s.document_export_skipped = isDocumentExportSkipped();
    s.document_custom_title = documentCustomTitle();
    s.document_title_background_color = titleBackgroundColor;
    syncPixelSize(heightEditedLast, false);
    return guideSettings;
}

void GuideTab::applySettings(const GuideSettings &settings, bool renderNow)
{
    // Must stop before the new zoom is loaded: with the timer still active,
    // syncSettingsFromControls would go on ignoring the zoom box, and a timeout belonging to the
    // old guide could still arrive.
    if (zoomSettleTimer)
        zoomSettleTimer->stop();
    // From here on s refers to the tab's own copy, so the corrections below leave the caller's
    // settings unchanged.
    guideSettings = settings;
    GuideSettings &s = guideSettings;

    if (documentCustomTitleCheck) {
        // Blocking the signals keeps this assignment from looking like a user's edit to whatever
        // is connected to the box. The same goes for the three blocks that follow.
        const QSignalBlocker blocker(documentCustomTitleCheck);
        documentCustomTitleCheck->setChecked(s.document_custom_title_enabled);
    }
    if (documentTitleVisibleCheck) {
        const QSignalBlocker blocker(documentTitleVisibleCheck);
        documentTitleVisibleCheck->setChecked(s.document_title_visible);
    }
    if (documentExportSkippedCheck) {
        const QSignalBlocker blocker(documentExportSkippedCheck);
        documentExportSkippedCheck->setChecked(s.document_export_skipped);
    }
    if (documentCustomTitleEdit) {
        const QSignalBlocker blocker(documentCustomTitleEdit);
        documentCustomTitleEdit->setText(s.document_custom_title);
    }
    // An invalid colour, as in settings that hold none, falls back to a dark grey. Only the tab's
    // member gets it here; settings() writes it back into the record.
    titleBackgroundColor =
        s.document_title_background_color.isValid() ? s.document_title_background_color : QColor(91, 91, 91);
    updateColorButton(documentTitleColorButton, titleBackgroundColor, true);
    if (documentCustomTitleEdit)
        documentCustomTitleEdit->setEnabled(s.document_custom_title_enabled);
    if (documentTitleColorButton)
        documentTitleColorButton->setEnabled(s.document_custom_title_enabled);

    // Scales refer to the base size, so every layer needs a usable one.
    for (GuideImageObject &layer : s.image_objects)
        ensureLayerBaseSize(layer);
    // The cached images belong to the layers of the previous guide.
    layerImageCache.clear();

    // The history belongs to the previous guide.
    guideImageSelected = false;
    currentLayer = -1;
    selectedLayers.clear();
    layerUndoStack.clear();
    layerRedoStack.clear();
    layerUndoGroupOpen = false;

    s.projector_scale = 1.0;
    // A real height below 1 would divide by zero or turn the ratio negative, so such a guide
    // counts as square.
    const double ratio = s.real_height < 1 ? 1.0 : double(s.real_width) / double(s.real_height);
    // With a fixed ratio the height leads and the width follows: a real size of 16000 x 9000 and a
    // height of 1080 give 1080 * 1.7778 = 1920. The stored width is ignored. Otherwise each side
    // is only brought to a multiple of 4.
    if (s.fixed_ratio) {
        s.pixel_height = pixelSizeMultipleOf4(s.pixel_height);
        s.pixel_width = pixelSizeMultipleOf4(int(std::lround(s.pixel_height * ratio)));
    } else {
        s.pixel_width = pixelSizeMultipleOf4(s.pixel_width);
        s.pixel_height = pixelSizeMultipleOf4(s.pixel_height);
    }
    // A projector standing upright covers the height with its width, so 1920 x 1080 counts as 1920
    // high.
    const int projectorSide = s.projector_vertical_projection ? s.projector_width : s.projector_height;
    // The guide's height counts as detached when it differs from the projector side: with a side
    // of 1080, a height of 1080 is attached and 2160 is detached. The side passes the same
    // rounding as the height, or a mere rounding difference would detach it.
    pixelHeightDetached = std::clamp(pixelSizeMultipleOf4(projectorSide), 4, 32768) != s.pixel_height;

    // Converts the stored placement flag once into an explicit throw distance. This has to precede
    // loading the controls, which show that distance.
    if (s.projector_auto_placement) {
        s.projector_throw_distance = autoLayoutThrowDistance(s.projector_throw_ratio);
        s.projector_auto_placement = false;
    }

    previewLogicalSize = QSize();
    // Records the size as it appears after rotation, sides swapped, in the same way as
    // guideImageSize.
    lastFittedOutputSize = s.rotate ? QSize(s.pixel_height, s.pixel_width) : QSize(s.pixel_width, s.pixel_height);

    // The order matters: the logo is reloaded first because loading the controls runs
    // updateLogoControls, which asks whether a custom logo is loaded. The automatic grid comes
    // last, when controls and settings already agree.
    reloadLogoImage();
    loadControlsFromSettings();
    applyAutoGrid(false);

    // Without an immediate render the preview is only marked as outdated, and the next one that
    // needs it must call updatePreview.
    if (renderNow)
        updatePreview(false);
    else
        previewDirty = true;
}

void GuideTab::loadControlsFromSettings()
{
    // The old flag is saved rather than assumed to be false, so a call made during another update
    // does not end that update early.
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    GuideSettings &s = guideSettings;

    // No flashing here: these changes come from loading a guide, not from one field adjusting
    // another.
    setSpinBoxValue(realWidthSpin, s.real_width, false);
    setSpinBoxValue(realHeightSpin, s.real_height, false);
    setSpinBoxValue(pixelWidthSpin, s.pixel_width, false);
    setSpinBoxValue(pixelHeightSpin, s.pixel_height, false);
    setSpinBoxValue(colSpin, s.col, false);
    setSpinBoxValue(rowSpin, s.row, false);
    setSpinBoxValue(realSquareWidthSpin, s.real_square_width, false);
    setSpinBoxValue(projectorWidthSpin, s.projector_width, false);
    setSpinBoxValue(projectorHeightSpin, s.projector_height, false);
    setSpinBoxValue(projectorCountXSpin, s.projector_count, false);
    setSpinBoxValue(projectorCountYSpin, s.projector_count_y, false);
    if (fontScaleSpin)
        fontScaleSpin->setValue(s.font_scale);
    if (zoomSpin) {
        // The zoom box only bounds the zoom from below; a stored zoom beyond its
        // maximum raises it instead of being cut.
        if (std::isfinite(s.zoom) && s.zoom > zoomSpin->maximum())
            zoomSpin->setMaximum(s.zoom < std::numeric_limits<double>::max() / 2 ? s.zoom * 2.0
                                                                                 : std::numeric_limits<double>::max());
        // Set after the maximum, because a spin box cuts a value above its limit. A stored zoom of
        // 40 in a box limited to 32 raises the limit to 80 and then shows 40.
        zoomSpin->setValue(s.zoom);
    }
    if (throwDistanceSpin)
        throwDistanceSpin->setValue(s.projector_throw_distance);
    // The box rounds the ratio to its own decimals. The exact value stays in the settings, and
    // readShownValue keeps it when the controls are read back.
    if (throwRatioSpin)
        throwRatioSpin->setValue(s.projector_throw_ratio);
    // The reverse of the reading side: a fraction of 0.15 shows as 15 percent.
    if (minimumOverlapSpin)
        minimumOverlapSpin->setValue(std::clamp(s.projector_auto_layout_overlap, 0.0, 0.95) * 100.0);
    if (logoOpacitySpin)
        logoOpacitySpin->setValue(std::clamp(s.logo_opacity, 0.0, 1.0));

    setChecked(fixedRatioCheck, s.fixed_ratio);
    setChecked(multipleOf4Check, s.even_multiple_of_4);
    setChecked(autoGridCheck, s.auto_col);
    setChecked(realSquareCheck, s.real_square);
    setChecked(inverseXCheck, s.inverse_x);
    setChecked(inverseYCheck, s.inverse_y);
    setChecked(flipHCheck, s.flip_h);
    setChecked(rotateCheck, s.rotate);
    setChecked(showRealCheck, s.display_real);
    setChecked(showResolutionCheck, s.display_resolution);
    setChecked(showFinalResolutionCheck, s.display_final_resolution_info);
    setChecked(showWidthDimensionCheck, s.guide_image_show_width_dimension);
    setChecked(showHeightDimensionCheck, s.guide_image_show_height_dimension);
    setChecked(showOutlineCheck, s.display_outline);
    setChecked(showExplainCheck, s.display_explain);
    setChecked(showSquareStatusCheck, s.display_square_status);
    setChecked(showLogoCheck, s.display_logo);
    setChecked(showCenterlineCheck, s.display_centerline);
    setChecked(showCrosslineCheck, s.display_crossline);
    setChecked(showInnerlineCheck, s.display_innerline);
    setChecked(showCellBoundaryCheck, s.display_cell_boundary);
    setChecked(showNumberCheck, s.display_number);
    setChecked(showCircleCheck, s.display_circle);
    setChecked(showProjectorsCheck, s.display_projector_info);
    setChecked(realPixelCheck, s.projector_real_pixel);
    setChecked(autoLayoutCheck, s.projector_auto_layout_enabled);
    setChecked(floorProjectionCheck, s.projector_floor);
    setChecked(verticalProjectionCheck, s.projector_vertical_projection);

    if (titleEdit)
        titleEdit->setText(s.explain);
    if (logoPathEdit)
        logoPathEdit->setText(QDir::toNativeSeparators(s.logo_path));

    selectItemByData(layoutBasisCombo, s.projector_auto_layout_use_throw_distance);
    selectItemByData(colorStyleCombo, std::clamp(s.guide_pattern, 0, 1));
    // The corrected format is also written back to the settings, so a guide drawn before the next
    // read of the controls uses the same format as the one selected.
    s.number_text_format = clampedNumberFormat(s.number_text_format);
    selectItemByData(numberFormatCombo, s.number_text_format);

    // Columns and rows can be edited only while the automatic grid is off; without that check box
    // the grid counts as manual.
    const bool manualGrid = !(autoGridCheck && autoGridCheck->isChecked());
    if (colSpin)
        colSpin->setEnabled(manualGrid);
    if (rowSpin)
        rowSpin->setEnabled(manualGrid);

    // Restored before the updates below, which run with the flag as the caller had it. They come
    // after all controls are filled because they derive labels and enabled states from them.
    updatingControls = wasUpdating;

    updateAspectRatioLabel();
    updateLogoControls();
    if (throwDistanceSpin && throwRatioSpin) {
        if (throwDistanceRow)
            throwDistanceRow->setEnabled(true);
        updateAutoLayoutControls();
    }
    updateAutoLayoutControls();
    updateEffectiveResolutionLock();
    rebuildLayerList();
    reportTitle();
}

// Derives the logo controls from the stored path and the loaded logo. It runs after each load of
// the controls, so it must not depend on earlier states and sets every property anew.
void GuideTab::updateLogoControls()
{
    const QString &path = guideSettings.logo_path;
    if (showLogoCheck) {
        const QSignalBlocker blocker(showLogoCheck);
        showLogoCheck->setText(QStringLiteral("Show Logo"));
        showLogoCheck->setEnabled(true);
        showLogoCheck->setToolTip(QString());
    }
    // Shows the path in the platform's form. An empty path is valid and means the default logo,
    // which the tooltip then says.
    if (logoPathEdit) {
        logoPathEdit->setEnabled(true);
        logoPathEdit->setText(QDir::toNativeSeparators(path));
        logoPathEdit->setToolTip(path.isEmpty() ? QStringLiteral("Default Tarvolent logo")
                                                : QDir::toNativeSeparators(path));
    }
    if (logoBrowseButton) {
        logoBrowseButton->setEnabled(true);
        logoBrowseButton->setToolTip(QString());
    }
    // A path of spaces only counts as none, so there is nothing to clear.
    if (logoClearButton)
        logoClearButton->setEnabled(!path.trimmed().isEmpty());
    // The opacity can be edited only when a custom logo is loaded and shown; the default logo does
    // not offer it.
    if (logoOpacitySpin)
        logoOpacitySpin->setEnabled(customLogoLoaded && showLogoCheck && showLogoCheck->isChecked());
    if (saveStyleDefaultButton) {
        saveStyleDefaultButton->setText(QStringLiteral("Save As Default"));
        saveStyleDefaultButton->setEnabled(true);
        saveStyleDefaultButton->setToolTip(QString());
    }
}

void GuideTab::saveStyleAsDefault()
{
    // Reads the panel first so that edits not yet taken over are part of the default. The cell
    // colours are completed before writing, and the settings keep them afterwards.
    syncSettingsFromControls(false);
    guideSettings.ensureCellColors();
    QString error;
    if (guideSettings.saveStyleDefault(&error)) {
        QMessageBox::information(this, QStringLiteral("Save Style Default"),
                                 QStringLiteral("Saved style default:\n%1")
                                     .arg(QDir::toNativeSeparators(guideStyleDefaultFilePath())));
    } else {
        QMessageBox::warning(this, QStringLiteral("Save Style Default"),
                             QStringLiteral("Failed to save style default:\n%1").arg(error));
    }
}

// Sets a value from code and optionally flashes the box to point out the change. The comparison
// uses what the box holds afterwards, not the argument: a value cut back to the limit the box
// already stood at does not flash.
void setSpinBoxValue(QSpinBox *box, int value, bool flash)
{
    if (!box)
        return;
    const int before = box->value();
    box->setValue(value);
    // Text typed but not committed would otherwise survive an unchanged value.
    if (auto *guide = qobject_cast<GuideSpinBox *>(box); guide && guide->editor())
        guide->refreshEditorText();
    if (flash && box->value() != before)
        flashSpinBox(box);
}

// The counterpart for decimals, where setValue also rounds. From 0 to 0.01 the left side is 1e10
// against 1, so the box flashes; a difference of 1e-13 gives 0.1 and counts as equal.
void setDoubleSpinValue(QDoubleSpinBox *box, double value, bool flash)
{
    if (!box)
        return;
    const double before = box->value();
    box->setValue(value);
    const double after = box->value();
    // Fuzzy, and offset by 1 so that values around 0 compare sensibly.
    if (flash && std::abs(before - after) * 1e12 > std::min(std::abs(before + 1.0), std::abs(after + 1.0)))
        flashSpinBox(box);
}

// Moves the box to the next multiple in the given direction, once per step. False means the
// request does not apply, so the caller can fall back to ordinary stepping; true is returned even
// when the value is already at its limit.
bool stepSpinBoxToMultiple(QSpinBox *box, int multiple, int steps)
{
    if (!box || multiple < 2 || steps == 0)
        return false;
    // The % operator keeps the sign of the left side: -3 % 4 is -3, which is corrected to 1.
    // Without this, negative values would step to the wrong multiple.
    auto floorMod = [multiple](int v) {
        const int r = v % multiple;
        return r < 0 ? r + multiple : r;
    };
    int value = box->value();
    for (int i = 0, n = std::abs(steps); i < n; ++i) {
        // With a multiple of 4, 10 steps up to 10 + 4 - 2 = 12 and down to 10 - 1 - 1 = 8. A value
        // already on a multiple moves a whole one: 12 goes up to 16 and, as floorMod(11) is 3,
        // down to 8.
        const long long next = steps > 0 ? (long long)value + multiple - floorMod(value)
                                         : (long long)value - floorMod(value - 1) - 1;
        // The sum is formed in 64 bits so that it cannot overflow before the clamp. A limit that
        // is no multiple can be reached: with a maximum of 4095, one step up from 4092 ends on
        // 4095.
        value = int(std::clamp<long long>(next, box->minimum(), box->maximum()));
    }
    if (value != box->value())
        box->setValue(value);
    return true;
}

void updateColorButton(QAbstractButton *button, const QColor &color, bool enabled)
{
    if (!button)
        return;
    button->setEnabled(enabled);
    // A disabled button drops its colour and shows a fixed label, so no colour that has no effect
    // is on display.
    if (!enabled) {
        button->setText(QStringLiteral("Mask Color"));
        button->setStyleSheet(QString());
        return;
    }
    const QColor shown = color.isValid() ? color : QColor(0, 0, 0);
    // Brightness in thousandths, from 0 to 255000, using the common weights for red, green and
    // blue. The text turns dark from 145000 on: yellow (255, 255, 0) gives 225930 and dark text,
    // the grey (91, 91, 91) gives 91000 and light text.
    const int luma = 299 * shown.red() + 587 * shown.green() + 114 * shown.blue();
    const QColor text = luma > 144999 ? QColor(20, 20, 20) : QColor(245, 245, 245);
    button->setText(shown.name().toUpper());
    // The rules name QPushButton, so they take effect only on buttons of that class.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid "
                                         "rgba(255,255,255,0.45); }QPushButton:hover { border-color: "
                                         "rgba(255,255,255,0.85); }")
                              .arg(shown.name(), text.name()));
}

// The three pairs of functions below share the same rules: reading gives an empty string unless
// the folder still exists, and storing ignores an empty one. Each kind of file keeps its own
// folder, so choosing a logo does not move the export dialog.
QString rememberedGuideExportDirectory()
{
    return existingFolderSetting(kExportDirectoryKey);
}

void rememberGuideExportDirectory(const QString &folder)
{
    storeFolderSetting(kExportDirectoryKey, folder);
}

QString rememberedGuideLayerImageDirectory()
{
    return existingFolderSetting(kLayerImageDirectoryKey);
}

void rememberGuideLayerImageDirectory(const QString &folder)
{
    storeFolderSetting(kLayerImageDirectoryKey, folder);
}

QString rememberedGuideLogoDirectory()
{
    return existingFolderSetting(kLogoDirectoryKey);
}
