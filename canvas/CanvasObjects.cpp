// The canvas object record, its classification, the per-object helpers (mask picture,
// text-box fit, guide source) and the widget's construction and destruction.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingFont.h"
#include "guide/DrawingHelpers.h"
#include "guide/MaskShapes.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// XKB keycodes (evdev + 8) of the letters' physical keys on a US keyboard.
struct PhysicalKey {
    int qtKey;
    quint32 scanCode;
};
constexpr PhysicalKey kPhysicalKeys[] = {
    {Qt::Key_Q, 24}, {Qt::Key_W, 25}, {Qt::Key_E, 26}, {Qt::Key_R, 27}, {Qt::Key_T, 28},
    {Qt::Key_Y, 29}, {Qt::Key_U, 30}, {Qt::Key_D, 40}, {Qt::Key_F, 41}, {Qt::Key_Z, 52},
    {Qt::Key_X, 53}, {Qt::Key_C, 54},
};

// A letter of another script (Cyrillic, Greek, Hebrew, ...). Punctuation, digits and Latin
// letters are what the layout means the key to be, whatever its place.
bool isNonLatinLetterKey(int key)
{
    if (key <= 0x7f || key > 0xffff)
        return false;
    const QChar c{char16_t(key)};
    return c.isLetter() && c.script() != QChar::Script_Latin && c.script() != QChar::Script_Common;
}

int guideAxisPixels(int pixelAxis, int textureAxis, bool textureValid, int thumbnailAxis, bool thumbnailValid,
                    int fallback)
{
    int value = fallback;
    if (pixelAxis > 0)
        value = pixelAxis;
    else if (textureValid)
        value = textureAxis;
    else if (thumbnailValid)
        value = thumbnailAxis;
    return value < 2 ? 1 : value;
}

} // namespace

bool canvasKeyMatches(const QKeyEvent *event, int qtKey)
{
    if (!event)
        return false;
    if (event->key() == qtKey)
        return true;
    // Only a key that gives no Latin character at all falls back to its place.
    if (!isNonLatinLetterKey(event->key()) || event->nativeScanCode() == 0)
        return false;
    for (const PhysicalKey &key : kPhysicalKeys)
        if (key.qtKey == qtKey)
            return event->nativeScanCode() == key.scanCode;
    return false;
}

QSize guidePixelSize(const CanvasGuideSource &source)
{
    if (source.pixelSize.isValid() && source.pixelSize.width() > 0 && source.pixelSize.height() > 0)
        return source.pixelSize;
    if (source.texture && source.texture->isValid())
        return source.texture->size;
    if (!source.thumbnail.isNull())
        return source.thumbnail.size();
    return QSize(source.fallbackWidth < 2 ? 1 : source.fallbackWidth,
                 source.fallbackHeight < 2 ? 1 : source.fallbackHeight);
}

double guideCanvasWidth(const CanvasGuideSource &source)
{
    const bool textureValid = source.texture && source.texture->isValid();
    return guideAxisPixels(source.pixelSize.width(), textureValid ? source.texture->size.width() : 0, textureValid,
                           source.thumbnail.width(), !source.thumbnail.isNull(), source.fallbackWidth)
           * 0.001;
}

double guideCanvasHeight(const CanvasGuideSource &source)
{
    const bool textureValid = source.texture && source.texture->isValid();
    return guideAxisPixels(source.pixelSize.height(), textureValid ? source.texture->size.height() : 0, textureValid,
                           source.thumbnail.height(), !source.thumbnail.isNull(), source.fallbackHeight)
           * 0.001;
}

qint64 guideTextureKey(const QSharedPointer<SharedGuideTexture> &texture)
{
    return texture && texture->isValid() ? qint64(texture->renderKey) : 0;
}

QString commentDisplayText(const CanvasWidget::Object &object)
{
    const QString text = object.commentText.trimmed();
    return text.isEmpty() ? QStringLiteral("Comment") : text;
}

