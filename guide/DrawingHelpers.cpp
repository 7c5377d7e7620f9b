#include "guide/DrawingHelpers.h"

#include "guide/DrawingFont.h"
#include "guide/PngWriter.h"
#include "platform/threads/WorkerPools.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QSaveFile>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QString &preferredGpuAdapterKeyStore()
{
    static QString key = QStringLiteral("auto");
    return key;
}

int renderEventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

namespace {

// Both values exist before main, whatever order the static initialisers run in.
const bool programValuesReady = [] {
    preferredGpuAdapterKeyStore();
    renderEventType();
    return true;
}();

QHash<QString, QImage> &labelImageCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

double length(const QPointF &p)
{
    return std::hypot(p.x(), p.y());
}

} // namespace

namespace {

// What labelImage draws for a text: the font, the padding and the image size, or an empty
// size for a blank text or one too large for a bitmap.
struct LabelLayout {
    QFont font;
    QSize size;
};

QFont labelFont(int pixelSize)
{
    QFont font(drawingFontFamily());
    font.setPixelSize(std::max(pixelSize, 1));
    font.setWeight(QFont::Bold);
    // As the guide renderer's texts: the preview's labels match them.
    useWholePixelGlyphs(font);
    return font;
}

LabelLayout labelLayout(const QString &text, int pixelSize, bool framed, double s)
{
    LabelLayout layout;
    if (text.trimmed().isEmpty())
        return layout;
    // A glyph taller than the largest bitmap cannot fit; refuse before asking
    // the font engine for it.
    if (pixelSize > kMaxLabelImageSide)
        return layout;
    const double px = std::max((framed ? 12.0 : 8.0) * s, 1.0);
    const double py = std::max((framed ? 7.0 : 5.0) * s, 1.0);
    if (2.0 * px >= kMaxLabelImageSide || 2.0 * py >= kMaxLabelImageSide || !std::isfinite(s))
        return layout;
    const int padX = std::max(roundToInt((framed ? 12.0 : 8.0) * s), 1);
    const int padY = std::max(roundToInt((framed ? 7.0 : 5.0) * s), 1);

    layout.font = labelFont(pixelSize);
    const QFontMetrics metrics(layout.font);
    const QRect textRect = metrics.boundingRect(QRect(0, 0, 16384, 16384),
                                                Qt::AlignCenter | Qt::TextDontClip, text);
    const qint64 width = std::max<qint64>(qint64(textRect.width()) + 2 * padX, 1);
    const qint64 height = std::max<qint64>(qint64(textRect.height()) + 2 * padY, 1);
    if (width > kMaxLabelImageSide || height > kMaxLabelImageSide)
        return layout;
    layout.size = QSize(int(width), int(height));
    return layout;
}

// The label into a premultiplied image that is transparent where it goes, its top-left at `at`.
void paintLabel(QPainter &painter, const LabelLayout &layout, const QPoint &at, const QString &text,
                const QColor &fill, const QColor &textColor, const QColor &border, bool framed, double s)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF box(at.x() + 0.5, at.y() + 0.5, layout.size.width() - 1.0, layout.size.height() - 1.0);
    if (framed) {
        QPen pen(border, std::max(s, 1.0), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 3.0 * s, 3.0 * s);
    }
    painter.setFont(layout.font);
    painter.setPen(textColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

QImage labelImage(const QString &text, int pixelSize, const QColor &fill, const QColor &textColor,
                  const QColor &border, bool framed, double scale)
{
    if (text.trimmed().isEmpty())
        return QImage();
    const double s = std::max(scale, 0.05);
    // One substitution pass, so a '%' in the text cannot leak into the other fields.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(text, QString::number(pixelSize), QString::number(fill.rgba()),
                                 QString::number(textColor.rgba()), QString::number(border.rgba()),
                                 framed ? QStringLiteral("1") : QStringLiteral("0"),
                                 QString::number(s, 'f', 4));
    QHash<QString, QImage> &cache = labelImageCache();
    const auto hit = cache.constFind(key);
    if (hit != cache.constEnd())
        return hit.value();

    const LabelLayout layout = labelLayout(text, pixelSize, framed, s);
    if (layout.size.isEmpty())
        return QImage();
    QImage image(layout.size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintLabel(painter, layout, QPoint(0, 0), text, fill, textColor, border, framed, s);
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);

    if (cache.size() >= kLabelImageCacheLimit)
        cache.clear();
    cache.insert(key, image);
    return image;
}

QImage labelSheet(const QStringList &texts, const QList<QRect> &places, int pixelSize, const QColor &textColor,
                  double scale, const QSize &sheetSize)
{
    if (texts.size() != places.size())
        return QImage();
    const double s = std::max(scale, 0.05);
    // Cached glyphs are the same pixels wherever they land; larger text is filled as paths,
    // whose edges depend on where in the image they lie.
    if (pixelSize > kCachedGlyphPixelSize) {
        QImage sheet(sheetSize, QImage::Format_RGBA8888);
        if (sheet.isNull())
            return QImage();
        sheet.fill(Qt::transparent);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QImage label = labelImage(texts.at(i), pixelSize, Qt::transparent, textColor, Qt::transparent,
                                            false, s);
            const QRect place(places.at(i).topLeft(), label.size());
            if (label.isNull() || !sheet.rect().contains(place))
                continue;
            for (int y = 0; y < label.height(); ++y)
                std::memcpy(sheet.scanLine(place.top() + y) + size_t(place.left()) * 4, label.constScanLine(y),
                            size_t(label.width()) * 4);
        }
        return sheet;
    }
    QImage sheet(sheetSize, QImage::Format_ARGB32_Premultiplied);
    if (sheet.isNull())
        return QImage();
    sheet.fill(Qt::transparent);
    {
        QPainter painter(&sheet);
        // The places carry the sizes labelImageSize gave, so the text is not measured again.
        const LabelLayout shared{labelFont(pixelSize), QSize()};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (places.at(i).isEmpty() || texts.at(i).trimmed().isEmpty())
                continue;
            LabelLayout layout = shared;
            layout.size = places.at(i).size();
            paintLabel(painter, layout, places.at(i).topLeft(), texts.at(i), Qt::transparent, textColor,
                       Qt::transparent, false, s);
        }
    }
    return sheet.convertToFormat(QImage::Format_RGBA8888);
}

