// The selection model, the property setters of the selection, the guide-source refresh
// and the queries the panel and the tools read.
#include "canvas/CanvasWidget.h"
#include "guide/MaskShapes.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool differs(double a, double b)
{
    return std::abs(a - b) > 1e-6;
}

bool isPicture(const CanvasWidget::Object &object)
{
    return object.kind == CanvasWidget::Image;
}

QPointF rotatedAbout(const QPointF &point, const QPointF &pivot, double degrees)
{
    const double t = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    const QPointF d = point - pivot;
    return pivot + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

bool keepsCentreAlone(const CanvasWidget::Object &object)
{
    return object.sourcePath == kCanvasCircleMaskMarker || object.sourcePath == kCanvasRectangleMaskMarker;
}

} // namespace

QList<int> CanvasWidget::normalizedIndices(const QList<int> &indices) const
{
    QList<int> result;
    for (int index : indices)
        if (isValidIndex(index) && !result.contains(index))
            result.append(index);
    std::sort(result.begin(), result.end());
    return result;
}

void CanvasWidget::selectObject(int index)
{
    setSelection({index}, index);
}

void CanvasWidget::setSelection(const QList<int> &indices, int current)
{
    const QList<int> list = normalizedIndices(indices);
    if (!isValidIndex(current))
        current = -1;
    const int newCurrent = list.contains(current) ? current : (list.isEmpty() ? -1 : list.last());
    if (newCurrent == currentIndex && list == selectedIndices)
        return;
    selectedIndices = list;
    currentIndex = newCurrent;
    if (!isValidIndex(currentIndex) || objects[currentIndex].kind != Comment || list.size() > 1)
        commentPart = 0;
    else if (commentPart == 0)
        commentPart = 1;
    notifySelectionChanged();
    notifyObjectChanged();
    update();
}

bool CanvasWidget::isSelected(int index) const
{
    return selectedIndices.contains(index);
}

bool CanvasWidget::hasMultipleSelection() const
{
    return normalizedIndices(selectedIndices).size() > 1;
}

bool CanvasWidget::isSingleImageSelected() const
{
    return isValidIndex(currentIndex) && normalizedIndices(selectedIndices).size() <= 1
           && isPicture(objects[currentIndex]);
}

QColor CanvasWidget::backgroundColor() const
{
    return m_background.isValid() ? m_background.toRgb() : QColor(45, 45, 45, 255);
}

void CanvasWidget::deleteSelectedObjects()
{
    const QList<int> selection = normalizedIndices(selectedIndices);
    if (selection.isEmpty())
        return;
    recordUndoState();
    const int previousCurrent = currentIndex;
    const int first = selection.first();
    for (auto it = selection.crbegin(); it != selection.crend(); ++it)
        objects.removeAt(*it);
    const int next = objects.isEmpty() ? -1 : std::min(first, int(objects.size()) - 1);
    selectObject(next);
    if (next == previousCurrent && selection.size() == 1)
        notifyObjectChanged();
    notifyObjectListChanged();
    update();
}

void CanvasWidget::setBackgroundColor(const QColor &color)
{
    if (!color.isValid())
        return;
    const QColor rgb = color.toRgb();
    const QColor current = backgroundColor();
    if (rgb.red() == current.red() && rgb.green() == current.green() && rgb.blue() == current.blue())
        return;
    recordUndoState();
    m_background = QColor(rgb.red(), rgb.green(), rgb.blue());
    notifyObjectChanged();
    repaintNow();
}

void CanvasWidget::setSelectedOpacity(double opacity)
{
    const double v = std::clamp(opacity, 0.0, 1.0);
    const QList<int> selection = normalizedIndices(selectedIndices);
    if (std::none_of(selection.begin(), selection.end(), [&](int i) { return differs(objects[i].opacity, v); }))
        return;
    recordUndoState();
    for (int i : selection)
        objects[i].opacity = v;
    notifyObjectChanged();
    update();
}

