// Registry reads off Windows: the .reg files of the Wine prefix (system.reg for HKLM, user.reg
// for HKCU), or the one file named by ORVANTHELIS_REGISTRY with full key names. Each file is
// parsed on first use and again only when its modification time or size changes.
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/linux/linux_os.h"
#include "platform/linux/reg_file.h"
#include "platform/linux/wine_prefix.h"

namespace orvan::platform {

namespace fs = std::filesystem;

namespace {

struct CachedHive {
    fs::file_time_type mtime;
    std::uintmax_t size = 0;
    std::shared_ptr<const RegHive> hive;
};

std::mutex g_cache_mutex;
std::map<std::string, CachedHive> g_cache;

// A registry file can be large; anything beyond this is not a registry the program should read.
constexpr std::uintmax_t kMaxRegFileBytes = std::uintmax_t(512) * 1024 * 1024;

std::shared_ptr<const RegHive> load_hive(const fs::path& file) {
    std::error_code ec;
    const auto mtime = fs::last_write_time(file, ec);
    if (ec) return nullptr;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxRegFileBytes) return nullptr;
    {
        std::lock_guard lock(g_cache_mutex);
        auto it = g_cache.find(file.string());
        if (it != g_cache.end() && it->second.mtime == mtime && it->second.size == size)
            return it->second.hive;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    std::shared_ptr<const RegHive> hive = parse_reg_file(ss.str());
    std::lock_guard lock(g_cache_mutex);
    if (g_cache.size() >= 16) g_cache.clear();  // a handful of files are ever in use
    g_cache[file.string()] = CachedHive{mtime, size, hive};
    return hive;
}

// The key `path` under `root`, with the hive that holds it (kept alive by the caller).
struct Located {
    std::shared_ptr<const RegHive> hive;
    const RegKeyNode* key = nullptr;
};

Located locate(const Os& os, RegRoot root, const std::string& path) {
    Located out;
    if (auto file = os.getenv("ORVANTHELIS_REGISTRY"); file && !file->empty()) {
        out.hive = load_hive(*file);
        if (!out.hive) return out;
        const RegKeyNode* top = out.hive->root().child(
            root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");
        if (!top) return out;
        // Walk below the root with the hive's own lookup rules.
        const RegKeyNode* node = top;
        size_t i = 0;
        while (node && i <= path.size()) {
            size_t j = path.find('\\', i);
            if (j == std::string::npos) j = path.size();
            if (j > i) node = node->child(std::string_view(path).substr(i, j - i));
            i = j + 1;
        }
        out.key = node;
        return out;
    }
    auto prefix = wine_prefix(os);
    if (!prefix) return out;
    out.hive = load_hive(*prefix / (root == RegRoot::LocalMachine ? "system.reg" : "user.reg"));
    if (out.hive) out.key = out.hive->find(path);
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> LinuxOs::reg_subkeys(RegRoot root, const std::string& path) const {
    const Located at = locate(*this, root, path);
    if (!at.key) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(at.key->children.size());
    for (const auto& c : at.key->children) names.push_back(c->name);
    return names;
}

std::optional<std::vector<std::string>> LinuxOs::reg_value_names(RegRoot root, const std::string& path) const {
    const Located at = locate(*this, root, path);
    if (!at.key) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(at.key->values.size());
    for (const auto& v : at.key->values) names.push_back(v.first);
    return names;
}

std::optional<RegValue> LinuxOs::reg_value(RegRoot root, const std::string& path, const std::string& name) const {
    const Located at = locate(*this, root, path);
    if (!at.key) return std::nullopt;
    const RegValue* v = at.key->value(name);
    if (!v) return std::nullopt;
    return *v;
}

OpResult LinuxOs::reg_set_value(RegRoot root, const std::string& path, const std::string& name, const RegValue& value) {
    return Os::reg_set_value(root, path, name, value);
}

OpResult LinuxOs::reg_delete_value(RegRoot root, const std::string& path, const std::string& name) {
    return Os::reg_delete_value(root, path, name);
}

}  // namespace orvan::platform
