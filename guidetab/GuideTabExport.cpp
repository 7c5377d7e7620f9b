// The guide tab's clipboard copies, PNG and OBJ exports and the logo chooser.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingHelpers.h"
#include "guide/GuideExport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QSettings>
#include <QSignalBlocker>
#include <QUrl>

namespace {

const QString kCopyFailedTitle = QStringLiteral("Copy failed");
const QString kExportFailedTitle = QStringLiteral("Export failed");
const QString kPngSaveFailed = QStringLiteral("PNG 파일을 저장하지 못했습니다.");
const QString kTempFolderFailed = QStringLiteral("임시 이미지 폴더를 만들지 못했습니다.");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool endsWithIgnoringCase(const QString &text, QLatin1StringView suffix)
{
    return text.endsWith(suffix, Qt::CaseInsensitive);
}

QString exportStartFolder(const GuideSettings &settings)
{
    return settings.work_path.isEmpty() ? QDir::homePath() : settings.work_path;
}

} // namespace

void GuideTab::copyImageToClipboardAsPng(QWidget *parent, const QImage &image, const QString &pngPath)
{
    if (image.isNull()) {
        QMessageBox::warning(parent, kCopyFailedTitle, QStringLiteral("복사할 이미지를 만들지 못했습니다."));
        return;
    }
    if (!savePngAtomically(image, pngPath)) {
        QMessageBox::warning(parent, kCopyFailedTitle, QStringLiteral("클립보드용 PNG 파일을 저장하지 못했습니다."));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(pngPath).absoluteFilePath());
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
    const QImage image = renderFullGuideImage();
    const QString folder = clipboardTempDirectory();
    if (folder.isEmpty()) {
        QMessageBox::warning(this, kCopyFailedTitle, kTempFolderFailed);
        return;
    }
    copyImageToClipboardAsPng(this, image, QDir(folder).filePath(defaultGuideExportFileName(guideSettings)));
}

void GuideTab::copyViewImage()
{
    if (previewDirty)
        updatePreview(false);
    if (!previewWidget) {
        QMessageBox::warning(this, kCopyFailedTitle, QStringLiteral("D3D preview를 찾지 못했습니다."));
        return;
    }
    previewWidget->renderNow();
    const QImage image = previewWidget->grabViewImage(true);
    const QString folder = clipboardTempDirectory();
    if (folder.isEmpty()) {
        QMessageBox::warning(this, kCopyFailedTitle, kTempFolderFailed);
        return;
    }
    copyImageToClipboardAsPng(
        this, image, QDir(folder).filePath(QStringLiteral("view_") + defaultGuideExportFileName(guideSettings)));
}

bool GuideTab::exportPngToFile(const QString &path, QString *error)
{
    syncSettingsForOutput();
    const QImage image = renderFullGuideImage();
    if (path.trimmed().isEmpty()) {
        setError(error, kPngSaveFailed);
        return false;
    }
    QString pngPath = path;
    if (!endsWithIgnoringCase(pngPath, QLatin1StringView(".png")))
        pngPath += QLatin1String(".png");
    guideSettings.work_path = QFileInfo(pngPath).absolutePath();
    rememberGuideExportDirectory(guideSettings.work_path);
    if (!savePngAtomically(image, pngPath)) {
        setError(error, kPngSaveFailed);
        return false;
    }
    return true;
}

bool GuideTab::exportPngAndObjToFiles(const QString &path, QString *error)
{
    syncSettingsForOutput();
    const QImage image = renderFullGuideImage();
    if (path.trimmed().isEmpty()) {
        setError(error, kPngSaveFailed);
        return false;
    }
    QString base;
    if (endsWithIgnoringCase(path, QLatin1StringView(".obj")) || endsWithIgnoringCase(path, QLatin1StringView(".mtl"))) {
        const QFileInfo info(path);
        base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    } else if (endsWithIgnoringCase(path, QLatin1StringView(".png"))) {
        base = path.chopped(4);
    } else {
        base = path;
    }
    const QString pngPath = base + QLatin1String(".png");
    guideSettings.work_path = QFileInfo(pngPath).absolutePath();
    rememberGuideExportDirectory(guideSettings.work_path);
    if (!savePngAtomically(image, pngPath)) {
        setError(error, kPngSaveFailed);
        return false;
    }
    QString objError;
    if (!guideSettings.exportObjMtl(pngPath, &objError)) {
        setError(error, QStringLiteral("OBJ/MTL 저장 실패: %1").arg(objError));
        return false;
    }
    return true;
}

QString GuideTab::defaultExportFileName()
{
    syncSettingsForOutput();
    return defaultGuideExportFileName(guideSettings);
}

void GuideTab::exportPngInteractive()
{
    const QString startFolder = exportStartFolder(guideSettings);
    const QString proposed = QDir(startFolder).filePath(defaultExportFileName());
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Tarvolent guide"), proposed,
                                                QStringLiteral("PNG Images (*.png)"));
    if (path.isEmpty())
        return;
    if (!endsWithIgnoringCase(path, QLatin1StringView(".png")))
        path += QLatin1String(".png");
    QString error;
    if (!exportPngToFile(path, &error))
        QMessageBox::warning(this, kExportFailedTitle, error);
}

void GuideTab::exportObjInteractive()
{
    const QString startFolder = exportStartFolder(guideSettings);
    QString name = defaultExportFileName();
    if (endsWithIgnoringCase(name, QLatin1StringView(".png")))
        name.chop(4);
    const QString proposed = QDir(startFolder).filePath(name + QLatin1String(".obj"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Tarvolent guide OBJ"), proposed,
                                                QStringLiteral("OBJ Files (*.obj)"));
    if (path.isEmpty())
        return;
    if (!endsWithIgnoringCase(path, QLatin1StringView(".obj")))
        path += QLatin1String(".obj");
    QString error;
    if (!exportPngAndObjToFiles(path, &error))
        QMessageBox::warning(this, kExportFailedTitle, error);
}

void GuideTab::chooseLogoImage()
{
    QString startFolder;
    const QFileInfo currentLogo(QDir::fromNativeSeparators(guideSettings.logo_path).trimmed());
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
        QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.ico);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    const QImage image(path);
    if (image.isNull()) {
        QMessageBox::warning(this, QStringLiteral("Logo"), QStringLiteral("선택한 로고 이미지를 불러오지 못했습니다."));
        return;
    }
    logoImage = image;
    customLogoLoaded = true;
    const QFileInfo chosen(path);
    guideSettings.logo_path = chosen.absoluteFilePath();
    const QString folder = chosen.absolutePath();
    if (!folder.isEmpty())
        QSettings().setValue(QStringLiteral("paths/guideLogoDirectory"), folder);
    if (logoPathEdit) {
        // The logo is already loaded; the edit only shows where it came from.
        const QSignalBlocker blocker(logoPathEdit);
        logoPathEdit->setText(QDir::toNativeSeparators(guideSettings.logo_path));
    }
    updateLogoControls();
    updatePreview(false);
}
