/*
 * Encodes BGRA pictures with libx264 and muxes them into a file through FFmpeg. State owns the
 * FFmpeg objects, and the setup methods fill it one object at a time: file, encoder, stream,
 * frame, converter, header. Each of them checks for what the step before it made and answers
 * EINVAL when called out of order, so a non-null pointer doubles as a progress mark. After the
 * header, pictures pass from the caller's buffer through swscale into one reused frame, then to
 * the encoder, whose packets go to the muxer. finalize flushes what is left and empties State,
 * after which createFile can start again.
 */
#include "platform/media/CaptureVideoWriter.h"
#include "platform/media/FfmpegLibraries.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace media {

namespace {

// Fast enough to keep up with 30 frames per second on the GUI thread at full HD on two cores;
// the encoder's own threads carry most of the work.
constexpr const char *kEncoderPreset = "veryfast";

} // namespace

QString errorDescription(int code)
{
    // av_strerror lives in the libraries, so without them only kFfmpegMissing and plain system
    // errors get a text. A code of -4096 or below counts as one of FFmpeg's own and yields an
    // empty string.
    if (!loadFfmpeg()) {
        if (code == kFfmpegMissing)
            return QStringLiteral("FFmpeg's libraries could not be loaded");
        // FFmpeg's own codes for system errors are AVERROR(e), that is -e.
        return code < 0 && code > -4096 ? QString::fromLocal8Bit(std::strerror(-code)) : QString();
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg knows no description, even if it left a generic text in the
    // buffer.
    if (ffmpeg().av_strerror(code, text, sizeof text) < 0)
        return {};
    return QString::fromUtf8(text).trimmed();
}

QString errorText(int code)
{
    const QString text = errorDescription(code);
    if (!text.isEmpty())
        return text;
    // The cast shows the two's complement: -5000 without the libraries becomes 0xffffec78.
    return QStringLiteral("FFmpeg error 0x%1").arg(quint32(code), 8, 16, QLatin1Char('0'));
}

struct CaptureVideoWriter::State {
    AVFormatContext *container = nullptr;
    // Not owned: a codec description belongs to libavcodec, so release only forgets it.
    const AVCodec *codec = nullptr;
    AVCodecContext *encoder = nullptr;
    // Owned by container and freed together with it.
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *converter = nullptr;
    CaptureVideoFormat format;
    bool headerWritten = false;
    // Set once frame holds a converted picture that repeatLastFrame can send again.
    bool hasPicture = false;

    ~State() { release(); }

    // Without FFmpeg's libraries nothing was made, and nothing is called.
    void release()
    {
        if (converter)
            ffmpeg().sws_freeContext(converter);
        // sws_freeContext takes the pointer by value, so it is cleared by hand; the FFmpeg calls
        // below take its address and clear it themselves.
        converter = nullptr;
        if (frame)
            ffmpeg().av_frame_free(&frame);
        if (packet)
            ffmpeg().av_packet_free(&packet);
        if (encoder)
            ffmpeg().avcodec_free_context(&encoder);
        codec = nullptr;
        stream = nullptr;
        if (container) {
            // avformat_free_context does not close the file, so this has to come first, while the
            // container can still be asked for pb.
            if (container->pb && !(container->oformat->flags & AVFMT_NOFILE))
                ffmpeg().avio_closep(&container->pb);
            ffmpeg().avformat_free_context(container);
            container = nullptr;
        }
        headerWritten = false;
        hasPicture = false;
        format = {};
    }

    // Every packet the encoder has ready goes into the file.
    int writeReadyPackets()
    {
        for (;;) {
            int result = ffmpeg().avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder wants more pictures, EOF that it is fully flushed. Neither
            // is an error here.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return 0;
            if (result < 0)
                return result;
            // The encoder counts in frames, but the muxer may pick another stream time base when
            // the header is written. With 1/30 and 1/15360, packet time 3 becomes 3 x 512 = 1536.
            ffmpeg().av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = ffmpeg().av_interleaved_write_frame(container, packet);
            // Done before the result is checked, so the packet is empty for its next use on the
            // error path too.
            ffmpeg().av_packet_unref(packet);
            if (result < 0)
                return result;
        }
    }
};

CaptureVideoWriter::CaptureVideoWriter() : d(std::make_unique<State>())
{
    // libx264 prints its settings and statistics for every file at FFmpeg's default level;
    // the caller reports failures itself.
    const FfmpegFunctions *functions = loadFfmpeg();
    // The level is shared by the whole process; one that was already changed elsewhere is left
    // alone.
    if (functions && functions->av_log_get_level() == AV_LOG_INFO)
        functions->av_log_set_level(AV_LOG_WARNING);
}

CaptureVideoWriter::~CaptureVideoWriter() = default;

int CaptureVideoWriter::createFile(const QString &path)
{
    // Drops a recording still in progress, without a trailer, even if the new path is then
    // refused.
    d->release();
    if (path.isEmpty())
        return AVERROR(EINVAL);
    if (!loadFfmpeg())
        return kFfmpegMissing;
    // Always a local file: without the prefix, a name with a colon could select another
    // of FFmpeg's protocols.
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QByteArray name = QFile::encodeName(path);
    // Only chooses the muxer by the name's extension; the file itself is opened below, through
    // url.
    int result = ffmpeg().avformat_alloc_output_context2(&d->container, nullptr, nullptr, name.constData());
    if (result < 0 || !d->container)
        return result < 0 ? result : AVERROR_MUXER_NOT_FOUND;
    if (!(d->container->oformat->flags & AVFMT_NOFILE)) {
        result = ffmpeg().avio_open(&d->container->pb, url.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            // Clears the container, so that createVideoEncoder refuses to go on after a failed
            // open.
            d->release();
            return result;
        }
    }
    return 0;
}

int CaptureVideoWriter::createVideoEncoder(const CaptureVideoFormat &format)
{
    if (!d->container || d->encoder)
        return AVERROR(EINVAL);
    const QSize size = format.size;
    // 4:2:0 keeps one chroma sample per 2 x 2 pixels, hence the even sides: 1366 x 768 passes,
    // 1365 x 768 does not.
    if (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2 || format.bitRate <= 0
        || format.framesPerSecond <= 0)
        return AVERROR(EINVAL);
    d->codec = ffmpeg().avcodec_find_encoder_by_name("libx264");
    if (!d->codec)
        return AVERROR_ENCODER_NOT_FOUND;
    d->encoder = ffmpeg().avcodec_alloc_context3(d->codec);
    if (!d->encoder)
        return AVERROR(ENOMEM);
    AVCodecContext *encoder = d->encoder;
    encoder->width = size.width();
    encoder->height = size.height();
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame lets the frame index serve as the time stamp: index 45 at 30 frames per
    // second is shown at 1.5 s.
    encoder->time_base = AVRational{1, format.framesPerSecond};
    encoder->framerate = AVRational{format.framesPerSecond, 1};
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->bit_rate = format.bitRate;
    // swscale's RGB to YUV matrix, so that players convert back with the same one.
    encoder->colorspace = AVCOL_SPC_SMPTE170M;
    encoder->color_range = AVCOL_RANGE_MPEG;
    // Containers such as MP4 keep the codec's parameter sets in their header, not in the packets.
    // The flag must be set before avcodec_open2.
    if (d->container->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ffmpeg().av_opt_set(encoder->priv_data, "preset", kEncoderPreset, 0);
    d->format = format;
    return 0;
}

int CaptureVideoWriter::addVideoStream()
{
    if (!d->encoder || d->stream)
        return AVERROR(EINVAL);
    d->stream = ffmpeg().avformat_new_stream(d->container, nullptr);
    if (!d->stream)
        return AVERROR(ENOMEM);
    // A request to the muxer, which may replace it in avformat_write_header.
    d->stream->time_base = d->encoder->time_base;
    d->stream->avg_frame_rate = d->encoder->framerate;
    // Opening fills in the encoder's extra data, so the parameters can be copied to the stream
    // only afterwards.
    int result = ffmpeg().avcodec_open2(d->encoder, d->codec, nullptr);
    if (result < 0)
        return result;
    result = ffmpeg().avcodec_parameters_from_context(d->stream->codecpar, d->encoder);
    if (result < 0)
        return result;
    d->packet = ffmpeg().av_packet_alloc();
    return d->packet ? 0 : AVERROR(ENOMEM);
}

int CaptureVideoWriter::createInputFrame()
{
    if (!d->stream || d->frame)
        return AVERROR(EINVAL);
    d->frame = ffmpeg().av_frame_alloc();
    if (!d->frame)
        return AVERROR(ENOMEM);
    // av_frame_get_buffer works out the planes from these three fields, so they are set first.
    d->frame->format = d->encoder->pix_fmt;
    d->frame->width = d->encoder->width;
    d->frame->height = d->encoder->height;
    return ffmpeg().av_frame_get_buffer(d->frame, 0);
}

int CaptureVideoWriter::setBgraInput()
{
    if (!d->frame || d->converter)
        return AVERROR(EINVAL);
    const int width = d->encoder->width;
    const int height = d->encoder->height;
    // Both sides have the same size: only the pixel format changes.
    d->converter = ffmpeg().sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, d->encoder->pix_fmt, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr);
    return d->converter ? 0 : AVERROR(EINVAL);
}

int CaptureVideoWriter::beginWriting()
{
    if (!d->converter || d->headerWritten)
        return AVERROR(EINVAL);
    const int result = ffmpeg().avformat_write_header(d->container, nullptr);
    if (result < 0)
        return result;
    d->headerWritten = true;
    return 0;
}

int CaptureVideoWriter::prepareFrameBuffer()
{
    if (!d->headerWritten)
        return AVERROR(EINVAL);
    // If the encoder still refers to the buffer, the frame gets a new one. writeFrame does not do
    // this itself, so call this before it, or the conversion could overwrite a picture still being
    // encoded.
    return ffmpeg().av_frame_make_writable(d->frame);
}

int CaptureVideoWriter::writeFrame(const unsigned char *bgra, qsizetype bytesPerLine, std::int64_t frameIndex)
{
    // A row needs 4 bytes per pixel, 7680 for a width of 1920; the upper limit is there because
    // swscale takes strides as int.
    if (!d->headerWritten || !bgra || bytesPerLine < qsizetype(d->encoder->width) * 4 || bytesPerLine > INT_MAX)
        return AVERROR(EINVAL);
    const uint8_t *const source[4] = {bgra, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {int(bytesPerLine), 0, 0, 0};
    const int rows = ffmpeg().sws_scale(d->converter, source, sourceStride, 0, d->encoder->height, d->frame->data,
                               d->frame->linesize);
    if (rows < 0)
        return rows;
    if (rows != d->encoder->height)
        return AVERROR(EINVAL);
    // Set before sending: the frame holds a complete picture even if the encoder then refuses it.
    d->hasPicture = true;
    d->frame->pts = frameIndex;
    const int result = ffmpeg().avcodec_send_frame(d->encoder, d->frame);
    if (result < 0)
        return result;
    // Emptying the encoder after each picture keeps the next avcodec_send_frame from answering
    // EAGAIN.
    return d->writeReadyPackets();
}

int CaptureVideoWriter::repeatLastFrame(std::int64_t frameIndex)
{
    if (!d->headerWritten || !d->hasPicture)
        return AVERROR(EINVAL);
    // The encoder keeps its own reference to what it was sent, so the same picture can go
    // out again under a later time stamp without another conversion.
    d->frame->pts = frameIndex;
    const int result = ffmpeg().avcodec_send_frame(d->encoder, d->frame);
    if (result < 0)
        return result;
    return d->writeReadyPackets();
}

int CaptureVideoWriter::finalize()
{
    // Nothing is open, for example on a second call, so there is nothing to report.
    if (!d->container)
        return 0;
    if (!d->headerWritten) {
        d->release();
        return AVERROR(EINVAL);
    }
    // A null frame starts the flush; the encoder then hands out its delayed packets until EOF.
    int result = ffmpeg().avcodec_send_frame(d->encoder, nullptr);
    if (result >= 0)
        result = d->writeReadyPackets();
    // The trailer also frees the muxer's state, so it is written even after a failure.
    const int trailer = ffmpeg().av_write_trailer(d->container);
    // The first error is kept, later ones do not replace it.
    if (result >= 0)
        result = trailer;
    // Closed here rather than in release, which drops the result: buffered data may fail to reach
    // the disk only now.
    const int closed = ffmpeg().avio_closep(&d->container->pb);
    if (result >= 0)
        result = closed;
    d->release();
    return result < 0 ? result : 0;
}

bool CaptureVideoWriter::isWriting() const
{
    return d->headerWritten;
}

QSize CaptureVideoWriter::frameSize() const
{
    // Known from createVideoEncoder until the writer is released; an invalid QSize otherwise.
    return d->encoder ? QSize(d->encoder->width, d->encoder->height) : QSize();
}

} // namespace media
