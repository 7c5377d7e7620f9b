#include "export3d/UsdExport.h"

#include "export3d/ExportTextFile.h"
#include "export3d/ObjPackage.h"
#include "export3d/SceneExportCommon.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;

QString UsdNameRegistry::uniqueName(const QString &candidate, const QString &fallback)
{
    const QString name = sanitizeExportName(candidate, fallback);
    const int used = counts.value(name, 0);
    counts.insert(name, used + 1);
    return used == 0 ? name : QStringLiteral("%1_%2").arg(name).arg(used + 1);
}

void UsdMesh::addTriangle(const std::array<float, 3> &p0, const std::array<float, 3> &p1,
                          const std::array<float, 3> &p2, const std::array<float, 2> &uv0,
                          const std::array<float, 2> &uv1, const std::array<float, 2> &uv2)
{
    const ExportNormal n = exportFaceNormal({p0[0], p0[1], p0[2]}, {p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]});
    const std::array<float, 3> normal{float(n.x), float(n.y), float(n.z)};
    points.insert(points.end(), {p0, p1, p2});
    normals.insert(normals.end(), {normal, normal, normal});
    for (const std::array<float, 2> *uv : {&uv0, &uv1, &uv2})
        uvs.push_back({std::clamp(double((*uv)[0]), 0.0, 1.0), std::clamp(double((*uv)[1]), 0.0, 1.0)});
}

