// What every control of the canvas page does, its shortcuts and the board's callbacks.
#include "canvas/CanvasTab.h"

#include "guidetab/LayerListWidget.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A key counts as the letter by its Qt code or, on layouts without Latin letters, by the
// physical key.
bool isLetter(const QKeyEvent *event, int key)
{
    // Both the event filter and its tool table go through this one test, so a key reads as the
    // same letter in each of them.
    return canvasKeyMatches(event, key);
}

// Starts at the target itself and climbs its parents, because a QTextEdit's events can also arrive
// at its inner viewport, which is a child of the edit.
bool insideTextEdit(QObject *target)
{
    for (QObject *o = target; o; o = o->parent())
        if (qobject_cast<QTextEdit *>(o))
            return true;
    return false;
}

// The editor inside a spin box is a QLineEdit too. It does not count as plain here, so the tool
// letters keep working while a number box has the focus.
bool isPlainLineEdit(QObject *target)
{
    auto *edit = qobject_cast<QLineEdit *>(target);
    if (!edit)
        return false;
    for (QWidget *p = edit->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QAbstractSpinBox *>(p))
            return false;
    return true;
}

} // namespace

// The pointer leads into the board's object list. Fetch it again after anything that may change
// the list or the current index, such as a dialog, instead of keeping it. A null result means no
// board, no valid current index or another kind.
CanvasWidget::Object *CanvasTab::editableObject(int kind) const
{
    if (!canvasWidget || !canvasWidget->isValidIndex(canvasWidget->currentIndex))
        return nullptr;
    CanvasWidget::Object &o = canvasWidget->objects[canvasWidget->currentIndex];
    return kind < 0 || o.kind == kind ? &o : nullptr;
}

// Panel handlers write object fields directly, so the board does not notice by itself. Call this
// after the fields are final: the callback set in installCanvasCallbacks refreshes the panel from
// the object, then a repaint is scheduled.
void CanvasTab::notifyObjectEdited()
{
    if (!canvasWidget)
        return;
    if (canvasWidget->objectChangedCallback)
        canvasWidget->objectChangedCallback();
    canvasWidget->update();
}

// False means there is no board or the board reported that nothing was undone.
bool CanvasTab::undo()
{
    return canvasWidget && canvasWidget->undo();
}

bool CanvasTab::redo()
{
    return canvasWidget && canvasWidget->redo();
}

// Values 1 to 4 are taken as the enum value. 0 and anything out of range, 7 for example, end as
// Translate. Focus moves to the board so that the following keys go there.
void CanvasTab::setTransformMode(int mode)
{
    if (!canvasWidget)
        return;
    canvasWidget->setTransformMode(mode >= 1 && mode <= 4 ? CanvasWidget::TransformMode(mode)
                                                          : CanvasWidget::Translate);
    canvasWidget->setFocus(Qt::ShortcutFocusReason);
}

// Does nothing until the board and all five buttons exist, so it may be called while the page is
// still being built.
void CanvasTab::syncTransformModeButtons()
{
    if (!canvasWidget || !translateButton || !rotateButton || !scaleButton || !resizeButton || !cropButton)
        return;
    const int mode = int(canvasWidget->transformMode());
    // The array order must equal the enum's numbers, since the index is compared with the mode:
    // mode 3 checks resizeButton and unchecks the other four. connectControls relies on the same
    // order.
    const QPushButton *buttons[] = {translateButton, rotateButton, scaleButton, resizeButton, cropButton};
    for (int k = 0; k < 5; ++k)
        const_cast<QPushButton *>(buttons[k])->setChecked(mode == k);
}

void CanvasTab::addTransformModeShortcut(const QString &key, int mode)
{
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    // The key works just while the focus is in this tab or one of its children, so another tab
    // with the same key does not compete for it.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, mode] {
        // Tested when the key is pressed, not when the shortcut is made, since the focus changes
        // all the time. Without it, typing a "w" in a title would switch the tool.
        if (!isTextEntryFocused(this))
            setTransformMode(mode);
    });
}

