#pragma once
// Replays recorded pad readings through the engine's cycle, one cycle per reading, with
// recording backends and a clock that reads the reading's time; gives what the worker would
// have injected. Pure, any thread.

#include <istream>
#include <string>
#include <vector>

#include "core/gamepad/gamepad_mouse.h"

namespace orvan::gamepad {

// One cycle's input: the monotonic time, whether a pad answers, the activity test's answer
// and the pad state.
struct ReplayLine {
    double t = 0.0;
    bool connected = true;
    bool active = true;
    platform::PadState state;
};

// Parses one JSON object (`t`, `connected`, `active`, `buttons`, `lt`, `rt`, `lx`, `ly`, `rx`,
// `ry`). Throws std::invalid_argument with the reason for anything else.
ReplayLine parse_replay_line(const std::string& text);

// Reads the lines of `in` (blank lines skipped). Throws std::invalid_argument with
// "ligne N : …" for the first bad line.
std::vector<ReplayLine> read_replay(std::istream& in);

// The injected events, one text each, in order: "move DX DY", "wheel UNITS",
// "click left|right|middle", "key ctrl+plus", "key ctrl+minus", "toggle off", "toggle on".
// `trace` receives the debug lines when `settings.debug` is on.
std::vector<std::string> replay(const Settings& settings, const std::vector<ReplayLine>& lines,
                                const std::function<void(const std::string&)>& trace = {});

// An injector that records those texts (the replay's and the tests' backend).
class RecordingInjector : public Injector {
public:
    void move(int dx, int dy) override;
    void wheel(int units) override;
    void click(MouseButton button) override;
    void zoom(bool in) override;
    void note(std::string line);
    std::vector<std::string> take();

private:
    std::vector<std::string> m_events;
};

}  // namespace orvan::gamepad
