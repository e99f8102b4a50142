// The quit pipe's Windows form: Ctrl+C, Ctrl+Break, the console's closing, logoff and
// shutdown reach a console control handler, which writes one byte to a C runtime pipe.
#include "platform/quit_signals.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace orvan::platform {

namespace {
int g_pipe[2] = {-1, -1};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            const char b = 1;
            if (g_pipe[1] >= 0) (void)_write(g_pipe[1], &b, 1);
            return TRUE;
        }
        default:
            return FALSE;
    }
}
}  // namespace

int install_quit_signal_pipe() {
    if (g_pipe[0] >= 0) return g_pipe[0];
    if (_pipe(g_pipe, 256, _O_BINARY | _O_NOINHERIT) != 0) return -1;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    return g_pipe[0];
}

// Reads what is there without waiting: the C runtime's pipes cannot be made non-blocking.
void drain_quit_signal_pipe(int fd) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return;
    char buf[64];
    DWORD avail = 0;
    while (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
        if (_read(fd, buf, avail < sizeof buf ? avail : sizeof buf) <= 0) return;
    }
}

}  // namespace orvan::platform
