// The Add Objects commands of a 3D View: one object per kind with its default sizes, image
// planes and OBJ or DXF meshes from dialogs, drops and lists, and the Add Person dialog.
// Every command works on the active view; the panel's buttons and the scene's drops make
// their tab the active one first.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObjectFiles.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

using Scene = D3D11SceneWidget;

const QString kImageFolderKey = QStringLiteral("paths/3dImageImportDirectory");
const QString kObjFolderKey = QStringLiteral("paths/objImportDirectory");
const QString kDxfFolderKey = QStringLiteral("paths/dxfImportDirectory");
// "All Files (*)": here a file name need not have a dot.
const char *const kImageFilter =
    "Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.ico *.tif *.tiff);;All Files (*)";
constexpr int kCurveNoticeMs = 3500;

QStringList withoutDuplicates(const QStringList &paths)
{
    QStringList unique;
    for (const QString &path : paths) {
        if (!unique.contains(path))
            unique.append(path);
    }
    return unique;
}

bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// What one mesh file kind needs: its dialog, folder key, reader, name and message.
struct MeshFileKind {
    const char *title;
    const char *filter;
    QString folderKey;
    int sourceCode;
    bool dxf;
    const char *failure;
};

const MeshFileKind &objKind()
{
    static const MeshFileKind kind{"Add OBJ Mesh", "Wavefront OBJ (*.obj)", kObjFolderKey, Scene::ObjMeshSourceCode,
                                   false, "OBJ import failed."};
    return kind;
}

const MeshFileKind &dxfKind()
{
    static const MeshFileKind kind{"Add DXF", "AutoCAD DXF (*.dxf)", kDxfFolderKey, Scene::DxfSourceCode, true,
                                   "DXF import failed."};
    return kind;
}

bool importMesh(Scene *scene, const MeshFileKind &kind, const QString &path, QString *error)
{
    return kind.dxf ? scene->importDxfFile(path, dxfObjectName(path), kind.sourceCode, error)
                    : scene->importObjFile(path, objObjectName(path), kind.sourceCode, error);
}

} // namespace

void MainWindow::finish3DObjectAdding(int objectCountBefore)
{
    Scene *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    // Hidden objects cannot be selected, so the scene left the new one unselected.
    if (!scene->objectsShown()) {
        scene->setShowObjects(true);
        if (scene->objectCount() > objectCountBefore)
            scene->selectObject(scene->objectCount() - 1);
    }
    updateTextureSourcePanel();
    update3DObjectOptionRows(scene->hasCurrentObject());
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::add3DPlane()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addImagePlane(defaultPlaneImage(), QStringLiteral("Plane"), 6000, 3000, Scene::PlaneSourceCode, 0.0f,
                             true, QString(), 0, 0);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DCylinder()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addCylinderWall(QStringLiteral("Cylinder"), 4000, 3000, 180.0f, Scene::CylinderWallSourceCode);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DBox()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addBox(defaultBoxName(), 1000, 1000, 1000, Scene::BoxSourceCode);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DHorseshoe()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addHorseshoe(QStringLiteral("Horseshoe"), 6000, 3000, 4000, 800, Scene::HorseshoeSourceCode, 0.0f, 0, 0,
                            36);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DLShape()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addLShape(defaultLShapeName(), 4000, 3000, 4000, 800, Scene::LShapeSourceCode, 0.0f, 0, 0, 36);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DSphere()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addSphere(defaultSphereName(), 2000, 4000, Scene::SphereSourceCode, 0.0f, 48, 32, 0.0f, 360.0f, 0.0f,
                         180.0f);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DCirclePlane()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addCirclePlane(defaultCirclePlaneName(), 2000, Scene::CirclePlaneSourceCode, 0.0f, 48, 32, 0, 0, 360.0f);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DProjector()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addProjector(defaultProjectorName(), 520, 260, Scene::ProjectorSourceCode);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DCamera()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addCamera(defaultCameraName(), 300, 260, Scene::CameraSourceCode);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DPerson()
{
    if (!active3DView.sceneWidget)
        return;
    // The dialog's event loop may close the view.
    const QPointer<Scene> target(active3DView.sceneWidget);
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Add Person"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QLabel(tr("Height"), &dialog));
    auto *height = new QSpinBox(&dialog);
    height->setRange(1, 100000);
    height->setSingleStep(10);
    height->setValue(1700);
    row->addWidget(height, 1);
    row->addWidget(new QLabel(tr("mm"), &dialog));
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || !target || target != active3DView.sceneWidget)
        return;
    const int before = target->objectCount();
    const int h = height->value();
    target->addPerson(personObjectName(h), personWidthForHeight(h), h, Scene::PersonSourceCode);
    finish3DObjectAdding(before);
}

