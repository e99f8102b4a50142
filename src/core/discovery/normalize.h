#pragma once
// Shortcut resolution and the normalised launch command, the key by which the library and the
// scan merge recognise two entries that launch the same thing. Any thread.

#include <optional>
#include <string>

namespace orvan::discovery {

// The target of a shell link (.lnk) when it exists on disk; no value otherwise (target gone,
// not a file-system path, unreadable link). Failures are logged, never thrown.
std::optional<std::string> resolve_lnk(const std::string& path);

// Backslashes turned into "/", lower-cased; a command ending in ".lnk" whose link resolves is
// replaced by its target normalised the same way. A path on a drive is keyed by its Windows
// form ("c:/games/x.exe"), whether the command names it so or by its path on this system.
// Arguments are never part of the key.
std::string _normalize_cmd(const std::string& command);

}  // namespace orvan::discovery
