#pragma once
// The program's reset levels and the export of the preferences. Plain file operations over the
// program's folders; the launcher calls them on the UI thread, the command-line tool directly.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/utils/paths.h"
#include "platform/os.h"

namespace orvan::options {

enum class ResetLevel {
    Ui,       // the display keys of the preferences
    Soft,     // and prefs.json, the thumbnail cache and the web icons
    Factory,  // and everything in DATA_DIR (the library, its history, every data file)
};

// The display keys that the UI level removes (the colour theme `theme` stays).
inline constexpr std::array<const char*, 11> kUiResetKeys{
    "grid_show_labels", "icon_size_px",         "topbar_density",     "topbar_alignment",
    "topbar_groups",    "theme_dark",           "transparency_enabled", "animations_enabled",
    "ui_scale_percent", "contrast_high",        "focus_visible"};

// The confirmation word, as typed: true when, trimmed and upper-cased, it is "CONFIRMER".
bool is_reset_confirmation(std::string_view typed);

// Runs the level and every level below it. The soft level ignores what it cannot delete, as a
// cache clean does; a preferences save that fails, or a data folder that cannot be emptied
// and made again, fails the reset with the reason.
platform::OpResult reset_program(const paths::AppPaths& paths, ResetLevel level);

// Writes the current preferences to `target` (UTF-8, indented by 2, letters as themselves),
// whole or not at all.
platform::OpResult export_prefs(const paths::AppPaths& paths, const std::filesystem::path& target);

}  // namespace orvan::options
