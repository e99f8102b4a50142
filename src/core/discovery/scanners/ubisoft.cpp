// Ubisoft Connect: every folder under the launcher's games folder is a game.
#include "core/discovery/exe_heuristics.h"
#include "core/discovery/scanners/common.h"
#include "core/discovery/scanners/game_folders.h"
#include "core/discovery/scanners/scanners.h"
#include "core/discovery/system_paths.h"

namespace orvan::discovery {

Games scan_ubisoft(const ScanParams& params) {
    Games games;
    auto folder = native_path("C:/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/games");
    if (folder && detail::is_dir(*folder)) detail::scan_game_folders(*folder, params, "ubi_", "Ubisoft", games);
    return games;
}

}  // namespace orvan::discovery
