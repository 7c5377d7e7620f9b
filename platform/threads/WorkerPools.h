#pragma once
// Where background work runs. Qt's global thread pool is for short computations that some
// thread waits for: Qt itself splits large image conversions, smooth scaling and wide
// raster fills onto it and waits, from every thread outside it, the GUI thread among them.
// A task that holds a thread of that pool for long makes all those waits wait for it; on a
// one-core machine the pool has a single thread, and a task there that waits on the GUI
// thread never ends at all.
#include <functional>

class QThreadPool;

// Tasks that wait on something else (a device, the network, another program, the GUI
// thread) or compute for long (encoding a large file). Nothing waits here for Qt's sake,
// and the GUI thread does not block on these tasks: their results come back through
// futures and events, while its event loop runs.
QThreadPool &longTaskPool();

// Runs work(0) .. work(count - 1), in any order, on the calling thread and on the threads
// of the global pool that are free at the call; returns when every call has returned. The
// caller runs whatever no other thread took, so it never waits for a task queued behind
// others: only for items a running thread has in hand. Callable from any thread, a thread
// of the global pool too.
void forEachOnFreePoolThreads(int count, const std::function<void(int index)> &work);
