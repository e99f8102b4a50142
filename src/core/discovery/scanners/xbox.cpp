// Xbox for PC: game folders under the Xbox folders of every drive and of the GamingServices
// registry key, then the packaged apps of the Start menu.
#include <algorithm>

#include "core/discovery/exe_heuristics.h"
#include "core/discovery/scanners/common.h"
#include "core/discovery/scanners/scanners.h"
#include "core/discovery/system_paths.h"
#include "core/library/store.h"
#include "core/logging/log.h"
#include "core/utils/json.h"
#include "core/utils/text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;
using namespace detail;

namespace {

constexpr const char* kXboxFolders[] = {"XboxGames", "Xbox Games",
                                        "Program Files/ModifiableWindowsApps",
                                        "Program Files (x86)/ModifiableWindowsApps"};
// Looked for anywhere in the lower-cased name, so "store" also refuses "Microsoft Store". New
// words must be in lower case, or they never match.
constexpr const char* kRefusedAppWords[] = {"store",  "settings",   "photos",
                                            "camera", "calculator", "microsoft edge"};

// Sort key of the candidate folders: only the separators are unified, while letter case and "."
// parts stay.
std::string slash_text(const fs::path& p) {
    std::string s = p.string();
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A failed search gives no value, which lets the scan still try the Content subfolder.
std::optional<fs::path> choose_exe(const fs::path& folder, const ScanParams& params) {
    try {
        return largest_probable_exe(folder, params, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A missing or null field gives "", which the caller can judge; a field of another type throws,
// and the caller's handler then skips that entry alone.
std::string text_field(const json::Json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return {};
    if (!it->is_string()) throw std::runtime_error(std::string("champ non textuel : ") + key);
    return text::strip(it->get<std::string>());
}

}  // namespace

std::vector<fs::path> _xbox_candidate_dirs() {
    std::vector<fs::path> dirs;
    for (const auto& letter : _iter_existing_drives()) {
        auto root = drive_root(letter);
        if (!root) continue;
        for (const char* name : kXboxFolders) {
            const fs::path p = *root / name;
            if (path_exists(p)) dirs.push_back(p);
        }
    }
    const RegKeyRef key{platform::RegRoot::LocalMachine,
                        "SOFTWARE\\Microsoft\\GamingServices\\PackageRepository"};
    // The three values are read only when the key's value names can be listed; otherwise the
    // folders found on the drives are the whole result.
    if (platform::os().reg_value_names(key.root, key.path)) {
        for (const char* value : {"Root", "DefaultAppInstallPath", "DefaultPackagePath"}) {
            // One handler per value: a value that can't be read or mapped doesn't cost the others.
            try {
                auto v = reg_text(key, value);
                if (!v || v->empty()) continue;
                auto p = native_path(*v);
                if (!p || !path_exists(*p)) continue;
                dirs.push_back(*p);
                // The scan takes the direct subfolders of a candidate as games, so an XboxGames
                // folder one level down must be a candidate of its own.
                if (path_exists(*p / "XboxGames")) dirs.push_back(*p / "XboxGames");
            } catch (const std::exception&) {
            }
        }
    }
    return sorted_distinct(dirs, slash_text);
}

Games start_apps_to_records(std::string_view json_text, std::set<std::string>& seen) {
    Games games;
    // Invalid bytes are removed before parsing so that a damaged name doesn't make the whole list
    // unreadable.
    auto parsed = json::parse(text::drop_invalid_utf8(json_text));
    if (!parsed.value) return games;
    json::Json list = *parsed.value;
    // A lone object is wrapped in an array so that the loop below handles both forms.
    if (list.is_object()) list = json::Json::array({list});
    if (!list.is_array()) return games;
    for (const auto& entry : list) {
        try {
            if (!entry.is_object()) continue;
            const std::string name = text_field(entry, "Name");
            const std::string app_id = text_field(entry, "AppID");
            // Packaged apps have an AppID of the form "Family_publisher!App"; entries without
            // "!App", such as ordinary desktop shortcuts, are skipped.
            if (app_id.empty() || app_id.find("!App") == std::string::npos) continue;
            const std::string lname = text::lower(name);
            if (std::any_of(std::begin(kRefusedAppWords), std::end(kRefusedAppWords),
                            [&](const char* w) { return lname.find(w) != std::string::npos; }))
                continue;
            // Hashing the AppID gives the same id at every scan, and an app listed twice is
            // recorded once.
            const std::string id = "xboxuwp_" + text::sha1_hex(app_id);
            if (seen.count(id)) continue;
            seen.insert(id);
            // A packaged app has no executable path to store, so it is opened by its AppID through
            // the shell's AppsFolder; the folder stays empty.
            games.push_back(candidate(id, name.empty() ? "Jeu (UWP)" : name, "Xbox",
                                      "explorer.exe shell:AppsFolder\\" + app_id, "", "uwp"));
        } catch (const std::exception&) {
        }
    }
    return games;
}

Games scan_xbox_pc(const ScanParams& params) {
    const auto lg = log::get("discovery.xbox");
    Games games;
    SeenSet seen;
    // Game folders come before the Start-menu apps, and both share `seen`.
    for (const auto& dir : _xbox_candidate_dirs()) {
        for (const auto& game : list_dir_quiet(dir, true)) {
            try {
                auto exe = choose_exe(game, params);
                // Xbox games often keep their files in a Content subfolder; it is tried only when
                // the game folder itself gives no executable.
                if (!exe && is_dir(game / "Content")) exe = choose_exe(game / "Content", params);
                if (!exe) continue;
                // The id depends on the executable alone, so a game reached through two candidate
                // folders appears once.
                const std::string id = library::id_from_path(path_text(*exe));
                if (seen.count(id)) continue;
                seen.insert(id);
                // The name is that of the game folder even when the executable lies in Content,
                // while the recorded folder is the one that holds the executable.
                games.push_back(candidate(id, name_of(game), "Xbox", path_text(*exe),
                                          path_text(exe->parent_path()), ""));
            } catch (const std::exception& e) {
                lg.warning("Dossier Xbox ignoré {}: {}", game.string(), e.what());
            }
        }
    }
    // A failure here leaves the records already gathered from the folders untouched.
    try {
        if (auto apps = platform::os().start_menu_apps_json()) {
            for (auto& g : start_apps_to_records(*apps, seen)) games.push_back(std::move(g));
        }
    } catch (const std::exception&) {
        // The Start-menu list is optional: nothing is reported.
    }
    return games;
}

}  // namespace orvan::discovery
