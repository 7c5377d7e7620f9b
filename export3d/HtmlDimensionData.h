#pragma once
// The dimension members of the HTML viewer's scene document: "dimensions", lines with a
// millimetre text computed from each object's dimension flags, and "dimensionGroups", the
// view's own overlays redirected into the export (D3D11SceneWidget::htmlDimensionLines and
// D3D11SceneWidget::collectHtmlDimensionGroup).
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"

#include <QImage>
#include <QJsonArray>
#include <QString>

// One object's side of appendHtmlDimension: its model matrix, name and list position, and
// the "dimensions" array the entries go to.
struct HtmlDimensionTarget {
    Matrix4x4 model;
    QString name;
    int index = -1;
    QJsonArray *dimensions = nullptr;
};

// Adds the line a..b (local points carried into the world with the model matrix unless
// inWorld) with the text label + " <value in mm> mm"; a negative value stands for the
// line's length. Values that are not finite or below 0.00001 m add nothing.
void appendHtmlDimension(const HtmlDimensionTarget &target, const float a[3], const float b[3], const QString &label,
                         double value, bool inWorld);

// The label image of a dimension group: white outlined text, its bright pixels green for
// the projector labels (tintGreen), RGBA8888.
QImage htmlDimensionLabelImage(const QString &text, bool vertical, bool tintGreen);
