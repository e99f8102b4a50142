// Fatal-fault handler: an unhandled structured exception (access violation, illegal
// instruction, division by zero, stack overflow…) or abort() writes the faulting thread's
// stack, walked with StackWalk64 and named through dbghelp, to the crash descriptor; then the
// fault ends the process as it would have.
#include <windows.h>
#include <dbghelp.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/windows/windows_os.h"

namespace orvan::platform {

namespace {

std::atomic<int> g_fd{-1};
std::atomic<bool> g_in_fault{false};
bool g_symbols = false;

void write_str(const char* s) {
    const int fd = g_fd.load();
    const size_t len = std::strlen(s);
    if (fd >= 0) {
        (void)_write(fd, s, static_cast<unsigned>(len));
    } else {
        DWORD n = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), s, static_cast<DWORD>(len), &n, nullptr);
    }
}

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION (violation d'accès)";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION (instruction illégale)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO (division par zéro)";
        case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "EXCEPTION_FLT_DIVIDE_BY_ZERO (division par zéro)";
        case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW (pile saturée)";
        case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR (erreur de page)";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED (hors limites)";
        case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION (instruction privilégiée)";
        default: return "exception fatale";
    }
}

void write_stack(CONTEXT ctx, const char* title) {
    char line[512];
    std::snprintf(line, sizeof line, "Thread %lu%s:\n", GetCurrentThreadId(), title);
    write_str(line);
    const HANDLE process = GetCurrentProcess();
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = ctx.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = ctx.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = ctx.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    alignas(SYMBOL_INFO) char symbol_buf[sizeof(SYMBOL_INFO) + 256];
    for (int i = 0; i < 64; ++i) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, GetCurrentThread(), &frame, &ctx, nullptr,
                         SymFunctionTableAccess64, SymGetModuleBase64, nullptr) ||
            frame.AddrPC.Offset == 0)
            break;
        const DWORD64 pc = frame.AddrPC.Offset;
        char module[MAX_PATH] = "?";
        const DWORD64 base = g_symbols ? SymGetModuleBase64(process, pc) : 0;
        if (base) {
            char full[MAX_PATH];
            if (GetModuleFileNameA(reinterpret_cast<HMODULE>(base), full, MAX_PATH)) {
                const char* slash = std::strrchr(full, '\\');
                std::snprintf(module, sizeof module, "%s", slash ? slash + 1 : full);
            }
        }
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbol_buf);
        std::memset(symbol_buf, 0, sizeof symbol_buf);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 255;
        DWORD64 displacement = 0;
        if (g_symbols && SymFromAddr(process, pc, &displacement, symbol))
            std::snprintf(line, sizeof line, "  #%d 0x%016llx %s+0x%llx %s+0x%llx\n", i,
                          static_cast<unsigned long long>(pc), module, static_cast<unsigned long long>(pc - base),
                          symbol->Name, static_cast<unsigned long long>(displacement));
        else
            std::snprintf(line, sizeof line, "  #%d 0x%016llx %s+0x%llx\n", i, static_cast<unsigned long long>(pc),
                          module, static_cast<unsigned long long>(pc - base));
        write_str(line);
    }
    write_str("\n");
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    if (!g_in_fault.exchange(true)) {
        char line[256];
        std::snprintf(line, sizeof line, "Fatal error: %s, code 0x%08lx\n\n",
                      exception_name(info->ExceptionRecord->ExceptionCode), info->ExceptionRecord->ExceptionCode);
        write_str(line);
        write_stack(*info->ContextRecord, " (most recent call first, faulting thread)");
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) {
    if (!g_in_fault.exchange(true)) {
        write_str("Fatal error: abort (abandon)\n\n");
        CONTEXT ctx{};
        RtlCaptureContext(&ctx);
        write_stack(ctx, " (most recent call first, faulting thread)");
    }
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

bool install_windows_fault_handler(int fd) {
    g_fd.store(fd);
    static const bool symbols = [] {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }();
    g_symbols = symbols;
    SetUnhandledExceptionFilter(on_unhandled);
    // No "report to Microsoft" box: the program ends after the stack is written.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    return std::signal(SIGABRT, on_abort) != SIG_ERR;
}

}  // namespace orvan::platform
