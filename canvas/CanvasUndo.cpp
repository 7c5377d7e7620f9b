// Whole-canvas undo: snapshots of the objects, selection and background, bounded by count
// and by an estimate of the pixel data they hold.
#include "canvas/CanvasWidget.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Uses an absolute tolerance, so rounding noise does not count as an edit: 1.0 and 1.0000005 are
// equal, 1.0 and 1.00001 are not. A NaN on either side compares unequal.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-6;
}

// An invalid colour becomes opaque grey 45 and a valid one is converted to RGB, so captured and
// restored backgrounds are valid.
QColor rgbOr45(const QColor &color)
{
    return color.isValid() ? color.toRgb() : QColor(45, 45, 45, 255);
}

// Compares the 8-bit channels after conversion, so one colour held as HSV and as RGB matches. A
// valid colour still differs from an invalid one whose channels agree.
bool sameRgb(const QColor &a, const QColor &b)
{
    const QColor x = a.toRgb(), y = b.toRgb();
    return x.red() == y.red() && x.green() == y.green() && x.blue() == y.blue() && a.isValid() == b.isValid();
}

// Decides whether two states of an object are one undo step. Pictures are compared by cacheKey,
// not by pixels: implicitly shared copies keep the key, while a picture that was modified or
// loaded again has a new one and counts as a change. A new undoable field of Object has to be
// added here, otherwise edits to it alone are taken for duplicates and dropped.
bool objectsEqual(const CanvasWidget::Object &a, const CanvasWidget::Object &b)
{
    return a.kind == b.kind && a.guideSourceId == b.guideSourceId && a.name == b.name && a.sourcePath == b.sourcePath
           && a.image.size() == b.image.size() && a.image.cacheKey() == b.image.cacheKey()
           && guideTextureKey(a.guideTexture) == guideTextureKey(b.guideTexture) && near(a.baseWidth, b.baseWidth)
           && near(a.baseHeight, b.baseHeight) && near(a.x, b.x) && near(a.y, b.y) && near(a.rotation, b.rotation)
           && near(a.scaleX, b.scaleX) && near(a.scaleY, b.scaleY) && near(a.cropLeft, b.cropLeft)
           && near(a.cropTop, b.cropTop) && near(a.cropRight, b.cropRight) && near(a.cropBottom, b.cropBottom)
           && near(a.opacity, b.opacity) && a.visible == b.visible && a.showWidthDimension == b.showWidthDimension
           && a.showHeightDimension == b.showHeightDimension && a.commentText == b.commentText
           && near(a.commentLabelOffsetX, b.commentLabelOffsetX) && near(a.commentLabelOffsetY, b.commentLabelOffsetY)
           && near(a.commentCircleScale, b.commentCircleScale) && near(a.commentFontScale, b.commentFontScale)
           && a.textBoxText == b.textBoxText && near(a.textBoxFontScale, b.textBoxFontScale)
           && a.textBoxBold == b.textBoxBold && a.textBoxShadow == b.textBoxShadow
           && a.textBoxAlignment == b.textBoxAlignment && a.textBoxVerticalAlignment == b.textBoxVerticalAlignment
           && sameRgb(a.textBoxColor, b.textBoxColor) && a.circleMask == b.circleMask && a.curveMask == b.curveMask
           && a.curveClosed == b.curveClosed && sameRgb(a.maskColor, b.maskColor) && a.maskInverse == b.maskInverse
           && near(a.maskRound, b.maskRound) && a.maskWireframe == b.maskWireframe && a.maskULines == b.maskULines
           && a.maskVLines == b.maskVLines && near(a.maskWireframeThickness, b.maskWireframeThickness);
}

// Used both when capturing and when restoring, so neither side carries the other's GPU cache. The
// release runs on the fresh copy in the list, and QImage pixels stay shared with the source, which
// keeps a snapshot cheap.
QList<CanvasWidget::Object> detachedWithoutGpu(const QList<CanvasWidget::Object> &source)
{
    QList<CanvasWidget::Object> copy;
    copy.reserve(source.size());
    for (const CanvasWidget::Object &object : source) {
        copy.append(object);
        copy.last().releaseGpuCache();
    }
    return copy;
}

} // namespace

CanvasWidget::UndoSnapshot CanvasWidget::captureUndoState() const
{
    UndoSnapshot snapshot;
    // Any out-of-range index is stored as -1, so two states without a current object compare equal
    // whatever stale number they held.
    snapshot.currentIndex = isValidIndex(currentIndex) ? currentIndex : -1;
    snapshot.selection = normalizedIndices(selectedIndices);
    snapshot.backgroundColor = rgbOr45(m_background);
    snapshot.objects = detachedWithoutGpu(objects);
    return snapshot;
}