// Call once per tab: two shortcuts on the same key and context are ambiguous in Qt, and activated
// is then not emitted. The numbers passed are the TransformMode values; Resize, number 3, is bound
// to T further down.
void CanvasTab::installShortcuts()
{
    addTransformModeShortcut(QStringLiteral("W"), 0);
    addTransformModeShortcut(QStringLiteral("E"), 1);
    addTransformModeShortcut(QStringLiteral("R"), 2);
    addTransformModeShortcut(QStringLiteral("C"), 4);
    // A guarded shortcut does nothing while a text field has the focus, so letters, copy and paste
    // stay with the field. The action is copied into the connection and outlives this function.
    const auto add = [this](const QKeySequence &key, bool guarded, std::function<void()> action) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, guarded, action] {
            if (guarded && isTextEntryFocused(this))
                return;
            action();
        });
    };
    add(QKeySequence(QStringLiteral("T")), true, [this] {
        if (!canvasWidget)
            return;
        canvasWidget->setTransformMode(CanvasWidget::Resize);
        canvasWidget->setFocus(Qt::ShortcutFocusReason);
    });
    add(QKeySequence(QStringLiteral("X")), true, [this] {
        if (!canvasWidget)
            return;
        toggleTransformAxisSpace(canvasWidget);
        canvasWidget->repaintNow();
        canvasWidget->setFocus(Qt::ShortcutFocusReason);
    });
    add(QKeySequence(QStringLiteral("D")), true, [this] {
        if (!canvasWidget)
            return;
        // The dimension marks have check boxes in the selected-object panel, so the panel is
        // refreshed after the toggle.
        canvasWidget->toggleSelectedDimensions();
        updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
        canvasWidget->setFocus(Qt::ShortcutFocusReason);
    });
    // Undo and redo are not guarded: they act on the board even while a text field has the focus.
    // Ctrl+U is a second key for redo.
    add(QKeySequence(QStringLiteral("Ctrl+Z")), false, [this] { undo(); });
    add(QKeySequence(QStringLiteral("Ctrl+Y")), false, [this] { redo(); });
    add(QKeySequence(QStringLiteral("Ctrl+U")), false, [this] { redo(); });
    add(QKeySequence::Copy, true, [this] { copySelectedObjects(); });
    add(QKeySequence::Paste, true, [this] {
        // Canvas objects on the clipboard come first; the image path runs when pasteCanvasObjects
        // reports that it pasted none.
        if (!pasteCanvasObjects())
            pasteClipboardImage();
    });
    add(QKeySequence(QStringLiteral("Ctrl+D")), true, [this] { duplicateSelectedObjects(); });
}

