#pragma once
// The Linux backend of the OS layer. Thread-safe.

#include <chrono>
#include <mutex>
#include <string>

#include "platform/os.h"

namespace orvan::platform {

// The program that carries out the shell's "open" action, and how long it (and wine, for a
// Windows program) is waited for before a start counts as done.
struct OpenerSettings {
    std::string program = "xdg-open";
    std::chrono::milliseconds verdict_wait{4000};
};

class LinuxOs : public Os {
public:
    // The opener and the wait (xdg-open and 4 s unless changed; tests name a fake opener).
    void set_opener(OpenerSettings settings);
    OpenerSettings opener() const;

    std::optional<std::filesystem::path> home_dir() const override;
    std::optional<std::filesystem::path> known_folder(KnownFolder folder) const override;
    std::filesystem::path executable_path() const override;
    bool set_app_user_model_id(std::string_view id) override;
    bool install_fatal_fault_handler(int fd) override;
    void set_current_thread_name(std::string_view name) override;
    std::string platform_description() const override;
    long process_id() const override;

    // process.cpp: targets go to the opener and Windows programs to wine; both are waited for
    // at most the opener's wait, and one that ends in failure by then fails the call.
    OpResult shell_open(const std::string& target) override;
    OpResult start_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workdir) override;
    // The command line split as Windows splits it, then run by wine (awaited like a program).
    OpResult run_command_line(const std::string& command_line) override;
    OpResult power_off() override;

    // input.cpp: key chords and injection through XTest, pads through SDL2
    OpResult send_key_chord(const std::vector<std::uint16_t>& vks) override;
    OpResult send_input(const std::vector<InputEvent>& events) override;
    std::optional<PadState> pad_state(int index) override;
    OpResult gamepad_support() override;
    std::vector<std::string> pad_names() override;

    // registry.cpp: .reg files of the Wine prefix (or ORVANTHELIS_REGISTRY)
    std::optional<std::vector<std::string>> reg_subkeys(RegRoot root, const std::string& path) const override;
    std::optional<std::vector<std::string>> reg_value_names(RegRoot root, const std::string& path) const override;
    std::optional<RegValue> reg_value(RegRoot root, const std::string& path, const std::string& name) const override;
    OpResult reg_set_value(RegRoot root, const std::string& path, const std::string& name,
                           const RegValue& value) override;
    OpResult reg_delete_value(RegRoot root, const std::string& path, const std::string& name) override;

    // drives.cpp: the drive table of the Wine prefix (or ORVANTHELIS_DRIVES)
    std::vector<std::string> drive_roots() const override;
    std::optional<std::filesystem::path> from_windows_path(const std::string& win_path) const override;
    std::optional<std::string> to_windows_path(const std::filesystem::path& native) const override;

    // shell_links.cpp
    std::optional<std::string> read_shell_link(const std::filesystem::path& link) const override;
    OpResult create_shell_link(const std::filesystem::path& link, const std::string& target,
                               const std::string& args, const std::string& workdir,
                               const std::string& icon) override;
    std::optional<std::string> start_menu_apps_json() const override;

    // autostart.cpp: $XDG_CONFIG_HOME/autostart/orvanthelis.desktop
    bool is_autostart_enabled() const override;
    OpResult set_autostart_enabled(bool enabled, const AutostartEntry& entry) override;
    // system_info.cpp: /etc/os-release, /proc, /sys/class/drm or lspci
    SystemInfo system_info() const override;

    // credentials.cpp: the Secret Service through libsecret
    OpResult credential_store(const std::string& service, const std::string& account,
                              const std::string& secret) override;
    std::optional<std::string> credential_read(const std::string& service, const std::string& account) const override;
    OpResult credential_delete(const std::string& service, const std::string& account) override;
    OpResult write_private_file(const std::filesystem::path& path, std::string_view bytes) override;

private:
    mutable std::mutex m_opener_mutex;
    OpenerSettings m_opener;
};

// The program that runs `program` off Windows: wine for .exe/.bat/.cmd when wine is on PATH.
// Returns the argv to spawn (empty when the program cannot be run here).
std::vector<std::string> linux_command_line(const std::string& program, const std::vector<std::string>& args,
                                            const std::string& path_env);

// A Windows command line split into its words as the Microsoft C run-time splits it: blanks
// separate words outside double quotes; in the first word quotes only group; in the others 2n
// backslashes before a quote give n backslashes and the quote groups, 2n+1 give n and a quote.
std::vector<std::string> split_windows_command_line(const std::string& line);
// The autostart entry's file: <XDG config home>/autostart/orvanthelis.desktop.
std::filesystem::path autostart_entry_file(const Os& os);
// The text of the autostart entry that starts `entry.program` (Exec quoted as the desktop-entry
// file format requires). No value when a path holds a character no entry can carry (a line
// break, a NUL).
std::optional<std::string> autostart_entry_text(const AutostartEntry& entry);
// The system information read below `root` ("/" for this machine; only then are uname and
// lspci asked too).
SystemInfo read_system_info(const std::filesystem::path& root);

// Arms the fatal-fault handler (shared by the native and the test backends).
bool install_linux_fault_handler(int fd);

}  // namespace orvan::platform
