#pragma once
// The FBX 7.4 ASCII file of a 3D view: surfaces as meshes in world metres with one phong
// material each, projectors and cameras as FBX cameras with their lens. The records are
// collected first and then streamed to the file.
#include "d3d/TexturedVertex.h"
#include "export3d/ObjPackage.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <vector>

struct FbxMesh {
    qint64 geometryId = 0, modelId = 0, materialId = 0;
    QString name;
    QColor color;
    double opacity = 1.0;
    std::vector<double> vertices; // x, y, z of each distinct position
    std::vector<double> normals;  // per polygon corner
    std::vector<double> uvs;      // u, v of each distinct texture coordinate
    std::vector<int> uvIndex;
    std::vector<int> polygonVertexIndex; // a triangle's last corner as ~index
    std::vector<int> smoothing;
    // Corners are shared by their position, and texture coordinates by theirs, to 1e-6.
    ObjIndexMap positionLookup;
    ObjIndexMap uvLookup;

    // World positions and texture coordinates already flipped to (u, 1 - v).
    void addTriangle(const std::array<float, 3> &p0, const std::array<float, 3> &p1, const std::array<float, 3> &p2,
                     const std::array<float, 2> &uv0, const std::array<float, 2> &uv1,
                     const std::array<float, 2> &uv2);
};

struct FbxCamera {
    qint64 modelId = 0, attributeId = 0;
    QString name;
    std::array<float, 3> position{}, interestPosition{}, upVector{};
    std::array<double, 3> rotation{}; // degrees
    double focalLength = 0, filmWidth = 0, filmHeight = 0, filmOffsetX = 0, filmOffsetY = 0;
    double fieldOfViewX = 0, fieldOfViewY = 0, aspectWidth = 1, aspectHeight = 1;
    double nearPlane = 0.01, farPlane = 100;
};

// The records of one export; ids are handed out in scene order from 100001.
struct FbxScene {
    qint64 nextId = 100001;
    std::vector<FbxMesh> meshes;
    std::vector<FbxCamera> cameras;

    void appendFbxMesh(int objectIndex, const D3D11SceneWidget::GuideObject &object,
                       const QList<TexturedVertex> &triangles);
    // throwDistance: the object's drawing distance in the view.
    void appendFbxCamera(int objectIndex, const D3D11SceneWidget::GuideObject &object, float throwDistance);
};

class ExportTextWriter;

// The whole file, with the creation time stamp of created.
void writeFbxDocument(ExportTextWriter &out, const FbxScene &scene, const QDateTime &created);
QByteArray fbxDocumentText(const FbxScene &scene, const QDateTime &created);
