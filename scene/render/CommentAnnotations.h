#pragma once
// The card of a comment: the text it shows, its size in pixels (which the view's picking,
// rubber band and gizmo handles share with the renderer) and its image.
#include "scene/core/D3D11SceneWidget.h"

#include <QImage>
#include <QSize>
#include <QString>

// The trimmed text, or "Comment" for an empty one.
QString annotationCommentDisplayText(const QString &text);
// Measured at the 48 px card font; the scales are used clamped to 0.25..8.
QSize annotationCommentCardSize(const QString &text, float scaleX, float scaleY);
// The white card with a red rounded border and the text centred in it, RGBA8888; the
// font scale (0.25..100) sizes the text only, the card keeps its measured size.
QImage paintAnnotationCommentCard(const QString &text, float scaleX, float scaleY, float fontScale);
// The card of a comment object from its own, unclamped values.
QImage annotationCommentCardImage(const D3D11SceneWidget::GuideObject &comment);