// The cheap comparisons come first. The size check also guards the loop, which indexes both lists
// with the same i. Position matters: the same objects in another stacking order are a different
// state.
bool CanvasWidget::undoSnapshotsEqual(const UndoSnapshot &a, const UndoSnapshot &b)
{
    if (a.currentIndex != b.currentIndex || a.selection != b.selection
        || !sameRgb(rgbOr45(a.backgroundColor), rgbOr45(b.backgroundColor)) || a.objects.size() != b.objects.size())
        return false;
    for (qsizetype i = 0; i < a.objects.size(); ++i)
        if (!objectsEqual(a.objects[i], b.objects[i]))
            return false;
    return true;
}

// Counts what the snapshot holds for itself: list capacity, not just size, and two bytes per
// string character, so a 10-character name adds 20. Pixel data is left out because trimUndoStack
// adds it once per stack through sharedItemsOf.
qint64 CanvasWidget::estimatedSnapshotBytes(const UndoSnapshot &snapshot)
{
    qint64 bytes = qint64(sizeof(UndoSnapshot)) + 4 * qint64(snapshot.selection.capacity())
                   + qint64(sizeof(Object)) * qint64(snapshot.objects.capacity());
    for (const Object &object : snapshot.objects)
        bytes += 2 * qint64(object.name.size() + object.sourcePath.size() + object.commentText.size()
                            + object.textBoxText.size());
    return bytes;
}

namespace {

// Pictures and guide textures are shared between snapshots (and with the live board), so
// each one counts once per stack however many snapshots hold it.
struct SharedSnapshotItems {
    QHash<qint64, qint64> images;             // by QImage::cacheKey
    QHash<const void *, qint64> textures;     // by the shared texture record
};

// Inserting by key makes a picture used by several objects count once within the snapshot. A
// 4000x3000 picture with 16000 bytes per line counts 48,000,000 bytes; a texture is taken at four
// bytes per pixel.
SharedSnapshotItems sharedItemsOf(const CanvasWidget::UndoSnapshot &snapshot)
{
    SharedSnapshotItems items;
    for (const CanvasWidget::Object &object : snapshot.objects) {
        if (!object.image.isNull())
            items.images.insert(object.image.cacheKey(),
                                std::max<qint64>(qint64(object.image.bytesPerLine()) * object.image.height(), 0));
        if (object.guideTexture && object.guideTexture->size.isValid())
            items.textures.insert(object.guideTexture.data(),
                                  std::max<qint64>(qint64(object.guideTexture->size.width())
                                                       * object.guideTexture->size.height() * 4,
                                                   0));
    }
    return items;
}

} // namespace

// Applies the count limit first, then the byte budget, both from the oldest end. The return value
// is the number of entries dropped for the byte budget.
int CanvasWidget::trimUndoStack(QList<UndoSnapshot> &stack)
{
    while (stack.size() > kUndoLimit)
        stack.removeFirst();
    const std::size_t count = std::size_t(stack.size());
    std::vector<qint64> own(count, 0);
    std::vector<SharedSnapshotItems> shared(count);
    QHash<qint64, int> imageUsers;
    QHash<const void *, int> textureUsers;
    qint64 total = 0;
    // Adds up the whole stack and counts how many snapshots use each shared item. Only the first
    // user adds the item's bytes to the total.
    for (std::size_t i = 0; i < count; ++i) {
        own[i] = estimatedSnapshotBytes(stack[qsizetype(i)]);
        total += own[i];
        shared[i] = sharedItemsOf(stack[qsizetype(i)]);
        for (auto it = shared[i].images.cbegin(); it != shared[i].images.cend(); ++it)
            if (imageUsers[it.key()]++ == 0)
                total += it.value();
        for (auto it = shared[i].textures.cbegin(); it != shared[i].textures.cend(); ++it)
            if (textureUsers[it.key()]++ == 0)
                total += it.value();
    }
    std::size_t dropped = 0;
    // Dropping an entry frees a shared item only when its last user goes. With a limit of 60,
    // three entries of 1 each sharing a picture of 50, and the oldest alone holding one of 20, the
    // total is 73; dropping the oldest frees 21 and leaves 52. The newest entry stays even if it
    // exceeds the budget by itself.
    while (total > kUndoByteLimit && count - dropped > 1) {
        const SharedSnapshotItems &items = shared[dropped];
        total -= own[dropped];
        for (auto it = items.images.cbegin(); it != items.images.cend(); ++it)
            if (--imageUsers[it.key()] == 0)
                total -= it.value();
        for (auto it = items.textures.cbegin(); it != items.textures.cend(); ++it)
            if (--textureUsers[it.key()] == 0)
                total -= it.value();
        ++dropped;
    }
    // Erased in one go after the loop, so that the indices into own and shared keep matching the
    // stack while it is being measured.
    stack.erase(stack.begin(), stack.begin() + qsizetype(dropped));
    return int(dropped);
}

