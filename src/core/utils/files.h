#pragma once
// File writing that never leaves a half-written file. Pure functions, any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::files {

// Writes `content` to `tmp`, flushes it to disk, then renames it over `target` (an atomic
// replacement on the same file system). Returns an empty text on success, else the error;
// on failure `target` is left as it was and `tmp` is removed.
std::string write_atomic(const std::filesystem::path& target, const std::filesystem::path& tmp,
                         std::string_view content);

// Writes `content` straight into `path` (truncating it). Returns an empty text or the error.
std::string write_direct(const std::filesystem::path& path, std::string_view content);

// Appends `content` to `path` (created when missing). Returns an empty text or the error.
std::string append(const std::filesystem::path& path, std::string_view content);

// Reads a whole file; false when it cannot be read.
bool read_all(const std::filesystem::path& path, std::string& out);

// Python's str(e) of an OSError-like failure: "[Errno N] text: 'path'".
std::string errno_text(int err, const std::filesystem::path& path);

}  // namespace orvan::files
