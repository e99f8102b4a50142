#include "core/utils/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvan::files {

namespace fs = std::filesystem;

namespace {

// Writes everything to an open descriptor; false with errno set on failure.
bool write_fd(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string write_file(const fs::path& path, std::string_view content, int flags, bool sync) {
    int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return errno_text(errno, path);
    if (!write_fd(fd, content) || (sync && ::fsync(fd) != 0)) {
        int err = errno;
        ::close(fd);
        return errno_text(err, path);
    }
    if (::close(fd) != 0) return errno_text(errno, path);
    return {};
}

}  // namespace

std::string errno_text(int err, const fs::path& path) {
    return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() +
           "'";
}

std::string write_atomic(const fs::path& target, const fs::path& tmp, std::string_view content) {
    std::string err = write_file(tmp, content, O_CREAT | O_TRUNC, true);
    if (err.empty()) {
        if (::rename(tmp.c_str(), target.c_str()) != 0) err = errno_text(errno, target);
    }
    if (!err.empty()) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return err;
    }
    // Make the rename itself durable.
    int dfd = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::string write_direct(const fs::path& path, std::string_view content) {
    return write_file(path, content, O_CREAT | O_TRUNC, true);
}

std::string append(const fs::path& path, std::string_view content) {
    return write_file(path, content, O_CREAT | O_APPEND, false);
}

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
