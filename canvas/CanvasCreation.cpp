// Adding objects to the board, the texts of comments and text boxes, and the names of
// pasted copies.
#include "canvas/CanvasWidget.h"
#include "guide/MaskShapes.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

bool usableSource(const CanvasGuideSource &source)
{
    return !source.thumbnail.isNull() || (source.texture && source.texture->isValid());
}

QList<CanvasGuideSource> usableSources(const QList<CanvasGuideSource> &sources)
{
    QList<CanvasGuideSource> usable;
    for (const CanvasGuideSource &source : sources)
        if (usableSource(source))
            usable.append(source);
    return usable;
}

// One guide image per source, side by side, the row centred on `centre`; their indices.
QList<int> appendGuideImageRow(QList<CanvasWidget::Object> &objects, const QList<CanvasGuideSource> &sources,
                               const QPointF &centre)
{
    double total = 0.0;
    for (const CanvasGuideSource &source : sources)
        total += guideCanvasWidth(source);
    double left = centre.x() - total / 2;
    QList<int> created;
    for (const CanvasGuideSource &source : sources) {
        CanvasWidget::Object o;
        o.assignGuideSource(source);
        const double w = o.baseWidth * o.scaleX;
        o.x = left + w / 2;
        o.y = centre.y();
        objects.append(o);
        left += w;
        created.append(int(objects.size()) - 1);
    }
    return created;
}

int countWithMarker(const QList<CanvasWidget::Object> &objects, const QString &marker)
{
    return int(std::count_if(objects.cbegin(), objects.cend(),
                             [&marker](const CanvasWidget::Object &o) { return o.sourcePath == marker; }));
}

// The picture of an image file, at full size.
bool loadImageSource(const QString &path, CanvasGuideSource *source, QString *absolute)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString abs = info.absoluteFilePath();
    if (abs.isEmpty())
        return false;
    QImageReader reader(abs);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    source->guideSourceId = -1;
    source->title = info.completeBaseName();
    source->thumbnail = image;
    source->pixelSize = image.size();
    *absolute = abs;
    return true;
}

} // namespace

void CanvasWidget::finishCreation(const QList<int> &created, bool objectChanged)
{
    setSelection(created, created.isEmpty() ? -1 : created.last());
    notifyObjectListChanged();
    if (objectChanged)
        notifyObjectChanged();
    update();
}

void CanvasWidget::addCommentObject()
{
    recordUndoState();
    Object o;
    o.kind = Comment;
    o.name = QStringLiteral("Comment");
    o.commentText = QStringLiteral("Comment");
    o.baseWidth = 1.25;
    o.baseHeight = 0.68;
    objects.append(o);
    finishCreation({int(objects.size()) - 1}, true);
}

void CanvasWidget::addTextBoxObject()
{
    recordUndoState();
    Object o;
    o.kind = TextBox;
    o.name = QStringLiteral("Text Box");
    o.textBoxText = QStringLiteral("Text Box");
    o.baseWidth = 2.0;
    o.baseHeight = 0.6;
    o.fitTextBoxToText();
    objects.append(o);
    finishCreation({int(objects.size()) - 1}, true);
}

void CanvasWidget::addMaskObject(bool circle)
{
    recordUndoState();
    const QString marker = circle ? kCanvasCircleMaskMarker : kCanvasRectangleMaskMarker;
    const int n = countWithMarker(objects, marker);
    Object o;
    o.sourcePath = marker;
    o.circleMask = circle;
    o.name = (circle ? QStringLiteral("Circle Mask %1") : QStringLiteral("Rectangle Mask %1")).arg(n + 1);
    o.nativePixelSize = QSize(512, 512);
    if (circle)
        o.curvePoints = defaultCurveMaskPoints(QPointF(256, 256), QSizeF(512, 512), 0.0);
    o.rebuildMaskImage();
    o.baseWidth = circle ? 1.28 : 1.92;
    o.baseHeight = 1.28;
    objects.append(o);
    finishCreation({int(objects.size()) - 1}, true);
}

void CanvasWidget::addCurveMaskObject()
{
    recordUndoState();
    const int n = countWithMarker(objects, kCanvasCurveMaskMarker);
    Object o;
    o.sourcePath = kCanvasCurveMaskMarker;
    o.curveMask = true;
    o.name = QStringLiteral("Curve Mask %1").arg(n + 1);
    o.curveClosed = false;
    o.rebuildMaskImage();
    o.baseWidth = 1.92;
    o.baseHeight = 1.28;
    objects.append(o);
    selectObject(int(objects.size()) - 1);
    curveEdit = CurveMaskEditState();
    curveEdit.drawing = true;
    setTransformMode(CurveEdit);
    notifyObjectListChanged();
    notifyObjectChanged();
    update();
}

