#pragma once
// A network of the test's own: the test process moves into a network namespace of its own
// (inside a user namespace when it is not root), where only the interfaces the test makes
// exist and nothing has a route out. A second namespace, held by a thread of its own, stands
// for another host; a veth pair joins the two.
#include <fcntl.h>
#include <net/if.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace netns {

inline std::string &unavailableReason()
{
    static std::string reason = "the test did not try to make its own network";
    return reason;
}

inline bool writeFile(const char *path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// Call first thing in main, while the process has one thread (a user namespace needs that).
// Afterwards unavailableReason() is empty, or says why the namespace could not be made.
inline void enterOwnNetwork()
{
    std::string &reason = unavailableReason();
    if (::unshare(CLONE_NEWNET) != 0) {
        const int asRoot = errno;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            reason = std::string("cannot make a network namespace: ") + std::strerror(asRoot) + ", in a user namespace: " +
                     std::strerror(errno);
            return;
        }
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            reason = "cannot map the user into the new user namespace";
            return;
        }
    }
    // The loopback of a new namespace is down.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    if (!up) {
        reason = std::string("cannot bring up the loopback of the new network namespace: ") + std::strerror(errno);
        return;
    }
    reason.clear();
}

// For a test whose peers take the fixed addresses and ports their protocols name: in a
// network of its own, or, where none can be made, on the machine's loopback in turn with
// every other such test of any test run on the machine, so that no peer of one answers the
// probes of another. The turn is held until the process ends.
inline void enterOwnNetworkOrTakeTurns()
{
    enterOwnNetwork();
    if (unavailableReason().empty())
        return;
    const int fd = ::open("/tmp/tarvolentguide-test-loopback.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    std::fprintf(stderr, "No network of the test's own (%s): waiting for the machine's loopback.\n",
                 unavailableReason().c_str());
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
        std::fprintf(stderr, "Could not take a turn on the loopback: %s\n", std::strerror(errno));
}

// Runs a shell command; true when it succeeded.
inline bool shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Empty when a second namespace can be joined to this one (that takes iproute2's ip), else why not.
inline std::string linkUnavailableReason()
{
    if (!unavailableReason().empty())
        return unavailableReason();
    return shell("ip -V") ? std::string() : "the ip command (iproute2) is missing";
}

// A thread in a network namespace of its own; run() executes work on it, so that sockets and
// commands made there belong to that namespace.
class OtherHost {
public:
    OtherHost()
    {
        m_thread = std::thread([this] { loop(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_tid != 0; });
    }
    ~OtherHost()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool ok() const { return m_ok; }
    long tid() const { return m_tid; }

    void run(const std::function<void()> &work)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_work = work;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_work; });
    }

    // Joins this namespace to the test's own with a veth pair: `local` here, `remote` there.
    bool link(const std::string &local, const std::string &remote)
    {
        return shell("ip link add " + local + " type veth peer name " + remote + " netns " + std::to_string(m_tid)) &&
               shell("ip link set " + local + " up");
    }

private:
    void loop()
    {
        const bool ok = ::unshare(CLONE_NEWNET) == 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ok = ok;
        m_tid = long(::syscall(SYS_gettid));
        m_changed.notify_all();
        for (;;) {
            m_changed.wait(lock, [this] { return m_quit || bool(m_work); });
            if (m_quit)
                return;
            m_work();
            m_work = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_work;
    bool m_quit = false;
    bool m_ok = false;
    long m_tid = 0;
    std::thread m_thread;
};

}  // namespace netns

// QTest's main with a network of the test's own entered first, while the process has one
// thread; `enter` is one of the two functions above, `setup` makes the application object.
#define TG_NETNS_MAIN_WITH(TestObject, enter, setup)                          \
    int main(int argc, char *argv[])                                          \
    {                                                                         \
        enter;                                                                \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();    \
        setup                                                                 \
        TestObject test;                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                            \
        return QTest::qExec(&test, argc, argv);                               \
    }

// QTEST_GUILESS_MAIN for a test that runs in a network of its own.
#define TG_NETNS_TEST_MAIN(TestObject) \
    TG_NETNS_MAIN_WITH(TestObject, netns::enterOwnNetwork(), QTEST_QAPP_SETUP(QCoreApplication))

// QTEST_MAIN and QTEST_GUILESS_MAIN for tests whose peers take fixed addresses and ports.
#define TG_FIXED_PORTS_TEST_MAIN(TestObject) \
    TG_NETNS_MAIN_WITH(TestObject, netns::enterOwnNetworkOrTakeTurns(), QTEST_MAIN_SETUP())
#define TG_FIXED_PORTS_GUILESS_TEST_MAIN(TestObject) \
    TG_NETNS_MAIN_WITH(TestObject, netns::enterOwnNetworkOrTakeTurns(), QTEST_QAPP_SETUP(QCoreApplication))
