// Key chords, input injection and gamepads. Filled in by the gamepad work; until then every
// operation reports a failure, which the callers treat as "not available".
#include "platform/linux/linux_os.h"

namespace orvan::platform {

OpResult LinuxOs::send_key_chord(const std::vector<std::uint16_t>& vks) { return Os::send_key_chord(vks); }
OpResult LinuxOs::send_input(const std::vector<InputEvent>& events) { return Os::send_input(events); }
std::optional<PadState> LinuxOs::pad_state(int index) { return Os::pad_state(index); }

}  // namespace orvan::platform
