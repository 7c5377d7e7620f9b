#include "project/DocumentExport.h"

#include "guide/DrawingFont.h"
#include "guide/ExportStartFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const QRect kContentBox(72, 130, 1776, 966);
constexpr int kBandTop = 18;
constexpr int kBandHeight = 92;
constexpr int kBandPadding = 20;
constexpr qreal kBandRadius = 16.0;
const QColor kDefaultBandColor(91, 91, 91);

// The picture's place in the content box, fitted and centred; empty when there is nothing to place.
QRect placedPictureRect(const QSize &picture)
{
    if (picture.isEmpty() || kContentBox.isEmpty())
        return QRect();
    const QSize fitted = picture.scaled(kContentBox.size(), Qt::KeepAspectRatio);
    return QRect(kContentBox.x() + (kContentBox.width() - fitted.width()) / 2,
                 kContentBox.y() + (kContentBox.height() - fitted.height()) / 2, fitted.width(),
                 fitted.height());
}

void drawTitleBand(QPainter &painter, const QImage &target, const DocumentExportPage &page,
                   const QRect &picture)
{
    const QString title = page.title.trimmed();
    const QRect box = picture.isEmpty() ? QRect(kContentBox.x(), kBandTop, kContentBox.width(), kBandHeight)
                                        : QRect(picture.x(), kBandTop, picture.width(), kBandHeight);
    const QFont font = documentTitleFont();
    const QFontMetrics metrics(font, &target);
    const int textWidth = std::max(metrics.boundingRect(title).width(), metrics.horizontalAdvance(title));
    const int wanted = textWidth + 2 * kBandPadding;
    const QRect band(box.topLeft(), QSize(std::min(box.width(), wanted), kBandHeight));

    painter.setPen(Qt::NoPen);
    painter.setBrush(page.titleBackgroundColor.isValid() ? page.titleBackgroundColor : kDefaultBandColor);
    painter.drawRoundedRect(band, kBandRadius, kBandRadius, Qt::AbsoluteSize);
    if (title.isEmpty())
        return;

    const QRect textRect = band.adjusted(kBandPadding, 0, -kBandPadding, 0);
    const QString shown = box.width() < wanted ? metrics.elidedText(title, Qt::ElideRight, textRect.width())
                                               : title;
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignCenter, shown);
}

} // namespace

QImage composeDocumentPageImage(const QImage &source, const QColor &fill)
{
    if (source.isNull())
        return QImage();
    QImage page(kDocumentPageWidth, kDocumentPageHeight, QImage::Format_ARGB32_Premultiplied);
    // The fill is made opaque: a page has no see-through background.
    page.fill(fill.isValid() ? QColor::fromRgb(fill.rgb()) : source.pixelColor(0, 0));

    const QSize fitted = source.size().scaled(page.size(), Qt::KeepAspectRatio);
    const QRect target((page.width() - fitted.width()) / 2, (page.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, source);
    return page;
}

QString documentTabTitle(const QString &tabText, int index)
{
    QString title = tabText;
    title.remove(QLatin1Char('&'));
    title = title.trimmed();
    return title.isEmpty() ? QStringLiteral("Tab %1").arg(index + 1) : title;
}

QString documentViewPageTitle(const QString &title, const QString &viewName)
{
    const QString name = viewName.trimmed();
    if (name.isEmpty())
        return title;
    return QStringLiteral("%1 \u00B7 %2").arg(title, name);
}

QFont documentTitleFont()
{
    // Registers the embedded face once per process; its size is not wanted here.
    embeddedUiFont(QFont());
    QFont font(drawingFontFamily());
    // Without the style name fontconfig hands bold requests to other installed Nanum faces.
    font.setStyleName(QStringLiteral("ExtraBold"));
    font.setPixelSize(44);
    font.setWeight(QFont::Bold);
    return font;
}

QImage renderDocumentPageImage(const DocumentExportPage &page)
{
    QImage image(kDocumentPageWidth, kDocumentPageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage picture = page.image.convertToFormat(QImage::Format_RGB32);
    const QRect placed = placedPictureRect(picture.size());

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (page.titleVisible)
        drawTitleBand(painter, image, page, placed);
    if (!placed.isEmpty())
        painter.drawImage(placed, picture);
    painter.end();
    return image;
}

QString defaultDocumentExportBaseName(const QString &projectPath)
{
    const QString base = QFileInfo(projectPath).completeBaseName();
    return base.trimmed().isEmpty() ? QStringLiteral("TarvolentGuide") : base;
}

QString defaultDocumentExportDirectory(const QString &projectPath)
{
    const QFileInfo info(projectPath);
    return exportDialogStartFolder({!projectPath.isEmpty() && info.exists() ? info.absolutePath() : QString()});
}

QString ensureFileSuffix(const QString &path, const QString &suffix)
{
    if (path.isEmpty())
        return path;
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + suffix;
}
