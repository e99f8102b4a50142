#pragma once
// The folder operations of the window: navigation, creating, renaming, deleting and re-iconing
// folders, moving entries between folders and the "Envoyer vers" menu tree. The rules are those
// of core/library/folders; this class asks the questions and commits. UI thread only.

#include <optional>
#include <string>
#include <vector>

#include "ui/view/view_context.h"

class QMenu;

namespace orvan::ui {

class FolderActions {
public:
    explicit FolderActions(ViewContext ctx) : m_ctx(std::move(ctx)) {}

    void open_folder(const std::string& id);
    void go_up_folder();
    // Asks for a name; the new folder's id, none when cancelled or blank. Without `parent` the
    // folder goes into the folder being shown.
    std::optional<std::string> create_folder(const std::optional<std::string>& parent = std::nullopt);
    // `create_folder` with an explicit place: none means the root.
    std::optional<std::string> create_folder_in(const std::optional<std::string>& parent);
    void rename_folder(const std::string& id);
    void delete_folder(const std::string& id);
    void change_folder_icon(const std::string& id);
    void move_selection_to_folder(const std::string& id);
    void _move_specific_ids_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& destination);
    void create_subfolder_and_move_selection(const std::optional<std::string>& parent);
    void create_subfolder_and_move_specific_ids(const std::optional<std::string>& parent,
                                                const std::vector<std::string>& ids);
    // Fills `menu` with the move targets of `ids` (fixed now, whatever the grid shows later).
    void _populate_send_to_menu(QMenu* menu, const std::vector<std::string>& ids, bool home, bool current);

private:
    library::GamePtr folder(const std::string& id) const;

    ViewContext m_ctx;
};

}  // namespace orvan::ui
