/*
 * Keeps one receiver for each NDI source name that visible objects request, and uploads its frames
 * into one texture those objects share. Each updateNdiInputs call gathers the names, drops
 * receivers no longer requested, then connects, captures and binds the texture or a placeholder.
 * Receivers are created and destroyed on the long task pool, because both can be slow; a
 * connection attempt carries the result back through an atomic flag that later calls poll. An
 * empty source name means automatic choice, which moves on to another discovered source when
 * frames stop arriving.
 */
#include "scene/live/NdiReceivers.h"

#include "platform/ndi/NdiClock.h"
#include "platform/threads/WorkerPools.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/live/NdiRuntime.h"
#include "scene/render/SceneTextures.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>
#include <cstring>

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;
using NdiReceiverState = D3D11SceneWidget::NdiReceiverState;

namespace {

std::uint8_t clampByte(int value)
{
    return std::uint8_t(std::clamp(value, 0, 255));
}

// Runs on a pool thread and touches nothing but the attempt. When the runtime is not ready or
// creation fails, no receiver is stored but the attempt still finishes, so connectNdiReceiver sees
// a failure instead of waiting for ever.
void createNdiReceiverTask(const std::shared_ptr<NdiReceiverState::ConnectionAttempt> &attempt)
{
    const NdiRuntime &runtime = ndiRuntime();
    if (runtime.ready) {
        ndi::RecvCreateV3 settings;
        settings.color_format = ndi::RecvColorRgbxRgba;
        settings.bandwidth = ndi::RecvBandwidthHighest;
        settings.allow_video_fields = false;
        settings.p_ndi_recv_name = "TarvolentGuide";
        void *receiver = runtime.recvCreateV3(&settings);
        if (receiver) {
            ndi::Source source;
            // These pointers lead into the attempt's own byte arrays, which the task's shared
            // pointer keeps alive during the connect call.
            source.p_ndi_name = attempt->sourceName.constData();
            source.p_url_address = attempt->urlAddress.isEmpty() ? nullptr : attempt->urlAddress.constData();
            runtime.recvConnect(receiver, &source);
        }
        attempt->receiver = receiver;
    }
    // Must come last: the release store pairs with the acquire load in connectNdiReceiver, so
    // whoever reads true also sees the receiver written above.
    attempt->finished.store(true, std::memory_order_release);
}

// Binds the state's texture into one slot's display fields; whether they changed.
bool bindNdiTexture(const NdiReceiverState &state, QImage &image, QSharedPointer<SharedGuideTexture> &guide,
                    gpu::Texture2D &texture, gpu::ShaderResourceView &view, gpu::ShaderResourceView &chroma,
                    int &format, bool &pending)
{
    // Compared before the assignments below. Frames of the same size and format reuse one texture,
    // so this is true on the first bind or after the texture was recreated, not for each new
    // picture.
    const bool changed = texture != state.texture || view != state.textureView;
    image = QImage();
    guide.reset();
    texture = state.texture;
    view = state.textureView;
    chroma.reset();
    format = 0;
    pending = false;
    return changed;
}

} // namespace

D3D11SceneWidget::NdiReceiverState::ConnectionAttempt::~ConnectionAttempt()
{
    // Covers abandoned attempts: the receiver goes when the last owner, widget or task, lets go.
    // An adopted receiver must be nulled in the attempt first, or it would be destroyed twice.
    destroyNdiReceiverLater(receiver);
}

void yuvToRgba(std::uint8_t *destination, int y, int u, int v)
{
    // Fixed-point conversion from video range with 8 fraction bits; 128 rounds to nearest. With u
    // and v at 128, y = 16 gives 128 >> 8 = 0, and y = 235 gives (298 * 219 + 128) >> 8 = 255.
    // Values outside that range are clamped.
    const int c = y - 16, d = u - 128, e = v - 128;
    destination[0] = clampByte((298 * c + 409 * e + 128) >> 8);
    destination[1] = clampByte((298 * c - 100 * d - 208 * e + 128) >> 8);
    destination[2] = clampByte((298 * c + 516 * d + 128) >> 8);
    destination[3] = 255;
}

