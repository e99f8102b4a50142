#pragma once
// The Steam icon cache: one image per Steam application in "cache/steam_icons" (relative to
// the working folder), downloaded from the Web API's icon address or the store's header image,
// one by one and in bulk. Any thread may call it; two callers may fetch the same file at once
// (each write replaces the file atomically).

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/library/game_record.h"
#include "core/steam/steam_http.h"
#include "core/steam/steam_icon_fetcher.h"

namespace orvan::steam {

// Called after each game a batch has tried: (position from 1, number of games, game name).
using ProgressCallback = std::function<void(int current, int total, const std::string& name)>;

struct IconBatchResult {
    int total = 0;
    int downloaded = 0;
    int skipped = 0;
    int failed = 0;
    std::vector<std::string> errors;
    bool cancelled = false;  // the cancel flag stopped the batch before its end
};

struct IconCacheClearResult {
    int removed_files = 0;
    double freed_mb = 0.0;
};

struct IconCacheInfo {
    int icon_count = 0;
    double total_size_mb = 0.0;
    std::string cache_directory;
};

class SteamIconManager {
public:
    static constexpr const char* kUserAgent = "OrvanThelis/2.0 (Steam Icon Downloader)";
    static constexpr int kMaxAttempts = 3;

    // Creates `cache_root`, its "web_icons" and "steam_icons" folders when missing.
    explicit SteamIconManager(SteamIconFetcher& fetcher,
                              std::filesystem::path cache_root = "cache");

    // The cached icon of a record carrying `steam_appid`, else a download; no value otherwise.
    std::optional<std::string> get_steam_icon_path(const library::GameRecord& game);
    // Path of the icon file (cached or downloaded now), or no value.
    std::optional<std::string> download_steam_icon(
        const std::string& appid, const std::optional<std::string>& icon_url = std::nullopt);
    // The full image address of an icon value, or no value.
    static std::optional<std::string> build_steam_icon_url(
        const std::string& icon_url, const std::optional<std::string>& appid = std::nullopt);
    // Downloads the missing icons of `games` in order; `cancel` is checked between games.
    IconBatchResult download_steam_icons_batch(const library::Games& games,
                                               const ProgressCallback& progress_callback = {},
                                               const std::atomic<bool>* cancel = nullptr);

    std::optional<std::string> get_steam_logo_path(const library::GameRecord& game);
    std::optional<std::string> download_steam_logo(const std::string& appid,
                                                   const std::optional<std::string>& logo_url);

    IconCacheClearResult clear_steam_icons_cache();
    IconCacheInfo get_cache_info() const;

    // Up to three attempts, one second apart; true when `destination` holds the image.
    bool _download_image(const std::string& url, const std::filesystem::path& destination);

    const std::filesystem::path& icon_dir() const { return m_icon_dir; }
    std::filesystem::path icon_file(const std::string& appid) const;
    std::filesystem::path logo_file(const std::string& appid) const;

    void set_sleeper(Sleeper sleeper);

private:
    SteamIconFetcher& m_fetcher;
    std::filesystem::path m_icon_dir;
    HttpClient m_http;
    ReplaceableSleep m_sleep;
};

// The process-wide manager (created on first use, with the process-wide fetcher).
SteamIconManager& get_steam_icon_manager();

}  // namespace orvan::steam