void CanvasWidget::addGuideImageObjects(const QList<CanvasGuideSource> &sources, bool fitView, bool recordUndo)
{
    const QList<CanvasGuideSource> usable = usableSources(sources);
    if (usable.isEmpty())
        return;
    if (recordUndo)
        recordUndoState();
    const QList<int> created = appendGuideImageRow(objects, usable, QPointF(0.0, 0.0));
    setSelection(created, created.last());
    if (fitView)
        zoomToFit();
    notifyObjectListChanged();
    update();
}

void CanvasWidget::addGuideImageObjectsAt(const QList<CanvasGuideSource> &sources, const QPointF &canvasPoint)
{
    const QList<CanvasGuideSource> usable = usableSources(sources);
    if (usable.isEmpty())
        return;
    recordUndoState();
    const QList<int> created = appendGuideImageRow(objects, usable, canvasPoint);
    setSelection(created, created.last());
    notifyObjectListChanged();
    update();
}

void CanvasWidget::addImageFile(const QString &path, bool fitView)
{
    CanvasGuideSource source;
    QString abs;
    if (!loadImageSource(path, &source, &abs))
        return;
    addGuideImageObjects({source}, fitView, true);
    if (!isValidIndex(currentIndex))
        return;
    objects[currentIndex].sourcePath = abs;
    objects[currentIndex].name = source.title;
    notifyObjectListChanged();
}

void CanvasWidget::addImageFilesAt(const QStringList &paths, const QPointF &widgetPoint)
{
    QList<CanvasGuideSource> sources;
    QStringList absolutes;
    for (const QString &path : paths) {
        CanvasGuideSource source;
        QString abs;
        if (!loadImageSource(path, &source, &abs))
            continue;
        sources.append(source);
        absolutes.append(abs);
    }
    if (sources.isEmpty())
        return;
    addGuideImageObjectsAt(sources, widgetToCanvas(widgetPoint));
    for (qsizetype i = 0; i < sources.size() && i < selectedIndices.size(); ++i) {
        const int index = selectedIndices[i];
        if (!isValidIndex(index))
            continue;
        objects[index].sourcePath = absolutes[i];
        objects[index].name = sources[i].title;
    }
    notifyObjectListChanged();
}

void CanvasWidget::setCurrentCommentText(const QString &text)
{
    if (!isValidIndex(currentIndex) || objects[currentIndex].kind != Comment)
        return;
    QString t = text.trimmed();
    if (t.isEmpty())
        t = QStringLiteral("Comment");
    Object &o = objects[currentIndex];
    if (t == o.commentText && t == o.name)
        return;
    recordUndoState();
    o.commentText = t;
    o.name = t;
    notifyObjectListChanged();
    notifyObjectChanged();
    update();
}

void CanvasWidget::setCurrentTextBoxText(const QString &text)
{
    if (!isValidIndex(currentIndex) || objects[currentIndex].kind != TextBox)
        return;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Object &o = objects[currentIndex];
    if (normalised == o.textBoxText)
        return;
    if (typingRunIndex != currentIndex) {
        recordUndoState();
        typingRunIndex = currentIndex;
    }
    o.textBoxText = normalised;
    o.fitTextBoxToText();
    QString name = QStringLiteral("Text Box");
    for (const QString &line : normalised.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            name = trimmed.left(48);
            break;
        }
    }
    const bool renamed = name != o.name;
    o.name = name;
    o.image = QImage();
    o.releaseGpuCache();
    if (renamed)
        notifyObjectListChanged();
    update();
}

QString CanvasWidget::pastedObjectName(const Object &object, bool sameCanvas) const
{
    QString base = object.name.trimmed();
    if (base.isEmpty())
        base = object.kind == Comment ? QStringLiteral("Comment")
               : object.kind == TextBox ? QStringLiteral("Text Box")
                                        : QStringLiteral("Image");
    const auto taken = [this](const QString &name) {
        return std::any_of(objects.cbegin(), objects.cend(), [&name](const Object &o) { return o.name == name; });
    };
    QString candidate = sameCanvas ? QStringLiteral("%1 Copy").arg(base) : base;
    if (!taken(candidate))
        return candidate;
    candidate = QStringLiteral("%1 Copy").arg(base);
    for (int k = 2; taken(candidate); ++k)
        candidate = QStringLiteral("%1 Copy %2").arg(base).arg(k);
    return candidate;
}
