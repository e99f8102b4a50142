#pragma once
// The gamepad mouse engine: turns one pad in the XInput layout into pointer moves, wheel turns,
// clicks and zoom keys. The cycle (`PadCycle`) is plain logic over three interfaces (pad reader,
// injector, monotonic clock) so the real backends, recording ones and the replay run the same
// code; `GamepadMouse` runs it on its own thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace orvan::gamepad {

// Settings of one worker; read only while it runs.
struct Settings {
    int controller_index = 0;
    double sensitivity = 12.0;
    double accel_power = 1.6;
    int deadzone = 8200;
    bool use_right_stick_precision = true;
    double precision_scale = 0.4;
    bool invert_y = false;
    double scroll_per_trigger = 0.1;
    int poll_hz = 180;
    bool pause_when_app_inactive = true;
    bool debug = false;
};

inline constexpr int RIGHT_STICK_DEADZONE = 6000;
inline constexpr int TRIGGER_THRESHOLD = 30;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr double HOLD_TOGGLE_SECONDS = 2.0;
inline constexpr double NO_PAD_SLEEP_SECONDS = 0.2;

// `poll_hz` clamped to 30–1000.
int clamped_poll_hz(int poll_hz);
// The stick reading rescaled so that its magnitude starts from 0 at the edge of the dead zone
// (direction kept, not clamped above 1).
std::pair<double, double> radial_deadzone(int x, int y, int deadzone);
// sign(v) × |v|^p, the sign of 0 taken as positive.
double power_curve(double v, double p);

enum class MouseButton { Left, Right, Middle };

// Where the pad is read. Called on the worker's thread only.
class PadReader {
public:
    virtual ~PadReader() = default;
    virtual std::optional<platform::PadState> read(int index) = 0;
};

// Where input goes. Called on the worker's thread only. `move` and `wheel` throw when the
// system refuses the event; clicks and keys ignore failures.
class Injector {
public:
    virtual ~Injector() = default;
    virtual void move(int dx, int dy) = 0;
    virtual void wheel(int units) = 0;  // 1/120 notch; positive = forward
    virtual void click(MouseButton button) = 0;  // down then up, nothing between
    virtual void zoom(bool in) = 0;  // Ctrl + Plus, or Ctrl + keypad Minus
};

// Seconds of a monotonic high-resolution clock.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual double now() = 0;
};

// The backends of the installed OS layer, and the steady clock.
class OsPadReader : public PadReader {
public:
    std::optional<platform::PadState> read(int index) override { return platform::os().pad_state(index); }
};
class OsInjector : public Injector {
public:
    void move(int dx, int dy) override;
    void wheel(int units) override;
    void click(MouseButton button) override;
    void zoom(bool in) override;

private:
    // One event handed to the OS layer, through a buffer kept from call to call (the worker
    // sends one every cycle and should not allocate each time).
    platform::OpResult send(const platform::InputEvent& e);
    std::vector<platform::InputEvent> m_events;
};
class SteadyClock : public MonotonicClock {
public:
    double now() override;
};

// Tells whether the application is active; called on the worker's thread.
using ActivityTest = std::function<bool()>;
// Receives the trace lines of `debug` and the on/off flips.
struct CycleObserver {
    std::function<void(const std::string&)> trace;  // empty: standard output
    std::function<void(bool enabled)> toggled;
};

// One worker's state and its cycle. Not thread-safe: one thread drives it.
class PadCycle {
public:
    PadCycle(Settings settings, ActivityTest is_active, PadReader& reader, Injector& injector,
             MonotonicClock& clock, CycleObserver observer = {});

    // Runs one cycle and gives the seconds to sleep before the next one.
    double step();

    double period() const { return m_period; }
    bool enabled() const { return m_enabled; }
    const Settings& settings() const { return m_settings; }
    void trace(const std::string& line) const;

private:
    bool active() const { return !m_is_active || m_is_active(); }
    void move_pointer(const platform::PadState& s);
    void turn_wheel(const platform::PadState& s);

    Settings m_settings;
    ActivityTest m_is_active;
    PadReader& m_reader;
    Injector& m_injector;
    MonotonicClock& m_clock;
    CycleObserver m_observer;
    double m_period;
    bool m_enabled = true;
    std::uint16_t m_prev_buttons = 0;
    double m_wheel_acc = 0.0;
    std::optional<double> m_hold_start;  // A + Y held since then
    bool m_hold_used = false;            // already toggled during this hold
};

// The pieces a worker runs with; empty ones are the OS backends and the steady clock.
struct Backends {
    std::shared_ptr<PadReader> reader;
    std::shared_ptr<Injector> injector;
    std::shared_ptr<MonotonicClock> clock;
};

// The background worker. Its thread never keeps the process alive: a worker dropped while its
// thread still runs lets it end on its own after the current sleep. Any thread may call
// `stop`, `is_alive` and `wait`; a worker cannot be restarted.
class GamepadMouse {
public:
    GamepadMouse(Settings settings, ActivityTest is_active = {}, Backends backends = {});
    ~GamepadMouse();
    GamepadMouse(const GamepadMouse&) = delete;
    GamepadMouse& operator=(const GamepadMouse&) = delete;

    void start();
    // Sets the stop flag; returns at once. A wait for a pad is cut short; the sleep of a cycle
    // (at most 0.05 s) ends first.
    void stop();
    bool is_alive() const;
    // True when the thread ended within `seconds`.
    bool wait(double seconds) const;
    // The error that ended the thread (a refused move or wheel event), empty otherwise.
    std::string error() const;
    const Settings& settings() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

}  // namespace orvan::gamepad
