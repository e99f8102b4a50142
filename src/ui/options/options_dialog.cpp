/*
 * Builds the options window from one reading of the preferences and writes the choices back by two
 * routes. The display tab saves and applies itself at each change through save_display_prefs; the
 * remaining tabs keep their values in the widgets until accept() gathers them. Both routes load
 * the stored preferences again before writing, so keys they do not set are carried over. Calls
 * into the main window go through the optional functions of `m_ctx.host`, tested for presence
 * before use, and maintenance_host() lends this dialog as parent to the maintenance actions.
 */
#include "ui/options/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/discovery/providers.h"
#include "core/logging/log.h"
#include "core/options/system.h"
#include "platform/os.h"
#include "services/media/media_files.h"
#include "ui/gamepad/manette_tab.h"
#include "ui/off_ui_thread.h"
#include "ui/options/icones_tab.h"
#include "ui/options/plateformes_tab.h"
#include "ui/options/reset_dialog.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"

namespace orvan::ui {

using json::Json;

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("ui.options");
    return l;
}

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Entry i of this table is the value stored for combo entry i, and the same holds for kScales. A
// change here must be matched by the labels in build_display and by the literal counts and bounds
// in text_index calls and write_display_keys.
constexpr int kIconSizes[] = {110, 150, 190};
constexpr int kScales[] = {100, 110, 125, 150};
const char* const kDensities[] = {"compact", "normal", "large"};
const char* const kAlignments[] = {"gauche", "centré", "espacé"};

// Each initial value is read on its own: a value that cannot be used leaves the widget as it is.
template <class F>
void guarded(F&& step) {
    // Catches exceptions of any type without logging them. accept() also uses it, to let its later
    // steps run when an earlier one throws.
    try {
        step();
    } catch (...) {
    }
}

bool truthy_or(const Json& prefs, const char* key, bool fallback) {
    auto it = prefs.find(key);
    // The fallback covers an absent key only; a key that is present, even with null, is judged by
    // json_truthy.
    return it == prefs.end() ? fallback : discovery::json_truthy(*it);
}

// A whole number as Python's int() takes it from JSON: numbers and booleans; anything else none.
std::optional<long long> whole_number(const Json& v) {
    if (v.is_number_integer() || v.is_boolean()) return v.get<long long>();
    // The fraction is dropped toward zero, so 120.9 counts as 120.
    if (v.is_number_float()) return static_cast<long long>(v.get<double>());
    return std::nullopt;
}

// The combo index of a text key: the entry that equals it, `fallback` for another text, the
// first entry for a value that is not a text.
int text_index(const Json& prefs, const char* key, const char* const* items, int n, int fallback) {
    // For the densities with fallback 1, "large" gives 2, an unknown text gives 1, a missing key
    // gives 1 and the number 5 gives 0.
    auto it = prefs.find(key);
    if (it == prefs.end()) return fallback;
    if (!it->is_string()) return 0;
    const auto& v = it->get_ref<const std::string&>();
    for (int i = 0; i < n; ++i)
        if (v == items[i]) return i;
    return fallback;
}

// A label that shortens its text in the middle to the width it is given (a long file path).
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The complete text is kept in m_full and in the tooltip; what QLabel holds is only the
    // shortened form, so text() must not be read back as the path.
    void set_full_text(const QString& text) {
        m_full = text;
        setToolTip(text);
        elide();
    }

protected:
    // Shortens again from m_full and not from the visible text, so a label that grows wider
    // regains the characters it had lost.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        elide();
    }

private:
    // The floor of 40 pixels keeps a few characters to elide when the label has not been given a
    // useful width yet.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(40, width()))); }
    QString m_full;
};

QCheckBox* check(const QString& text, QWidget* parent) {
    return new QCheckBox(text, parent);
}

}  // namespace

