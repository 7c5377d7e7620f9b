/*
 * Draws comment annotations: a red ring around the anchor, a leader with an arrowhead, and a card
 * with the text. The card is measured, painted into an image and kept in the shared text atlas,
 * from which renderAnnotationComment draws it as a billboard facing the viewer. The painter, the
 * renderer and annotationCommentScreenRect take the card's size from the same function, so the
 * picture, the end of the leader and the screen rectangle agree. A change to the card's size or
 * its 0.58 scale must reach all of them.
 */
#include "scene/render/CommentAnnotations.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/OverlayAxes.h"
#include "scene/render/SceneDrawingFont.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace scene_vec;

namespace {

// Halves go away from zero: 62.5 gives 63 and -62.5 gives -63.
int roundCommentHalfAway(double value)
{
    return int(std::lround(value));
}

} // namespace

// Never empty, which annotationCommentCardSize relies on when it reads the first character.
QString annotationCommentDisplayText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Comment") : trimmed;
}

// Measures the text at font size 48, wrapped at 520 pixels, then adds margins, applies a minimum,
// scales, and applies a second minimum. Text measuring 60 x 58 gives 180 x 94 at scale 1, as 108
// is raised to 180; at scale 0.25 it gives 45 x 24, raised to 72 x 60. The font scale plays no
// part.
QSize annotationCommentCardSize(const QString &text, float scaleX, float scaleY)
{
    const QString t = annotationCommentDisplayText(text);
    const double sx = std::clamp(double(scaleX), 0.25, 8.0), sy = std::clamp(double(scaleY), 0.25, 8.0);
    const QFontMetrics metrics(sceneDrawingFont(48));
    QRect b = metrics.boundingRect(QRect(0, 0, 520, 1200), Qt::TextWordWrap | Qt::AlignLeft, t);
    b.setWidth(std::max(b.width(), metrics.horizontalAdvance(t.at(0))));
    // 48 and 36 are twice the margins of 24 and 18 that paintAnnotationCommentCard leaves around
    // the text; change them together.
    const int width = std::max(roundCommentHalfAway(std::max(double(b.width() + 48), 180.0) * sx), 72);
    const int height = std::max(roundCommentHalfAway(std::max(double(b.height() + 36), 84.0) * sy), 60);
    return {width, height};
}

// The font scale enlarges the text inside a card whose size stays the same. The returned image is
// null when its memory cannot be had.
QImage paintAnnotationCommentCard(const QString &text, float scaleX, float scaleY, float fontScale)
{
    const QString t = annotationCommentDisplayText(text);
    const double f = std::clamp(double(fontScale), 0.25, 100.0);
    const QSize size = annotationCommentCardSize(text, scaleX, scaleY);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor(220, 20, 20, 245), 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRoundedRect(QRectF(image.rect()).adjusted(2, 2, -2, -2), 8.0, 8.0);
    painter.setFont(sceneDrawingFont(roundCommentHalfAway(48.0 * f)));
    painter.setPen(QColor(20, 20, 20, 255));
    painter.drawText(QRect(24, 18, size.width() - 48, size.height() - 36), Qt::AlignCenter | Qt::TextWordWrap, t);
    painter.end();
    // Painting is done in premultiplied ARGB; the result has straight alpha and its bytes in the
    // order red, green, blue, alpha.
    return image.convertToFormat(QImage::Format_RGBA8888);
}

QImage annotationCommentCardImage(const D3D11SceneWidget::GuideObject &comment)
{
    return paintAnnotationCommentCard(comment.annotationText, comment.annotationLabelScaleX,
                                      comment.annotationLabelScaleY, comment.annotationLabelFontScale);
}

// The key holds all that the picture depends on, so comments that look alike share an entry.
// Scales are clamped as in painting and cut to three decimals: 8 and 9 both give "8.000" for the
// card's width. Anything new that changes the picture must join the key, or a stale card would be
// shown.
const D3D11SceneWidget::DimensionTextAtlasEntry *
D3D11SceneWidget::annotationCommentAtlasEntry(const GuideObject &comment)
{
    const auto number = [](float value, float low, float high) {
        return QString::number(double(std::clamp(value, low, high)), 'f', 3);
    };
    // A single arg() call with four strings fills the places in one pass, so a comment containing
    // "%2" is not mistaken for a placeholder.
    const QString key = QStringLiteral("annotation|%1|%2|%3|%4")
                            .arg(annotationCommentDisplayText(comment.annotationText),
                                 number(comment.annotationLabelScaleX, 0.25f, 8.0f),
                                 number(comment.annotationLabelScaleY, 0.25f, 8.0f),
                                 number(comment.annotationLabelFontScale, 0.25f, 100.0f));
    return textAtlasEntry(key, [&] { return annotationCommentCardImage(comment); });
}

