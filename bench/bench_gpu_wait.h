#pragma once
// Waiting until the GPU has finished the commands up to a fence. On the software rasteriser the
// GPU is the machine's other cores: a waiter that spins takes a core from the rasteriser's
// threads whenever the run is pinned to no more cores than it has threads, and so slows most
// the frames that draw most. The program itself never waits so; here the waiter yields its
// core between polls.
#include "platform/gpu/GpuContext.h"

#include <QThread>

inline bool waitForFence(gpu::Context &context, const gpu::Query &fence)
{
    for (;;) {
        const gpu::Result result = context.getData(fence);
        if (result == gpu::S_OK)
            return true;
        if (gpu::failed(result))
            return false;
        QThread::yieldCurrentThread();
    }
}
