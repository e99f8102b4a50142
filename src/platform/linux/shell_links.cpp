// Shell links and the Start-menu list. Filled in by the discovery work.
#include "platform/linux/linux_os.h"

namespace orvan::platform {

std::optional<std::string> LinuxOs::read_shell_link(const std::filesystem::path& link) const {
    return Os::read_shell_link(link);
}
OpResult LinuxOs::create_shell_link(const std::filesystem::path& link, const std::string& target,
                                    const std::string& args, const std::string& workdir, const std::string& icon) {
    return Os::create_shell_link(link, target, args, workdir, icon);
}
std::optional<std::string> LinuxOs::start_menu_apps_json() const {
    return std::nullopt;  // the Start menu exists only on Windows
}

}  // namespace orvan::platform
