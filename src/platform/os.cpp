#include "platform/os.h"

#include <cstdlib>
#include <mutex>

namespace orvan::platform {

namespace {
std::mutex g_os_mutex;
std::unique_ptr<Os> g_os;
std::mutex g_env_mutex;
}  // namespace

std::optional<std::string> Os::getenv(std::string_view name) const {
    std::lock_guard lock(g_env_mutex);
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

bool Os::setenv(std::string_view name, std::string_view value) {
    std::lock_guard lock(g_env_mutex);
#ifdef _WIN32
    return _putenv_s(std::string(name).c_str(), std::string(value).c_str()) == 0;
#else
    return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
#endif
}

bool Os::unsetenv(std::string_view name) {
    std::lock_guard lock(g_env_mutex);
#ifdef _WIN32
    return _putenv_s(std::string(name).c_str(), "") == 0;
#else
    return ::unsetenv(std::string(name).c_str()) == 0;
#endif
}

namespace {
OpResult unsupported(const char* what) {
    return OpResult::failure(std::string(what) + " : opération non disponible sur ce système");
}
}  // namespace

OpResult Os::shell_open(const std::string&) { return unsupported("ouverture par le shell"); }
OpResult Os::start_process(const std::string&, const std::vector<std::string>&, const std::string&) {
    return unsupported("démarrage de processus");
}
OpResult Os::run_command_line(const std::string&) { return unsupported("ligne de commande"); }
OpResult Os::open_folder(const std::string& folder) {
    if (auto mapped = from_windows_path(folder)) {
        const std::u8string text = mapped->u8string();
        return shell_open(std::string(text.begin(), text.end()));
    }
    return shell_open(folder);
}
OpResult Os::set_clipboard_text(const std::string&) { return unsupported("presse-papiers"); }
OpResult Os::power_off() { return unsupported("extinction"); }
OpResult Os::send_key_chord(const std::vector<std::uint16_t>&) { return unsupported("raccourci clavier"); }
OpResult Os::send_input(const std::vector<InputEvent>&) { return unsupported("injection d'entrées"); }
std::optional<PadState> Os::pad_state(int) { return std::nullopt; }
OpResult Os::gamepad_support() { return unsupported("manette"); }
std::vector<std::string> Os::pad_names() { return {}; }
std::optional<std::vector<std::string>> Os::reg_subkeys(RegRoot, const std::string&) const { return std::nullopt; }
std::optional<std::vector<std::string>> Os::reg_value_names(RegRoot, const std::string&) const { return std::nullopt; }
std::optional<RegValue> Os::reg_value(RegRoot, const std::string&, const std::string&) const { return std::nullopt; }
OpResult Os::reg_set_value(RegRoot, const std::string&, const std::string&, const RegValue&) {
    return unsupported("registre");
}
OpResult Os::reg_delete_value(RegRoot, const std::string&, const std::string&) { return unsupported("registre"); }
std::vector<std::string> Os::drive_roots() const { return {}; }
std::optional<std::filesystem::path> Os::from_windows_path(const std::string&) const { return std::nullopt; }
std::optional<std::string> Os::to_windows_path(const std::filesystem::path&) const { return std::nullopt; }
std::optional<std::string> Os::read_shell_link(const std::filesystem::path&) const { return std::nullopt; }
OpResult Os::create_shell_link(const std::filesystem::path&, const std::string&, const std::string&,
                               const std::string&, const std::string&) {
    return unsupported("raccourcis");
}
std::optional<std::string> Os::start_menu_apps_json() const { return std::nullopt; }
OpResult Os::credential_store(const std::string&, const std::string&, const std::string&) {
    return unsupported("coffre d'identifiants");
}
std::optional<std::string> Os::credential_read(const std::string&, const std::string&) const { return std::nullopt; }
OpResult Os::credential_delete(const std::string&, const std::string&) { return unsupported("coffre d'identifiants"); }
OpResult Os::write_private_file(const std::filesystem::path&, std::string_view) {
    return unsupported("fichier privé");
}

bool Os::is_autostart_enabled() const { return false; }
OpResult Os::set_autostart_enabled(bool, const AutostartEntry&) { return unsupported("démarrage avec la session"); }
SystemInfo Os::system_info() const { return {}; }

Os& os() {
    std::lock_guard lock(g_os_mutex);
    if (!g_os) g_os = make_native_os();
    return *g_os;
}

std::unique_ptr<Os> install_os(std::unique_ptr<Os> backend) {
    std::lock_guard lock(g_os_mutex);
    std::swap(g_os, backend);
    return backend;
}

}  // namespace orvan::platform
