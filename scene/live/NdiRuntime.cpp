/*
 * Resolves the NDI entry points into one shared runtime record and keeps a process-wide cache of
 * source names and URLs. ndiSourceNames answers from that cache while it is fresh and otherwise
 * queries a single finder, storing what it found, even nothing, with a new time stamp. The
 * background task merely calls ndiSourceNames until a name turns up or its time is over, so its
 * result reaches others through the cache. The discovery mutex is taken first, then the runtime or
 * the cache mutex, and those two are not held together; new code has to keep that order.
 */
#include "scene/live/NdiRuntime.h"

#include "platform/ndi/NdiClock.h"
#include "platform/ndi/NdiLibrary.h"
#include "platform/threads/WorkerPools.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {

// Held for the whole load, so a second thread calling ndiRuntime waits for the first attempt to
// finish instead of seeing half-filled function pointers.
QMutex &runtimeMutex()
{
    static QMutex mutex;
    return mutex;
}

// Held through a whole query, waits included. A second caller blocks here and then usually finds
// the cache just refreshed.
QMutex &ndiDiscoveryMutex()
{
    static QMutex mutex;
    return mutex;
}

// Guarded by ndiDiscoveryMutex: the finder lives for the rest of the process once made.
ndi::FindInstance ndiFinder = nullptr;
// Also guarded by ndiDiscoveryMutex. It moves when a creation is really tried, which spaces failed
// tries at least 1000 ms apart.
qint64 lastFinderAttemptMs = 0;

std::atomic_bool discoveryTaskRunning{false};
// On the ndi::nowMs clock, unlike the task's own duration.
std::atomic<qint64> discoveryEarliestStartMs{0};

template <class Fn>
void resolve(QLibrary &library, Fn &fn, const char *name)
{
    // QLibrary::resolve gives null for a missing symbol, so a lookup that failed shows up as a
    // null pointer in the checks below.
    fn = reinterpret_cast<Fn>(library.resolve(name));
}

void loadRuntime(NdiRuntime &runtime)
{
    QString error;
    if (!ndi::loadRuntimeLibrary(runtime.library, &error)) {
        runtime.errorText = error;
        return;
    }
    QLibrary &lib = runtime.library;
    resolve(lib, runtime.initialize, "NDIlib_initialize");
    resolve(lib, runtime.findCreateV2, "NDIlib_find_create_v2");
    resolve(lib, runtime.findDestroy, "NDIlib_find_destroy");
    resolve(lib, runtime.findWaitForSources, "NDIlib_find_wait_for_sources");
    resolve(lib, runtime.findGetCurrentSources, "NDIlib_find_get_current_sources");
    resolve(lib, runtime.recvCreateV3, "NDIlib_recv_create_v3");
    resolve(lib, runtime.recvConnect, "NDIlib_recv_connect");
    resolve(lib, runtime.recvDestroy, "NDIlib_recv_destroy");
    resolve(lib, runtime.recvCaptureV2, "NDIlib_recv_capture_v2");
    resolve(lib, runtime.recvFreeVideoV2, "NDIlib_recv_free_video_v2");
    resolve(lib, runtime.sendCreate, "NDIlib_send_create");
    resolve(lib, runtime.sendDestroy, "NDIlib_send_destroy");
    resolve(lib, runtime.sendVideoV2, "NDIlib_send_send_video_v2");
    resolve(lib, runtime.sendVideoAsyncV2, "NDIlib_send_send_video_async_v2");
    // The sending functions are left out on purpose: a runtime without them still receives, and
    // hasSender checks them separately.
    const bool required = runtime.initialize && runtime.findCreateV2 && runtime.findDestroy
        && runtime.findWaitForSources && runtime.findGetCurrentSources && runtime.recvCreateV3
        && runtime.recvConnect && runtime.recvDestroy && runtime.recvCaptureV2 && runtime.recvFreeVideoV2;
    if (!required) {
        runtime.errorText = QStringLiteral("Required NDI entry points were not found.");
        return;
    }
    // Initialization comes last, so ready implies that the ten required pointers are set.
    runtime.ready = runtime.initialize();
    if (!runtime.ready)
        runtime.errorText = QStringLiteral("NDI runtime initialization failed.");
}

struct DiscoveredSources {
    QStringList names;
    QHash<QString, QString> urlByName;
};

void collectNdiSources(const NdiRuntime &runtime, DiscoveredSources &found)
{
    std::uint32_t count = 0;
    // The array belongs to the finder and lasts until the next query, so the strings are copied
    // into QString here.
    const ndi::Source *sources = runtime.findGetCurrentSources(ndiFinder, &count);
    if (!sources)
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString name =
            sources[i].p_ndi_name ? QString::fromUtf8(sources[i].p_ndi_name).trimmed() : QString();
        if (!name.isEmpty() && !found.names.contains(name))
            found.names << name;
        // For a repeated name the first entry fixes its place in the list but the last URL wins:
        // "A" with u1, then "A" with u2, gives one "A" mapped to u2.
        const QString url =
            sources[i].p_url_address ? QString::fromUtf8(sources[i].p_url_address).trimmed() : QString();
        if (!name.isEmpty() && !url.isEmpty())
            found.urlByName.insert(name, url);
    }
}

