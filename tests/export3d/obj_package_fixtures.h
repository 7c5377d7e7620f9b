/*
 * Builds scene objects in memory and checks the OBJ packages exported from them. The builders
 * return plain GuideObject values, which a test appends to an ExportProbe before it exports. The
 * files written are then compared byte for byte with golden files, parsed into ObjText, or handed
 * to an external reader through runTool. The helpers keep no state between calls and report
 * failure through their return values, so a caller has to look at these.
 */
#pragma once
// Scenes, an OBJ reader and the independent readers (python3, assimp) shared by the OBJ
// package tests.
#include "export3d/ObjPackage.h"
#include "scene/core/SceneObject.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

// Opens the widget's object list to the tests: they add objects and change them in place without
// going through the user interface.
class ExportProbe : public D3D11SceneWidget {
public:
    using D3D11SceneWidget::D3D11SceneWidget;
    // Takes the object by value, so the test can change its own copy and append it again.
    int append(GuideObject object) { return appendNewObject(std::move(object)); }
    // The index is not checked, and a negative one turns into a huge size_t, so it has to name an
    // existing object.
    GuideObject &object(int index) { return objects[size_t(index)]; }
};

namespace obj_test {

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

// Fields not set here keep GuideObject's defaults, so a change of those defaults can reach the
// golden files.
inline GuideObject objectOfKind(int kind, const QString &name)
{
    GuideObject object;
    object.kind = kind;
    object.name = name;
    object.showDimensions = false;
    return object;
}

// A plane showing a solid colour: no picture, and its texture switched off.
inline GuideObject solidPlane(const QString &name, float halfWidth, float halfHeight)
{
    GuideObject plane = objectOfKind(1, name);
    // Half sizes in metres: 1.0 and 0.5 give a plane 2 m wide and 1 m high around its position.
    plane.halfWidth = halfWidth;
    plane.halfHeight = halfHeight;
    plane.textureVisible = false;
    return plane;
}

inline GuideObject projector(const QString &name)
{
    // These values are fixed here so that the drawn body and throw do not follow the defaults.
    // With both lens shifts at zero the throw is not shifted to a side.
    GuideObject object = objectOfKind(3, name);
    object.halfWidth = 0.2f;
    object.halfHeight = 0.1f;
    object.throwRatio = 1.0f;
    object.lensShiftX = 0.0f;
    object.lensShiftY = 0.0f;
    object.resolutionWidth = 1920;
    object.resolutionHeight = 1200;
    return object;
}

// Only the position varies; the colour is one opaque mid grey.
inline D3D11SceneWidget::ColorVertex colorVertex(float x, float y, float z)
{
    return D3D11SceneWidget::ColorVertex{x, y, z, 0.5f, 0.5f, 0.5f, 1.0f};
}

// A file that cannot be opened and an empty file both give an empty array, so callers that must
// tell success from failure check for emptiness.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the old content and counts a short write as a failure. The folder must already exist.
inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Compares the package's OBJ and MTL text with the golden files of that name; empty when
// both match. With TG_WRITE_GOLDEN set the golden files are written from the package first.
inline QString goldenMismatch(const QString &folder, const QString &name)
{
    const QString golden = QStringLiteral(TG_TEST_DATA_DIR "/") + name;
    // Stops at the first file that differs, so a wrong .obj hides the state of the .mtl.
    for (const QString &suffix : {QStringLiteral(".obj"), QStringLiteral(".mtl")}) {
        const QByteArray written = readAll(folder + QLatin1Char('/') + name + suffix);
        if (qEnvironmentVariableIsSet("TG_WRITE_GOLDEN"))
            writeAll(golden + suffix, written);
        // The check for emptiness matters when both files are missing: two empty arrays would
        // compare as equal. It runs in writing mode too, so a golden file that could not be
        // written is reported.
        if (written.isEmpty() || written != readAll(golden + suffix))
            return QStringLiteral("%1%2 differs from its golden file:\n%3").arg(name, suffix, QString::fromUtf8(written));
    }
    return QString();
}

// The parts of an OBJ file the tests look at, by group.
struct ObjGroup {
    QString name;
    // The last usemtl line of the group wins.
    QString material;
    std::vector<std::array<std::pair<int, int>, 3>> faces; // (position, texture) 1-based
    // Ends of each segment, as 1-based position numbers.
    std::vector<std::pair<int, int>> lines;
};

// Positions and texture coordinates are numbered through the whole file, so the numbers in a
// group's faces index these shared lists, not lists of the group.
struct ObjText {
    std::vector<Vector3> positions;
    std::vector<std::pair<float, float>> texCoords;
    std::vector<ObjGroup> groups;
    QStringList objectLines;

