#include "canvas/CanvasPngExport.h"

#include "guide/DrawingHelpers.h"
#include "platform/threads/WorkerPools.h"

#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

constexpr int kProgressPollMs = 100;
constexpr int kEncodeSteps = 100;

struct Outcome {
    bool ok = false;
    QString reason;
};

} // namespace

// What the GUI thread and the worker share: the pictures gathered and not painted yet, in
// drawing order, and how far each side got.
struct CanvasPngExport::Shared {
    std::atomic<bool> stopped{false};   // no more work: cancelled, failed or abandoned
    std::atomic<bool> cancelled{false}; // by the user
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CanvasExportItem> queue;
    bool gatheringDone = false;
    std::atomic<int> painted{0};
    std::atomic<bool> encoding{false};
    std::atomic<int> rowsWritten{0};

    void push(CanvasExportItem item)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(item));
        }
        changed.notify_one();
    }
    void endGathering()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            gatheringDone = true;
        }
        changed.notify_one();
    }
    void stop()
    {
        stopped = true;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            queue.clear();
        }
        changed.notify_one();
    }
};

namespace {

// Paints the items as they come and writes the file; runs on a worker thread.
Outcome paintAndWrite(const CanvasExportPlan &plan, const QString &path,
                      const std::shared_ptr<CanvasPngExport::Shared> &shared)
{
    QImage image = newCanvasExportImage(plan);
    if (image.isNull()) {
        shared->stop();
        return {false, QStringLiteral("Canvas PNG image could not be rendered.")};
    }
    for (;;) {
        CanvasExportItem item;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->changed.wait(lock,
                                 [&] { return shared->stopped || !shared->queue.empty() || shared->gatheringDone; });
            if (shared->stopped)
                return {};
            if (shared->queue.empty())
                break;
            item = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        paintCanvasExportItem(image, item);
        ++shared->painted;
    }
    shared->encoding = true;
    if (!savePngAtomically(image, path, nullptr, &shared->stopped, [&shared](int rows) { shared->rowsWritten = rows; }))
        return shared->stopped ? Outcome() : Outcome{false, QStringLiteral("PNG file could not be saved.")};
    return {true, QString()};
}

} // namespace

CanvasPngExport::CanvasPngExport(CanvasWidget *canvas, const QString &path, QWidget *dialogParent,
                                 std::function<void(bool, const QString &)> finished)
    : QObject(dialogParent), canvas(canvas), path(path), finishedCallback(std::move(finished)),
      dialogParent(dialogParent), shared(std::make_shared<Shared>())
{
}

CanvasPngExport::~CanvasPngExport()
{
    // A worker still running stops at its next step and removes its temporary file.
    shared->stop();
    delete dialog.data();
}

void CanvasPngExport::start()
{
    if (running)
        return;
    plan = canvas ? canvas->exportPlan() : CanvasExportPlan();
    if (!plan.isValid()) {
        finish(false, QStringLiteral("Canvas PNG image could not be rendered."));
        return;
    }
    running = true;
    for (int index : std::as_const(plan.objectIndices))
        objects.append(canvas->objects[index]);
    const int steps = int(objects.size());
    dialog = new QProgressDialog(dialogParent);
    dialog->setObjectName(QStringLiteral("canvasPngExportProgress"));
    dialog->setWindowTitle(QStringLiteral("Export Canvas PNG"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(400);
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    connect(dialog, &QProgressDialog::canceled, this, [this] { cancel(); });
    dialog->setRange(0, 2 * steps + kEncodeSteps);
    dialog->setLabelText(QStringLiteral("Gathering the canvas objects (0 of %1)...").arg(steps));
    dialog->setValue(0);

    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] {
        const Outcome outcome = watcher->result();
        watcher->deleteLater();
        workerDone(outcome.ok, outcome.reason);
    });
    // The worker waits for the pictures this thread gathers, and gathering waits on the global
    // pool (Qt splits image conversions onto it): the worker must not hold a thread of that pool.
    watcher->setFuture(QtConcurrent::run(&longTaskPool(), paintAndWrite, plan, path, shared));

    auto *poll = new QTimer(this);
    poll->setInterval(kProgressPollMs);
    const int rows = plan.size.height();
    connect(poll, &QTimer::timeout, this, [this, steps, rows, poll] {
        if (!running || shared->stopped) {
            poll->stop();
            return;
        }
        if (!dialog) {
            return;
        } else if (shared->encoding) {
            dialog->setLabelText(QStringLiteral("Writing the PNG file..."));
            dialog->setValue(2 * steps + int(qint64(kEncodeSteps) * shared->rowsWritten / std::max(rows, 1)));
        } else {
            dialog->setValue(gathered + shared->painted);
        }
    });
    poll->start();
    QTimer::singleShot(0, this, [this] { gatherNext(); });
}

// One object per turn, so the window paints and answers between guide renders.
void CanvasPngExport::gatherNext()
{
    if (!running || shared->stopped)
        return;
    if (gathered >= objects.size() || !canvas) {
        shared->endGathering();
        return;
    }
    shared->push(canvas->exportItem(plan, objects[gathered]));
    objects[gathered] = CanvasWidget::Object(); // its picture now belongs to the worker
    ++gathered;
    if (dialog) {
        dialog->setLabelText(
            QStringLiteral("Gathering the canvas objects (%1 of %2)...").arg(gathered).arg(objects.size()));
        dialog->setValue(gathered + shared->painted);
    }
    QTimer::singleShot(0, this, [this] { gatherNext(); });
}

void CanvasPngExport::cancel()
{
    if (!running)
        return;
    shared->cancelled = true;
    shared->stop();
    if (dialog)
        dialog->hide();
}

void CanvasPngExport::workerDone(bool ok, const QString &reason)
{
    // A Cancel that came after the file was complete leaves the finished export.
    if (!ok && shared->cancelled)
        finish(false, QString());
    else
        finish(ok, reason);
}

void CanvasPngExport::finish(bool ok, const QString &reason)
{
    running = false;
    if (dialog)
        dialog->hide();
    if (finishedCallback) {
        const auto callback = std::move(finishedCallback);
        finishedCallback = nullptr;
        callback(ok, reason);
    }
}
