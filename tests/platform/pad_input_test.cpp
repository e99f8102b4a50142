// The Linux pad reader (SDL2, against a virtual controller) and the XTest injector (under the
// test X server, read back through XInput2 raw events).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/linux/linux_os.h"
#include "platform/pad_layout.h"
#include "support/private_x_server.h"
#include "support/virtual_pad.h"

#ifdef ORVAN_HAVE_SDL2
#include <SDL2/SDL.h>

#include "platform/linux/sdl_library.h"
#endif
#ifdef ORVAN_HAVE_XI
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#endif

using namespace orvan;
using namespace orvan::testing;
namespace pad = platform::pad;

#ifdef ORVAN_HAVE_SDL2
// Sets raw SDL values on a virtual pad and reads them back through LinuxOs. SDL counts a stick
// pushed up as negative and the layout read here counts it as positive, so the Y axes change sign
// while the X axes pass unchanged.
TEST(SdlPadReader, MapsAVirtualControllerIntoTheXInputLayout) {
    platform::LinuxOs os;
    VirtualPad vp;
    if (!vp.ok()) GTEST_SKIP() << "pas de manette virtuelle SDL : " << vp.error();
    const auto names = os.pad_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), VirtualPad::name());
    // Other pads may be connected to the machine. The virtual one was attached last and is last in
    // the list, so its index is worked out from the size and not taken to be 0.
    const int index = static_cast<int>(names.size()) - 1;

    vp.set_axis(VirtualPad::LeftX, 32767);
    vp.set_axis(VirtualPad::LeftY, -32768);  // SDL: pushed up
    vp.set_axis(VirtualPad::RightX, -12000);
    vp.set_axis(VirtualPad::RightY, 20000);  // SDL: pulled down
    vp.set_axis(VirtualPad::TriggerLeft, 32767);
    vp.set_axis(VirtualPad::TriggerRight, 16384);
    for (int b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_DPAD_UP,
                  SDL_CONTROLLER_BUTTON_LEFTSHOULDER})
        vp.set_button(b, true);
    auto s = os.pad_state(index);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->buttons, pad::A | pad::Y | pad::DPAD_UP | pad::LEFT_SHOULDER);
    EXPECT_EQ(s->thumb_lx, 32767);
    // Plain negation of -32768 gives 32768, one more than a signed 16-bit value can hold, so the
    // result is held at 32767.
    EXPECT_EQ(s->thumb_ly, 32767) << "up is positive; SDL's -32768 does not overflow";
    EXPECT_EQ(s->thumb_rx, -12000);
    EXPECT_EQ(s->thumb_ry, -20000);
    EXPECT_EQ(s->left_trigger, 255);
    // A trigger goes from 0..32767 to 0..255: 16384 * 255 / 32767 is about 127.5, so either
    // rounding is accepted.
    EXPECT_NEAR(s->right_trigger, 128, 1);

    vp.set_axis(VirtualPad::LeftY, 32767);
    vp.set_axis(VirtualPad::TriggerLeft, 0);
    vp.set_button(SDL_CONTROLLER_BUTTON_A, false);
    s = os.pad_state(index);
    ASSERT_TRUE(s);
    // The other end has no overflow: 32767 is simply negated, so a stick pulled fully down gives
    // -32767.
    EXPECT_EQ(s->thumb_ly, -32767);
    EXPECT_EQ(s->left_trigger, 0);
    EXPECT_EQ(s->buttons & pad::A, 0);

    EXPECT_FALSE(os.pad_state(index + 1)) << "no pad there";
    EXPECT_FALSE(os.pad_state(-1));
    vp.detach();
    EXPECT_FALSE(os.pad_state(index)) << "a pad that went away is no longer read";
    EXPECT_EQ(os.pad_names().size(), names.size() - 1);
}

// The reader looks for new devices only now and then while the wanted pad is there; a pad
// asked for that is not open yet is looked for at once.
TEST(SdlPadReader, APadPluggedInWhileAnotherIsReadIsSeenAtOnce) {
    platform::LinuxOs os;
    VirtualPad first;
    if (!first.ok()) GTEST_SKIP() << "pas de manette virtuelle SDL : " << first.error();
    const int index = static_cast<int>(os.pad_names().size()) - 1;
    first.set_axis(VirtualPad::LeftX, 1000);
    ASSERT_TRUE(os.pad_state(index));
    // The next index is asked for before the second pad exists, so a failed search has already
    // taken place when that pad is plugged in. It must not delay the later one.
    EXPECT_FALSE(os.pad_state(index + 1));

    VirtualPad second;
    ASSERT_TRUE(second.ok()) << second.error();
    second.set_axis(VirtualPad::LeftX, -2000);
    // Reading the first pad while the second is already attached must neither disturb its values
    // nor change its index.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const auto s = os.pad_state(index);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->thumb_lx, 1000);
    }
    auto s = os.pad_state(index + 1);
    ASSERT_TRUE(s) << "the new pad is the next index, without waiting";
    EXPECT_EQ(s->thumb_lx, -2000);

    first.detach();
    // Indexes are positions in the current list, not lasting identities: once the first pad is
    // gone, the same index gives the second one, recognised by its -2000.
    s = os.pad_state(index);
    ASSERT_TRUE(s) << "the pads after a removed one move up at once";
    EXPECT_EQ(s->thumb_lx, -2000);
    EXPECT_FALSE(os.pad_state(index + 1));
}

