// The credential store. Filled in by the Steam work; until then it cannot be reached.
#include "platform/linux/linux_os.h"

namespace orvan::platform {

OpResult LinuxOs::credential_store(const std::string& service, const std::string& account, const std::string& secret) {
    return Os::credential_store(service, account, secret);
}
std::optional<std::string> LinuxOs::credential_read(const std::string& service, const std::string& account) const {
    return Os::credential_read(service, account);
}
OpResult LinuxOs::credential_delete(const std::string& service, const std::string& account) {
    return Os::credential_delete(service, account);
}

}  // namespace orvan::platform
