// orvanthelis-cli scan [--store KEY]... [--json]: runs the platform scanners, merges their
// results against the library as the launcher does, and prints the new candidates.
#include <algorithm>
#include <chrono>

#include "cli/cli.h"
#include "core/discovery/merge.h"
#include "core/discovery/providers.h"
#include "core/discovery/scan_config.h"
#include "core/library/store.h"
#include "core/utils/prefs.h"

namespace orvan::cli {

namespace {

std::string known_keys() {
    std::string out;
    for (const auto& p : discovery::provider_table()) out += (out.empty() ? "" : ", ") + p.key;
    return out;
}

}  // namespace

int cmd_scan(CliContext& ctx, Args args) {
    const bool as_json = take_flag(args, "--json");
    std::vector<std::string> named;
    std::string key;
    while (take_option(args, "--store", key)) {
        if (!discovery::find_provider(key))
            throw UsageError{"plateforme inconnue : " + key + " (valeurs : " + known_keys() + ")"};
        named.push_back(key);
    }
    expect_no_more(args);

    std::vector<discovery::ProviderInfo> providers;
    if (named.empty()) {
        providers = discovery::enabled_providers(prefs::PrefsStore(ctx.paths.prefs_file)._load_prefs());
    } else {
        for (const auto& p : discovery::provider_table())
            if (std::find(named.begin(), named.end(), p.key) != named.end()) providers.push_back(p);
    }

    const auto params = discovery::_scan_params();
    const auto limit = std::chrono::seconds(discovery::get_scan_timeout());
    library::Games found;
    for (const auto& p : providers) {
        auto scanner = discovery::scanner_for(p.key, params);
        if (!scanner) {
            ctx.err << "Scanner non disponible en ligne de commande : " << p.title << "\n";
            continue;
        }
        for (auto& g : discovery::run_scanner_logged(p.title, scanner, limit)) found.push_back(std::move(g));
    }

    library::LibraryStore store(ctx.paths.db_file);
    const library::Games games = store.load_db();
    if (store.load_failed())
        ctx.err << "La bibliothèque " << ctx.paths.db_file.string()
                << " est illisible ; les candidats ne sont pas comparés à son contenu.\n";
    const auto merged = discovery::merge_scan_results(games, found);
    if (as_json) {
        ctx.out << library::dump_games(merged.records) << "\n";
        return 0;
    }
    for (const auto& g : merged.records)
        ctx.out << g->id() << '\t' << g->platform() << '\t' << g->name() << '\n';
    return 0;
}

}  // namespace orvan::cli
