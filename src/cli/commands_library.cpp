// orvanthelis-cli paths | list | add | pref.
#include <chrono>
#include <iostream>
#include <set>

#include "cli/cli.h"
#include "cli/library_access.h"
#include "core/library/manual_add.h"
#include "core/library/store.h"
#include "core/utils/clock.h"
#include "core/utils/prefs.h"
#include "core/utils/text.h"

namespace orvan::cli {

int cmd_paths(CliContext& ctx, Args args) {
    expect_no_more(args);
    const auto& p = ctx.paths;
    ctx.out << "ROOT_DIR=" << p.root_dir.string() << "\n"
            << "DATA_DIR=" << p.data_dir.string() << "\n"
            << "CACHE_DIR=" << p.cache_dir.string() << "\n"
            << "WEB_ICON_DIR=" << p.web_icon_dir.string() << "\n"
            << "LOGS_DIR=" << p.logs_dir.string() << "\n"
            << "DB_FILE=" << p.db_file.string() << "\n"
            << "PREFS_FILE=" << p.prefs_file.string() << "\n";
    return 0;
}

int cmd_list(CliContext& ctx, Args args) {
    const bool as_json = take_flag(args, "--json");
    expect_no_more(args);
    library::LibraryStore store(ctx.paths.db_file);
    library::Games games;
    if (!load_library(ctx, store, games)) return 1;
    if (as_json) {
        ctx.out << library::dump_games(games) << "\n";
        return 0;
    }
    for (const auto& g : games) ctx.out << g->id() << '\t' << g->platform() << '\t' << g->name() << '\n';
    return 0;
}

int cmd_add(CliContext& ctx, Args args) {
    library::ManualAdd in;
    std::string icon, parent;
    const bool has_name = take_option(args, "--name", in.name);
    const bool has_cmd = take_option(args, "--command", in.command);
    take_option(args, "--args", in.args);
    if (take_option(args, "--icon", icon)) in.icon = icon;
    take_option(args, "--tags", in.tags);
    take_option(args, "--profile", in.profile);
    if (take_option(args, "--parent", parent) && !parent.empty()) in.parent = parent;
    expect_no_more(args);
    if (!has_name || text::strip(in.name).empty()) throw UsageError{"--name est obligatoire (nom non vide)"};
    if (!has_cmd || text::strip(in.command).empty()) throw UsageError{"--command est obligatoire"};

    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    const library::ManualAddCheck check = library::check_manual_add(lib->games(), in);
    if (!check.ok()) {
        ctx.err << check.message << "\n";
        return 1;
    }
    auto rec = library::build_manual_record(in, clock::unix_seconds(std::chrono::system_clock::now()));
    lib->append(rec);
    if (int code = commit_or_fail(ctx, *lib, {library::Change::Kind::Added, {rec->id()}, true, true})) return code;
    ctx.out << rec->id() << "\n";
    return 0;
}

int cmd_pref(CliContext& ctx, Args args) {
    if (args.empty()) throw UsageError{"sous-commande manquante (get, set, unset)"};
    const std::string sub = args.front();
    args.erase(args.begin());
    prefs::PrefsStore store(ctx.paths.prefs_file);
    if (sub == "get") {
        if (args.size() != 1) throw UsageError{"pref get CLÉ"};
        auto v = store.get(args[0]);
        if (!v) {
            ctx.err << "Préférence absente : " << args[0] << "\n";
            return 1;
        }
        ctx.out << json::dumps(*v, 2) << "\n";
        return 0;
    }
    if (sub == "set") {
        if (args.size() != 2) throw UsageError{"pref set CLÉ JSON"};
        // Kept inside prefs.json: one level less than a file may hold.
        auto parsed = json::parse(args[1], json::kMaxNestedDepth);
        if (!parsed.value) {
            ctx.err << "Valeur JSON invalide : " << parsed.error << "\n";
            return 1;
        }
        if (const auto saved = store.set(args[0], *parsed.value); !saved) {
            report_save_failure(ctx, "les préférences", store.file(), saved);
            return 1;
        }
        return 0;
    }
    if (sub == "unset") {
        if (args.size() != 1) throw UsageError{"pref unset CLÉ"};
        if (const auto saved = store.unset(args[0]); !saved) {
            report_save_failure(ctx, "les préférences", store.file(), saved);
            return 1;
        }
        return 0;
    }
    throw UsageError{"sous-commande inconnue : " + sub};
}

}  // namespace orvan::cli