namespace {

constexpr float kCommentRed[3] = {1.0f, 0.05f, 0.05f};

// The fallback avoids dividing by a length near zero.
V3 normalizedOrUnitX(const V3 &v)
{
    const float l = length(v);
    return l <= 1e-6f ? V3{1.0f, 0.0f, 0.0f} : scaled(v, 1.0f / l);
}

void appendCommentTriangle(std::vector<D3D11SceneWidget::ColorVertex> &list, const V3 &a, const V3 &b, const V3 &c,
                           float alpha)
{
    for (const V3 &p : {a, b, c})
        list.push_back({p.x, p.y, p.z, kCommentRed[0], kCommentRed[1], kCommentRed[2], alpha});
}

} // namespace

// Builds ring and leader as one triangle list in world space along the camera's right and up axes,
// so they face the viewer. Without an atlas entry these are still drawn, with the card's size
// computed from the text so that the leader ends in the same place.
void D3D11SceneWidget::renderAnnotationComment(const GuideObject &comment, const float mvp[16])
{
    if (!d3dDevice || !d3dContext)
        return;
    V3 right, up;
    viewScreenAxes(frameViewMatrix(), right, up);
    // The screen direction of a -> b turned by 90 degrees.
    const auto screenPerpendicular = [&](const V3 &a, const V3 &b) {
        const V3 d = sub(b, a);
        // On screen (x, y) becomes (-y, x): a line to the right gives up. A line along the viewing
        // direction has no direction on screen and also gives up.
        const float x = dot(right, d), y = dot(up, d);
        const float n = std::sqrt(x * x + y * y);
        if (n <= 1e-6f)
            return up;
        return normalizedOrUnitX(add(scaled(right, -y / n), scaled(up, x / n)));
    };

    const V3 anchor = objectWorldOrigin(comment);
    // The radius is in world units, 0.1 at scale 1, so the ring grows as the camera comes closer
    // while its line width is set in pixels.
    const float radius = std::max(std::clamp(comment.annotationCircleScale, 0.25f, 8.0f) * 0.1f, 0.001f);
    const DimensionTextAtlasEntry *entry = annotationCommentAtlasEntry(comment);
    // The entry lives only until the next insertion: keep what the card needs now.
    const QSize card = entry ? entry->imageSize
                             : annotationCommentCardSize(comment.annotationText, comment.annotationLabelScaleX,
                                                         comment.annotationLabelScaleY);
    const QRect entryRect = entry ? entry->rect : QRect();
    const V3 label = annotationLabelWorldPosition(comment);
    const float ps = perspectivePixelScale();

    // Half the card's drawn width; 0.58 must equal the factor handed to drawTextAtlasBillboard, or
    // the leader would stop short of the card or run into it.
    const float halfW = float(std::max(card.width(), 1)) * ps * 0.58f * 0.5f;
    // The leader ends at the middle of the card's side that faces the anchor: the left side when
    // the label is to the right.
    const V3 attach = dot(sub(label, anchor), right) >= 0.0f ? sub(label, scaled(right, halfW))
                                                              : add(label, scaled(right, halfW));
    const V3 d = sub(attach, anchor);
    const float a = dot(d, right), b = dot(d, up);
    // The direction is flattened into the screen plane, so that the leader starts on the ring's
    // outer edge. When the attachment point lies straight in front of or behind the anchor, the
    // unflattened direction is used.
    const V3 dir = std::fabs(a) + std::fabs(b) <= 1e-6f ? normalizedOrUnitX(d)
                                                        : normalizedOrUnitX(add(scaled(right, a), scaled(up, b)));

    std::vector<ColorVertex> list;
    // Enough without growing: 96 ring segments of 6 vertices plus 9 for the leader make 585.
    list.reserve(900);
    // The ring lies in the screen plane, 6 pixels wide at the anchor's depth.
    const float hw = std::max(worldSizeOfPixels(anchor, 6.0f), 0.001f) * 0.5f;
    // The floor on the inner radius keeps a distant ring from turning inside out: radius 0.025
    // with half width 0.04 becomes a nearly full disc.
    const float inner = std::max(radius - hw, 0.001f), outer = radius + hw;
    const auto ringPoint = [&](float r, float t) {
        return add(anchor, add(scaled(right, std::cos(t) * r), scaled(up, std::sin(t) * r)));
    };
    constexpr float kStep = 2.0f * std::numbers::pi_v<float> / 96.0f;
    for (int i = 0; i < 96; ++i) {
        const float t0 = float(i) * kStep, t1 = float(i + 1) * kStep;
        appendCommentTriangle(list, ringPoint(outer, t0), ringPoint(outer, t1), ringPoint(inner, t1), 1.0f);
        appendCommentTriangle(list, ringPoint(outer, t0), ringPoint(inner, t1), ringPoint(inner, t0), 1.0f);
    }

    const V3 start = add(anchor, scaled(dir, outer));
    const float leader = length(sub(attach, start));
    const V3 u = leader <= 1e-6f ? V3{1.0f, 0.0f, 0.0f} : scaled(sub(attach, start), 1.0f / leader);
    // The head is 22 pixels long but at most 45% of the leader, so some shaft always remains: for
    // a leader of length 1 the shaft keeps at least 0.55.
    const float arrow = std::min(worldSizeOfPixels(attach, 22.0f), 0.45f * leader);
    const V3 base = sub(attach, scaled(u, arrow));
    const float headHalf = worldSizeOfPixels(attach, 10.0f);
    const V3 p = screenPerpendicular(start, attach);
    // A leader this short has no usable direction and is left out. Otherwise two triangles form
    // the shaft, 5 pixels wide at its midpoint, and a third the head, 20 pixels across with its
    // tip on the card.
    if (leader > 1e-4f) {
        const float sh = std::max(worldSizeOfPixels(scaled(add(start, base), 0.5f), 5.0f) * 0.5f, 0.001f);
        const V3 q = screenPerpendicular(start, base);
        appendCommentTriangle(list, add(start, scaled(q, sh)), add(base, scaled(q, sh)), sub(base, scaled(q, sh)),
                              1.0f);
        appendCommentTriangle(list, add(start, scaled(q, sh)), sub(base, scaled(q, sh)), sub(start, scaled(q, sh)),
                              1.0f);
        appendCommentTriangle(list, attach, add(base, scaled(p, headHalf)), sub(base, scaled(p, headHalf)), 1.0f);
    }

    if (alphaBlendState)
        d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    // With depth testing off, scene geometry in front of the comment does not hide it.
    if (depthDisabledState)
        d3dContext.setDepthStencilState(depthDisabledState);
    drawColorVertices(list, gpu::PrimitiveTopology::TriangleList, mvp, comment.objectOpacity);
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());

    // The card comes last, over the leader. The entry is only tested for null here; its rectangle
    // is the copy taken above.
    if (entry && !textAtlas.isUnavailable())
        drawTextAtlasBillboard(textAtlas.view, textAtlas.size, entryRect, label, mvp, ps, 0.58f, -1.0f);
}

