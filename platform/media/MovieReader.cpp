/*
 * Decodes the video stream of a local movie file one picture at a time and copies pictures out as
 * BGR0 or NV12. open sets up the demuxer and decoder in State, read moves packets from one to the
 * other until a picture comes out, and the copy methods turn the resulting MovieSample into plain
 * bytes. Times at the interface are in units of 100 ns counted from the start of the stream,
 * whatever time base the file uses. State also tracks where a file that was cut short stops, which
 * open looks for in the index and read at the end of the stream. A MovieDecodeDevice can be passed
 * to open to decode through VAAPI.
 */
#include "platform/media/MovieReader.h"
#include "platform/media/FfmpegLibraries.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>

namespace media {

namespace {

// The unit of the public times: 10000000 is one second, 400000 is 40 ms.
constexpr AVRational kHundredNanoseconds{1, 10000000};
constexpr const char *kOnlyFileProtocol = "file";
// Containers and elementary streams of single movies. Playlist and sequence demuxers (hls,
// dash, concat, image2 ...) open further files or addresses, so they are not among them.
constexpr const char *kMovieDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,mpegvideo,flv,asf,"
                                       "ogg,mxf,nut,ivf,h264,hevc,m4v,mjpeg,gif,apng,wtv,dv,yuv4mpegpipe";

// unique_ptr calls this only for a non-null frame, and a frame exists only once the libraries are
// loaded, so ffmpeg() can be used here.
struct FrameDeleter {
    void operator()(AVFrame *frame) const { ffmpeg().av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The decoder calls this with the formats it can deliver, in a list ended by AV_PIX_FMT_NONE, and
// decodes into the one returned.
AVPixelFormat pickVaapiFormat(AVCodecContext *context, const AVPixelFormat *formats)
{
    for (const AVPixelFormat *format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == AV_PIX_FMT_VAAPI)
            return *format;
    }
    // The codec has no VAAPI decoder: its frames come in memory and the copy says so.
    return ffmpeg().avcodec_default_get_format(context, formats);
}

// A frame in video memory is copied out (as `format`, or the device's choice for NONE);
// `source` then points at the copy.
int inMemory(const AVFrame *&source, AVPixelFormat format, FramePtr &copy)
{
    // A frame already in memory passes through: source stays as it was and copy stays empty.
    // Otherwise source points into copy, so the caller must keep copy alive as long as it reads
    // source.
    if (source->format != AV_PIX_FMT_VAAPI)
        return 0;
    copy.reset(ffmpeg().av_frame_alloc());
    if (!copy)
        return AVERROR(ENOMEM);
    // Has to be set before the transfer, which reads it as the wanted format.
    copy->format = format;
    const int result = ffmpeg().av_hwframe_transfer_data(copy.get(), source, 0);
    if (result < 0)
        return result;
    source = copy.get();
    return 0;
}

} // namespace

struct MovieDecodeDevice::State {
    // One counted reference. open takes another for each decoder, so releasing this one does not
    // pull the device from under an open movie.
    AVBufferRef *device = nullptr;
};

MovieDecodeDevice::MovieDecodeDevice() : d(std::make_unique<State>()) {}

MovieDecodeDevice::~MovieDecodeDevice()
{
    release();
}

int MovieDecodeDevice::create()
{
    release();
    if (!loadFfmpeg())
        return kFfmpegMissing;
    // The null name selects the default device. On failure the pointer stays null, which isValid
    // reports.
    return ffmpeg().av_hwdevice_ctx_create(&d->device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
}

bool MovieDecodeDevice::isValid() const
{
    return d->device != nullptr;
}

void MovieDecodeDevice::release()
{
    if (d->device)
        ffmpeg().av_buffer_unref(&d->device);
}

struct MovieSample::State {
    FramePtr frame;
};

MovieSample::MovieSample() : d(std::make_unique<State>()) {}
MovieSample::~MovieSample() = default;
MovieSample::MovieSample(MovieSample &&) noexcept = default;
MovieSample &MovieSample::operator=(MovieSample &&) noexcept = default;

MovieSample::operator bool() const
{
    // A sample that was moved from has no State at all, hence the check of d before its frame.
    return d && d->frame;
}

void MovieSample::reset()
{
    if (d)
        d->frame.reset();
}

// What open builds for one movie. close brings it back to a state in which isOpen is false, and is
// called on an empty State too.
struct MovieReader::State {
    QByteArray url;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    // Subtracted from the file's time stamps and added back in seek, so that callers see a movie
    // that starts at 0.
    std::int64_t startTime = 0; // stream time base
    std::int64_t duration = 0;  // 100 ns
    std::int64_t streamDuration = 0; // 100 ns, the video stream's own; 0 when unknown
    // AV_NOPTS_VALUE as long as the index shows no missing data.
    std::int64_t cutDts = AV_NOPTS_VALUE; // stream time base: the first packet the file lacks
    // Where the pictures stop in a file that was cut short; 0 when no cut was found.
    std::int64_t dataEnd = 0;  // 100 ns
    std::int64_t frameStep = 0; // 100 ns, for frames without a time
    // Time of the last picture returned; the minimum value stands for none since open or seek.
    std::int64_t lastTime = std::numeric_limits<std::int64_t>::min();
    // Pictures earlier than this are decoded but not returned; the minimum value lets all through.
    std::int64_t skipBefore = std::numeric_limits<std::int64_t>::min();
    // Set once the decoder was told that no more packets follow; read then leaves the file alone.
    bool draining = false;
    bool hardware = false;
    QSize outputSize;

    // Without FFmpeg's libraries nothing was made, and nothing is called.
    void close()
    {
        if (scaler)
            ffmpeg().sws_freeContext(scaler);
        scaler = nullptr;
        if (packet)
            ffmpeg().av_packet_free(&packet);
        if (codec)
            ffmpeg().avcodec_free_context(&codec);
        // Also closes the file and frees the streams, so stream pointers are invalid from here on.
        if (format)
            ffmpeg().avformat_close_input(&format);
        streamIndex = -1;
        duration = 0;
        streamDuration = 0;
        cutDts = AV_NOPTS_VALUE;
        dataEnd = 0;
        frameStep = 0;
        lastTime = skipBefore = std::numeric_limits<std::int64_t>::min();
        draining = false;
        hardware = false;
        outputSize = QSize();
    }

    std::int64_t frameTime(const AVFrame &frame)
    {
        // The decoder's own estimate comes first, then the raw time stamp. With neither, the
        // picture is placed one step after the last: 800000 + 400000 = 1200000, or at 0 if there
        // is no last one.
        std::int64_t pts = frame.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = frame.pts;
        if (pts == AV_NOPTS_VALUE)
            return lastTime == std::numeric_limits<std::int64_t>::min() ? 0 : lastTime + frameStep;
        // With a time base of 1/90000 and a start of 9000, time stamp 99000 is 90000 ticks in,
        // which gives 10000000, one second.
        return ffmpeg().av_rescale_q(pts - startTime, timeBase, kHundredNanoseconds);
    }

    // An index (MP4, MOV, AVI) that names packets beyond the end of the file: the data was
    // cut off after it was written. The first such packet is where the movie ends.
    void findCutInIndex(AVStream *stream, qint64 fileSize)
    {
        const int entries = ffmpeg().avformat_index_get_entries_count(stream);
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry *entry = ffmpeg().avformat_index_get_entry(stream, i);
            // Compares the packet's end, not its start: 200 bytes at position 900 do not fit into
            // a file of 1000 bytes.
            if (entry && entry->pos + entry->size > fileSize) {
                cutDts = entry->timestamp;
                // Kept from going negative for an entry that lies before the stream's start.
                dataEnd = std::max<std::int64_t>(
                    ffmpeg().av_rescale_q(entry->timestamp - startTime, timeBase, kHundredNanoseconds), 0);
                return;
            }
        }
    }

    // At the end of the stream: pictures that stop well before the stream's own duration
    // are a file cut short, wherever its index stood.
    void noteEarlyEnd()
    {
        // Leaves a cut found in the index alone, and makes no guess without a stream duration or a
        // single picture to judge by.
        if (dataEnd > 0 || streamDuration <= 0 || lastTime == std::numeric_limits<std::int64_t>::min())
            return;
        const std::int64_t end = lastTime + frameStep;
        // The margin is two frames but at least 0.25 s, as durations are rarely exact. With steps
        // of 400000 it is 2500000: in a stream of 100000000 whose last picture is at 59600000, the
        // end of 60000000 lies below 97500000 and becomes dataEnd.
        if (end < streamDuration - std::max<std::int64_t>(2 * frameStep, 2500000))
            dataEnd = std::max<std::int64_t>(end, 0);
    }

    void startDraining()
    {
        draining = true;
        // The null packet makes the decoder release the pictures it still holds back; after them
        // it answers EOF.
        ffmpeg().avcodec_send_packet(codec, nullptr);
    }
};


MovieReader::MovieReader() : d(std::make_unique<State>()) {}

MovieReader::~MovieReader()
{
    d->close();
}

void MovieReader::close()
{
    d->close();
}

bool MovieReader::isOpen() const
{
    return d->format && d->codec;
}

bool MovieReader::hardwareDecoding() const
{
    // Tells that a device was attached in open, not that the codec decodes on it: pickVaapiFormat
    // may have fallen back to memory.
    return d->hardware;
}

QSize MovieReader::outputSize() const
{
    return d->outputSize;
}

int MovieReader::stride() const
{
    // Matches the row pitch of copyToBgr0, 5120 bytes for a width of 1280. copyToNv12 sets its own
    // pitch in the picture.
    return d->outputSize.width() * 4;
}

std::int64_t MovieReader::duration() const
{
    return d->duration;
}

std::int64_t MovieReader::dataEnd() const
{
    return d->dataEnd;
}

MovieOpenResult MovieReader::open(const QString &path, MovieDecodeDevice *device)
{
    // The previous movie is gone even if the new path turns out to be unusable.
    d->close();
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {MovieOpenStep::FileNotAvailable, 0};
    if (!loadFfmpeg())
        return {MovieOpenStep::ReaderCreation, kFfmpegMissing};

    // The explicit protocol keeps a colon in the path from naming another protocol.
    d->url = "file:" + QFile::encodeName(info.absoluteFilePath());
    // Allocated by hand instead of by avformat_open_input, so that the whitelists are in place
    // before the file is probed.
    d->format = ffmpeg().avformat_alloc_context();
    if (!d->format)
        return {MovieOpenStep::ReaderCreation, AVERROR(ENOMEM)};
    // The context frees these strings itself, so it needs copies from FFmpeg's allocator rather
    // than the constants.
    d->format->protocol_whitelist = ffmpeg().av_strdup(kOnlyFileProtocol);
    d->format->format_whitelist = ffmpeg().av_strdup(kMovieDemuxers);
    AVDictionary *options = nullptr;
    ffmpeg().av_dict_set(&options, "protocol_whitelist", kOnlyFileProtocol, 0);
    int result = ffmpeg().avformat_open_input(&d->format, d->url.constData(), nullptr, &options);
    // The call leaves the options it did not use in the dictionary, which therefore has to be
    // freed on success and on failure.
    ffmpeg().av_dict_free(&options);
    if (result < 0) {
        // avformat_open_input has already freed the context and cleared the pointer on failure, so
        // close does not free it twice.
        d->close();
        return {MovieOpenStep::ReaderCreation, result};
    }
    // Reads ahead into the file for what the header may lack, such as the picture size or the
    // frame rate.
    result = ffmpeg().avformat_find_stream_info(d->format, nullptr);
    if (result < 0) {
        d->close();
        return {MovieOpenStep::ReaderCreation, result};
    }

    const AVCodec *decoder = nullptr;
    result = ffmpeg().av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (result < 0 || !decoder) {
        d->close();
        return {MovieOpenStep::StreamSelection, result < 0 ? result : AVERROR_DECODER_NOT_FOUND};
    }
    d->streamIndex = result;
    // Lets the demuxer skip sound and other streams. read still checks the stream index of the
    // packets it gets.
    for (unsigned i = 0; i < d->format->nb_streams; ++i)
        d->format->streams[i]->discard = int(i) == d->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream *stream = d->format->streams[d->streamIndex];
    d->timeBase = stream->time_base;
    d->startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

    d->codec = ffmpeg().avcodec_alloc_context3(decoder);
    if (!d->codec) {
        d->close();
        return {MovieOpenStep::OutputSetup, AVERROR(ENOMEM)};
    }
    result = ffmpeg().avcodec_parameters_to_context(d->codec, stream->codecpar);
    if (result < 0) {
        d->close();
        return {MovieOpenStep::OutputSetup, result};
    }
    d->codec->pkt_timebase = stream->time_base;
    // One thread per movie: the decoder thread itself.
    d->codec->thread_count = 1;
    if (device && device->isValid()) {
        // The decoder context owns this reference and drops it when it is freed. The device and
        // the format callback must be set before avcodec_open2.
        d->codec->hw_device_ctx = ffmpeg().av_buffer_ref(device->d->device);
        d->codec->get_format = pickVaapiFormat;
        d->hardware = true;
    }
    result = ffmpeg().avcodec_open2(d->codec, decoder, nullptr);
    if (result < 0) {
        d->close();
        return {MovieOpenStep::OutputSetup, result};
    }
    d->packet = ffmpeg().av_packet_alloc();
    if (!d->packet) {
        d->close();
        return {MovieOpenStep::OutputSetup, AVERROR(ENOMEM)};
    }

    if (d->codec->width < 1 || d->codec->height <= 0) {
        d->close();
        return {MovieOpenStep::FrameSize, AVERROR_INVALIDDATA};
    }
    d->outputSize = QSize(d->codec->width, d->codec->height);

    // Kept apart from the movie's duration, which may be that of a longer sound track:
    // noteEarlyEnd would take the difference for a cut.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        d->streamDuration = ffmpeg().av_rescale_q(stream->duration, stream->time_base, kHundredNanoseconds);
    std::int64_t duration = 0;
    // The container's duration, in microseconds, is preferred, then the stream's, then 0 for
    // unknown: 2500000 microseconds become 25000000.
    if (d->format->duration != AV_NOPTS_VALUE)
        duration = ffmpeg().av_rescale_q(d->format->duration, AVRational{1, AV_TIME_BASE}, kHundredNanoseconds);
    else if (stream->duration != AV_NOPTS_VALUE)
        duration = ffmpeg().av_rescale_q(stream->duration, stream->time_base, kHundredNanoseconds);
    d->duration = std::max<std::int64_t>(duration, 0);
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // The length of one frame: 25/1 gives 400000 and 30000/1001 gives 333667. Without a usable
    // rate, 25 frames per second are assumed.
    d->frameStep = rate.num > 0 && rate.den > 0 ? ffmpeg().av_rescale_q(1, av_inv_q(rate), kHundredNanoseconds) : 400000;
    // Needs startTime and timeBase from above to turn the index entry into a time.
    d->findCutInIndex(d->format->streams[d->streamIndex], info.size());
    return {};
}

int MovieReader::read(unsigned *flags, std::int64_t *timestamp, MovieSample *sample)
{
    *flags = 0;
    *timestamp = 0;
    // Returns the previous picture to the decoder's pool before the next one is asked for. A
    // result of 0 with the sample still empty goes with the EndOfStream flag.
    sample->reset();
    if (!isOpen())
        return AVERROR(EINVAL);
    FramePtr frame(ffmpeg().av_frame_alloc());
    if (!frame)
        return AVERROR(ENOMEM);
    // The decoder is asked first and the file read only when it wants more, since one packet may
    // yield no picture or several.
    for (;;) {
        int result = ffmpeg().avcodec_receive_frame(d->codec, frame.get());
        if (result == 0) {
            const std::int64_t time = d->frameTime(*frame);
            // After a seek to 10000000 that landed on a key frame at 0, the pictures up to 9600000
            // are dropped here and the one at 10000000 is returned. They have to be decoded all
            // the same, because later ones refer to them.
            if (time < d->skipBefore) {
                ffmpeg().av_frame_unref(frame.get());
                continue;
            }
            // The limit serves only to reach the target; once a picture has passed, later ones are
            // not compared.
            d->skipBefore = std::numeric_limits<std::int64_t>::min();
            d->lastTime = time;
            const QSize size(frame->width, frame->height);
            // The picture size can change in mid-stream. The flag tells the caller to ask again
            // for outputSize and stride.
            if (size.isValid() && !size.isEmpty() && size != d->outputSize) {
                d->outputSize = size;
                *flags |= MovieReadFlag::CurrentMediaTypeChanged;
            }
            *timestamp = time;
            // Writes through the sample's State, so a sample that was moved from needs a new value
            // before it is passed in. The frame leaves with it, and each call allocates its own.
            sample->d->frame = std::move(frame);
            return 0;
        }
        if (result == AVERROR_EOF) {
            d->noteEarlyEnd();
            *flags |= MovieReadFlag::EndOfStream;
            return 0;
        }
        if (result != AVERROR(EAGAIN))
            return result;
        // The decoder was already told that nothing follows, so a request for more input counts as
        // the end.
        if (d->draining) {
            d->noteEarlyEnd();
            *flags |= MovieReadFlag::EndOfStream;
            return 0;
        }

        result = ffmpeg().av_read_frame(d->format, d->packet);
        // A read that fails where the file's data stops ends what the file holds.
        if (result == AVERROR_EOF
            || (result < 0 && (d->cutDts != AV_NOPTS_VALUE || ffmpeg().avio_feof(d->format->pb)))) {
            // Not the end yet: the decoder may still hold pictures, which the next rounds of the
            // loop fetch.
            d->startDraining();
            continue;
        }
        if (result < 0)
            return result;
        if (d->packet->stream_index != d->streamIndex) {
            ffmpeg().av_packet_unref(d->packet);
            continue;
        }
        // From the cut on, the index names data the file does not hold. Decode times are compared
        // because packets are stored in that order, while display times may jump back and forth.
        if (d->cutDts != AV_NOPTS_VALUE && d->packet->dts != AV_NOPTS_VALUE && d->packet->dts >= d->cutDts) {
            ffmpeg().av_packet_unref(d->packet);
            d->startDraining();
            continue;
        }
        result = ffmpeg().avcodec_send_packet(d->codec, d->packet);
        // The decoder keeps its own reference to the data, so the packet can be emptied whatever
        // the result was.
        ffmpeg().av_packet_unref(d->packet);
        // A damaged packet costs its picture, not the movie.
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA)
            return result;
    }
}

int MovieReader::seek(std::int64_t time)
{
    if (!isOpen())
        return AVERROR(EINVAL);
    // A negative time means the start.
    time = std::max<std::int64_t>(time, 0);
    // The reverse of frameTime: 15000000 is 1.5 s, at 1/90000 that is 135000 ticks, and with a
    // start of 9000 the target is 144000.
    const std::int64_t target = ffmpeg().av_rescale_q(time, kHundredNanoseconds, d->timeBase) + d->startTime;
    const int result = ffmpeg().av_seek_frame(d->format, d->streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        return result;
    // Throws away pictures from the old position and ends a drain, so that reading works again
    // after the end of the stream. Without it the decoder would refuse new packets then.
    ffmpeg().avcodec_flush_buffers(d->codec);
    d->draining = false;
    // Otherwise a picture without a time stamp would be dated from the old position. dataEnd and
    // cutDts stay, as they describe the file and not the position.
    d->lastTime = std::numeric_limits<std::int64_t>::min();
    // The seek lands on the key frame before the target; the frames up to it are dropped.
    d->skipBefore = time > 0 ? time : std::numeric_limits<std::int64_t>::min();
    return 0;
}

MovieCopyResult MovieReader::copyToBgr0(const MovieSample &sample, MoviePicture *picture)
{
    if (!sample || d->outputSize.isEmpty())
        return {MovieCopyFailure::NoSample, 0, 0};
    const AVFrame *source = sample.d->frame.get();
    // Holds the copy from video memory until the function returns, as source may point into it.
    FramePtr transferred;
    if (const int result = inMemory(source, AV_PIX_FMT_NONE, transferred); result < 0)
        return {MovieCopyFailure::ConversionFailed, result, 0};
    // The target is the reader's current size, not the sample's: a sample from before a size
    // change is scaled to it.
    const int width = d->outputSize.width(), height = d->outputSize.height();
    // Returns the same context while sizes and formats stay the same, otherwise frees it and makes
    // another, so the old pointer must be replaced by the result.
    d->scaler = ffmpeg().sws_getCachedContext(d->scaler, source->width, source->height, AVPixelFormat(source->format), width,
                                     height, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!d->scaler)
        return {MovieCopyFailure::ConversionFailed, AVERROR(EINVAL), 0};
    const int rowBytes = width * 4;
    picture->layout = MoviePicture::Layout::Bgr0;
    picture->size = d->outputSize;
    picture->rowPitch = rowBytes;
    // Widened before multiplying, so that the byte count of a large picture does not overflow int.
    picture->pixels.resize(qsizetype(rowBytes) * height);
    std::uint8_t *planes[4] = {reinterpret_cast<std::uint8_t *>(picture->pixels.data()), nullptr, nullptr, nullptr};
    const int pitches[4] = {rowBytes, 0, 0, 0};
    const int rows = ffmpeg().sws_scale(d->scaler, source->data, source->linesize, 0, source->height, planes, pitches);
    // Anything but a full picture counts as a failure, and no half-filled pixels are handed out.
    if (rows != height) {
        picture->pixels.clear();
        return {MovieCopyFailure::ConversionFailed, AVERROR(EINVAL), 0};
    }
    return {};
}

MovieCopyResult MovieReader::copyToNv12(const MovieSample &sample, MoviePicture *picture)
{
    if (!sample)
        return {MovieCopyFailure::NoSample, 0, 0};
    const AVFrame *source = sample.d->frame.get();
    FramePtr transferred;
    if (const int result = inMemory(source, AV_PIX_FMT_NV12, transferred); result < 0)
        return {MovieCopyFailure::TransferFailed, result, 0};
    // Takes NV12 only and converts nothing. Frames decoded in memory often have another format,
    // which the result names for the caller.
    if (source->format != AV_PIX_FMT_NV12)
        return {MovieCopyFailure::FormatUnsupported, 0, source->format};
    const int width = source->width, height = source->height;
    if (width < 1 || height < 1)
        return {MovieCopyFailure::FormatUnsupported, 0, source->format};
    // The texture's planes need even sides; an odd last column or row repeats its neighbour.
    const int evenWidth = (width + 1) & ~1, evenHeight = (height + 1) & ~1;
    picture->layout = MoviePicture::Layout::Nv12;
    // Rounded up: 853 x 481 becomes 854 x 482, while 854 stays 854. This is the frame's own size,
    // not outputSize.
    picture->size = QSize(evenWidth, evenHeight);
    picture->rowPitch = evenWidth;
    // A full plane of luma and half as much chroma: 854 x 482 x 3 / 2 = 617442 bytes.
    picture->pixels.resize(qsizetype(evenWidth) * evenHeight * 3 / 2);
    char *luma = picture->pixels.data();
    for (int row = 0; row < evenHeight; ++row) {
        // Source rows may be padded, so they are stepped by linesize and copied one by one. With a
        // height of 481, row 481 reads row 480 again.
        const std::uint8_t *from = source->data[0] + qsizetype(source->linesize[0]) * std::min(row, height - 1);
        char *to = luma + qsizetype(evenWidth) * row;
        std::memcpy(to, from, size_t(width));
        if (evenWidth > width)
            to[width] = to[width - 1];
    }
    // The chroma plane follows the luma directly, with the same pitch.
    char *chroma = luma + qsizetype(evenWidth) * evenHeight;
    const int chromaRows = (height + 1) / 2;
    for (int row = 0; row < evenHeight / 2; ++row) {
        const std::uint8_t *from = source->data[1] + qsizetype(source->linesize[1]) * std::min(row, chromaRows - 1);
        // No extra column is needed here: NV12 already rounds up, and a width of 853 has 427 pairs
        // of U and V, which are 854 bytes.
        std::memcpy(chroma + qsizetype(evenWidth) * row, from, size_t(evenWidth));
    }
    return {};
}

} // namespace media