OptionsDialog::OptionsDialog(OptionsContext ctx, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(ctx)), m_prefs(m_ctx.paths.prefs_file), m_prompts(*m_ctx.prompts) {
    setWindowTitle(QStringLiteral("Options"));
    resize(720, 540);
    // One snapshot fills the tabs, so they show the same state of the file. It is not kept:
    // save_display_prefs and accept() load the preferences again.
    const Json prefs = m_prefs._load_prefs();

    auto* root = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // Every tab's title stays in sight: the window is as wide as the row of tabs needs.
    m_tabs->setUsesScrollButtons(false);
    root->addWidget(m_tabs, 1);
    m_tabs->addTab(build_general(prefs), QStringLiteral("Général"));
    m_tabs->addTab(build_system(), QStringLiteral("Système"));
    m_tabs->addTab(build_display(prefs), QStringLiteral("Affichage de OrvanThelis"));

    m_plateformes = new PlateformesTab(m_prefs, m_prompts, m_ctx.steam, this);
    m_plateformes->load_from_prefs(prefs);
    m_tabs->addTab(m_plateformes, QStringLiteral("Plateformes"));
    m_icones = new IconesTab(this);
    // The host is built when the button is clicked, not now, so it reflects what the main window
    // offers at that moment.
    m_icones->set_maintenance_host([this] { return maintenance_host(); });
    // load_from_prefs throws at an entry of the wrong type. The tab is added all the same, with
    // the widgets after that entry left at their initial values, and the other tabs are still
    // built.
    try {
        m_icones->load_from_prefs(prefs);
    } catch (const std::exception& e) {
        logger().debug("Réglages des icônes non chargés: {}", e.what());
    }
    m_tabs->addTab(m_icones, QStringLiteral("Icônes && Médias"));  // "&&": a plain ampersand, no mnemonic
    add_gamepad_tab(prefs);
    m_tabs->addTab(build_about(), QStringLiteral("À propos"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, guard([this] { accept(); }));
    // Cancel only closes the window. Display settings that were changed have already been stored
    // by save_display_prefs and stay stored.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void OptionsDialog::add_gamepad_tab(const Json& prefs) {
    auto* tab = new ManetteTab(m_prompts, this);
    tab->load_from_prefs(&prefs);
    // Set after the load, so filling the widgets cannot reach the live callback. Without a host
    // function the tab simply has none.
    if (m_ctx.host.apply_pad_settings_live) tab->set_live_apply_callback(m_ctx.host.apply_pad_settings_live);
    m_manette = tab;
    m_tabs->addTab(tab, QStringLiteral("Manette"));
    // The tab returns a preferences value, which is assigned over `p`; accept() can then run it
    // like the other tabs, as a step that updates its object in place.
    m_pad_apply_to_prefs = [tab](Json& p) { p = tab->apply_to_prefs(p); };
}

// ---- Général ------------------------------------------------------------------------------

QWidget* OptionsDialog::build_general(const Json& prefs) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);

    m_autostart = check(QStringLiteral("Démarrer OrvanThelis avec Windows"), page);
    // Read from the system and not from the preferences, and written back to the system in
    // accept(). If the query throws, the box stays unchecked.
    guarded([&] { m_autostart->setChecked(options::is_autostart_enabled(platform::os())); });
    form->addRow(m_autostart);

    auto* close_row = new QHBoxLayout();
    m_close_minimize = new QRadioButton(QStringLiteral("À la fermeture : réduire dans la barre des tâches"), page);
    m_close_exit = new QRadioButton(QStringLiteral("À la fermeture : fermer complètement"), page);
    auto* close_group = new QButtonGroup(page);
    close_group->addButton(m_close_minimize);
    close_group->addButton(m_close_exit);
    close_row->addWidget(m_close_minimize);
    close_row->addWidget(m_close_exit);
    close_row->addStretch(1);
    form->addRow(close_row);
    const auto on_close = prefs.find("on_close");
    // Only the exact text "minimize" selects the first button; a missing key, another type or
    // another text selects closing completely. One button is therefore checked from the start, and
    // accept() needs to look at the first one only.
    const bool minimize = on_close != prefs.end() && on_close->is_string() && *on_close == "minimize";
    (minimize ? m_close_minimize : m_close_exit)->setChecked(true);

    m_brightness = new QSlider(Qt::Horizontal, page);
    m_brightness->setRange(0, 100);
    guarded([&] {
        auto it = prefs.find("brightness_alpha");
        if (it == prefs.end()) return;
        // Clamped before the narrowing to int: a stored 250 gives 100 and a stored -5 gives 0. A
        // value that is no number leaves the slider where it is.
        if (auto v = whole_number(*it)) m_brightness->setValue(static_cast<int>(std::clamp<long long>(*v, 0, 100)));
    });
    form->addRow(QStringLiteral("Augmenter la luminosité du fond"), m_brightness);
    // Connected after the initial value is set, so opening the dialog does not call the host.
    // Moving the slider previews the brightness; the value is stored only in accept().
    connect(m_brightness, &QSlider::valueChanged, this, guard([this](int v) {
                if (m_ctx.host.set_brightness_alpha) m_ctx.host.set_brightness_alpha(v);
            }));

    m_lock_fullscreen = check(QStringLiteral("Verrouiller en mode plein écran (empêche le passage en fenêtré)"), page);
    m_lock_fullscreen->setChecked(truthy_or(prefs, "lock_fullscreen", false));
    form->addRow(m_lock_fullscreen);
    m_force_fullscreen = check(QStringLiteral("Toujours démarrer en mode plein écran"), page);
    m_force_fullscreen->setChecked(truthy_or(prefs, "force_fullscreen_startup", true));
    form->addRow(m_force_fullscreen);
    // The button exists only when the host can show the shortcuts, which is why the slot calls the
    // function without testing it again.
    if (m_ctx.host.show_shortcuts) {
        m_shortcuts = new QPushButton(QStringLiteral("Voir les raccourcis clavier (F1)"), page);
        form->addRow(m_shortcuts);
        connect(m_shortcuts, &QPushButton::clicked, this, guard([this] { m_ctx.host.show_shortcuts(); }));
    }

    auto* icon_row = new QHBoxLayout();
    m_tray_label = new ElidingLabel(page);
    // Ignored makes the layout disregard the width the text asks for. A long path then cannot
    // widen the dialog, and setting a shortened text during a resize does not ask for a new width.
    m_tray_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_tray_choose = new QPushButton(QStringLiteral("Choisir une icône…"), page);
    m_tray_reset = new QPushButton(QStringLiteral("Réinitialiser"), page);
    icon_row->addWidget(m_tray_label, 1);
    icon_row->addWidget(m_tray_choose);
    icon_row->addWidget(m_tray_reset);
    form->addRow(QStringLiteral("Icône (tray & fenêtre)"), icon_row);
    // An entry that is not a text is passed over, and the pending icon stays empty, which stands
    // for the default icon.
    if (auto it = prefs.find("tray_icon_path"); it != prefs.end() && it->is_string())
        m_pending_icon = qs(it->get<std::string>());
    show_pending_icon();
    connect(m_tray_choose, &QPushButton::clicked, this, guard([this] { choose_tray_icon(); }));
    connect(m_tray_reset, &QPushButton::clicked, this, guard([this] { reset_tray_icon(); }));
    return page;
}

