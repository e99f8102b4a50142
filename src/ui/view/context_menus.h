#pragma once
// The grid's context menu: one menu for a folder, one for a game, one for empty space, each
// ending with "Raccourcis clavier (F1)". It applies the selection rules of a right click, shows
// the menu at the click and selects the remembered entries again when it closes. The actions
// are the window's operations, handed in. UI thread only.

#include <QPoint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/view/view_context.h"

class QMenu;

namespace orvan::ui {

class EntryActions;
class FolderActions;

// The operations the menus reach that are not folder or entry actions.
struct MenuOperations {
    std::function<void()> launch_selected;
    std::function<void()> show_properties;
    std::function<void()> show_shortcuts;
    // Adds the entries built elsewhere to the game menu, at their place: after "Changer
    // l'icône…" (`after_icon`: "Icône depuis SteamGridDB…") and before "Supprimer"
    // (`before_delete`: "🗑️ Désinstaller…"). Unset: those entries are left out.
    std::function<void(QMenu&, const std::string& id)> after_icon;
    std::function<void(QMenu&)> before_delete;
};

class ContextMenus {
public:
    ContextMenus(ViewContext ctx, FolderActions& folders, EntryActions& entries, MenuOperations ops)
        : m_ctx(std::move(ctx)), m_folders(folders), m_entries(entries), m_ops(std::move(ops)) {}

    // Shows the menu modally; the tests replace it to read the menu and pick an entry.
    std::function<void(QMenu& menu, const QPoint& global)> exec_menu;

    // Connected to the grid's `requestContextMenu`: any failure becomes a log entry and the box
    // "Erreur menu contextuel:".
    void _open_context_menu_from_grid(const QPoint& pos, const QString& id);
    // `pos` in viewport coordinates; `item` the one under it (none: looked up at `pos`).
    void open_context_menu(const QPoint& pos, QString id);

private:
    void fill_folder_menu(QMenu& m, const library::GameRecord& folder, const std::vector<std::string>& selection,
                          const std::vector<std::string>& targets);
    void fill_game_menu(QMenu& m, const std::string& id, const std::vector<std::string>& targets);
    void fill_empty_menu(QMenu& m, const std::vector<std::string>& selection);

    ViewContext m_ctx;
    FolderActions& m_folders;
    EntryActions& m_entries;
    MenuOperations m_ops;
};

}  // namespace orvan::ui
