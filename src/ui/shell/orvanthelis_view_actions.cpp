// The main window's folder, entry, context-menu, properties and check operations: each forwards
// in one line to the class that carries it (ui/view), built over one ViewContext.
#include "core/library/checks.h"
#include "core/discovery/normalize.h"
#include "core/logging/log.h"
#include "ui/shell/orvan_application.h"
#include "ui/shell/orvanthelis.h"
#include "ui/shell/shortcuts_dialog.h"
#include "ui/view/broken_entries_dialog.h"
#include "ui/view/context_menus.h"
#include "ui/view/entry_actions.h"
#include "ui/view/folder_actions.h"
#include "ui/view/game_list.h"
#include <QMenu>
#include <QScopeGuard>
#include <QThreadPool>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include "ui/off_ui_thread.h"
#include "ui/view/properties_dialog.h"

namespace orvan::ui {

ViewContext OrvanThelis::view_context() {
    ViewContext c;
    c.window = this;
    c.prompts = &prompts();
    c.library = &m_library;
    c.view = m_view;
    c.grid = m_grid;
    c.grid_ctl = m_grid_ctl.get();
    c.prefs = &m_prefs;
    c.commit = [this](const library::Change& change) { return commit(change); };
    return c;
}

void OrvanThelis::make_view_actions() {
    m_folders = std::make_unique<FolderActions>(view_context());
    m_entries = std::make_unique<EntryActions>(view_context(), *m_folders);
    MenuOperations ops;
    ops.launch_selected = [this] { launch_selected(); };
    ops.show_properties = [this] { show_properties(); };
    ops.show_shortcuts = [this] { show_shortcuts(); };
    // Like the other entries of the game menu, these two act on the current item / selection.
    ops.after_icon = [this](QMenu& m, const std::string&) {
        m.addAction(QStringLiteral("Icône depuis SteamGridDB…"), this, guard([this] { icon_from_web(); }));
    };
    ops.before_delete = [this](QMenu& m) {
        m.addAction(QStringLiteral("🗑️ Désinstaller…"), this, guard([this] { uninstall_selected(); }));
    };
    m_menus = std::make_unique<ContextMenus>(view_context(), *m_folders, *m_entries, std::move(ops));
    connect(m_grid, &GameList::requestContextMenu, this,
            guard([this](const QPoint& pos, const QString& id) { _open_context_menu_from_grid(pos, id); }));
}

void OrvanThelis::open_folder(const std::string& id) { m_folders->open_folder(id); }
void OrvanThelis::go_up_folder() { m_folders->go_up_folder(); }
std::optional<std::string> OrvanThelis::create_folder(const std::optional<std::string>& parent) {
    return m_folders->create_folder(parent);
}
void OrvanThelis::rename_folder(const std::string& id) { m_folders->rename_folder(id); }
void OrvanThelis::delete_folder(const std::string& id) { m_folders->delete_folder(id); }
void OrvanThelis::change_folder_icon(const std::string& id) { m_folders->change_folder_icon(id); }
void OrvanThelis::move_selection_to_folder(const std::string& id) { m_folders->move_selection_to_folder(id); }
void OrvanThelis::_move_specific_ids_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& to) {
    m_folders->_move_specific_ids_to_folder(ids, to);
}
std::optional<std::string> OrvanThelis::add_game_dialog() { return m_entries->add_game_dialog(); }
std::optional<std::string> OrvanThelis::add_game_dialog_into(const std::string& folder_id) {
    return m_entries->add_game_dialog_into(folder_id);
}
void OrvanThelis::edit_selected() { m_entries->edit_selected(); }
void OrvanThelis::edit_bulk() { m_entries->edit_bulk(); }
void OrvanThelis::change_icon_for_selected(bool single) { m_entries->change_icon_for_selected(single); }
void OrvanThelis::delete_selected() { m_entries->delete_selected(); }
void OrvanThelis::toggle_favorite() { m_entries->toggle_favorite(); }
void OrvanThelis::_open_context_menu_from_grid(const QPoint& pos, const QString& id) {
    m_menus->_open_context_menu_from_grid(pos, id);
}
void OrvanThelis::open_context_menu(const QPoint& pos, const QString& id) { m_menus->open_context_menu(pos, id); }
void OrvanThelis::show_properties() { ui::show_properties(this, prompts(), selected_game(), run_properties); }
void OrvanThelis::verify_broken_entries() { ui::verify_broken_entries(view_context(), run_broken_entries); }