// The result points either into the frame's own memory or into the buffer, so it must be used
// before the frame is freed and before the buffer changes. Returns false for a format, size or
// stride it cannot read.
bool convertNdiVideoFrame(const ndi::VideoFrameV2 &frame, QByteArray &buffer, NdiConvertedFrame &out)
{
    const std::uint32_t fourCC = frame.FourCC;
    const bool uyvy = fourCC == ndi::FourCCUyvy;
    if (!frame.p_data || frame.xres <= 0 || frame.yres <= 0)
        return false;
    if (fourCC != ndi::FourCCRgba && fourCC != ndi::FourCCRgbx && fourCC != ndi::FourCCBgra
        && fourCC != ndi::FourCCBgrx && !uyvy)
        return false;
    if (frame.xres > kMaxNdiFrameSide || frame.yres > kMaxNdiFrameSide)
        return false;
    const qint64 width = frame.xres, height = frame.yres;
    const qint64 tightPitch = 4 * width;
    // A stride of 0 is taken as tightly packed rows: 2 bytes a pixel for UYVY, 4 for the others. A
    // negative stride means the rows are stored bottom-up, and its size is the distance between
    // rows.
    const qint64 stride = frame.line_stride_in_bytes != 0 ? frame.line_stride_in_bytes : (uyvy ? 2 : 4) * width;
    const qint64 step = stride < 0 ? -stride : stride;
    // A row shorter than its pixels would be read past its end. At width 1920 the least step is
    // 3840 bytes for UYVY and 7680 otherwise.
    if (step < (uyvy ? 2 * width : tightPitch))
        return false;

    const gpu::Format format = fourCC == ndi::FourCCBgra   ? gpu::Format::BGRA8
                               : fourCC == ndi::FourCCBgrx ? gpu::Format::BGRX8
                                                           : gpu::Format::RGBA8;
    // Tight top-down rows are passed on without a copy. RGBX is left out because it is uploaded as
    // RGBA8, so its fourth byte has to be set to 255 first.
    if (!uyvy && fourCC != ndi::FourCCRgbx && stride == tightPitch) {
        out = {frame.xres, frame.yres, format, frame.p_data, int(tightPitch)};
        return true;
    }

    buffer.resize(qsizetype(height * tightPitch));
    std::uint8_t *target = reinterpret_cast<std::uint8_t *>(buffer.data());
    // For bottom-up data the first output row is the last one in memory: with height 3 the rows
    // are read at offsets 2 * step, step and 0.
    const std::uint8_t *top = stride < 0 ? frame.p_data + (height - 1) * step : frame.p_data;
    for (qint64 row = 0; row < height; ++row) {
        const std::uint8_t *source = stride < 0 ? top - row * step : top + row * step;
        std::uint8_t *destination = target + row * tightPitch;
        if (!uyvy) {
            std::memcpy(destination, source, size_t(tightPitch));
            if (fourCC == ndi::FourCCRgbx) {
                for (qint64 x = 0; x < width; ++x)
                    destination[4 * x + 3] = 255;
            }
            continue;
        }
        // Four bytes, U Y V Y, describe two neighbouring pixels that share U and V. They become
        // eight RGBA bytes.
        const qint64 pairs = width / 2;
        for (qint64 pair = 0; pair < pairs; ++pair) {
            const std::uint8_t *group = source + 4 * pair;
            yuvToRgba(destination + 8 * pair, group[1], group[0], group[2]);
            yuvToRgba(destination + 8 * pair + 4, group[3], group[0], group[2]);
        }
        // At width 5 the two pairs use bytes 0 to 7, leaving U at byte 8 and Y at byte 9. V would
        // be byte 10, read only if the step exceeds 10; otherwise the neutral 128 stands in.
        if (width % 2 == 1) {
            // An odd row ends on U and Y: its V lies past the row unless the stride holds it.
            const int v = step > 2 * width ? source[2 * width] : 128;
            yuvToRgba(destination + 4 * (width - 1), source[2 * width - 1], source[2 * width - 2], v);
        }
    }
    out = {frame.xres, frame.yres, format, target, int(tightPitch)};
    return true;
}

