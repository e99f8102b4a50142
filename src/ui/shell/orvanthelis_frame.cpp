// The main window's frame: the top bar's and side bar's intents wired to operations, the footer
// and the shortcuts.
#include <QHBoxLayout>
#include <QMenu>
#include <QShortcut>

#include "ui/maintenance/maintenance_actions.h"
#include "ui/shell/orvan_application.h"
#include "ui/shell/orvanthelis.h"
#include "ui/view/game_list.h"

namespace orvan::ui {

void OrvanThelis::build_top_bar() {
    m_top = new TopBar(m_ctx.paths.root_dir, this);
    connect(m_top, &TopBar::searchChanged, this, guard([this](const QString& t) {
                m_view->set_search_text(t);
                apply_filters(!t.isEmpty());
            }));
    connect(m_top, &TopBar::profileChanged, this, guard([this](int i, const QString& t) {
                m_view->set_profile_text(t);
                apply_filters(i != 0);
            }));
    connect(m_top, &TopBar::sortChanged, this, guard([this](int i, const QString& t) {
                m_view->set_sort_text(t);
                apply_filters(i != 0);
            }));
    connect(m_top, &TopBar::sortDirToggled, this, guard([this] { toggle_sort_dir(); }));
    connect(m_top, &TopBar::hdrToggled, this, guard([this] { toggle_hdr(); }));
    connect(m_top, &TopBar::hdrSettingsRequested, this, guard([this] { open_hdr_settings(); }));
    connect(m_top, &TopBar::themeChanged, this, guard([this](const QString& t) { apply_theme(t); }));
    connect(m_top, &TopBar::parentFolderRequested, this, guard([this] { go_up_folder(); }));
    connect(m_top, &TopBar::scanAllRequested, this, guard([this] { scan_all(); }));
    connect(m_top, &TopBar::scanDirsRequested, this, guard([this] { scan_specific_dirs(); }));
    connect(m_top, &TopBar::addGameRequested, this, guard([this] { add_game_dialog(); }));
    connect(m_top, &TopBar::verifyPathsRequested, this, guard([this] { verify_broken_entries(); }));
    connect(m_top, &TopBar::webIconRequested, this,
            guard([this] { icon_from_web(); }));
    connect(m_top, &TopBar::optionsRequested, this,
            guard([this] { open_options(); }));
    // What the view announces, the bar shows.
    connect(m_view, &LibraryView::profilesRefilled, m_top, &TopBar::set_profiles);
    connect(m_view, &LibraryView::sortDirChanged, m_top, &TopBar::set_sort_desc);
    connect(m_view, &LibraryView::folderChanged, m_top, [this](bool at_root) { m_top->set_parent_visible(!at_root); });
}

void OrvanThelis::build_side_bar() {
    m_side = new SideBar(this);
    connect(m_side, &SideBar::chipSelected, this, guard([this](const QString& key) { _on_chip_clicked(key); }));
    connect(m_side, &SideBar::fullscreenToggled, this, guard([this] { toggle_fullscreen(); }));
    connect(m_side, &SideBar::closeRequested, this, guard([this] { close(); }));
    connect(m_side, &SideBar::shutdownRequested, this, guard([this] { shutdown_pc(); }));
    connect(m_view, &LibraryView::chipCountsChanged, m_side, &SideBar::set_chip_counts);
    connect(m_view, &LibraryView::passDone, this, guard([this](bool animate) { on_view_pass(animate); }));
}

void OrvanThelis::build_footer(QWidget* footer) {
    auto* h = new QHBoxLayout(footer);
    // The floating tutorial button sits over the footer's right end: the footer stops before it.
    h->setContentsMargins(0, 0, kTutorialInsetX - kCentreMargin + kTutorialGap, 0);
    QList<QPushButton*> buttons;
    auto add = [&](const QString& text, auto fn) {
        auto* b = new QPushButton(text, footer);
        connect(b, &QPushButton::clicked, this, guard(fn));
        h->addWidget(b);
        buttons.push_back(b);
        return b;
    };
    add(QStringLiteral("Lancer ▶"), [this] { launch_selected(); });
    add(QStringLiteral("Basculer ★"), [this] { toggle_favorite(); });
    add(QStringLiteral("Supprimer"), [this] { delete_selected(); });
    add(QStringLiteral("Sauvegarder"), [this] { backup_library(host_of(*this)); });
    add(QStringLiteral("Restaurer"), [this] { restore_library(host_of(*this)); });
    auto* edit = new QPushButton(QStringLiteral("Édition"), footer);
    auto* menu = new QMenu(edit->text(), edit);
    menu->addAction(QStringLiteral("Éditer"), this, guard([this] { edit_selected(); }));
    menu->addAction(QStringLiteral("Éditer (sélection)"), this, guard([this] { edit_bulk(); }));
    connect(edit, &QPushButton::clicked, this,
            guard([edit, menu] { menu->popup(edit->mapToGlobal(edit->rect().bottomLeft())); }));
    h->addWidget(edit);
    buttons.push_back(edit);
    // What does not fit goes to "⋯", the least used first: launch and favourite stay longest.
    m_footer_overflow = new OverflowRow(footer, h, h->count());
    const int rank[] = {0, 1, 3, 4, 5, 2};  // in the order of `buttons`
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QPushButton* b = buttons[i];
        m_footer_overflow->add_group({b}, rank[i], [b, edit, menu](QMenu* m) {
            if (b == edit)
                m->addMenu(menu);
            else
                OverflowRow::add_click_entry(m, b);
        });
    }
    m_status = new QLabel(QStringLiteral("Prêt."), footer);
    // Long messages wrap rather than widen the footer.
    m_status->setWordWrap(true);
    m_status->setMinimumWidth(kStatusMinWidth);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(m_status, 1);
}

void OrvanThelis::build_shortcuts() {
    auto add = [this](const QString& keys, auto fn, Qt::ShortcutContext ctx = Qt::WindowShortcut) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        s->setContext(ctx);
        connect(s, &QShortcut::activated, this, guard(fn));
    };
    add(QStringLiteral("F11"), [this] { toggle_fullscreen(); });
    add(QStringLiteral("Escape"), [this] { exit_fullscreen(); });
    add(QStringLiteral("Ctrl+Alt+X"), [this] { shutdown_pc(); });
    add(QStringLiteral("Ctrl+="), [this] { if (m_layout) m_layout->adjust_zoom(+1); });
    add(QStringLiteral("Ctrl++"), [this] { if (m_layout) m_layout->adjust_zoom(+1); });
    add(QStringLiteral("Ctrl+-"), [this] { if (m_layout) m_layout->adjust_zoom(-1); });
    add(QStringLiteral("Ctrl+0"), [this] { if (m_layout) m_layout->set_zoom(170); });
    add(QStringLiteral("Return"), [this] { launch_selected(); });
    add(QStringLiteral("F"), [this] { toggle_favorite(); });
    add(QStringLiteral("Delete"), [this] { delete_selected(); });
    add(QStringLiteral("F1"), [this] { show_shortcuts(); });
    add(QStringLiteral("F8"), [this] { toggle_pad_mouse(); },
        Qt::ApplicationShortcut);
}

}  // namespace orvan::ui
