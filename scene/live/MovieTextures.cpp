// The GUI-thread side of movie textures: one state per movie use of the visible objects,
// the picture that is due on each use's playback clock uploaded and bound to its slot, the
// single-shot frame timer armed for the next due picture, and retired uses torn down on a
// process-wide thread, where a decoder that is inside a read is joined instead of here.
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/live/MovieTextureState.h"

#include "scene/core/SceneObject.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/live/MovieTimingLog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;
using MovieTextureKey = D3D11SceneWidget::MovieTextureKey;
using MovieTextureState = D3D11SceneWidget::MovieTextureState;
using MovieGpuFrame = D3D11SceneWidget::MovieGpuFrame;
using MovieCpuFrame = D3D11SceneWidget::MovieCpuFrame;

namespace {

constexpr int kBgrxFormat = 88;
constexpr int kNv12Format = 103;
// A pre-rolling movie is looked at again after this long.
constexpr qint64 kPrerollPollMicroseconds = 5000;
// Frames are shown when they are at most this far (100 ns units) ahead of the clock.
constexpr qint64 kFrameLead = 80000;
// Compared with "more than", so the eighth waiting picture is the one that releases the movie.
constexpr std::size_t kPrerollFrames = 7;

// Keys and states both pass through here, so two spellings that differ only in separators or outer
// blanks give the same identity. A blank path gives an empty string, which callers take as no
// movie.
QString normalizedMoviePath(const QString &path)
{
    const QString trimmed = QDir::fromNativeSeparators(path).trimmed();
    if (trimmed.isEmpty())
        return {};
    return QFileInfo(trimmed).absoluteFilePath();
}

// One queue's front is due: pre-roll holds a playing, unanchored movie back until 8 wait.
template <class Frame>
std::optional<Frame> takeDueFrame(MovieTextureState &state, std::deque<Frame> &queue, std::size_t &remaining)
{
    // The decoder thread fills the same queue, so the test of the front and its removal have to
    // happen under one lock.
    const std::lock_guard<std::mutex> lock(state.frameMutex);
    if (queue.empty())
        return std::nullopt;
    // Pre-roll applies only to a playing movie without an anchor. With 7 pictures queued it still
    // waits, with 8 it starts; a paused or stopped movie is released with a single picture, since
    // it has only that one to show.
    const bool released = state.clockValid || state.playbackMode != 0 || queue.size() > kPrerollFrames;
    if (!released || movieFrameWaitMicroseconds(state, queue.front().sampleTime) >= 1)
        return std::nullopt;
    // Moved out so that the upload runs after the lock is gone and does not hold up the decoder.
    // The remaining count is written only when a picture is returned.
    Frame frame = std::move(queue.front());
    queue.pop_front();
    remaining = queue.size();
    return frame;
}

// A sampled texture of one level that the GUI thread fills with each picture.
bool createMovieTexture(const gpu::Device &device, int width, int height, gpu::Format format, gpu::Texture2D &texture)
{
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = gpu::Bind::ShaderResource;
    return gpu::succeeded(device.createTexture2D(desc, nullptr, &texture));
}

// Runs jobs one after another, in the order posted, on a thread of its own. It lets the GUI thread
// hand over a decoder that may take long to join.
class MovieRetireWorker {
public:
    MovieRetireWorker() : thread([this] { run(); }) {}
    ~MovieRetireWorker()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex, so the thread cannot test the flag, miss the change and then
            // sleep through the wake-up.
            stop = true;
        }
        wake.notify_all();
        // The thread leaves only once the queue is empty, so this join waits for every teardown
        // already posted.
        if (thread.joinable())
            thread.join();
    }
    void post(std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !jobs.empty(); });
            // Being awake with no job means that stop was set. If jobs are left at that point they
            // are still run first.
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // The lock is released during the job, since joining a decoder can take a while and
            // post would block the GUI thread for that time.
            lock.unlock();
            job();
            // Dropping the job here frees the state it holds while the lock is still released, not
            // at some later turn of the loop.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    // Has to stay the last member: members are initialised in order of declaration, and run() uses
    // the mutex, the condition, the queue and the flag as soon as the thread starts.
    std::thread thread;
};

