#include "support/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifdef ORVAN_HAVE_XI
#include <X11/Xlib.h>
#endif

extern char** environ;

namespace orvan::testing {

PrivateXServer::PrivateXServer() {
    const char* offered = std::getenv("DISPLAY");
    if (!offered || !*offered) {
        m_why = "pas d'affichage X (DISPLAY n'est pas défini)";
        return;
    }
    m_display = offered;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return;  // no Xvfb here: the offered display
    }
    m_pid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    if (m_pid <= 0) return;
    kill(static_cast<pid_t>(m_pid), SIGTERM);
    int status = 0;
    waitpid(static_cast<pid_t>(m_pid), &status, 0);
}

#ifdef ORVAN_HAVE_XI
XPointerProbe::XPointerProbe(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}
XPointerProbe::~XPointerProbe() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}
std::pair<int, int> XPointerProbe::position() const {
    Display* d = static_cast<Display*>(m_display);
    Window root, child;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}
void XPointerProbe::warp(int x, int y) {
    Display* d = static_cast<Display*>(m_display);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
}
void XPointerProbe::no_acceleration() {
    Display* d = static_cast<Display*>(m_display);
    XChangePointerControl(d, True, True, 1, 1, 0);
    XSync(d, False);
}
#else
XPointerProbe::XPointerProbe(const std::string&) {}
XPointerProbe::~XPointerProbe() = default;
std::pair<int, int> XPointerProbe::position() const { return {0, 0}; }
void XPointerProbe::warp(int, int) {}
void XPointerProbe::no_acceleration() {}
#endif

}  // namespace orvan::testing