// Returns true when a choice was made, even if it is the same name again or the choice was
// cleared. The caller takes true as an order to reconnect, which is how a lone silent source gets
// a fresh receiver.
bool pickAutomaticNdiSource(NdiReceiverState &state, const QStringList &names, qint64 refreshedAtMs, qint64 now)
{
    // The current source keeps its place for 5 seconds after its last frame, or after the pick if
    // no frame has come yet.
    const qint64 reference = state.lastAutoFrameAtMs >= 0 ? state.lastAutoFrameAtMs : state.autoPickedAtMs;
    if (!state.autoSourceName.isEmpty() && now - reference < 5000)
        return false;
    // A list older than 3 seconds may name sources that are gone, so the choice waits for a newer
    // one. A negative time means there was no refresh yet.
    if (refreshedAtMs < 0 || now - refreshedAtMs > 3000)
        return false;
    if (state.lastAutoPickAttemptAtMs >= 0 && now - state.lastAutoPickAttemptAtMs <= 999)
        return false;
    state.lastAutoPickAttemptAtMs = now;
    QStringList candidates;
    for (const QString &name : names) {
        if (!name.trimmed().isEmpty())
            appendUniqueName(candidates, name);
    }
    // Takes the candidate after the current one and wraps round: of three, index 2 leads to 0. A
    // current name missing from the list has index -1, so the choice starts at 0.
    QString next;
    if (!candidates.isEmpty())
        next = candidates[(candidates.indexOf(state.autoSourceName) + 1) % candidates.size()];
    if (state.autoSourceName.isEmpty() && next.isEmpty())
        return false;
    state.autoSourceName = next;
    state.autoPickedAtMs = now;
    state.lastAutoFrameAtMs = -1;
    return true;
}

// The caller must drop its own pointer at once, since the pool may destroy the receiver at any
// moment after this call.
void destroyNdiReceiverLater(void *receiver)
{
    if (!receiver)
        return;
    const NdiRuntime &runtime = ndiRuntime();
    if (!runtime.recvDestroy)
        return;
    const ndi::RecvDestroyFn destroy = runtime.recvDestroy;
    // Ending a connection may wait on the network: never on the pool the GUI thread waits on.
    longTaskPool().start([destroy, receiver] { destroy(receiver); }, 0);
}

// Blank names become one empty entry, which updateNdiInputs needs as the request for automatic
// choice; pickAutomaticNdiSource filters them out before calling.
void appendUniqueName(QStringList &names, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!names.contains(trimmed))
        names << trimmed;
}

// The pointer survives growth of the list, since each state is its own heap object, and is valid
// until that state is erased.
D3D11SceneWidget::NdiReceiverState *D3D11SceneWidget::ndiReceiverState(const QString &sourceName, bool create)
{
    const QString key = sourceName.trimmed();
    for (const std::unique_ptr<NdiReceiverState> &state : ndiReceivers) {
        if (state->sourceName == key)
            return state.get();
    }
    if (!create)
        return nullptr;
    auto state = std::make_unique<NdiReceiverState>();
    state->sourceName = key;
    ndiReceivers.push_back(std::move(state));
    return ndiReceivers.back().get();
}

// Leaves the source name and the automatic choice with its times alone, so after a receiver error
// the rotation goes on from the current source instead of starting over.
void D3D11SceneWidget::resetNdiReceiverState(NdiReceiverState &state)
{
    state.attempt.reset();
    destroyNdiReceiverLater(state.receiver);
    state.receiver = nullptr;
    state.connectedName.clear();
    state.connectedUrl.clear();
    state.texture.reset();
    state.textureView.reset();
    state.textureSize = QSize();
    state.textureFormat = gpu::Format::Unknown;
    state.conversionBuffer.clear();
    state.createFailureWarned = false;
    state.uploadFailureWarned = false;
    state.frameReceived = false;
    state.missCount = 0;
    state.nextPollAtMs = 0;
}

