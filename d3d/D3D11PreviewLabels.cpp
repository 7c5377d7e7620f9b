// Texts of the preview as textures: one cached texture per label, and one atlas for the
// cell numbers of the guide pattern so that all visible numbers come from one texture.
#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingHelpers.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Lower bound for the sheet width. A handful of short numbers would otherwise give a very narrow
// sheet, since the width is derived from their total area.
constexpr int kMinAtlasWidth = 256;

} // namespace

// Counts four bytes per pixel and at least one array slice. The first factor is widened to qint64
// so that the whole product is computed in 64 bits, and negative sizes count as zero.
qint64 previewTextureBytes(const gpu::Texture2D &texture)
{
    if (!texture)
        return 0;
    const gpu::Texture2DDesc desc = texture.desc();
    return qint64(std::max(desc.width, 0)) * std::max(desc.height, 0) * 4 * std::max(desc.arraySize, 1);
}

qint64 D3D11PreviewWidget::labelTextureBytes() const
{
    qint64 bytes = previewTextureBytes(m_numberAtlas.texture);
    for (const PreviewLabelTexture &entry : m_labelTextures)
        bytes += previewTextureBytes(entry.texture);
    return bytes;
}

void D3D11PreviewWidget::releaseLabelTextures()
{
    m_labelTextures.clear();
    // Assigning a blank atlas drops the key along with the texture, so the next
    // ensureNumberAtlas() call cannot match and builds a new sheet.
    m_numberAtlas = PreviewNumberAtlas();
}

// Rounds the zoom to eighths between 1 and 6, so that small zoom changes reuse a texture. A scale
// of 1.3 gives 10.4 eighths, rounded to 10, hence 1.25; callers make up the rest with a drawScale
// of 1.3 / 1.25 = 1.04. A non-finite scale counts as 1.
double previewLabelRasterScale(double scale)
{
    const double e = std::max(std::isfinite(scale) ? scale : 1.0, 0.005);
    return std::clamp(std::round(std::clamp(e, 1.0, 6.0) * 8.0) / 8.0, 1.0, 6.0);
}

QString previewLabelTextureKey(const QString &text, int pixelSize, const QColor &fillColor, const QColor &textColor,
                               const QColor &borderColor, bool framed, double rasterScale)
{
    // The text goes in last: each arg() replaces the lowest remaining place marker, so a label
    // containing something like %1 would otherwise swallow a later value.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(pixelSize)
        .arg(roundToInt(rasterScale * 1000.0))
        .arg(fillColor.rgba())
        .arg(textColor.rgba())
        .arg(borderColor.rgba())
        .arg(framed ? 1 : 0)
        .arg(text);
}

PreviewLabelTexture D3D11PreviewWidget::labelTexture(const QString &text, int pixelSize, const QColor &fillColor,
                                                     const QColor &textColor, const QColor &borderColor, bool framed,
                                                     double scale)
{
    if (!m_device || text.trimmed().isEmpty())
        return PreviewLabelTexture();
    const double e = std::max(std::isfinite(scale) ? scale : 1.0, 0.005);
    const double r = previewLabelRasterScale(e);
    const QString key = previewLabelTextureKey(text, pixelSize, fillColor, textColor, borderColor, framed, r);
    // The raster scale is part of the key but the exact zoom is not, so a hit returns a copy whose
    // drawScale is recalculated for this call.
    for (const PreviewLabelTexture &entry : std::as_const(m_labelTextures)) {
        if (entry.key == key) {
            PreviewLabelTexture copy = entry;
            copy.drawScale = e / std::max(entry.rasterScale, 0.005);
            return copy;
        }
    }
    const QImage image =
        labelImage(text, std::max(roundToInt(r * pixelSize), 1), fillColor, textColor, borderColor, framed, r);
    if (image.isNull())
        return PreviewLabelTexture();
    PreviewLabelTexture created;
    if (!uploadTexture(image, created.texture, created.view))
        return PreviewLabelTexture();
    created.key = key;
    created.imageSize = image.size();
    created.rasterScale = r;
    created.drawScale = e / std::max(r, 0.005);
    // A full cache is emptied as a whole rather than entry by entry. This happens before the
    // append, so the new label stays cached.
    if (m_labelTextures.size() >= kPreviewLabelTextureCacheLimit)
        m_labelTextures.clear();
    m_labelTextures.append(created);
    return created;
}

void D3D11PreviewWidget::drawLabelTexture(const PreviewLabelTexture &label, const QPointF &center,
                                          double angleDegrees)
{
    if (!m_device || !m_context || !label.view || label.imageSize.isEmpty())
        return;
    const double w = label.imageSize.width() * label.drawScale;
    const double h = label.imageSize.height() * label.drawScale;
    // QTransform applies the last added operation first: the corners, laid out around the origin,
    // are rotated and then moved to the center. The label therefore turns about its own middle.
    QTransform transform;
    transform.translate(center.x(), center.y());
    transform.rotate(angleDegrees);
    const QRectF local(-w / 2.0, -h / 2.0, w, h);
    drawTexturedQuad(label.view, transform.map(local.topLeft()), transform.map(local.topRight()),
                     transform.map(local.bottomLeft()), transform.map(local.bottomRight()), 1.0);
}

