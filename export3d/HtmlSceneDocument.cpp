#include "export3d/HtmlSceneDocument.h"

#include "export3d/ExportTextFile.h"
#include "export3d/HtmlTexturePacker.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/CommentAnnotations.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>

QString htmlObjectMaterial(int index)
{
    return QStringLiteral("scene_%1_material").arg(index + 1);
}

QJsonArray htmlJsonVector(const D3D11SceneWidget::Vector3 &v)
{
    return QJsonArray{double(v.x), double(v.y), double(v.z)};
}

QByteArray htmlSceneJson(const QJsonObject &document)
{
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // "<" only ever stands inside strings, where \u003c reads back as the same character.
    json.replace('<', "\\u003c");
    return json;
}

namespace {

// The JSON string of UTF-8 text as QJsonDocument writes it, with "<" as \u003c: each byte's
// replacement, empty for the bytes that stand for themselves.
struct JsonEscapes {
    char text[256][8] = {};
    unsigned char size[256] = {};
    JsonEscapes()
    {
        static const char hex[] = "0123456789abcdef";
        for (int c = 0; c < 0x20; ++c) {
            const char named = c == '\b' ? 'b' : c == '\f' ? 'f' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : 0;
            if (named) {
                const char pair[2] = {'\\', named};
                std::memcpy(text[c], pair, 2);
                size[c] = 2;
            } else {
                const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                std::memcpy(text[c], u, 6);
                size[c] = 6;
            }
        }
        std::memcpy(text[int('"')], "\\\"", 2);
        size[int('"')] = 2;
        std::memcpy(text[int('\\')], "\\\\", 2);
        size[int('\\')] = 2;
        std::memcpy(text[int('<')], "\\u003c", 6);
        size[int('<')] = 6;
    }
};

const JsonEscapes &jsonEscapes()
{
    static const JsonEscapes table;
    return table;
}

// The members of document whose keys sort before (or after) key, written as Qt writes them
// without the enclosing braces; every "<" as \u003c.
QByteArray innerMembers(const QJsonObject &document, const QString &key, bool before)
{
    QJsonObject part;
    for (auto it = document.constBegin(); it != document.constEnd(); ++it) {
        if ((it.key() < key) == before && it.key() != key)
            part.insert(it.key(), it.value());
    }
    QByteArray json = htmlSceneJson(part);
    return json.mid(1, json.size() - 2);
}

} // namespace

namespace {

// Qt's own way with text that is no valid UTF-8: each bad byte a replacement character.
QByteArray qtJsonString(QByteArrayView bytes)
{
    const QByteArray json = htmlSceneJson(QJsonObject{{QStringLiteral("s"), QString::fromUtf8(bytes)}});
    return json.sliced(5, json.size() - 6);
}

qsizetype jsonStringSize(QByteArrayView utf8)
{
    const JsonEscapes &escapes = jsonEscapes();
    qsizetype size = 2;
    for (const char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        size += escapes.size[u] ? escapes.size[u] : 1;
    }
    return size;
}

void writeJsonString(ExportTextWriter &out, QByteArrayView utf8)
{
    const JsonEscapes &escapes = jsonEscapes();
    out.append('"');
    const char *p = utf8.data(), *end = p + utf8.size(), *run = p;
    for (; p < end; ++p) {
        const unsigned char u = static_cast<unsigned char>(*p);
        if (!escapes.size[u])
            continue;
        out.append(run, size_t(p - run));
        out.append(escapes.text[u], escapes.size[u]);
        run = p + 1;
    }
    out.append(run, size_t(end - run));
    out.append('"');
}

} // namespace

