#include "core/discovery/normalize.h"

#include <algorithm>
#include <system_error>

#include "core/discovery/system_paths.h"
#include "core/logging/log.h"
#include "core/utils/text.h"
#include "platform/os.h"
#include "platform/path_text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;

namespace {
std::string slashes_lowered(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return text::lower(s);
}

// A path's key names the file the same way however the command spells it: a path on a drive
// (a Windows path, or a path of this system inside a drive's folder) by its Windows form;
// anything else (a URI, a path outside every drive) as written.
std::string path_key(const std::string& path) {
    if (auto native = native_path(path); native && native->is_absolute()) {
        if (auto win = platform::os().to_windows_path(*native)) return slashes_lowered(*win);
    }
    return slashes_lowered(path);
}
}  // namespace

std::optional<std::string> resolve_lnk(const std::string& path) {
    try {
        auto link = native_path(path);
        if (!link) return std::nullopt;
        auto target = platform::os().read_shell_link(*link);
        if (!target || target->empty()) return std::nullopt;
        std::error_code ec;
        if (!fs::exists(platform::utf8_to_path(*target), ec)) return std::nullopt;
        return target;
    } catch (...) {
        log::get("discovery").exception("Erreur lors de la résolution du raccourci {}", path);
        return std::nullopt;
    }
}

std::string _normalize_cmd(const std::string& command) {
    if (command.empty()) return {};
    if (text::lower(command).ends_with(".lnk")) {
        if (auto target = resolve_lnk(command)) return path_key(*target);
    }
    return path_key(command);
}

}  // namespace orvan::discovery
