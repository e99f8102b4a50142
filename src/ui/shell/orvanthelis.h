#pragma once
// The main window: the composition root of OrvanThelis. UI thread only.
//
// Who owns what. The window owns the `Library` (the records, their file and the id → record
// map), a `LibraryView` (the folder shown, the chip, the sort direction, the selectors' texts,
// `filtered`, the filter pass and the profile refill), the widgets (the `TopBar`, the `SideBar`,
// the footer, the grid `GameList`) and one controller per subsystem: `GridController` (fills the
// grid in batches, id → item map, animated icons), `LayoutController` (display preferences and
// layout persistence), `ScanController` and `FolderScan` (scans and their merge),
// `WindowLifecycle` (icons, tray, closing), and the view's action classes (folders, entries,
// context menus, properties, library checks).
//
// Who calls whom. The bars and the grid say what the user wants through signals; the window
// connects each to one operation, which it forwards in one line to the class that carries it.
// Every change of the library goes through `Library::commit` (or `update`, which commits what
// the change returns): save once, then the listeners run. The window is the listener: it refills
// the profiles when the change says so, then runs a filter pass through the `LibraryView`, whose
// announcement rebuilds the grid, rewrites the chip counts and schedules the layout autosave.
// The scans, the drops, the launch and the command-line tool change the library through the same
// door; nobody saves through the store alone.

#include <QButtonGroup>
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/library/launch.h"
#include "core/library/library.h"
#include "core/utils/prefs.h"
#include "core/view/filter.h"
#include "ui/effects/starfield.h"
#include "ui/library/launch_toast.h"
#include "ui/shell/app_context.h"
#include "ui/shell/shortcuts_dialog.h"
#include "ui/shell/side_bar.h"
#include "ui/shell/top_bar.h"
#include "ui/view/empty_state.h"
#include "ui/view/layout_controller.h"
#include "ui/view/library_view.h"
#include "ui/view/view_context.h"

class QFrame;
class QHBoxLayout;
class QMenu;

namespace orvan::ui {

class GameList;
class GridController;
class LaunchToast;
class WindowLifecycle;
class ScanController;
class FolderScan;
class PadController;
class UninstallController;
class WebIconController;
class FolderActions;
class EntryActions;
class ContextMenus;
class PropertiesDialog;
class BrokenEntriesDialog;
class ShortcutsDialog;
class AfterFirstFrame;

class OrvanThelis : public QWidget {
    Q_OBJECT
public:
    explicit OrvanThelis(AppContext ctx, QWidget* parent = nullptr);
    ~OrvanThelis() override;

    // The floating tutorial button's corner: x = width − kTutorialInsetX, y = height − kTutorialInsetY.
    static constexpr int kTutorialInsetX = 140;
    static constexpr int kTutorialInsetY = 60;
    static constexpr int kTutorialGap = 8;      // between the footer's end and the tutorial button
    static constexpr int kCentreMargin = 8;     // around the side bar, the grid and the footer
    static constexpr int kStatusMinWidth = 140;
    // The window mode's first size, and the smallest size at which every control stays usable.
    static constexpr int kWindowWidth = 750;
    static constexpr int kWindowHeight = 500;
    static constexpr int kMinWindowWidth = 700;
    static constexpr int kMinWindowHeight = 400;

    // ---- window modes, background, system ------------------------------------------------
    void enter_fullscreen();
    void exit_fullscreen();
    void toggle_fullscreen();
    bool is_fullscreen_mode() const { return _is_fullscreen; }
    // Run once the window manager has answered a full-screen request: a window that is not at
    // (0, 0) is logged and moved there.
    void _correct_fullscreen_position();
    // Shows the window in the mode its construction chose (start-up, after the splash).
    void show_in_chosen_mode();
    // Readies the window's picture memory for its first frame (see the definition); start-up
    // calls it once the window is shown, before the event loop runs.
    void prepare_first_frame();
    void _place_background();
    void toggle_hdr();
    void open_hdr_settings();
    void shutdown_pc();

    // ---- library and view ----------------------------------------------------------------
    // The one door for changes of the library: save once, then refill and filter (listener).
    library::CommitResult commit(const library::Change& change);
    // While the saved layout is restored at start-up, the passes its controls ask for are held:
    // one pass follows with all of it in place.
    void apply_filters(bool animate = true) {
        if (!m_holding_passes) m_view->apply_filters(animate);
    }
    void _on_chip_clicked(const QString& key);
    void toggle_sort_dir();
    void _update_sort_dir_button() { m_top->set_sort_desc(m_view->sort_desc()); }
    void refresh_profiles() { m_view->refresh_profiles(); }
    void _update_chip_badges(const view::ChipCounts& counts) { m_side->set_chip_counts(counts); }
    void reload_grid();
    library::GamePtr _get_by_id(const std::string& id) const { return m_library._get_by_id(id); }
    library::GamePtr selected_game() const;
    QSet<QString> _get_selected_ids() const;
    // Shows the notice and starts the selected entry; the launch is counted (or the error box
    // shown) once the start has given its verdict, a few seconds at most, off the UI thread.
    void launch_selected();
    // Launches started and not yet concluded.
    int launches_pending() const { return m_launches_pending; }
    void add_dropped_paths(const QStringList& paths);
    // The selection (or the current item) through the uninstall routes.
    void uninstall_selected();
    // The icon browser for that entry (or the current item's).
    void icon_from_web(const std::optional<std::string>& id = std::nullopt);
    WebIconController* web_icon_controller() const { return m_web_icon; }
    // The box of a failed library save, saying why (the file is then unchanged).
    void _report_save_failure(const library::SaveResult& r);
    // The one box of a start on an unreadable library, naming the copy kept.
    void _report_unreadable_library();

