// A stand-in for the NDI runtime that the NDI tests load by name: sources the test lists,
// receivers that hand out the frames the test queued for their source, and senders that
// keep a copy of every frame sent. The fake_ndi* functions are the test's controls.
// FAKE_NDI_NO_SEND leaves out the sending entry points, FAKE_NDI_SYNC_SEND the
// asynchronous one.
#include "platform/ndi/NdiSdk.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the names unmangled, so that a lookup by plain name finds them, and default
// visibility exports them even from a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One queued capture result. The header's p_data is filled in only when the frame is handed out,
// and it then points into data.
struct Frame {
    std::int32_t type = ndi::FrameTypeVideo;
    ndi::VideoFrameV2 header;
    std::vector<std::uint8_t> data;
};

struct Receiver {
    std::string source;
    std::string url;
};

// The pointer is the address the caller passed, kept for comparison and not for reading, since the
// caller may reuse or free that buffer. The bytes as they were at the time of sending are in copy.
struct SentFrame {
    bool async = false;
    int xres = 0, yres = 0, stride = 0;
    std::uint32_t fourCC = 0;
    const void *pointer = nullptr;
    std::vector<std::uint8_t> copy;
};

// Destroying a sender only clears live. The record stays, so its flushes can still be counted
// afterwards.
struct Sender {
    std::string name;
    bool live = true;
    int flushes = 0;
    std::vector<SentFrame> frames;
};

struct State {
    // Guards everything below. It is not recursive, so rebuildRecords and liveSender rely on their
    // caller holding it and must not lock it themselves.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> sources; // url "" = none
    // Holds pointers into the strings of sources, so it has to be rebuilt after each change there.
    std::vector<ndi::Source> sourceRecords;
    std::map<std::string, int> counters;
    // Keyed by source name, not by receiver: receivers of one source draw from the same queue, and
    // each frame goes to whichever asks first.
    std::map<std::string, std::deque<Frame>> queues;
    std::map<std::string, int> captures;
    std::map<void *, Receiver> receivers;
    std::vector<std::string> connections;
    // Frames handed out and not yet freed, keyed by the address of their pixels. The map owns
    // them, which keeps p_data valid for the caller.
    std::map<const void *, std::unique_ptr<Frame>> outstanding;
    // Held by pointer because the address of a Sender is the handle the caller keeps; growing the
    // vector must not move it.
    std::vector<std::unique_ptr<Sender>> senders;
    int sourcesDelayMs = 0;
    std::string lastReceiverName;
    int lastColorFormat = -1, lastBandwidth = -1;
};

// Built on first use and kept for the life of the library, so counters and connections carry over
// from one test to the next. Compare counts before and after instead of expecting zero.
State &state()
{
    static State s;
    return s;
}

void rebuildRecords(State &s)
{
    s.sourceRecords.clear();
    // The binding must be a reference: with a copy, c_str() would point into a string that dies at
    // the end of the round.
    for (const auto &[name, url] : s.sources)
        s.sourceRecords.push_back({name.c_str(), url.empty() ? nullptr : url.c_str()});
}

} // namespace

// --- The runtime's entry points ---

FAKE_EXPORT bool NDIlib_initialize()
{
    return true;
}

FAKE_EXPORT ndi::FindInstance NDIlib_find_create_v2(const ndi::FindCreate *settings)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ++s.counters["find_create"];
    // The state's address serves merely as a non-null handle. A request without local sources gets
    // null, though it has already been counted.
    return settings && settings->show_local_sources ? &s : nullptr;
}

FAKE_EXPORT void NDIlib_find_destroy(ndi::FindInstance)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ++s.counters["find_destroy"];
}

FAKE_EXPORT bool NDIlib_find_wait_for_sources(ndi::FindInstance, std::uint32_t)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ++s.counters["find_wait"];
    // Returns at once, whatever the timeout, and reports no change, so a caller has to read the
    // current sources regardless.
    return false;
}

FAKE_EXPORT const ndi::Source *NDIlib_find_get_current_sources(ndi::FindInstance, std::uint32_t *count)
{
    State &s = state();
    int delay = 0;
    {
        // This lock covers only the counter and the delay. Sleeping while holding it would make
        // the other callers queue up instead of overlapping.
        std::lock_guard lock(s.mutex);
        ++s.counters["find_sources"];
        delay = s.sourcesDelayMs;
    }
    // A slow network, so that two callers overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The list is read after the sleep, so sources set in the meantime are the ones returned. The
    // pointer stays good until fake_ndi_set_sources runs again.
    std::lock_guard lock(s.mutex);
    *count = std::uint32_t(s.sourceRecords.size());
    return s.sourceRecords.data();
}

