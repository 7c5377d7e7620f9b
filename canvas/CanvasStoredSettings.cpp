// The board as a stored record and back. Objects whose picture is not at hand (an image file
// that is missing here, a guide not rendered yet) stay as placeholders, so a save never drops
// them: an image file's shows a card that names it, a guide placeholder takes its picture
// when its source gets one.
#include "canvas/CanvasWidget.h"
#include "guide/MaskShapes.h"
#include "guide/SourceCard.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

QColor rgbOrDefault(const QColor &color, const QColor &fallback)
{
    return color.isValid() ? color.toRgb() : fallback;
}

bool typeIs(const QString &type, const char *name)
{
    return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString trimmedOr(const QString &text, const QString &fallback)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? fallback : t;
}

QList<CurveMaskPoint> defaultStoredCurve()
{
    QList<CurveMaskPoint> points = circleCurveMaskPoints(QPointF(256, 256), 0.42 * 510);
    if (points.size() > 2) {
        points[0].anchor.rx() += 0.08 * 510;
        points[2].anchor.rx() -= 0.08 * 510;
    }
    return points;
}

bool buildMask(const CanvasObjectSettings &r, CanvasWidget::Object &o)
{
    const QString &t = r.objectType;
    const bool circle = typeIs(t, "circle_mask"), curve = typeIs(t, "curve_mask");
    if (!circle && !curve && !typeIs(t, "rectangle_mask"))
        return false;
    o.kind = CanvasWidget::Image;
    o.guideSourceId = -1;
    o.sourcePath = circle ? kCanvasCircleMaskMarker : curve ? kCanvasCurveMaskMarker : kCanvasRectangleMaskMarker;
    o.circleMask = circle;
    o.curveMask = curve;
    o.curvePoints = r.maskCurvePoints;
    o.curveClosed = r.maskCurveClosed;
    if (curve && o.curvePoints.isEmpty())
        o.curvePoints = defaultStoredCurve();
    o.maskColor = rgbOrDefault(r.maskColor, QColor(0, 0, 0));
    o.maskInverse = r.maskInverse;
    o.maskRound = std::clamp(r.maskRound, 0.0, 256.0);
    o.maskWireframe = r.maskWireframe;
    o.maskULines = std::clamp(r.maskULines, 0, 512);
    o.maskVLines = std::clamp(r.maskVLines, 0, 512);
    o.maskWireframeThickness = std::clamp(r.maskWireframeThickness, 0.1, 64.0);
    o.name = trimmedOr(r.name, circle ? QStringLiteral("Circle Mask")
                               : curve ? QStringLiteral("Curve Mask")
                                       : QStringLiteral("Rectangle Mask"));
    o.nativePixelSize = QSize(512, 512);
    o.rebuildMaskImage();
    o.baseWidth = circle ? 1.28 : 1.92;
    o.baseHeight = 1.28;
    return true;
}

// A guide image, or its placeholder while the source has no picture yet; with no source
// offered at all, a placeholder that waits for one. False when the index names no source.
bool buildGuideImage(const CanvasObjectSettings &r, const QList<CanvasGuideSource> &sources, CanvasWidget::Object &o)
{
    if (r.guideIndex >= 0 && sources.isEmpty()) {
        o.kind = CanvasWidget::Image;
        o.guideSourceId = -1;
        o.waitingGuideIndex = r.guideIndex;
        o.name = r.name.trimmed();
        o.sourcePath = QDir::fromNativeSeparators(r.imageFilePath).trimmed();
        o.baseWidth = o.baseHeight = 1.0;
        return true;
    }
    if (r.guideIndex < 0 || r.guideIndex >= sources.size())
        return false;
    o.assignGuideSource(sources[r.guideIndex]);
    if (o.name.trimmed().isEmpty())
        o.name = r.name.trimmed();
    return true;
}

// An image file, or its placeholder when the file cannot be read here: a card that says so,
// until the file is read again (the next time the board is opened).
bool buildImage(const QString &filePath, const QString &storedName, CanvasWidget::Object &o)
{
    const QString path = QDir::fromNativeSeparators(filePath).trimmed();
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    o.kind = CanvasWidget::Image;
    o.guideSourceId = -1;
    o.name = trimmedOr(storedName, info.completeBaseName());
    o.sourcePath = info.absoluteFilePath();
    QImageReader reader(o.sourcePath);
    reader.setAutoTransform(true);
    o.image = reader.read();
    if (!o.image.isNull())
        o.nativePixelSize = o.image.size();
    const QSize size = o.image.isNull() ? QSize(1000, 1000) : o.image.size();
    o.baseWidth = std::max(1, size.width()) * 0.001;
    o.baseHeight = std::max(1, size.height()) * 0.001;
    if (o.image.isNull())
        o.image = missingPictureCard(size.width(), size.height(), o.sourcePath);
    return true;
}

} // namespace