void CanvasWidget::setCurrentCrop(const QRectF &crop)
{
    if (!isSingleImageSelected())
        return;
    double l = std::clamp(crop.left(), 0.0, 1.0), t = std::clamp(crop.top(), 0.0, 1.0);
    double r = std::clamp(crop.right(), 0.0, 1.0), b = std::clamp(crop.bottom(), 0.0, 1.0);
    if (r - l < 0.001) {
        l = 0.0;
        r = 1.0;
    }
    if (b - t < 0.001) {
        t = 0.0;
        b = 1.0;
    }
    Object &object = objects[currentIndex];
    if (!differs(object.cropLeft, l) && !differs(object.cropTop, t) && !differs(object.cropRight, r)
        && !differs(object.cropBottom, b))
        return;
    recordUndoState();
    object.cropLeft = l;
    object.cropTop = t;
    object.cropRight = r;
    object.cropBottom = b;
    notifyObjectChanged();
    update();
}

void CanvasWidget::setSelectedDimensionVisible(bool width, bool visible)
{
    const QList<int> selection = normalizedIndices(selectedIndices);
    const auto flag = [width](Object &o) -> bool & { return width ? o.showWidthDimension : o.showHeightDimension; };
    bool change = false;
    for (int i : selection)
        if (isPicture(objects[i]) && flag(objects[i]) != visible)
            change = true;
    if (!change)
        return;
    recordUndoState();
    for (int i : selection)
        if (isPicture(objects[i]))
            flag(objects[i]) = visible;
    notifyObjectChanged();
    update();
}

void CanvasWidget::setSelectedDimensionsVisible(bool showWidth, bool showHeight)
{
    const QList<int> selection = normalizedIndices(selectedIndices);
    bool change = false;
    for (int i : selection)
        if (isPicture(objects[i])
            && (objects[i].showWidthDimension != showWidth || objects[i].showHeightDimension != showHeight))
            change = true;
    if (!change)
        return;
    recordUndoState();
    for (int i : selection)
        if (isPicture(objects[i])) {
            objects[i].showWidthDimension = showWidth;
            objects[i].showHeightDimension = showHeight;
        }
    notifyObjectChanged();
    update();
}

void CanvasWidget::toggleSelectedDimensions()
{
    const QList<int> selection = normalizedIndices(selectedIndices);
    if (selection.isEmpty())
        return;
    const bool anyShown = std::any_of(selection.begin(), selection.end(), [this](int i) {
        return isPicture(objects[i]) && (objects[i].showWidthDimension || objects[i].showHeightDimension);
    });
    setSelectedDimensionsVisible(!anyShown, !anyShown);
}

Qt::CheckState CanvasWidget::selectedDimensionCheckState(bool width) const
{
    int shown = 0, hidden = 0;
    for (int i : normalizedIndices(selectedIndices)) {
        if (!isPicture(objects[i]))
            continue;
        ((width ? objects[i].showWidthDimension : objects[i].showHeightDimension) ? shown : hidden)++;
    }
    if (shown == 0)
        return Qt::Unchecked;
    return hidden == 0 ? Qt::Checked : Qt::PartiallyChecked;
}

bool CanvasWidget::setCurrentGuideSource(int guideSourceId)
{
    if (!isValidIndex(currentIndex) || !objects[currentIndex].isGuideImage()
        || normalizedIndices(selectedIndices).size() > 1 || guideSourceId < 0
        || guideSourceId == objects[currentIndex].guideSourceId)
        return false;
    const auto it = std::find_if(guideSources.cbegin(), guideSources.cend(),
                                 [guideSourceId](const CanvasGuideSource &s) { return s.guideSourceId == guideSourceId; });
    if (it == guideSources.cend())
        return false;
    recordUndoState();
    Object &object = objects[currentIndex];
    object.assignGuideSource(*it);
    object.releaseGpuCache();
    resetSnapState();
    notifyObjectListChanged();
    notifyObjectChanged();
    update();
    return true;
}

CanvasWidget::TransformValues CanvasWidget::currentTransformValues() const
{
    TransformValues v;
    if (!isValidIndex(currentIndex))
        return v;
    if (hasMultipleSelection()) {
        const QPointF pivot = selectionPivot();
        v.x = pivot.x();
        v.y = pivot.y();
        return v;
    }
    const Object &o = objects[currentIndex];
    if (o.kind != Comment) {
        v = TransformValues{o.x, o.y, o.rotation, o.scaleX, o.scaleY};
        return v;
    }
    if (commentPart == 1) {
        const double s = std::max(o.commentCircleScale, 0.001);
        return TransformValues{o.x, o.y, 0.0, s, s};
    }
    if (commentPart == 2)
        return TransformValues{o.x + o.commentLabelOffsetX, o.y + o.commentLabelOffsetY, 0.0,
                               std::max(o.scaleX, 0.01), std::max(o.scaleY, 0.01)};
    return TransformValues{o.x, o.y, 0.0, std::max(o.scaleX, 0.01), std::max(o.scaleY, 0.01)};
}

