#pragma once
// The main window: composition root of the library, the view state and the widgets. It builds
// the frame (top bar, side bar, grid, footer), and wires one controller per subsystem; the
// operations of the view and the library are forwarded to them. UI thread only.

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
#include "ui/view/layout_controller.h"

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

class OrvanThelis : public QWidget {
    Q_OBJECT
public:
    explicit OrvanThelis(AppContext ctx, QWidget* parent = nullptr);
    ~OrvanThelis() override;

    // ---- window modes, background, system ------------------------------------------------
    void enter_fullscreen();
    void exit_fullscreen();
    void toggle_fullscreen();
    bool is_fullscreen_mode() const { return _is_fullscreen; }
    // Shows the window in the mode its construction chose (start-up, after the splash).
    void show_in_chosen_mode();
    void _place_background();
    void toggle_hdr();
    void open_hdr_settings();
    void shutdown_pc();

    // ---- library and view ----------------------------------------------------------------
    void apply_filters(bool animate = true);
    void _on_chip_clicked(const QString& key);
    void toggle_sort_dir();
    void _update_sort_dir_button();
    void refresh_profiles();
    void _update_chip_badges(const view::ChipCounts& counts);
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
    // The box of a failed library save, saying why (the file is then unchanged).
    void _report_save_failure(const library::SaveResult& r);
    // The one box of a start on an unreadable library, naming the copy kept.
    void _report_unreadable_library();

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

    // ---- display and layout ----------------------------------------------------------------
    void apply_display_prefs() {
        if (m_layout) m_layout->apply_display_prefs();
    }
    void set_brightness_alpha(const QVariant& value);
    LayoutController* layout_controller() const { return m_layout.get(); }

    // ---- accessors (tests and controllers) -----------------------------------------------
    QComboBox* theme_box() const { return m_theme_box; }
    QComboBox* scan_mode_box() const { return m_scan_mode_box; }
    QHBoxLayout* top_bar_layout() const { return m_top_bar_layout; }
    const QList<QFrame*>& separators() const { return m_separators; }
    library::Library& library() { return m_library; }
    const library::Games& games() const { return m_library.games(); }
    const library::Games& filtered() const { return m_filtered; }
    const AppContext& context() const { return m_ctx; }
    Prompts& prompts() { return *m_ctx.prompts; }
    prefs::PrefsStore& prefs() { return m_prefs; }
    GameList* grid() const { return m_grid; }
    GridController* grid_controller() const { return m_grid_ctl.get(); }
    QLabel* status_label() const { return m_status; }
    QPushButton* fullscreen_button() const { return m_btn_fullscreen; }
    QPushButton* tutorial_button() const { return m_btn_tutorial; }
    QLineEdit* search_box() const { return m_search; }
    QComboBox* profile_box() const { return m_profile_box; }
    QComboBox* sort_box() const { return m_sort_box; }
    QPushButton* sort_dir_button() const { return m_btn_sort_dir; }
    QLabel* logo_label() const { return m_logo; }
    QLabel* background_label() const { return m_bg_label; }
    QButtonGroup* chip_group() const { return m_chip_group; }
    QPushButton* chip_button(const QString& key) const;
    QFileSystemWatcher* folder_watcher() const { return m_watcher; }
    const std::optional<std::string>& current_folder() const { return _cur_folder; }
    const QString& chip_filter() const { return _chip_filter; }
    bool sort_desc() const { return m_sort_desc; }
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
    void build_top_bar(QWidget* bar);
    void build_side_bar(QWidget* side);
    void build_footer(QWidget* footer);
    void build_shortcuts();
    void watch_shortcut_folders();
    void decide_window_mode();
    void apply_theme(const QString& name);
    void not_available_yet(const QString& what);
    void make_layout_controller();
    view::FilterInputs filter_inputs() const;
    void _finish_launch(const std::string& id, library::LaunchOutcome planned, const platform::OpResult& started);

    AppContext m_ctx;
    prefs::PrefsStore m_prefs;
    library::Library m_library;

    // View state.
    library::Games m_filtered;
    std::optional<std::string> _cur_folder;
    QString _chip_filter;
    bool m_sort_desc = false;

    // Window state.
    bool _is_fullscreen = false;
    int m_base_font_px = 16;
    int m_icon_px = 150;
    QPixmap m_background;
    bool m_dark_rule_added = false;
    bool m_paused = false;
    bool m_animations_paused = false;
    QPointer<LaunchToast> m_toast;
    int m_launches_pending = 0;

    // Widgets.
    QLabel* m_bg_label = nullptr;
    QLabel* m_logo = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_profile_box = nullptr;
    QComboBox* m_scan_mode_box = nullptr;
    QComboBox* m_sort_box = nullptr;
    QComboBox* m_theme_box = nullptr;
    QPushButton* m_btn_sort_dir = nullptr;
    QPushButton* m_btn_hdr = nullptr;
    QPushButton* m_btn_parent = nullptr;
    QPushButton* m_btn_add = nullptr;
    QPushButton* m_btn_web_icon = nullptr;
    QPushButton* m_btn_options = nullptr;
    QPushButton* m_btn_fullscreen = nullptr;
    QPushButton* m_btn_close = nullptr;
    QPushButton* m_btn_shutdown = nullptr;
    QPushButton* m_btn_tutorial = nullptr;
    QMenu* m_add_menu = nullptr;
    QList<QFrame*> m_separators;
    QButtonGroup* m_chip_group = nullptr;
    GameList* m_grid = nullptr;
    QPointer<QWidget> m_bg_light;
    QLabel* m_status = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    StarField m_stars;
    std::unique_ptr<GridController> m_grid_ctl;
    WindowLifecycle* m_lifecycle = nullptr;
    std::unique_ptr<ScanController> m_scan;
    std::unique_ptr<FolderScan> m_folder_scan;
    QHBoxLayout* m_top_bar_layout = nullptr;
    std::unique_ptr<LayoutController> m_layout;  // after m_scan: it holds a reference to it
};

}  // namespace orvan::ui
