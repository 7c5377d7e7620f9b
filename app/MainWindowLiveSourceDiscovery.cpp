// Names of the live sources the source panels offer, found on a worker so that filling a
// combo never waits for the Spout or NDI library, and the warning that Spout needs the
// program and its peer on one GPU. A search waits on the network, so it runs on the long-task
// pool: on the global pool it would hold up the GUI thread, which waits there for Qt's own
// image work, and a save, until it ended.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "d3d/GpuAdapterSelection.h"
#include "platform/spout/Spout.h"
#include "platform/threads/WorkerPools.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/live/NdiRuntime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpacerItem>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A refresh asks again on every pass; this keeps it to one start per kind and interval.
constexpr qint64 kRediscoveryIntervalMs = 1500;
// The answer to the notice is kept under this key in the stored settings, so changing the text
// brings the box back for users who had switched it off.
constexpr char kHideSpoutNoticeKey[] = "warnings/hideSpoutMultiGpuNotice";

// Milliseconds since the first call, not a time of day, so the value means something only when
// compared with another one from here. The first call returns about 0, which is why a search that
// has never finished has to be marked by a negative time.
qint64 monotonicMs()
{
    // Started once, on first use, and shared by all later calls; a timer started on each call
    // would read close to 0 every time.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// One search per kind at a time, and the pause counts from the end of the last one, so a slow
// search does not use up its own pause. A negative finish time means none has ended yet. Finished
// at 10000, a request at 11400 is refused (1400 ms) and one at 11500 is accepted.
bool mayStartDiscovery(bool running, qint64 finishedMs, qint64 nowMs)
{
    return !running && (finishedMs < 0 || nowMs - finishedMs >= kRediscoveryIntervalMs);
}

} // namespace

// The automatic choice is settled before the list is read, so it has a name even with no adapter
// listed. Only the adapter's side is case-folded here, so the match relies on the normalized key
// being folded already. A key that fits no listed adapter gives the "Unavailable GPU" text.
QString configuredGpuDisplayName(const QString &adapterKey, const QList<GpuAdapterInfo> &adapters)
{
    const QString key = normalizedGpuAdapterKey(adapterKey);
    if (key == autoGpuAdapterKey())
        return QCoreApplication::translate("MainWindow", "Auto (High Performance GPU)");
    for (const GpuAdapterInfo &adapter : adapters) {
        if (adapter.key.toCaseFolded() == key)
            return gpuAdapterDisplayName(adapter);
    }
    return QCoreApplication::translate("MainWindow", "Unavailable GPU");
}

// Both kinds follow the same steps with their own flag, time and watcher, so a slow NDI search
// does not delay the Spout names. A refused request is simply dropped; the next refresh asks
// again.
void MainWindow::request3DLiveSourceDiscovery(bool spout, bool ndi)
{
    // The finish handlers read their time from the same source as this line. Mixing two clocks
    // would make the difference between them meaningless.
    const qint64 now = liveSourceDiscoveryClock ? liveSourceDiscoveryClock() : monotonicMs();
    if (spout && mayStartDiscovery(spoutDiscoveryRunning, spoutDiscoveryFinishedMs, now)) {
        // Set before the task is started and cleared only in the finish handler, so further
        // requests in between start nothing.
        spoutDiscoveryRunning = true;
        auto *watcher = new QFutureWatcher<SpoutDiscoveryResult>(this);
        // Connected before the future is set, since a quick task could otherwise finish before
        // anyone listens, and the running flag would then stay set for good.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { onSpoutDiscoveryFinished(watcher); });
        // The task is a copy taken here, so the worker does not read the window's member while the
        // GUI thread may use it. Without one set, the fallback captures nothing and touches no
        // window state.
        std::function<SpoutDiscoveryResult()> task = discoverSpoutSources;
        if (!task)
            task = [] { return SpoutDiscoveryResult{spoutSenderNames(), spoutAdapterNames()}; };
        watcher->setFuture(QtConcurrent::run(&longTaskPool(), task));
    }
    if (ndi && mayStartDiscovery(ndiDiscoveryRunning, ndiDiscoveryFinishedMs, now)) {
        ndiDiscoveryRunning = true;
        auto *watcher = new QFutureWatcher<QStringList>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { onNdiDiscoveryFinished(watcher); });
        std::function<QStringList()> task = discoverNdiSources;
        if (!task)
            task = [] { return ndiSourceNames(); };
        watcher->setFuture(QtConcurrent::run(&longTaskPool(), task));
    }
}

