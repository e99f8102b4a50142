// Start with the session on Windows: the shortcut "OrvanThelis.lnk" of the user's Startup
// folder, or, when no shortcut can be made, the value "OrvanThelis" of the user's Run key.

#include <system_error>

#include "platform/path_text.h"
#include "platform/windows/windows_os.h"

namespace orvan::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "OrvanThelis";

// APPDATA's Startup folder (APPDATA unset: AppData\Roaming below the home folder); no value
// when neither is known.
std::optional<fs::path> startup_shortcut(const Os& os) {
    fs::path roaming;
    if (auto appdata = os.getenv("APPDATA"); appdata && !appdata->empty()) {
        roaming = utf8_to_path(*appdata);
    } else if (auto home = os.home_dir()) {
        roaming = *home / "AppData" / "Roaming";
    } else {
        return std::nullopt;
    }
    return roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" / "OrvanThelis.lnk";
}

bool file_present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool has_data(const RegValue& v) {
    switch (v.type) {
        case RegType::None: return false;
        case RegType::String:
        case RegType::ExpandString: return !v.text.empty();
        case RegType::MultiString: return !v.multi.empty();
        case RegType::Binary: return !v.bytes.empty();
        case RegType::DWord:
        case RegType::QWord: return true;
    }
    return false;
}

}  // namespace

bool WindowsOs::is_autostart_enabled() const {
    try {
        if (auto link = startup_shortcut(*this); link && file_present(*link)) return true;
        const auto run = reg_value(RegRoot::CurrentUser, kRunKey, kRunValue);
        return run && has_data(*run);
    } catch (...) {
        return false;
    }
}

OpResult WindowsOs::set_autostart_enabled(bool enabled, const AutostartEntry& entry) {
    const auto link = startup_shortcut(*this);
    if (enabled) {
        std::string shortcut_error = "dossier Démarrage inconnu";
        if (link) {
            const std::string program = path_to_utf8(entry.program);
            const std::string icon = path_to_utf8(entry.icon.empty() ? entry.program : entry.icon);
            const OpResult made =
                create_shell_link(*link, program, {}, path_to_utf8(entry.program.parent_path()), icon);
            if (made.ok && file_present(*link)) return OpResult::success();
            shortcut_error = made.ok ? "raccourci " + path_to_utf8(*link) + " absent après l'enregistrement"
                                     : made.error;
        }
        RegValue value;
        value.type = RegType::String;
        value.text = "\"" + path_to_utf8(entry.program) + "\"";
        const OpResult written = reg_set_value(RegRoot::CurrentUser, kRunKey, kRunValue, value);
        if (written.ok) return OpResult::success();
        return OpResult::failure("démarrage avec Windows : " + shortcut_error + " ; " + written.error);
    }

    std::string error;
    if (link) {
        std::error_code ec;
        fs::remove(*link, ec);  // a failure shows in the check below
        if (file_present(*link)) error = "raccourci " + path_to_utf8(*link) + " non supprimé";
    }
    const OpResult deleted = reg_delete_value(RegRoot::CurrentUser, kRunKey, kRunValue);
    if (!deleted.ok && reg_value(RegRoot::CurrentUser, kRunKey, kRunValue)) {
        error += (error.empty() ? "" : " ; ") + deleted.error;
    }
    if (!error.empty()) return OpResult::failure("démarrage avec Windows : " + error);
    return OpResult::success();
}

}  // namespace orvan::platform