QSize commentLabelPixelSize(const CanvasWidget::Object &object)
{
    QFont font(drawingFontFamily());
    font.setPixelSize(std::max(roundToInt(std::clamp(object.commentFontScale, 0.25, 100.0) * 28.0), 1));
    font.setWeight(QFont::Bold);
    const QSize text = QFontMetrics(font).size(Qt::TextSingleLine, commentDisplayText(object));
    return QSize(std::max(text.width() + 24, 44), std::max(text.height() + 14, 30));
}

QSizeF commentLabelSize(const CanvasWidget::Object &object)
{
    const QSize pixels = commentLabelPixelSize(object);
    return QSizeF(pixels.width() * 0.0018 * std::max(std::abs(object.scaleX), 0.001),
                  pixels.height() * 0.0018 * std::max(std::abs(object.scaleY), 0.001));
}

QRectF commentBounds(const CanvasWidget::Object &object)
{
    const double r = std::max(std::abs(object.commentCircleScale), 0.001) * 0.18;
    const QPointF marker(object.x, object.y);
    const QPointF label(object.x + object.commentLabelOffsetX, object.y + object.commentLabelOffsetY);
    const QRectF circle(marker.x() - r, marker.y() - r, 2 * r, 2 * r);
    const QRectF labelRect = rectCenteredAt(label, commentLabelSize(object));
    const QRectF leader = QRectF(marker, label).normalized();
    return circle.united(labelRect).united(leader).normalized();
}

bool CanvasWidget::Object::isMask() const
{
    return sourcePath == kCanvasRectangleMaskMarker || sourcePath == kCanvasCircleMaskMarker
           || sourcePath == kCanvasCurveMaskMarker;
}

void CanvasWidget::Object::releaseGpuCache()
{
    texture.reset();
    textureView.reset();
    textureSharedHandle = 0;
    textureImageKey = 0;
    textureSize = QSize();
}

void CanvasWidget::Object::invalidateRenderedImage()
{
    if (kind == TextBox)
        image = QImage();
    releaseGpuCache();
}

void CanvasWidget::Object::rebuildMaskImage()
{
    nativePixelSize = QSize(512, 512);
    QImage picture(512, 512, QImage::Format_ARGB32_Premultiplied);
    QColor colour = maskColor.isValid() ? maskColor.toRgb() : QColor(0, 0, 0);
    colour.setAlpha(255);
    picture.fill(maskInverse ? colour : QColor(Qt::transparent));

    const QRectF area(1, 1, 510, 510);
    QPainterPath shape;
    if (circleMask) {
        shape = curveMaskPath(defaultCurveMaskPoints(area.center(), area.size(), 0.0), true);
    } else if (curveMask) {
        shape = curveMaskPath(curvePoints, curveClosed);
    } else {
        RectangleMaskShape rectangle;
        rectangle.center = area.center();
        rectangle.size = area.size();
        rectangle.rotationDegrees = 0.0;
        rectangle.cornerRadius = maskRound;
        shape = rectangleMaskPath(rectangle);
    }

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (maskInverse) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
    } else {
        painter.setBrush(colour);
    }
    painter.drawPath(shape);

    if (circleMask && maskWireframe) {
        CircleMaskShape circle;
        circle.center = area.center();
        circle.size = area.size();
        circle.uLines = maskULines;
        circle.vLines = maskVLines;
        const int luma = 299 * colour.red() + 587 * colour.green() + 114 * colour.blue();
        const int grey = luma > 144999 ? 20 : 245;
        QPen pen(QColor(grey, grey, grey, 220), maskWireframeThickness, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        painter.drawPath(circleMaskPath(circle));
    }
    painter.end();
    image = picture;
    releaseGpuCache();
}

