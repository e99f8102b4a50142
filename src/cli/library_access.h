#pragma once
// The library as the tool's changing commands use it: loaded through the library owner, refused
// when the file could not be read, committed once through the same step as the window.

#include <functional>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "core/library/library.h"

namespace orvan::cli {

// The library loaded for a change; no value (the reason on err) when the file is unreadable.
std::optional<library::Library> open_for_change(CliContext& ctx);

// Commits once; 0, or 1 with the reason on err.
int commit_or_fail(CliContext& ctx, library::Library& lib, const library::Change& change);

// Changes the records through `fn` and commits what it returns; 0 (also when nothing changed),
// or 1 with the reason on err.
int update_or_fail(CliContext& ctx, library::Library& lib, const library::Library::Update& fn);

// The entry with that id; none, with "Entrée introuvable : {id}" on err, when there is none.
library::GamePtr entry_or_fail(CliContext& ctx, const library::Library& lib, const std::string& id);

// Takes the first argument out of args (UsageError with `what` when there is none, and for an
// unknown option in its place).
std::string take_positional(Args& args, const std::string& what);

// Runs `work` inside an off-screen GUI application made for the call when the process has none
// (media preparation: the video snapshot needs one).
std::string with_offscreen_gui(const std::function<std::string()>& work);

}  // namespace orvan::cli
