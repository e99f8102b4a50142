#include "ui/view/entry_actions.h"

#include <chrono>

#include "core/library/entry_ops.h"
#include "core/library/history.h"
#include "core/library/manual_add.h"
#include "core/logging/log.h"
#include "core/utils/clock.h"
#include "ui/prompts.h"
#include "ui/view/folder_actions.h"
#include "ui/view/library_view.h"

namespace orvan::ui {

using library::Change;

namespace {

// Puts the folder being shown back when it goes out of scope, also when the addition fails.
class ShownFolderGuard {
public:
    ShownFolderGuard(LibraryView& view, const std::string& folder) : m_view(view), m_previous(view.current_folder()) {
        m_view.set_current_folder(folder);
    }
    ~ShownFolderGuard() { m_view.set_current_folder(m_previous); }
    ShownFolderGuard(const ShownFolderGuard&) = delete;
    ShownFolderGuard& operator=(const ShownFolderGuard&) = delete;

private:
    LibraryView& m_view;
    std::optional<std::string> m_previous;
};

}  // namespace

std::optional<std::string> EntryActions::add_game_dialog() {
    Prompts& p = *m_ctx.prompts;
    QWidget* w = m_ctx.window;
    const auto name = p.get_text(w, QStringLiteral("Nom du jeu"), QStringLiteral("Entrez le nom du jeu :"));
    if (!name || name->trimmed().isEmpty()) return std::nullopt;
    const auto command = p.open_file(w, QStringLiteral("Sélectionner l'exécutable / raccourci / URL"), QString(),
                                     QStringLiteral("Programmes (*.exe *.lnk *.bat *.cmd *.url);;Tous (*.*)"));
    if (!command || command->isEmpty()) return std::nullopt;
    library::ManualAdd in;
    in.name = name->toStdString();
    in.command = command->toStdString();
    in.icon = m_ctx.pick_icon(QStringLiteral("Icône (image/vidéo)"), false);
    in.args = p.get_text(w, QStringLiteral("Arguments"), QStringLiteral("Arguments (optionnels) :")).value_or(QString()).toStdString();
    in.profile = p.get_text(w, QStringLiteral("Profil"), QStringLiteral("Profil (All par défaut) :"), QStringLiteral("All"))
                     .value_or(QString())
                     .toStdString();
    if (in.profile.empty()) in.profile = "All";
    in.tags = p.get_text(w, QStringLiteral("Tags"), QStringLiteral("Tags (virgules) :")).value_or(QString()).toStdString();
    in.parent = m_ctx.view->current_folder();
    if (!in.parent) {
        if (library::GamePtr cur = m_ctx.current(); cur && cur->is_folder()) in.parent = cur->id();
    }
    const library::ManualAddCheck check = library::check_manual_add(m_ctx.library->games(), in);
    if (!check.ok()) {
        m_ctx.info(to_q(check.message));
        return std::nullopt;
    }
    library::GamePtr rec = library::build_manual_record(in, clock::unix_seconds(std::chrono::system_clock::now()));
    m_ctx.library->append(rec);
    m_ctx.commit({Change::Kind::Added, {rec->id()}, true, true});
    return rec->id();
}

std::optional<std::string> EntryActions::add_game_dialog_into(const std::string& folder_id) {
    ShownFolderGuard shown(*m_ctx.view, folder_id);
    return add_game_dialog();
}

void EntryActions::edit_selected() {
    library::GamePtr g = m_ctx.current();
    if (!g) return;
    Prompts& p = *m_ctx.prompts;
    QWidget* w = m_ctx.window;
    if (g->is_folder()) {
        const std::string id = g->id();
        m_folders.rename_folder(id);
        if (p.question(w, QStringLiteral("Icône du dossier"),
                       QStringLiteral("Voulez-vous changer l’icône du dossier maintenant ?")))
            m_folders.change_folder_icon(id);
        return;
    }
    library::EntryEdit edit;
    if (auto v = p.get_text(w, QStringLiteral("Éditer nom"), QStringLiteral("Nom :"), to_q(g->name()))) edit.name = v->toStdString();
    const std::string profile = g->has("profile") && !g->profile().empty() ? g->profile() : "All";
    if (auto v = p.get_text(w, QStringLiteral("Profil"), QStringLiteral("Profil :"), to_q(profile))) edit.profile = v->toStdString();
    if (auto v = p.get_text(w, QStringLiteral("Tags"), QStringLiteral("Tags (virgules) :"), to_q(g->tags()))) edit.tags = v->toStdString();
    edit.icon = m_ctx.pick_icon(QStringLiteral("Icône (image/vidéo)"), false);
    library::edit_selected(*g, edit);
    m_ctx.commit({Change::Kind::Edited, {g->id()}, true, true});
}

void EntryActions::edit_bulk() {
    const auto ids = m_ctx.selected_ids();
    if (ids.empty()) {
        m_ctx.info(QStringLiteral("Sélectionne un ou plusieurs jeux puis réessaie."));
        return;
    }
    Prompts& p = *m_ctx.prompts;
    const auto profile = p.get_text(m_ctx.window, QStringLiteral("Édition de masse"),
                                    QStringLiteral("Profil à appliquer (laisser vide = ne pas changer):"));
    if (!profile) return;
    const auto tags = p.get_text(m_ctx.window, QStringLiteral("Édition de masse"),
                                 QStringLiteral("Tags à appliquer (laisser vide = ne pas changer):"));
    if (!tags) return;
    m_ctx.library->update([&](library::Games& games) -> std::optional<Change> {
        library::edit_bulk(games, ids, profile->toStdString(), tags->toStdString());
        return std::nullopt;
    });
    m_ctx.commit({Change::Kind::Edited, ids, true, true});
}

void EntryActions::change_icon_for_selected(bool single) {
    std::vector<library::GamePtr> targets;
    if (single) {
        if (library::GamePtr g = m_ctx.current()) targets.push_back(g);
    } else {
        for (const auto& id : m_ctx.selected_ids())
            if (library::GamePtr g = m_ctx.library->_get_by_id(id)) targets.push_back(g);
    }
    if (targets.empty()) return;
    const auto icon = m_ctx.pick_icon(QStringLiteral("Nouvelle icône (image/vidéo)"), true);
    if (!icon) return;
    Change change{Change::Kind::Edited, {}, false, true};
    for (const auto& g : targets) {
        g->set("icon", *icon);
        change.ids.push_back(g->id());
    }
    m_ctx.commit(change);
}

void EntryActions::delete_selected() {
    std::vector<std::string> ids = m_ctx.selected_ids();
    if (ids.empty())
        if (library::GamePtr g = m_ctx.current()) ids.push_back(g->id());
    if (ids.empty()) return;
    if (!m_ctx.prompts->question(m_ctx.window, app_title(),
                                 QStringLiteral("Supprimer %1 élément(s) ?").arg(ids.size())))
        return;
    library::DeleteResult r;
    m_ctx.library->update([&](library::Games& games) -> std::optional<Change> {
        r = library::delete_selected(games, ids);
        return std::nullopt;
    });
    // A bulk delete can be undone from the kept versions: the file still holds the entries.
    if (r.removed() > 1) {
        (void)m_ctx.library->wait_for_saves();  // the version is read from a file not being replaced
        if (const std::string error = library::history::keep_version(m_ctx.library->store().file(),
                                                                     library::history::Reason::Delete);
            !error.empty())
            log::get("ui.view").warning("Version de la bibliothèque non conservée: {}", error);
    }
    // The folder being shown went with the selection: back to the root.
    if (const auto& shown = m_ctx.view->current_folder();
        shown && std::find(r.removed_ids.begin(), r.removed_ids.end(), *shown) != r.removed_ids.end())
        m_ctx.view->set_current_folder(std::nullopt);
    m_ctx.commit({Change::Kind::Removed, r.removed_ids, true, true});
}

void EntryActions::toggle_favorite() {
    library::GamePtr g = m_ctx.current();
    if (!g || !library::toggle_favorite(*g)) return;
    m_ctx.commit({Change::Kind::Edited, {g->id()}, false, false});
}

}  // namespace orvan::ui
