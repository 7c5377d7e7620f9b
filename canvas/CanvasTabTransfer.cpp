// Moving things in and out of a canvas tab: the clipboard, drops, Add Image and the PNG
// exports with their file names and remembered folders.
#include "canvas/CanvasTab.h"

#include "canvas/CanvasPngExport.h"

#include "guide/DrawingHelpers.h"
#include "guide/ExportStartFolder.h"
#include "guidetab/GuideTab.h"
#include "guidetab/MimeImageFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace {

const QString kObjectCopyMimeType = QStringLiteral("application/x-tarvolentguide-canvas-object-copy");
const QString kPngFilter = QStringLiteral("PNG Images (*.png)");

// The last objects copied in this process; the system clipboard carries only the token.
struct CanvasClipboardSlot {
    std::shared_ptr<CanvasWidget::ClipboardPayload> payload;
    int objectCount = 0;
    QString token;
};

CanvasClipboardSlot &canvasClipboardSlot()
{
    static CanvasClipboardSlot slot;
    return slot;
}

void warn(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Why the local files among pasted URLs gave no picture, one line per file; empty when the
// data names no local file.
QString unreadableFilesReason(const QMimeData *data)
{
    QStringList lines;
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        const QString name = QDir::toNativeSeparators(info.absoluteFilePath());
        if (!info.exists())
            lines << QStringLiteral("\"%1\" does not exist.").arg(name);
        else if (info.isDir())
            lines << QStringLiteral("\"%1\" is a folder, not an image file.").arg(name);
        else
            lines << QStringLiteral("\"%1\" is not an image file that can be read.").arg(name);
    }
    return lines.join(QLatin1Char('\n'));
}

QString withPngSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? path : path + QLatin1String(".png");
}

