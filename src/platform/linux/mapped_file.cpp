#include "platform/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace orvan::platform {

namespace {

// Mapped ranges that a bus error inside may hit (the file shrank under the mapping). A fault
// there maps a zero page in place and marks the range; any other goes to the handler that was
// there before ours.
constexpr int kSlots = 32;
struct GuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> damaged{false};
    std::atomic<bool> used{false};
};
GuardedRange g_ranges[kSlots];
struct sigaction g_previous {};
std::mutex g_install_mutex;
std::uintptr_t g_page = 4096;  // set before the handler is installed (no sysconf inside it)

void chain(int sig, siginfo_t* info, void* context) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler == SIG_IGN) return;
    if (g_previous.sa_handler == SIG_DFL) {
        // The default action: a fault happens again on return and ends the process; a signal
        // sent by a program is sent again.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        (void)sigaction(sig, &dfl, nullptr);
        if (!info || info->si_code <= 0) (void)::raise(sig);
        return;
    }
    g_previous.sa_handler(sig);
}

void on_bus_error(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    for (GuardedRange& r : g_ranges) {
        const std::uintptr_t b = r.begin.load(std::memory_order_acquire);
        const std::uintptr_t e = r.end.load(std::memory_order_acquire);
        if (b == 0 || at < b || at >= e) continue;
        void* start = reinterpret_cast<void*>(at & ~(g_page - 1));
        if (::mmap(start, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;  // no zero page: a fault like any other
        r.damaged.store(true, std::memory_order_release);
        return;
    }
    chain(sig, info, context);
}

// Our handler in place, before the one found there (installed again when another took over).
bool ensure_handler() {
    std::lock_guard lock(g_install_mutex);
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0) return false;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &on_bus_error) return true;
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) g_page = static_cast<std::uintptr_t>(page);
    struct sigaction ours {};
    ours.sa_sigaction = &on_bus_error;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    g_previous = current;
    return sigaction(SIGBUS, &ours, nullptr) == 0;
}

int take_slot(const void* data, std::size_t size) {
    for (int k = 0; k < kSlots; ++k) {
        bool expected = false;
        if (!g_ranges[k].used.compare_exchange_strong(expected, true)) continue;
        g_ranges[k].damaged.store(false);
        g_ranges[k].end.store(reinterpret_cast<std::uintptr_t>(data) + size, std::memory_order_release);
        g_ranges[k].begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
        return k;
    }
    return -1;
}

std::string errno_text(int err, const std::filesystem::path& path) {
    return std::string(std::strerror(err)) + ": " + path.string();
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = errno_text(errno, path);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_error = errno_text(errno, path);
        ::close(fd);
        return;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (S_ISREG(st.st_mode) && size > 0 && ensure_handler()) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            m_slot = take_slot(p, size);
            if (m_slot >= 0) {
                ::close(fd);
                m_data = static_cast<const char*>(p);
                m_size = size;
                m_ok = true;
                return;
            }
            ::munmap(p, size);  // every slot taken: read it instead
        }
    }
    ::close(fd);
    // Not mappable (empty, a pipe, a special file) or no guard: the bytes read into memory.
    (void)read_copy(path);
}

MappedFile::~MappedFile() {
    if (m_slot < 0) return;
    GuardedRange& r = g_ranges[m_slot];
    r.begin.store(0, std::memory_order_release);
    r.end.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(m_data), m_size);
    r.used.store(false, std::memory_order_release);
}

bool MappedFile::damaged() const {
    return m_slot >= 0 && g_ranges[m_slot].damaged.load(std::memory_order_acquire);
}

}  // namespace orvan::platform