FAKE_EXPORT ndi::RecvInstance NDIlib_recv_create_v3(const ndi::RecvCreateV3 *settings)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ++s.counters["recv_create"];
    s.lastReceiverName = settings && settings->p_ndi_recv_name ? settings->p_ndi_recv_name : "";
    s.lastColorFormat = settings ? settings->color_format : -1;
    s.lastBandwidth = settings ? settings->bandwidth : -1;
    // A one-byte allocation gives each living receiver an address of its own; NDIlib_recv_destroy
    // frees it.
    void *handle = new char;
    s.receivers[handle] = Receiver();
    return handle;
}

FAKE_EXPORT void NDIlib_recv_connect(ndi::RecvInstance receiver, const ndi::Source *source)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    Receiver &r = s.receivers[receiver];
    r.source = source && source->p_ndi_name ? source->p_ndi_name : "";
    r.url = source && source->p_url_address ? source->p_url_address : "";
    // Every call is logged, repeats included. A source without a URL is logged as "CAM|", and a
    // null source as "|".
    s.connections.push_back(r.source + "|" + r.url);
}

FAKE_EXPORT void NDIlib_recv_destroy(ndi::RecvInstance receiver)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ++s.counters["recv_destroy"];
    s.receivers.erase(receiver);
    delete static_cast<char *>(receiver);
}

FAKE_EXPORT std::int32_t NDIlib_recv_capture_v2(ndi::RecvInstance receiver, ndi::VideoFrameV2 *video, void *, void *,
                                               std::uint32_t)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const auto found = s.receivers.find(receiver);
    if (found == s.receivers.end())
        return ndi::FrameTypeError;
    const std::string &source = found->second.source;
    // Counted before the queue is looked at, so polls that find nothing count too.
    ++s.captures[source];
    std::deque<Frame> &queue = s.queues[source];
    if (queue.empty())
        return ndi::FrameTypeNone;
    // The frame moves to the heap first, so its pixels keep their address when ownership passes to
    // the map below.
    auto frame = std::make_unique<Frame>(std::move(queue.front()));
    queue.pop_front();
    // Anything but video is consumed here: *video stays untouched and there is nothing to free.
    if (frame->type != ndi::FrameTypeVideo)
        return frame->type;
    *video = frame->header;
    video->p_data = frame->data.data();
    // The key is still readable here, because std::move is only a cast and the pointer is taken
    // over inside the assignment, after the key was computed.
    s.outstanding[frame->data.data()] = std::move(frame);
    return ndi::FrameTypeVideo;
}

FAKE_EXPORT void NDIlib_recv_free_video_v2(ndi::RecvInstance, const ndi::VideoFrameV2 *video)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (video)
        s.outstanding.erase(video->p_data);
}

#ifndef FAKE_NDI_NO_SEND
FAKE_EXPORT ndi::SendInstance NDIlib_send_create(const ndi::SendCreate *settings)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Only a named sender without clocking and without groups is accepted; any other request gets
    // null.
    if (!settings || !settings->p_ndi_name || settings->clock_video || settings->clock_audio || settings->p_groups)
        return nullptr;
    s.senders.push_back(std::make_unique<Sender>());
    s.senders.back()->name = settings->p_ndi_name;
    return s.senders.back().get();
}

FAKE_EXPORT void NDIlib_send_destroy(ndi::SendInstance sender)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    static_cast<Sender *>(sender)->live = false;
}

static void recordSend(ndi::SendInstance instance, const ndi::VideoFrameV2 *frame, bool async)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    Sender *sender = static_cast<Sender *>(instance);
    // A null frame is a flush: it raises the count and records no frame.
    if (!frame) {
        ++sender->flushes;
        return;
    }
    SentFrame sent;
    sent.async = async;
    sent.xres = frame->xres;
    sent.yres = frame->yres;
    sent.stride = frame->line_stride_in_bytes;
    sent.fourCC = frame->FourCC;
    sent.pointer = frame->p_data;
    // Takes whole rows, padding included: a stride of 16 and 2 rows copy 32 bytes, which the
    // caller's buffer must hold. Both factors are widened before multiplying, so the product does
    // not overflow an int.
    sent.copy.assign(frame->p_data, frame->p_data + size_t(frame->line_stride_in_bytes) * size_t(frame->yres));
    sender->frames.push_back(std::move(sent));
}

FAKE_EXPORT void NDIlib_send_send_video_v2(ndi::SendInstance sender, const ndi::VideoFrameV2 *frame)
{
    recordSend(sender, frame, false);
}

#ifndef FAKE_NDI_SYNC_SEND
FAKE_EXPORT void NDIlib_send_send_video_async_v2(ndi::SendInstance sender, const ndi::VideoFrameV2 *frame)
{
    recordSend(sender, frame, true);
}
#endif
#endif

// --- The test's controls ---

FAKE_EXPORT void fake_ndi_set_sources(int count, const char *const *names, const char *const *urls)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.sources.clear();
    for (int i = 0; i < count; ++i)
        s.sources.emplace_back(names[i] ? names[i] : "", urls && urls[i] ? urls[i] : "");
    // Runs only after the list is complete, since growing the vector can move the strings that the
    // records point to.
    rebuildRecords(s);
}

