// The movie controls of the 3D view panel: play, pause, stop and seek of every movie or of
// one texture layer of the current object, the hardware-decoding switch, and the queries
// that fill the panel. They only leave commands on the movie states; the decoder applies
// them on its next pass and the next refresh shows the result.
#include "scene/live/MovieTextureState.h"

#include "scene/core/SceneObject.h"
#include "scene/live/LiveTextureSources.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;
using MovieTextureKey = D3D11SceneWidget::MovieTextureKey;
using MovieTextureState = D3D11SceneWidget::MovieTextureState;

namespace {

// Uses the same separator conversion and trimming as movieLayerKey, so a path of blanks alone
// counts as no movie. Whether the file exists is not checked here; the decoder reports that later
// through failure.
bool hasMoviePath(const QString &path)
{
    return !QDir::fromNativeSeparators(path).trimmed().isEmpty();
}

} // namespace

// Builds the identity under which the state of a layer is stored. On false the key is left as it
// was, so callers must test the result before using it.
bool D3D11SceneWidget::movieLayerKey(int layer, MovieTextureKey &key) const
{
    if (!showObjects || !isCurrentTexturable() || !isTextureLayerActive(layer) || textureSource(layer) != -5
        || !hasCurrentObject())
        return false;
    const QString path = QDir::fromNativeSeparators(textureFilePath(layer)).trimmed();
    if (path.isEmpty())
        return false;
    // movieTextureState compares these four values one by one. The decoding choice is among them,
    // so after a switch the same layer leads to a different state, with its own mode and position.
    key = MovieTextureKey{QFileInfo(path).absoluteFilePath(), isMovieHardwareAccelerated(layer), currentIndex, layer};
    return true;
}

// The pointer belongs to movieTextureStates and lasts only until that use is retired, so fetch it
// again for each command instead of keeping it.
MovieTextureState *D3D11SceneWidget::ensureMovieTextureState(int layer)
{
    MovieTextureKey key;
    return movieLayerKey(layer, key) ? movieTextureState(key, true) : nullptr;
}

MovieTextureState *D3D11SceneWidget::findMovieTextureState(int layer) const
{
    MovieTextureKey key;
    if (!movieLayerKey(layer, key))
        return nullptr;
    // With create false the lookup only searches the list, so casting away const adds no state
    // from a query.
    return const_cast<D3D11SceneWidget *>(this)->movieTextureState(key, false);
}

std::vector<MovieTextureKey> D3D11SceneWidget::movieSources() const
{
    // Passing false takes in the movies of hidden objects as well, so the commands for all movies
    // reach them too.
    return movieTextureKeys(objects, false);
}

// Counts slots, not files: an object whose own texture and one layer play the same clip adds 2.
int D3D11SceneWidget::movieSourceCount() const
{
    int count = 0;
    for (const GuideObject &object : objects) {
        if ((object.kind == 3 || object.kind == 4) && object.projectorSource == -5 && hasMoviePath(object.projectorFilePath))
            ++count;
        if (object.textureSourceActive && object.textureSource == -5 && hasMoviePath(object.textureFilePath))
            ++count;
        // Layer 0 is held in the object's own texture fields and was counted just above, so the
        // list is read from 1.
        for (size_t layer = 1; layer < object.textureLayers.size(); ++layer) {
            const TextureLayer &entry = object.textureLayers[layer];
            if (entry.active && entry.source == -5 && hasMoviePath(entry.filePath))
                ++count;
        }
    }
    return count;
}

// Works in two passes: the first prepares each state, the second sets the modes. False means that
// no movie was found and nothing was asked to redraw.
bool D3D11SceneWidget::setMoviePlaybackForAll(int mode, bool restart)
{
    const std::vector<MovieTextureKey> keys = movieSources();
    if (keys.empty())
        return false;
    bool found = false;
    for (const MovieTextureKey &key : keys) {
        MovieTextureState *state = movieTextureState(key, true);
        if (!state)
            continue;
        found = true;
        // The device flag is brought up to date before the thread is started, the order
        // receiveMovieFrame keeps too.
        handOverMovieDevice(*state);
        // Read before the second pass overwrites it; it tells a start after a stop from a resume
        // after a pause.
        const int previous = state->playbackMode;
        if (mode == 0 || mode == 2)
            state->startDecoder();
        if (restart) {
            state->seekRequest = 0;
            state->playbackPosition = 0;
            state->cued = false;
            // Pictures still queued belong to the old position and would otherwise be shown ahead
            // of those the seek brings.
            state->flushFrames();
            state->resetPlaybackClock();
        } else if (mode == 2) {
            // The decoder flushes the queues when it sees the stop.
            state->seekRequest = 0;
            state->playbackPosition = 0;
            state->cued = false;
            state->resetPlaybackClock();
        } else if (mode == 0 && previous == 2) {
            // A cued movie already has its opening pictures waiting, so they are kept and no seek
            // is asked. A movie stopped but not yet cued starts afresh. Coming from pause, mode 1,
            // neither branch runs and the movie goes on where it stood.
            if (!state->cued) {
                state->seekRequest = 0;
                state->flushFrames();
            }
            state->playbackPosition = 0;
            state->resetPlaybackClock();
        }
    }
    if (!found)
        return false;
    // The modes go last, after every seek and clock reset of the first pass.
    for (const MovieTextureKey &key : keys) {
        // The first pass made the states, so a plain lookup is enough here.
        if (MovieTextureState *state = movieTextureState(key, false))
            state->playbackMode = mode;
    }
    requestRender();
    return true;
}

