/*
 * Holds a form whose widgets are the working copy of the gamepad settings, with conversion to and
 * from a JSON preferences set. While the live box is ticked, a widget change restarts one timer,
 * and its timeout hands the tab's keys to the live callback. A test run takes the same route from
 * widgets to JSON to settings, so it tries what is on screen, saved or not. Its worker is shared
 * with the list kept by `keep_test_worker`, so it can outlive the tab.
 */
#include "ui/gamepad/manette_tab.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "core/gamepad/pad_settings.h"
#include "core/logging/log.h"
#include "ui/gamepad/pad_controller.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"

namespace orvan::ui {

namespace {

// The range also clamps later `setValue` calls: 75 given to the 1 to 60 sensitivity box shows as
// 60. Values are rounded to `decimals` too, so 1.234 becomes 1.23 with two.
QDoubleSpinBox* real_box(double lo, double hi, double step, int decimals, QWidget* parent) {
    auto* b = new QDoubleSpinBox(parent);
    b->setRange(lo, hi);
    b->setSingleStep(step);
    b->setDecimals(decimals);
    return b;
}

// The step only drives the arrows and the wheel: with a step of 100, a deadzone of 150 can still
// be typed or loaded.
QSpinBox* whole_box(int lo, int hi, int step, QWidget* parent) {
    auto* b = new QSpinBox(parent);
    b->setRange(lo, hi);
    b->setSingleStep(step);
    return b;
}

}  // namespace

ManetteTab::ManetteTab(Prompts& prompts, QWidget* parent) : QWidget(parent), m_prompts(prompts) {
    auto* form = new QFormLayout(this);
    m_autostart = new QCheckBox(QStringLiteral("Activer automatiquement au lancement "), this);
    m_index = whole_box(0, 3, 1, this);
    m_sensitivity = real_box(1.0, 60.0, 0.5, 2, this);
    m_accel = real_box(1.0, 3.0, 0.1, 2, this);
    m_deadzone = whole_box(0, 20000, 100, this);
    m_use_prec = new QCheckBox(QStringLiteral("Stick droit = mode précision"), this);
    m_prec_scale = real_box(0.05, 1.0, 0.05, 2, this);
    m_invert = new QCheckBox(QStringLiteral("Inverser l'axe Y"), this);
    // Needs the third decimal: 0.125 would be rounded on loading with two, and `apply_to_prefs`
    // would then write the rounded number back.
    m_scroll = real_box(0.01, 1.0, 0.01, 3, this);
    m_poll = whole_box(30, 1000, 10, this);
    m_pause = new QCheckBox(QStringLiteral("Mettre en pause si l'appli n'est pas active"), this);
    m_live = new QCheckBox(QStringLiteral("Appliquer en direct (sans redémarrer)"), this);
    // Ticked before the signals are connected, so this starts no timer. The box belongs to no
    // preference: loading and writing both leave it out.
    m_live->setChecked(true);

    form->addRow(m_autostart);
    form->addRow(QStringLiteral("Index manette (0–3)"), m_index);
    form->addRow(QStringLiteral("Sensibilité"), m_sensitivity);
    form->addRow(QStringLiteral("Accélération (puissance)"), m_accel);
    form->addRow(QStringLiteral("Deadzone"), m_deadzone);
    form->addRow(m_use_prec);
    form->addRow(QStringLiteral("Facteur précision"), m_prec_scale);
    form->addRow(m_invert);
    form->addRow(QStringLiteral("Vitesse scroll (LT/RT)"), m_scroll);
    form->addRow(QStringLiteral("Fréquence polling (Hz)"), m_poll);
    form->addRow(m_pause);
    form->addRow(m_live);
    auto* buttons = new QHBoxLayout();
    m_btn_test = new QPushButton(QStringLiteral("Tester maintenant"), this);
    m_btn_stop = new QPushButton(QStringLiteral("Arrêter le test"), this);
    buttons->addWidget(m_btn_test);
    buttons->addWidget(m_btn_stop);
    buttons->addStretch(1);
    form->addRow(buttons);

    // Restarting a single-shot timer merges a burst: changes at 0, 100 and 200 ms give one
    // timeout, at about 450 ms.
    m_timer.setSingleShot(true);
    m_timer.setInterval(LIVE_APPLY_MS);
    connect(&m_timer, &QTimer::timeout, this, guard([this] { fire_live_apply(); }));
    // The live box is in the list as well, so ticking it applies the values already on screen
    // without waiting for another edit.
    for (QCheckBox* b : {m_autostart, m_use_prec, m_invert, m_pause, m_live})
        connect(b, &QCheckBox::toggled, this, [this] { changed(); });
    for (QSpinBox* b : {m_index, m_deadzone, m_poll})
        connect(b, &QSpinBox::valueChanged, this, [this] { changed(); });
    for (QDoubleSpinBox* b : {m_sensitivity, m_accel, m_prec_scale, m_scroll})
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] { changed(); });
    connect(m_btn_test, &QPushButton::clicked, this, guard([this] { test_now(); }));
    connect(m_btn_stop, &QPushButton::clicked, this, guard([this] { stop_test(); }));

    // The connections are already in place here: the autostart box going from unticked to ticked
    // is enough to start the timer.
    load_from_prefs(nullptr);
}

