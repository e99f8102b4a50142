#include "ui/discovery/merge_selection.h"

#include <chrono>
#include <cstdio>

#include "core/discovery/normalize.h"
#include "core/logging/log.h"
#include "core/utils/clock.h"
#include "ui/discovery/select_games_dialog.h"
#include "ui/prompts.h"

namespace orvan::ui {

namespace {

void inform(const SelectionHooks& hooks, const QString& text) {
    if (hooks.prompts) hooks.prompts->information(hooks.parent, app_title(), text);
}

}  // namespace

int _merge_with_selection(const library::Games& library, const library::Games& candidates,
                          const QString& title, const SelectionHooks& hooks,
                          const std::function<void(library::Games&)>& add_to_library) {
    const auto lg = log::get("discovery.scan");
    const auto result =
        hooks.normalize
            ? discovery::merge_scan_results(library, candidates, hooks.normalize)
            : discovery::merge_scan_results(library, candidates, discovery::_normalize_cmd);
    if (result.records.empty()) {
        lg.warning("Aucun nouveau jeu à ajouter");
        std::fputs("⚠️ Aucun nouveau jeu à ajouter\n", stdout);
        inform(hooks, QStringLiteral("Aucun nouveau jeu à ajouter."));
        return 0;
    }

    SelectGamesDialog dialog(result.records, hooks.cache_dir, hooks.parent);
    dialog.setWindowTitle(title);
    const bool accepted =
        hooks.run_dialog ? hooks.run_dialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) return 0;
    library::Games chosen = dialog.selected();
    if (chosen.empty()) {
        inform(hooks, QStringLiteral("Aucun jeu sélectionné."));
        return 0;
    }
    const long long now =
        hooks.now ? hooks.now() : clock::unix_seconds(std::chrono::system_clock::now());
    discovery::prepare_chosen(chosen, now);
    if (add_to_library) add_to_library(chosen);
    const int count = static_cast<int>(chosen.size());
    lg.info("{} jeu(x) ajouté(s)", count);
    inform(hooks, QString::number(count) + QStringLiteral(" jeu(x) ajouté(s)."));
    return count;
}

}  // namespace orvan::ui
