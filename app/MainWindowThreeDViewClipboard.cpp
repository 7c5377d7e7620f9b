// The 3D view and the system clipboard: Copy View, copying and pasting objects between the
// views of this process, and pasting clipboard images as image planes; with the tab's Copy
// and Paste keys and the panel buttons that run these and the file commands.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "guide/DrawingHelpers.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObjectFiles.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUuid>

namespace {

const QString kObjectCopyFormat = QStringLiteral("application/x-tarvolentguide-3d-object-copy");

constexpr int kNothingDoneMs = 1800;
constexpr int kObjectClipboardMs = 2200;
constexpr int kCopyViewMs = 3000;

QString pluralS(int count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

} // namespace

QString pasted3DImagesDirectory()
{
    // Per-user bases only: a folder in the shared temporary location could be planted or read
    // by another account.
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!base.isEmpty())
        return privateFolderIn(base, QStringLiteral("Pasted3DImages"));
    base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return privateFolderIn(base, QStringLiteral("TarvolentGuidePasted3DImages"));
}

void MainWindow::install3DViewEditCommands(ThreeDViewTab *page)
{
    const auto focusScene = [this] {
        if (active3DView.sceneWidget)
            active3DView.sceneWidget->setFocus(Qt::ShortcutFocusReason);
    };
    add3DViewShortcut(page, QKeySequence(QKeySequence::Copy), page, Qt::WidgetWithChildrenShortcut, true,
                      [this, focusScene] {
                          copySelected3DObjects();
                          focusScene();
                      });
    add3DViewShortcut(page, QKeySequence(QKeySequence::Paste), page, Qt::WidgetWithChildrenShortcut, true,
                      [this, focusScene] {
                          if (!paste3DObjects())
                              pasteClipboardImageTo3DView();
                          focusScene();
                      });

    QPointer<ThreeDViewTab> guard(page);
    const auto onClick = [this, guard](QPushButton *button, void (MainWindow::*command)()) {
        if (!button)
            return;
        QObject::connect(button, &QPushButton::clicked, this, [this, guard, command] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            (this->*command)();
        });
    };
    onClick(active3DView.panel.copyViewButton, &MainWindow::copy3DViewImage);
    const ThreeDViewSelectedObjectWidgets &selected = active3DView.selected;
    for (QPushButton *browse :
         {selected.imagePathBrowseButton, selected.objPathBrowseButton, selected.dxfPathBrowseButton})
        onClick(browse, &MainWindow::change3DObjectFile);
    for (QLineEdit *edit : {selected.imagePathEdit, selected.objPathEdit, selected.dxfPathEdit}) {
        if (!edit)
            continue;
        QPointer<QLineEdit> field(edit);
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this, guard, field] {
            if (!guard || !field)
                return;
            activate3DViewTab(guard);
            replace3DObjectFile(field->text());
        });
    }
}

void MainWindow::copy3DViewImage()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    QWidget *parent = activeThreeDViewTab ? static_cast<QWidget *>(activeThreeDViewTab) : this;
    const QString failed = tr("Copy failed");
    const QImage image = scene->captureImage(true);
    if (image.isNull()) {
        QMessageBox::warning(parent, failed, tr("3D View image could not be captured."));
        return;
    }
    const QString folder = clipboardTempDirectory();
    if (folder.isEmpty()) {
        QMessageBox::warning(parent, failed, tr("Could not create temporary image folder."));
        return;
    }
    const QLineEdit *title = active3DView.panel.titleEdit;
    const QString base = sanitizeExportBaseName(title ? title->text() : QStringLiteral("3d_view"));
    const QString path = QDir(folder).filePath(base + QStringLiteral("_view.png"));
    if (!savePngAtomically(image, path)) {
        QMessageBox::warning(parent, failed, tr("Could not save clipboard PNG file."));
        return;
    }
    GuideTab::putImageFileOnClipboard(image, path);
    statusBar()->showMessage(tr("Copied 3D View: %1 x %2px").arg(image.width()).arg(image.height()), kCopyViewMs);
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::copySelected3DObjects()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !scene->hasSelectedObjects()) {
        statusBar()->showMessage(tr("Select a 3D object to copy."), kNothingDoneMs);
        return;
    }
    // The copy carries the matches being edited in the scene's calibration windows.
    for (ProjectorCalibrationDialog *dialog : calibrationDialogsForScene(scene))
        dialog->flushMatchesToProjector();
    const D3D11SceneWidget::ClipboardCopy copy = scene->copySelection();
    if (!copy.payload || copy.objectCount < 1) {
        statusBar()->showMessage(tr("No 3D objects were copied."), kNothingDoneMs);
        return;
    }
    copied3DObjects = copy.payload;
    copied3DObjectCount = int(copy.objectCount);
    copied3DObjectsToken = QUuid::createUuid().toString(QUuid::WithoutBraces);

    auto *mime = new QMimeData;
    mime->setData(kObjectCopyFormat, copied3DObjectsToken.toUtf8());
    mime->setText(QStringLiteral("TarvolentGuide 3D object copy (%1 object%2)")
                      .arg(copied3DObjectCount)
                      .arg(pluralS(copied3DObjectCount)));
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    statusBar()->showMessage(
        tr("Copied %1 3D object%2.").arg(copied3DObjectCount).arg(pluralS(copied3DObjectCount)), kObjectClipboardMs);
}

bool MainWindow::paste3DObjects()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !copied3DObjects || copied3DObjectCount < 1)
        return false;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(kObjectCopyFormat))
        return false;
    // Another process's token, or an older copy of ours, names nothing held here.
    const QString token = QString::fromUtf8(data->data(kObjectCopyFormat));
    if (token.isEmpty() || token != copied3DObjectsToken)
        return false;
    if (!scene->pasteClipboardPayload({copied3DObjects, copied3DObjectCount}))
        return false;
    update3DObjectList();
    updateTextureSourcePanel();
    update3DObjectOptionRows(scene->hasCurrentObject());
    statusBar()->showMessage(
        tr("Pasted %1 3D object%2.").arg(copied3DObjectCount).arg(pluralS(copied3DObjectCount)), kObjectClipboardMs);
    return true;
}

void MainWindow::pasteClipboardImageTo3DView()
{
    if (!active3DView.sceneWidget)
        return;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard->image(QClipboard::Clipboard);
    if (image.isNull()) {
        const QList<QString> files = imageFilesFromMimeData(clipboard->mimeData(QClipboard::Clipboard));
        if (files.isEmpty())
            statusBar()->showMessage(tr("Clipboard does not contain an image."), kNothingDoneMs);
        else
            add3DImageFiles(QStringList(files));
        return;
    }
    QWidget *parent = activeThreeDViewTab ? static_cast<QWidget *>(activeThreeDViewTab) : this;
    const QString title = tr("Paste Image");
    const QString folder = pasted3DImagesDirectory();
    if (folder.isEmpty()) {
        QMessageBox::warning(parent, title, tr("Could not create a folder for pasted images."));
        return;
    }
    const QString name = QStringLiteral("clipboard_3d_%1_%2.png")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")),
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString path = QDir(folder).filePath(name);
    if (!savePngAtomically(image, path)) {
        QMessageBox::warning(parent, title, tr("Could not save clipboard image as PNG."));
        return;
    }
    // Stores the folder as the image folder too.
    add3DImageFiles({path});
}
