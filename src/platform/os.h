#pragma once
// The OS layer: every facility the program takes from the operating system goes through `Os`.
// One instance is installed per process (the native backend, or a test backend); any thread may
// call it, and every backend is safe to call from several threads at once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

enum class KnownFolder {
    Desktop,
    Pictures,
    Documents,
    LocalAppData,  // LOCALAPPDATA; off Windows the XDG data home
    RoamingAppData,  // APPDATA; off Windows the XDG config home
};

class Os {
public:
    virtual ~Os() = default;

    // ---- environment -------------------------------------------------------------------
    // The value of an environment variable; no value when it is unset.
    virtual std::optional<std::string> getenv(std::string_view name) const;
    virtual bool setenv(std::string_view name, std::string_view value);
    virtual bool unsetenv(std::string_view name);

    // ---- folders ---------------------------------------------------------------------------
    // The user's home folder; no value when it cannot be determined.
    virtual std::optional<std::filesystem::path> home_dir() const = 0;
    // A known folder of the user (no value when it cannot be determined).
    virtual std::optional<std::filesystem::path> known_folder(KnownFolder folder) const = 0;
    // Full path of the running executable (empty when unknown).
    virtual std::filesystem::path executable_path() const = 0;

    // ---- process identity and diagnostics ---------------------------------------------
    // Sets the process's taskbar identity (Windows application user model id). False when the
    // system has no such notion or the call failed.
    virtual bool set_app_user_model_id(std::string_view id) = 0;
    // Arms a handler that, on a fatal native fault (segmentation fault, abort, bus error,
    // illegal instruction, floating-point trap), writes the stack of every thread of the
    // process to the file descriptor `fd` (-1: standard error), then lets the fault end the
    // process. False when it could not be armed.
    virtual bool install_fatal_fault_handler(int fd) = 0;
    // Gives the calling thread a name that debuggers and the system tools show.
    virtual void set_current_thread_name(std::string_view name) = 0;
    // One line describing the operating system ("Linux-6.1.0-x86_64-with-glibc2.36", …).
    virtual std::string platform_description() const = 0;
    // Process id of this process.
    virtual long process_id() const = 0;
};

// The installed backend. Installs the native one on first use when none was installed.
Os& os();
// Replaces the installed backend and returns the previous one (tests install their own).
std::unique_ptr<Os> install_os(std::unique_ptr<Os> backend);
// The native backend of the system the program was built for.
std::unique_ptr<Os> make_native_os();

}  // namespace orvan::platform
