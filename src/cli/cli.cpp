#include "cli/cli.h"

namespace orvan::cli {

int run_cli(const std::vector<std::string>&, std::ostream&, std::ostream&) {
    return 2;
}

}  // namespace orvan::cli