QString folderSetting(const char *key, const char *fallbackKey)
{
    const QSettings settings;
    QString folder = settings.value(QLatin1String(key)).toString();
    if (folder.isEmpty())
        folder = settings.value(QLatin1String(fallbackKey)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    return folder;
}

void storeFolderSetting(const char *key, const QString &folder)
{
    if (folder.isEmpty())
        return;
    QSettings settings;
    settings.setValue(QLatin1String(key), folder);
}

QString startFolder(const QString &folder)
{
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QPoint roundedPoint(const QPointF &p)
{
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

} // namespace

QString sanitizeCanvasFileName(const QString &name)
{
    QString result = name.trimmed();
    if (result.isEmpty())
        result = QStringLiteral("canvas_view");
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        result.replace(c, QLatin1Char('_'));
    return result;
}

QString canvasExportDirectory()
{
    return folderSetting("paths/canvasExportDirectory", "paths/compositeExportDirectory");
}

QString canvasImageDirectory()
{
    return folderSetting("paths/canvasImageDirectory", "paths/compositeImageDirectory");
}

void rememberCanvasExportDirectory(const QString &folder)
{
    storeFolderSetting("paths/canvasExportDirectory", folder);
}

void rememberCanvasImageDirectory(const QString &folder)
{
    storeFolderSetting("paths/canvasImageDirectory", folder);
}

QString CanvasTab::pastedImagesDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a data location the per-user private folder stands in; a fixed name in the
    // shared temporary folder could be taken over by another account.
    if (base.isEmpty())
        base = clipboardTempDirectory();
    if (base.isEmpty())
        return QString();
    const QString path = QDir(base).filePath(QStringLiteral("PastedCanvasImages"));
    if (!QDir().mkpath(path))
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

void CanvasTab::copySelectedObjects()
{
    if (!canvasWidget || !canvasWidget->currentObject() || canvasWidget->selectedIndices.isEmpty())
        return;
    std::shared_ptr<CanvasWidget::ClipboardPayload> payload = canvasWidget->createClipboardPayload();
    if (!payload || payload->objects.isEmpty())
        return;
    CanvasClipboardSlot &slot = canvasClipboardSlot();
    slot.payload = payload;
    slot.objectCount = int(payload->objects.size());
    slot.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *mime = new QMimeData;
    mime->setData(kObjectCopyMimeType, slot.token.toUtf8());
    const QImage image = canvasWidget->currentObjectExportImage();
    if (!image.isNull())
        mime->setImageData(image);
    mime->setText(QStringLiteral("TarvolentGuide Canvas object copy (%1 object%2)")
                      .arg(slot.objectCount)
                      .arg(slot.objectCount == 1 ? QString() : QStringLiteral("s")));
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    canvasWidget->setFocus();
}

void CanvasTab::duplicateSelectedObjects()
{
    if (!canvasWidget)
        return;
    const std::shared_ptr<CanvasWidget::ClipboardPayload> payload = canvasWidget->createClipboardPayload();
    if (!payload || payload->objects.isEmpty() || !canvasWidget->insertClipboardPayload(payload))
        return;
    refreshLayerList();
    updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
    canvasWidget->setFocus(Qt::ShortcutFocusReason);
}

bool CanvasTab::pasteCanvasObjects()
{
    const CanvasClipboardSlot &slot = canvasClipboardSlot();
    if (!canvasWidget || !slot.payload || slot.objectCount < 1)
        return false;
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasFormat(kObjectCopyMimeType))
        return false;
    const QString token = QString::fromUtf8(mime->data(kObjectCopyMimeType));
    if (token.isEmpty() || token != slot.token)
        return false;
    const std::shared_ptr<CanvasWidget::ClipboardPayload> payload = slot.payload;
    if (!canvasWidget->insertClipboardPayload(payload))
        return false;
    refreshLayerList();
    updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
    canvasWidget->setFocus();
    return true;
}

void CanvasTab::pasteClipboardImage()
{
    if (!canvasWidget)
        return;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard->image(QClipboard::Clipboard);
    if (image.isNull()) {
        const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
        const QStringList files = imageFilePathsFromMimeData(data);
        if (files.isEmpty()) {
            // Files that are not pictures: say so rather than paste nothing in silence.
            const QString reason = unreadableFilesReason(data);
            if (!reason.isEmpty())
                warn(this, QStringLiteral("Paste failed"), reason);
            return;
        }
        for (const QString &file : files)
            canvasWidget->addImageFile(file, true);
        rememberCanvasImageDirectory(QFileInfo(files.first()).absolutePath());
        refreshLayerList();
        updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
        canvasWidget->setFocus();
        return;
    }
    const QString folder = pastedImagesDirectory();
    if (folder.isEmpty()) {
        warn(this, QStringLiteral("Paste failed"), QStringLiteral("Could not create a folder for pasted images."));
        return;
    }
    const QString name = QStringLiteral("clipboard_canvas_%1_%2.png")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")),
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString path = QDir(folder).filePath(name);
    if (!savePngAtomically(image, path)) {
        warn(this, QStringLiteral("Paste failed"), QStringLiteral("Could not save the clipboard image as PNG."));
        return;
    }
    canvasWidget->addImageFile(path, true);
    refreshLayerList();
    updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
    canvasWidget->setFocus();
}

void CanvasTab::copyView()
{
    if (!canvasWidget)
        return;
    const QImage image = canvasWidget->grabViewImage(true);
    if (image.isNull()) {
        warn(this, QStringLiteral("Copy failed"), QStringLiteral("복사할 Canvas object가 없습니다."));
        return;
    }
    const QString folder = clipboardTempDirectory();
    if (folder.isEmpty()) {
        warn(this, QStringLiteral("Copy failed"), QStringLiteral("임시 이미지 폴더를 만들지 못했습니다."));
        return;
    }
    const QString base = sanitizeCanvasFileName(title().isEmpty() ? QStringLiteral("canvas_view") : title());
    const QString path =
        QDir(folder).filePath(QStringLiteral("%1_%2x%3.png").arg(base).arg(image.width()).arg(image.height()));
    GuideTab::copyImageToClipboardAsPng(this, image, path);
}

QImage CanvasTab::captureViewImage(bool keepOverlays)
{
    return canvasWidget ? canvasWidget->grabViewImage(keepOverlays) : QImage();
}

QString CanvasTab::defaultPngFileName() const
{
    const QString base = sanitizeCanvasFileName(title().isEmpty() ? QStringLiteral("canvas_export") : title());
    const QSize size = canvasWidget ? canvasWidget->contentPixelSize() : QSize();
    if (size.isEmpty())
        return base + QLatin1String(".png");
    return QStringLiteral("%1_%2x%3.png").arg(base).arg(size.width()).arg(size.height());
}

QString CanvasTab::noGuideImageToExportText()
{
    return QStringLiteral("The page holds no guide image, so it has no guide to export.");
}

bool CanvasTab::exportPngToFile(const QString &path, QString *error)
{
    if (!canvasWidget) {
        setError(error, QStringLiteral("Canvas is not available."));
        return false;
    }
    if (!hasGuideImageToExport()) {
        setError(error, noGuideImageToExportText());
        return false;
    }
    const QString target = withPngSuffix(path);
    const QImage image = canvasWidget->renderExportImage();
    if (image.isNull()) {
        setError(error, QStringLiteral("Canvas PNG image could not be rendered."));
        return false;
    }
    if (!savePngAtomically(image, target)) {
        setError(error, QStringLiteral("PNG file could not be saved."));
        return false;
    }
    rememberCanvasExportDirectory(QFileInfo(target).absolutePath());
    return true;
}

QString CanvasTab::exportStartFolder() const
{
    return exportDialogStartFolder({canvasExportDirectory(), projectFolderCallback ? projectFolderCallback() : QString()});
}

void CanvasTab::exportPng()
{
    if (!canvasWidget || pngExport)
        return;
    if (!hasGuideImageToExport()) {
        warn(this, QStringLiteral("Export failed"), noGuideImageToExportText());
        return;
    }
    const QString proposed = QDir(exportStartFolder()).filePath(defaultPngFileName());
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export Canvas PNG"), proposed, kPngFilter);
    if (path.isEmpty())
        return;
    const QString target = withPngSuffix(path);
    // A large canvas takes a while: the window goes on painting and Cancel stops it.
    pngExport = new CanvasPngExport(canvasWidget, target, this, [this, target](bool ok, const QString &reason) {
        pngExport->deleteLater();
        pngExport = nullptr;
        if (ok)
            rememberCanvasExportDirectory(QFileInfo(target).absolutePath());
        else if (!reason.isEmpty())
            warn(this, QStringLiteral("Export failed"), reason);
    });
    pngExport->start();
}

void CanvasTab::exportSelectedGuidePng()
{
    const CanvasWidget::Object *o = canvasWidget ? canvasWidget->currentObject() : nullptr;
    if (!o) {
        warn(this, QStringLiteral("Export failed"), QStringLiteral("No selected guide to export."));
        return;
    }
    const QSize sourceSize = canvasWidget->currentCroppedSourceSize();
    QSize resized;
    if (o->kind == CanvasWidget::Image && sourceSize.isValid()) {
        const int sw = sourceSize.width() < 2 ? 1 : sourceSize.width();
        const int sh = sourceSize.height() < 2 ? 1 : sourceSize.height();
        const int rw = int(std::lround(std::abs(o->scaleX) * sw)), rh = int(std::lround(std::abs(o->scaleY) * sh));
        resized = QSize(rw < 2 ? 1 : rw, rh < 2 ? 1 : rh);
    }
    if (sourceSize.isEmpty() || resized.isEmpty()) {
        warn(this, QStringLiteral("Export failed"), QStringLiteral("Selected guide image is not available."));
        return;
    }
    const QString name = o->name.trimmed();
    const QString base = sanitizeCanvasFileName(name.isEmpty() ? QStringLiteral("selected_guide") : name);
    const QString proposed = QStringLiteral("%1(%2x%3)_resized(%4x%5).png")
                                 .arg(base)
                                 .arg(sourceSize.width())
                                 .arg(sourceSize.height())
                                 .arg(resized.width())
                                 .arg(resized.height());
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Export Selected Guide PNG"),
                                                        QDir(exportStartFolder()).filePath(proposed),
                                                        kPngFilter);
    if (chosen.isEmpty())
        return;
    const QString path = withPngSuffix(chosen);
    const QImage image = canvasWidget ? canvasWidget->currentObjectExportImage() : QImage();
    if (image.isNull() || !savePngAtomically(image, path)) {
        warn(this, QStringLiteral("Export failed"), QStringLiteral("Selected guide PNG file could not be saved."));
        return;
    }
    rememberCanvasExportDirectory(QFileInfo(path).absolutePath());
}

