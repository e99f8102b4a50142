// Runs the folder scan's walk (every *.exe at any depth, each judged as a game or not) once over
// the folders given, as the scan task does minus its closing pause. The walk's own lines go to
// standard output; with --json FILE, the walk's time and counts are written there as one line.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/discovery/folder_scan.h"

int main(int argc, char** argv) {
    using namespace orvan;
    std::vector<std::string> folders;
    std::string json_file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--json" && i + 1 < argc)
            json_file = argv[++i];
        else
            folders.push_back(a);
    }
    if (folders.empty()) {
        std::fprintf(stderr, "usage: folder_walk_timing [--json FILE] FOLDER...\n");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const library::Games found = discovery::walk_folders(folders);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!json_file.empty()) {
        if (FILE* f = std::fopen(json_file.c_str(), "w")) {
            std::fprintf(f, "{\"walk_ms\": %.3f, \"games\": %zu}\n", ms, found.size());
            std::fclose(f);
        }
    }
    return 0;
}
