#include "ui/view/context_menus.h"

#include <QMenu>
#include <QSet>

#include "core/logging/log.h"
#include "ui/prompts.h"
#include "ui/view/entry_actions.h"
#include "ui/view/folder_actions.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"
#include "ui/view/library_view.h"

namespace orvan::ui {

void ContextMenus::_open_context_menu_from_grid(const QPoint& pos, const QString& id) {
    try {
        open_context_menu(pos, id);
    } catch (const std::exception& e) {
        log::get("ui.view").exception("Erreur menu contextuel");
        m_ctx.prompts->critical(m_ctx.window, app_title(), QStringLiteral("Erreur menu contextuel:\n") + QString::fromUtf8(e.what()));
    }
}

void ContextMenus::open_context_menu(const QPoint& pos, QString id) {
    GameList* grid = m_ctx.grid;
    if (id.isEmpty() || grid->row_of(id) < 0) id = grid->id_at(pos);
    const bool on_item = !id.isEmpty();
    // A right click outside the selection makes the entry the selection; inside, all stays.
    if (on_item && !grid->is_selected(id)) {
        grid->clearSelection();
        grid->select_id(id);
        grid->set_selected(id, true);
    }
    const std::vector<std::string> selection = m_ctx.selected_ids();
    std::vector<std::string> targets = selection;
    const std::string item_id = id.toStdString();
    if (targets.empty() && on_item) targets.push_back(item_id);

    QMenu menu(m_ctx.window);
    if (on_item) {
        library::GamePtr g = m_ctx.library->_get_by_id(item_id);
        if (g && g->is_folder())
            fill_folder_menu(menu, *g, selection, targets);
        else
            fill_game_menu(menu, item_id, targets);
    } else {
        fill_empty_menu(menu, selection);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Raccourcis clavier (F1)"), [this] {
        if (m_ops.show_shortcuts) m_ops.show_shortcuts();
    });

    const QPoint global = grid->viewport()->mapToGlobal(pos);
    if (exec_menu)
        exec_menu(menu, global);
    else
        menu.exec(global);
    if (m_ctx.grid_ctl) {
        QSet<QString> keep;
        for (const auto& id : selection) keep.insert(to_q(id));
        m_ctx.grid_ctl->_apply_selection_ids(keep);
    }
}

void ContextMenus::fill_folder_menu(QMenu& m, const library::GameRecord& folder, const std::vector<std::string>& selection,
                                    const std::vector<std::string>& targets) {
    const std::string id = folder.id();
    m.addAction(QStringLiteral("Ouvrir le dossier ▶"), [this, id] { m_folders.open_folder(id); });
    m.addAction(QStringLiteral("Renommer…"), [this, id] { m_folders.rename_folder(id); });
    m.addAction(QStringLiteral("Changer l’icône…"), [this, id] { m_folders.change_folder_icon(id); });
    m.addAction(QStringLiteral("Ajouter un jeu ici…"), [this, id] { m_entries.add_game_dialog_into(id); });
    m.addAction(QStringLiteral("Nouveau sous-dossier…"), [this, id] { m_folders.create_folder_in(id); });
    m.addAction(QStringLiteral("Nouveau sous-dossier… et déplacer la sélection"),
                [this, id] { m_folders.create_subfolder_and_move_selection(id); });
    m.addSeparator();
    m_folders._populate_send_to_menu(m.addMenu(QStringLiteral("Envoyer vers ▶")), targets, true, true);
    if (!selection.empty() && !(selection.size() == 1 && selection.front() == id)) {
        m.addSeparator();
        m.addAction(QStringLiteral("Déplacer la sélection ici"), [this, id] { m_folders.move_selection_to_folder(id); });
    }
    m.addSeparator();
    m.addAction(QStringLiteral("Supprimer le dossier"), [this, id] { m_folders.delete_folder(id); });
    m.addSeparator();
    if (m_ctx.view->current_folder())
        m.addAction(QStringLiteral("← Dossier parent"), [this] { m_folders.go_up_folder(); });
    m.addSeparator();
    m.addAction(QStringLiteral("Nouveau dossier…"), [this] { m_folders.create_folder(); });
}

void ContextMenus::fill_game_menu(QMenu& m, const std::string& id, const std::vector<std::string>& targets) {
    m.addAction(QStringLiteral("Lancer ▶"), [this] {
        if (m_ops.launch_selected) m_ops.launch_selected();
    });
    m.addAction(QStringLiteral("Basculer ★"), [this] { m_entries.toggle_favorite(); });
    m.addAction(QStringLiteral("Propriétés…"), [this] {
        if (m_ops.show_properties) m_ops.show_properties();
    });
    m.addAction(QStringLiteral("Éditer"), [this] { m_entries.edit_selected(); });
    m.addAction(QStringLiteral("Changer l'icône…"), [this] { m_entries.change_icon_for_selected(true); });
    if (m_ops.after_icon) m_ops.after_icon(m, id);  // "Icône depuis SteamGridDB…"
    m.addSeparator();
    if (m_ops.before_delete) m_ops.before_delete(m);  // "🗑️ Désinstaller…"
    m.addAction(QStringLiteral("Supprimer"), [this] { m_entries.delete_selected(); });
    m.addSeparator();
    m_folders._populate_send_to_menu(m.addMenu(QStringLiteral("Envoyer vers ▶")), targets, true, true);
    m.addSeparator();
    if (m_ctx.view->current_folder())
        m.addAction(QStringLiteral("← Dossier parent"), [this] { m_folders.go_up_folder(); });
    m.addSeparator();
    m.addAction(QStringLiteral("Nouveau dossier…"), [this] { m_folders.create_folder(); });
}

void ContextMenus::fill_empty_menu(QMenu& m, const std::vector<std::string>& selection) {
    if (const auto shown = m_ctx.view->current_folder()) {
        m.addAction(QStringLiteral("Nouveau sous-dossier ici…"), [this, shown] { m_folders.create_folder_in(shown); });
        m.addAction(QStringLiteral("Nouveau sous-dossier ici… et déplacer la sélection"),
                    [this, shown] { m_folders.create_subfolder_and_move_selection(shown); });
        if (!selection.empty()) {
            m.addSeparator();
            m_folders._populate_send_to_menu(m.addMenu(QStringLiteral("Envoyer la sélection vers ▶")), selection, true,
                                             true);
        }
        m.addSeparator();
        m.addAction(QStringLiteral("← Dossier parent"), [this] { m_folders.go_up_folder(); });
        m.addSeparator();
    }
    m.addAction(QStringLiteral("Nouveau dossier…"), [this] { m_folders.create_folder(); });
    m.addSeparator();
    m.addAction(QStringLiteral("Ajouter un jeu…"), [this] { m_entries.add_game_dialog(); });
}

}  // namespace orvan::ui
