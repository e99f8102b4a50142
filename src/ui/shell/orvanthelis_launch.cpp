// The main window's launch of the selected entry: the notice at once, the start off the UI
// thread (the OS layer waits a few seconds for the opener's verdict), then, on the UI thread,
// the error box or the counted and saved launch.
#include "core/library/launch.h"
#include "core/logging/log.h"
#include "platform/os.h"
#include "ui/off_ui_thread.h"
#include "ui/shell/orvanthelis.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

namespace orvan::ui {

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("ui.shell");
    return l;
}

}  // namespace

void OrvanThelis::launch_selected() {
    library::GamePtr g = selected_game();
    if (!g || g->is_folder()) return;
    // The notice comes first, so it shows even when the start then fails.
    _show_launch_toast(QStringLiteral("Lancement en cours…\n") + QString::fromStdString(g->name()), 1800);
    try {
        library::LaunchOutcome planned = library::prepare_launch(*g);
        if (planned.status != library::LaunchOutcome::Status::Planned) {
            if (planned.status == library::LaunchOutcome::Status::Failed)
                prompts().critical(this, app_title(),
                                   QString::fromStdString(library::launch_error_text(planned.error)));
            return;
        }
        const library::LaunchAction action = *planned.action;
        ++m_launches_pending;
        run_off_ui_thread(
            this, [action] { return library::start_launch(action, platform::os()); },
            [this, id = g->id(), planned = std::move(planned)](const platform::OpResult& started) mutable {
                _finish_launch(id, std::move(planned), started);
            });
    } catch (const std::exception& e) {
        logger().exception("Erreur de lancement");
        prompts().critical(this, app_title(), QString::fromStdString(library::launch_error_text(e.what())));
    }
}

void OrvanThelis::_finish_launch(const std::string& id, library::LaunchOutcome planned,
                                 const platform::OpResult& started) {
    --m_launches_pending;
    try {
        library::GamePtr g = m_library._get_by_id(id);
        if (!g) {
            // Removed while it was starting: there is nothing left to count.
            if (!started.ok)
                prompts().critical(this, app_title(), QString::fromStdString(library::launch_error_text(started.error)));
            return;
        }
        const library::LaunchOutcome outcome = library::finish_launch(*g, std::move(planned), started);
        if (!outcome.ok()) {
            prompts().critical(this, app_title(), QString::fromStdString(library::launch_error_text(outcome.error)));
            return;
        }
        commit({library::Change::Kind::Edited, {id}, false, false});
        // The launched entry stays the current one, so Return launches it again.
        if (m_grid) m_grid->select_id(QString::fromStdString(id));
    } catch (const std::exception& e) {
        logger().exception("Erreur de lancement");
        prompts().critical(this, app_title(), QString::fromStdString(library::launch_error_text(e.what())));
    }
}

}  // namespace orvan::ui
