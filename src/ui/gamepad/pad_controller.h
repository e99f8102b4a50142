#pragma once
// The main window's gamepad mouse: at most one running worker, switched by F8 and at start-up,
// restarted when its settings change, stopped at close; the activity flag it reads, kept
// current on the UI thread. UI thread only (the worker reads the flag atomically).

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "core/gamepad/gamepad_mouse.h"
#include "core/utils/json.h"
#include "core/utils/prefs.h"

class QWidget;

namespace orvan::ui {

class Prompts;
struct StoppableWorker;

// "Le module manette n'est pas disponible…" with the reason on the next line, or empty when
// the gamepad mouse can run here.
QString pad_unavailable_text(const QString& sentence);

// Test workers started from the options outlive the tab that started them; they are kept
// here until stopped, at the latest when the main window closes.
void keep_test_worker(std::shared_ptr<gamepad::GamepadMouse> worker);
void stop_test_workers();
int live_test_workers();

class PadController : public QObject {
    Q_OBJECT
public:
    static constexpr double STOP_WAIT_SECONDS = 1.0;

    // `is_app_active` is evaluated on the UI thread whenever activation, a window's state or
    // the set of visible windows changes; `set_status` shows a text in the status line.
    PadController(QWidget* window, prefs::PrefsStore prefs, Prompts& prompts, std::function<bool()> is_app_active,
                  std::function<void(const QString&)> set_status);
    ~PadController() override;

    void toggle_pad_mouse();
    void _apply_pad_settings_live(const json::Json& prefs);
    // The start-up step: queues `toggle_pad_mouse` when the gamepad mouse can run and
    // `pad_mouse_autostart` is true (absent: false); else logs why it cannot.
    void start_if_configured();
    // What the window's close stops (the test workers of the options too).
    StoppableWorker close_hook();

    gamepad::GamepadMouse* worker() const { return m_worker.get(); }
    int workers_started() const { return m_started; }
    bool activity_flag() const { return m_active->load(); }
    // Evaluates the activity test now.
    void refresh_activity();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start_worker();
    void stop_worker();

    QWidget* m_window;
    prefs::PrefsStore m_prefs;
    Prompts& m_prompts;
    std::function<bool()> m_is_app_active;
    std::function<void(const QString&)> m_set_status;
    std::shared_ptr<std::atomic<bool>> m_active = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<gamepad::GamepadMouse> m_worker;
    int m_started = 0;
    bool m_refresh_queued = false;
};

}  // namespace orvan::ui
