// Test helper: bootstraps logging like the launcher, starts a named worker thread, then dies of
// a segmentation fault, so that the tests can read the crash dump it leaves.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "core/logging/bootstrap.h"
#include "core/logging/log.h"
#include "platform/os.h"

namespace {
std::atomic<bool> g_ready{false};

[[gnu::noinline]] void worker_loop() {
    orvan::platform::os().set_current_thread_name("orvan-worker");
    g_ready = true;
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

[[gnu::noinline]] void crash_now(const char* how) {
    if (std::strcmp(how, "abort") == 0) std::abort();
    volatile int* p = nullptr;
    *p = 42;
}
}  // namespace

int main(int argc, char** argv) {
    orvan::log::early_bootstrap(orvan::platform::os());
    orvan::log::get("crasher").info("about to crash");
    std::thread t(worker_loop);
    t.detach();
    while (!g_ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    crash_now(argc > 1 ? argv[1] : "segv");
    return 0;
}
