/*
 * Turns the sizes of scene objects into label texts and paints the cards that stand in for a
 * projector's picture. A changed text in updateObjectLabel drops the object's label images and
 * raises its dirty flags, so painting is left to whoever reads those flags. Both card functions go
 * through keptInfoCard, which returns a recently painted picture or runs infoCardImage with the
 * colours of the asked style. Lens-shift captions are painted afterwards onto the caller's image,
 * which may still share its pixels with a kept card until then.
 */
#include "scene/render/ObjectLabels.h"

#include "scene/core/SceneObject.h"
#include "scene/render/SceneDrawingFont.h"

#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

int roundedInt(double value)
{
    return int(std::lround(value));
}

} // namespace

QString formatMillimetres(int millimetres, float scale)
{
    if (millimetres <= 0)
        return QString();
    // The sign of the scale is dropped because a mirrored object keeps its size: 1500 at scale
    // -0.5 gives "750mm". The lower limit of 1 keeps a tiny object from reading "0mm": 1 at scale
    // 0.2 rounds to 0 and is shown as 1.
    const long n = std::max(1L, std::lround(std::fabs(double(scale)) * millimetres));
    return QStringLiteral("%1mm").arg(n);
}

void D3D11SceneWidget::updateObjectLabel(GuideObject &object)
{
    // Both images go even when one text changed, and the widget's own flag is raised with the
    // object's two, so the textures, the quads and the scene geometry are all brought up to date
    // together.
    const auto invalidate = [&] {
        object.widthLabelImage = QImage();
        object.heightLabelImage = QImage();
        object.labelTexturesDirty = true;
        object.labelQuadsDirty = true;
        sceneGeometryDirty = true;
    };
    // Empty texts alone do not prove that nothing is left to remove. An image can remain from an
    // earlier state of the object, so the cases that clear a text also ask for null images before
    // they return early.
    const bool imagesNull = object.widthLabelImage.isNull() && object.heightLabelImage.isNull();
    switch (object.kind) {
    case 5: {
        const QString height = object.heightMm >= 1
                                   ? QStringLiteral("H %1").arg(formatMillimetres(object.heightMm, object.scaleY))
                                   : QString();
        if (object.widthLabelText.isEmpty() && object.heightLabelText == height && imagesNull)
            return;
        object.widthLabelText.clear();
        object.heightLabelText = height;
        invalidate();
        return;
    }
    case 2:
    case 3:
    case 6:
    case 7:
    case 9:
    case 10:
        if (object.widthLabelText.isEmpty() && object.heightLabelText.isEmpty() && imagesNull)
            return;
        object.widthLabelText.clear();
        object.heightLabelText.clear();
        invalidate();
        return;
    default: {
        const QString width = formatMillimetres(object.widthMm, object.scaleX);
        const QString height = formatMillimetres(object.heightMm, object.scaleY);
        if (width == object.widthLabelText && height == object.heightLabelText)
            return;
        object.widthLabelText = width;
        object.heightLabelText = height;
        invalidate();
        return;
    }
    }
}

