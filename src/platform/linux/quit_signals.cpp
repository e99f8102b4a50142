/*
 * Turns SIGTERM, SIGINT and SIGHUP into a byte on a pipe, so that code watching the returned read
 * end can react outside the signal handler.
 */
#include "platform/quit_signals.h"

#include <fcntl.h>
#include <initializer_list>
#include <signal.h>
#include <unistd.h>

namespace orvan::platform {

namespace {
int g_pipe[2] = {-1, -1};

void on_quit_signal(int) {
    const char b = 1;
    if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &b, 1);
}
}  // namespace

int install_quit_signal_pipe() {
    if (g_pipe[0] >= 0) return g_pipe[0];
    // Non-blocking, so a full pipe cannot stall the handler and the drain loop ends once the pipe
    // is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction sa{};
        sa.sa_handler = on_quit_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
    return g_pipe[0];
}

void drain_quit_signal_pipe(int fd) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace orvan::platform
