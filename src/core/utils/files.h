#pragma once
// File writing that never leaves a half-written file. Pure functions, any thread.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::files {

// The outcome of a write: success, or the system error of the step that failed.
struct WriteResult {
    int code = 0;       // errno of the failed step (0 when the cause is not a system error)
    std::string error;  // Python's str(e) of the failure, for the log; empty on success

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    // Why, in the user's words ("disque plein", "support en lecture seule", …).
    std::string reason() const;
};

// The French words shown to the user for a failed write's errno.
std::string failure_reason(int code);

// Writes `content` to `tmp`, flushes it to disk, then renames it over `target` (an atomic
// replacement on the same file system). A leftover `tmp` of an earlier run is replaced.
// When `tmp` could not be written completely, `target` is left exactly as it was. When only
// the rename is refused (target busy, mounted over), the content is written into `target`
// itself, its old content kept in memory and put back if that write fails. `tmp` never
// survives the call. The new file keeps the old one's permission bits.
WriteResult write_atomic(const std::filesystem::path& target, const std::filesystem::path& tmp,
                         std::string_view content);

// How old a uniquely named temporary file must be to count as left by a killed writer.
inline constexpr std::chrono::seconds kStaleTempAge{600};

// Removes the files beside `target` named `target`'s name + `marker` + anything (temporary
// files of uniquely named writes) that are older than `older_than`: writers killed mid-way.
void remove_stale_temps(const std::filesystem::path& target, std::string_view marker,
                        std::chrono::seconds older_than = kStaleTempAge);

// Appends `content` to `path` (created when missing). Returns an empty text or the error.
std::string append(const std::filesystem::path& path, std::string_view content);

// Reads a whole file; false when it cannot be read.
bool read_all(const std::filesystem::path& path, std::string& out);

// Python's str(e) of an OSError-like failure: "[Errno N] text: 'path'".
std::string errno_text(int err, const std::filesystem::path& path);

}  // namespace orvan::files
