#pragma once
// Small routines shared by the geometry builders, the OBJ reader and the exporters.
#include "scene/core/D3D11SceneWidget.h"

#include <QList>

using SceneColorVertices = QList<D3D11SceneWidget::ColorVertex>;
using SceneTexturedVertices = QList<TexturedVertex>;

// A fixed-shade box of 36 vertices whose faces all wind outwards.
SceneColorVertices shadedBoxVertices(float halfX, float halfY, float halfZ);

float clampRadiusToExtent(float radius, float width, float depth);
float clampHorseshoeCornerRadius(float radius, float width, float depth);
float clampRadiusToSize(float radius, float width, float height);

// Kind 8 with more than one point and a wall (curveExtrude, millimetres) above 1e-4.
bool isRenderableCurve(const D3D11SceneWidget::GuideObject &object);

struct FloatBounds {
    D3D11SceneWidget::Vector3 min;
    D3D11SceneWidget::Vector3 max;
    bool hasPoints = false;
    void accumulateBounds(const D3D11SceneWidget::Vector3 &point);
};

// Makes a degree range finite, within 0..limit and at least one degree wide.
void normalizeDegreeRange(float &start, float &end, float limit);

// The plain decimal forms ([+-]digits[.digits][(e|E)[+-]digits], at most 64 characters)
// converted correctly rounded; false for every other spelling, which the readers leave to
// Qt so that they accept exactly what Qt's own conversions accept.
bool parsePlainDecimal(const char *begin, const char *end, double *value);