void MainWindow::onSpoutDiscoveryFinished(QFutureWatcher<SpoutDiscoveryResult> *watcher)
{
    const QFuture<SpoutDiscoveryResult> future = watcher->future();
    // A task that ended by an exception leaves no result, and asking for it would throw again
    // here. The count check turns that case into empty lists, which replace the names found
    // before.
    const SpoutDiscoveryResult result = future.resultCount() > 0 ? future.result() : SpoutDiscoveryResult();
    // The watcher is still emitting its signal at this point, so it may not be deleted directly.
    watcher->deleteLater();
    spoutDiscoverySenders = result.senders;
    spoutDiscoveryAdapters = result.adapters;
    // The time and the flag are set before the panel is refreshed, because the refresh asks for a
    // new search. With the new time that request comes 0 ms after the finish and is refused; with
    // the old one each search would start the next.
    spoutDiscoveryFinishedMs = liveSourceDiscoveryClock ? liveSourceDiscoveryClock() : monotonicMs();
    spoutDiscoveryRunning = false;
    updateTextureSourcePanel();
}

void MainWindow::onNdiDiscoveryFinished(QFutureWatcher<QStringList> *watcher)
{
    const QFuture<QStringList> future = watcher->future();
    const QStringList result = future.resultCount() > 0 ? future.result() : QStringList();
    watcher->deleteLater();
    ndiDiscoverySources = result;
    ndiDiscoveryFinishedMs = liveSourceDiscoveryClock ? liveSourceDiscoveryClock() : monotonicMs();
    ndiDiscoveryRunning = false;
    updateTextureSourcePanel();
}

