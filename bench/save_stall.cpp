// The UI thread's cost of one change of the library and its save: the plain synchronous save
// (the reference, the whole dump and the write on the calling thread) against the save handed
// to the writer thread (the texts of the changed records only), in the same process over the
// same library. Prints one JSON line: {"records", "rounds", "sync_ms", "bg_ui_ms", "bg_ui_max_ms",
// "bg_first_ui_ms", "bg_write_ms", "same"} (medians over the rounds; "bg_first_ui_ms": the
// first save before any text was made ahead; "same": both files hold the same bytes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/library/library.h"
#include "core/utils/files.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    using namespace orvan;
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: save_stall GAMES_JSON SCRATCH_DIR [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    const fs::path sync_file = dir / "sync" / "games.json", bg_file = dir / "bg" / "games.json";
    for (const fs::path& f : {sync_file, bg_file}) {
        fs::create_directories(f.parent_path());
        fs::copy_file(argv[1], f, fs::copy_options::overwrite_existing);
    }
    library::Library sync_lib(sync_file), bg_lib(bg_file);
    sync_lib.load();
    bg_lib.load();
    const size_t n = sync_lib.games().size();
    if (n == 0 || bg_lib.games().size() != n) {
        std::fprintf(stderr, "save_stall: no entries loaded from %s\n", argv[1]);
        return 1;
    }
    bg_lib.save_in_background([](std::function<void()> fn) { fn(); });  // nothing fails here
    // The same change in both: one record's launch counter, as a launch does.
    const auto change = [&](library::Library& lib, int round) {
        const library::GamePtr& g = lib.games()[(static_cast<size_t>(round) * 7919) % n];
        g->set("play_count", g->play_count() + 1);
        return library::Change{library::Change::Kind::Edited, {g->id()}, false, false};
    };
    std::vector<double> sync_ms, bg_ms, write_ms;
    double first_ms = 0;
    for (int r = -1; r < rounds; ++r) {
        auto t0 = Clock::now();
        if (!sync_lib.commit(change(sync_lib, r + 1))) return 1;
        const double s = ms_since(t0);
        t0 = Clock::now();
        if (!bg_lib.commit(change(bg_lib, r + 1))) return 1;
        const double b = ms_since(t0);
        t0 = Clock::now();
        if (!bg_lib.wait_for_saves()) return 1;
        const double w = ms_since(t0);
        if (r < 0) {
            first_ms = b;  // every text made at once (no idle time before it)
            continue;
        }
        sync_ms.push_back(s);
        bg_ms.push_back(b);
        write_ms.push_back(w + b);
    }
    std::string a, b;
    const bool same = files::read_all(sync_file, a) && files::read_all(bg_file, b) && a == b;
    std::printf("{\"records\": %zu, \"rounds\": %d, \"sync_ms\": %.2f, \"bg_ui_ms\": %.3f, \"bg_ui_max_ms\": %.3f, "
                "\"bg_first_ui_ms\": %.1f, \"bg_write_ms\": %.1f, \"same\": %s}\n",
                n, rounds, median(sync_ms), median(bg_ms), *std::max_element(bg_ms.begin(), bg_ms.end()),
                first_ms, median(write_ms), same ? "true" : "false");
    return same ? 0 : 1;
}
