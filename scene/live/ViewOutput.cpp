/*
 * Renders the view of projector and camera objects into an offscreen target and sends the pixels
 * out as NDI video; Spout outputs are named and noted as unavailable, but not sent. An output goes
 * through renderViewOutput, sendTextureToNdi, openNdiSender, a read-back into a CPU buffer and
 * sendNdiFrame. The outputs share one offscreen texture, so one must be rendered and read back
 * before the next is rendered. Sender states live in two lists, one for views and one for
 * calibration pictures, and are found by their trimmed name. releaseNdiSender empties a state,
 * name included, so a released state has to be erased or named again.
 */
#include "scene/live/ViewOutput.h"

#include "platform/spout/Spout.h"
#include "scene/core/SceneObject.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/live/NdiRuntime.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <limits>

using GuideObject = D3D11SceneWidget::GuideObject;
using NdiSenderState = D3D11SceneWidget::NdiSenderState;

namespace {

const QString kCalibrationSenderName = QStringLiteral("TarvolentGuide Calibration Projector View");

// Sending and releasing both turn a blank name into the same fallback here, so a sender opened
// without a name is found again when it is to be released.
QString calibrationSenderName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? kCalibrationSenderName : trimmed;
}

// Finds a sender state by its trimmed name and adds one when create is set; a blank name gives
// null. The states are held by unique_ptr, so the returned pointer stays good when the list grows,
// until that state is erased.
NdiSenderState *senderNamed(std::vector<std::unique_ptr<NdiSenderState>> &senders, const QString &name, bool create)
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return nullptr;
    for (const std::unique_ptr<NdiSenderState> &sender : senders) {
        if (sender->name == key)
            return sender.get();
    }
    if (!create)
        return nullptr;
    // Named at once, so that a sender the runtime cannot make is found again next frame.
    senders.push_back(std::make_unique<NdiSenderState>());
    senders.back()->name = key;
    return senders.back().get();
}

} // namespace

// The object's own output name wins. With both names blank, kind 4 is published as a camera and
// any other kind as a projector. The result may equal another object's, so the caller makes it
// unique.
QString viewOutputSenderName(const GuideObject &object)
{
    const QString output = object.viewOutputName.trimmed();
    if (!output.isEmpty())
        return output;
    QString name = object.name.trimmed();
    if (name.isEmpty())
        name = object.kind == 4 ? QStringLiteral("Camera") : QStringLiteral("Projector");
    return QStringLiteral("TarvolentGuide %1 View").arg(name);
}

// Tries the name itself, then counts up from 2: with "A" and "A 2" already used, a further "A"
// becomes "A 3". The comparison is exact, case included. The result is never blank and has no
// outer spaces, so it matches the trimmed names kept in the sender states.
QString makeUniqueSenderName(std::vector<QString> &used, const QString &name)
{
    QString base = name.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("TarvolentGuide Projector View");
    QString candidate = base;
    for (int n = 2; std::find(used.begin(), used.end(), candidate) != used.end(); ++n)
        candidate = QStringLiteral("%1 %2").arg(base).arg(n);
    used.push_back(candidate);
    return candidate;
}

void D3D11SceneWidget::publishViewOutputs()
{
    // A view output's own frame publishes nothing.
    if (fixedRenderSizeActive)
        return;
    // Suspending destroys the senders instead of leaving them idle, so the next publish after it
    // opens them anew.
    if (viewOutputSuspended || objectsWithViewOutput().empty())
        releaseNdiViewSenders();
    else
        sendProjectorViewOutputs();
}

