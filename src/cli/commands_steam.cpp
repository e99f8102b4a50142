// orvanthelis-cli steam set-id | set-key | test | owned | cache-info | clear-cache |
// download-icons.
#include "cli/commands_steam.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "core/library/store.h"
#include "core/steam/steam_api_config.h"
#include "core/steam/steam_api_service.h"
#include "core/steam/steam_icon_fetcher.h"
#include "core/steam/steam_icon_manager.h"
#include "core/utils/json.h"
#include "core/utils/text.h"

namespace orvan::cli {

namespace {

constexpr const char* kSteamUsage =
    "steam set-id ID | set-key (clé lue sur l'entrée standard) | test | owned [--refresh] [--json] "
    "| "
    "cache-info | clear-cache | download-icons";

// The Steam objects of one command, built on demand (the icon manager creates its folders).
struct SteamStack {
    steam::SteamAPIConfig config;
    steam::SteamIconFetcher fetcher;
    std::unique_ptr<steam::SteamIconManager> icons;
    std::unique_ptr<steam::SteamAPIService> service;

    steam::SteamAPIService& client() {
        if (!service) {
            icons = std::make_unique<steam::SteamIconManager>(fetcher);
            service = std::make_unique<steam::SteamAPIService>(config, *icons);
        }
        return *service;
    }
    steam::SteamIconManager& icon_manager() {
        client();
        return *icons;
    }
};

// Says once, on stderr, that the key went to the private file for want of a keyring.
void report_keyring_warning(CliContext& ctx, steam::SteamAPIConfig& config) {
    if (const auto warning = config.take_keyring_warning()) ctx.err << "Attention : " << *warning << "\n";
}

int set_id(CliContext& ctx, Args args) {
    if (args.empty()) throw UsageError{"steam set-id : Steam ID manquant"};
    const std::string id = text::strip(args.front());
    args.erase(args.begin());
    expect_no_more(args);
    if (!steam::validate_steam_id(id)) {
        ctx.err << "Format de Steam ID invalide\n";
        return 1;
    }
    steam::SteamAPIConfig config;
    if (!config.set_steam_id(id)) {
        ctx.err << "Erreur lors de la sauvegarde de la configuration\n";
        return 1;
    }
    report_keyring_warning(ctx, config);  // an older file's key may just have moved
    ctx.out << "Configuration Steam sauvegardée avec succès !\n";
    return 0;
}

int set_key(CliContext& ctx, Args args, std::istream& in) {
    if (!args.empty())
        throw UsageError{
            "steam set-key ne prend pas d'argument : la clé se lit sur l'entrée standard"};
    std::string line;
    std::getline(in, line);
    const std::string key = text::strip(line);
    if (key.empty()) {
        ctx.err << "Veuillez entrer votre clé API Steam\n";
        return 1;
    }
    steam::SteamAPIConfig config;
    if (!config.set_api_key(key)) {
        ctx.err << "Erreur lors de la sauvegarde de la configuration\n";
        return 1;
    }
    report_keyring_warning(ctx, config);
    ctx.out << "Configuration Steam sauvegardée avec succès !\n";
    return 0;
}

int test(CliContext& ctx, Args args) {
    expect_no_more(args);
    SteamStack s;
    const auto r = s.client().test_connection();
    (r.success ? ctx.out : ctx.err) << (r.success ? "✅ " : "❌ ") << r.message << "\n";
    return r.success ? 0 : 1;
}

int owned(CliContext& ctx, Args args) {
    const bool refresh = take_flag(args, "--refresh");
    const bool as_json = take_flag(args, "--json");
    expect_no_more(args);
    SteamStack s;
    const auto r = s.client().get_owned_games(refresh);
    if (!r.success) {
        ctx.err << r.message << "\n";
        return 1;
    }
    if (as_json) {
        ctx.out << library::dump_games(r.games) << "\n";
        return 0;
    }
    for (const auto& g : r.games)
        ctx.out << g->id() << '\t' << g->platform() << '\t' << g->name() << '\n';
    ctx.out << r.message << "\n";
    return 0;
}

int cache_info(CliContext& ctx, Args args) {
    expect_no_more(args);
    SteamStack s;
    const auto info = s.client().get_cache_info();
    ctx.out << "Cache : " << info.size << " entrées, âge : " << info.age_formatted << "\n";
    const auto icons = s.icon_manager().get_cache_info();
    ctx.out << fmt::format("Icônes Steam : {} fichiers, {:.2f} Mo ({})\n", icons.icon_count,
                           icons.total_size_mb, icons.cache_directory);
    return 0;
}

int clear_cache(CliContext& ctx, Args args) {
    expect_no_more(args);
    SteamStack s;
    s.client().clear_cache();
    ctx.out << "Cache Steam vidé avec succès !\n";
    return 0;
}

int download_icons(CliContext& ctx, Args args) {
    expect_no_more(args);
    SteamStack s;
    if (!s.config.is_configured()) {
        ctx.err << "Configuration Steam incomplète\n";
        return 1;
    }
    const auto r =
        s.client().download_steam_icons([&](int current, int total, const std::string& name) {
            ctx.out << "[" << current << "/" << total << "] Téléchargement de " << name << "...\n"
                    << std::flush;
        });
    if (!r.success) {
        ctx.err << "Échec du téléchargement :\n" << r.message << "\n";
        return 1;
    }
    ctx.out << "Téléchargement terminé !\n\n"
            << "✅ " << r.downloaded << " icônes téléchargées\n"
            << "⏭️ " << r.skipped << " icônes déjà présentes\n"
            << "❌ " << r.failed << " échecs\n";
    if (!r.errors.empty()) {
        ctx.out << "\nErreurs :\n";
        for (size_t i = 0; i < r.errors.size() && i < 5; ++i) ctx.out << r.errors[i] << "\n";
        if (r.errors.size() > 5) ctx.out << "... et " << r.errors.size() - 5 << " autres erreurs\n";
    }
    return 0;
}

}  // namespace

int cmd_steam_with_input(CliContext& ctx, Args args, std::istream& in) {
    if (args.empty()) throw UsageError{std::string("sous-commande manquante : ") + kSteamUsage};
    const std::string sub = args.front();
    args.erase(args.begin());
    if (sub == "set-id") return set_id(ctx, std::move(args));
    if (sub == "set-key") return set_key(ctx, std::move(args), in);
    if (sub == "test") return test(ctx, std::move(args));
    if (sub == "owned") return owned(ctx, std::move(args));
    if (sub == "cache-info") return cache_info(ctx, std::move(args));
    if (sub == "clear-cache") return clear_cache(ctx, std::move(args));
    if (sub == "download-icons") return download_icons(ctx, std::move(args));
    throw UsageError{"sous-commande steam inconnue : " + sub + " (" + kSteamUsage + ")"};
}

int cmd_steam(CliContext& ctx, Args args) {
    return cmd_steam_with_input(ctx, std::move(args), std::cin);
}

}  // namespace orvan::cli
