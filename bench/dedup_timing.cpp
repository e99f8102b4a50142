// Runs the exact pass of the web-icon de-duplication (every file read in blocks and hashed with
// SHA-1, duplicates deleted) over one folder taken as the web-icon folder. Prints nothing; with
// --json FILE, the pass's time and record are written there as one line.
#include <chrono>
#include <cstdio>
#include <string>

#include "services/maintenance/cache_maintenance.h"

int main(int argc, char** argv) {
    using namespace orvan;
    std::string dir, json_file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--json" && i + 1 < argc)
            json_file = argv[++i];
        else
            dir = a;
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: dedup_timing [--json FILE] FOLDER\n");
        return 2;
    }
    paths::AppPaths p = paths::paths_for(dir, dir, true);
    p.web_icon_dir = dir;
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = services::maintenance::deduplicate_web_icons(p, /*visual=*/false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!json_file.empty())
        if (FILE* f = std::fopen(json_file.c_str(), "w")) {
            std::fprintf(f, "{\"ms\": %.3f, \"total\": %lld, \"removed\": %lld}\n", ms, r.total, r.removed);
            std::fclose(f);
        }
    return r.removed == 0 ? 0 : 1;
}
