#pragma once
// The platform scanners a scan may run, keyed as in the `providers` preference, in the order a
// platform scan starts them; and running one scanner with its log lines and error
// classification. Any thread.

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/discovery/scan_config.h"
#include "core/library/game_record.h"
#include "core/utils/json.h"

namespace orvan::discovery {

using library::Games;

// Title of a platform scan (overlay and selection dialog).
inline constexpr const char* kPlatformScanTitle = "Sélection des jeux (plateformes)";

struct ProviderInfo {
    std::string key;       // key in `providers`
    bool default_enabled;  // when the key is missing
    std::string title;     // title of its scan task
    bool takes_params;     // receives the scan parameters
};

// steam, steam_web, epic, gog, ubisoft, battlenet, battlenet_reg, xbox, rockstar, origin.
const std::vector<ProviderInfo>& provider_table();
const ProviderInfo* find_provider(const std::string& key);

// Python's truth of a JSON value: null, false, 0, "", [] and {} are false.
bool json_truthy(const json::Json& v);

// The providers the preferences object enables, in table order. A missing key takes its
// default; when `providers` is not a mapping every key takes its default.
std::vector<ProviderInfo> enabled_providers(const json::Json& prefs);

using ScannerFn = std::function<Games()>;
// The scanner of a provider bound to `params`; empty for a provider this layer does not run
// (the Steam Web import).
ScannerFn scanner_for(const std::string& key, const ScanParams& params);

// Raised by a scanner that ran out of time.
struct ScanTimeoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ScanFailureKind { Timeout, Permission, System, Unexpected };

ScanFailureKind classify_scan_failure(const std::exception_ptr& e);
// The text of an error as the log shows it (an operating-system error as "[Errno N] text: 'path'").
std::string scan_error_text(const std::exception_ptr& e);
// The log line of a failed scanner: "Scan timeout pour {title}", "Erreur de permission lors du
// scan {title}: {e}", "Erreur système lors du scan {title}: {e}", "Erreur inattendue lors du
// scan {title}: {e}".
std::string scan_failure_message(ScanFailureKind kind, const std::string& title,
                                 const std::string& error_text);

// How `run_scanner_logged` waits for its scanner.
struct ScannerRun {
    // With a limit the scanner runs on its own detached thread and is abandoned past it ("Scan
    // timeout pour {title}"); whatever it returns later is discarded. Without one it runs on the
    // calling thread.
    std::optional<std::chrono::milliseconds> time_limit;
    // When given and set (the process is quitting), the wait ends at once with no records:
    // "Scan {title} abandonné: fermeture de l'application". Also runs the scanner on its own
    // thread.
    const std::atomic<bool>* abandon = nullptr;
};

// Runs one scanner with the task's log lines: "Début du scan: {title}", the failure line of a
// time-out or an error (no records), the valid records copied (entries that are not records
// dropped with a warning), then "Scan {title} terminé en {s.ss} secondes: {count} jeux trouvés".
// Never throws.
Games run_scanner_logged(const std::string& title, const ScannerFn& scanner,
                         const ScannerRun& run);
Games run_scanner_logged(const std::string& title, const ScannerFn& scanner,
                         std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

}  // namespace orvan::discovery
