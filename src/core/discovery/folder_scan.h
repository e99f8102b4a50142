#pragma once
// Games found without a store client: the walk of folders chosen by the user, and the records
// of files dropped on the grid. Plain functions; the walk runs on a scan task's thread, the drop
// records are built on the UI thread. Neither touches the library.

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/discovery/scan_config.h"
#include "core/library/game_record.h"

namespace orvan::discovery {

// Title of the folder scan's one task, and of its overlay and selection dialog.
inline constexpr const char* kFolderScanTaskTitle = "Dossiers choisis";
inline constexpr const char* kFolderScanTitle = "Sélection des jeux (dossiers choisis)";

// Platform and source tag of the folder scan's records, and of dropped files.
inline constexpr const char* kFolderScanPlatform = "Windows";
inline constexpr const char* kFolderScanTag = "custom-scan";
inline constexpr const char* kDropPlatform = "Custom";
inline constexpr const char* kDropTag = "drop";

// Deepest level of subfolders the walk enters below a chosen folder.
inline constexpr int kFolderWalkMaxDepth = 64;

struct FolderWalkOptions {
    ScanParams params = get_scan_params();
    // Set from any thread: the walk ends at the next file or folder, the pause at once.
    const std::atomic<bool>* stop = nullptr;
    int max_depth = kFolderWalkMaxDepth;
    // Where the walk's lines are printed besides the log, emoji first (null: nowhere). A caller
    // whose standard output carries data (the command line's --json) sends them to stderr.
    std::FILE* echo = stdout;
};

// The walk of the chosen folders, in order: every *.exe (any letter case) at any depth, judged
// with `is_probable_game_exe`; each probable game with a path hash not met before becomes a
// "Windows" record (id `id_from_path`, name the file's stem, command the full path, workdir its
// folder, tags "custom-scan"). Links to folders are followed, each real folder once; unreadable
// folders and failing files are logged and skipped. Never throws. Logs (and prints) every step.
library::Games walk_folders(const std::vector<std::string>& folders,
                            const FolderWalkOptions& options = {});

// What the folder scan's task runs: the walk, "Scan terminé: {n} jeux trouvés au total", then
// the closing pause of `delay_seconds` (`get_scan_delay()` when none), cut short by `stop`.
library::Games scan_folders(const std::vector<std::string>& folders,
                            const FolderWalkOptions& options = {},
                            std::optional<int> delay_seconds = std::nullopt);

// The dropped paths that became records, and those that did not.
struct DropOutcome {
    library::Games records;            // to append to the library, in drop order
    std::vector<std::string> ignored;  // not an executable, a shortcut or a script
    std::vector<std::string> failed;   // could not be turned into a record
};

// The lower-cased path ends in ".exe", ".lnk", ".bat" or ".cmd".
bool is_droppable_path(const std::string& path);

// The records of paths dropped on the grid: for every accepted path, a "Custom" record with a
// new random id, the file's stem as name, the path as dropped as command (shortcuts are kept as
// they are), workdir its folder when the path is absolute (else ""), tags "drop" and `parent`
// the folder being shown. No duplicate test. `make_id` defaults to `new_id`.
DropOutcome dropped_records(const std::vector<std::string>& paths,
                            const std::optional<std::string>& parent,
                            const std::function<std::string()>& make_id = {});

}  // namespace orvan::discovery
