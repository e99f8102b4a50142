#pragma once
// Where the Windows side of this system lives off Windows: the Wine prefix and its drive table.
// Free functions over the environment; any thread.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::platform {

class Os;

// $WINEPREFIX when set and not empty, else <home>/.wine; no value when the home is unknown.
std::optional<std::filesystem::path> wine_prefix(const Os& os);

// Folder of each drive letter A–Z (index 0 is A); empty where the letter is not mapped.
// ORVANTHELIS_DRIVES="C=/path;D=/path" wins when set; otherwise the prefix's
// dosdevices/<letter>: links. Mapped folders are returned whether or not they exist.
using DriveTable = std::array<std::filesystem::path, 26>;
DriveTable drive_table(const Os& os);

// The value the Windows of the drive table gives environment variable `name` (any case):
// the process's own value when it is a Windows path, else that of a default installation
// ("windir" → C:\windows, "ProgramFiles" → C:\Program Files, "USERPROFILE" →
// C:\users\<user>, …). No value for a variable it does not know.
std::optional<std::string> windows_variable(const Os& os, std::string_view name);

// The code page of the 8-bit names in shell links: ORVANTHELIS_ANSI_CODEPAGE ("1251", "cp936",
// "windows-1250"), 1252 when unset or unreadable.
unsigned ansi_code_page(const Os& os);

// ASCII lower-casing (enough for drive letters, registry roots and format keywords).
std::string ascii_lower(std::string s);

}  // namespace orvan::platform
