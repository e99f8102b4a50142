/*
 * Reduces the scanners' candidates to the records worth offering, then readies the chosen ones for
 * the library. The merge first indexes the library's ids and normalised commands, then passes over
 * the candidates once, in order, so the first of two equals wins. Both inputs are left unmodified,
 * since changes are made on copies, whereas prepare_chosen edits the records it is given.
 */
#include "core/discovery/merge.h"

#include <unordered_map>

#include "core/discovery/normalize.h"
#include "core/logging/log.h"
#include "core/utils/text.h"

namespace orvan::discovery {

namespace {
std::string display_name(const library::GameRecord& g) { return g.has("name") ? g.name() : "Unknown"; }
}  // namespace

int platform_priority(const std::string& platform) {
    // The comparison is exact after trimming: " Steam " gives 5, "steam" gives 0.
    const std::string p = text::strip(platform);
    if (p == "Steam" || p == "Epic" || p == "GOG" || p == "Ubisoft" || p == "Battle.net" ||
        p == "Xbox" || p == "Rockstar")
        return 5;
    if (p == "Windows") return 3;
    if (p == "Custom") return 1;
    return 0;
}

MergeResult merge_scan_results(const Games& library, const Games& candidates) {
    return merge_scan_results(library, candidates, _normalize_cmd);
}

MergeResult merge_scan_results(const Games& library, const Games& candidates,
                               const NormalizeFn& normalize) {
    const auto lg = log::get("discovery");
    lg.info("_merge_with_selection appelée avec {} candidats", candidates.size());
    std::set<std::string> library_ids, library_cmds;
    for (const auto& g : library) {
        if (!g) continue;
        library_ids.insert(g->id());
        library_cmds.insert(normalize(g->command()));
    }
    lg.info("Base existante: {} jeux, {} IDs uniques", library.size(), library_ids.size());

    MergeResult result;
    // The vector keeps first-seen order, which the map lacks; slot holds indexes because growth of
    // the vector would invalidate pointers.
    std::vector<std::pair<std::string, library::GamePtr>> table;
    std::unordered_map<std::string, size_t> slot;
    for (const auto& c : candidates) {
        if (!c) continue;
        const std::string id = c->id();
        const std::string name = display_name(*c);
        if (library_ids.count(id) || result.accepted_ids.count(id)) {
            lg.debug("Jeu ignoré (déjà vu): {} - {}", name, id);
            continue;
        }
        const std::string key = normalize(c->command());
        // Without the empty test, all candidates that lack a command would share one key and
        // collapse into a single record.
        if (key.empty() || library_cmds.count(key)) {
            lg.debug("Jeu ignoré (commande déjà existante): {} - {}", name, c->command());
            continue;
        }
        auto copy = std::make_shared<library::GameRecord>(*c);
        copy->set("parent", nullptr);
        const int p = platform_priority(c->platform());
        auto it = slot.find(key);
        if (it == slot.end()) {
            slot.emplace(key, table.size());
            table.emplace_back(key, copy);
            result.accepted_ids.insert(id);
            lg.info("Jeu ajouté: {} - {} (priorité: {})", name, c->platform(), p);
            continue;
        }
        auto& held = table[it->second].second;
        const int p_old = platform_priority(held->platform());
        // With one key, "Custom" (1) then "Steam" (5) leaves the Steam record in the first one's
        // position, and both ids stay accepted. A second store at 5 changes nothing, and its id is
        // not accepted.
        if (p > p_old) {
            held = copy;
            result.accepted_ids.insert(id);
            lg.info("Jeu remplacé: {} - {} (priorité: {} > {})", name, c->platform(), p, p_old);
        }
    }
    for (auto& [key, rec] : table) result.records.push_back(rec);
    lg.info("Résultat final: {} jeux uniques après déduplication", result.records.size());
    return result;
}

void prepare_chosen(Games& chosen, long long now_seconds) {
    for (auto& g : chosen) {
        if (!g) continue;
        g->set("parent", nullptr);
        if (!g->has("added_ts")) g->set("added_ts", now_seconds);
    }
}

}  // namespace orvan::discovery
