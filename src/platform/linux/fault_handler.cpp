// Fatal-fault handler: on a fatal signal, writes the stack of every thread into the crash file.
// The crashing thread writes its own stack, then asks each other thread, through a real-time
// signal, to write its own; only async-signal-safe calls are made inside the handlers.

#include "platform/linux/linux_os.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace orvan::platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Stays -1 until installation; both handlers then fall back to standard error. The descriptor is
// kept, not duplicated, so it must stay open as long as the handlers are installed.
std::atomic<int> g_fd{-1};
// Set by the first fatal signal and never cleared, so one process writes one report.
std::atomic<bool> g_in_fault{false};
// The tid whose turn it is to write, 0 for none. With g_dump_done it forms the handshake between
// the faulting thread and the one it asks.
std::atomic<long> g_dump_target{0};
std::atomic<bool> g_dump_done{false};
int g_dump_signal = 0;
char g_alt_stack[64 * 1024];

long current_tid() {
    return static_cast<long>(syscall(SYS_gettid));
}

// Loops because write may accept only part of the text; any error drops the rest, as a handler has
// nobody to report it to.
void write_str(int fd, const char* s) {
    size_t len = std::strlen(s);
    while (len > 0) {
        ssize_t n = ::write(fd, s, len);
        if (n <= 0) return;
        s += n;
        len -= static_cast<size_t>(n);
    }
}

// Fills the buffer from its end, since digits come out lowest first: -42 stores '2', then '4',
// then '-', and prints from there. Stopping at index 1 keeps a slot for the sign.
void write_num(int fd, long v) {
    char buf[24];
    int i = sizeof buf - 1;
    buf[i] = '\0';
    bool neg = v < 0;
    unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (neg) buf[--i] = '-';
    write_str(fd, buf + i);
}

// The thread's name as the kernel keeps it (/proc/self/task/<tid>/comm).
void write_thread_name(int fd, long tid) {
    // Large enough for the 16-character prefix, at most 23 digits, "/comm" and the terminator: 45
    // bytes.
    char path[64] = "/proc/self/task/";
    char num[24];
    int i = sizeof num - 1;
    num[i] = '\0';
    long t = tid;
    do {
        num[--i] = static_cast<char>('0' + t % 10);
        t /= 10;
    } while (t && i > 0);
    std::strcat(path, num + i);
    std::strcat(path, "/comm");
    int cfd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (cfd < 0) return;
    char name[32];
    ssize_t n = ::read(cfd, name, sizeof name - 1);
    ::close(cfd);
    if (n <= 0) return;
    if (name[n - 1] == '\n') --n;
    name[n] = '\0';
    write_str(fd, " \"");
    write_str(fd, name);
    write_str(fd, "\"");
}

// backtrace sees only the calling thread's stack, which is why each thread has to run this itself.
void write_own_stack(int fd, const char* role) {
    long tid = current_tid();
    write_str(fd, "Thread ");
    write_num(fd, tid);
    write_thread_name(fd, tid);
    write_str(fd, role);
    write_str(fd, ":\n");
    void* frames[kMaxFrames];
    int n = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, n, fd);
    write_str(fd, "\n");
}

void dump_signal_handler(int, siginfo_t*, void*) {
    int fd = g_fd.load();
    // A thread that answers after its turn has passed writes nothing, so its stack cannot land in
    // the middle of another's.
    if (current_tid() != g_dump_target.load()) return;
    write_own_stack(fd < 0 ? STDERR_FILENO : fd, "");
    g_dump_done.store(true);
}

