// The guide tab's wiring: every control, preview callback and shortcut is connected once,
// to a small handler that calls the tab's rules. All connections are functor connections
// with the tab as context, so no handler runs after the tab is gone.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideSpinBox.h"
#include "guidetab/LayerListWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Delay in milliseconds before the viewport follows a new throw distance or zoom value.
constexpr int kViewportSettleMs = 16;

// A null box is skipped, so a control that was not created needs no check at the call. The new
// value is dropped; handlers read the controls or the settings instead. Taking the signal's
// address without a cast needs a signal with a single overload, as these boxes have in Qt 6.
template <typename Box>
void onValueChanged(Box *box, QObject *context, std::function<void()> handler)
{
    if (box)
        QObject::connect(box, &Box::valueChanged, context, [handler] { handler(); });
}

// The toggled signal also fires when code changes the state, which is why most handlers connected
// through it test updatingControls first.
void onToggled(QAbstractButton *box, QObject *context, std::function<void()> handler)
{
    if (box)
        QObject::connect(box, &QAbstractButton::toggled, context, [handler] { handler(); });
}

// Unlike toggled, clicked is not emitted by setChecked, so handlers connected here need no guard
// against updates made by code.
void onClicked(QAbstractButton *button, QObject *context, std::function<void()> handler)
{
    if (button)
        QObject::connect(button, &QAbstractButton::clicked, context, [handler] { handler(); });
}

// currentIndexChanged also fires when code selects an entry or fills an empty combo box, so these
// handlers need the same guard as those for toggles.
void onIndexChanged(QComboBox *box, QObject *context, std::function<void()> handler)
{
    if (box)
        QObject::connect(box, &QComboBox::currentIndexChanged, context, [handler] { handler(); });
}

bool checked(const QAbstractButton *box)
{
    return box && box->isChecked();
}

} // namespace

// Meant to run once, after the controls exist, because the helpers silently skip null ones. A
// second run would connect each handler twice and register every key twice, and Qt reports a key
// shared by two active shortcuts as ambiguous instead of activating one.
void GuideTab::connectControls()
{
    installSpinBoxEventFilters();
    createTimers();
    connectPreviewCallbacks();
    connectShortcuts();
    connectSizeControls();
    connectProjectorControls();
    connectStyleControls();
    connectLayerControls();
}

// These are plain callbacks, not Qt connections: they capture the tab without a context object
// that would end them. The preview must therefore not call them once the tab is gone.
void GuideTab::connectPreviewCallbacks()
{
    D3D11PreviewWidget *preview = previewWidget;
    if (!preview)
        return;
    preview->setImageFilesDroppedCallback(
        [this](const QStringList &files, const QPoint &position) { addImageLayersAt(files, position); });
    preview->setResizedCallback([this] {
        // A resize needs the full update only while the guide image is out of date or has no valid
        // size yet. Otherwise moving the viewport is enough.
        if (previewDirty || !previewLogicalSize.isValid())
            updatePreview(false);
        else
            applyViewport(false);
    });
    preview->setWheelZoomCallback([this](int angleDelta) { handleWheelZoom(angleDelta); });
    preview->setViewportPanCallback([this](const QPoint &delta) {
        guideSettings.viewport_offset_x += delta.x();
        guideSettings.viewport_offset_y += delta.y();
        applyViewport(false);
    });
    preview->setFramePresentedCallback([this] {
        // The member is looked up on each frame, so it may be set or replaced after this wiring
        // has run.
        if (framePresentedCallback)
            framePresentedCallback();
    });
    preview->setObjectClickedCallback([this](int index) { selectLayer(index, true); });
    preview->setObjectMovedCallback([this](int index, const QPointF &delta) { moveLayerFromPreview(index, delta); });
    preview->setObjectRotatedCallback(
        [this](int index, double deltaDegrees) { rotateLayerFromPreview(index, deltaDegrees); });
    preview->setObjectScaledCallback(
        [this](int index, const QSizeF &factors) { scaleLayerFromPreview(index, factors); });
    preview->setObjectCropChangedCallback([this](int index, double left, double top, double right, double bottom) {
        setLayerCrop(index, left, top, right, bottom, true);
    });
    preview->setCurveMaskDrawnCallback(
        [this](int index, const QList<CurveMaskPoint> &points) { handleCurveMaskDrawn(index, points); });
    preview->setCurveMaskEditedCallback(
        [this](int index, const QList<CurveMaskPoint> &points) { handleCurveMaskEdited(index, points); });
    preview->setDeleteRequestedCallback([this] { deleteSelectedLayers(); });
    preview->setEditFinishedCallback([this] {
        // The move, rotate and scale handlers push their undo state through pushLayerGestureUndo
        // for each small change. Closing the group when the gesture ends separates it from the
        // next one, and listeners hear of the edit once, at the end.
        closeLayerUndoGroup();
        if (guideChangedCallback)
            guideChangedCallback();
    });
    preview->setFitViewCallback([this] { fitViewport(); });
}

