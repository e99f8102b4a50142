#pragma once
// What the view's action classes (folders, entries, context menus, checks) work with: the
// window as the parent of their boxes, the prompts, the library and its commit step, the view
// state, the grid and the preferences. Plain references handed out by the main window, which
// outlives them. UI thread only.

#include <QSet>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/library/library.h"

class QWidget;

namespace orvan::prefs {
class PrefsStore;
}

namespace orvan::ui {

class GameList;
class GridController;
class LibraryView;
class Prompts;

struct ViewContext {
    QWidget* window = nullptr;
    Prompts* prompts = nullptr;
    library::Library* library = nullptr;
    LibraryView* view = nullptr;
    GameList* grid = nullptr;
    GridController* grid_ctl = nullptr;
    prefs::PrefsStore* prefs = nullptr;
    // The window's commit step (save once, then refill and filter).
    std::function<library::CommitResult(const library::Change&)> commit;

    // `selected_game`: the record of the grid's current item; none without one.
    library::GamePtr current() const;
    // The ids of the selected grid items, in grid order.
    std::vector<std::string> selected_ids() const;
    // An icon file chosen with the media filter, through media preparation (snapshot, enhanced
    // copy; the chosen path when that fails); none when cancelled. `remember_dir` opens the
    // dialog in the last icon folder and remembers the chosen file's folder.
    std::optional<std::string> pick_icon(const QString& title, bool remember_dir) const;
    // An information box titled "OrvanThelis".
    void info(const QString& text) const;
};

QString to_q(const std::string& s);

}  // namespace orvan::ui