void CanvasWidget::pushUndoSnapshot(const UndoSnapshot &snapshot)
{
    endTypingRun();
    // A state equal to the newest entry would make an undo step that changes nothing.
    if (!undoStack.isEmpty() && undoSnapshotsEqual(snapshot, undoStack.last()))
        return;
    undoStack.append(snapshot);
    reportDroppedHistory(trimUndoStack(undoStack));
}

void CanvasWidget::reportDroppedHistory(int dropped)
{
    if (dropped > 0 && historyDroppedCallback)
        historyDroppedCallback(dropped);
}

void CanvasWidget::recordUndoState()
{
    // Restoring sends notifications; anything they trigger that records would otherwise add a step
    // and clear the redo stack in the middle of an undo. Outside a restore this stores the live
    // state as it is, so it belongs before the edit.
    if (restoringUndoState)
        return;
    pushUndoSnapshot(captureUndoState());
    redoStack.clear();
}

bool CanvasWidget::undo()
{
    return stepHistory(undoStack, redoStack);
}

bool CanvasWidget::redo()
{
    return stepHistory(redoStack, undoStack);
}

// Takes the newest entry of `from` that differs from the live state (equal ones are
// dropped), keeps the live state on `to` and restores the entry.
bool CanvasWidget::stepHistory(QList<UndoSnapshot> &from, QList<UndoSnapshot> &to)
{
    if (from.isEmpty())
        return false;
    // Captured once, since the live state does not change until the restore below. With A and B on
    // the undo stack and B live, B is discarded, B's live state goes to redo and A is restored. If
    // every entry equals the live state, the stack ends up empty and the result is false.
    const UndoSnapshot current = captureUndoState();
    while (!from.isEmpty()) {
        const UndoSnapshot snapshot = from.takeLast();
        if (undoSnapshotsEqual(snapshot, current))
            continue;
        to.append(current);
        // The budget drops the oldest undo steps only. The redo side is never trimmed: its
        // first entry is the work the user stood in before undoing, and it holds no more
        // than the undo side gave it on the way down.
        if (&to == &undoStack)
            reportDroppedHistory(trimUndoStack(to));
        restoreUndoSnapshot(snapshot);
        return true;
    }
    return false;
}

void CanvasWidget::restoreUndoSnapshot(const UndoSnapshot &snapshot)
{
    // Set before anything changes and cleared after the last notification, so recordUndoState
    // stays inactive throughout.
    restoringUndoState = true;
    endTypingRun();
    objects = detachedWithoutGpu(snapshot.objects);
    m_background = rgbOr45(snapshot.backgroundColor);
    selectedIndices = normalizedIndices(snapshot.selection);
    // The current object has to be part of the selection; otherwise the last selected one takes
    // over, or -1 when nothing is selected.
    if (selectedIndices.contains(snapshot.currentIndex))
        currentIndex = snapshot.currentIndex;
    else
        currentIndex = selectedIndices.isEmpty() ? -1 : selectedIndices.last();
    // A drag in progress refers to objects that were just replaced, so its state is cleared along
    // with them.
    dragKind = 0;
    activeHandle = 0;
    commentPart = 0;
    rotationDragRaw = rotationDragApplied = 0.0;
    dragUndoPending = false;
    resetSnapState();
    // A state from before the guides arrived may hold guide images still waiting for them.
    resolveWaitingGuideImages();
    // A step from before a guide was deleted still holds its pictures.
    dropGuideImagesWithoutSource();
    // Listeners are told only after objects, selection and drag state agree with each other.
    notifySelectionChanged();
    notifyObjectListChanged();
    notifyObjectChanged();
    update();
    restoringUndoState = false;
}

// Closes an edit whose starting state was captured earlier. The flag is cleared through the
// reference, so a second call does nothing. An edit that ends where it began leaves both stacks as
// they were.
void CanvasWidget::finishPendingUndo(bool &pending, const UndoSnapshot &snapshot)
{
    if (!pending)
        return;
    pending = false;
    if (!undoSnapshotsEqual(captureUndoState(), snapshot)) {
        pushUndoSnapshot(snapshot);
        redoStack.clear();
    }
}
