/*
 * Runs a scan from the button press to the hand-over of its records. A guard refuses a second scan
 * while one runs; then each job becomes a ScanTask on the pool, whose completion is queued back to
 * this object's thread, so the counters and the gathered records need no lock. Completions are
 * sorted into stale, cancelled, closing and normal; a normal one adds its records and, when the
 * pending count reaches zero, the overlay closes, the buttons come back and the results handler is
 * called. Cancelling stops no task: it frees the interface and lets late completions be discarded.
 */
#include "ui/discovery/scan_controller.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

#include "core/discovery/providers.h"
#include "core/logging/log.h"
#include "core/utils/prefs.h"
#include "ui/discovery/scan_overlay.h"
#include "ui/prompts.h"

namespace orvan::ui {

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("discovery.scan");
    return l;
}

// Every line of the scan's progress goes to the log and, emoji first, to standard output.
template <class... A>
void say(log::Level level, const char* emoji, fmt::format_string<A...> f, A&&... a) {
    // Formatted once so that both outputs carry the same text; the flush makes the line appear at
    // once even when standard output is buffered.
    const std::string msg = fmt::format(f, std::forward<A>(a)...);
    logger().log(level, msg);
    std::fputs((std::string(emoji) + msg + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string str(const QString& s) {
    return s.toStdString();
}

std::string error_text(const std::exception& e) {
    return e.what();
}

}  // namespace

// Follows the order of provider_table(), which scan_all keeps when it starts the tasks.
ScannerTable platform_scanners(const discovery::ScanParams& params) {
    ScannerTable table;
    for (const auto& p : discovery::provider_table())
        table.push_back(
            {p.key, QString::fromStdString(p.title), discovery::scanner_for(p.key, params)});
    return table;
}

QString platform_scan_title() {
    return QString::fromUtf8(discovery::kPlatformScanTitle);
}

// The time limit comes from the settings but is at least one second: a setting of 0 or -5 becomes
// 1. The flag set at exit is shared by the whole process, so it ends the waits of every ScanTask,
// not just those of this controller.
ScanController::ScanController(QWidget* window, Prompts& prompts, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_prompts(prompts),
      m_pool(QThreadPool::globalInstance()),
      m_time_limit(std::chrono::seconds(std::max(1, discovery::get_scan_timeout()))) {
    // At exit the application waits for the pool: the tasks stop waiting for their scanners.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [] { ScanTask::abandon_all_waits(); });
}

ScanController::~ScanController() = default;

void ScanController::set_thread_pool(QThreadPool* pool) {
    m_pool = pool ? pool : QThreadPool::globalInstance();
}

// Replaces the earlier list. The widgets are held through QPointer, so one destroyed later reads
// as null and is skipped when the buttons are switched.
void ScanController::set_scan_buttons(const QList<QWidget*>& buttons) {
    m_scan_buttons.clear();
    for (auto* b : buttons) m_scan_buttons.push_back(b);
}

void ScanController::scan_all(const prefs::PrefsStore& prefs, const ScannerTable& table) {
    if (m_scan_running) {
        m_prompts.information(m_window, app_title(), QStringLiteral("Un scan est déjà en cours."));
        return;
    }
    // The preferences choose which entries run, the table sets their order. An enabled key that
    // the table lacks is passed over without a message.
    std::set<std::string> enabled;
    for (const auto& p : discovery::enabled_providers(prefs._load_prefs())) enabled.insert(p.key);
    std::vector<ScanJob> jobs;
    for (const auto& entry : table) {
        if (!enabled.count(entry.key)) continue;
        // Calling an empty std::function throws, so such an entry never becomes a job.
        if (!entry.scan) {
            logger().warning("Scanner indisponible, ignoré: {}", str(entry.title));
            continue;
        }
        jobs.push_back({entry.title, entry.scan});
    }
    // The list may be empty when nothing is enabled; _start_tasks then completes the scan itself.
    _start_tasks(std::move(jobs), platform_scan_title());
}

// Completions are queued, so none is handled before control returns to the event loop; by then the
// state reset here is whole.
bool ScanController::_start_tasks(std::vector<ScanJob> jobs, const QString& final_title) {
    if (m_scan_running) {
        m_prompts.information(m_window, app_title(), QStringLiteral("Un scan est déjà en cours."));
        return false;
    }
    m_scan_running = true;
    m_cancel_scan = false;
    m_merge_done = false;
    m_found_acc.clear();
    // Completions still to come: _on_task_done lowers it once for each task of the current
    // generation.
    m_pending = static_cast<int>(jobs.size());
    m_final_title = final_title;
    // Captured by value in each connection below, so a completion still carries the number of its
    // own scan after m_generation has moved on.
    const quint64 generation = ++m_generation;
    say(log::Level::Info, "🚀 ", "Démarrage du scan: {} ({} tâches)", str(final_title), jobs.size());

    _set_scan_buttons_enabled(false);
    // The overlay is only feedback: if showing it throws, the tasks start all the same.
    try {
        _show_scan_overlay(final_title + QStringLiteral("…"));
        say(log::Level::Info, "🖥️ ", "Overlay de scan affiché: {}", str(final_title));
    } catch (const std::exception& e) {
        say(log::Level::Warning, "⚠️ ", "Erreur lors de l'affichage de l'overlay: {}",
            error_text(e));
    }

    // A task mostly waits for its scanner's own thread: every task gets a pool thread at once,
    // so that a slow scanner (or one of a cancelled scan still running) never holds the others
    // back on a machine with few cores.
    const int needed = m_pool->activeThreadCount() + static_cast<int>(jobs.size());
    // With 3 threads active and 5 jobs, needed is 8: a limit of 4 is raised to 8, a limit of 12
    // stays. The limit is not lowered again afterwards.
    if (m_pool->maxThreadCount() < needed) m_pool->setMaxThreadCount(needed);
    for (auto& job : jobs) {
        // The task deletes itself through the pool after its run, so it must not be touched once
        // started. Connecting before the start matters: a quick task could otherwise emit done
        // unheard.
        auto* task = new ScanTask(job.title, std::move(job.scan), m_time_limit);
        connect(
            task, &ScanTask::done, this,
            [this, generation](library::Games found, const QString& title) {
                _on_task_done(std::move(found), title, generation);
            },
            Qt::QueuedConnection);
        m_pool->start(task);
    }
    // With no task, no completion would ever come and the buttons would stay disabled, so the scan
    // ends here with a total of 0.
    if (jobs.empty()) _complete_scan();
    return true;
}

void ScanController::_on_task_done(library::Games found, const QString& title, quint64 generation) {
    const std::string t = str(title);
    say(log::Level::Info, "📊 ", "_on_task_done appelée: {} - {} jeux trouvés", t, found.size());
    // This test comes first because the flags and m_pending below belong to the newest scan; a
    // stale completion must not lower that count.
    if (generation != m_generation) {
        // A task of an earlier scan, cancelled before this one started.
        say(log::Level::Info, "🔄 ", "Scan annulé pour {}", t);
        return;
    }
    // The cancelled scan is still the newest one, so its count goes down, but the records are
    // dropped and scanFinished is not emitted.
    if (m_cancel_scan) {
        say(log::Level::Info, "🔄 ", "Scan annulé pour {}", t);
        --m_pending;
        return;
    }
    // Records are dropped here too. The last completion frees the interface without going through
    // _complete_scan, so there is neither a merge nor a scanFinished.
    if (m_closing) {
        say(log::Level::Info, "⏳ ", "Application en cours de fermeture pour {}", t);
        --m_pending;
        if (m_pending <= 0) {
            _hide_scan_overlay();
            m_scan_running = false;
            _set_scan_buttons_enabled(true);
            say(log::Level::Info, "✅ ", "Scan terminé, boutons réactivés");
        }
        return;
    }
    const size_t count = found.size();
    m_found_acc.insert(m_found_acc.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    say(log::Level::Info, "📝 ", "Ajout de {} jeux de {} à la liste d'accumulation", count, t);
    --m_pending;
    say(log::Level::Info, "📊 ", "État: {} tâches restantes, {} jeux accumulés", m_pending,
        m_found_acc.size());
    // After tasks that brought 4 and 3 records, the text is the title followed by "… (7 jeux
    // trouvés)". A failure here must not skip the check of m_pending below, or the scan would
    // never complete.
    try {
        const QString overlay_title = m_final_title + QStringLiteral("… (") +
                                      QString::number(m_found_acc.size()) +
                                      QStringLiteral(" jeux trouvés)");
        _show_scan_overlay(overlay_title);
        say(log::Level::Info, "🔄 ", "Mise à jour de l'overlay: {}", str(overlay_title));
    } catch (const std::exception& e) {
        say(log::Level::Warning, "⚠️ ", "Erreur lors de la mise à jour de l'overlay: {}",
            error_text(e));
    }
    if (m_pending <= 0) _complete_scan();
}

// Reached from the last normal completion, or from _start_tasks when there are no jobs. The scan
// is already idle when the handler is called, so a new one may start while the handler runs.
void ScanController::_complete_scan() {
    const int total = static_cast<int>(m_found_acc.size());
    say(log::Level::Info, "🎯 ", "Toutes les tâches terminées! {} jeux trouvés au total", total);
    try {
        _hide_scan_overlay();
        say(log::Level::Info, "✅ ", "Overlay de scan fermé");
    } catch (const std::exception& e) {
        say(log::Level::Warning, "⚠️ ", "Erreur lors de la fermeture de l'overlay: {}",
            error_text(e));
    }
    m_scan_running = false;
    _set_scan_buttons_enabled(true);
    say(log::Level::Info, "✅ ", "Scan terminé, boutons réactivés");
    // Copied, like the records below, because a scan started while the handler runs overwrites
    // m_final_title and clears m_found_acc.
    const QString title = m_final_title;
    if (m_merge_done) {
        say(log::Level::Warning, "⚠️ ", "Merge déjà effectué, on ignore");
        return;
    }
    // Set before the handler runs, so that a repeated completion can't merge the same scan twice;
    // _start_tasks clears it.
    m_merge_done = true;
    if (!m_closing && m_window && m_window->isVisible()) {
        say(log::Level::Info, "🔍 ", "Appel de _merge_with_selection avec {} jeux", total);
        const library::Games found = m_found_acc;
        // An exception from the handler stops here instead of passing into Qt's event delivery,
        // and scanFinished is still emitted.
        try {
            if (m_on_results) m_on_results(found, title);
        } catch (...) {
            logger().exception("Erreur lors de la fusion des résultats du scan {}", str(title));
        }
    } else {
        say(log::Level::Warning, "⚠️ ", "Application fermée ou non visible, merge ignoré");
    }
    emit scanFinished(title, total);
}

// m_pending and the records gathered so far stay as they are; the next _start_tasks resets them.
void ScanController::_cancel_current_scan() {
    if (!m_scan_running) return;
    m_cancel_scan = true;
    _hide_scan_overlay();
    m_scan_running = false;
    _set_scan_buttons_enabled(true);
    say(log::Level::Info, "❌ ", "Scan annulé par l'utilisateur: {}", str(m_final_title));
}

void ScanController::_set_scan_buttons_enabled(bool enabled) {
    for (const auto& w : m_scan_buttons) {
        if (!w) continue;
        if (auto* m = qobject_cast<QMenu*>(w.data())) {
            // A menu that its button opens by hand: only its entries follow.
            for (auto* action : m->actions()) action->setEnabled(enabled);
            continue;
        }
        // A button's menu entries are actions of their own, which a shortcut could trigger without
        // the button, so they are switched along with it.
        w->setEnabled(enabled);
        QMenu* menu = nullptr;
        if (auto* pb = qobject_cast<QPushButton*>(w.data()))
            menu = pb->menu();
        else if (auto* tb = qobject_cast<QToolButton*>(w.data()))
            menu = tb->menu();
        if (!menu) continue;
        for (auto* action : menu->actions()) action->setEnabled(enabled);
    }
}

// The overlay is created on first use as a child of the window, which owns it. Later scans reuse
// it, so the cancel signal is connected only once.
void ScanController::_show_scan_overlay(const QString& text) {
    if (!m_window) return;
    if (!m_overlay) {
        m_overlay = new ScanOverlay(m_window);
        connect(m_overlay, &ScanOverlay::cancelRequested, this,
                &ScanController::_cancel_current_scan);
    }
    m_overlay->show_text(text);
}

void ScanController::_hide_scan_overlay() {
    if (m_overlay) m_overlay->hide();
}

// Tasks of a scan under way go on, and its overlay stays up until the last of them reports to the
// m_closing branch of _on_task_done.
void ScanController::set_closing() {
    m_closing = true;
    m_scan_running = false;
    _set_scan_buttons_enabled(true);
}

}  // namespace orvan::ui
