#pragma once
// A virtual X server of the test's own. Recordings copy pixels from the screen, so windows
// of other tests running at the same time must not lie on it. Call before the application
// object exists (initMain); the server ends with the test program.
#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace testdisplay {

struct Server {
    pid_t pid = -1;
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

inline Server &server()
{
    static Server instance;
    return instance;
}

// Starts Xvfb with one screen of the given size and points DISPLAY at it. False when the
// server could not be started (the test then fails on its first window).
inline bool startPrivateDisplay(const char *screenSize = "1600x1000x24")
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screenSize, "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    server().pid = child;
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (number.empty())
        return false;
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

} // namespace testdisplay
