#pragma once
// A game added by hand: the record the add dialog and the command-line tool append.
// Pure functions, any thread.

#include <optional>
#include <string>

#include "core/library/game_record.h"

namespace orvan::library {

struct ManualAdd {
    std::string name;     // trimmed by the builder
    std::string command;  // the chosen path or URL
    std::string args;
    std::optional<std::string> icon;
    std::string tags;
    std::string profile;  // "" means "All"
    std::optional<std::string> parent;
};

// The "Custom" record: new id, fields in their order, `workdir` the folder of the command when
// it is an existing file (else ""), then `added_ts` = `now_seconds`.
GamePtr build_manual_record(const ManualAdd& in, long long now_seconds);

}  // namespace orvan::library
