// Huge pages for the heap, on kernels that give them only to memory that asks for them.
//
// The software rasteriser keeps every texture, target and depth map in heap memory: hundreds
// of MiB for a venue's 3D view, all of it new when a project opens. Where transparent huge
// pages are in "madvise" mode, each 4 KiB page of it costs a fault when first touched, and
// on a virtual machine an expensive one. glibc asks for huge pages for its heap when its
// hugetlb tunable is set, but reads tunables only as a process starts; so the process starts
// itself once more with the tunable added. A value the user set, 0 included, is kept.
#include "platform/gpu/GpuPrivate.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <gnu/libc-version.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#endif

namespace gpu::detail {

#if defined(__linux__) && defined(__GLIBC__)
namespace {

constexpr const char *kTunables = "GLIBC_TUNABLES";
constexpr const char *kHugePageTunable = "glibc.malloc.hugetlb";

std::string fileText(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool tunableKnown()
{
    int major = 0, minor = 0;
    return std::sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor) == 2
           && (major > 2 || (major == 2 && minor >= 35));
}

// Under valgrind the program runs on its emulator, whose allocator ignores the tunable, and
// a new start would leave the emulator.
bool underValgrind()
{
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload");
}

// A new start would leave behind the threads and child processes there already are.
bool aloneInTheProcess()
{
    const std::string status = fileText("/proc/self/status");
    const size_t threads = status.find("\nThreads:");
    if (threads == std::string::npos || std::atoi(status.c_str() + threads + 9) != 1)
        return false;
    const std::string children = fileText(("/proc/self/task/" + std::to_string(getpid()) + "/children").c_str());
    return children.find_first_not_of(" \n") == std::string::npos;
}

bool hugePagesOnRequestOnly()
{
    return fileText("/sys/kernel/mm/transparent_hugepage/enabled").find("[madvise]") != std::string::npos;
}

} // namespace

void restartWithHugePageHeap()
{
    const char *tunables = std::getenv(kTunables);
    if ((tunables && std::strstr(tunables, kHugePageTunable)) || !tunableKnown() || underValgrind()
        || !hugePagesOnRequestOnly() || !aloneInTheProcess())
        return;
    // The arguments exactly as this process got them, before anything parsed them.
    std::string commandLine = fileText("/proc/self/cmdline");
    std::vector<char *> arguments;
    for (size_t at = 0; at < commandLine.size(); at += std::strlen(commandLine.data() + at) + 1)
        arguments.push_back(commandLine.data() + at);
    if (arguments.empty())
        return;
    arguments.push_back(nullptr);
    const bool hadTunables = tunables != nullptr;
    const std::string before = hadTunables ? tunables : "";
    const std::string value =
        (before.empty() ? std::string() : before + ":") + kHugePageTunable + "=1";
    if (setenv(kTunables, value.c_str(), 1) != 0)
        return;
    // The program's own path rather than /proc/self/exe, which would rename the process "exe".
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length > 0) {
        program[length] = '\0';
        execv(program, arguments.data());
    }
    // Still here: the program goes on as it is, and its children see the environment it had.
    if (hadTunables)
        setenv(kTunables, before.c_str(), 1);
    else
        unsetenv(kTunables);
}
#else
void restartWithHugePageHeap() {}
#endif

} // namespace gpu::detail
