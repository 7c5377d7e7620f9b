// How the guide's pixel size, physical size, grid and projector layout follow each other.
// Every rule rounds pixel sizes to multiples of 4 whatever "Multiple of 4px" says: the
// preview, the exports and the effective resolution all assume it.
#include "guidetab/GuideTab.h"

#include "guide/ProjectorLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any spin box range, small enough that the multiple-of-4 arithmetic and
// the spin boxes' clamping never overflow.
constexpr double kPixelLimit = 1 << 30;

// Rounds half away from zero into a bounded int.
int roundToPixels(double value)
{
    // The clamp below cannot handle NaN, so non-finite input is caught first. Negative infinity
    // gives the lower limit; positive infinity and NaN, for which value < 0 is false, both give
    // the upper one.
    if (!std::isfinite(value))
        return value < 0 ? -int(kPixelLimit) : int(kPixelLimit);
    // Clamping comes before std::lround because the result of lround is unspecified for a value
    // that does not fit a long, which has 32 bits on Windows.
    return int(std::lround(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

int multipleOf4(int value) { return applyMultipleOf4(value, true); }

// Clamps, rounds and clamps again, since rounding can push a value back over a limit that is not
// itself a multiple of 4. In that case the limit wins, so the result is in range but not
// necessarily a multiple of 4. The box must not be null.
int clampSpinValueToMultipleOf4(int value, const QSpinBox *box)
{
    value = std::clamp(value, box->minimum(), box->maximum());
    value = multipleOf4(value);
    return std::clamp(value, box->minimum(), box->maximum());
}

// A missing box means no range, so the value passes through unchanged. The overload for double
// boxes has no such fallback and needs an existing box.
int clampToBox(int value, const QSpinBox *box)
{
    return box ? std::clamp(value, box->minimum(), box->maximum()) : value;
}

double clampToBox(double value, const QDoubleSpinBox *box)
{
    return std::clamp(value, box->minimum(), box->maximum());
}

// Width over height of the physical surface, with 1.0 standing in when the height is zero or
// negative. A zero width still yields 0, so code that divides by the aspect has to apply a lower
// bound of its own.
double physicalAspect(const GuideSettings &s)
{
    return s.real_height <= 0 ? 1.0 : double(s.real_width) / double(s.real_height);
}

bool isChecked(const QCheckBox *box) { return box && box->isChecked(); }

// pixel_height of the projector, rounded and clamped the way the height box takes it.
int projectorMatchedHeight(int projectorSide, const QSpinBox *heightBox)
{
    // Works without a height box too: both clamps then do nothing and just the rounding remains.
    return clampToBox(multipleOf4(clampToBox(projectorSide, heightBox)), heightBox);
}

} // namespace

// Makes the pixel size in guideSettings obey the rounding and the aspect lock, then shows it in
// the boxes. It starts from the settings and not from the boxes, so callers that react to an edit
// must copy the controls into the settings first. With a physical size of 4000 x 3000 and the lock
// on, a height-driven run with a height of 1080 gives a width of 1440.
void GuideTab::syncPixelSize(bool heightDriven, bool flash)
{
    GuideSettings &s = guideSettings;
    // The old values come from the boxes, which already hold what the user typed. A box therefore
    // flashes when the rule changed its value, not merely because it was edited.
    const int oldWidth = pixelWidthSpin ? pixelWidthSpin->value() : s.pixel_width;
    const int oldHeight = pixelHeightSpin ? pixelHeightSpin->value() : s.pixel_height;
    const double aspect = physicalAspect(s);

    // Both lambdas capture by reference and read the settings when called. The driving side must
    // be rounded and stored before the other is derived, or the derived side would follow the
    // unrounded value.
    const auto widthFromHeight = [&] { return multipleOf4(roundToPixels(s.pixel_height * aspect)); };
    // The lower bound keeps the division finite when the physical width is 0.
    const auto heightFromWidth = [&] { return multipleOf4(roundToPixels(s.pixel_width / std::max(aspect, 0.0001))); };
    // Without the lock the sides are independent: each is rounded by itself and neither affects
    // the other.
    if (!s.fixed_ratio) {
        s.pixel_width = multipleOf4(s.pixel_width);
        s.pixel_height = multipleOf4(s.pixel_height);
    } else if (heightDriven) {
        s.pixel_height = multipleOf4(s.pixel_height);
        s.pixel_width = widthFromHeight();
    } else {
        s.pixel_width = multipleOf4(s.pixel_width);
        s.pixel_height = heightFromWidth();
    }
    // A derived side beyond its box's range would be clamped by the box alone and the
    // aspect lost; clamp it here and derive the other side from it, as stepping does.
    // The clamped side is then the one the lock keeps, so that the next run of the rule
    // does not derive it again from the rounded other side (32768 x 392 would become
    // 32664 x 392).
    if (s.fixed_ratio && pixelWidthSpin && pixelHeightSpin) {
        const auto outside = [](int value, const QSpinBox *box) {
            return value < box->minimum() || value > box->maximum();
        };
        // Say the width box ends at 8000, the aspect is 10 and the height is 1000. The derived
        // width of 10000 is cut to 8000 and the height becomes 800, which keeps the aspect. The
        // second side is clamped as well, so if both ranges bind, the ranges win over the aspect.
        if (outside(s.pixel_width, pixelWidthSpin)) {
            s.pixel_width = clampSpinValueToMultipleOf4(s.pixel_width, pixelWidthSpin);
            s.pixel_height = clampSpinValueToMultipleOf4(heightFromWidth(), pixelHeightSpin);
            heightEditedLast = false;
        } else if (outside(s.pixel_height, pixelHeightSpin)) {
            s.pixel_height = clampSpinValueToMultipleOf4(s.pixel_height, pixelHeightSpin);
            s.pixel_width = clampSpinValueToMultipleOf4(widthFromHeight(), pixelWidthSpin);
            heightEditedLast = true;
        }
    }

    // The valueChanged handlers of these boxes call this method again, with the other side driving
    // in one of the two cases. Blocking their signals stops that loop. QSignalBlocker accepts a
    // null pointer, so a missing box does no harm here.
    const QSignalBlocker blockWidth(pixelWidthSpin);
    const QSignalBlocker blockHeight(pixelHeightSpin);
    setSpinBoxValue(pixelWidthSpin, s.pixel_width, flash && oldWidth != s.pixel_width);
    setSpinBoxValue(pixelHeightSpin, s.pixel_height, flash && oldHeight != s.pixel_height);
}

// Steps one side of the pixel size while the aspect lock is on and lets the other side follow.
// False means the rule does not apply, for instance with the lock off or zero steps. True means it
// handled the step, even if the size was already at its limit and nothing changed.
bool GuideTab::stepPixelSizeLocked(bool widthBox, int steps)
{
    if (updatingControls || steps == 0 || !isChecked(fixedRatioCheck) || !pixelWidthSpin || !pixelHeightSpin)
        return false;
    // The stepping starts from the sizes in the settings, so they have to catch up with the
    // controls before the start values are read.
    syncSettingsFromControls(false);
    GuideSettings &s = guideSettings;
    if (!s.fixed_ratio)
        return false;

    // The stepped side becomes the one the lock keeps, so a later run of syncPixelSize derives the
    // other side from it and does not undo the step.
    heightEditedLast = !widthBox;
    // A width step divides by this aspect, hence the lower bound. A physical height below 1 counts
    // as a square surface.
    const double aspect =
        std::max(s.real_height < 1 ? 1.0 : double(s.real_width) / double(s.real_height), 0.0001);
    const int startWidth = s.pixel_width;
    const int startHeight = s.pixel_height;
    int width = startWidth;
    int height = startHeight;
    const int widthStep = std::max(pixelWidthSpin->singleStep(), 1);
    const int heightStep = std::max(pixelHeightSpin->singleStep(), 1);
    const int direction = steps > 0 ? 1 : -1;

    // A step may land on the same multiple of 4 after rounding; take larger strides
    // until the stepped side really moves, or stop at the box's limit.
    bool limitReached = false;
    for (int step = 0; step < std::abs(steps) && !limitReached; ++step) {
        bool accepted = false;
        for (int k = 1; k <= 4096; ++k) {
            int newWidth = 0;
            int newHeight = 0;
            bool moved = false;
            if (widthBox) {
                // The product is formed in double, so a large stride cannot overflow an int before
                // roundToPixels bounds it.
                newWidth = clampSpinValueToMultipleOf4(roundToPixels(width + double(direction) * k * widthStep),
                                                       pixelWidthSpin);
                if (newWidth == width) {
                    limitReached = true;
                    break;
                }
                // The height follows the rounded and clamped width, not the requested one, so the
                // pair stays matched at the limits. With aspect 2 and a single step of 8, 1920 x
                // 960 becomes 1928 x 964.
                newHeight = clampSpinValueToMultipleOf4(roundToPixels(newWidth / aspect), pixelHeightSpin);
                moved = direction > 0 ? newWidth > width : newWidth < width;
            } else {
                newHeight = clampSpinValueToMultipleOf4(
                    roundToPixels(height + double(direction) * k * heightStep), pixelHeightSpin);
                if (newHeight == height) {
                    limitReached = true;
                    break;
                }
                newWidth = clampSpinValueToMultipleOf4(roundToPixels(newHeight * aspect), pixelWidthSpin);
                moved = direction > 0 ? newHeight > height : newHeight < height;
            }
            if (moved) {
                width = newWidth;
                height = newHeight;
                accepted = true;
                break;
            }
        }
        if (!accepted)
            break;
    }

    if (width != startWidth || height != startHeight) {
        // A detached height is left alone by matchImageHeightToProjector unless that call is
        // forced, so the stepped value is not pulled back to the projector's.
        if (!widthBox)
            pixelHeightDetached = true;
        s.pixel_width = width;
        s.pixel_height = height;
        {
            // Unblocked, the first box to change would run its own handler while the second still
            // shows the old size.
            const QSignalBlocker blockWidth(pixelWidthSpin);
            const QSignalBlocker blockHeight(pixelHeightSpin);
            const int oldWidth = pixelWidthSpin->value();
            const int oldHeight = pixelHeightSpin->value();
            // The flash marks the side that followed, not the one the user is stepping.
            setSpinBoxValue(pixelWidthSpin, width, !widthBox && oldWidth != width);
            setSpinBoxValue(pixelHeightSpin, height, widthBox && oldHeight != height);
        }
        // The grid is computed from the pixel size in the settings, so it can run only after both
        // sides are stored.
        applyAutoGrid(false);
        QTimer::singleShot(16, this, [this] {
            // The flag is tested again because 16 ms have passed and a bulk update of the controls
            // may be under way by now.
            if (updatingControls)
                return;
            guideSettings.ensureCellColors();
            schedulePreviewUpdate(true, 0);
        });
    }
    return true;
}

// Derives one throw value from the other so that the projector array covers the surface, then
// updates size, grid and preview. The basis combo picks the input: with true as its data the
// distance is given and the ratio computed, otherwise the reverse. autoLayoutApplying turns a
// nested call into a no-op.
void GuideTab::applyProjectorAutoLayout()
{
    if (!throwDistanceSpin || !throwRatioSpin || !minimumOverlapSpin || !autoLayoutCheck || !layoutBasisCombo
        || autoLayoutApplying || !autoLayoutCheck->isChecked())
        return;
    const bool byDistance = layoutBasisCombo->currentData().toBool();
    autoLayoutApplying = true;

    if (previewDirty)
        updatePreview(false);
    syncSettingsFromControls(false);

    GuideSettings &s = guideSettings;
    s.projector_auto_placement = false;
    s.projector_auto_layout_enabled = true;
    s.projector_auto_layout_use_throw_distance = byDistance;
    // Percent becomes a fraction, 20 giving 0.2. It must be stored before the throw values are
    // computed, because autoLayoutImageWidth reads it from the settings. The cap of 0.95 keeps the
    // effective number of columns above zero even for a closed ring.
    s.projector_auto_layout_overlap = std::clamp(minimumOverlapSpin->value() / 100.0, 0.0, 0.95);

    const double distance = clampToBox(throwDistanceSpin->value(), throwDistanceSpin);
    if (byDistance) {
        s.projector_throw_distance = distance;
        s.projector_throw_ratio =
            clampToBox(throwRatioForImageWidth(s, autoLayoutImageWidth(), distance), throwRatioSpin);
    } else {
        s.projector_throw_ratio = clampToBox(throwRatioSpin->value(), throwRatioSpin);
        s.projector_throw_distance = autoLayoutThrowDistance(s.projector_throw_ratio);
    }

    {
        // A change of either box would otherwise start its own throw handler in the middle of this
        // calculation.
        const QSignalBlocker blockDistance(throwDistanceSpin);
        const QSignalBlocker blockRatio(throwRatioSpin);
        setDoubleSpinValue(throwDistanceSpin, s.projector_throw_distance, !byDistance);
        setDoubleSpinValue(throwRatioSpin, s.projector_throw_ratio, byDistance);
    }

    // A double spin box rounds to its decimals and clamps to its range, so the settings are read
    // back to hold the values that the boxes really show.
    syncSettingsFromControls(false);
    applyEffectiveResolution(true);
    updateAspectRatioLabel();
    updateAutoLayoutControls();
    guideSettings.ensureCellColors();
    updatePreview(true);
    if (guideChangedCallback)
        guideChangedCallback();
    // Cleared last, after the callback, so that nothing called above can start the layout again.
    // An early return added in between would leave the flag set and block the auto layout from
    // then on.
    autoLayoutApplying = false;
}

// A non-finite ratio counts as 1.0, and a tiny or negative one is raised to 0.0001. The distance
// returned is at least 1.0.
double GuideTab::autoLayoutThrowDistance(double throwRatio) const
{
    const double ratio = std::isfinite(throwRatio) ? throwRatio : 1.0;
    return std::max(throwDistanceForImageWidth(guideSettings, autoLayoutImageWidth(), std::max(ratio, 0.0001)), 1.0);
}

// Finds the smallest image width per projector with which the array covers the surface in both
// directions. For a 10000 x 3000 surface, 1920 x 1200 projectors in 3 columns and 1 row, and an
// overlap of 0.2, the height asks for 3000 * 1.6 = 4800 and the width for 10000 / 2.6, about 3846.
// The result is 4800.
double GuideTab::autoLayoutImageWidth() const
{
    const GuideSettings &s = guideSettings;
    const double surfaceWidth = s.rotate ? std::max(s.real_height, 1) : std::max(s.real_width, 1);
    const double surfaceHeight = s.rotate ? s.real_width : s.real_height;

    // Vertical projection turns the projector on its side, so its height runs across: 1920 x 1200
    // then has an aspect of 0.625 instead of 1.6.
    const double across = s.projector_vertical_projection ? s.projector_height : s.projector_width;
    const double down = s.projector_vertical_projection ? s.projector_width : s.projector_height;
    const double projectorAspect = down < 1 ? 1.0 : across / down;

    const double overlap = std::clamp(s.projector_auto_layout_overlap, 0.0, 0.95);
    // A closed ring overlaps its last column with its first as well.
    auto effectiveCount = [overlap](int count, bool ring) {
        // The count is measured in whole image widths after the overlaps are taken off. Four
        // columns at an overlap of 0.2 cover 4 - 3 * 0.2 = 3.4 widths in an open row and 4 - 4 *
        // 0.2 = 3.2 in a ring.
        const double n = std::max(count, 1);
        return n - (ring ? n : std::max(n - 1, 0.0)) * overlap;
    };
    const double rows = effectiveCount(s.projector_count_y, false);
    const double columns = effectiveCount(s.projector_count, s.projector_closed_ring && s.projector_count > 1);

    const double widthForHeight =
        std::max(surfaceHeight, 1.0) / std::max(rows, 0.0001) * std::max(projectorAspect, 0.0001);
    const double widthForWidth = surfaceWidth / std::max(columns, 0.0001);
    // The larger demand wins; with the smaller one the array would fall short in the other
    // direction.
    return std::max(widthForHeight, widthForWidth);
}

// Picks the follow-up for a geometry change. The auto layout and the calculated resolution run at
// once and do their own preview update, so keepView matters just for the delayed path.
void GuideTab::scheduleLayoutUpdate(bool keepView)
{
    if (isChecked(autoLayoutCheck)) {
        applyProjectorAutoLayout();
        return;
    }
    if (isChecked(realPixelCheck)) {
        applyProjectorLayoutChange(true);
        return;
    }
    // Later, so that the spin box's value, the aspect rule and the auto grid settle first.
    QTimer::singleShot(16, this, [this, keepView] {
        if (updatingControls)
            return;
        guideSettings.ensureCellColors();
        schedulePreviewUpdate(keepView, 0);
    });
}

void GuideTab::handleColorStyleChanged()
{
    if (updatingControls || !colorStyleCombo)
        return;
    const bool defaultStyle = colorStyleCombo->currentData().toInt() == GuidePatternDefault;
    // The default style goes with cell boundaries and no inner lines, and the other styles with
    // the opposite. Each box is touched only if it is in the wrong state.
    if (showCellBoundaryCheck && showCellBoundaryCheck->isChecked() != defaultStyle) {
        const QSignalBlocker block(showCellBoundaryCheck);
        showCellBoundaryCheck->setChecked(defaultStyle);
    }
    if (showInnerlineCheck && showInnerlineCheck->isChecked() == defaultStyle) {
        const QSignalBlocker block(showInnerlineCheck);
        showInnerlineCheck->setChecked(!defaultStyle);
    }
    // The new style and the two toggles have to be in the settings before the colours are
    // generated from them.
    syncSettingsFromControls(true);
    guideSettings.generateCellColors();
    updatePreview(false);
}

// With the auto grid on, derives rows from the pixel height and columns from the resulting cell
// height, so that cells come out nearly square. A 1920 x 960 guide gets 16 rows, a cell height of
// 60 and 32 columns.
void GuideTab::applyAutoGrid(bool flash)
{
    GuideSettings &s = guideSettings;
    // This stands before the early return so that switching the auto grid off makes the boxes
    // editable again.
    if (colSpin)
        colSpin->setEnabled(!s.auto_col);
    if (rowSpin)
        rowSpin->setEnabled(!s.auto_col);
    if (!s.auto_col)
        return;

    const int height = std::max(s.pixel_height, 1);
    const int width = std::max(s.pixel_width, 1);
    // Aims at about 60 pixels per row, in multiples of 4. A height of 1080 gives 18, then 4.5,
    // which rounds to 5, so 20 rows. A height of 60 gives 0 and falls back to the minimum of 4.
    int rows = 4 * int(std::lround(double(std::lround(height / 60.0)) * 0.25));
    if (rows <= 4)
        rows = 4;
    rows = clampToBox(rows, rowSpin);
    // The cell height stays fractional: rounding it first would change the column count.
    const double cell = double(height) / double(std::max(rows, 1));
    // At 2000 x 1000 there are 16 rows with a cell height of 62.5, which makes 32 columns; a cell
    // rounded to 63 would leave 31.
    int columns = int(std::floor(width / std::max(cell, 1.0)));
    columns = clampToBox(multipleOf4(std::max(columns, 4)), colSpin);

    s.row = rows;
    s.col = columns;
    // The old flag is put back rather than cleared, because this may run inside a larger update
    // that still needs it. While it is set, the grid handlers ignore the changes made here.
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    setSpinBoxValue(colSpin, columns, flash);
    setSpinBoxValue(rowSpin, rows, flash);
    updatingControls = wasUpdating;
}

// Sets the pixel size from one of two sources. With the calculated resolution on, it comes from
// the projector layout; otherwise the height follows the projector until the user has detached it
// by an edit. The grid is refreshed last because it depends on the final size.
void GuideTab::applyEffectiveResolution(bool flash)
{
    if (!pixelWidthSpin || !pixelHeightSpin)
        return;
    GuideSettings &s = guideSettings;
    if (isChecked(realPixelCheck)) {
        s.projector_real_pixel = true;
        updateEffectiveResolutionLock();
        const QSize base = previewLogicalSize.isValid()
                               ? previewLogicalSize
                               : QSize(std::max(s.pixel_width, 1), std::max(s.pixel_height, 1));
        const QSize resolution = effectiveGuideResolution(s, QSizeF(base));
        // An empty result leaves the pixel size and the grid as they were, although the mode flag
        // and the lock of the boxes are already updated.
        if (resolution.width() <= 0 || resolution.height() <= 0)
            return;
        s.pixel_width = clampSpinValueToMultipleOf4(resolution.width(), pixelWidthSpin);
        s.pixel_height = clampSpinValueToMultipleOf4(resolution.height(), pixelHeightSpin);
        syncPixelSize(heightEditedLast, flash);
    } else {
        s.projector_real_pixel = false;
        updateEffectiveResolutionLock();
        if (pixelHeightDetached) {
            syncPixelSize(heightEditedLast, flash);
        } else {
            // With vertical projection the projector's width is the side that runs down the image,
            // so that is the one to match.
            s.pixel_height = projectorMatchedHeight(
                s.projector_vertical_projection ? s.projector_width : s.projector_height, pixelHeightSpin);
            heightEditedLast = true;
            pixelHeightDetached = false;
            followingProjector = true;
            syncPixelSize(true, flash);
            followingProjector = false;
        }
    }
    applyAutoGrid(false);
}

// The immediate path for projector changes: settings first, then the size, then the controls, and
// the preview at the end so that it draws the final values. With the auto layout on, that method
// takes over completely, including the preview and the callback.
void GuideTab::applyProjectorLayoutChange(bool flash)
{
    if (updatingControls)
        return;
    if (isChecked(autoLayoutCheck)) {
        applyProjectorAutoLayout();
        return;
    }
    if (previewDirty)
        updatePreview(false);
    syncSettingsFromControls(false);
    applyEffectiveResolution(flash);
    updateAspectRatioLabel();
    updateAutoLayoutControls();
    guideSettings.ensureCellColors();
    updatePreview(true);
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::updateAutoLayoutControls()
{
    if (!autoLayoutCheck || !layoutBasisCombo || !minimumOverlapSpin || !throwDistanceSpin || !throwRatioSpin)
        return;
    const bool autoLayout = autoLayoutCheck->isChecked();
    const bool byDistance = layoutBasisCombo->currentData().toBool();
    if (layoutBasisLabel)
        layoutBasisLabel->setEnabled(autoLayout);
    layoutBasisCombo->setEnabled(autoLayout);
    if (minimumOverlapLabel)
        minimumOverlapLabel->setEnabled(autoLayout);
    minimumOverlapSpin->setEnabled(autoLayout);
    // The computed throw field is locked and the field used as basis stays editable. With the auto
    // layout off, both are editable.
    throwDistanceSpin->setEnabled(!(autoLayout && !byDistance));
    throwRatioSpin->setEnabled(!(autoLayout && byDistance));
}

void GuideTab::updateEffectiveResolutionLock()
{
    if (!pixelWidthSpin || !pixelHeightSpin)
        return;
    const bool calculated = isChecked(realPixelCheck);
    const QString tip = calculated ? QStringLiteral("Guide Image size is calculated automatically. Turn off "
                                                    "Calculate Effective Resolution to edit W/H.")
                                   : QString();
    for (QSpinBox *box : {pixelWidthSpin, pixelHeightSpin}) {
        box->setEnabled(!calculated);
        box->setToolTip(tip);
    }
}

// Pulls the image height to the projector's, reading the projector boxes directly and so not
// depending on the settings being in step. A height the user has detached stays as it is unless
// force is set.
void GuideTab::matchImageHeightToProjector(bool flash, bool force)
{
    if (!pixelHeightSpin || !projectorWidthSpin || !projectorHeightSpin)
        return;
    if (pixelHeightDetached && !force)
        return;
    const bool vertical = isChecked(verticalProjectionCheck);
    const int target =
        projectorMatchedHeight(vertical ? projectorWidthSpin->value() : projectorHeightSpin->value(), pixelHeightSpin);
    // This precedes the comparison below, so a forced call attaches the height again even when it
    // already has the right value.
    if (force)
        pixelHeightDetached = false;
    if (target == pixelHeightSpin->value())
        return;
    heightEditedLast = true;
    // While this flag is set, the handler of the height box does not take a change for a user's
    // edit and mark the height as detached.
    followingProjector = true;
    guideSettings.pixel_height = target;
    syncPixelSize(true, flash);
    followingProjector = false;
}
