// A stand-in for a launched program in the Windows tests: appends one JSON-free line per run
// to the file named by ORVAN_RECORDER_LOG: the working folder, then each argument, separated
// by tabs, in UTF-8. "--sleep N" waits N milliseconds first (time-limit tests).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wstring(argv[1]) == L"--sleep") {
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        std::printf("slept\n");
        return 0;
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"--print") {
        std::printf("%s\n", argc >= 3 ? utf8(argv[2]).c_str() : "");
        return argc >= 4 ? _wtoi(argv[3]) : 0;
    }
    wchar_t log[32768];
    if (!GetEnvironmentVariableW(L"ORVAN_RECORDER_LOG", log, 32768)) return 2;
    wchar_t cwd[32768];
    GetCurrentDirectoryW(32768, cwd);
    std::string line = utf8(cwd);
    for (int i = 1; i < argc; ++i) line += "\t" + utf8(argv[i]);
    line += "\n";
    // Appended under an exclusive open, retried: several runs may end at once.
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE h = CreateFileW(log, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
            CloseHandle(h);
            return 0;
        }
        Sleep(10);
    }
    return 3;
}