void OptionsDialog::show_pending_icon() {
    // The cast holds because build_general creates this label as an ElidingLabel before the first
    // call; any other widget assigned to the member would break it.
    static_cast<ElidingLabel*>(m_tray_label)
        ->set_full_text(m_pending_icon.isEmpty() ? QStringLiteral("(icône par défaut)") : m_pending_icon);
}

// Changes the pending choice only: nothing is stored or applied until accept(). A cancelled
// chooser keeps the previous choice.
void OptionsDialog::choose_tray_icon() {
    const auto chosen = m_prompts.open_file(this, QStringLiteral("Choisir une icône"),
                                            services::to_qpath(m_ctx.paths.root_dir),
                                            QStringLiteral("Images (*.ico *.png *.jpg *.jpeg)"));
    if (!chosen || chosen->isEmpty()) return;
    m_pending_icon = *chosen;
    show_pending_icon();
}

void OptionsDialog::reset_tray_icon() {
    // An empty path is the form the default icon takes, both in the label and in the
    // `tray_icon_path` that accept() writes.
    m_pending_icon.clear();
    show_pending_icon();
}

// ---- Système ------------------------------------------------------------------------------

QWidget* OptionsDialog::build_system() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    m_sys_text = new QPlainTextEdit(page);
    m_sys_text->setReadOnly(true);
    v->addWidget(m_sys_text, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    m_refresh = new QPushButton(QStringLiteral("Rafraîchir les infos"), page);
    row->addWidget(m_refresh);
    v->addLayout(row);
    connect(m_refresh, &QPushButton::clicked, this, guard([this] { refresh_system_info(); }));
    // Filled once while the dialog is being built, on the UI thread, so the time this query takes
    // is added to the opening of the options.
    refresh_system_info();
    return page;
}

