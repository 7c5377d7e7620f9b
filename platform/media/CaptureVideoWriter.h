#pragma once
// Window recordings as H.264 in MP4 through FFmpeg (libx264), fed with 32-bit BGRA frames.
// The writer is driven one step at a time, like a platform sink writer: every call returns 0
// or a negative FFmpeg error code, so the caller can name the step that failed and add
// FFmpeg's description of the code.
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace media {

// FFmpeg's description of an error code; empty when FFmpeg has none for it.
QString errorDescription(int code);
// The description, or "FFmpeg error 0x..." with the code where FFmpeg has none.
QString errorText(int code);

struct CaptureVideoFormat {
    QSize size;                 // even width and height, at least 2 each
    std::int64_t bitRate = 0;   // bits per second
    int framesPerSecond = 30;   // also the time base: one tick per frame
};

class CaptureVideoWriter {
public:
    CaptureVideoWriter();
    // Releases everything; a file that was not finalised stays unfinished.
    ~CaptureVideoWriter();
    CaptureVideoWriter(const CaptureVideoWriter &) = delete;
    CaptureVideoWriter &operator=(const CaptureVideoWriter &) = delete;

    // The container follows the file extension; the file is created (or emptied) here.
    int createFile(const QString &path);
    // The libx264 encoder for the format (YUV 4:2:0, the bit rate, a time base of one frame).
    int createVideoEncoder(const CaptureVideoFormat &format);
    // The video stream of the file, with the encoder opened for it.
    int addVideoStream();
    // The frame that holds one picture in the encoder's format.
    int createInputFrame();
    // BGRA input: the conversion into the encoder's format.
    int setBgraInput();
    // The file header.
    int beginWriting();
    // Makes the input frame writable again (the encoder may still hold the last one).
    int prepareFrameBuffer();
    // One picture of the format's size, rows of at least width x 4 bytes, shown at
    // frameIndex / framesPerSecond seconds.
    int writeFrame(const unsigned char *bgra, qsizetype bytesPerLine, std::int64_t frameIndex);
    // The last picture written once more, shown at frameIndex / framesPerSecond seconds:
    // the screen did not change, or a picture was missed. EINVAL before the first picture.
    int repeatLastFrame(std::int64_t frameIndex);
    // Drains the encoder, writes the trailer and closes the file. A writer whose header was
    // never written closes its file and reports EINVAL: there is no video to finish.
    int finalize();

    bool isWriting() const;
    QSize frameSize() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace media
