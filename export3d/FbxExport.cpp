#include "export3d/FbxExport.h"

#include "export3d/ExportTextFile.h"
#include "export3d/ObjPackage.h"
#include "export3d/SceneExportCommon.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/TextChunks.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

ObjIndexKey positionKey(double x, double y, double z)
{
    return {exportQuantised(x), exportQuantised(y), exportQuantised(z)};
}

std::array<float, 3> arrayOf(const SceneVector3 &v)
{
    return {v.x, v.y, v.z};
}

SceneVector3 unitOr(const SceneVector3 &v, const SceneVector3 &fallback)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 1e-6f))
        return fallback;
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

void FbxMesh::addTriangle(const std::array<float, 3> &p0, const std::array<float, 3> &p1,
                          const std::array<float, 3> &p2, const std::array<float, 2> &uv0,
                          const std::array<float, 2> &uv1, const std::array<float, 2> &uv2)
{
    const ExportNormal normal =
        exportFaceNormal({p0[0], p0[1], p0[2]}, {p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]});
    int corner[3];
    const std::array<float, 3> *points[3] = {&p0, &p1, &p2};
    for (int k = 0; k < 3; ++k) {
        const std::array<float, 3> &p = *points[k];
        bool inserted = false;
        corner[k] = positionLookup.findOrInsert(positionKey(p[0], p[1], p[2]), int(vertices.size() / 3), &inserted);
        if (inserted)
            vertices.insert(vertices.end(), {double(p[0]), double(p[1]), double(p[2])});
        normals.insert(normals.end(), {normal.x, normal.y, normal.z});
    }
    for (const std::array<float, 2> *uv : {&uv0, &uv1, &uv2}) {
        const double u = std::clamp(double((*uv)[0]), 0.0, 1.0);
        const double v = std::clamp(double((*uv)[1]), 0.0, 1.0);
        bool inserted = false;
        uvIndex.push_back(uvLookup.findOrInsert({exportQuantised(u), exportQuantised(v), 0}, int(uvs.size() / 2), &inserted));
        if (inserted)
            uvs.insert(uvs.end(), {u, v});
    }
    polygonVertexIndex.insert(polygonVertexIndex.end(), {corner[0], corner[1], ~corner[2]});
    smoothing.push_back(0);
}

void FbxScene::appendFbxMesh(int objectIndex, const GuideObject &object, const QList<TexturedVertex> &triangles)
{
    if (triangles.isEmpty())
        return;
    const int n = objectIndex + 1;
    FbxMesh mesh;
    mesh.geometryId = nextId++;
    mesh.modelId = nextId++;
    mesh.materialId = nextId++;
    const QString display = exportDisplayName(object, QStringLiteral("Object_%1").arg(n));
    mesh.name = sanitizeExportName(QStringLiteral("%1_%2").arg(n).arg(display), QStringLiteral("object_%1").arg(n));
    mesh.color = exportSurfaceColor(object);
    mesh.opacity = std::clamp(double(object.objectOpacity), 0.0, 1.0);
    const Matrix4x4 model = modelMatrix(object);
    // Room for every corner being distinct, so that no list is copied while it grows.
    const size_t count = size_t(triangles.size() / 3);
    reserveWithHugePages(mesh.vertices, 9 * count);
    reserveWithHugePages(mesh.normals, 9 * count);
    reserveWithHugePages(mesh.uvs, 6 * count);
    reserveWithHugePages(mesh.uvIndex, 3 * count);
    reserveWithHugePages(mesh.polygonVertexIndex, 3 * count);
    reserveWithHugePages(mesh.smoothing, count);
    for (qsizetype k = 0; k + 2 < triangles.size(); k += 3) {
        const TexturedVertex &a = triangles[k], &b = triangles[k + 1], &c = triangles[k + 2];
        const auto world = [&model](const TexturedVertex &v) { return arrayOf(transformPoint({v.x, v.y, v.z}, model)); };
        mesh.addTriangle(world(a), world(b), world(c), {a.u, 1.0f - a.v}, {b.u, 1.0f - b.v}, {c.u, 1.0f - c.v});
    }
    if (!mesh.vertices.empty())
        meshes.push_back(std::move(mesh));
}

