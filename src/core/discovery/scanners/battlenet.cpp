// Battle.net: Blizzard game and container folders on every drive, and Blizzard entries of the
// Uninstall keys. The two scanners keep separate sets of recorded executables.
#include <algorithm>
#include <system_error>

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

constexpr const char* kGameFolders[] = {"Overwatch",      "World of Warcraft",   "Hearthstone",
                                        "StarCraft II",   "StarCraft",           "Warcraft III",
                                        "Heroes of the Storm", "Diablo III",     "Diablo IV",
                                        "Call of Duty"};
// Unlike a game folder, a container is looked into: it becomes a candidate itself, and so do its
// entries.
constexpr const char* kContainers[] = {"Blizzard", "Blizzard Entertainment", "Battle.net"};
// Searched for inside a lower-cased DisplayName, so entries must be written in lower case.
constexpr const char* kNameKeywords[] = {"overwatch", "hearthstone",       "starcraft",
                                         "warcraft",  "diablo",            "world of warcraft",
                                         "heroes of the storm", "call of duty"};

// Resolves links and relative parts, then lower-cases, so that two spellings of one folder compare
// equal. weakly_canonical accepts paths that do not exist, which matters because game folders are
// listed without checking the disk. On an error the path as given is used.
std::string identity_key(const fs::path& p) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec) return text::lower(p.string());
    return text::lower(resolved.string());
}

// A folder whose search throws counts as having no executable, so the scan moves on without a log
// line.
std::optional<fs::path> choose_exe(const fs::path& folder, const ScanParams& params) {
    try {
        return largest_probable_exe(folder, params);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The id comes from the executable's path, so one reached through two folders is recorded once,
// under the first name. Both scanners use the same prefix, which lets the merge recognise an
// executable they both report by the same path.
void record(const fs::path& exe, const std::string& name, const std::string& tags, SeenSet& seen,
            Games& games) {
    const std::string id = "bnet_" + library::id_from_path(path_text(exe));
    if (seen.count(id)) return;
    seen.insert(id);
    games.push_back(candidate(id, name.empty() ? stem_of(exe) : name, "Battle.net", path_text(exe),
                              path_text(exe.parent_path()), tags));
}

}  // namespace

// Gathers candidate folders from all drives first, then examines each distinct one. Ten game names
// under four bases make 40 candidates per drive before containers are added.
Games scan_battlenet(const ScanParams& params) {
    const auto lg = log::get("discovery.battlenet");
    std::vector<fs::path> candidates;
    for (const auto& letter : _iter_existing_drives()) {
        auto root = drive_root(letter);
        if (!root) continue;
        const fs::path bases[] = {*root / "Program Files", *root / "Program Files (x86)", *root,
                                  *root / "Games"};
        for (const char* n : kGameFolders)
            for (const auto& b : bases) candidates.push_back(b / n);
        for (const char* c : kContainers) {
            for (const auto& b : bases) {
                const fs::path container = b / c;
                if (!path_exists(container)) continue;
                candidates.push_back(container);
                for (const auto& sub : list_dir_quiet(container, true)) candidates.push_back(sub);
            }
        }
    }
    std::set<std::string> keys;
    Games games;
    SeenSet seen;
    for (const auto& cand : candidates) {
        // Done before the disk is searched, so a folder listed twice costs one search; the first
        // spelling supplies the game's name.
        if (!keys.insert(identity_key(cand)).second) continue;
        // The try sits inside the loop so that one failing folder is logged and the rest are still
        // scanned.
        try {
            if (!is_dir(cand)) continue;
            auto exe = choose_exe(cand, params);
            if (exe) record(*exe, name_of(cand), "battle.net", seen, games);
        } catch (const std::exception& e) {
            lg.warning("Dossier Battle.net ignoré {}: {}", cand.string(), e.what());
        }
    }
    return games;
}

Games scan_registry_battlenet(const ScanParams& params) {
    const auto lg = log::get("discovery.battlenet");
    Games games;
    SeenSet seen;
    for_each_uninstall_entry(lg, "Battle.net", [&](const RegKeyRef& sk, const std::string&) {
        const auto display = reg_text(sk, "DisplayName");
        const std::string publisher = reg_text(sk, "Publisher").value_or("");
        const auto location = reg_text(sk, "InstallLocation");
        // Returning from the callback skips this entry only; the name is required because it
        // becomes the record's title.
        if (!display || display->empty()) return;
        const std::string lname = text::lower(*display);
        // One match out of three is enough: "Diablo IV" with no publisher passes through the
        // keyword "diablo".
        const bool blizzard =
            text::lower(publisher).find("blizzard") != std::string::npos ||
            lname.find("battle.net") != std::string::npos ||
            std::any_of(std::begin(kNameKeywords), std::end(kNameKeywords),
                        [&](const char* k) { return lname.find(k) != std::string::npos; });
        if (!blizzard) return;
        std::optional<fs::path> folder;
        if (location && !location->empty()) {
            auto p = native_path(*location);
            if (p && path_exists(*p)) folder = *p;
        }
        // Falls back to the folder holding the icon when InstallLocation is missing, empty or no
        // longer on disk. A relative icon path is refused, as it would not identify an install
        // folder.
        if (!folder) {
            const auto icon = reg_text(sk, "DisplayIcon");
            if (icon && is_absolute_path_text(*icon)) {
                auto p = native_path(*icon);
                if (p && path_exists(p->parent_path())) folder = p->parent_path();
            }
        }
        if (!folder) return;
        auto exe = largest_probable_exe(*folder, params);
        if (exe) record(*exe, *display, "registry", seen, games);
    });
    return games;
}

}  // namespace orvan::discovery
