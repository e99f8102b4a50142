// The gamepad mouse's cycle, driven by replayed readings (one line = one cycle).
#include <gtest/gtest.h>

#include <sstream>

#include "core/gamepad/pad_settings.h"
#include "core/gamepad/replay.h"
#include "platform/pad_layout.h"

using namespace orvan;
using namespace orvan::gamepad;
using Events = std::vector<std::string>;

namespace {

constexpr int A = platform::pad::A, B = platform::pad::B, X = platform::pad::X, Y = platform::pad::Y;
constexpr int UP = platform::pad::DPAD_UP, DOWN = platform::pad::DPAD_DOWN;

std::string line(double t, const std::string& rest = {}) {
    std::ostringstream s;
    s << "{\"t\": " << t << (rest.empty() ? "" : ", ") << rest << "}";
    return s.str();
}
std::string buttons(int mask) {
    return "\"buttons\": " + std::to_string(mask);
}
// `n` cycles of `rest`, 1/180 s apart from `t0`.
std::vector<std::string> cycles(int n, const std::string& rest, double t0 = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(line(t0 + i / 180.0, rest));
    return out;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Events run(const std::vector<std::string>& text, const std::string& settings = "{}") {
    std::string joined;
    for (const auto& l : text) joined += l + "\n";
    std::istringstream in(joined);
    return replay(settings_from_fields(json::parse(settings).value.value()), read_replay(in));
}

struct Case {
    const char* name;
    std::vector<std::string> lines;
    Events expected;
    const char* settings = "{}";
};

}  // namespace

TEST(PadCycle, ReplayedSequencesInjectWhatTheWorkerWould) {
    const Case cases[] = {
        {"stick inside the dead zone", cycles(3, "\"lx\": 8000, \"ly\": -1500"), {}},
        {"just outside it: under one unit, dropped each cycle", cycles(50, "\"lx\": 8400"), {}},
        {"full right", {line(0, "\"lx\": 32767")}, {"move 12 0"}},
        {"-32768 counts as -1", {line(0, "\"lx\": -32768")}, {"move -12 0"}},
        {"up moves the pointer up", {line(0, "\"ly\": 32767")}, {"move 0 -12"}},
        {"invert_y", {line(0, "\"ly\": 32767")}, {"move 0 12"}, R"({"invert_y": true})"},
        {"a corner is not clamped", {line(0, "\"lx\": 32767, \"ly\": 32767")}, {"move 13 -13"}},
        {"precision: 12 x 0.4 -> 4", {line(0, "\"lx\": 32767, \"rx\": 32767")}, {"move 4 0"}},
        {"right stick inside its 6000", {line(0, "\"lx\": 32767, \"rx\": 5900")}, {"move 12 0"}},
        {"precision off", {line(0, "\"lx\": 32767, \"ry\": -32768")}, {"move 12 0"},
         R"({"use_right_stick_precision": false})"},
        {"sensitivity and linear curve", {line(0, "\"lx\": 32767")}, {"move 30 0"},
         R"({"sensitivity": 30, "accel_power": 1.0})"},
        {"dead zone 0, half push: 0.5^1.6 x 12 = 3.96, truncated", {line(0, "\"lx\": 16384")}, {"move 3 0"},
         R"({"deadzone": 0})"},

        {"Y then A: no click, the hold toggles off after more than 2 s and stays off",
         {line(0, buttons(Y)), line(0.01, buttons(A | Y)), line(1, buttons(A | Y)), line(2.01, buttons(A | Y)),
          line(2.02, buttons(A | Y)), line(2.1, buttons(A | Y) + ", \"lx\": 32767"),
          line(3, "\"lx\": 32767, \"rt\": 255, " + buttons(B | X | UP))},
         {"toggle off"}},
        {"exactly 2 s is not more than 2 s",
         {line(10, buttons(A | Y)), line(12, buttons(A | Y)), line(12.001, buttons(A | Y))},
         {"toggle off"}},
        {"the same gesture switches back on; moves again",
         {line(0, buttons(A | Y)), line(2.5, buttons(A | Y)), line(3, ""), line(4, buttons(A | Y)),
          line(5, buttons(A | Y)), line(6.5, buttons(A | Y)), line(7, "\"lx\": 32767")},
         {"toggle off", "toggle on", "move 12 0"}},
        {"A then Y: the click at A, then the toggle",
         {line(0, buttons(A)), line(0.1, buttons(A | Y)), line(2.2, buttons(A | Y)), line(9, buttons(A | Y))},
         {"click left", "toggle off"}},
        {"releasing Y restarts the hold", {line(0, buttons(A | Y)), line(1.5, buttons(A)), line(1.6, buttons(A | Y)),
                                           line(3.0, buttons(A | Y)), line(3.7, buttons(A | Y))},
         {"toggle off"}},

        {"B held: one click; pressed again: another", cycles(5, buttons(B)) + cycles(1, "", 1) + cycles(3, buttons(B), 2),
         {"click right", "click right"}},
        {"clicks in the order A, B, X", {line(0, buttons(A | B | X))}, {"click left", "click right", "click middle"}},
        {"both triggers full cancel", cycles(20, "\"lt\": 255, \"rt\": 255"), {}},
        {"a trigger at 30 sends nothing", cycles(40, "\"rt\": 30"), {}},
        {"right trigger forward, left backward", cycles(2, "\"rt\": 255") + cycles(1, "\"lt\": 255", 1),
         {"wheel 12", "wheel 12", "wheel -12"}},
        {"the wheel's fraction is kept when the trigger is released",
         cycles(3, "\"rt\": 255") + cycles(2, "", 1) + cycles(2, "\"rt\": 255", 2), {"wheel 1", "wheel 1"},
         R"({"scroll_per_trigger": 0.004})"},

        {"D-pad up held: Ctrl + Plus once", cycles(6, buttons(UP)), {"key ctrl+plus"}},
        {"D-pad down: Ctrl + keypad Minus", {line(0, buttons(DOWN))}, {"key ctrl+minus"}},

        {"paused: nothing at all",
         cycles(5, "\"active\": false, \"lx\": 32767, \"rt\": 255, " + buttons(A | B | UP)), {}},
        {"a press made during the pause and held after it is a new press",
         cycles(2, "\"active\": false, " + buttons(A)) + cycles(2, buttons(A), 1), {"click left"}},
        {"a press held across the pause is not pressed again",
         cycles(1, buttons(A)) + cycles(2, "\"active\": false, " + buttons(A), 1) + cycles(2, buttons(A), 2),
         {"click left"}},
        {"pausing off: moves while inactive, but never zoom keys",
         {line(0, "\"active\": false, \"lx\": 32767, " + buttons(UP))}, {"move 12 0"},
         R"({"pause_when_app_inactive": false})"},
        {"no pad: nothing; a press held across the gap is not pressed again",
         {line(0, buttons(A)), line(0.1, "\"connected\": false, " + buttons(A)), line(0.5, buttons(A))},
         {"click left"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.lines, c.settings), c.expected) << c.name;
}

TEST(PadCycle, PollRateIsClampedAndTheDebugTraceNamesEachClick) {
    const std::pair<int, double> rates[] = {{5000, 1.0 / 1000}, {1000, 1.0 / 1000}, {29, 1.0 / 30},
                                            {-5, 1.0 / 30},     {180, 1.0 / 180}};
    RecordingInjector inj;
    struct NoPad : PadReader {
        std::optional<platform::PadState> read(int) override { return std::nullopt; }
    } reader;
    SteadyClock clock;
    for (auto [hz, period] : rates) {
        Settings s;
        s.poll_hz = hz;
        PadCycle cycle(s, {}, reader, inj, clock);
        EXPECT_DOUBLE_EQ(cycle.period(), period) << hz;
        EXPECT_DOUBLE_EQ(cycle.step(), NO_PAD_SLEEP_SECONDS) << "no pad: five reads a second";
    }

    Settings s;
    s.debug = true;
    std::vector<std::string> trace;
    std::istringstream in(line(0, buttons(A)) + "\n" + line(1, buttons(A | Y)) + "\n" + line(3.5, buttons(A | Y)));
    replay(s, read_replay(in), [&](const std::string& l) { trace.push_back(l); });
    EXPECT_EQ(trace, (std::vector<std::string>{"[DBG] A -> Left Click", "[DBG] Toggle enabled -> False"}));
}

TEST(PadCycle, BadReplayLinesAreRefusedWithTheirNumber) {
    const std::pair<const char*, const char*> bad[] = {
        {"{\"t\": 0, \"lx\": 40000}", "ligne 3 : lx"},
        {"{\"lx\": 1}", "ligne 3 : t"},
        {"[1, 2]", "ligne 3 : un objet"},
        {"{\"t\": 0, \"buttons\": 1.5}", "ligne 3 : buttons"},
        {"{\"t\": 0, \"connected\": 1}", "ligne 3 : connected"},
        {"{\"t\": 0, \"lxx\": 1}", "ligne 3 : champ inconnu : lxx"},
        {"{\"t\": 0,", "ligne 3 : JSON invalide"},
    };
    for (auto [text, message] : bad) {
        std::istringstream in(std::string("{\"t\": 0}\n\n") + text);
        try {
            read_replay(in);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

TEST(PadSettings, PreferencesOverlayTheDefaultsAndBadValuesNameTheirKey) {
    const Settings d = settings_from_prefs(json::Json::object());
    EXPECT_EQ(d.poll_hz, 180);
    EXPECT_EQ(d.deadzone, 8200);
    EXPECT_DOUBLE_EQ(d.precision_scale, 0.4);
    EXPECT_TRUE(d.pause_when_app_inactive);

    auto p = json::parse(R"({"pad_sensitivity": 15.5, "pad_poll_hz": "240", "pad_deadzone": 9000.7,
        "pad_invert_y": true, "pad_pause_inactive": false, "pad_controller_index": 2, "other": "x"})");
    const Settings s = settings_from_prefs(*p.value);
    EXPECT_DOUBLE_EQ(s.sensitivity, 15.5);
    EXPECT_EQ(s.poll_hz, 240) << "a number stored as text still converts";
    EXPECT_EQ(s.deadzone, 9000);
    EXPECT_TRUE(s.invert_y);
    EXPECT_FALSE(s.pause_when_app_inactive);
    EXPECT_EQ(s.controller_index, 2);
    EXPECT_FALSE(s.debug);
    EXPECT_EQ(settings_from_prefs(settings_to_prefs(s)).sensitivity, 15.5);
    EXPECT_EQ(settings_to_prefs(s).size(), 10u);

    for (const char* text : {R"({"pad_poll_hz": "vite"})", R"({"pad_sensitivity": null})",
                             R"({"pad_invert_y": "oui"})", R"({"pad_deadzone": 1e20})"}) {
        try {
            settings_from_prefs(*json::parse(text).value);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("pad_"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(settings_from_fields(*json::parse(R"({"sensitivty": 3})").value), std::invalid_argument);
    EXPECT_THROW(settings_from_fields(*json::parse(R"({"poll_hz": "90"})").value), std::invalid_argument);
}
