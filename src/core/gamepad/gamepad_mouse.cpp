/*
 * Drives the mouse from a gamepad: sticks move the pointer, triggers turn the wheel, buttons click
 * and the D-pad sends zoom keys. `PadCycle::step` handles one poll and returns the seconds to
 * sleep before the next; it remembers the previous buttons, the on/off hold and the unsent part of
 * the wheel. `GamepadMouse` runs the cycle on a detached thread, and both own the shared state, so
 * the thread can outlive the object. An object can be started once; `stop` only asks the worker to
 * end, and `wait` tells whether it has.
 */
#include "core/gamepad/gamepad_mouse.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/logging/log.h"
#include "platform/pad_layout.h"

namespace orvan::gamepad {

namespace pad = platform::pad;

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("gamepad");
    return l;
}

// Sleeps up to this long are plain sleeps (a stop waits for them to end); longer ones, such as
// the wait for a pad, end as soon as the worker is stopped.
constexpr double SHORT_SLEEP_SECONDS = 0.05;

}  // namespace

// The bounds rule out a division by zero in the period and keep it between 1 ms and about 33 ms,
// short enough for the worker's plain sleep.
int clamped_poll_hz(int poll_hz) {
    return std::clamp(poll_hz, 30, 1000);
}

std::pair<double, double> radial_deadzone(int x, int y, int deadzone) {
    // The clamp matters for -32768, which would otherwise fall slightly below -1.
    const double nx = std::clamp(x / 32767.0, -1.0, 1.0);
    const double ny = std::clamp(y / 32767.0, -1.0, 1.0);
    const double mag = std::sqrt(nx * nx + ny * ny);
    const double dzn = deadzone / 32767.0;
    if (mag < dzn) return {0.0, 0.0};
    // The length is rescaled so that movement starts from zero at the edge of the dead zone
    // instead of jumping: x = 20000, y = 0 with a dead zone of 8000 gives (20000 - 8000) / (32767
    // - 8000), about 0.48. The direction is kept. The two floors avoid a division by zero for a
    // full-range dead zone and for a centred stick with a dead zone of 0.
    const double k = ((mag - dzn) / std::max(0.000001, 1.0 - dzn)) / std::max(0.000001, mag);
    return {nx * k, ny * k};
}

double power_curve(double v, double p) {
    // The sign is handled apart because `pow` gives NaN for a negative base with a fractional
    // exponent: v = -0.5 and p = 2 give -0.25.
    return (v < 0 ? -1.0 : 1.0) * std::pow(std::fabs(v), p);
}

// ---- OS backends ------------------------------------------------------------------------------

namespace {
platform::InputEvent event(platform::InputEvent::Kind kind) {
    platform::InputEvent e;
    e.kind = kind;
    return e;
}
}  // namespace

platform::OpResult OsInjector::send(const platform::InputEvent& e) {
    // The member list is reused, which spares an allocation per event; one injector must therefore
    // not be used by two threads at once.
    m_events.assign(1, e);
    return platform::os().send_input(m_events);
}

void OsInjector::move(int dx, int dy) {
    auto e = event(platform::InputEvent::Kind::MouseMove);
    e.dx = dx;
    e.dy = dy;
    const auto r = send(e);
    // A refused move throws out of `step` and ends the worker, which keeps the text for `error()`.
    // Clicks and zoom keys ignore a refusal.
    if (!r.ok) throw std::runtime_error("déplacement refusé : " + r.error);
}

void OsInjector::wheel(int units) {
    if (units == 0) return;
    auto e = event(platform::InputEvent::Kind::Wheel);
    e.wheel = units;
    const auto r = send(e);
    if (!r.ok) throw std::runtime_error("molette refusée : " + r.error);
}

void OsInjector::click(MouseButton button) {
    using K = platform::InputEvent::Kind;
    const auto [down, up] = button == MouseButton::Left    ? std::pair{K::LeftDown, K::LeftUp}
                            : button == MouseButton::Right ? std::pair{K::RightDown, K::RightUp}
                                                           : std::pair{K::MiddleDown, K::MiddleUp};
    (void)send(event(down));
    (void)send(event(up));
}

void OsInjector::zoom(bool in) {
    using K = platform::InputEvent::Kind;
    const std::uint16_t key = in ? pad::VK_OEM_PLUS : pad::VK_SUBTRACT;
    // Control goes down first and up last so that it encloses the key. All four events are sent
    // even if one is refused, so the releases are still attempted.
    for (auto [kind, vk] : {std::pair{K::KeyDown, pad::VK_CONTROL}, std::pair{K::KeyDown, key},
                            std::pair{K::KeyUp, key}, std::pair{K::KeyUp, pad::VK_CONTROL}}) {
        auto e = event(kind);
        e.vk = vk;
        (void)send(e);
    }
}

// Only differences between two readings mean something; changes of the system time don't affect
// them.
double SteadyClock::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- the cycle --------------------------------------------------------------------------------

