#pragma once

#include <QList>
#include <QPointF>

// Triangles of a simple polygon by ear clipping, as consecutive corner triples. A last
// point repeating the first (within 0.001) is ignored; fewer than three points give
// nothing; a self-intersecting polygon may give only part of its area.
QList<QPointF> triangulatePolygon(QList<QPointF> polygon);
