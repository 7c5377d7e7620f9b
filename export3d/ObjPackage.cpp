/*
 * Writes the scene as an OBJ text, an MTL text and PNG textures. The export walks the object list
 * once; for each object it keeps, it settles a name, a material and a matrix, then sends triangles
 * or line segments through an ObjPackageWriter. Each corner is looked up in an index table, which
 * appends a new "v" or "vt" line to the same stream when the corner is new, so the face or line
 * that uses it has to be written afterwards. The matrix in the writer is shared state and must be
 * set before an object's geometry. Materials pile up in the writer and become the MTL text after
 * the last object.
 */
#include "export3d/ObjPackage.h"

#include "export3d/ExportTextFile.h"
#include "export3d/ObjProjectorGeometry.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/MeshPresets.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/SurfaceCollectors.h"
#include "scene/geometry/TextChunks.h"
#include "scene/geometry/WallBuilders.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <future>

using Vector3 = D3D11SceneWidget::Vector3;
using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

// Mixes all three components into one hash and cuts it to a slot number. The mask keeps just the
// low bits, and a multiplication carries upward only, so the right shifts fold the high bits back
// down; without them keys that differ in high bits would crowd into the same slots. The unsigned
// arithmetic wraps by intent.
size_t slotOf(const ObjIndexKey &key, size_t mask)
{
    quint64 h = quint64(key.a) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 32) ^ quint64(key.b)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 29) ^ quint64(key.c)) * 0x165667B19E3779F9ull;
    return size_t(h ^ (h >> 32)) & mask;
}

} // namespace

// Linear probing: start at the hashed slot and step on, wrapping at the end, until the key or an
// empty slot turns up. The value passed in must not be negative, as a negative value marks a slot
// as empty.
int ObjIndexMap::findOrInsert(const ObjIndexKey &key, int value, bool *inserted)
{
    // Keeps the table at most half full, so the endless probe loop below is sure to meet an empty
    // slot. The 32nd entry still fits 64 slots (32 * 2 = 64); the next call grows the table to
    // 128. On the first call the table has no slots, and this also creates them before the mask is
    // taken.
    if (size_t(count + 1) * 2 > slots.size())
        grow();
    // The slot count is a power of two, so size - 1 works as a bit mask: 64 slots give 63, and i =
    // 63 steps on to 0.
    const size_t mask = slots.size() - 1;
    for (size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
        Slot &slot = slots[i];
        if (slot.value < 0) {
            slot = {key, value};
            ++count;
            *inserted = true;
            return value;
        }
        if (slot.key == key) {
            *inserted = false;
            return slot.value;
        }
    }
}

// Doubles the table, starting at 64 slots, and places every entry anew, because its slot depends
// on the mask. The size must stay a power of two for that mask to work. The count is left alone,
// as no entry is added or lost.
void ObjIndexMap::grow()
{
    std::vector<Slot> old = std::move(slots);
    slots = {};
    const size_t size = std::max<size_t>(64, old.size() * 2);
    reserveWithHugePages(slots, size);
    slots.assign(size, Slot{});
    const size_t mask = slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.value < 0)
            continue;
        // The old entries all have different keys, so the first empty slot will do and no keys
        // need comparing.
        size_t i = slotOf(slot.key, mask);
        while (slots[i].value >= 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
}

void appendObjNumber(QByteArray &out, double value)
{
    // The formatter returns the end of what it wrote, so the difference is the length; no
    // terminating zero is needed.
    char buffer[kFixed6MaxChars];
    out.append(buffer, qsizetype(formatFixed6(buffer, value) - buffer));
}

namespace {

// Turns a coordinate into a whole number of millionths, so corners that differ by rounding noise
// share one entry: 0.50000010 and 0.49999990 both become 500000. Negative zero and zero give the
// same key too.
qint64 quantised(double value)
{
    // Non-finite values would make llround undefined; they are written as 0 anyway.
    return std::isfinite(value) ? qint64(std::llround(value * 1000000.0)) : 0;
}

} // namespace