// Runs for each movement the preview reports, with delta as the distance since the last one. Undo
// is pushed before the position changes, so it holds the old place. The preview and the panel are
// then brought in line with the settings.
void GuideTab::moveLayerFromPreview(int index, const QPointF &delta)
{
    if (!isLayerIndex(index))
        return;
    pushLayerGestureUndo();
    GuideImageObject &layer = guideSettings.image_objects[index];
    layer.center_x += delta.x();
    layer.center_y += delta.y();
    placeLayerInPreview(index);
    syncSelectedObjectControls();
}

void GuideTab::rotateLayerFromPreview(int index, double deltaDegrees)
{
    // Checked before anything is pushed, so a bad value leaves neither a changed layer nor an
    // empty undo step.
    if (!isLayerIndex(index) || !std::isfinite(deltaDegrees))
        return;
    pushLayerGestureUndo();
    GuideImageObject &layer = guideSettings.image_objects[index];
    const double sum = layer.rotation_degrees + deltaDegrees;
    // Two finite angles can still add up to infinity; the rotation then falls back to 0 instead of
    // spreading a non-finite value.
    layer.rotation_degrees = std::isfinite(sum) ? wrappedLayerRotation(sum) : 0.0;
    placeLayerInPreview(index);
    syncSelectedObjectControls();
}

// Multiplies the layer's size by the factors the preview reports. Zero, negative and non-finite
// factors are refused, so a layer can be neither mirrored nor collapsed this way.
void GuideTab::scaleLayerFromPreview(int index, const QSizeF &factors)
{
    if (!isLayerIndex(index) || !std::isfinite(factors.width()) || !std::isfinite(factors.height())
        || factors.width() <= 0.0 || factors.height() <= 0.0)
        return;
    GuideImageObject &layer = guideSettings.image_objects[index];
    // Runs before the undo push, so whatever it fills in belongs to the state that undo returns
    // to. Factors are of use only on a size that has been set.
    ensureLayerBaseSize(layer);
    pushLayerGestureUndo();
    // The layer is looked up again after the push. If the push keeps a copy of an implicitly
    // shared list, the next write access detaches the list, and the earlier reference could then
    // point into the copy kept for undo.
    GuideImageObject &edited = guideSettings.image_objects[index];
    // Each side stays between 4 and 1000000. A side of 100 scaled by 0.01 would be 1 and becomes
    // 4, and a product that overflows to infinity ends at the upper bound.
    edited.width = std::clamp(edited.width * factors.width(), 4.0, 1000000.0);
    edited.height = std::clamp(edited.height * factors.height(), 4.0, 1000000.0);
    placeLayerInPreview(index);
    syncSelectedObjectControls();
}

