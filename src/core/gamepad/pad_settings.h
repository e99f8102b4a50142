#pragma once
// The gamepad settings as JSON: the eleven `pad_…` preference keys of the options, and the
// engine's own field names (the command line's --settings). One table row per setting.
// Pure functions, any thread.

#include <string>
#include <vector>

#include "core/gamepad/gamepad_mouse.h"
#include "core/utils/json.h"

namespace orvan::gamepad {

enum class SettingKind { Int, Real, Bool };

struct SettingRow {
    const char* pref_key;  // "pad_sensitivity"
    const char* field;     // "sensitivity"
    SettingKind kind;
};

// The ten value keys, in the order of the options tab (`pad_mouse_autostart` is not an
// engine setting).
const std::vector<SettingRow>& setting_rows();
inline constexpr const char* kAutostartKey = "pad_mouse_autostart";

// The defaults overlaid with the values of `prefs` found under the preference keys (`debug`
// false). Throws std::invalid_argument naming the key when a value cannot be converted to its
// type (numbers in text form convert, as they did in the stored files of earlier versions).
Settings settings_from_prefs(const json::Json& prefs);
// The defaults overlaid with an object of engine field names (`debug` included). Throws
// std::invalid_argument for a value of the wrong type or an unknown field.
Settings settings_from_fields(const json::Json& fields);
// The ten value keys of `s` under their preference names.
json::Json settings_to_prefs(const Settings& s);

}  // namespace orvan::gamepad