void FbxScene::appendFbxCamera(int objectIndex, const GuideObject &object, float throwDistance)
{
    const int n = objectIndex + 1;
    FbxCamera camera;
    camera.modelId = nextId++;
    camera.attributeId = nextId++;
    const QString fallback = exportCameraFallbackName(object, n);
    camera.name =
        sanitizeExportName(QStringLiteral("%1_%2_Camera").arg(n).arg(exportDisplayName(object, fallback)), fallback);

    const Matrix4x4 model = modelMatrix(object);
    const SceneVector3 position = transformPoint({0.0f, 0.0f, 0.0f}, model);
    const SceneVector3 forward = unitOr(transformVector({0.0f, 0.0f, -1.0f}, model), {0.0f, 0.0f, -1.0f});
    const SceneVector3 up = unitOr(transformVector({0.0f, 1.0f, 0.0f}, model), {0.0f, 1.0f, 0.0f});
    const float reach = std::max(throwDistance, 1.0f);
    camera.position = arrayOf(position);
    camera.upVector = arrayOf(up);
    camera.interestPosition = {position.x + forward.x * reach, position.y + forward.y * reach,
                               position.z + forward.z * reach};
    // With pi in single precision a quarter turn stored as a float reads exactly 90.
    const double toDegrees = 180.0 / 3.1415927410125732;
    camera.rotation = {object.rotationX * toDegrees, object.rotationY * toDegrees, object.rotationZ * toDegrees};

    const ExportLens lens = exportLens(object);
    camera.aspectWidth = std::max(object.resolutionWidth, 1);
    camera.aspectHeight = std::max(object.resolutionHeight, 1);
    camera.focalLength = lens.focalLengthMm;
    camera.filmWidth = lens.filmWidth;
    camera.filmHeight = lens.filmHeight;
    camera.filmOffsetX = lens.filmOffsetX;
    camera.filmOffsetY = lens.filmOffsetY;
    const double pi = std::acos(-1.0);
    camera.fieldOfViewX = 2.0 * std::atan(1.0 / (2.0 * lens.throwRatio)) * 180.0 / pi;
    camera.fieldOfViewY = 2.0 * std::atan(lens.filmHeight / (2.0 * lens.throwRatio)) * 180.0 / pi;
    camera.nearPlane = 0.01;
    camera.farPlane = exportFarClip(throwDistance);
    cameras.push_back(camera);
}

namespace {

// Lines at a depth of tabs; numbers in six decimals with halves away from zero, non-finite
// ones as 0.
class FbxText {
public:
    explicit FbxText(ExportTextWriter &out) : out(out) {}
    ExportTextWriter &out;

    FbxText &line(int tabs, QByteArrayView text)
    {
        out.appendRepeated('\t', tabs);
        out.append(text);
        out.append('\n');
        return *this;
    }
    static void appendNumber(QByteArray &text, double value)
    {
        char buffer[kFixed6MaxChars];
        text.append(buffer, qsizetype(formatFixed6(buffer, value, Fixed6Ties::AwayFromZero) - buffer));
    }
    static QByteArray number(double value)
    {
        QByteArray text;
        appendNumber(text, value);
        return text;
    }
    template <typename T>
    static QByteArray list(std::initializer_list<T> values)
    {
        QByteArray text;
        for (const T value : values) {
            if (!text.isEmpty())
                text.append(',');
            appendNumber(text, double(value));
        }
        return text;
    }
    void sectionEnd() { out.append("}\n\n", 3); }

