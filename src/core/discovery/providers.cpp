#include "core/steam/scan_steam_web.h"
#include "core/discovery/providers.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/discovery/scanners/scanners.h"
#include "core/logging/log.h"
#include "core/utils/files.h"

namespace orvan::discovery {

namespace fs = std::filesystem;

const std::vector<ProviderInfo>& provider_table() {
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
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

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
            if (it != providers->end()) on = json_truthy(*it);
        }
        if (on) out.push_back(p);
    }
    return out;
}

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

ScanFailureKind classify_scan_failure(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ScanTimeoutError&) {
        return ScanFailureKind::Timeout;
    } catch (const std::system_error& se) {
        const auto c = se.code();
        if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
            return ScanFailureKind::Permission;
        return ScanFailureKind::System;
    } catch (...) {
        return ScanFailureKind::Unexpected;
    }
}

std::string scan_error_text(const std::exception_ptr& e) {
    try {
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

struct SharedOutcome {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    Games games;
    std::exception_ptr error;
};

}  // namespace

Games run_scanner_logged(const std::string& title, const ScannerFn& scanner,
                         std::optional<std::chrono::seconds> time_limit) {
    const auto lg = log::get("discovery");
    const auto start = std::chrono::steady_clock::now();
    lg.info("Début du scan: {}", title);
    Games games;
    std::exception_ptr error;
    if (!scanner) {
        error = std::make_exception_ptr(std::runtime_error("scanner indisponible"));
    } else if (!time_limit) {
        try {
            games = scanner();
        } catch (...) {
            error = std::current_exception();
        }
    } else {
        auto shared = std::make_shared<SharedOutcome>();
        std::thread([shared, scanner] {
            Games found;
            std::exception_ptr err;
            try {
                found = scanner();
            } catch (...) {
                err = std::current_exception();
            }
            std::lock_guard lock(shared->m);
            shared->games = std::move(found);
            shared->error = err;
            shared->ready = true;
            shared->cv.notify_all();
        }).detach();
        std::unique_lock lock(shared->m);
        if (!shared->cv.wait_for(lock, *time_limit, [&] { return shared->ready; })) {
            lg.error("{}", scan_failure_message(ScanFailureKind::Timeout, title, ""));
            return {};
        }
        games = std::move(shared->games);
        error = shared->error;
    }
    if (error) {
        const auto kind = classify_scan_failure(error);
        const std::string line = scan_failure_message(kind, title, scan_error_text(error));
        if (kind == ScanFailureKind::Unexpected) {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                lg.exception("{}", line);
            }
        } else {
            lg.error("{}", line);
        }
        return {};
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lg.info("Scan {} terminé en {:.2f} secondes: {} jeux trouvés", title, secs, games.size());
    return games;
}

}  // namespace orvan::discovery