QString normalizeUsdAssetPath(const QString &path)
{
    QString out = QDir::fromNativeSeparators(path.trimmed());
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

QString absoluteUsdAssetPath(const QString &path)
{
    const QString slashed = QDir::fromNativeSeparators(path).trimmed();
    if (slashed.isEmpty())
        return QString();
    return normalizeUsdAssetPath(QFileInfo(slashed).absoluteFilePath());
}

QByteArray usdAssetLiteral(const QString &assetPath)
{
    if (!assetPath.contains(QLatin1Char('@')))
        return '@' + assetPath.toUtf8() + '@';
    QString escaped = assetPath;
    escaped.replace(QLatin1String("@@@"), QLatin1String("\\@@@"));
    return "@@@" + escaped.toUtf8() + "@@@";
}

QString UsdExportContext::writeObjectTexture(const GuideObject &object, int objectIndex, const QString &meshName)
{
    const QImage image = objectImage ? objectImage(object) : QImage();
    if (image.isNull() || !QDir().mkpath(texturesFolder))
        return QString();
    const QString fileName = QStringLiteral("%1_%2.png").arg(objectIndex + 1).arg(sanitizeExportName(meshName, QStringLiteral("texture")));
    QSaveFile file(QDir(texturesFolder).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || !image.convertToFormat(QImage::Format_RGBA8888).save(&file, "PNG") ||
        !file.commit())
        return QString();
    return normalizeUsdAssetPath(QStringLiteral("%1/%2").arg(texturesFolderName, fileName));
}

QString UsdExportContext::textureAssetFor(const GuideObject &object, int objectIndex, const QString &meshName)
{
    if (!object.textureVisible)
        return QString();
    const QString file = QDir::fromNativeSeparators(object.textureFilePath).trimmed();
    const int source = object.textureSource;
    // Movies and image files are files already; live video has none.
    if (object.textureSourceActive && !file.isEmpty() && source < 0 && source != -2 && source != -4)
        return absoluteUsdAssetPath(file);
    if (!object.textureSourceActive) {
        const QString own = QDir::fromNativeSeparators(object.sourceFilePath).trimmed();
        if (object.kind == 1 && !own.isEmpty() && !object.image.isNull())
            return absoluteUsdAssetPath(own);
    } else if (source >= 0) {
        return writeObjectTexture(object, objectIndex, meshName);
    }
    return object.kind == 0 ? writeObjectTexture(object, objectIndex, meshName) : QString();
}

void UsdExportContext::appendUsdMesh(int objectIndex, const GuideObject &object, const QList<TexturedVertex> &triangles)
{
    if (triangles.isEmpty())
        return;
    const int n = objectIndex + 1;
    UsdMesh mesh;
    const QString display = exportDisplayName(object, QStringLiteral("Object_%1").arg(n));
    mesh.name = names.uniqueName(QStringLiteral("%1_%2").arg(n).arg(display), QStringLiteral("object_%1").arg(n));
    mesh.materialName =
        sanitizeExportName(QStringLiteral("Mat_%1").arg(mesh.name), QStringLiteral("material_%1").arg(n));
    mesh.texturePath = textureAssetFor(object, objectIndex, mesh.name);
    mesh.color = exportSurfaceColor(object);
    mesh.opacity = std::clamp(double(object.objectOpacity), 0.0, 1.0);
    const Matrix4x4 model = modelMatrix(object);
    const auto world = [&model](const TexturedVertex &v) {
        const SceneVector3 p = transformPoint({v.x, v.y, v.z}, model);
        return std::array<float, 3>{p.x, p.y, p.z};
    };
    for (qsizetype k = 0; k + 2 < triangles.size(); k += 3) {
        const TexturedVertex &a = triangles[k], &b = triangles[k + 1], &c = triangles[k + 2];
        mesh.addTriangle(world(a), world(b), world(c), {a.u, 1.0f - a.v}, {b.u, 1.0f - b.v}, {c.u, 1.0f - c.v});
    }
    if (mesh.points.empty())
        return;
    materials.push_back({mesh.materialName, mesh.texturePath, mesh.color, mesh.opacity});
    meshes.push_back(std::move(mesh));
}

void UsdExportContext::appendUsdCamera(int objectIndex, const GuideObject &object, float throwDistance)
{
    const int n = objectIndex + 1;
    UsdCamera camera;
    const QString fallback = exportCameraFallbackName(object, n);
    camera.name = names.uniqueName(QStringLiteral("%1_%2_Camera").arg(n).arg(exportDisplayName(object, fallback)),
                                   fallback);
    const Matrix4x4 model = modelMatrix(object);
    const SceneVector3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int row = 0; row < 3; ++row) {
        // The object's scale is not the camera's: only the directions of its axes go.
        const SceneVector3 axis = transformVector(units[row], model);
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        const SceneVector3 unit = length > 1e-6f ? SceneVector3{axis.x / length, axis.y / length, axis.z / length}
                                                 : units[row];
        camera.transform[size_t(row * 4)] = unit.x;
        camera.transform[size_t(row * 4 + 1)] = unit.y;
        camera.transform[size_t(row * 4 + 2)] = unit.z;
        camera.transform[size_t(row * 4 + 3)] = 0.0f;
    }
    const SceneVector3 origin = transformPoint({0, 0, 0}, model);
    camera.transform[12] = origin.x;
    camera.transform[13] = origin.y;
    camera.transform[14] = origin.z;
    camera.transform[15] = 1.0f;

    const ExportLens lens = exportLens(object);
    camera.focalLength = lens.focalLengthMm;
    camera.horizontalAperture = lens.filmWidth * 25.4;
    camera.verticalAperture = lens.filmHeight * 25.4;
    camera.horizontalApertureOffset = lens.filmOffsetX * 25.4;
    camera.verticalApertureOffset = lens.filmOffsetY * 25.4;
    camera.nearClip = 0.01;
    camera.farClip = exportFarClip(throwDistance);
    cameras.push_back(camera);
}

