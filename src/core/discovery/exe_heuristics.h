#pragma once
// Telling a game's executable from the programs shipped beside it. Stateless queries of the
// file system; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/discovery/scan_config.h"

namespace orvan::discovery {

// Lower-case keywords refused anywhere in the lower-cased file name, in their order.
extern const std::array<std::string_view, 74> EXCLUDE_KEYWORDS;

// The verdict on one file and, in plain French, the step that decided it.
struct ExeVerdict {
    bool game = false;
    std::string reason;
};
ExeVerdict explain_probable_game_exe(const std::filesystem::path& path, int min_size_mb,
                                     bool include_launchers, bool allow_tiny = false);

// True when `path` looks like a game's executable. Never fails: any error is a refusal.
bool is_probable_game_exe(const std::filesystem::path& path, int min_size_mb,
                          bool include_launchers, bool allow_tiny = false);
inline bool is_probable_game_exe(const std::filesystem::path& path, const ScanParams& p) {
    return is_probable_game_exe(path, p.min_size_mb, p.include_launchers, p.allow_tiny);
}

// The predicate `is_probable_game_exe` in its two halves, for walks that learn a file's type
// from the folder listing and query its status only once its name has passed. The second
// chance's facts about a folder (store marker, data file beside, build folder) are worked out
// once for a run of files of that folder. One thread at a time.
class ExeJudge {
public:
    explicit ExeJudge(const ScanParams& params) : m_params(params) {}
    // The name steps: true when the file name (the last component alone) refuses the file.
    bool refuses_name(std::string_view file_name) const;
    // The size steps for an existing regular file of `bytes` bytes whose name passed, lying in
    // the folder of UTF-8 path text `folder` ("" for the current folder). Never fails.
    bool accepts_size(std::string_view file_name, const std::string& folder, std::uintmax_t bytes);

private:
    ScanParams m_params;
    std::optional<std::string> m_dir;     // the folder whose facts follow
    std::optional<std::string> m_chance;  // no value: no such folder; "": none applies
};

// Every file named *.exe (any letter case) in `folder` and all its subfolders, in walk order:
// a folder's own files before its subfolders. Unreadable folders are skipped; links to folders
// are not followed.
std::vector<std::filesystem::path> find_exe_files(const std::filesystem::path& folder);

// The largest probable executable of a game folder: the *.exe files ordered by size, largest
// first (a vanished file counts 0, equal sizes keep walk order), and the first one the
// predicate accepts with `params` (or, with `second_chance`, with `allow_tiny` forced on).
// No value when none passes. Throws std::filesystem::filesystem_error when a size can't be read.
std::optional<std::filesystem::path> largest_probable_exe(const std::filesystem::path& folder,
                                                          const ScanParams& params,
                                                          bool second_chance = false);

}  // namespace orvan::discovery