void CanvasWidget::setCurrentTransformValues(const TransformValues &v)
{
    if (!isValidIndex(currentIndex))
        return;
    const TransformValues c = currentTransformValues();
    if (!differs(v.x, c.x) && !differs(v.y, c.y) && !differs(v.rotation, c.rotation) && !differs(v.scaleX, c.scaleX)
        && !differs(v.scaleY, c.scaleY))
        return;
    recordUndoState();
    if (!hasMultipleSelection()) {
        Object &o = objects[currentIndex];
        if (o.kind == Comment) {
            applyCommentTransformValues(o, v);
        } else {
            o.x = v.x;
            o.y = v.y;
            o.rotation = v.rotation;
            o.scaleX = std::clamp(v.scaleX, 0.01, 100.0);
            o.scaleY = std::clamp(v.scaleY, 0.01, 100.0);
        }
    } else {
        translateSelection(v.x - c.x, v.y - c.y);
        rotateSelection(v.rotation - c.rotation, QPointF(v.x, v.y));
        scaleSelection(std::clamp(v.scaleX, 0.01, 100.0) / std::max(c.scaleX, 1e-6),
                       std::clamp(v.scaleY, 0.01, 100.0) / std::max(c.scaleY, 1e-6), QPointF(v.x, v.y));
    }
    notifyObjectChanged();
    update();
}

void CanvasWidget::applyCommentTransformValues(Object &o, const TransformValues &v) const
{
    if (commentPart == 1) {
        o.commentLabelOffsetX += o.x - v.x;
        o.commentLabelOffsetY += o.y - v.y;
        o.x = v.x;
        o.y = v.y;
        o.commentCircleScale = std::clamp((v.scaleX + v.scaleY) / 2, 0.01, 100.0);
    } else if (commentPart == 2) {
        o.commentLabelOffsetX = v.x - o.x;
        o.commentLabelOffsetY = v.y - o.y;
        o.scaleX = std::clamp(v.scaleX, 0.01, 100.0);
        o.scaleY = std::clamp(v.scaleY, 0.01, 100.0);
    } else {
        o.x = v.x;
        o.y = v.y;
        o.scaleX = std::clamp(v.scaleX, 0.01, 100.0);
        o.scaleY = std::clamp(v.scaleY, 0.01, 100.0);
        o.commentCircleScale = std::clamp((v.scaleX + v.scaleY) / 2, 0.01, 100.0);
    }
}

void CanvasWidget::setTransformMode(TransformMode mode)
{
    if (mode != m_transformMode) {
        m_transformMode = mode;
        resetSnapState();
        if (transformModeChangedCallback)
            transformModeChangedCallback(mode);
    }
    update();
}

void CanvasWidget::setSnapEnabled(bool enabled)
{
    m_snapEnabled = enabled;
    resetSnapState();
}

bool CanvasWidget::showsGuide(int guideSourceId) const
{
    return guideSourceId >= 0 && std::any_of(objects.cbegin(), objects.cend(), [guideSourceId](const Object &o) {
               return o.kind == Image && o.guideSourceId == guideSourceId;
           });
}

bool CanvasWidget::offersGuideSource(int guideSourceId) const
{
    return std::any_of(guideSources.cbegin(), guideSources.cend(),
                       [guideSourceId](const CanvasGuideSource &s) { return s.guideSourceId == guideSourceId; });
}

bool CanvasWidget::dropGuideImagesWithoutSource()
{
    // A picture whose guide went would stay on the board while no save could keep it (a
    // saved board holds a guide's picture only as a reference to the guide): it goes with
    // its guide, and the delete question says so beforehand.
    if (!guideSourcesOffered)
        return false;
    QList<int> kept;
    QList<Object> remaining;
    for (int i = 0; i < objects.size(); ++i) {
        const Object &o = objects[i];
        if (o.kind == Image && o.guideSourceId >= 0 && !offersGuideSource(o.guideSourceId))
            continue;
        kept.append(i);
        remaining.append(o);
    }
    if (remaining.size() == objects.size())
        return false;
    QList<int> selection;
    int current = -1;
    for (int j = 0; j < kept.size(); ++j) {
        if (selectedIndices.contains(kept[j]))
            selection.append(j);
        if (kept[j] == currentIndex)
            current = j;
    }
    objects = remaining;
    selectedIndices = selection;
    currentIndex = current >= 0 ? current : (selection.isEmpty() ? -1 : selection.last());
    dragKind = 0;
    activeHandle = 0;
    notifySelectionChanged();
    return true;
}

