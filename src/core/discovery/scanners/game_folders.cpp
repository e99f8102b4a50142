#include "core/discovery/scanners/game_folders.h"

#include "core/discovery/exe_heuristics.h"
#include "core/discovery/scanners/common.h"
#include "core/utils/text.h"

namespace orvan::discovery::detail {

void scan_game_folders(const std::filesystem::path& store_folder, const ScanParams& params,
                       const std::string& id_prefix, const std::string& platform,
                       library::Games& out) {
    for (const auto& game : list_dir(store_folder, true)) {
        auto exe = largest_probable_exe(game, params);
        if (!exe) continue;
        const std::string name = name_of(game);
        out.push_back(candidate(id_prefix + text::lower(name), name, platform, path_text(*exe),
                                path_text(exe->parent_path()), ""));
    }
}

}  // namespace orvan::discovery::detail
