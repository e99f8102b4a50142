// The shell's "open" action, detached processes, and programs whose output is read.
#include <windows.h>
#include <shellapi.h>

#include "platform/path_text.h"
#include "platform/windows/com.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_os.h"

namespace orvan::platform {

using win::widen;

namespace {

struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

std::wstring quote_windows_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');  // before the closing quote
    out += L'"';
    return out;
}

OpResult WindowsOs::shell_open(const std::string& target) {
    if (target.empty()) return OpResult::failure("ouverture impossible : cible vide");
    win::ComScope com;  // the shell may hand the verb to a COM handler
    const std::wstring file = widen(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return OpResult::failure(win::error_line("ouverture de " + target, GetLastError()));
    return OpResult::success();
}

OpResult WindowsOs::start_process(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& workdir) {
    if (program.empty()) return OpResult::failure("démarrage impossible : programme vide");
    std::wstring line = quote_windows_argument(widen(program));
    for (const auto& a : args) line += L" " + quote_windows_argument(widen(a));
    const std::wstring dir = widen(workdir);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The program's own name first: CreateProcessW would otherwise search the working folder
    // of this process before PATH with the first word of a line that has spaces.
    const std::wstring app = widen(program);
    const bool has_folder = app.find_first_of(L"\\/") != std::wstring::npos;
    if (!CreateProcessW(has_folder ? app.c_str() : nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return OpResult::failure(win::error_line("démarrage de " + program, GetLastError()));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return OpResult::success();
}

OpResult WindowsOs::power_off() {
    return start_process("shutdown", {"/s", "/t", "0"}, "");
}

std::optional<std::string> run_captured(const std::wstring& command_line, std::chrono::milliseconds limit) {
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end, write_end;
    if (!CreatePipe(&read_end.h, &write_end.h, &sa, 0)) return std::nullopt;
    SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = write_end.h;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi{};
    std::wstring line = command_line;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &si, &pi))
        return std::nullopt;
    Handle process{pi.hProcess};
    CloseHandle(pi.hThread);
    CloseHandle(write_end.h);
    write_end.h = nullptr;
    std::string out;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    char buf[4096];
    for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(read_end.h, nullptr, 0, nullptr, &avail, nullptr)) break;  // closed: done
        if (avail) {
            DWORD got = 0;
            if (!ReadFile(read_end.h, buf, std::min<DWORD>(avail, sizeof buf), &got, nullptr) || got == 0) break;
            out.append(buf, got);
            continue;
        }
        if (GetTickCount64() >= deadline) {
            TerminateProcess(process.h, 1);
            return std::nullopt;
        }
        if (WaitForSingleObject(process.h, 20) == WAIT_OBJECT_0) {
            // Gone: what it wrote is still in the pipe.
            while (PeekNamedPipe(read_end.h, nullptr, 0, nullptr, &avail, nullptr) && avail) {
                DWORD got = 0;
                if (!ReadFile(read_end.h, buf, std::min<DWORD>(avail, sizeof buf), &got, nullptr) || !got) break;
                out.append(buf, got);
            }
            break;
        }
    }
    const DWORD left = deadline > GetTickCount64() ? static_cast<DWORD>(deadline - GetTickCount64()) : 0;
    if (WaitForSingleObject(process.h, left) != WAIT_OBJECT_0) {
        TerminateProcess(process.h, 1);
        return std::nullopt;
    }
    DWORD code = 1;
    GetExitCodeProcess(process.h, &code);
    if (code != 0) return std::nullopt;
    return out;
}

}  // namespace orvan::platform