void CanvasWidget::setGuideSources(const QList<CanvasGuideSource> &sources, bool forceChanged)
{
    guideSources = sources;
    guideSourcesOffered = true;
    bool canvasChanged = resolveWaitingGuideImages();
    canvasChanged = dropGuideImagesWithoutSource() || canvasChanged;
    for (Object &object : objects) {
        if (object.kind != Image || object.guideSourceId < 0)
            continue;
        const auto it = std::find_if(sources.cbegin(), sources.cend(), [&object](const CanvasGuideSource &s) {
            return s.guideSourceId == object.guideSourceId;
        });
        if (it == sources.cend())
            continue;
        const CanvasGuideSource &source = *it;
        const QSize p = guidePixelSize(source);
        const qint64 k = guideTextureKey(source.texture);
        const bool imageChanged = p != object.nativePixelSize || source.thumbnail.size() != object.image.size()
                                  || source.thumbnail.cacheKey() != object.image.cacheKey()
                                  || source.texture != object.guideTexture || k != object.textureSharedHandle;
        if (forceChanged || object.name != source.title || imageChanged
            || differs(object.baseWidth, guideCanvasWidth(source)) || differs(object.baseHeight, guideCanvasHeight(source)))
            canvasChanged = true;
        object.assignGuideSource(source);
        if (imageChanged)
            object.releaseGpuCache();
    }
    if (canvasChanged) {
        tileTextureCache.clear();
        tileTextureUseCounter = 0;
        notifyObjectListChanged();
    }
    update();
}

void CanvasWidget::translateSelection(double dx, double dy)
{
    for (int i : normalizedIndices(selectedIndices)) {
        objects[i].x += dx;
        objects[i].y += dy;
    }
}

void CanvasWidget::rotateSelection(double degrees, const QPointF &pivot)
{
    if (std::abs(degrees) <= 1e-6)
        return;
    const QList<int> selection = normalizedIndices(selectedIndices);
    const bool single = selection.size() == 1;
    for (int i : selection) {
        Object &o = objects[i];
        if (!(single && keepsCentreAlone(o))) {
            const QPointF c = rotatedAbout(QPointF(o.x, o.y), pivot, degrees);
            o.x = c.x();
            o.y = c.y();
        }
        o.rotation += degrees;
    }
}

void CanvasWidget::scaleSelection(double sx, double sy, const QPointF &pivot)
{
    if (sx <= 0 || sy <= 0 || (std::abs(sx - 1) <= 1e-6 && std::abs(sy - 1) <= 1e-6))
        return;
    const QList<int> selection = normalizedIndices(selectedIndices);
    const bool single = selection.size() == 1;
    for (int i : selection) {
        Object &o = objects[i];
        o.scaleX = std::clamp(o.scaleX * sx, 0.01, 100.0);
        o.scaleY = std::clamp(o.scaleY * sy, 0.01, 100.0);
        if (!(single && keepsCentreAlone(o))) {
            o.x = pivot.x() + (o.x - pivot.x()) * sx;
            o.y = pivot.y() + (o.y - pivot.y()) * sy;
        }
    }
}

QSize CanvasWidget::currentImagePixelSize() const
{
    if (!isSingleImageSelected())
        return QSize(1, 1);
    const Object &o = objects[currentIndex];
    if (o.nativePixelSize.isValid() && o.nativePixelSize.width() > 0 && o.nativePixelSize.height() > 0)
        return o.nativePixelSize;
    if (!o.image.isNull())
        return o.image.size();
    if (o.guideTexture && o.guideTexture->isValid())
        return o.guideTexture->size;
    return QSize(1, 1);
}

QSize CanvasWidget::currentCroppedSourceSize() const
{
    const Object *o = currentObject();
    if (!o || o->kind != Image)
        return QSize();
    QImage source;
    if (o->renderImage)
        source = o->renderImage();
    if (source.isNull())
        source = o->image;
    const QSize size = source.isNull() ? objectPixelSize(*o) : source.size();
    const QRect crop = objectCropPixelRect(*o, size);
    return crop.isEmpty() ? QSize() : crop.size();
}

