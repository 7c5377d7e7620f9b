// The guide tab's clipboard copies, PNG and OBJ exports and the logo chooser.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingHelpers.h"
#include "guide/ExportStartFolder.h"
#include "guide/GuideExport.h"
#include "guidetab/ExportProgress.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSaveFile>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// The two titles divide the failure boxes by route: the clipboard copies use the first, the
// exports started from a save dialog the second.
const QString kCopyFailedTitle = QStringLiteral("Copy failed");
const QString kExportFailedTitle = QStringLiteral("Export failed");

QString pngSaveFailedText()
{
    return QCoreApplication::translate("GuideTab", "Could not save the PNG file.");
}

QString tempFolderFailedText()
{
    return QCoreApplication::translate("GuideTab", "Could not create the temporary image folder.");
}

// A message and, on a line of its own, why.
QString withReason(const QString &message, const QString &reason)
{
    // With no reason the message stands alone, so the box doesn't end in an empty line.
    return reason.isEmpty() ? message : message + QLatin1Char('\n') + reason;
}

// Callers may pass a null `error` when they need just the bool result; the text is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool endsWithIgnoringCase(const QString &text, QLatin1StringView suffix)
{
    return text.endsWith(suffix, Qt::CaseInsensitive);
}

// Delay for guides below the pixel limit that follows, so a quick export doesn't flash a dialog.
constexpr int kProgressShownAfterMs = 400;
// From this size on a guide takes seconds to render (on one core about ten at 16384 x 16384).
constexpr qint64 kRenderShownFromPixels = qint64(4096) * 4096;

QString renderingStepText()
{
    return QCoreApplication::translate("GuideTab", "Rendering the guide...");
}

// The save dialog of an export: the chosen name gets `extension` when it lacks it, and a
// failed export shows its reason in a warning box. A large guide takes a while: a progress
// dialog says what runs and how far the file got, under a busy cursor. The render holds the
// GUI thread (the GPU draws there), so for a large guide the dialog is up before it starts.
void exportToChosenFile(GuideTab *tab, const QString &title, const QString &proposed, const QString &filter,
                        QLatin1StringView extension, bool (GuideTab::*exportTo)(const QString &, QString *))
{
    QString path = QFileDialog::getSaveFileName(tab, title, proposed, filter);
    // An empty path means the dialog was cancelled; nothing has been rendered or changed yet.
    if (path.isEmpty())
        return;
    // The test ignores case and looks at the ending alone: with ".png", "guide.PNG" stays, "guide"
    // becomes "guide.png" and "guide.jpg" becomes "guide.jpg.png".
    if (!endsWithIgnoringCase(path, extension))
        path += extension;

    QProgressDialog progress(renderingStepText(), QString(), 0, 100, tab);
    progress.setObjectName(QStringLiteral("guidePngExportProgress"));
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    // Without a cancel button the export runs to its end or to its own failure.
    progress.setCancelButton(nullptr);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumSize(420, 120);
    // Set directly: QProgressDialog::setValue of a modal dialog processes every event, user
    // input too, in the middle of the tab's export.
    auto *bar = new QProgressBar(&progress);
    // A range of 0 to 0 makes Qt draw a busy bar, the right state until the first percentage
    // arrives.
    bar->setRange(0, 0);
    progress.setBar(bar);
    // The callback lives in the tab but refers to this function's local dialog and bar, so it has
    // to be cleared before they are destroyed. reportExportStep calls it from inside the export.
    tab->exportProgress = [&progress, bar](const QString &step, int percent) {
        if (progress.labelText() != step)
            progress.setLabelText(step);
        // No share to show while rendering: a busy bar.
        bar->setRange(0, percent < 0 ? 0 : 100);
        // A negative percent stands for "no share known": -1 gives range 0 to 0 and value 0, while
        // 25 gives range 0 to 100 and value 25.
        bar->setValue(std::max(percent, 0));
    };
    const QSize size = tab->guideImageSize();
    // The product is formed in 64 bits, as 65536 x 65536 would overflow an int. The limit counts
    // pixels, not sides: 8192 x 2048 is 16,777,216 and just reaches it.
    if (qint64(size.width()) * size.height() >= kRenderShownFromPixels) {
        showExportProgressNow(progress);
    } else {
        // The dialog is also the timer's context object, so Qt drops the callback once the dialog
        // is gone and the captured reference can't dangle.
        QTimer::singleShot(kProgressShownAfterMs, &progress, [&progress] { progress.show(); });
    }
    // Override cursors form a stack, so this call needs exactly one matching restore, made as soon
    // as the export returns and before a warning box can open.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool written = (tab->*exportTo)(path, &error);
    QGuiApplication::restoreOverrideCursor();
    tab->exportProgress = nullptr;
    progress.hide();
    if (!written)
        QMessageBox::warning(tab, kExportFailedTitle, error);
}

} // namespace

