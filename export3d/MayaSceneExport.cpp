#include "export3d/MayaSceneExport.h"

#include "export3d/ExportTextFile.h"
#include "export3d/ObjPackage.h"
#include "export3d/SceneExportCommon.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>

QString melStringContent(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return out;
}

namespace {

const char *const kImportBlock[] = {
    "string $tarvolentGuideSceneRoots[];\n",
    "for ($tarvolentGuideNode in $tarvolentGuideSceneNodes) {\n",
    "\tif (`objectType -isType \"transform\" $tarvolentGuideNode`) {\n",
    "\t\tstring $tarvolentGuideParents[] = `listRelatives -parent $tarvolentGuideNode`;\n",
    "\t\tint $tarvolentGuideParentImported = 0;\n",
    "\t\tfor ($tarvolentGuideParent in $tarvolentGuideParents) {\n",
    "\t\t\tfor ($tarvolentGuideCandidate in $tarvolentGuideSceneNodes) {\n",
    "\t\t\t\tif ($tarvolentGuideParent == $tarvolentGuideCandidate) {\n",
    "\t\t\t\t\t$tarvolentGuideParentImported = 1;\n",
    "\t\t\t\t}\n",
    "\t\t\t}\n",
    "\t\t}\n",
    "\t\tif (!$tarvolentGuideParentImported) {\n",
    "\t\t\t$tarvolentGuideSceneRoots[size($tarvolentGuideSceneRoots)] = $tarvolentGuideNode;\n",
    "\t\t}\n",
    "\t}\n",
    "}\n",
    "if (size($tarvolentGuideSceneRoots) > 0) {\n",
    "\tstring $tarvolentGuideSceneGroup = `createNode transform -name \"TarvolentGuide_Scene_cm\"`;\n",
    "\tsetAttr ($tarvolentGuideSceneGroup + \".translate\") -type \"double3\" 0 0 0;\n",
    "\tsetAttr ($tarvolentGuideSceneGroup + \".rotatePivot\") -type \"double3\" 0 0 0;\n",
    "\tsetAttr ($tarvolentGuideSceneGroup + \".scalePivot\") -type \"double3\" 0 0 0;\n",
    "\tfor ($tarvolentGuideRoot in $tarvolentGuideSceneRoots) {\n",
    "\t\tparent -absolute $tarvolentGuideRoot $tarvolentGuideSceneGroup;\n",
    "\t}\n",
};

void appendSpaced(QByteArray &out, std::initializer_list<double> values)
{
    bool first = true;
    for (const double value : values) {
        if (!first)
            out.append(' ');
        first = false;
        appendObjNumber(out, value);
    }
}

void appendCentimetres(QByteArray &out, const SceneVector3 &p)
{
    appendSpaced(out, {double(p.x) * 100.0, double(p.y) * 100.0, double(p.z) * 100.0});
}

void appendSetting(QByteArray &out, const char *attribute, double value)
{
    out.append("\tsetAttr \"");
    out.append(attribute);
    out.append("\" ");
    appendObjNumber(out, value);
    out.append(";\n");
}

QByteArray mayaSceneText(const D3D11SceneWidget::GuideObject &object, float throwDistance,
                         const QString &importPath, bool frustumCurves)
{
    const bool camera = object.kind == 4;
    const QString objectName = sanitizeExportName(object.name, camera ? QStringLiteral("Camera") : QStringLiteral("Projector"));
    const QByteArray cameraName =
        sanitizeExportName(QStringLiteral("%1_Camera").arg(objectName), QStringLiteral("Projector_Camera")).toUtf8();
    const QString frustumName =
        sanitizeExportName(QStringLiteral("%1_Frustum").arg(objectName), QStringLiteral("Projector_Frustum"));

    QByteArray out;
    out.append("//Maya ASCII projector scene exported by TarvolentGuide\n");
    out.append("//TarvolentGuide world units are meters. Maya scene units are centimeters.\n");
    out.append("requires maya \"2024\";\n");
    out.append("currentUnit -linear \"cm\" -angle \"degree\" -time \"film\";\n");
    if (!importPath.isEmpty()) {
        out.append("string $tarvolentGuideSceneNodes[] = `file -import -returnNewNodes -type \"OBJ\" "
                   "-ignoreVersion -mergeNamespacesOnClash false -namespace \"TarvolentGuideScene\" "
                   "-options \"mo=1\" \"");
        out.append(melStringContent(importPath).toUtf8());
        out.append("\"`;\n");
        for (const char *line : kImportBlock)
            out.append(line);
        out.append("\tsetAttr ($tarvolentGuideSceneGroup + \".scale\") -type \"double3\" ");
        appendSpaced(out, {100.0, 100.0, 100.0});
        out.append(";\n}\n");
    }

    const Matrix4x4 model = modelMatrix(object);
    const SceneVector3 lensPoint = transformPoint({0.0f, 0.0f, 0.0f}, model);
    const double toDegrees = 180.0 / 3.1415927410125732;
    const ExportLens lens = exportLens(object);
    out.append("createNode transform -n \"" + cameraName + "\";\n");
    out.append("\tsetAttr \".t\" -type \"double3\" ");
    appendCentimetres(out, lensPoint);
    out.append(";\n\tsetAttr \".r\" -type \"double3\" ");
    appendSpaced(out, {object.rotationX * toDegrees, object.rotationY * toDegrees, object.rotationZ * toDegrees});
    out.append(";\n");
    out.append("createNode camera -n \"" + cameraName + "Shape\" -p \"" + cameraName + "\";\n");
    appendSetting(out, ".hfa", lens.filmWidth);
    appendSetting(out, ".vfa", lens.filmHeight);
    appendSetting(out, ".fl", lens.focalLengthMm);
    appendSetting(out, ".hfo", lens.filmOffsetX);
    appendSetting(out, ".vfo", lens.filmOffsetY);
    out.append("\tsetAttr \".ncp\" 1.000000;\n");
    appendSetting(out, ".fcp", exportFarClip(throwDistance) * 100.0);
    out.append("\tsetAttr \".displayFilmGate\" yes;\n\tsetAttr \".displayResolution\" yes;\n");

    if (frustumCurves) {
        // The frame at the drawing distance in front of the lens, shifted like the picture.
        const float aspect = float(std::max(object.resolutionWidth, 1)) / float(std::max(object.resolutionHeight, 1));
        const float t = std::clamp(object.throwRatio, 0.1f, 10.0f);
        const float sx = std::clamp(object.lensShiftX, -100.0f, 100.0f) / 100.0f;
        const float sy = std::clamp(object.lensShiftY, -100.0f, 100.0f) / 100.0f;
        const float d = throwDistance;
        const float hw = d / (2.0f * t), hh = hw / std::max(aspect, 0.001f);
        const float cx = 2.0f * hw * sx, cy = -2.0f * hh * sy;
        const std::array<SceneVector3, 4> corners = {
            transformPoint({cx - hw, cy + hh, -d}, model), transformPoint({cx + hw, cy + hh, -d}, model),
            transformPoint({cx + hw, cy - hh, -d}, model), transformPoint({cx - hw, cy - hh, -d}, model)};
        const std::pair<const char *, std::pair<SceneVector3, SceneVector3>> edges[] = {
            {"Lens_TopLeft", {lensPoint, corners[0]}},  {"Lens_TopRight", {lensPoint, corners[1]}},
            {"Lens_BottomRight", {lensPoint, corners[2]}}, {"Lens_BottomLeft", {lensPoint, corners[3]}},
            {"Top", {corners[0], corners[1]}},          {"Right", {corners[1], corners[2]}},
            {"Bottom", {corners[2], corners[3]}},       {"Left", {corners[3], corners[0]}}};
        for (const auto &[label, ends] : edges) {
            const QString edgeName = sanitizeExportName(QStringLiteral("%1_%2").arg(frustumName, QLatin1String(label)),
                                                        QStringLiteral("Projector_Frustum_Edge"));
            out.append("curve -d 1 -n \"" + edgeName.toUtf8() + "\" -p ");
            appendCentimetres(out, ends.first);
            out.append(" -p ");
            appendCentimetres(out, ends.second);
            out.append(" -k 0 -k 1;\n");
        }
    }
    return out;
}

} // namespace

