#include "export3d/HtmlTexturePacker.h"

#include <QCryptographicHash>
#include <QSize>

#include <webp/encode.h>
#include <webp/types.h>

#include <chrono>
#include <future>
#include <memory>

void HtmlExportProgress::report(int newPercent, const QString &newText)
{
    percent = newPercent;
    text = newText;
    if (callback)
        callback(percent, text);
}

std::size_t encodeWebpLossy(const QImage &rgba, std::uint8_t **output)
{
    *output = nullptr;
    return WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), 90.0f, output);
}

std::size_t encodeWebpLossless(const QImage &rgba, std::uint8_t **output)
{
    *output = nullptr;
    return WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), output);
}

QByteArray htmlTextureDigest(const QImage &rgba)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QStringLiteral("%1:%2:RGBA:").arg(rgba.width()).arg(rgba.height()).toLatin1());
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(rgba.constScanLine(y)), rowBytes));
    return hash.result();
}

QString htmlTextureKey(const QByteArray &digest)
{
    return QStringLiteral("texture_%1.webp").arg(QString::fromLatin1(digest.toHex()));
}

HtmlTexturePacker::HtmlTexturePacker(const HtmlExportProgress &progress) : progress(progress) {}

void HtmlTexturePacker::reportLine(const QString &line) const
{
    if (progress.callback)
        progress.callback(progress.percent, progress.text + line);
}

std::size_t HtmlTexturePacker::encodeWithProgress(const HtmlWebpEncoder &encoder, const QImage &rgba,
                                                  std::uint8_t **output)
{
    if (!progress.callback)
        return encoder(rgba, output);
    // The worker writes only its own buffer pointer; it is read here after the task ends.
    std::uint8_t *buffer = nullptr;
    std::future<std::size_t> task =
        std::async(std::launch::async, [&encoder, &rgba, &buffer] { return encoder(rgba, &buffer); });
    while (task.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        reportLine(detailText);
    const std::size_t size = task.get();
    *output = buffer;
    return size;
}

QString HtmlTexturePacker::pack(QImage image)
{
    if (image.isNull()) {
        lastError = QStringLiteral("Could not read an exported texture.");
        return {};
    }
    if (image.width() > kHtmlTextureMaxSide || image.height() > kHtmlTextureMaxSide)
        image = image.scaled(kHtmlTextureMaxSide, kHtmlTextureMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    const QString size = QStringLiteral("%1 × %2 px").arg(image.width()).arg(image.height());

    reportLine(QStringLiteral("\nChecking for duplicate textures · %1").arg(size));
    const QByteArray digest = htmlTextureDigest(image);
    if (const auto known = knownTextures.constFind(digest); known != knownTextures.constEnd())
        return known.value();

    reportLine(QStringLiteral("\nWebP compression · Quality 90 · %1 unique textures complete").arg(textures.size()));
    using WebpBuffer = std::unique_ptr<std::uint8_t, decltype(&WebPFree)>;
    std::uint8_t *raw = nullptr;
    detailText = QStringLiteral("\nCompressing WebP · %1").arg(size);
    std::size_t lossySize = encodeWithProgress(encodeLossy, image, &raw);
    const WebpBuffer lossy(raw, &WebPFree);
    if (!raw)
        lossySize = 0;

    reportLine(QStringLiteral("\nLossless WebP compression and file size comparison · %1").arg(size));
    raw = nullptr;
    detailText = QStringLiteral("\nCompressing lossless WebP and comparing file sizes · %1").arg(size);
    std::size_t losslessSize = encodeWithProgress(encodeLossless, image, &raw);
    const WebpBuffer lossless(raw, &WebPFree);
    if (!raw)
        losslessSize = 0;

    QByteArray chosen;
    if (losslessSize > 0 && !(lossySize > 0 && lossySize < losslessSize))
        chosen = QByteArray(reinterpret_cast<const char *>(lossless.get()), qsizetype(losslessSize));
    else if (lossySize > 0)
        chosen = QByteArray(reinterpret_cast<const char *>(lossy.get()), qsizetype(lossySize));
    if (chosen.isEmpty()) {
        lastError = QStringLiteral("WebP texture encoding failed.");
        return {};
    }

    const QString key = htmlTextureKey(digest);
    textures.insert(key, QString::fromLatin1("data:image/webp;base64," + chosen.toBase64()));
    knownTextures.insert(digest, key);
    return key;
}