// Offers the next free number to the table and uses it up only when the point is new, which keeps
// the indices in step with the "v" lines. Three new points get 1, 2 and 3; the first one again
// returns 1 and writes nothing, and the next new point gets 4. The coordinates written are those
// of the first point seen with that key.
int ObjIndexTable::positionIndex(const Vector3 &p)
{
    const ObjIndexKey key{quantised(p.x), quantised(p.y), quantised(p.z)};
    bool inserted = false;
    const int index = lookup.findOrInsert(key, next, &inserted);
    if (!inserted)
        return index;
    ++next;
    stream->append("v ", 2);
    stream->appendFixed6(p.x);
    stream->append(' ');
    stream->appendFixed6(p.y);
    stream->append(' ');
    stream->appendFixed6(p.z);
    stream->append('\n');
    return index;
}

// Works like positionIndex, but in a table with its own numbering, so a face corner can read 5/2.
// It must be called on the texture table: the keys of both kinds have the same type, and mixing
// them in one table would mix up their indices.
int ObjIndexTable::texCoordIndex(float u, float v)
{
    const ObjIndexKey key{quantised(u), quantised(v), 0};
    bool inserted = false;
    const int index = lookup.findOrInsert(key, next, &inserted);
    if (!inserted)
        return index;
    ++next;
    stream->append("vt ", 3);
    stream->appendFixed6(u);
    stream->append(' ');
    stream->appendFixed6(v);
    stream->append('\n');
    return index;
}

ObjPackageWriter::ObjPackageWriter(QIODevice *device) : text(device)
{
    // Both tables write into the writer's own text member, so new entries and faces land in one
    // stream in call order. The tables hold its address, so the writer has to stay where it was
    // built.
    positions.stream = &text;
    texCoords.stream = &text;
}

// UTF-8 keeps the accented and CJK letters that sanitizeExportName lets through.
void ObjPackageWriter::writeLine(const QString &line)
{
    text.append(line.toUtf8());
    text.append('\n');
}

namespace {

void appendFaceCorner(ExportTextWriter &out, int position, int texCoord)
{
    out.append(' ');
    out.appendInteger(position);
    out.append('/');
    out.appendInteger(texCoord);
}

// Shared end of both triangle writers: moves the corners through the writer's matrix into world
// space, then writes one "f" line. Corner order is kept, and with it the side the face points to.
void writeFace(ObjPackageWriter &writer, const Vector3 (&points)[3], const float (&uv)[3][2])
{
    int position[3], texCoord[3];
    // Entries come before the face that uses them, so every index is defined when read.
    for (int k = 0; k < 3; ++k) {
        position[k] = writer.positions.positionIndex(transformPoint(points[k], writer.matrix));
        // OBJ counts v from the bottom edge of the image, so v = 0.25 is stored as 0.75.
        texCoord[k] = writer.texCoords.texCoordIndex(uv[k][0], 1.0f - uv[k][1]);
    }
    writer.text.append('f');
    for (int k = 0; k < 3; ++k)
        appendFaceCorner(writer.text, position[k], texCoord[k]);
    writer.text.append('\n');
}

} // namespace