// Names are settled for all outputs before the first one is rendered, because the stale senders
// must be known by then. Names follow the order of the indices: if two objects are both called "A"
// they send as "A" and "A 2", and once the first stops, the second takes over "A" and the "A 2"
// sender is released.
void D3D11SceneWidget::sendProjectorViewOutputs()
{
    const std::vector<int> indices = objectsWithViewOutput();
    if (indices.empty()) {
        releaseNdiViewSenders();
        return;
    }
    struct Output {
        int index;
        int mode;
        QString name;
    };
    std::vector<Output> outputs;
    std::vector<QString> used;
    QStringList wantedNdi;
    bool spoutWanted = false;
    for (int index : indices) {
        if (!isValidObjectIndex(index))
            continue;
        const GuideObject &object = objects[size_t(index)];
        // Spout outputs keep their names, so NDI outputs are named as where Spout exists.
        const QString name = makeUniqueSenderName(used, viewOutputSenderName(object));
        outputs.push_back({index, object.viewOutputMode, name});
        // In this function mode 2 means NDI and any other mode counts as Spout.
        if (object.viewOutputMode == 2)
            wantedNdi << name;
        else
            spoutWanted = true;
    }
    for (auto it = ndiViewSenders.begin(); it != ndiViewSenders.end();) {
        if (wantedNdi.contains((*it)->name)) {
            ++it;
            continue;
        }
        releaseNdiSender(**it);
        it = ndiViewSenders.erase(it);
    }
    if (spoutWanted)
        noteSpoutUnavailable();
    // Rendering and sending alternate because the next render overwrites viewOutputTexture. An
    // output that cannot be rendered sends nothing in this frame, but a sender it already has
    // stays open, as its name is still among the wanted ones.
    for (const Output &output : outputs) {
        if (output.mode != 2 || !isValidObjectIndex(output.index) || !renderViewOutput(output.index))
            continue;
        NdiSenderState *sender = ndiViewSender(output.name, true);
        // The sender is not null here: it was asked for with create set, and makeUniqueSenderName
        // gives no blank name.
        sendTextureToNdi(*sender, output.name, viewOutputTexture);
    }
}

// Runs the normal render with the frame's target, size and look-through state swapped for those of
// one object, then puts them back. The checks that can fail come before the swap; a return added
// between the swap and the restore would leave the main view drawing into the offscreen target.
bool D3D11SceneWidget::renderViewOutput(int index)
{
    if (!isValidObjectIndex(index))
        return false;
    const GuideObject &object = objects[size_t(index)];
    if (!object.visible || (object.kind != 3 && object.kind != 4) || !ensureViewOutputTarget(object))
        return false;

    const gpu::RenderTargetView savedTarget = backBufferView;
    const gpu::DepthStencilView savedDepth = depthStencilView;
    const bool savedLookThrough = lookThroughActive;
    const int savedLookThroughIndex = lookThroughIndex;
    const int savedViewMode = viewModeBeforeLookThrough;
    const QString savedName = lookThroughName;
    const LookThroughOptics savedOptics = lookThroughOptics;
    const bool savedFixed = fixedRenderSizeActive;
    const QSize savedFixedSize = fixedRenderSize;

    backBufferView = viewOutputRenderTargetView;
    depthStencilView = viewOutputDepthView;
    viewModeBeforeLookThrough = currentViewMode;
    // The frame takes view and projection from the object; the camera stays as it is.
    lookThroughObject(index);
    // Besides setting the size, this flag makes publishViewOutputs return at once, which keeps an
    // output's frame from starting the outputs again.
    fixedRenderSizeActive = true;
    fixedRenderSize = viewOutputSize;
    // What the user is editing is not part of what the projector shows.
    const InteractionState interaction = hideInteractionState();

    render(false, nullptr, false, false);

    showInteractionState(interaction);
    backBufferView = savedTarget;
    depthStencilView = savedDepth;
    lookThroughActive = savedLookThrough;
    lookThroughIndex = savedLookThroughIndex;
    viewModeBeforeLookThrough = savedViewMode;
    lookThroughName = savedName;
    lookThroughOptics = savedOptics;
    fixedRenderSizeActive = savedFixed;
    fixedRenderSize = savedFixedSize;
    // Restoring the members does not change what the context has bound, so target, viewport and
    // rasterizer state are set again. The size is asked for after the fixed-size members are back,
    // so that it is the main view's and not the output's.
    if (d3dContext && backBufferView) {
        d3dContext.setRenderTarget(backBufferView, depthStencilView);
        const QSize size = renderTargetSize();
        d3dContext.setViewport(gpu::Viewport{0.0f, 0.0f, float(size.width()), float(size.height()), 0.0f, 1.0f});
        d3dContext.setRasterizerState(solidRasterizerState);
    }
    return true;
}

