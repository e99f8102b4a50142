#pragma once
// Asks the Steam store for a game's image addresses (header and capsule images). Any thread
// may call it; its HTTP client serialises the requests.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/steam/steam_http.h"
#include "core/utils/json.h"

namespace orvan::steam {

// Waits for a while; tests replace the real sleep.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void real_sleep(std::chrono::milliseconds d);

// The wait of the icon downloads: the real sleep unless a test gave another. Any thread.
class ReplaceableSleep {
public:
    // An empty sleeper puts the real sleep back.
    void set(Sleeper sleeper);
    void operator()(std::chrono::milliseconds d);

private:
    std::mutex m_mutex;
    Sleeper m_sleeper{real_sleep};
};

// An application id usable in file names and queries: decimal digits only.
bool is_valid_appid(std::string_view appid);

class SteamIconFetcher {
public:
    static constexpr const char* kUserAgent = "OrvanThelis/2.0 (Steam Icon Fetcher)";

    SteamIconFetcher();

    // The store's `header_image`, else its `capsule_image`; no value otherwise.
    std::optional<std::string> get_game_icon_url(const std::string& appid);
    // The store's `header_image`; no value otherwise.
    std::optional<std::string> get_game_logo_url(const std::string& appid);
    // get_game_icon_url for each appid in turn, pausing 0.1 second after each; appid → address
    // for the games that have one, in the given order.
    std::vector<std::pair<std::string, std::string>> get_multiple_game_icons(
        const std::vector<std::string>& appids);

    void set_sleeper(Sleeper sleeper);

private:
    // The store's `data` object of the game; no value when it is not found (logged).
    std::optional<json::Json> app_data(const std::string& appid);

    HttpClient m_http{kUserAgent};
    ReplaceableSleep m_sleep;
};

// The process-wide fetcher (created on first use).
SteamIconFetcher& get_steam_icon_fetcher();

}  // namespace orvan::steam