void writeObjTexturedTriangle(ObjPackageWriter &writer, const TexturedVertex &a, const TexturedVertex &b,
                              const TexturedVertex &c)
{
    const Vector3 points[3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
    const float uv[3][2] = {{a.u, a.v}, {b.u, b.v}, {c.u, c.v}};
    writeFace(writer, points, uv);
}

void writeObjUnitTriangle(ObjPackageWriter &writer, const Vector3 &a, const Vector3 &b, const Vector3 &c)
{
    const Vector3 points[3] = {a, b, c};
    const float uv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    writeFace(writer, points, uv);
}

void writeObjLine(ObjPackageWriter &writer, const Vector3 &a, const Vector3 &b)
{
    // Both lookups may append "v" lines to the stream, so they have to finish before the "l" line
    // is begun; otherwise a vertex would land in the middle of it.
    const int first = writer.positions.positionIndex(transformPoint(a, writer.matrix));
    const int second = writer.positions.positionIndex(transformPoint(b, writer.matrix));
    writer.text.append("l ", 2);
    writer.text.appendInteger(first);
    writer.text.append(' ');
    writer.text.appendInteger(second);
    writer.text.append('\n');
}

// Builds the name in one pass, then tidies its ends. "3_Wand (links)" becomes "3_Wand_links_"
// because the blank and the bracket share one underscore; the last underscore is cut, and the
// leading digit brings one in front: "_3_Wand_links". A fallback returned at the end is passed on
// as it is, so callers have to supply a valid name. Different inputs can give the same result, so
// uniqueness is up to the caller.
QString sanitizeExportName(QString candidate, const QString &fallback)
{
    candidate = candidate.trimmed();
    if (candidate.isEmpty())
        candidate = fallback;
    QString out;
    out.reserve(candidate.size());
    // By code point, so letters outside the basic plane are kept whole.
    const QList<uint> codePoints = candidate.toUcs4();
    for (const uint code : codePoints) {
        const char32_t c = code;
        if (QChar::isLetter(c) || QChar::isDigit(c))
            out.append(QString::fromUcs4(&c, 1));
        else if (!out.endsWith(QLatin1Char('_')))
            out.append(QLatin1Char('_'));
    }
    out = out.trimmed();
    qsizetype first = 0, last = out.size();
    while (first < last && out.at(first) == QLatin1Char('_'))
        ++first;
    while (last > first && out.at(last - 1) == QLatin1Char('_'))
        --last;
    out = out.mid(first, last - first);
    if (out.isEmpty())
        return fallback;
    // The first character is tested as a code point, because a letter outside the basic plane
    // starts with a surrogate, which is not a letter by itself.
    if (!QChar::isLetter(char32_t(out.toUcs4().constFirst())) && out.at(0) != QLatin1Char('_'))
        out.prepend(QLatin1Char('_'));
    return out;
}

QByteArray objMaterialLibraryText(const std::vector<ObjExportMaterial> &materials)
{
    QByteArray out;
    const auto triple = [&out](const char *key, double r, double g, double b) {
        out.append(key);
        for (double value : {r, g, b}) {
            out.append(' ');
            appendObjNumber(out, value);
        }
        out.append('\n');
    };
    for (const ObjExportMaterial &material : materials) {
        out.append("newmtl ");
        out.append(material.name.toUtf8());
        out.append("\nillum 2\n");
        if (material.texture.isEmpty()) {
            // An invalid colour becomes a light grey: 180 / 255 is written as 0.705882.
            const QColor colour = material.color.isValid() ? material.color.toRgb() : QColor(180, 180, 180);
            triple("Ka", colour.redF(), colour.greenF(), colour.blueF());
            triple("Kd", colour.redF(), colour.greenF(), colour.blueF());
        } else {
            // White leaves the texture unchanged where a reader multiplies the map by the diffuse
            // colour.
            triple("Ka", 1.0, 1.0, 1.0);
            triple("Kd", 1.0, 1.0, 1.0);
        }
        triple("Ks", 0.0, 0.0, 0.0);
        out.append("Ns 0.000000\nd ");
        appendObjNumber(out, std::clamp(material.opacity, 0.0, 1.0));
        out.append('\n');
        if (!material.texture.isEmpty()) {
            out.append("map_Kd ");
            out.append(material.texture.toUtf8());
            out.append('\n');
        }
        out.append('\n');
    }
    return out;
}

namespace {

using Progress = std::function<void(int, const QString &)>;

// The share of objects already finished: the third of eight (index 2) reports 25. It stays below
// 100 while an object is in work, and the lower bound of 1 avoids a division by zero.
int progressPercent(int index, int count)
{
    return index * 100 / std::max(count, 1);
}

bool saveTexturePng(const QImage &image, const QString &filePath)
{
    return image.convertToFormat(QImage::Format_RGBA8888).save(filePath, "PNG");
}

// With a progress display the encode runs on a worker, so the caller's display stays alive.
bool saveTexture(const QImage &image, const QString &filePath, const Progress &progress, int index, int count,
                 const QString &objectName)
{
    if (!progress)
        return saveTexturePng(image, filePath);
    // The async policy is required: a deferred task would never report ready, and the loop below
    // would not end. Image and path are captured by value, so the worker does not depend on the
    // caller's references; copying a QImage shares its pixels.
    std::future<bool> task = std::async(std::launch::async, [image, filePath] { return saveTexturePng(image, filePath); });
    // The callback runs on the calling thread, about every 100 ms, until the encode is done.
    while (task.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        progress(progressPercent(index, count), QStringLiteral("Preparing texture files %1 / %2\n%3 · %4 × %5 px")
                                                    .arg(index + 1)
                                                    .arg(count)
                                                    .arg(objectName)
                                                    .arg(image.width())
                                                    .arg(image.height()));
    return task.get();
}

} // namespace

QColor objectMaterialColor(const GuideObject &object)
{
    // Projectors are settled first, so a mesh colour set on one has no effect on its material.
    if (object.kind == 3)
        return object.projectorColor.isValid() ? object.projectorColor.toRgb() : QColor(0, 255, 0);
    if (object.meshColor.isValid())
        return object.meshColor;
    switch (object.kind) {
    case 5:
        return QColor(74, 122, 196);
    case 0:
    case 1:
        return QColor(190, 194, 194);
    case 2:
        return QColor(126, 132, 132);
    default:
        return QColor(160, 166, 168);
    }
}

namespace {

// Names of texture files already given out in this package, compared without letter case
// so that the package also stays whole on file systems that ignore it.
QString uniqueTextureName(const QString &base, const QString &name, QSet<QString> &used)
{
    QString file = QStringLiteral("%1_%2.png").arg(base, name);
    // Numbering starts at 2 for the second file of a name. With base "show", the objects "Wall"
    // and "wall" give "show_Wall.png" and "show_wall_2.png".
    for (int k = 2; used.contains(file.toLower()); ++k)
        file = QStringLiteral("%1_%2_%3.png").arg(base, name).arg(k);
    used.insert(file.toLower());
    return file;
}

// Faces are written without normals, so a flipped object is expressed by the order of its corners
// alone.
SceneTexturedVertices flippedIf(const SceneTexturedVertices &triangles, bool flip)
{
    return flip ? reverseTriangleWinding(triangles) : triangles;
}

// Corners with x, y, z, u and v, coloured or not; the colour is never written.
template <typename Corner>
void writeTexturedTriangles(ObjPackageWriter &writer, const QList<Corner> &triangles)
{
    const auto corner = [&](qsizetype j) {
        const Corner &v = triangles[j];
        return TexturedVertex{v.x, v.y, v.z, v.u, v.v};
    };
    // An incomplete triangle at the end is left out: seven corners give two triangles.
    for (qsizetype k = 0; k + 2 < triangles.size(); k += 3)
        writeObjTexturedTriangle(writer, corner(k), corner(k + 1), corner(k + 2));
}

// Consecutive pairs as line segments; the number written.
int writeLinePairs(ObjPackageWriter &writer, const QList<D3D11SceneWidget::ColorVertex> &vertices)
{
    int lines = 0;
    // A single vertex left at the end is dropped: five vertices give two segments.
    for (qsizetype k = 0; k + 1 < vertices.size(); k += 2, ++lines)
        writeObjLine(writer, {vertices[k].x, vertices[k].y, vertices[k].z},
                     {vertices[k + 1].x, vertices[k + 1].y, vertices[k + 1].z});
    return lines;
}

// Picks the source of the texture coordinates. A sphere is built anew from its parameters;
// otherwise stored coordinates count only if there is one for each mesh vertex, and a mesh without
// them gets a planar or box projection from its half sizes. The rotation of the texture and the
// flip are applied to whichever source was used.
SceneTexturedVertices meshTexturedTriangles(const GuideObject &object)
{
    SceneTexturedVertices triangles;
    if (isSphereMesh(object))
        triangles = sphereTexturedTriangles(object.sphereRadius, object.sphereHeight, object.sphereSegments,
                                            object.sphereRings, object.sphereUStart, object.sphereUEnd,
                                            object.sphereVStart, object.sphereVEnd);
    else if (object.meshTexturedVertices.size() == object.meshColorVertices.size())
        triangles = object.meshTexturedVertices;
    else if (isCirclePlaneMesh(object))
        triangles = planarTexCoords(object.meshColorVertices, object.halfWidth, object.halfHeight);
    else
        triangles = boxProjectedTexCoords(object.meshColorVertices, object.halfWidth, object.halfHeight,
                                          object.halfDepth);
    return flippedIf(rotateTexCoords(triangles, object.uvRotation), object.flipNormals);
}

// The surface of every kind but projectors, cameras and people; true when the object
// counts as exported.
bool writeSurfaceGeometry(ObjPackageWriter &writer, const GuideObject &object)
{
    // Planes and cylinders count without a check; the other kinds count only if they had something
    // to write, so an empty mesh or drawing does not make the export look successful.
    switch (object.kind) {
    case 0:
    case 1:
        // The lower bounds keep a plane with zero width or height from collapsing into triangles
        // without area.
        writeTexturedTriangles(
            writer, flippedIf(planeSurfaceTriangles(std::max(object.halfWidth, 0.001f),
                                                    std::max(object.halfHeight, 0.001f), object.planeCornerRadius,
                                                    object.planeRoundLines, object.planeColumnSegments(),
                                                    object.planeRowSegments(), object.uvRotation),
                              object.flipNormals));
        return true;
    case 2: {
        // Clamped once and used for both the radius and the wall, so the two agree: 0 becomes 1
        // degree and 400 becomes 360.
        const float angle = std::clamp(object.cylinderAngle, 1.0f, 360.0f);
        writeTexturedTriangles(
            writer, flippedIf(cylinderWallTriangles(std::max(object.halfHeight, 0.05f),
                                                    cylinderWallRadius(object.halfWidth, angle), angle,
                                                    object.cylinderHeightSegments(), object.cylinderAroundSegments(),
                                                    object.cylinderWall, object.cylinderTop, object.cylinderFloor,
                                                    object.uvRotation),
                              object.flipNormals));
        return true;
    }
    case 6:
        if (object.meshColorVertices.isEmpty())
            return false;
        writeTexturedTriangles(writer, meshTexturedTriangles(object));
        return true;
    case 7:
        // A drawing with a surface is written as triangles, any other as its line segments.
        if (hasDxfSurface(object)) {
            const SceneTexturedVertices triangles = flippedIf(dxfExtrusionTriangles(object), object.flipNormals);
            writeTexturedTriangles(writer, triangles);
            return triangles.size() >= 3;
        }
        return writeLinePairs(writer, object.meshColorVertices) > 0;
    case 8:
        if (isRenderableCurve(object)) {
            // The texture rotation is applied here, while the plane and cylinder builders above
            // take it as an argument.
            const SceneTexturedVertices triangles =
                flippedIf(rotateTexCoords(curveWallTriangles(object), object.uvRotation), object.flipNormals);
            writeTexturedTriangles(writer, triangles);
            return triangles.size() >= 3;
        }
        return writeLinePairs(writer, curveColorVertices(object)) > 0;
    default:
        return false;
    }
}

// A person is written as a plain box sized from the object, with lower bounds so that it stays
// visible. A halfWidth of 0.3 gives 0.168 and 0.066 for the two horizontal measures; at 0.1 the
// bounds 0.16 and 0.04 take over.
void writePersonGeometry(ObjPackageWriter &writer, const GuideObject &object)
{
    SceneColorVertices box = shadedBoxVertices(std::max(0.56f * object.halfWidth, 0.16f),
                                               std::max(object.halfHeight, 0.85f),
                                               std::max(0.22f * object.halfWidth, 0.04f));
    if (object.flipNormals)
        box = reverseColorTriangleWinding(box);
    for (qsizetype k = 0; k + 2 < box.size(); k += 3)
        writeObjUnitTriangle(writer, {box[k].x, box[k].y, box[k].z}, {box[k + 1].x, box[k + 1].y, box[k + 1].z},
                             {box[k + 2].x, box[k + 2].y, box[k + 2].z});
}

// Writing stops at the first failure of the device, whose text then describes it.
bool finishWriting(ExportTextWriter &text, QSaveFile &file)
{
    // The order matters: the text writer hands its buffer to the file first, then the file passes
    // its own on. An error such as a full disk thus shows up here, before anything is committed.
    return text.flush() && file.flush() && file.error() == QFileDevice::NoError;
}

} // namespace

// Names and opens the OBJ file, writes the objects one by one, then writes the MTL text from the
// collected materials, and commits at the end. Textures are saved along the way, because a
// material needs to know whether its PNG was written. Any refusal returns false, with the reason
// in error if the caller passed one.
bool D3D11SceneWidget::exportObjPackage(const QString &path, QString *error, bool selectedOnly, bool cadDrawing,
                                        bool forceFrustums, bool forViewer,
                                        const std::function<void(int, const QString &)> &progress)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    const QFileInfo info(path);
    const QDir folder(info.absolutePath());
    // Only the last suffix is cut, so "show.v2.obj" gives "show.v2.obj" and "show.v2.mtl". A path
    // without a base name falls back to "3d_view".
    QString base = info.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("3d_view");
    const QString objName = base + QStringLiteral(".obj");
    const QString mtlName = base + QStringLiteral(".mtl");

    const std::vector<int> selection = selectedObjectIndices();
    // Checked before a file is opened, so an empty selection touches nothing on disk.
    if (selectedOnly && selection.empty())
        return fail(QStringLiteral("No 3D object is selected for OBJ export."));

    // Both files are committed together at the end, so a failure anywhere leaves the
    // previous package as it was.
    QSaveFile objFile(folder.filePath(objName));
    if (!objFile.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return fail(QStringLiteral("Could not save OBJ file:\n%1").arg(objFile.errorString()));
    const auto objWriteFailed = [&] {
        // The message is read before cancelWriting, which sets an error text of its own.
        const QString message = QStringLiteral("Could not save OBJ file:\n%1").arg(objFile.errorString());
        objFile.cancelWriting();
        return fail(message);
    };

    ObjPackageWriter writer(&objFile);
    writer.base = base;
    writer.text.append("# Tarvolent Guide 3D View OBJ\nmtllib ");
    writer.text.append(mtlName.toUtf8());
    writer.text.append("\n\n");

    const int count = objectCount();
    QSet<QString> usedTextureNames;
    int exported = 0;
    for (int i = 0; i < count; ++i) {
        const GuideObject &object = objects[size_t(i)];
        // The number is the place in the whole object list, not among the exported ones: if object
        // 2 is hidden, names go from 1 to 3.
        const int n = i + 1;
        if (progress)
            progress(progressPercent(i, count), QStringLiteral("Generating object meshes, UVs, and materials %1 / %2\n%3")
                                                    .arg(n)
                                                    .arg(count)
                                                    .arg(object.name));
        if (selectedOnly && std::find(selection.begin(), selection.end(), i) == selection.end())
            continue;
        // Being selected does not override visibility: a hidden object is left out of a selection
        // export too.
        if (!object.visible || object.kind == 9 || object.kind == 10 || (object.kind == 0 && !showObjects))
            continue;

        const QString trimmed = object.name.trimmed();
        const QString displayName = trimmed.isEmpty() ? QStringLiteral("Object %1").arg(n) : trimmed;
        // The number in front keeps objects of equal name apart: "Wall A" as third object becomes
        // "_3_Wall_A". A single selected object has no rival and is plainly "Wall_A".
        const QString objectName =
            sanitizeExportName(selectedOnly && selection.size() == 1 ? displayName
                                                                      : QStringLiteral("%1_%2").arg(n).arg(displayName),
                               QStringLiteral("object_%1").arg(n));

        ObjExportMaterial material;
        // Each object has a material of its own, even if two look alike; the list number makes the
        // name unique, as in "show_3_material".
        material.name = sanitizeExportName(QStringLiteral("%1_%2_material").arg(base).arg(n),
                                           QStringLiteral("material_%1").arg(n));
        material.color = objectMaterialColor(object);
        // Kinds 0 and 1 need just a visible texture; the others also need an active source.
        if (object.textureVisible && (object.kind == 0 || object.kind == 1 || object.textureSourceActive)) {
            const QImage image = objectImageRgba(object);
            if (!image.isNull()) {
                // The viewer's file name comes from the material name, which is unique by its
                // number, so it needs no entry in the used names. The other form has no number in
                // it and can collide.
                const QString textureName =
                    forViewer ? QStringLiteral("%1_%2.png").arg(base, material.name)
                              : uniqueTextureName(base, sanitizeExportName(object.name, QStringLiteral("object_%1").arg(n)),
                                                  usedTextureNames);
                // If the PNG cannot be saved, the texture name stays empty and the material falls
                // back to its plain colour, without ending the export.
                if (saveTexture(image, folder.filePath(textureName), progress, i, count, object.name))
                    material.texture = textureName;
            }
        }
        // Added before it is known whether the object yields geometry, since the "usemtl" line
        // below is written in either case and must find its material.
        writer.materials.push_back(material);

        Matrix4x4 model;
        if (object.kind == 3 && cadDrawing) {
            // For the CAD drawing the projector is levelled on a copy: the rotations about X and Z
            // are dropped, the one about Y stays, and the scene object is not changed.
            GuideObject level = object;
            level.rotationX = 0.0f;
            level.rotationZ = 0.0f;
            model = modelMatrix(level);
        } else {
            model = modelMatrix(object);
        }
        // Has to be set before any geometry call, as the triangle and line writers take their
        // points through it; the matrix of the previous object would misplace this one.
        writer.matrix = model;

        writer.writeLine(QStringLiteral("o ") + objectName);
        writer.writeLine(QStringLiteral("g ") + objectName);
        writer.writeLine(QStringLiteral("usemtl ") + material.name);
        writer.text.append("s off\n");

        bool counted = false;
        if (forViewer && object.kind != 3 && object.kind != 4 && object.kind != 5) {
            // The corners the view draws when it holds them; else the surface itself, as a
            // coloured copy of a large mesh would double the memory for colours never written.
            if (!object.surfaceVertexCache.isEmpty()) {
                writeTexturedTriangles(writer, object.surfaceVertexCache);
                counted = true;
            } else {
                const SceneTexturedVertices surface = objectSurfaceTriangles(object);
                writeTexturedTriangles(writer, surface);
                counted = !surface.isEmpty();
            }
        }
        // Also reached in the viewer export when the object gave no surface, so a drawing or curve
        // made of lines alone can still be written as segments.
        if (!counted) {
            switch (object.kind) {
            case 3:
                writeObjProjectorBody(writer, object, model, cadDrawing);
                // The body is written in any case; the frustum needs the object's own setting, the
                // CAD drawing or the caller's demand.
                if (object.showProjectorFrustum || cadDrawing || forceFrustums)
                    writeObjProjectorFrustum(writer, *this, object, i, objectName, model, cadDrawing);
                counted = true;
                break;
            case 4:
                // Cameras keep their group and material, without geometry of their own.
                break;
            case 5:
                writePersonGeometry(writer, object);
                counted = true;
                break;
            default:
                counted = writeSurfaceGeometry(writer, object);
                break;
            }
        }
        if (counted) {
            ++exported;
            writer.text.append('\n');
        }
        // One check per object is enough, because the writer ignores further text after a failure;
        // it spares building the remaining meshes.
        if (writer.text.failed())
            return objWriteFailed();
    }

    // Cameras do not count, so a scene with nothing but cameras is refused and the new file is
    // discarded.
    if (exported == 0) {
        objFile.cancelWriting();
        return fail(objNothingVisibleMessage(selectedOnly));
    }
    // The OBJ text is complete and flushed before the MTL file is opened, but not yet committed,
    // so it can still be withdrawn if the MTL file fails.
    if (!finishWriting(writer.text, objFile))
        return objWriteFailed();

    QSaveFile mtlFile(folder.filePath(mtlName));
    if (!mtlFile.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        objFile.cancelWriting();
        return fail(QStringLiteral("Could not save MTL file:\n%1").arg(mtlFile.errorString()));
    }
    ExportTextWriter mtlText(&mtlFile);
    mtlText.append(objMaterialLibraryText(writer.materials));
    // Withdraws both files, since an OBJ without its matching library would lose its materials.
    const auto mtlWriteFailed = [&] {
        const QString message = QStringLiteral("Could not save MTL file:\n%1").arg(mtlFile.errorString());
        mtlFile.cancelWriting();
        objFile.cancelWriting();
        return fail(message);
    };
    if (!finishWriting(mtlText, mtlFile))
        return mtlWriteFailed();
    if (!objFile.commit()) {
        mtlFile.cancelWriting();
        return fail(QStringLiteral("Could not save OBJ file:\n%1").arg(objFile.errorString()));
    }
    if (!mtlFile.commit())
        return fail(QStringLiteral("Could not save MTL file:\n%1").arg(mtlFile.errorString()));
    return true;
}

QString objNothingVisibleMessage(bool selectedOnly)
{
    return selectedOnly ? QStringLiteral("No selected visible mesh objects are available for OBJ export.")
                        : QStringLiteral("No visible mesh objects are available for OBJ export.");
}
