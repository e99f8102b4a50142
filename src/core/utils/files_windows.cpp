// The Windows forms of the durable writes of files.cpp: the temporary file is written and
// flushed (FlushFileBuffers), then moved over the target with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); a refused move writes in place, the
// old content kept to be put back. System errors are reported as the errno values they mean.
#ifdef _WIN32

#include <windows.h>

#include <cerrno>

#include "core/utils/files.h"

namespace orvan::files {

namespace fs = std::filesystem;

namespace {

int errno_of(DWORD err) {
    switch (err) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return EBUSY;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_DIRECTORY: return EISDIR;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        default: return EIO;
    }
}

WriteResult failure(DWORD err, const fs::path& path) {
    const int code = errno_of(err);
    return {code, errno_text(code, path)};
}

class File {
public:
    explicit File(HANDLE h) : m_h(h) {}
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_h; }
    bool close() {
        if (!ok()) return true;
        const bool r = CloseHandle(m_h) != 0;
        m_h = INVALID_HANDLE_VALUE;
        return r;
    }

private:
    HANDLE m_h;
};

bool write_all(HANDLE h, std::string_view content) {
    size_t done = 0;
    while (done < content.size()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, content.data() + done, want, &n, nullptr)) return false;
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += n;
    }
    return true;
}

bool read_all_handle(HANDLE h, std::string& out) {
    out.clear();
    char buf[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) return false;
        if (n == 0) return true;
        out.append(buf, n);
    }
}

bool rewind_and_write(HANDLE h, std::string_view content) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !write_all(h, content) || !SetEndOfFile(h)) return false;
    return FlushFileBuffers(h) != 0;
}

// A leftover of a killed save (any content, an empty folder) goes first; a link there is
// replaced, never followed.
WriteResult write_temp(const fs::path& tmp, std::string_view content) {
    const std::wstring wtmp = tmp.wstring();
    if (!DeleteFileW(wtmp.c_str()) && GetLastError() == ERROR_ACCESS_DENIED) {
        // A read-only leftover, or an empty folder of that name.
        const DWORD attributes = GetFileAttributesW(wtmp.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveDirectoryW(wtmp.c_str());
        } else if (attributes != INVALID_FILE_ATTRIBUTES) {
            SetFileAttributesW(wtmp.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(wtmp.c_str());
        }
    }
    File f(CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!f.ok()) return failure(GetLastError(), tmp);
    if (!write_all(f.get(), content) || !FlushFileBuffers(f.get())) {
        const DWORD err = GetLastError();
        f.close();
        DeleteFileW(wtmp.c_str());
        return failure(err, tmp);
    }
    if (!f.close()) {
        const DWORD err = GetLastError();
        DeleteFileW(wtmp.c_str());
        return failure(err, tmp);
    }
    return {};
}

WriteResult write_in_place(const fs::path& target, std::string_view content, bool& opened) {
    opened = false;
    File f(CreateFileW(target.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!f.ok()) return failure(GetLastError(), target);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(f.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return failure(ERROR_DIRECTORY, target);
    opened = true;
    std::string old;
    if (!read_all_handle(f.get(), old)) return failure(GetLastError(), target);
    if (!rewind_and_write(f.get(), content)) {
        const DWORD err = GetLastError();
        (void)rewind_and_write(f.get(), old);
        return failure(err, target);
    }
    if (!f.close()) return failure(GetLastError(), target);
    return {};
}

}  // namespace

WriteResult write_atomic(const fs::path& target, const fs::path& tmp, std::string_view content) {
    if (WriteResult r = write_temp(tmp, content); !r) return r;
    if (MoveFileExW(tmp.wstring().c_str(), target.wstring().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    // The complete new content is in `tmp`; only the replacement was refused.
    const WriteResult refused = failure(GetLastError(), target);
    bool opened = false;
    WriteResult in_place = write_in_place(target, content, opened);
    DeleteFileW(tmp.wstring().c_str());
    if (in_place) return {};
    return opened ? in_place : refused;
}

std::string append(const fs::path& path, std::string_view content) {
    File f(CreateFileW(path.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.ok()) return errno_text(errno_of(GetLastError()), path);
    if (!write_all(f.get(), content)) return errno_text(errno_of(GetLastError()), path);
    if (!f.close()) return errno_text(errno_of(GetLastError()), path);
    return {};
}

}  // namespace orvan::files

#endif  // _WIN32
