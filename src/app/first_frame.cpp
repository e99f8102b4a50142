#include "app/first_frame.h"

#include "ui/shell/after_first_frame.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace orvan::app {

namespace {

// The number of KiB on the first line of `file` that starts with `key`.
long kib_field(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

void write_line(const char* tag) {
    // The time first: reading the memory figures walks the whole address space (milliseconds
    // in a large process), which is no part of reaching the frame.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    const MemoryUse m = memory_use();
    std::printf("%s {\"mono_ns\": %lld, \"rss_kb\": %ld, \"pss_kb\": %ld}\n", tag, static_cast<long long>(ns),
                m.rss_kb, m.pss_kb);
    std::fflush(stdout);
}

}  // namespace

std::optional<int> first_frame_report_request() {
    const char* v = std::getenv("ORVANTHELIS_BENCH_FIRST_FRAME");
    if (v == nullptr || *v == '\0') return std::nullopt;
    const long ms = std::strtol(v, nullptr, 10);
    return static_cast<int>(ms < 0 ? 0 : (ms > 600000 ? 600000 : ms));
}

MemoryUse memory_use() {
    return {kib_field("/proc/self/status", "VmRSS:"), kib_field("/proc/self/smaps_rollup", "Pss:")};
}

void report_first_frame(QWidget* window, int settle_ms) {
    auto* after = new ui::AfterFirstFrame(window, 600000);
    after->then([after, settle_ms] {
        write_line("first_frame");
        QTimer::singleShot(settle_ms, after, [] {
            write_line("settled");
            QCoreApplication::quit();
        });
    });
}

}  // namespace orvan::app
