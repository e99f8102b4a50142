#pragma once
// The one conversion between paths and UTF-8 text. `std::filesystem::path::string()` is the
// system's narrow encoding, which on Windows is the ANSI code page, not UTF-8: text that
// leaves the process or comes from a file goes through these two instead.

#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::platform {

inline std::string path_to_utf8(const std::filesystem::path& p) {
#ifdef _WIN32
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
#else
    return p.native();  // already UTF-8 text
#endif
}

inline std::filesystem::path utf8_to_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace orvan::platform