// SDL2 is loaded when pads are first read; a machine without it (or with a build too old for
// the reader) gets a reason to show, and no half-filled table of functions.
TEST(SdlLibraryLoad, AMissingOrIncompleteLibraryIsReportedAndNothingIsCallable) {
    struct Case {
        const char* library;
        const char* says;
    };
    // The first name cannot be loaded. The second is the C maths library, which loads but has none
    // of the SDL functions, so the error lists the missing names instead.
    for (const Case& c : {Case{"libOrvanThelisAbsent-2.0.so.0", "SDL2 est introuvable (libOrvanThelisAbsent-2.0.so.0"},
                          Case{"libm.so.6", "il y manque SDL_GetError, SDL_SetHint"}}) {
        const platform::SdlLibrary sdl = platform::load_sdl_library(c.library);
        EXPECT_NE(sdl.error.find(c.says), std::string::npos) << sdl.error;
        EXPECT_NE(sdl.error.find("les manettes ne peuvent pas être lues"), std::string::npos) << sdl.error;
        // Callers can take a null pointer as "not loaded": after a failure the table is empty and
        // not partly filled.
        EXPECT_EQ(sdl.GameControllerUpdate, nullptr) << c.library;
        EXPECT_EQ(sdl.GetError, nullptr) << c.library;
    }
    // Without an argument the default library is loaded, so this part needs SDL2 on the machine
    // that runs the test.
    const platform::SdlLibrary real = platform::load_sdl_library();
    EXPECT_EQ(real.error, "");
    EXPECT_NE(real.GameControllerUpdate, nullptr);
}
#endif

#ifdef ORVAN_HAVE_XI
namespace {

// Listens to the raw input of every device on the display: what the server received, before
// any pointer acceleration.
class RawListener {
public:
    // On failure m_dpy stays null or is reset to null, which is what ok() reports; collect() and
    // display() are of use only after ok() is true.
    RawListener() {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy) return;
        // The version is an input as well as an output: the client announces 2.0, and the server
        // replies with the one it supports.
        int op = 0, ev = 0, err = 0, major = 2, minor = 0;
        if (!XQueryExtension(m_dpy, "XInputExtension", &op, &ev, &err) || XIQueryVersion(m_dpy, &major, &minor) != Success) {
            XCloseDisplay(m_dpy);
            m_dpy = nullptr;
            return;
        }
        // Extension events share the type GenericEvent, so this opcode is what lets collect() tell
        // XInput events from those of other extensions.
        m_opcode = op;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        for (int e : {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease, XI_RawKeyPress, XI_RawKeyRelease})
            XISetMask(bits, e);
        // Raw events are selected on the root window, and they arrive whichever window has the
        // focus or lies under the pointer.
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(m_dpy, DefaultRootWindow(m_dpy), &mask, 1);
        // Waits until the server has handled the selection. Without it, events injected through
        // another connection straight afterwards could be missed.
        XSync(m_dpy, False);
    }
    ~RawListener() {
        if (m_dpy) XCloseDisplay(m_dpy);
    }
    bool ok() const { return m_dpy != nullptr; }
    Display* display() const { return m_dpy; }