// Takes an opacity from the panel, limits it to 0 to 1 and applies it to the current layer. The
// preview gets just the new opacity, without a full update, and the change is announced through
// scheduleGuideChanged.
void GuideTab::setLayerOpacityFromPanel(double opacity)
{
    if (layerListRebuilding || !isLayerIndex(currentLayer) || !std::isfinite(opacity))
        return;
    const double value = std::clamp(opacity, 0.0, 1.0);
    // A value that is practically the same, such as one that comes back rounded from the spin box,
    // must not create an undo step.
    if (std::abs(value - guideSettings.image_objects.at(currentLayer).opacity) < 1e-4)
        return;
    pushLayerUndo();
    guideSettings.image_objects[currentLayer].opacity = value;
    if (previewWidget)
        previewWidget->setObjectOpacity(currentLayer, value, true);
    scheduleGuideChanged();
}

// Registers a key for the tab and records it in shortcutKeys. The tab is the parent of the
// shortcut and so deletes it.
void GuideTab::addShortcut(const QKeySequence &key, std::function<void()> action)
{
    auto *shortcut = new QShortcut(key, this);
    // The key works while the focus is on the tab or a widget inside it, and leaves the rest of
    // the window alone.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcutKeys.append(key);
    connect(shortcut, &QShortcut::activated, this, [this, action] {
        // Single letters are used as keys, so the action is skipped while a text field has the
        // focus; typing a W must not switch the tool.
        if (isTextFieldFocused(this))
            return;
        action();
    });
}

void GuideTab::addToolShortcut(const QKeySequence &key, int tool)
{
    addShortcut(key, [this, tool] { setLayerTool(tool); });
}

void GuideTab::connectShortcuts()
{
    // Moving the focus to the preview after a command lets the next key press go there instead of
    // to the control used last.
    const auto focusPreview = [this] {
        if (previewWidget)
            previewWidget->setFocus(Qt::ShortcutFocusReason);
    };
    addShortcut(QKeySequence(Qt::Key_F), [this, focusPreview] {
        fitViewport();
        focusPreview();
    });
    // W and C pass the same numbers as the translate and crop buttons do, 0 and 4, so key and
    // button run the same code.
    addToolShortcut(QKeySequence(Qt::Key_Q), -1);
    addToolShortcut(QKeySequence(Qt::Key_W), 0);
    addToolShortcut(QKeySequence(Qt::Key_E), 1);
    addToolShortcut(QKeySequence(Qt::Key_R), 2);
    addToolShortcut(QKeySequence(Qt::Key_T), 3);
    addToolShortcut(QKeySequence(Qt::Key_C), 4);
    addShortcut(QKeySequence(Qt::Key_X), [this, focusPreview] {
        toggleTransformAxisSpace(previewWidget);
        if (previewWidget)
            previewWidget->requestRender();
        focusPreview();
    });
    // Ctrl+Y and Ctrl+U both redo. Paste uses the standard key, which Qt maps to the platform's
    // own combination.
    const QList<std::pair<QKeySequence, std::function<void()>>> commands = {
        {QKeySequence(QKeySequence::Paste), [this] { pasteImage(); }},
        {QKeySequence(QStringLiteral("Ctrl+D")), [this] { duplicateSelectedLayers(); }},
        {QKeySequence(QStringLiteral("Ctrl+Z")), [this] { undoLayerEdit(); }},
        {QKeySequence(QStringLiteral("Ctrl+Y")), [this] { redoLayerEdit(); }},
        {QKeySequence(QStringLiteral("Ctrl+U")), [this] { redoLayerEdit(); }},
    };
    for (const auto &[key, command] : commands) {
        // The command is copied into the lambda: the list is local and gone when the shortcut
        // fires. The explicit form is needed because C++17 does not let a lambda capture a
        // structured binding by its plain name.
        addShortcut(key, [command = command, focusPreview] {
            command();
            focusPreview();
        });
    }
}

