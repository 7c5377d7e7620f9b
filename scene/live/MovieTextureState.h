#pragma once
// One movie use of a 3D view: its identity, its playback controls, the decoder thread that
// reads the file and the two small queues of decoded pictures between that thread and the
// GUI thread. The decoder never touches the GPU: its pictures stay in memory (NV12 planes
// after hardware decoding, B, G, R, X bytes after software decoding) and the GUI thread
// uploads the one that is due.
#include "platform/gpu/GpuObjects.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

// The identity of a movie use: a changed path, decoding choice, object or layer is another use.
struct D3D11SceneWidget::MovieTextureKey {
    QString moviePath; // absolute, forward slashes
    bool hardwareDecoding = false;
    int objectIndex = -1;
    int layerIndex = 0; // -1 projection image, 0 own texture, N texture layer N
    bool operator==(const MovieTextureKey &other) const = default;
};

// An NV12 picture from hardware decoding, the planes in the texture layout (luma rows, then
// chroma rows at the same pitch).
struct D3D11SceneWidget::MovieGpuFrame {
    QByteArray pixels;
    QSize size;
    int rowPitch = 0;
    int format = 103;
    qint64 serial = 0;
    qint64 sampleTime = 0;
    int loopPass = 0; // the decoder's pass through the movie; queues order by it first
};

// A software picture: rows of width x 4 bytes B, G, R, X, top row first.
struct D3D11SceneWidget::MovieCpuFrame {
    QByteArray pixels;
    QSize size;
    int rowPitch = 0;
    qint64 serial = 0;
    qint64 sampleTime = 0;
    int loopPass = 0;
};

// Decoder status: 0 opening, 1 GPU decoding, 2 CPU decoding, 3 CPU decoding after GPU
// fallback, 4 failed, 5 ready (stopped with the first picture cued).
// Playback mode: 0 play, 1 pause, 2 stop.
// Failure: why the decoder has no reader (0 none, see MovieFailure).
struct D3D11SceneWidget::MovieTextureState {
    static constexpr qint64 kNoSeek = std::numeric_limits<qint64>::min();
    enum MovieFailure { NoFailure = 0, FileMissing = 1, Unreadable = 2 };

    QString moviePath;
    int objectIndex = -1;
    int layerIndex = 0;
    // Read by the decoder thread under frameMutex only; cleared there before the widget goes.
    QPointer<D3D11SceneWidget> owner;
    bool hardwareDecoding = false;
    std::atomic<bool> cpuDecodingOnly{false};
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    gpu::ShaderResourceView chromaView;
    QSize textureSize;
    int textureFormat = 0; // 88 B, G, R, X; 103 NV12
    bool uploadFailed = false;
    bool hasFrame = false;
    std::atomic<int> decoderStatus{0};
    std::atomic<int> playbackMode{0};
    std::atomic<bool> cued{false};
    std::atomic<qint64> seekRequest{kNoSeek};
    std::atomic<qint64> playbackPosition{0};
    std::atomic<qint64> movieDuration{0}; // of the pictures there are: a cut file's ends early
    std::atomic<int> failure{NoFailure};
    // A file cut short: where its pictures end, and how long the file says it is.
    std::atomic<qint64> dataEnd{0};
    std::atomic<qint64> statedDuration{0};
    QElapsedTimer playbackClock;
    qint64 clockStartNs = 0;
    qint64 clockStartSample = 0;
    qint64 lastSampleTime = kNoSeek;
    bool clockValid = false;
    std::thread decoderThread;
    std::atomic<bool> stopRequested{false};
    std::mutex frameMutex;
    std::deque<MovieGpuFrame> gpuFrames;
    std::deque<MovieCpuFrame> cpuFrames;
    // The widget had a device when GPU decoding was asked for. The decoder gets no GPU
    // object: it makes a decoding device of its own and hands back pictures in memory.
    std::atomic<bool> decodeDevice{false};
    qint64 gpuFrameSerial = 0;
    qint64 cpuFrameSerial = 0;
    // GUI thread: the failure whose card the slot was given, and what was told once.
    int failureCardShown = NoFailure;
    bool missingFileTold = false;
    bool earlyEndTold = false;

    MovieTextureState() = default;
    MovieTextureState(const MovieTextureState &) = delete;
    MovieTextureState &operator=(const MovieTextureState &) = delete;
    ~MovieTextureState();

    // GUI thread: starts the decoder thread unless it runs; false when it cannot be made.
    bool startDecoder();
    // Teardown only: stops and joins the decoder thread and empties the queues.
    void stopDecoder();
    void flushFrames();
    void resetPlaybackClock();

private:
    // Both queues emptied and their serial counters back to 0.
    void clearQueues();
};

// The decoder thread's body; returns when stopRequested is seen.
void runMovieDecoder(D3D11SceneWidget::MovieTextureState *state, QString path);
// Waits up to the time in slices of at most 5 ms, returning early once stop is set.
void sleepUnlessStopped(const std::atomic<bool> &stop, int milliseconds);
void publishMovieGpuFrame(D3D11SceneWidget::MovieTextureState &state, D3D11SceneWidget::MovieGpuFrame frame);
void publishMovieCpuFrame(D3D11SceneWidget::MovieTextureState &state, D3D11SceneWidget::MovieCpuFrame frame);

// Normalises the path and appends the key unless it is empty or already listed.
void appendMovieTextureKey(std::vector<D3D11SceneWidget::MovieTextureKey> &keys, const QString &path,
                           bool hardwareDecoding, int objectIndex, int layerIndex);
// Every movie use of the objects (of the visible ones only, when asked), in object order.
std::vector<D3D11SceneWidget::MovieTextureKey> movieTextureKeys(const std::vector<D3D11SceneWidget::GuideObject> &objects,
                                                                bool visibleOnly);
// Microseconds until a picture of that time is due on the use's clock; 0 when due.
qint64 movieFrameWaitMicroseconds(const D3D11SceneWidget::MovieTextureState &state, qint64 sampleTime);
void advanceMoviePlaybackClock(D3D11SceneWidget::MovieTextureState &state, qint64 sampleTime);
// Joins the decoder and returns the use to its defaults; on the retire thread when a
// decoder ran.
void teardownMovieTexture(D3D11SceneWidget::MovieTextureState &state);
