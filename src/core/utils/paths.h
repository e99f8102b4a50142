#pragma once
// The program's folders, resolved once at start from the environment (see `resolve_paths`)
// and never changed afterwards. A plain value: copy it freely, read it from any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::platform {
class Os;
}

namespace orvan::paths {

struct AppPaths {
    std::filesystem::path root_dir;      // ROOT_DIR: the program's own folder
    std::filesystem::path user_base;     // per-user base (ROOT_DIR in portable mode)
    std::filesystem::path data_dir;      // DATA_DIR
    std::filesystem::path cache_dir;     // CACHE_DIR: base/cache/icons
    std::filesystem::path web_icon_dir;  // WEB_ICON_DIR
    std::filesystem::path logs_dir;      // LOGS_DIR
    std::filesystem::path db_file;       // DB_FILE: DATA_DIR/games.json
    std::filesystem::path prefs_file;    // PREFS_FILE: DATA_DIR/prefs.json
    bool portable = false;
};

// True for a packaged build, whose ROOT_DIR is the executable's folder; a development build
// takes the working folder.
bool is_packaged_build();

// ROOT_DIR: the executable's folder in a packaged build, else the current working folder.
std::filesystem::path root_dir(const platform::Os& os);

// LOCALAPPDATA when set and not empty, else the system's local application-data folder
// (`<home>/AppData/Local` on Windows, the XDG data home elsewhere).
std::filesystem::path local_app_data(const platform::Os& os);

// Resolves every folder from the environment (ORVANTHELIS_PORTABLE, LOCALAPPDATA).
AppPaths resolve_paths(const platform::Os& os);
// Folders derived from a base and a root (the test fixtures use this directly).
AppPaths paths_for(const std::filesystem::path& root, const std::filesystem::path& base,
                   bool portable);

// Creates DATA_DIR, CACHE_DIR, WEB_ICON_DIR and LOGS_DIR with their parents. Returns an empty
// text or the first error.
std::string create_user_dirs(const AppPaths& p);

// A path as UTF-8 text and back (the text that leaves the process or is stored in a file).
std::string to_utf8(const std::filesystem::path& p);
std::filesystem::path from_utf8(std::string_view text);

// The home folder ("" when unknown) and the default picture folder `<home>/Pictures`.
std::filesystem::path home_dir(const platform::Os& os);

}  // namespace orvan::paths
