#pragma once
// Uninstalling games: the route of each platform, what a route would do (decided before
// anything starts, so a dry run can show it), and the whole procedure over a selection, with
// its questions and boxes asked of a host (the window's prompts, the terminal). The side
// effects go through the host, which hands them to the OS layer. UI thread for the procedure
// (it changes the library); the planning functions may run on any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/library/library.h"
#include "platform/os.h"

namespace orvan::library {

enum class UninstallRoute { Steam, Epic, Origin, Ubisoft, Gog, Generic };

// The route of a platform name, compared lower-cased ("Steam Web" and the unknown ones: generic).
UninstallRoute uninstall_route(const std::string& platform);
// "steam", "epic", "origin", "ubisoft", "gog" or "generic".
const char* route_key(UninstallRoute route);

// One program registered with the system as uninstallable.
struct UninstallRegistration {
    std::string display_name;
    std::string uninstall_string;
};

// The registrations whose display name, lower-cased, contains `name` lower-cased, in the order
// of the three Uninstall keys and of their sub-keys; a sub-key without both values is skipped.
// A name that is empty once trimmed matches none.
std::vector<UninstallRegistration> matching_uninstall_registrations(const std::string& name);

// What the route of one game does.
struct UninstallPlan {
    UninstallRoute route = UninstallRoute::Generic;
    std::string name;  // the record's name, "Jeu inconnu" when missing
    // The hand-over of the store routes: a program to start, or an address to open.
    std::string program;
    std::vector<std::string> args;
    std::string open_target;
    // The box shown once handed over (Ubisoft and GOG: the only step).
    std::string box_title, box_text;
    // Generic route: the registrations offered in turn, then the game's folder.
    std::vector<UninstallRegistration> registrations;
    std::optional<std::filesystem::path> folder;
    // Not empty: the route answers false without doing anything, for this reason.
    std::string failure;
};

// Reads the registry for the generic route.
UninstallPlan plan_uninstall(const GameRecord& g);

// Who asks the questions and carries out the side effects of a procedure.
class UninstallHost {
public:
    virtual ~UninstallHost() = default;
    virtual void information(const std::string& title, const std::string& text) = 0;
    // A yes/no question whose default is no; true for yes.
    virtual bool question(const std::string& title, const std::string& text) = 0;
    // The side effects; the default forms call the installed OS layer.
    virtual platform::OpResult start_process(const std::string& program, const std::vector<std::string>& args);
    virtual platform::OpResult shell_open(const std::string& target);
    virtual platform::OpResult run_command_line(const std::string& command_line);
};

// Carries out one plan; true when the game was handed over. Never throws for a failed side
// effect (it answers false); the reason of the last failure is kept in `error` when given.
bool run_uninstall_plan(const UninstallPlan& plan, UninstallHost& host, std::string* error = nullptr);

// The confirmation text for these names.
std::string uninstall_confirmation_text(const std::vector<std::string>& names);
// The summary text ("Désinstallation terminée :" …).
std::string uninstall_summary_text(int successes, const std::vector<std::string>& failures);

struct UninstallOutcome {
    bool confirmed = false;
    int successes = 0;
    std::vector<std::string> failures;
    std::vector<std::string> removed_ids;
    std::optional<CommitResult> commit;  // set once the procedure was confirmed
};

// `uninstall_selected` over these ids: the games among them (folders and unknown ids left
// out), the confirmation, each route in turn with the question of removing the entry, the
// summary, then one commit (animated) whatever the outcome.
UninstallOutcome uninstall_games(Library& library, const std::vector<std::string>& ids, UninstallHost& host);

// The dry-run line of one game: the route key, a TAB, and what the route would do (the program
// and its arguments, the address opened, each registration's display name and uninstall
// string, the folder opened, or the box's text or the failure), fields separated by TABs.
std::string describe_uninstall_plan(const UninstallPlan& plan);

}  // namespace orvan::library
