#include "core/steam/steam_icon_fetcher.h"

#include <thread>

#include "core/logging/log.h"
#include "core/steam/steam_api_config.h"

namespace orvan::steam {

namespace {

const log::Logger& logger() {
    static const log::Logger lg = log::get("steam_icon_fetcher");
    return lg;
}

constexpr double kStoreTimeout = 10.0;

std::optional<std::string> image_field(const json::Json& data, const char* key) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

void real_sleep(std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
}

bool is_valid_appid(std::string_view appid) {
    if (appid.empty() || appid.size() > 20) return false;
    for (char c : appid)
        if (c < '0' || c > '9') return false;
    return true;
}

void ReplaceableSleep::set(Sleeper sleeper) {
    std::lock_guard lock(m_mutex);
    m_sleeper = sleeper ? std::move(sleeper) : Sleeper(real_sleep);
}

void ReplaceableSleep::operator()(std::chrono::milliseconds d) {
    Sleeper s;
    {
        std::lock_guard lock(m_mutex);
        s = m_sleeper;
    }
    s(d);
}

SteamIconFetcher::SteamIconFetcher() = default;

void SteamIconFetcher::set_sleeper(Sleeper sleeper) {
    m_sleep.set(std::move(sleeper));
}

std::optional<json::Json> SteamIconFetcher::app_data(const std::string& appid) {
    const std::string url = steam_endpoint("store_url") + "/appdetails";
    const HttpResult r = m_http.get(url, {{"appids", appid}, {"l", "french"}}, kStoreTimeout);
    std::string error;
    if (!r.transport_ok)
        error = r.error;
    else if (r.http_error())
        error = "HTTP " + std::to_string(r.status) + " pour " + url_without_query(url);
    std::optional<json::Json> body;
    if (error.empty()) {
        auto parsed = json::parse(r.body);
        if (parsed.value)
            body = std::move(parsed.value);
        else
            error = parsed.error;
    }
    if (!error.empty()) {
        logger().error("Erreur lors de la récupération de l'icône Steam {} : {}", appid, error);
        return std::nullopt;
    }
    const json::Json* entry = nullptr;
    if (body->is_object()) {
        auto it = body->find(appid);
        if (it != body->end() && it->is_object()) entry = &*it;
    }
    bool success = false;
    if (entry) {
        auto s = entry->find("success");
        success = s != entry->end() && s->is_boolean() && s->get<bool>();
    }
    if (!success) {
        logger().warning("Jeu Steam {} non trouvé dans l'API Store", appid);
        return std::nullopt;
    }
    auto data = entry->find("data");
    if (data == entry->end() || !data->is_object()) return json::Json::object();
    return *data;
}

std::optional<std::string> SteamIconFetcher::get_game_icon_url(const std::string& appid) {
    auto data = app_data(appid);
    if (!data) return std::nullopt;
    if (auto header = image_field(*data, "header_image")) return header;
    if (auto capsule = image_field(*data, "capsule_image")) return capsule;
    logger().info("Aucune icône trouvée pour le jeu Steam {}", appid);
    return std::nullopt;
}

std::optional<std::string> SteamIconFetcher::get_game_logo_url(const std::string& appid) {
    auto data = app_data(appid);
    if (!data) return std::nullopt;
    return image_field(*data, "header_image");
}

std::vector<std::pair<std::string, std::string>> SteamIconFetcher::get_multiple_game_icons(
    const std::vector<std::string>& appids) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& appid : appids) {
        if (auto url = get_game_icon_url(appid)) {
            bool seen = false;
            for (auto& [k, v] : out)
                if (k == appid) {
                    v = *url;
                    seen = true;
                }
            if (!seen) out.emplace_back(appid, *url);
        }
        m_sleep(std::chrono::milliseconds(100));
    }
    return out;
}

SteamIconFetcher& get_steam_icon_fetcher() {
    static SteamIconFetcher instance;
    return instance;
}

}  // namespace orvan::steam
