// orvanthelis-cli show | check | dedup: the properties window's rows, the broken entries and
// the de-duplication of the library.
#include "cli/cli.h"
#include "cli/library_access.h"
#include "core/library/checks.h"
#include "core/view/properties.h"

namespace orvan::cli {

int cmd_show(CliContext& ctx, Args args) {
    const std::string id = take_positional(args, "show ID");
    expect_no_more(args);
    library::Library lib(ctx.paths.db_file);
    lib.load();
    const library::GamePtr g = lib._get_by_id(id);
    if (!g || g->is_folder()) {
        ctx.err << view::kPropertiesNeedGame << "\n";
        return 1;
    }
    for (const auto& [label, value] : view::properties_rows(*g)) ctx.out << label << '\t' << value << '\n';
    return 0;
}

int cmd_check(CliContext& ctx, Args args) {
    const bool as_json = take_flag(args, "--json");
    expect_no_more(args);
    library::Library lib(ctx.paths.db_file);
    lib.load();
    const library::Games broken = library::verify_broken_entries(lib.games());
    if (as_json) {
        ctx.out << library::dump_games(broken) << "\n";
        return 0;
    }
    for (const auto& g : broken) ctx.out << g->id() << '\t' << g->name() << '\t' << g->command() << '\n';
    return 0;
}

int cmd_dedup(CliContext& ctx, Args args) {
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    const library::DedupOutcome r = library::_deduplicate_library(*lib);
    if (!r.commit) {
        ctx.err << r.commit.message << "\n";
        return 1;
    }
    ctx.out << r.removed << "\n";
    return 0;
}

}  // namespace orvan::cli
