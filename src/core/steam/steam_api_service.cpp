/*
 * Queries the Steam Web and store APIs and turns the answers into library records, connection
 * results or raw JSON. The requests go through _make_request, which logs a failure and returns no
 * value; the callers turn that into a user-facing message or an empty optional. Owned games and
 * store details are also kept in a JSON cache, guarded by m_cache_mutex and written to disk after
 * each change. Expiry is checked for the whole file when it is loaded and for an entry when it is
 * read. Icons are left to the icon manager.
 */
#include "core/steam/steam_api_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/logging/log.h"
#include "core/utils/clock.h"
#include "core/utils/files.h"
#include "core/utils/text.h"

namespace orvan::steam {

namespace fs = std::filesystem;
using json::Json;

namespace {

const log::Logger& logger() {
    static const log::Logger lg = log::get("steam_api_service");
    return lg;
}

// Wall-clock time and not a steady clock, because these stamps are saved to disk and compared in
// later runs. If the clock is set back, ages become negative and entries count as fresh.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The shape _load_cache requires: a numeric timestamp and an object of entries.
Json new_cache() {
    return Json{{"timestamp", now_seconds()}, {"data", Json::object()}};
}

// The member `key` of `v` when `v` is an object holding it.
const Json* member(const Json& v, const char* key) {
    // Null for a non-object lets callers test one level after another without checking types. The
    // pointer refers into `v`, so it must not outlive that value or a change to it.
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// Accepts null so that it can wrap member() directly. Booleans and numbers written as text give no
// value.
std::optional<double> number(const Json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// A count of minutes from the API: a non-negative whole number, 0 otherwise.
long long minutes(const Json& game, const char* key) {
    const Json* v = member(game, key);
    if (!v) return 0;
    // Unsigned is tested first because the integer test is also true for unsigned values, and one
    // above the signed maximum would turn negative when read as long long. The ceiling of 2^40
    // minutes leaves ample room for the later conversion to seconds.
    if (v->is_number_unsigned())
        return static_cast<long long>(
            std::min<unsigned long long>(v->get<unsigned long long>(), 1ull << 40));
    if (v->is_number_integer()) return std::clamp<long long>(v->get<long long>(), 0, 1ll << 40);
    if (auto d = number(v)) return static_cast<long long>(std::clamp(*d, 0.0, 1099511627776.0));
    return 0;
}

std::string text_or(const Json& game, const char* key, const char* fallback) {
    const Json* v = member(game, key);
    // Only a missing or non-text member gives the fallback; an empty string in the answer is kept
    // as it is.
    if (!v || !v->is_string()) return fallback;
    return v->get<std::string>();
}

bool flag(const Json& game, const char* key) {
    const Json* v = member(game, key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    // Numbers are accepted as flags too: 1 is true and 0 is false.
    if (auto d = number(v)) return *d != 0.0;
    return false;
}

// The game's appid as text (decimal digits only); no value when missing or malformed.
std::optional<std::string> appid_text(const Json& game) {
    const Json* v = member(game, "appid");
    if (!v) return std::nullopt;
    std::string s;
    if (v->is_number_unsigned())
        s = std::to_string(v->get<unsigned long long>());
    else if (v->is_number_integer() && v->get<long long>() >= 0)
        s = std::to_string(v->get<long long>());
    else if (v->is_string())
        s = v->get<std::string>();
    // Negative numbers, fractions and other types arrive here as empty text. The check matters
    // because the id goes on into the record id, the launch command and the icon lookup.
    if (!is_valid_appid(s)) return std::nullopt;
    return s;
}

// The `games` array of a `response` object; no value when the answer has none.
const Json* games_of(const Json& body) {
    const Json* response = member(body, "response");
    const Json* games = response ? member(*response, "games") : nullptr;
    return games && games->is_array() ? games : nullptr;
}

// Each caller prefixes `id` with its source, so one application gives distinct records: appid 440
// becomes "steam_web_440" or "steam_recent_440", both with the same launch command.
library::GamePtr base_record(const std::string& id, const Json& game, const std::string& platform,
                             const std::string& appid) {
    library::NewRecord nr;
    nr.id = id;
    nr.name = text_or(game, "name", "Jeu sans nom");
    nr.platform = platform;
    nr.command = "steam://rungameid/" + appid;
    return library::make_record(nr);
}

std::string incomplete() {
    return "Configuration Steam incomplète";
}

}  // namespace

// Writes days, hours, minutes and seconds: 90061 gives "1 day, 1:01:01" and 59 gives "0:00:59".
// Non-finite input counts as zero, and the clamp keeps the cast to long long defined.
std::string format_age(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    const long long total = static_cast<long long>(std::trunc(std::clamp(seconds, -9e15, 9e15)));
    long long days = total / 86400;
    long long rem = total % 86400;
    // The remainder takes the sign of the total in C++, so a negative one borrows a day: -1
    // becomes -1 day and 86399 seconds, written "-1 day, 23:59:59".
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    const std::string clock_part =
        fmt::format("{}:{:02}:{:02}", rem / 3600, (rem % 3600) / 60, rem % 60);
    if (days == 0) return clock_part;
    return fmt::format("{} day{}, {}", days, (days == 1 || days == -1) ? "" : "s", clock_part);
}

SteamAPIService::SteamAPIService(SteamAPIConfig& config, SteamIconManager& icons,
                                 fs::path cache_file)
    : m_config(config), m_icons(icons), m_cache_file(std::move(cache_file)) {
    // Comes after m_config is bound, since loading asks it for the cache duration. The
    // configuration is held by reference and must outlive the service.
    _load_cache();
}

// Network, HTTP and decoding failures are told apart only in the log; the caller sees no value for
// each of them.
std::optional<Json> SteamAPIService::_make_request(const std::string& url,
                                                   const QueryParams& params) {
    std::string secret;
    // The key is picked out of the parameters so that it can be redacted from the transport and
    // decoding errors logged below.
    for (const auto& [k, v] : params)
        if (k == "key") secret = v;
    const HttpResult r = m_http.get(url, params, m_config.get_timeout());
    if (r.timed_out) {
        logger().error("Timeout lors de la requête Steam API");
        return std::nullopt;
    }
    if (!r.transport_ok) {
        logger().error("Erreur de requête Steam API : {}", redact(r.error, secret));
        return std::nullopt;
    }
    if (r.http_error()) {
        // The address is logged without its query, which is where the key travels.
        logger().error("Erreur de requête Steam API : HTTP {} pour {}", r.status,
                       url_without_query(url));
        return std::nullopt;
    }
    // Parts of answers are kept in the cache file, a few levels deeper.
    auto parsed = json::parse(r.body, json::kMaxNestedDepth);
    if (!parsed.value) {
        logger().error("Erreur de décodage JSON Steam API : {}", redact(parsed.error, secret));
        return std::nullopt;
    }
    return std::move(parsed.value);
}

ConnectionResult SteamAPIService::test_connection() {
    return test_connection_with(m_config.get_api_key(), m_config.get_steam_id());
}

// Key and id are parameters, so values that have not been saved can be tried; the configuration
// supplies only the address and the time limit. The local checks come first and spare a request
// that could not succeed.
ConnectionResult SteamAPIService::test_connection_with(const std::string& api_key,
                                                       const std::string& steam_id) {
    if (api_key.empty()) return {false, "Clé API Steam manquante"};
    if (steam_id.empty()) return {false, "Steam ID manquant"};
    if (!validate_steam_id(steam_id)) return {false, "Format de Steam ID invalide"};
    auto body = _make_request(m_config.get_endpoint_url("player_info"),
                              {{"key", api_key}, {"steamids", steam_id}});
    if (!body) return {false, steam_error_message("network_error")};
    const Json* response = member(*body, "response");
    const Json* players = response ? member(*response, "players") : nullptr;
    // Steam answers an unknown id with an empty player list and not with an HTTP error, so this is
    // where a wrong id shows up.
    if (!players || !players->is_array() || players->empty())
        return {false, steam_error_message("steam_id_not_found")};
    const Json& player = players->front();
    // A visibility state of 1 is reported as a private profile; an answer without the field passes
    // as a success.
    if (auto vis = number(member(player, "communityvisibilitystate")); vis && *vis == 1.0)
        return {false, steam_error_message("profile_private")};
    return {true, "Connexion réussie - Profil : " + text_or(player, "personaname", "Inconnu")};
}

// Serves the cached list when it is fresh and no refresh is forced, otherwise asks Steam, fetches
// the icons and stores the new list. A failed or empty answer leaves the cached entry as it was.
GamesResult SteamAPIService::get_owned_games(bool force_refresh) {
    const std::string key = m_config.get_api_key();
    const std::string steam_id = m_config.get_steam_id();
    if (key.empty() || steam_id.empty()) return {false, {}, incomplete()};
    // The id is part of the key, so switching accounts does not serve the previous account's
    // games.
    const std::string cache_key = "owned_games_" + steam_id;
    if (!force_refresh) {
        if (auto cached = fresh_entry(cache_key, "games"); cached && cached->is_array()) {
            library::Games games;
            bool valid = true;
            for (const auto& g : *cached) {
                if (!g.is_object()) {
                    // One entry that is not an object discards the whole cached list, and the
                    // games are requested again instead of being returned in part.
                    valid = false;
                    break;
                }
                games.push_back(std::make_shared<library::GameRecord>(g));
            }
            if (valid) return {true, std::move(games), "Données du cache"};
        }
    }
    auto body = _make_request(m_config.get_endpoint_url("owned_games"),
                              {{"key", key},
                               {"steamid", steam_id},
                               {"format", "json"},
                               {"include_appinfo", "true"},
                               {"include_played_free_games", "true"},
                               {"include_free_sub", "true"}});
    if (!body) return {false, {}, steam_error_message("network_error")};
    const Json* list = games_of(*body);
    // An absent list and an empty one are both failures here, and neither is cached, so the next
    // call asks Steam again.
    if (!list || list->empty()) return {false, {}, steam_error_message("no_games")};

    library::Games games;
    int with_icon = 0;
    for (const Json& game : *list) {
        auto appid = appid_text(game);
        if (!appid) {
            logger().warning("Jeu Steam ignoré : identifiant d'application absent ou invalide");
            continue;
        }
        const std::string icon_hash = text_or(game, "img_icon_url", "");
        std::optional<std::string> icon = m_icons.download_steam_icon(
            *appid, icon_hash.empty() ? std::nullopt : std::optional(icon_hash));
        // When the first attempt gives nothing, a second is made without the hash. A game whose
        // icon is still missing is kept: its "icon" is null and it is left out of the icon count.
        if (!icon) {
            icon = m_icons.download_steam_icon(*appid);
            logger().info("Icône Steam téléchargée pour {} : {}",
                          text_or(game, "name", "Jeu inconnu"), icon.value_or("None"));
        }
        if (icon) ++with_icon;
        const long long forever = minutes(game, "playtime_forever");
        auto rec = base_record("steam_web_" + *appid, game, "Steam Web", *appid);
        rec->set("icon", icon ? Json(*icon) : Json(nullptr));
        // Steam counts in minutes and the record in seconds: 125 minutes become 7500.
        rec->set("play_time_sec", forever * 60);
        rec->set("steam_appid", *appid);
        rec->set("steam_playtime_forever", forever);
        rec->set("steam_playtime_2weeks", minutes(game, "playtime_2weeks"));
        rec->set("steam_img_icon_url", icon_hash);
        rec->set("steam_img_logo_url", text_or(game, "img_logo_url", ""));
        rec->set("steam_has_community_visible_stats", flag(game, "has_community_visible_stats"));
        games.push_back(std::move(rec));
    }
    // Reached with no games when every entry was skipped for its appid; returning here keeps an
    // empty list out of the cache.
    if (games.empty()) return {false, {}, steam_error_message("no_games")};

    Json records = Json::array();
    // The stored form is the record's own data, the same JSON from which the cached path above
    // rebuilds each GameRecord.
    for (const auto& g : games) records.push_back(g->data());
    store_entry(cache_key, "games", std::move(records));
    logger().info("Jeux Steam avec icônes : {}/{}", with_icon, games.size());
    // Built before the return because `games` is moved there and its size must not be read
    // afterwards.
    const std::string message = std::to_string(games.size()) + " jeux récupérés";
    return {true, std::move(games), message};
}

// Asks Steam on each call, with no cache. Unlike get_owned_games, an answer without a game list is
// a success with zero records.
GamesResult SteamAPIService::get_recent_games() {
    const std::string key = m_config.get_api_key();
    const std::string steam_id = m_config.get_steam_id();
    if (key.empty() || steam_id.empty()) return {false, {}, incomplete()};
    auto body =
        _make_request(m_config.get_endpoint_url("recent_games"),
                      {{"key", key}, {"steamid", steam_id}, {"format", "json"}, {"count", "20"}});
    if (!body) return {false, {}, steam_error_message("network_error")};
    library::Games games;
    if (const Json* list = games_of(*body)) {
        for (const Json& game : *list) {
            auto appid = appid_text(game);
            if (!appid) continue;
            const long long two_weeks = minutes(game, "playtime_2weeks");
            auto rec = base_record("steam_recent_" + *appid, game, "Steam Recent", *appid);
            // The play time of these records covers the last two weeks only, not the total.
            rec->set("play_time_sec", two_weeks * 60);
            // Seconds since the epoch; out-of-range values are treated as absent.
            if (auto t = number(member(game, "rtime_last_played"));
                t && *t > 0 && *t < 253402300799.0) {
                const auto tp = std::chrono::system_clock::time_point(
                    std::chrono::seconds(static_cast<long long>(*t)));
                rec->set("last_played", clock::format_local(tp, "%Y-%m-%dT%H:%M:%S"));
            }
            // The dereference needs no null check, since appid_text has already found the member.
            // The value keeps its JSON type from the answer, whereas the owned games store it as
            // text.
            rec->set("steam_appid", *member(game, "appid"));
            rec->set("steam_playtime_2weeks", two_weeks);
            games.push_back(std::move(rec));
        }
    }
    const std::string message = std::to_string(games.size()) + " jeux récents";
    return {true, std::move(games), message};
}

// Uses the store address, so no API key is sent. Only a successful answer is cached; a refused or
// malformed one is asked for again next time.
std::optional<Json> SteamAPIService::get_game_details(const std::string& app_id) {
    const std::string cache_key = "game_details_" + app_id;
    if (auto cached = fresh_entry(cache_key, "details"); cached && cached->is_object())
        return cached;
    auto body =
        _make_request(m_config.get_store_url("app_details"), {{"appids", app_id}, {"l", "french"}});
    if (!body) return std::nullopt;
    // The store wraps its answer in an object named after the requested id: for "440" the details
    // are at "440", then "data", beside a "success" flag.
    const Json* entry = member(*body, app_id.c_str());
    const Json* success = entry ? member(*entry, "success") : nullptr;
    if (!success || !success->is_boolean() || !success->get<bool>()) return std::nullopt;
    const Json* data = member(*entry, "data");
    if (!data || !data->is_object()) return std::nullopt;
    store_entry(cache_key, "details", *data);
    return *data;
}

std::optional<Json> SteamAPIService::get_player_info() {
    const std::string key = m_config.get_api_key();
    const std::string steam_id = m_config.get_steam_id();
    if (key.empty() || steam_id.empty()) return std::nullopt;
    auto body = _make_request(m_config.get_endpoint_url("player_info"),
                              {{"key", key}, {"steamids", steam_id}});
    if (!body) return std::nullopt;
    const Json* response = member(*body, "response");
    const Json* players = response ? member(*response, "players") : nullptr;
    if (!players || !players->is_array() || players->empty() || !players->front().is_object())
        return std::nullopt;
    // Returns a copy, as `players` points into the local `body`.
    return players->front();
}

void SteamAPIService::_load_cache() {
    // Starts from an empty cache, so a missing, malformed or expired file still leaves a usable
    // one. The file is read without the lock, which is taken only for the final swap.
    Json loaded = new_cache();
    auto parsed = json::read_file(m_cache_file);
    if (!parsed.missing) {
        std::string error = parsed.error;
        if (parsed.value) {
            const Json* ts = member(*parsed.value, "timestamp");
            const Json* data = member(*parsed.value, "data");
            // Both members are checked here because the age test below dereferences the timestamp
            // without testing it again.
            if (!number(ts) || !data || !data->is_object()) error = "structure du cache inattendue";
        }
        if (!error.empty()) {
            logger().error("Erreur lors du chargement du cache Steam : {}", error);
        } else if (now_seconds() - *number(member(*parsed.value, "timestamp")) <=
                   static_cast<double>(m_config.get_cache_duration())) {
            // The file's own timestamp is set by new_cache and not renewed by store_entry. Once it
            // is older than the cache duration, the whole file is passed over, whatever the age of
            // its entries.
            loaded = std::move(*parsed.value);
        }
    }
    std::lock_guard lock(m_cache_mutex);
    m_cache = std::move(loaded);
}

void SteamAPIService::_save_cache() {
    std::lock_guard lock(m_cache_mutex);
    save_cache_locked();
}

// The caller holds m_cache_mutex. A failed write is only logged: the cache in memory stays in use
// and the next store tries again.
void SteamAPIService::save_cache_locked() {
    // Unique temporary names keep two programs saving at once apart; those of a killed save
    // are removed here.
    files::remove_stale_temps(m_cache_file, ".tmp-");
    fs::path tmp = m_cache_file;
    tmp += ".tmp-" + text::uuid4_hex().substr(0, 12);
    const files::WriteResult saved = files::write_atomic(m_cache_file, tmp, json::dumps(m_cache, 2));
    if (!saved)
        logger().error("Erreur lors de la sauvegarde du cache Steam : {} ({})", saved.error,
                       saved.reason());
}

void SteamAPIService::clear_cache() {
    std::lock_guard lock(m_cache_mutex);
    // The cleared cache is written out at once; otherwise the old entries would come back from the
    // file at the next start.
    m_cache = new_cache();
    save_cache_locked();
}

CacheInfo SteamAPIService::get_cache_info() {
    CacheInfo info;
    // Read before the cache lock is taken, so this method does not hold the configuration's mutex
    // and the cache's together; fresh_entry does the same.
    info.max_age = m_config.get_cache_duration();
    std::lock_guard lock(m_cache_mutex);
    const Json* data = member(m_cache, "data");
    info.size = data && data->is_object() ? static_cast<long long>(data->size()) : 0;
    // A missing timestamp is replaced by the current time, which gives an age of about zero.
    info.age_seconds = now_seconds() - number(member(m_cache, "timestamp")).value_or(now_seconds());
    info.age_formatted = format_age(info.age_seconds);
    return info;
}

Json SteamAPIService::cache() const {
    std::lock_guard lock(m_cache_mutex);
    return m_cache;
}

// The entry, the requested field and a numeric timestamp must all be present, and the age must be
// below the limit: with a duration of 3600, an entry stamped 1000 is refused from 4600 on. The
// caller gets a copy and can use it without the lock.
std::optional<Json> SteamAPIService::fresh_entry(const std::string& key, const char* field) const {
    const double max_age = static_cast<double>(m_config.get_cache_duration());
    std::lock_guard lock(m_cache_mutex);
    const Json* data = member(m_cache, "data");
    const Json* entry = data ? member(*data, key.c_str()) : nullptr;
    const Json* payload = entry ? member(*entry, field) : nullptr;
    auto ts = entry ? number(member(*entry, "timestamp")) : std::nullopt;
    if (!payload || !ts || now_seconds() - *ts >= max_age) return std::nullopt;
    return *payload;
}

void SteamAPIService::store_entry(const std::string& key, const char* field, Json payload) {
    std::lock_guard lock(m_cache_mutex);
    // Indexing a JSON value of another type by name would throw, so both levels are brought back
    // to objects before they are written to.
    if (!m_cache.is_object()) m_cache = new_cache();
    Json& data = m_cache["data"];
    if (!data.is_object()) data = Json::object();
    // Replaces an earlier entry of the same key. `field` must be the name later given to
    // fresh_entry, which finds no payload under another one.
    data[key] = Json{{"timestamp", now_seconds()}, {field, std::move(payload)}};
    save_cache_locked();
}

IconsDownloadResult SteamAPIService::download_steam_icons(const ProgressCallback& progress_callback,
                                                          const std::atomic<bool>* cancel) {
    IconsDownloadResult out;
    try {
        // Uses the cached list when it is fresh. Otherwise this call already fetches icons while
        // it builds the records, before the batch below runs.
        GamesResult owned = get_owned_games();
        if (!owned.success) {
            out.message = "Impossible de récupérer la bibliothèque : " + owned.message;
            return out;
        }
        library::Games steam_games;
        for (const auto& g : owned.games)
            if (g && g->platform() == "Steam Web") steam_games.push_back(g);
        if (steam_games.empty()) {
            out.message = "Aucun jeu Steam Web trouvé";
            return out;
        }
        IconBatchResult r =
            m_icons.download_steam_icons_batch(steam_games, progress_callback, cancel);
        // Success means that the batch ran; failed, skipped and cancelled icons show only in the
        // counts and the flag.
        out.success = true;
        out.message =
            "Téléchargement terminé : " + std::to_string(r.downloaded) + " icônes téléchargées";
        out.downloaded = r.downloaded;
        out.failed = r.failed;
        out.skipped = r.skipped;
        out.total = r.total;
        out.errors = std::move(r.errors);
        out.cancelled = r.cancelled;
    } catch (const std::exception& e) {
        logger().error("Erreur lors du téléchargement des icônes Steam : {}", e.what());
        // The exception may come after some fields were filled, so the result is reset and no
        // stale success or count goes out with the error message.
        out = IconsDownloadResult{};
        out.message = std::string("Erreur lors du téléchargement : ") + e.what();
    }
    return out;
}

SteamAPIService& get_steam_service() {
    // The configuration is built first, as an argument. Local statics are destroyed in reverse
    // order of construction, so it also outlives the service that refers to it.
    static SteamAPIService instance(get_steam_config(), get_steam_icon_manager());
    return instance;
}

}  // namespace orvan::steam
