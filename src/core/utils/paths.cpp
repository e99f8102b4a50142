#include "core/utils/paths.h"

#include <system_error>

#include "platform/os.h"
#include "platform/path_text.h"

namespace orvan::paths {

namespace fs = std::filesystem;

bool is_packaged_build() {
#ifdef ORVAN_PACKAGED
    return true;
#else
    return false;
#endif
}

fs::path root_dir(const platform::Os& os) {
    if (is_packaged_build()) {
        fs::path exe = os.executable_path();
        if (!exe.empty()) return exe.parent_path();
    }
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

std::string to_utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

fs::path from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

fs::path home_dir(const platform::Os& os) {
    return os.home_dir().value_or(fs::path());
}

fs::path local_app_data(const platform::Os& os) {
    if (auto v = os.getenv("LOCALAPPDATA"); v && !v->empty()) return platform::utf8_to_path(*v);
    if (auto k = os.known_folder(platform::KnownFolder::LocalAppData)) return *k;
    return home_dir(os) / "AppData" / "Local";
}

AppPaths paths_for(const fs::path& root, const fs::path& base, bool portable) {
    AppPaths p;
    p.root_dir = root;
    p.user_base = base;
    p.portable = portable;
    p.data_dir = base / "data";
    p.cache_dir = base / "cache" / "icons";
    p.web_icon_dir = base / "icons_web";
    p.logs_dir = base / "logs";
    p.db_file = p.data_dir / "games.json";
    p.prefs_file = p.data_dir / "prefs.json";
    return p;
}

AppPaths resolve_paths(const platform::Os& os) {
    const fs::path root = root_dir(os);
    const bool portable = os.getenv("ORVANTHELIS_PORTABLE").value_or("0") == "1";
    const fs::path base = portable ? root : local_app_data(os) / "OrvanThelis";
    return paths_for(root, base, portable);
}

std::string create_user_dirs(const AppPaths& p) {
    for (const fs::path& d : {p.data_dir, p.cache_dir, p.web_icon_dir, p.logs_dir}) {
        std::error_code ec;
        fs::create_directories(d, ec);
        if (ec) return d.string() + ": " + ec.message();
    }
    return {};
}

}  // namespace orvan::paths
