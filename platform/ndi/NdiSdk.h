#pragma once
// The NDI runtime's public C interface as this program calls it: the records, values and
// entry-point types it passes across, declared here because the runtime is loaded at run
// time instead of linked. Only what the receivers, the discovery and the view senders use.
#include <cstdint>

namespace ndi {

using FindInstance = void *;
using RecvInstance = void *;
using SendInstance = void *;

struct Source {
    const char *p_ndi_name = nullptr;
    const char *p_url_address = nullptr;
};

struct FindCreate {
    bool show_local_sources = true;
    const char *p_groups = nullptr;
    const char *p_extra_ips = nullptr;
};

// Colour formats and bandwidths of a receiver; the runtime reads them as 32-bit enums.
enum : std::int32_t { RecvColorRgbxRgba = 2 };
enum : std::int32_t { RecvBandwidthHighest = 100 };

struct RecvCreateV3 {
    Source source_to_connect_to;
    std::int32_t color_format = RecvColorRgbxRgba;
    std::int32_t bandwidth = RecvBandwidthHighest;
    bool allow_video_fields = false;
    const char *p_ndi_recv_name = nullptr;
};

// FourCC codes of video frames: the four bytes of the name, first byte lowest.
enum : std::uint32_t {
    FourCCRgba = 0x41424752,
    FourCCRgbx = 0x58424752,
    FourCCBgra = 0x41524742,
    FourCCBgrx = 0x58524742,
    FourCCUyvy = 0x59565955,
};

enum : std::int32_t { FrameFormatProgressive = 1 };

// Frame types that a capture returns.
enum : std::int32_t { FrameTypeNone = 0, FrameTypeVideo = 1, FrameTypeAudio = 2, FrameTypeMetadata = 3,
                      FrameTypeError = 4, FrameTypeStatusChange = 100 };

// A timecode the runtime fills in itself.
constexpr std::int64_t kSendTimecodeSynthesize = INT64_MAX;

struct VideoFrameV2 {
    int xres = 0;
    int yres = 0;
    std::uint32_t FourCC = 0;
    int frame_rate_N = 0;
    int frame_rate_D = 0;
    float picture_aspect_ratio = 0.0f;
    std::int32_t frame_format_type = FrameFormatProgressive;
    std::int64_t timecode = 0;
    std::uint8_t *p_data = nullptr;
    int line_stride_in_bytes = 0;
    const char *p_metadata = nullptr;
    std::int64_t timestamp = 0;
};

struct SendCreate {
    const char *p_ndi_name = nullptr;
    const char *p_groups = nullptr;
    bool clock_video = false;
    bool clock_audio = false;
};

extern "C" {
using InitializeFn = bool (*)();
using FindCreateV2Fn = FindInstance (*)(const FindCreate *);
using FindDestroyFn = void (*)(FindInstance);
using FindWaitForSourcesFn = bool (*)(FindInstance, std::uint32_t timeoutMs);
using FindGetCurrentSourcesFn = const Source *(*)(FindInstance, std::uint32_t *count);
using RecvCreateV3Fn = RecvInstance (*)(const RecvCreateV3 *);
using RecvConnectFn = void (*)(RecvInstance, const Source *);
using RecvDestroyFn = void (*)(RecvInstance);
// The audio and metadata frames are never asked for: always null.
using RecvCaptureV2Fn = std::int32_t (*)(RecvInstance, VideoFrameV2 *, void *audio, void *metadata,
                                         std::uint32_t timeoutMs);
using RecvFreeVideoV2Fn = void (*)(RecvInstance, const VideoFrameV2 *);
using SendCreateFn = SendInstance (*)(const SendCreate *);
using SendDestroyFn = void (*)(SendInstance);
using SendVideoV2Fn = void (*)(SendInstance, const VideoFrameV2 *);
using SendVideoAsyncV2Fn = void (*)(SendInstance, const VideoFrameV2 *);
}

} // namespace ndi
