// Reads a library file as the start-up does (library::preload_library on the calling thread,
// with the order of the default sort and the first pass made alongside) ROUNDS times and prints one JSON line: the
// median wall and CPU milliseconds of one read, the records and the peak memory. Used to see
// where the start-up's library step goes.
//
//   preload_timing GAMES_JSON [ROUNDS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu_time.h"
#include "core/library/store.h"
#include "core/view/filter.h"

int main(int argc, char** argv) {
    using namespace orvan;
    if (argc < 2) {
        std::fprintf(stderr, "usage: preload_timing GAMES_JSON [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<double> wall, cpu;
    size_t records = 0;
    for (int r = 0; r < rounds; ++r) {
        const double c0 = bench::cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        view::FilterInputs first;
        first.sort_text = std::string(view::kDefaultSortEntry);
        auto lib = library::preload_library(argv[1], [&first](const library::Games& games) {
            view::prepare_order(games, view::kDefaultSortEntry, false);
            view::prepare_pass(games, first);
        });
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(bench::cpu_ms() - c0);
        if (!lib) {
            std::fprintf(stderr, "preload_timing: %s was not read\n", argv[1]);
            return 1;
        }
        records = lib->games.size();
        // The pass made ahead is taken, as the window does: it holds the records, which would
        // otherwise go when the next round's pass replaces it, inside that round's time.
        (void)view::filter_pass(lib->games, first);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("{\"records\": %zu, \"wall_ms\": %.1f, \"cpu_ms\": %.1f, \"peak_rss_kb\": %ld}\n", records,
                median(wall), median(cpu), ru.ru_maxrss);
    return 0;
}
