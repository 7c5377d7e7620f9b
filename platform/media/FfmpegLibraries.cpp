#include "platform/media/FfmpegLibraries.h"
#include "platform/media/FfmpegLog.h"

#include <QByteArray>
#include <QtDebug>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

namespace {

// The major versions the program was built against: another one may differ in its structures.
#define TG_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
constexpr const char *kFfmpegLibraries[] = {TG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                      TG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
                                      TG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                      TG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
#undef TG_SONAME

std::unique_ptr<FfmpegFunctions> loadLibraries(QByteArray *why)
{
    void *handles[std::size(kFfmpegLibraries)] = {};
    for (size_t i = 0; i < std::size(kFfmpegLibraries); ++i) {
        handles[i] = dlopen(kFfmpegLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            *why = dlerror();
            return nullptr;
        }
    }
    // The libraries stay loaded for the rest of the process.
    const auto find = [&](const char *name) -> void * {
        for (void *handle : handles)
            if (void *symbol = dlsym(handle, name))
                return symbol;
        *why = QByteArray("no ") + name + " in FFmpeg's libraries";
        return nullptr;
    };
    auto functions = std::make_unique<FfmpegFunctions>();
#define TG_FFMPEG_FIND(name)                                                                                         \
    functions->name = reinterpret_cast<decltype(&::name)>(find(#name));                                              \
    if (!functions->name)                                                                                            \
        return nullptr;
    TG_FFMPEG_FUNCTIONS(TG_FFMPEG_FIND)
#undef TG_FFMPEG_FIND
    return functions;
}

// The threads inside a quiet scope, once per scope. Not thread_local: the linker the build
// uses lays a lone one-byte TLS block out so that some programs fail to start.
std::mutex quietMutex;
std::vector<std::thread::id> quietThreads;
std::atomic<int> quietScopes{0};

bool isQuietThread()
{
    if (quietScopes.load() == 0)
        return false;
    const std::lock_guard<std::mutex> lock(quietMutex);
    return std::find(quietThreads.begin(), quietThreads.end(), std::this_thread::get_id()) != quietThreads.end();
}

// Set once the libraries are loaded; FFmpeg calls the filter only after that.
decltype(&::av_log_default_callback) defaultLog = nullptr;

void filteredLog(void *object, int level, const char *format, va_list arguments)
{
    if (defaultLog && !isQuietThread())
        defaultLog(object, level, format, arguments);
}

} // namespace

const FfmpegFunctions *loadFfmpeg()
{
    static const std::unique_ptr<FfmpegFunctions> functions = [] {
        QByteArray why;
        std::unique_ptr<FfmpegFunctions> loaded = loadLibraries(&why);
        if (!loaded) {
            qWarning("Movies and recordings are unavailable: FFmpeg could not be loaded (%s)", why.constData());
        } else {
            defaultLog = loaded->av_log_default_callback;
            loaded->av_log_set_callback(filteredLog);
        }
        return loaded;
    }();
    return functions.get();
}

QuietFfmpegLog::QuietFfmpegLog(bool quiet) : m_quiet(quiet)
{
    if (!m_quiet)
        return;
    const std::lock_guard<std::mutex> lock(quietMutex);
    quietThreads.push_back(std::this_thread::get_id());
    ++quietScopes;
}

QuietFfmpegLog::~QuietFfmpegLog()
{
    if (!m_quiet)
        return;
    const std::lock_guard<std::mutex> lock(quietMutex);
    const auto own = std::find(quietThreads.begin(), quietThreads.end(), std::this_thread::get_id());
    if (own != quietThreads.end())
        quietThreads.erase(own);
    --quietScopes;
}

} // namespace media
