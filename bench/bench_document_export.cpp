// Speed of the document export of 20 guide pages (and the file sizes of 20 and of 57): the
// page images with their title bands, the PDF and the PPTX of the whole set. The pages hold real guide pictures of different sizes, as
// the tab capture hands them over.

#include "guide/DrawingFont.h"
#include "guide/GuideRenderer.h"
#include "guide/GuideSettings.h"
#include "project/DocumentExport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPageCount = 57;

const QList<DocumentExportPage> &guidePages()
{
    static const QList<DocumentExportPage> pages = [] {
        const QSize sizes[] = {{1920, 1200}, {3840, 2160}, {1280, 800}, {1080, 1920}, {2560, 1440}};
        QList<DocumentExportPage> list;
        for (int i = 0; i < kPageCount; ++i) {
            GuideSettings settings;
            const QSize size = sizes[i % 5];
            settings.pixel_width = size.width();
            settings.pixel_height = size.height();
            settings.col = 16 + 4 * (i % 5);
            settings.row = 10 + 2 * (i % 4);
            settings.explain = QStringLiteral("Projection guide %1").arg(i + 1);
            settings.ensureCellColors();

            DocumentExportPage page;
            page.kind = QStringLiteral("Guide");
            page.title = i % 4 == 3 ? QStringLiteral("Main hall, left wall, projector %1 of 57 ").arg(i + 1).repeated(4)
                                    : QStringLiteral("Guide %1").arg(i + 1);
            page.titleVisible = i % 5 != 4;
            page.titleBackgroundColor = QColor::fromHsv((i * 37) % 360, 200, 180);
            page.image = composeDocumentPageImage(renderGuideImage(settings, QImage(), QSize(), 0.7), QColor());
            list.append(page);
        }
        return list;
    }();
    return pages;
}

// The first `count` pages.
QList<DocumentExportPage> firstPages(qint64 count)
{
    return guidePages().mid(0, qsizetype(count));
}

void renderPageImages(benchmark::State &state)
{
    const QList<DocumentExportPage> pages = firstPages(20);
    for (auto _ : state) {
        for (const DocumentExportPage &page : pages) {
            QImage image = renderDocumentPageImage(page);
            benchmark::DoNotOptimize(image);
        }
    }
    state.SetItemsProcessed(state.iterations() * pages.size());
}

template <bool (*Write)(const QList<DocumentExportPage> &, const QString &, QString *)>
void writeDocument(benchmark::State &state, const char *fileName)
{
    const QList<DocumentExportPage> pages = firstPages(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(fileName));
    for (auto _ : state) {
        QString error;
        if (!Write(pages, path, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * pages.size());
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

void writePdf(benchmark::State &state)
{
    writeDocument<writeDocumentPdf>(state, "views.pdf");
}

void writePptx(benchmark::State &state)
{
    writeDocument<writeDocumentPptx>(state, "views.pptx");
}

} // namespace

BENCHMARK(renderPageImages)->Unit(benchmark::kMillisecond);
BENCHMARK(writePdf)->Arg(20)->Arg(57)->Unit(benchmark::kMillisecond);
BENCHMARK(writePptx)->Arg(20)->Arg(57)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    embeddedUiFont(QFont());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    guidePages();  // the guide renders are set-up, not part of any measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