bool D3D11SceneWidget::playAllMovies(bool restart)
{
    // With restart false, paused movies carry on and stopped ones begin at 0; with true, all go
    // back to 0.
    return setMoviePlaybackForAll(0, restart);
}

bool D3D11SceneWidget::stopAllMovies()
{
    // Restart is true so that the queues are emptied at once on this thread.
    return setMoviePlaybackForAll(2, true);
}

bool D3D11SceneWidget::pauseAllMovies()
{
    const std::vector<MovieTextureKey> keys = movieSources();
    bool found = false;
    for (const MovieTextureKey &key : keys) {
        // Creating the state here lets a movie that has not been drawn yet come up paused instead
        // of playing.
        if (MovieTextureState *state = movieTextureState(key, true)) {
            handOverMovieDevice(*state);
            found = true;
        }
    }
    if (!found)
        return false;
    // A running decoder seeks back to the position by itself when it sees the pause.
    for (const MovieTextureKey &key : keys) {
        if (MovieTextureState *state = movieTextureState(key, false))
            state->playbackMode = 1;
    }
    requestRender();
    return true;
}

bool D3D11SceneWidget::playMovie(int layer)
{
    MovieTextureState *state = ensureMovieTextureState(layer);
    if (!state)
        return false;
    // Must be read before the mode is set to 0 below, or a start after a stop could not be
    // recognised.
    const int previous = state->playbackMode;
    handOverMovieDevice(*state);
    state->startDecoder();
    if (previous == 2) {
        if (!state->cued) {
            state->flushFrames();
            state->seekRequest = 0;
        }
        state->playbackPosition = 0;
        state->resetPlaybackClock();
    }
    // Written after the seek, so a decoder that sees play also finds the request for the start
    // already in place.
    state->playbackMode = 0;
    requestRender();
    return true;
}

bool D3D11SceneWidget::pauseMovie(int layer)
{
    MovieTextureState *state = ensureMovieTextureState(layer);
    if (!state)
        return false;
    state->playbackMode = 1;
    // The position is that of the last picture uploaded, while the decoder works ahead of it into
    // the queues. The seek brings it back to what is on screen.
    state->seekRequest = state->playbackPosition.load();
    requestRender();
    return true;
}

bool D3D11SceneWidget::stopMovie(int layer)
{
    MovieTextureState *state = ensureMovieTextureState(layer);
    if (!state)
        return false;
    handOverMovieDevice(*state);
    state->startDecoder();
    state->playbackMode = 2;
    state->seekRequest = 0;
    state->playbackPosition = 0;
    // While this is false in stop mode, receiveMovieFrame takes nothing from the queues, so
    // pictures from before the stop are not shown.
    state->cued = false;
    state->resetPlaybackClock();
    requestRender();
    return true;
}

bool D3D11SceneWidget::seekMovie(int layer, double seconds)
{
    MovieTextureState *state = ensureMovieTextureState(layer);
    if (!state)
        return false;
    // Movie times are kept in units of 100 ns, 1e7 to the second.
    const double duration = double(state->movieDuration.load()) / 1e7;
    // The duration is 0 until it is known, and then only the lower bound applies. With a duration
    // of 95,000,000 units, a request for 12 s becomes 9.5 s and is stored as 95,000,000.
    const double target = duration > 0.0 ? std::clamp(seconds, 0.0, duration) : std::max(seconds, 0.0);
    const qint64 ticks = qint64(target * 1e7);
    state->seekRequest = ticks;
    // Set at once so that the panel reads the target before the decoder has got there.
    state->playbackPosition = ticks;
    state->flushFrames();
    // With the old anchor, a jump from 2 s to 10 s would make the new picture wait about 8 s.
    // Without one it is due as soon as pre-roll lets it through.
    state->resetPlaybackClock();
    requestRender();
    return true;
}

