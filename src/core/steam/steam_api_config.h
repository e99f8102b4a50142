#pragma once
// The Steam Web API configuration: steam_config.json in the working folder (merged over the
// defaults), the API key kept in the OS credential store, the endpoint table, the user-facing
// error messages and Steam id helpers.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/json.h"

namespace orvan::steam {

// The defaults of steam_config.json, in the order the file lists them.
inline const json::Json DEFAULT_CONFIG = {
    {"api_key", ""},
    {"steam_id", ""},
    {"timeout", 10},
    {"max_retries", 3},
    {"cache_duration", 3600},
    {"include_appinfo", true},
    {"include_played_free_games", true},
    {"include_free_sub", true},
};

// Shipped base addresses. For tests only, ORVANTHELIS_STEAM_API_BASE,
// ORVANTHELIS_STEAM_STORE_BASE and ORVANTHELIS_STEAM_CDN_BASE replace the first three.
inline constexpr std::string_view DEFAULT_STEAM_API_BASE = "https://api.steampowered.com";
inline constexpr std::string_view DEFAULT_STEAM_STORE_API_BASE =
    "https://store.steampowered.com/api";
inline constexpr std::string_view DEFAULT_STEAM_CDN_BASE = "https://media.steampowered.com";
inline constexpr std::string_view STEAM_COMMUNITY_BASE = "https://steamcommunity.com";
inline constexpr std::string_view STEAM_STORE_SITE = "https://store.steampowered.com";
// A Steam-id lookup web site, named by the help texts.
inline constexpr std::string_view STEAM_ID_LOOKUP_SITE = "https://steamid.io";

struct NamedText {
    std::string_view name;
    std::string_view value;
};

// Endpoint name → value. The `base_url` and `store_url` entries are the shipped addresses;
// `steam_endpoint` gives the effective ones.
inline constexpr NamedText STEAM_API_ENDPOINTS[] = {
    {"base_url", DEFAULT_STEAM_API_BASE},
    {"store_url", DEFAULT_STEAM_STORE_API_BASE},
    {"community_url", STEAM_COMMUNITY_BASE},
    {"owned_games", "/IPlayerService/GetOwnedGames/v0001/"},
    {"player_info", "/ISteamUser/GetPlayerSummaries/v0002/"},
    {"game_info", "/ISteamUserStats/GetSchemaForGame/v2/"},
    {"app_details", "/appdetails"},
    {"user_stats", "/ISteamUserStats/GetUserStatsForGame/v0002/"},
    {"recent_games", "/IPlayerService/GetRecentlyPlayedGames/v0001/"},
    {"friends", "/ISteamUser/GetFriendList/v0001/"},
};

inline constexpr NamedText STEAM_ERROR_MESSAGES[] = {
    {"invalid_api_key", "Clé API Steam invalide"},
    {"profile_private", "Profil Steam privé - rendez votre profil public"},
    {"steam_id_not_found", "Steam ID non trouvé"},
    {"rate_limit", "Limite de requêtes atteinte - attendez quelques minutes"},
    {"network_error", "Erreur de connexion à Steam"},
    {"server_error", "Erreur du serveur Steam"},
    {"no_games", "Aucun jeu trouvé dans votre bibliothèque"},
};

// The message of an error key ("" for an unknown key).
std::string steam_error_message(std::string_view key);

// The effective value of an endpoint name, base addresses overridden as above; "" when the
// name is not in the table.
std::string steam_endpoint(std::string_view name);
// The effective base of the Steam image CDN (without the images path).
std::string steam_cdn_base();
// The CDN's application images: base + "/steamcommunity/public/images/apps".
std::string steam_cdn_images_base();

// Where the API key is kept in the credential store.
inline constexpr const char* STEAM_CREDENTIAL_SERVICE = "OrvanThelis Steam Web API";
inline constexpr const char* STEAM_CREDENTIAL_ACCOUNT = "api_key";

// Where the API key is kept.
enum class KeyPlace {
    None,         // no key
    Keyring,      // the OS credential store
    PrivateFile,  // no credential store: a file only the user may read, in the per-user folder
    ConfigFile,   // clear text in steam_config.json (an older file, not moved yet)
};

// The Steam settings of steam_config.json. The API key lives in the OS credential store, or,
// where the system has none, in a file only the user may read (`key_file`); steam_config.json
// keeps `api_key` empty (an older file's clear-text key is accepted and moved out at the next
// save). Any thread may call it; calls are serialised by a mutex, and every setter saves the
// file at once.
class SteamAPIConfig {
public:
    // `key_file`: the private file of the key; empty for "steam_<account>" in DATA_DIR.
    explicit SteamAPIConfig(std::filesystem::path config_file = "steam_config.json",
                            std::string credential_account = STEAM_CREDENTIAL_ACCOUNT,
                            std::filesystem::path key_file = {});