QColor CanvasWidget::currentTextBoxColor() const
{
    const Object *o = currentObject();
    if (!o || o->kind != TextBox || !o->textBoxColor.isValid())
        return QColor(255, 255, 255, 255);
    return o->textBoxColor.toRgb();
}

QRectF CanvasWidget::selectionBounds() const
{
    QRectF result;
    for (int i : normalizedIndices(selectedIndices)) {
        if (!isDrawable(objects[i]))
            continue;
        const QRectF b = objectFrameBounds(objects[i]);
        result = result.isNull() ? b : result.united(b);
    }
    return result.normalized();
}

QPointF CanvasWidget::selectionPivot() const
{
    if (isValidIndex(currentIndex) && normalizedIndices(selectedIndices).size() <= 1) {
        const Object &o = objects[currentIndex];
        if (o.kind == Comment)
            return commentPartCentre(o);
        if (o.isCurveMask() && !o.curvePoints.isEmpty()) {
            const QRectF box = curveMaskPath(o.curvePoints, o.curveClosed).boundingRect();
            if (!box.isValid() || box.isEmpty())
                return QPointF(o.x, o.y);
            const double pw = o.nativePixelSize.width() < 2 ? 1 : o.nativePixelSize.width();
            const double ph = o.nativePixelSize.height() < 2 ? 1 : o.nativePixelSize.height();
            const double w = objectScaledWidth(o), h = objectScaledHeight(o);
            const QPointF c = box.center();
            const QPointF local(w * (c.x() / pw - 0.5), h * (c.y() / ph - 0.5));
            const double t = o.rotation * std::numbers::pi / 180.0;
            return QPointF(o.x + local.x() * std::cos(t) + local.y() * std::sin(t),
                           o.y + local.x() * std::sin(t) - local.y() * std::cos(t));
        }
        if (o.kind == Image && m_transformMode <= Scale)
            return cropCentre(o);
        return QPointF(o.x, o.y);
    }
    if (isValidIndex(currentIndex)) {
        const QRectF b = selectionBounds();
        if (b.isValid())
            return b.center();
        return QPointF(objects[currentIndex].x, objects[currentIndex].y);
    }
    return QPointF();
}

QSizeF CanvasWidget::selectionScreenSize() const
{
    if (hasMultipleSelection()) {
        const QRectF b = selectionBounds();
        return QSizeF(std::max(b.width() * zoom, 1.0), std::max(b.height() * zoom, 1.0));
    }
    if (!isValidIndex(currentIndex))
        return QSizeF(1, 1);
    const Object &o = objects[currentIndex];
    if (o.kind == Comment) {
        if (commentPart == 1) {
            const double side = 2 * 0.18 * std::max(std::abs(o.commentCircleScale), 0.001) * zoom;
            return QSizeF(side, side);
        }
        if (commentPart == 2)
            return commentLabelSize(o) * zoom;
        const QRectF b = commentBounds(o);
        return QSizeF(std::max(b.width(), 0.001) * zoom, std::max(b.height(), 0.001) * zoom);
    }
    if (o.kind == Image && !o.curveMask && m_transformMode <= Scale) {
        const QRectF local = objectLocalRect(o);
        return QSizeF(local.width() * zoom, local.height() * zoom);
    }
    return QSizeF(objectScaledWidth(o) * zoom, objectScaledHeight(o) * zoom);
}

QRectF CanvasWidget::guideContentBounds() const
{
    QRectF guides, pictures;
    for (const Object &o : objects) {
        if (!isDrawable(o) || o.kind != Image)
            continue;
        const QRectF b = objectBounds(o);
        pictures = pictures.isNull() ? b : pictures.united(b);
        if (o.guideSourceId >= 0)
            guides = guides.isNull() ? b : guides.united(b);
    }
    return (guides.isNull() ? pictures : guides).normalized();
}

QSize CanvasWidget::pixelSizeForBounds(const QRectF &r) const
{
    if (!r.isValid() || r.isEmpty())
        return QSize();
    const auto density = [this](bool guidesOnly) {
        double x = 0, y = 0;
        for (const Object &o : objects) {
            if (!isDrawable(o) || o.kind != Image || (guidesOnly && o.guideSourceId < 0))
                continue;
            const QSize p = objectPixelSize(o);
            x = std::max(x, (p.width() < 2 ? 1 : p.width()) / std::max(o.baseWidth, 1e-6));
            y = std::max(y, (p.height() < 2 ? 1 : p.height()) / std::max(o.baseHeight, 1e-6));
        }
        return std::pair<double, double>(x, y);
    };
    auto [x, y] = density(true);
    if (x <= 0 || y <= 0)
        std::tie(x, y) = density(false);
    if (x <= 0 || y <= 0)
        return QSize();
    const int w = int(std::lround(r.width() * x)), h = int(std::lround(r.height() * y));
    return QSize(w < 2 ? 1 : w, h < 2 ? 1 : h);
}