MovieRetireWorker &movieRetireWorker()
{
    // Made on first use and destroyed at process exit, where its destructor finishes the pending
    // teardowns.
    static MovieRetireWorker worker;
    return worker;
}

} // namespace

void appendMovieTextureKey(std::vector<MovieTextureKey> &keys, const QString &path, bool hardwareDecoding,
                           int objectIndex, int layerIndex)
{
    const QString absolute = normalizedMoviePath(path);
    if (absolute.isEmpty())
        return;
    const MovieTextureKey key{absolute, hardwareDecoding, objectIndex, layerIndex};
    // All four fields must match for an entry to count as listed, so the same clip on two layers
    // stays two uses, each with its own clock.
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
}

// The keys carry positions in the object list, so they hold only while that list keeps its order.
// An object that moves to another position gets keys that differ from its earlier ones.
std::vector<MovieTextureKey> movieTextureKeys(const std::vector<GuideObject> &objects, bool visibleOnly)
{
    std::vector<MovieTextureKey> keys;
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &object = objects[i];
        if (visibleOnly && !object.visible)
            continue;
        // A projector's or camera's movie is always asked of the hardware first.
        if (isProjectorOrCamera(object) && object.projectorSource == -5)
            appendMovieTextureKey(keys, object.projectorFilePath, true, int(i), -1);
        if (object.textureSourceActive && object.textureSource == -5)
            appendMovieTextureKey(keys, object.textureFilePath, object.textureMovieHardwareDecoding, int(i), 0);
        for (size_t layer = 1; layer < object.textureLayers.size(); ++layer) {
            const TextureLayer &entry = object.textureLayers[layer];
            if (entry.active && entry.source == -5)
                appendMovieTextureKey(keys, entry.filePath, entry.movieHardwareDecoding, int(i), int(layer));
        }
    }
    return keys;
}

qint64 movieFrameWaitMicroseconds(const MovieTextureState &state, qint64 sampleTime)
{
    // Without an anchor there is nothing to wait for; the first picture is due and sets the anchor
    // when it has been uploaded.
    if (!state.clockValid)
        return 0;
    const qint64 elapsed = state.playbackClock.isValid() ? state.playbackClock.nsecsElapsed() - state.clockStartNs : 0;
    // Elapsed nanoseconds are divided by 100 to match the sample times. With an anchor at sample 0
    // and 100 ms gone, the clock stands at 1,000,000; a picture at 1,200,000 is 200,000 ahead,
    // less the lead of 80,000 leaves 120,000, which is 12,000 microseconds.
    const qint64 ahead = sampleTime - elapsed / 100 - state.clockStartSample - kFrameLead;
    // Rounded up, so a picture that is a single unit ahead gives 1 and not the 0 that means due.
    return ahead > 0 ? (ahead + 9) / 10 : 0;
}

// Called only after a picture has been uploaded. In normal running the anchor stays put, so the
// delays of single pictures do not add up.
void advanceMoviePlaybackClock(MovieTextureState &state, qint64 sampleTime)
{
    // A time smaller than the last one means the movie has looped or gone back. Without a new
    // anchor, a jump from 99,000,000 to 0 would leave every following picture overdue and the
    // movie would race.
    if (!state.clockValid || sampleTime < state.lastSampleTime) {
        state.playbackClock.start();
        state.clockStartNs = state.playbackClock.nsecsElapsed();
        state.clockStartSample = sampleTime;
        state.clockValid = true;
    }
    state.lastSampleTime = sampleTime;
    // A sample time below zero is reported as the start.
    state.playbackPosition = std::max<qint64>(sampleTime, 0);
}

