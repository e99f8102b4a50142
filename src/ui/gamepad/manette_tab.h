#pragma once
// The "Manette" tab of the options: the eleven gamepad preferences, applied live a quarter of
// a second after the last change, and a test worker of its own. Fills itself from a
// preferences set (`load_from_prefs`) and writes its keys into one (`apply_to_prefs`), like
// the other tabs. UI thread only.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/gamepad/gamepad_mouse.h"
#include "core/utils/json.h"

namespace orvan::ui {

class Prompts;

class ManetteTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int LIVE_APPLY_MS = 250;

    explicit ManetteTab(Prompts& prompts, QWidget* parent = nullptr);

    // The defaults overlaid with the set's values (none: the defaults); out-of-range values
    // show as the nearest bound, unusable ones as the default.
    void load_from_prefs(const json::Json* prefs);
    // The eleven keys from the widgets, written into `prefs` (a new set when none is given).
    json::Json apply_to_prefs(json::Json prefs = json::Json::object()) const;
    static gamepad::Settings build_settings_from_prefs(const json::Json& prefs);
    void set_live_apply_callback(std::function<void(const json::Json&)> fn) { m_live_apply = std::move(fn); }

    void test_now();
    void stop_test();
    gamepad::GamepadMouse* test_worker() const { return m_test.get(); }

    // The widgets, top to bottom (tests and the options dialog).
    QCheckBox* autostart_box() const { return m_autostart; }
    QSpinBox* index_box() const { return m_index; }
    QDoubleSpinBox* sensitivity_box() const { return m_sensitivity; }
    QDoubleSpinBox* accel_box() const { return m_accel; }
    QSpinBox* deadzone_box() const { return m_deadzone; }
    QCheckBox* precision_box() const { return m_use_prec; }
    QDoubleSpinBox* precision_scale_box() const { return m_prec_scale; }
    QCheckBox* invert_box() const { return m_invert; }
    QDoubleSpinBox* scroll_box() const { return m_scroll; }
    QSpinBox* poll_box() const { return m_poll; }
    QCheckBox* pause_box() const { return m_pause; }
    QCheckBox* live_box() const { return m_live; }
    QPushButton* test_button() const { return m_btn_test; }
    QPushButton* stop_button() const { return m_btn_stop; }
    QTimer& live_timer() { return m_timer; }

private:
    void changed();
    void fire_live_apply();

    Prompts& m_prompts;
    QCheckBox* m_autostart;
    QSpinBox* m_index;
    QDoubleSpinBox* m_sensitivity;
    QDoubleSpinBox* m_accel;
    QSpinBox* m_deadzone;
    QCheckBox* m_use_prec;
    QDoubleSpinBox* m_prec_scale;
    QCheckBox* m_invert;
    QDoubleSpinBox* m_scroll;
    QSpinBox* m_poll;
    QCheckBox* m_pause;
    QCheckBox* m_live;
    QPushButton* m_btn_test;
    QPushButton* m_btn_stop;
    QTimer m_timer;
    std::function<void(const json::Json&)> m_live_apply;
    std::shared_ptr<gamepad::GamepadMouse> m_test;
};

}  // namespace orvan::ui
