#pragma once
// The preferences file prefs.json. Nothing is kept in memory: every read loads the file, every
// change loads it, sets its keys and saves the whole object back. UI thread only (the file
// has no lock against two writers).

#include <filesystem>
#include <optional>
#include <string>

#include "core/utils/files.h"
#include "core/utils/json.h"

namespace orvan::platform {
class Os;
}

namespace orvan::prefs {

using Json = json::Json;

class PrefsStore {
public:
    // `prefs_file` is PREFS_FILE; its folder is DATA_DIR (prefs_error.log goes there too).
    explicit PrefsStore(std::filesystem::path prefs_file);

    // The preferences object; empty when the file is missing, unreadable, not valid JSON or
    // not an object.
    Json _load_prefs() const;
    // Writes the whole object (temp file in DATA_DIR, flushed, renamed over prefs.json; see
    // files::write_atomic). On failure appends a line to prefs_error.log and returns false;
    // prefs.json is then unchanged.
    bool _save_prefs(const Json& prefs) const { return write(prefs).ok(); }
    // `_save_prefs` telling why a save failed.
    files::WriteResult write(const Json& prefs) const;

    // The folder icon pickers open in: `last_icon_dir` when it names an existing folder,
    // else `<home>/Pictures`; "" when the home folder is unknown.
    std::string _get_last_icon_dir(const platform::Os& os) const;
    void _set_last_icon_dir(const std::string& path) const;

    // Read-modify-write helpers: one key set or removed, every other key kept.
    files::WriteResult set(const std::string& key, const Json& value) const;
    files::WriteResult unset(const std::string& key) const;
    std::optional<Json> get(const std::string& key) const;

    // Typed reads with a default for a missing or wrongly typed value.
    bool get_bool(const std::string& key, bool fallback) const;
    long long get_int(const std::string& key, long long fallback) const;
    std::string get_string(const std::string& key, const std::string& fallback) const;

    const std::filesystem::path& file() const { return m_file; }
    std::filesystem::path error_log() const { return m_file.parent_path() / "prefs_error.log"; }

private:
    std::filesystem::path m_file;
};

}  // namespace orvan::prefs
