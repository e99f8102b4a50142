// Times the filter pass over a library file as the program loads it: the file is read once with
// LibraryStore::load_db (not timed), then filter_pass runs repeatedly for one query. Prints one
// JSON line {"median_ms", "min_ms", "runs", "shown", "fallback", "load_ms", "sort_kept_median_ms"}; with --ids FILE,
// writes the ids of the view, one per line, for comparison with another implementation.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/library/store.h"
#include "core/view/filter.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: filter_timing GAMES_JSON QUERY [--sort TEXT] [--ids FILE]"
                 " [--min-time SECONDS] [--max-runs N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvan;
    if (argc < 3) return usage();
    const std::string db = argv[1];
    view::FilterInputs in;
    in.search = argv[2];
    std::string ids_file;
    double min_time = 1.0;
    int max_runs = 500;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--sort")
            in.sort_text = argv[++i];
        else if (a == "--ids")
            ids_file = argv[++i];
        else if (a == "--min-time")
            min_time = std::atof(argv[++i]);
        else if (a == "--max-runs")
            max_runs = std::max(1, std::atoi(argv[++i]));
        else
            return usage();
    }

    const auto t_load = Clock::now();
    library::LibraryStore store(db);
    const library::Games games = store.load_db();
    const double load_ms = ms_since(t_load);
    if (games.empty()) {
        std::fprintf(stderr, "filter_timing: no entries loaded from %s\n", db.c_str());
        return 1;
    }

    // Each run is paired with a pass that sorts what it keeps itself: the first pass after a
    // change of the library, when no order of the whole library is at hand.
    std::vector<double> times, sort_kept_times;
    view::FilterResult last;
    const auto start = Clock::now();
    constexpr int kMinRuns = 3;
    while (true) {
        const auto t0 = Clock::now();
        view::FilterResult r = view::filter_pass(games, in);
        times.push_back(ms_since(t0));
        last = std::move(r);
        const auto t1 = Clock::now();
        (void)view::filter_pass(games, in, view::PassOrder::SortKept);
        sort_kept_times.push_back(ms_since(t1));
        const int runs = static_cast<int>(times.size());
        if (runs >= max_runs || (runs >= kMinRuns && ms_since(start) >= min_time * 1000)) break;
    }

    if (!ids_file.empty()) {
        std::ofstream out(ids_file, std::ios::binary);
        for (const auto& g : last.filtered) out << g->id() << '\n';
    }
    const auto median_of = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::printf(
        "{\"median_ms\": %.4f, \"min_ms\": %.4f, \"runs\": %zu, \"shown\": %zu, "
        "\"fallback\": %s, \"load_ms\": %.1f, \"sort_kept_median_ms\": %.4f}\n",
        median_of(times), *std::min_element(times.begin(), times.end()), times.size(), last.filtered.size(),
        last.fuzzy_fallback ? "true" : "false", load_ms, median_of(sort_kept_times));
    return 0;
}