// Saves the image to `pngPath` first and fills the clipboard after that, since the clipboard data
// points at the file. A null image or a failed save ends in a warning and leaves the clipboard
// untouched.
void GuideTab::copyImageToClipboardAsPng(QWidget *parent, const QImage &image, const QString &pngPath,
                                         const QString &imageFailure)
{
    if (image.isNull()) {
        QMessageBox::warning(parent, kCopyFailedTitle,
                             withReason(QCoreApplication::translate("GuideTab", "Could not make the image to copy."),
                                        imageFailure));
        return;
    }
    QString reason;
    if (!savePngAtomically(image, pngPath, &reason)) {
        QMessageBox::warning(
            parent, kCopyFailedTitle,
            withReason(QCoreApplication::translate("GuideTab", "Could not save the PNG file for the clipboard."),
                       reason));
        return;
    }
    putImageFileOnClipboard(image, pngPath);
}

// Offers one copy in several forms, so the receiving program can take the pixels, the file or its
// path as text. The PNG must already exist at `pngPath`.
void GuideTab::putImageFileOnClipboard(const QImage &image, const QString &pngPath)
{
    // Made absolute first, because a URL built from a relative path would not locate the file for
    // another program.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(pngPath).absoluteFilePath());
    // No delete is needed: QClipboard::setMimeData takes ownership of the object.
    auto *mime = new QMimeData;
    mime->setImageData(image);
    mime->setUrls({url});  // text/uri-list
    mime->setText(QDir::toNativeSeparators(pngPath));
    // File managers paste a copy (not a move) of the file from this flavour.
    mime->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArrayLiteral("copy\n") + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void GuideTab::copyGuideImage()
{
    syncSettingsForOutput();
    QString imageFailure;
    // A failed render isn't reported here; the null image and its reason travel on to
    // copyImageToClipboardAsPng. If the folder is missing too, the folder warning is the one
    // shown.
    const QImage image = renderFullGuideImage(&imageFailure);
    const QString folder = clipboardTempDirectory();
    if (folder.isEmpty()) {
        QMessageBox::warning(this, kCopyFailedTitle, tempFolderFailedText());
        return;
    }
    copyImageToClipboardAsPng(this, image, QDir(folder).filePath(defaultGuideExportFileName(guideSettings)),
                              imageFailure);
}

void GuideTab::copyViewImage()
{
    // Pending changes go into the preview first, so the grabbed view matches the current settings.
    if (previewDirty)
        updatePreview(false);
    if (!previewWidget) {
        QMessageBox::warning(this, kCopyFailedTitle,
                             QCoreApplication::translate("GuideTab", "The preview could not be found."));
        return;
    }
    // Draws a frame at once, so the grab that follows doesn't depend on a repaint still waiting in
    // the event queue.
    previewWidget->renderNow();
    const QImage image = previewWidget->grabViewImage(true);
    const QString folder = clipboardTempDirectory();
    if (folder.isEmpty()) {
        QMessageBox::warning(this, kCopyFailedTitle, tempFolderFailedText());
        return;
    }
    copyImageToClipboardAsPng(
        this, image, QDir(folder).filePath(QStringLiteral("view_") + defaultGuideExportFileName(guideSettings)));
}

// Does nothing unless exportToChosenFile has installed its callback, so the export methods can
// also be called directly, without a dialog.
void GuideTab::reportExportStep(const QString &step, int percent)
{
    if (exportProgress)
        exportProgress(step, percent);
}

QImage GuideTab::renderExportImage(QString *reason)
{
    syncSettingsForOutput();
    // Sent before the render starts, as the render gives no percentages of its own; -1 turns the
    // bar busy.
    reportExportStep(renderingStepText(), -1);
    return renderFullGuideImage(reason);
}

bool GuideTab::writeExportPng(const QImage &image, const QString &pngPath, QString *reason)
{
    const QString step = QCoreApplication::translate("GuideTab", "Writing the PNG file...");
    // At least 1, because a null image has height 0 and the percentage divides by this.
    const int rows = std::max(image.height(), 1);
    reportExportStep(step, 0);
    // Turns finished rows into whole percents, rounded down: 4096 of 16384 rows gives 25. The
    // multiplication by 100 is done in 64 bits so that it can't overflow.
    return savePngAtomicallyAnswering(image, pngPath, reason, [this, &step, rows](int done) {
        reportExportStep(step, int(qint64(done) * 100 / rows));
    });
}

bool GuideTab::exportPngToFile(const QString &path, QString *error)
{
    QString reason;
    const QImage image = renderExportImage(&reason);
    if (path.trimmed().isEmpty()) {
        setError(error, pngSaveFailedText());
        return false;
    }
    QString pngPath = path;
    // Checked here as well, for callers that don't come through the save dialog.
    if (!endsWithIgnoringCase(pngPath, QLatin1StringView(".png")))
        pngPath += QLatin1String(".png");
    // Set before writing, so the folder is kept as a start folder for later dialogs even when the
    // save fails.
    guideSettings.work_path = QFileInfo(pngPath).absolutePath();
    rememberGuideExportDirectory(guideSettings.work_path);
    if (!writeExportPng(image, pngPath, &reason)) {
        setError(error, withReason(pngSaveFailedText(), reason));
        return false;
    }
    return true;
}

// Derives one base path and writes the PNG first, then has the OBJ/MTL files exported from that
// PNG's path. If the second step fails, the result is false but the PNG stays on disk.
bool GuideTab::exportPngAndObjToFiles(const QString &path, QString *error)
{
    QString reason;
    const QImage image = renderExportImage(&reason);
    if (path.trimmed().isEmpty()) {
        setError(error, pngSaveFailedText());
        return false;
    }
    QString base;
    if (endsWithIgnoringCase(path, QLatin1StringView(".obj")) || endsWithIgnoringCase(path, QLatin1StringView(".mtl"))) {
        const QFileInfo info(path);
        // completeBaseName cuts just the last suffix: "/out/guide.v2.obj" gives "/out/guide.v2",
        // and so "/out/guide.v2.png".
        base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    } else if (endsWithIgnoringCase(path, QLatin1StringView(".png"))) {
        base = path.chopped(4);
    } else {
        // Other endings are kept as part of the name: "guide.jpg" leads to "guide.jpg.png".
        base = path;
    }
    const QString pngPath = base + QLatin1String(".png");
    guideSettings.work_path = QFileInfo(pngPath).absolutePath();
    rememberGuideExportDirectory(guideSettings.work_path);
    if (!writeExportPng(image, pngPath, &reason)) {
        setError(error, withReason(pngSaveFailedText(), reason));
        return false;
    }
    QString objError;
    if (!guideSettings.exportObjMtl(pngPath, &objError)) {
        setError(error, QCoreApplication::translate("GuideTab", "Could not save the OBJ/MTL files: %1").arg(objError));
        return false;
    }
    return true;
}

QString GuideTab::defaultExportFileName()
{
    syncSettingsForOutput();
    return defaultGuideExportFileName(guideSettings);
}

// Gathers the candidate folders: the one in the settings, the one remembered from an earlier
// export and the project's. Without a project callback the last is an empty string.
QString GuideTab::exportStartFolder() const
{
    // work_path is left as it is: a project opened elsewhere writes back what it stored.
    return exportDialogStartFolder({guideSettings.work_path, rememberedGuideExportDirectory(),
                                    projectFolderCallback ? projectFolderCallback() : QString()});
}

void GuideTab::exportPngInteractive()
{
    const QString startFolder = exportStartFolder();
    const QString proposed = QDir(startFolder).filePath(defaultExportFileName());
    exportToChosenFile(this, QStringLiteral("Export Tarvolent guide"), proposed, QStringLiteral("PNG Images (*.png)"),
                       QLatin1StringView(".png"), &GuideTab::exportPngToFile);
}

void GuideTab::exportObjInteractive()
{
    const QString startFolder = exportStartFolder();
    QString name = defaultExportFileName();
    // Swaps the suffix instead of stacking it: "guide.png" is proposed as "guide.obj".
    // exportPngAndObjToFiles later takes ".obj" off again to name the PNG.
    if (endsWithIgnoringCase(name, QLatin1StringView(".png")))
        name.chop(4);
    const QString proposed = QDir(startFolder).filePath(name + QLatin1String(".obj"));
    exportToChosenFile(this, QStringLiteral("Export Tarvolent guide OBJ"), proposed, QStringLiteral("OBJ Files (*.obj)"),
                       QLatin1StringView(".obj"), &GuideTab::exportPngAndObjToFiles);
}

// Finds a start folder, lets the user pick a file and adopts it once it has loaded. Cancelling or
// an unreadable image leaves the current logo and settings as they were.
void GuideTab::chooseLogoImage()
{
    QString startFolder;
    const QFileInfo currentLogo(QDir::fromNativeSeparators(guideSettings.logo_path).trimmed());
    // A logo that has since been moved or deleted doesn't count; the search goes on to the
    // remembered folder, then the work folder, then the home folder.
    if (!currentLogo.filePath().isEmpty() && currentLogo.exists())
        startFolder = currentLogo.absolutePath();
    if (startFolder.isEmpty())
        startFolder = rememberedGuideLogoDirectory();
    if (startFolder.isEmpty() && !guideSettings.work_path.isEmpty() && QFileInfo(guideSettings.work_path).isDir())
        startFolder = guideSettings.work_path;
    if (startFolder.isEmpty())
        startFolder = QDir::homePath();

    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select logo image"), startFolder,
        QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.ico);;All Files (*)"));
    if (path.isEmpty())
        return;
    // Decoded before any state changes, since the "All Files" filter lets the user choose
    // something that isn't an image.
    const QImage image(path);
    if (image.isNull()) {
        QMessageBox::warning(this, QStringLiteral("Logo"),
                             QCoreApplication::translate("GuideTab", "Could not load the chosen logo image."));
        return;
    }
    logoImage = image;
    customLogoLoaded = true;
    const QFileInfo chosen(path);
    // Stored as an absolute path, so it doesn't depend on the process's current directory.
    guideSettings.logo_path = chosen.absoluteFilePath();
    const QString folder = chosen.absolutePath();
    if (!folder.isEmpty())
        QSettings().setValue(QStringLiteral("paths/guideLogoDirectory"), folder);
    // The edit may not exist. Its signals are blocked while the text is set, so its change
    // handlers don't run for a path that came from here.
    if (logoPathEdit) {
        // The logo is already loaded; the edit only shows where it came from.
        const QSignalBlocker blocker(logoPathEdit);
        logoPathEdit->setText(QDir::toNativeSeparators(guideSettings.logo_path));
    }
    // Comes last, when image, flag and path agree, so the controls and the preview don't see a
    // half-changed logo.
    updateLogoControls();
    updatePreview(false);
}
