#pragma once
// The binary shell-link (.lnk) format: the target path recorded in a link's LinkInfo block.
// Pure function over bytes; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace orvan::platform {

// The Windows path the link points to (local base path followed by the common path suffix),
// in UTF-8; no value when the bytes are not a link, are truncated, or hold no local path.
// Reads only inside `bytes`.
std::optional<std::string> parse_shell_link_target(std::string_view bytes);

}  // namespace orvan::platform
