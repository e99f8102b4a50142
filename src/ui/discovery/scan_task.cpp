#include "ui/discovery/scan_task.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/discovery/providers.h"
#include "core/logging/bootstrap.h"
#include "core/logging/log.h"

namespace orvan::ui {

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("discovery.scan");
    return l;
}

std::atomic<bool> g_abandoned{false};

// The longest single wait, so that an abandon is noticed promptly.
constexpr std::chrono::milliseconds kWaitSlice{50};

// What the scanner's thread hands to its task; shared so that an abandoned scanner can still
// finish into it after the task has gone.
struct Outcome {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    library::Games games;
    std::exception_ptr error;
};

enum class WaitEnd { Ready, TimedOut, Abandoned };

WaitEnd wait_for_outcome(Outcome& out, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(out.mutex);
    while (!out.ready) {
        if (g_abandoned.load()) return WaitEnd::Abandoned;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return WaitEnd::TimedOut;
        const auto slice =
            std::min<std::chrono::steady_clock::duration>(deadline - now, kWaitSlice);
        out.cv.wait_for(lock, slice);
    }
    return WaitEnd::Ready;
}

void log_failure(const std::string& title, const std::exception_ptr& error) {
    using discovery::ScanFailureKind;
    const auto kind = discovery::classify_scan_failure(error);
    const std::string line =
        discovery::scan_failure_message(kind, title, discovery::scan_error_text(error));
    if (kind != ScanFailureKind::Unexpected) {
        logger().error("{}", line);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (...) {
        logger().exception("{}", line);
    }
}

// Deep copies of the valid records, so that nothing the scanner's thread may still hold is
// shared with the UI thread.
library::Games copy_valid(const std::string& title, const library::Games& found) {
    library::Games out;
    out.reserve(found.size());
    size_t invalid = 0;
    for (const auto& g : found) {
        if (!g || !g->data().is_object()) {
            ++invalid;
            continue;
        }
        out.push_back(std::make_shared<library::GameRecord>(*g));
    }
    if (invalid > 0)
        logger().warning("Le scan {} a retourné {} entrée(s) invalide(s), ignorée(s)", title,
                         invalid);
    return out;
}

}  // namespace

ScanTask::ScanTask(QString title, ScannerFn scanner, std::chrono::milliseconds time_limit)
    : m_title(std::move(title)), m_scanner(std::move(scanner)), m_time_limit(time_limit) {
    setAutoDelete(true);
}

void ScanTask::abandon_all_waits() {
    g_abandoned.store(true);
}

bool ScanTask::waits_abandoned() {
    return g_abandoned.load();
}

library::Games ScanTask::execute(const QString& qtitle, const ScannerFn& scanner,
                                 std::chrono::milliseconds time_limit) {
    const std::string title = qtitle.toStdString();
    library::Games found;
    try {
        const auto start = std::chrono::steady_clock::now();
        logger().info("Début du scan: {}", title);
        std::exception_ptr error;
        if (g_abandoned.load()) {
            logger().warning("Scan {} abandonné: fermeture de l'application", title);
            return {};
        }
        if (!scanner) {
            error = std::make_exception_ptr(std::runtime_error("scanner indisponible"));
        } else {
            auto outcome = std::make_shared<Outcome>();
            // Detached: a scanner that never returns must not keep the process alive.
            std::thread([outcome, scanner, title] {
                log::set_thread_name("Scanner " + title);
                log::run_guarded_thread([&] {
                    library::Games games;
                    std::exception_ptr err;
                    try {
                        games = scanner();
                    } catch (...) {
                        err = std::current_exception();
                    }
                    std::lock_guard lock(outcome->mutex);
                    outcome->games = std::move(games);
                    outcome->error = err;
                    outcome->ready = true;
                    outcome->cv.notify_all();
                });
            }).detach();
            switch (wait_for_outcome(*outcome, time_limit)) {
                case WaitEnd::Abandoned:
                    logger().warning("Scan {} abandonné: fermeture de l'application", title);
                    return {};
                case WaitEnd::TimedOut:
                    logger().error("{}", discovery::scan_failure_message(
                                             discovery::ScanFailureKind::Timeout, title, ""));
                    break;
                case WaitEnd::Ready: {
                    std::lock_guard lock(outcome->mutex);
                    error = outcome->error;
                    if (!error) found = copy_valid(title, outcome->games);
                    // The scanner's own records go with the shared outcome.
                    outcome->games.clear();
                    break;
                }
            }
        }
        if (error) {
            log_failure(title, error);
            found.clear();
        }
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        logger().info("Scan {} terminé en {:.2f} secondes: {} jeux trouvés", title, secs,
                      found.size());
    } catch (...) {
        // Starting the thread or copying the records failed: the scan costs only this task.
        log_failure(title, std::current_exception());
        found.clear();
    }
    return found;
}

void ScanTask::run() {
    library::Games found;
    // Pool threads serve other work too: they get their own name back afterwards.
    const std::string previous_name = log::thread_name();
    log::run_guarded_thread([&] {
        log::set_thread_name("ScanTask " + m_title.toStdString());
        found = execute(m_title, m_scanner, m_time_limit);
    });
    log::set_thread_name(previous_name);
    // Always emitted, so that the scan's count of pending tasks reaches zero.
    emit done(std::move(found), m_title);
}

}  // namespace orvan::ui
