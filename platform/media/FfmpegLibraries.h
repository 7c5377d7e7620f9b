#pragma once
// FFmpeg's functions, from its libraries loaded the first time a movie is opened or a
// recording made, not when the program starts: with the libraries they need in turn they are
// about a hundred, which cost every start some 40 ms and 20 MiB.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>

#define TG_FFMPEG_FUNCTIONS(X)                                                                                       \
    X(av_buffer_ref) X(av_buffer_unref) X(av_dict_free) X(av_dict_set) X(av_find_best_stream) X(av_frame_alloc)       \
    X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_unref) X(av_hwdevice_ctx_create)     \
    X(av_hwframe_transfer_data) X(av_interleaved_write_frame) X(av_log_default_callback) X(av_log_get_level)         \
    X(av_log_set_callback) X(av_log_set_level) X(av_opt_set)                                                          \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) X(av_read_frame) X(av_rescale_q)  \
    X(av_seek_frame) X(av_strdup) X(av_strerror) X(av_write_trailer) X(avcodec_alloc_context3)                        \
    X(avcodec_default_get_format) X(avcodec_find_encoder_by_name) X(avcodec_flush_buffers) X(avcodec_free_context)    \
    X(avcodec_open2) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context) X(avcodec_receive_frame)     \
    X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet) X(avformat_alloc_context)                  \
    X(avformat_alloc_output_context2) X(avformat_close_input) X(avformat_find_stream_info) X(avformat_free_context)   \
    X(avformat_index_get_entries_count) X(avformat_index_get_entry) X(avformat_new_stream) X(avformat_open_input)     \
    X(avformat_write_header) X(avio_closep) X(avio_feof) X(avio_open)                                                 \
    X(sws_freeContext) X(sws_getCachedContext) X(sws_getContext) X(sws_scale)

namespace media {

struct FfmpegFunctions {
#define TG_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    TG_FFMPEG_FUNCTIONS(TG_FFMPEG_POINTER)
#undef TG_FFMPEG_POINTER
};

// Loads the libraries on the first call; null, with a warning logged once, when one of them
// or one of its functions is missing.
const FfmpegFunctions *loadFfmpeg();

// The functions once loadFfmpeg has succeeded: only code holding FFmpeg's objects calls it.
inline const FfmpegFunctions &ffmpeg()
{
    return *loadFfmpeg();
}

// The error of a step that needs FFmpeg when its libraries cannot be loaded.
constexpr int kFfmpegMissing = AVERROR(ELIBACC);

} // namespace media
