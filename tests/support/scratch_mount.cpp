#include "support/scratch_mount.h"

#ifndef _WIN32  // POSIX only; see the _windows.cpp file beside it

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvan::testing {

namespace fs = std::filesystem;

namespace {

// Once per process: a mount namespace of its own, so a test killed mid-way leaves no mount
// behind. Without one (threads already running, no privilege) the mounts are global and the
// destructor undoes them.
void private_namespace_once() {
    static const bool done = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)done;
}

std::string why(const char* what) {
    return std::string(what) + " : " + std::strerror(errno);
}

}  // namespace

ScratchMount ScratchMount::tmpfs(const fs::path& dir, std::size_t bytes) {
    ScratchMount m;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (::geteuid() != 0) {
        m.m_failure = "il faut être root";
        return m;
    }
    private_namespace_once();
    m.m_options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, m.m_options.c_str()) != 0) {
        m.m_failure = why("mount -t tmpfs");
        return m;
    }
    m.m_where = dir;
    return m;
}

ScratchMount ScratchMount::bind(const fs::path& source, const fs::path& target) {
    ScratchMount m;
    if (::geteuid() != 0) {
        m.m_failure = "il faut être root";
        return m;
    }
    private_namespace_once();
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m.m_failure = why("mount --bind");
        return m;
    }
    m.m_where = target;
    return m;
}

ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : m_where(std::move(other.m_where)),
      m_options(std::move(other.m_options)),
      m_failure(std::move(other.m_failure)) {
    other.m_where.clear();
}

ScratchMount::~ScratchMount() {
    if (!m_where.empty()) ::umount2(m_where.c_str(), MNT_DETACH);
}

bool ScratchMount::set_read_only(bool read_only) {
    if (m_where.empty()) return false;
    const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    return ::mount(nullptr, m_where.c_str(), nullptr, flags, m_options.c_str()) == 0;
}

void fill_disk(const fs::path& dir, std::size_t leave) {
    const fs::path filler = dir / "filler.bin";
    int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string block(1024, 'x');
    for (;;) {
        struct statvfs st {};
        if (::fstatvfs(fd, &st) != 0) break;
        const unsigned long long free_bytes =
            static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
        if (free_bytes <= leave) break;
        const std::size_t n = std::min<unsigned long long>(block.size(), free_bytes - leave);
        if (::write(fd, block.data(), n) <= 0) break;
    }
    ::close(fd);
}

}  // namespace orvan::testing

#endif  // _WIN32
