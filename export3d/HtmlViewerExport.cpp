// The HTML 3D viewer export: the page template with the scene document written where its
// placeholder stands. The view draws nothing meanwhile, and its export flag is put back on
// every way out.
#include "export3d/ExportTextFile.h"
#include "export3d/HtmlSceneDocument.h"
#include "export3d/HtmlTexturePacker.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QString>
#include <QVariant>

#include <functional>

namespace {

const QByteArray kScenePlaceholder = QByteArrayLiteral("__TARVOLENT_SCENE_JSON__");

bool failViewerExport(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool D3D11SceneWidget::exportHtmlViewer(const QString &path, QString *error,
                                        const std::function<void(int percent, const QString &text)> &progress)
{
    // An export inside another keeps the outer one's flag when it ends.
    const bool wasActive = property("webSceneExportActive").toBool();
    setProperty("webSceneExportActive", true);
    const auto restoreActive = qScopeGuard([this, wasActive] {
        setProperty("webSceneExportActive", wasActive);
        update();
    });
    HtmlExportProgress state;
    state.callback = progress;
    state.report(0, QStringLiteral("1 / 6 · Preparing viewer template and temporary workspace"));

    QFile templateFile(htmlViewerTemplatePath);
    if (!templateFile.open(QIODevice::ReadOnly))
        return failViewerExport(error, QStringLiteral("HTML viewer resource is missing."));
    const QByteArray page = templateFile.readAll();
    if (page.count(kScenePlaceholder) != 1)
        return failViewerExport(error, QStringLiteral("HTML viewer template is invalid."));

    // Staging folder, package, textures, objects and dimensions: steps 1 (its end) to 5.
    QJsonObject document;
    QByteArray obj;
    if (!buildHtmlSceneDocument(state, document, error, &obj))
        return false;

    // The page goes out piece by piece: the OBJ text is escaped on its way into the file
    // instead of being copied into a document and a page first.
    state.report(95, QStringLiteral("6 / 6 · Packaging scene JSON and textures"));
    const qsizetype jsonSize = writeHtmlSceneJson(nullptr, document, obj);
    state.report(97, QStringLiteral("6 / 6 · Building HTML · Scene data %1 MB")
                         .arg(double(jsonSize) / 1048576.0, 0, 'f', 2));
    const qsizetype at = page.indexOf(kScenePlaceholder);
    const qsizetype rest = at + kScenePlaceholder.size();
    // The old page stays until the whole new one is on disk.
    ExportTextFile out(path);
    if (!out.open(false))
        return failViewerExport(error, out.errorString());
    out.writer().append(page.constData(), size_t(at));
    writeHtmlSceneJson(&out.writer(), document, obj);
    out.writer().append(page.constData() + rest, size_t(page.size() - rest));
    if (!out.commit())
        return failViewerExport(error, out.errorString());
    state.report(100, QStringLiteral("6 / 6 · Scene file complete"));
    return true;
}