qsizetype writeHtmlSceneJson(ExportTextWriter *out, const QJsonObject &document, QByteArrayView objText)
{
    const QString key = QStringLiteral("obj");
    const QByteArray before = innerMembers(document, key, true), after = innerMembers(document, key, false);
    const bool valid = objText.isValidUtf8();
    const QByteArray fallback = valid ? QByteArray() : qtJsonString(objText);
    const qsizetype size = 2 + before.size() + (before.isEmpty() ? 0 : 1) + 6 +
                           (valid ? jsonStringSize(objText) : fallback.size()) + (after.isEmpty() ? 0 : 1) +
                           after.size();
    if (!out)
        return size;
    out->append('{');
    out->append(before);
    if (!before.isEmpty())
        out->append(',');
    out->append("\"obj\":", 6);
    if (valid)
        writeJsonString(*out, objText);
    else
        out->append(fallback);
    if (!after.isEmpty())
        out->append(',');
    out->append(after);
    out->append('}');
    return size;
}

namespace {

using Vector3 = D3D11SceneWidget::Vector3;

Vector3 added(const Vector3 &a, const Vector3 &b, float s)
{
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

bool readBytes(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

bool readUtf8(const QString &path, QString &text)
{
    QByteArray bytes;
    if (!readBytes(path, bytes))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QJsonObject htmlProjectorMeshEntry(const D3D11SceneWidget::GuideObject &object, const QString &material)
{
    Matrix4x4 model = modelMatrix(object);
    // An upright image turns the body a quarter turn about its own z axis first.
    if (object.resolutionWidth < object.resolutionHeight)
        model = multiplyMatrices(rotationMatrixZ(-3.14159265358979f / 2.0f), model);
    QJsonArray positions, colors;
    for (const D3D11SceneWidget::ColorVertex &v : D3D11SceneWidget::projectorModelVertices(object)) {
        const Vector3 p = transformPoint({v.x, v.y, v.z}, model);
        for (const float c : {p.x, p.y, p.z})
            positions.append(double(c));
        for (const float c : {v.r, v.g, v.b})
            colors.append(double(c));
    }
    return QJsonObject{{QStringLiteral("material"), material},
                       {QStringLiteral("positions"), positions},
                       {QStringLiteral("colors"), colors},
                       {QStringLiteral("opacity"), double(object.objectOpacity)},
                       {QStringLiteral("visible"), object.showShading}};
}

void appendHtmlProjector(D3D11SceneWidget &view, HtmlTexturePacker &packer, QJsonArray &projectors,
                         const D3D11SceneWidget::GuideObject &object, const QString &material)
{
    QImage image = view.objectImageRgba(object);
    if (image.isNull()) {
        // Nothing to project: a pixel of the projector's colour stands for its light.
        image = QImage(1, 1, QImage::Format_RGBA8888);
        image.fill(object.projectorColor.isValid() ? object.projectorColor : QColor(0, 255, 0));
    }
    const QString key = packer.pack(image);
    if (key.isEmpty())
        return;
    const Matrix4x4 model = modelMatrix(object);
    const float distance = view.projectorThrowDistance(object);
    const float ratio = std::clamp(object.throwRatio, 0.1f, 10.0f);
    const double width = double(distance) / double(ratio);
    const double aspect = double(std::max(object.resolutionWidth, 1)) / double(std::max(object.resolutionHeight, 1));
    const int target = object.linkedSurfaceIndex;
    projectors.append(QJsonObject{
        {QStringLiteral("material"), material},
        {QStringLiteral("origin"), htmlJsonVector(transformPoint({}, model))},
        {QStringLiteral("right"), htmlJsonVector(transformVector({1.0f, 0.0f, 0.0f}, model))},
        {QStringLiteral("up"), htmlJsonVector(transformVector({0.0f, 1.0f, 0.0f}, model))},
        {QStringLiteral("back"), htmlJsonVector(transformVector({0.0f, 0.0f, 1.0f}, model))},
        {QStringLiteral("distance"), double(distance)},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), width / aspect},
        {QStringLiteral("shiftX"), double(std::clamp(object.lensShiftX, -100.0f, 100.0f) / 100.0f)},
        {QStringLiteral("shiftY"), double(std::clamp(object.lensShiftY, -100.0f, 100.0f) / 100.0f)},
        {QStringLiteral("flipH"), object.projectorFlipHorizontal != object.projectorRotate180},
        {QStringLiteral("flipV"), object.projectorFlipVertical != object.projectorRotate180},
        {QStringLiteral("target"), target >= 0 ? htmlObjectMaterial(target) : QString()},
        {QStringLiteral("texture"), key},
        {QStringLiteral("visible"), object.projectionVisible},
    });
}

QJsonObject D3D11SceneWidget::htmlCameraDocument() const
{
    const Vector3 eye = cameraEyePosition();
    const Matrix4x4 view = frameViewMatrix(); // the looked-through object's when there is one
    const Vector3 forward = transformDirection({0.0f, 0.0f, -1.0f}, view);
    const Vector3 up = transformDirection({0.0f, 1.0f, 0.0f}, view);
    const float focus = std::max(cameraState().focusDistance, 0.001f);
    double fov = 45.0, shiftX = 0.0, shiftY = 0.0;
    float l = 0, r = 0, b = 0, t = 0, n = 0, f = 0;
    if (projectorViewFrustum(l, r, b, t, n, f)) {
        fov = 2.0 * std::atan(double(t - b) / (2.0 * n)) * 180.0 / 3.1415927;
        shiftX = double(r + l) / (2.0 * double(r - l));
        shiftY = double(t + b) / (2.0 * double(t - b));
    }
    return QJsonObject{{QStringLiteral("position"), htmlJsonVector(eye)},
                       {QStringLiteral("target"), htmlJsonVector(added(eye, forward, focus))},
                       {QStringLiteral("up"), htmlJsonVector(up)},
                       {QStringLiteral("fov"), fov},
                       {QStringLiteral("orthographic"), isOrthographicView()},
                       {QStringLiteral("viewHeight"), double(orthographicViewHeight())},
                       {QStringLiteral("shiftX"), shiftX},
                       {QStringLiteral("shiftY"), shiftY}};
}

bool D3D11SceneWidget::buildHtmlSceneDocument(HtmlExportProgress &progress, QJsonObject &document, QString *error,
                                              QByteArray *objText)
{
    // An unusable temporary location comes back empty: the folder would land in the working
    // directory instead.
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QTemporaryDir staging(QDir(temp).filePath(QStringLiteral("tarvolent-html-viewer-XXXXXX")));
    if (temp.isEmpty() || !staging.isValid()) {
        fail(error, QStringLiteral("Could not create export staging directory."));
        return false;
    }
    const auto geometryProgress = [&progress](int percent, const QString &text) {
        progress.report(percent * 33 / 100 + 2, QStringLiteral("2 / 6 · %1").arg(text));
    };
    if (!exportObjPackage(staging.filePath(QStringLiteral("scene.obj")), error, false, false, true, true,
                          geometryProgress))
        return false;
    HtmlTexturePacker packer(progress);
    return buildHtmlSceneDocumentFromPackage(staging.path(), packer, progress, document, error, objText);
}

bool D3D11SceneWidget::buildHtmlSceneDocumentFromPackage(const QString &folder, HtmlTexturePacker &packer,
                                                         HtmlExportProgress &progress, QJsonObject &document,
                                                         QString *error, QByteArray *objText)
{
    const QDir dir(folder);
    QByteArray obj;
    QString mtl;
    if (!readBytes(dir.filePath(QStringLiteral("scene.obj")), obj)
        || !readUtf8(dir.filePath(QStringLiteral("scene.mtl")), mtl)) {
        fail(error, QStringLiteral("Could not read exported geometry."));
        return false;
    }
    document = QJsonObject{{QStringLiteral("title"), title()}, {QStringLiteral("camera"), htmlCameraDocument()}};
    if (objText)
        *objText = std::move(obj);
    else
        document.insert(QStringLiteral("obj"), QString::fromUtf8(obj));
    obj = QByteArray();

    // Surface textures, then the material lines that name them.
    const QStringList pngs = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    const int pngCount = int(pngs.size());
    QHash<QString, QString> textureKeys;
    for (int i = 0; i < pngCount; ++i) {
        progress.report(35 + 25 * i / std::max(pngCount, 1),
                        QStringLiteral("3 / 6 · Optimizing surface textures %1 / %2").arg(i + 1).arg(pngCount));
        QImageReader reader(dir.filePath(pngs[i]));
        reader.setDecideFormatFromContent(true);
        const QString key = packer.pack(reader.read());
        if (key.isEmpty()) {
            fail(error, packer.lastError);
            return false;
        }
        textureKeys.insert(pngs[i], key);
    }
    QStringList lines = mtl.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("map_Kd ")))
            continue;
        const QString file = trimmed.mid(7);
        const auto key = textureKeys.constFind(file);
        if (key == textureKeys.constEnd()) {
            fail(error, QStringLiteral("Missing material texture: %1").arg(file));
            return false;
        }
        line = QStringLiteral("map_Kd ") + key.value();
    }
    document.insert(QStringLiteral("mtl"), lines.join(QLatin1Char('\n')));

    // Objects: hidden ones keep their place in the numbering.
    QJsonArray objectEntries, projectorMeshes, projectors;
    const int count = int(objects.size());
    for (int i = 0; i < count; ++i) {
        const GuideObject &object = objects[size_t(i)];
        progress.report(60 + 15 * i / std::max(count, 1),
                        QStringLiteral("4 / 6 · Preparing projector models and projection data %1 / %2\n%3")
                            .arg(i + 1)
                            .arg(count)
                            .arg(object.name));
        if (!object.visible)
            continue;
        const QString material = htmlObjectMaterial(i);
        const bool emitter = object.kind == 3 || object.kind == 4;
        QJsonObject entry{{QStringLiteral("material"), material},
                          {QStringLiteral("name"), object.name},
                          {QStringLiteral("emitter"), emitter},
                          {QStringLiteral("frustumVisible"), object.showProjectorFrustum}};
        if (object.kind == 10) {
            const QImage card = annotationCommentCardImage(object);
            const QString key = packer.pack(card); // empty on failure: the check below fails the export
            const double height = double(perspectivePixelScale()) * card.height() * 0.58;
            entry.insert(QStringLiteral("annotation"),
                         QJsonObject{{QStringLiteral("texture"), key},
                                     {QStringLiteral("position"), htmlJsonVector(annotationLabelWorldPosition(object))},
                                     {QStringLiteral("anchor"), htmlJsonVector(objectWorldOrigin(object))},
                                     {QStringLiteral("width"), card.width() * height / std::max(card.height(), 1)},
                                     {QStringLiteral("height"), height},
                                     {QStringLiteral("radius"), double(object.annotationCircleScale) * 0.1}});
        }
        if (object.kind == 3) {
            entry.insert(QStringLiteral("projectorInfo"),
                         QJsonObject{{QStringLiteral("width"), object.resolutionWidth},
                                     {QStringLiteral("height"), object.resolutionHeight},
                                     {QStringLiteral("throwRatio"), double(object.throwRatio)}});
        }
        objectEntries.append(entry);
        if (emitter)
            appendHtmlProjector(*this, packer, projectors, object, material);
        if (object.kind == 3)
            projectorMeshes.append(htmlProjectorMeshEntry(object, material));
    }
    document.insert(QStringLiteral("objects"), objectEntries);
    document.insert(QStringLiteral("projectorMeshes"), projectorMeshes);
    if (!packer.lastError.isEmpty()) {
        fail(error, packer.lastError);
        return false;
    }
    document.insert(QStringLiteral("projectors"), projectors);
    document.insert(QStringLiteral("textures"), packer.textures);

    return addHtmlDimensionMembers(document, packer, progress, error);
}
