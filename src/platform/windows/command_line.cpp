#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide.h"

namespace orvan::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(win::narrow(wide[i]));
    LocalFree(wide);
    return out;
}

void use_utf8_console() {
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace orvan::platform
