#pragma once
// Runs orvanthelis-cli in this process as a user would type it, capturing what it prints.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/library/store.h"

namespace orvan::testing {

struct CliRun {
    int code;
    std::string out, err;
};

// `args` without the program's name.
inline CliRun cli_run(std::vector<std::string> args) {
    args.insert(args.begin(), "orvanthelis-cli");
    std::ostringstream out, err;
    const int code = cli::run_cli(args, out, err);
    return {code, out.str(), err.str()};
}

// A library file of `n` entries "Jeu 0" … (ids g0 …, Custom, commands /bin/g0 …).
inline void seed_library(const std::filesystem::path& db_file, int n) {
    library::Games g;
    for (int i = 0; i < n; ++i)
        g.push_back(library::make_record({.id = "g" + std::to_string(i), .name = "Jeu " + std::to_string(i),
                                          .platform = "Custom", .command = "/bin/g" + std::to_string(i)}));
    ASSERT_TRUE(library::LibraryStore(db_file).save_db(g));
}

}  // namespace orvan::testing
