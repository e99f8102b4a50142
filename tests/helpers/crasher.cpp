// Arms the Windows fault handler on the file named by argv[1], then dies as argv[2] says:
// "segv" (access violation), "abort", "div" (integer division by zero).
#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <cstring>

#include "platform/windows/windows_os.h"

namespace {
volatile int g_zero = 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int fd = _open(argv[1], _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
    orvan::platform::WindowsOs os;
    if (!os.install_fatal_fault_handler(fd)) return 3;
    if (std::strcmp(argv[2], "segv") == 0) {
        volatile int* p = nullptr;
        *p = 1;
    } else if (std::strcmp(argv[2], "abort") == 0) {
        std::abort();
    } else if (std::strcmp(argv[2], "div") == 0) {
        return 10 / g_zero;
    }
    return 0;
}
