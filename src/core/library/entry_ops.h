#pragma once
// The rules of the operations on entries: deleting a selection, the favourite flag, editing one
// entry or a selection. Pure functions over the records; they change records in place and
// committing is the caller's job. Any thread, but the library's records belong to the UI thread.

#include <optional>
#include <string>
#include <vector>

#include "core/library/game_record.h"

namespace orvan::library {

// What `delete_selected` removed.
struct DeleteResult {
    std::vector<std::string> removed_ids;  // in library order
    size_t removed() const { return removed_ids.size(); }
};

// `delete_selected` after the confirmation: walks the library in order; the content of every
// selected folder moves into that folder's parent (so a selected folder and its selected
// sub-folder both end up emptied into the outer folder's parent); then the selected records
// are removed. Unknown ids are ignored. Only library entries go; no file is touched.
DeleteResult delete_selected(Games& games, const std::vector<std::string>& ids);

// The text of a removed count: "{n} élément(s) supprimé(s).".
std::string removed_text(size_t n);

// `toggle_favorite`: inverts `favorite` of a game and gives the new value; a folder is left
// alone (no value).
std::optional<bool> toggle_favorite(GameRecord& g);

// The answers of the edit dialogs; no value is a dialog cancelled (or an option not given).
struct EntryEdit {
    std::optional<std::string> name;     // not blank: the trimmed text
    std::optional<std::string> profile;  // not empty: the text as typed (games only)
    std::optional<std::string> tags;     // the text, which may be empty (games only)
    std::optional<std::string> icon;     // the prepared media path
};

// `edit_selected`'s rules for one entry; a folder takes only the name (renaming) and the icon.
// Returns whether a field changed.
bool edit_selected(GameRecord& g, const EntryEdit& edit);

// `edit_bulk`'s rules: every selected game (folders are left alone) takes the profile and the
// tags that are not blank, trimmed; blank answers leave the field as it is. Returns how many
// records changed.
size_t edit_bulk(Games& games, const std::vector<std::string>& ids, const std::string& profile,
                 const std::string& tags);

}  // namespace orvan::library