CanvasTabSettings CanvasWidget::captureSettings(const std::function<int(int)> &m) const
{
    CanvasTabSettings s;
    s.gridVisible = gridVisible;
    s.ratioVisible = ratiosVisible;
    s.boundsDimensionsVisible = boundsDimensionsVisible;
    s.boundsResolutionVisible = boundsResolutionVisible;
    s.titleVisible = titleVisible;
    s.snap = m_snapEnabled;
    s.backgroundColor = rgbOrDefault(m_background, QColor(45, 45, 45));
    s.transformMode = int(m_transformMode);
    s.viewZoom = zoom;
    s.viewPanX = panX;
    s.viewPanY = panY;
    for (const Object &o : objects) {
        // Pictures without content are placeholders and are written all the same; only a
        // picture that names neither a guide of the project nor a file is left out.
        const int g = o.waitingGuideIndex >= 0 ? o.waitingGuideIndex : m ? m(o.guideSourceId) : -1;
        if (o.kind == Image && g < 0 && o.sourcePath.trimmed().isEmpty())
            continue;
        CanvasObjectSettings r;
        if (o.sourcePath == kCanvasCircleMaskMarker)
            r.objectType = QStringLiteral("circle_mask");
        else if (o.sourcePath == kCanvasCurveMaskMarker)
            r.objectType = QStringLiteral("curve_mask");
        else if (o.sourcePath == kCanvasRectangleMaskMarker)
            r.objectType = QStringLiteral("rectangle_mask");
        else if (o.kind == Comment)
            r.objectType = QStringLiteral("comment");
        else if (o.kind == TextBox)
            r.objectType = QStringLiteral("text_box");
        r.guideIndex = g;
        r.imageFilePath = r.objectType.endsWith(QLatin1String("_mask")) ? QString() : o.sourcePath;
        r.name = o.name;
        r.translateX = o.x;
        r.translateY = o.y;
        r.rotation = o.rotation;
        r.scaleX = o.scaleX;
        r.scaleY = o.scaleY;
        r.cropLeft = o.cropLeft;
        r.cropTop = o.cropTop;
        r.cropRight = o.cropRight;
        r.cropBottom = o.cropBottom;
        r.opacity = o.opacity;
        r.visible = o.visible;
        r.showWidthDimension = o.showWidthDimension;
        r.showHeightDimension = o.showHeightDimension;
        r.commentText = o.commentText;
        r.commentLabelOffsetX = o.commentLabelOffsetX;
        r.commentLabelOffsetY = o.commentLabelOffsetY;
        r.commentCircleScale = o.commentCircleScale;
        r.commentFontScale = o.commentFontScale;
        r.textBoxText = o.textBoxText;
        r.textBoxFontScale = o.textBoxFontScale;
        r.textBoxBold = o.textBoxBold;
        r.textBoxShadow = o.textBoxShadow;
        r.textBoxAlignment = std::clamp(o.textBoxAlignment, 0, 2);
        r.textBoxVerticalAlignment = std::clamp(o.textBoxVerticalAlignment, 0, 2);
        r.textBoxColor = rgbOrDefault(o.textBoxColor, QColor(255, 255, 255));
        r.maskColor = o.maskColor;
        r.maskInverse = o.maskInverse;
        r.maskRound = o.maskRound;
        r.maskWireframe = o.maskWireframe;
        r.maskULines = o.maskULines;
        r.maskVLines = o.maskVLines;
        r.maskWireframeThickness = o.maskWireframeThickness;
        r.maskCurvePoints = o.curvePoints;
        r.maskCurveClosed = o.curveClosed;
        s.objects.append(r);
    }
    return s;
}

