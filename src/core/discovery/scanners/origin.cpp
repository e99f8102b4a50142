// Origin / EA Desktop: manifests (*.mfst) confirmed by a game folder, then the game folders
// themselves. This scanner judges executables by size only.
#include <algorithm>

#include "core/discovery/scanners/common.h"
#include "core/discovery/scanners/quoted_pairs.h"
#include "core/discovery/scanners/scanners.h"
#include "core/discovery/system_paths.h"
#include "core/logging/log.h"
#include "core/utils/text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;
using namespace detail;

namespace {

constexpr std::uintmax_t kConfirmMinBytes = 1048576;   // a confirming exe is larger than this
constexpr std::uintmax_t kFolderPassMinBytes = 5242880;  // a folder-pass exe is larger than this

bool is_companion(const fs::path& exe) {
    const std::string n = text::lower(name_of(exe));
    return n == "installer.exe" || n == "setup.exe" || n == "uninstall.exe" || n == "vcredist.exe";
}

// The folder holding the path found in `value_name` of `key`, plus `child`, when it exists.
void add_registry_folder(const std::string& key, const std::string& value_name, const char* child,
                         std::vector<fs::path>& folders) {
    try {
        auto v = reg_text({platform::RegRoot::LocalMachine, key}, value_name);
        if (!v || v->empty()) return;
        auto p = native_path(*v);
        if (!p) return;
        const fs::path folder = p->parent_path() / child;
        if (is_dir(folder)) folders.push_back(folder);
    } catch (const std::exception&) {
    }
}

std::vector<fs::path> origin_game_folders() {
    std::vector<fs::path> folders;
    const auto pf = program_files(), pfx = program_files_x86();
    for (const char* name : {"Origin Games", "EA Games"}) {
        if (pf) folders.push_back(*pf / name);
        if (pfx) folders.push_back(*pfx / name);
    }
    add_registry_folder("SOFTWARE\\Origin", "OriginPath", "Origin Games", folders);
    add_registry_folder("SOFTWARE\\EA\\EA Desktop", "InstallPath", "EA Games", folders);
    return folders;
}

// The first executable larger than 1 MiB in a game folder whose name holds `install_path`.
std::optional<fs::path> confirming_exe(const std::vector<fs::path>& game_folders,
                                       const std::string& install_path) {
    const std::string wanted = text::lower(install_path);
    for (const auto& root : game_folders) {
        if (!is_dir(root)) continue;
        for (const auto& sub : list_dir_quiet(root, true)) {
            if (text::lower(name_of(sub)).find(wanted) == std::string::npos) continue;
            for (const auto& exe : files_matching_deep(sub, ".exe")) {
                if (is_companion(exe) || !is_file(exe)) continue;
                std::error_code ec;
                const auto size = fs::file_size(exe, ec);
                if (!ec && size > kConfirmMinBytes) return exe;
            }
        }
    }
    return std::nullopt;
}

void manifest_pass(const std::vector<fs::path>& game_folders, std::set<std::string>& seen, Games& games) {
    const auto lg = log::get("discovery.origin");
    QuotedPairRule rule;
    rule.gap = QuotedPairRule::Gap::NonQuote;
    rule.ignore_case = true;
    std::vector<fs::path> data;
    const auto pd = program_data(), lad = local_app_data();
    if (pd) data.push_back(*pd / "Origin" / "LocalContent");
    if (lad) data.push_back(*lad / "Origin" / "LocalContent");
    if (pd) data.push_back(*pd / "EA Desktop" / "LocalContent");
    for (const auto& folder : data) {
        if (!is_dir(folder)) continue;
        for (const auto& mfst : files_matching_deep(folder, ".mfst")) {
            try {
                auto content = read_text_file(mfst);
                if (!content) continue;
                const std::string install = first_quoted_value(*content, "dipinstallpath", rule);
                const std::string game_id = first_quoted_value(*content, "gameid", rule);
                if (install.empty() || game_id.empty()) continue;
                const std::string id = "origin_" + game_id;
                if (seen.count(id)) continue;
                seen.insert(id);
                auto exe = confirming_exe(game_folders, install);
                if (!exe) continue;
                games.push_back(candidate(id, install, "Origin/EA", "origin://launchgame/" + game_id,
                                          path_text(exe->parent_path()), "origin,ea"));
            } catch (const std::exception& e) {
                lg.warning("Manifeste Origin ignoré {}: {}", mfst.string(), e.what());
            }
        }
    }
}

void folder_pass(const std::vector<fs::path>& game_folders, std::set<std::string>& seen, Games& games) {
    for (const auto& root : game_folders) {
        if (!is_dir(root)) continue;
        for (const auto& sub : list_dir(root, true)) {
            std::string key = text::lower(name_of(sub));
            key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
            const std::string id = "origin_" + key;
            if (seen.count(id)) continue;
            std::optional<fs::path> best;
            std::uintmax_t best_size = 0;
            for (const auto& exe : files_matching_deep(sub, ".exe")) {
                if (is_companion(exe)) continue;
                std::error_code ec;
                const auto size = fs::file_size(exe, ec);
                if (ec || size <= kFolderPassMinBytes) continue;
                if (!best || size > best_size) best = exe, best_size = size;
            }
            if (!best) continue;
            seen.insert(id);
            games.push_back(candidate(id, name_of(sub), "Origin/EA", path_text(*best),
                                      path_text(best->parent_path()), "origin,ea"));
        }
    }
}

}  // namespace

Games scan_origin() {
    Games games;
    std::set<std::string> seen;
    const auto folders = origin_game_folders();
    manifest_pass(folders, seen, games);
    folder_pass(folders, seen, games);
    return games;
}

}  // namespace orvan::discovery