// Handles keys seen by the event filter before the watched widget gets them. True means the key is
// used up; false lets it travel on, to a text field or to a shortcut for instance. X is not
// handled here and stays with its shortcut.
bool CanvasTab::handleKeyPress(QObject *watched, QKeyEvent *event)
{
    if (!isVisible() || !canvasWidget)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // This stands before the text field test on purpose. Line edits and text edits claim Ctrl+Z
    // for their own undo ahead of shortcuts, so here the board takes the key first. It is used up
    // even when there is nothing to undo.
    if (mods & Qt::ControlModifier) {
        if (isLetter(event, Qt::Key_Z)) {
            canvasWidget->undo();
            event->accept();
            return true;
        }
        if (isLetter(event, Qt::Key_U) || isLetter(event, Qt::Key_Y)) {
            canvasWidget->redo();
            event->accept();
            return true;
        }
    }
    // With Ctrl, Alt or Meta held, a letter is no tool key: Ctrl+C must reach the copy shortcut
    // instead of choosing Crop, and Ctrl+D must duplicate instead of toggling dimensions. Shift is
    // not in the mask, so it does not block the tools.
    if (isPlainLineEdit(watched) || insideTextEdit(watched)
        || (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    static const struct {
        int key;
        CanvasWidget::TransformMode mode;
    } tools[] = {{Qt::Key_W, CanvasWidget::Translate},
                 {Qt::Key_E, CanvasWidget::Rotate},
                 {Qt::Key_R, CanvasWidget::Scale},
                 {Qt::Key_T, CanvasWidget::Resize},
                 {Qt::Key_C, CanvasWidget::Crop}};
    for (const auto &tool : tools) {
        if (isLetter(event, tool.key)) {
            canvasWidget->setTransformMode(tool.mode);
            canvasWidget->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    if (isLetter(event, Qt::Key_D)) {
        canvasWidget->toggleSelectedDimensions();
        updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
        canvasWidget->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

// Returning true stops the event before the watched widget sees it. Cases that break fall through
// to QWidget's own filter.
bool CanvasTab::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // The list and its viewport are both tested because either can be the watched object. With
        // a current object the key deletes the board's selection; without one it goes on to the
        // list.
        if (layerList && (watched == layerList || watched == layerList->viewport())
            && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            if (canvasWidget && canvasWidget->currentObject()) {
                canvasWidget->deleteSelectedObjects();
                key->accept();
                return true;
            }
            return false;
        }
        if (handleKeyPress(watched, key))
            return true;
        break;
    }
    case QEvent::FocusOut:
        // Leaving the text box editor ends its typing run: the next change is a step of its own.
        if (watched == textBoxTextEdit && canvasWidget)
            canvasWidget->endTypingRun();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Drag enter and move events derive from QDropEvent, so one cast serves all three types.
        // As the board is the receiver, the position is already in board coordinates, which
        // routeDragEvent expects.
        if (canvasWidget && watched == canvasWidget)
            return routeDragEvent(event, static_cast<QDropEvent *>(event)->position());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The board must exist before this runs, as it is used unchecked. The selection, object, mode and
// list callbacks are each called once right after being set, so the page starts in step with the
// board instead of waiting for the first change.
void CanvasTab::installCanvasCallbacks()
{
    canvasWidget->selectionChangedCallback = [this](bool hasCurrent) {
        updateSelectedObjectPanel(hasCurrent);
        refreshLayerList();
    };
    canvasWidget->selectionChangedCallback(canvasWidget->currentObject() != nullptr);
    // An edit of an object refreshes the panel but not the layer list. A handler whose change
    // should show in the list calls refreshLayerList itself, as the comment text handler does.
    canvasWidget->objectChangedCallback = [this] { updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr); };
    canvasWidget->objectChangedCallback();
    canvasWidget->transformModeChangedCallback = [this](CanvasWidget::TransformMode) { syncTransformModeButtons(); };
    canvasWidget->transformModeChangedCallback(canvasWidget->transformMode());
    canvasWidget->objectListChangedCallback = [this] { refreshLayerList(); };
    canvasWidget->objectListChangedCallback();
    // Not called at setup, as nothing has been dropped yet. The status callback is looked up at
    // the time of the message, so the application may set it later or leave it empty. A count of 3
    // gives "the oldest 3 undo steps were dropped."
    canvasWidget->historyDroppedCallback = [this](int dropped) {
        if (!statusMessageCallback)
            return;
        statusMessageCallback(
            dropped == 1 ? QStringLiteral("Canvas history is over 192 MiB: the oldest undo step was dropped.")
                         : QStringLiteral("Canvas history is over 192 MiB: the oldest %1 undo steps were dropped.")
                               .arg(dropped));
    };
}

// Run once, after the controls are built: they are used unchecked, and a second run would connect
// each handler twice and record edits twice. Many of these signals also fire when code sets a
// value, so the object handlers step back while updatingSelectionControls is set. Otherwise
// filling the panel from an object would count as an edit of it.
void CanvasTab::connectControls()
{
    // Add Object.
    connect(addObjectButtons[0], &QPushButton::clicked, this, [this] { showAddGuideDialog(); });
    connect(addObjectButtons[1], &QPushButton::clicked, this, [this] { addImageFromFile(); });
    // The order must match the buttons from index 2 on: adder 0 belongs to button 2 and adder 4 to
    // button 6. addObjectButtons therefore needs at least seven entries.
    const std::function<void(CanvasWidget *)> adders[] = {
        [](CanvasWidget *w) { w->addCommentObject(); },      [](CanvasWidget *w) { w->addTextBoxObject(); },
        [](CanvasWidget *w) { w->addMaskObject(false); },    [](CanvasWidget *w) { w->addMaskObject(true); },
        [](CanvasWidget *w) { w->addCurveMaskObject(); },
    };
    for (int k = 0; k < 5; ++k) {
        // The adder is copied into the lambda because the local array is gone when the button is
        // clicked.
        connect(addObjectButtons[k + 2], &QPushButton::clicked, this, [this, add = adders[k]] {
            if (!canvasWidget)
                return;
            add(canvasWidget);
            canvasWidget->setFocus(Qt::OtherFocusReason);
            refreshLayerList();
            updateSelectedObjectPanel(true);
        });
    }

    // Layers.
    connect(layerList, &QListWidget::itemSelectionChanged, this, [this] { applyLayerListSelection(); });
    connect(layerList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { editLayerItem(item); });
    connect(layerList->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        // Rebuilding the list can move rows as well; the flag keeps such moves from being sent to
        // the board as a new order.
        if (!canvasWidget || updatingLayerList)
            return;
        // The list's order is the input here: the board is arranged after it, then the list is
        // rebuilt from the board so that both agree.
        canvasWidget->reorderObjects(layerList->itemIds(false));
        refreshLayerList();
    });

    // Title.
    connect(titleEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The trimmed text is what the board and the callback get, while the edit keeps what was
        // typed: " Plan A " is passed on as "Plan A". Trimming the edit itself would swallow a
        // space typed between two words.
        titleText = text.trimmed();
        if (canvasWidget) {
            canvasWidget->title = titleText;
            canvasWidget->update();
        }
        if (titleChangedCallback)
            titleChangedCallback(titleText);
    });

    // Tools.
    const QPushButton *tools[] = {translateButton, rotateButton, scaleButton, resizeButton, cropButton};
    for (int mode = 0; mode < 5; ++mode) {
        connect(tools[mode], &QPushButton::clicked, this, [this, mode] {
            if (!canvasWidget)
                return;
            canvasWidget->setTransformMode(CanvasWidget::TransformMode(mode));
            canvasWidget->setFocus(Qt::ShortcutFocusReason);
            // A click flips a checkable button's own state. Clicking the active tool would leave
            // it unchecked if the board reports no mode change, so the buttons are set again here.
            syncTransformModeButtons();
        });
    }
    for (QDoubleSpinBox *box : {positionXSpin, positionYSpin, rotationSpin, scaleXSpin, scaleYSpin, opacitySpin}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            // The change is applied about 16 ms later, with what the boxes hold then and not with
            // the value of the signal. Since the tab is the timer's context, a pending call is
            // dropped when the tab is destroyed.
            QTimer::singleShot(16, Qt::PreciseTimer, this, [this] { applyTransformControls(); });
        });
    }
    for (QDoubleSpinBox *box : {cropXSpin, cropYSpin, cropWSpin, cropHSpin}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyCropControls(); });
        connect(box, &QDoubleSpinBox::editingFinished, this, [this, box] {
            // Turns text still being typed into the box's value first; applyCropControls takes no
            // argument and would otherwise work with the older number.
            box->interpretText();
            applyCropControls();
        });
    }
    connect(resetButton, &QPushButton::clicked, this, [this] {
        CanvasWidget::Object *o = editableObject(-1);
        if (!o)
            return;
        // Recorded before the first field changes, so one undo brings back scale, rotation and
        // position together. This handler leaves opacity and crop alone.
        canvasWidget->recordUndoState();
        o->scaleX = o->scaleY = 1.0;
        o->rotation = 0.0;
        // A comment's size comes from commentBounds, measured after scale and rotation were reset;
        // other kinds use their base size. A picture of 800 by 600 gets x 400 and y 300.
        if (o->kind == CanvasWidget::Comment) {
            const QRectF bounds = commentBounds(*o);
            o->x = bounds.width() / 2;
            o->y = bounds.height() / 2;
        } else {
            o->x = o->baseWidth / 2;
            o->y = o->baseHeight * o->scaleY / 2;
        }
        canvasWidget->resetSnapState();
        notifyObjectEdited();
    });

    // Guide Image panel.
    connect(guideSourceCombo, &QComboBox::activated, this, [this](int index) {
        if (updatingSelectionControls || !canvasWidget || index < 0)
            return;
        canvasWidget->setCurrentGuideSource(guideSourceCombo->itemData(index, Qt::UserRole).toInt());
        updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
    });
    for (QCheckBox *box : {widthDimensionCheck, heightDimensionCheck}) {
        connect(box, &QCheckBox::clicked, this, [this, box](bool checked) {
            if (updatingSelectionControls || !editableObject(-1))
                return;
            // One handler serves both boxes: the first argument is true for the width and false
            // for the height.
            canvasWidget->setSelectedDimensionVisible(box == widthDimensionCheck, checked);
            updateSelectedObjectPanel(true);
        });
    }
    connect(exportSelectedButton, &QPushButton::clicked, this, [this] { exportSelectedGuidePng(); });

    // Comment panel.
    connect(commentTextEdit, &QLineEdit::editingFinished, this, [this] {
        // editingFinished comes on Enter or when the field loses the focus, so a comment is stored
        // once per edit and not per letter, unlike the text box below.
        if (updatingSelectionControls || !editableObject(CanvasWidget::Comment))
            return;
        canvasWidget->setCurrentCommentText(commentTextEdit->text());
        refreshLayerList();
    });
    connect(commentFontScaleSpin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        CanvasWidget::Object *o = updatingSelectionControls ? nullptr : editableObject(CanvasWidget::Comment);
        if (!o)
            return;
        // A value of 0.1 becomes 0.25. If the result equals the stored scale within 1e-6, the
        // handler stops, so no undo step is made for a change nobody could see.
        const double value = std::clamp(v, 0.25, 100.0);
        if (std::abs(value - o->commentFontScale) <= 1e-6)
            return;
        canvasWidget->recordUndoState();
        o->commentFontScale = value;
        notifyObjectEdited();
    });

    // Text Box panel: one sequence for every property.
    const auto editTextBox = [this](const std::function<bool(CanvasWidget::Object &)> &apply, bool refit) {
        CanvasWidget::Object *o = updatingSelectionControls ? nullptr : editableObject(CanvasWidget::TextBox);
        if (!o)
            return;
        CanvasWidget::Object changed = *o;
        if (!apply(changed))
            return;
        canvasWidget->recordUndoState();
        apply(*o);
        // Font scale and bold change the room the text needs, so they ask for a refit; shadow and
        // alignment do not. The rendered image is dropped after the fit, so the next one is drawn
        // at the final size.
        if (refit)
            o->fitTextBoxToText();
        o->invalidateRenderedImage();
        notifyObjectEdited();
    };
    connect(textBoxTextEdit, &QTextEdit::textChanged, this, [this] {
        if (updatingSelectionControls || !editableObject(CanvasWidget::TextBox))
            return;
        // This runs on each change of the text. The board groups typing into a run, which
        // eventFilter ends when the editor loses the focus.
        canvasWidget->setCurrentTextBoxText(textBoxTextEdit->toPlainText());
    });
    connect(textBoxFontScaleSpin, &QDoubleSpinBox::valueChanged, this, [editTextBox](double v) {
        const double value = std::clamp(v, 0.1, 100.0);
        editTextBox(
            [value](CanvasWidget::Object &o) {
                const bool differs = std::abs(o.textBoxFontScale - value) > 1e-6;
                o.textBoxFontScale = value;
                return differs;
            },
            true);
    });
    connect(textBoxBoldCheck, &QCheckBox::toggled, this, [editTextBox](bool on) {
        editTextBox(
            [on](CanvasWidget::Object &o) {
                const bool differs = o.textBoxBold != on;
                o.textBoxBold = on;
                return differs;
            },
            true);
    });
    connect(textBoxShadowCheck, &QCheckBox::toggled, this, [editTextBox](bool on) {
        editTextBox(
            [on](CanvasWidget::Object &o) {
                const bool differs = o.textBoxShadow != on;
                o.textBoxShadow = on;
                return differs;
            },
            false);
    });
    connect(textBoxXAlignCombo, &QComboBox::currentIndexChanged, this, [editTextBox](int i) {
        // A combo box without a current entry reports -1, which becomes 0 here; the stored
        // alignment stays within 0 to 2.
        const int value = std::clamp(i, 0, 2);
        editTextBox(
            [value](CanvasWidget::Object &o) {
                const bool differs = o.textBoxAlignment != value;
                o.textBoxAlignment = value;
                return differs;
            },
            false);
    });
    connect(textBoxYAlignCombo, &QComboBox::currentIndexChanged, this, [editTextBox](int i) {
        const int value = std::clamp(i, 0, 2);
        editTextBox(
            [value](CanvasWidget::Object &o) {
                const bool differs = o.textBoxVerticalAlignment != value;
                o.textBoxVerticalAlignment = value;
                return differs;
            },
            false);
    });
    connect(textBoxColorButton, &QPushButton::clicked, this, [this] { chooseTextColor(); });

    // Mask Object panel: every change records one entry and rebuilds the picture.
    const auto editMask = [this](const std::function<void(CanvasWidget::Object &)> &apply) {
        if (updatingSelectionControls || !canvasWidget || !canvasWidget->currentObjectIsMask())
            return;
        CanvasWidget::Object *o = editableObject(-1);
        canvasWidget->recordUndoState();
        apply(*o);
        o->rebuildMaskImage();
        notifyObjectEdited();
    };
    connect(maskInverseCheck, &QCheckBox::toggled, this,
            [editMask](bool on) { editMask([on](CanvasWidget::Object &o) { o.maskInverse = on; }); });
    connect(maskRoundSpin, &QDoubleSpinBox::valueChanged, this, [editMask](double v) {
        // The limits are enforced on the object itself, whatever range the spin box has: 300 would
        // be stored as 256.
        editMask([v](CanvasWidget::Object &o) { o.maskRound = std::clamp(v, 0.0, 256.0); });
    });
    connect(maskWireframeCheck, &QCheckBox::toggled, this, [this, editMask](bool on) {
        editMask([on](CanvasWidget::Object &o) { o.maskWireframe = on; });
        if (canvasWidget && !updatingSelectionControls)
            updateSelectedObjectPanel(true);
    });
    connect(maskULinesSpin, &QSpinBox::valueChanged, this, [editMask](int n) {
        editMask([n](CanvasWidget::Object &o) { o.maskULines = std::clamp(n, 0, 512); });
    });
    connect(maskVLinesSpin, &QSpinBox::valueChanged, this, [editMask](int n) {
        editMask([n](CanvasWidget::Object &o) { o.maskVLines = std::clamp(n, 0, 512); });
    });
    connect(maskThicknessSpin, &QDoubleSpinBox::valueChanged, this, [editMask](double v) {
        editMask([v](CanvasWidget::Object &o) { o.maskWireframeThickness = std::clamp(v, 0.1, 64.0); });
    });
    connect(maskColorButton, &QPushButton::clicked, this, [this] { chooseMaskColor(); });

    // Capture and Export.
    connect(copyViewButton, &QPushButton::clicked, this, [this] { copyView(); });
    connect(exportPngButton, &QPushButton::clicked, this, [this] { exportPng(); });

    // View Options.
    const struct {
        QCheckBox *box;
        bool CanvasWidget::*flag;
    } flags[] = {{showGridCheck, &CanvasWidget::gridVisible},
                 {showRatiosCheck, &CanvasWidget::ratiosVisible},
                 {totalDimensionsCheck, &CanvasWidget::boundsDimensionsVisible},
                 {resolutionLabelCheck, &CanvasWidget::boundsResolutionVisible},
                 {showTitleCheck, &CanvasWidget::titleVisible}};
    for (const auto &f : flags) {
        connect(f.box, &QCheckBox::toggled, this, [this, flag = f.flag](bool on) {
            // If the flag already has this value, the box was merely brought in line with the
            // board, and no repaint is needed.
            if (!canvasWidget || canvasWidget->*flag == on)
                return;
            canvasWidget->*flag = on;
            canvasWidget->repaintNow();
        });
    }
    connect(snapCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (canvasWidget && canvasWidget->snapEnabled() != on)
            canvasWidget->setSnapEnabled(on);
    });
    connect(backgroundColorButton, &QPushButton::clicked, this, [this] {
        if (!canvasWidget)
            return;
        const QColor current = canvasWidget->backgroundColor();
        // Without a valid background of its own, the board is shown with the grey 45, 45, 45,
        // which the default button sets as well.
        const QColor initial = current.isValid() ? current.toRgb() : QColor(45, 45, 45);
        const QColor chosen = QColorDialog::getColor(initial, this, QStringLiteral("Canvas Background"),
                                                     QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return;
        canvasWidget->setBackgroundColor(chosen);
        // The color is read back, so the button shows what the board now holds and not just what
        // was picked.
        const QColor now = canvasWidget->backgroundColor();
        updateColorButton(backgroundColorButton, now.isValid() ? now.toRgb() : QColor(45, 45, 45), true);
    });
    connect(defaultBackgroundButton, &QPushButton::clicked, this, [this] {
        if (!canvasWidget)
            return;
        canvasWidget->setBackgroundColor(QColor(45, 45, 45));
        updateColorButton(backgroundColorButton, QColor(45, 45, 45), true);
    });
}

