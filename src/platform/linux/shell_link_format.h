#pragma once
// The binary shell-link (.lnk) format: the target path Windows reports for a link, read from its
// item ID list, its LinkInfo block (local or mapped network path) and its expandable-string
// block. Pure functions over bytes; any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::platform {

// What reading a link needs from outside its bytes.
struct ShellLinkReading {
    // Code page of the link's 8-bit names (those of the machine that made it): read only when
    // no UTF-16 form names the target.
    unsigned ansi_code_page = 1252;
    // The value of a Windows environment variable ("windir", any case); no value when unknown.
    // Unset: targets written with variables are not expanded and do not count.
    std::function<std::optional<std::string>(std::string_view)> variable;
};

// The Windows path a link points to (UTF-8), or the reason it names none.
struct ShellLinkTarget {
    std::optional<std::string> path;
    std::string error;  // set when there is no path
};

// The target Windows reports: the expanded environment-string target, else the item ID list's
// file-system path, else the LinkInfo path (local base path or mapped drive, each followed by
// the common path suffix); UTF-16 forms before 8-bit ones. Truncated or inconsistent bytes give
// an error. Reads only inside `bytes`.
ShellLinkTarget parse_shell_link(std::string_view bytes, const ShellLinkReading& reading = {});

// The path of `parse_shell_link`, without the reason.
std::optional<std::string> parse_shell_link_target(std::string_view bytes,
                                                   const ShellLinkReading& reading = {});

// 8-bit text in Windows code page `code_page` as UTF-8 (undecodable bytes become U+FFFD; an
// unknown code page reads as 1252).
std::string decode_code_page(std::string_view bytes, unsigned code_page);

}  // namespace orvan::platform
