#pragma once
// What ffprobe and ffmpeg say about a recorded file: the video stream, the frames' time
// stamps, and the colour of a decoded pixel.
#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace videoprobe {

inline QByteArray runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

struct VideoStream {
    bool valid = false;
    QString codec;
    QSize size;
    QString frameRate;     // r_frame_rate
    QString averageRate;   // avg_frame_rate
    QString pixelFormat;
    int frames = -1;       // decoded frames
    std::int64_t timeBaseNum = 0;
    std::int64_t timeBaseDen = 0;
};

inline VideoStream probeVideo(const QString &path)
{
    int code = 0;
    const QByteArray out = runTool(QStringLiteral("ffprobe"),
                                   {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                    "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,pix_fmt,"
                                    "nb_read_frames,time_base",
                                    "-of", "json", path},
                                   &code);
    VideoStream result;
    const QJsonArray streams = QJsonDocument::fromJson(out).object().value("streams").toArray();
    if (code != 0 || streams.isEmpty())
        return result;
    const QJsonObject stream = streams.first().toObject();
    result.valid = true;
    result.codec = stream.value("codec_name").toString();
    result.size = QSize(stream.value("width").toInt(), stream.value("height").toInt());
    result.frameRate = stream.value("r_frame_rate").toString();
    result.averageRate = stream.value("avg_frame_rate").toString();
    result.pixelFormat = stream.value("pix_fmt").toString();
    result.frames = stream.value("nb_read_frames").toString().toInt();
    const QStringList timeBase = stream.value("time_base").toString().split('/');
    if (timeBase.size() == 2) {
        result.timeBaseNum = timeBase.at(0).toLongLong();
        result.timeBaseDen = timeBase.at(1).toLongLong();
    }
    return result;
}

// Presentation times of the frames in 100-ns units, from the integer time stamps and the
// stream's time base (rounded down, as the frame counter's times are).
inline QList<std::int64_t> frameTimes100ns(const QString &path)
{
    const VideoStream stream = probeVideo(path);
    const QByteArray out = runTool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                              "frame=pts", "-of", "json", path});
    QList<std::int64_t> times;
    if (!stream.valid || stream.timeBaseDen == 0)
        return times;
    for (const QJsonValue &frame : QJsonDocument::fromJson(out).object().value("frames").toArray()) {
        const std::int64_t pts = frame.toObject().value("pts").toVariant().toLongLong();
        times << pts * stream.timeBaseNum * 10'000'000 / stream.timeBaseDen;
    }
    return times;
}

// Frame `index` decoded to RGB; null when it cannot be decoded.
inline QImage decodeFrame(const QString &path, int index, const QSize &size)
{
    int code = 0;
    const QByteArray rgb = runTool(QStringLiteral("ffmpeg"),
                                   {"-v", "error", "-i", path, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(index),
                                    "-vsync", "0", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                   &code);
    if (code != 0 || rgb.size() != qsizetype(size.width()) * size.height() * 3)
        return {};
    QImage image(reinterpret_cast<const uchar *>(rgb.constData()), size.width(), size.height(), size.width() * 3,
                 QImage::Format_RGB888);
    return image.copy();
}

// Channels within the tolerance of each other.
inline bool closeColour(const QColor &a, const QColor &b, int tolerance = 12)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

inline QString colourText(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace videoprobe
