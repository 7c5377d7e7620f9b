#include "scene/render/CommentAnnotations.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/SceneDrawingFont.h"

#include <QFontMetrics>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

int roundHalfAway(double value)
{
    return int(std::lround(value));
}

D3D11SceneWidget::Vector3 normalizedOrZero(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length <= 1e-6f)
        return {};
    return {x / length, y / length, z / length};
}

} // namespace

QString annotationCommentDisplayText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Comment") : trimmed;
}

QSize annotationCommentCardSize(const QString &text, float scaleX, float scaleY)
{
    const QString t = annotationCommentDisplayText(text);
    const double sx = std::clamp(double(scaleX), 0.25, 8.0), sy = std::clamp(double(scaleY), 0.25, 8.0);
    const QFontMetrics metrics(sceneDrawingFont(48));
    QRect b = metrics.boundingRect(QRect(0, 0, 520, 1200), Qt::TextWordWrap | Qt::AlignLeft, t);
    b.setWidth(std::max(b.width(), metrics.horizontalAdvance(t.at(0))));
    const int width = std::max(roundHalfAway(std::max(double(b.width() + 48), 180.0) * sx), 72);
    const int height = std::max(roundHalfAway(std::max(double(b.height() + 36), 84.0) * sy), 60);
    return {width, height};
}

QRectF D3D11SceneWidget::annotationCommentScreenRect(const GuideObject &comment) const
{
    const QSize card = annotationCommentCardSize(comment.annotationText, comment.annotationLabelScaleX,
                                                 comment.annotationLabelScaleY);
    const Vector3 label = annotationLabelWorldPosition(comment);
    const Matrix4x4 r = viewRotationMatrix();
    const Vector3 right = normalizedOrZero(r.m[0][0], r.m[1][0], r.m[2][0]);
    const Vector3 up = normalizedOrZero(r.m[0][1], r.m[1][1], r.m[2][1]);
    const float ps = perspectivePixelScale();
    const float halfW = float(std::max(card.width(), 1)) * ps * 0.58f * 0.5f;
    const float halfH = float(std::max(card.height(), 1)) * ps * 0.58f * 0.5f;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int corner = 0; corner < 4; ++corner) {
        const float a = corner & 1 ? halfW : -halfW, b = corner & 2 ? halfH : -halfH;
        const QPointF p = worldToScreen({label.x + right.x * a + up.x * b, label.y + right.y * a + up.y * b,
                                         label.z + right.z * a + up.z * b});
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