namespace {

void appendNumbers(ExportTextWriter &out, std::initializer_list<double> values)
{
    bool first = true;
    for (const double value : values) {
        if (!first)
            out.append(", ");
        first = false;
        out.appendFixed6(value);
    }
}

void appendTuple(ExportTextWriter &out, std::initializer_list<double> values)
{
    out.append('(');
    appendNumbers(out, values);
    out.append(')');
}

void appendColor(ExportTextWriter &out, const QColor &color)
{
    const QColor rgb = color.toRgb();
    appendTuple(out, {rgb.redF(), rgb.greenF(), rgb.blueF()});
}

// 24 items a line, the line ending in the separator.
void appendIntArray(ExportTextWriter &out, const char *head, size_t count, const std::function<int(size_t)> &item)
{
    out.append(head);
    for (size_t k = 0; k < count; ++k) {
        if (k > 0)
            out.append(", ");
        if (k > 0 && k % 24 == 0)
            out.append("\n            ");
        out.appendInteger(item(k));
    }
    out.append("]\n");
}

void appendInterpolation(ExportTextWriter &out, const char *interpolation)
{
    out.append(" (\n            interpolation = \"");
    out.append(interpolation);
    out.append("\"\n        )\n");
}

void writeMesh(ExportTextWriter &out, const UsdMesh &mesh)
{
    out.append("    def Mesh \"" + mesh.name.toUtf8() + "\"\n    {\n");
    out.append("        uniform token subdivisionScheme = \"none\"\n");
    out.append("        rel material:binding = </Scene/Materials/" + mesh.materialName.toUtf8() + ">\n");
    const size_t corners = mesh.points.size();
    appendIntArray(out, "        int[] faceVertexCounts = [", corners / 3, [](size_t) { return 3; });
    appendIntArray(out, "        int[] faceVertexIndices = [", corners, [](size_t k) { return int(k); });
    writeUsdVector3Array(out, "point3f", "points", mesh.points, QString());
    writeUsdVector3Array(out, "normal3f", "normals", mesh.normals, QStringLiteral("faceVarying"));
    out.append("        texCoord2f[] primvars:st = [\n");
    for (size_t k = 0; k < mesh.uvs.size(); ++k) {
        out.append("            ");
        appendTuple(out, {mesh.uvs[k][0], mesh.uvs[k][1]});
        out.append(k + 1 < mesh.uvs.size() ? ",\n" : "\n");
    }
    out.append("        ]");
    appendInterpolation(out, "faceVarying");
    out.append("        color3f[] primvars:displayColor = [");
    appendColor(out, mesh.color);
    out.append("]");
    appendInterpolation(out, "constant");
    out.append("        float[] primvars:displayOpacity = [");
    out.appendFixed6(mesh.opacity);
    out.append("]");
    appendInterpolation(out, "constant");
    out.append("    }\n\n");
}

void writeMaterial(ExportTextWriter &out, const UsdMaterial &material)
{
    const QByteArray name = material.name.toUtf8();
    const QByteArray prim = "</Scene/Materials/" + name;
    out.append("        def Material \"" + name + "\"\n        {\n");
    out.append("            token outputs:surface.connect = " + prim + "/PreviewSurface.outputs:surface>\n\n");
    out.append("            def Shader \"PreviewSurface\"\n            {\n");
    out.append("                uniform token info:id = \"UsdPreviewSurface\"\n");
    const bool textured = !material.texturePath.isEmpty();
    if (textured) {
        out.append("                color3f inputs:diffuseColor.connect = " + prim + "/DiffuseTexture.outputs:rgb>\n");
    } else {
        out.append("                color3f inputs:diffuseColor = ");
        appendColor(out, material.color);
        out.append('\n');
    }
    out.append("                float inputs:opacity = ");
    out.appendFixed6(material.opacity);
    out.append("\n                token outputs:surface\n            }\n");
    if (textured) {
        out.append("\n            def Shader \"DiffuseTexture\"\n            {\n");
        out.append("                uniform token info:id = \"UsdUVTexture\"\n");
        out.append("                asset inputs:file = " + usdAssetLiteral(material.texturePath) + "\n");
        out.append("                float2 inputs:st.connect = " + prim + "/Primvar_st.outputs:result>\n");
        out.append("                token inputs:wrapS = \"repeat\"\n                token inputs:wrapT = \"repeat\"\n");
        out.append("                float3 outputs:rgb\n                float outputs:a\n            }\n\n");
        out.append("            def Shader \"Primvar_st\"\n            {\n");
        out.append("                uniform token info:id = \"UsdPrimvarReader_float2\"\n");
        out.append("                token inputs:varname = \"st\"\n                float2 outputs:result\n            }\n");
    }
    out.append("        }\n\n");
}

void writeCamera(ExportTextWriter &out, const UsdCamera &camera)
{
    out.append("    def Camera \"" + camera.name.toUtf8() + "\"\n    {\n");
    writeUsdTransform(out, camera.transform);
    const std::pair<const char *, double> values[] = {
        {"focalLength", camera.focalLength},
        {"horizontalAperture", camera.horizontalAperture},
        {"verticalAperture", camera.verticalAperture},
        {"horizontalApertureOffset", camera.horizontalApertureOffset},
        {"verticalApertureOffset", camera.verticalApertureOffset},
    };
    for (const auto &[name, value] : values) {
        out.append(QByteArray("        float ") + name + " = ");
        out.appendFixed6(value);
        out.append('\n');
    }
    out.append("        float2 clippingRange = ");
    appendTuple(out, {camera.nearClip, camera.farClip});
    out.append("\n    }\n\n");
}

} // namespace

