#pragma once
// The operations on entries: adding a game by hand (six dialogs and the duplicate check),
// editing the current entry or the selection, changing icons, deleting and the favourite flag.
// The rules are those of core/library (entry_ops, manual_add); this class asks and commits.
// UI thread only.

#include <optional>
#include <string>

#include "ui/view/view_context.h"

namespace orvan::ui {

class FolderActions;

class EntryActions {
public:
    EntryActions(ViewContext ctx, FolderActions& folders) : m_ctx(std::move(ctx)), m_folders(folders) {}

    // Adds one game by hand; its id, none when a dialog stopped it or it is a duplicate.
    std::optional<std::string> add_game_dialog();
    // The same with the given folder shown for the duration (put back afterwards).
    std::optional<std::string> add_game_dialog_into(const std::string& folder_id);
    void edit_selected();
    void edit_bulk();
    // The current item with `single`, otherwise the selection.
    void change_icon_for_selected(bool single);
    void delete_selected();
    void toggle_favorite();

private:
    ViewContext m_ctx;
    FolderActions& m_folders;
};

}  // namespace orvan::ui