// The size handlers share one order: copy the controls into the settings, run the size rule, fit
// the grid, schedule the redraw. Each step reads what the one before it stored, so swapping them
// would work with old values.
void GuideTab::connectSizeControls()
{
    // Geometry follow-up after the size rules: the re-render runs once the values settle.
    // A physical side changes the aspect; the pixel height is derived again from it.
    const auto physicalChanged = [this] {
        if (updatingControls)
            return;
        syncSettingsFromControls(true);
        // The height drives here, so under the lock pixel_height is kept and pixel_width
        // recomputed. At 1920 x 960, changing the physical size to 4000 x 1000 gives 3840 x 960,
        // as far as the boxes allow it.
        heightEditedLast = true;
        syncPixelSize(true, true);
        applyAutoGrid(true);
        scheduleLayoutUpdate(false);
    };
    onValueChanged(realWidthSpin, this, physicalChanged);
    onValueChanged(realHeightSpin, this, physicalChanged);
    onValueChanged(pixelWidthSpin, this, [this] {
        if (updatingControls)
            return;
        // From here on the size is the user's own: a later layout change no longer sets the height
        // to the projector's until a new projector resolution or orientation attaches it again.
        pixelHeightDetached = true;
        heightEditedLast = false;
        syncSettingsFromControls(true);
        syncPixelSize(false, true);
        applyAutoGrid(false);
        scheduleLayoutUpdate(true);
    });
    onValueChanged(pixelHeightSpin, this, [this] {
        if (updatingControls)
            return;
        // A change made while the height follows the projector is not a user's edit and must not
        // detach it.
        if (!followingProjector)
            pixelHeightDetached = true;
        heightEditedLast = true;
        syncSettingsFromControls(true);
        syncPixelSize(true, true);
        applyAutoGrid(false);
        scheduleLayoutUpdate(true);
    });
    onToggled(fixedRatioCheck, this, [this] {
        if (updatingControls)
            return;
        syncSettingsFromControls(true);
        // Switching the lock on keeps the side that was edited last and adapts the other, so the
        // number the user just entered survives.
        syncPixelSize(heightEditedLast, true);
        applyAutoGrid(true);
        scheduleLayoutUpdate(true);
    });
    onToggled(multipleOf4Check, this, [this] {
        if (updatingControls)
            return;
        syncSettingsFromControls(true);
        syncPixelSize(heightEditedLast, true);
        applyAutoGrid(false);
        scheduleLayoutUpdate(false);
    });
    const auto gridChanged = [this] {
        if (updatingControls)
            return;
        syncSettingsFromControls(true);
        // With the auto grid on, this replaces typed columns and rows by the computed ones. It
        // also enables or disables the two boxes, which is why the auto grid toggle shares this
        // handler.
        applyAutoGrid(true);
        scheduleLayoutUpdate(false);
    };
    onValueChanged(colSpin, this, gridChanged);
    onValueChanged(rowSpin, this, gridChanged);
    onToggled(realSquareCheck, this, gridChanged);
    onValueChanged(realSquareWidthSpin, this, gridChanged);
    onToggled(autoGridCheck, this, gridChanged);
}