// Drops the anchor, so the next picture sets a new one and a playing movie goes through pre-roll
// again. The timer itself may run on; it is ignored while clockValid is false. GUI thread only, as
// these fields have no lock.
void MovieTextureState::resetPlaybackClock()
{
    clockValid = false;
    clockStartNs = 0;
    clockStartSample = 0;
    lastSampleTime = kNoSeek;
}

void teardownMovieTexture(MovieTextureState &state)
{
    // First of all, since a decoder still running could write its status or position again after
    // the fields below were reset.
    state.stopDecoder();
    state.decodeDevice = false;
    state.resetPlaybackClock();
    state.texture.reset();
    state.textureView.reset();
    state.chromaView.reset();
    state.textureSize = QSize();
    state.textureFormat = 0;
    state.uploadFailed = false;
    state.hasFrame = false;
    state.decoderStatus = 0;
    state.playbackMode = 0;
    state.cued = false;
    state.seekRequest = MovieTextureState::kNoSeek;
    state.playbackPosition = 0;
    state.movieDuration = 0;
    state.failure = MovieTextureState::NoFailure;
    state.dataEnd = 0;
    state.statedDuration = 0;
}

// Takes over the state. The GPU objects are let go here, and only the wait for the decoder moves
// to the retire thread.
void D3D11SceneWidget::retireMovieTexture(std::unique_ptr<MovieTextureState> state)
{
    if (!state)
        return;
    {
        // From here on the decoder posts nothing to the widget, which may be going.
        const std::lock_guard<std::mutex> lock(state->frameMutex);
        // Done under frameMutex because the decoder reads owner under that lock, so it sees either
        // the widget or null and never a pointer half cleared.
        state->owner.clear();
    }
    // GPU objects go on this thread, where the share group's contexts live.
    state->texture.reset();
    state->textureView.reset();
    state->chromaView.reset();
    // With no thread to wait for, the teardown is done right here and the state is freed on
    // return.
    if (!state->decoderThread.joinable()) {
        teardownMovieTexture(*state);
        return;
    }
    // Set before posting, so the decoder can wind down while the retire thread is still busy with
    // an earlier job.
    state->stopRequested = true;
    // A std::function needs a callable that can be copied, which a captured unique_ptr would
    // prevent. The job ends up as the sole owner and frees the state when it is dropped.
    std::shared_ptr<MovieTextureState> shared(std::move(state));
    movieRetireWorker().post([shared] { teardownMovieTexture(*shared); });
}

void D3D11SceneWidget::releaseMovieTextures()
{
    std::vector<std::unique_ptr<MovieTextureState>> states = std::move(movieTextureStates);
    // A vector that was moved from is valid but its content is unspecified; this makes it
    // certainly empty.
    movieTextureStates.clear();
    for (std::unique_ptr<MovieTextureState> &state : states)
        retireMovieTexture(std::move(state));
}

// Searches by all four key fields, with the path normalised first. The states are held by pointer,
// so adding one to the list does not move those handed out earlier.
MovieTextureState *D3D11SceneWidget::movieTextureState(const MovieTextureKey &key, bool create)
{
    const QString path = normalizedMoviePath(key.moviePath);
    if (path.isEmpty())
        return nullptr;
    for (const std::unique_ptr<MovieTextureState> &state : movieTextureStates) {
        if (state && state->moviePath == path && state->hardwareDecoding == key.hardwareDecoding
            && state->objectIndex == key.objectIndex && state->layerIndex == key.layerIndex)
            return state.get();
    }
    if (!create)
        return nullptr;
    auto state = std::make_unique<MovieTextureState>();
    state->moviePath = path;
    state->hardwareDecoding = key.hardwareDecoding;
    state->objectIndex = key.objectIndex;
    state->layerIndex = key.layerIndex;
    // No decoder thread exists for this state yet, so owner can be written without the lock.
    state->owner = this;
    movieTextureStates.push_back(std::move(state));
    return movieTextureStates.back().get();
}

