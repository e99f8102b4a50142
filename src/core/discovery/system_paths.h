#pragma once
// The Windows places the scanners look at, resolved through the OS layer: fixed "C:/…" paths,
// environment variables with their fall-backs, and the drive letters. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::discovery {

// A path text as a path of this system: a drive path ("C:\\…", "c:/…") through the drive
// table, anything else as it stands. No value for a drive the table does not know.
std::optional<std::filesystem::path> native_path(const std::string& text);

// The folder named by an environment variable, or by `fallback` when the variable is unset or
// empty ("C:/Program Files" for PROGRAMFILES, …). No value when it can't be mapped.
std::optional<std::filesystem::path> env_folder(const std::string& name, const std::string& fallback);
std::optional<std::filesystem::path> program_files();      // PROGRAMFILES
std::optional<std::filesystem::path> program_files_x86();  // PROGRAMFILES(X86)
std::optional<std::filesystem::path> program_data();       // PROGRAMDATA
std::optional<std::filesystem::path> all_users_profile();  // ALLUSERSPROFILE
// LOCALAPPDATA; unset, the system's local application-data folder (the XDG data home here).
std::optional<std::filesystem::path> local_app_data();
// The user's home folder, from the system.
std::optional<std::filesystem::path> home_folder();

// Roots ("C:/" form) of the existing drive letters, in letter order. If listing fails as a
// whole: "C:/" alone when it exists, else nothing.
std::vector<std::string> _list_existing_drives();
// The existing drive letters themselves (one upper-case letter each), in letter order.
std::vector<std::string> _iter_existing_drives();
// The folder of this system that is the root of drive `letter`; no value when unknown.
std::optional<std::filesystem::path> drive_root(const std::string& letter);

// True for "X:\\…", "X:/…", "\\\\server\\…" and "/…".
bool is_absolute_path_text(const std::string& text);

}  // namespace orvan::discovery