FAKE_EXPORT void fake_ndi_set_sources_delay(int milliseconds)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.sourcesDelayMs = milliseconds;
}

FAKE_EXPORT int fake_ndi_counter(const char *name)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const std::string key = name;
    // The two names checked here are read from the live containers and can fall again; the others
    // only grow. An unknown or misspelled name gives 0, not an error.
    if (key == "recv_live")
        return int(s.receivers.size());
    if (key == "frames_unfreed")
        return int(s.outstanding.size());
    return s.counters[key];
}

// A frame for every receiver connected to the source; type 4 queues an error instead.
FAKE_EXPORT void fake_ndi_queue_frame(const char *source, int type, int xres, int yres, std::uint32_t fourCC,
                                      int stride, const std::uint8_t *data, int size)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    Frame frame;
    frame.type = type;
    frame.header.xres = xres;
    frame.header.yres = yres;
    frame.header.FourCC = fourCC;
    frame.header.line_stride_in_bytes = stride;
    // The bytes are copied, so the test may drop its buffer right after the call.
    if (data && size > 0)
        frame.data.assign(data, data + size);
    s.queues[source].push_back(std::move(frame));
}

FAKE_EXPORT int fake_ndi_captures(const char *source)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.captures[source];
}

FAKE_EXPORT void fake_ndi_clear_queues()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Frames already handed out stay valid, and the capture counts are kept.
    s.queues.clear();
}

// Connections made so far, "source|url" each, joined by newlines.
FAKE_EXPORT int fake_ndi_connections(char *buffer, int size)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    std::string joined;
    for (const std::string &c : s.connections)
        joined += c + "\n";
    // At most size - 1 characters are copied and the next line ends the text, so size must be at
    // least 1. With size 8, "CAM1|" and "CAM2|" leave "CAM1|", a newline and "C". The result is
    // still 2, the number of connections and not a length.
    std::strncpy(buffer, joined.c_str(), size_t(size) - 1);
    buffer[size - 1] = 0;
    return int(s.connections.size());
}

FAKE_EXPORT int fake_ndi_receiver_settings(char *name, int size, int *colorFormat, int *bandwidth)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Describes the receiver created last, even if it has been destroyed since.
    std::strncpy(name, s.lastReceiverName.c_str(), size_t(size) - 1);
    name[size - 1] = 0;
    *colorFormat = s.lastColorFormat;
    *bandwidth = s.lastBandwidth;
    return 1;
}

// Names of the senders alive, in the order they were made, joined by newlines.
FAKE_EXPORT int fake_ndi_senders(char *buffer, int size)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    std::string joined;
    int live = 0;
    for (const auto &sender : s.senders) {
        if (sender->live) {
            joined += sender->name + "\n";
            ++live;
        }
    }
    std::strncpy(buffer, joined.c_str(), size_t(size) - 1);
    buffer[size - 1] = 0;
    return live;
}

static Sender *liveSender(State &s, const char *name)
{
    for (const auto &sender : s.senders) {
        // Skipping destroyed senders means that a name used again leads to the new sender and its
        // own frames.
        if (sender->live && sender->name == name)
            return sender.get();
    }
    return nullptr;
}

FAKE_EXPORT int fake_ndi_sent_count(const char *sender)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const Sender *found = liveSender(s, sender);
    // Returns -1 when no living sender has the name, and 0 when one has sent nothing yet.
    return found ? int(found->frames.size()) : -1;
}

// One sent frame's header, and its rows when copy is large enough; false when absent.
FAKE_EXPORT bool fake_ndi_sent_frame(const char *sender, int index, int *header, const void **pointer,
                                     std::uint8_t *copy, int copySize)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const Sender *found = liveSender(s, sender);
    if (!found || index < 0 || index >= int(found->frames.size()))
        return false;
    const SentFrame &f = found->frames[size_t(index)];
    // The caller's array needs room for five ints.
    header[0] = f.xres;
    header[1] = f.yres;
    header[2] = f.stride;
    header[3] = f.async ? 1 : 0;
    header[4] = int(f.fourCC);
    *pointer = f.pointer;
    // The rows are copied whole or not at all, and the result is true either way. A first call
    // with a null copy yields stride and height, whose product is the size to pass in the second.
    if (copy && copySize >= int(f.copy.size()))
        std::memcpy(copy, f.copy.data(), f.copy.size());
    return true;
}

FAKE_EXPORT int fake_ndi_flushes(const char *sender)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    int flushes = 0;
    for (const auto &found : s.senders) {
        // Destroyed senders count as well, so a flush made during shutdown can be checked
        // afterwards.
        if (found->name == sender)
            flushes += found->flushes;
    }
    return flushes;
}