void OptionsDialog::refresh_system_info() {
    QString text;
    // The text is replaced on failure too, so a failed refresh does not leave the previous
    // information looking current.
    try {
        text = qs(options::get_system_info_text(platform::os()));
    } catch (...) {
        text = QStringLiteral("Infos système indisponibles.");
    }
    m_sys_text->setPlainText(text);
}

// ---- Affichage --------------------------------------------------------------------------

QWidget* OptionsDialog::build_display(const Json& prefs) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);

    m_labels = check(QStringLiteral("Afficher le texte sous l'icône (grille)"), page);
    form->addRow(m_labels);
    m_icon_size = new QComboBox(page);
    // The entries must keep the order of kIconSizes, since only the index links the two.
    m_icon_size->addItems({QStringLiteral("Petit (110px)"), QStringLiteral("Moyen (150px)"), QStringLiteral("Grand (190px)")});
    form->addRow(QStringLiteral("Taille des icônes (grille)"), m_icon_size);
    m_density = new QComboBox(page);
    // The entry shown is also the value stored: write_display_keys saves currentText as UTF-8, and
    // text_index compares it with these same strings at the next opening. Translating the entries
    // would change the file's values.
    for (const char* d : kDensities) m_density->addItem(QString::fromUtf8(d));
    form->addRow(QStringLiteral("Densité de la barre"), m_density);
    m_alignment = new QComboBox(page);
    for (const char* a : kAlignments) m_alignment->addItem(QString::fromUtf8(a));
    form->addRow(QStringLiteral("Alignement de la barre"), m_alignment);
    m_groups = check(QStringLiteral("Afficher des séparateurs de groupes sur la barre"), page);
    m_transparency = check(QStringLiteral("Transparence légère"), page);
    m_animations = check(QStringLiteral("Animations de l’interface"), page);
    form->addRow(m_groups);
    form->addRow(m_transparency);
    form->addRow(m_animations);
    m_scale = new QComboBox(page);
    for (int s : kScales) m_scale->addItem(QString::number(s) + QLatin1Char('%'));
    form->addRow(QStringLiteral("Échelle de l’interface"), m_scale);
    m_contrast = check(QStringLiteral("Contraste renforcé"), page);
    m_focus = check(QStringLiteral("Montrer nettement le focus clavier"), page);
    form->addRow(m_contrast);
    form->addRow(m_focus);
    auto* maintenance = new QGroupBox(QStringLiteral("Maintenance"), page);
    auto* mv = new QVBoxLayout(maintenance);
    m_cache_label = new QLabel(QStringLiteral("Cache : inconnu"), maintenance);
    m_cache_label->setWordWrap(true);
    m_analyse = new QPushButton(QStringLiteral("Analyser le cache"), maintenance);
    // "&&": a plain ampersand, no mnemonic.
    m_clean_all = new QPushButton(QStringLiteral("Nettoyer && dédupliquer (tout)"), maintenance);
    mv->addWidget(m_cache_label);
    mv->addWidget(m_analyse);
    mv->addWidget(m_clean_all);
    form->addRow(maintenance);
    connect(m_analyse, &QPushButton::clicked, this, guard([this] { analyse_cache(); }));
    connect(m_clean_all, &QPushButton::clicked, this, guard([this] { clean_and_deduplicate_all(); }));
    m_reset = new QPushButton(QStringLiteral("Réinitialiser le logiciel…"), page);
    form->addRow(m_reset);
    connect(m_reset, &QPushButton::clicked, this, guard([this] { open_reset_dialog(); }));

    // Initial values before the live-saving connections: opening saves nothing.
    m_labels->setChecked(truthy_or(prefs, "grid_show_labels", true));
    guarded([&] {
        auto it = prefs.find("icon_size_px");
        if (it == prefs.end()) {
            // A missing key selects the middle size, whereas a value that is no number leaves the
            // combo on its first entry.
            m_icon_size->setCurrentIndex(1);
            return;
        }
        const auto v = whole_number(*it);
        if (!v) return;
        // Ranges instead of exact sizes, so a size outside the table still finds an entry: 120
        // gives the small one, 121 and 150 the middle one, 180 the large one. The stored 110, 150
        // and 190 map back to themselves.
        m_icon_size->setCurrentIndex(*v <= 120 ? 0 : *v >= 180 ? 2 : 1);
    });
    m_density->setCurrentIndex(text_index(prefs, "topbar_density", kDensities, 3, 1));
    m_alignment->setCurrentIndex(text_index(prefs, "topbar_alignment", kAlignments, 3, 0));
    m_groups->setChecked(truthy_or(prefs, "topbar_groups", false));
    m_transparency->setChecked(truthy_or(prefs, "transparency_enabled", true));
    m_animations->setChecked(truthy_or(prefs, "animations_enabled", true));
    guarded([&] {
        auto it = prefs.find("ui_scale_percent");
        if (it == prefs.end()) return;
        const auto v = whole_number(*it);
        if (!v) return;
        // Needs an exact match, unlike the icon size: 125 gives index 2, while 130 is not in the
        // table and falls back to index 0, which is 100%.
        const auto* found = std::find(std::begin(kScales), std::end(kScales), *v);
        m_scale->setCurrentIndex(found == std::end(kScales) ? 0 : static_cast<int>(found - std::begin(kScales)));
    });
    m_contrast->setChecked(truthy_or(prefs, "contrast_high", false));
    m_focus->setChecked(truthy_or(prefs, "focus_visible", true));

    // The same slot serves the check boxes and the combos. It ignores which of them changed,
    // because save_display_prefs writes the whole set of display keys.
    const auto save = guard([this] { save_display_prefs(); });
    for (QCheckBox* c : {m_labels, m_groups, m_transparency, m_animations, m_contrast, m_focus})
        connect(c, &QCheckBox::toggled, this, save);
    for (QComboBox* c : {m_icon_size, m_density, m_alignment, m_scale})
        connect(c, &QComboBox::currentIndexChanged, this, save);
    return page;
}