// Projects the four corners of the card's billboard and returns the upright rectangle around them.
// Ring and leader are not included. It measures the text itself, so it works before the card has
// ever been painted.
QRectF D3D11SceneWidget::annotationCommentScreenRect(const GuideObject &comment) const
{
    const QSize card = annotationCommentCardSize(comment.annotationText, comment.annotationLabelScaleX,
                                                 comment.annotationLabelScaleY);
    const Vector3 label = annotationLabelWorldPosition(comment);
    Vector3 right, up;
    viewScreenAxes(frameViewMatrix(), right, up);
    const float ps = perspectivePixelScale();
    const float halfW = float(std::max(card.width(), 1)) * ps * 0.58f * 0.5f;
    const float halfH = float(std::max(card.height(), 1)) * ps * 0.58f * 0.5f;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 picks right or left and bit 1 up or down, so corners 0 to 3 cover all four
        // combinations.
        const float a = corner & 1 ? halfW : -halfW, b = corner & 2 ? halfH : -halfH;
        const QPointF p = worldToScreen({label.x + right.x * a + up.x * b, label.y + right.y * a + up.y * b,
                                         label.z + right.z * a + up.z * b});
        // The first corner sets the bounds; starting from zero would stretch the rectangle to the
        // screen's origin.
        if (corner == 0) {
            minX = maxX = p.x();
            minY = maxY = p.y();
        } else {
            minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
        }
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}