QSize labelImageSize(const QString &text, int pixelSize, bool framed, double scale)
{
    return labelLayout(text, pixelSize, framed, std::max(scale, 0.05)).size;
}

LabelImage scaledLabelImage(const QString &text, int pixelSize, const QColor &fill,
                            const QColor &textColor, const QColor &border, bool framed,
                            double scale, double maxRasterScale)
{
    const double s = std::max(scale, 0.05);
    const double largest = std::max(maxRasterScale, 1.0);
    const double r = s > largest ? largest : std::max(s, 1.0);
    LabelImage result;
    result.image = labelImage(text, std::max(roundToInt(pixelSize * r), 1), fill, textColor,
                              border, framed, r);
    result.drawScale = s / r;
    return result;
}

void appendLineQuad(std::vector<ColoredPoint> &points, const QPointF &a, const QPointF &b,
                    const QColor &color, double width)
{
    const double l = length(b - a);
    if (!(l > 0.0001))
        return;
    const double half = std::max(width, 0.1) * 0.5;
    const QPointF n(-(b.y() - a.y()) / l * half, (b.x() - a.x()) / l * half);
    points.push_back({a + n, color});
    points.push_back({b + n, color});
    points.push_back({b - n, color});
    points.push_back({a + n, color});
    points.push_back({b - n, color});
    points.push_back({a - n, color});
}

void appendArrowHead(std::vector<ColoredPoint> &points, const QPointF &tip,
                     const QPointF &direction, const QColor &color, double length,
                     double halfWidth)
{
    const double l = ::length(direction);
    if (!(l > 0.0001))
        return;
    const QPointF u = direction / l;
    const QPointF n(-u.y(), u.x());
    points.push_back({tip, color});
    points.push_back({tip + u * length + n * halfWidth, color});
    points.push_back({tip + u * length - n * halfWidth, color});
}

QRectF rectCenteredAt(const QPointF &center, const QSizeF &size)
{
    return QRectF(center.x() - size.width() / 2.0, center.y() - size.height() / 2.0,
                  size.width(), size.height());
}

QRectF pointsBoundingRect(const std::vector<QPointF> &points)
{
    if (points.empty())
        return QRectF();
    double minX = points.front().x();
    double maxX = minX;
    double minY = points.front().y();
    double maxY = minY;
    for (const QPointF &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY)).normalized();
}

