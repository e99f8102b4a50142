/*
 * Chooses which platform scanners to run and runs one so that failures end as log lines, not
 * exceptions. enabled_providers filters the fixed table by the preferences, scanner_for turns a
 * key into a callable, and run_scanner_logged executes it on the calling thread or on a detached
 * one. Errors travel as exception_ptr through classification and message building to a single log
 * entry. With a detached thread, both sides co-own an Outcome guarded by its mutex.
 */
#include "core/steam/scan_steam_web.h"
#include "core/discovery/providers.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/discovery/scanners/scanners.h"
#include "core/logging/bootstrap.h"
#include "core/logging/log.h"
#include "core/utils/files.h"

namespace orvan::discovery {

namespace fs = std::filesystem;

const std::vector<ProviderInfo>& provider_table() {
    // Built on the first call and constant afterwards, so the references and pointers handed out
    // stay valid for the life of the process.
    static const std::vector<ProviderInfo> table = {
        {"steam", true, "Steam", false},
        {"steam_web", false, "Steam Web", false},
        {"epic", true, "Epic", false},
        {"gog", true, "GOG", true},
        {"ubisoft", true, "Ubisoft", true},
        {"battlenet", true, "Battle.net", true},
        {"battlenet_reg", true, "Battle.net (Registre)", true},
        {"xbox", true, "Xbox (PC)", true},
        {"rockstar", true, "Rockstar Games", true},
        {"origin", true, "Origin/EA Desktop", false},
    };
    return table;
}

// Returns a pointer into the static table, which the caller must not free; an unknown key gives
// null.
const ProviderInfo* find_provider(const std::string& key) {
    for (const auto& p : provider_table())
        if (p.key == key) return &p;
    return nullptr;
}

bool json_truthy(const json::Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<long long>() != 0;
    if (v.is_number_unsigned()) return v.get<unsigned long long>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0.0;
    // Only emptiness counts, so the strings "false" and "0" are true.
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

// Walks the table rather than the preferences, so unknown keys have no effect and the order is
// fixed. For example {"providers": {"steam_web": 1, "gog": ""}} adds Steam Web, drops GOG and
// leaves the rest at their defaults.
std::vector<ProviderInfo> enabled_providers(const json::Json& prefs) {
    const json::Json* providers = nullptr;
    if (prefs.is_object()) {
        auto it = prefs.find("providers");
        if (it != prefs.end() && it->is_object()) providers = &*it;
    }
    std::vector<ProviderInfo> out;
    for (const auto& p : provider_table()) {
        bool on = p.default_enabled;
        if (providers) {
            auto it = providers->find(p.key);
            // A key present with null turns the provider off, unlike a missing key, which keeps
            // the default.
            if (it != providers->end()) on = json_truthy(*it);
        }
        if (on) out.push_back(p);
    }
    return out;
}

// The keys repeat those of provider_table: a provider added there needs a branch here too, or its
// scan ends as "scanner indisponible". Parameters are captured by value, so the callable may
// outlive the caller's copy.
ScannerFn scanner_for(const std::string& key, const ScanParams& params) {
    if (key == "steam") return [] { return scan_steam(); };
    if (key == "epic") return [] { return scan_epic(); };
    if (key == "gog") return [params] { return scan_gog(params); };
    if (key == "ubisoft") return [params] { return scan_ubisoft(params); };
    if (key == "battlenet") return [params] { return scan_battlenet(params); };
    if (key == "battlenet_reg") return [params] { return scan_registry_battlenet(params); };
    if (key == "xbox") return [params] { return scan_xbox_pc(params); };
    if (key == "rockstar") return [params] { return scan_rockstar(params); };
    if (key == "origin") return [] { return scan_origin(); };
    if (key == "steam_web") return [] { return steam::scan_steam_web(); };
    return {};
}

// Rethrows the stored exception to sort it by type; the pointer must hold one, as rethrowing a
// null exception_ptr is undefined. Filesystem errors derive from std::system_error and take that
// branch.
ScanFailureKind classify_scan_failure(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ScanTimeoutError&) {
        return ScanFailureKind::Timeout;
    } catch (const std::system_error& se) {
        const auto c = se.code();
        // Comparing with std::errc goes by error condition, so a native system code that maps to
        // one of these matches as well as a plain errno value.
        if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
            return ScanFailureKind::Permission;
        return ScanFailureKind::System;
    } catch (...) {
        return ScanFailureKind::Unexpected;
    }
}

std::string scan_error_text(const std::exception_ptr& e) {
    try {
        // filesystem_error has to be caught before std::exception, its base, to keep access to the
        // code and path. A plain system_error carries no path and falls through to what().
        std::rethrow_exception(e);
    } catch (const fs::filesystem_error& fe) {
        if (fe.code().category() == std::generic_category() ||
            fe.code().category() == std::system_category())
            return files::errno_text(fe.code().value(), fe.path1());
        return fe.what();
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "erreur inconnue";
    }
}

std::string scan_failure_message(ScanFailureKind kind, const std::string& title,
                                 const std::string& error_text) {
    switch (kind) {
        // A time-out ignores error_text, which is why run_scanner_logged can pass an empty one.
        case ScanFailureKind::Timeout: return "Scan timeout pour " + title;
        case ScanFailureKind::Permission:
            return "Erreur de permission lors du scan " + title + ": " + error_text;
        case ScanFailureKind::System: return "Erreur système lors du scan " + title + ": " + error_text;
        case ScanFailureKind::Unexpected:
            return "Erreur inattendue lors du scan " + title + ": " + error_text;
    }
    return {};
}

namespace {

const log::Logger& scan_logger() {
    static const log::Logger l = log::get("discovery.scan");
    return l;
}

// The longest single wait, so that an abandon is noticed promptly.
constexpr std::chrono::milliseconds kWaitSlice{50};

// What the scanner's thread hands to the waiting one; shared so that an abandoned scanner can
// still finish into it after the wait has gone.
struct Outcome {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    Games games;
    std::exception_ptr error;
};

enum class WaitEnd { Ready, TimedOut, Abandoned };

// Waits until the scanner publishes, the deadline passes or the abandon flag is set. Readiness is
// tested first, so a result already published wins over both other endings.
WaitEnd wait_for_outcome(Outcome& out, const ScannerRun& run) {
    const auto deadline = run.time_limit
                              ? std::optional(std::chrono::steady_clock::now() + *run.time_limit)
                              : std::nullopt;
    std::unique_lock lock(out.mutex);
    while (!out.ready) {
        if (run.abandon && run.abandon->load()) return WaitEnd::Abandoned;
        const auto now = std::chrono::steady_clock::now();
        if (deadline && now >= *deadline) return WaitEnd::TimedOut;
        auto slice = std::chrono::steady_clock::duration(kWaitSlice);
        // The last slice is shortened to land on the deadline: a limit of 120 ms waits about 50,
        // 50 and 20 ms.
        if (deadline) slice = std::min(slice, *deadline - now);
        // Releases the mutex while sleeping, which lets the scanner's thread publish. Setting the
        // abandon flag does not signal the condition variable, so it is seen only when a slice
        // ends; the loop also absorbs spurious wake-ups.
        out.cv.wait_for(lock, slice);
    }
    return WaitEnd::Ready;
}

void log_failure(const std::string& title, const std::exception_ptr& error) {
    const auto kind = classify_scan_failure(error);
    const std::string line = scan_failure_message(kind, title, scan_error_text(error));
    if (kind != ScanFailureKind::Unexpected) {
        scan_logger().error("{}", line);
        return;
    }
    try {
        // Rethrown so that exception() is called while this error is the current exception; the
        // other kinds get a plain error line.
        std::rethrow_exception(error);
    } catch (...) {
        scan_logger().exception("{}", line);
    }
}

// Deep copies of the valid records, so that nothing the scanner's thread may still hold is
// shared with whoever takes the records.
Games copy_valid(const std::string& title, const Games& found) {
    Games out;
    out.reserve(found.size());
    size_t invalid = 0;
    for (const auto& g : found) {
        // Null pointers and records whose data is not a JSON object are only counted here, giving
        // one warning per scan instead of one per entry.
        if (!g || !g->data().is_object()) {
            ++invalid;
            continue;
        }
        out.push_back(std::make_shared<library::GameRecord>(*g));
    }
    if (invalid > 0)
        scan_logger().warning("Le scan {} a retourné {} entrée(s) invalide(s), ignorée(s)", title,
                              invalid);
    return out;
}

void log_abandoned(const std::string& title) {
    scan_logger().warning("Scan {} abandonné: fermeture de l'application", title);
}

}  // namespace

Games run_scanner_logged(const std::string& title, const ScannerFn& scanner,
                         const ScannerRun& run) {
    Games found;
    try {
        const auto start = std::chrono::steady_clock::now();
        scan_logger().info("Début du scan: {}", title);
        // Checked before anything starts, so a scan requested during shutdown launches no thread.
        if (run.abandon && run.abandon->load()) {
            log_abandoned(title);
            return {};
        }
        std::exception_ptr error;
        // Calling an empty std::function would throw bad_function_call; this gives the log a
        // clearer text, under the "inattendue" kind.
        if (!scanner) {
            error = std::make_exception_ptr(std::runtime_error("scanner indisponible"));
        } else if (!run.time_limit && !run.abandon) {
            try {
                found = copy_valid(title, scanner());
            } catch (...) {
                error = std::current_exception();
            }
        } else {
            // The thread captures the outcome, scanner and title by value, since this call may
            // return on a time-out or abandon while the scanner still runs. It must not capture
            // run, whose abandon pointer belongs to the caller.
            auto outcome = std::make_shared<Outcome>();
            // Detached: a scanner that never returns must not keep the process alive.
            std::thread([outcome, scanner, title] {
                log::set_thread_name("Scanner " + title);
                log::run_guarded_thread([&] {
                    Games games;
                    std::exception_ptr err;
                    // Caught here so that the exception reaches the waiting thread through the
                    // outcome, which would otherwise never become ready.
                    try {
                        games = scanner();
                    } catch (...) {
                        err = std::current_exception();
                    }
                    // Taken only after the scanner has finished: holding it during the scan would
                    // block the waiting thread and defeat the time limit.
                    std::lock_guard lock(outcome->mutex);
                    outcome->games = std::move(games);
                    outcome->error = err;
                    outcome->ready = true;
                    outcome->cv.notify_all();
                });
            }).detach();
            switch (wait_for_outcome(*outcome, run)) {
                case WaitEnd::Abandoned:
                    log_abandoned(title);
                    return {};
                case WaitEnd::TimedOut:
                    // error stays null, so this case goes on to the closing line with 0 games,
                    // whereas an abandon returns without that line.
                    scan_logger().error(
                        "{}", scan_failure_message(ScanFailureKind::Timeout, title, ""));
                    break;
                case WaitEnd::Ready: {
                    std::lock_guard lock(outcome->mutex);
                    error = outcome->error;
                    if (!error) found = copy_valid(title, outcome->games);
                    // The scanner's own records go with the shared outcome.
                    outcome->games.clear();
                    break;
                }
            }
        }
        if (error) {
            log_failure(title, error);
            found.clear();
        }
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scan_logger().info("Scan {} terminé en {:.2f} secondes: {} jeux trouvés", title, secs,
                           found.size());
    } catch (...) {
        // Starting the thread or copying the records failed: the scan costs only this one.
        log_failure(title, std::current_exception());
        found.clear();
    }
    return found;
}

Games run_scanner_logged(const std::string& title, const ScannerFn& scanner,
                         std::optional<std::chrono::milliseconds> time_limit) {
    // abandon stays null here, so without a time limit the scanner runs on the calling thread and
    // blocks it until it returns.
    return run_scanner_logged(title, scanner, ScannerRun{time_limit});
}

}  // namespace orvan::discovery
