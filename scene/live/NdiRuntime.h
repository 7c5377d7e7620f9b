#pragma once
// The NDI runtime, loaded once per process on first use, and the process-wide discovery of
// NDI sources: a short-lived cache of their names and URL addresses, the blocking query
// the 3D view panel's background discovery makes, and the background task the automatic
// receivers start. Without the runtime the program runs without NDI and says so once.
#include "platform/ndi/NdiSdk.h"

#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QString>
#include <QStringList>

struct NdiRuntime {
    QLibrary library;
    bool loadAttempted = false;
    bool ready = false;
    bool receiverWarningShown = false;
    bool senderWarningShown = false;
    QString errorText;
    // The first ten are needed for ready; the sending four are optional.
    ndi::InitializeFn initialize = nullptr;
    ndi::FindCreateV2Fn findCreateV2 = nullptr;
    ndi::FindDestroyFn findDestroy = nullptr;
    ndi::FindWaitForSourcesFn findWaitForSources = nullptr;
    ndi::FindGetCurrentSourcesFn findGetCurrentSources = nullptr;
    ndi::RecvCreateV3Fn recvCreateV3 = nullptr;
    ndi::RecvConnectFn recvConnect = nullptr;
    ndi::RecvDestroyFn recvDestroy = nullptr;
    ndi::RecvCaptureV2Fn recvCaptureV2 = nullptr;
    ndi::RecvFreeVideoV2Fn recvFreeVideoV2 = nullptr;
    ndi::SendCreateFn sendCreate = nullptr;
    ndi::SendDestroyFn sendDestroy = nullptr;
    ndi::SendVideoV2Fn sendVideoV2 = nullptr;
    ndi::SendVideoAsyncV2Fn sendVideoAsyncV2 = nullptr;

    bool hasSender() const { return ready && sendCreate && sendDestroy && (sendVideoAsyncV2 || sendVideoV2); }
};

struct NdiSourceCache {
    QStringList names;               // trimmed, unique, in discovery order
    QHash<QString, QString> urlByName; // only sources that gave both
    qint64 refreshedAtMs = -1;
};

// Thread-safe; the first call loads the runtime.
NdiRuntime &ndiRuntime();
// GUI thread. Each logs its warning once per process when the runtime cannot serve it.
bool ndiReceiverAvailable();
bool ndiSenderAvailable();

NdiSourceCache &ndiSourceCache();
QMutex &ndiSourceCacheMutex();
NdiSourceCache ndiSourceCacheSnapshot();

// Blocks for up to three 50 ms waits of the runtime; any thread.
QStringList ndiSourceNames();
void startNdiDiscovery();
// At most one task at a time, started at most once a second.
void startNdiDiscoveryTask();
