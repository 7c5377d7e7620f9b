#include "d3d/GlyphAtlasText.h"

#include "guide/DrawingFont.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One source for both stages, as one HLSL file held both entry points.
const char *const kTextShaderSource = R"(#version 450 core
#ifdef VS_MAIN
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
layout(location = 0) out vec2 vertexTexcoord;
layout(location = 1) out vec4 vertexColor;
void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
    vertexTexcoord = texcoord;
    vertexColor = color;
}
#endif
#ifdef PS_MAIN
layout(binding = 0) uniform sampler2D atlasTexture;
layout(location = 0) in vec2 vertexTexcoord;
layout(location = 1) in vec4 vertexColor;
layout(location = 0) out vec4 fragmentColor;
void main()
{
    float coverage = texture(atlasTexture, vertexTexcoord).a;
    fragmentColor = vec4(vertexColor.rgb, vertexColor.a * coverage);
}
#endif
)";

enum GlyphFont { SmallFont = 0, LargeFont = 1 };

constexpr char16_t kFirstBasicGlyph = 32;
constexpr char16_t kLastBasicGlyph = 126;
constexpr std::uint32_t kMinBatchCapacity = 256;
// A batch beyond this many vertices (hundreds of thousands of characters) is refused
// rather than allocated.
constexpr std::uint64_t kMaxBatchVertices = std::uint64_t(1) << 22;
// Solid quads sample the centre of the opaque texel (0, 0).
constexpr float kSolidTexel = 1.0f / 2048.0f;

const QPointF kDefaultTextBlockOrigin(10.0, 10.0);

// Glyphs a draw needs, kept so that a full atlas can be rebuilt for them alone.
struct DrawGlyphs {
    QStringList small;
    QStringList large;
};

char16_t atlasCodeUnit(QChar ch)
{
    const char16_t unit = ch.unicode();
    if (unit < 32 || (unit >= 0xD800 && unit <= 0xDFFF))
        return u'?';
    return unit;
}

void insertGlyphs(std::set<char16_t> &set, const QString &text)
{
    for (char16_t unit = kFirstBasicGlyph; unit <= kLastBasicGlyph; ++unit)
        set.insert(unit);
    for (const QChar ch : text)
        set.insert(atlasCodeUnit(ch));
}

void requestGlyphs(D3D11TextOverlay &overlay, const QString &text, int font)
{
    std::set<char16_t> &set = font == SmallFont ? overlay.smallRequested : overlay.largeRequested;
    const std::size_t before = set.size();
    insertGlyphs(set, text);
    if (set.size() != before)
        overlay.dirty = true;
}

QFont atlasFont(int pixelSize)
{
    QFont font = boldDrawingFont(pixelSize);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Continues at row *y; false when the atlas is full.
bool rasterizeGlyphs(QPainter &painter, int pixelSize, const std::set<char16_t> &requested, GlyphMap &map, int *y)
{
    const QFont font = atlasFont(pixelSize);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int lineHeight = std::max(metrics.height(), 1);
    const int rowAdvance = lineHeight + 2;
    map.lineHeight = lineHeight;
    int x = 2;
    for (const char16_t unit : requested) {
        const QString glyph{QChar(unit)};
        const int width = std::max(metrics.horizontalAdvance(glyph), 1);
        if (width + 4 >= kGlyphAtlasSize)
            return false;
        if (x + width + 2 >= kGlyphAtlasSize) {
            x = 2;
            *y += rowAdvance;
        }
        if (*y + lineHeight + 2 >= kGlyphAtlasSize)
            return false;
        map.glyphs[unit] = GlyphInfo{x + 1, *y, width, lineHeight, width};
        painter.drawText(QPointF(x + 1, *y + metrics.ascent()), glyph);
        x += width + 2;
    }
    *y += rowAdvance;
    return true;
}

bool rasterizeAtlas(const D3D11TextOverlay &overlay, int smallSize, int largeSize, QImage *image, GlyphMap *small,
                    GlyphMap *large)
{
    QImage canvas(kGlyphAtlasSize, kGlyphAtlasSize, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return false;
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setPen(Qt::white);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    int y = 2;
    if (!rasterizeGlyphs(painter, smallSize, overlay.smallRequested, *small, &y)
        || !rasterizeGlyphs(painter, largeSize, overlay.largeRequested, *large, &y))
        return false;
    painter.end();

    QImage atlas(kGlyphAtlasSize, kGlyphAtlasSize, QImage::Format_RGBA8888);
    if (atlas.isNull())
        return false;
    for (int row = 0; row < kGlyphAtlasSize; ++row) {
        const QRgb *source = reinterpret_cast<const QRgb *>(canvas.constScanLine(row));
        uchar *target = atlas.scanLine(row);
        for (int column = 0; column < kGlyphAtlasSize; ++column) {
            const QRgb pixel = source[column];
            target[4 * column + 0] = 255;
            target[4 * column + 1] = 255;
            target[4 * column + 2] = 255;
            target[4 * column + 3] = uchar(std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}));
        }
    }
    uchar *first = atlas.scanLine(0);
    first[0] = first[1] = first[2] = first[3] = 255;
    *image = atlas;
    return true;
}

