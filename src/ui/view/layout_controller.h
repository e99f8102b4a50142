#pragma once
// The display preferences and the layout of the library view: labels, icon size and zoom, the
// top bar's density, alignment and separators, interface scale, accessibility rules and
// animations; the layout (zoom, sort, profile, search, chip, theme, scan mode) restored at
// start-up and saved half a second after the last change. Owned by the main window, which
// hands it the widgets it acts on and callbacks for the state it keeps. UI thread only.

#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "core/utils/json.h"
#include "ui/view/game_list.h"

class QBoxLayout;
class QSpacerItem;
class QTimer;

namespace orvan::prefs {
class PrefsStore;
}

namespace orvan::ui {

class Prompts;

class TopBar;
class SideBar;

// What the controller reads and changes. Any of them may be missing: the steps that need a
// missing one are skipped. The controller follows the bars' change signals and uses their
// accessors; it never reaches into their controls.
struct LayoutWidgets {
    QPointer<QWidget> window;     // the main window: style sheet, descendants, dialogs' parent
    QPointer<TopBar> top_bar;     // search, selectors, sort direction, separators, bar layout
    QPointer<SideBar> side_bar;   // the chips
    QPointer<GameList> grid;
    QPointer<QLabel> status;  // the footer's status line
};

// What stays in the main window. Missing callbacks are skipped.
struct LayoutHooks {
    std::function<void(bool animated)> apply_filters;
    std::function<int()> icon_px;
    // Stores `icon_px` and applies it to the grid's metrics and to the grid controller.
    std::function<void(int px)> set_icon_px;
    std::function<void(int px)> set_base_font_px;
    std::function<void(const QString& name)> apply_theme;
    std::function<void(const QVariant& value)> set_brightness_alpha;
    std::function<QString()> chip_filter;
    std::function<void(const QString& key)> set_chip_filter;
    std::function<bool()> sort_desc;
    // Sets the direction and updates the direction button.
    std::function<void(bool desc)> set_sort_desc;
    // Told of every change of `_animations_enabled`.
    std::function<void(bool enabled)> animations_enabled_changed;
};

class LayoutController : public QObject {
    Q_OBJECT
public:
    static constexpr int kIconSizeMin = 64;
    static constexpr int kIconSizeMax = 256;
    static constexpr int kIconSizeDefault = 150;
    static constexpr int kZoomMin = 72;
    static constexpr int kZoomMax = 280;
    static constexpr int kZoomStep = 16;
    static constexpr int kZoomResetPx = 170;
    static constexpr int kAutosaveDelayMs = 500;
    static constexpr int kAutosaveMinDelayMs = 100;

    LayoutController(LayoutWidgets widgets, prefs::PrefsStore& prefs, Prompts& prompts,
                     LayoutHooks hooks, QObject* parent = nullptr);
    ~LayoutController() override;

    // ---- display preferences ---------------------------------------------------------------
    // Reads the preferences file and applies every display preference, each step on its own.
    void apply_display_prefs();
    void _apply_topbar_density(const QString& density);
    void _apply_topbar_alignment(const QString& alignment);
    void _apply_group_separators(bool on);
    // `icon_px` = the value clamped to 64..256 (150 when it is not a number), then the metrics.
    void _apply_icon_size_px(const json::Json& value);
    void set_grid_labels_visible(bool visible);
    void apply_ui_scale(double percent);
    void set_animations_enabled(bool enabled);
    bool animations_enabled() const { return m_animations_enabled; }
    void _apply_icon_metrics();
    // The base font of an interface scale: 100, 110, 125, 150 → 16, 18, 20, 24; otherwise 16.
    static int base_font_for_scale(double percent);
    // The rules the accessibility preferences add after the theme ("" when none).
    static QString accessibility_rules(const json::Json& prefs);
    // The theme the layout restore selects: the saved one when it is a theme's name, else
    // "Thelis".
    static QString saved_theme(const json::Json& prefs);
    // The base font the display preferences give (the interface scale's), or `fallback` when
    // the saved scale is not a number.
    static int saved_base_font_px(const json::Json& prefs, int fallback);
    // While the window is built: the theme the display preferences apply instead of "Thelis"
    // (the layout restore selects the saved theme right after; the window is not shown before).
    // Emptied by the window once the layout is restored.
    void set_theme_at_start(const QString& name) { m_theme_at_start = name; }

    // ---- zoom -------------------------------------------------------------------------------
    void adjust_zoom(int step);
    void set_zoom(int px);
    void zoom_in() { adjust_zoom(+1); }
    void zoom_out() { adjust_zoom(-1); }
    void zoom_reset() { set_zoom(kZoomResetPx); }
    // Ctrl + wheel zooms (the event is accepted); any other event gets the default handling.
    // Installed on the grid's viewport and on the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- layout persistence ----------------------------------------------------------------
    void _restore_prefs();
    bool _manual_save_layout();
    void _schedule_autosave(int delay_ms = kAutosaveDelayMs);
    void _auto_save_now();
    // Connects an autosave request to the change signals of every descendant widget, button
    // group and action of the window; each object and signal name is connected once.
    void _bind_autosave_everywhere();

    // The spacers the "espacé" alignment inserted (for checks).
    int inserted_spacer_count() const { return static_cast<int>(m_inserted_spacers.size()); }
    bool autosave_pending() const;
    // How many autosave requests arrived and how many saves were attempted (for checks).
    int autosave_requests() const { return m_autosave_requests; }
    int saves_attempted() const { return m_saves_attempted; }

public slots:
    // Target of every signal `_bind_autosave_everywhere` connects.
    void _on_bound_change();

private:
    // Writes the layout keys; `announce` puts "Organisation enregistrée." in the status line.
    bool save_layout(bool announce);
    void connect_layout_controls();
    void remove_inserted_spacers();
    void set_status(const QString& text);
    int current_icon_px() const;
    void after_zoom();
    QBoxLayout* bar_layout() const;

    LayoutWidgets m_w;
    prefs::PrefsStore& m_prefs;
    Prompts& m_prompts;
    LayoutHooks m_hooks;
    bool m_animations_enabled = true;
    QString m_theme_at_start;  // see set_theme_at_start
    QList<QSpacerItem*> m_inserted_spacers;
    QTimer* m_autosave_timer = nullptr;  // made on first use
    QElapsedTimer m_pending_since;       // first request of the pending save
    int m_autosave_requests = 0;
    int m_saves_attempted = 0;
};

}  // namespace orvan::ui
