#pragma once
// Steam test fixtures shared by the test programs: the Steam base addresses on a loopback
// server, the paths the client asks for, and the Steam instances built lazily in the test's
// folders with every retry wait taken out.

#include <chrono>
#include <memory>
#include <string>

#include "core/steam/steam_api_config.h"
#include "core/steam/steam_api_service.h"
#include "core/steam/steam_icon_fetcher.h"
#include "core/steam/steam_icon_manager.h"
#include "support/http_server.h"
#include "support/test_env.h"

namespace orvan::testing {

inline const std::string kSteamOwnedPath = "/IPlayerService/GetOwnedGames/v0001/";
inline const std::string kSteamPlayerPath = "/ISteamUser/GetPlayerSummaries/v0002/";

inline CannedResponse ok_json(std::string body) {
    return CannedResponse{200, "application/json", std::move(body), {}};
}

// Points the Steam client of this process at `server` (its API, store and image addresses) and
// takes every proxy out of the way.
inline void point_steam_at(TestEnv& env, const HttpServer& server) {
    env.set("ORVANTHELIS_STEAM_API_BASE", server.base_url());
    env.set("ORVANTHELIS_STEAM_STORE_BASE", server.base_url() + "/api");
    env.set("ORVANTHELIS_STEAM_CDN_BASE", server.base_url() + "/cdn");
    for (const char* v :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.set(v, std::nullopt);
}

// The configuration, icon fetcher and manager and service, built on first use (the files are
// read then), with no waits between retries; `reset` makes the next use read them again.
class SteamStack {
public:
    steam::SteamAPIService& service() {
        if (!m_service) {
            m_config = std::make_unique<steam::SteamAPIConfig>();
            m_fetcher.set_sleeper([](std::chrono::milliseconds) {});
            m_icons = std::make_unique<steam::SteamIconManager>(m_fetcher);
            m_icons->set_sleeper([](std::chrono::milliseconds) {});
            m_service = std::make_unique<steam::SteamAPIService>(*m_config, *m_icons);
        }
        return *m_service;
    }
    steam::SteamAPIConfig& config() {
        service();
        return *m_config;
    }
    steam::SteamIconManager& icons() {
        service();
        return *m_icons;
    }
    steam::SteamIconFetcher& fetcher() { return m_fetcher; }
    // Drops the instances: the next use builds them again from the files.
    void reset() {
        m_service.reset();
        m_icons.reset();
        m_config.reset();
    }

private:
    steam::SteamIconFetcher m_fetcher;
    std::unique_ptr<steam::SteamAPIConfig> m_config;
    std::unique_ptr<steam::SteamIconManager> m_icons;
    std::unique_ptr<steam::SteamAPIService> m_service;
};

}  // namespace orvan::testing
