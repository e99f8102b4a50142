/*
 * Merges a JSON settings file over built-in defaults and keeps the API key apart from it, in the
 * credential store or else in a private file. Construction loads the mapping; unless the file
 * itself holds a key, the key is looked up later, by the first getter that needs it. Saving
 * setters take the mutex, then call helpers that expect it held: the key is placed first and the
 * JSON is written last. The free functions resolve addresses, with environment overrides, and
 * parse or build Steam ids and links without touching that state.
 */
#include "core/steam/steam_api_config.h"

#include <algorithm>
#include <cmath>

#include "core/logging/log.h"
#include "core/steam/steam_http.h"
#include "core/utils/files.h"
#include "core/utils/paths.h"
#include "core/utils/text.h"
#include "platform/os.h"

namespace orvan::steam {

namespace {

const log::Logger& logger() {
    static const log::Logger lg = log::get("steam_api_config");
    return lg;
}

// An unset or empty variable gives the fallback. Trailing slashes are cut from an override because
// callers append paths that begin with one, so "host//" plus "/appdetails" gives
// "host/appdetails".
std::string base_from_env(const char* variable, std::string_view fallback) {
    auto value = platform::os().getenv(variable);
    if (!value || value->empty()) return std::string(fallback);
    std::string v = *value;
    while (!v.empty() && v.back() == '/') v.pop_back();
    return v;
}

std::string_view table_value(std::string_view name) {
    for (const auto& e : STEAM_API_ENDPOINTS)
        if (e.name == name) return e.value;
    return {};
}

// Empty text is refused, so callers need no separate check for it. The range comparison accepts
// ASCII digits only, whatever the locale.
bool ascii_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Changes only the bytes A to Z; the bytes of non-ASCII characters pass through untouched.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// A text field of the mapping: the text, a whole number written out, "" otherwise.
std::string text_field(const json::Json& config, const char* key) {
    auto it = config.find(key);
    if (it == config.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    // An id written in the file without quotes, such as 1234567890, is parsed as a number; dumping
    // it gives the same digits back.
    if (it->is_number_integer() || it->is_number_unsigned()) return json::dumps(*it, -1);
    return {};
}

std::optional<double> number_field(const json::Json& config, const char* key) {
    auto it = config.find(key);
    if (it == config.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // A NaN would pass through the callers' std::clamp unchanged and make their cast to an integer
    // undefined, so it counts as absent here.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::string steam_error_message(std::string_view key) {
    for (const auto& e : STEAM_ERROR_MESSAGES)
        if (e.name == key) return std::string(e.value);
    return {};
}

// The two base names are resolved against the environment on each call; other names come straight
// from the table.
std::string steam_endpoint(std::string_view name) {
    if (name == "base_url")
        return base_from_env("ORVANTHELIS_STEAM_API_BASE", DEFAULT_STEAM_API_BASE);
    if (name == "store_url")
        return base_from_env("ORVANTHELIS_STEAM_STORE_BASE", DEFAULT_STEAM_STORE_API_BASE);
    return std::string(table_value(name));
}

std::string steam_cdn_base() {
    return base_from_env("ORVANTHELIS_STEAM_CDN_BASE", DEFAULT_STEAM_CDN_BASE);
}

std::string steam_cdn_images_base() {
    return steam_cdn_base() + "/steamcommunity/public/images/apps";
}

SteamAPIConfig::SteamAPIConfig(std::filesystem::path config_file, std::string credential_account,
                               std::filesystem::path key_file)
    : m_config_file(std::move(config_file)),
      m_credential_account(std::move(credential_account)),
      m_key_file(std::move(key_file)) {
    // The default name contains the account, so two configurations with different accounts do not
    // share a key file. With the default account it is "steam_api_key".
    if (m_key_file.empty())
        m_key_file = paths::resolve_paths(platform::os()).data_dir / ("steam_" + m_credential_account);
    _load_config();
}

void SteamAPIConfig::_load_config() {
    std::lock_guard lock(m_mutex);
    // Everything is reset before the file is read. The early returns below therefore leave the
    // plain defaults and an unloaded key, which ensure_key_loaded then looks for in the stores.
    m_config = DEFAULT_CONFIG;
    m_api_key.clear();
    m_key_loaded = false;
    m_key_place = KeyPlace::None;
    auto parsed = json::read_file(m_config_file);
    if (parsed.missing) return;
    std::string error = parsed.error;
    if (parsed.value && !parsed.value->is_object()) error = "le contenu n'est pas un objet JSON";
    if (!parsed.value || !error.empty()) {
        logger().error("Erreur lors du chargement de la config Steam : {}", error);
        return;
    }
    // A shallow merge: a value from the file replaces the default as a whole, and keys unknown to
    // the defaults are kept and written back by the next save.
    for (auto it = parsed.value->begin(); it != parsed.value->end(); ++it)
        m_config[it.key()] = it.value();
    const std::string clear_key = text::strip(text_field(m_config, "api_key"));
    if (!clear_key.empty()) {
        // Written by an older version: accepted, and moved out of the file at the next save.
        m_api_key = clear_key;
        // Marking the key as loaded gives the file's key precedence, since ensure_key_loaded then
        // never asks the credential store or the private file.
        m_key_loaded = true;
        m_key_place = KeyPlace::ConfigFile;
    }
}

// The caller holds m_mutex, because this const method fills the mutable key members.
void SteamAPIConfig::ensure_key_loaded() const {
    if (m_key_loaded) return;
    // Set before the lookup, so that a key found nowhere is remembered too and the stores are
    // asked once, until _load_config resets the flag.
    m_key_loaded = true;
    m_api_key.clear();
    m_key_place = KeyPlace::None;
    // An entry found in the credential store ends the search; the private file is read only when
    // there is none.
    if (auto stored = platform::os().credential_read(STEAM_CREDENTIAL_SERVICE, m_credential_account)) {
        m_api_key = text::strip(*stored);
        if (!m_api_key.empty()) m_key_place = KeyPlace::Keyring;
        return;
    }
    std::string from_file;
    if (files::read_all(m_key_file, from_file)) {
        // The strip also removes the newline that write_key_file adds after the key.
        m_api_key = text::strip(from_file);
        if (!m_api_key.empty()) m_key_place = KeyPlace::PrivateFile;
    }
}

std::string SteamAPIConfig::get_api_key() const {
    std::lock_guard lock(m_mutex);
    ensure_key_loaded();
    return m_api_key;
}

std::string SteamAPIConfig::get_steam_id() const {
    std::lock_guard lock(m_mutex);
    return text_field(m_config, "steam_id");
}

KeyPlace SteamAPIConfig::key_place() const {
    std::lock_guard lock(m_mutex);
    ensure_key_loaded();
    return m_key_place;
}

// The fallback once the credential store has refused the key; `keyring_error` is its reason, used
// only for the log. Both error texts pass through redact with the key before they are logged.
bool SteamAPIConfig::write_key_file(const std::string& key, const std::string& keyring_error) {
    auto r = platform::os().write_private_file(m_key_file, key + "\n");
    if (!r.ok) {
        logger().error(
            "Clé API Steam non enregistrée : le coffre d'identifiants du système est "
            "indisponible ({}) et le fichier privé n'a pas pu être écrit ({}) ; la clé n'est "
            "écrite nulle part",
            redact(keyring_error, key), redact(r.error, key));
        return false;
    }
    logger().warning(
        "Aucun trousseau de clés disponible ({}) : clé API Steam enregistrée dans {}, lisible "
        "par vous seul",
        redact(keyring_error, key), m_key_file.string());
    m_keyring_warning_due = true;
    return true;
}

void SteamAPIConfig::remove_key_file() {
    std::error_code ec;
    // With the error_code overload nothing is thrown, and a file that does not exist is not an
    // error, so this can be called whether or not a key file was ever written.
    std::filesystem::remove(m_key_file, ec);
    if (ec) logger().warning("Fichier de clé API Steam non supprimé ({}) : {}", m_key_file.string(), ec.message());
}

// The caller holds m_mutex and passes a stripped key. The members change only once the key has
// found a place: when both stores refuse it, the early return leaves the previous key and place in
// force.
bool SteamAPIConfig::store_key_locked(const std::string& k) {
    auto& os = platform::os();
    if (k.empty()) {
        auto r = os.credential_delete(STEAM_CREDENTIAL_SERVICE, m_credential_account);
        if (!r.ok)
            logger().warning("Clé API Steam : suppression impossible dans le coffre ({})", r.error);
        remove_key_file();
        // Leaving KeyPlace::ConfigFile also makes the following save blank a clear-text key in the
        // JSON file.
        m_key_place = KeyPlace::None;
    } else if (auto r = os.credential_store(STEAM_CREDENTIAL_SERVICE, m_credential_account, k); r.ok) {
        // One copy only: a key left in the private file would come back without the keyring.
        remove_key_file();
        m_key_place = KeyPlace::Keyring;
    } else {
        if (!write_key_file(k, r.error)) return false;
        m_key_place = KeyPlace::PrivateFile;
    }
    m_api_key = k;
    m_key_loaded = true;
    return true;
}

bool SteamAPIConfig::set_api_key(const std::string& key) {
    // Stripped before the test for emptiness, so a key made of white space counts as a removal.
    const std::string k = text::strip(key);
    std::lock_guard lock(m_mutex);
    if (!store_key_locked(k)) return false;
    return save_locked();
}

bool SteamAPIConfig::store_settings(const std::string& key, const std::string& steam_id, int timeout) {
    const std::string k = text::strip(key);
    std::lock_guard lock(m_mutex);
    if (!store_key_locked(k)) return false;
    // The whole mapping is copied because save_locked rewrites its "api_key" entry as well. Only
    // the mapping is rolled back after a failed save; the key stored above stays in its new place.
    const json::Json before = m_config;
    m_config["steam_id"] = text::strip(steam_id);
    m_config["timeout"] = timeout;
    if (save_locked()) return true;
    m_config = before;  // the mapping stays what the file holds
    return false;
}

std::optional<std::string> SteamAPIConfig::take_keyring_warning() {
    std::lock_guard lock(m_mutex);
    // write_key_file raises the first flag and this method the second, which is never lowered: a
    // later fallback to the private file on the same instance gives no second warning.
    if (!m_keyring_warning_due || m_keyring_warning_given) return std::nullopt;
    m_keyring_warning_given = true;
    return "Aucun trousseau de clés (service de secrets) n'est disponible : la clé API Steam est "
           "enregistrée dans un fichier lisible par vous seul (" +
           m_key_file.string() + ").";
}

bool SteamAPIConfig::set_steam_id(const std::string& steam_id) {
    std::lock_guard lock(m_mutex);
    m_config["steam_id"] = text::strip(steam_id);
    return save_locked();
}

// Tests only that both texts are present; the format of the id is left to validate_steam_id.
bool SteamAPIConfig::is_configured() const {
    std::lock_guard lock(m_mutex);
    ensure_key_loaded();
    return !m_api_key.empty() && !text_field(m_config, "steam_id").empty();
}

// A name missing from the table adds nothing, so the result is then the bare base address.
std::string SteamAPIConfig::get_endpoint_url(std::string_view name) const {
    return steam_endpoint("base_url") + std::string(table_value(name));
}

std::string SteamAPIConfig::get_store_url(std::string_view name) const {
    return steam_endpoint("store_url") + std::string(table_value(name));
}

int SteamAPIConfig::get_timeout() const {
    std::lock_guard lock(m_mutex);
    auto v = number_field(m_config, "timeout");
    if (!v || *v <= 0) return 10;
    // Fractions are cut after the clamp: 0.5 gives 1, 12.7 gives 12 and 90000 gives 3600. Missing,
    // zero and negative values have already given 10.
    return static_cast<int>(std::clamp(*v, 1.0, 3600.0));
}

long long SteamAPIConfig::get_cache_duration() const {
    std::lock_guard lock(m_mutex);
    auto v = number_field(m_config, "cache_duration");
    if (!v) return 3600;
    // Unlike the timeout, zero and negative durations are let through; with zero, a cache entry is
    // stale as soon as it is stored. The clamp keeps the cast within the range of long long.
    return static_cast<long long>(std::clamp(*v, -1e15, 1e15));
}

void SteamAPIConfig::set_value(const std::string& key, json::Json value) {
    // An entry set here would be lost anyway, since save_locked rewrites "api_key" from m_api_key.
    if (key == "api_key") return;
    std::lock_guard lock(m_mutex);
    m_config[key] = std::move(value);
}

json::Json SteamAPIConfig::config() const {
    std::lock_guard lock(m_mutex);
    json::Json copy = m_config;
    // Between a load and the next save the mapping can still hold a clear-text key, so the copy is
    // blanked.
    copy["api_key"] = "";
    return copy;
}

bool SteamAPIConfig::key_in_clear_text() const {
    std::lock_guard lock(m_mutex);
    // No key lookup is needed first: only _load_config sets ConfigFile, and it has already run in
    // the constructor.
    return m_key_place == KeyPlace::ConfigFile;
}

bool SteamAPIConfig::save_config() {
    std::lock_guard lock(m_mutex);
    return save_locked();
}

bool SteamAPIConfig::save_locked() {
    // The caller holds m_mutex. The move out of the file comes before the JSON is built, because
    // the resulting place decides what "api_key" will contain. When both stores refuse, the place
    // stays ConfigFile and the next save tries again.
    if (m_key_place == KeyPlace::ConfigFile && !m_api_key.empty()) {
        auto r = platform::os().credential_store(STEAM_CREDENTIAL_SERVICE, m_credential_account,
                                                 m_api_key);
        if (r.ok) {
            m_key_place = KeyPlace::Keyring;
            logger().info("Clé API Steam déplacée de {} vers le coffre d'identifiants",
                          m_config_file.string());
        } else if (write_key_file(m_api_key, r.error)) {
            m_key_place = KeyPlace::PrivateFile;
        } else {
            logger().warning(
                "Clé API Steam laissée telle quelle dans {} : coffre d'identifiants indisponible "
                "({})",
                m_config_file.string(), redact(r.error, m_api_key));
        }
    }
    // The key reaches the file only when it was already there and could not be moved.
    m_config["api_key"] = m_key_place == KeyPlace::ConfigFile ? m_api_key : std::string();
    const std::string text = json::dumps(m_config, 2);
    std::filesystem::path tmp = m_config_file;
    tmp += ".tmp";
    const files::WriteResult saved = files::write_atomic(m_config_file, tmp, text);
    if (!saved) {
        logger().error("Erreur lors de la sauvegarde de la config Steam : {} ({})", saved.error,
                       saved.reason());
        return false;
    }
    return true;
}

SteamAPIConfig& get_steam_config() {
    // Initialisation of a local static is thread-safe, so concurrent first calls build one
    // instance.
    static SteamAPIConfig instance;
    return instance;
}

bool validate_steam_id(std::string_view text) {
    return ascii_digits(text) && text.size() >= 10 && text.size() <= 17;
}

std::optional<std::string> extract_steam_id_from_url(std::string_view url) {
    std::string_view rest = url;
    const std::string lowered = ascii_lower(url.substr(0, std::min<size_t>(url.size(), 8)));
    if (lowered.rfind("https://", 0) == 0)
        rest.remove_prefix(8);
    else if (lowered.rfind("http://", 0) == 0)
        rest.remove_prefix(7);
    const size_t slash = rest.find('/');
    const std::string host = ascii_lower(rest.substr(0, slash));
    // The host must match exactly, so a longer name that merely begins with the Steam one is
    // refused, as is a host followed by a port.
    if (host != "steamcommunity.com" && host != "www.steamcommunity.com") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view path = rest.substr(slash);
    // The query and fragment are cut first, so that a "/profiles/" inside them is not taken for
    // the path.
    path = path.substr(0, path.find_first_of("?#"));

    if (size_t p = path.find("/profiles/"); p != std::string_view::npos) {
        std::string_view tail = path.substr(p + 10);
        size_t n = 0;
        while (n < tail.size() && tail[n] >= '0' && tail[n] <= '9') ++n;
        // Takes the leading digits and ignores what follows: "/profiles/12345/games" gives
        // "12345". The length is not checked here.
        if (n > 0) return std::string(tail.substr(0, n));
    }
    if (size_t p = path.find("/id/"); p != std::string_view::npos) {
        std::string_view tail = path.substr(p + 4);
        std::string_view name = tail.substr(0, tail.find('/'));
        // Here the whole segment must be digits, because "/id/" is normally followed by a custom
        // name: "/id/12ab" gives no value, where "/profiles/12ab" gives "12".
        if (ascii_digits(name)) return std::string(name);
    }
    return std::nullopt;
}

std::string get_steam_api_help_url() {
    return std::string(STEAM_COMMUNITY_BASE) + "/dev/apikey";
}

std::string get_steam_profile_url(std::string_view steam_id) {
    return std::string(STEAM_COMMUNITY_BASE) + "/profiles/" + std::string(steam_id) + "/";
}

std::string get_steam_game_url(std::string_view app_id) {
    return std::string(STEAM_STORE_SITE) + "/app/" + std::string(app_id) + "/";
}

}  // namespace orvan::steam