// Shared by the live save and accept(), so both store the same keys in the same form. Keys outside
// the display tab are not touched.
void OptionsDialog::write_display_keys(Json& prefs) const {
    prefs["grid_show_labels"] = m_labels->isChecked();
    // currentIndex() is -1 when nothing is selected; the clamp turns that into the first entry and
    // keeps the table access in range.
    prefs["icon_size_px"] = kIconSizes[std::clamp(m_icon_size->currentIndex(), 0, 2)];
    prefs["topbar_density"] = m_density->currentText().toStdString();
    prefs["topbar_alignment"] = m_alignment->currentText().toStdString();
    prefs["topbar_groups"] = m_groups->isChecked();
    prefs["transparency_enabled"] = m_transparency->isChecked();
    prefs["animations_enabled"] = m_animations->isChecked();
    prefs["ui_scale_percent"] = kScales[std::clamp(m_scale->currentIndex(), 0, 3)];
    prefs["contrast_high"] = m_contrast->isChecked();
    prefs["focus_visible"] = m_focus->isChecked();
}

void OptionsDialog::save_display_prefs() {
    try {
        // Loaded again at each change, so that only the display keys differ from what is stored.
        // Pending edits in the other tabs are not saved along with them.
        Json prefs = m_prefs._load_prefs();
        write_display_keys(prefs);
        (void)m_prefs._save_prefs(prefs);
        // Called after the save, as the function takes no arguments and is given none of the new
        // values. When saving throws, this call is skipped and the failure is logged.
        if (m_ctx.host.apply_display_prefs) m_ctx.host.apply_display_prefs();
    } catch (const std::exception& e) {
        logger().warning("Préférences d'affichage non enregistrées: {}", e.what());
    }
}

// Starts from the main window's host when there is one. Otherwise only the folders are known: with
// no library the icon files are still cleaned, but repoint_and_commit returns at once.
MaintenanceHost OptionsDialog::maintenance_host() {
    MaintenanceHost h = m_ctx.host.maintenance_host ? m_ctx.host.maintenance_host() : MaintenanceHost{};
    if (!m_ctx.host.maintenance_host) h.paths = m_ctx.paths;
    // Replaces the parent from the main window, so that the progress dialog blocks this dialog and
    // the boxes open above it.
    h.parent = this;
    h.prompts = &m_prompts;
    return h;
}

// Runs on the UI thread without a progress dialog, which the quick analysis of file sizes allows.
void OptionsDialog::analyse_cache() { m_cache_label->setText(analyse_cache_line(m_ctx.paths)); }

