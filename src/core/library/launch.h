#pragma once
// Launching a library entry: deciding how its command is started (store URI or shortcut through
// the shell, an existing file as a new process, anything else through the shell), starting it
// through the OS layer and recording the launch in the record. UI thread (it changes a record
// of the library); the decision itself is a pure function of the record and the file system.
//
// Saving the library and re-filtering the view after a launch are the caller's job (the launch
// changes `play_count` and `last_played` in place only when the start went through). The start
// itself may run on another thread (see prepare_launch).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/game_record.h"
#include "core/utils/clock.h"
#include "platform/os.h"

namespace orvan::library {

// How a command is started.
struct LaunchAction {
    enum class Route {
        Shell,    // the shell's "open" action on `target`; no process is known to the launcher
        Process,  // `target` started as a new process with `args` in `workdir`
    };
    Route route = Route::Shell;
    std::string target;
    std::vector<std::string> args;  // Process: the argument text split at runs of blanks
    std::string workdir;            // Process: the entry's, or the command's folder ("" inherits)

    bool via_shell() const { return route == Route::Shell; }
};

// The command begins with a URI scheme followed by "://" ("steam://rungameid/…",
// "com.epicgames.launcher://apps/…").
bool has_uri_scheme(std::string_view command);
// The application user model id of an Xbox app command "explorer.exe shell:AppsFolder\{appid}"
// as the shell target "shell:AppsFolder\{appid}"; none for other commands.
std::optional<std::string> xbox_app_target(std::string_view command);
// The folder containing a command path ("" when it has none).
std::string command_folder(const std::string& command);

// The action for a command, its argument text and its working folder (empty: none):
// a URI or a ".url" file (any case) goes to the shell; an existing file is started as a process;
// an Xbox app opens its "shell:AppsFolder\…" entry through the shell; anything else is handed
// to the shell as it is.
LaunchAction plan_launch(const std::string& command, const std::string& args,
                         const std::string& workdir);
// The action for a record; none for a folder.
std::optional<LaunchAction> plan_launch(const GameRecord& g);

struct LaunchOutcome {
    enum class Status {
        Planned,  // planned, not started yet (`action` says how it will be)
        Started,  // the shell or the process start went through; the launch is recorded
        Folder,   // a folder: nothing to launch, nothing logged
        Failed,   // the start failed: the record is unchanged; `error` says why
    };
    Status status = Status::Failed;
    std::string error;
    std::optional<LaunchAction> action;

    bool ok() const { return status == Status::Started; }
};

// The text of the box shown when a launch fails: "Erreur de lancement:" + line break + error.
std::string launch_error_text(const std::string& error);

// A launch in three steps, so that a window can wait for the start off its UI thread (the OS
// layer waits a few seconds for the opener's verdict):
// 1. UI thread: logs "Launch: {name} | {cmd} {args}" and plans the start: Planned with the
//    action, Folder, or Failed (logged) when there is nothing to start.
LaunchOutcome prepare_launch(const GameRecord& g);
// 2. Any thread: starts the planned action through `os`; may block while the OS layer waits.
platform::OpResult start_launch(const LaunchAction& a, platform::Os& os);
// 3. UI thread: on success adds one to `play_count`, sets `last_played` to `now` in local time
//    ("%Y-%m-%d %H:%M:%S") and logs the launch lines; a failure is logged and leaves the record
//    as it was.
LaunchOutcome finish_launch(GameRecord& g, LaunchOutcome planned, const platform::OpResult& started,
                            clock::TimePoint now = std::chrono::system_clock::now());

// The three steps in a row on the calling thread. The caller then saves the library and
// re-filters the view.
LaunchOutcome launch_game(GameRecord& g, platform::Os& os,
                          clock::TimePoint now = std::chrono::system_clock::now());

}  // namespace orvan::library