bool ensureAtlas(D3D11TextOverlay &overlay, int smallSize, int largeSize, const DrawGlyphs &current)
{
    if (overlay.atlasView && smallSize == overlay.smallPixelSize && largeSize == overlay.largePixelSize
        && !overlay.dirty)
        return true;
    requestGlyphs(overlay, QString(), SmallFont);
    requestGlyphs(overlay, QString(), LargeFont);

    QImage image;
    GlyphMap small;
    GlyphMap large;
    if (!rasterizeAtlas(overlay, smallSize, largeSize, &image, &small, &large)) {
        // Characters collected over many draws no longer fit: start again from the basic
        // set and what this draw shows, so that text keeps appearing.
        std::set<char16_t> smallSet;
        std::set<char16_t> largeSet;
        insertGlyphs(smallSet, QString());
        insertGlyphs(largeSet, QString());
        for (const QString &text : current.small)
            insertGlyphs(smallSet, text);
        for (const QString &text : current.large)
            insertGlyphs(largeSet, text);
        if (smallSet == overlay.smallRequested && largeSet == overlay.largeRequested)
            return false;
        overlay.smallRequested = std::move(smallSet);
        overlay.largeRequested = std::move(largeSet);
        overlay.dirty = true;
        small = GlyphMap();
        large = GlyphMap();
        if (!rasterizeAtlas(overlay, smallSize, largeSize, &image, &small, &large))
            return false;
    }

    gpu::Texture2DDesc desc;
    desc.width = kGlyphAtlasSize;
    desc.height = kGlyphAtlasSize;
    desc.mipLevels = 1;
    desc.format = gpu::Format::RGBA8;
    desc.usage = gpu::Usage::Immutable;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::SubresourceData data;
    data.data = image.constBits();
    data.rowPitch = std::uint32_t(image.bytesPerLine());
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (gpu::failed(overlay.device.createTexture2D(desc, &data, &texture))
        || gpu::failed(overlay.device.createShaderResourceView(texture, nullptr, &view)))
        return false;
    overlay.atlasTexture = texture;
    overlay.atlasView = view;
    overlay.smallPixelSize = smallSize;
    overlay.largePixelSize = largeSize;
    overlay.smallGlyphs = std::move(small);
    overlay.largeGlyphs = std::move(large);
    overlay.dirty = false;
    overlay.textBlockBatch.key.clear();
    overlay.stableLabelBatch.key.clear();
    overlay.dynamicLabelBatch.key.clear();
    return true;
}

void releaseBatch(TextBatch &batch)
{
    batch = TextBatch();
}

void releaseAll(D3D11TextOverlay &overlay)
{
    releaseBatch(overlay.textBlockBatch);
    releaseBatch(overlay.stableLabelBatch);
    releaseBatch(overlay.dynamicLabelBatch);
    overlay.rasterizerState.reset();
    overlay.depthStencilState.reset();
    overlay.blendState.reset();
    overlay.sampler.reset();
    overlay.atlasView.reset();
    overlay.atlasTexture.reset();
    overlay.inputLayout.reset();
    overlay.pixelShader.reset();
    overlay.vertexShader.reset();
    overlay.device.reset();
    overlay.smallPixelSize = 0;
    overlay.largePixelSize = 0;
    overlay.smallGlyphs = GlyphMap();
    overlay.largeGlyphs = GlyphMap();
    overlay.smallRequested.clear();
    overlay.largeRequested.clear();
    overlay.dirty = true;
}