void D3D11SceneWidget::releaseNdiReceivers()
{
    for (const std::unique_ptr<NdiReceiverState> &state : ndiReceivers)
        resetNdiReceiverState(*state);
    ndiReceivers.clear();
}

bool D3D11SceneWidget::hasStreamingLiveInputs() const
{
    return std::any_of(ndiReceivers.begin(), ndiReceivers.end(),
                       [](const std::unique_ptr<NdiReceiverState> &state) { return state->isStreaming(); });
}

// Returns true when there is a receiver to capture from, and does not wait for one. A finished
// attempt is adopted by a later call, so a new connection takes at least two calls, with false
// returned in between.
bool D3D11SceneWidget::connectNdiReceiver(NdiReceiverState &state)
{
    const qint64 now = ndi::nowMs();
    const bool automatic = state.sourceName.isEmpty();
    QString target = state.sourceName;
    bool changed = false;
    if (automatic) {
        // Discovery starts again after 1 second without frames, well before the 5 seconds that
        // allow a switch, so that a recent list can be ready by then.
        if (state.autoSourceName.isEmpty() || state.lastAutoFrameAtMs < 0 || now - state.lastAutoFrameAtMs >= 1000)
            startNdiDiscoveryTask();
        // No new pick while an attempt is running; otherwise a slow creation could be thrown away
        // for another source.
        if (!state.attempt) {
            const qint64 reference = state.lastAutoFrameAtMs >= 0 ? state.lastAutoFrameAtMs : state.autoPickedAtMs;
            if (state.autoSourceName.isEmpty() || now - reference >= 5000) {
                const NdiSourceCache snapshot = ndiSourceCacheSnapshot();
                changed = pickAutomaticNdiSource(state, snapshot.names, snapshot.refreshedAtMs, now);
            }
        }
        target = state.autoSourceName;
    }
    if (target.isEmpty()) {
        state.attempt.reset();
        destroyNdiReceiverLater(state.receiver);
        state.receiver = nullptr;
        state.connectedName.clear();
        state.connectedUrl.clear();
        state.frameReceived = false;
        return false;
    }
    const QByteArray name = target.toUtf8();
    QByteArray url;
    {
        // The lock covers just the lookup. An unknown name gives an empty address, and the
        // receiver is then connected by name alone.
        QMutexLocker lock(&ndiSourceCacheMutex());
        url = ndiSourceCache().urlByName.value(target).trimmed().toUtf8();
    }
    // The wanted source changed while the attempt was under way. Its receiver is destroyed by the
    // attempt's destructor once the task has let go too.
    if (state.attempt && state.attempt->sourceName != name)
        state.attempt.reset();

    if (state.attempt) {
        if (!state.attempt->finished.load(std::memory_order_acquire))
            return false;
        // Moving empties state.attempt, so after a failure the next call can start a new attempt.
        const std::shared_ptr<NdiReceiverState::ConnectionAttempt> attempt = std::move(state.attempt);
        if (!attempt->receiver) {
            if (!state.createFailureWarned) {
                qWarning().noquote() << "Failed to create NDI receiver for source" << target;
                state.createFailureWarned = true;
            }
            return false;
        }
        // The old receiver is kept until its replacement exists. Ownership then passes to the
        // state, and the attempt's pointer is cleared so that its destructor leaves the receiver
        // alone.
        destroyNdiReceiverLater(state.receiver);
        state.receiver = attempt->receiver;
        attempt->receiver = nullptr;
        state.connectedName = attempt->sourceName;
        state.connectedUrl = attempt->urlAddress;
        state.createFailureWarned = false;
        state.uploadFailureWarned = false;
        state.frameReceived = false;
        state.missCount = 0;
        state.nextPollAtMs = 0;
        // Starts the 5 seconds anew, so time spent creating the receiver does not count against
        // the source.
        if (automatic) {
            state.autoPickedAtMs = now;
            state.lastAutoFrameAtMs = -1;
        }
        qInfo().noquote() << "NDI receiver connected to source" << target
                          << (automatic ? QStringLiteral("(Auto)") : QStringLiteral("(selected)"));
        return true;
    }

    // Until the first frame, a new address for the same name causes a reconnect, as the old one
    // may be stale. Once frames have arrived, address changes are ignored so that a working
    // connection is not cut.
    if (state.receiver && state.connectedName == name && !changed
        && (state.frameReceived || url.isEmpty() || state.connectedUrl == url))
        return true;

    auto attempt = std::make_shared<NdiReceiverState::ConnectionAttempt>();
    attempt->sourceName = name;
    attempt->urlAddress = url;
    state.attempt = attempt;
    longTaskPool().start([attempt] { createNdiReceiverTask(attempt); }, 0);
    return false;
}

