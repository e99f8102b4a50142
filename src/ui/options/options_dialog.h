#pragma once
// The options window: general behaviour, system information, display (saved and applied on
// every change) with the cache maintenance, the scanned platforms, icon quality, the gamepad mouse (applied live) and the
// about page. Made for one opening; OK stores the rest, Cancel keeps what was already applied.
// UI thread only.

#include <QDialog>
#include <QString>
#include <functional>

#include "core/utils/json.h"
#include "core/utils/paths.h"
#include "core/utils/prefs.h"
#include "ui/maintenance/maintenance_actions.h"
#include "ui/steam/steam_settings_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace orvan::ui {

class IconesTab;
class ManetteTab;
class PlateformesTab;
class Prompts;

// What the options ask of the window that opened them; a missing operation is skipped.
struct OptionsHost {
    std::function<void(int value)> set_brightness_alpha;
    std::function<void()> apply_display_prefs;
    std::function<void(const json::Json& prefs)> apply_pad_settings_live;
    std::function<void()> apply_tray_icon;
    std::function<void()> open_tutorial;
    // The window as host of the cache maintenance (its library gets the re-pointed icons);
    // without it the maintenance runs on the folders alone.
    std::function<MaintenanceHost()> maintenance_host;
    // Runs the window's keyboard-shortcut help above the options until it is closed.
    std::function<void()> show_shortcuts;
};

struct OptionsContext {
    paths::AppPaths paths;
    Prompts* prompts = nullptr;
    OptionsHost host;
    SteamDialogServices steam;
};

// The about page's addresses.
inline constexpr const char* kWebSite = "https://orvanthelis.app";
inline constexpr const char* kContactMail = "contact@orvanthelis.app";

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(OptionsContext ctx, QWidget* parent = nullptr);

    // The accept steps: every setting stored, the window told, the autostart entry set.
    void accept() override;

    // Writes the ten display keys from the widgets, saves, asks the window to apply them.
    void save_display_prefs();
    // Fills the "Système" page anew.
    void refresh_system_info();
    void choose_tray_icon();
    void reset_tray_icon();
    // Opens the reset dialog; the release notes.
    void open_reset_dialog();
    // "Analyser le cache" and "Nettoyer & dédupliquer (tout)".
    void analyse_cache();
    void clean_and_deduplicate_all();
    // What the maintenance runs against: the window's host, its boxes shown over this dialog.
    MaintenanceHost maintenance_host();
    void show_release_notes();

    // Widgets (tests drive them).
    QTabWidget* tabs() const { return m_tabs; }
    QCheckBox* autostart_check() const { return m_autostart; }
    QRadioButton* close_minimize_radio() const { return m_close_minimize; }
    QRadioButton* close_exit_radio() const { return m_close_exit; }
    QSlider* brightness_slider() const { return m_brightness; }
    QCheckBox* lock_fullscreen_check() const { return m_lock_fullscreen; }
    QCheckBox* force_fullscreen_check() const { return m_force_fullscreen; }
    QPushButton* shortcuts_button() const { return m_shortcuts; }
    QLabel* tray_icon_label() const { return m_tray_label; }
    QPushButton* tray_choose_button() const { return m_tray_choose; }
    QPushButton* tray_reset_button() const { return m_tray_reset; }
    QPlainTextEdit* system_text() const { return m_sys_text; }
    QPushButton* refresh_button() const { return m_refresh; }
    QCheckBox* labels_check() const { return m_labels; }
    QComboBox* icon_size_combo() const { return m_icon_size; }
    QComboBox* density_combo() const { return m_density; }
    QComboBox* alignment_combo() const { return m_alignment; }
    QCheckBox* groups_check() const { return m_groups; }
    QCheckBox* transparency_check() const { return m_transparency; }
    QCheckBox* animations_check() const { return m_animations; }
    QComboBox* scale_combo() const { return m_scale; }
    QCheckBox* contrast_check() const { return m_contrast; }
    QCheckBox* focus_check() const { return m_focus; }
    QLabel* cache_label() const { return m_cache_label; }
    QPushButton* analyse_button() const { return m_analyse; }
    QPushButton* clean_all_button() const { return m_clean_all; }
    QPushButton* reset_button() const { return m_reset; }
    PlateformesTab* plateformes_tab() const { return m_plateformes; }
    IconesTab* icones_tab() const { return m_icones; }
    ManetteTab* manette_tab() const { return m_manette; }
    QPushButton* tutorial_button() const { return m_tutorial; }
    QPushButton* release_notes_button() const { return m_notes; }
    const QString& pending_tray_icon() const { return m_pending_icon; }

private:
    QWidget* build_general(const json::Json& prefs);
    QWidget* build_system();
    QWidget* build_display(const json::Json& prefs);
    QWidget* build_about();
    void add_gamepad_tab(const json::Json& prefs);
    void write_display_keys(json::Json& prefs) const;
    void show_pending_icon();
    void open_link(const QString& target);

    OptionsContext m_ctx;
    prefs::PrefsStore m_prefs;
    Prompts& m_prompts;
    QString m_pending_icon;
    // The gamepad tab's part of the accept steps (none until that tab is built in).
    std::function<void(json::Json& prefs)> m_pad_apply_to_prefs;

    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_autostart = nullptr;
    QRadioButton* m_close_minimize = nullptr;
    QRadioButton* m_close_exit = nullptr;
    QSlider* m_brightness = nullptr;
    QCheckBox* m_lock_fullscreen = nullptr;
    QCheckBox* m_force_fullscreen = nullptr;
    QPushButton* m_shortcuts = nullptr;
    QLabel* m_tray_label = nullptr;
    QPushButton* m_tray_choose = nullptr;
    QPushButton* m_tray_reset = nullptr;
    QPlainTextEdit* m_sys_text = nullptr;
    QPushButton* m_refresh = nullptr;
    QCheckBox* m_labels = nullptr;
    QComboBox* m_icon_size = nullptr;
    QComboBox* m_density = nullptr;
    QComboBox* m_alignment = nullptr;
    QCheckBox* m_groups = nullptr;
    QCheckBox* m_transparency = nullptr;
    QCheckBox* m_animations = nullptr;
    QComboBox* m_scale = nullptr;
    QCheckBox* m_contrast = nullptr;
    QCheckBox* m_focus = nullptr;
    QLabel* m_cache_label = nullptr;
    QPushButton* m_analyse = nullptr;
    QPushButton* m_clean_all = nullptr;
    QPushButton* m_reset = nullptr;
    PlateformesTab* m_plateformes = nullptr;
    IconesTab* m_icones = nullptr;
    ManetteTab* m_manette = nullptr;
    QPushButton* m_tutorial = nullptr;
    QPushButton* m_notes = nullptr;
};

// Opens the options over `parent` and runs them modally; an error in building or running them
// shows "Impossible d'ouvrir les options :" and the reason.
void open_options_dialog(OptionsContext ctx, QWidget* parent);

// The text of the release notes: CHANGELOG.md of `root_dir` as UTF-8, or
// "Aucune note disponible." when it is missing or unreadable.
QString release_notes_text(const std::filesystem::path& root_dir);

}  // namespace orvan::ui