void OptionsDialog::clean_and_deduplicate_all() {
    // One run at a time: the progress dialog blocks the buttons only once it shows.
    m_clean_all->setEnabled(false);
    try {
        // The `ui::` picks the free function over this member of the same name. The callbacks may
        // capture `this` because the continuation is tied to a progress dialog that is a child of
        // this one: if this dialog is destroyed first, they are not called.
        ui::clean_and_deduplicate_all(
            maintenance_host(), [this](const QString& line) { m_cache_label->setText(line); },
            [this] { m_clean_all->setEnabled(true); });
    } catch (const std::exception& e) {
        // Reached when starting the run throws. The final callback has not run then, so the button
        // is enabled here; failures of the cleaning itself arrive through the result and are shown
        // by the action.
        m_clean_all->setEnabled(true);
        m_prompts.warning(this, app_title(), QStringLiteral("Nettoyage complet impossible : ") + qs(e.what()));
    }
}

void OptionsDialog::open_reset_dialog() {
    ResetDialog dialog(m_ctx.paths, m_prompts, this);
    dialog.exec();
}

// ---- À propos -----------------------------------------------------------------------------

QWidget* OptionsDialog::build_about() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("<h2>OrvanThelis</h2><p>Launcher multi-plateformes</p>"), page);
    heading->setTextFormat(Qt::RichText);
    v->addWidget(heading);
    const QString site = QString::fromUtf8(kWebSite);
    const QString mail = QString::fromUtf8(kContactMail);
    auto* site_label = new QLabel(QStringLiteral("<b>🌐 Site web :</b> <a href=\"%1\" style=\"color:#00F5A0;\">%1</a>").arg(site), page);
    auto* mail_label =
        new QLabel(QStringLiteral("<b>📧 Contact :</b> <a href=\"mailto:%1\" style=\"color:#00F5A0;\">%1</a>").arg(mail), page);
    // QLabel does not open external links by itself unless told to, so it emits linkActivated and
    // the target goes through open_link, which can report a failure. The flags let links be
    // followed with the keyboard as well as the mouse.
    for (QLabel* l : {site_label, mail_label}) {
        l->setTextFormat(Qt::RichText);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(l, &QLabel::linkActivated, this, guard([this](const QString& link) { open_link(link); }));
        v->addWidget(l);
    }
    // As with the shortcuts, no button is created when the host has no tutorial to open.
    if (m_ctx.host.open_tutorial) {
        m_tutorial = new QPushButton(QStringLiteral("📚 Tutoriel complet d'utilisation"), page);
        m_tutorial->setStyleSheet(QStringLiteral("font-size: 14px; padding: 8px;"));
        connect(m_tutorial, &QPushButton::clicked, this, guard([this] { m_ctx.host.open_tutorial(); }));
        v->addWidget(m_tutorial);
    }
    m_notes = new QPushButton(QStringLiteral("Notes de version…"), page);
    connect(m_notes, &QPushButton::clicked, this, guard([this] { show_release_notes(); }));
    v->addWidget(m_notes);
    v->addStretch(1);
    return page;
}

// The target is copied into the work closure as a std::string, since the call runs on a pool
// thread after this function has returned. If the dialog is closed before the verdict comes, the
// result is dropped and no box appears.
void OptionsDialog::open_link(const QString& target) {
    // The opener's verdict can take seconds: it is awaited off the UI thread.
    run_off_ui_thread(
        this, [t = target.toStdString()] { return platform::os().shell_open(t); },
        [this](const platform::OpResult& r) {
            if (r.ok) return;
            m_prompts.critical(this, app_title(), QStringLiteral("Impossible d'ouvrir le lien :\n") + qs(r.error));
        });
}

QString release_notes_text(const std::filesystem::path& root_dir) {
    QFile f(services::to_qpath(root_dir / "CHANGELOG.md"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("Aucune note disponible.");
    const QByteArray bytes = f.readAll();
    // readAll() returns what it could read and gives no failure of its own, so the error state is
    // checked afterwards; a partly read file shows the fallback text. An empty file is not an
    // error and gives an empty page.
    if (f.error() != QFileDevice::NoError) return QStringLiteral("Aucune note disponible.");
    return QString::fromUtf8(bytes);
}

void OptionsDialog::show_release_notes() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("release_notes"));
    dialog.setWindowTitle(QStringLiteral("Notes de version"));
    dialog.resize(640, 480);
    auto* v = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    // Read at each opening, so a changed file shows without restarting the application.
    text->setPlainText(release_notes_text(m_ctx.paths.root_dir));
    v->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role and so emits rejected(), never accepted(); this one
    // connection is enough.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    v->addWidget(buttons);
    dialog.exec();
}

