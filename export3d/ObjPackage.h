#pragma once
// The OBJ/MTL package: one OBJ file in world metres (Y up), its MTL file and a PNG per
// textured object, all beside each other. It is also the geometry the DXF, Maya and HTML
// viewer exports are made from, so names and indices follow fixed rules those rely on.
#include "d3d/TexturedVertex.h"
#include "export3d/ExportTextFile.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"

#include <QByteArray>
#include <QColor>
#include <QIODevice>
#include <QString>

#include <cstddef>
#include <vector>

struct ObjExportMaterial {
    QString name;
    QColor color;    // may be invalid
    QString texture; // PNG file name in the package folder; empty when untextured
    double opacity = 1.0;
};

// A value quantised to 1e-6 per component (the third is 0 for texture coordinates).
struct ObjIndexKey {
    qint64 a = 0, b = 0, c = 0;
    bool operator==(const ObjIndexKey &other) const = default;
};
// Keys to indices in one open table: the exporters look up millions of corners, where a
// node per entry would cost an allocation each.
class ObjIndexMap {
public:
    // The index stored under key; value is stored and returned when the key is new, with
    // inserted set.
    int findOrInsert(const ObjIndexKey &key, int value, bool *inserted);
    qsizetype size() const { return count; }

private:
    struct Slot {
        ObjIndexKey key;
        int value = -1; // -1: empty
    };
    void grow();
    std::vector<Slot> slots;
    qsizetype count = 0;
};

// Positions or texture coordinates shared by every object of one package: an entry is
// written the first time its key is seen, and indices are 1-based over the whole file.
struct ObjIndexTable {
    ObjIndexMap lookup;
    int next = 1;
    ExportTextWriter *stream = nullptr;

    int positionIndex(const D3D11SceneWidget::Vector3 &worldPoint);
    int texCoordIndex(float u, float v);
};

// The state of one package being written: the OBJ text on its way to the file, both index
// tables, the materials in creation order and the matrix points are written through.
struct ObjPackageWriter {
    explicit ObjPackageWriter(QIODevice *device);
    ObjPackageWriter(const ObjPackageWriter &) = delete;
    ObjPackageWriter &operator=(const ObjPackageWriter &) = delete;

    // Once a write failed, nothing more is written.
    ExportTextWriter text;
    ObjIndexTable positions;
    ObjIndexTable texCoords;
    std::vector<ObjExportMaterial> materials;
    Matrix4x4 matrix;
    QString base;

    void writeLine(const QString &line);
};

// Six decimals in fixed notation; infinite or NaN values and negative zero as 0.000000.
void appendObjNumber(QByteArray &out, double value);

// "f" lines: each vertex as position index / texture index, v written as 1 - v.
void writeObjTexturedTriangle(ObjPackageWriter &writer, const TexturedVertex &a, const TexturedVertex &b,
                              const TexturedVertex &c);
// A triangle without texture of its own: its corners get (0, 1), (1, 1) and (0, 0).
void writeObjUnitTriangle(ObjPackageWriter &writer, const D3D11SceneWidget::Vector3 &a,
                          const D3D11SceneWidget::Vector3 &b, const D3D11SceneWidget::Vector3 &c);
void writeObjLine(ObjPackageWriter &writer, const D3D11SceneWidget::Vector3 &a, const D3D11SceneWidget::Vector3 &b);

// The colour of an object's material: a projector's own colour (green by default), else the
// mesh colour, else a grey (blue for a person) by kind.
QColor objectMaterialColor(const D3D11SceneWidget::GuideObject &object);

// Object, material and node names for the exporters: letters (accented and CJK ones too)
// and digits kept, everything else one underscore, never leading with a digit; the
// fallback when nothing is left. Equal candidates give equal names.
QString sanitizeExportName(QString candidate, const QString &fallback);

// The MTL text of the materials, in list order.
QByteArray objMaterialLibraryText(const std::vector<ObjExportMaterial> &materials);

// The package's refusal when the view (the selection, with selectedOnly) shows nothing it
// can write; a command that builds something else from the package can say it its own way.
QString objNothingVisibleMessage(bool selectedOnly);
