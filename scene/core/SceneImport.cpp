// DXF drawings and OBJ meshes entering a scene, read from their files or, for a stored
// view whose file is gone, as placeholders that keep the file's path for the next save.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/DxfReader.h"
#include "scene/geometry/ObjReader.h"

#include <QDir>
#include <QFileInfo>

namespace {

using Reader = bool (*)(const QString &, D3D11SceneWidget::GuideObject &, QString *);

} // namespace

bool D3D11SceneWidget::importFile(bool dxf, const QString &path, const QString &name, int sourceCode, QString *error)
{
    const Reader read = dxf ? &readDxfFile : &readObjFile;
    GuideObject object;
    if (!read(path, object, error))
        return false;
    recordUndoState();
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        object.name = trimmed;
    object.sourceCode = sourceCode;
    appendNewObject(std::move(object));
    sceneGeometryDirty = true;
    if (direct3DReady)
        updateObjectGeometry();
    selectObject(int(objects.size()) - 1);
    notifySceneChanged();
    requestRender();
    return true;
}

bool D3D11SceneWidget::importDxfFile(const QString &path, const QString &name, int sourceCode, QString *error)
{
    return importFile(true, path, name, sourceCode, error);
}

bool D3D11SceneWidget::importObjFile(const QString &path, const QString &name, int sourceCode, QString *error)
{
    return importFile(false, path, name, sourceCode, error);
}

bool D3D11SceneWidget::addMissingFileObject(bool dxf, const QString &path, const QString &name, int sourceCode)
{
    const QString normalized = QDir::fromNativeSeparators(path).trimmed();
    if (normalized.isEmpty())
        return false;
    GuideObject object;
    object.kind = dxf ? 7 : 6;
    object.name = name.trimmed();
    if (object.name.isEmpty())
        object.name = QFileInfo(normalized).completeBaseName();
    if (object.name.isEmpty())
        object.name = dxf ? QStringLiteral("DXF") : QStringLiteral("OBJ");
    object.sourceFilePath = normalized;
    object.sourceCode = sourceCode;
    object.textureVisible = false;
    // Nothing to build or upload: the file is missing.
    object.textureDirty = false;
    object.labelTexturesDirty = false;
    object.geometryDirty = false;
    object.labelQuadsDirty = false;
    if (dxf) {
        object.meshColor = QColor(238, 178, 70, 255);
        object.showShading = false;
        object.pivotBottomCenter = true;
    }
    recordUndoState();
    appendNewObject(std::move(object));
    sceneGeometryDirty = true;
    selectObject(int(objects.size()) - 1);
    notifySceneChanged();
    requestRender();
    return true;
}

bool D3D11SceneWidget::addMissingDxfObject(const QString &path, const QString &name, int sourceCode)
{
    return addMissingFileObject(true, path, name, sourceCode);
}

bool D3D11SceneWidget::addMissingObjObject(const QString &path, const QString &name, int sourceCode)
{
    return addMissingFileObject(false, path, name, sourceCode);
}
