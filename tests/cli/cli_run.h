#pragma once
// Runs orvanthelis-cli in this process as a user would type it, capturing what it prints.

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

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

}  // namespace orvan::testing
