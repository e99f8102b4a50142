// Test helper: runs the launcher's logging bootstrap, then does what its argument says, so that
// tests can read the logs and the crash dump a real process leaves.
//   log            logs one record per level (one carrying an error), a repeated warning and
//                  a library's (GLib's) warning raised three times at one place, exits
//   segv | abort   dies of that fault while a named worker thread is alive
//   thread-throw   a worker thread lets an exception escape
//   guarded-thread a guarded worker lets an exception escape, the process goes on and exits 0

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifdef ORVAN_PROBE_GLIB
#define G_LOG_DOMAIN "probe-lib"
#define G_LOG_USE_STRUCTURED 1
#include <glib.h>
#endif

#include "core/logging/bootstrap.h"
#include "core/logging/log.h"
#include "platform/os.h"

namespace {
std::atomic<bool> g_ready{false};

[[gnu::noinline]] void worker_loop() {
    orvan::platform::os().set_current_thread_name("orvan-worker");
    orvan::log::set_thread_name("orvan-worker");
    g_ready = true;
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The fault is the point: the undefined-behaviour checker must let it happen.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void crash_now(bool abort_instead) {
    if (abort_instead) std::abort();
    volatile int* p = nullptr;
    *p = 42;
}

void start_worker() {
    std::thread t(worker_loop);
    t.detach();
    while (!g_ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "log";
    orvan::log::early_bootstrap(orvan::platform::os());
    const auto lg = orvan::log::get("probe");
    if (mode == "log") {
        lg.debug("débogage {}", 1);
        lg.info("information é {}", 2);
        lg.warning("avertissement {}", 3);
        try {
            throw std::runtime_error("panne simulée");
        } catch (...) {
            lg.exception("erreur avec trace {}", 4);
        }
        orvan::log::warn_once("probe.cpp:60", "avertissement de bibliothèque");
        orvan::log::warn_once("probe.cpp:60", "avertissement de bibliothèque");
#ifdef ORVAN_PROBE_GLIB
        for (int i = 0; i < 3; ++i) g_warning("avertissement GLib %d", 7);
        g_warning("autre avertissement GLib");
#endif
        return 0;
    }
    if (mode == "segv" || mode == "abort") {
        start_worker();
        crash_now(mode == "abort");
    }
    if (mode == "thread-throw") {
        std::thread t([] {
            orvan::log::set_thread_name("orvan-thrower");
            throw std::runtime_error("échec dans un fil");
        });
        t.join();
    }
    if (mode == "guarded-thread") {
        std::thread t([] {
            orvan::log::set_thread_name("orvan-guarded");
            orvan::log::run_guarded_thread([] { throw std::logic_error("échec gardé"); });
        });
        t.join();
        lg.info("toujours vivant");
        return 0;
    }
    return 3;
}