bool ensurePipeline(D3D11TextOverlay &overlay, const gpu::Device &device)
{
    if (!device)
        return false;
    if (!(overlay.device == device)) {
        releaseAll(overlay);
        overlay.device = device;
    }
    if (overlay.vertexShader && overlay.pixelShader && overlay.inputLayout && overlay.sampler && overlay.blendState
        && overlay.depthStencilState && overlay.rasterizerState)
        return true;

    const QByteArray source(kTextShaderSource);
    gpu::Shader vertexShader;
    if (gpu::failed(device.createShader(gpu::ShaderStage::Vertex, source, {{QStringLiteral("VS_MAIN"), QStringLiteral("1")}},
                                        &vertexShader)))
        return false;
    overlay.vertexShader = vertexShader;
    gpu::Shader pixelShader;
    if (gpu::failed(device.createShader(gpu::ShaderStage::Pixel, source, {{QStringLiteral("PS_MAIN"), QStringLiteral("1")}},
                                        &pixelShader)))
        return false;
    overlay.pixelShader = pixelShader;

    const gpu::InputElementDesc elements[] = {
        {"POSITION", 0, gpu::Format::RG32Float, 0, 0, gpu::InputClass::PerVertex, 0},
        {"TEXCOORD", 0, gpu::Format::RG32Float, 0, 8, gpu::InputClass::PerVertex, 0},
        {"COLOR", 0, gpu::Format::RGBA32Float, 0, 16, gpu::InputClass::PerVertex, 0},
    };
    gpu::InputLayout layout;
    if (gpu::failed(device.createInputLayout(elements, 3, overlay.vertexShader, &layout)))
        return false;
    overlay.inputLayout = layout;

    gpu::SamplerDesc samplerDesc;
    samplerDesc.filter = gpu::Filter::MinMagMipLinear;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = gpu::TextureAddressMode::Clamp;
    samplerDesc.minLod = 0.0f;
    samplerDesc.maxLod = std::numeric_limits<float>::max();
    gpu::SamplerState sampler;
    if (gpu::failed(device.createSamplerState(samplerDesc, &sampler)))
        return false;
    overlay.sampler = sampler;

    const gpu::BlendDesc blendDesc = gpu::straightAlphaBlendDesc();
    gpu::BlendState blend;
    if (gpu::failed(device.createBlendState(blendDesc, &blend)))
        return false;
    overlay.blendState = blend;

    gpu::DepthStencilDesc depthDesc;
    depthDesc.depthEnable = false;
    depthDesc.depthWriteMask = gpu::DepthWriteMask::Zero;
    depthDesc.depthFunc = gpu::ComparisonFunc::Always;
    depthDesc.stencilEnable = false;
    gpu::DepthStencilState depth;
    if (gpu::failed(device.createDepthStencilState(depthDesc, &depth)))
        return false;
    overlay.depthStencilState = depth;

    gpu::RasterizerDesc rasterDesc;
    rasterDesc.fillMode = gpu::FillMode::Solid;
    rasterDesc.cullMode = gpu::CullMode::None;
    rasterDesc.depthClipEnable = true;
    rasterDesc.scissorEnable = false;
    rasterDesc.multisampleEnable = false;
    gpu::RasterizerState raster;
    if (gpu::failed(device.createRasterizerState(rasterDesc, &raster)))
        return false;
    overlay.rasterizerState = raster;
    return true;
}

struct QuadSpace {
    double width;
    double height;
    float clipX(double px) const { return float(2.0 * px / width - 1.0); }
    float clipY(double py) const { return float(1.0 - 2.0 * py / height); }
};

QuadSpace quadSpace(QSize viewSize)
{
    return QuadSpace{double(std::max(viewSize.width(), 1)), double(std::max(viewSize.height(), 1))};
}

