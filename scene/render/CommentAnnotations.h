#pragma once
// The card of a comment: the text it shows and its size in pixels, which the view's
// picking, rubber band and gizmo handles share with the renderer.
#include <QSize>
#include <QString>

// The trimmed text, or "Comment" for an empty one.
QString annotationCommentDisplayText(const QString &text);
// Measured at the 48 px card font; the scales are used clamped to 0.25..8.
QSize annotationCommentCardSize(const QString &text, float scaleX, float scaleY);
