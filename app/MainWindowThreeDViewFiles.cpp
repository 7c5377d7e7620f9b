// Pointing an image plane, OBJ or DXF object of the active 3D view at another file, from the
// "Change File" dialog or a path typed into the Selected Object panel.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QStatusBar>

namespace {

const QString kImageImportKey = QStringLiteral("paths/3dImageImportDirectory");
const QString kObjImportKey = QStringLiteral("paths/objImportDirectory");
const QString kDxfImportKey = QStringLiteral("paths/dxfImportDirectory");

constexpr int kObjMeshCode = -200004;
constexpr int kDxfMeshCode = -200010;
constexpr int kFileChangedMs = 2500;

// Paths are shown as typed, never read as markup.
void warnPlainText(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// One spelling per file: separators, "." and ".." and doubled slashes do not make it another.
QString comparablePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// The current object's file; empty when it has none. image tells which kind it is.
QString currentObjectFile(const D3D11SceneWidget *scene, bool *image)
{
    const QString imageFile = scene->currentImageFilePath();
    *image = !imageFile.isEmpty();
    return *image ? imageFile : scene->currentMeshFilePath();
}

} // namespace

void MainWindow::change3DObjectFile()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QWidget *parent = activeThreeDViewTab ? static_cast<QWidget *>(activeThreeDViewTab) : this;
    bool imageMode = false;
    const QString current = scene && scene->hasCurrentObject() ? currentObjectFile(scene, &imageMode) : QString();
    if (current.isEmpty()) {
        warnPlainText(parent, tr("Change File"), tr("Select an imported mesh or image object first."));
        return;
    }
    const QFileInfo currentInfo(current);
    const QString start = currentInfo.exists()
                              ? currentInfo.absolutePath()
                              : lastDirectory(imageMode ? kImageImportKey : kObjImportKey, fileDialogStartDirectory());
    const QString chosen =
        imageMode ? QFileDialog::getOpenFileName(parent, tr("Change Image"), start,
                                                 tr("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.ico *.tif "
                                                    "*.tiff);;All Files (*)"))
                  : QFileDialog::getOpenFileName(parent, tr("Change Mesh"), start,
                                                 tr("Mesh Files (*.obj *.dxf);;Wavefront OBJ (*.obj);;AutoCAD DXF (*.dxf)"));
    if (!chosen.isEmpty())
        replace3DObjectFile(chosen);
}

void MainWindow::replace3DObjectFile(const QString &path)
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (active3DView.updatingSelectedObjectPanel || !scene || !scene->hasCurrentObject())
        return;
    bool imageMode = false;
    const QString current = currentObjectFile(scene, &imageMode);
    const QString trimmed = path.trimmed();
    // Nothing to change: the panel shows the object's real file again.
    if (current.isEmpty() || trimmed.isEmpty() || comparablePath(trimmed) == comparablePath(current)) {
        updateSelectedObjectPanel();
        return;
    }
    QWidget *parent = activeThreeDViewTab ? static_cast<QWidget *>(activeThreeDViewTab) : this;
    const QFileInfo file(trimmed);
    const QString suffix = file.suffix().toLower();
    const QString absolute = file.absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(trimmed);
    QString error;

    if (!imageMode) {
        const QString title = tr("Change Mesh");
        const bool dxf = suffix == QLatin1String("dxf");
        if (!file.isFile() || !(dxf || suffix == QLatin1String("obj"))) {
            warnPlainText(parent, title, tr("Select a valid OBJ or DXF file:\n%1").arg(shown));
            updateSelectedObjectPanel();
            return;
        }
        if (!scene->replaceCurrentMesh(absolute, dxf ? kDxfMeshCode : kObjMeshCode, &error)) {
            warnPlainText(parent, title, error.isEmpty() ? tr("Mesh import failed.") : error);
            updateSelectedObjectPanel();
            return;
        }
        storeLastDirectory(dxf ? kDxfImportKey : kObjImportKey, file.absolutePath());
        update3DObjectList();
        update3DObjectOptionRows(scene->hasCurrentObject());
        statusBar()->showMessage(tr("Mesh file changed."), kFileChangedMs);
        return;
    }

    const QString title = tr("Change Image");
    if (!file.isFile() || !QImageReader(absolute).canRead()) {
        warnPlainText(parent, title, tr("Select a valid image file:\n%1").arg(shown));
        updateSelectedObjectPanel();
        return;
    }
    if (!scene->replaceCurrentImage(absolute, &error)) {
        warnPlainText(parent, title, error.isEmpty() ? tr("Image import failed.") : error);
        updateSelectedObjectPanel();
        return;
    }
    storeLastDirectory(kImageImportKey, file.absolutePath());
    update3DObjectList();
    update3DObjectOptionRows(scene->hasCurrentObject());
    statusBar()->showMessage(tr("Image file changed."), kFileChangedMs);
}