bool D3D11SceneWidget::exportProjectorMayaScene(const QString &path, QString *error, MayaSceneExportOptions options)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const GuideObject *object = currentObject();
    if (!object || (object->kind != 3 && object->kind != 4))
        return fail(QStringLiteral("Select a projector or camera object first."));
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Could not create export folder:\n%1").arg(QDir::toNativeSeparators(folder)));
    QString base = info.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("projector_scene");

    ExportTextFile file(path);
    if (!file.open())
        return fail(QStringLiteral("Could not save projector scene file:\n%1").arg(file.errorString()));

    QString importPath;
    if (options.includeSceneObj) {
        const QString packageName = base + QStringLiteral("_scene.obj");
        QString packageError;
        if (exportObjPackage(QDir(folder).filePath(packageName), &packageError, false, false, false, false, {})) {
            importPath = packageName;
        } else if (!packageError.contains(QLatin1String("No visible"), Qt::CaseInsensitive)) {
            // No scene file either: one that imports nothing would pass for a whole export.
            file.cancel();
            return fail(QStringLiteral("Could not export companion OBJ scene:\n%1").arg(packageError));
        }
    }
    file.writer().append(mayaSceneText(*object, projectorThrowDistance(*object), importPath, options.includeFrustumCurves));
    if (!file.commit())
        return fail(QStringLiteral("Could not save projector scene file:\n%1").arg(file.errorString()));
    return true;
}
