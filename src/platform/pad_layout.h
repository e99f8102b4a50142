#pragma once
// The XInput layout every pad reader maps into (button bits, trigger and stick ranges), the
// virtual keys the gamepad mouse sends, and what the Windows backend loads. Plain constants.

#include <cstdint>

namespace orvan::platform::pad {

// Button bits of PadState::buttons (XINPUT_GAMEPAD_*).
inline constexpr std::uint16_t DPAD_UP = 0x0001;
inline constexpr std::uint16_t DPAD_DOWN = 0x0002;
inline constexpr std::uint16_t DPAD_LEFT = 0x0004;
inline constexpr std::uint16_t DPAD_RIGHT = 0x0008;
inline constexpr std::uint16_t START = 0x0010;
inline constexpr std::uint16_t BACK = 0x0020;
inline constexpr std::uint16_t LEFT_THUMB = 0x0040;
inline constexpr std::uint16_t RIGHT_THUMB = 0x0080;
inline constexpr std::uint16_t LEFT_SHOULDER = 0x0100;
inline constexpr std::uint16_t RIGHT_SHOULDER = 0x0200;
inline constexpr std::uint16_t A = 0x1000;
inline constexpr std::uint16_t B = 0x2000;
inline constexpr std::uint16_t X = 0x4000;
inline constexpr std::uint16_t Y = 0x8000;

// Triggers read 0–255; sticks −32768…32767, up and right positive.
inline constexpr int TRIGGER_MAX = 255;
inline constexpr int STICK_MAX = 32767;

// Virtual keys of the zoom chords.
inline constexpr std::uint16_t VK_CONTROL = 0x11;
inline constexpr std::uint16_t VK_OEM_PLUS = 0xBB;
inline constexpr std::uint16_t VK_SUBTRACT = 0x6D;  // the numeric keypad's minus
inline constexpr std::uint16_t VK_OEM_MINUS = 0xBD;
inline constexpr std::uint16_t VK_ADD = 0x6B;

// The Windows backend takes XInputGetState from the first of these libraries that loads, and
// reports kXInputMissing when none does (the gamepad mouse is then unavailable).
inline constexpr const char* kXInputLibraries[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll",
                                                   "xinput1_2.dll", "xinput1_1.dll"};
inline constexpr const char* kXInputMissing =
    "Impossible de charger XInput (DLL introuvable). Installe DirectX/Xbox Accessories.";

}  // namespace orvan::platform::pad
