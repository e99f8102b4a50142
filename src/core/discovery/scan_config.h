#pragma once
// The scan settings of the process: module-level values kept in memory for the process's
// lifetime (nothing is written to disk). Any thread may read or set them.

#include <string>

namespace orvan::discovery {

// The three values that tune `is_probable_game_exe`.
struct ScanParams {
    int min_size_mb = 0;          // MiB; an executable this large passes once the names pass
    bool include_launchers = true;  // false: "launcher" joins the exclusions
    bool allow_tiny = true;       // smaller executables get the second-chance rules
};

struct ScanLogging {
    std::string level = "INFO";
    bool show_progress = true;
    bool show_delays = true;
};

inline constexpr int kDefaultScanDelaySeconds = 3;    // SCAN_DELAY_SECONDS
inline constexpr int kDefaultScanTimeoutSeconds = 300;  // SCAN_TIMEOUT_SECONDS

// `_scan_params`: the parameters every scan uses (min 0 MiB, launchers included, tiny allowed).
ScanParams _scan_params();

int get_scan_delay();
// Stores max(0, seconds) and prints "🔧 Délai de scan modifié à {n} secondes".
void set_scan_delay(int seconds);
ScanParams get_scan_params();
int get_scan_timeout();
// Stores max(1, seconds) and prints "🔧 Timeout de scan modifié à {n} secondes".
void set_scan_timeout(int seconds);
ScanLogging get_scan_logging();

}  // namespace orvan::discovery