// True means go on: the user accepted, switched the notice off earlier, or has fewer than two
// adapters, where there is nothing to mismatch. Otherwise the call blocks in a modal box until it
// is answered.
bool MainWindow::confirmSpoutGpuSetup(const QString &mode, const QString &selectedGpu, bool allowCancel)
{
    QSettings settings;
    if (settings.value(QLatin1String(kHideSpoutNoticeKey), false).toBool())
        return true;
    const QList<GpuAdapterInfo> adapters =
        listGpuAdaptersForSpoutCheck ? listGpuAdaptersForSpoutCheck() : enumerateGpuAdapters();
    if (adapters.size() < 2)
        return true;

    const QString current = activeGpuAdapterName().trimmed();
    const QString configured = configuredGpuDisplayName(preferredGpuAdapterKey(), adapters);
    QStringList lines;
    lines << tr("Use the same GPU for TarvolentGuide and the Spout sender/receiver.")
          << tr("If they are different, the image may not appear or may be unstable.") << QString();
    lines << tr("Mode: %1").arg(mode);
    lines << tr("Current TarvolentGuide GPU: %1").arg(current.isEmpty() ? tr("Not available yet") : current);
    lines << tr("Configured GPU: %1").arg(configured);
    if (const QString selected = selectedGpu.trimmed(); !selected.isEmpty())
        lines << tr("Selected Spout GPU: %1").arg(selected);
    lines << QString() << tr("Available GPUs:");
    for (int i = 0; i < adapters.size(); ++i) {
        QString line = QStringLiteral("%1. %2").arg(i + 1).arg(gpuAdapterDisplayName(adapters.at(i)));
        // Compared with the adapter's description rather than the display name printed on the
        // line. While the current GPU is unknown no line is marked.
        if (!current.isEmpty() && current.compare(adapters.at(i).description, Qt::CaseInsensitive) == 0)
            line += QStringLiteral("  [current]");
        lines << line;
    }

    QMessageBox box(QMessageBox::Warning, tr("Spout GPU Check"),
                    tr("Spout input/output on a multi-GPU system must use the same GPU."),
                    allowCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
    // Sender and adapter names come from other programs and drivers: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(lines.join(QLatin1Char('\n')));
    // The informative text has a label of its own that Qt creates when the text is set, so the
    // lookup has to follow that call.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    auto *dontShowAgain = new QCheckBox(tr("Don't show again"), &box);
    box.setCheckBox(dontShowAgain);
    // The box sizes itself to its texts; a spacer row holds it at the width.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(640, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
    const bool ok = box.clickedButton() == box.button(QMessageBox::Ok);
    // Cancelling with the box ticked stores nothing; otherwise the refused change would go through
    // unasked next time.
    if (ok && dontShowAgain->isChecked())
        settings.setValue(QLatin1String(kHideSpoutNoticeKey), true);
    return ok;
}

// Works on the active 3D View, so callers activate their tab first. The flag keeps changes made
// while the panel is being filled from being taken for the user's.
void MainWindow::applyProjectorViewOutput()
{
    if (active3DView.updatingSourcePanel)
        return;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QComboBox *combo = active3DView.panel.viewOutputCombo;
    if (!scene || !combo)
        return;
    const int mode = combo->currentData().toInt();
    const QLineEdit *edit = active3DView.panel.viewOutputNameEdit;
    const QString name = edit ? edit->text() : QString();
    // Mode 1 is Spout output. The question comes only on switching to it, so editing the sender
    // name while it is already on asks nothing.
    const bool confirmed = mode != 1 || scene->currentProjectorViewOutputMode() == 1
                           || confirmSpoutGpuSetup(tr("Spout Output"), tr("TarvolentGuide current GPU"), true);
    // A cancelled check still refreshes, which puts the combo back on the real output.
    if (confirmed && !scene->setProjectorViewOutput(mode, name))
        return;
    updateTextureSourcePanel();
    updateSelectedObjectPanel();
}

// Only informs: there is no Cancel button and the answer is not used. Empty names are shown as the
// automatic choices.
void MainWindow::showSpoutInputGpuNotice(const QString &sender, const QString &adapter)
{
    confirmSpoutGpuSetup(tr("Spout Input (%1)").arg(sender.isEmpty() ? tr("Auto") : sender),
                         adapter.isEmpty() ? tr("Auto (Current GPU)") : adapter, false);
}

// Reads the widgets from the active 3D View, so the page must be the active one when this is
// called. The handlers hold the page through a guarded pointer that turns null when the page is
// deleted.
void MainWindow::connect3DViewLiveSourceCommands(ThreeDViewTab *page)
{
    QPointer<ThreeDViewTab> guard(page);
    const auto applyOutput = [this, guard] {
        activate3DViewTab(guard);
        if (guard)
            applyProjectorViewOutput();
    };
    if (QComboBox *combo = active3DView.panel.viewOutputCombo)
        connect(combo, &QComboBox::currentIndexChanged, this, applyOutput);
    // Finishing the edit, by Enter or by leaving the field, applies the name, so the output is not
    // renamed at every keystroke.
    if (QLineEdit *edit = active3DView.panel.viewOutputNameEdit)
        connect(edit, &QLineEdit::editingFinished, this, applyOutput);
    // The scene reports from its render path; the box waits for the window's event loop,
    // and a notice of a tab closed in between is dropped.
    if (D3D11SceneWidget *scene = active3DView.sceneWidget)
        scene->setSpoutGpuNoticeCallback([this, guard](const QString &sender, const QString &adapter) {
            QTimer::singleShot(0, this, [this, guard, sender, adapter] {
                if (guard)
                    showSpoutInputGpuNotice(sender, adapter);
            });
        });
}
