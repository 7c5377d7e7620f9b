// Copies of objects for pasting and duplicating, the order of the object list, and drops of
// guide source ids onto the board.
#include "canvas/CanvasWidget.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>

#include <algorithm>

std::shared_ptr<CanvasWidget::ClipboardPayload> CanvasWidget::createClipboardPayload() const
{
    const QList<int> selection = normalizedIndices(selectedIndices);
    if (selection.isEmpty())
        return nullptr;
    auto payload = std::make_shared<ClipboardPayload>();
    payload->source = this;
    payload->objects.reserve(selection.size());
    for (int index : selection) {
        if (index == currentIndex)
            payload->currentIndex = int(payload->objects.size());
        payload->objects.append(objects[index]);
        payload->objects.last().releaseGpuCache();
    }
    if (payload->objects.isEmpty())
        return nullptr;
    if (payload->currentIndex < 0 || payload->currentIndex >= payload->objects.size())
        payload->currentIndex = int(payload->objects.size()) - 1;
    return payload;
}

bool CanvasWidget::insertClipboardPayload(const std::shared_ptr<ClipboardPayload> &payload)
{
    if (!payload || payload->objects.isEmpty())
        return false;
    // Pictures of a guide deleted since the copy have nothing left to show.
    QList<const Object *> pasted;
    int payloadCurrent = -1;
    for (int i = 0; i < payload->objects.size(); ++i) {
        const Object &original = payload->objects[i];
        if (guideSourcesOffered && original.kind == Image && original.guideSourceId >= 0
            && !offersGuideSource(original.guideSourceId))
            continue;
        if (i == payload->currentIndex)
            payloadCurrent = int(pasted.size());
        pasted.append(&original);
    }
    if (pasted.isEmpty())
        return false;
    recordUndoState();
    const bool sameCanvas = payload->source == this;
    QList<int> inserted;
    inserted.reserve(pasted.size());
    for (const Object *original : std::as_const(pasted)) {
        Object copy = *original;
        copy.name = pastedObjectName(copy, sameCanvas);
        copy.releaseGpuCache();
        objects.append(copy);
        inserted.append(int(objects.size()) - 1);
    }
    const int current = payloadCurrent >= 0 ? inserted[payloadCurrent] : inserted.last();
    redoStack.clear();
    dragKind = 0;
    activeHandle = 0;
    commentPart = 0;
    resetSnapState();
    setSelection(inserted, current);
    notifyObjectListChanged();
    notifyObjectChanged();
    update();
    return true;
}

void CanvasWidget::reorderObjects(const std::vector<int> &order)
{
    const int n = int(objects.size());
    if (int(order.size()) != n)
        return;
    std::vector<bool> seen(std::size_t(n), false);
    bool identity = true;
    for (int j = 0; j < n; ++j) {
        const int i = order[std::size_t(j)];
        if (i < 0 || i >= n || seen[std::size_t(i)])
            return;
        seen[std::size_t(i)] = true;
        identity = identity && i == j;
    }
    if (identity)
        return;
    QList<Object> reordered;
    reordered.reserve(n);
    QList<int> selection;
    int current = -1;
    const QList<int> oldSelection = normalizedIndices(selectedIndices);
    for (int j = 0; j < n; ++j) {
        const int i = order[std::size_t(j)];
        reordered.append(objects[i]);
        if (oldSelection.contains(i))
            selection.append(j);
        if (i == currentIndex)
            current = j;
    }
    recordUndoState();
    objects = reordered;
    for (Object &object : objects)
        object.releaseGpuCache();
    setSelection(selection, current);
    notifyObjectListChanged();
    update();
}

QList<int> decodeGuideSourceIds(const QMimeData *data)
{
    if (!data || !data->hasFormat(kCanvasGuideSourceIdsMimeType))
        return {};
    const QByteArray bytes = data->data(kCanvasGuideSourceIdsMimeType);
    QDataStream stream(bytes);
    qint32 version = 0, count = 0;
    stream >> version >> count;
    if (stream.status() != QDataStream::Ok || version != 1 || count <= 0)
        return {};
    // The count comes from outside: read until it or the data ends, never reserve by it.
    QList<int> ids;
    QSet<int> seen;
    for (qint32 k = 0; k < count; ++k) {
        qint32 id = 0;
        stream >> id;
        if (stream.status() != QDataStream::Ok)
            return {};
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

void CanvasWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(kCanvasGuideSourceIdsMimeType))
        event->acceptProposedAction();
    else
        gpu::ViewWidget::dragEnterEvent(event);
}

void CanvasWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(kCanvasGuideSourceIdsMimeType))
        event->acceptProposedAction();
    else
        gpu::ViewWidget::dragMoveEvent(event);
}

void CanvasWidget::dropEvent(QDropEvent *event)
{
    const QList<CanvasGuideSource> sources = guideSourcesForIds(decodeGuideSourceIds(event->mimeData()));
    if (sources.isEmpty()) {
        gpu::ViewWidget::dropEvent(event);
        return;
    }
    addGuideImageObjectsAt(sources, widgetToCanvas(event->position()));
    setFocus();
    event->acceptProposedAction();
}