// Once true, the flag stays true for a hardware use. While it is false it is tried again on each
// call, so a use made before the device existed picks it up later.
void D3D11SceneWidget::handOverMovieDevice(MovieTextureState &state) const
{
    if (state.hardwareDecoding && !state.decodeDevice)
        state.decodeDevice = bool(d3dDevice);
    else if (!state.hardwareDecoding)
        state.decodeDevice = false;
}

// Takes at most one picture per call and returns true only when it reached the texture. False is
// the usual answer between pictures and does not mean a failure.
bool D3D11SceneWidget::receiveMovieFrame(MovieTextureState *state)
{
    if (!state)
        return false;
    handOverMovieDevice(*state);
    // Called on every pass; it starts the thread for a new state and leaves a running one alone.
    if (!state->startDecoder())
        return false;
    // Until the first picture is cued, whatever is queued may date from before the stop, so it is
    // left for the decoder to clear.
    if (state->playbackMode == 2 && !state->cued)
        return false;

    std::size_t remaining = 0;
    // The hardware queue is asked first. When it has nothing due, the software queue gets its
    // turn, which is how pictures arrive after a fallback.
    if (std::optional<MovieGpuFrame> frame = takeDueFrame(*state, state->gpuFrames, remaining)) {
        if (!bindMovieGpuFrame(state, *frame)) {
            // The decoder leaves the GPU path; the next pictures come in software.
            state->cpuDecodingOnly = true;
            // Leaving the GPU path is not the end of the movie. With the flag clear,
            // updateMovieTextures keeps what is bound instead of putting up the unsupported card.
            state->uploadFailed = false;
            return false;
        }
        writeMovieTimingEvent("receive_gpu", quint64(frame->serial), frame->sampleTime, qint64(remaining), QString());
        state->textureFormat = frame->format;
        state->uploadFailed = false;
        state->hasFrame = true;
        // Advanced only after the upload, so a picture that never reached the texture neither
        // anchors the clock nor moves the position.
        advanceMoviePlaybackClock(*state, frame->sampleTime);
        return true;
    }

    const std::optional<MovieCpuFrame> frame = takeDueFrame(*state, state->cpuFrames, remaining);
    // A picture without usable data has already left the queue and is simply dropped.
    if (!frame || frame->pixels.isEmpty() || frame->size.isEmpty() || frame->rowPitch == 0)
        return false;
    if (!uploadMovieCpuFrame(state, frame->size.width(), frame->size.height(), kBgrxFormat,
                             frame->pixels.constData(), frame->rowPitch)) {
        // The warning comes once per run of failures; the next successful upload arms it again.
        if (!state->uploadFailed) {
            qWarning().noquote() << "Could not upload movie texture frame:" << state->moviePath;
            state->uploadFailed = true;
        }
        return false;
    }
    writeMovieTimingEvent("receive_cpu", quint64(frame->serial), frame->sampleTime, qint64(remaining), QString());
    state->hasFrame = true;
    advanceMoviePlaybackClock(*state, frame->sampleTime);
    state->uploadFailed = false;
    return true;
}

bool D3D11SceneWidget::bindMovieGpuFrame(MovieTextureState *state, const MovieGpuFrame &frame)
{
    if (!state || !d3dDevice || !d3dContext || frame.format != kNv12Format || frame.pixels.isEmpty())
        return false;
    const int width = frame.size.width(), height = frame.size.height();
    // NV12 halves the chroma in both directions, so both sides must be even, and it takes one and
    // a half times the luma bytes. At 1920 x 1080 with a pitch of 1920 that is 3,110,400 bytes; a
    // shorter buffer would be read past its end.
    if (width < 2 || height < 2 || width % 2 || height % 2 || frame.rowPitch < width
        || frame.pixels.size() < qsizetype(frame.rowPitch) * height * 3 / 2)
        return false;
    // The picture is already the display size: the decoder copied the visible area out.
    const bool reuse = state->texture && state->textureView && state->chromaView
        && state->textureSize == frame.size && state->textureFormat == kNv12Format;
    if (!reuse) {
        gpu::Texture2D created;
        gpu::ShaderResourceView luma, chroma;
        if (!createMovieTexture(d3dDevice, width, height, gpu::Format::NV12, created)
            || !createNv12Views(created, luma, chroma))
            return false;
        // The state is changed only once the texture and both views exist, so a failed creation
        // leaves the previous picture whole.
        state->texture = created;
        state->textureView = luma;
        state->chromaView = chroma;
        state->textureSize = frame.size;
        state->textureFormat = kNv12Format;
    }
    d3dContext.updateSubresource(state->texture, 0, nullptr, frame.pixels.constData(), std::uint32_t(frame.rowPitch));
    return true;
}