void MainWindow::add3DCurve()
{
    Scene *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    const int before = scene->objectCount();
    scene->addBezierCurve(defaultCurveName(), Scene::CurveSourceCode);
    finish3DObjectAdding(before);
    statusBar()->showMessage(tr("Click points on the y=0 plane. Right-click or Esc to finish."), kCurveNoticeMs);
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::add3DDistanceMeasure()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addDistanceMeasure(defaultDistanceMeasureName(), 1000, Scene::DistanceMeasureSourceCode);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DComment()
{
    if (Scene *scene = active3DView.sceneWidget) {
        const int before = scene->objectCount();
        scene->addAnnotationComment(defaultCommentName(), QStringLiteral("Comment"), Scene::CommentSourceCode);
        finish3DObjectAdding(before);
    }
}

void MainWindow::add3DImage()
{
    if (!active3DView.sceneWidget)
        return;
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Add Image"), lastDirectory(kImageFolderKey, fileDialogStartDirectory()), tr(kImageFilter));
    if (files.isEmpty())
        return;
    storeLastDirectory(kImageFolderKey, QFileInfo(files.constFirst()).absolutePath());
    add3DImageFiles(files);
}

void MainWindow::add3DImageFiles(const QStringList &paths)
{
    add3DFileList(paths, tr("Add Image"), [this](Scene *scene, const QString &path) {
        if (!isRegularFile(path))
            return tr("%1: file not found.").arg(QDir::toNativeSeparators(path));
        const QFileInfo info(path);
        const QString absolute = info.absoluteFilePath();
        const QImage image = readImageFile(absolute);
        if (image.isNull())
            return tr("%1: image load failed.").arg(QDir::toNativeSeparators(absolute));
        // One pixel is one millimetre.
        scene->addImagePlane(image, imageObjectName(absolute), std::max(1, image.width()),
                             std::max(1, image.height()), Scene::ImageFileSourceCode, 0.0f, false, absolute, 0, 0);
        storeLastDirectory(kImageFolderKey, info.absolutePath());
        return QString();
    });
}

void MainWindow::add3DFileList(const QStringList &paths, const QString &boxTitle,
                               const std::function<QString(D3D11SceneWidget *, const QString &)> &addOne)
{
    Scene *scene = active3DView.sceneWidget;
    if (!scene || paths.isEmpty())
        return;
    const int before = scene->objectCount();
    QStringList errors;
    bool added = false;
    for (const QString &path : withoutDuplicates(paths)) {
        const QString error = addOne(scene, path);
        if (error.isEmpty())
            added = true;
        else
            errors.append(error);
    }
    if (added)
        finish3DObjectAdding(before);
    if (!errors.isEmpty())
        show3DFileWarning(boxTitle, errors.join(QLatin1Char('\n')));
}

void MainWindow::add3DObj()
{
    add3DMeshFile(true);
}

void MainWindow::add3DDxf()
{
    add3DMeshFile(false);
}

void MainWindow::add3DMeshFile(bool obj)
{
    if (!active3DView.sceneWidget)
        return;
    const QPointer<Scene> target(active3DView.sceneWidget);
    const MeshFileKind &kind = obj ? objKind() : dxfKind();
    const QString title = tr(kind.title);
    const QString path = QFileDialog::getOpenFileName(this, title,
                                                      lastDirectory(kind.folderKey, fileDialogStartDirectory()),
                                                      QLatin1String(kind.filter));
    if (path.isEmpty())
        return;
    storeLastDirectory(kind.folderKey, QFileInfo(path).absolutePath());
    if (!target || target != active3DView.sceneWidget)
        return;
    const int before = target->objectCount();
    QString error;
    if (importMesh(target, kind, path, &error)) {
        finish3DObjectAdding(before);
        return;
    }
    show3DFileWarning(title, error.isEmpty() ? tr(kind.failure) : error);
}

void MainWindow::add3DMeshFiles(const QStringList &paths)
{
    add3DFileList(paths, tr("Add Mesh"), [this](Scene *scene, const QString &path) {
        const QFileInfo info(path);
        const QString suffix = info.suffix().toLower();
        if (!isRegularFile(path) || (suffix != QLatin1String("obj") && suffix != QLatin1String("dxf")))
            return tr("%1: not an OBJ or DXF file.").arg(QDir::toNativeSeparators(path));
        const MeshFileKind &kind = suffix == QLatin1String("dxf") ? dxfKind() : objKind();
        // Remembered even when the import fails.
        storeLastDirectory(kind.folderKey, info.absolutePath());
        const QString absolute = info.absoluteFilePath();
        QString error;
        if (importMesh(scene, kind, absolute, &error))
            return QString();
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(absolute),
                                            error.isEmpty() ? tr(kind.failure) : error);
    });
}

