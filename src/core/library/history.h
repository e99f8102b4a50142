#pragma once
// Past versions of the library file, kept in DATA_DIR/history/ so that a user's own mistake (a
// wrong bulk delete, a bad restore, a de-duplication that kept the wrong entry) can be undone:
// one on the first save of each day and one right before every restore, de-duplication and
// delete of more than one entry; the newest `kKeptVersions` stay. Plain functions over the
// file system, UI thread (or the thread that owns the library file).

#include <filesystem>
#include <string>
#include <vector>

namespace orvan::library::history {

// Why a version was kept; its key is part of the file name and of the listing.
enum class Reason {
    Daily,           // "daily": the file as it was before the first save of the day
    Restore,         // "restore": before a backup archive replaced the library
    Dedup,           // "dedup": before entries with the same command were removed
    Delete,          // "delete": before more than one entry was deleted
    HistoryRestore,  // "history-restore": before an older version was put back
};
std::string reason_key(Reason reason);

inline constexpr size_t kKeptVersions = 20;

// DATA_DIR/history for the library file DATA_DIR/games.json.
std::filesystem::path history_dir(const std::filesystem::path& db_file);

// One kept version; `number` 1 is the newest.
struct Version {
    int number = 0;
    std::filesystem::path file;
    std::string date;     // local time it was kept, "%Y-%m-%d %H:%M:%S"
    long long records = -1;  // entries it holds; -1 when it cannot be read as a library
    std::string reason;   // the reason's key
};

// Keeps the current content of `db_file` as a new version (nothing when the file does not
// exist or holds the same bytes as the newest version), then drops the oldest beyond
// `kKeptVersions`. Returns an empty text, or why the version could not be written.
std::string keep_version(const std::filesystem::path& db_file, Reason reason);

// Called before every save: keeps the file as it is when no version was kept yet today.
void keep_daily_version(const std::filesystem::path& db_file);

// The kept versions, newest first.
std::vector<Version> list_versions(const std::filesystem::path& db_file);

// Puts version `number` back into `db_file` (atomically), after keeping the current file.
// A version that is not a readable library is refused before anything is written. Returns an
// empty text or the French reason of the failure.
std::string restore_version(const std::filesystem::path& db_file, int number);

// Deletes every kept version (the factory reset keeps nothing).
void remove_all(const std::filesystem::path& db_file);

}  // namespace orvan::library::history
