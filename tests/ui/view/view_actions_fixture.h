#pragma once
// The main window over a small library of folders and games, with the context menu read instead
// of shown: each right click records the menu's lines ("----" for a separator, as Qt collapses
// them) and may pick one entry by its path of texts.

#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "core/library/game_record.h"
#include "core/library/store.h"
#include "qt_support/artifacts.h"
#include "ui/view/context_menus.h"
#include "ui/view/game_list.h"
#include "../shell/window_fixture.h"

namespace orvan::testing {

inline library::GamePtr rec(const std::string& id, const std::string& name, const std::string& platform = "Custom",
                            const std::string& command = "", const std::optional<std::string>& parent = std::nullopt) {
    library::Json j = {{"id", id},           {"name", name}, {"platform", platform}, {"command", command},
                       {"args", ""},         {"workdir", ""}, {"icon", nullptr},     {"tags", ""},
                       {"profile", "All"},   {"favorite", false}, {"play_count", 0},   {"play_time_sec", 0},
                       {"last_played", nullptr}, {"parent", parent ? library::Json(*parent) : library::Json(nullptr)}};
    return std::make_shared<library::GameRecord>(j);
}

// The lines a user sees: separators collapsed (none first, last or twice in a row).
inline std::vector<std::string> menu_lines(const QMenu& m) {
    std::vector<std::string> out;
    for (QAction* a : m.actions()) {
        if (!a->isVisible()) continue;
        if (a->isSeparator()) {
            if (!out.empty() && out.back() != "----") out.push_back("----");
            continue;
        }
        out.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (inactif)"));
    }
    while (!out.empty() && out.back() == "----") out.pop_back();
    return out;
}

inline QAction* find_action(const QMenu& m, const std::vector<std::string>& path) {
    const QMenu* at = &m;
    for (size_t i = 0; i < path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : at->actions())
            if (a->text().toStdString() == path[i]) found = a;
        if (!found) return nullptr;
        if (i + 1 == path.size()) return found;
        if (!found->menu()) return nullptr;
        at = found->menu();
    }
    return nullptr;
}

inline QMenu* sub_menu(const QMenu& m, const std::vector<std::string>& path) {
    QAction* a = find_action(m, path);
    return a ? a->menu() : nullptr;
}

struct ViewFixture : WindowFixture {
    std::unique_ptr<ui::OrvanThelis> w;
    std::vector<std::string> lines;     // the last menu's lines
    std::vector<std::string> pick;      // the entry to choose in the next menu (empty: none)
    std::vector<std::vector<std::string>> sub_lines;  // lines of the sub-menus named in `read_sub`
    std::vector<std::vector<std::string>> read_sub;
    QString shot;                       // file name of a picture of the next menu

    ui::OrvanThelis& make(const library::Games& lib) {
        w = open(lib);
        w->resize(1280, 800);
        w->show();
        (void)QTest::qWaitForWindowExposed(w.get());
        w->context_menus()->exec_menu = [this](QMenu& m, const QPoint&) {
            lines = menu_lines(m);
            sub_lines.clear();
            for (const auto& path : read_sub) {
                QMenu* s = sub_menu(m, path);
                sub_lines.push_back(s ? menu_lines(*s) : std::vector<std::string>{"<absent>"});
            }
            if (!shot.isEmpty()) {
                m.popup(QPoint(0, 0));
                (void)QTest::qWaitForWindowExposed(&m);
                save_test_picture(m.grab().toImage(), QStringLiteral("menus"), shot);
                m.hide();
                shot.clear();
            }
            if (!pick.empty()) {
                QAction* a = find_action(m, pick);
                ASSERT_NE(a, nullptr) << pick.back();
                pick.clear();
                a->trigger();
            }
        };
        return *w;
    }
    // Right click on the entry `id` (empty: on empty space).
    void right_click(const std::string& id = {}) {
        const int row = id.empty() ? -1 : w->grid()->row_of(QString::fromStdString(id));
        if (!id.empty()) {
            ASSERT_GE(row, 0) << id;
        }
        const QPoint pos = row >= 0 ? w->grid()->visualRect(w->grid()->row_index(row)).center()
                                    : QPoint(5, w->grid()->viewport()->height() - 5);
        w->open_context_menu(pos, QString::fromStdString(id));
    }
    void select(const std::vector<std::string>& ids) {
        w->grid()->clearSelection();
        for (const auto& id : ids) w->grid()->set_selected(QString::fromStdString(id), true);
        if (!ids.empty()) w->grid()->set_current_id(QString::fromStdString(ids.front()), QItemSelectionModel::NoUpdate);
    }
    std::vector<std::string> selected() const {
        std::vector<std::string> out;
        for (const QString& id : w->grid()->selected_ids()) out.push_back(id.toStdString());
        return out;
    }
    // The file once the window's pending write is done.
    library::Games saved() const {
        (void)w->library().wait_for_saves();
        return library::LibraryStore(p.db_file).load_db();
    }
    std::string parent_of(const std::string& id) const {
        for (const auto& g : saved())
            if (g->id() == id) return g->parent().value_or("<racine>");
        return "<absent>";
    }
    void answer(std::initializer_list<std::optional<QString>> texts) {
        for (const auto& t : texts) prompts->texts.push_back(t);
    }
};

}  // namespace orvan::testing
