// File > Export All Guides: every guide and canvas tab as a PNG file in one folder, under a
// progress dialog that keeps the user's hands off the tabs while they render.
#include "app/MainWindow.h"

#include "canvas/CanvasTab.h"
#include "guidetab/ExportProgress.h"
#include "guidetab/GuideTab.h"
#include "project/ProjectResources.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <utility>

namespace {

// One of the two is set.
struct ExportEntry {
    int tabIndex = -1;
    QPointer<GuideTab> guide;
    QPointer<CanvasTab> canvas;
    QString text;
};

void placeProgressDialog(QProgressDialog &dialog, const QWidget *window)
{
    dialog.show();
    dialog.adjustSize();
    const QSize hint = dialog.sizeHint();
    const QSize size(std::max(420, hint.width() * 2), std::max(120, hint.height() * 2));
    dialog.setMinimumSize(size);
    dialog.resize(size);
    QRect reference = window->geometry();
    if (!reference.isValid())
        reference = QRect(QCursor::pos(), QSize(1, 1));
    QRect frame(QPoint(0, 0), dialog.size());
    frame.moveCenter(reference.center());
    dialog.move(frame.topLeft());
    dialog.raise();
    // The first guide's render holds the GUI thread: framed and painted before it starts.
    showExportProgressNow(dialog);
}

// The bar's share of one tab: the bar runs over the whole export, counted in hundredths of a
// tab rather than in tabs, so that a large guide's write moves it on.
constexpr int kTabShare = 100;

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void MainWindow::exportAllGuides()
{
    QList<ExportEntry> entries;
    if (mainTabs) {
        for (int i = 0; i < mainTabs->count(); ++i) {
            QWidget *page = mainTabs->widget(i);
            if (auto *guide = dynamic_cast<GuideTab *>(page))
                entries.append(ExportEntry{i, guide, nullptr, mainTabs->tabText(i).trimmed()});
            else if (auto *canvas = dynamic_cast<CanvasTab *>(page))
                entries.append(ExportEntry{i, nullptr, canvas, mainTabs->tabText(i).trimmed()});
        }
    }
    if (entries.isEmpty()) {
        QMessageBox::warning(this, tr("Export failed"), tr("No Guide or Canvas tabs to export."));
        return;
    }

    const QString caption = tr("Export all Tarvolent guides and canvases");
    const QString folder = chooseExportFolder
                               ? chooseExportFolder(fileDialogStartDirectory())
                               : QFileDialog::getExistingDirectory(this, caption, fileDialogStartDirectory(),
                                                                   QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    rememberGuideExportDirectory(folder);

    const int n = int(entries.size());
    QProgressDialog progress(tr("Preparing export..."), QString(), 0, n * kTabShare, this);
    progress.setObjectName(QStringLiteral("exportAllGuidesProgress"));
    progress.setWindowTitle(tr("Export All Guides"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setCancelButton(nullptr);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Set directly: QProgressDialog::setValue of a modal dialog processes every event, and
    // a guide's steps are told in the middle of its export.
    auto *bar = new QProgressBar(&progress);
    bar->setRange(0, n * kTabShare);
    progress.setBar(bar);
    placeProgressDialog(progress, this);
    processPendingEvents();

    QSet<QString> reserved;
    QStringList errors;
    QStringList withoutGuide; // pages with nothing to export; nothing failed there
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const ExportEntry &entry = entries.at(i);
        const QString name = entry.text.isEmpty() ? tr("Tab %1").arg(entry.tabIndex + 1) : entry.text;
        const QString heading = tr("Exporting %1 / %2: %3").arg(i + 1).arg(n).arg(name);
        progress.setLabelText(heading);
        bar->setRange(0, n * kTabShare);
        bar->setValue(i * kTabShare);
        processPendingEvents();
        if (!entry.guide && !entry.canvas) {
            errors.append(QStringLiteral("%1: %2").arg(name, tr("The tab was closed.")));
        } else if (entry.canvas && !entry.canvas->hasGuideImageToExport()) {
            withoutGuide.append(QStringLiteral("%1: %2").arg(name, CanvasTab::noGuideImageToExportText()));
        } else {
            const QString fileName = entry.guide ? entry.guide->defaultExportFileName() : entry.canvas->defaultPngFileName();
            const QString path = uniqueExportFilePath(folder, fileName, &reserved);
            QString error;
            bool ok = false;
            if (entry.guide) {
                // The guide's own steps under the tab's line, as its PNG export shows them: a
                // busy bar while it renders (it holds the thread), the file's share after.
                GuideTab *guide = entry.guide;
                auto previous = std::exchange(guide->exportProgress, [&, i](const QString &step, int percent) {
                    const QString text = heading + QLatin1Char('\n') + step;
                    const int maximum = percent < 0 ? 0 : n * kTabShare;
                    const int value = i * kTabShare + std::clamp(percent, 0, kTabShare);
                    if (progress.labelText() == text && bar->maximum() == maximum && bar->value() == value)
                        return;
                    progress.setLabelText(text);
                    bar->setRange(0, maximum);
                    bar->setValue(value);
                    progress.repaint();
                });
                ok = guide->exportPngToFile(path, &error);
                guide->exportProgress = std::move(previous);
            } else {
                ok = entry.canvas->exportPngToFile(path, &error);
            }
            if (ok)
                ++written;
            else // one line per tab, the reason after the message
                errors.append(QStringLiteral("%1: %2").arg(name, error.replace(QLatin1Char('\n'), QLatin1Char(' '))));
        }
        progress.setLabelText(heading);
        bar->setRange(0, n * kTabShare);
        bar->setValue((i + 1) * kTabShare);
        processPendingEvents();
    }
    bar->setValue(n * kTabShare);
    progress.close();

    const QString noGuide = withoutGuide.join(QLatin1Char('\n'));
    if (!errors.isEmpty()) {
        QString report = errors.join(QLatin1Char('\n'));
        if (!noGuide.isEmpty())
            report += QStringLiteral("\n\n") + noGuide;
        QMessageBox::warning(this, tr("Export finished with errors"), tr("Exported %1 tab(s).\n\n%2").arg(written).arg(report));
        return;
    }
    const QString done = tr("Exported %1 tab(s) to %2").arg(written).arg(QDir::toNativeSeparators(folder));
    statusBar()->showMessage(done, 5000);
    if (!withoutGuide.isEmpty())
        QMessageBox::information(this, tr("Export All Guides"), done + QStringLiteral(".\n\n") + noGuide);
}