// Returns a pointer to the member atlas, not a copy, so a later call can change what it shows.
// Null means there is nothing to draw. The early exits leave an existing atlas alone, while fail()
// discards it.
const PreviewNumberAtlas *D3D11PreviewWidget::ensureNumberAtlas(const QStringList &labels, int pixelSize,
                                                                const QColor &textColor, double scale)
{
    if (!m_device || labels.isEmpty())
        return nullptr;
    const double e = std::max(std::isfinite(scale) ? scale : 1.0, 0.005);
    const double s = previewLabelRasterScale(e);

    QStringList distinct;
    QHash<QString, int> seen;
    for (const QString &label : labels) {
        if (label.trimmed().isEmpty() || seen.contains(label))
            continue;
        seen.insert(label, int(distinct.size()));
        distinct.append(label);
    }
    if (distinct.isEmpty())
        return nullptr;

    // The count and the separator before each label keep lists apart that would otherwise join to
    // the same text, such as 1, 23 and 12, 3. Order matters too: the same labels in another order
    // produce a new atlas.
    QString key = QStringLiteral("%1|%2|%3|%4")
                      .arg(std::max(pixelSize, 1))
                      .arg(std::lround(s * 1000.0))
                      .arg(textColor.rgba())
                      .arg(distinct.size());
    for (const QString &label : std::as_const(distinct)) {
        key += QChar(0x1f);
        key += label;
    }

    if (m_numberAtlas.key == key && m_numberAtlas.view && !m_numberAtlas.size.isEmpty() &&
        !m_numberAtlas.entries.isEmpty()) {
        // Only the draw scale follows the exact zoom here; the pixels and places remain valid.
        m_numberAtlas.drawScale = e / std::max(m_numberAtlas.rasterScale, 0.005);
        return &m_numberAtlas;
    }

    const auto fail = [this]() -> const PreviewNumberAtlas * {
        m_numberAtlas = PreviewNumberAtlas();
        return nullptr;
    };

    struct Placed {
        QString text;
        QSize size;
        QPoint at;
    };
    QList<Placed> placed;
    placed.reserve(distinct.size());
    int widest = 0;
    double area = 0.0;
    const int rasterPixelSize = std::max(roundToInt(pixelSize * s), 1);
    for (const QString &label : std::as_const(distinct)) {
        const QSize size = labelImageSize(label, rasterPixelSize, false, s);
        if (size.isEmpty())
            continue;
        if (size.width() > kPreviewNumberAtlasMaxSide || size.height() > kPreviewNumberAtlasMaxSide)
            return fail();
        widest = std::max(widest, size.width());
        // Each label is counted with its one-pixel gap, in double because the sum over many labels
        // could exceed an int.
        area += double(size.width() + 1) * double(size.height() + 1);
        placed.append(Placed{label, size, QPoint()});
    }
    if (placed.isEmpty())
        return fail();

    // The square root of the area aims at a roughly square sheet. For 1000 labels of 20 x 10 the
    // area is 21 * 11 * 1000 = 231000, giving a width of 481.
    const int width = std::min(std::max({kMinAtlasWidth, widest + 2, int(std::ceil(std::sqrt(area)))}),
                               kPreviewNumberAtlasMaxSide);
    int x = 1;
    int y = 1;
    int rowHeight = 0;
    for (Placed &item : placed) {
        const int w = item.size.width();
        const int h = item.size.height();
        // Fills rows from left to right, starting a new one below the tallest label of the current
        // row. With width 481 and labels 20 wide, x advances by 21 and 22 labels fit before the
        // wrap.
        if (x + 1 + w > width) {
            x = 1;
            y += 1 + rowHeight;
            rowHeight = 0;
        }
        // Running out of height gives up the whole atlas; a partly filled one is never returned.
        if (y + 1 + h > kPreviewNumberAtlasMaxSide)
            return fail();
        item.at = QPoint(x, y);
        x += w + 1;
        rowHeight = std::max(rowHeight, h);
    }

    // Thousands of numbers drawn straight into the atlas, rather than each into an image of
    // its own first: the pixels are the same.
    QStringList texts;
    QList<QRect> places;
    texts.reserve(placed.size());
    places.reserve(placed.size());
    for (const Placed &item : std::as_const(placed)) {
        texts.append(item.text);
        places.append(QRect(item.at, item.size));
    }
    const QImage upload =
        labelSheet(texts, places, rasterPixelSize, textColor, s, QSize(width, std::max(y + rowHeight + 1, 2)));
    if (upload.isNull())
        return fail();

    // Built in a local first, so the member is replaced only once the upload has succeeded and all
    // fields belong together.
    PreviewNumberAtlas atlas;
    if (!uploadTexture(upload, atlas.texture, atlas.view))
        return fail();
    atlas.key = key;
    atlas.size = upload.size();
    atlas.rasterScale = s;
    atlas.drawScale = e / std::max(s, 0.005);
    atlas.entries.reserve(placed.size());
    for (const Placed &item : std::as_const(placed)) {
        // The size before the append is the position the entry is about to take, so index leads
        // from a text to its rectangle in entries.
        atlas.index.insert(item.text, int(atlas.entries.size()));
        atlas.entries.append(PreviewNumberAtlasEntry{item.text, QRect(item.at, item.size)});
    }
    m_numberAtlas = atlas;
    return &m_numberAtlas;
}
