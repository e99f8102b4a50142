#include "core/utils/files.h"

#ifndef _WIN32  // the Windows forms of the writes are in files_windows.cpp
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvan::files {

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

// Writes everything at `offset` (or at the current position when negative); false with errno
// set on failure.
bool write_fd(int fd, std::string_view content, off_t offset = -1) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = offset < 0 ? ::write(fd, p, left) : ::pwrite(fd, p, left, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

// Reads the whole open file from its start; false with errno set on failure.
bool read_fd(int fd, std::string& out) {
    out.clear();
    char buf[1 << 16];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
        offset += n;
    }
}

WriteResult failure(int err, const fs::path& path) {
    return {err, errno_text(err, path)};
}

void sync_folder(const fs::path& file) {
    int dfd = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Writes the complete temporary file. A leftover of a killed save (any content, any mode, an
// empty folder) is removed first, and a link there is never followed.
WriteResult write_temp(const fs::path& tmp, std::string_view content, mode_t mode) {
    if (::unlink(tmp.c_str()) != 0 && errno == EISDIR) ::rmdir(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return failure(errno, tmp);
    (void)::fchmod(fd, mode);  // the umask does not narrow a mode copied from the old file
    if (!write_fd(fd, content) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return failure(err, tmp);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return failure(err, tmp);
    }
    return {};
}

// Puts `content` into the existing `target` without a rename. The old content is read first
// and written back when the new one cannot be put in place whole; a larger content reserves
// its room before the first byte of the old one is overwritten. `opened` tells whether the
// target could be opened as a regular file at all.
WriteResult write_in_place(const fs::path& target, std::string_view content, bool& opened) {
    opened = false;
    int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return failure(errno, target);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(EISDIR, target);
    }
    opened = true;
    std::string old;
    if (!read_fd(fd, old)) {
        const int err = errno;
        ::close(fd);
        return failure(err, target);
    }
    if (content.size() > old.size()) {
        const int r = ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
        if (r != 0 && r != EOPNOTSUPP && r != EINVAL && r != ENOSYS) {
            (void)::ftruncate(fd, static_cast<off_t>(old.size()));
            ::close(fd);
            return failure(r, target);
        }
    }
    if (!write_fd(fd, content, 0) || ::ftruncate(fd, static_cast<off_t>(content.size())) != 0 ||
        ::fsync(fd) != 0) {
        const int err = errno;
        (void)write_fd(fd, old, 0);
        (void)::ftruncate(fd, static_cast<off_t>(old.size()));
        (void)::fsync(fd);
        ::close(fd);
        return failure(err, target);
    }
    if (::close(fd) != 0) return failure(errno, target);
    return {};
}

}  // namespace
#endif

std::string failure_reason(int code) {
    switch (code) {
        case 0: return "erreur inconnue";
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "disque plein";
        case EROFS: return "support en lecture seule";
        case EACCES:
        case EPERM: return "permission refusée";
        case EISDIR: return "un dossier porte ce nom";
        case ENOENT: return "dossier introuvable";
        case EBUSY: return "fichier occupé";
        case EIO: return "erreur d'entrée-sortie";
        default: return "erreur système " + std::to_string(code);
    }
}

std::string WriteResult::reason() const {
    return failure_reason(code);
}

std::string errno_text(int err, const fs::path& path) {
    return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() +
           "'";
}

#ifndef _WIN32
WriteResult write_atomic(const fs::path& target, const fs::path& tmp, std::string_view content) {
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 0777;
    if (WriteResult r = write_temp(tmp, content, mode); !r) return r;
    if (::rename(tmp.c_str(), target.c_str()) == 0) {
        sync_folder(target);  // make the rename itself durable
        return {};
    }
    // The complete new content is in `tmp`; only the replacement was refused.
    const WriteResult refused = failure(errno, target);
    bool opened = false;
    WriteResult in_place = write_in_place(target, content, opened);
    ::unlink(tmp.c_str());
    if (in_place) return {};
    return opened ? in_place : refused;
}
#endif

void remove_stale_temps(const fs::path& target, std::string_view marker,
                        std::chrono::seconds older_than) {
    const std::string prefix = target.filename().string() + std::string(marker);
    const auto limit = fs::file_time_type::clock::now() - older_than;
    std::error_code ec;
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->last_write_time(e2) > limit || e2) continue;
        fs::remove(it->path(), e2);
    }
}

#ifndef _WIN32
std::string append(const fs::path& path, std::string_view content) {
    int fd = ::open(path.c_str(), O_CREAT | O_APPEND | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return errno_text(errno, path);
    if (!write_fd(fd, content)) {
        const int err = errno;
        ::close(fd);
        return errno_text(err, path);
    }
    if (::close(fd) != 0) return errno_text(errno, path);
    return {};
}
#endif

bool read_all(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Straight into the text, sized from the file (a stream copy costs several times the read
    // for a large library); whatever the file holds beyond that size is read after it.
    std::string data;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > 0 && size < data.max_size() / 2) {
        data.resize(static_cast<size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<size_t>(in.gcount()));
    }
    if (!in.eof()) {
        char buf[1 << 16];
        while (in.read(buf, sizeof buf) || in.gcount() > 0)
            data.append(buf, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return false;
    out = std::move(data);
    return true;
}

}  // namespace orvan::files