// Returns true with a texture of just this size and format in place, creating one only when either
// differs. As with the hardware path, a failure leaves the old texture bound.
bool D3D11SceneWidget::ensureMovieCpuTexture(MovieTextureState *state, int width, int height, int format)
{
    if (!state || !d3dDevice || width < 1 || height < 1 || format != kBgrxFormat)
        return false;
    if (state->texture && state->textureView && state->textureSize == QSize(width, height)
        && state->textureFormat == format)
        return true;
    gpu::Texture2D created;
    gpu::ShaderResourceView view;
    if (!createMovieTexture(d3dDevice, width, height, gpu::Format::BGRX8, created)
        || gpu::failed(d3dDevice.createShaderResourceView(created, nullptr, &view)))
        return false;
    state->texture = created;
    state->textureView = view;
    // The chroma view belongs to an NV12 texture. Left here, it would be passed on to the object
    // as a second view beside a B, G, R, X picture.
    state->chromaView.reset();
    state->textureSize = QSize(width, height);
    state->textureFormat = format;
    return true;
}

bool D3D11SceneWidget::uploadMovieCpuFrame(MovieTextureState *state, int width, int height, int format,
                                           const char *data, int rowPitch)
{
    // The texture check comes last because it may create one, which would be wasted work without
    // data to fill it.
    if (!d3dContext || !data || rowPitch == 0 || !ensureMovieCpuTexture(state, width, height, format))
        return false;
    d3dContext.updateSubresource(state->texture, 0, nullptr, data, std::uint32_t(rowPitch));
    return true;
}

// Shares the state's texture and views with the object instead of copying pixels. It returns
// whether the bindings changed; a new picture in the same texture does not count, and the caller
// tracks that through its upload result.
bool D3D11SceneWidget::applyMovieTextureToObject(GuideObject &object, const MovieTextureState &state)
{
    const bool showsMovie = (isProjectorOrCamera(object) && object.projectorSource == -5)
        || (object.textureSourceActive && object.textureSource == -5);
    if (!showsMovie || !state.texture || !state.textureView)
        return false;
    // Compared before the assignments below, after which both sides would be equal.
    const bool changed = !(object.texture == state.texture) || !(object.textureView == state.textureView)
        || !(object.textureView2 == state.chromaView) || object.textureLayout != state.textureFormat;
    // Also has to be read before the assignments, since they give the object its content.
    const bool waited = !object.hasImageContent();
    object.image = QImage();
    object.guideTexture.reset();
    object.texture = state.texture;
    object.textureView = state.textureView;
    object.textureView2 = state.chromaView;
    object.textureLayout = state.textureFormat;
    object.textureDirty = false;
    // A surface waiting for its first picture was left out of the geometry pass; whole
    // frames run that pass only for a scene marked dirty, so without the mark the surface
    // would stay unbuilt until something else changed.
    if (waited && object.hasImageContent()) {
        object.geometryDirty = true;
        sceneGeometryDirty = true;
    }
    if (changed)
        notifyObjectChanged(&object);
    return changed;
}