// Canceling the dialog gives an invalid color and changes nothing. Otherwise the button is updated
// from the board at the end, even when the picked color was the old one.
void CanvasTab::chooseTextColor()
{
    if (updatingSelectionControls || !editableObject(CanvasWidget::TextBox))
        return;
    const QColor chosen = QColorDialog::getColor(canvasWidget->currentTextBoxColor(), this,
                                                 QStringLiteral("Text Color"), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return;
    // The dialog ran its own event loop: look at the current object again.
    if (CanvasWidget::Object *o = editableObject(CanvasWidget::TextBox)) {
        const QColor rgb = chosen.toRgb();
        // Both sides are converted to RGB because QColor's comparison also looks at the color
        // model: the same red given as HSV would differ and record an undo step for nothing.
        if (rgb != o->textBoxColor.toRgb()) {
            canvasWidget->recordUndoState();
            o->textBoxColor = rgb;
            o->invalidateRenderedImage();
            notifyObjectEdited();
        }
    }
    if (canvasWidget)
        updateColorButton(textBoxColorButton, canvasWidget->currentTextBoxColor(), true);
}

void CanvasTab::chooseMaskColor()
{
    if (!canvasWidget || !canvasWidget->currentObjectIsMask())
        return;
    const QColor chosen = QColorDialog::getColor(editableObject(-1)->maskColor, this, QStringLiteral("Mask Color"),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return;
    // Tested again because the selection may have changed while the dialog was open. The object is
    // also fetched anew instead of being kept from before the dialog.
    if (canvasWidget && canvasWidget->currentObjectIsMask()) {
        CanvasWidget::Object *o = editableObject(-1);
        canvasWidget->recordUndoState();
        o->maskColor = chosen.toRgb();
        o->rebuildMaskImage();
        notifyObjectEdited();
    }
    updateColorButton(maskColorButton, chosen, true);
}
