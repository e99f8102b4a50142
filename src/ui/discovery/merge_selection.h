#pragma once
// The end of a scan: the gathered records merged against the library, the selection dialog,
// and the ticked records handed to the library's owner, with the boxes that report each
// outcome. UI thread only.

#include <QString>
#include <filesystem>
#include <functional>

#include "core/discovery/merge.h"
#include "core/library/game_record.h"

class QWidget;

namespace orvan::ui {

class Prompts;
class SelectGamesDialog;

struct SelectionHooks {
    QWidget* parent = nullptr;
    Prompts* prompts = nullptr;
    std::filesystem::path cache_dir;  // thumbnails of the candidates' pictures
    // Runs the dialog modally; true when the user confirmed. Default: exec().
    std::function<bool(SelectGamesDialog&)> run_dialog;
    // The de-duplication key of a command. Default: `_normalize_cmd`.
    discovery::NormalizeFn normalize;
    // Seconds since the epoch for `added_ts`. Default: the system clock.
    std::function<long long()> now;
};

// `_merge_with_selection`: "Aucun nouveau jeu à ajouter." when the merge leaves nothing, else
// the dialog titled `title`; cancelled, nothing; confirmed with nothing ticked, "Aucun jeu
// sélectionné."; otherwise the ticked records (at the root, with `added_ts`) go to
// `add_to_library` (append, save, refresh) and "{count} jeu(x) ajouté(s)." is shown.
// Returns how many records were added.
int _merge_with_selection(const library::Games& library, const library::Games& candidates,
                          const QString& title, const SelectionHooks& hooks,
                          const std::function<void(library::Games&)>& add_to_library);

}  // namespace orvan::ui
