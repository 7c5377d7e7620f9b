// The guide pattern drawn on the GPU from the guide settings: cells, lines, circles,
// outline, cell numbers, logos and the guide texts. Geometry is built in guide pixels and
// mapped onto the guide rectangle of the view, so one pass serves the cached pattern
// texture (one guide pixel per texel) and a zoomed view alike.
#include "d3d/D3D11PreviewWidget.h"

#include "guide/DrawingHelpers.h"
#include "guide/GuideColors.h"
#include "guide/GuideRenderer.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Tiny cells over a large guide would otherwise build vertex lists of gigabytes; past this
// many vertices a list is drawn and started again, which keeps the drawing order.
constexpr qsizetype kMaxPendingVertices = qsizetype(1) << 20;
constexpr int kEllipseSegments = 160;
constexpr double kMinNumberCellPixels = 12.0;
// From this many visible cells on, the cells are filled from a texture of their colours.
constexpr qint64 kMinTexturedCells = 16384;

struct CellRange {
    int first = 0;
    int last = -1; // first > last: no cell
};

// The cells that can touch [lo, hi] along one axis, with one cell of margin on each side.
CellRange visibleCellRange(double lo, double hi, double total, double cellSize, int count, bool inverse)
{
    if (count < 1 || !(cellSize > 0.0) || lo > hi)
        return {};
    const double a = (inverse ? total - hi : lo) / cellSize;
    const double b = (inverse ? total - lo : hi) / cellSize;
    const double maxIndex = count - 1;
    const int first = int(std::clamp(std::floor(a) - 1.0, 0.0, maxIndex));
    const int last = int(std::clamp(std::ceil(b) + 1.0, 0.0, maxIndex));
    if (first > last)
        return {};
    return {first, last};
}

// The size all cell numbers share: the last cell's label stands for the longest one.
int cellNumberPixelSize(int base, double cellW, double cellH, int rows, int cols, bool rotate,
                        const GuideSettings &settings)
{
    const QString longest = guideCellLabel(std::max(rows - 1, 0), std::max(cols - 1, 0), settings);
    qsizetype length = 1;
    for (const QString &part : longest.split(QLatin1Char('\n'), Qt::KeepEmptyParts))
        length = std::max(length, part.size());
    const double fit = std::floor(0.9 * (rotate ? cellH : cellW) / (0.58 * double(length)));
    const int fitted = fit >= 1.0 ? int(std::min(fit, double(std::numeric_limits<int>::max()))) : 1;
    return std::max(std::min(fitted, base), 1);
}

// Guide texts and cell numbers grow with the guide (a 32768 pixel guide has 2700 pixel
// texts). Shown smaller than that, they are rasterised at the power-of-two fraction of
// their size just above the shown size, so an image is never more than twice the shown
// label and zooming reuses it; from scale 1 on, the label scales apply as everywhere.
// Drawn into the view, a text shown taller than kMaxViewLabelPixels is rasterised at
// that size and enlarged: zoomed into a huge guide, one text would otherwise be an
// image of hundreds of megabytes, remade at every zoom step.
constexpr int kMaxViewLabelPixels = 1024;

struct PatternLabelRaster {
    int pixelSize = 1;
    double scale = 1.0;
};

PatternLabelRaster patternLabelRaster(int pixelSize, double scale, bool intoView)
{
    const double shown = pixelSize * scale;
    if (intoView && shown > kMaxViewLabelPixels) {
        // The largest raster scale is 6: the label is made at about kMaxViewLabelPixels.
        const int reduced = std::max(kMaxViewLabelPixels / 6, 1);
        return {reduced, shown / reduced};
    }
    if (!(scale < 1.0))
        return {pixelSize, scale};
    const double fraction = std::exp2(std::ceil(std::log2(std::max(scale, 1e-6))));
    return {std::max(roundToInt(pixelSize * fraction), 1), scale / fraction};
}

double sideForFit(int side)
{
    return side < 2 ? 1.0 : double(side);
}