    // The raw events received within `ms`, as texts: "motion DX DY", "press B", "release B",
    // "key+ SYM", "key- SYM".
    std::vector<std::string> collect(int ms) {
        // Keeps listening for the whole time even when events have already come, so unexpected
        // extra ones are caught too.
        std::vector<std::string> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            // XNextEvent blocks on an empty queue, which would defeat the time limit, so it is
            // called only while something is pending.
            while (XPending(m_dpy)) {
                XEvent e;
                XNextEvent(m_dpy, &e);
                if (e.xcookie.type != GenericEvent || e.xcookie.extension != m_opcode) continue;
                // The details of the event are held apart from it: they must be fetched before use
                // and released by XFreeEventData below. When nothing was fetched there is nothing
                // to release.
                if (!XGetEventData(m_dpy, &e.xcookie)) continue;
                auto* raw = static_cast<XIRawEvent*>(e.xcookie.data);
                switch (e.xcookie.evtype) {
                    case XI_RawMotion: {
                        double v[2] = {0, 0};
                        // raw_values is packed: it has an entry only for each axis set in the
                        // mask. The pointer therefore advances only on a set bit. A move of 4
                        // along Y alone has one value, which must land in v[1] while v[0] stays 0.
                        const double* p = raw->raw_values;
                        for (int i = 0; i < 2; ++i)
                            if (XIMaskIsSet(raw->valuators.mask, i)) v[i] = *p++;
                        out.push_back("motion " + std::to_string(static_cast<int>(v[0])) + " " +
                                      std::to_string(static_cast<int>(v[1])));
                        break;
                    }
                    case XI_RawButtonPress: out.push_back("press " + std::to_string(raw->detail)); break;
                    case XI_RawButtonRelease: out.push_back("release " + std::to_string(raw->detail)); break;
                    case XI_RawKeyPress:
                    case XI_RawKeyRelease: {
                        // Group 0 and level 0 give the symbol of the key without modifiers, so
                        // Control being held does not change the name reported.
                        const KeySym sym = XkbKeycodeToKeysym(m_dpy, static_cast<KeyCode>(raw->detail), 0, 0);
                        out.push_back(std::string(e.xcookie.evtype == XI_RawKeyPress ? "key+ " : "key- ") +
                                      XKeysymToString(sym));
                        break;
                    }
                }
                XFreeEventData(m_dpy, &e.xcookie);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return out;
    }

private:
    Display* m_dpy = nullptr;
    int m_opcode = 0;
};

// Builds an event of any kind from at most two numbers. The first goes into dx, wheel and vk alike
// and the second into dy, so ev(K::Wheel, 12) also carries dx 12; the kind tells which field
// matters.
platform::InputEvent ev(platform::InputEvent::Kind k, int a = 0, int b = 0) {
    platform::InputEvent e;
    e.kind = k;
    e.dx = a;
    e.dy = b;
    e.wheel = a;
    e.vk = static_cast<std::uint16_t>(a);
    return e;
}

}  // namespace

TEST(XTestInjector, PointerButtonsWheelAndKeysReachTheServerExactly) {
    PrivateXServer x;
    if (x.display().empty()) GTEST_SKIP() << x.why() << " : test XTest sauté";
    // XOpenDisplay(nullptr) reads DISPLAY, so it must be set before the listener connects.
    // Otherwise the events would go to the screen of whoever runs the test.
    setenv("DISPLAY", x.display().c_str(), 1);
    platform::LinuxOs os;
    ASSERT_TRUE(os.gamepad_support().ok) << os.gamepad_support().error;
    RawListener listen;
    if (!listen.ok()) GTEST_SKIP() << "le serveur X n'a pas XInput 2";
    // Start from the middle of the screen so no move is cut at an edge.
    Display* d = listen.display();
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 400, 300);
    // The warp has to be done before the queue is emptied below, so that it cannot show up among
    // the events compared at the end.
    XSync(d, False);
    (void)listen.collect(50);

    using K = platform::InputEvent::Kind;
    ASSERT_TRUE(os.send_input({ev(K::MouseMove, 12, -7)}).ok);
    ASSERT_TRUE(os.send_input({ev(K::MouseMove, 0, 0)}).ok) << "no motion: nothing sent, not a failure";
    ASSERT_TRUE(os.send_input({ev(K::MouseMove, -3, 4)}).ok);
    ASSERT_TRUE(os.send_input({ev(K::LeftDown)}).ok);
    ASSERT_TRUE(os.send_input({ev(K::LeftUp)}).ok);
    ASSERT_TRUE(os.send_input({ev(K::RightDown), ev(K::RightUp), ev(K::MiddleDown), ev(K::MiddleUp)}).ok);
    // 12 units a cycle: one notch forward after ten; the remainder carries over, both ways.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(os.send_input({ev(K::Wheel, 12)}).ok);
    // A notch is 120 units. The ten calls above add up to exactly 120 and leave nothing; -300
    // gives two notches and leaves -60, and the next -60 completes the third.
    ASSERT_TRUE(os.send_input({ev(K::Wheel, -300)}).ok);  // 2 notches back, 60 left over
    ASSERT_TRUE(os.send_input({ev(K::Wheel, -60)}).ok);   // the third
    // Control is held around the other key and released last, as in a real shortcut, and the
    // server must see that same order.
    for (auto [kind, vk] : {std::pair{K::KeyDown, pad::VK_CONTROL}, std::pair{K::KeyDown, pad::VK_SUBTRACT},
                            std::pair{K::KeyUp, pad::VK_SUBTRACT}, std::pair{K::KeyUp, pad::VK_CONTROL}})
        ASSERT_TRUE(os.send_input({ev(kind, vk)}).ok);
    EXPECT_FALSE(os.send_input({ev(K::KeyDown, 0xE7)}).ok) << "a key without an X equivalent fails";

    // The whole list is compared, so the empty move and the refused key are also shown to have
    // sent nothing. X numbers the middle button 2 and the right one 3; a notch is a press and
    // release of button 4 forward or 5 back.
    EXPECT_EQ(listen.collect(300),
              (std::vector<std::string>{"motion 12 -7", "motion -3 4", "press 1", "release 1", "press 3", "release 3",
                                        "press 2", "release 2", "press 4", "release 4", "press 5", "release 5",
                                        "press 5", "release 5", "press 5", "release 5", "key+ Control_L",
                                        "key+ KP_Subtract", "key- KP_Subtract", "key- Control_L"}));
}
#endif
