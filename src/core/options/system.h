#pragma once
// Start with the session and the system text of the "Système" page, over the OS layer.
// Pure functions of their arguments; UI thread in the launcher, any thread elsewhere.

#include <string>

#include "core/utils/paths.h"
#include "platform/os.h"

namespace orvan::options {

// The system text: the lines that could be made, joined by line feeds, or
// "Infos système indisponibles." when none could.
std::string get_system_info_text(const platform::Os& os);
std::string format_system_info(const platform::SystemInfo& info);

// True when the start-with-the-session entry exists; false on any failure.
bool is_autostart_enabled(const platform::Os& os);
// The launcher's executable: the running one, or for the command-line tool the launcher
// beside it.
std::filesystem::path launcher_executable(const platform::Os& os);
// Creates or removes the entry for the launcher (see launcher_executable); its icon is
// ROOT_DIR/"OrvanThelis_Folder_Neon.png" when that file exists, else the executable.
platform::OpResult set_autostart_enabled(platform::Os& os, const paths::AppPaths& paths, bool enabled);

}  // namespace orvan::options
