// Registry reads from .reg files. Filled in by the discovery work; until then nothing is found.
#include "platform/linux/linux_os.h"

namespace orvan::platform {

std::optional<std::vector<std::string>> LinuxOs::reg_subkeys(RegRoot root, const std::string& path) const {
    return Os::reg_subkeys(root, path);
}
std::optional<std::vector<std::string>> LinuxOs::reg_value_names(RegRoot root, const std::string& path) const {
    return Os::reg_value_names(root, path);
}
std::optional<RegValue> LinuxOs::reg_value(RegRoot root, const std::string& path, const std::string& name) const {
    return Os::reg_value(root, path, name);
}
OpResult LinuxOs::reg_set_value(RegRoot root, const std::string& path, const std::string& name, const RegValue& value) {
    return Os::reg_set_value(root, path, name, value);
}
OpResult LinuxOs::reg_delete_value(RegRoot root, const std::string& path, const std::string& name) {
    return Os::reg_delete_value(root, path, name);
}

}  // namespace orvan::platform
