#include "support/virtual_pad.h"

#include <algorithm>

#include "platform/linux/linux_os.h"

#ifdef ORVAN_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

namespace orvan::testing {

#ifdef ORVAN_HAVE_SDL2
VirtualPad::VirtualPad() {
    platform::LinuxOs os;
    (void)os.pad_names();  // the OS layer starts SDL with its own hints
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        m_error = "SDL n'a pas démarré : " + os.gamepad_support().error;
        return;
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = name();
    m_device = SDL_JoystickAttachVirtualEx(&desc);
    if (m_device < 0) {
        m_error = std::string("SDL_JoystickAttachVirtualEx : ") + SDL_GetError();
        return;
    }
    m_joystick = SDL_JoystickOpen(m_device);
    if (!m_joystick) {
        m_error = std::string("SDL_JoystickOpen : ") + SDL_GetError();
        SDL_JoystickDetachVirtual(m_device);
        return;
    }
    // Triggers rest at 0, not at the middle of the axis range.
    set_axis(TriggerLeft, 0);
    set_axis(TriggerRight, 0);
}

VirtualPad::~VirtualPad() {
    detach();
}

void VirtualPad::set_axis(Axis axis, int value) {
    if (!m_joystick) return;
    static constexpr SDL_GameControllerAxis kAxes[] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                       SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY,
                                                       SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                                                       SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    // A trigger's 0…32767 is the full joystick axis range of the virtual device.
    const bool trigger = axis == TriggerLeft || axis == TriggerRight;
    const int raw = trigger ? value * 2 - 32768 : value;
    SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(m_joystick), kAxes[axis],
                               static_cast<Sint16>(std::clamp(raw, -32768, 32767)));
}

void VirtualPad::set_button(int sdl_button, bool down) {
    if (!m_joystick) return;
    SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(m_joystick), sdl_button, down ? 1 : 0);
}

void VirtualPad::detach() {
    if (!m_joystick) return;
    SDL_JoystickClose(static_cast<SDL_Joystick*>(m_joystick));
    SDL_JoystickDetachVirtual(m_device);
    m_joystick = nullptr;
}
#else
VirtualPad::VirtualPad() : m_error("cette version est construite sans SDL2") {}
VirtualPad::~VirtualPad() = default;
void VirtualPad::set_axis(Axis, int) {}
void VirtualPad::set_button(int, bool) {}
void VirtualPad::detach() {}
#endif

}  // namespace orvan::testing
