// orvanthelis-cli backup | restore | clean | dedup-cache | dedup-web | cache-info | history:
// the same code as the window's footer buttons, the options' maintenance and the library's
// kept versions.
#include <QCoreApplication>
#include <memory>

#include "cli/cli.h"
#include "cli/library_access.h"
#include "core/library/backup.h"
#include "core/library/history.h"
#include "services/maintenance/cache_maintenance.h"

namespace orvan::cli {

namespace mnt = services::maintenance;

namespace {

// A whole number argument; UsageError with `what` otherwise.
int whole_number(const std::string& text, const std::string& what) {
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used);
        if (used == text.size() && v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
    } catch (const std::exception&) {
    }
    throw UsageError{what + " : nombre entier attendu, pas « " + text + " »"};
}

// Re-points the icons that named deleted duplicates and commits once; 0 or 1.
int repoint(CliContext& ctx, library::Library& lib, const mnt::DedupResult& r) {
    const auto ids = mnt::repoint_icons(lib.games(), r.replacements);
    if (ids.empty()) return 0;
    return commit_or_fail(ctx, lib, {library::Change::Kind::Edited, ids, false, false});
}

}  // namespace

int cmd_backup(CliContext& ctx, Args args) {
    const std::string file = take_positional(args, "backup FICHIER.zip");
    expect_no_more(args);
    const library::ArchiveResult r = library::backup_to_zip(ctx.paths, paths::from_utf8(file));
    if (!r) {
        ctx.err << "Échec de la sauvegarde:\n" << r.error << "\n";
        return 1;
    }
    ctx.out << "Sauvegarde terminée.\n";
    return 0;
}

int cmd_restore(CliContext& ctx, Args args) {
    const std::string file = take_positional(args, "restore FICHIER.zip");
    expect_no_more(args);
    const library::ArchiveResult r = library::restore_from_zip(ctx.paths, paths::from_utf8(file));
    if (!r) {
        ctx.err << "Échec de la restauration:\n" << r.error << "\n";
        return 1;
    }
    ctx.out << "Restauration terminée.\n";
    return 0;
}

int cmd_clean(CliContext& ctx, Args args) {
    expect_no_more(args);
    ctx.out << json::dumps(mnt::to_json(mnt::clean_logs_and_cache_preserve_icons(ctx.paths)), -1) << "\n";
    return 0;
}

int cmd_dedup_cache(CliContext& ctx, Args args) {
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    const mnt::DedupResult r = mnt::deduplicate_icon_cache(ctx.paths);
    ctx.out << json::dumps(mnt::to_json(r), -1) << "\n";
    return repoint(ctx, *lib, r);
}

int cmd_dedup_web(CliContext& ctx, Args args) {
    const bool visual = !take_flag(args, "--no-visual");
    std::optional<int> limit;
    if (std::string v; take_option(args, "--hamming", v)) limit = std::max(0, whole_number(v, "--hamming"));
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    // Qt's image reader finds its format plugins through the application object.
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "orvanthelis-cli";
    static char* argv[] = {name, nullptr};
    if (visual && !QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    const mnt::DedupResult r = mnt::deduplicate_web_icons(ctx.paths, visual, limit);
    ctx.out << json::dumps(mnt::to_json(r), -1) << "\n";
    return repoint(ctx, *lib, r);
}

int cmd_cache_info(CliContext& ctx, Args args) {
    expect_no_more(args);
    ctx.out << mnt::cache_info_line(ctx.paths) << "\n";
    return 0;
}

int cmd_history(CliContext& ctx, Args args) {
    namespace history = library::history;
    if (args.empty()) {
        for (const history::Version& v : history::list_versions(ctx.paths.db_file))
            ctx.out << v.number << '\t' << v.date << '\t' << (v.records < 0 ? std::string("?") : std::to_string(v.records))
                    << '\t' << v.reason << '\n';
        return 0;
    }
    const std::string sub = take_positional(args, "history [restore N]");
    if (sub != "restore") throw UsageError{"sous-commande inconnue : history " + sub};
    const int n = whole_number(take_positional(args, "history restore N"), "history restore");
    expect_no_more(args);
    if (const std::string error = history::restore_version(ctx.paths.db_file, n); !error.empty()) {
        ctx.err << "Erreur : " << error << "\n";
        return 1;
    }
    ctx.out << "Version " << n << " restaurée.\n";
    return 0;
}

}  // namespace orvan::cli
