#pragma once
// Which preset a mesh object is and which display options an object offers, plus the
// vertex-list routines shared by the OBJ reader, the presets and the exporters.
#include "scene/geometry/GeometryRoutines.h"

#include <QColor>

bool isPlaneObject(const D3D11SceneWidget::GuideObject &object);
bool isProjectorOrCamera(const D3D11SceneWidget::GuideObject &object);
bool isBoxMesh(const D3D11SceneWidget::GuideObject &object);
bool isCirclePlaneMesh(const D3D11SceneWidget::GuideObject &object);
bool isDomeMesh(const D3D11SceneWidget::GuideObject &object);
bool isHorseshoeMesh(const D3D11SceneWidget::GuideObject &object);
bool isLShapeMesh(const D3D11SceneWidget::GuideObject &object);
bool isSphereMesh(const D3D11SceneWidget::GuideObject &object);
// A sphere all round, top to bottom: its triangles close around its inside, wound outwards
// unless its normals are flipped.
bool isWholeSphere(const D3D11SceneWidget::GuideObject &object);
bool supportsMeshColor(const D3D11SceneWidget::GuideObject &object);
bool supportsFlipNormals(const D3D11SceneWidget::GuideObject &object);
bool supportsShading(const D3D11SceneWidget::GuideObject &object);
bool supportsTuioInput(const D3D11SceneWidget::GuideObject &object);
bool supportsWireframeThickness(const D3D11SceneWidget::GuideObject &object);

// Takes the colour with the old shade as brightness (grey 0.54 takes it exactly).
SceneColorVertices recolorVertices(const SceneColorVertices &vertices, const QColor &colour);
void recolorInPlace(D3D11SceneWidget::ColorVertex *vertices, qsizetype count, const QColor &colour);
// Texture coordinates by the dominant axis of each triangle's normal.
SceneTexturedVertices boxProjectedTexCoords(const SceneColorVertices &vertices, float halfX, float halfY,
                                            float halfZ);
// Each complete triangle (a, b, c) becomes (a, c, b); texture coordinates stay.
SceneTexturedVertices reverseTriangleWindingKeepUv(const SceneTexturedVertices &vertices);
