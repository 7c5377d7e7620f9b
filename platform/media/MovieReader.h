#pragma once
// Movie files read one decoded picture at a time, in the manner of a media source reader:
// open, read, seek, rewind at the end. Pictures stay in memory: packed B, G, R, X bytes from
// software decoding, or NV12 planes copied out of video memory after VAAPI decoding. No GPU
// object is touched, so a reader belongs to whichever thread drives it.
//
// Only an existing regular file is opened, through FFmpeg's file protocol alone, and only by
// demuxers of single movies: a playlist that names other files or network addresses fails
// instead of reaching them.
#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace media {

// Stream flags of a read, with the bit values of a platform source reader.
namespace MovieReadFlag {
enum : unsigned { EndOfStream = 0x2, CurrentMediaTypeChanged = 0x20 };
}

// The step of opening that failed.
enum class MovieOpenStep { None, FileNotAvailable, ReaderCreation, StreamSelection, OutputSetup, FrameSize };

struct MovieOpenResult {
    MovieOpenStep failedStep = MovieOpenStep::None;
    int error = 0; // negative FFmpeg code; 0 when the step has none
    bool ok() const { return failedStep == MovieOpenStep::None; }
};

// A picture in memory. Bgr0: rows of width x 4 bytes. Nv12: each side rounded up to even,
// the luma rows, then the interleaved chroma rows at the same pitch.
struct MoviePicture {
    enum class Layout { Bgr0, Nv12 };
    Layout layout = Layout::Bgr0;
    QSize size;
    int rowPitch = 0;
    QByteArray pixels;
};

// A VAAPI device for hardware decoding; creating it fails where the system has none.
class MovieDecodeDevice {
public:
    MovieDecodeDevice();
    ~MovieDecodeDevice();
    MovieDecodeDevice(const MovieDecodeDevice &) = delete;
    MovieDecodeDevice &operator=(const MovieDecodeDevice &) = delete;
    int create(); // 0 or a negative FFmpeg code
    bool isValid() const;
    void release();

private:
    friend class MovieReader;
    struct State;
    std::unique_ptr<State> d;
};

// One decoded frame as the decoder left it (in video memory after hardware decoding).
class MovieSample {
public:
    MovieSample();
    ~MovieSample();
    MovieSample(MovieSample &&) noexcept;
    MovieSample &operator=(MovieSample &&) noexcept;
    explicit operator bool() const;
    void reset();

private:
    friend class MovieReader;
    struct State;
    std::unique_ptr<State> d;
};

// Why a decoded frame could not be turned into a picture.
enum class MovieCopyFailure { None, NoSample, TransferFailed, FormatUnsupported, ConversionFailed };

struct MovieCopyResult {
    MovieCopyFailure failure = MovieCopyFailure::None;
    int error = 0;  // negative FFmpeg code, where there is one
    int format = 0; // the frame's pixel format number for FormatUnsupported
    bool ok() const { return failure == MovieCopyFailure::None; }
};

class MovieReader {
public:
    MovieReader();
    ~MovieReader();
    MovieReader(const MovieReader &) = delete;
    MovieReader &operator=(const MovieReader &) = delete;

    // device null: software decoding.
    MovieOpenResult open(const QString &path, MovieDecodeDevice *device);
    void close();
    bool isOpen() const;
    bool hardwareDecoding() const;
    // The display size of the pictures (cropping applied: 1920 x 1080 of a 1088-line frame).
    QSize outputSize() const;
    // Bytes per row of a software picture.
    int stride() const;
    // 100 ns units; 0 when the file does not say.
    std::int64_t duration() const;
    // 100 ns from the start: where the pictures of a file cut short end (its data stops
    // before its index or its own duration says), known at open from an index that names
    // data past the file's end, or at the end of the stream; 0 while the file seems whole.
    // Reading never goes past it: the stream ends there, without FFmpeg's damaged packets.
    std::int64_t dataEnd() const;

    // The next decoded frame. Returns 0 or a negative FFmpeg code. At the end of the stream
    // the flags hold EndOfStream and no sample comes back; a frame of a new size sets
    // CurrentMediaTypeChanged and updates the output size. Times are 100 ns from the start
    // of the stream.
    int read(unsigned *flags, std::int64_t *timestamp, MovieSample *sample);
    // Positions the reader so that the next frame read is the first at or after the time.
    int seek(std::int64_t time);

    // Software picture of the output size, rows top first.
    MovieCopyResult copyToBgr0(const MovieSample &sample, MoviePicture *picture);
    // NV12 planes of a hardware-decoded frame.
    MovieCopyResult copyToNv12(const MovieSample &sample, MoviePicture *picture);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace media