    // The first group of that name, or null. The pointer goes into groups and is valid only while
    // this ObjText lives unchanged.
    const ObjGroup *group(const QString &name) const
    {
        for (const ObjGroup &g : groups)
            if (g.name == name)
                return &g;
        return nullptr;
    }
    // Takes the number as the file writes it: position(1) is positions[0]. The index must lie
    // between 1 and the number of positions.
    Vector3 position(int index) const { return positions[size_t(index - 1)]; }
};

// Looks at the first word of each line and skips what does not fit, without an error. A face with
// four corners, or a face before the first group, is therefore missing from the result.
inline ObjText parseObj(const QByteArray &bytes)
{
    ObjText out;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString &key = parts.front();
        if (key == QLatin1String("v") && parts.size() == 4) {
            out.positions.push_back({parts[1].toFloat(), parts[2].toFloat(), parts[3].toFloat()});
        } else if (key == QLatin1String("vt") && parts.size() == 3) {
            out.texCoords.push_back({parts[1].toFloat(), parts[2].toFloat()});
        } else if (key == QLatin1String("o")) {
            // Cut from the whole line instead of the split parts, so that a name with spaces stays
            // in one piece.
            out.objectLines << line.mid(2);
        } else if (key == QLatin1String("g")) {
            out.groups.push_back(ObjGroup{line.mid(2), {}, {}, {}});
        } else if (key == QLatin1String("usemtl") && !out.groups.empty()) {
            out.groups.back().material = line.mid(7);
        } else if (key == QLatin1String("f") && parts.size() == 4 && !out.groups.empty()) {
            std::array<std::pair<int, int>, 3> face;
            for (int k = 0; k < 3; ++k) {
                const QStringList pair = parts[k + 1].split(QLatin1Char('/'));
                // "5/7" gives (5, 7). A corner without a texture, as "5" or "5//2", gives (5, 0),
                // and 0 is no valid OBJ number.
                face[size_t(k)] = {pair.value(0).toInt(), pair.value(1).toInt()};
            }
            out.groups.back().faces.push_back(face);
        } else if (key == QLatin1String("l") && parts.size() == 3 && !out.groups.empty()) {
            out.groups.back().lines.push_back({parts[1].toInt(), parts[2].toInt()});
        }
    }
    return out;
}

// Output and exit code of a program run to its end.
struct ToolRun {
    // Stays -1 when the program did not start or did not finish in time.
    int exitCode = -1;
    QString output;
};

inline ToolRun runTool(const QString &program, const QStringList &arguments,
                       QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
{
    QProcess process;
    process.setProcessChannelMode(channels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(30000) || !process.waitForFinished(300000))
        return run;
    // A crashed program has no meaningful exit code; -1 keeps it from passing as success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// What assimp reads from a package: the total face count and, per mesh, vertices and faces.
struct AssimpCounts {
    // Set only after the total face count was found; the meshes alone do not make it true.
    bool ok = false;
    int faces = -1;
    QHash<QString, std::pair<int, int>> meshes;
};

inline AssimpCounts assimpInfo(const QString &objPath)
{
    AssimpCounts counts;
    const ToolRun run = runTool(QStringLiteral("assimp"), {QStringLiteral("info"), objPath});
    if (run.exitCode != 0)
        return counts;
    const QRegularExpression faces(QStringLiteral("^Faces:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    // "  0 (Wall): [4 / 1 / 2 |" gives Wall with 4 vertices and 2 faces; the middle number is
    // skipped. The greedy name group allows parentheses inside a name.
    const QRegularExpression mesh(QStringLiteral("^\\s+\\d+ \\((.*)\\): \\[(\\d+) / \\d+ / (\\d+) \\|"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch total = faces.match(run.output);
    if (!total.hasMatch())
        return counts;
    counts.faces = total.captured(1).toInt();
    for (auto it = mesh.globalMatch(run.output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A later mesh of the same name replaces the earlier one.
        counts.meshes.insert(m.captured(1), {m.captured(2).toInt(), m.captured(3).toInt()});
    }
    counts.ok = true;
    return counts;
}

// The Python reader (tests/export3d/check_obj_package.py): exit code 0 and its report.
inline ToolRun pythonCheck(const QString &objPath, const QStringList &options = {})
{
    return runTool(QStringLiteral("python3"),
                   QStringList{QStringLiteral(TG_TEST_DATA_DIR "/../check_obj_package.py"), objPath} + options);
}

} // namespace obj_test
