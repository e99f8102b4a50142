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
    std::string key = slashes_lowered(command);
    if (key.size() >= 4 && key.compare(key.size() - 4, 4, ".lnk") == 0) {
        if (auto target = resolve_lnk(command)) return slashes_lowered(*target);
    }
    return key;
}

}  // namespace orvan::discovery
