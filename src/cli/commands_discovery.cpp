// orvanthelis-cli scan [--provider KEY]... [--json] [--add]: runs the platform scanners, merges
// their results against the library as the launcher does, prints the new candidates and, with
// --add, adds them all. orvanthelis-cli explain PATH: why a file counts as a game or not.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/cli.h"
#include "cli/library_access.h"
#include "core/discovery/exe_heuristics.h"
#include "core/discovery/folder_scan.h"
#include "core/discovery/merge.h"
#include "core/discovery/providers.h"
#include "core/discovery/scan_config.h"
#include "core/library/library.h"
#include "core/utils/clock.h"
#include "core/utils/prefs.h"
#include "platform/path_text.h"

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
    const bool add = take_flag(args, "--add");
    std::vector<std::string> named;
    std::string key;
    std::vector<std::string> dirs;
    std::string dir;
    while (take_option(args, "--dir", dir)) dirs.push_back(dir);
    while (take_option(args, "--provider", key) || take_option(args, "--store", key)) {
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

    // An unreadable library is reported before any scan: the candidates could not be compared.
    library::Library lib(ctx.paths.db_file);
    if (!load_library(ctx, lib)) return 1;

    const auto params = discovery::_scan_params();
    const auto limit = std::chrono::seconds(discovery::get_scan_timeout());
    library::Games found;
    if (!dirs.empty()) {
        // The folder walk replaces the platform scanners; no closing pause here.
        if (!named.empty()) throw UsageError{"--dir et --provider ne se combinent pas"};
        providers.clear();
        for (const auto& d : dirs)
            if (!std::filesystem::is_directory(platform::utf8_to_path(d))) ctx.err << "Dossier introuvable, ignoré : " << d << "\n";
        discovery::FolderWalkOptions options;
        options.params = params;
        if (as_json) options.echo = stderr;  // standard output holds the JSON alone
        auto walk = [dirs, options] { return discovery::scan_folders(dirs, options, 0); };
        for (auto& g : discovery::run_scanner_logged(discovery::kFolderScanTaskTitle, walk, limit))
            found.push_back(std::move(g));
    }
    for (const auto& p : providers) {
        auto scanner = discovery::scanner_for(p.key, params);
        if (!scanner) {
            ctx.err << "Scanner non disponible en ligne de commande : " << p.title << "\n";
            continue;
        }
        for (auto& g : discovery::run_scanner_logged(p.title, scanner, limit)) found.push_back(std::move(g));
    }

    auto merged = discovery::merge_scan_results(lib.games(), found);
    if (as_json) {
        ctx.out << library::dump_games(merged.records) << "\n";
    } else {
        for (const auto& g : merged.records)
            ctx.out << g->id() << '\t' << g->platform() << '\t' << g->name() << '\t' << g->command() << '\n';
    }
    if (!add) return 0;
    if (merged.records.empty()) {
        ctx.out << "Aucun nouveau jeu à ajouter.\n";
        return 0;
    }
    discovery::prepare_chosen(merged.records, clock::unix_seconds(std::chrono::system_clock::now()));
    library::Change change{library::Change::Kind::Added, {}, true, true};
    for (auto& g : merged.records) {
        change.ids.push_back(g->id());
        lib.append(g);
    }
    if (commit_or_fail(ctx, lib, change)) return 1;
    ctx.out << merged.records.size() << " jeu(x) ajouté(s).\n";
    return 0;
}

int cmd_explain(CliContext& ctx, Args args) {
    auto params = discovery::_scan_params();
    std::string value;
    if (take_option(args, "--min-size-mb", value)) {
        try {
            size_t used = 0;
            params.min_size_mb = std::stoi(value, &used);
            if (used != value.size() || params.min_size_mb < 0) throw std::invalid_argument(value);
        } catch (const std::exception&) {
            throw UsageError{"--min-size-mb attend un nombre entier positif"};
        }
    }
    if (take_flag(args, "--no-include-launchers")) params.include_launchers = false;
    if (take_flag(args, "--no-allow-tiny")) params.allow_tiny = false;
    if (args.size() != 1) throw UsageError{"explain CHEMIN"};
    const auto v = discovery::explain_probable_game_exe(platform::utf8_to_path(args[0]), params.min_size_mb, params.include_launchers,
                                                        params.allow_tiny);
    ctx.out << (v.game ? "game" : "not-game") << "\n" << v.reason << "\n";
    return 0;
}

}  // namespace orvan::cli