    template <typename T>
    void array(int tabs, const char *name, const std::vector<T> &values, int perLine)
    {
        line(tabs, QByteArray(name) + ": *" + QByteArray::number(qsizetype(values.size())) + " {");
        out.appendRepeated('\t', tabs + 1);
        out.append("a:", 2);
        for (size_t k = 0; k < values.size(); ++k) {
            if (k > 0)
                out.append(',');
            if (k % size_t(perLine) == 0) {
                out.append('\n');
                out.appendRepeated('\t', tabs + 1);
            }
            if constexpr (std::is_floating_point_v<T>)
                out.appendFixed6(values[k], Fixed6Ties::AwayFromZero);
            else
                out.appendInteger(values[k]);
        }
        out.append('\n');
        line(tabs, "}");
    }
};

QByteArray escapedNodeName(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return escaped.toUtf8();
}

QByteArray nodeOpening(const char *nodeClass, qint64 id, const QByteArray &nodeName, const char *subclass)
{
    return QByteArray(nodeClass) + ": " + QByteArray::number(id) + ", \"" + nodeClass + "::" + nodeName + "\", \"" +
           subclass + "\" {";
}

QByteArray property(const char *head, const QByteArray &values)
{
    return QByteArray("P: ") + head + values;
}

void writeHeader(FbxText &t, const QDateTime &created)
{
    const QDate date = created.date();
    const QTime time = created.time();
    t.line(0, "; FBX 7.4.0 project file exported by TarvolentGuide");
    t.line(0, "FBXHeaderExtension:  {");
    t.line(1, "FBXHeaderVersion: 1003").line(1, "FBXVersion: 7400").line(1, "CreationTimeStamp:  {");
    t.line(2, "Version: 1000");
    const std::pair<const char *, int> fields[] = {{"Year: ", date.year()},     {"Month: ", date.month()},
                                                   {"Day: ", date.day()},       {"Hour: ", time.hour()},
                                                   {"Minute: ", time.minute()}, {"Second: ", time.second()},
                                                   {"Millisecond: ", time.msec()}};
    for (const auto &[label, value] : fields)
        t.line(2, QByteArray(label) + QByteArray::number(value));
    t.line(1, "}").line(1, "Creator: \"TarvolentGuide\"");
    t.sectionEnd();

    t.line(0, "GlobalSettings:  {").line(1, "Version: 1000").line(1, "Properties70:  {");
    for (const char *setting :
         {"\"UpAxis\", \"int\", \"Integer\", \"\",1", "\"UpAxisSign\", \"int\", \"Integer\", \"\",1",
          "\"FrontAxis\", \"int\", \"Integer\", \"\",2", "\"FrontAxisSign\", \"int\", \"Integer\", \"\",1",
          "\"CoordAxis\", \"int\", \"Integer\", \"\",0", "\"CoordAxisSign\", \"int\", \"Integer\", \"\",1",
          // 100 centimetres a unit: the coordinates are metres, and 1 would tell readers centimetres.
          "\"UnitScaleFactor\", \"double\", \"Number\", \"\",100",
          "\"OriginalUnitScaleFactor\", \"double\", \"Number\", \"\",100"})
        t.line(2, property(setting, {}));
    t.line(1, "}");
    t.sectionEnd();
}

void writeDocuments(FbxText &t, const FbxScene &scene)
{
    t.line(0, "Documents:  {").line(1, "Count: 1");
    t.line(1, "Document: " + QByteArray::number(scene.nextId) + ", \"\", \"Scene\" {");
    t.line(2, "Properties70:  {");
    t.line(3, "P: \"SourceObject\", \"object\", \"\", \"\"").line(3, "P: \"Active\", \"bool\", \"\", \"\",1");
    t.line(2, "}").line(2, "RootNode: 0").line(1, "}");
    t.sectionEnd();
    t.line(0, "References:  {");
    t.sectionEnd();

    const qsizetype meshes = qsizetype(scene.meshes.size()), cameras = qsizetype(scene.cameras.size());
    const int count = 2 + (meshes > 0 ? 2 : 0) + (cameras > 0 ? 1 : 0);
    t.line(0, "Definitions:  {").line(1, "Version: 100").line(1, "Count: " + QByteArray::number(count));
    const auto type = [&t](const char *name, qsizetype n) {
        t.line(1, QByteArray("ObjectType: \"") + name + "\" {").line(2, "Count: " + QByteArray::number(n)).line(1, "}");
    };
    type("GlobalSettings", 1);
    type("Model", meshes + cameras);
    if (meshes > 0) {
        type("Geometry", meshes);
        type("Material", meshes);
    }
    if (cameras > 0)
        type("NodeAttribute", cameras);
    t.sectionEnd();
}

void writeLayerElementHead(FbxText &t, const char *element, const char *version, const char *name,
                           const char *mapping, const char *reference)
{
    t.line(2, QByteArray(element) + ": 0 {");
    t.line(3, QByteArray("Version: ") + version).line(3, QByteArray("Name: ") + name);
    t.line(3, QByteArray("MappingInformationType: \"") + mapping + "\"");
    t.line(3, QByteArray("ReferenceInformationType: \"") + reference + "\"");
}

void writeMesh(FbxText &t, const FbxMesh &mesh)
{
    const QByteArray name = escapedNodeName(mesh.name);
    t.line(1, nodeOpening("Geometry", mesh.geometryId, name, "Mesh"));
    t.line(2, "GeometryVersion: 124");
    t.array(2, "Vertices", mesh.vertices, 12);
    t.array(2, "PolygonVertexIndex", mesh.polygonVertexIndex, 18);
    writeLayerElementHead(t, "LayerElementNormal", "102", "\"\"", "ByPolygonVertex", "Direct");
    t.array(3, "Normals", mesh.normals, 12);
    t.line(2, "}");
    writeLayerElementHead(t, "LayerElementUV", "101", "\"map1\"", "ByPolygonVertex", "IndexToDirect");
    t.array(3, "UV", mesh.uvs, 12);
    t.array(3, "UVIndex", mesh.uvIndex, 18);
    t.line(2, "}");
    writeLayerElementHead(t, "LayerElementSmoothing", "102", "\"\"", "ByPolygon", "Direct");
    t.array(3, "Smoothing", mesh.smoothing, 18);
    t.line(2, "}");
    writeLayerElementHead(t, "LayerElementMaterial", "101", "\"\"", "AllSame", "IndexToDirect");
    t.line(3, "Materials: *1 {").line(4, "a: 0").line(3, "}");
    t.line(2, "}");
    t.line(2, "Layer: 0 {").line(3, "Version: 100");
    for (const char *type : {"LayerElementNormal", "LayerElementMaterial", "LayerElementSmoothing", "LayerElementUV"})
        t.line(3, "LayerElement:  {").line(4, QByteArray("Type: \"") + type + "\"").line(4, "TypedIndex: 0").line(3, "}");
    t.line(2, "}");
    t.line(1, "}");

    t.line(1, nodeOpening("Model", mesh.modelId, name, "Mesh"));
    t.line(2, "Version: 232").line(2, "Properties70:  {");
    t.line(3, "P: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0");
    t.line(3, "P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,0");
    t.line(3, "P: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,0,0");
    t.line(3, "P: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1,1,1");
    t.line(2, "}").line(2, "Shading: T").line(2, "Culling: \"CullingOff\"");
    t.line(1, "}");

    const QColor colour = mesh.color.isValid() ? mesh.color.toRgb() : QColor(180, 180, 180);
    t.line(1, nodeOpening("Material", mesh.materialId, name + "_Material", ""));
    t.line(2, "Version: 102").line(2, "ShadingModel: \"phong\"").line(2, "MultiLayer: 0").line(2, "Properties70:  {");
    t.line(3, property("\"DiffuseColor\", \"Color\", \"\", \"A\",",
                       FbxText::list({colour.redF(), colour.greenF(), colour.blueF()})));
    t.line(3, property("\"Opacity\", \"double\", \"Number\", \"A\",", FbxText::number(mesh.opacity)));
    t.line(3, property("\"TransparencyFactor\", \"double\", \"Number\", \"A\",", FbxText::number(1.0 - mesh.opacity)));
    t.line(2, "}");
    t.line(1, "}");
}

QByteArray vector3(const std::array<float, 3> &v)
{
    return FbxText::list({v[0], v[1], v[2]});
}

void writeCamera(FbxText &t, const FbxCamera &camera)
{
    const QByteArray name = escapedNodeName(camera.name);
    t.line(1, nodeOpening("Model", camera.modelId, name, "Camera"));
    t.line(2, "Version: 232").line(2, "Properties70:  {");
    t.line(3, "P: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0");
    t.line(3, "P: \"RotationActive\", \"bool\", \"\", \"\",1");
    t.line(3, "P: \"RotationOrder\", \"enum\", \"\", \"\",0");
    t.line(3, "P: \"InheritType\", \"enum\", \"\", \"\",1");
    t.line(3, "P: \"PostRotation\", \"Vector3D\", \"Vector\", \"\",0,-90,0");
    t.line(3, property("\"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",", vector3(camera.position)));
    t.line(3, property("\"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",",
                       FbxText::list({camera.rotation[0], camera.rotation[1], camera.rotation[2]})));
    t.line(3, "P: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1,1,1");
    t.line(2, "}").line(2, "Shading: T").line(2, "Culling: \"CullingOff\"");
    t.line(1, "}");

    t.line(1, nodeOpening("NodeAttribute", camera.attributeId, name + "Shape", "Camera"));
    t.line(2, "TypeFlags: \"Camera\"").line(2, "CameraVersion: 202").line(2, "Properties70:  {");
    t.line(3, property("\"Position\", \"Vector\", \"\", \"A\",", vector3(camera.position)));
    t.line(3, property("\"UpVector\", \"Vector\", \"\", \"A\",", vector3(camera.upVector)));
    t.line(3, property("\"InterestPosition\", \"Vector\", \"\", \"A\",", vector3(camera.interestPosition)));
    t.line(3, "P: \"CameraProjectionType\", \"enum\", \"\", \"\",0");
    t.line(3, "P: \"ProjectionType\", \"enum\", \"\", \"\",0");
    t.line(3, "P: \"ApertureMode\", \"enum\", \"\", \"\",3");
    t.line(3, "P: \"GateFit\", \"enum\", \"\", \"\",2");
    const std::pair<const char *, double> numbers[] = {
        {"NearPlane", camera.nearPlane},
        {"FarPlane", camera.farPlane},
        {"AspectWidth", camera.aspectWidth},
        {"AspectHeight", camera.aspectHeight},
        {"FilmWidth", camera.filmWidth},
        {"FilmHeight", camera.filmHeight},
        {"FilmAspectRatio", camera.aspectWidth / std::max(camera.aspectHeight, 1.0)},
        {"FilmOffsetX", camera.filmOffsetX},
        {"FilmOffsetY", camera.filmOffsetY},
        {"FocalLength", camera.focalLength},
        {"FieldOfView", camera.fieldOfViewY},
        {"FieldOfViewX", camera.fieldOfViewX},
        {"FieldOfViewY", camera.fieldOfViewY},
    };
    for (const auto &[label, value] : numbers)
        t.line(3, QByteArray("P: \"") + label + "\", \"double\", \"Number\", \"\", " + FbxText::number(value));
    t.line(2, "}");
    t.line(1, "}");
}

QByteArray connection(qint64 child, qint64 parent)
{
    return "C: \"OO\"," + QByteArray::number(child) + ',' + QByteArray::number(parent);
}

} // namespace

void writeFbxDocument(ExportTextWriter &out, const FbxScene &scene, const QDateTime &created)
{
    FbxText t(out);
    writeHeader(t, created);
    writeDocuments(t, scene);
    t.line(0, "Objects:  {");
    for (const FbxMesh &mesh : scene.meshes)
        writeMesh(t, mesh);
    for (const FbxCamera &camera : scene.cameras)
        writeCamera(t, camera);
    t.sectionEnd();
    t.line(0, "Connections:  {");
    for (const FbxMesh &mesh : scene.meshes)
        t.line(1, connection(mesh.geometryId, mesh.modelId))
            .line(1, connection(mesh.materialId, mesh.modelId))
            .line(1, connection(mesh.modelId, 0));
    for (const FbxCamera &camera : scene.cameras)
        t.line(1, connection(camera.attributeId, camera.modelId)).line(1, connection(camera.modelId, 0));
    t.sectionEnd();
    t.line(0, "Takes:  {").line(1, "Current: \"\"").line(0, "}");
}

QByteArray fbxDocumentText(const FbxScene &scene, const QDateTime &created)
{
    QByteArray text;
    ExportTextWriter out(&text);
    writeFbxDocument(out, scene, created);
    out.flush();
    return text;
}

bool D3D11SceneWidget::exportFbx(const QString &filePath, QString *errorMessage)
{
    const auto fail = [errorMessage](const QString &text) {
        if (errorMessage)
            *errorMessage = text;
        return false;
    };
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Could not create export folder:\n%1").arg(QDir::toNativeSeparators(folder)));

    FbxScene scene;
    for (int i = 0; i < objectCount(); ++i) {
        const GuideObject &object = objects[size_t(i)];
        if (!isExportedSceneObject(object, showObjects))
            continue;
        if (object.kind == 3 || object.kind == 4)
            scene.appendFbxCamera(i, object, projectorThrowDistance(object));
        else
            scene.appendFbxMesh(i, object, objectSurfaceTriangles(object));
    }
    if (scene.meshes.empty() && scene.cameras.empty())
        return fail(QStringLiteral("No visible mesh objects or projectors are available for FBX export."));

    ExportTextFile file(filePath);
    if (!file.open())
        return fail(QStringLiteral("Could not save FBX file:\n%1").arg(file.errorString()));
    writeFbxDocument(file.writer(), scene, QDateTime::currentDateTime());
    if (!file.commit())
        return fail(QStringLiteral("Could not save FBX file:\n%1").arg(file.errorString()));
    return true;
}
