#pragma once
// A game added by hand: the checks and the record the add dialog and the command-line tool
// append. Pure functions over the records (the command key reads shell links through the OS
// layer); any thread, but the library's records belong to the UI thread.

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

// The first game that launches the same thing as `command`: equal normalised commands (shell
// links resolved, separators and case unified, arguments not part of the key). None when the
// key is empty or nothing matches; folders never match.
GamePtr find_same_command(const Games& games, const std::string& command);

// Why a game cannot be added by hand.
struct ManualAddCheck {
    enum class Status { Ok, ParentMissing, Duplicate };
    Status status = Status::Ok;
    std::string message;  // "Dossier parent introuvable : {id}" or "Ce jeu existe déjà."
    bool ok() const { return status == Status::Ok; }
};

// The parent, when given, must be an existing folder; the command must not be in the library.
ManualAddCheck check_manual_add(const Games& games, const ManualAdd& in);

}  // namespace orvan::library
