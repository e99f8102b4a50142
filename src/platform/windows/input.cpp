// Key chords and mouse and key injection through SendInput; gamepads through XInput, from the
// first DLL of the chain that the system has (xinput1_4, xinput1_3, xinput9_1_0).
#include <windows.h>

#include <mutex>

#include "platform/windows/wide.h"
#include "platform/windows/windows_os.h"

namespace orvan::platform {

namespace {

INPUT key_input(std::uint16_t vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

INPUT mouse_input(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    return in;
}

OpResult send(std::vector<INPUT>& inputs) {
    if (inputs.empty()) return OpResult::success();
    const UINT n = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (n != inputs.size()) return OpResult::failure(win::error_line("injection d'entrées", GetLastError()));
    return OpResult::success();
}

// The XInput state as the DLL lays it out.
struct XState {
    DWORD packet;
    WORD buttons;
    BYTE left_trigger, right_trigger;
    SHORT lx, ly, rx, ry;
};
using GetStateFn = DWORD(WINAPI*)(DWORD, XState*);

GetStateFn xinput_get_state() {
    static std::once_flag once;
    static GetStateFn fn = nullptr;
    std::call_once(once, [] {
        for (const wchar_t* dll : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
            if (HMODULE m = LoadLibraryW(dll)) {
                fn = reinterpret_cast<GetStateFn>(reinterpret_cast<void*>(GetProcAddress(m, "XInputGetState")));
                if (fn) return;
            }
        }
    });
    return fn;
}

}  // namespace

OpResult WindowsOs::send_key_chord(const std::vector<std::uint16_t>& vks) {
    std::vector<INPUT> inputs;
    for (auto vk : vks) inputs.push_back(key_input(vk, false));
    for (auto it = vks.rbegin(); it != vks.rend(); ++it) inputs.push_back(key_input(*it, true));
    return send(inputs);
}

OpResult WindowsOs::send_input(const std::vector<InputEvent>& events) {
    std::vector<INPUT> inputs;
    for (const auto& e : events) {
        using K = InputEvent::Kind;
        switch (e.kind) {
            case K::MouseMove: inputs.push_back(mouse_input(MOUSEEVENTF_MOVE, e.dx, e.dy)); break;
            case K::LeftDown: inputs.push_back(mouse_input(MOUSEEVENTF_LEFTDOWN)); break;
            case K::LeftUp: inputs.push_back(mouse_input(MOUSEEVENTF_LEFTUP)); break;
            case K::RightDown: inputs.push_back(mouse_input(MOUSEEVENTF_RIGHTDOWN)); break;
            case K::RightUp: inputs.push_back(mouse_input(MOUSEEVENTF_RIGHTUP)); break;
            case K::MiddleDown: inputs.push_back(mouse_input(MOUSEEVENTF_MIDDLEDOWN)); break;
            case K::MiddleUp: inputs.push_back(mouse_input(MOUSEEVENTF_MIDDLEUP)); break;
            case K::Wheel:
                inputs.push_back(mouse_input(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(e.wheel)));
                break;
            case K::KeyDown: inputs.push_back(key_input(e.vk, false)); break;
            case K::KeyUp: inputs.push_back(key_input(e.vk, true)); break;
        }
    }
    return send(inputs);
}

std::optional<PadState> WindowsOs::pad_state(int index) {
    if (index < 0 || index > 3) return std::nullopt;
    GetStateFn get = xinput_get_state();
    if (!get) return std::nullopt;
    XState s{};
    if (get(static_cast<DWORD>(index), &s) != ERROR_SUCCESS) return std::nullopt;
    PadState out;
    out.packet = s.packet;
    out.buttons = s.buttons;
    out.left_trigger = s.left_trigger;
    out.right_trigger = s.right_trigger;
    out.thumb_lx = s.lx;
    out.thumb_ly = s.ly;
    out.thumb_rx = s.rx;
    out.thumb_ry = s.ry;
    return out;
}

}  // namespace orvan::platform