// Keeps one target that fits a single size at a time; an output with another resolution rebuilds
// it. Sides are clamped first, so 0 x 1080 becomes 1 x 1080 and a width of 20000 becomes 16384.
bool D3D11SceneWidget::ensureViewOutputTarget(const GuideObject &object)
{
    if (!d3dDevice)
        return false;
    const QSize size(std::clamp(object.resolutionWidth, 1, kMaxViewOutputSide),
                     std::clamp(object.resolutionHeight, 1, kMaxViewOutputSide));
    if (viewOutputTexture && viewOutputRenderTargetView && viewOutputDepthView && viewOutputSize == size
        && viewOutputFormat == gpu::Format::RGBA8)
        return true;
    // The old target is forgotten before the new one is made, and the members are filled in only
    // after all four creations succeed. A failure therefore leaves an empty size and no views, and
    // the next call tries again.
    viewOutputDepthView.reset();
    viewOutputRenderTargetView.reset();
    viewOutputTexture.reset();
    viewOutputSize = QSize();
    viewOutputFormat = gpu::Format::Unknown;

    gpu::Texture2DDesc colour;
    colour.width = size.width();
    colour.height = size.height();
    colour.format = gpu::Format::RGBA8;
    colour.bindFlags = gpu::Bind::RenderTarget | gpu::Bind::ShaderResource;
    colour.miscFlags = gpu::Misc::Shared;
    // The depth buffer starts as a copy of the colour description because both must have the same
    // size to be bound together; format, binding and sharing are then changed.
    gpu::Texture2DDesc depth = colour;
    depth.format = gpu::Format::D24S8;
    depth.bindFlags = gpu::Bind::DepthStencil;
    depth.miscFlags = 0;
    gpu::Texture2D texture, depthTexture;
    gpu::RenderTargetView targetView;
    gpu::DepthStencilView depthView;
    if (gpu::failed(d3dDevice.createTexture2D(colour, nullptr, &texture))
        || gpu::failed(d3dDevice.createRenderTargetView(texture, nullptr, &targetView))
        || gpu::failed(d3dDevice.createTexture2D(depth, nullptr, &depthTexture))
        || gpu::failed(d3dDevice.createDepthStencilView(depthTexture, nullptr, &depthView)))
        return false;
    viewOutputTexture = texture;
    viewOutputRenderTargetView = targetView;
    viewOutputDepthView = depthView;
    viewOutputSize = size;
    viewOutputFormat = gpu::Format::RGBA8;
    return true;
}

D3D11SceneWidget::NdiSenderState *D3D11SceneWidget::ndiViewSender(const QString &name, bool create)
{
    return senderNamed(ndiViewSenders, name, create);
}

// A list of its own keeps calibration senders out of the clean-up in sendProjectorViewOutputs,
// which would otherwise release them as unwanted names.
D3D11SceneWidget::NdiSenderState *D3D11SceneWidget::ndiCalibrationSender(const QString &name, bool create)
{
    return senderNamed(ndiCalibrationSenders, name, create);
}

// Leaves the state with a live sender under the given name, or returns false. A sender that
// already has the name is reused; a new name means releasing the old sender and creating another.
// After a failure the creation is tried again on the next call.
bool D3D11SceneWidget::openNdiSender(NdiSenderState &state, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    const NdiRuntime &runtime = ndiRuntime();
    if (!runtime.hasSender()) {
        ndiSenderAvailable();
        return false;
    }
    // The name alone proves nothing, since senderNamed sets it before a sender exists.
    if (state.sender && state.name == trimmed)
        return true;
    // The warning stays given across the release: a sender that cannot be made would
    // otherwise be reported on every frame.
    const bool warned = state.createFailureWarned && state.name == trimmed;
    // The release clears both names and the warning flag, so these are set after it.
    releaseNdiSender(state);
    state.name = trimmed;
    state.nameUtf8 = trimmed.toUtf8();
    ndi::SendCreate settings;
    // The settings carry a bare pointer, so the UTF-8 bytes are kept in the state; a temporary
    // would be gone before sendCreate reads them.
    settings.p_ndi_name = state.nameUtf8.constData();
    settings.p_groups = nullptr;
    // Without clocking, a send is not held back to match the declared frame rate, so the render
    // loop sets the pace.
    settings.clock_video = false;
    settings.clock_audio = false;
    state.sender = runtime.sendCreate(&settings);
    if (state.sender) {
        state.createFailureWarned = false;
        qInfo().noquote() << "NDI projector view sender opened as" << trimmed;
        return true;
    }
    state.createFailureWarned = warned;
    if (!state.createFailureWarned) {
        qWarning().noquote() << "Failed to create NDI projector view sender" << trimmed;
        state.createFailureWarned = true;
    }
    return false;
}

