#pragma once

#include <QLineF>
#include <QList>
#include <QRectF>

#include <algorithm>

// The drawn pieces of a dimension line from `from` to `to`, running along `orientation` with
// `from` first: the whole line, or with `broken` the pieces that keep `gap` clear of either
// side of the label on it (none where the label fills the line).
inline QList<QLineF> dimensionLinePieces(const QPointF &from, const QPointF &to, Qt::Orientation orientation,
                                         const QRectF &label, double gap, bool broken)
{
    if (!broken)
        return {QLineF(from, to)};
    QList<QLineF> pieces;
    if (orientation == Qt::Horizontal) {
        const double x1 = std::max(label.left() - gap, from.x());
        if (x1 > from.x() + 0.5)
            pieces.append(QLineF(from, QPointF(x1, from.y())));
        const double x2 = std::min(label.right() + gap, to.x());
        if (x2 < to.x() - 0.5)
            pieces.append(QLineF(QPointF(x2, from.y()), to));
    } else {
        const double y1 = std::max(label.top() - gap, from.y());
        if (y1 > from.y() + 0.5)
            pieces.append(QLineF(from, QPointF(from.x(), y1)));
        const double y2 = std::min(label.bottom() + gap, to.y());
        if (y2 < to.y() - 0.5)
            pieces.append(QLineF(QPointF(from.x(), y2), to));
    }
    return pieces;
}