PadCycle::PadCycle(Settings settings, ActivityTest is_active, PadReader& reader, Injector& injector,
                   MonotonicClock& clock, CycleObserver observer)
    : m_settings(settings),
      m_is_active(std::move(is_active)),
      m_reader(reader),
      m_injector(injector),
      m_clock(clock),
      m_observer(std::move(observer)),
      m_period(1.0 / clamped_poll_hz(settings.poll_hz)) {}

void PadCycle::trace(const std::string& line) const {
    if (!m_settings.debug) return;
    if (m_observer.trace) {
        m_observer.trace(line);
    } else {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

// Returns the seconds to sleep. The two early returns leave the remembered buttons and hold as
// they were, so a button that went down in the meantime counts as newly pressed at the next full
// cycle.
double PadCycle::step() {
    // 1. Pause.
    if (m_settings.pause_when_app_inactive && !active()) return m_period;
    // 2. Read.
    const std::optional<platform::PadState> state = m_reader.read(m_settings.controller_index);
    if (!state) return NO_PAD_SLEEP_SECONDS;
    // 3.
    const std::uint16_t b = state->buttons;
    // Buttons down now but not in the previous cycle: 0b01 then 0b11 gives 0b10. A held button
    // thus acts once.
    const std::uint16_t pressed = b & ~m_prev_buttons;
    // 4. Zoom keys (the activity test is made even when pausing is off).
    if (m_enabled && (pressed & (pad::DPAD_UP | pad::DPAD_DOWN)) && active()) {
        if (pressed & pad::DPAD_UP) m_injector.zoom(true);
        if (pressed & pad::DPAD_DOWN) m_injector.zoom(false);
    }
    // 5. The on/off hold, enabled or not.
    if ((b & pad::A) && (b & pad::Y)) {
        // The hold is timed from the first cycle that sees A and Y together. `m_hold_used` allows
        // one switch per hold; one of the two must be released before the next.
        if (!m_hold_start) {
            m_hold_start = m_clock.now();
            m_hold_used = false;
        } else if (!m_hold_used && m_clock.now() - *m_hold_start > HOLD_TOGGLE_SECONDS) {
            m_enabled = !m_enabled;
            m_hold_used = true;
            trace(std::string("[DBG] Toggle enabled -> ") + (m_enabled ? "True" : "False"));
            if (m_observer.toggled) m_observer.toggled(m_enabled);
        }
    } else {
        m_hold_start.reset();
        m_hold_used = false;
    }
    // 6. Pointer, wheel, clicks.
    if (m_enabled) {
        // Coming after the hold, this already follows a switch made in the same cycle; the zoom
        // keys above still used the earlier state.
        move_pointer(*state);
        turn_wheel(*state);
        // With Y already down, A completes the on/off hold and must not click.
        if ((pressed & pad::A) && !(b & pad::Y)) {
            m_injector.click(MouseButton::Left);
            trace("[DBG] A -> Left Click");
        }
        if (pressed & pad::B) {
            m_injector.click(MouseButton::Right);
            trace("[DBG] B -> Right Click");
        }
        if (pressed & pad::X) {
            m_injector.click(MouseButton::Middle);
            trace("[DBG] X -> Middle Click");
        }
    }
    // 7.
    m_prev_buttons = b;
    return m_period;
}

void PadCycle::move_pointer(const platform::PadState& s) {
    auto [x, y] = radial_deadzone(s.thumb_lx, s.thumb_ly, m_settings.deadzone);
    // The stick's y grows upward and the screen's downward, so it is negated unless inversion is
    // asked for.
    if (!m_settings.invert_y) y = -y;
    x = power_curve(x, m_settings.accel_power);
    y = power_curve(y, m_settings.accel_power);
    if (m_settings.use_right_stick_precision) {
        const auto [rx, ry] = radial_deadzone(s.thumb_rx, s.thumb_ry, RIGHT_STICK_DEADZONE);
        // The right stick doesn't move the pointer: pushed in any direction, it only scales down
        // or up what the left stick does.
        if (std::fabs(rx) > 0.01 || std::fabs(ry) > 0.01) {
            x *= m_settings.precision_scale;
            y *= m_settings.precision_scale;
        }
    }
    const auto whole = [](double v) {
        // Truncated toward zero; values past the int range (hand-edited settings) saturate.
        v = std::trunc(v);
        // Only NaN differs from itself; it must be caught first, since converting it to int is
        // undefined.
        if (!(v == v)) return 0;
        return static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0));
    };
    // The result is pixels per cycle: x = 0.5 with a power of 2 and a sensitivity of 20 gives 5.
    // Fractions are dropped and not carried over, and the speed also depends on the poll rate.
    const int dx = whole(x * m_settings.sensitivity);
    const int dy = whole(y * m_settings.sensitivity);
    if (dx != 0 || dy != 0) m_injector.move(dx, dy);
}

