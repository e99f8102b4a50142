#pragma once
// The Steam Web scanner: the owned games of the configured Steam account, as "Steam Web"
// candidate records. A plain function; it runs on a scan worker thread and never throws.

#include "core/library/game_record.h"

namespace orvan::steam {

class SteamAPIConfig;
class SteamAPIService;

// With the process-wide configuration and client.
library::Games scan_steam_web();
// With the given configuration and client.
library::Games scan_steam_web(SteamAPIConfig& config, SteamAPIService& service);

}  // namespace orvan::steam