void CanvasWidget::Object::fitTextBoxToText()
{
    if (kind != TextBox)
        return;
    const double f = std::clamp(textBoxFontScale, 0.1, 100.0);
    const int px = std::max(roundToInt(f * 96.0), 1);
    QFont font(drawingFontFamily());
    font.setPixelSize(px);
    font.setWeight(textBoxBold ? QFont::Bold : QFont::Normal);
    const QFontMetrics metrics(font);

    const int e = std::max(roundToInt(px * 0.04), 1);
    const int p = std::max(roundToInt(px * 0.28), 8);
    const int maxWidth = std::max(16384 - e - 2 * p, 1);
    const QStringList lines = textBoxText.split(QLatin1Char('\n'));
    int widest = 1;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int t = std::min(widest, maxWidth);
    const int n = std::max(int(lines.size()), 1);
    const int step = std::max(metrics.height(), roundToInt(metrics.lineSpacing() * 1.25));
    const int content = metrics.height() + (n - 1) * step;
    const int width = std::clamp(t + 2 * p + e, 64, 16384);
    const int height = std::clamp(content + 2 * p + e, 32, 16384);
    baseWidth = width * 0.001;
    baseHeight = height * 0.001;
}

void CanvasWidget::Object::assignGuideSource(const CanvasGuideSource &source)
{
    kind = Image;
    guideSourceId = source.guideSourceId;
    name = source.title;
    image = source.thumbnail;
    guideTexture = source.texture;
    renderImage = source.renderFullImage;
    nativePixelSize = guidePixelSize(source);
    baseWidth = guideCanvasWidth(source);
    baseHeight = guideCanvasHeight(source);
}

CanvasWidget::CanvasWidget(QWidget *parent) : gpu::ViewWidget(parent)
{
    // The view paints through its own framebuffer; the native-window and paint-on-screen
    // attributes have no role here.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setMinimumSize(480, 360);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    setAcceptDrops(true);
    renderFrame = [this] { paintFrame(); };
    // The view's context is going: everything goes with it and is built again for the next
    // frame (a failed initialisation stays failed). A paint already queued may only show the
    // last presented frame, so a visible view draws once more by itself.
    releaseResources = [this] {
        if (!m_d3dReady && !m_device)
            return;
        releaseDirect3D();
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !m_d3dReady && !m_d3dFailed)
                paintFrame();
        });
    };
}

CanvasWidget::~CanvasWidget()
{
    renderFrame = nullptr;
    releaseResources = nullptr;
    releaseDirect3D();
}

bool CanvasWidget::currentObjectIsMask() const
{
    const Object *current = currentObject();
    return current && current->isMask();
}

QList<CanvasObjectListEntry> CanvasWidget::objectListEntries() const
{
    QList<CanvasObjectListEntry> entries;
    entries.reserve(objects.size());
    for (const Object &object : objects) {
        CanvasObjectListEntry entry;
        const QString label = object.name.trimmed();
        entry.label = label.isEmpty() ? QStringLiteral("Image") : label;
        entry.visible = object.visible;
        if (object.kind == Comment)
            entry.kind = 2;
        else if (object.kind == TextBox)
            entry.kind = 3;
        else if (object.sourcePath == kCanvasRectangleMaskMarker)
            entry.kind = 4;
        else if (object.sourcePath == kCanvasCircleMaskMarker)
            entry.kind = 5;
        else if (object.sourcePath == kCanvasCurveMaskMarker)
            entry.kind = 6;
        else
            entry.kind = object.guideSourceId < 0 ? 1 : 0;
        entries.append(entry);
    }
    return entries;
}

void CanvasWidget::notifySelectionChanged()
{
    if (selectionChangedCallback)
        selectionChangedCallback(isValidIndex(currentIndex));
}

void CanvasWidget::notifyObjectChanged()
{
    if (objectChangedCallback)
        objectChangedCallback();
}

void CanvasWidget::notifyObjectListChanged()
{
    if (objectListChangedCallback)
        objectListChangedCallback();
}