void appendTextQuad(std::vector<TextVertex> &vertices, const QuadSpace &space, double left, double top, double right,
                    double bottom, float uLeft, float vTop, float uRight, float vBottom, const QColor &color)
{
    const float r = float(color.red()) / 255.0f;
    const float g = float(color.green()) / 255.0f;
    const float b = float(color.blue()) / 255.0f;
    const float a = float(color.alpha()) / 255.0f;
    const TextVertex topLeft{space.clipX(left), space.clipY(top), uLeft, vTop, r, g, b, a};
    const TextVertex topRight{space.clipX(right), space.clipY(top), uRight, vTop, r, g, b, a};
    const TextVertex bottomLeft{space.clipX(left), space.clipY(bottom), uLeft, vBottom, r, g, b, a};
    const TextVertex bottomRight{space.clipX(right), space.clipY(bottom), uRight, vBottom, r, g, b, a};
    vertices.insert(vertices.end(), {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft});
}

void appendSolidQuad(std::vector<TextVertex> &vertices, const QuadSpace &space, double left, double top, double right,
                     double bottom, const QColor &color)
{
    appendTextQuad(vertices, space, left, top, right, bottom, kSolidTexel, kSolidTexel, kSolidTexel, kSolidTexel, color);
}

// The border as four strips inside the rectangle.
void appendFrame(std::vector<TextVertex> &vertices, const QuadSpace &space, double left, double top, double right,
                 double bottom, double border, const QColor &color)
{
    appendSolidQuad(vertices, space, left, top, right, top + border, color);
    appendSolidQuad(vertices, space, left, bottom - border, right, bottom, color);
    appendSolidQuad(vertices, space, left, top + border, left + border, bottom - border, color);
    appendSolidQuad(vertices, space, right - border, top + border, right, bottom - border, color);
}

const GlyphInfo *lookupGlyph(const GlyphMap &map, QChar ch)
{
    auto hit = map.glyphs.find(ch.unicode());
    if (hit == map.glyphs.end())
        hit = map.glyphs.find(u'?');
    return hit == map.glyphs.end() ? nullptr : &hit->second;
}

void appendTextQuads(std::vector<TextVertex> &vertices, const QuadSpace &space, const QString &text, double penX,
                     double penY, const GlyphMap &map, const QColor &color)
{
    constexpr float atlas = float(kGlyphAtlasSize);
    for (const QChar ch : text) {
        const GlyphInfo *glyph = lookupGlyph(map, ch);
        if (!glyph)
            continue;
        if (ch != QLatin1Char(' ')) {
            appendTextQuad(vertices, space, penX, penY, penX + glyph->width, penY + glyph->height,
                           float(glyph->x) / atlas, float(glyph->y) / atlas, float(glyph->x + glyph->width) / atlas,
                           float(glyph->y + glyph->height) / atlas, color);
        }
        penX += glyph->advance;
    }
}

double textAdvanceWidth(const QString &text, const GlyphMap &map)
{
    double width = 0.0;
    for (const QChar ch : text) {
        if (const GlyphInfo *glyph = lookupGlyph(map, ch))
            width += glyph->advance;
    }
    return width;
}

bool upload(D3D11TextOverlay &overlay, TextBatch &batch, const std::vector<TextVertex> &vertices)
{
    const std::uint64_t count = vertices.size();
    if (count > kMaxBatchVertices)
        return false;
    if (!batch.vertexBuffer || batch.capacity < count) {
        std::uint64_t capacity = std::max<std::uint64_t>(batch.capacity, kMinBatchCapacity);
        while (capacity < count)
            capacity *= 2;
        gpu::BufferDesc desc;
        desc.byteWidth = std::uint32_t(capacity * sizeof(TextVertex));
        desc.usage = gpu::Usage::Dynamic;
        desc.bindFlags = gpu::Bind::VertexBuffer;
        desc.cpuAccessFlags = gpu::CpuAccess::Write;
        gpu::Buffer buffer;
        if (gpu::failed(overlay.device.createBuffer(desc, nullptr, &buffer)))
            return false;
        batch.vertexBuffer = buffer;
        batch.capacity = std::uint32_t(capacity);
    }
    gpu::Context context = overlay.device.immediateContext();
    gpu::MappedSubresource mapped;
    if (gpu::failed(context.map(batch.vertexBuffer, gpu::MapType::WriteDiscard, 0, &mapped)))
        return false;
    if (count > 0)
        std::memcpy(mapped.data, vertices.data(), count * sizeof(TextVertex));
    context.unmap(batch.vertexBuffer);
    batch.vertexCount = std::uint32_t(count);
    return true;
}

QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool buildTextBlockBatch(D3D11TextOverlay &overlay, QSize viewSize, double s, const QString &title,
                         const QStringList &lines, const QPointF &origin)
{
    TextBatch &batch = overlay.textBlockBatch;
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(viewSize.width())
                            .arg(viewSize.height())
                            .arg(std::llround(s * 1000.0))
                            .arg(title, lines.join(QChar(0x1F)),
                                 QStringLiteral("%1,%2").arg(shortestNumber(origin.x()), shortestNumber(origin.y())));
    if (key == batch.key && batch.vertexBuffer && batch.vertexCount > 0)
        return true;

    std::uint64_t characters = std::uint64_t(title.size());
    for (const QString &line : lines)
        characters += std::uint64_t(line.size());
    const std::uint64_t reserve = (characters + 5) * 6;
    if (reserve > kMaxBatchVertices)
        return false;

    const double ox = s * origin.x();
    const double oy = s * origin.y();
    const double gap = std::max<double>(std::lround(2.0 * s), 2);
    const double verticalPadding = std::max<double>(std::lround(8.0 * s), 7);
    const double horizontalPadding = std::max<double>(std::lround(9.0 * s), 8);
    const double border = std::max<double>(std::lround(s), 1);
    double contentWidth = textAdvanceWidth(title, overlay.largeGlyphs);
    for (const QString &line : lines)
        contentWidth = std::max(contentWidth, textAdvanceWidth(line, overlay.smallGlyphs));

    const double smallLine = overlay.smallGlyphs.lineHeight;
    const double largeLine = overlay.largeGlyphs.lineHeight;
    const double right = ox + 2.0 * horizontalPadding + contentWidth;
    const double bottom = oy + 2.0 * verticalPadding + largeLine + double(lines.size()) * (smallLine + gap);

    const QuadSpace space = quadSpace(viewSize);
    std::vector<TextVertex> vertices;
    vertices.reserve(std::size_t(reserve));
    appendSolidQuad(vertices, space, ox, oy, right, bottom, QColor(0, 0, 0, 150));
    appendFrame(vertices, space, ox, oy, right, bottom, border, QColor(255, 255, 255, 48));
    appendTextQuads(vertices, space, title, ox + horizontalPadding, oy + verticalPadding, overlay.largeGlyphs,
                    QColor(235, 245, 255, 235));
    double y = oy + verticalPadding + largeLine + gap;
    for (const QString &line : lines) {
        appendTextQuads(vertices, space, line, ox + horizontalPadding, y, overlay.smallGlyphs,
                        QColor(255, 255, 255, 220));
        y += smallLine + gap;
    }
    if (!upload(overlay, batch, vertices))
        return false;
    batch.key = key;
    return true;
}

