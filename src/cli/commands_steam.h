#pragma once
// orvanthelis-cli steam: the same command with its standard input given (tests pass a stream).

#include <istream>

#include "cli/cli.h"

namespace orvan::cli {

int cmd_steam_with_input(CliContext& ctx, Args args, std::istream& in);

}  // namespace orvan::cli
