#pragma once
// The helpers of the NDI receivers that need no widget: turning a received video frame into
// rows a texture takes, the automatic choice of a source, and handing receivers to the
// thread pool to be destroyed.
#include "platform/gpu/GpuTypes.h"
#include "platform/ndi/NdiSdk.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// Frames wider or higher than this are refused: the sizes come from the network.
constexpr int kMaxNdiFrameSide = 16384;

struct NdiConvertedFrame {
    int width = 0;
    int height = 0;
    gpu::Format format = gpu::Format::Unknown;
    const std::uint8_t *data = nullptr;
    int rowPitch = 0;
};

// Tight RGBA, BGRA and BGRX rows are used in place; everything else is copied into buffer,
// top row first, as RGBA (RGBX with alpha 255, UYVY through yuvToRgba) or BGRA/BGRX.
bool convertNdiVideoFrame(const ndi::VideoFrameV2 &frame, QByteArray &buffer, NdiConvertedFrame &out);
// BT.601 limited range in integers.
void yuvToRgba(std::uint8_t *destination, int y, int u, int v);

bool pickAutomaticNdiSource(D3D11SceneWidget::NdiReceiverState &state, const QStringList &names,
                            qint64 refreshedAtMs, qint64 now);
// Any thread; the receiver is destroyed on the global pool.
void destroyNdiReceiverLater(void *receiver);
void appendUniqueName(QStringList &names, const QString &name);
