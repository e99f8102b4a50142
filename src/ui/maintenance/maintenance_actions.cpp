/*
 * Runs the library archive and icon cache jobs for a window described by a MaintenanceHost. An
 * action takes what it needs from the user and the host, copies it into a work closure for
 * run_with_progress, and finishes in a second closure on the UI thread, where the boxes are shown
 * and the library is touched. The two de-duplications share repoint_and_commit, which moves
 * library icons from deleted files to the kept ones. Backup and restore first wait for pending
 * library saves, so that the archive work and a save do not overlap.
 */
#include "ui/maintenance/maintenance_actions.h"

#include <chrono>
#include <variant>

#include "core/library/backup.h"
#include "core/logging/log.h"
#include "core/utils/clock.h"
#include "services/media/media_files.h"
#include "ui/maintenance/progress_runner.h"
#include "ui/shell/orvanthelis.h"

namespace orvan::ui {

namespace fs = std::filesystem;
namespace mnt = services::maintenance;

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

fs::path fs_path(const QString& s) {
    return paths::from_utf8(s.toStdString());
}

// Re-points the icons of the records that named a deleted duplicate and commits once.
void repoint_and_commit(const MaintenanceHost& host,
                        const std::vector<std::pair<fs::path, fs::path>>& replacements) {
    // A host may come without a library, as the options dialog builds one when its own host offers
    // none. The files are then de-duplicated, but no record is re-pointed.
    if (!host.library) return;
    auto r = host.library->update([&](library::Games& games) -> std::optional<library::Change> {
        auto ids = mnt::repoint_icons(games, replacements);
        // Returning no change leaves `r` empty below, so a run that touched no record ends without
        // a settle, a warning or a view refresh.
        if (ids.empty()) return std::nullopt;
        return library::Change{library::Change::Kind::Edited, std::move(ids), false, false};
    });
    if (!r) return;  // nothing named a deleted file
    // The outcome of settling replaces the first result. A failure is reported in a warning only:
    // the view is refreshed either way, because the records in memory already carry the new icon
    // paths.
    r = host.library->settle(*r);
    if (!*r && host.prompts) host.prompts->warning(host.parent, app_title(), q(r->message));
    if (host.refresh_view) host.refresh_view();
}

}  // namespace

MaintenanceHost host_of(OrvanThelis& w) {
    QPointer<OrvanThelis> win(&w);
    // The window listens to the library's commits and refreshes the view by itself.
    return {&w, &w.prompts(), w.context().paths, &w.library(), {}};
}

void backup_library(const MaintenanceHost& host) {
    const std::string ts = clock::format_local(std::chrono::system_clock::now(), "%Y%m%d_%H%M%S");
    const auto target = host.prompts->save_file(host.parent, QStringLiteral("Sauvegarder la bibliothèque"),
                                                QStringLiteral("OrvanThelis_") + q(ts) + QStringLiteral(".zip"),
                                                QStringLiteral("Zip (*.zip)"));
    // No value and an empty path both count as a cancelled chooser, and nothing is written.
    if (!target || target->isEmpty()) return;
    if (host.library) (void)host.library->wait_for_saves();  // the archive takes the last state
    // The work closure runs on a pool thread after this function has returned, so it owns copies
    // of the folders and the file path and holds no reference to `host`.
    const paths::AppPaths paths = host.paths;
    const fs::path file = fs_path(*target);
    run_with_progress(
        host.parent, QStringLiteral("Sauvegarde de la bibliothèque…"),
        [paths, file] { return library::backup_to_zip(paths, file); },
        [host](const library::ArchiveResult& r) {
            if (r)
                host.prompts->information(host.parent, app_title(), QStringLiteral("Sauvegarde terminée."));
            else
                host.prompts->critical(host.parent, app_title(), QStringLiteral("Échec de la sauvegarde:\n") + q(r.error));
        });
}

void restore_library(const MaintenanceHost& host) {
    const auto source = host.prompts->open_file(host.parent, QStringLiteral("Restaurer la bibliothèque"), QString(),
                                                QStringLiteral("Zip (*.zip)"));
    if (!source || source->isEmpty()) return;
    if (host.library) (void)host.library->wait_for_saves();  // no write over the restored file
    const paths::AppPaths paths = host.paths;
    const fs::path file = fs_path(*source);
    run_with_progress(
        host.parent, QStringLiteral("Restauration de la bibliothèque…"),
        [paths, file] { return library::restore_from_zip(paths, file); },
        [host](const library::ArchiveResult& r) {
            auto failed = [&](const std::string& why) {
                host.prompts->critical(host.parent, app_title(), QStringLiteral("Échec de la restauration:\n") + q(why));
            };
            if (!r) return failed(r.error);
            if (host.library) {
                // The order matters: the library is read again from the restored files, a library
                // that cannot be written ends in the failure box, and only then is the replacement
                // committed. The view refresh and the success box come after that.
                host.library->load();
                if (!host.library->writable()) return failed(library::unreadable_library_text(host.library->store()));
                host.library->commit({library::Change::Kind::Replaced, {}, true, true});
            }
            if (host.refresh_view) host.refresh_view();
            host.prompts->information(host.parent, app_title(), QStringLiteral("Restauration terminée."));
        });
}

void clean_and_deduplicate_all(const MaintenanceHost& host, std::function<void(const QString&)> on_cache_line,
                               std::function<void()> done) {
    using Outcome = std::variant<mnt::FullClean, std::string>;
    const paths::AppPaths paths = host.paths;
    run_with_progress(
        host.parent, QStringLiteral("Nettoyage et dédoublonnage en cours…"),
        [paths]() -> Outcome {
            // The exception is turned into a text on the worker, so a failure arrives as an
            // ordinary result. The continuation then reaches its end in both cases and `done` is
            // called.
            try {
                return mnt::clean_and_deduplicate_all(paths);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        },
        [host, on_cache_line = std::move(on_cache_line), done = std::move(done)](const Outcome& o) {
            if (const auto* error = std::get_if<std::string>(&o)) {
                host.prompts->warning(host.parent, app_title(), QStringLiteral("Nettoyage complet impossible : ") + q(*error));
            } else {
                const auto& r = std::get<mnt::FullClean>(o);
                // The pairs of both passes go into one list, cache first and web after, so the
                // library is updated and committed once instead of once per pass.
                auto replacements = r.cache.replacements;
                replacements.insert(replacements.end(), r.web.replacements.begin(), r.web.replacements.end());
                repoint_and_commit(host, replacements);
                if (on_cache_line) on_cache_line(q(r.cache_line));
                host.prompts->information(host.parent, app_title(), q(mnt::full_clean_summary(r)));
            }
            // Placed after both branches because callers rely on it to restore their state; the
            // options dialog enables its button again here.
            if (done) done();
        });
}

void deduplicate_web_icons(const MaintenanceHost& host, bool visual, std::optional<int> hamming_max,
                           std::function<void(const mnt::DedupResult&)> done) {
    const paths::AppPaths paths = host.paths;
    run_with_progress(
        host.parent, QStringLiteral("Dédoublonnage des icônes Web…"),
        [paths, visual, hamming_max] { return mnt::deduplicate_web_icons(paths, visual, hamming_max); },
        [host, done = std::move(done)](const mnt::DedupResult& r) {
            // The records are re-pointed before `done`, so the caller's box appears when the
            // library already names the kept files.
            repoint_and_commit(host, r.replacements);
            if (done) done(r);
        });
}

QString analyse_cache_line(const paths::AppPaths& paths) {
    return q(mnt::cache_info_line(paths));
}

}  // namespace orvan::ui
