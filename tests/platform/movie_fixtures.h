#pragma once
// Movie fixtures made by the ffmpeg command-line tool, and its own reading of them (ffprobe
// durations, frames decoded to B, G, R, X bytes) to compare the program's decoding with; and
// where this process has FFmpeg's libraries from.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace movie_test {

inline bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(300000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// testsrc2 frames (a moving picture with a frame counter) as H.264 with a key frame every 10
// frames; odd sizes are 4:4:4, which H.264 allows at any size.
inline QString makeMovie(const QDir &folder, const QString &name, QSize size, int frames, int rate = 25,
                         const QStringList &extra = {})
{
    const QString path = folder.filePath(name);
    const bool odd = size.width() % 2 || size.height() % 2;
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=%1x%2:rate=%3")
                              .arg((size.width() + 1) & ~1)
                              .arg((size.height() + 1) & ~1)
                              .arg(rate),
                          QStringLiteral("-frames:v"), QString::number(frames)};
    if (odd)
        arguments << QStringLiteral("-vf")
                  << QStringLiteral("format=yuv444p,crop=%1:%2:0:0").arg(size.width()).arg(size.height());
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << QStringLiteral("-g") << QStringLiteral("10")
              << QStringLiteral("-pix_fmt") << (odd ? QStringLiteral("yuv444p") : QStringLiteral("yuv420p"))
              << extra << path;
    return run(QStringLiteral("ffmpeg"), arguments) ? path : QString();
}

// ffprobe's container duration in seconds; negative when it cannot say.
inline double probeDuration(const QString &path)
{
    QByteArray output;
    if (!run(QStringLiteral("ffprobe"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
              QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
             &output))
        return -1.0;
    bool ok = false;
    const double seconds = output.trimmed().toDouble(&ok);
    return ok ? seconds : -1.0;
}

// ffmpeg's own decoding of `frames` frames from `seconds` on (negative: from the start), as
// B, G, R, X rows.
inline QByteArray ffmpegFrames(const QString &path, double seconds, int frames)
{
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
    if (seconds >= 0.0)
        arguments << QStringLiteral("-ss") << QString::number(seconds, 'f', 6);
    arguments << QStringLiteral("-i") << path << QStringLiteral("-frames:v") << QString::number(frames)
              << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
              << QStringLiteral("bgr0") << QStringLiteral("-");
    QByteArray output;
    return run(QStringLiteral("ffmpeg"), arguments, &output) ? output : QByteArray();
}

// The mean absolute difference of the B, G and R bytes of two pictures of `bytes` bytes.
inline double meanColourDifference(const char *a, const char *b, qsizetype bytes)
{
    double sum = 0.0;
    qsizetype count = 0;
    for (qsizetype i = 0; i < bytes; ++i) {
        if (i % 4 == 3)
            continue;
        sum += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
        ++count;
    }
    return count ? sum / double(count) : 0.0;
}

// The file this process has FFmpeg's demuxer library mapped from; empty before it is loaded.
inline QString mappedFfmpegLibrary()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(QStringLiteral("(/\\S*/libavformat\\.so\\.\\S*)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromLocal8Bit(maps.readAll())).captured(1);
}

} // namespace movie_test
