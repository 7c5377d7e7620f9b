// The UV look-up table's files: the binary table, the float maps, the preview images and
// the JSON description. Every file goes through QSaveFile, so a failed write leaves the
// previous file of that name as it was.
#include "export3d/UvLut.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

const float kNoHit = std::bit_cast<float>(quint32(0x7FC00000u));

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

void putFloat(char *&out, float value)
{
    qToLittleEndian(std::bit_cast<quint32>(value), out);
    out += 4;
}

float scaledU(const UvLutSample &sample, float uScale)
{
    return std::isfinite(sample.u) ? sample.u * uScale : sample.u;
}

int byteOf(float value)
{
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

QString UvLutPackage::path(const char *suffix) const
{
    return QDir(folder).filePath(fileName(suffix));
}

bool writeUvLutBinaryFile(const UvLutPackage &package, QString *error)
{
    const QString text = QStringLiteral("Writing binary LUT...");
    reportUvLutProgress(package.progress, 700, text);
    const QString destination = package.path(".uvlut");
    const bool existed = QFileInfo::exists(destination);
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly))
        return failWithError(error, QStringLiteral("Could not create temporary binary LUT file:\n%1").arg(file.errorString()));

    QByteArray header(40, Qt::Uninitialized);
    std::memcpy(header.data(), "TLGUVLUT", 8);
    const quint32 fields[8] = {2u,
                               quint32(package.width),
                               quint32(package.height),
                               4u,
                               quint32(std::max(1, package.outputResolution.width())),
                               quint32(std::max(1, package.outputResolution.height())),
                               quint32(package.sourceImage.width()),
                               quint32(package.sourceImage.height())};
    for (int i = 0; i < 8; ++i)
        qToLittleEndian(fields[i], header.data() + 8 + 4 * i);
    if (file.write(header) != header.size())
        return failWithError(error, QStringLiteral("Could not write binary LUT header:\n%1").arg(file.errorString()));

    const std::vector<UvLutSample> &samples = *package.samples;
    QByteArray row(qsizetype(16) * package.width, Qt::Uninitialized);
    for (int y = 0; y < package.height; ++y) {
        char *out = row.data();
        for (int x = 0; x < package.width; ++x) {
            const UvLutSample &s = samples[size_t(x) + size_t(y) * size_t(package.width)];
            putFloat(out, s.hit ? scaledU(s, package.uScale) : kNoHit);
            putFloat(out, s.hit ? s.v : kNoHit);
            putFloat(out, s.weight);
            putFloat(out, s.hit ? s.depth : kNoHit);
        }
        if (file.write(row) != row.size())
            return failWithError(error, QStringLiteral("Could not write binary LUT samples:\n%1").arg(file.errorString()));
        if (y % 16 == 0)
            reportUvLutProgress(package.progress, 700 + (60 * y) / std::max(package.height, 1), text);
    }
    if (!file.flush())
        return failWithError(error, QStringLiteral("Could not flush binary LUT samples:\n%1").arg(file.errorString()));
    if (!file.commit()) {
        const QString message = existed ? QStringLiteral("Could not replace existing binary LUT file:\n%1")
                                        : QStringLiteral("Could not copy completed binary LUT file:\n%1");
        return failWithError(error, message.arg(nativePath(destination)));
    }
    return true;
}

namespace {

// One float map: the header, then the rows top first, channels little-endian.
bool writeFloatMap(const UvLutPackage &package, const char *suffix, bool threeChannels, const QString &failureLabel,
                   QString *error)
{
    const QString text = QStringLiteral("Writing float LUT maps...");
    auto fail = [&](const QSaveFile &file) {
        return failWithError(error, QStringLiteral("%1:\n%2").arg(failureLabel, file.errorString()));
    };
    QSaveFile file(package.path(suffix));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file);
    const QByteArray header = QStringLiteral("%1\n%2 %3\n-1.0\n")
                                  .arg(threeChannels ? QStringLiteral("PF") : QStringLiteral("Pf"))
                                  .arg(package.width)
                                  .arg(package.height)
                                  .toLatin1();
    if (file.write(header) != header.size())
        return fail(file);
    const int channels = threeChannels ? 3 : 1;
    const std::vector<UvLutSample> &samples = *package.samples;
    QByteArray row(qsizetype(4) * channels * package.width, Qt::Uninitialized);
    for (int y = 0; y < package.height; ++y) {
        char *out = row.data();
        for (int x = 0; x < package.width; ++x) {
            const UvLutSample &s = samples[size_t(x) + size_t(y) * size_t(package.width)];
            if (threeChannels) {
                putFloat(out, s.hit ? scaledU(s, package.uScale) : kNoHit);
                putFloat(out, s.hit ? s.v : kNoHit);
                putFloat(out, s.weight);
            } else {
                putFloat(out, s.hit ? s.depth : kNoHit);
            }
        }
        if (file.write(row) != row.size())
            return fail(file);
        if (y % 16 == 0)
            reportUvLutProgress(package.progress, 720 + (60 * y) / std::max(package.height, 1), text);
    }
    if (!file.commit())
        return fail(file);
    return true;
}

