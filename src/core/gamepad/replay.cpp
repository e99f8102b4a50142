/*
 * Feeds recorded pad readings to the engine's own cycle and collects what it injects as text. Each
 * JSON line is checked strictly and turned into a reading, which the cycle then sees through a
 * reader and a clock that hand back the current line's values. Nothing sleeps: the delay returned
 * by `step` is dropped and time comes from `t` alone. Injected events and on/off flips go into one
 * list, so their order relative to each other is kept.
 */
#include "core/gamepad/replay.h"

#include <cmath>
#include <stdexcept>

#include "core/utils/json.h"

namespace orvan::gamepad {

namespace {

using Json = json::Json;

// A missing key gives `fallback`. A float counts as whole when it has no fraction, so 12.0 passes
// and 12.5 is refused.
long long whole_in(const Json& obj, const char* key, long long lo, long long hi, long long fallback) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number_integer() && !(it->is_number_float() && std::trunc(it->get<double>()) == it->get<double>()))
        throw std::invalid_argument(std::string(key) + " : nombre entier attendu");
    const double v = it->get<double>();
    // Compared as doubles before the cast, so neither it nor the caller's narrowing can overflow:
    // `lx` at 40000 is refused instead of wrapping to a negative value.
    if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
        throw std::invalid_argument(std::string(key) + " : hors de l'intervalle " + std::to_string(lo) + " à " +
                                    std::to_string(hi));
    return static_cast<long long>(v);
}

// A missing flag means true, so a line holding just `t` is a connected pad at rest in an active
// application.
bool flag_in(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_boolean()) throw std::invalid_argument(std::string(key) + " : vrai ou faux attendu");
    return it->get<bool>();
}

// Borrows the current line, which must stay alive during the step. The pad index is ignored, since
// a line describes a single pad.
class ReplayReader : public PadReader {
public:
    const ReplayLine* line = nullptr;
    std::optional<platform::PadState> read(int) override {
        if (!line || !line->connected) return std::nullopt;
        return line->state;
    }
};

// Time stands still during a step, however often the cycle asks, and changes when the replay loop
// sets `t`.
class ReplayClock : public MonotonicClock {
public:
    double t = 0.0;
    double now() override { return t; }
};

}  // namespace

ReplayLine parse_replay_line(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed.value) throw std::invalid_argument("JSON invalide");
    const Json& o = *parsed.value;
    if (!o.is_object()) throw std::invalid_argument("un objet JSON est attendu");
    // Unknown keys are refused because they would otherwise pass unnoticed: "LX" in place of "lx"
    // would read as a centred stick.
    static const char* const known[] = {"t", "connected", "active", "buttons", "lt", "rt", "lx", "ly", "rx", "ry"};
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) throw std::invalid_argument("champ inconnu : " + it.key());
    }
    ReplayLine l;
    auto t = o.find("t");
    // `t` is the one field without a default.
    if (t == o.end() || !t->is_number() || !std::isfinite(t->get<double>()))
        throw std::invalid_argument("t : temps en secondes attendu");
    l.t = t->get<double>();
    l.connected = flag_in(o, "connected");
    l.active = flag_in(o, "active");
    // The bounds passed from here on are those of the target types, so the casts lose nothing.
    l.state.buttons = static_cast<std::uint16_t>(whole_in(o, "buttons", 0, 0xFFFF, 0));
    l.state.left_trigger = static_cast<std::uint8_t>(whole_in(o, "lt", 0, 255, 0));
    l.state.right_trigger = static_cast<std::uint8_t>(whole_in(o, "rt", 0, 255, 0));
    l.state.thumb_lx = static_cast<std::int16_t>(whole_in(o, "lx", -32768, 32767, 0));
    l.state.thumb_ly = static_cast<std::int16_t>(whole_in(o, "ly", -32768, 32767, 0));
    l.state.thumb_rx = static_cast<std::int16_t>(whole_in(o, "rx", -32768, 32767, 0));
    l.state.thumb_ry = static_cast<std::int16_t>(whole_in(o, "ry", -32768, 32767, 0));
    return l;
}

std::vector<ReplayLine> read_replay(std::istream& in) {
    std::vector<ReplayLine> lines;
    std::string text;
    // `n` counts blank lines too, so the number in the error is the line's place in the input:
    // after one good and one blank line, a bad one is "ligne 3".
    for (int n = 1; std::getline(in, text); ++n) {
        // "\r" is among the blanks because `getline` can leave it at the end of a line that is
        // otherwise empty.
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            lines.push_back(parse_replay_line(text));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("ligne " + std::to_string(n) + " : " + e.what());
        }
    }
    return lines;
}

void RecordingInjector::move(int dx, int dy) {
    note("move " + std::to_string(dx) + " " + std::to_string(dy));
}
void RecordingInjector::wheel(int units) {
    // A zero turn leaves no text, whereas a move of 0 0 would be recorded.
    if (units != 0) note("wheel " + std::to_string(units));
}
void RecordingInjector::click(MouseButton button) {
    note(std::string("click ") + (button == MouseButton::Left    ? "left"
                                  : button == MouseButton::Right ? "right"
                                                                 : "middle"));
}
void RecordingInjector::zoom(bool in) {
    note(in ? "key ctrl+plus" : "key ctrl+minus");
}
void RecordingInjector::note(std::string line) {
    m_events.push_back(std::move(line));
}
// Empties the list as it hands it over, so a second call gives just the events recorded since.
std::vector<std::string> RecordingInjector::take() {
    return std::exchange(m_events, {});
}

std::vector<std::string> replay(const Settings& settings, const std::vector<ReplayLine>& lines,
                                const std::function<void(const std::string&)>& trace) {
    ReplayReader reader;
    ReplayClock clock;
    RecordingInjector injector;
    CycleObserver observer;
    // An empty `trace` means standard output to the cycle, so a missing callback is replaced by
    // one that discards the lines.
    observer.trace = trace ? trace : [](const std::string&) {};
    observer.toggled = [&injector](bool on) { injector.note(on ? "toggle on" : "toggle off"); };
    // The cycle keeps references to the reader, injector and clock, so they are declared before it
    // and outlive it. One cycle serves all the lines because its button, wheel and hold state must
    // carry over from one reading to the next.
    PadCycle cycle(settings, [&reader] { return !reader.line || reader.line->active; }, reader, injector, clock,
                   observer);
    for (const ReplayLine& l : lines) {
        // The reading and its time are both set before the step, so that the cycle sees them as
        // one moment.
        reader.line = &l;
        clock.t = l.t;
        (void)cycle.step();
    }
    return injector.take();
}

}  // namespace orvan::gamepad