// Brings the states in line with the visible movies, then for each one fetches a due picture and
// binds it, or puts up a card. The result tells whether anything on screen changed.
bool D3D11SceneWidget::updateMovieTextures()
{
    if (!hasMovieSources()) {
        releaseMovieTextures();
        return false;
    }

    // Only visible objects are asked for, so hiding an object retires its states, and with them
    // their position and mode.
    const std::vector<MovieTextureKey> wanted = movieTextureKeys(objects, true);

    std::vector<std::unique_ptr<MovieTextureState>> retired;
    std::erase_if(movieTextureStates, [&](std::unique_ptr<MovieTextureState> &state) {
        const bool keep = state && std::any_of(wanted.begin(), wanted.end(), [&](const MovieTextureKey &key) {
            return state->moviePath == key.moviePath && state->hardwareDecoding == key.hardwareDecoding
                && state->objectIndex == key.objectIndex && state->layerIndex == key.layerIndex;
        });
        if (!keep)
            retired.push_back(std::move(state));
        return !keep;
    });
    // Retired only after the sweep, when the list holds just the states that stay.
    for (std::unique_ptr<MovieTextureState> &state : retired)
        retireMovieTexture(std::move(state));

    bool changed = false;
    for (const MovieTextureKey &key : wanted) {
        MovieTextureState *state = movieTextureState(key, true);
        const bool uploaded = receiveMovieFrame(state);
        // A picture uploaded on an earlier pass is bound again, so a slot whose views were cleared
        // gets it back without waiting for a new one.
        const bool shown = state && state->hasFrame && state->textureView;
        changed = changed || uploaded;
        if (key.objectIndex < 0 || key.objectIndex >= int(objects.size()) || !objects[size_t(key.objectIndex)].visible)
            continue;
        GuideObject &object = objects[size_t(key.objectIndex)];
        // Either condition implies a state, so it can be dereferenced below.
        if (uploaded || shown) {
            // Indexes -1 and 0 both write the object's own texture fields; only 1 and up have an
            // entry in the layer list.
            if (key.layerIndex <= 0 || key.layerIndex >= int(object.textureLayers.size())) {
                changed = applyMovieTextureToObject(object, *state) || changed;
            } else {
                TextureLayer &entry = object.textureLayers[size_t(key.layerIndex)];
                // Compared before the entry is overwritten. Only the bindings matter here, since
                // new contents are already counted by uploaded.
                const bool differs = !(entry.textureView == state->textureView)
                    || !(entry.textureView2 == state->chromaView) || entry.textureLayout != state->textureFormat;
                entry.image = QImage();
                entry.guideTexture.reset();
                entry.texture = state->texture;
                entry.textureView = state->textureView;
                entry.textureView2 = state->chromaView;
                entry.textureLayout = state->textureFormat;
                entry.dirty = false;
                changed = changed || differs;
            }
        } else if (state && !state->uploadFailed) {
            // Whatever is bound stays while the decoder works; once it gives up, the card
            // says why (put again only when the reason changes).
            const int failure = state->failure;
            // Layers from 1 up get no card and keep what they have.
            if (failure != state->failureCardShown && failure != MovieTextureState::NoFailure
                && key.layerIndex <= 0) {
                const MovieCard card = failure == MovieTextureState::FileMissing ? MovieCard::FileMissing
                                                                                 : MovieCard::Unsupported;
                changed = applyMoviePlaceholder(object, card, true) || changed;
            }
            // Stored when there is no failure too, so a fault that clears and comes back shows its
            // card again.
            state->failureCardShown = failure;
        } else if (key.layerIndex <= 0) {
            // Reached without a state or after a failed software upload. With a state the movie
            // could not be shown, so the card says unsupported.
            const MovieCard card = state ? MovieCard::Unsupported : movieCardBeforeDecoding(key.moviePath);
            changed = applyMoviePlaceholder(object, card) || changed;
        }
        if (state)
            tellMovieNotices(*state);
    }
    return changed;
}