void writeUsdVector3Array(ExportTextWriter &out, const char *typeName, const char *attributeName,
                          const std::vector<std::array<float, 3>> &values, const QString &interpolation)
{
    out.append(QByteArray("        ") + typeName + "[] " + attributeName + " = [\n");
    for (size_t k = 0; k < values.size(); ++k) {
        out.append("            ");
        appendTuple(out, {values[k][0], values[k][1], values[k][2]});
        out.append(k + 1 < values.size() ? ",\n" : "\n");
    }
    out.append("        ]");
    if (interpolation.isEmpty())
        out.append('\n');
    else
        appendInterpolation(out, interpolation.toUtf8().constData());
}

void writeUsdTransform(ExportTextWriter &out, const std::array<float, 16> &m)
{
    out.append("        matrix4d xformOp:transform = (");
    for (int row = 0; row < 4; ++row) {
        if (row > 0)
            out.appendRepeated(' ', 38);
        const size_t k = size_t(row * 4);
        appendTuple(out, {m[k], m[k + 1], m[k + 2], m[k + 3]});
        out.append(row < 3 ? ",\n" : ")\n");
    }
    out.append("        uniform token[] xformOpOrder = [\"xformOp:transform\"]\n");
}

void writeUsdaLayer(ExportTextWriter &out, const UsdExportContext &context)
{
    out.append("#usda 1.0\n(\n    defaultPrim = \"Scene\"\n    metersPerUnit = 1\n    upAxis = \"Y\"\n)\n\n");
    out.append("def Xform \"Scene\"\n{\n");
    for (const UsdMesh &mesh : context.meshes)
        writeMesh(out, mesh);
    if (!context.materials.empty()) {
        out.append("    def Scope \"Materials\"\n    {\n");
        for (const UsdMaterial &material : context.materials)
            writeMaterial(out, material);
        out.append("    }\n\n");
    }
    for (const UsdCamera &camera : context.cameras)
        writeCamera(out, camera);
    out.append("}\n");
}

QByteArray usdaLayerText(const UsdExportContext &context)
{
    QByteArray text;
    ExportTextWriter out(&text);
    writeUsdaLayer(out, context);
    out.flush();
    return text;
}

bool D3D11SceneWidget::exportUsda(const QString &path, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Could not create export folder:\n%1").arg(QDir::toNativeSeparators(folder)));
    QString base = info.completeBaseName().trimmed();
    if (base.isEmpty())
        base = QStringLiteral("tarvolent_scene");

    UsdExportContext context;
    context.texturesFolderName = QStringLiteral("%1_textures").arg(base);
    context.texturesFolder = QDir(folder).filePath(context.texturesFolderName);
    context.objectImage = [this](const GuideObject &object) { return objectImageRgba(object); };
    for (int i = 0; i < objectCount(); ++i) {
        const GuideObject &object = objects[size_t(i)];
        if (!isExportedSceneObject(object, showObjects))
            continue;
        if (object.kind == 3 || object.kind == 4)
            context.appendUsdCamera(i, object, projectorThrowDistance(object));
        else
            context.appendUsdMesh(i, object, objectSurfaceTriangles(object));
    }
    if (context.meshes.empty() && context.cameras.empty())
        return fail(QStringLiteral("No visible mesh objects or projectors are available for USD export."));

    ExportTextFile file(path);
    if (!file.open())
        return fail(QStringLiteral("Could not save USD file:\n%1").arg(file.errorString()));
    writeUsdaLayer(file.writer(), context);
    if (!file.commit())
        return fail(QStringLiteral("Could not save USD file:\n%1").arg(file.errorString()));
    return true;
}