void GuideTab::connectProjectorControls()
{
    // With the auto layout on, a change to the projector or the array needs new throw values.
    // Without it the size of the guide is unaffected, and refreshing the viewport is enough.
    const auto projectorFollowUp = [this] {
        if (checked(autoLayoutCheck))
            applyProjectorAutoLayout();
        else
            scheduleViewportRefresh();
    };
    const auto resolutionChanged = [this, projectorFollowUp] {
        if (updatingControls)
            return;
        // Forced, so a new projector resolution or orientation overrides a height the user had set
        // by hand and makes it follow the projector again. It comes before the follow-up so that
        // the layout works with the new size.
        matchImageHeightToProjector(true, true);
        if (updatingControls)
            return;
        projectorFollowUp();
    };
    onValueChanged(projectorWidthSpin, this, resolutionChanged);
    onValueChanged(projectorHeightSpin, this, resolutionChanged);
    onToggled(verticalProjectionCheck, this, resolutionChanged);

    const auto arrayChanged = [this, projectorFollowUp] {
        if (!updatingControls)
            projectorFollowUp();
    };
    onValueChanged(projectorCountXSpin, this, arrayChanged);
    onValueChanged(projectorCountYSpin, this, arrayChanged);
    onToggled(floorProjectionCheck, this, arrayChanged);

    // With the auto layout on, only the field the layout is based on drives it.
    onValueChanged(throwDistanceSpin, this, [this] {
        if (updatingControls)
            return;
        // The early return also covers the computed field: editing it neither starts the layout
        // nor falls through to the manual path.
        if (checked(autoLayoutCheck)) {
            if (layoutBasisCombo && layoutBasisCombo->currentData().toBool())
                applyProjectorAutoLayout();
            return;
        }
        // The settings take the distance at once, while the viewport follows after the delay. Each
        // change starts a timer of its own; they are not merged.
        syncSettingsFromControls(false);
        QTimer::singleShot(kViewportSettleMs, this, [this] { applyViewport(true); });
    });
    onValueChanged(throwRatioSpin, this, [this] {
        if (updatingControls)
            return;
        if (checked(autoLayoutCheck)) {
            // The mirror image of the distance handler: the ratio drives the layout when the
            // combo's data is false.
            if (layoutBasisCombo && !layoutBasisCombo->currentData().toBool())
                applyProjectorAutoLayout();
            return;
        }
        scheduleViewportRefresh();
    });
    onToggled(showProjectorsCheck, this, [this] {
        if (updatingControls)
            return;
        // Showing the projectors runs the whole layout rule, including size and grid. Hiding them
        // changes no size, so a refresh will do.
        if (checked(showProjectorsCheck))
            applyProjectorLayoutChange(true);
        else
            scheduleViewportRefresh();
    });
    // Both directions go through the layout rule. Switching the option on computes the size;
    // switching it off gives the height back to the projector or, if it is detached, keeps the
    // current one and reapplies the lock.
    onToggled(realPixelCheck, this, [this] {
        if (updatingControls)
            return;
        updateEffectiveResolutionLock();
        applyProjectorLayoutChange(true);
    });
    const auto layoutOptionChanged = [this] {
        if (updatingControls)
            return;
        updateAutoLayoutControls();
        applyProjectorLayoutChange(true);
    };
    // Switching the auto layout off takes the manual path of applyProjectorLayoutChange, which
    // computes no throw values. The last computed ones stay in the boxes as a starting point, and
    // both become editable.
    onToggled(autoLayoutCheck, this, layoutOptionChanged);
    onIndexChanged(layoutBasisCombo, this, layoutOptionChanged);
    onValueChanged(minimumOverlapSpin, this, layoutOptionChanged);
}

