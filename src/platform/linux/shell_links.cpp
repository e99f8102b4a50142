// Shell links off Windows: the .lnk file is read as bytes and its Windows target mapped through
// the drive table. The Start-menu list exists only on Windows.
#include <fstream>
#include <string>
#include <utility>

#include "platform/linux/linux_os.h"
#include "platform/linux/shell_link_format.h"
#include "platform/linux/wine_prefix.h"

namespace orvan::platform {

namespace {

// Links are a few kilobytes.
constexpr std::streamsize kMaxLinkBytes = 1 << 20;

std::string ascii_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool is_drive_path(const std::string& v) {
    return v.size() >= 2 && v[1] == ':' && ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z'));
}

}  // namespace

std::optional<std::string> windows_variable(const Os& os, std::string_view name) {
    const std::string key = ascii_lower(std::string(name));
    // The process's own value counts when it is a Windows path (as the store scanners read
    // PROGRAMFILES and the like); a path of this system can't stand inside a Windows path.
    for (const std::string& n : {std::string(name), ascii_upper(std::string(name))}) {
        auto v = os.getenv(n);
        if (v && (is_drive_path(*v) || (key == "homepath" && !v->empty() && v->front() == '\\'))) return v;
    }
    // The values a fresh Wine prefix (and a default Windows installation) gives them.
    std::string user = "user";
    if (auto u = os.getenv("USER"); u && !u->empty()) user = *u;
    const std::string profile = "C:\\users\\" + user;
    static const std::pair<const char*, const char*> fixed[] = {
        {"systemdrive", "C:"},
        {"homedrive", "C:"},
        {"systemroot", "C:\\windows"},
        {"windir", "C:\\windows"},
        {"programfiles", "C:\\Program Files"},
        {"programw6432", "C:\\Program Files"},
        {"programfiles(x86)", "C:\\Program Files (x86)"},
        {"commonprogramfiles", "C:\\Program Files\\Common Files"},
        {"commonprogramw6432", "C:\\Program Files\\Common Files"},
        {"commonprogramfiles(x86)", "C:\\Program Files (x86)\\Common Files"},
        {"programdata", "C:\\ProgramData"},
        {"allusersprofile", "C:\\ProgramData"},
        {"public", "C:\\users\\Public"},
    };
    for (const auto& [n, v] : fixed)
        if (key == n) return std::string(v);
    if (key == "userprofile") return profile;
    if (key == "homepath") return profile.substr(2);
    if (key == "appdata") return profile + "\\AppData\\Roaming";
    if (key == "localappdata") return profile + "\\AppData\\Local";
    if (key == "temp" || key == "tmp") return profile + "\\AppData\\Local\\Temp";
    if (key == "username") return user;
    return std::nullopt;
}

unsigned ansi_code_page(const Os& os) {
    constexpr unsigned kDefault = 1252;
    auto v = os.getenv("ORVANTHELIS_ANSI_CODEPAGE");
    if (!v) return kDefault;
    std::string s = ascii_lower(*v);
    for (const char* prefix : {"windows-", "cp"})
        if (s.rfind(prefix, 0) == 0) s.erase(0, std::char_traits<char>::length(prefix));
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return kDefault;
    const unsigned page = static_cast<unsigned>(std::stoul(s));
    return page == 0 ? kDefault : page;
}

std::optional<std::string> LinuxOs::read_shell_link(const std::filesystem::path& link) const {
    std::ifstream in(link, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<size_t>(kMaxLinkBytes), '\0');
    in.read(bytes.data(), kMaxLinkBytes);
    bytes.resize(static_cast<size_t>(in.gcount()));
    ShellLinkReading reading;
    reading.ansi_code_page = ansi_code_page(*this);
    reading.variable = [this](std::string_view name) { return windows_variable(*this, name); };
    auto target = parse_shell_link_target(bytes, reading);
    if (!target) return std::nullopt;
    auto native = from_windows_path(*target);
    if (!native) return std::nullopt;
    return native->string();
}

OpResult LinuxOs::create_shell_link(const std::filesystem::path& link, const std::string& target,
                                    const std::string& args, const std::string& workdir, const std::string& icon) {
    return Os::create_shell_link(link, target, args, workdir, icon);
}

std::optional<std::string> LinuxOs::start_menu_apps_json() const {
    return std::nullopt;  // the Start menu exists only on Windows
}

}  // namespace orvan::platform
