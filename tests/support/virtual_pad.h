#pragma once
// A game controller that exists only inside this process (SDL's virtual joystick), for the pad
// reader's tests: no hardware needed. Its name names no maker, so SDL treats it as a plain
// controller. Any thread, one at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace orvan::testing {

class VirtualPad {
public:
    // Attaches the pad (starting SDL through the OS layer first). `ok()` false with `error()`
    // when SDL is missing or refuses.
    VirtualPad();
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return m_joystick != nullptr; }
    const std::string& error() const { return m_error; }
    static const char* name() { return "OrvanThelis Pad Virtuel"; }

    // In SDL's own terms: axes −32768…32767 with down positive, triggers 0…32767; buttons by
    // SDL_GameControllerButton number.
    enum Axis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight };
    void set_axis(Axis axis, int value);
    void set_button(int sdl_button, bool down);
    // Detaches the pad now (the reader then sees it gone).
    void detach();

private:
    void* m_joystick = nullptr;  // SDL_Joystick*
    int m_device = -1;
    std::string m_error;
};

}  // namespace orvan::testing