bool saveImage(const QImage &image, const QString &path, const QString &message, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return failWithError(error, message.arg(nativePath(path)));
    return true;
}

} // namespace

bool writeUvFloatMap(const UvLutPackage &package, QString *error)
{
    return writeFloatMap(package, "_uv_float.pfm", true, QStringLiteral("Could not save float UV map"), error);
}

bool writeDepthFloatMap(const UvLutPackage &package, QString *error)
{
    return writeFloatMap(package, "_depth_float.pfm", false, QStringLiteral("Could not save float depth map"), error);
}

bool writeUvLutPreviewImages(const UvLutPackage &package, bool preview, bool diagnostics, QString *error)
{
    if (!preview && !diagnostics)
        return true;
    const QString text = QStringLiteral("Writing preview images...");
    const int w = package.width, h = package.height;
    QImage previewImage(w, h, QImage::Format_ARGB32);
    QImage maskImage(w, h, QImage::Format_ARGB32);
    QImage uvImage(w, h, QImage::Format_ARGB32);
    QImage depthImage(w, h, QImage::Format_ARGB32);
    if (previewImage.isNull() || maskImage.isNull() || uvImage.isNull() || depthImage.isNull())
        return failWithError(error, QStringLiteral("Not enough memory for the %1 x %2 LUT preview images.").arg(w).arg(h));
    previewImage.fill(qRgba(0, 0, 0, 0));
    maskImage.fill(qRgba(0, 0, 0, 255));
    uvImage.fill(qRgba(0, 0, 0, 255));
    depthImage.fill(qRgba(0, 0, 0, 255));
    const float minDepth = package.stats.minDepth;
    const float range = std::max(package.stats.maxDepth - minDepth, 1e-6f);
    const std::vector<UvLutSample> &samples = *package.samples;
    for (int y = 0; y < h; ++y) {
        auto *previewRow = reinterpret_cast<QRgb *>(previewImage.scanLine(y));
        auto *maskRow = reinterpret_cast<QRgb *>(maskImage.scanLine(y));
        auto *uvRow = reinterpret_cast<QRgb *>(uvImage.scanLine(y));
        auto *depthRow = reinterpret_cast<QRgb *>(depthImage.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const UvLutSample &s = samples[size_t(x) + size_t(y) * size_t(w)];
            if (!s.hit)
                continue;
            const float u = scaledU(s, package.uScale);
            uvRow[x] = qRgba(byteOf(u), byteOf(s.v), 0, 255);
            const int grey = byteOf(1.0f - (s.depth - minDepth) / range);
            depthRow[x] = qRgba(grey, grey, grey, 255);
            if (!s.valid || !(s.weight > 0.0f))
                continue;
            const int weight = byteOf(s.weight);
            maskRow[x] = qRgba(weight, weight, weight, 255);
            if (preview) {
                const QRgb c = sampleImageBilinear(package.sourceImage, u, s.v);
                previewRow[x] = qRgba(qRed(c), qGreen(c), qBlue(c), byteOf(float(qAlpha(c)) / 255.0f * s.weight));
            }
        }
        if (y % 16 == 0)
            reportUvLutProgress(package.progress, 620 + (140 * y) / std::max(h, 1), text);
    }
    if (preview
        && !saveImage(previewImage, package.path("_preview.png"), QStringLiteral("Could not save LUT preview image:\n%1"),
                      error))
        return false;
    if (!diagnostics)
        return true;
    return saveImage(uvImage, package.path("_uv.png"), QStringLiteral("Could not save UV diagnostic image:\n%1"), error)
        && saveImage(maskImage, package.path("_mask.png"), QStringLiteral("Could not save LUT mask image:\n%1"), error)
        && saveImage(depthImage, package.path("_depth.png"), QStringLiteral("Could not save LUT depth image:\n%1"),
                     error);
}

QString jsonQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // A raw control character would make the whole description unreadable.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString formatFixed6(float value)
{
    return QString::number(value, 'f', 6);
}

namespace {

QString sizeObject(const QSize &size)
{
    return QStringLiteral("{\"width\": %1, \"height\": %2}").arg(size.width()).arg(size.height());
}

// Numbers a JSON reader can read: the rare non-finite value of a hit becomes null.
void appendJsonNumber(QByteArray &out, float value)
{
    if (std::isfinite(value))
        out += QByteArray::number(double(value), 'f', 6);
    else
        out += "null";
}

} // namespace

