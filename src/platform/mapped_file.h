#pragma once
// A whole file's bytes to read without copying them: mapped into memory where the system can
// (a large library then costs no copy and no zero-filled buffer), else read into memory. Any
// thread; the text stays valid until the object goes.
//
// A mapped file that is cut short by another program while it is read (truncated in place)
// cannot fault the process: the pages past the new end read as zeros, and `damaged()` says so
// afterwards. Callers that must not trust such a text check it, or compare the file's size and
// time before and after, as the library's reader does.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace orvan::platform {

class MappedFile {
public:
    // Opens `path`; on failure `ok()` is false and `error()` says why.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    std::string_view text() const { return {m_data, m_size}; }
    // Part of the text read as zeros because the file was cut short meanwhile.
    bool damaged() const;
    // The bytes are the file's own pages (false: a copy in memory).
    bool mapped() const { return m_slot >= 0; }

private:
    // The bytes read into memory instead (false, with `m_error`, when they cannot be).
    bool read_copy(const std::filesystem::path& path);

    const char* m_data = "";
    std::size_t m_size = 0;
    bool m_ok = false;
    int m_slot = -1;         // the guarded range's slot, for a mapping
    std::string m_copy;      // the bytes, when read instead of mapped
    std::string m_error;
};

}  // namespace orvan::platform
