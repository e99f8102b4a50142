#include "core/steam/scan_steam_web.h"

#include "core/logging/log.h"
#include "core/steam/steam_api_config.h"
#include "core/steam/steam_api_service.h"

namespace orvan::steam {

namespace {

const log::Logger& logger() {
    static const log::Logger lg = log::get("scan_steam_web");
    return lg;
}

}  // namespace

library::Games scan_steam_web(SteamAPIConfig& config, SteamAPIService& service) {
    try {
        if (config.get_api_key().empty() || config.get_steam_id().empty()) {
            logger().warning("Configuration Steam Web incomplète - clé API ou Steam ID manquant");
            return {};
        }
        GamesResult r = service.get_owned_games();
        if (!r.success) {
            logger().warning("Erreur lors du scan Steam Web : {}", r.message);
            return {};
        }
        logger().info("Scan Steam Web réussi : {}", r.message);
        return std::move(r.games);
    } catch (const std::exception& e) {
        logger().error("Erreur lors du scan Steam Web : {}", e.what());
    } catch (...) {
        logger().error("Erreur lors du scan Steam Web : {}", "erreur inconnue");
    }
    return {};
}

library::Games scan_steam_web() {
    SteamAPIConfig* config = nullptr;
    SteamAPIService* service = nullptr;
    try {
        config = &get_steam_config();
        service = &get_steam_service();
    } catch (const std::exception& e) {
        logger().error("Modules Steam Web non disponibles : {}", e.what());
        return {};
    }
    return scan_steam_web(*config, *service);
}

}  // namespace orvan::steam