bool buildLabelBatch(D3D11TextOverlay &overlay, QSize viewSize, double s, const QList<OverlayTextLabel> &labels,
                     bool dynamicBatch)
{
    TextBatch &batch = dynamicBatch ? overlay.dynamicLabelBatch : overlay.stableLabelBatch;
    const auto fixed = [](double value) { return QString::number(value, 'f', 3); };
    QString key = QStringLiteral("%1|%2x%3|%4")
                      .arg(dynamicBatch ? QStringLiteral("dynamic-labels") : QStringLiteral("stable-labels"))
                      .arg(viewSize.width())
                      .arg(viewSize.height())
                      .arg(std::llround(s * 1000.0));
    std::uint64_t characters = 0;
    for (const OverlayTextLabel &label : labels) {
        key += QStringLiteral("|%1|%2,%3,%4,%5|%6|%7|%8|%9|%10")
                   .arg(label.text, fixed(label.rect.x()), fixed(label.rect.y()), fixed(label.rect.width()),
                        fixed(label.rect.height()))
                   .arg(label.alignment)
                   .arg(label.textColor.rgba())
                   .arg(label.background.rgba())
                   .arg(label.border.rgba())
                   .arg(fixed(label.borderWidth));
        characters += std::uint64_t(label.text.size());
    }
    if (key == batch.key && (labels.isEmpty() || (batch.vertexBuffer && batch.vertexCount > 0)))
        return true;

    const std::uint64_t reserve = 30 * std::uint64_t(labels.size()) + 6 * characters;
    if (reserve > kMaxBatchVertices)
        return false;

    const QuadSpace space = quadSpace(viewSize);
    const double lineHeight = overlay.smallGlyphs.lineHeight;
    std::vector<TextVertex> vertices;
    vertices.reserve(std::size_t(reserve));
    for (const OverlayTextLabel &label : labels) {
        const double left = s * label.rect.x();
        const double top = s * label.rect.y();
        const double width = s * label.rect.width();
        const double height = s * label.rect.height();
        if (label.background.alpha() > 0 && width > 0.0 && height > 0.0)
            appendSolidQuad(vertices, space, left, top, left + width, top + height, label.background);
        if (label.border.alpha() > 0) {
            const double b = std::max(s * label.borderWidth, 0.0);
            if (b > 0.0 && width > 2.0 * b && height > 2.0 * b)
                appendFrame(vertices, space, left, top, left + width, top + height, b, label.border);
        }
        const double textWidth = textAdvanceWidth(label.text, overlay.smallGlyphs);
        double x = left;
        if (label.alignment & Qt::AlignHCenter)
            x = left + (width - textWidth) / 2.0;
        else if (label.alignment & Qt::AlignRight)
            x = left + width - textWidth;
        double y = top;
        if (label.alignment & Qt::AlignVCenter)
            y = top + (height - lineHeight) / 2.0;
        else if (label.alignment & Qt::AlignBottom)
            y = top + height - lineHeight;
        appendTextQuads(vertices, space, label.text, x, y, overlay.smallGlyphs, label.textColor);
    }
    if (vertices.empty()) {
        batch.vertexCount = 0;
        batch.key = key;
        return true;
    }
    if (!upload(overlay, batch, vertices))
        return false;
    batch.key = key;
    return true;
}

bool drawBatch(D3D11TextOverlay &overlay, gpu::Context &context, const TextBatch &batch)
{
    if (!context || !overlay.atlasView || !batch.vertexBuffer || batch.vertexCount == 0)
        return false;

    const gpu::InputLayout savedLayout = context.inputLayout();
    std::uint32_t savedStride = 0;
    std::uint32_t savedOffset = 0;
    const gpu::Buffer savedBuffer = context.vertexBuffer(0, &savedStride, &savedOffset);
    const gpu::PrimitiveTopology savedTopology = context.primitiveTopology();
    const gpu::Shader savedVertexShader = context.shader(gpu::ShaderStage::Vertex);
    const gpu::Shader savedPixelShader = context.shader(gpu::ShaderStage::Pixel);
    const gpu::ShaderResourceView savedResource = context.shaderResource(gpu::ShaderStage::Pixel, 0);
    const gpu::SamplerState savedSampler = context.sampler(gpu::ShaderStage::Pixel, 0);
    std::array<float, 4> savedBlendFactor{};
    std::uint32_t savedSampleMask = 0xffffffffu;
    const gpu::BlendState savedBlend = context.blendState(&savedBlendFactor, &savedSampleMask);
    std::uint32_t savedStencilRef = 0;
    const gpu::DepthStencilState savedDepth = context.depthStencilState(&savedStencilRef);
    const gpu::RasterizerState savedRaster = context.rasterizerState();

    context.setInputLayout(overlay.inputLayout);
    context.setVertexBuffer(0, batch.vertexBuffer, sizeof(TextVertex), 0);
    context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    context.setVertexShader(overlay.vertexShader);
    context.setPixelShader(overlay.pixelShader);
    context.setShaderResource(gpu::ShaderStage::Pixel, 0, overlay.atlasView);
    context.setSampler(gpu::ShaderStage::Pixel, 0, overlay.sampler);
    context.setBlendState(overlay.blendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
    context.setDepthStencilState(overlay.depthStencilState, 0);
    context.setRasterizerState(overlay.rasterizerState);
    context.draw(batch.vertexCount, 0);

    context.setInputLayout(savedLayout);
    context.setVertexBuffer(0, savedBuffer, savedStride, savedOffset);
    context.setPrimitiveTopology(savedTopology);
    context.setVertexShader(savedVertexShader);
    context.setPixelShader(savedPixelShader);
    context.setShaderResource(gpu::ShaderStage::Pixel, 0, savedResource);
    context.setSampler(gpu::ShaderStage::Pixel, 0, savedSampler);
    context.setBlendState(savedBlend, savedBlendFactor, savedSampleMask);
    context.setDepthStencilState(savedDepth, savedStencilRef);
    context.setRasterizerState(savedRaster);
    return true;
}

// Sizes of the two fonts; false for scales the atlas cannot hold.
bool fontSizes(double scale, double *s, int *small, int *large)
{
    if (!std::isfinite(scale))
        return false;
    *s = std::max(scale, 0.25);
    const double smallSize = std::max(std::round(12.0 * *s), 11.0);
    const double largeSize = std::max(std::round(13.0 * *s), 12.0);
    if (largeSize >= kGlyphAtlasSize)
        return false;
    *small = int(smallSize);
    *large = int(largeSize);
    return true;
}

} // namespace