void ManetteTab::changed() {
    if (m_live->isChecked()) m_timer.start();
}

// Passes on a set holding just this tab's keys, so the receiver has to merge it into the stored
// preferences rather than replace them.
void ManetteTab::fire_live_apply() {
    if (!m_live_apply) return;
    try {
        m_live_apply(apply_to_prefs());
    } catch (const std::exception& e) {
        log::get("ui.gamepad").warning("Application en direct des réglages manette impossible: {}", e.what());
    }
}

void ManetteTab::load_from_prefs(const json::Json* prefs) {
    // Each key on its own: one unusable value leaves its widget at the default.
    json::Json usable = json::Json::object();
    // Stays true when the key is absent or holds neither a boolean nor a number, a string for
    // instance.
    bool autostart = true;
    if (prefs && prefs->is_object()) {
        for (const auto& row : gamepad::setting_rows()) {
            auto it = prefs->find(row.pref_key);
            if (it == prefs->end()) continue;
            try {
                (void)gamepad::settings_from_prefs(json::Json{{row.pref_key, *it}});
                usable[row.pref_key] = *it;
            } catch (const std::invalid_argument&) {
            }
        }
        // Read apart from the rows because `Settings` has no autostart field. Numbers count as
        // booleans: 0 unticks the box, 1 or 0.5 ticks it.
        if (auto it = prefs->find(gamepad::kAutostartKey); it != prefs->end()) {
            if (it->is_boolean()) autostart = it->get<bool>();
            else if (it->is_number()) autostart = it->get<double>() != 0.0;
        }
    }
    const gamepad::Settings s = gamepad::settings_from_prefs(usable);
    m_autostart->setChecked(autostart);
    m_index->setValue(s.controller_index);
    m_sensitivity->setValue(s.sensitivity);
    m_accel->setValue(s.accel_power);
    m_deadzone->setValue(s.deadzone);
    m_use_prec->setChecked(s.use_right_stick_precision);
    m_prec_scale->setValue(s.precision_scale);
    m_invert->setChecked(s.invert_y);
    m_scroll->setValue(s.scroll_per_trigger);
    m_poll->setValue(s.poll_hz);
    m_pause->setChecked(s.pause_when_app_inactive);
}

// Works on its own copy of the set and returns it: keys foreign to the tab survive, the tab's own
// are overwritten, and anything but an object is replaced by an empty one.
json::Json ManetteTab::apply_to_prefs(json::Json prefs) const {
    if (!prefs.is_object()) prefs = json::Json::object();
    prefs[gamepad::kAutostartKey] = m_autostart->isChecked();
    gamepad::Settings v;
    v.controller_index = m_index->value();
    v.sensitivity = m_sensitivity->value();
    v.accel_power = m_accel->value();
    v.deadzone = m_deadzone->value();
    v.use_right_stick_precision = m_use_prec->isChecked();
    v.precision_scale = m_prec_scale->value();
    v.invert_y = m_invert->isChecked();
    v.scroll_per_trigger = m_scroll->value();
    v.poll_hz = m_poll->value();
    v.pause_when_app_inactive = m_pause->isChecked();
    const json::Json values = gamepad::settings_to_prefs(v);
    for (auto it = values.begin(); it != values.end(); ++it) prefs[it.key()] = *it;
    return prefs;
}

gamepad::Settings ManetteTab::build_settings_from_prefs(const json::Json& prefs) {
    return gamepad::settings_from_prefs(prefs);
}

void ManetteTab::test_now() {
    if (const QString why = pad_unavailable_text(QStringLiteral("Le module manette n'est pas disponible."));
        !why.isEmpty()) {
        m_prompts.information(this, QStringLiteral("Test manette"), why);
        return;
    }
    // A second click during a test does nothing; a worker that has ended by itself is replaced.
    if (m_test && m_test->is_alive()) return;
    // The activity test is constantly true, so the test does not depend on which window is in
    // front.
    auto worker = std::make_shared<gamepad::GamepadMouse>(build_settings_from_prefs(apply_to_prefs()),
                                                          [] { return true; });
    worker->start();
    // Stored only once `start` has returned: if it throws, `m_test` keeps its earlier value.
    m_test = worker;
    keep_test_worker(std::move(worker));
}

// Blocks the UI thread for up to `STOP_WAIT_SECONDS`. The reset gives up the tab's share only; the
// common list keeps its own until it is next pruned or emptied.
void ManetteTab::stop_test() {
    if (!m_test) return;
    m_test->stop();
    (void)m_test->wait(PadController::STOP_WAIT_SECONDS);
    m_test.reset();
}

}  // namespace orvan::ui
