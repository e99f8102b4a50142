/*
 * Turns Windows path texts, environment variables and drive letters into folders of the running
 * system. Texts that begin with a drive go through the OS layer's drive table and the others are
 * converted as they stand, so the named folders work through one function, `native_path`. An empty
 * optional means that a place can't be mapped; a value doesn't prove that the folder exists, so
 * callers check that themselves.
 */
#include "core/discovery/system_paths.h"

#include <system_error>

#include "platform/os.h"
#include "platform/path_text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;

namespace {
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_sep(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::optional<fs::path> native_path(const std::string& text) {
    // Two characters are enough: "C:" and "D:games" also go through the drive table, not only
    // "C:/…".
    if (text.size() >= 2 && is_letter(text[0]) && text[1] == ':')
        return platform::os().from_windows_path(text);
    return platform::utf8_to_path(text);
}

std::optional<fs::path> env_folder(const std::string& name, const std::string& fallback) {
    auto v = platform::os().getenv(name);
    // A variable set to an empty text counts as unset. The fallback is a Windows path and is
    // mapped in the same way.
    return native_path(v && !v->empty() ? *v : fallback);
}

std::optional<fs::path> program_files() { return env_folder("PROGRAMFILES", "C:/Program Files"); }
std::optional<fs::path> program_files_x86() {
    return env_folder("PROGRAMFILES(X86)", "C:/Program Files (x86)");
}
std::optional<fs::path> program_data() { return env_folder("PROGRAMDATA", "C:/ProgramData"); }
std::optional<fs::path> all_users_profile() { return env_folder("ALLUSERSPROFILE", "C:/ProgramData"); }

std::optional<fs::path> local_app_data() {
    auto v = platform::os().getenv("LOCALAPPDATA");
    if (v && !v->empty()) return native_path(*v);
    // This folder belongs to the user, so no fixed path can serve as a fallback; the system is
    // asked instead.
    return platform::os().known_folder(platform::KnownFolder::LocalAppData);
}

std::optional<fs::path> home_folder() { return platform::os().home_dir(); }

std::vector<std::string> _list_existing_drives() {
    try {
        return platform::os().drive_roots();
    } catch (...) {
        std::error_code ec;
        auto c = platform::os().from_windows_path("C:/");
        if (c && fs::is_directory(*c, ec)) return {"C:/"};
        return {};
    }
}

std::vector<std::string> _iter_existing_drives() {
    std::vector<std::string> letters;
    // Unlike `_list_existing_drives`, a failed listing gives no letters at all, without trying C:.
    // Only the first character of a root is kept: "D:/" gives "D".
    try {
        for (const auto& root : platform::os().drive_roots())
            if (!root.empty()) letters.emplace_back(1, root[0]);
    } catch (...) {
    }
    return letters;
}

std::optional<fs::path> drive_root(const std::string& letter) {
    if (letter.empty()) return std::nullopt;
    // Only the first character counts, so "C" and "C:/" name the same root.
    return platform::os().from_windows_path(letter.substr(0, 1) + ":/");
}

bool is_absolute_path_text(const std::string& text) {
    // The separator is required: "C:" and "C:games" are relative to the drive's current folder and
    // give false.
    if (text.size() >= 3 && is_letter(text[0]) && text[1] == ':' && is_sep(text[2])) return true;
    if (text.size() >= 2 && is_sep(text[0]) && is_sep(text[1])) return true;
    return !text.empty() && is_sep(text[0]);
}

}  // namespace orvan::discovery
