#pragma once
// The optional capabilities probed once at start; a missing one switches its feature off.

#include <string>

namespace orvan::platform {
class Os;
}

namespace orvan::app {

struct Capabilities {
    bool registry = false;      // registry-based scanners, start with the system
    bool shell_links = false;   // shortcut resolution, the start-up shortcut
    bool process_info = false;  // part of the system information text
    bool gamepad = false;       // the gamepad mouse
    std::string gamepad_reason; // why the gamepad mouse is unavailable
};

// Probes each capability; only the gamepad's failure is logged (INFO).
Capabilities probe_capabilities(const platform::Os& os);

}  // namespace orvan::app