// Creates a texture only when size or format changes. The new pair is stored once both calls have
// succeeded, so a failure leaves the previous texture in place.
bool D3D11SceneWidget::ensureNdiTexture(NdiReceiverState &state, int width, int height, gpu::Format format)
{
    if (!d3dDevice || width <= 0 || height <= 0 || format == gpu::Format::Unknown)
        return false;
    if (state.texture && state.textureView && state.textureSize == QSize(width, height)
        && state.textureFormat == format)
        return true;
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (gpu::failed(d3dDevice.createTexture2D(desc, nullptr, &texture))
        || gpu::failed(createSingleLevelView(d3dDevice, texture, format, &view)))
        return false;
    state.texture = texture;
    state.textureView = view;
    state.textureSize = QSize(width, height);
    state.textureFormat = format;
    return true;
}

// Returns true only when a new frame has reached the texture. The capture timeout is 0, so a call
// without a waiting frame returns at once and just sets the next poll time.
bool D3D11SceneWidget::captureNdiFrame(NdiReceiverState &state)
{
    const NdiRuntime &runtime = ndiRuntime();
    if (!state.receiver || !d3dDevice || !d3dContext || !runtime.ready)
        return false;
    const qint64 now = ndi::nowMs();
    if (state.nextPollAtMs >= 1 && now < state.nextPollAtMs)
        return false;
    ndi::VideoFrameV2 frame;
    const std::int32_t type = runtime.recvCaptureV2(state.receiver, &frame, nullptr, nullptr, 0);
    if (type == ndi::FrameTypeVideo) {
        NdiConvertedFrame converted;
        bool uploaded = false;
        if (convertNdiVideoFrame(frame, state.conversionBuffer, converted) && converted.data && converted.rowPitch > 0
            && ensureNdiTexture(state, converted.width, converted.height, converted.format)) {
            d3dContext.updateSubresource(state.texture, 0, nullptr, converted.data, std::uint32_t(converted.rowPitch));
            uploaded = true;
        }
        // Freed after the upload, because the converted data may point into the frame, and on the
        // failure path too, so each captured video frame is released once.
        runtime.recvFreeVideoV2(state.receiver, &frame);
        if (uploaded) {
            state.uploadFailureWarned = false;
            state.frameReceived = true;
            if (state.sourceName.isEmpty())
                state.lastAutoFrameAtMs = now;
            state.missCount = 0;
            state.nextPollAtMs = 0;
            return true;
        }
        state.missCount = std::min(state.missCount + 1, 120);
        state.nextPollAtMs = now + 250;
        if (!state.uploadFailureWarned) {
            qWarning().noquote() << "Could not upload NDI frame for source" << state.sourceName;
            state.uploadFailureWarned = true;
        }
        return false;
    }
    if (type == ndi::FrameTypeError) {
        // The reset also clears the poll time, so the 1 second pause has to be set after it.
        resetNdiReceiverState(state);
        state.nextPollAtMs = now + 1000;
        return false;
    }
    state.missCount = std::min(state.missCount + 1, 120);
    // Once frames have arrived, the first five misses in a row poll again after 16 ms; the sixth
    // and later wait 250 ms, as does a source that has sent nothing yet.
    state.nextPollAtMs = now + (state.missCount < 6 && state.frameReceived ? 16 : 250);
    return false;
}

