// Epic Games Launcher: one JSON manifest (*.item) per installed game.
#include "core/discovery/scanners/common.h"
#include "core/discovery/scanners/scanners.h"
#include "core/discovery/system_paths.h"
#include "core/logging/log.h"
#include "core/utils/json.h"

namespace orvan::discovery {

namespace fs = std::filesystem;
using namespace detail;

namespace {
std::string nonempty_text(const json::Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}
}  // namespace

Games scan_epic() {
    const auto lg = log::get("discovery.epic");
    std::vector<fs::path> folders;
    if (auto p = program_data()) folders.push_back(*p / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests");
    if (auto p = all_users_profile())
        folders.push_back(*p / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests");
    if (auto h = home_folder())
        folders.push_back(*h / "AppData" / "Local" / "EpicGamesLauncher" / "Saved" / "Manifests");

    Games games;
    for (const auto& folder : folders) {
        if (!is_dir(folder)) continue;
        for (const auto& item : files_matching(folder, "", ".item")) {
            auto content = read_text_file(item);
            if (!content) continue;
            auto parsed = json::parse(*content);
            if (!parsed.value || !parsed.value->is_object()) {
                lg.warning("Manifeste Epic ignoré {}", item.string());
                continue;
            }
            const std::string app = nonempty_text(*parsed.value, "AppName");
            const std::string name = nonempty_text(*parsed.value, "DisplayName");
            if (app.empty() || name.empty()) continue;
            games.push_back(candidate("epic_" + app, name, "Epic",
                                      "com.epicgames.launcher://apps/" + app +
                                          "?action=launch&silent=true",
                                      "", ""));
        }
    }
    return games;
}

}  // namespace orvan::discovery