// Replaces the cache as a whole, so names and URLs come from the same query. An empty result is
// stamped too, which starts its short lifetime.
QStringList storeNdiSources(const DiscoveredSources &found)
{
    QMutexLocker lock(&ndiSourceCacheMutex());
    NdiSourceCache &cache = ndiSourceCache();
    cache.names = found.names;
    cache.urlByName = found.urlByName;
    cache.refreshedAtMs = ndi::nowMs();
    return cache.names;
}

// Its five seconds are real time, whatever clock the rules run on: it sleeps in real time.
// Without a runtime there is nothing to wait for, as the load is never tried again.
void ndiDiscoveryTask()
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The time is checked between rounds, so the last query may run slightly past the limit.
    while (ndiRuntime().ready && elapsed.elapsed() <= 5000) {
        if (!ndiSourceNames().isEmpty())
            break;
        QThread::msleep(250);
    }
    // Every way out of the loop leads here; without this store no later task could start.
    discoveryTaskRunning.store(false);
}

} // namespace

NdiRuntime &ndiRuntime()
{
    static NdiRuntime runtime;
    QMutexLocker lock(&runtimeMutex());
    if (!runtime.loadAttempted) {
        runtime.loadAttempted = true;
        loadRuntime(runtime);
    }
    return runtime;
}

bool ndiReceiverAvailable()
{
    NdiRuntime &runtime = ndiRuntime();
    if (runtime.ready)
        return true;
    if (!runtime.receiverWarningShown) {
        qWarning().noquote() << "NDI receiver support is unavailable:" << runtime.errorText;
        runtime.receiverWarningShown = true;
    }
    return false;
}

bool ndiSenderAvailable()
{
    // The runtime can be ready and still unable to send, which is why the warning picks between
    // two texts.
    NdiRuntime &runtime = ndiRuntime();
    if (runtime.hasSender())
        return true;
    if (!runtime.senderWarningShown) {
        qWarning().noquote() << "NDI sender support is unavailable:"
                             << (runtime.ready ? QStringLiteral("Required NDI sender entry points were not found.")
                                               : runtime.errorText);
        runtime.senderWarningShown = true;
    }
    return false;
}

NdiSourceCache &ndiSourceCache()
{
    static NdiSourceCache cache;
    return cache;
}

QMutex &ndiSourceCacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// Copies under the lock, so the caller can read the result without holding the mutex.
NdiSourceCache ndiSourceCacheSnapshot()
{
    QMutexLocker lock(&ndiSourceCacheMutex());
    return ndiSourceCache();
}

QStringList ndiSourceNames()
{
    QMutexLocker discovery(&ndiDiscoveryMutex());
    const NdiSourceCache cached = ndiSourceCacheSnapshot();
    const qint64 now = ndi::nowMs();
    // A negative stamp means never filled. An empty list expires sooner, so new sources appear
    // quickly: stamped at 1000, it is stale at 1200, while a list with names serves until 2500.
    if (cached.refreshedAtMs >= 0 && now - cached.refreshedAtMs <= (cached.names.isEmpty() ? 150 : 1500))
        return cached.names;

    DiscoveredSources found;
    const NdiRuntime &runtime = ndiRuntime();
    if (!runtime.ready)
        return storeNdiSources(found);
    if (!ndiFinder) {
        if (now - lastFinderAttemptMs < 1000)
            return storeNdiSources(found);
        lastFinderAttemptMs = now;
        ndi::FindCreate settings;
        settings.show_local_sources = true;
        ndiFinder = runtime.findCreateV2(&settings);
        if (!ndiFinder) {
            qWarning().noquote() << "Failed to create NDI source finder.";
            return storeNdiSources(found);
        }
    }
    collectNdiSources(runtime, found);
    // Runs at waited 0, 50 and 100, so three waits at most, and ends at the first name found.
    for (int waited = 0; found.names.isEmpty() && waited < 150; waited += 50) {
        runtime.findWaitForSources(ndiFinder, 50);
        collectNdiSources(runtime, found);
    }
    return storeNdiSources(found);
}

void startNdiDiscovery()
{
    startNdiDiscoveryTask();
}

void startNdiDiscoveryTask()
{
    const qint64 now = ndi::nowMs();
    if (now < discoveryEarliestStartMs.load())
        return;
    bool expected = false;
    // The exchange lets one of several simultaneous callers through; the others leave without
    // touching the start time.
    if (!discoveryTaskRunning.compare_exchange_strong(expected, true))
        return;
    // Counted from the start, not the end: a task started at 10000 that finishes at 10250 still
    // blocks the next one until 11000.
    discoveryEarliestStartMs.store(now + 1000);
    // It waits on the network for up to five seconds: never on the pool the GUI thread waits on.
    longTaskPool().start([] { ndiDiscoveryTask(); }, 0);
}
