// The filter pass over synthetic libraries of 1k, 10k and 100k entries: no search, a one-word
// search (substrings and ratios), a two-word search, and a search that keeps nothing and runs
// the fuzzy fall-back over the whole library.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>

#include "core/library/game_record.h"
#include "core/view/filter.h"

namespace {

using namespace orvan;

library::Games make_library(size_t n) {
    static const char* words[] = {"Space",   "Race",      "Zorba",  "Halo",    "Élan",   "City",
                                  "Portal",  "Quest",     "Dark",   "Legends", "Battle", "Tetris",
                                  "Kingdom", "Shadow",    "Night",  "Star",    "Wars",   "Dragon",
                                  "Farm",    "Simulator", "Royale", "Ωμέγα",   "Rising", "Empire"};
    static const char* platforms[] = {"Steam",     "Epic",   "GOG",    "Xbox",
                                      "Steam Web", "Custom", "Windows"};
    std::mt19937 rng(42);
    auto pick = [&](size_t k) { return static_cast<size_t>(rng() % k); };
    library::Games games;
    games.reserve(n);
    std::vector<std::string> folders;
    for (size_t i = 0; i < n; ++i) {
        library::NewRecord r;
        r.id = "g";
        r.id += std::to_string(i);
        const bool is_folder = i % 50 == 0;
        r.platform = is_folder ? library::kFolderPlatform : platforms[pick(std::size(platforms))];
        const size_t nwords = 1 + pick(3);
        for (size_t w = 0; w < nwords; ++w) {
            if (w) r.name += ' ';
            r.name += words[pick(std::size(words))];
        }
        r.name += ' ';
        r.name += std::to_string(i % 97);
        r.tags = pick(4) == 0 ? "rpg,coop" : "";
        r.profile = pick(10) == 0 ? "Kids" : "All";
        if (!folders.empty() && pick(3) == 0) r.parent = folders[pick(folders.size())];
        library::GamePtr g = library::make_record(r);
        g->set("play_count", static_cast<long long>(pick(20)));
        g->set("added_ts", static_cast<long long>(1700000000 + pick(100000)));
        if (pick(2)) g->set("last_played", "2024-0" + std::to_string(1 + pick(9)) + "-01 10:00:00");
        if (is_folder) folders.push_back(r.id);
        games.push_back(std::move(g));
    }
    return games;
}

const library::Games& library_of(size_t n) {
    static std::map<size_t, library::Games> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, make_library(n)).first;
    return it->second;
}

void run_pass(benchmark::State& state, const char* search, const char* sort,
              const char* profile = "All") {
    const library::Games& games = library_of(static_cast<size_t>(state.range(0)));
    view::FilterInputs in;
    in.search = search;
    in.sort_text = sort;
    in.profile = profile;
    size_t shown = 0;
    for (auto _ : state) {
        view::FilterResult r = view::filter_pass(games, in);
        shown = r.filtered.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["shown"] = static_cast<double>(shown);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FilterNoQuery(benchmark::State& s) {
    run_pass(s, "", "Nom (A→Z)");
}
void BM_FilterNoQueryMostPlayed(benchmark::State& s) {
    run_pass(s, "", "Plus joués");
}
void BM_FilterOneWord(benchmark::State& s) {
    run_pass(s, "zorab", "Nom (A→Z)");
}
void BM_FilterTwoWords(benchmark::State& s) {
    run_pass(s, "space race", "Nom (A→Z)");
}
// A profile that no entry has: the search keeps nothing, so the fall-back walks the library.
void BM_FilterFallback(benchmark::State& s) {
    run_pass(s, "kingdomz", "Nom (A→Z)", "Nobody");
}

// The floor: one walk over the records reading each name, with nothing filtered or sorted.
void BM_WalkNamesOnly(benchmark::State& state) {
    const library::Games& games = library_of(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& g : games) {
            auto it = g->data().find("name");
            if (it != g->data().end() && it->is_string())
                total += it->get_ref<const std::string&>().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WalkNamesOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterNoQuery)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterNoQueryMostPlayed)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterOneWord)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterTwoWords)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterFallback)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
