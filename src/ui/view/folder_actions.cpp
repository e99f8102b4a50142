#include "ui/view/folder_actions.h"

#include <QMenu>
#include <chrono>

#include "core/library/folders.h"
#include "core/utils/clock.h"
#include "ui/prompts.h"
#include "ui/view/library_view.h"

namespace orvan::ui {

using library::Change;

library::GamePtr FolderActions::folder(const std::string& id) const {
    library::GamePtr g = m_ctx.library->_get_by_id(id);
    return g && g->is_folder() ? g : nullptr;
}

void FolderActions::open_folder(const std::string& id) {
    if (!folder(id)) return;
    m_ctx.view->set_current_folder(id);
    m_ctx.view->apply_filters(false);
}

void FolderActions::go_up_folder() {
    std::optional<std::string> next;
    if (const auto& cur = m_ctx.view->current_folder()) {
        if (library::GamePtr f = m_ctx.library->_get_by_id(*cur)) {
            const auto parent = f->parent();
            if (parent && folder(*parent)) next = parent;
        }
    }
    m_ctx.view->set_current_folder(next);
    m_ctx.view->apply_filters(false);
}

std::optional<std::string> FolderActions::create_folder(const std::optional<std::string>& parent) {
    return create_folder_in(parent ? parent : m_ctx.view->current_folder());
}

std::optional<std::string> FolderActions::create_folder_in(const std::optional<std::string>& parent) {
    const auto name = m_ctx.prompts->get_text(m_ctx.window, QStringLiteral("Nouveau dossier"),
                                              QStringLiteral("Nom du dossier :"));
    if (!name || name->trimmed().isEmpty()) return std::nullopt;
    library::FolderResult r;
    m_ctx.library->update([&](library::Games& games) -> std::optional<Change> {
        r = library::create_folder(games, name->toStdString(), parent,
                                   clock::unix_seconds(std::chrono::system_clock::now()));
        if (!r.ok()) return std::nullopt;
        return Change{Change::Kind::Added, {r.folder->id()}, false, false};
    });
    if (!r.ok()) return std::nullopt;
    m_ctx.commit({Change::Kind::Added, {r.folder->id()}, false, false});
    return r.folder->id();
}

void FolderActions::rename_folder(const std::string& id) {
    library::GamePtr f = folder(id);
    if (!f) return;
    const auto name = m_ctx.prompts->get_text(m_ctx.window, QStringLiteral("Renommer le dossier"),
                                              QStringLiteral("Nouveau nom :"), to_q(f->name()));
    if (!name) return;
    bool renamed = false;
    m_ctx.library->update([&](library::Games& games) -> std::optional<Change> {
        renamed = library::rename_folder(games, id, name->toStdString()).ok();
        return std::nullopt;  // committed below, through the window
    });
    if (renamed) m_ctx.commit({Change::Kind::Edited, {id}, false, false});
}

void FolderActions::delete_folder(const std::string& id) {
    if (!folder(id)) return;
    if (!m_ctx.prompts->question(m_ctx.window, app_title(),
                                 QStringLiteral("Supprimer ce dossier ? (les éléments seront remontés d’un niveau)")))
        return;
    std::optional<library::DeletedFolder> done;
    m_ctx.library->update([&](library::Games& games) -> std::optional<Change> {
        done = library::delete_folder(games, id);
        return std::nullopt;
    });
    if (!done) return;
    if (m_ctx.view->current_folder() == id) m_ctx.view->set_current_folder(done->show_next);
    m_ctx.commit({Change::Kind::Removed, {id}, false, false});
}

void FolderActions::change_folder_icon(const std::string& id) {
    library::GamePtr f = folder(id);
    if (!f) return;
    const auto icon = m_ctx.pick_icon(QStringLiteral("Icône de dossier (image/vidéo)"), true);
    if (!icon) return;
    f->set("icon", *icon);
    m_ctx.commit({Change::Kind::Edited, {id}, false, false});
}

void FolderActions::move_selection_to_folder(const std::string& id) {
    if (!folder(id)) return;
    const auto ids = m_ctx.selected_ids();
    if (ids.empty()) {
        m_ctx.info(QStringLiteral("Sélectionne des éléments à déplacer."));
        return;
    }
    _move_specific_ids_to_folder(ids, id);
}

void FolderActions::_move_specific_ids_to_folder(const std::vector<std::string>& ids,
                                                 const std::optional<std::string>& destination) {
    if (ids.empty()) {
        m_ctx.info(QStringLiteral("Aucun élément sélectionné."));
        return;
    }
    size_t n = 0;
    m_ctx.library->update([&](library::Games& games) -> std::optional<Change> {
        n = library::move_to_folder(games, ids, destination);
        return std::nullopt;
    });
    if (n == 0) return;
    m_ctx.commit({Change::Kind::Moved, ids, false, false});
    m_ctx.info(to_q(library::moved_text(n)));
}

void FolderActions::create_subfolder_and_move_selection(const std::optional<std::string>& parent) {
    const auto ids = m_ctx.selected_ids();  // taken first: the creation rebuilds the grid
    const auto made = create_folder_in(parent);
    if (made && !ids.empty()) _move_specific_ids_to_folder(ids, made);
}

void FolderActions::create_subfolder_and_move_specific_ids(const std::optional<std::string>& parent,
                                                           const std::vector<std::string>& ids) {
    if (const auto made = create_folder_in(parent)) _move_specific_ids_to_folder(ids, made);
}

void FolderActions::_populate_send_to_menu(QMenu* menu, const std::vector<std::string>& ids, bool home,
                                           bool current) {
    if (home)
        menu->addAction(QStringLiteral("Accueil (racine)"),
                        [this, ids] { _move_specific_ids_to_folder(ids, std::nullopt); });
    const auto shown = m_ctx.view->current_folder();
    if (current && shown) {
        menu->addAction(QStringLiteral("Dossier courant"), [this, ids, shown] { _move_specific_ids_to_folder(ids, shown); });
        menu->addAction(QStringLiteral("Créer un sous-dossier ici… et déplacer"),
                        [this, ids, shown] { create_subfolder_and_move_specific_ids(shown, ids); });
    }
    if (home || current) menu->addSeparator();
    const library::FolderTree tree = library::_collect_folder_tree(m_ctx.library->games());
    if (tree.nodes.empty()) {
        menu->addAction(QStringLiteral("Aucun dossier (créez-en un d’abord)"))->setEnabled(false);
        return;
    }
    // The rows come depth first from the root; each level's menu is the last one opened above it.
    std::vector<QMenu*> level{menu->addMenu(QStringLiteral("Dossiers"))};
    for (const library::FolderRow& row : library::folder_tree_rows(tree)) {
        level.resize(static_cast<size_t>(row.depth) + 1);
        QMenu* into = level.back();
        const std::string id = row.id;
        if (!row.has_children) {
            into->addAction(to_q(row.title), [this, ids, id] { _move_specific_ids_to_folder(ids, id); });
            continue;
        }
        QMenu* sub = into->addMenu(to_q(row.title));
        sub->addAction(QStringLiteral("— Déplacer ici —"), [this, ids, id] { _move_specific_ids_to_folder(ids, id); });
        sub->addAction(QStringLiteral("Créer sous-dossier ici… et déplacer"),
                       [this, ids, id] { create_subfolder_and_move_specific_ids(id, ids); });
        sub->addSeparator();
        level.push_back(sub);
    }
}

}  // namespace orvan::ui