// Tells each notice once per state. A use that was retired and made again starts with clear flags
// and can tell it again.
void D3D11SceneWidget::tellMovieNotices(MovieTextureState &state)
{
    const QString name = QFileInfo(state.moviePath).fileName();
    if (state.failure == MovieTextureState::FileMissing && !state.missingFileTold) {
        // Set before the callback, so a callback that leads back here does not tell it twice. It
        // is set without a callback as well, and the notice is then not made up for later.
        state.missingFileTold = true;
        if (movieNoticeCallback)
            movieNoticeCallback(QStringLiteral("Movie file missing: %1").arg(name));
    }
    const qint64 end = state.dataEnd;
    if (end > 0 && !state.earlyEndTold) {
        state.earlyEndTold = true;
        if (movieNoticeCallback)
            movieNoticeCallback(QStringLiteral("%1 ends early, at %2 s of its %3 s: it loops over what is there")
                                    .arg(name)
                                    .arg(double(end) / 1e7, 0, 'f', 1)
                                    .arg(double(state.statedDuration.load()) / 1e7, 0, 'f', 1));
    }
}

// Returns the milliseconds until the soonest picture of any use, 0 when one is due now and -1 when
// none is waiting.
int D3D11SceneWidget::nextMovieFrameDelay() const
{
    if (movieTextureStates.empty())
        return -1;
    std::optional<qint64> soonest;
    for (const std::unique_ptr<MovieTextureState> &state : movieTextureStates) {
        // A paused or cued picture is shown by a frame too; nothing else would draw it.
        const int mode = state ? state->playbackMode.load() : 0;
        if (!state || (mode == 2 && !state->cued))
            continue;
        qint64 front = 0;
        std::size_t queued = 0;
        {
            // Held only to copy the front's time and the count; the clock fields used afterwards
            // belong to the GUI thread.
            const std::lock_guard<std::mutex> lock(state->frameMutex);
            if (!state->gpuFrames.empty()) {
                front = state->gpuFrames.front().sampleTime;
                queued = state->gpuFrames.size();
            } else if (!state->cpuFrames.empty()) {
                front = state->cpuFrames.front().sampleTime;
                queued = state->cpuFrames.size();
            }
        }
        // An empty queue gives no time to wait for. If that holds for every use, the result is -1
        // and the timer stops.
        if (queued == 0)
            continue;
        // Has to agree with the release test in takeDueFrame. If it reported a picture as due that
        // takeDueFrame still holds back, each render would ask for the next one without showing
        // anything. A movie in pre-roll is therefore polled.
        const qint64 candidate = state->clockValid || mode != 0 || queued > kPrerollFrames
            ? movieFrameWaitMicroseconds(*state, front)
            : kPrerollPollMicroseconds;
        soonest = soonest ? std::min(*soonest, candidate) : candidate;
    }
    if (!soonest)
        return -1;
    // Rounded up to whole milliseconds, so 12,001 microseconds give 13 and 400 give 1, not the 0
    // that means draw now. The cap of 50 has a far-off picture looked at again in steps.
    return int(std::clamp<qint64>((*soonest + 999) / 1000, 0, 50));
}

void D3D11SceneWidget::scheduleMovieFrameTimer()
{
    if (!movieFrameTimer)
        return;
    // In these cases no picture can or should be drawn, so a timer left running would only wake
    // the widget for nothing.
    if (batchUpdate || renderingSuspended || !isVisible() || !hasMovieSources()) {
        movieFrameTimer->stop();
        return;
    }
    const int delay = nextMovieFrameDelay();
    if (delay < 0) {
        movieFrameTimer->stop();
        return;
    }
    if (delay == 0) {
        // A due picture is drawn through a normal render request, and a timer still armed for it
        // would only cause a second one.
        movieFrameTimer->stop();
        requestRender();
        return;
    }
    if (movieFrameTimer->isActive()) {
        const int remaining = movieFrameTimer->remainingTime();
        // A timer that fires early enough, with 1 ms of slack, is left alone. For a delay of 12,
        // one with 10 ms left stays and one with 30 ms left is started again with 12.
        if (remaining >= 0 && remaining <= delay + 1)
            return;
    }
    movieFrameTimer->start(delay);
}