void PadCycle::turn_wheel(const platform::PadState& s) {
    double amount = 0.0;
    // The left trigger scrolls down and the right one up; pressed equally, they cancel out.
    if (s.left_trigger > TRIGGER_THRESHOLD) amount -= (s.left_trigger - TRIGGER_THRESHOLD) / 225.0;
    if (s.right_trigger > TRIGGER_THRESHOLD) amount += (s.right_trigger - TRIGGER_THRESHOLD) / 225.0;
    if (amount == 0.0) return;
    m_wheel_acc += amount * m_settings.scroll_per_trigger;
    // Small amounts add up over the cycles until they make a whole unit. If 2.6 units are due, 2
    // are sent and 0.6 waits for the next cycle.
    const double units = std::trunc(m_wheel_acc * WHEEL_DELTA);
    if (units == 0.0 || !(units == units)) return;
    const int u = static_cast<int>(std::clamp(units, -2147483647.0, 2147483647.0));
    m_injector.wheel(u);
    // Subtracted after sending, and only what was sent, so the remainder is kept.
    m_wheel_acc -= u / static_cast<double>(WHEEL_DELTA);
}

// ---- the worker -------------------------------------------------------------------------------

struct GamepadMouse::Shared {
    // The settings, the activity test and the backends are filled before the thread starts and
    // only read afterwards, so they need no lock. `started`, `alive` and `error` are guarded by
    // `mutex`.
    Settings settings;
    ActivityTest is_active;
    Backends backends;
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    std::atomic<bool> stop{false};
    bool started = false;
    bool alive = false;
    std::string error;

    void run() {
        try {
            PadCycle cycle(settings, is_active, *backends.reader, *backends.injector, *backends.clock);
            cycle.trace("[DBG] GamepadMouse thread started");
            // The cycle takes no lock: the stop flag is the only value it shares.
            while (!stop.load(std::memory_order_acquire)) {
                const double sleep = cycle.step();
                if (sleep <= SHORT_SLEEP_SECONDS) {
                    std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
                } else {
                    std::unique_lock lock(mutex);
                    // The flag is tested before sleeping as well, so a stop that came just before
                    // the wait is not missed.
                    cv.wait_for(lock, std::chrono::duration<double>(sleep), [this] { return stop.load(); });
                }
            }
            cycle.trace("[DBG] GamepadMouse thread stopped");
        } catch (const std::exception& e) {
            logger().error("Le thread manette s'est arrêté: {}", e.what());
            std::lock_guard g(mutex);
            // Stored before `alive` is cleared, so whoever sees the worker ended also finds its
            // error text.
            error = e.what();
        }
        std::lock_guard g(mutex);
        alive = false;
        cv.notify_all();
    }
};

GamepadMouse::GamepadMouse(Settings settings, ActivityTest is_active, Backends backends)
    : m_shared(std::make_shared<Shared>()) {
    // A backend left null gets the one of the real system; tests or callers can replace them one
    // by one.
    if (!backends.reader) backends.reader = std::make_shared<OsPadReader>();
    if (!backends.injector) backends.injector = std::make_shared<OsInjector>();
    if (!backends.clock) backends.clock = std::make_shared<SteadyClock>();
    m_shared->settings = settings;
    m_shared->is_active = std::move(is_active);
    m_shared->backends = std::move(backends);
}

GamepadMouse::~GamepadMouse() {
    // This doesn't wait for the thread, which may finish its current cycle later. Whatever the
    // activity test refers to must therefore outlive the worker, not just this object.
    stop();
}

void GamepadMouse::start() {
    {
        std::lock_guard g(m_shared->mutex);
        if (m_shared->started) throw std::logic_error("un GamepadMouse ne redémarre pas");
        m_shared->started = true;
        // Set before the thread exists, so a `wait` right after `start` doesn't take a worker that
        // has yet to run for one that has ended.
        m_shared->alive = true;
    }
    try {
        // Detached: the thread owns the shared state and never holds the process back.
        std::thread([shared = m_shared] {
            // The thread name is only a convenience; failing to set it must not keep the worker
            // from running.
            try {
                platform::os().set_current_thread_name("GamepadMouse");
            } catch (...) {
            }
            shared->run();
        }).detach();
    } catch (...) {
        std::lock_guard g(m_shared->mutex);
        // Without this, `wait` would see a living worker that never existed. `started` stays true,
        // so the object can't be started again even after this failure.
        m_shared->alive = false;
        throw;
    }
}

void GamepadMouse::stop() {
    std::lock_guard g(m_shared->mutex);
    // Set under the mutex so that it can't fall between the worker's test of the flag and its
    // sleep, where the notification would be lost. Called before `start`, it makes the worker end
    // without a single step.
    m_shared->stop = true;
    m_shared->cv.notify_all();
}

bool GamepadMouse::is_alive() const {
    std::lock_guard g(m_shared->mutex);
    return m_shared->alive;
}

bool GamepadMouse::wait(double seconds) const {
    std::unique_lock lock(m_shared->mutex);
    // True once the worker has ended, and at once if it was never started; false when the time
    // runs out. Negative times count as zero.
    return m_shared->cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                                 [this] { return !m_shared->alive; });
}

std::string GamepadMouse::error() const {
    std::lock_guard g(m_shared->mutex);
    return m_shared->error;
}

const Settings& GamepadMouse::settings() const {
    // No lock is needed because the settings don't change after construction; the reference must
    // not be kept longer than this object.
    return m_shared->settings;
}

}  // namespace orvan::gamepad
