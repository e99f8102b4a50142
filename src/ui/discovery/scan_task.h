#pragma once
// One scanner run as a task of a thread pool. The scanner itself runs on a further detached
// thread that the task waits for at most its time limit; a scanner that overruns is abandoned
// and its result dropped. The records come back as copies through the queued signal `done`.
// Created on the UI thread; `run` runs on a pool thread, which deletes the task afterwards.

#include <QObject>
#include <QRunnable>
#include <QString>
#include <chrono>
#include <functional>

#include "core/library/game_record.h"

namespace orvan::ui {

using ScannerFn = std::function<library::Games()>;

// The longest a scan task waits for its scanner.
inline constexpr int SCAN_TIMEOUT_SECONDS = 300;

class ScanTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    ScanTask(QString title, ScannerFn scanner,
             std::chrono::milliseconds time_limit = std::chrono::seconds(SCAN_TIMEOUT_SECONDS));

    void run() override;

    const QString& title() const { return m_title; }
    std::chrono::milliseconds time_limit() const { return m_time_limit; }

    // What `run` does before emitting: "Début du scan: {title}", the scanner on its own
    // thread waited for at most `time_limit`, the failure line of a time-out or an error (no
    // records), valid records copied (entries that are not records dropped with a warning),
    // then "Scan {title} terminé en {s.ss} secondes: {count} jeux trouvés". Never throws.
    // Any thread.
    static library::Games execute(const QString& title, const ScannerFn& scanner,
                                  std::chrono::milliseconds time_limit);

    // Ends the waits of every running task at once and makes later tasks give up without
    // waiting (the process is quitting: nothing may keep it alive). Any thread.
    static void abandon_all_waits();
    static bool waits_abandoned();

signals:
    // The records found (empty on failure) and the task's title.
    void done(orvan::library::Games found, QString title);

private:
    QString m_title;
    ScannerFn m_scanner;
    std::chrono::milliseconds m_time_limit;
};

}  // namespace orvan::ui