void CanvasTab::addImageFromFile()
{
    if (!canvasWidget)
        return;
    QString folder = canvasImageDirectory();
    if (folder.isEmpty())
        folder = canvasExportDirectory();
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Add Image"), startFolder(folder),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;All Files (*)"));
    if (path.isEmpty())
        return;
    if (!QImageReader(path).canRead()) {
        warn(this, QStringLiteral("Add Image failed"), QStringLiteral("Selected image file could not be read."));
        return;
    }
    canvasWidget->addImageFile(path, true);
    rememberCanvasImageDirectory(QFileInfo(path).absolutePath());
    refreshLayerList();
}

bool CanvasTab::acceptGuideSourceDrag(QDropEvent *event, const QPointF &viewPoint)
{
    if (!event || !canvasWidget)
        return false;
    if (!canvasWidget->rect().contains(roundedPoint(viewPoint)) || !event->mimeData()
        || !event->mimeData()->hasFormat(kCanvasGuideSourceIdsMimeType))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool CanvasTab::dropGuideSources(QDropEvent *event, const QPointF &viewPoint)
{
    if (!acceptGuideSourceDrag(event, viewPoint))
        return false;
    const QList<int> ids = decodeGuideSourceIds(event->mimeData());
    QList<CanvasGuideSource> sources;
    for (const CanvasGuideSource &source : guideSources)
        if (ids.contains(source.guideSourceId))
            sources.append(source);
    if (sources.isEmpty()) {
        event->ignore();
        return false;
    }
    canvasWidget->addGuideImageObjectsAt(sources, canvasWidget->widgetToCanvas(viewPoint));
    canvasWidget->setFocus();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool CanvasTab::acceptImageFileDrag(QDropEvent *event, const QPointF &viewPoint)
{
    if (!event || !canvasWidget || !canvasWidget->rect().contains(roundedPoint(viewPoint)))
        return false;
    if (imageFilePathsFromMimeData(event->mimeData()).isEmpty())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool CanvasTab::dropImageFiles(QDropEvent *event, const QPointF &viewPoint)
{
    if (!acceptImageFileDrag(event, viewPoint))
        return false;
    const QStringList paths = imageFilePathsFromMimeData(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return false;
    }
    canvasWidget->addImageFilesAt(paths, viewPoint);
    rememberCanvasImageDirectory(QFileInfo(paths.first()).absolutePath());
    refreshLayerList();
    updateSelectedObjectPanel(canvasWidget->currentObject() != nullptr);
    canvasWidget->setFocus();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool CanvasTab::routeDragEvent(QEvent *event, const QPointF &viewPoint)
{
    auto *drop = static_cast<QDropEvent *>(event);
    if (event->type() == QEvent::Drop)
        return dropGuideSources(drop, viewPoint) || dropImageFiles(drop, viewPoint);
    return acceptGuideSourceDrag(drop, viewPoint) || acceptImageFileDrag(drop, viewPoint);
}

void CanvasTab::dragEnterEvent(QDragEnterEvent *event)
{
    if (!canvasWidget || !routeDragEvent(event, canvasWidget->mapFrom(this, roundedPoint(event->position()))))
        QWidget::dragEnterEvent(event);
}

void CanvasTab::dragMoveEvent(QDragMoveEvent *event)
{
    if (!canvasWidget || !routeDragEvent(event, canvasWidget->mapFrom(this, roundedPoint(event->position()))))
        QWidget::dragMoveEvent(event);
}

void CanvasTab::dropEvent(QDropEvent *event)
{
    if (!canvasWidget || !routeDragEvent(event, canvasWidget->mapFrom(this, roundedPoint(event->position()))))
        QWidget::dropEvent(event);
}
