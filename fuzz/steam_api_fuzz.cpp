// Steam Web API answers: the input is the body of every answer of a loopback server (owned and
// recent games, player summary, store details, images), then the client's cache file; the
// client turns them into records, messages or nothing, never a crash.
#include <chrono>

#include "core/steam/steam_api_config.h"
#include "core/steam/steam_api_service.h"
#include "core/steam/steam_icon_fetcher.h"
#include "core/steam/steam_icon_manager.h"
#include "fuzz_env.h"
#include "support/http_server.h"
#include "support/steam_fixtures.h"

using namespace orvan;

namespace {

const char* const kPaths[] = {
    "/IPlayerService/GetOwnedGames/v0001/", "/IPlayerService/GetRecentlyPlayedGames/v0001/",
    "/ISteamUser/GetPlayerSummaries/v0002/", "/api/appdetails"};

struct SteamWorld {
    SteamWorld() : server(std::chrono::hours(24 * 365)) {
        auto& env = fuzz::fuzz_env();
        testing::point_steam_at(env.env, server);
        env.os.os().credential_store(steam::STEAM_CREDENTIAL_SERVICE,
                                     steam::STEAM_CREDENTIAL_ACCOUNT, "FUZZKEY");
        dir = env.env.root() / "steam";
        testing::write_text(dir / "steam_config.json",
                            R"({"steam_id": "76561198000000000", "timeout": 5, "max_retries": 1})");
    }
    testing::HttpServer server;
    std::filesystem::path dir;
};

// One client over the files of `world`, with no waits between retries.
struct Client {
    explicit Client(const SteamWorld& world)
        : config(world.dir / "steam_config.json"),
          icons(fetcher, world.dir / "cache"),
          service(config, icons, world.dir / "steam_cache.json") {
        fetcher.set_sleeper([](std::chrono::milliseconds) {});
        icons.set_sleeper([](std::chrono::milliseconds) {});
    }
    steam::SteamAPIConfig config;
    steam::SteamIconFetcher fetcher;
    steam::SteamIconManager icons;
    steam::SteamAPIService service;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SteamWorld world;
    const std::string body(fuzz::as_text(data, size));
    for (const char* path : kPaths) world.server.route(path, testing::ok_json(body));
    std::error_code ec;
    std::filesystem::remove(world.dir / "steam_cache.json", ec);
    {
        Client c(world);
        (void)c.service.test_connection();
        (void)c.service.get_owned_games(true);
        (void)c.service.get_recent_games();
        (void)c.service.get_player_info();
        (void)c.service.get_game_details("10");
    }
    // The same bytes as the cache file read at start.
    fuzz::write_input(world.dir / "steam_cache.json", data, size);
    {
        Client c(world);
        (void)c.service.get_owned_games(false);
        (void)c.service.get_game_details("10");
        (void)c.service.get_cache_info();
    }
    std::filesystem::remove_all(world.dir / "cache", ec);
    return 0;
}