// The logo scaled to fit a square of the extent, centred on the centre.
QRectF fitLogoRect(const QSize &logo, const QPointF &center, double extent)
{
    const double k = std::min(extent / sideForFit(logo.height()), extent / sideForFit(logo.width()));
    return rectCenteredAt(center, QSizeF(logo.width() * k, logo.height() * k));
}

} // namespace

// One run of the pattern pass: the layout quantities of the settings and the two vertex
// lists. A friend of the widget, so that it draws through the widget's helpers.
class GuidePatternPass {
public:
    explicit GuidePatternPass(D3D11PreviewWidget &widget) : w(widget), st(widget.m_settings) {}

    void run();

private:
    QPointF patternPointToView(const QPointF &p, bool applyFlip) const;
    QPointF viewPointToPattern(const QPointF &p, bool applyFlip) const;
    QRectF visiblePatternArea(bool applyFlip) const;
    QRectF cellRect(int column, int row) const;

    void addPatternRectFill(const QRectF &rect, const QColor &color);
    void addPatternLine(const QPointF &from, const QPointF &to, const QColor &color, double width);
    void addPatternEllipse(const QRectF &rect, const QColor &color, double width);
    void flushIfLarge();
    void drawFills();
    void drawLines();

    bool fillCellsFromTexture();
    void addCellBoundaries();
    void addInnerLines();
    void addCrossLines(const QColor &color);
    void drawCellNumbers(int pixelSize);
    void drawLogos();
    void drawPatternText(const QString &text, const QPointF &anchor, int pixelSize, const QColor &color,
                         double rotation);

    D3D11PreviewWidget &w;
    const GuideSettings &st;
    // Into the widget's own view, not a cache or offscreen target of a set size.
    bool intoView = false;
    double W = 4, H = 4;
    double displayW = 4, displayH = 4;
    QRectF G, V;
    double s = 1.0;
    double aspect = 1.0;
    bool square = false;
    int cols = 1, rows = 1;
    double cellW = 1, cellH = 1;
    bool notSquare = false;
    CellRange fillColumns, fillRows;
    QList<ColorVertex2D> fills;
    QList<ColorVertex2D> lines;
};

QPointF GuidePatternPass::patternPointToView(const QPointF &p, bool applyFlip) const
{
    const double x = applyFlip && st.flip_h ? W - p.x() : p.x();
    const double u = st.rotate ? p.y() : x;
    const double v = st.rotate ? W - x : p.y();
    return QPointF(G.left() + G.width() * u / std::max(displayW, 1.0),
                   G.top() + G.height() * v / std::max(displayH, 1.0));
}

QPointF GuidePatternPass::viewPointToPattern(const QPointF &p, bool applyFlip) const
{
    const double v = (p.y() - G.top()) / std::max(G.height(), 1.0) * displayH;
    const double u = (p.x() - G.left()) / std::max(G.width(), 1.0) * displayW;
    QPointF g = st.rotate ? QPointF(W - v, u) : QPointF(u, v);
    if (applyFlip && st.flip_h)
        g.setX(W - g.x());
    return g;
}

QRectF GuidePatternPass::visiblePatternArea(bool applyFlip) const
{
    const QRectF shown = G.intersected(V);
    if (shown.isEmpty())
        return QRectF();
    const std::vector<QPointF> corners = {
        viewPointToPattern(shown.topLeft(), applyFlip), viewPointToPattern(shown.topRight(), applyFlip),
        viewPointToPattern(shown.bottomLeft(), applyFlip), viewPointToPattern(shown.bottomRight(), applyFlip)};
    return pointsBoundingRect(corners).adjusted(-2, -2, 2, 2).intersected(QRectF(0, 0, W, H));
}

QRectF GuidePatternPass::cellRect(int column, int row) const
{
    const double x = st.inverse_x ? W - (column + 1.0) * cellW : column * cellW;
    const double y = st.inverse_y ? H - (row + 1.0) * cellH : row * cellH;
    return QRectF(x, y, cellW, cellH);
}

