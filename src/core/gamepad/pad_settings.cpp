/*
 * Converts the gamepad settings to and from JSON through one table that ties a preference key, an
 * engine field name and a struct member together. Both readers start from the defaults, look rows
 * up in that table and hand the value to the same conversion step. Preferences are read leniently,
 * with numbers accepted as text and other keys ignored, while the field form insists on exact JSON
 * types and known names. `debug` has no row, so each function deals with it separately.
 */
#include "core/gamepad/pad_settings.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace orvan::gamepad {

namespace {

using Json = json::Json;

// One of the three pointers is set, the one matching `row.kind`. The code picks the pointer by
// kind without testing it, so a row where the two disagree would go through a null member pointer.
struct Binding {
    SettingRow row;
    int Settings::*int_field = nullptr;
    double Settings::*real_field = nullptr;
    bool Settings::*bool_field = nullptr;
};

const std::vector<Binding>& bindings() {
    // Rows are filled by position: an Int row gives its pointer first, a Real row needs one
    // nullptr before it, a Bool row two.
    static const std::vector<Binding> b = {
        {{"pad_controller_index", "controller_index", SettingKind::Int}, &Settings::controller_index},
        {{"pad_sensitivity", "sensitivity", SettingKind::Real}, nullptr, &Settings::sensitivity},
        {{"pad_accel_power", "accel_power", SettingKind::Real}, nullptr, &Settings::accel_power},
        {{"pad_deadzone", "deadzone", SettingKind::Int}, &Settings::deadzone},
        {{"pad_use_right_prec", "use_right_stick_precision", SettingKind::Bool}, nullptr, nullptr,
         &Settings::use_right_stick_precision},
        {{"pad_precision_scale", "precision_scale", SettingKind::Real}, nullptr, &Settings::precision_scale},
        {{"pad_invert_y", "invert_y", SettingKind::Bool}, nullptr, nullptr, &Settings::invert_y},
        {{"pad_scroll_per_trigger", "scroll_per_trigger", SettingKind::Real}, nullptr,
         &Settings::scroll_per_trigger},
        {{"pad_poll_hz", "poll_hz", SettingKind::Int}, &Settings::poll_hz},
        {{"pad_pause_inactive", "pause_when_app_inactive", SettingKind::Bool}, nullptr, nullptr,
         &Settings::pause_when_app_inactive},
    };
    return b;
}

[[noreturn]] void bad(const std::string& key, const Json& v, const char* want) {
    throw std::invalid_argument(key + " : " + want + " attendu, reçu " + v.dump());
}

// `whole` constrains text alone: a JSON number is returned as it is, fraction included, and
// booleans count as 1 and 0.
double number_of(const std::string& key, const Json& v, bool whole) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_string()) {
        std::string t = v.get<std::string>();
        const auto b = t.find_first_not_of(" \t\r\n");
        const auto e = t.find_last_not_of(" \t\r\n");
        t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
        // `from_chars` takes a minus sign but no plus sign, so "+12" is cut to "12" first.
        if (!t.empty() && t.front() == '+') t.erase(0, 1);
        double d = 0;
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        // The text must be consumed to its end: "12px" is refused. With `whole`, "12.0" passes and
        // "12.5" does not.
        if (!t.empty() && ec == std::errc() && p == t.data() + t.size() && (!whole || d == std::trunc(d)))
            return d;
    }
    bad(key, v, whole ? "un nombre entier" : "un nombre");
}

void apply(Settings& s, const Binding& b, const std::string& key, const Json& v) {
    switch (b.row.kind) {
        case SettingKind::Int: {
            // A JSON number loses its fraction towards zero (8200.9 gives 8200), whereas text with
            // a fraction is refused.
            const double d = std::trunc(number_of(key, v, !v.is_number()));
            // Tested before the cast, which is undefined for a double outside int. The negated
            // form also catches NaN, for which both comparisons are false.
            if (!(d >= -2147483648.0 && d <= 2147483647.0)) bad(key, v, "un entier de 32 bits");
            s.*b.int_field = static_cast<int>(d);
            break;
        }
        case SettingKind::Real: {
            const double d = number_of(key, v, false);
            // `from_chars` reads "inf" and "nan" as numbers, so text can reach this point without
            // being finite.
            if (!std::isfinite(d)) bad(key, v, "un nombre fini");
            s.*b.real_field = d;
            break;
        }
        case SettingKind::Bool:
            if (v.is_boolean())
                s.*b.bool_field = v.get<bool>();
            else if (v.is_number())
                s.*b.bool_field = v.get<double>() != 0.0;
            else
                bad(key, v, "vrai ou faux");
            break;
    }
}

}  // namespace

const std::vector<SettingRow>& setting_rows() {
    static const std::vector<SettingRow> rows = [] {
        std::vector<SettingRow> r;
        for (const auto& b : bindings()) r.push_back(b.row);
        return r;
    }();
    return rows;
}

Settings settings_from_prefs(const Json& prefs) {
    Settings s;
    // Preferences that are not an object give the plain defaults instead of an error.
    if (!prefs.is_object()) return s;
    for (const auto& b : bindings()) {
        auto it = prefs.find(b.row.pref_key);
        if (it != prefs.end()) apply(s, b, b.row.pref_key, *it);
    }
    s.debug = false;
    return s;
}

Settings settings_from_fields(const Json& fields) {
    if (!fields.is_object()) throw std::invalid_argument("un objet JSON de réglages est attendu");
    Settings s;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Handled before the lookup, which would reject `debug` as unknown because it has no row.
        if (it.key() == "debug") {
            if (!it->is_boolean()) bad("debug", *it, "vrai ou faux");
            s.debug = it->get<bool>();
            continue;
        }
        const Binding* found = nullptr;
        for (const auto& b : bindings())
            if (it.key() == b.row.field) found = &b;
        if (!found) throw std::invalid_argument("réglage inconnu : " + it.key());
        // These two checks are what makes this form strict: `apply` alone would take "12" or true
        // for a number and 1 for a flag.
        if (found->row.kind == SettingKind::Bool && !it->is_boolean()) bad(it.key(), *it, "vrai ou faux");
        if (found->row.kind != SettingKind::Bool && !it->is_number()) bad(it.key(), *it, "un nombre");
        apply(s, *found, it.key(), *it);
    }
    return s;
}

// Writes every row, values equal to the defaults included; `debug` is dropped.
Json settings_to_prefs(const Settings& s) {
    Json j = Json::object();
    for (const auto& b : bindings()) {
        switch (b.row.kind) {
            case SettingKind::Int: j[b.row.pref_key] = s.*b.int_field; break;
            case SettingKind::Real: j[b.row.pref_key] = s.*b.real_field; break;
            case SettingKind::Bool: j[b.row.pref_key] = s.*b.bool_field; break;
        }
    }
    return j;
}

}  // namespace orvan::gamepad
