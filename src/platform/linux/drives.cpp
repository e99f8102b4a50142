// The drive table. Filled in by the discovery work; until then there are no drives.
#include "platform/linux/linux_os.h"

namespace orvan::platform {

std::vector<std::string> LinuxOs::drive_roots() const { return Os::drive_roots(); }
std::optional<std::filesystem::path> LinuxOs::from_windows_path(const std::string& win_path) const {
    return Os::from_windows_path(win_path);
}

}  // namespace orvan::platform
