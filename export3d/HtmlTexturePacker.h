#pragma once
// The texture table of the HTML viewer page: every image the page shows (surface textures,
// comment cards, projector images, dimension labels) is stored once by content, as a WebP
// data URL under a key made from its pixels. GUI thread only; one packer per export.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// The export's progress: the step line last reported and the caller's callback (may be
// empty). The texture packer adds sub-lines below the step line without storing them.
struct HtmlExportProgress {
    int percent = 0;
    QString text;
    std::function<void(int percent, const QString &text)> callback;

    // Stores both values, then hands them to the callback when there is one.
    void report(int newPercent, const QString &newText);
};

// Encodes an 8-bit RGBA image as a complete WebP file into *output (released with
// WebPFree); returns its size in bytes, 0 on failure.
using HtmlWebpEncoder = std::function<std::size_t(const QImage &rgba, std::uint8_t **output)>;
std::size_t encodeWebpLossy(const QImage &rgba, std::uint8_t **output);    // quality 90
std::size_t encodeWebpLossless(const QImage &rgba, std::uint8_t **output);

// Larger pictures are scaled down to this many pixels on their longer side.
constexpr int kHtmlTextureMaxSide = 16383;

// SHA-256 over "w:h:RGBA:" and the pixels as R, G, B, A bytes, row after row from the top;
// the image must be Format_RGBA8888.
QByteArray htmlTextureDigest(const QImage &rgba);
// "texture_<64 lower-case hex digits>.webp"
QString htmlTextureKey(const QByteArray &digest);

class HtmlTexturePacker {
public:
    explicit HtmlTexturePacker(const HtmlExportProgress &progress);

    // The key of the image's entry in textures, packed now unless an image with the same
    // pixels already was; an empty string with lastError set when it cannot be stored.
    QString pack(QImage image);

    QString lastError;                       // never cleared: the export checks it after its steps
    QString detailText;                      // the sub-line while an encoder runs
    QHash<QByteArray, QString> knownTextures; // digest -> key
    QJsonObject textures;                    // key -> data URL

    // libwebp's encoders; tests put their own in to reach the choice between the two files.
    HtmlWebpEncoder encodeLossy = encodeWebpLossy;
    HtmlWebpEncoder encodeLossless = encodeWebpLossless;

private:
    // With a callback the encoder runs on a worker thread while this one reports every 100 ms.
    std::size_t encodeWithProgress(const HtmlWebpEncoder &encoder, const QImage &rgba, std::uint8_t **output);
    void reportLine(const QString &line) const;

    const HtmlExportProgress &progress;
};
