#include "ui/view/view_context.h"

#include <QFileInfo>
#include <QItemSelectionModel>

#include "core/utils/prefs.h"
#include "platform/os.h"
#include "services/icons/folder_icon.h"
#include "services/media/prepare.h"
#include "ui/prompts.h"
#include "ui/view/game_list.h"

namespace orvan::ui {

QString to_q(const std::string& s) {
    return QString::fromStdString(s);
}

library::GamePtr ViewContext::current() const {
    const QString id = grid ? grid->current_id() : QString();
    return id.isEmpty() ? nullptr : library->_get_by_id(id.toStdString());
}

std::vector<std::string> ViewContext::selected_ids() const {
    std::vector<std::string> ids;
    if (!grid) return ids;
    for (const QString& id : grid->selected_ids()) ids.push_back(id.toStdString());
    return ids;
}

std::optional<std::string> ViewContext::pick_icon(const QString& title, bool remember_dir) const {
    const QString dir = remember_dir ? to_q(prefs->_get_last_icon_dir(platform::os())) : QString();
    const std::optional<QString> chosen = prompts->open_file(window, title, dir, services::media_file_filter());
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    if (remember_dir) prefs->_set_last_icon_dir(QFileInfo(*chosen).absolutePath().toStdString());
    return services::prepare_icon_media(*chosen).toStdString();
}

void ViewContext::info(const QString& text) const {
    prompts->information(window, app_title(), text);
}

}  // namespace orvan::ui
