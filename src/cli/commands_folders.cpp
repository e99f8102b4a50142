// orvanthelis-cli folder new | rename | rm | tree, move, remove, favorite, edit, edit-bulk: the
// folder and entry operations of the window, with the same rules, each saved once.
#ifdef ORVAN_CLI_MEDIA
#include <QGuiApplication>
#include <QString>
#endif
#include <chrono>
#include <filesystem>
#include <memory>

#include "cli/cli.h"
#include "cli/library_access.h"
#include "core/library/entry_ops.h"
#include "core/library/folders.h"
#include "core/library/history.h"
#include "core/utils/clock.h"
#include "platform/path_text.h"
#ifdef ORVAN_CLI_MEDIA
#include "services/media/media_files.h"
#include "services/media/prepare.h"
#endif

namespace orvan::cli {

namespace {

using library::Change;

// The rest of the arguments as ids (at least one).
std::vector<std::string> take_ids(Args& args, const std::string& what) {
    std::vector<std::string> ids{take_positional(args, what)};
    while (!args.empty()) ids.push_back(take_positional(args, what));
    return ids;
}

void note_unknown(CliContext& ctx, const library::Library& lib, const std::vector<std::string>& ids) {
    for (const auto& id : ids)
        if (!lib._get_by_id(id)) ctx.err << "Entrée introuvable, ignorée : " << id << "\n";
}

int folder_new(CliContext& ctx, Args args) {
    std::string parent;
    const bool has_parent = take_option(args, "--parent", parent);
    const std::string name = take_positional(args, "folder new NOM [--parent ID]");
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    std::optional<std::string> where;
    if (has_parent && !parent.empty()) where = parent;
    library::FolderResult r;
    const int code = update_or_fail(ctx, *lib, [&](library::Games& games) -> std::optional<Change> {
        r = library::create_folder(games, name, where, clock::unix_seconds(std::chrono::system_clock::now()));
        if (!r.ok()) return std::nullopt;
        return Change{Change::Kind::Added, {r.folder->id()}, true, false};
    });
    if (!r.ok()) {
        ctx.err << r.error << "\n";
        return 1;
    }
    if (code) return code;
    ctx.out << r.folder->id() << "\n";
    return 0;
}

int folder_rename(CliContext& ctx, Args args) {
    const std::string id = take_positional(args, "folder rename ID NOM");
    const std::string name = take_positional(args, "folder rename ID NOM");
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    library::FolderResult r;
    const int code = update_or_fail(ctx, *lib, [&](library::Games& games) -> std::optional<Change> {
        r = library::rename_folder(games, id, name);
        if (!r.ok()) return std::nullopt;
        return Change{Change::Kind::Edited, {id}, false, false};
    });
    if (!r.ok()) {
        ctx.err << r.error << "\n";
        return 1;
    }
    return code;
}

int folder_rm(CliContext& ctx, Args args) {
    const std::string id = take_positional(args, "folder rm ID");
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    bool found = false;
    const int code = update_or_fail(ctx, *lib, [&](library::Games& games) -> std::optional<Change> {
        found = library::delete_folder(games, id).has_value();
        if (!found) return std::nullopt;
        return Change{Change::Kind::Removed, {id}, true, false};
    });
    if (!found) {
        ctx.err << "Dossier introuvable : " << id << "\n";
        return 1;
    }
    return code;
}

int folder_tree(CliContext& ctx, Args args) {
    expect_no_more(args);
    library::Library lib(ctx.paths.db_file);
    lib.load();
    for (const auto& row : library::folder_tree_rows(library::_collect_folder_tree(lib.games())))
        ctx.out << std::string(static_cast<size_t>(row.depth) * 2, ' ') << row.title << '\t' << row.id << '\n';
    return 0;
}

// The icon file through media preparation (snapshot, enhanced copy), as the window does. The
// video snapshot needs a GUI application: an off-screen one is made for the call when the
// process has none.
#ifdef ORVAN_CLI_MEDIA
std::string prepare_icon(const std::filesystem::path& file) {
    return with_offscreen_gui([&] { return services::prepare_icon_media(services::to_qpath(file)).toStdString(); });
}
#endif

}  // namespace

int cmd_folder(CliContext& ctx, Args args) {
    const std::string sub = take_positional(args, "sous-commande manquante (new, rename, rm, tree)");
    if (sub == "new") return folder_new(ctx, std::move(args));
    if (sub == "rename") return folder_rename(ctx, std::move(args));
    if (sub == "rm") return folder_rm(ctx, std::move(args));
    if (sub == "tree") return folder_tree(ctx, std::move(args));
    throw UsageError{"sous-commande folder inconnue : " + sub};
}

int cmd_move(CliContext& ctx, Args args) {
    std::string to;
    if (!take_option(args, "--to", to)) throw UsageError{"move ID… --to ID_DOSSIER|root"};
    const auto ids = take_ids(args, "move ID… --to ID_DOSSIER|root");
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    std::optional<std::string> destination;
    if (to != "root") {
        if (!library::find_folder(lib->games(), to)) {
            ctx.err << "Dossier introuvable : " << to << "\n";
            return 1;
        }
        destination = to;
    }
    note_unknown(ctx, *lib, ids);
    size_t n = 0;
    if (int code = update_or_fail(ctx, *lib, [&](library::Games& games) -> std::optional<Change> {
            n = library::move_to_folder(games, ids, destination);
            if (n == 0) return std::nullopt;
            return Change{Change::Kind::Moved, ids, false, false};
        }))
        return code;
    if (n == 0) return 0;
    ctx.out << library::moved_text(n) << "\n";
    return 0;
}

int cmd_remove(CliContext& ctx, Args args) {
    const auto ids = take_ids(args, "remove ID…");
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    note_unknown(ctx, *lib, ids);
    library::DeleteResult r;
    if (int code = update_or_fail(ctx, *lib, [&](library::Games& games) -> std::optional<Change> {
            r = library::delete_selected(games, ids);
            if (r.removed() == 0) return std::nullopt;
            if (r.removed() > 1)
                (void)library::history::keep_version(ctx.paths.db_file, library::history::Reason::Delete);
            return Change{Change::Kind::Removed, r.removed_ids, true, true};
        }))
        return code;
    ctx.out << library::removed_text(r.removed()) << "\n";
    return 0;
}

int cmd_favorite(CliContext& ctx, Args args) {
    const std::string id = take_positional(args, "favorite ID");
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    const library::GamePtr g = entry_or_fail(ctx, *lib, id);
    if (!g) return 1;
    const auto now = library::toggle_favorite(*g);
    if (!now) {
        ctx.err << "« " << g->name() << " » est un dossier : pas de favori\n";
        return 1;
    }
    if (int code = commit_or_fail(ctx, *lib, {Change::Kind::Edited, {id}, false, false})) return code;
    ctx.out << (*now ? "true" : "false") << "\n";
    return 0;
}

int cmd_edit(CliContext& ctx, Args args) {
    library::EntryEdit edit;
    std::string value;
    if (take_option(args, "--name", value)) edit.name = value;
    if (take_option(args, "--profile", value)) edit.profile = value;
    if (take_option(args, "--tags", value)) edit.tags = value;
    std::string icon;
    const bool has_icon = take_option(args, "--icon", icon);
    const std::string id = take_positional(args, "edit ID [--name N] [--profile P] [--tags T] [--icon FICHIER]");
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    const library::GamePtr g = entry_or_fail(ctx, *lib, id);
    if (!g) return 1;
    if (g->is_folder() && (edit.profile || edit.tags)) {
        ctx.err << "« " << g->name() << " » est un dossier : --profile et --tags ne s'appliquent qu'aux jeux\n";
        return 1;
    }
    if (has_icon) {
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::absolute(platform::utf8_to_path(icon), ec);
        if (ec || !std::filesystem::is_regular_file(file, ec)) {
            ctx.err << "Fichier introuvable : " << icon << "\n";
            return 1;
        }
#ifdef ORVAN_CLI_MEDIA
        edit.icon = prepare_icon(file);
#else
        ctx.err << "Erreur : --icon (préparation des images) non disponible sous cette version\n";
        return 1;
#endif
    }
    if (!library::edit_selected(*g, edit)) return 0;
    return commit_or_fail(ctx, *lib, {Change::Kind::Edited, {id}, true, true});
}

int cmd_edit_bulk(CliContext& ctx, Args args) {
    std::string profile, tags;
    take_option(args, "--profile", profile);
    take_option(args, "--tags", tags);
    const auto ids = take_ids(args, "edit-bulk ID… [--profile P] [--tags T]");
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    note_unknown(ctx, *lib, ids);
    return update_or_fail(ctx, *lib, [&](library::Games& games) -> std::optional<Change> {
        if (library::edit_bulk(games, ids, profile, tags) == 0) return std::nullopt;
        return Change{Change::Kind::Edited, ids, true, true};
    });
}

}  // namespace orvan::cli
