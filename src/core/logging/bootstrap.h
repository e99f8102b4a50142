#pragma once
// The early logging bootstrap of the start-up: run id, log folder, the four destinations,
// crash dump, failure hooks, the exit hook. Runs once per process on the main thread, before
// any other thread exists.

#include <filesystem>
#include <string>

namespace orvan::platform {
class Os;
}

namespace orvan::log {

inline constexpr const char* APP_NAME = "OrvanThelis";
inline constexpr std::size_t kMainLogMaxBytes = 2'000'000;
inline constexpr int kMainLogBackups = 3;
inline constexpr std::size_t kJsonLogMaxBytes = 2'000'000;
inline constexpr int kJsonLogBackups = 2;

struct BootstrapInfo {
    bool ran = false;                   // false when a previous call already ran it
    std::string run_id;                 // RUN_ID
    std::filesystem::path log_dir;      // where the four logs went
    std::filesystem::path startup_log;  // log_dir/startup.log
    std::filesystem::path crash_dump;   // log_dir/crash.dump
};

// Runs the bootstrap (a second call is a no-op returning the first call's info). Failures are
// written to standard error as "Early logging bootstrap failed: …" and start-up goes on.
BootstrapInfo early_bootstrap(platform::Os& os);
// The info of the bootstrap that ran (empty when none ran).
const BootstrapInfo& bootstrap_info();

// The bootstrap's log folder: LOCALAPPDATA (or the system default)/OrvanThelis/logs, created;
// the program's own folder/logs when that fails.
std::filesystem::path bootstrap_log_dir(const platform::Os& os);

// When no destination exists: INFO and above to `logs_dir`/kestavo.log ("time [LEVEL] msg").
void ensure_fallback_logging(const std::filesystem::path& logs_dir);

// The main thread's uncaught-error hook: CRITICAL "Uncaught exception" with the error, then
// "UNCAUGHT: <error>" appended to startup.log. Never throws.
void report_uncaught(const std::exception_ptr& e);
// The hook of other threads: CRITICAL "Uncaught thread exception". Never throws.
void report_uncaught_thread(const std::exception_ptr& e);

// Runs `fn`, reporting an escaping error with `report_uncaught_thread` (worker entry points).
template <class F>
void run_guarded_thread(F&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        report_uncaught_thread(std::current_exception());
    }
}

}  // namespace orvan::log