void OrvanThelis::show_shortcuts() {
    try {
        if (!m_shortcuts) m_shortcuts = new ShortcutsDialog(this);
        m_shortcuts->show();
        m_shortcuts->raise();
        m_shortcuts->activateWindow();
    } catch (const std::exception& e) {
        std::printf("Erreur show_shortcuts: %s\n", e.what());
    }
}

void OrvanThelis::run_shortcuts() {
    try {
        if (!m_shortcuts) m_shortcuts = new ShortcutsDialog(this);
        QPointer<ShortcutsDialog> dialog = m_shortcuts;
        // Modality and the on-top hint take hold when the window is shown: one already open
        // from F1 is shown anew, then goes back to a plain tool window.
        dialog->hide();
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->exec();  // shows, raises and activates it
        if (!dialog) return;
        dialog->setWindowModality(Qt::NonModal);
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    } catch (const std::exception& e) {
        std::printf("Erreur run_shortcuts: %s\n", e.what());
    }
}

std::vector<std::string> OrvanThelis::library_commands() const {
    std::vector<std::string> out;
    out.reserve(m_library.games().size());
    for (const auto& g : m_library.games()) out.push_back(g->command());
    return out;
}

void OrvanThelis::_deduplicate_library() {
    using Keys = std::unordered_map<std::string, std::string>;
    struct Keyed {
        Keys keys;
        bool distinct = true;  // no two commands share a key: nothing to merge
    };
    // The commands read with the library at start-up, else (or after a change since the
    // start-up asked for this check) gathered now.
    auto commands = std::make_shared<std::vector<std::string>>(std::exchange(m_start_commands, {}));
    if ((m_dedup_running && m_dedup_saw_change) || commands->size() != m_library.games().size())
        *commands = library_commands();
    m_dedup_running = true;
    m_dedup_saw_change = false;
    run_off_ui_thread(
        this,
        [commands] {
            auto shared = std::make_shared<Keyed>();  // handed over without a copy of the map
            Keyed& out = *shared;
            std::unordered_set<std::string> seen;
            for (const std::string& c : *commands) {
                auto it = out.keys.find(c);
                if (it == out.keys.end()) it = out.keys.emplace(c, discovery::_normalize_cmd(c)).first;
                else if (!it->second.empty()) out.distinct = false;  // the same command twice
                if (!it->second.empty() && out.distinct && !seen.insert(it->second).second) out.distinct = false;
            }
            return shared;
        },
        [this, count = commands->size()](std::shared_ptr<Keyed> result) {
            m_dedup_running = false;
            const Keyed& keyed = *result;
            // The map of every command is freed on a pool thread, not here.
            const auto release = qScopeGuard([&result] {
                QThreadPool::globalInstance()->start([r = std::move(result)]() mutable { r.reset(); });
            });
            // The usual start: every command its own key and every id its own, and the library
            // unchanged since the commands were read: nothing to merge, nothing to walk again.
            if (keyed.distinct && !m_dedup_saw_change && count == m_library.games().size() &&
                m_library.ids_all_distinct())
                return;
            try {
                // The library may have changed meanwhile: a command not seen is keyed now.
                const library::CommandKey key = [&keys = keyed.keys](const std::string& c) {
                    const auto it = keys.find(c);
                    return it != keys.end() ? it->second : discovery::_normalize_cmd(c);
                };
                (void)library::_deduplicate_library(m_library, key);  // its commit refills and filters
            } catch (const std::exception& e) {
                log::get("ui.shell").warning("Dédoublonnage de la bibliothèque impossible: {}", e.what());
            }
        });
}

}  // namespace orvan::ui