bool rectsIntersect(const QRectF &a, const QRectF &b)
{
    if (!(a.width() > 0.0 && a.height() > 0.0 && b.width() > 0.0 && b.height() > 0.0))
        return false;
    return a.normalized().intersects(b.normalized());
}

TransformGizmoMetrics transformGizmoMetrics(const QSizeF &objectSize)
{
    const double m = std::min(objectSize.width(), objectSize.height()) * 0.28;
    TransformGizmoMetrics metrics;
    metrics.axisLength = std::clamp(m, 44.0, 130.0);
    metrics.arrowLength = std::clamp(metrics.axisLength * 0.22, 10.0, 22.0);
    metrics.arrowHalfWidth = std::clamp(metrics.axisLength * 0.13, 7.0, 15.0);
    metrics.centerBoxSize = std::clamp(metrics.axisLength * 0.22, 14.0, 28.0);
    return metrics;
}

double scaleDragDistance(int axis, const QPointF &start, const QPointF &current,
                         const QPointF &center, const QPointF &xAxis, const QPointF &yAxis)
{
    if (axis == 0)
        return (current.x() - start.x()) - (current.y() - start.y());
    if (axis == 1 || axis == 2) {
        const QPointF a = axis == 1 ? xAxis : yAxis;
        const double al = length(a);
        auto along = [&](const QPointF &p) {
            if (al <= 1e-9)
                return 0.0;
            return std::abs(QPointF::dotProduct(p - center, a)) / al;
        };
        return along(current) - along(start);
    }
    return length(current - center) - length(start - center);
}

void fnv1aAppendString(quint64 &state, const QString &text)
{
    constexpr quint64 prime = 1099511628211ULL;
    const QByteArray utf8 = text.toUtf8();
    quint64 size = static_cast<quint64>(utf8.size());
    for (int i = 0; i < 8; ++i) {
        state = (state ^ (size & 0xffu)) * prime;
        size >>= 8;
    }
    for (const char c : utf8)
        state = (state ^ static_cast<unsigned char>(c)) * prime;
}

int roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = value >= 0.0 ? value + 0.5 : value - 0.5;
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

namespace {

// The folder is usable only when it is a real directory (not a link to one)
// that belongs to this user.
bool isOwnPrivateDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return false;
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::geteuid())
        return false;
#endif
    return true;
}

} // namespace

bool savePngAtomically(const QImage &image, const QString &path, QString *reason, const std::atomic<bool> *cancelled,
                       const std::function<void(int)> &rowsDone)
{
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (image.isNull() || path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString why;
    if (!writePng(image, &file, &why, cancelled, rowsDone)) {
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool savePngAtomicallyAnswering(const QImage &image, const QString &path, QString *reason,
                                const std::function<void(int)> &rowsDone)
{
    if (image.isNull() || path.isEmpty())
        return false;
    struct Outcome {
        bool ok = false;
        QString reason;
    };
    std::atomic<int> rows{0};
    QFutureWatcher<Outcome> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(&longTaskPool(), [&image, &path, &rows] {
        Outcome outcome;
        outcome.ok = savePngAtomically(image, path, &outcome.reason, nullptr, [&rows](int done) { rows = done; });
        return outcome;
    }));
    QTimer poll;
    if (rowsDone) {
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&rows, &rowsDone] { rowsDone(rows); });
        poll.start();
    }
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // An application quitting ends the loop early; the task still reads the caller's image.
    watcher.waitForFinished();
    const Outcome outcome = watcher.result();
    if (rowsDone)
        rowsDone(rows);
    if (!outcome.ok && reason)
        *reason = outcome.reason;
    return outcome.ok;
}

QString privateFolderIn(const QString &base, const QString &name)
{
    if (base.isEmpty())
        return QString();
    const QString path = QDir(base).filePath(name);
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ExeUser;

    const QFileInfo existing(path);
    if (!existing.exists() && !existing.isSymLink()) {
        if (!QDir().mkpath(base))
            return QString();
        // mkdir fails on anything that appeared meanwhile; the check below decides then.
        QDir().mkdir(path, ownerOnly);
    }
    if (!isOwnPrivateDirectory(path))
        return QString();
    if ((QFile::permissions(path) & ~ownerOnly) != 0 && !QFile::setPermissions(path, ownerOnly))
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

QString clipboardTempDirectory()
{
    // A per-user base, so no other account can plant or read our files.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return privateFolderIn(base, QStringLiteral("TarvolentGuideClipboard"));
}
