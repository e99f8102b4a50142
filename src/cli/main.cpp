// orvanthelis-cli: scripting and checks over the launcher's library and preferences.
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return orvan::cli::run_cli(args, std::cout, std::cerr);
}
