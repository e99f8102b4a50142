// Pads through SDL2's game-controller API, mapped to the XInput layout; synthetic input
// through the X server's XTest extension. Each side keeps one process-wide connection under
// its own lock, so any thread may call in. Key chords stay unavailable here (the only chord
// the program sends is a Windows one).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/linux_os.h"
#include "platform/pad_layout.h"

#ifdef ORVAN_HAVE_SDL2
#include "platform/linux/sdl_library.h"
#endif
#ifdef ORVAN_HAVE_XTST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// The extension writers' interface (_XSend); its min and max macros are not wanted here.
#include <X11/Xlibint.h>
#undef min
#undef max
#endif

namespace orvan::platform {

namespace {

// ---- pads -----------------------------------------------------------------------------------

#ifdef ORVAN_HAVE_SDL2
class SdlPads {
public:
    static SdlPads& instance() {
        static SdlPads* p = new SdlPads();  // never destroyed: workers may read during exit
        return *p;
    }

    // Empty when SDL runs, else why not.
    std::string start() {
        std::lock_guard lock(m_mutex);
        return start_locked();
    }

    std::optional<PadState> state(int index) {
        std::lock_guard lock(m_mutex);
        if (!start_locked().empty()) return std::nullopt;
        m_sdl.GameControllerUpdate();
        drop_detached_locked();
        // New devices join at the end, so they cannot change an opened pad's index: they are
        // looked for when the wanted pad is not there yet, else now and then.
        const auto now = std::chrono::steady_clock::now();
        if (index >= static_cast<int>(m_pads.size()) || now >= m_next_scan) {
            scan_locked();
            m_next_scan = now + SCAN_INTERVAL;
        }
        if (index < 0 || index >= static_cast<int>(m_pads.size())) return std::nullopt;
        // One hold of SDL's lock for the twenty reads: one snapshot, and no lock taken per read.
        m_sdl.LockJoysticks();
        const PadState s = read(m_pads[static_cast<size_t>(index)].controller);
        m_sdl.UnlockJoysticks();
        return s;
    }

    std::vector<std::string> names() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        if (!start_locked().empty()) return out;
        refresh_locked();
        for (const auto& p : m_pads) {
            const char* n = m_sdl.GameControllerName(p.controller);
            out.emplace_back(n ? n : "?");
        }
        return out;
    }

private:
    struct Pad {
        SDL_JoystickID id;
        SDL_GameController* controller;
    };

    std::string start_locked() {
        if (m_started) return m_error;
        m_started = true;
        // Loaded here, on first use, so that a start without pads never pays for SDL.
        m_sdl = load_sdl_library();
        if (!m_sdl.error.empty()) {
            m_error = m_sdl.error;
            return m_error;
        }
        // The program has its own signal handling; pads are read whatever window has the focus.
        m_sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        m_sdl.SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (m_sdl.InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            m_error = std::string("SDL2 ne peut pas lire les manettes : ") + m_sdl.GetError();
            return m_error;
        }
        // The state is read by polling; no event queue fills up behind it.
        m_sdl.GameControllerEventState(SDL_IGNORE);
        m_sdl.JoystickEventState(SDL_IGNORE);
        return m_error;
    }

    // Closes the pads that went away and opens the new ones, in the order they appear:
    // pad n is the n-th controller opened.
    void refresh_locked() {
        m_sdl.GameControllerUpdate();
        drop_detached_locked();
        scan_locked();
    }

    void drop_detached_locked() {
        std::erase_if(m_pads, [this](const Pad& p) {
            if (m_sdl.GameControllerGetAttached(p.controller)) return false;
            m_sdl.GameControllerClose(p.controller);
            return true;
        });
    }

    void scan_locked() {
        const int n = m_sdl.NumJoysticks();
        // Only devices not seen before are looked up in the mapping table (a costly search).
        for (int i = 0; i < n; ++i) {
            const SDL_JoystickID id = m_sdl.JoystickGetDeviceInstanceID(i);
            if (std::any_of(m_pads.begin(), m_pads.end(), [id](const Pad& p) { return p.id == id; })) continue;
            if (std::find(m_not_pads.begin(), m_not_pads.end(), id) != m_not_pads.end()) continue;
            SDL_GameController* c = m_sdl.IsGameController(i) ? m_sdl.GameControllerOpen(i) : nullptr;
            if (c)
                m_pads.push_back({id, c});
            else
                m_not_pads.push_back(id);
        }
    }

