/*
 * Carries the window's layout between its widgets and the stored preferences, in both directions.
 * Two passes push a snapshot of the preferences out through widgets and hooks, one for the display
 * settings and one for the state last saved (zoom, selectors, search, chip), in isolated steps so
 * that one bad value does not stop the rest. The other way, bound widget signals, zoom steps and
 * the end of the restore all request an autosave, which one shared single-shot timer folds into a
 * single write. That write reloads the store first and replaces just the layout's keys, so other
 * settings survive.
 */
#include "ui/view/layout_controller.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/logging/log.h"
#include "core/utils/prefs.h"
#include "ui/prompts.h"
#include "ui/effects/themes.h"
#include "ui/shell/side_bar.h"
#include "ui/shell/top_bar.h"
#include "ui/shell/orvan_application.h"
#include "ui/view/game_list.h"

namespace orvan::ui {

namespace {

using json::Json;

// Built on the first call, so nothing here depends on the order in which globals are initialised.
const log::Logger& logger() {
    static const log::Logger l = log::get("ui.layout");
    return l;
}

// The dynamic property that marks the signal names already bound to the autosave.
constexpr const char* kBoundProperty = "_orvan_autosave_bound";

// A continuous stream of requests (typing, dragging a slider) never postpones a pending save
// by more than this.
constexpr int kAutosaveMaxPostponeMs = 3000;

// The item signals of the item widgets (QListWidget, QTableWidget, QTreeWidget, the grid). They follow
// their model's dataChanged, which is bound in their place so that the changed roles are seen.
bool is_item_change_signal(const QByteArray& name) {
    // Matched by bare signal name, so it has a meaning only for an object already known to be an
    // item view with a model; the binding checks that first.
    return name == "itemChanged" || name == "cellChanged";
}

// True when a model change touched only the pictures of its items: the frames of an animated
// icon (GIF, video) change a grid item many times a second and are no change of the layout.
bool icon_only_change(const QList<int>& roles) {
    if (roles.isEmpty()) return false;  // every role may have changed
    return std::all_of(roles.begin(), roles.end(),
                       [](int role) { return role == Qt::DecorationRole; });
}

// Runs one step; a failure is logged and the next step still runs.
template <class F>
void step(const char* what, F&& fn) {
    // What the step did before it threw stays in place: a step that touches two widgets may have
    // changed the first.
    try {
        fn();
    } catch (...) {
        logger().exception("Préférence non appliquée ({})", what);
    }
}

// Typed reads of one preference: the default when the key is missing; a value of the wrong
// type throws, so that the step using it is skipped.
const Json* find(const Json& p, const char* key) {
    auto it = p.find(key);
    return it == p.end() ? nullptr : &*it;
}

// A key that is present but holds null counts as the wrong type, not as missing, so it throws
// instead of giving the fallback.
bool bool_pref(const Json& p, const char* key, bool fallback) {
    const Json* v = find(p, key);
    if (!v) return fallback;
    if (!v->is_boolean()) throw std::invalid_argument(std::string(key) + " n'est pas un booléen");
    return v->get<bool>();
}

QString text_pref(const Json& p, const char* key, const QString& fallback) {
    const Json* v = find(p, key);
    if (!v) return fallback;
    if (!v->is_string()) throw std::invalid_argument(std::string(key) + " n'est pas un texte");
    return QString::fromStdString(v->get<std::string>());
}

// A number (integer or decimal, not a boolean), or no value.
std::optional<double> number_of(const Json& v) {
    // NaN and infinities are refused here because clamping lets a NaN through, and converting one
    // to int is undefined.
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

double number_pref(const Json& p, const char* key, double fallback) {
    const Json* v = find(p, key);
    if (!v) return fallback;
    auto d = number_of(*v);
    if (!d) throw std::invalid_argument(std::string(key) + " n'est pas un nombre");
    return *d;
}

// The whole part of a number, clamped (no overflow for huge values).
int clamp_whole(double v, int lo, int hi) {
    // The clamp runs on doubles, before the conversion, since converting a double outside the
    // range of int is undefined. With limits 16 and 256, 64.9 gives 64 and 1e12 gives 256.
    return static_cast<int>(
        std::clamp(std::trunc(v), static_cast<double>(lo), static_cast<double>(hi)));
}

QVariant variant_of(const Json& v) {
    // Integers are tested first because is_number() also holds for them and would turn them into
    // doubles. A value that is no number gives an invalid QVariant, not an exception.
    if (v.is_number_integer()) return QVariant::fromValue<qlonglong>(v.get<long long>());
    if (v.is_number()) return QVariant(v.get<double>());
    return QVariant();
}

using Selector = TopBar::Selector;

}  // namespace

LayoutController::LayoutController(LayoutWidgets widgets, prefs::PrefsStore& prefs,
                                   Prompts& prompts, LayoutHooks hooks, QObject* parent)
    : QObject(parent),
      m_w(std::move(widgets)),
      m_prefs(prefs),
      m_prompts(prompts),
      m_hooks(std::move(hooks)) {
    // Reads m_w, so it has to stay in the body, after the widgets have been moved in.
    connect_layout_controls();
}

LayoutController::~LayoutController() {
    // The spacers belong to the top bar's layout once inserted; nothing to free here.
    m_inserted_spacers.clear();
}

void LayoutController::connect_layout_controls() {
    // One callable serves all these signals. Several of them firing for a single user action cost
    // nothing extra, as the requests share one timer.
    auto request = guard([this] { _schedule_autosave(); });
    if (TopBar* top = m_w.top_bar) {
        connect(top, &TopBar::searchChanged, this, request);
        connect(top, &TopBar::themeChanged, this, request);
        connect(top, &TopBar::scanModeChanged, this, request);
        connect(top, &TopBar::sortDirToggled, this, request);
    }
    if (m_w.side_bar) connect(m_w.side_bar, &SideBar::chipSelected, this, request);
}

// Null without a top bar; the density, alignment and spacer code tests for it and then leaves the
// bar alone.
QBoxLayout* LayoutController::bar_layout() const {
    return m_w.top_bar ? m_w.top_bar->bar_layout() : nullptr;
}

// ---- display preferences -------------------------------------------------------------------

void LayoutController::apply_display_prefs() {
    // One snapshot serves all the steps, so a save made meanwhile cannot mix old and new values.
    // The order matters for the styling: scale, then theme, then the accessibility rules on top.
    const Json p = m_prefs._load_prefs();
    step("grid_show_labels",
         [&] { set_grid_labels_visible(bool_pref(p, "grid_show_labels", true)); });
    // The raw JSON value is handed on because _apply_icon_size_px() deals with a wrong type
    // itself, by taking the default size instead of skipping the step.
    step("icon_size_px", [&] {
        const Json* v = find(p, "icon_size_px");
        _apply_icon_size_px(v ? *v : Json(kIconSizeDefault));
    });
    step("topbar_density",
         [&] { _apply_topbar_density(text_pref(p, "topbar_density", QStringLiteral("normal"))); });
    step("topbar_alignment", [&] {
        _apply_topbar_alignment(text_pref(p, "topbar_alignment", QStringLiteral("gauche")));
    });
    step("topbar_groups", [&] { _apply_group_separators(bool_pref(p, "topbar_groups", false)); });
    step("ui_scale_percent", [&] { apply_ui_scale(number_pref(p, "ui_scale_percent", 100)); });
    step("theme", [&] {
        // "Thelis", but the saved theme while the window is built: the layout restore selects
        // it next, and applying it twice would restyle every widget twice.
        const QString theme = m_theme_at_start.isEmpty() ? QStringLiteral("Thelis") : m_theme_at_start;
        if (m_w.top_bar) m_w.top_bar->select_text(Selector::Theme, theme);
        if (m_hooks.apply_theme) m_hooks.apply_theme(theme);
    });
    // Comes after the theme because the rules are appended to the style sheet the window has at
    // this point, and a later setStyleSheet() on the window would replace them. The endsWith()
    // test keeps a second run from adding the same text twice.
    step("accessibilité", [&] {
        const QString rules = accessibility_rules(p);
        const QString tail = QStringLiteral("\n") + rules;
        // Already there when the window's theme brought them.
        if (!rules.isEmpty() && m_w.window && !m_w.window->styleSheet().endsWith(tail))
            m_w.window->setStyleSheet(m_w.window->styleSheet() + tail);
    });
    step("animations_enabled",
         [&] { set_animations_enabled(bool_pref(p, "animations_enabled", true)); });
}

// With no preference stored, the result is the focus rule alone. A value of the wrong type throws
// out of the whole function, so the caller gets none of the three rules. In a Qt style sheet the
// "::" of a namespaced class is written "--", hence orvan--ui--GameList, which must follow any
// rename of the class.
QString LayoutController::accessibility_rules(const Json& p) {
    QString rules;
    if (!bool_pref(p, "transparency_enabled", true))
        rules += QStringLiteral(
            "QDialog, #sidebar, QListWidget, orvan--ui--GameList, QPushButton, QLineEdit, QComboBox "
            "{ background: rgba(15,20,22,255) !important; }");
    if (bool_pref(p, "contrast_high", false))
        rules += QStringLiteral(
            "QPushButton, QLineEdit, QComboBox { border:2px solid #00F5A0 !important; } "
            "QListWidget::item:selected, orvan--ui--GameList::item:selected { border:2px solid #00F5A0 !important; }");
    if (bool_pref(p, "focus_visible", true))
        rules += QStringLiteral("*:focus { outline: 2px solid #00F5A0; outline-offset: 2px; }");
    return rules;
}

void LayoutController::set_grid_labels_visible(bool visible) {
    if (m_w.grid) m_w.grid->set_labels_visible(visible);
}

// Does not throw on a bad value: anything that is not a finite number gives the default size,
// while a number out of range is brought to the nearest limit.
void LayoutController::_apply_icon_size_px(const Json& value) {
    const auto n = number_of(value);
    const int px = n ? clamp_whole(*n, kIconSizeMin, kIconSizeMax) : kIconSizeDefault;
    if (m_hooks.set_icon_px) m_hooks.set_icon_px(px);
}

// Sends the current size through the setter hook again, which leaves the number as it is and
// requests no save, unlike set_zoom().
void LayoutController::_apply_icon_metrics() {
    if (m_hooks.set_icon_px) m_hooks.set_icon_px(current_icon_px());
}

int LayoutController::current_icon_px() const {
    return m_hooks.icon_px ? m_hooks.icon_px() : kIconSizeDefault;
}

void LayoutController::_apply_topbar_density(const QString& density) {
    QBoxLayout* bar = bar_layout();
    if (!bar) return;
    // These are the values of "normal", and also of any text not recognised below.
    int margin = 6, spacing = 8;
    if (density == QStringLiteral("compact")) {
        margin = 2;
        spacing = 4;
    } else if (density == QStringLiteral("large")) {
        margin = 12;
        spacing = 16;
    }
    bar->setContentsMargins(margin, margin, margin, margin);
    bar->setSpacing(spacing);
}

// Must run before the list is filled again, or the earlier spacers would stay in the bar with
// nothing left to remove them by.
void LayoutController::remove_inserted_spacers() {
    if (QBoxLayout* bar = bar_layout()) {
        for (QSpacerItem* s : m_inserted_spacers) {
            // A spacer the layout no longer holds may already be destroyed, so its address is
            // compared but not followed.
            if (bar->indexOf(s) < 0) continue;
            // removeItem() takes the item out without destroying it, which makes the delete ours.
            bar->removeItem(s);
            delete s;
        }
    }
    m_inserted_spacers.clear();
}

void LayoutController::_apply_topbar_alignment(const QString& alignment) {
    // Done for every alignment, so that leaving "espacé" takes its spacers away and choosing it
    // twice does not double them.
    remove_inserted_spacers();
    QBoxLayout* bar = bar_layout();
    if (!bar) return;
    if (alignment == QStringLiteral("centré")) {
        bar->setAlignment(Qt::AlignHCenter);
    } else if (alignment == QStringLiteral("espacé")) {
        bar->setAlignment(Qt::AlignVCenter);
        // Goes from the end to the front because an insertion shifts the items after it, and the
        // lower indexes stay right. With A B C, i = 2 gives A B _ C and i = 1 gives A _ B _ C.
        // Stopping at 1 keeps the left edge free of a spacer.
        for (int i = bar->count() - 1; i >= 1; --i) {
            auto* s = new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
            bar->insertSpacerItem(i, s);
            m_inserted_spacers.push_back(s);
        }
    } else {
        // Also the result for an unknown alignment text.
        bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    bar->invalidate();
}

void LayoutController::_apply_group_separators(bool on) {
    if (m_w.top_bar) m_w.top_bar->set_separators_visible(on);
}

// A table of exact steps, not a formula: 110 gives 18, but 120 matches nothing and gives 16, the
// size of 100 percent.
int LayoutController::base_font_for_scale(double percent) {
    if (percent == 100) return 16;
    if (percent == 110) return 18;
    if (percent == 125) return 20;
    if (percent == 150) return 24;
    return 16;
}

// The font hook runs before the theme hook, so the theme is applied with the new base size already
// set. The theme is the one selected in the bar, or "Thelis" when there is no bar or its text is
// empty.
void LayoutController::apply_ui_scale(double percent) {
    if (m_hooks.set_base_font_px) m_hooks.set_base_font_px(base_font_for_scale(percent));
    QString name = m_w.top_bar ? m_w.top_bar->selector_text(Selector::Theme) : QString();
    if (name.isEmpty()) name = QStringLiteral("Thelis");
    if (m_hooks.apply_theme) m_hooks.apply_theme(name);
}

void LayoutController::set_animations_enabled(bool enabled) {
    m_animations_enabled = enabled;
    if (m_hooks.animations_enabled_changed) m_hooks.animations_enabled_changed(enabled);
}

// ---- zoom ------------------------------------------------------------------------------------

void LayoutController::adjust_zoom(int step) {
    // Takes a signed number of steps: +1 adds kZoomStep pixels to the current size, -1 removes as
    // many. set_zoom() keeps the sum within the limits.
    set_zoom(current_icon_px() + kZoomStep * step);
}

// Requests an autosave even when the clamped size equals the current one, and so do the wheel and
// the restore, which both come through here.
void LayoutController::set_zoom(int px) {
    const int v = std::clamp(px, kZoomMin, kZoomMax);
    if (m_hooks.set_icon_px) m_hooks.set_icon_px(v);
    after_zoom();
}

void LayoutController::after_zoom() {
    // The grid is also the context object of the timer, so Qt drops the call if the grid is
    // destroyed before the next turn.
    if (m_w.grid) {
        // The new metrics are laid out on the next turn of the event loop.
        QTimer::singleShot(0, m_w.grid, [grid = m_w.grid] {
            if (grid) grid->_emit_visible();
        });
    }
    _schedule_autosave();
}

// Takes Ctrl+wheel for the zoom, one step per event however large its delta, and returns true so
// that the watched widget does not scroll as well. Other events go on as usual.
bool LayoutController::eventFilter(QObject* watched, QEvent* event) {
    if (event && event->type() == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(event);
        if (we->modifiers() & Qt::ControlModifier) {
            // Qt does not support exceptions leaving an event handler, so a failure has to end
            // here.
            try {
                adjust_zoom(we->angleDelta().y() > 0 ? +1 : -1);
            } catch (...) {
                logger().exception("Zoom impossible");
            }
            we->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- layout persistence -----------------------------------------------------------------------

void LayoutController::_restore_prefs() {
    // A copy taken before anything is selected: the autosave requests that the steps below set off
    // cannot alter the values still to be restored.
    const Json p = m_prefs._load_prefs();
    step("brightness_alpha", [&] {
        const Json* v = find(p, "brightness_alpha");
        if (m_hooks.set_brightness_alpha)
            m_hooks.set_brightness_alpha(v ? variant_of(*v) : QVariant(0));
    });
    // A provisional choice; the saved mode is selected by the last step, once the filters have
    // been applied.
    step("scan_mode", [&] {
        if (m_w.top_bar) m_w.top_bar->select_text(Selector::ScanMode, QStringLiteral("Ultra"));
    });
    // A missing key and a value that is no number both keep the current size. The value goes
    // through set_zoom(), so the zoom limits apply here, not those of icon_size_px.
    step("icon_px", [&] {
        const int current = current_icon_px();
        const Json* v = find(p, "icon_px");
        const auto n = v ? number_of(*v) : std::optional<double>(current);
        set_zoom(n ? clamp_whole(*n, kZoomMin, kZoomMax) : current);
    });
    TopBar* top = m_w.top_bar;
    // The text is read before the selector is touched, so a value of the wrong type throws and
    // leaves the selection as it was. A missing key passes an empty text on to the selector.
    auto restore = [&](Selector which, const char* key) {
        const QString text = text_pref(p, key, QString());
        if (top) top->select_text(which, text);
    };
    step("sort_mode", [&] { restore(Selector::Sort, "sort_mode"); });
    step("sort_desc", [&] {
        if (m_hooks.set_sort_desc) m_hooks.set_sort_desc(bool_pref(p, "sort_desc", false));
    });
    step("profile", [&] { restore(Selector::Profile, "profile"); });
    step("theme", [&] { restore(Selector::Theme, "theme"); });
    step("search", [&] {
        const QString text = text_pref(p, "search", QString());
        if (top) top->set_search_text(text);
    });
    // The chip reaches the hook first and the side bar second, so the filter already holds the
    // value when the side bar's selection changes.
    step("chip_filter", [&] {
        const QString chip = text_pref(p, "chip_filter", QString());
        if (m_hooks.set_chip_filter) m_hooks.set_chip_filter(chip);
        if (m_w.side_bar) m_w.side_bar->select_chip(chip);
    });
    // Placed after sort, profile, search and chip so that the filters work on the restored values.
    step("filtres", [&] {
        if (m_hooks.apply_filters) m_hooks.apply_filters(true);
        _schedule_autosave();
    });
    step("scan_mode", [&] { restore(Selector::ScanMode, "scan_mode"); });
}

// The size apply_ui_scale() would set for these preferences, found without touching a widget. The
// fallback is for a value that is no number; a missing key counts as 100 percent and gives 16.
int LayoutController::saved_base_font_px(const Json& prefs, int fallback) {
    try {
        return base_font_for_scale(number_pref(prefs, "ui_scale_percent", 100));
    } catch (const std::exception&) {
        return fallback;  // the scale step fails and leaves the font as it is
    }
}

// Does not throw: a missing key, a wrong type and a name absent from theme_names() all give
// "Thelis".
QString LayoutController::saved_theme(const Json& prefs) {
    const Json* v = find(prefs, "theme");
    if (v && v->is_string()) {
        const QString name = QString::fromStdString(v->get<std::string>());
        if (theme_names().contains(name)) return name;
    }
    return QStringLiteral("Thelis");
}

bool LayoutController::_manual_save_layout() {
    return save_layout(true);
}

bool LayoutController::save_layout(bool announce) {
    // Counted before anything can fail, so the number covers attempts, not successful writes.
    ++m_saves_attempted;
    // Starts from what is stored now, so keys not set below, such as topbar_density or
    // icon_size_px, are written back unchanged. Without a top bar or a hook, the keys that depend
    // on it keep their stored value too.
    Json p = m_prefs._load_prefs();
    p["icon_px"] = current_icon_px();
    TopBar* top = m_w.top_bar;
    if (top) p["scan_mode"] = top->selector_text(Selector::ScanMode).toStdString();
    if (top) p["sort_mode"] = top->selector_text(Selector::Sort).toStdString();
    if (m_hooks.sort_desc) p["sort_desc"] = m_hooks.sort_desc();
    if (top) p["profile"] = top->selector_text(Selector::Profile).toStdString();
    if (top) p["search"] = top->search_text().toStdString();
    if (m_hooks.chip_filter) p["chip_filter"] = m_hooks.chip_filter().toStdString();
    if (top) p["theme"] = top->selector_text(Selector::Theme).toStdString();
    const files::WriteResult saved = m_prefs.write(p);
    if (saved) {
        if (announce) set_status(QStringLiteral("Organisation enregistrée."));
        return true;
    }
    // Shown whatever `announce` says, so a failed autosave also reaches the user.
    m_prompts.warning(m_w.window, app_title(),
                      QStringLiteral("Impossible d’écrire (%1):\n").arg(QString::fromStdString(saved.reason())) +
                          QString::fromStdString(m_prefs.file().string()));
    return false;
}

// Each request restarts the timer, so a burst ends in one save, within a limit counted from the
// first request of the burst. With a delay of 500 ms and requests every 100 ms, the one at 2500
// still has 500 left and moves the save to 3000; the one at 2600 has 400 left, returns early, and
// the save runs at 3000.
void LayoutController::_schedule_autosave(int delay_ms) {
    try {
        ++m_autosave_requests;
        // Created on the first request and owned by this object, which destroys it.
        if (!m_autosave_timer) {
            m_autosave_timer = new QTimer(this);
            m_autosave_timer->setSingleShot(true);
            m_autosave_timer->setTimerType(Qt::PreciseTimer);
            connect(m_autosave_timer, &QTimer::timeout, this, guard([this] {
                        // Cleared before the save, so that a request arriving during it opens a
                        // new period instead of counting from the old one.
                        m_pending_since.invalidate();
                        _auto_save_now();
                    }));
        }
        // A shorter delay is raised to the minimum, so no caller can ask for an immediate save
        // this way.
        const int delay = std::max(kAutosaveMinDelayMs, delay_ms);
        if (m_autosave_timer->isActive() && m_pending_since.isValid()) {
            // Never postponed past the limit: the save then runs when the timer is due.
            const qint64 remaining_budget = kAutosaveMaxPostponeMs - m_pending_since.elapsed();
            if (remaining_budget < delay) return;
        } else {
            // First request of a burst: the postponement limit is measured from here.
            m_pending_since.start();
        }
        m_autosave_timer->start(delay);
    } catch (...) {
        // a failed request is ignored; the next one schedules the save
    }
}

bool LayoutController::autosave_pending() const {
    return m_autosave_timer && m_autosave_timer->isActive();
}

// Runs from the timer, with no caller to report to, so an exception is logged and dropped. A
// refused write does not throw; save_layout() warns about it and returns false.
void LayoutController::_auto_save_now() {
    try {
        // Silent: nearly every click asks for it, and the status line keeps the real messages.
        save_layout(false);
    } catch (...) {
        logger().exception("Auto-save échoué");
    }
}

// Found at run time by the text "_on_bound_change()", so a new name or parameter has to be changed
// in that lookup too. Taking no argument lets it be connected to signals of any signature.
void LayoutController::_on_bound_change() {
    _schedule_autosave();
}

// May be called again after widgets are added: the names already bound are kept in a property on
// each object and skipped, so no signal gets connected twice. The window's descendants are
// covered, not the window itself.
void LayoutController::_bind_autosave_everywhere() {
    if (!m_w.window) return;
    // A name the class of a widget does not have is simply not found during the walk, so one list
    // fits all widgets.
    static const QList<QByteArray> widget_signals = {"toggled",
                                                     "stateChanged",
                                                     "clicked",
                                                     "currentIndexChanged",
                                                     "currentTextChanged",
                                                     "activated",
                                                     "textEdited",
                                                     "editingFinished",
                                                     "textChanged",
                                                     "valueChanged",
                                                     "sliderReleased",
                                                     "dateChanged",
                                                     "timeChanged",
                                                     "dateTimeChanged",
                                                     "itemChanged",
                                                     "itemSelectionChanged",
                                                     "currentRowChanged",
                                                     "cellChanged",
                                                     "currentChanged"};
    static const QList<QByteArray> group_signals = {"idClicked", "idToggled", "buttonClicked",
                                                    "buttonToggled"};
    static const QList<QByteArray> action_signals = {"triggered", "toggled"};

    const QMetaObject* self = metaObject();
    // A QMetaMethod is needed because the signals are known only by name, which rules out the
    // typed form of connect().
    const QMetaMethod slot = self->method(self->indexOfSlot("_on_bound_change()"));
    auto bind = [&](QObject* o, const QList<QByteArray>& names) {
        QStringList done = o->property(kBoundProperty).toStringList();
        const int before = static_cast<int>(done.size());
        const QMetaObject* mo = o->metaObject();
        // One walk over the object's methods: for each name, its first overload (the one with
        // every argument) is the one bound.
        QList<QByteArray> tried;
        // Marks results by position in `names`, since the walk meets the signals in the order of
        // the class, not of the list.
        std::vector<bool> bound(static_cast<size_t>(names.size()), false);
        for (int i = 0; i < mo->methodCount() && tried.size() < names.size(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal) continue;
            const QByteArray name = m.name();
            const qsizetype which = names.indexOf(name);
            if (which < 0 || tried.contains(name)) continue;
            // Noted before the checks below, so that later overloads are passed over:
            // clicked(bool) is taken and the clicked() that follows it is not. It also lets the
            // loop stop once all names have been met.
            tried.push_back(name);
            if (done.contains(QString::fromLatin1(name))) continue;
            auto* item_view = qobject_cast<QAbstractItemView*>(o);
            if (item_view && item_view->model() && is_item_change_signal(name)) {
                // A table widget has both itemChanged and cellChanged, so its model gets connected
                // twice; the two requests fall into the same pending save.
                connect(item_view->model(), &QAbstractItemModel::dataChanged, this,
                        [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                            if (!icon_only_change(roles)) _on_bound_change();
                        });
                bound[static_cast<size_t>(which)] = true;
            } else if (connect(o, m, this, slot)) {
                // Marked only when the connection succeeded; a name that failed stays out of the
                // property and is tried again on the next call.
                bound[static_cast<size_t>(which)] = true;
            }
        }
        for (qsizetype k = 0; k < names.size(); ++k)  // listed in the names' order
            if (bound[static_cast<size_t>(k)]) done.push_back(QString::fromLatin1(names[k]));
        // Written only when a name was added, as setting a dynamic property sends an event to the
        // object.
        if (done.size() != before) o->setProperty(kBoundProperty, done);
    };
    // Button groups and actions are QObjects but not widgets, so they need searches of their own,
    // with their own signal names.
    for (QWidget* w : m_w.window->findChildren<QWidget*>()) bind(w, widget_signals);
    for (QButtonGroup* g : m_w.window->findChildren<QButtonGroup*>()) bind(g, group_signals);
    for (QAction* a : m_w.window->findChildren<QAction*>()) bind(a, action_signals);
}

// Without a status label the message is dropped.
void LayoutController::set_status(const QString& text) {
    if (m_w.status) m_w.status->setText(text);
}

}  // namespace orvan::ui