void GuidePatternPass::addPatternRectFill(const QRectF &rect, const QColor &color)
{
    const QRectF r = rect.intersected(QRectF(0, 0, W, H));
    if (r.isEmpty())
        return;
    const QPointF tl = patternPointToView(r.topLeft(), true);
    const QPointF tr = patternPointToView(r.topRight(), true);
    const QPointF br = patternPointToView(r.bottomRight(), true);
    const QPointF bl = patternPointToView(r.bottomLeft(), true);
    if (!rectsIntersect(pointsBoundingRect({tl, tr, br, bl}), V))
        return;
    // The colour is converted once per cell; fine grids have hundreds of thousands.
    ColorVertex2D vertex = toColorVertex2D(w, tl, color);
    for (const QPointF &p : {tl, tr, br, tl, br, bl}) {
        vertex.x = float(p.x() / V.width() * 2.0 - 1.0);
        vertex.y = float(1.0 - p.y() / V.height() * 2.0);
        fills.append(vertex);
    }
    flushIfLarge();
}

void GuidePatternPass::addPatternLine(const QPointF &from, const QPointF &to, const QColor &color, double width)
{
    const QPointF a = patternPointToView(from, true);
    const QPointF b = patternPointToView(to, true);
    const double pad = width * s;
    if (!rectsIntersect(pointsBoundingRect({a, b}).adjusted(-pad, -pad, pad, pad), V))
        return;
    appendLineQuadVertices(w, lines, a, b, color, std::max(width * s, 1.0));
    flushIfLarge();
}

void GuidePatternPass::addPatternEllipse(const QRectF &rect, const QColor &color, double width)
{
    const QPointF c = rect.center();
    QPointF previous;
    for (int i = 0; i <= kEllipseSegments; ++i) {
        const double t = double(i) / kEllipseSegments * 2.0 * std::numbers::pi;
        const QPointF point(c.x() + rect.width() / 2.0 * std::cos(t), c.y() + rect.height() / 2.0 * std::sin(t));
        if (i > 0)
            addPatternLine(previous, point, color, width);
        previous = point;
    }
}

void GuidePatternPass::flushIfLarge()
{
    // Fills always come before the lines collected with them, so drawing both keeps the order.
    // Flushed before a list passes the limit, so the vertex buffer never doubles past it.
    constexpr qsizetype kFlushAt = kMaxPendingVertices - 64;
    if (fills.size() < kFlushAt && lines.size() < kFlushAt)
        return;
    drawFills();
    drawLines();
}

void GuidePatternPass::drawFills()
{
    w.drawColorVertices(fills, gpu::PrimitiveTopology::TriangleList);
    fills.clear();
}

void GuidePatternPass::drawLines()
{
    w.drawColorVertices(lines, gpu::PrimitiveTopology::TriangleList);
    lines.clear();
}