    std::string get_api_key() const;
    std::string get_steam_id() const;
    // Store the text trimmed of surrounding white space and save; false when the key could not
    // be kept safely (neither the credential store nor the private file: nothing is written
    // anywhere) or the save failed. An empty key removes the stored one.
    bool set_api_key(const std::string& key);
    bool set_steam_id(const std::string& steam_id);
    // The settings dialog's save: the key first; only when it is kept are the id and the time
    // limit stored and the file saved, once. False when any of it failed; a refused key leaves
    // the file and the mapping exactly as they were.
    bool store_settings(const std::string& key, const std::string& steam_id, int timeout);
    bool is_configured() const;
    KeyPlace key_place() const;
    const std::filesystem::path& key_file() const { return m_key_file; }
    // The warning to show once that no keyring is available and the key went to the private
    // file; no value before that happened or after it was taken once from this instance.
    std::optional<std::string> take_keyring_warning();

    std::string get_endpoint_url(std::string_view name) const;
    std::string get_store_url(std::string_view name) const;
    int get_timeout() const;
    long long get_cache_duration() const;

    // Changes one key in memory (the next save writes it); `api_key` goes through set_api_key.
    void set_value(const std::string& key, json::Json value);
    // The merged mapping; `api_key` is always "" here (the key is given by get_api_key only).
    json::Json config() const;
    // The key still sits in clear text in the file (the credential store could not take it).
    bool key_in_clear_text() const;
    const std::filesystem::path& config_file() const { return m_config_file; }

    bool save_config();
    void _load_config();

private:
    void ensure_key_loaded() const;
    // Keeps the key (keyring, else the private file) without saving steam_config.json.
    bool store_key_locked(const std::string& key);
    // Writes the key into the private file; false (logged, the key left out) when it failed.
    bool write_key_file(const std::string& key, const std::string& keyring_error);
    void remove_key_file();
    bool save_locked();

    std::filesystem::path m_config_file;
    std::string m_credential_account;
    std::filesystem::path m_key_file;
    mutable std::recursive_mutex m_mutex;
    json::Json m_config;
    mutable std::string m_api_key;
    mutable bool m_key_loaded = false;
    mutable KeyPlace m_key_place = KeyPlace::None;
    bool m_keyring_warning_due = false;
    bool m_keyring_warning_given = false;
};

// The process-wide configuration (created, and its file read, on first use).
SteamAPIConfig& get_steam_config();

// A SteamID64 text: 10 to 17 decimal digits.
bool validate_steam_id(std::string_view text);
// The numeric id of a Steam community profile address (".../profiles/<digits>" or
// ".../id/<digits>"); no value otherwise.
std::optional<std::string> extract_steam_id_from_url(std::string_view url);
std::string get_steam_api_help_url();
std::string get_steam_profile_url(std::string_view steam_id);
std::string get_steam_game_url(std::string_view app_id);

}  // namespace orvan::steam
