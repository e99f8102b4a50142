#pragma once
// Helpers of the scan tests: candidate records, scanners that finish when the test says so,
// and the screenshot folder.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "qt_support/artifacts.h"
#include "core/library/game_record.h"
#include "ui/discovery/scan_task.h"

namespace orvan::ui::scantest {

inline library::GamePtr game(const std::string& id, const std::string& name,
                             const std::string& platform, const std::string& command,
                             std::optional<std::string> icon = std::nullopt) {
    return library::make_record(
        {.id = id, .name = name, .platform = platform, .command = command, .icon = icon});
}

inline ScannerFn returning(library::Games games) {
    return [games] { return games; };
}

// A scanner that blocks until the test opens the gate (or 10 s pass, so that a failed test
// never leaves a thread behind for long).
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;

    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    }
    bool wait_entered(std::chrono::milliseconds max) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, max, [this] { return entered; });
    }
};

inline ScannerFn gated(std::shared_ptr<Gate> gate, library::Games games) {
    return [gate, games] {
        gate->wait();
        return games;
    };
}

// Runs the event loop until `pred` holds, at most `ms` milliseconds; whether it holds.
template <class Pred>
bool wait_until(Pred pred, int ms = 5000) {
    return QTest::qWaitFor(pred, ms);
}

// The first log line holding `needle` ("" when none).
inline std::string line_with(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    if (at == std::string::npos) return {};
    const auto begin = text.rfind('\n', at);
    const auto end = text.find('\n', at);
    const auto from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Saves a screenshot in the artifacts folder's discovery/ (see qt_support/artifacts.h).
inline bool save_artifact(const QPixmap& shot, const QString& file_name) {
    return orvan::testing::save_test_picture(shot.toImage(), QStringLiteral("discovery"), file_name);
}

}  // namespace orvan::ui::scantest
