#include "platform/media/FfmpegLibraries.h"

#include <QByteArray>
#include <QtDebug>

#include <dlfcn.h>

#include <memory>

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

} // namespace

const FfmpegFunctions *loadFfmpeg()
{
    static const std::unique_ptr<FfmpegFunctions> functions = [] {
        QByteArray why;
        std::unique_ptr<FfmpegFunctions> loaded = loadLibraries(&why);
        if (!loaded)
            qWarning("Movies and recordings are unavailable: FFmpeg could not be loaded (%s)", why.constData());
        return loaded;
    }();
    return functions.get();
}

} // namespace media