// Returns true only when the stored choice really changed, so setting the same value again leaves
// no undo step.
bool D3D11SceneWidget::setMovieHardwareAcceleration(int layer, bool enabled)
{
    if (!hasCurrentObject())
        return false;
    GuideObject &object = objects[size_t(currentIndex)];
    if (layer == 0) {
        if (!showObjects || !isCurrentTexturable() || !object.textureSourceActive || object.textureSource != -5
            || object.textureMovieHardwareDecoding == enabled)
            return false;
        // Called while the old choice is still in place.
        recordUndoState();
        object.textureMovieHardwareDecoding = enabled;
        // The placeholder shows at once; the new decoder replaces it with its first picture.
        object.image = moviePlaceholderImageForSource(object.widthMm, object.heightMm, object.halfWidth,
                                                      object.halfHeight, object.image,
                                                      movieCardBeforeDecoding(object.textureFilePath),
                                                      object.textureFilePath);
        // The bound texture and views came from the previous decoding path. They and the layout go
        // together, so that no chroma view is left beside a placeholder.
        object.guideTexture.reset();
        object.texture.reset();
        object.textureView.reset();
        object.textureView2.reset();
        object.textureLayout = 0;
        object.textureDirty = true;
        object.geometryDirty = true;
        if (direct3DReady) {
            updateLiveTextures();
            updateObjectGeometry();
        }
        notifyObjectChanged(&object);
        notifyTransformState(true);
        updateRenderTimer();
        requestRender();
        return true;
    }
    if (layer < 1 || size_t(layer) >= object.textureLayers.size())
        return false;
    TextureLayer &entry = object.textureLayers[size_t(layer)];
    if (!entry.active || entry.source != -5 || entry.movieHardwareDecoding == enabled)
        return false;
    recordUndoState();
    // No placeholder is put on a layer: its bound picture stays until the state under the new key
    // delivers one.
    entry.movieHardwareDecoding = enabled;
    updateRenderTimer();
    notifyObjectChanged(&object);
    requestRender();
    return true;
}

double D3D11SceneWidget::movieDurationSeconds(int layer) const
{
    const MovieTextureState *state = findMovieTextureState(layer);
    // 0.0 stands both for a missing state and for a duration that is not known yet.
    return state ? double(state->movieDuration.load()) / 1e7 : 0.0;
}

double D3D11SceneWidget::moviePositionSeconds(int layer) const
{
    const MovieTextureState *state = findMovieTextureState(layer);
    return state ? double(state->playbackPosition.load()) / 1e7 : 0.0;
}

int D3D11SceneWidget::moviePlaybackMode(int layer) const
{
    const MovieTextureState *state = findMovieTextureState(layer);
    // Without a state the answer is 0, play, which is also the mode a new state starts in.
    return state ? state->playbackMode.load() : 0;
}

bool D3D11SceneWidget::movieFailed(int layer) const
{
    const MovieTextureState *state = findMovieTextureState(layer);
    return state && state->decoderStatus == 4;
}

QString D3D11SceneWidget::movieStatusText(int layer) const
{
    if (!showObjects || !isCurrentTexturable() || !isTextureLayerActive(layer) || textureSource(layer) != -5)
        return {};
    if (!hasMoviePath(textureFilePath(layer)))
        return QStringLiteral("No Movie");
    const MovieTextureState *state = findMovieTextureState(layer);
    if (!state)
        return QStringLiteral("Opening...");
    // Read once, so that all the tests below judge the same value even if the decoder changes it
    // meanwhile.
    const int status = state->decoderStatus;
    // "Failed" alone left a missing clip to be taken for a broken one.
    if (status == 4 && state->failure == MovieTextureState::FileMissing)
        return QStringLiteral("File missing: %1").arg(QFileInfo(state->moviePath).fileName());
    // Failure is tested before the stop mode; otherwise a stopped movie that cannot be decoded
    // would say it is cueing for good.
    if (status == 4)
        return QStringLiteral("Failed");
    if (state->playbackMode == 2)
        return state->cued ? QStringLiteral("Ready") : QStringLiteral("Cueing...");
    QString text;
    switch (status) {
    case 1:
        text = QStringLiteral("GPU Decoding");
        break;
    case 2:
        text = QStringLiteral("CPU Decoding");
        break;
    case 3:
        text = QStringLiteral("CPU Decoding (GPU fallback)");
        break;
    case 5:
        return QStringLiteral("Ready");
    default:
        return QStringLiteral("Opening...");
    }
    // A clip cut short keeps saying where it ends while it is looked at.
    if (const qint64 end = state->dataEnd; end > 0)
        text += QStringLiteral(" · ends at %1 s of %2 s")
                    .arg(double(end) / 1e7, 0, 'f', 1)
                    .arg(double(state->statedDuration.load()) / 1e7, 0, 'f', 1);
    return text;
}
