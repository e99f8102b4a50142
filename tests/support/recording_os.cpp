#include "support/recording_os.h"

#include <fstream>

namespace orvan::testing {

bool RecordingOs::set_app_user_model_id(std::string_view id) {
    record("set_app_user_model_id: " + std::string(id));
    return false;
}

bool RecordingOs::install_fatal_fault_handler(int fd) {
    record("install_fatal_fault_handler: " + std::string(fd >= 0 ? "file" : "stderr"));
    return true;
}

void RecordingOs::fail_next(std::string error) {
    std::lock_guard lock(m_mutex);
    m_fail_next = std::move(error);
}

platform::OpResult RecordingOs::outcome() {
    std::lock_guard lock(m_mutex);
    if (m_fail_next.empty()) return platform::OpResult::success();
    auto r = platform::OpResult::failure(m_fail_next);
    m_fail_next.clear();
    return r;
}

#ifndef _WIN32
void RecordingOs::use_opener(std::optional<platform::OpenerSettings> opener) {
    if (opener) set_opener(*opener);
    std::lock_guard lock(m_mutex);
    m_use_opener = opener.has_value();
}
#endif

platform::OpResult RecordingOs::shell_open(const std::string& target) {
    record("shell_open: " + target);
    bool carry_out = false;
    {
        std::lock_guard lock(m_mutex);
        carry_out = m_use_opener && m_fail_next.empty();
    }
    if (carry_out) return NativeOs::shell_open(target);
    return outcome();
}

platform::OpResult RecordingOs::set_clipboard_text(const std::string& text) {
    record("clipboard: " + text);
    return outcome();
}

platform::OpResult RecordingOs::start_process(const std::string& program, const std::vector<std::string>& args,
                                              const std::string& workdir) {
    std::string line = "start_process: " + program;
    for (const auto& a : args) line += " [" + a + "]";
    line += " in " + workdir;
    record(line);
    return outcome();
}

platform::OpResult RecordingOs::run_command_line(const std::string& command_line) {
    record("run_command_line: " + command_line);
    return outcome();
}

platform::OpResult RecordingOs::power_off() {
    record("power_off");
    return outcome();
}

platform::OpResult RecordingOs::send_key_chord(const std::vector<std::uint16_t>& vks) {
    std::string line = "send_key_chord:";
    for (auto v : vks) line += " " + std::to_string(v);
    record(line);
    return outcome();
}

platform::OpResult RecordingOs::send_input(const std::vector<platform::InputEvent>& events) {
    using K = platform::InputEvent::Kind;
    std::string line = "send_input:";
    for (const auto& e : events) {
        switch (e.kind) {
            case K::MouseMove: line += " move " + std::to_string(e.dx) + " " + std::to_string(e.dy); break;
            case K::LeftDown: line += " left_down"; break;
            case K::LeftUp: line += " left_up"; break;
            case K::RightDown: line += " right_down"; break;
            case K::RightUp: line += " right_up"; break;
            case K::MiddleDown: line += " middle_down"; break;
            case K::MiddleUp: line += " middle_up"; break;
            case K::Wheel: line += " wheel " + std::to_string(e.wheel); break;
            case K::KeyDown: line += " key_down " + std::to_string(e.vk); break;
            case K::KeyUp: line += " key_up " + std::to_string(e.vk); break;
        }
    }
    record(line);
    return outcome();
}

std::optional<platform::PadState> RecordingOs::pad_state(int) {
    std::lock_guard lock(m_mutex);
    return m_pad;
}

platform::OpResult RecordingOs::gamepad_support() {
    std::lock_guard lock(m_mutex);
    if (m_gamepad_unavailable.empty()) return platform::OpResult::success();
    return platform::OpResult::failure(m_gamepad_unavailable);
}

std::vector<std::string> RecordingOs::pad_names() {
    std::lock_guard lock(m_mutex);
    return m_pad_names;
}

void RecordingOs::set_pad(std::optional<platform::PadState> state) {
    std::lock_guard lock(m_mutex);
    m_pad = state;
}

void RecordingOs::set_pads(std::vector<std::string> names) {
    std::lock_guard lock(m_mutex);
    m_pad_names = std::move(names);
}

void RecordingOs::set_gamepad_unavailable(std::string reason) {
    std::lock_guard lock(m_mutex);
    m_gamepad_unavailable = std::move(reason);
}

void RecordingOs::clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::vector<std::string> RecordingOs::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingOs::record(std::string line) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(line));
}

std::filesystem::path write_fake_program(const std::filesystem::path& dir, const std::string& name, int code,
                                         const std::string& message, double sleep_s) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    const fs::path script = dir / name;
    // The message goes through printf's %s, so it is printed exactly as given.
    std::string quoted;
    for (char c : message) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n"
        << "printf '%s\\n' \"$*\" >> \"$0.args\"\n";
    if (!message.empty()) out << "printf '%s\\n' '" << quoted << "' >&2\n";
    if (sleep_s > 0) out << "sleep " << sleep_s << "\n";
    out << "exit " << code << "\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return script;
}

ScopedRecordingOs::ScopedRecordingOs() {
    auto os = std::make_unique<RecordingOs>();
    m_os = os.get();
    m_previous = platform::install_os(std::move(os));
}

ScopedRecordingOs::~ScopedRecordingOs() {
    platform::install_os(std::move(m_previous));
}

}  // namespace orvan::testing