// ---- OK -----------------------------------------------------------------------------------

void OptionsDialog::accept() {
    const OptionsHost& host = m_ctx.host;
    // 1-2. The preferences with the display and full-screen keys of the widgets.
    Json prefs;
    // Loading again brings in the display changes saved while the dialog was open. If loading
    // throws, the work goes on from an empty object, so the values of the widgets can still be
    // stored.
    try {
        prefs = m_prefs._load_prefs();
    } catch (...) {
        prefs = Json::object();
    }
    // From here to the save the steps edit one object in memory. The order decides which value
    // remains if two steps write the same key: the later one.
    write_display_keys(prefs);
    prefs["lock_fullscreen"] = m_lock_fullscreen->isChecked();
    prefs["force_fullscreen_startup"] = m_force_fullscreen->isChecked();
    // 3. The gamepad, icons and platforms tabs, in this order.
    guarded([&] {
        if (m_pad_apply_to_prefs) m_pad_apply_to_prefs(prefs);
    });
    // Guarded apart from its neighbours: an `icons` entry of the wrong type stops this step only,
    // and the platforms tab is still written.
    guarded([&] { m_icones->apply_to_prefs(prefs); });
    guarded([&] { m_plateformes->apply_to_prefs(prefs); });
    // 4. Live application.
    guarded([&] {
        // Receives the object in memory, with the tabs' values already in it, and therefore does
        // not depend on the save that follows.
        if (host.apply_pad_settings_live) host.apply_pad_settings_live(prefs);
    });
    guarded([&] { m_icones->apply_live(); });
    // 5-6. Stored, then applied by the window.
    (void)m_prefs._save_prefs(prefs);
    // The host function gets no values as arguments, so it is called only after the preferences
    // have been stored.
    guarded([&] {
        if (host.apply_display_prefs) host.apply_display_prefs();
    });
    // 7. Start with the session. A failure is said: the box would otherwise claim a state the
    // system does not have.
    if (const auto r = options::set_autostart_enabled(platform::os(), m_ctx.paths, m_autostart->isChecked()); !r.ok) {
        logger().warning("Démarrage automatique non réglé: {}", r.error);
        m_prompts.warning(this, app_title(), QStringLiteral("Impossible de régler le démarrage automatique :\n") + qs(r.error));
    }
    // 8-9. Closing, brightness and icon, then the window's icon.
    guarded([&] {
        // Works on a new reading instead of `prefs`, so whatever the file holds after the steps
        // above is kept and only these three keys are replaced.
        Json again = m_prefs._load_prefs();
        again["on_close"] = m_close_minimize->isChecked() ? "minimize" : "exit";
        again["brightness_alpha"] = m_brightness->value();
        again["tray_icon_path"] = m_pending_icon.toStdString();
        (void)m_prefs._save_prefs(again);
    });
    // Comes after the second save, because that is where `tray_icon_path` is stored. It has its
    // own guard, so it is tried even when that save has thrown.
    guarded([&] {
        if (host.apply_tray_icon) host.apply_tray_icon();
    });
    // 10.
    QDialog::accept();
}

void open_options_dialog(OptionsContext ctx, QWidget* parent) {
    // Taken before `ctx` is moved into the dialog, since the handler below needs it afterwards. It
    // refers to the Prompts object itself and not to `ctx`; the pointer must not be null.
    Prompts& prompts = *ctx.prompts;
    try {
        // Lives on the stack and runs modally, so the call returns once the user has closed it. An
        // exception from building the tabs ends here as a message instead of reaching the caller.
        OptionsDialog dialog(std::move(ctx), parent);
        dialog.exec();
    } catch (const std::exception& e) {
        prompts.critical(parent, app_title(), QStringLiteral("Impossible d'ouvrir les options :\n") + qs(e.what()));
    }
}

}  // namespace orvan::ui
