#pragma once
// The Steam Web API client: connection test, owned and recently played games as library
// records, store details, player summary, and the response cache steam_cache.json (working
// folder). Any thread may call it: the HTTP client and the cache each have their own lock, so
// a long owned-games call (icon downloads) does not hold up a connection test.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/library/game_record.h"
#include "core/steam/steam_api_config.h"
#include "core/steam/steam_http.h"
#include "core/steam/steam_icon_manager.h"
#include "core/utils/json.h"

namespace orvan::steam {

struct ConnectionResult {
    bool success = false;
    std::string message;
};

struct GamesResult {
    bool success = false;
    library::Games games;  // empty on failure
    std::string message;
};

struct CacheInfo {
    long long size = 0;  // number of entries
    double age_seconds = 0.0;
    std::string age_formatted;
    long long max_age = 0;
};

struct IconsDownloadResult {
    bool success = false;
    std::string message;
    int downloaded = 0;
    int failed = 0;
    int skipped = 0;
    int total = 0;
    std::vector<std::string> errors;
    bool cancelled = false;
};

class SteamAPIService {
public:
    static constexpr const char* kUserAgent = "OrvanThelis/2.0 (Steam API Client)";

    // Reads the cache file at once.
    SteamAPIService(SteamAPIConfig& config, SteamIconManager& icons,
                    std::filesystem::path cache_file = "steam_cache.json");

    // Tests the stored key and Steam id.
    ConnectionResult test_connection();
    // Tests the given key and id without storing them (for a settings dialog's "test" button).
    ConnectionResult test_connection_with(const std::string& api_key, const std::string& steam_id);

    GamesResult get_owned_games(bool force_refresh = false);
    GamesResult get_recent_games();
    // The store's details object of a game (cached), or no value.
    std::optional<json::Json> get_game_details(const std::string& app_id);
    // The first player object of the summary, or no value.
    std::optional<json::Json> get_player_info();

    void clear_cache();
    CacheInfo get_cache_info();
    // The icons of every owned game ("Steam Web" records) through the icon manager's batch.
    IconsDownloadResult download_steam_icons(const ProgressCallback& progress_callback = {},
                                             const std::atomic<bool>* cancel = nullptr);

    // One GET returning the parsed JSON body, or no value (logged, without the query string).
    std::optional<json::Json> _make_request(const std::string& url, const QueryParams& params);
    void _load_cache();
    void _save_cache();

    // A copy of the cache mapping (`timestamp`, `data`).
    json::Json cache() const;
    const std::filesystem::path& cache_file() const { return m_cache_file; }

private:
    // The entry's payload under `field` when the entry is younger than the cache duration.
    std::optional<json::Json> fresh_entry(const std::string& key, const char* field) const;
    void store_entry(const std::string& key, const char* field, json::Json payload);
    void save_cache_locked();

    SteamAPIConfig& m_config;
    SteamIconManager& m_icons;
    std::filesystem::path m_cache_file;
    HttpClient m_http{kUserAgent};
    mutable std::mutex m_cache_mutex;
    json::Json m_cache;
};

// Python's str(timedelta(seconds=int(seconds))): "0:05:03", "1 day, 1:01:01", "2 days, …".
std::string format_age(double seconds);

// The process-wide client (created on first use, with the process-wide configuration and
// icon manager).
SteamAPIService& get_steam_service();

}  // namespace orvan::steam
