#pragma once
// One game per direct subfolder of a store's game folder (GOG, Ubisoft). Any thread.

#include <filesystem>
#include <string>

#include "core/discovery/scan_config.h"
#include "core/library/game_record.h"

namespace orvan::discovery::detail {

// Appends a record per subfolder of `store_folder` that holds a probable executable:
// id `id_prefix` + lower-cased folder name, the folder name, the executable and its folder.
// Throws std::filesystem::filesystem_error when the folder can't be listed or a size can't be
// read (the whole scanner fails then).
void scan_game_folders(const std::filesystem::path& store_folder, const ScanParams& params,
                       const std::string& id_prefix, const std::string& platform,
                       library::Games& out);

}  // namespace orvan::discovery::detail
