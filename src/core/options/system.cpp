#include "core/options/system.h"

#include <cstdio>
#include <system_error>
#include <vector>

namespace orvan::options {

namespace fs = std::filesystem;

std::string format_system_info(const platform::SystemInfo& info) {
    std::vector<std::string> lines;
    if (info.system) lines.push_back("Système: " + *info.system + (info.release ? " " + *info.release : ""));
    if (info.version)
        lines.push_back("Version: " + *info.version + "  Machine: " + info.machine.value_or("inconnu"));
    if (info.cpu || info.logical_processors) {
        const std::string cpu = info.cpu && !info.cpu->empty() ? *info.cpu : "inconnu";
        const std::string cores = info.logical_processors ? std::to_string(*info.logical_processors) : "?";
        lines.push_back("CPU: " + cpu + "  Cœurs: " + cores);
    }
    if (!info.gpus.empty()) {
        std::string gpu = "GPU: ";
        for (std::size_t i = 0; i < info.gpus.size(); ++i) gpu += (i ? " | " : "") + info.gpus[i];
        lines.push_back(gpu);
    }
    if (info.total_memory_bytes) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "RAM: %.1f Go", static_cast<double>(*info.total_memory_bytes) / 1073741824.0);
        lines.emplace_back(buf);
    }
    if (lines.empty()) return "Infos système indisponibles.";
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string get_system_info_text(const platform::Os& os) {
    try {
        return format_system_info(os.system_info());
    } catch (...) {
        return "Infos système indisponibles.";
    }
}

bool is_autostart_enabled(const platform::Os& os) {
    try {
        return os.is_autostart_enabled();
    } catch (...) {
        return false;
    }
}

fs::path launcher_executable(const platform::Os& os) {
    fs::path exe = os.executable_path();
    if (exe.stem() == "orvanthelis-cli") exe.replace_filename(fs::path("orvanthelis") += exe.extension());
    return exe;
}

platform::OpResult set_autostart_enabled(platform::Os& os, const paths::AppPaths& paths, bool enabled) {
    try {
        platform::AutostartEntry entry;
        entry.program = launcher_executable(os);
        std::error_code ec;
        const fs::path neon = paths.root_dir / "OrvanThelis_Folder_Neon.png";
        if (fs::is_regular_file(neon, ec)) entry.icon = neon;  // else the executable's own
        return os.set_autostart_enabled(enabled, entry);
    } catch (const std::exception& e) {
        return platform::OpResult::failure(e.what());
    }
}

}  // namespace orvan::options