    PadState read(SDL_GameController* c) const {
        static constexpr std::pair<SDL_GameControllerButton, std::uint16_t> kButtons[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, pad::DPAD_UP},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, pad::DPAD_DOWN},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, pad::DPAD_LEFT},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, pad::DPAD_RIGHT},
            {SDL_CONTROLLER_BUTTON_START, pad::START},
            {SDL_CONTROLLER_BUTTON_BACK, pad::BACK},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, pad::LEFT_THUMB},
            {SDL_CONTROLLER_BUTTON_RIGHTSTICK, pad::RIGHT_THUMB},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, pad::LEFT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, pad::RIGHT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_A, pad::A},
            {SDL_CONTROLLER_BUTTON_B, pad::B},
            {SDL_CONTROLLER_BUTTON_X, pad::X},
            {SDL_CONTROLLER_BUTTON_Y, pad::Y},
        };
        PadState s;
        for (auto [button, bit] : kButtons)
            if (m_sdl.GameControllerGetButton(c, button)) s.buttons |= bit;
        // Triggers 0…32767 become 0…255.
        const auto trigger = [this, c](SDL_GameControllerAxis a) {
            const int v = std::clamp<int>(m_sdl.GameControllerGetAxis(c, a), 0, 32767);
            return static_cast<std::uint8_t>((v * 255 + 16383) / 32767);
        };
        s.left_trigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        s.right_trigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        // SDL's vertical axes point down; XInput's up.
        const auto axis = [this, c](SDL_GameControllerAxis a) { return m_sdl.GameControllerGetAxis(c, a); };
        const auto up = [this, c](SDL_GameControllerAxis a) {
            return static_cast<std::int16_t>(std::min(32767, -static_cast<int>(m_sdl.GameControllerGetAxis(c, a))));
        };
        s.thumb_lx = axis(SDL_CONTROLLER_AXIS_LEFTX);
        s.thumb_ly = up(SDL_CONTROLLER_AXIS_LEFTY);
        s.thumb_rx = axis(SDL_CONTROLLER_AXIS_RIGHTX);
        s.thumb_ry = up(SDL_CONTROLLER_AXIS_RIGHTY);
        return s;
    }

    static constexpr std::chrono::milliseconds SCAN_INTERVAL{500};

    std::mutex m_mutex;
    SdlLibrary m_sdl;
    std::chrono::steady_clock::time_point m_next_scan{};
    bool m_started = false;
    std::string m_error;
    std::vector<Pad> m_pads;
    std::vector<SDL_JoystickID> m_not_pads;  // joysticks without a controller mapping
};
#endif

std::string pads_unavailable() {
#ifdef ORVAN_HAVE_SDL2
    return SdlPads::instance().start();
#else
    return "cette version est construite sans SDL2 : les manettes ne peuvent pas être lues";
#endif
}

// ---- injection --------------------------------------------------------------------------------

#ifdef ORVAN_HAVE_XTST
class XTestInput {
public:
    static XTestInput& instance() {
        static XTestInput* x = new XTestInput();  // never destroyed: workers may inject during exit
        return *x;
    }

    std::string start() {
        std::lock_guard lock(m_mutex);
        return start_locked();
    }

