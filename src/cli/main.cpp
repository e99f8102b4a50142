// orvanthelis-cli: scripting and checks over the launcher's library and preferences.
#include <iostream>

#include "cli/cli.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
    orvan::platform::use_utf8_console();
    return orvan::cli::run_cli(orvan::platform::utf8_arguments(argc, argv), std::cout, std::cerr);
}