// The sender is opened before the read-back because opening may release the state, which clears
// its staging textures and buffers. If the read-back gives no picture, nothing is sent and the
// buffer index stays, so the next attempt fills the same buffer.
bool D3D11SceneWidget::sendTextureToNdi(NdiSenderState &state, const QString &name, const gpu::Texture2D &texture)
{
    if (!texture || !openNdiSender(state, name))
        return false;
    QSize size;
    if (!readTextureToBuffer(texture, state.stagingTextures, state.stagingWriteIndex, state.stagingPrimedCount,
                             state.stagingSize, state.stagingFormat, state.frameBuffers[state.frameBufferIndex], size,
                             false))
        return false;
    return sendNdiFrame(state, size);
}

bool D3D11SceneWidget::sendNdiFrame(NdiSenderState &state, const QSize &size)
{
    const NdiRuntime &runtime = ndiRuntime();
    if (size.width() <= 0 || size.height() <= 0 || state.frameBufferIndex < 0 || state.frameBufferIndex > 2)
        return false;
    // The buffer must hold tightly packed rows of four bytes per pixel: 1920 x 1080 needs 8294400
    // bytes, with a stride of 7680. A shorter buffer is refused, as the runtime would read past
    // its end.
    QByteArray &buffer = state.frameBuffers[state.frameBufferIndex];
    if (buffer.size() < qint64(size.width()) * size.height() * 4 || !runtime.ready
        || (!runtime.sendVideoAsyncV2 && !runtime.sendVideoV2) || !state.sender)
        return false;
    ndi::VideoFrameV2 frame;
    frame.xres = size.width();
    frame.yres = size.height();
    frame.FourCC = ndi::FourCCRgba;
    // 60000 / 1000 declares 60 frames per second, whatever the real pace of the calls.
    frame.frame_rate_N = 60000;
    frame.frame_rate_D = 1000;
    frame.picture_aspect_ratio = float(size.width()) / float(size.height());
    frame.frame_format_type = ndi::FrameFormatProgressive;
    frame.timecode = ndi::kSendTimecodeSynthesize;
    frame.p_data = reinterpret_cast<std::uint8_t *>(buffer.data());
    frame.line_stride_in_bytes = size.width() * 4;
    frame.p_metadata = nullptr;
    frame.timestamp = 0;
    if (runtime.sendVideoAsyncV2) {
        runtime.sendVideoAsyncV2(state.sender, &frame);
        state.asyncFramePending = true;
        // The runtime reads this buffer until the next send; it is written again two sends later.
        state.frameBufferIndex = (state.frameBufferIndex + 1) % 3;
    } else {
        // The synchronous call is done with the buffer when it returns, so the index need not move
        // on.
        runtime.sendVideoV2(state.sender, &frame);
    }
    return true;
}

// Brings a state back to empty, whether or not it has a sender. The order matters: finish the
// pending frame, destroy the sender, and only then clear the buffers the runtime may have been
// reading.
void D3D11SceneWidget::releaseNdiSender(NdiSenderState &state)
{
    const NdiRuntime &runtime = ndiRuntime();
    if (state.sender) {
        // Sending a null frame makes the runtime let go of the last asynchronous buffer.
        if (state.asyncFramePending && runtime.sendVideoAsyncV2) {
            runtime.sendVideoAsyncV2(state.sender, nullptr);
            state.asyncFramePending = false;
        }
        if (runtime.sendDestroy)
            runtime.sendDestroy(state.sender);
        state.sender = nullptr;
    }
    state.name.clear();
    state.nameUtf8.clear();
    for (QByteArray &buffer : state.frameBuffers)
        buffer.clear();
    state.frameBufferIndex = 0;
    for (gpu::Texture2D &staging : state.stagingTextures)
        staging.reset();
    state.stagingWriteIndex = 0;
    state.stagingPrimedCount = 0;
    state.stagingSize = QSize();
    state.stagingFormat = gpu::Format::Unknown;
    state.createFailureWarned = false;
}

