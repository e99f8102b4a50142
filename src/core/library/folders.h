#pragma once
// Folders of the library as pure functions over the records: creation, renaming, deletion, the
// move rules, the descendant test and the folder tree of the "Envoyer vers" menu. A folder is a
// record whose `platform` is "Folder"; every entry names its folder in `parent` (none, or an
// empty text, at the root). The functions change records in place; committing is the caller's
// job. Any thread, but the library's records belong to the UI thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/library/game_record.h"

namespace orvan::library {

// The climb of the descendant test stops after this many steps (a looping chain ends).
inline constexpr int kDescendantStepLimit = 1000;

// Every record by id; the first one wins when an id occurs twice (as `_get_by_id`).
std::unordered_map<std::string, GamePtr> index_by_id(const Games& games);

// `_is_descendant_of`: `ancestor` is met when climbing from `child` through `parent` links.
// A missing record or an empty parent ends the climb with false; so do 1000 steps.
bool _is_descendant_of(const Games& games, const std::string& child, const std::string& ancestor);

// The folder with that id; none for an unknown id or an entry that is not a folder.
GamePtr find_folder(const Games& games, const std::string& id);

// What creating or renaming a folder gives.
struct FolderResult {
    GamePtr folder;      // the new or renamed folder; none on failure
    std::string error;   // French sentence when nothing was done
    bool ok() const { return folder != nullptr; }
};

// `create_folder`: appends a folder named `name` (surrounding blanks removed) inside `parent`
// (none: the root) with `added_ts` = `now_seconds`. A blank name or a parent that is not an
// existing folder changes nothing.
FolderResult create_folder(Games& games, std::string_view name,
                           const std::optional<std::string>& parent, long long now_seconds);

// `rename_folder`: stores the trimmed name. Not a folder, or a blank name: nothing changes.
FolderResult rename_folder(Games& games, const std::string& id, std::string_view name);

// What deleting one folder did.
struct DeletedFolder {
    std::optional<std::string> parent;  // the deleted folder's parent (none: the root)
    size_t moved_up = 0;                // entries moved from it into that parent
    // The folder to show when the deleted one was shown: its parent when that is an existing
    // folder, else the root.
    std::optional<std::string> show_next;
};

// `delete_folder` after the confirmation: the folder's direct content moves up one level
// (deeper levels stay where they are), then the folder record is removed. None when `id` is not
// a folder.
std::optional<DeletedFolder> delete_folder(Games& games, const std::string& id);

// The move rules of `_move_specific_ids_to_folder`: every existing entry of `ids` (each id once)
// gets `destination` as its `parent` and is counted, except the destination itself and a folder
// of which the destination is a descendant. With no destination (the root) every existing entry
// counts, also one that already was at the root. A destination that is not an existing folder
// moves nothing. Returns the count.
size_t move_to_folder(Games& games, const std::vector<std::string>& ids,
                      const std::optional<std::string>& destination);

// The text of a moved count: "{n} élément(s) déplacé(s).".
std::string moved_text(size_t n);

// `_collect_folder_tree`: every folder by id, and for each parent (none: the root, which an
// empty parent also means) the ids of its child folders sorted by name as a reader expects
// (text::name_sort_key), ties in library order.
struct FolderTree {
    std::unordered_map<std::string, GamePtr> nodes;
    std::map<std::optional<std::string>, std::vector<std::string>> children;
    const std::vector<std::string>& children_of(const std::optional<std::string>& parent) const;
};
FolderTree _collect_folder_tree(const Games& games);

// The title of a folder in the tree: its `name`, "(sans nom)" when the record has no name field.
std::string folder_title(const GameRecord& folder);

// One line of the folder tree, walked from the root depth first in the tree's order. Folders
// that cannot be reached from the root (their parent names a missing folder, or a loop) are not
// listed; each folder appears once.
struct FolderRow {
    int depth = 0;  // 0 for the folders at the root
    std::string id;
    std::string title;
    bool has_children = false;
};
std::vector<FolderRow> folder_tree_rows(const FolderTree& tree);

}  // namespace orvan::library