// Many visible cells are filled from one texture of their colours, one texel per cell,
// drawn over their block and sampled texel-exact: the same pixels as one rectangle per
// cell, without building and rasterising hundreds of thousands of them. False when the
// cells are few (or too many for a texture), which are filled one by one.
bool GuidePatternPass::fillCellsFromTexture()
{
    const int columns = fillColumns.last - fillColumns.first + 1;
    const int rowCount = fillRows.last - fillRows.first + 1;
    if (columns < 1 || rowCount < 1 || qint64(columns) * rowCount <= kMinTexturedCells
        || columns > kPreviewNumberAtlasMaxSide || rowCount > kPreviewNumberAtlasMaxSide || !w.m_pointSampler)
        return false;
    // Texels run left to right and top to bottom in the pattern; mirrored indices run the
    // other way.
    QImage colours(columns, rowCount, QImage::Format_RGBA8888);
    if (colours.isNull())
        return false;
    for (int y = 0; y < rowCount; ++y) {
        const int r = st.inverse_y ? fillRows.last - y : fillRows.first + y;
        auto *line = reinterpret_cast<QRgb *>(colours.scanLine(y));
        for (int x = 0; x < columns; ++x) {
            const int k = st.inverse_x ? fillColumns.last - x : fillColumns.first + x;
            const QColor c = guideCellColor(k, r, cols, rows, st);
            const uchar rgba[4] = {uchar(c.red()), uchar(c.green()), uchar(c.blue()), uchar(c.alpha())};
            std::memcpy(line + x, rgba, 4);
        }
    }
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (!w.uploadTexture(colours, texture, view))
        return false;
    const QRectF first = cellRect(fillColumns.first, fillRows.first);
    const QRectF last = cellRect(fillColumns.last, fillRows.last);
    const QRectF block = first.united(last);
    // Square cells may reach past the guide; only the guide is filled.
    const QRectF shown = block.intersected(QRectF(0, 0, W, H));
    if (shown.isEmpty() || block.width() <= 0.0 || block.height() <= 0.0)
        return true;
    const auto u = [&](double x) { return float((x - block.left()) / block.width()); };
    const auto v = [&](double y) { return float((y - block.top()) / block.height()); };
    const auto corner = [&](double x, double y) {
        return w.texturedVertex(patternPointToView(QPointF(x, y), true), u(x), v(y));
    };
    const QList<TexturedVertex> quad = {corner(shown.left(), shown.top()), corner(shown.right(), shown.top()),
                                        corner(shown.left(), shown.bottom()), corner(shown.right(), shown.bottom())};
    w.drawTexturedVertices(view, quad, gpu::PrimitiveTopology::TriangleStrip, 1.0, &w.m_pointSampler);
    return true;
}

// The inner lines of the cells one column or row of cells shares lie on one line; they are
// drawn as one line across the visible cells, which covers the same pixels as one line
// per cell (a 512 x 512 grid would otherwise build half a million lines).
void GuidePatternPass::addInnerLines()
{
    if (fillColumns.first > fillColumns.last || fillRows.first > fillRows.last)
        return;
    const QColor color(255, 255, 255, 51);
    const QRectF first = cellRect(fillColumns.first, fillRows.first);
    const QRectF last = cellRect(fillColumns.last, fillRows.last);
    const double top = std::min(first.top(), last.top()), bottom = std::max(first.bottom(), last.bottom());
    const double left = std::min(first.left(), last.left()), right = std::max(first.right(), last.right());
    for (int k = fillColumns.first; k <= fillColumns.last; ++k) {
        const double x = cellRect(k, fillRows.first).center().x();
        addPatternLine(QPointF(x, bottom), QPointF(x, top), color, 1.0);
    }
    for (int r = fillRows.first; r <= fillRows.last; ++r) {
        const double y = cellRect(fillColumns.first, r).center().y();
        addPatternLine(QPointF(right, y), QPointF(left, y), color, 1.0);
    }
}

// Each cell's diagonal runs from its top-left to its bottom-right corner, where the
// diagonal of the next cell down and across begins; each such chain over the visible
// cells is drawn as one line.
void GuidePatternPass::addCrossLines(const QColor &color)
{
    if (fillColumns.first > fillColumns.last || fillRows.first > fillRows.last)
        return;
    // Mirrored indices run the other way in the pattern.
    const int stepK = st.inverse_x ? -1 : 1;
    const int stepR = st.inverse_y ? -1 : 1;
    const auto stepsLeft = [](int index, int step, const CellRange &range) {
        return step > 0 ? range.last - index : index - range.first;
    };
    const auto chainFrom = [&](int k, int r) {
        const int n = std::min(stepsLeft(k, stepK, fillColumns), stepsLeft(r, stepR, fillRows));
        addPatternLine(cellRect(k, r).topLeft(), cellRect(k + n * stepK, r + n * stepR).bottomRight(), color, 1.0);
    };
    const int firstK = stepK > 0 ? fillColumns.first : fillColumns.last;
    const int firstR = stepR > 0 ? fillRows.first : fillRows.last;
    for (int k = fillColumns.first; k <= fillColumns.last; ++k)
        chainFrom(k, firstR);
    for (int r = fillRows.first; r <= fillRows.last; ++r) {
        if (r != firstR)
            chainFrom(firstK, r);
    }
}