void GuideTab::connectStyleControls()
{
    onIndexChanged(colorStyleCombo, this, [this] { handleColorStyleChanged(); });

    // For controls whose effect should show at once. The colour style is not among them, because
    // its handler also has to set two toggles and generate new colours.
    const auto refreshNow = [this] {
        if (updatingControls)
            return;
        syncSettingsFromControls(true);
        updateLogoControls();
        updatePreview(false);
    };
    onIndexChanged(numberFormatCombo, this, refreshNow);
    onValueChanged(fontScaleSpin, this, refreshNow);
    onToggled(inverseXCheck, this, refreshNow);
    onToggled(inverseYCheck, this, refreshNow);
    onValueChanged(logoOpacitySpin, this, refreshNow);
    // editingFinished comes on Enter or when the field loses the focus, so the guide is not drawn
    // again for each letter typed.
    if (titleEdit)
        connect(titleEdit, &QLineEdit::editingFinished, this, refreshNow);

    // Display toggles come in bursts; one update follows the last of them.
    const auto refreshLater = [this] {
        if (updatingControls)
            return;
        syncSettingsFromControls(true);
        updateLogoControls();
        // The 60 ms delay is what lets one redraw serve several toggles.
        schedulePreviewUpdate(false, 60);
    };
    for (QCheckBox *box : {flipHCheck, rotateCheck, showRealCheck, showResolutionCheck, showFinalResolutionCheck,
                           showWidthDimensionCheck, showHeightDimensionCheck, showOutlineCheck, showExplainCheck,
                           showSquareStatusCheck, showLogoCheck, showCenterlineCheck, showCrosslineCheck,
                           showInnerlineCheck, showCellBoundaryCheck, showNumberCheck, showCircleCheck})
        onToggled(box, this, refreshLater);

    onClicked(randomizeColorButton, this, [this] {
        syncSettingsFromControls(true);
        // This asks for new colours outright, whereas the layout paths call ensureCellColors. The
        // settings are brought up to date first because the colours are generated from them.
        guideSettings.generateCellColors();
        updatePreview(false);
    });
    onClicked(saveStyleDefaultButton, this, [this] { saveStyleAsDefault(); });
    onClicked(logoBrowseButton, this, [this] { chooseLogoImage(); });
    onClicked(logoClearButton, this, [this] {
        // The path is cleared before reloadLogoImage so that the reload finds no logo, and the
        // preview is updated last so that it draws without one.
        guideSettings.logo_path.clear();
        if (logoPathEdit)
            logoPathEdit->clear();
        reloadLogoImage();
        updateLogoControls();
        updatePreview(false);
    });
    onValueChanged(zoomSpin, this, [this] {
        if (updatingControls)
            return;
        // A pending settle timer is stopped because this handler schedules a viewport update of
        // its own for the new value.
        if (zoomSettleTimer)
            zoomSettleTimer->stop();
        syncSettingsFromControls(false);
        QTimer::singleShot(kViewportSettleMs, this, [this] { applyViewport(true); });
    });

    onClicked(copyViewButton, this, [this] { copyViewImage(); });
    onClicked(copyGuideImageButton, this, [this] { copyGuideImage(); });
    onClicked(exportPngButton, this, [this] { exportPngInteractive(); });
    onClicked(exportObjButton, this, [this] { exportObjInteractive(); });
}