void D3D11SceneWidget::releaseNdiViewSenders()
{
    for (const std::unique_ptr<NdiSenderState> &sender : ndiViewSenders)
        releaseNdiSender(*sender);
    ndiViewSenders.clear();
}

// A blank name releases nothing here; callers that mean the fallback name pass it through
// calibrationSenderName first.
void D3D11SceneWidget::releaseNdiCalibrationSender(const QString &name)
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return;
    for (auto it = ndiCalibrationSenders.begin(); it != ndiCalibrationSenders.end();) {
        if ((*it)->name != key) {
            ++it;
            continue;
        }
        releaseNdiSender(**it);
        it = ndiCalibrationSenders.erase(it);
    }
}

// Returns true only when a frame went out over NDI. The size just gates the send; the frame's
// dimensions come from the read-back of the texture.
bool D3D11SceneWidget::sendCalibrationView(const gpu::Texture2D &texture, const QSize &size, int mode,
                                           const QString &name)
{
    // Tested before the texture, so that switching the output off releases the sender even when
    // there is no picture.
    if (mode != 1 && mode != 2) {
        releaseCalibrationViewOutput(0, name);
        return false;
    }
    // A missing picture or a running export skips the frame but leaves the sender open.
    if (!texture || size.isEmpty() || uvLutExportActive)
        return false;
    const QString n = calibrationSenderName(name);
    if (mode == 1) {
        // A Spout output cannot be sent here; the NDI sender of the name goes as it would.
        releaseNdiCalibrationSender(n);
        noteSpoutUnavailable();
        return false;
    }
    NdiSenderState *sender = ndiCalibrationSender(n, true);
    return sendTextureToNdi(*sender, n, texture);
}

// With mode 0, a blank name releases all calibration senders and a given name just that one. With
// mode 2, a blank name stands for the fallback sender alone.
void D3D11SceneWidget::releaseCalibrationViewOutput(int mode, const QString &name)
{
    if (name.trimmed().isEmpty() && mode != 1 && mode != 2) {
        for (const std::unique_ptr<NdiSenderState> &sender : ndiCalibrationSenders)
            releaseNdiSender(*sender);
        ndiCalibrationSenders.clear();
        return;
    }
    // Mode 1 would release only the Spout sender of the name, and there are none.
    if (mode != 1)
        releaseNdiCalibrationSender(calibrationSenderName(name));
}

// Stores the setting and returns true if it changed; it neither opens nor releases a sender. Mode
// 0 also drops the name, so switching off forgets it.
bool D3D11SceneWidget::setProjectorCalibrationOutput(int objectIndex, int mode, const QString &name,
                                                     bool recordUndo)
{
    if (!showObjects || !isValidObjectIndex(objectIndex) || objects[size_t(objectIndex)].kind != 3)
        return false;
    GuideObject &object = objects[size_t(objectIndex)];
    const int m = normalizeViewOutputMode(mode);
    const QString n = m != 0 ? name.trimmed() : QString();
    if (m == normalizeViewOutputMode(object.calibrationOutputMode) && n == object.calibrationOutputName)
        return false;
    // The undo state is recorded while the object still holds the old values, but after the
    // comparison, so an unchanged setting adds no undo step.
    if (recordUndo)
        recordUndoState();
    object.calibrationOutputMode = m;
    object.calibrationOutputName = n;
    notifyTransformState(true);
    return true;
}

// Drops what no object uses any more. Calibration senders and the offscreen target are left alone;
// releaseLiveVideo takes those too.
void D3D11SceneWidget::releaseUnusedLiveVideo()
{
    if (!hasNdiSources())
        releaseNdiReceivers();
    if (viewOutputSuspended || !hasViewOutputs())
        releaseNdiViewSenders();
}

void D3D11SceneWidget::releaseLiveVideo()
{
    releaseNdiReceivers();
    releaseNdiViewSenders();
    // Mode 0 with an empty name is the call that releases all calibration senders.
    releaseCalibrationViewOutput(0, QString());
    viewOutputDepthView.reset();
    viewOutputRenderTargetView.reset();
    viewOutputTexture.reset();
    viewOutputSize = QSize();
    viewOutputFormat = gpu::Format::Unknown;
}
