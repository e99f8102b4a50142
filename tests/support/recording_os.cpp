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

platform::OpResult RecordingOs::start_process(const std::string& program, const std::vector<std::string>& args,
                                              const std::string& workdir) {
    std::string line = "start_process: " + program;
    for (const auto& a : args) line += " [" + a + "]";
    line += " in " + workdir;
    record(line);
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
    record("send_input: " + std::to_string(events.size()) + " events");
    return outcome();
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
