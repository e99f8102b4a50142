// The view commands of the tool: the library view's filter pass and the launch of an entry.
#include <ostream>

#include "cli/cli.h"
#include "cli/library_access.h"
#include "core/library/launch.h"
#include "core/library/library.h"
#include "core/library/store.h"
#include "core/view/filter.h"

namespace orvan::cli {

int cmd_search(CliContext& ctx, Args args) {
    view::FilterInputs in;
    take_option(args, "--query", in.search);
    take_option(args, "--profile", in.profile);
    take_option(args, "--chip", in.chip);
    take_option(args, "--sort", in.sort_text);
    in.sort_desc = take_flag(args, "--desc");
    std::string folder;
    const bool has_folder = take_option(args, "--folder", folder);
    const bool as_json = take_flag(args, "--json");
    expect_no_more(args);

    library::LibraryStore store(ctx.paths.db_file);
    library::Games games;
    if (!load_library(ctx, store, games)) return 1;
    if (has_folder && !folder.empty()) {
        const library::GamePtr f = library::find_by_id(games, folder);
        if (!f || !f->is_folder()) {
            ctx.err << "Dossier introuvable : " << folder << "\n";
            return 1;
        }
        in.folder = folder;
    }
    const view::FilterResult r = view::filter_pass(games, in);
    if (as_json) {
        ctx.out << library::dump_games(r.filtered) << "\n";
    } else {
        for (const auto& g : r.filtered) ctx.out << g->id() << "\n";
    }
    return 0;
}

int cmd_launch(CliContext& ctx, Args args) {
    if (args.empty()) throw UsageError{"identifiant manquant pour launch"};
    const std::string id = args.front();
    args.erase(args.begin());
    expect_no_more(args);

    library::Library lib(ctx.paths.db_file);
    if (!load_library(ctx, lib)) return 1;
    const library::GamePtr g = entry_or_fail(ctx, lib, id);
    if (!g) return 1;
    if (g->is_folder()) {
        ctx.err << "« " << g->name() << " » est un dossier : rien à lancer\n";
        return 1;
    }
    const library::LaunchOutcome outcome = library::launch_game(*g, ctx.os);
    if (!outcome.ok()) {
        ctx.err << library::launch_error_text(outcome.error) << "\n";
        return 1;
    }
    if (const auto saved = lib.commit({library::Change::Kind::Edited, {id}, false, false}); !saved) {
        ctx.err << "Erreur : le lancement n'a pas pu être enregistré : " << saved.message << "\n";
        return 1;
    }
    ctx.out << "Lancé : " << g->name() << "\n";
    return 0;
}

}  // namespace orvan::cli
