// GOG: every folder under the fixed game folders is a game; its executable is chosen by size.
#include "core/discovery/exe_heuristics.h"
#include "core/discovery/scanners/common.h"
#include "core/discovery/scanners/game_folders.h"
#include "core/discovery/scanners/scanners.h"
#include "core/discovery/system_paths.h"

namespace orvan::discovery {

Games scan_gog(const ScanParams& params) {
    Games games;
    for (const char* root : {"C:/Program Files (x86)/GOG Galaxy/Games", "C:/GOG Games"}) {
        auto folder = native_path(root);
        if (folder && detail::is_dir(*folder)) detail::scan_game_folders(*folder, params, "gog_", "GOG", games);
    }
    return games;
}

}  // namespace orvan::discovery
