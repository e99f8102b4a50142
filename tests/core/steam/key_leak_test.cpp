// The Steam key never reaches a file: a whole session of Steam work (key saved, connection
// tests that pass and fail, owned games with errors, icons) logged at DEBUG into real log files,
// then every file written is searched for the key.
#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include "core/logging/log.h"
#include "core/logging/sinks.h"
#include "core/steam/scan_steam_web.h"
#include "core/steam/steam_api_config.h"
#include "core/steam/steam_api_service.h"
#include "core/steam/steam_icon_fetcher.h"
#include "core/steam/steam_icon_manager.h"
#include "steam_test_support.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

TEST(SteamKey, NeverWrittenToAnyLogOrSteamFile) {
    const std::string key = "ABCDEF0123456789ABCDEF0123456789";
    SteamEnv s;
    ScopedOs<MemoryCredentialOs> os;
    const fs::path logs = s.env.root() / "logs";
    log::clear_destinations();
    log::set_root_level(log::Level::Debug);
    log::add_destination(std::make_shared<log::RotatingFileSink>(logs / "kestavo.log", 2'000'000, 3, log::Format::Text));
    log::add_destination(std::make_shared<log::RotatingFileSink>(logs / "kestavo.jsonl", 2'000'000, 2, log::Format::Json));

    const std::string owned = R"({"response": {"game_count": 1, "games": [{"appid": 10, "name": "Élan",
        "playtime_forever": 61, "img_icon_url": "abc"}]}})";
    s.server.route("/ISteamUser/GetPlayerSummaries/v0002/",
                   CannedResponse{200, "application/json",
                                  R"({"response": {"players": [{"communityvisibilitystate": 3, "personaname": "P"}]}})", {}});
    s.server.route_sequence("/IPlayerService/GetOwnedGames/v0001/",
                            {CannedResponse{403, "text/html", "<html>Forbidden</html>", {}},
                             CannedResponse{200, "application/json", "pas du json", {}},
                             CannedResponse{200, "application/json", owned, {}}});
    s.server.route("/IPlayerService/GetRecentlyPlayedGames/v0001/", CannedResponse{500, "text/plain", "erreur", {}});
    s.server.route("/cdn/steamcommunity/public/images/apps/10/abc.jpg", CannedResponse{200, "text/html", "<html/>", {}});
    s.write_config(R"({"steam_id": "76561198000000000"})");
    {
        steam::SteamAPIConfig config;
        ASSERT_TRUE(config.set_api_key(key));
        ASSERT_TRUE(config.save_config());
        steam::SteamIconFetcher fetcher;
        fetcher.set_sleeper([](std::chrono::milliseconds) {});
        steam::SteamIconManager icons(fetcher);
        icons.set_sleeper([](std::chrono::milliseconds) {});
        steam::SteamAPIService service(config, icons);
        (void)service.test_connection();
        (void)service.test_connection_with("WRONG" + key, "1");
        (void)service.get_owned_games(true);
        (void)service.get_owned_games(true);
        (void)service.get_owned_games(true);
        (void)service.get_recent_games();
        (void)service.get_player_info();
        (void)service.download_steam_icons();
        (void)steam::scan_steam_web(config, service);
    }
    log::clear_destinations();
    ASSERT_GT(s.server.requests().size(), 5u) << "the session really talked to the server";
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(s.env.root())) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string text = read_text(e.path());
        EXPECT_EQ(text.find(key), std::string::npos) << "the key is in " << e.path();
    }
    EXPECT_GE(files, 3u);
    EXPECT_FALSE(read_text(logs / "kestavo.log").empty());
}