void GuidePatternPass::addCellBoundaries()
{
    if (!st.display_cell_boundary)
        return;
    const QColor color(225, 232, 242, 56);
    const double width = std::max(std::min(W, H) / 1100.0, 1.0);
    // Every boundary, visible or not: the line test drops the ones outside the view.
    for (int i = 0; i <= cols; ++i) {
        const double x = st.inverse_x ? W - i * cellW : i * cellW;
        addPatternLine(QPointF(x, 0), QPointF(x, H), color, width);
    }
    for (int j = 0; j <= rows; ++j) {
        const double y = st.inverse_y ? H - j * cellH : j * cellH;
        addPatternLine(QPointF(0, y), QPointF(W, y), color, width);
    }
}

void GuidePatternPass::drawPatternText(const QString &text, const QPointF &anchor, int pixelSize,
                                       const QColor &color, double rotation)
{
    const PatternLabelRaster raster = patternLabelRaster(std::max(pixelSize, 1), s, intoView);
    const PreviewLabelTexture label = w.labelTexture(text, raster.pixelSize, QColor(Qt::transparent), color,
                                                     QColor(Qt::transparent), false, raster.scale);
    if (!label.view || label.imageSize.isEmpty())
        return;
    const QPointF center = patternPointToView(anchor, false);
    QSizeF size = QSizeF(label.imageSize) * label.drawScale;
    if (rotation != 0.0)
        size.transpose();
    if (rectsIntersect(rectCenteredAt(center, size), V))
        w.drawLabelTexture(label, center, rotation);
}

void GuidePatternPass::drawCellNumbers(int pixelSize)
{
    // Numbers stand at the unmirrored cell centres and read normally whatever the flip.
    const QRectF area = visiblePatternArea(false);
    const CellRange columns = visibleCellRange(area.left(), area.right(), W, cellW, cols, st.inverse_x);
    const CellRange rowRange = visibleCellRange(area.top(), area.bottom(), H, cellH, rows, st.inverse_y);
    QStringList texts;
    QList<QPointF> centers;
    const QSizeF viewCell(cellW * s, cellH * s);
    for (int k = columns.first; k <= columns.last; ++k) {
        for (int r = rowRange.first; r <= rowRange.last; ++r) {
            const QPointF center = cellRect(k, r).center();
            if (!rectsIntersect(rectCenteredAt(patternPointToView(center, false), viewCell), V))
                continue;
            texts.append(guideCellLabel(r, k, st));
            centers.append(center);
        }
    }
    if (texts.isEmpty())
        return;

    const QColor color = guideGridLineColor(st);
    const double rotation = st.rotate ? -90.0 : 0.0;
    const PatternLabelRaster raster = patternLabelRaster(pixelSize, s, intoView);
    const PreviewNumberAtlas *atlas = w.ensureNumberAtlas(texts, raster.pixelSize, color, raster.scale);
    if (!atlas || !atlas->view || atlas->size.isEmpty() || atlas->entries.isEmpty()) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            drawPatternText(texts.at(i), centers.at(i), pixelSize, color, rotation);
        return;
    }

    const double atlasW = std::max(atlas->size.width(), 1);
    const double atlasH = std::max(atlas->size.height(), 1);
    QTransform turn;
    turn.rotate(rotation);
    QList<TexturedVertex> vertices;
    vertices.reserve(texts.size() * 6);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto found = atlas->index.constFind(texts.at(i));
        if (found == atlas->index.constEnd() || found.value() < 0 || found.value() >= atlas->entries.size())
            continue;
        const QRect place = atlas->entries.at(found.value()).rect;
        const QSizeF size = QSizeF(place.size()) * atlas->drawScale;
        const QPointF center = patternPointToView(centers.at(i), false);
        if (!rectsIntersect(rectCenteredAt(center, rotation != 0.0 ? size.transposed() : size), V))
            continue;
        const double hw = size.width() / 2.0, hh = size.height() / 2.0;
        const QPointF tl = center + turn.map(QPointF(-hw, -hh));
        const QPointF tr = center + turn.map(QPointF(hw, -hh));
        const QPointF br = center + turn.map(QPointF(hw, hh));
        const QPointF bl = center + turn.map(QPointF(-hw, hh));
        const float u0 = float(place.x() / atlasW), u1 = float((place.x() + place.width()) / atlasW);
        const float v0 = float(place.y() / atlasH), v1 = float((place.y() + place.height()) / atlasH);
        vertices.append(w.texturedVertex(tl, u0, v0));
        vertices.append(w.texturedVertex(tr, u1, v0));
        vertices.append(w.texturedVertex(br, u1, v1));
        vertices.append(w.texturedVertex(tl, u0, v0));
        vertices.append(w.texturedVertex(br, u1, v1));
        vertices.append(w.texturedVertex(bl, u0, v1));
    }
    w.drawTexturedVertices(atlas->view, vertices, gpu::PrimitiveTopology::TriangleList, 1.0);
}

