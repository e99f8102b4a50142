#include "ui/discovery/scan_task.h"

#include <atomic>

#include "core/discovery/providers.h"
#include "core/logging/bootstrap.h"
#include "core/logging/log.h"

namespace orvan::ui {

namespace {

std::atomic<bool> g_abandoned{false};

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

library::Games ScanTask::execute(const QString& title, const ScannerFn& scanner,
                                 std::chrono::milliseconds time_limit) {
    return discovery::run_scanner_logged(title.toStdString(), scanner,
                                         discovery::ScannerRun{time_limit, &g_abandoned});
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