std::unique_ptr<D3D11TextOverlay> createD3D11TextOverlay()
{
    return std::make_unique<D3D11TextOverlay>();
}

bool drawD3D11TextOverlay(D3D11TextOverlay *overlay, const gpu::Device &device, gpu::Context &context,
                          QSize viewSize, double scale, const QString &title, const QStringList &lines,
                          const QPointF *origin)
{
    if (!overlay || !device || !context || viewSize.isEmpty() || title.isEmpty())
        return false;
    double s = 1.0;
    int smallSize = 0;
    int largeSize = 0;
    if (!fontSizes(scale, &s, &smallSize, &largeSize) || !ensurePipeline(*overlay, device))
        return false;
    DrawGlyphs current;
    current.large << title;
    current.small = lines;
    requestGlyphs(*overlay, title, LargeFont);
    for (const QString &line : lines)
        requestGlyphs(*overlay, line, SmallFont);
    if (!ensureAtlas(*overlay, smallSize, largeSize, current) || !overlay->atlasView)
        return false;
    if (!buildTextBlockBatch(*overlay, viewSize, s, title, lines, origin ? *origin : kDefaultTextBlockOrigin))
        return false;
    return drawBatch(*overlay, context, overlay->textBlockBatch);
}

bool drawD3D11TextLabels(D3D11TextOverlay *overlay, const gpu::Device &device, gpu::Context &context,
                         QSize viewSize, double scale, const QList<OverlayTextLabel> &labels, bool dynamicBatch)
{
    if (!overlay || !device || !context || viewSize.isEmpty())
        return false;
    double s = 1.0;
    int smallSize = 0;
    int largeSize = 0;
    if (!fontSizes(scale, &s, &smallSize, &largeSize) || !ensurePipeline(*overlay, device))
        return false;
    DrawGlyphs current;
    for (const OverlayTextLabel &label : labels) {
        current.small << label.text;
        requestGlyphs(*overlay, label.text, SmallFont);
    }
    if (!ensureAtlas(*overlay, smallSize, largeSize, current) || !overlay->atlasView)
        return false;
    if (!buildLabelBatch(*overlay, viewSize, s, labels, dynamicBatch))
        return false;
    return drawBatch(*overlay, context, dynamicBatch ? overlay->dynamicLabelBatch : overlay->stableLabelBatch);
}

void releaseD3D11TextOverlay(D3D11TextOverlay *overlay)
{
    if (overlay)
        releaseAll(*overlay);
}

OverlayTextLabel fpsStatusLabel(QSizeF viewSize, double fps, const QString &extra)
{
    if (!std::isfinite(fps))
        fps = 0.0;
    QString text = QStringLiteral("FPS: %1").arg(QString::number(std::max(fps, 0.0), 'f', 1));
    const QString trimmed = extra.trimmed();
    if (!trimmed.isEmpty())
        text += QStringLiteral("  |  ") + trimmed;
    OverlayTextLabel label;
    label.text = text;
    label.rect = QRectF(10.0, std::max(viewSize.height() - 10.0 - 26.0, 10.0),
                        std::max(double(text.size()) * 7.5 + 16.0, 84.0), 26.0);
    label.alignment = Qt::AlignCenter;
    label.textColor = QColor(245, 250, 255, 230);
    label.background = QColor(0, 0, 0, 132);
    label.border = QColor(255, 255, 255, 42);
    label.borderWidth = 1.0;
    return label;
}
