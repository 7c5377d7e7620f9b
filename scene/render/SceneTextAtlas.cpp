// The scene's text atlas: one 4096 x 4096 texture per view into which every in-scene
// text is painted once and packed on shelves, cached by a string key; labels are then one
// quad each that samples their rectangle.
#include "scene/render/SceneTextAtlas.h"
#include "platform/threads/WorkerPools.h"

#include "scene/core/SceneMath.h"
#include "scene/render/SceneDrawingFont.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Side of the square page in texels. Packing limits and texture coordinates follow textAtlas.size,
// which ensureTextAtlas sets from this, so the value can change in this one place.
constexpr int kAtlasSide = 4096;
// The cache is emptied when an insert finds more than this many images, so it peaks at 513 and
// then restarts with one.
constexpr int kOutlinedCacheLimit = 512;
const QColor kOrange(255, 159, 67);
const QColor kAtlasGreen(64, 255, 0);

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// The outlined text of the in-scene labels: a 40 px margin left and right, 28 px above
// and below, which the 7 px outline stays well inside.
QImage paintOutlinedText(const QString &text, const QColor &fill)
{
    // Font, margins and outline are fixed pixel sizes here; the size on screen is decided later by
    // the quad that samples the picture.
    const QFont font = sceneDrawingFont(96);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(text);
    // Width comes from the glyph bounds, but height comes from the font's ascent and descent, so
    // horizontal labels share one height whichever letters they hold.
    QImage image(std::max(int(bounds.width()) + 80, 1), std::max(int(metrics.height()) + 56, 1),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    QPainterPath path;
    // Subtracting bounds.left() puts the leftmost ink at x = 40 even when the first glyph starts
    // before or after its origin. The y value is the baseline, not the top.
    path.addText(40.0 - bounds.left(), metrics.ascent() + 28.0, font, text);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The pen is centred on the glyph edge, so 14 px of width puts 7 px outside. The fill must
    // come second, since it covers the 7 px that fall inside the letters.
    painter.strokePath(path, QPen(QColor(0, 0, 0, 220), 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, fill);
    painter.end();
    // Painting uses premultiplied alpha; the result is plain RGBA bytes, the layout that
    // recolouredBrightPixels edits and the RGBA8 atlas texture takes.
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

// White text with a dark outline, kept in a process-wide cache. The lock covers only the lookup
// and the insert, so slow painting runs in parallel; two threads that miss on the same key both
// paint it, and the later insert replaces an equal picture.
QImage outlinedTextImage(const QString &text, bool vertical)
{
    if (text.trimmed().isEmpty())
        return QImage();
    // Views paint their labels on several cores at once.
    static QMutex cacheLock;
    static QHash<QString, QImage> cache;
    // The orientation is part of the key because the rotated picture is what gets stored. The text
    // goes in untrimmed, so callers that trim first share more entries.
    const QString key = QStringLiteral("%1|%2").arg(vertical ? QStringLiteral("v") : QStringLiteral("h"), text);
    {
        const QMutexLocker locker(&cacheLock);
        const auto hit = cache.constFind(key);
        if (hit != cache.constEnd())
            return hit.value();
    }
    QImage image = paintOutlinedText(text, QColor(255, 255, 255, 245));
    if (image.isNull())
        return image;
    // A quarter turn counter-clockwise, so the text reads from bottom to top and a 300 x 150
    // picture becomes 150 x 300. The rotation may change the pixel format, hence the second
    // conversion.
    if (vertical)
        image = image.transformed(QTransform().rotate(-90.0), Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBA8888);
    const QMutexLocker locker(&cacheLock);
    if (cache.size() > kOutlinedCacheLimit)
        cache.clear();
    cache.insert(key, image);
    return image;
}

// Paints afresh on each call; reuse comes from the atlas entry made from the result.
QImage projectorNameTextImage(const QString &text, const QColor &color)
{
    if (text.trimmed().isEmpty())
        return QImage();
    // An invalid colour falls back to pure green. The alpha passed in is overwritten by 245, so
    // callers may leave it out of their cache keys.
    QColor fill = color.isValid() ? color.toRgb() : QColor(0, 255, 0);
    fill.setAlpha(245);
    return paintOutlinedText(text, fill);
}

// Green text sized by scale, with a floor under each measure so small scales stay legible. Scale 1
// gives margins of 9 and 5, an 18 px font and a 4 px pen; scale 0.25 would give 2, 1, 5 and 1, and
// the floors raise these to 8, 4, 16 and 3.
QImage cameraResolutionTextImage(const QString &text, double scale)
{
    if (text.isEmpty())
        return QImage();
    const double s = std::max(scale, 0.25);
    const int p = std::max(roundHalfAway(9.0 * s), 8);
    const int q = std::max(roundHalfAway(5.0 * s), 4);
    const QFont font = sceneDrawingFont(std::max(roundHalfAway(18.0 * s), 16));
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(text);
    QImage image(std::max(int(bounds.width()) + 2 * p, 1), std::max(int(metrics.height()) + 2 * q, 1),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    QPainterPath path;
    path.addText(p - bounds.left(), q + metrics.ascent(), font, text);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.strokePath(path,
                       QPen(QColor(0, 0, 0, 225), std::max(4.0 * s, 3.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, QColor(0, 255, 0, 245));
    painter.end();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Turns the white fill into the given colour and leaves the dark outline alone. Alpha is
// untouched, so soft edges survive.
QImage recolouredBrightPixels(QImage image, const QColor &color)
{
    if (image.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_RGBA8888);
    const QColor rgb = color.toRgb();
    for (int y = 0; y < image.height(); ++y) {
        // scanLine() detaches the image from shared data, so writing here doesn't alter the copy
        // held in the outlinedTextImage cache.
        uchar *pixel = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, pixel += 4) {
            const int high = std::max({pixel[0], pixel[1], pixel[2]});
            const int low = std::min({pixel[0], pixel[1], pixel[2]});
            // The test is the midpoint of the strongest and weakest channel: grey 200 is
            // recoloured, grey 100 stays, and pure red (255 and 0, so 127.5) just misses. Fully
            // transparent pixels are skipped.
            if (pixel[3] == 0 || (high + low) / 2.0 < 128.0)
                continue;
            pixel[0] = uchar(rgb.red());
            pixel[1] = uchar(rgb.green());
            pixel[2] = uchar(rgb.blue());
        }
    }
    return image;
}

D3D11SceneWidget::TextAtlasPage::TextAtlasPage(TextAtlasPage &&other) noexcept
{
    *this = std::move(other);
}

// Takes over the texture, view and entries together, since the rectangles mean nothing without
// their texture. The source ends up without resources and reports isUnavailable(). Assigning a
// default page therefore also releases the current one.
D3D11SceneWidget::TextAtlasPage &D3D11SceneWidget::TextAtlasPage::operator=(TextAtlasPage &&other) noexcept
{
    if (this == &other)
        return *this;
    size = other.size;
    cursorX = other.cursorX;
    cursorY = other.cursorY;
    shelfHeight = other.shelfHeight;
    entries = std::move(other.entries);
    texture = std::move(other.texture);
    view = std::move(other.view);
    other.entries.clear();
    other.texture.reset();
    other.view.reset();
    return *this;
}

bool D3D11SceneWidget::TextAtlasPage::isUnavailable() const
{
    return !texture || !view || size.isEmpty();
}

// Creates the page on first use and returns true at once while a view exists. The view is the sign
// of a complete page: it is stored last, after every step has succeeded, and a failure resets the
// whole page so that a later call starts over.
bool D3D11SceneWidget::ensureTextAtlas()
{
    if (!d3dDevice || textAtlas.view)
        return bool(textAtlas.view);
    textAtlas.size = QSize(kAtlasSide, kAtlasSide);
    // Packing starts at 1, not 0, which leaves a blank texel along the top and left borders.
    textAtlas.cursorX = 1;
    textAtlas.cursorY = 1;
    textAtlas.shelfHeight = 0;
    // Old rectangles describe a texture that is about to be replaced.
    textAtlas.entries.clear();

    textAtlas.texture.reset();
    gpu::Texture2DDesc desc;
    desc.width = kAtlasSide;
    desc.height = kAtlasSide;
    desc.format = gpu::Format::RGBA8;
    // Render target binding is needed for the clear below; drawing uses the page only as a shader
    // resource.
    desc.bindFlags = gpu::Bind::ShaderResource | gpu::Bind::RenderTarget;
    gpu::Texture2D texture;
    gpu::RenderTargetView target;
    if (!d3dContext || gpu::failed(d3dDevice.createTexture2D(desc, nullptr, &texture))
        || gpu::failed(d3dDevice.createRenderTargetView(texture, nullptr, &target))) {
        textAtlas = TextAtlasPage();
        return false;
    }
    // Cleared on the GPU so that every texel no image covers is transparent black, without
    // a 64 MiB page of zeros made and copied in memory first.
    d3dContext.clearRenderTargetView(target, {0.0f, 0.0f, 0.0f, 0.0f});
    gpu::ShaderResourceViewDesc viewDesc;
    viewDesc.format = gpu::Format::RGBA8;
    viewDesc.mipLevels = 1;
    gpu::ShaderResourceView view;
    if (gpu::failed(d3dDevice.createShaderResourceView(texture, &viewDesc, &view))) {
        textAtlas = TextAtlasPage();
        return false;
    }
    textAtlas.texture = texture;
    textAtlas.view = view;
    return true;
}

// Drops the texture along with the entries, so the next ensureTextAtlas call makes a freshly
// cleared page. Any entry pointer obtained earlier is invalid after this.
void D3D11SceneWidget::resetTextAtlas()
{
    textAtlas.texture.reset();
    textAtlas.view.reset();
    textAtlas.entries.clear();
    textAtlas.cursorX = 1;
    textAtlas.cursorY = 1;
    textAtlas.shelfHeight = 0;
}

// Returns the cached rectangle or paints and packs it now. The pointer refers into the entries
// hash, so use it before the next label is packed: an insert may move entries and a full page
// discards them. A failed picture is not remembered, so its maker runs again on the next request.
const D3D11SceneWidget::DimensionTextAtlasEntry *
D3D11SceneWidget::textAtlasEntry(const QString &key, const std::function<QImage()> &imageMaker)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || !d3dContext || !ensureTextAtlas())
        return nullptr;
    const auto hit = textAtlas.entries.constFind(trimmed);
    if (hit != textAtlas.entries.constEnd())
        return &hit.value();
    // The maker runs only on a miss and before this returns, which is why callers may capture
    // locals by reference.
    return packTextAtlasImage(trimmed, imageMaker());
}

// Shelf packing: pictures go left to right, and a new shelf starts below the tallest picture of
// the current one. With mayDropPage false, a picture that doesn't fit gives null and leaves the
// page as it was.
const D3D11SceneWidget::DimensionTextAtlasEntry *
D3D11SceneWidget::packTextAtlasImage(const QString &key, const QImage &made, bool mayDropPage)
{
    const QImage image = made.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return nullptr;
    const int w = image.width();
    const int h = image.height();
    // One texel is kept free on each side, so the largest picture is 4094 x 4094. Refusing larger
    // ones here also guarantees that the picture fits once the page has been dropped.
    if (w + 2 > textAtlas.size.width() || h + 2 > textAtlas.size.height())
        return nullptr;
    // Three 1500 x 200 pictures on an empty page: the first two start at x = 1 and 1502, leaving
    // the cursor at 3003. The third would need 3003 + 1 + 1500 = 4504, beyond 4096, so it goes to
    // a new shelf at y = 1 + 200 + 1 = 202.
    const bool newShelf = textAtlas.cursorX + 1 + w > textAtlas.size.width();
    const int top = newShelf ? textAtlas.cursorY + textAtlas.shelfHeight + 1 : textAtlas.cursorY;
    // A full page is dropped whole and refilled on demand: single entries are never evicted.
    if (top + 1 + h > textAtlas.size.height()) {
        if (!mayDropPage)
            return nullptr;
        resetTextAtlas();
        if (!ensureTextAtlas())
            return nullptr;
    } else if (newShelf) {
        // The cursors move only after the height check has passed, so a refused picture doesn't
        // cost the page a shelf.
        textAtlas.cursorX = 1;
        textAtlas.cursorY = top;
        textAtlas.shelfHeight = 0;
    }
    const QRect rect(textAtlas.cursorX, textAtlas.cursorY, w, h);
    // The box's right and bottom are exclusive while QRect's are inclusive, hence the + 1: a
    // rectangle at 1 that is 100 wide has right() 100 and copies columns 1 up to, not including,
    // 101.
    const gpu::Box box{std::uint32_t(rect.left()), std::uint32_t(rect.top()), 0, std::uint32_t(rect.right() + 1),
                       std::uint32_t(rect.bottom() + 1), 1};
    d3dContext.updateSubresource(textAtlas.texture, 0, &box, image.constBits(), std::uint32_t(image.bytesPerLine()));
    // The extra texel stays transparent between neighbours, so linear filtering at a label's edge
    // doesn't pick up the next label.
    textAtlas.cursorX += w + 1;
    textAtlas.shelfHeight = std::max(textAtlas.shelfHeight, h);
    return &textAtlas.entries.insert(key, DimensionTextAtlasEntry{rect, image.size()}).value();
}

// Paints the missing labels of a frame in parallel, then packs them one by one on the calling
// thread, in request order. It is only a head start: whatever is left out here is made later by
// textAtlasEntry.
void D3D11SceneWidget::prepareTextAtlasEntries(const QList<TextAtlasRequest> &requests)
{
    QList<TextAtlasRequest> missing;
    QSet<QString> seen;
    for (const TextAtlasRequest &request : requests) {
        const QString key = request.key.trimmed();
        // Keys are trimmed just as textAtlasEntry trims them; otherwise a prepared label would not
        // be found again. Repeats within one batch are painted once.
        if (key.isEmpty() || textAtlas.entries.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        missing.append({key, request.imageMaker});
    }
    // Outlined text at 96 px takes milliseconds a label: a view's first frame has a dozen.
    // The page is made only when something goes into it, as textAtlasEntry makes it.
    if (missing.size() < 2 || !d3dContext || !ensureTextAtlas())
        return;
    sceneDrawingFont(96); // the embedded font is registered here, not on a worker
    // One slot per label, written through a pointer taken before the workers start. Each worker
    // touches only its own slot, so the list needs no lock, but every maker must have finished
    // before the packing loop reads it.
    QList<QImage> images(missing.size());
    QImage *made = images.data();
    // Makers run off the calling thread here, so they have to own what they capture and guard any
    // state they share.
    forEachOnFreePoolThreads(int(missing.size()), [&missing, made](int i) { made[i] = missing.at(i).imageMaker(); });
    // Past a full page (or a picture not packed) the order of drops and repaints is
    // textAtlasEntry's to keep.
    for (qsizetype i = 0; i < missing.size(); ++i) {
        if (!packTextAtlasImage(missing.at(i).key, images.at(i), false))
            break;
    }
}

// Blank text gives an empty key, which dimensionTextAtlasEntry and prepareTextAtlasEntries both
// skip. The captures are by value because the maker can outlive this call.
D3D11SceneWidget::TextAtlasRequest D3D11SceneWidget::dimensionAtlasRequest(const QString &text, bool vertical) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    return {QStringLiteral("dimension|%1|%2").arg(vertical ? QStringLiteral("v") : QStringLiteral("h"), trimmed),
            [trimmed, vertical] { return outlinedTextImage(trimmed, vertical); }};
}

const D3D11SceneWidget::DimensionTextAtlasEntry *D3D11SceneWidget::dimensionTextAtlasEntry(const QString &text,
                                                                                           bool vertical)
{
    const TextAtlasRequest request = dimensionAtlasRequest(text, vertical);
    if (request.key.isEmpty())
        return nullptr;
    return textAtlasEntry(request.key, request.imageMaker);
}

const D3D11SceneWidget::DimensionTextAtlasEntry *D3D11SceneWidget::pixelSizeTextAtlasEntry(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    // The recoloured copy has its own key prefix, while its white source comes from the
    // outlinedTextImage cache under the same text as a horizontal dimension label, so the outline
    // is painted once for both.
    return textAtlasEntry(QStringLiteral("pixel-size-orange|%1").arg(trimmed),
                          [&] { return recolouredBrightPixels(outlinedTextImage(trimmed, false), kOrange); });
}

const D3D11SceneWidget::DimensionTextAtlasEntry *D3D11SceneWidget::projectorDimensionTextAtlasEntry(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    return textAtlasEntry(QStringLiteral("projector-dimension-green|%1").arg(trimmed),
                          [&] { return recolouredBrightPixels(outlinedTextImage(trimmed, false), kAtlasGreen); });
}

D3D11SceneWidget::TextAtlasRequest D3D11SceneWidget::projectorNameAtlasRequest(const QString &name,
                                                                              const QColor &color) const
{
    QString trimmed = name.trimmed();
    // A blank name still gets a label, so this request never has an empty key.
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("Projector");
    const QColor fill = color.isValid() ? color.toRgb() : QColor(0, 255, 0, 255);
    // Colour is part of the key because it is painted into the picture: the same name in two
    // colours takes two rectangles, such as projector-name|Left|#00ff00. Alpha is left out, as the
    // painter fixes it.
    return {QStringLiteral("projector-name|%1|%2").arg(trimmed, fill.name(QColor::HexRgb).toLower()),
            [trimmed, fill] { return projectorNameTextImage(trimmed, fill); }};
}

const D3D11SceneWidget::DimensionTextAtlasEntry *D3D11SceneWidget::projectorNameAtlasEntry(const QString &name,
                                                                                           const QColor &color)
{
    const TextAtlasRequest request = projectorNameAtlasRequest(name, color);
    return textAtlasEntry(request.key, request.imageMaker);
}

// Draws one atlas rectangle as a quad centred on a world position. Its size is texels times
// worldPerPixel times scale: 300 x 150 texels at 0.01 and scale 1 give 3 x 1.5 world units. If a
// needed resource is absent, nothing is drawn.
void D3D11SceneWidget::drawTextAtlasBillboard(const gpu::ShaderResourceView &atlasView, const QSize &atlasSize,
                                              const QRect &entryRect, const Vector3 &centre, const float mvp[16],
                                              float worldPerPixel, float scaleX, float scaleY)
{
    if (!atlasView || atlasSize.isEmpty() || entryRect.isEmpty() || !d3dContext || !linearClampSampler
        || !texturedInputLayout || !texturedVertexShader || !texturePixelShader || !sceneConstantBuffer)
        return;
    // Camera axes from the view matrix, so the quad faces the viewer and stays upright.
    const Matrix4x4 view = frameViewMatrix();
    const auto axis = [](float x, float y, float z) {
        const float length = std::sqrt(x * x + y * y + z * z);
        return length <= 1e-6f ? Vector3{} : Vector3{x / length, y / length, z / length};
    };
    // The axes are read down the columns of the view matrix's rotation part. A near-zero axis
    // becomes a zero vector instead of a division by almost nothing.
    const Vector3 right = axis(view.m[0][0], view.m[1][0], view.m[2][0]);
    const Vector3 up = axis(view.m[0][1], view.m[1][1], view.m[2][1]);
    const float wpp = std::max(worldPerPixel, 1e-6f);
    const float sx = std::clamp(scaleX, 0.1f, 4.0f);
    // A scaleY of zero or less means the same scale as scaleX, which keeps the text's proportions.
    const float sy = std::clamp(scaleY > 0.0f ? scaleY : scaleX, 0.1f, 4.0f);
    const float halfW = float(entryRect.width()) * wpp * sx / 2.0f;
    const float halfH = float(entryRect.height()) * wpp * sy / 2.0f;
    const Vector3 r{right.x * halfW, right.y * halfW, right.z * halfW};
    const Vector3 u{up.x * halfH, up.y * halfH, up.z * halfH};
    const float w = float(std::max(atlasSize.width(), 1));
    const float h = float(std::max(atlasSize.height(), 1));
    const float u0 = float(entryRect.left()) / w;
    // The + 1 undoes QRect's inclusive right edge: left 1 and width 100 map to 1/4096 and
    // 101/4096.
    const float u1 = float(entryRect.right() + 1) / w;
    const float v0 = float(entryRect.top()) / h;
    const float v1 = float(entryRect.bottom() + 1) / h;
    // Corners run top left, top right, bottom left, bottom right, the order the triangle strip in
    // drawAtlasQuad needs. The upper corners take v0 because picture rows count downwards.
    const TexturedVertex quad[4] = {
        {centre.x - r.x + u.x, centre.y - r.y + u.y, centre.z - r.z + u.z, u0, v0},
        {centre.x + r.x + u.x, centre.y + r.y + u.y, centre.z + r.z + u.z, u1, v0},
        {centre.x - r.x - u.x, centre.y - r.y - u.y, centre.z - r.z - u.z, u0, v1},
        {centre.x + r.x - u.x, centre.y + r.y - u.y, centre.z + r.z - u.z, u1, v1},
    };
    drawAtlasQuad(atlasView, quad, mvp);
}

// Sets the full pipeline state for one blended quad. Depth testing is switched off when that state
// exists, so labels show through geometry in front of them.
void D3D11SceneWidget::drawAtlasQuad(const gpu::ShaderResourceView &atlasView, const TexturedVertex quad[4],
                                     const float mvp[16])
{
    if (!uploadDynamicQuad(quad, 4))
        return;
    if (alphaBlendState)
        d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    if (depthDisabledState)
        d3dContext.setDepthStencilState(depthDisabledState);
    updateSceneConstants(mvp, 1.0f, 1.0f);
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setVertexBuffer(0, dynamicQuadBuffer, sizeof(TexturedVertex), 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
    d3dContext.setVertexShader(texturedVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
    d3dContext.setPixelShader(texturePixelShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);
    d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, atlasView);
    d3dContext.setSampler(gpu::ShaderStage::Pixel, 0, linearClampSampler);
    d3dContext.draw(4, 0);
    // Unbinds the atlas and returns blending and depth to their defaults, so that later draws
    // don't inherit the label's state.
    d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

void D3D11SceneWidget::drawProjectorDimensionLabel(const QString &text, const Vector3 &anchor, const float mvp[16],
                                                   float labelHeight)
{
    // With a sink set, the label is handed over as text with its unclamped height, and neither the
    // atlas nor the screen is touched.
    if (exportLabelSink) {
        exportLabelSink(text, false, anchor, labelHeight, true);
        return;
    }
    if (!ensureTextAtlas())
        return;
    const DimensionTextAtlasEntry *entry = projectorDimensionTextAtlasEntry(text);
    if (!entry || textAtlas.isUnavailable())
        return;
    const float pixels = zoomAdjustedLabelSize(std::clamp(labelHeight, 0.02f, 2.0f));
    const float world = worldSizeOfPixels(anchor, pixels);
    // Spreads the wanted world height over the whole picture, margins included: 0.3 units over 150
    // rows is 0.002 per texel, which makes a 600 texel wide label 1.2 units wide.
    const float wpp = world / float(std::max(1, entry->imageSize.height()));
    drawTextAtlasBillboard(textAtlas.view, textAtlas.size, entry->rect, anchor, mvp, wpp, 1.0f, -1.0f);
}