QList<CanvasGuideSource> CanvasWidget::guideSourcesForIds(const QList<int> &ids) const
{
    QList<CanvasGuideSource> result;
    QList<int> taken;
    for (const CanvasGuideSource &source : guideSources)
        if (ids.contains(source.guideSourceId) && !taken.contains(source.guideSourceId)) {
            result.append(source);
            taken.append(source.guideSourceId);
        }
    return result;
}

QPointF CanvasWidget::commentPartCentre(const Object &comment) const
{
    if (commentPart == 1)
        return QPointF(comment.x, comment.y);
    if (commentPart == 2)
        return QPointF(comment.x + comment.commentLabelOffsetX, comment.y + comment.commentLabelOffsetY);
    return commentBounds(comment).center();
}

CanvasWidget::HandleFrame CanvasWidget::cropHandleFrame(const QSizeF &pixelSize, const Object &object) const
{
    HandleFrame frame;
    const QRectF full(-pixelSize.width() / 2, -pixelSize.height() / 2, pixelSize.width(), pixelSize.height());
    frame.rect = mapCropRect(full, object).normalized();
    frame.hitRadius = 12.0;
    frame.handleSize = 12.0;
    return frame;
}

CanvasWidget::HandleFrame CanvasWidget::resizeHandleFrame(const QSizeF &s) const
{
    HandleFrame frame;
    frame.rect = QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()).normalized();
    frame.hitRadius = 12.0;
    frame.handleSize = 11.0;
    return frame;
}

void CanvasWidget::translateObjectBy(Object &o, const QPointF &d) const
{
    if (o.kind == Comment && commentPart == 1) {
        o.x += d.x();
        o.y += d.y();
        o.commentLabelOffsetX -= d.x();
        o.commentLabelOffsetY -= d.y();
    } else if (o.kind == Comment && commentPart == 2) {
        o.commentLabelOffsetX += d.x();
        o.commentLabelOffsetY += d.y();
    } else if (o.kind != Comment || commentPart == 0) {
        o.x += d.x();
        o.y += d.y();
    }
}

void CanvasWidget::scaleObjectBy(Object &o, double sx, double sy) const
{
    sx = std::clamp(sx, 0.01, 100.0);
    sy = std::clamp(sy, 0.01, 100.0);
    const double ex = std::abs(sx - 1), ey = std::abs(sy - 1);
    const double dominant = ex > ey ? sx : (ex < ey ? sy : (sx + sy) / 2);
    const bool comment = o.kind == Comment;
    if (comment && commentPart == 2) {
        o.scaleX = std::clamp(o.scaleX * sx, 0.01, 100.0);
        o.scaleY = std::clamp(o.scaleY * sy, 0.01, 100.0);
    } else if (comment && commentPart == 1) {
        o.commentCircleScale = std::clamp(o.commentCircleScale * dominant, 0.01, 100.0);
    } else if (!comment || commentPart == 0) {
        o.scaleX = std::clamp(o.scaleX * sx, 0.01, 100.0);
        o.scaleY = std::clamp(o.scaleY * sy, 0.01, 100.0);
        o.commentLabelOffsetX *= sx;
        o.commentLabelOffsetY *= sy;
        o.commentCircleScale = std::clamp(o.commentCircleScale * dominant, 0.01, 100.0);
    }
}

double combinedHandleScale(bool left, bool right, bool top, bool bottom, double sx, double sy)
{
    const bool horizontal = left || right, vertical = top || bottom;
    if (horizontal && !vertical)
        return sx;
    if (vertical && !horizontal)
        return sy;
    return std::clamp(1 + ((sx - 1) + (sy - 1)) / 2, 0.01, 100.0);
}

void CanvasWidget::repaintNow()
{
    if (m_d3dReady && m_context && m_swapChain && m_renderTargetView && isVisible())
        renderD3D(nullptr, true);
    else
        update();
}
