#include "cli/library_access.h"

#ifdef ORVAN_CLI_MEDIA
#include <QGuiApplication>
#endif
#include <memory>

namespace orvan::cli {

std::optional<library::Library> open_for_change(CliContext& ctx) {
    std::optional<library::Library> lib(std::in_place, ctx.paths.db_file);
    if (!load_library(ctx, *lib)) return std::nullopt;  // says why, as every read command does
    return lib;
}

int commit_or_fail(CliContext& ctx, library::Library& lib, const library::Change& change) {
    const library::CommitResult r = lib.commit(change);
    if (r) return 0;
    ctx.err << r.message << "\n";
    return 1;
}

int update_or_fail(CliContext& ctx, library::Library& lib, const library::Library::Update& fn) {
    const std::optional<library::CommitResult> r = lib.update(fn);
    if (!r || *r) return 0;
    ctx.err << r->message << "\n";
    return 1;
}

library::GamePtr entry_or_fail(CliContext& ctx, const library::Library& lib, const std::string& id) {
    library::GamePtr g = lib._get_by_id(id);
    if (!g) ctx.err << "Entrée introuvable : " << id << "\n";
    return g;
}

std::string take_positional(Args& args, const std::string& what) {
    if (args.empty()) throw UsageError{what};
    if (args.front().starts_with("--")) throw UsageError{"option inconnue : " + args.front()};
    std::string v = args.front();
    args.erase(args.begin());
    return v;
}

#ifdef ORVAN_CLI_MEDIA
std::string with_offscreen_gui(const std::function<std::string()>& work) {
    char name[] = "orvanthelis-cli", opt[] = "-platform", value[] = "offscreen";
    char* argv[] = {name, opt, value, nullptr};
    int argc = 3;
    std::unique_ptr<QGuiApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
    return work();
}
#endif

}  // namespace orvan::cli