    // ---- folders, entries, context menu, properties and checks (forwarded) --------------------
    void open_folder(const std::string& id);
    void go_up_folder();
    std::optional<std::string> create_folder(const std::optional<std::string>& parent = std::nullopt);
    void rename_folder(const std::string& id);
    void delete_folder(const std::string& id);
    void change_folder_icon(const std::string& id);
    void move_selection_to_folder(const std::string& id);
    void _move_specific_ids_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& to);
    std::optional<std::string> add_game_dialog();
    std::optional<std::string> add_game_dialog_into(const std::string& folder_id);
    void edit_selected();
    void edit_bulk();
    void change_icon_for_selected(bool single);
    void delete_selected();
    void toggle_favorite();
    void show_shortcuts();
    // The same help window, run above a modal window (the options) until it is closed: shown
    // without modality it would be blocked by that window and could not be closed.
    void run_shortcuts();
    ShortcutsDialog* shortcuts_dialog() const { return m_shortcuts; }
    void show_properties();
    void verify_broken_entries();
    // One entry per launch command: the commands' keys are worked out off the UI thread (they
    // ask the file system), then the library is de-duplicated on it.
    // Every record's command, in the library's order (a walk over every record).
    std::vector<std::string> library_commands() const;
    void _deduplicate_library();
    bool deduplication_running() const { return m_dedup_running; }
    // What start-up runs once the first frame is on screen (tray icon, gamepad probe).
    AfterFirstFrame* after_first_frame() const { return m_after_first_frame; }
    void _open_context_menu_from_grid(const QPoint& pos, const QString& id);
    // `id`: the entry right-clicked; empty: the one under `pos`, if any.
    void open_context_menu(const QPoint& pos, const QString& id = {});
    FolderActions* folder_actions() const { return m_folders.get(); }
    EntryActions* entry_actions() const { return m_entries.get(); }
    ContextMenus* context_menus() const { return m_menus.get(); }
    // Replaces how the properties window and the broken-entries dialog run (tests).
    std::function<void(PropertiesDialog&)> run_properties;
    std::function<void(BrokenEntriesDialog&)> run_broken_entries;

    // ---- scans -------------------------------------------------------------------------------
    void scan_all();
    void scan_specific_dirs();
    void scan_dirs_threaded(const QStringList& dirs);
    void _merge_with_selection(const library::Games& candidates, const QString& title);
    ScanController* scan_controller() const { return m_scan.get(); }

    // ---- resource pause and launch notice --------------------------------------------------
    void _apply_app_pause(bool paused);
    void _apply_star_pause(bool paused);
    bool _is_app_active() const;
    bool is_paused() const { return m_paused; }
    void _show_launch_toast(const QString& text = QStringLiteral("Lancement en cours…"), int duration_ms = 1800);
    LaunchToast* latest_toast() const { return m_toast; }
    void on_application_state(Qt::ApplicationState state);

    // ---- gamepad mouse (F8) ----------------------------------------------------------------
    void toggle_pad_mouse();
    void _apply_pad_settings_live(const json::Json& prefs);
    PadController* pad_controller() const { return m_pad.get(); }

    // ---- display and layout ----------------------------------------------------------------
    void apply_display_prefs() {
        if (m_layout) m_layout->apply_display_prefs();
    }
    void set_brightness_alpha(const QVariant& value);
    LayoutController* layout_controller() const { return m_layout.get(); }

