// Rockstar Games: Rockstar entries of the Uninstall keys, then Rockstar folders on every drive.
#include <algorithm>

#include "core/discovery/exe_heuristics.h"
#include "core/discovery/scanners/common.h"
#include "core/discovery/scanners/scanners.h"
#include "core/discovery/system_paths.h"
#include "core/library/store.h"
#include "core/logging/log.h"
#include "core/utils/text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// Each name is tried under both Program Files folders and at the root of every drive, so the list
// mixes the publisher's common folder with the folders of single games.
constexpr const char* kRockstarFolders[] = {"Rockstar Games", "Grand Theft Auto V",
                                            "Red Dead Redemption 2", "L.A. Noire", "Max Payne 3",
                                            "Bully", "GTA", "RDR2"};

// A folder that can't be searched counts as one without an executable, so callers simply go on to
// the next.
std::optional<fs::path> choose_exe(const fs::path& folder, const ScanParams& params) {
    try {
        return largest_probable_exe(folder, params, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Outer quotes are removed however many there are; a text made only of quotes gives "", because
// the first loop then stops at `e` and the second has nothing left to do.
std::string strip_quotes(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == '"') ++b;
    while (e > b && s[e - 1] == '"') --e;
    return s.substr(b, e - b);
}

// The id comes from the path of the executable, so a game met again in another pass or folder is
// dropped and the first name stays. An empty name is replaced by the stem of the executable.
void record(const fs::path& exe, const std::string& name, SeenSet& seen, Games& games) {
    const std::string id = "rs_" + library::id_from_path(path_text(exe));
    if (seen.count(id)) return;
    seen.insert(id);
    games.push_back(candidate(id, name.empty() ? stem_of(exe) : name, "Rockstar", path_text(exe),
                              path_text(exe.parent_path()), "rockstar"));
}

void registry_pass(const ScanParams& params, SeenSet& seen, Games& games) {
    const auto lg = log::get("discovery.rockstar");
    for_each_uninstall_entry(lg, "Rockstar", [&](const RegKeyRef& sk, const std::string&) {
        const auto display = reg_text(sk, "DisplayName");
        const auto publisher = reg_text(sk, "Publisher");
        const auto location = reg_text(sk, "InstallLocation");
        const auto icon = reg_text(sk, "DisplayIcon");
        bool rockstar = false;
        // One value that mentions Rockstar is enough, in any letter case: "Grand Theft Auto V"
        // published by "Rockstar Games" passes through its publisher.
        for (const auto* v : {&display, &publisher, &location, &icon})
            rockstar = rockstar || (*v && text::lower(**v).find("rockstar") != std::string::npos);
        if (!rockstar) return;
        std::optional<fs::path> folder;
        if (location && !location->empty()) {
            auto p = native_path(*location);
            if (p && is_dir(*p)) folder = *p;
        }
        // The icon is a fallback, used only when InstallLocation is missing, empty or not an
        // existing folder; the folder that holds the icon file then stands for the game.
        if (!folder && icon) {
            const std::string file = strip_quotes(*icon);
            auto p = file.empty() ? std::nullopt : native_path(file);
            if (p && path_exists(*p)) folder = p->parent_path();
        }
        if (!folder || !is_dir(*folder)) return;
        if (auto exe = choose_exe(*folder, params)) record(*exe, display.value_or(""), seen, games);
    });
}

}  // namespace

// The same folder can be added several times, through the name list, the fixed lines and the
// environment variables; the final step keeps one of each.
std::vector<fs::path> _rockstar_candidate_dirs() {
    std::vector<fs::path> dirs;
    auto add = [&](const fs::path& p) {
        if (is_dir(p)) dirs.push_back(p);
    };
    for (const auto& letter : _iter_existing_drives()) {
        auto root = drive_root(letter);
        if (!root) continue;
        for (const char* n : kRockstarFolders) {
            add(*root / "Program Files" / n);
            add(*root / "Program Files (x86)" / n);
            add(*root / n);
        }
        add(*root / "Program Files" / "Rockstar Games");
        add(*root / "Program Files (x86)" / "Rockstar Games");
    }
    // The environment variables may name folders that are not at the usual place on a drive, so
    // they are tried as well.
    if (auto p = program_files()) add(*p / "Rockstar Games");
    if (auto p = program_files_x86()) add(*p / "Rockstar Games");
    if (auto p = program_data()) add(*p / "Rockstar Games");
    // Folders are compared by normalised text with forward slashes, so "C:\\GTA" and "C:/./GTA"
    // count as one on Windows; letter case still matters.
    return sorted_distinct(dirs, [](const fs::path& d) {
        std::string s = d.lexically_normal().string();
        std::replace(s.begin(), s.end(), '\\', '/');
        return s;
    });
}

Games scan_rockstar(const ScanParams& params) {
    const auto lg = log::get("discovery.rockstar");
    Games games;
    SeenSet seen;
    // The registry goes first so that its DisplayName wins over the folder name when both passes
    // reach the same executable.
    registry_pass(params, seen, games);
    for (const auto& cand : _rockstar_candidate_dirs()) {
        // The candidate may itself be a game or may hold one game per subfolder, so both are
        // tried. It comes first: an executable chosen for it and for a subfolder is recorded once,
        // under the candidate's name.
        std::vector<fs::path> folders{cand};
        try {
            // A failed listing drops the whole candidate, itself included, and the scan goes on
            // with the next one.
            for (const auto& sub : list_dir(cand, true)) folders.push_back(sub);
        } catch (const std::exception& e) {
            lg.warning("Dossier Rockstar illisible {}: {}", cand.string(), e.what());
            continue;
        }
        for (const auto& game : folders) {
            try {
                if (auto exe = choose_exe(game, params)) record(*exe, name_of(game), seen, games);
            } catch (const std::exception& e) {
                lg.warning("Dossier Rockstar ignoré {}: {}", game.string(), e.what());
            }
        }
    }
    return games;
}

}  // namespace orvan::discovery
