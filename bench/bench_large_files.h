#pragma once
// The large files the reader and import benchmarks read: a 1M-triangle OBJ grid written here,
// and a DXF drawing of about 50 MB written by python3-ezdxf.
#include "bench/bench_peak_memory.h"
#include "scene/core/SceneObject.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

inline QTemporaryDir &benchWorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A wavy 708 x 708 grid: 501264 positions and texture coordinates, 999698 triangles.
inline const QString &largeObj()
{
    static const QString path = [] {
        const QString file = benchWorkDir().filePath(QStringLiteral("large.obj"));
        std::FILE *out = std::fopen(file.toLocal8Bit().constData(), "wb");
        const int n = 708;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                std::fprintf(out, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, 0.05 * ((x * 7 + y * 3) % 11));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                std::fprintf(out, "vt %.6f %.6f\n", x / double(n - 1), y / double(n - 1));
        for (int y = 0; y + 1 < n; ++y) {
            for (int x = 0; x + 1 < n; ++x) {
                const int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
                std::fprintf(out, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, a, a, c, c, d, d);
            }
        }
        std::fclose(out);
        return file;
    }();
    return path;
}

inline const char *const kBenchPython = "/usr/bin/python3";

// ezdxf writes the drawing, so that both readers see a file of the same maker: LINE,
// LWPOLYLINE and ARC entities. Empty when python3-ezdxf could not write it.
inline QString largeDxf()
{
    static const char *const writer = R"(
import math, sys
import ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
for i in range(int(sys.argv[2])):
    x, y = (i % 1000) * 3.0, (i // 1000) * 3.0
    msp.add_line((x, y, 0), (x + 2.5, y + 1.25, 0))
    msp.add_lwpolyline([(x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1)], close=True)
    msp.add_arc((x + 1.5, y + 1.5), 0.75, 10.0 * (i % 36), 10.0 * (i % 36) + 135.0)
doc.saveas(sys.argv[1])
)";
    static const QString path = [] {
        const QString folder = QDir::temp().filePath(QStringLiteral("tarvolentguide-bench"));
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(QStringLiteral("drawing-50mb.dxf"));
        if (!QFileInfo::exists(file)) {
            QProcess process;
            process.start(QString::fromLatin1(kBenchPython),
                          {QStringLiteral("-c"), QString::fromLatin1(writer), file, QStringLiteral("125000")});
            process.waitForFinished(-1);
        }
        return file;
    }();
    return QFileInfo::exists(path) ? path : QString();
}

// `--read FILE` of the reader benches: one read of the file and nothing else, to time the
// whole process beside its anchor; prints the vertices read and the peak memory.
inline int readOnceAndReport(bool (*read)(const QString &, D3D11SceneWidget::GuideObject &, QString *),
                             const char *path)
{
    D3D11SceneWidget::GuideObject object;
    QString error;
    if (!read(QString::fromLocal8Bit(path), object, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("read vertices=%lld peak_rss_MiB=%.1f\n", static_cast<long long>(object.meshColorVertices.size()),
                peakMiB());
    return 0;
}
