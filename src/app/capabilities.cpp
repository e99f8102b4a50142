#include "app/capabilities.h"

#include <filesystem>

#include "core/logging/log.h"
#include "platform/os.h"

namespace orvan::app {

Capabilities probe_capabilities(const platform::Os& os) {
    Capabilities c;
    c.registry = os.reg_subkeys(platform::RegRoot::LocalMachine, "SOFTWARE").has_value() ||
                 os.reg_subkeys(platform::RegRoot::CurrentUser, "Software").has_value();
    c.shell_links = true;  // read by our own parser of the link format
    std::error_code ec;
    c.process_info = std::filesystem::exists("/proc/self/status", ec);
    c.gamepad = false;
    c.gamepad_reason = "le module manette n'est pas inclus dans cette version";
    if (!c.gamepad) log::get("main").info("Contrôle souris manette indisponible: {}", c.gamepad_reason);
    return c;
}

}  // namespace orvan::app
