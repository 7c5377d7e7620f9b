#pragma once
// The USDA layer of a 3D view: surfaces as triangle meshes in world metres with face
// normals, texture coordinates and a bound preview material, projectors and cameras as USD
// cameras with their lens. Textures that are files are referenced where they are; the
// others are rendered into a folder beside the layer.
#include "d3d/TexturedVertex.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// Prim names handed out once each: the second request of a name gives Name_2, the third Name_3.
struct UsdNameRegistry {
    QHash<QString, int> counts;
    QString uniqueName(const QString &candidate, const QString &fallback);
};

struct UsdMesh {
    QString name;
    QString materialName;
    QString texturePath; // asset path, empty for none
    QColor color;
    double opacity = 1.0;
    std::vector<std::array<float, 3>> points; // three per triangle, never shared
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<double, 2>> uvs;

    // World positions; texture coordinates already flipped to (u, 1 - v).
    void addTriangle(const std::array<float, 3> &p0, const std::array<float, 3> &p1, const std::array<float, 3> &p2,
                     const std::array<float, 2> &uv0, const std::array<float, 2> &uv1,
                     const std::array<float, 2> &uv2);
};

struct UsdMaterial {
    QString name;
    QString texturePath;
    QColor color;
    double opacity = 1.0;
};

struct UsdCamera {
    QString name;
    std::array<float, 16> transform{}; // row-major: the unit axes, then the position
    double focalLength = 0, horizontalAperture = 0, verticalAperture = 0;
    double horizontalApertureOffset = 0, verticalApertureOffset = 0;
    double nearClip = 0.01, farClip = 100;
};

// One export: the records in scene order and where rendered textures go.
struct UsdExportContext {
    UsdNameRegistry names;
    QString texturesFolder;     // absolute; made when the first texture is written
    QString texturesFolderName; // the folder's name, for paths relative to the layer
    std::function<QImage(const D3D11SceneWidget::GuideObject &)> objectImage;
    std::vector<UsdMesh> meshes;
    std::vector<UsdMaterial> materials;
    std::vector<UsdCamera> cameras;

    void appendUsdMesh(int objectIndex, const D3D11SceneWidget::GuideObject &object,
                       const QList<TexturedVertex> &triangles);
    // throwDistance: the object's drawing distance in the view.
    void appendUsdCamera(int objectIndex, const D3D11SceneWidget::GuideObject &object, float throwDistance);
    QString textureAssetFor(const D3D11SceneWidget::GuideObject &object, int objectIndex, const QString &meshName);
    QString writeObjectTexture(const D3D11SceneWidget::GuideObject &object, int objectIndex, const QString &meshName);
};

// A file's absolute path with forward slashes, empty for an empty path.
QString absoluteUsdAssetPath(const QString &path);
// Trimmed, with forward slashes only.
QString normalizeUsdAssetPath(const QString &path);
// The asset path as the text format writes it: between single "@" signs, or, when it holds
// an "@" itself, between "@@@" with every "@@@" inside escaped by a backslash.
QByteArray usdAssetLiteral(const QString &assetPath);

class ExportTextWriter;

void writeUsdVector3Array(ExportTextWriter &out, const char *typeName, const char *attributeName,
                          const std::vector<std::array<float, 3>> &values, const QString &interpolation);
void writeUsdTransform(ExportTextWriter &out, const std::array<float, 16> &matrix);

// The whole layer, streamed or as one text.
void writeUsdaLayer(ExportTextWriter &out, const UsdExportContext &context);
QByteArray usdaLayerText(const UsdExportContext &context);
