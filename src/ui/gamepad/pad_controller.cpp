/*
 * Owns the worker that drives the mouse from the gamepad, and a separate list of test workers
 * guarded by a mutex. Window and application events lead to a refresh of an atomic flag, which is
 * all the worker's activity callback reads. Starting always rereads the preferences store, so new
 * settings must be saved before a restart. F8, live changes and program start share `start_worker`
 * and `stop_worker`, while the window's close goes through the callbacks of `close_hook`.
 */
#include "ui/gamepad/pad_controller.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/gamepad/pad_settings.h"
#include "core/logging/log.h"
#include "platform/os.h"
#include "ui/off_ui_thread.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"
#include "ui/shell/window_lifecycle.h"

namespace orvan::ui {

namespace {

// Created on first use, so `log::get` does not run during static initialisation.
const log::Logger& logger() {
    static const log::Logger l = log::get("ui.gamepad");
    return l;
}

std::mutex g_tests_mutex;
// Callers must hold `g_tests_mutex` for as long as they use the returned reference.
std::vector<std::shared_ptr<gamepad::GamepadMouse>>& test_workers() {
    static std::vector<std::shared_ptr<gamepad::GamepadMouse>> w;
    return w;
}

const QString kOn = QStringLiteral("Contrôle souris manette : ON (F8 pour couper)");
const QString kOff = QStringLiteral("Contrôle souris manette : OFF (F8 pour activer)");
const QString kUpdated = QStringLiteral("Contrôle souris manette : ON (paramètres mis à jour)");

}  // namespace

QString pad_unavailable_text(const QString& sentence) {
    const platform::OpResult support = platform::os().gamepad_support();
    if (support.ok) return {};
    return sentence + QStringLiteral("\n") + QString::fromStdString(support.error);
}

// Prunes ended workers before adding, so repeated tests do not pile up: with three ended and one
// running, the list holds two afterwards.
void keep_test_worker(std::shared_ptr<gamepad::GamepadMouse> worker) {
    std::lock_guard g(g_tests_mutex);
    auto& all = test_workers();
    std::erase_if(all, [](const auto& w) { return !w->is_alive(); });
    all.push_back(std::move(worker));
}

// The list is emptied under the lock but waited on outside it, so other callers are not held up.
// Every worker is told to stop before the first wait, which lets them wind down together. A second
// call finds an empty list and returns at once.
void stop_test_workers() {
    std::vector<std::shared_ptr<gamepad::GamepadMouse>> all;
    {
        std::lock_guard g(g_tests_mutex);
        all.swap(test_workers());
    }
    for (auto& w : all) w->stop();
    for (auto& w : all) (void)w->wait(PadController::STOP_WAIT_SECONDS);
}

// Counts by state, not by size: ended workers remain in the list until the next `keep_test_worker`
// or `stop_test_workers`.
int live_test_workers() {
    std::lock_guard g(g_tests_mutex);
    return static_cast<int>(std::count_if(test_workers().begin(), test_workers().end(),
                                          [](const auto& w) { return w->is_alive(); }));
}

PadController::PadController(QWidget* window, prefs::PrefsStore prefs, Prompts& prompts,
                             std::function<bool()> is_app_active, std::function<void(const QString&)> set_status)
    : QObject(window),
      m_window(window),
      m_prefs(std::move(prefs)),
      m_prompts(prompts),
      m_is_app_active(std::move(is_app_active)),
      m_set_status(std::move(set_status)) {
    // A filter on the application object sees the events of all its windows, dialogs included, not
    // just those of `m_window`.
    qApp->installEventFilter(this);
    refresh_activity();
}

// `qApp` is null if the application object has gone first. Stopping may block for up to
// `STOP_WAIT_SECONDS`.
PadController::~PadController() {
    if (qApp) qApp->removeEventFilter(this);
    stop_worker();
}

// Only observes: the result is the base class's, so events go on to their receivers. Child widgets
// are skipped, since only top-level windows and the application affect activity.
bool PadController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ActivationChange:
        case QEvent::WindowStateChange:
        case QEvent::ApplicationStateChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Show:
        case QEvent::Hide:
            // Once the event is handled, the windows say their new state.
            if (!m_refresh_queued && (watched == qApp || (watched->isWidgetType() &&
                                                          static_cast<QWidget*>(watched)->isWindow()))) {
                // One refresh serves a burst: a deactivation followed by the activation of another
                // window queues a single call.
                m_refresh_queued = true;
                QTimer::singleShot(0, this, [this] {
                    // Cleared before the refresh, so that an event raised during it can queue
                    // another.
                    m_refresh_queued = false;
                    refresh_activity();
                });
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// Without a callback, or when it throws, the application counts as active, so a failing test
// cannot hold the worker paused.
void PadController::refresh_activity() {
    bool active = true;
    try {
        if (m_is_app_active) active = m_is_app_active();
    } catch (...) {
        active = true;
    }
    m_active->store(active);
}

void PadController::start_worker() {
    const gamepad::Settings settings = gamepad::settings_from_prefs(m_prefs._load_prefs());
    refresh_activity();
    // Captures the shared flag and not `this`: the worker's thread never touches the controller,
    // and the flag lives as long as the callback.
    auto worker = std::make_unique<gamepad::GamepadMouse>(settings, [flag = m_active] { return flag->load(); });
    worker->start();
    // Reached only if `start` did not throw, so a failed start neither replaces `m_worker` nor
    // counts in `m_started`.
    m_worker = std::move(worker);
    ++m_started;
}

// The worker is released even when the wait times out; the timeout is only logged.
void PadController::stop_worker() {
    if (!m_worker) return;
    m_worker->stop();
    if (!m_worker->wait(STOP_WAIT_SECONDS)) logger().warning("Le thread manette ne s'est pas arrêté à temps");
    m_worker.reset();
}

void PadController::toggle_pad_mouse() {
    if (const QString why =
            pad_unavailable_text(QStringLiteral("Le module manette n'est pas disponible (XInput non détecté ou module manquant)."));
        !why.isEmpty()) {
        m_prompts.information(m_window, app_title(), why);
        return;
    }
    // Decided by the thread's state, not the pointer: a worker that ended by itself counts as off,
    // and F8 then starts a new one.
    if (m_worker && m_worker->is_alive()) {
        stop_worker();
        if (m_set_status) m_set_status(kOff);
        (void)m_prefs.set(gamepad::kAutostartKey, false);
        return;
    }
    // The autostart preference is set after a successful start, so a failure leaves the stored
    // choice as it was.
    try {
        m_worker.reset();
        start_worker();
        if (m_set_status) m_set_status(kOn);
        (void)m_prefs.set(gamepad::kAutostartKey, true);
    } catch (const std::exception& e) {
        logger().exception("Impossible de démarrer le contrôle souris manette");
        m_prompts.critical(m_window, app_title(),
                           QStringLiteral("Impossible de démarrer le contrôle souris manette :\n") +
                               QString::fromStdString(e.what()));
    }
}

// Copies only the autostart key and the known setting keys over a fresh read of the store, so
// other preferences are kept and foreign keys in `given` are ignored.
void PadController::_apply_pad_settings_live(const json::Json& given) {
    json::Json stored = m_prefs._load_prefs();
    if (!stored.is_object()) stored = json::Json::object();
    if (given.is_object()) {
        if (auto it = given.find(gamepad::kAutostartKey); it != given.end()) stored[gamepad::kAutostartKey] = *it;
        for (const auto& row : gamepad::setting_rows())
            if (auto it = given.find(row.pref_key); it != given.end()) stored[row.pref_key] = *it;
    }
    // Must come before the restart, since `start_worker` reads the store. If saving fails, a
    // running worker carries on with its present settings.
    if (!m_prefs._save_prefs(stored)) return;
    // Saving never switches the gamepad mouse on: with no live worker, the new values wait for the
    // next start.
    if (!m_worker || !m_worker->is_alive()) return;
    try {
        stop_worker();
        start_worker();
        if (m_set_status) m_set_status(kUpdated);
    } catch (const std::exception& e) {
        logger().warning("Redémarrage du contrôle souris manette impossible: {}", e.what());
    }
}

void PadController::start_if_configured() {
    // Probing the pads (the pad library's start and a look at every input device) takes tens
    // of milliseconds: on a pool thread, the answer back here. A worker started meanwhile (F8)
    // is left as it is.
    run_off_ui_thread(
        this, [] { return platform::os().gamepad_support(); },
        guard([this](const platform::OpResult& support) {
            if (!support.ok) {
                logger().info("Contrôle souris manette indisponible: {}", support.error);
                return;
            }
            // Toggling would stop a running worker, hence the check for none. The preference is
            // read after the probe: F8 pressed on and off meanwhile has stored false, and nothing
            // starts.
            if (!m_worker && m_prefs.get_bool(gamepad::kAutostartKey, false)) toggle_pad_mouse();
        }));
}

// The callbacks capture `this`, so the controller must outlive the returned hook.
StoppableWorker PadController::close_hook() {
    StoppableWorker w;
    // The test workers of the options end with the program too.
    w.is_running = [this] {
        // Asking whether the worker runs therefore has a side effect, and can block while test
        // workers end.
        stop_test_workers();
        return m_worker && m_worker->is_alive();
    };
    w.request_stop = [this] {
        if (m_worker) m_worker->stop();
    };
    // No worker counts as finished. The limit is converted to seconds as a double, so 1500 ms
    // becomes 1.5.
    w.wait = [this](std::chrono::milliseconds limit) {
        return !m_worker || m_worker->wait(std::chrono::duration<double>(limit).count());
    };
    w.drop = [this] { m_worker.reset(); };
    return w;
}

}  // namespace orvan::ui
