#pragma once
// The test backend of the OS layer: real data (environment, folders, files) but every side
// effect that must never really happen on a test machine is only recorded.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/windows_os.h"
#else
#include "platform/linux/linux_os.h"
#endif

namespace orvan::testing {

#ifdef _WIN32
using NativeOs = platform::WindowsOs;
#else
using NativeOs = platform::LinuxOs;
#endif

class RecordingOs : public NativeOs {
public:
    bool set_app_user_model_id(std::string_view id) override;
    bool install_fatal_fault_handler(int fd) override;
    // Recorded, never performed. `fail_next` makes the next such call fail with that text.
    platform::OpResult shell_open(const std::string& target) override;
    platform::OpResult start_process(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& workdir) override;
    platform::OpResult run_command_line(const std::string& command_line) override;
    platform::OpResult set_clipboard_text(const std::string& text) override;
    platform::OpResult power_off() override;
    platform::OpResult send_key_chord(const std::vector<std::uint16_t>& vks) override;
    platform::OpResult send_input(const std::vector<platform::InputEvent>& events) override;
    void fail_next(std::string error);
#ifndef _WIN32
    // From now on a shell open is also carried out after being recorded, by the opener named
    // here (a fake opener of the test, see write_fake_program); no value: recorded only.
    void use_opener(std::optional<platform::OpenerSettings> opener);
#endif

    // Pads: the state `pad_state` gives for every index (none: no pad), the names
    // `pad_names` gives, and whether the gamepad mouse is available (yes unless told why not).
    std::optional<platform::PadState> pad_state(int index) override;
    platform::OpResult gamepad_support() override;
    std::vector<std::string> pad_names() override;
    void set_pad(std::optional<platform::PadState> state);
    void set_pads(std::vector<std::string> names);
    void set_gamepad_unavailable(std::string reason);

    // "call: argument" lines, in order.
    std::vector<std::string> calls() const;
    // Forgets the calls recorded so far.
    void clear();
    void record(std::string line);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::string m_fail_next;
    bool m_use_opener = false;
    std::optional<platform::PadState> m_pad;
    std::vector<std::string> m_pad_names;
    std::string m_gamepad_unavailable;
    platform::OpResult outcome();
};

// Writes the executable script `dir/name`: it appends its arguments as one line to
// `dir/name.args`, prints `message` on standard error, sleeps `sleep_s` seconds and exits with
// `code`. A fake opener, wine or game for the tests.
std::filesystem::path write_fake_program(const std::filesystem::path& dir, const std::string& name, int code,
                                         const std::string& message = {}, double sleep_s = 0);

// Installs a RecordingOs for the scope and gives it back; restores the previous backend.
class ScopedRecordingOs {
public:
    ScopedRecordingOs();
    ~ScopedRecordingOs();
    RecordingOs& os() { return *m_os; }

private:
    RecordingOs* m_os;
    std::unique_ptr<platform::Os> m_previous;
};

}  // namespace orvan::testing