    OpResult send(const std::vector<InputEvent>& events) {
        std::lock_guard lock(m_mutex);
        if (auto why = start_locked(); !why.empty()) return OpResult::failure(why);
        OpResult result = OpResult::success();
        for (const InputEvent& e : events) {
            if (result = send_one(e); !result.ok) break;
        }
        // What was queued before a refusal still goes out; nothing queued, nothing written.
        // Written out without XFlush's read of the server's answers: none is awaited.
        if (m_queued) {
            LockDisplay(m_display);
            _XSend(m_display, nullptr, 0);
            UnlockDisplay(m_display);
            m_queued = false;
        }
        return result;
    }

private:
    std::string start_locked() {
        if (m_display) return {};
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return "pas d'affichage X (DISPLAY n'est pas défini)";
        Display* d = XOpenDisplay(nullptr);
        if (!d) return std::string("l'affichage X « ") + name + " » ne répond pas";
        int ev = 0, err = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
            XCloseDisplay(d);
            return "le serveur X n'a pas l'extension XTest : l'injection est impossible";
        }
        // Injected events pass even while another client grabs the server.
        XTestGrabControl(d, True);
        m_display = d;
        return {};
    }

    OpResult button(unsigned int b, bool down) {
        if (!XTestFakeButtonEvent(m_display, b, down ? True : False, CurrentTime))
            return OpResult::failure("XTest a refusé le bouton " + std::to_string(b));
        m_queued = true;
        return OpResult::success();
    }

    OpResult key(std::uint16_t vk, bool down) {
        const KeySym sym = keysym_of(vk);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
        if (code == 0) return OpResult::failure("touche virtuelle " + std::to_string(vk) + " sans équivalent X");
        if (!XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime))
            return OpResult::failure("XTest a refusé la touche " + std::to_string(vk));
        m_queued = true;
        return OpResult::success();
    }

    static KeySym keysym_of(std::uint16_t vk) {
        if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
        if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
        switch (vk) {
            case pad::VK_CONTROL: return XK_Control_L;
            case 0x10: return XK_Shift_L;
            case 0x12: return XK_Alt_L;
            case 0x5B: return XK_Super_L;
            case pad::VK_OEM_PLUS: return XK_equal;  // the key that carries "=" and "+"
            case pad::VK_OEM_MINUS: return XK_minus;
            case pad::VK_ADD: return XK_KP_Add;
            case pad::VK_SUBTRACT: return XK_KP_Subtract;
            default: return NoSymbol;
        }
    }

    OpResult send_one(const InputEvent& e) {
        using K = InputEvent::Kind;
        switch (e.kind) {
            case K::MouseMove:
                if (e.dx == 0 && e.dy == 0) return OpResult::success();
                if (!XTestFakeRelativeMotionEvent(m_display, e.dx, e.dy, CurrentTime))
                    return OpResult::failure("XTest a refusé le déplacement");
                m_queued = true;
                return OpResult::success();
            case K::LeftDown: return button(1, true);
            case K::LeftUp: return button(1, false);
            case K::MiddleDown: return button(2, true);
            case K::MiddleUp: return button(2, false);
            case K::RightDown: return button(3, true);
            case K::RightUp: return button(3, false);
            case K::Wheel: {
                // X knows whole notches only (buttons 4 forward, 5 backward): the rest waits.
                long total = m_wheel_rest + e.wheel;
                const long notches = total / 120;
                m_wheel_rest = static_cast<int>(total - notches * 120);
                const unsigned int b = notches > 0 ? 4 : 5;
                for (long i = 0; i < std::labs(notches); ++i) {
                    if (auto r = button(b, true); !r.ok) return r;
                    if (auto r = button(b, false); !r.ok) return r;
                }
                return OpResult::success();
            }
            case K::KeyDown: return key(e.vk, true);
            case K::KeyUp: return key(e.vk, false);
        }
        return OpResult::failure("événement inconnu");
    }

    std::mutex m_mutex;
    Display* m_display = nullptr;
    bool m_queued = false;  // requests waiting in the display's buffer
    int m_wheel_rest = 0;
};
#endif

std::string injection_unavailable() {
#ifdef ORVAN_HAVE_XTST
    return XTestInput::instance().start();
#else
    return "cette version est construite sans XTest : l'injection est impossible";
#endif
}

}  // namespace

OpResult LinuxOs::send_key_chord(const std::vector<std::uint16_t>& vks) { return Os::send_key_chord(vks); }

OpResult LinuxOs::send_input(const std::vector<InputEvent>& events) {
#ifdef ORVAN_HAVE_XTST
    return XTestInput::instance().send(events);
#else
    (void)events;
    return OpResult::failure(injection_unavailable());
#endif
}

std::optional<PadState> LinuxOs::pad_state(int index) {
#ifdef ORVAN_HAVE_SDL2
    return SdlPads::instance().state(index);
#else
    (void)index;
    return std::nullopt;
#endif
}

OpResult LinuxOs::gamepad_support() {
    if (auto why = pads_unavailable(); !why.empty()) return OpResult::failure(why);
    if (auto why = injection_unavailable(); !why.empty()) return OpResult::failure(why);
    return OpResult::success();
}

std::vector<std::string> LinuxOs::pad_names() {
#ifdef ORVAN_HAVE_SDL2
    return SdlPads::instance().names();
#else
    return {};
#endif
}

}  // namespace orvan::platform
