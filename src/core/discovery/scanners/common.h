#pragma once
// Helpers shared by the store scanners: building candidate records, reading outside text files,
// listing folders, reading the registry's Uninstall keys. Stateless; any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/game_record.h"
#include "core/logging/log.h"
#include "platform/os.h"

namespace orvan::discovery::detail {

namespace fs = std::filesystem;

// A candidate with the fourteen fields; args "", icon null, profile "All", parent null.
library::GamePtr candidate(const std::string& id, const std::string& name,
                           const std::string& platform, const std::string& command,
                           const std::string& workdir, const std::string& tags);

// A whole text file as UTF-8 with undecodable bytes dropped; no value when it can't be read
// (or is larger than any manifest could be).
std::optional<std::string> read_text_file(const fs::path& file);

bool is_dir(const fs::path& p);
bool path_exists(const fs::path& p);
bool is_file(const fs::path& p);

// The direct entries of `dir` in listing order; `folders_only` keeps folders (links followed).
// Throws std::filesystem::filesystem_error when the folder can't be listed.
std::vector<fs::path> list_dir(const fs::path& dir, bool folders_only);
// Same, but a listing failure gives what was found so far.
std::vector<fs::path> list_dir_quiet(const fs::path& dir, bool folders_only);
// Direct files of `dir` whose lower-cased name starts with `prefix` and ends with `suffix`.
std::vector<fs::path> files_matching(const fs::path& dir, std::string_view prefix,
                                     std::string_view suffix);
// Files at any depth whose lower-cased name ends with `suffix`, in walk order (a folder's own
// files before its subfolders); unreadable folders skipped. Links to folders are followed, and
// every real folder is walked once (the first way the walk meets it), so link cycles end.
std::vector<fs::path> files_matching_deep(const fs::path& dir, std::string_view suffix);

// The file name without its last extension ("Game" for "Game.exe").
std::string stem_of(const fs::path& p);
std::string name_of(const fs::path& p);
std::string path_text(const fs::path& p);

// The three Uninstall keys, in the order both registry passes read them.
struct RegKeyRef {
    platform::RegRoot root;
    std::string path;
};
const std::vector<RegKeyRef>& uninstall_keys();

// Calls `entry(key, name)` for every sub-key of the Uninstall keys, in their order. An entry that
// throws is skipped with the warning "Entrée de registre {store} ignorée {name}: {e}" on `lg`.
void for_each_uninstall_entry(const log::Logger& lg, const std::string& store,
                              const std::function<void(const RegKeyRef&, const std::string&)>& entry);

// The folders sorted by `text_of` each, those whose text repeats an earlier one left out.
std::vector<fs::path> sorted_distinct(const std::vector<fs::path>& dirs,
                                      std::string (*text_of)(const fs::path&));

// A text value (REG_SZ or REG_EXPAND_SZ, unexpanded); no value when missing. Throws
// std::runtime_error when the value exists with another type.
std::optional<std::string> reg_text(const RegKeyRef& key, const std::string& name);

// Path hashes already recorded by one scanner.
using SeenSet = std::set<std::string>;

}  // namespace orvan::discovery::detail