void CanvasWidget::loadSettings(const CanvasTabSettings &s, const QList<CanvasGuideSource> &sources)
{
    guideSources = sources;
    guideSourcesOffered = true;
    objects.clear();
    tileTextureCache.clear();
    for (const CanvasObjectSettings &r : s.objects) {
        Object o;
        const QString &t = r.objectType;
        bool built = false;
        if (buildMask(r, o)) {
            built = true;
        } else if (typeIs(t, "comment")) {
            o.kind = Comment;
            o.name = trimmedOr(r.name, QStringLiteral("Comment"));
            o.commentText = trimmedOr(r.commentText, QStringLiteral("Comment"));
            o.commentLabelOffsetX = r.commentLabelOffsetX;
            o.commentLabelOffsetY = r.commentLabelOffsetY;
            o.commentCircleScale = r.commentCircleScale <= 0.001 ? 0.001 : r.commentCircleScale;
            o.commentFontScale = std::clamp(r.commentFontScale, 0.25, 100.0);
            o.baseWidth = 1.25;
            o.baseHeight = 0.68;
            built = true;
        } else if (typeIs(t, "text_box")) {
            o.kind = TextBox;
            o.name = trimmedOr(r.name, QStringLiteral("Text Box"));
            o.textBoxText = trimmedOr(r.textBoxText, QStringLiteral("Text Box"));
            o.textBoxFontScale = std::clamp(r.textBoxFontScale, 0.1, 100.0);
            o.textBoxBold = r.textBoxBold;
            o.textBoxShadow = r.textBoxShadow;
            o.textBoxAlignment = std::clamp(r.textBoxAlignment, 0, 2);
            o.textBoxVerticalAlignment = std::clamp(r.textBoxVerticalAlignment, 0, 2);
            o.textBoxColor = rgbOrDefault(r.textBoxColor, QColor(255, 255, 255));
            o.baseWidth = 2.0;
            o.baseHeight = 0.6;
            o.fitTextBoxToText();
            built = true;
        } else {
            built = buildGuideImage(r, sources, o) || buildImage(r.imageFilePath, r.name, o);
        }
        if (!built)
            continue;
        o.x = r.translateX;
        o.y = r.translateY;
        o.rotation = r.rotation;
        o.scaleX = std::clamp(r.scaleX, 0.01, 100.0);
        o.scaleY = std::clamp(r.scaleY, 0.01, 100.0);
        o.cropLeft = r.cropLeft;
        o.cropRight = r.cropRight;
        o.cropTop = r.cropTop;
        o.cropBottom = r.cropBottom;
        normaliseCanvasCrop(o.cropLeft, o.cropRight);
        normaliseCanvasCrop(o.cropTop, o.cropBottom);
        o.opacity = std::clamp(r.opacity, 0.0, 1.0);
        o.visible = r.visible;
        o.showWidthDimension = r.showWidthDimension;
        o.showHeightDimension = r.showHeightDimension;
        objects.append(o);
    }
    currentIndex = -1;
    selectedIndices.clear();

    gridVisible = s.gridVisible;
    ratiosVisible = s.ratioVisible;
    boundsDimensionsVisible = s.boundsDimensionsVisible;
    boundsResolutionVisible = s.boundsResolutionVisible;
    titleVisible = s.titleVisible;
    m_snapEnabled = s.snap;
    m_background = rgbOrDefault(s.backgroundColor, QColor(45, 45, 45));
    const int mode = s.transformMode;
    m_transformMode = mode >= 1 && mode <= 4 ? TransformMode(mode) : Translate;
    zoom = referenceZoom = std::max(s.viewZoom, 0.001);
    panX = s.viewPanX;
    panY = s.viewPanY;

    resetSnapState();
    dragKind = 0;
    activeHandle = 0;
    commentPart = 0;
    dragUndoPending = false;
    curveUndoPending = false;
    curveEdit = CurveMaskEditState();
    rotationDragRaw = rotationDragApplied = 0.0;
    gridSnapOffset = QPointF();
    gridSnapOffsetValid = false;

    notifyObjectChanged();
    if (transformModeChangedCallback)
        transformModeChangedCallback(m_transformMode);
    undoStack.clear();
    redoStack.clear();
    endTypingRun();
    notifyObjectListChanged();
    update();
}

QStringList CanvasWidget::missingPictureFiles() const
{
    QStringList files;
    for (const Object &o : objects) {
        // A picture read from its file knows its pixel size; one in its card does not.
        if (o.kind == Image && o.guideSourceId < 0 && o.waitingGuideIndex < 0 && !o.isMask()
            && !o.sourcePath.isEmpty() && !o.nativePixelSize.isValid() && !files.contains(o.sourcePath))
            files.append(o.sourcePath);
    }
    return files;
}

bool CanvasWidget::hasWaitingGuideImages() const
{
    return std::any_of(objects.cbegin(), objects.cend(), [](const Object &o) { return o.waitingGuideIndex >= 0; });
}

// As a stored record is restored with its guides at hand: the guide at the stored index,
// else the stored image file, else the object goes.
bool CanvasWidget::resolveWaitingGuideImages()
{
    if (guideSources.isEmpty() || !hasWaitingGuideImages())
        return false;
    bool removed = false;
    for (qsizetype i = 0; i < objects.size();) {
        Object &o = objects[i];
        const int index = o.waitingGuideIndex;
        if (index < 0) {
            ++i;
            continue;
        }
        o.waitingGuideIndex = -1;
        const QString storedName = o.name, storedPath = o.sourcePath;
        o.releaseGpuCache();
        if (index < guideSources.size()) {
            o.sourcePath.clear();
            o.assignGuideSource(guideSources[index]);
            if (o.name.trimmed().isEmpty())
                o.name = storedName;
        } else if (!buildImage(storedPath, storedName, o)) {
            objects.removeAt(i);
            removed = true;
            continue;
        }
        ++i;
    }
    if (removed) {
        currentIndex = -1;
        selectedIndices.clear();
        notifySelectionChanged();
    }
    tileTextureCache.clear();
    notifyObjectListChanged();
    update();
    return true;
}
