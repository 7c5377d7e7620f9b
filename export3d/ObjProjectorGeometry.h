#pragma once
// A projector in the OBJ package: its body (a shaded box, or a plan-view line drawing for
// CAD output) and its frustum, the pyramid of light from the lens cut off where it first
// meets another object, as a translucent surface group and an outline group.
#include "export3d/ObjPackage.h"

#include <vector>

// The corner arc of the CAD body outline: 7 points from angle a0 over a quarter turn,
// in the local x-z plane at height y.
void appendQuarterArc(std::vector<D3D11SceneWidget::Vector3> &points, float centerX, float centerZ, float radius,
                      float startAngle, float y);

// The fraction along the ray from the projector's lens to a local point at which another
// object first blocks it; 1 when nothing does.
float frustumClipFraction(const D3D11SceneWidget &scene, const D3D11SceneWidget::GuideObject &projector,
                          const Matrix4x4 &model, const D3D11SceneWidget::Vector3 &local);

// Body with the writer's matrix set to the projector's model matrix (turned a quarter
// turn for a portrait projector's box).
void writeObjProjectorBody(ObjPackageWriter &writer, const D3D11SceneWidget::GuideObject &projector,
                           const Matrix4x4 &model, bool cadDrawing);

// Both frustum groups after the projector's own group, and their two materials.
void writeObjProjectorFrustum(ObjPackageWriter &writer, const D3D11SceneWidget &scene,
                              const D3D11SceneWidget::GuideObject &projector, int objectIndex,
                              const QString &objectName, const Matrix4x4 &model, bool cadDrawing);

// The material of a frustum group (surface or outline) of object n = index + 1.
ObjExportMaterial objFrustumMaterial(const D3D11SceneWidget::GuideObject &projector, const QString &base, int n,
                                     bool outline);