// Connects the layer panel. Where the other groups test updatingControls, many handlers here test
// layerListRebuilding, so that filling the panel from a layer is not taken for an edit of that
// layer.
void GuideTab::connectLayerControls()
{
    onClicked(addRectangleMaskButton, this, [this] { addMaskLayer(QStringLiteral("rectangle")); });
    onClicked(addCircleMaskButton, this, [this] { addMaskLayer(QStringLiteral("circle")); });
    onClicked(addCurveMaskButton, this, [this] { addMaskLayer(QStringLiteral("curve")); });
    onClicked(addImageButton, this, [this] { addImageLayer(); });

    if (layerList) {
        connect(layerList, &QListWidget::itemPressed, this,
                [this](QListWidgetItem *item) { handleLayerItemPressed(item); });
        connect(layerList, &QListWidget::itemSelectionChanged, this, [this] { handleLayerSelectionChanged(); });
        connect(layerList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { handleLayerItemChanged(item); });
        connect(layerList->model(), &QAbstractItemModel::rowsMoved, this, [this] {
            // The drag is over once rows have moved, so the state remembered at the press is
            // dropped before the new order is applied.
            layerDragRestoreRow = -1;
            layerRowsAtPress.clear();
            layerDragStarted = false;
            // The list reports a multi-row move row by row; the layers follow once.
            if (layerReorderPending)
                return;
            layerReorderPending = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the order is applied, so a move reported during or after that can
                // schedule another run instead of being lost.
                layerReorderPending = false;
                applyLayerOrderFromList();
                // Rows are offset by one from layer indexes: layer 2 sits in row 3. Without a
                // current layer the anchor is -1.
                layerAnchorRow = currentLayer >= 0 ? currentLayer + 1 : -1;
            });
        });
    }

    onClicked(translateToolButton, this, [this] { setLayerTool(0); });
    // These numbers are transform modes of the preview, not the tool numbers that setLayerTool
    // takes. Mode 4 here belongs to the resize button, while tool 4 below is the crop tool.
    const QList<std::pair<QPushButton *, int>> modeButtons = {
        {rotateToolButton, 2}, {scaleToolButton, 3}, {resizeToolButton, 4}};
    for (const auto &[button, mode] : modeButtons) {
        onClicked(button, this, [this, mode = mode] {
            if (!previewWidget)
                return;
            previewWidget->setTransformMode(mode, true);
            previewWidget->setFocus(Qt::ShortcutFocusReason);
            syncToolButtons();
        });
    }
    onClicked(cropToolButton, this, [this] { setLayerTool(4); });

    const auto positionChanged = [this] {
        // The setter takes both coordinates as one point, so a change of either box reads the two
        // together and needs both to exist.
        if (!layerListRebuilding && layerPositionXSpin && layerPositionYSpin)
            setLayerPosition(currentLayer, QPointF(layerPositionXSpin->value(), layerPositionYSpin->value()));
    };
    onValueChanged(layerPositionXSpin, this, positionChanged);
    onValueChanged(layerPositionYSpin, this, positionChanged);
    onValueChanged(layerRotationSpin, this, [this] {
        if (!layerListRebuilding)
            setLayerRotation(currentLayer, layerRotationSpin->value());
    });
    const auto scaleChanged = [this] {
        if (!layerListRebuilding && layerScaleXSpin && layerScaleYSpin)
            setLayerScale(currentLayer, QSizeF(layerScaleXSpin->value(), layerScaleYSpin->value()));
    };
    onValueChanged(layerScaleXSpin, this, scaleChanged);
    onValueChanged(layerScaleYSpin, this, scaleChanged);
    // No guard is needed here, as setLayerOpacityFromPanel tests layerListRebuilding and the layer
    // index itself.
    onValueChanged(layerOpacitySpin, this, [this] { setLayerOpacityFromPanel(layerOpacitySpin->value()); });
    const auto cropChanged = [this] {
        if (layerListRebuilding || !layerCropLeftSpin || !layerCropTopSpin || !layerCropRightSpin
            || !layerCropBottomSpin)
            return;
        // The boxes show percent and the layer takes fractions, so 25 becomes 0.25. All four sides
        // are sent together, even if one of them changed.
        setLayerCrop(currentLayer, layerCropLeftSpin->value() / 100.0, layerCropTopSpin->value() / 100.0,
                     layerCropRightSpin->value() / 100.0, layerCropBottomSpin->value() / 100.0, false);
    };
    for (QDoubleSpinBox *box : {layerCropLeftSpin, layerCropTopSpin, layerCropRightSpin, layerCropBottomSpin})
        onValueChanged(box, this, cropChanged);

    onClicked(deleteLayersButton, this, [this] { deleteSelectedLayers(); });
    onClicked(changeImageButton, this, [this] { changeLayerImage(); });
    onClicked(maskColorButton, this, [this] { chooseMaskColor(); });
    onValueChanged(maskRoundSpin, this, [this] { setMaskCornerRadius(maskRoundSpin->value()); });
    // Connected directly because the handler needs the new state as an argument, which the
    // onToggled helper drops.
    if (maskInverseCheck)
        connect(maskInverseCheck, &QCheckBox::toggled, this, [this](bool on) { setMaskInverse(on); });
    if (maskWireframeCheck)
        connect(maskWireframeCheck, &QCheckBox::toggled, this, [this](bool on) {
            if (!layerListRebuilding)
                setMaskWireframe(currentLayer, on);
        });
    onValueChanged(maskULinesSpin, this, [this] {
        if (!layerListRebuilding)
            setMaskULines(currentLayer, maskULinesSpin->value());
    });
    onValueChanged(maskVLinesSpin, this, [this] {
        if (!layerListRebuilding)
            setMaskVLines(currentLayer, maskVLinesSpin->value());
    });
    onValueChanged(maskThicknessSpin, this, [this] {
        if (!layerListRebuilding)
            setMaskWireframeThickness(currentLayer, maskThicknessSpin->value());
    });
}
