/*
 * Keeps the scan delay and time-out in two process-wide atomics, clamped on write, and returns
 * fixed values for the other settings.
 */
#include "core/discovery/scan_config.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <fmt/format.h>

namespace orvan::discovery {

namespace {
std::atomic<int> g_scan_delay{kDefaultScanDelaySeconds};
std::atomic<int> g_scan_timeout{kDefaultScanTimeoutSeconds};
}  // namespace

ScanParams _scan_params() { return ScanParams{0, true, true}; }

int get_scan_delay() { return g_scan_delay.load(); }

void set_scan_delay(int seconds) {
    // The printed figure is read back after clamping, so a call with -5 stores and reports 0.
    g_scan_delay = std::max(0, seconds);
    std::fputs(fmt::format("🔧 Délai de scan modifié à {} secondes\n", g_scan_delay.load()).c_str(),
               stdout);
}

ScanParams get_scan_params() { return _scan_params(); }

int get_scan_timeout() { return g_scan_timeout.load(); }

void set_scan_timeout(int seconds) {
    // The floor is 1, so a time-out of zero cannot be stored.
    g_scan_timeout = std::max(1, seconds);
    std::fputs(
        fmt::format("🔧 Timeout de scan modifié à {} secondes\n", g_scan_timeout.load()).c_str(),
        stdout);
}

ScanLogging get_scan_logging() { return ScanLogging{}; }

}  // namespace orvan::discovery