bool writeUvLutJsonDescription(const UvLutPackage &package, QString *error)
{
    QSaveFile file(package.path(".json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return failWithError(error, QStringLiteral("Could not save LUT JSON file:\n%1").arg(file.errorString()));
    const QString text = QStringLiteral("Writing LUT JSON...");
    reportUvLutProgress(package.progress, 780, text);
    auto kind = [](bool camera) { return jsonQuoted(camera ? QStringLiteral("camera") : QStringLiteral("projector")); };
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "{\n"
        << "  \"format\": " << jsonQuoted(QStringLiteral("TarvolentGuideProjectorCameraUvLut")) << ",\n"
        << "  \"version\": 1,\n"
        << "  \"lut_size\": " << sizeObject(QSize(package.width, package.height)) << ",\n"
        << "  \"output_view\": {\n"
        << "    \"object_index\": " << package.outputIndex << ",\n"
        << "    \"object_name\": " << jsonQuoted(package.outputName) << ",\n"
        << "    \"object_kind\": " << kind(package.outputIsCamera) << ",\n"
        << "    \"resolution\": " << sizeObject(package.outputResolution) << "\n"
        << "  },\n"
        << "  \"source_camera\": {\n"
        << "    \"object_index\": " << package.sourceIndex << ",\n"
        << "    \"object_name\": " << jsonQuoted(package.sourceName) << ",\n"
        << "    \"object_kind\": " << kind(package.sourceIsCamera) << ",\n"
        << "    \"image_file_path\": " << jsonQuoted(package.sourceImageFilePath) << ",\n"
        << "    \"resolution\": " << sizeObject(package.sourceResolution) << ",\n"
        << "    \"image_size\": " << sizeObject(package.sourceImage.size()) << "\n"
        << "  },\n"
        << "  \"coordinate_conventions\": {\n"
        << "    \"projector_pixels\": " << jsonQuoted(QStringLiteral("rows are top-to-bottom, columns are left-to-right"))
        << ",\n"
        << "    \"source_uv\": "
        << jsonQuoted(QStringLiteral("normalized camera projection coordinates, origin at bottom-left")) << ",\n"
        << "    \"preview_sampling\": " << jsonQuoted(QStringLiteral("source image row = 1 - source_v")) << "\n"
        << "  },\n"
        << "  \"generation\": {\n"
        << "    \"sampling_method\": " << jsonQuoted(package.methodName) << ",\n"
        << "    \"uv_u_scale\": " << formatFixed6(package.uScale) << ",\n"
        << "    \"uv_v_scale\": 1.000000,\n"
        << "    \"edge_feather_px\": " << formatFixed6(package.edgeFeatherPx) << ",\n"
        << "    \"effective_edge_feather_px\": " << formatFixed6(package.effectiveFeatherPx) << ",\n"
        << "    \"coverage_aa_method\": " << jsonQuoted(package.sampleCount > 1 ? QStringLiteral("msaa") : QStringLiteral("off"))
        << ",\n"
        << "    \"coverage_aa_samples\": " << package.sampleCount << "\n"
        << "  },\n"
        << "  \"stats\": {\n"
        << "    \"projected_triangles\": " << package.stats.projectedTriangles << ",\n"
        << "    \"surface_hit_samples\": " << package.stats.hitSamples << ",\n"
        << "    \"valid_camera_uv_samples\": " << package.stats.validSamples << ",\n"
        << "    \"min_projector_depth\": " << formatFixed6(package.stats.minDepth) << ",\n"
        << "    \"max_projector_depth\": " << formatFixed6(package.stats.maxDepth) << "\n"
        << "  },\n"
        << "  \"artifacts\": {\n"
        << "    \"preview_png\": " << jsonQuoted(package.fileName("_preview.png")) << ",\n"
        << "    \"uv_png\": " << jsonQuoted(package.fileName("_uv.png")) << ",\n"
        << "    \"mask_png\": " << jsonQuoted(package.fileName("_mask.png")) << ",\n"
        << "    \"depth_png\": " << jsonQuoted(package.fileName("_depth.png")) << ",\n"
        << "    \"binary_uvlut\": " << jsonQuoted(package.fileName(".uvlut")) << ",\n"
        << "    \"uv_float_pfm\": " << jsonQuoted(package.fileName("_uv_float.pfm")) << ",\n"
        << "    \"depth_float_pfm\": " << jsonQuoted(package.fileName("_depth_float.pfm")) << "\n"
        << "  },\n"
        << "  \"samples\": [\n";
    const std::vector<UvLutSample> &samples = *package.samples;
    QByteArray row;
    for (int y = 0; y < package.height; ++y) {
        row.clear();
        row += "    [";
        for (int x = 0; x < package.width; ++x) {
            const UvLutSample &s = samples[size_t(x) + size_t(y) * size_t(package.width)];
            if (x > 0)
                row += ',';
            if (!s.hit) {
                row += "[null,null,0,null]";
                continue;
            }
            row += '[';
            appendJsonNumber(row, scaledU(s, package.uScale));
            row += ',';
            appendJsonNumber(row, s.v);
            row += ',';
            appendJsonNumber(row, s.weight);
            row += ',';
            appendJsonNumber(row, s.depth);
            row += ']';
        }
        row += y + 1 < package.height ? "],\n" : "]\n";
        out << QLatin1String(row);
        if (y % 16 == 0)
            reportUvLutProgress(package.progress, 780 + (200 * y) / std::max(package.height, 1), text);
    }
    out << "  ]\n}\n";
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit())
        return failWithError(error, QStringLiteral("Could not save LUT JSON file:\n%1").arg(file.errorString()));
    return true;
}
