// Start with the session off Windows: an XDG autostart entry.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/linux/linux_os.h"

namespace orvan::platform {

namespace fs = std::filesystem;

namespace {

// The string-value escapes of a desktop entry: backslash, and the control characters that have
// an escape; a line break or NUL cannot be carried and makes the value unusable.
std::optional<std::string> escape_string_value(std::string_view v) {
    std::string out;
    for (char c : v) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n':
            case '\r':
            case '\0': return std::nullopt;
            default: out += c;
        }
    }
    return out;
}

// One argument of Exec: always between double quotes, with ", `, $ and \ escaped by a backslash
// inside them, and % doubled (a lone % would start a field code). The string-value escapes
// then apply on top, so a literal backslash ends up as four.
std::optional<std::string> quote_exec_argument(std::string_view arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escape_string_value(quoted);
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

fs::path autostart_entry_file(const Os& os) {
    auto config = os.known_folder(KnownFolder::RoamingAppData);
    if (!config) return {};
    return *config / "autostart" / "orvanthelis.desktop";
}

std::optional<std::string> autostart_entry_text(const AutostartEntry& entry) {
    auto exec = quote_exec_argument(entry.program.string());
    if (!exec) return std::nullopt;
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=OrvanThelis\n"
        "Comment=Launcher multi-plateformes\n"
        "Exec=" + *exec + "\n";
    if (!entry.icon.empty()) {
        auto icon = escape_string_value(entry.icon.string());
        if (!icon) return std::nullopt;
        text += "Icon=" + *icon + "\n";
    }
    text += "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool LinuxOs::is_autostart_enabled() const {
    try {
        const fs::path file = autostart_entry_file(*this);
        if (file.empty()) return false;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return false;
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        std::string line;
        bool in_main_group = false;
        while (std::getline(in, line)) {
            const std::string t = trim(line);
            if (t.empty() || t[0] == '#') continue;
            if (t[0] == '[') {
                in_main_group = t == "[Desktop Entry]";
                continue;
            }
            if (!in_main_group) continue;
            const auto eq = t.find('=');
            if (eq == std::string::npos) continue;
            if (trim(t.substr(0, eq)) == "Hidden" && trim(t.substr(eq + 1)) == "true") return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

OpResult LinuxOs::set_autostart_enabled(bool enabled, const AutostartEntry& entry) {
    const fs::path file = autostart_entry_file(*this);
    if (file.empty()) return OpResult::failure("dossier de configuration inconnu (HOME non défini)");
    std::error_code ec;
    if (!enabled) {
        fs::remove(file, ec);
        if (fs::exists(fs::symlink_status(file, ec)))
            return OpResult::failure("impossible de supprimer " + file.string() + " : " + ec.message());
        return OpResult::success();
    }
    if (entry.program.empty()) return OpResult::failure("chemin du programme inconnu");
    const auto text = autostart_entry_text(entry);
    if (!text) return OpResult::failure("le chemin du programme contient un saut de ligne : " + entry.program.string());
    fs::create_directories(file.parent_path(), ec);
    if (ec) return OpResult::failure("impossible de créer " + file.parent_path().string() + " : " + ec.message());
    // Written whole beside the entry, then renamed over it: never a half-written entry.
    const fs::path tmp = file.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return OpResult::failure("impossible d'écrire " + tmp.string() + " : " + std::strerror(errno));
    std::size_t done = 0;
    int err = 0;
    while (done < text->size()) {
        const ssize_t n = ::write(fd, text->data() + done, text->size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && std::rename(tmp.c_str(), file.c_str()) != 0) err = errno;
    if (err) {
        fs::remove(tmp, ec);
        return OpResult::failure("impossible d'écrire " + file.string() + " : " + std::strerror(err));
    }
    return OpResult::success();
}

}  // namespace orvan::platform