    // ---- accessors (tests and controllers) -----------------------------------------------
    TopBar* top_bar() const { return m_top; }
    SideBar* side_bar() const { return m_side; }
    LibraryView* library_view() const { return m_view; }
    QComboBox* theme_box() const { return m_top->theme_box(); }
    QComboBox* scan_mode_box() const { return m_top->scan_mode_box(); }
    QHBoxLayout* top_bar_layout() const { return m_top->bar_layout(); }
    const QList<QFrame*>& separators() const { return m_top->separators(); }
    const library::Library& library() const { return m_library; }
    // The library owner, for the controllers that change it (through its commit step).
    library::Library& library() { return m_library; }
    const library::Games& games() const { return m_library.games(); }
    const library::Games& filtered() const { return m_view->filtered(); }
    const AppContext& context() const { return m_ctx; }
    Prompts& prompts() { return *m_ctx.prompts; }
    prefs::PrefsStore& prefs() { return m_prefs; }
    GameList* grid() const { return m_grid; }
    GridController* grid_controller() const { return m_grid_ctl.get(); }
    QLabel* status_label() const { return m_status; }
    EmptyState* empty_state() const { return m_empty; }
    // The footer's "⋯" menu: the footer buttons that do not fit.
    OverflowRow* footer_overflow() const { return m_footer_overflow; }
    QPushButton* fullscreen_button() const { return m_side->fullscreen_button(); }
    QPushButton* tutorial_button() const { return m_btn_tutorial; }
    QLineEdit* search_box() const { return m_top->search(); }
    QComboBox* profile_box() const { return m_top->profile_box(); }
    QComboBox* sort_box() const { return m_top->sort_box(); }
    QPushButton* sort_dir_button() const { return m_top->sort_dir_button(); }
    QLabel* logo_label() const { return m_top->logo(); }
    QLabel* background_label() const { return m_bg_label; }
    QButtonGroup* chip_group() const { return m_side->chip_group(); }
    QPushButton* chip_button(const QString& key) const { return m_side->chip_button(key); }
    QFileSystemWatcher* folder_watcher() const { return m_watcher; }
    const std::optional<std::string>& current_folder() const { return m_view->current_folder(); }
    const QString& chip_filter() const { return m_view->chip_filter(); }
    bool sort_desc() const { return m_view->sort_desc(); }
    int base_font_px() const { return m_base_font_px; }
    int icon_px() const { return m_icon_px; }
    StarField& stars() { return m_stars; }
    WindowLifecycle* lifecycle() const { return m_lifecycle; }
    // Set once a close was accepted: pause triggers and scan results are ignored from then on.
    bool closing() const;
    void _open_tutorial();
    // The options dialog over this window, modal (orvanthelis_options.cpp).
    void open_options();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void build_top_bar();
    void build_side_bar();
    void build_footer(QWidget* footer);
    void on_view_pass(bool animate);
    void make_view_actions();
    ViewContext view_context();
    void build_shortcuts();
    void watch_shortcut_folders();
    void decide_window_mode();
    // Window mode: the framed window's size and place saved for the next start (not in safe
    // mode, not while full screen).
    void _remember_window_geometry();
    // `prefs`: the preferences as just read, when the caller has them (read again otherwise).
    void apply_theme(const QString& name, const json::Json* prefs = nullptr);
    void not_available_yet(const QString& what);
    void make_layout_controller();
    void make_entry_controllers();
    view::FilterInputs filter_inputs() const;
    void _finish_launch(const std::string& id, library::LaunchOutcome planned, const platform::OpResult& started);

    AppContext m_ctx;
    prefs::PrefsStore m_prefs;
    library::Library m_library;

    LibraryView* m_view = nullptr;  // the view state and the filter pass

    // Window state.
    bool _is_fullscreen = false;
    int m_base_font_px = 16;
    int m_icon_px = 150;
    QPixmap m_background;
    // What the background label shows: the picture (its cache key) covering this size at this
    // pixel ratio; placing it again for the same is skipped.
    struct PlacedBackground {
        qint64 picture = 0;
        QSize size;
        qreal ratio = 0;
        bool operator==(const PlacedBackground&) const = default;
    } m_placed_background;
    bool m_dark_rule_added = false;
    bool m_paused = false;
    bool m_animations_paused = false;
    bool m_holding_passes = false;
    QPointer<LaunchToast> m_toast;
    int m_launches_pending = 0;
    AfterFirstFrame* m_after_first_frame = nullptr;
    bool m_dedup_running = false;
    bool m_dedup_saw_change = false;  // a commit came while the keys were being computed
    std::vector<std::string> m_start_commands;  // the commands the start-up read with the library

    // Widgets.
    QLabel* m_bg_label = nullptr;
    TopBar* m_top = nullptr;
    SideBar* m_side = nullptr;
    QPushButton* m_btn_tutorial = nullptr;
    GameList* m_grid = nullptr;
    QPointer<QWidget> m_bg_light;
    QLabel* m_status = nullptr;
    EmptyState* m_empty = nullptr;
    OverflowRow* m_footer_overflow = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    StarField m_stars;
    std::unique_ptr<GridController> m_grid_ctl;
    WindowLifecycle* m_lifecycle = nullptr;
    std::unique_ptr<ScanController> m_scan;
    std::unique_ptr<FolderScan> m_folder_scan;
    UninstallController* m_uninstall = nullptr;  // children of the window
    WebIconController* m_web_icon = nullptr;
    std::unique_ptr<PadController> m_pad;
    std::unique_ptr<LayoutController> m_layout;  // after m_scan: it holds a reference to it
    std::unique_ptr<FolderActions> m_folders;
    std::unique_ptr<EntryActions> m_entries;    // holds a reference to m_folders
    std::unique_ptr<ContextMenus> m_menus;      // holds references to both
    QPointer<ShortcutsDialog> m_shortcuts;      // made on first use, kept
};

}  // namespace orvan::ui
