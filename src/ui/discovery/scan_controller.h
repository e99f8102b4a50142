#pragma once
// The scan state of the main window: starts one task per scanner on the thread pool behind
// the busy overlay, gathers their records on the UI thread, lets the user cancel, and hands the
// gathered records to the window's results handler (merge and selection) once the last task is
// done. Completions of a cancelled scan never reach a later one: every scan has its own
// generation number. UI thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/discovery/scan_config.h"
#include "ui/discovery/scan_overlay.h"
#include "core/library/game_record.h"
#include "ui/discovery/scan_task.h"

class QThreadPool;
class QWidget;

namespace orvan::prefs {
class PrefsStore;
}

namespace orvan::ui {

class Prompts;


// One task of a scan: its title and its scanner.
struct ScanJob {
    QString title;
    ScannerFn scan;
};

// One platform scanner as the `providers` preference names it.
struct ScannerEntry {
    std::string key;  // key in `providers`
    QString title;    // title of its task
    ScannerFn scan;   // empty: not available in this build (skipped with a warning)
};
using ScannerTable = std::vector<ScannerEntry>;

// The scanners of the `providers` keys in the order of a platform scan, those that take the
// scan parameters bound to `params`. A key the domain has no scanner for gets an empty one.
ScannerTable platform_scanners(const discovery::ScanParams& params);

// Title of the platform scan (overlay and selection dialog).
QString platform_scan_title();

class ScanController : public QObject {
    Q_OBJECT
public:
    // The gathered records of a completed scan and its title.
    using ResultsHandler = std::function<void(const library::Games& found, const QString& title)>;

    ScanController(QWidget* window, Prompts& prompts, QObject* parent = nullptr);
    ~ScanController() override;

    // `_scan_buttons`: the controls that start scans (and the actions of the menus they carry);
    // a QMenu in the list has only its actions switched.
    void set_scan_buttons(const QList<QWidget*>& buttons);
    void set_results_handler(ResultsHandler handler) { m_on_results = std::move(handler); }
    // How long a task waits for its scanner (default: the scan settings' time-out, 300 s).
    void set_time_limit(std::chrono::milliseconds limit) { m_time_limit = limit; }
    std::chrono::milliseconds time_limit() const { return m_time_limit; }
    // The pool the tasks run on (default, and with null: the application-wide pool).
    void set_thread_pool(QThreadPool* pool);

    // "Scanner plateformes": one task per scanner of `table` that `providers` enables.
    void scan_all(const prefs::PrefsStore& prefs, const ScannerTable& table);

    // Starts a scan; false (after the box "Un scan est déjà en cours.") while one runs.
    bool _start_tasks(std::vector<ScanJob> jobs, const QString& final_title);
    // The completion of one task of the scan numbered `generation`.
    void _on_task_done(library::Games found, const QString& title, quint64 generation);
    // The overlay's "Annuler": the running scan is dropped; its tasks drain unseen.
    void _cancel_current_scan();
    void _set_scan_buttons_enabled(bool enabled);
    void _show_scan_overlay(const QString& text = QStringLiteral("Analyse…"));
    void _hide_scan_overlay();

    // The window closes for good: results are no longer merged, the controls come back.
    void set_closing();

    bool scan_running() const { return m_scan_running; }
    bool scan_cancelled() const { return m_cancel_scan; }
    bool closing() const { return m_closing; }
    int pending() const { return m_pending; }
    quint64 generation() const { return m_generation; }
    const library::Games& found_acc() const { return m_found_acc; }
    const QString& final_title() const { return m_final_title; }
    ScanOverlay* overlay() const { return m_overlay; }

signals:
    // The scan went back to idle after its last task (merged or not).
    void scanFinished(const QString& title, int total);

private:
    void _complete_scan();

    QPointer<QWidget> m_window;
    Prompts& m_prompts;
    QThreadPool* m_pool = nullptr;
    ResultsHandler m_on_results;
    std::chrono::milliseconds m_time_limit;

    bool m_scan_running = false;  // _scan_running
    bool m_cancel_scan = false;   // _cancel_scan
    bool m_merge_done = false;    // _merge_done
    bool m_closing = false;       // _closing
    library::Games m_found_acc;   // _found_acc
    int m_pending = 0;            // _pending
    QString m_final_title;        // _final_title
    quint64 m_generation = 0;
    QPointer<ScanOverlay> m_overlay;  // _scan_overlay (its label: _scan_overlay_label)
    QList<QPointer<QWidget>> m_scan_buttons;
};

}  // namespace orvan::ui
