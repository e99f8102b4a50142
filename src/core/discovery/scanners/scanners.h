#pragma once
// The store scanners: synchronous, stateless functions that read where one store client keeps
// its games and give one candidate record per game, in the order found. A bad manifest, folder
// or key only costs its own game. They run on worker threads; any thread may call them.

#include <set>
#include <string>
#include <string_view>

#include "core/discovery/scan_config.h"
#include "core/library/game_record.h"

namespace orvan::discovery {

using library::Games;

// Local Steam libraries (and, off Windows, the native Steam installation).
Games scan_steam();
// Epic Games Launcher manifests (*.item).
Games scan_epic();
// GOG game folders; throws when a store folder can't be listed or a size can't be read.
Games scan_gog(const ScanParams& params);
// Ubisoft Connect game folders; fails like scan_gog.
Games scan_ubisoft(const ScanParams& params);
// Origin / EA Desktop: manifest pass then folder pass; throws when a game folder can't be
// listed in the folder pass.
Games scan_origin();
// Xbox game folders on every drive and in the registry, then the Start-menu apps.
Games scan_xbox_pc(const ScanParams& params);
// Blizzard game folders on every drive.
Games scan_battlenet(const ScanParams& params);
// Blizzard games registered in the Uninstall keys.
Games scan_registry_battlenet(const ScanParams& params);
// Rockstar games: Uninstall keys, then folders on every drive.
Games scan_rockstar(const ScanParams& params);

// The candidate folders of the Xbox and Rockstar scanners, ordered by their path text.
std::vector<std::filesystem::path> _xbox_candidate_dirs();
std::vector<std::filesystem::path> _rockstar_candidate_dirs();

// The Start-menu application list (JSON text: a list of objects with Name and AppID, or one
// such object) as Xbox records. `seen` holds the ids already recorded and receives the new
// ones. Text that is not JSON gives nothing; a bad entry is skipped.
Games start_apps_to_records(std::string_view json_text, std::set<std::string>& seen);

}  // namespace orvan::discovery