// Walks /proc/self/task with raw getdents64 (no allocation).
void dump_other_threads(int fd) {
    int dfd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    const long self = current_tid();
    const long pid = static_cast<long>(::getpid());
    int waited_ms = 0;
    alignas(8) char buf[4096];
    for (;;) {
        long n = syscall(SYS_getdents64, dfd, buf, sizeof buf);
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            struct Dirent64 {
                unsigned long long d_ino;
                long long d_off;
                unsigned short d_reclen;
                unsigned char d_type;
                char d_name[1];
            };
            auto* d = reinterpret_cast<Dirent64*>(buf + off);
            // Records vary in length. Advancing here, before any continue below, keeps the loop
            // moving past skipped entries.
            off += d->d_reclen;
            long tid = 0;
            // Rejects "." and ".."; a name such as "417" builds up as 4, 41, 417.
            bool numeric = d->d_name[0] != '\0';
            for (const char* c = d->d_name; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    numeric = false;
                    break;
                }
                tid = tid * 10 + (*c - '0');
            }
            if (!numeric || tid == self) continue;
            // A thread that answers does so within microseconds; one that blocks every signal
            // (some driver threads do) never will: wait 50 ms at most, and 2 s in all.
            if (waited_ms >= 2000) {
                // Once the budget is spent, for example by 40 silent threads at 50 ms each, the
                // remaining threads are still listed by name.
                write_str(fd, "Thread ");
                write_num(fd, tid);
                write_thread_name(fd, tid);
                write_str(fd, ": (pile non demandée, délai dépassé)\n\n");
                continue;
            }
            // Cleared before the target is published and the signal sent; clearing it later could
            // erase the answer and waste the full wait.
            g_dump_done.store(false);
            g_dump_target.store(tid);
            // Fails when the thread has exited since the listing; it is then left out.
            if (syscall(SYS_tgkill, pid, tid, g_dump_signal) != 0) continue;
            for (int i = 0; i < 50 && !g_dump_done.load(); ++i, ++waited_ms) {
                struct timespec ts{0, 1000000};
                nanosleep(&ts, nullptr);
            }
            if (!g_dump_done.load()) {
                write_str(fd, "Thread ");
                write_num(fd, tid);
                write_thread_name(fd, tid);
                write_str(fd, ": (pile indisponible)\n\n");
            }
        }
    }
    // No thread has tid 0, so a signal delivered late is ignored.
    g_dump_target.store(0);
    ::close(dfd);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV (erreur de segmentation)";
        case SIGBUS: return "SIGBUS (erreur de bus)";
        case SIGILL: return "SIGILL (instruction illégale)";
        case SIGFPE: return "SIGFPE (exception arithmétique)";
        case SIGABRT: return "SIGABRT (abandon)";
        default: return "signal fatal";
    }
}

void fatal_signal_handler(int sig, siginfo_t*, void*) {
    // Also taken when another thread faults while the report is being written.
    if (g_in_fault.exchange(true)) {
        // A second fault while dumping: give up and let the default action happen.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    int fd = g_fd.load();
    if (fd < 0) fd = STDERR_FILENO;
    write_str(fd, "Fatal error: ");
    write_str(fd, signal_name(sig));
    write_str(fd, "\n\n");
    write_own_stack(fd, " (most recent call first, faulting thread)");
    dump_other_threads(fd);
    fsync(fd);
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and ends the process
    // by the default action on return.
    raise(sig);
}

}  // namespace

bool install_linux_fault_handler(int fd) {
    g_fd.store(fd);
    // backtrace() loads its unwinder on first use; do it now, outside any handler.
    void* warm[2];
    backtrace(warm, 2);
    // Chosen before any handler is installed, because the fatal handler reads it to signal the
    // other threads.
    g_dump_signal = SIGRTMIN + 3;

    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof g_alt_stack;
    // Lets the fatal handler run after a stack overflow. An alternate stack belongs to the calling
    // thread only.
    sigaltstack(&ss, nullptr);

    struct sigaction dump{};
    dump.sa_sigaction = dump_signal_handler;
    // SA_RESTART lets many system calls interrupted by the dump resume instead of failing with
    // EINTR.
    dump.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&dump.sa_mask);
    if (sigaction(g_dump_signal, &dump, nullptr) != 0) return false;

    bool ok = true;
    for (int sig : kFatalSignals) {
        struct sigaction sa{};
        sa.sa_sigaction = fatal_signal_handler;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        // One refusal makes the result false, but the remaining signals still get their handler.
        if (sigaction(sig, &sa, nullptr) != 0) ok = false;
    }
    return ok;
}

}  // namespace orvan::platform