void MainWindow::show3DFileWarning(const QString &title, const QString &text)
{
    // File names may hold characters that rich text would read as markup.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::connect3DViewAddCommands(ThreeDViewTab *page)
{
    const QPointer<ThreeDViewTab> guard(page);
    const ThreeDViewPanelWidgets &w = active3DView.panel;
    const struct {
        QPushButton *button;
        void (MainWindow::*command)();
    } commands[] = {
        {w.addImageButton, &MainWindow::add3DImage},
        {w.addPlaneButton, &MainWindow::add3DPlane},
        {w.addCylinderButton, &MainWindow::add3DCylinder},
        {w.addBoxButton, &MainWindow::add3DBox},
        {w.addHorseshoeButton, &MainWindow::add3DHorseshoe},
        {w.addLShapeButton, &MainWindow::add3DLShape},
        {w.addSphereButton, &MainWindow::add3DSphere},
        {w.addCirclePlaneButton, &MainWindow::add3DCirclePlane},
        {w.addProjectorButton, &MainWindow::add3DProjector},
        {w.addCameraButton, &MainWindow::add3DCamera},
        {w.addPersonButton, &MainWindow::add3DPerson},
        {w.addObjButton, &MainWindow::add3DObj},
        {w.addDxfButton, &MainWindow::add3DDxf},
        {w.addCurveButton, &MainWindow::add3DCurve},
        {w.addDistanceButton, &MainWindow::add3DDistanceMeasure},
        {w.addCommentButton, &MainWindow::add3DComment},
        {w.addGuideImageButton, &MainWindow::add3DGuideImages},
    };
    for (const auto &entry : commands) {
        if (!entry.button)
            continue;
        const auto command = entry.command;
        connect(entry.button, &QPushButton::clicked, this, [this, guard, command] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            (this->*command)();
        });
    }
    if (Scene *scene = active3DView.sceneWidget) {
        scene->setMeshFilesDroppedCallback([this, guard](const QList<QString> &files) {
            if (!guard)
                return;
            activate3DViewTab(guard);
            add3DMeshFiles(files);
        });
        scene->setImageFilesDroppedCallback([this, guard](const QList<QString> &files) {
            if (!guard)
                return;
            activate3DViewTab(guard);
            add3DImageFiles(files);
        });
    }
}