namespace {

struct InfoCardColors {
    QColor fill;
    QColor border;
    QColor diagonal;
};

// The card of a projector or camera: a framed fill with two diagonals and, with showText,
// the resolution and throw ratio; fontScale scales the text's pixel size.
QImage infoCardImage(int width, int height, float throwRatio, const InfoCardColors &colors, double fontScale,
                     bool showText)
{
    const int w = std::max(width, 1);
    const int h = std::max(height, 1);
    const float ratio = std::clamp(throwRatio, 0.1f, 10.0f);

    // The output's width picks the card's width and the aspect its height: 3840 x 2160 gives 1920
    // x 1080. A tall output is limited by height instead: 1000 x 4000 first gives 1000 x 4000,
    // then 480 x 1920. This second step may go below 320 wide, as 100 x 1000 ends at 192 x 1920.
    int cardWidth = std::clamp(w, 320, 1920);
    const double aspect = double(w) / double(h);
    int cardHeight = std::max(roundedInt(cardWidth / std::max(aspect, 0.001)), 1);
    if (cardHeight > 1920) {
        cardHeight = 1920;
        cardWidth = std::max(roundedInt(aspect * 1920.0), 1);
    }

    QImage image(cardWidth, cardHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image; // out of memory: the caller sees the null card
    image.fill(colors.fill);
    {
        // The painter has its own block so that it has ended before the image is converted below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF r(1, 1, cardWidth - 3, cardHeight - 3);
        painter.fillRect(r, colors.fill);
        painter.setPen(
            QPen(colors.border, std::max(cardWidth / 240, 2), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(r);
        painter.setPen(
            QPen(colors.diagonal, std::max(cardWidth / 360, 1), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());

        if (showText) {
            // The text names the output's resolution, not the card's: a 3840 x 2160 output reads
            // so on its 1920 x 1080 card.
            const QString lines[2] = {QStringLiteral("%1 x %2px").arg(w).arg(h),
                                      QStringLiteral("Throw Ratio %1").arg(double(ratio), 0, 'f', 2)};
            // The tighter of the two directions sets the size. A 1920 x 1080 card has min(90, 120)
            // x 2 = 180, limited to 144, and a fontScale of 0.7 makes that 101 pixels.
            const int base = std::clamp(2 * std::min(cardHeight / 12, cardWidth / 16), 22, 144);
            const QFont font = sceneDrawingFont(std::max(roundedInt(base * fontScale), 1));
            const QFontMetricsF metrics(font);
            const double lineHeight = metrics.height();
            const double gap = 0.3 * lineHeight;
            // Centres the block of two lines and their gap vertically; the ascent moves from the
            // top of the first line to its baseline, which is where addText places glyphs.
            double baseline = metrics.ascent() + (cardHeight - (2.0 * lineHeight + gap)) / 2.0;
            QPainterPath path;
            for (const QString &line : lines) {
                path.addText(QPointF(centredTextX(metrics, line, cardWidth), baseline), font, line);
                baseline += lineHeight + gap;
            }
            painter.setPen(Qt::NoPen);
            painter.fillPath(path, QColor(235, 238, 242, 220));
        }
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

namespace {

// A card is a full-size painting of its projector's picture. Projectors of an array, and a
// projector calibrated again to the throw ratio its card already shows, look alike: such
// cards are one picture, shared until one of them paints on its copy. The last few looks of
// each style are kept.
template <typename Paint>
QImage keptInfoCard(bool calibrated, int width, int height, float throwRatio, const QColor &color, bool showText,
                    Paint paint)
{
    // Holds everything the painting depends on, so equal looks mean equal pictures. Two ratios
    // that read alike, such as 1.499 and 1.501, share a card because both are written "1.50".
    struct Look {
        bool calibrated;
        int width, height;
        QString ratio; // as the card writes it
        QRgb color;
        bool colorValid, showText;
        bool operator==(const Look &) const = default;
    };
    constexpr qsizetype kKeptCards = 8;
    // Guards the list for callers on several threads. The painting runs without the lock, so two
    // threads may paint the same look at once; the duplicate then merely takes one of the kept
    // places.
    static std::mutex mutex;
    static QList<std::pair<Look, QImage>> kept;
    const Look look{calibrated, width, height, QString::number(double(std::clamp(throwRatio, 0.1f, 10.0f)), 'f', 2),
                    color.isValid() ? color.rgba() : 0u, color.isValid(), showText};
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // A found card moves to the front, which keeps the list in order of last use and makes the
        // last entry the one to drop.
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (kept.at(i).first == look) {
                kept.move(i, 0);
                return kept.constFirst().second;
            }
        }
    }
    const QColor base = color.isValid() ? color.toRgb() : QColor(0, 255, 0);
    const QImage card = paint(base);
    // A null card is not kept, so the next request for this look tries to paint it again.
    if (!card.isNull()) {
        const std::lock_guard<std::mutex> lock(mutex);
        kept.prepend({look, card});
        while (kept.size() > kKeptCards)
            kept.removeLast();
    }
    return card;
}

} // namespace

QImage projectorInfoCardImage(int width, int height, float throwRatio, const QColor &color, bool showText)
{
    return keptInfoCard(false, width, height, throwRatio, color, showText, [&](const QColor &base) {
        InfoCardColors colors;
        colors.fill = base.darker(300);
        colors.fill.setAlpha(230);
        colors.border = colors.fill.lighter(150);
        colors.border.setAlpha(235);
        colors.diagonal = QColor(170, 174, 180, 180);
        return infoCardImage(width, height, throwRatio, colors, 0.7, showText);
    });
}

QImage calibrationInfoCardImage(int width, int height, float throwRatio, const QColor &color, bool showText)
{
    return keptInfoCard(true, width, height, throwRatio, color, showText, [&](const QColor &base) {
        const QColor dark = base.darker(300);
        InfoCardColors colors;
        colors.fill = QColor(dark.red(), dark.green(), dark.blue(), 230);
        colors.border = dark.lighter(150);
        colors.border.setAlpha(235);
        colors.diagonal = dark.darker(130);
        colors.diagonal.setAlpha(180);
        return infoCardImage(width, height, throwRatio, colors, 1.0, showText);
    });
}

QString lensShiftCaptionText(QChar axis, double shift, int pixels)
{
    // The percent and the pixels come from the same limited value and therefore agree: a shift of
    // 1.2 over 1920 pixels reads 95.0% and 1824px.
    const double s = std::clamp(shift, 0.0, 0.95);
    return QStringLiteral("%1 %2% / %3px").arg(axis).arg(s * 100.0, 0, 'f', 1).arg(roundedInt(pixels * s));
}

void paintLensShiftCaption(QImage &image, bool showHorizontal, bool showVertical, float horizontalShift,
                           float verticalShift)
{
    if (image.isNull() || (!showHorizontal && !showVertical))
        return;
    // Opening a painter detaches the image from any copy sharing its pixels, so a card held by
    // keptInfoCard stays without captions.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(std::clamp(image.height() / 28, 18, 64));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double width = image.width(), height = image.height();

    // The box is moved, not shrunk, to stay 3 pixels inside the image. The right and bottom edges
    // are tested last and win when the text is too large for both.
    const auto drawLensShiftCaptionBox = [&](const QString &text, QPointF centre) {
        const double textWidth = metrics.boundingRect(text).width();
        QRectF box(centre.x() - textWidth / 2.0 - 10.0, centre.y() - metrics.height() / 2.0 - 6.0, textWidth + 20.0,
                   metrics.height() + 12.0);
        if (box.left() < 3.0)
            box.moveLeft(3.0);
        if (box.right() > width - 3.0)
            box.moveRight(width - 3.0);
        if (box.top() < 3.0)
            box.moveTop(3.0);
        if (box.bottom() > height - 3.0)
            box.moveBottom(height - 3.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 180));
        painter.drawRoundedRect(box, 7.0, 7.0);
        painter.setPen(QColor(80, 255, 120, 255));
        painter.drawText(box, Qt::AlignCenter, text);
    };

    if (showHorizontal) {
        const double s = std::clamp(double(horizontalShift), 0.0, 0.95);
        const QString text = lensShiftCaptionText(QLatin1Char('H'), s, image.width());
        // The caption sits in the middle of the shifted strip: a shift of 0.2 on a 1920 pixel card
        // centres it at x = 192, before the box is pushed back inside.
        drawLensShiftCaptionBox(text, QPointF(std::max(width * s / 2.0, 1.0), height / 2.0));
    }
    if (showVertical) {
        const double s = std::clamp(double(verticalShift), 0.0, 0.95);
        const QString text = lensShiftCaptionText(QLatin1Char('V'), s, image.height());
        drawLensShiftCaptionBox(text, QPointF(width / 2.0, std::max(height * s / 2.0, 1.0)));
    }
}