void GuidePatternPass::drawLogos()
{
    const QSize logo = w.m_logoImage.size();
    if (!st.display_logo || !w.m_logoView || !logo.isValid() || logo.width() < 1 || logo.height() < 1)
        return;
    // The logo opacity is already in the texture.
    const auto drawLogoQuad = [this](const QRectF &rect) {
        w.drawTexturedQuad(w.m_logoView, patternPointToView(rect.topLeft(), false),
                           patternPointToView(rect.topRight(), false), patternPointToView(rect.bottomLeft(), false),
                           patternPointToView(rect.bottomRight(), false), 1.0);
    };
    drawLogoQuad(fitLogoRect(logo, QPointF(W / 2.0, H / 2.0), aspect > 1.0 ? H / 3.0 : 0.25 * W));
    const QSizeF small = fitLogoRect(logo, QPointF(0, 0), aspect > 1.0 ? H / 5.0 : 0.125 * W).size();
    const double y = (H - small.height()) / 2.0;
    drawLogoQuad(QRectF(QPointF((W - small.width()) * 0.25 - 0.25 * small.width(), y), small));
    drawLogoQuad(QRectF(QPointF((W - small.width()) * 0.75 + 0.25 * small.width(), y), small));
}

void GuidePatternPass::run()
{
    const QSize logical = w.m_guideLogicalSize;
    if (!w.m_settingsMode || !logical.isValid() || logical.isEmpty())
        return;
    const int pattern = st.guide_pattern;
    if (pattern != 0 && pattern != 1)
        return;
    w.updateLogoTexture();
    G = w.guideRect();
    V = QRectF(QPointF(0, 0), QSizeF(w.viewportPixelSize()));
    intoView = !w.m_renderSizeOverride.isValid();
    if (G.isEmpty() || V.isEmpty())
        return;

    W = std::max(st.pixel_width, 4);
    H = std::max(st.pixel_height, 4);
    displayW = st.rotate ? H : W;
    displayH = st.rotate ? W : H;
    s = std::max(std::min(G.height() / std::max(displayH, 1.0), G.width() / std::max(displayW, 1.0)), 1e-6);
    aspect = st.real_height < 1 ? 1.0 : double(st.real_width) / double(st.real_height);
    const double textBase = aspect > 1.0 ? H : W;
    square = st.real_square;
    if (square) {
        const int c = std::max(st.real_square_width, 1);
        cols = divideRoundUp(int(std::ceil(W)), c);
        rows = divideRoundUp(int(std::ceil(H)), c);
        cellW = cellH = c;
        notSquare = false;
    } else {
        cols = std::max(st.col, 1);
        rows = std::max(st.row, 1);
        cellW = W / cols;
        cellH = H / rows;
        notSquare = std::abs(cellW - cellH) > 0.001;
    }
    fills.reserve(4096);
    lines.reserve(4096);

    // Cells, with the inner lines of grid cells.
    const QRectF fillArea = visiblePatternArea(true);
    fillColumns = visibleCellRange(fillArea.left(), fillArea.right(), W, cellW, cols, st.inverse_x);
    fillRows = visibleCellRange(fillArea.top(), fillArea.bottom(), H, cellH, rows, st.inverse_y);
    if (!fillCellsFromTexture()) {
        for (int k = fillColumns.first; k <= fillColumns.last; ++k) {
            for (int r = fillRows.first; r <= fillRows.last; ++r)
                addPatternRectFill(cellRect(k, r), guideCellColor(k, r, cols, rows, st));
        }
    }
    if (!square && st.display_innerline)
        addInnerLines();
    drawFills();
    addCellBoundaries();
    drawLines();

    if (st.display_number && std::min(cellW, cellH) * s >= kMinNumberCellPixels) {
        const double base = square ? cellW : std::max(std::min(std::ceil(cellH), std::ceil(cellW)), 1.0);
        const int baseSize = roundToInt(base * 15.0 / 55.0 * st.font_scale);
        drawCellNumbers(cellNumberPixelSize(baseSize, cellW, cellH, rows, cols, st.rotate, st));
    }

    if (st.display_crossline)
        addCrossLines(QColor(255, 255, 255, square ? 46 : 51));

    if (st.display_centerline) {
        const QColor color = pattern == 1 ? QColor(255, 255, 255, 128) : QColor(255, 0, 0, 179);
        for (const double f : {0.5, 0.25, 0.75}) {
            const double x = std::ceil(f * W);
            addPatternLine(QPointF(x, 0), QPointF(x, H), color, 2.0);
        }
        for (const double f : {0.5, 0.25, 0.75}) {
            const double y = std::ceil(f * H);
            addPatternLine(QPointF(0, y), QPointF(W, y), color, 2.0);
        }
    }

    if (st.display_circle) {
        const QColor color(255, 255, 255, pattern == 1 ? 46 : 51);
        const double width = std::max(H / 300.0, 2.0);
        addPatternEllipse(QRectF((W - H) / 2.0, 0, H, H), color, width);
        const double d = std::max(H / 4.0, 1.0);
        for (const QPointF &corner : {QPointF(0, 0), QPointF(W - d, 0), QPointF(0, H - d), QPointF(W - d, H - d)})
            addPatternEllipse(QRectF(corner, QSizeF(d, d)), color, width);
    }

    if (st.display_outline) {
        // The stroke covers the outermost 5 pixels of the guide.
        const QColor color(255, 255, 255, 179);
        const double x0 = std::min(W / 2.0, 2.5), y0 = std::min(H / 2.0, 2.5);
        const double x1 = std::max(W - 2.5, x0), y1 = std::max(H - 2.5, y0);
        addPatternLine(QPointF(x0, y0), QPointF(x1, y0), color, 5.0);
        addPatternLine(QPointF(x1, y0), QPointF(x1, y1), color, 5.0);
        addPatternLine(QPointF(x1, y1), QPointF(x0, y1), color, 5.0);
        addPatternLine(QPointF(x0, y0), QPointF(x0, y1), color, 5.0);
    }
    drawLines();

    drawLogos();

    const QColor textColor(255, 255, 255, 204);
    const double rotation = st.rotate ? -90.0 : 0.0;
    if (st.display_resolution)
        drawPatternText(QStringLiteral("%1x%2px").arg(st.pixel_width).arg(st.pixel_height), QPointF(W / 2.0, H / 6.0),
                        roundToInt(textBase / 12.0), textColor, rotation);
    if (st.display_real)
        drawPatternText(QStringLiteral("(%1x%2mm)").arg(st.real_width).arg(st.real_height), QPointF(W / 2.0, H / 4.0),
                        roundToInt(textBase / 20.0), textColor, rotation);
    if (st.display_explain && !st.explain.trimmed().isEmpty())
        drawPatternText(st.explain, QPointF(W / 2.0, 0.8 * H), roundToInt(H * 60.0 / 1200.0), textColor, rotation);
    if (st.display_square_status)
        drawPatternText(squareStatusText(notSquare), QPointF(W / 2.0, 0.86 * H), roundToInt(H * 40.0 / 1200.0),
                        textColor, rotation);
}

void D3D11PreviewWidget::renderGuidePatternD3D()
{
    GuidePatternPass(*this).run();
}
