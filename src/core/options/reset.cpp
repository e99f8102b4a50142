#include "core/options/reset.h"

#include <system_error>

#include "core/utils/files.h"
#include "core/utils/json.h"
#include "core/utils/prefs.h"
#include "core/utils/text.h"

namespace orvan::options {

namespace fs = std::filesystem;
using platform::OpResult;

bool is_reset_confirmation(std::string_view typed) {
    std::string word = text::strip(typed);
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return word == "CONFIRMER";
}

namespace {

void recreate_empty(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
}

}  // namespace

OpResult reset_program(const paths::AppPaths& paths, ResetLevel level) {
    // UI level.
    const prefs::PrefsStore store(paths.prefs_file);
    auto prefs = store._load_prefs();
    for (const char* key : kUiResetKeys) prefs.erase(key);
    if (const auto r = store.write(prefs); !r.ok())
        return OpResult::failure("impossible d'écrire " + paths.prefs_file.string() + " (" + r.reason() + ")");
    if (level == ResetLevel::Ui) return OpResult::success();

    // Soft level.
    std::error_code ec;
    fs::remove(paths.data_dir / "prefs.json", ec);
    recreate_empty(paths.cache_dir);
    recreate_empty(paths.web_icon_dir);
    if (level == ResetLevel::Soft) return OpResult::success();

    // Factory level: an emptied data folder is what the user asked for, so one that cannot be
    // emptied is a failure, not a silent half-reset.
    fs::remove_all(paths.data_dir, ec);
    if (ec) return OpResult::failure("impossible de supprimer " + paths.data_dir.string() + " : " + ec.message());
    fs::create_directories(paths.data_dir, ec);
    if (ec) return OpResult::failure("impossible de recréer " + paths.data_dir.string() + " : " + ec.message());
    return OpResult::success();
}

OpResult export_prefs(const paths::AppPaths& paths, const fs::path& target) {
    const auto prefs = prefs::PrefsStore(paths.prefs_file)._load_prefs();
    const fs::path tmp = target.string() + ".tmp";
    const auto r = files::write_atomic(target, tmp, json::dumps(prefs, 2));
    if (!r.ok()) return OpResult::failure(r.error.empty() ? r.reason() : r.error);
    return OpResult::success();
}

}  // namespace orvan::options