void D3D11SceneWidget::updateNdiInputs()
{
    if (!hasNdiSources()) {
        releaseNdiReceivers();
        return;
    }
    // Names are trimmed and listed once, so several objects on one source share a receiver and a
    // texture. The value -4 marks a slot as fed by NDI.
    QStringList requested;
    for (const GuideObject &object : objects) {
        if (!object.visible)
            continue;
        if (isProjectorOrCamera(object) && object.projectorSource == -4)
            appendUniqueName(requested, object.projectorNdiSource);
        if (object.textureSourceActive && object.textureSource == -4)
            appendUniqueName(requested, object.textureNdiSource);
        for (size_t i = 1; i < object.textureLayers.size(); ++i) {
            const TextureLayer &layer = object.textureLayers[i];
            if (layer.active && layer.source == -4)
                appendUniqueName(requested, layer.ndiSource);
        }
    }
    // The reset must come before the erase: it hands the receiver to the pool while the state
    // still holds the pointer.
    for (auto it = ndiReceivers.begin(); it != ndiReceivers.end();) {
        if (requested.contains((*it)->sourceName)) {
            ++it;
            continue;
        }
        resetNdiReceiverState(**it);
        it = ndiReceivers.erase(it);
    }

    for (const QString &name : requested) {
        NdiReceiverState &state = *ndiReceiverState(name, true);
        const qint64 now = ndi::nowMs();
        bool captured = false;
        // The poll time holds back connecting as well as capturing. A pending attempt is checked
        // again after 250 ms; a failure or a missing source waits 1 second.
        if (now >= state.nextPollAtMs) {
            if (connectNdiReceiver(state))
                captured = captureNdiFrame(state);
            else
                state.nextPollAtMs = now + (state.attempt ? 250 : 1000);
        }
        // There is a third case: a usable state that has no texture yet is neither live nor card,
        // and its slots keep what they show.
        const bool live = (captured || state.isUsable()) && state.texture && state.textureView;
        const bool card = !captured && !state.isUsable();
        // Runs on every update, even without a new frame, so an object that has just switched to
        // this source gets the existing texture at once.
        for (GuideObject &object : objects) {
            if (!object.visible)
                continue;
            if (isProjectorOrCamera(object) && object.projectorSource == -4
                && object.projectorNdiSource.trimmed() == name) {
                if (live) {
                    if (bindNdiTexture(state, object.image, object.guideTexture, object.texture, object.textureView,
                                       object.textureView2, object.textureLayout, object.textureDirty))
                        notifyObjectChanged(&object);
                } else if (card) {
                    applyProjectorNdiPlaceholder(object);
                }
            }
            if (object.textureSourceActive && object.textureSource == -4
                && object.textureNdiSource.trimmed() == name) {
                if (live) {
                    if (bindNdiTexture(state, object.image, object.guideTexture, object.texture, object.textureView,
                                       object.textureView2, object.textureLayout, object.textureDirty))
                        notifyObjectChanged(&object);
                } else if (card) {
                    applyTextureNdiPlaceholder(object);
                }
            }
            // Layer names are trimmed before the comparison because the requested names were;
            // untrimmed, a name with outer spaces would have a receiver but no picture.
            for (size_t i = 1; i < object.textureLayers.size(); ++i) {
                TextureLayer &layer = object.textureLayers[i];
                if (!layer.active || layer.source != -4 || layer.ndiSource.trimmed() != name)
                    continue;
                if (live)
                    bindNdiTexture(state, layer.image, layer.guideTexture, layer.texture, layer.textureView,
                                   layer.textureView2, layer.textureLayout, layer.dirty);
                else if (card)
                    applyLayerLivePlaceholder(object, int(i));
            }
        }
    }
}
