/*
 * Turns a record's command into a launch action, carries it out through the OS layer and records
 * the result in the record. The planning functions classify the command by its text and by whether
 * it names an existing file. The launch itself passes one outcome along: prepare_launch fills in
 * the action, start_launch runs it without touching the record, and finish_launch turns the
 * start's result into the final status. Exceptions derived from std::exception in planning,
 * starting or recording become failures with a text.
 */
#include "core/library/launch.h"

#include <filesystem>
#include <system_error>

#include "core/logging/log.h"
#include "core/utils/text.h"
#include "platform/os.h"
#include "platform/path_text.h"

namespace orvan::library {

namespace fs = std::filesystem;

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("launch");
    return l;
}

// Plain ranges rather than the locale's character classes, so bytes of non-ASCII UTF-8 letters do
// not match.
bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes outside A-Z stay as they are and the length is unchanged, so positions found in the result
// also fit the original text.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool ends_with_url(std::string_view command) {
    return command.size() >= 4 && ascii_lower(command.substr(command.size() - 4)) == ".url";
}

// A folder is not a regular file, and a lookup error counts as no file; such commands fall through
// to the shell routes.
bool is_existing_file(const std::string& command) {
    if (command.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(platform::utf8_to_path(command), ec);
}

}  // namespace

// "C:\game.exe" is not a URI: the scan stops at index 1, where ":\g" follows instead of "://".
// When the scan reaches the end, the remainder is empty and the answer is false.
bool has_uri_scheme(std::string_view command) {
    if (command.empty() || !is_ascii_alpha(command[0])) return false;
    size_t i = 1;
    while (i < command.size() && (is_ascii_alpha(command[i]) || is_ascii_digit(command[i]) ||
                                  command[i] == '+' || command[i] == '-' || command[i] == '.'))
        ++i;
    return command.substr(i).starts_with("://");
}

std::optional<std::string> xbox_app_target(std::string_view command) {
    const std::string trimmed = text::strip(command);
    size_t end = 0;
    while (end < trimmed.size() && trimmed[end] != ' ' && trimmed[end] != '\t') ++end;
    const std::string program = ascii_lower(std::string_view(trimmed).substr(0, end));
    // The separator is part of the suffix, so a program such as "myexplorer.exe" does not match.
    const bool is_explorer = program == "explorer.exe" || program.ends_with("\\explorer.exe") ||
                             program.ends_with("/explorer.exe");
    if (!is_explorer) return std::nullopt;
    const std::string rest = text::strip(std::string_view(trimmed).substr(end));
    static constexpr std::string_view kPrefix = "shell:appsfolder\\";
    // At least one character must follow the prefix. Only the comparison is lower-cased; the
    // returned target keeps the case of the command.
    if (rest.size() <= kPrefix.size() || ascii_lower(rest.substr(0, kPrefix.size())) != kPrefix)
        return std::nullopt;
    return rest;
}

std::string command_folder(const std::string& command) {
    return platform::path_to_utf8(platform::utf8_to_path(command).parent_path());
}

// The order of the tests decides the route: a ".url" shortcut is usually an existing file too, so
// it must be caught before the file test or it would be started as a process. On the shell routes
// `args` and `workdir` are left empty, and the caller's values are not used.
LaunchAction plan_launch(const std::string& command, const std::string& args,
                         const std::string& workdir) {
    LaunchAction a;
    if (has_uri_scheme(command) || ends_with_url(command)) {
        a.target = command;
        return a;
    }
    if (is_existing_file(command)) {
        a.route = LaunchAction::Route::Process;
        a.target = command;
        a.args = text::split_whitespace(args);
        // The entry's own folder wins; otherwise "C:\Games\a.exe" runs in "C:\Games", and a bare
        // "a.exe" gives an empty text.
        a.workdir = workdir.empty() ? command_folder(command) : workdir;
        return a;
    }
    // The shell does not take "explorer.exe shell:AppsFolder\…" as a command line; it opens
    // the application entry itself.
    if (auto target = xbox_app_target(command)) {
        a.target = std::move(*target);
        return a;
    }
    a.target = command;
    return a;
}

std::optional<LaunchAction> plan_launch(const GameRecord& g) {
    if (g.is_folder()) return std::nullopt;
    return plan_launch(g.command(), g.args(), g.workdir());
}

std::string launch_error_text(const std::string& error) {
    return "Erreur de lancement:\n" + error;
}

// The outcome starts as Failed, so the early return for a blank command only has to fill in the
// error. The record is only read here.
LaunchOutcome prepare_launch(const GameRecord& g) {
    LaunchOutcome out;
    if (g.is_folder()) {
        out.status = LaunchOutcome::Status::Folder;
        return out;
    }
    const auto& lg = logger();
    const std::string command = g.command();
    lg.info("Launch: {} | {} {}", g.name(), command, g.args());
    try {
        if (text::strip(command).empty()) {
            out.error = "aucune commande à lancer";
            lg.error("Erreur de lancement: {}", out.error);
            return out;
        }
        out.action = plan_launch(command, g.args(), g.workdir());
        out.status = LaunchOutcome::Status::Planned;
    } catch (const std::exception& e) {
        lg.exception("Erreur de lancement: {}", e.what());
        out.status = LaunchOutcome::Status::Failed;
        out.error = e.what();
    }
    return out;
}

// An exception becomes a failed result, so it does not escape on the thread that runs the start
// and reaches finish_launch like any other failure.
platform::OpResult start_launch(const LaunchAction& a, platform::Os& os) {
    try {
        return a.via_shell() ? os.shell_open(a.target) : os.start_process(a.target, a.args, a.workdir);
    } catch (const std::exception& e) {
        return platform::OpResult::failure(e.what());
    }
}

LaunchOutcome finish_launch(GameRecord& g, LaunchOutcome planned, const platform::OpResult& started,
                            clock::TimePoint now) {
    LaunchOutcome out = std::move(planned);
    // An outcome that is not Planned comes back unchanged, so passing a Started one again does not
    // count the launch twice.
    if (out.status != LaunchOutcome::Status::Planned || !out.action) return out;
    const auto& lg = logger();
    // Failed until both fields are set: an exception while recording then leaves the right status.
    out.status = LaunchOutcome::Status::Failed;
    if (!started.ok) {
        out.error = started.error.empty() ? std::string("échec du démarrage") : started.error;
        lg.error("Erreur de lancement: {}", out.error);
        return out;
    }
    try {
        // A missing count reads as 0, so the first launch stores 1.
        g.set("play_count", g.integer("play_count", 0) + 1);
        g.set("last_played", clock::format_local(now, "%Y-%m-%d %H:%M:%S"));
        out.status = LaunchOutcome::Status::Started;
        lg.info("Jeu lancé sans minimisation automatique");
        if (out.action->via_shell()) lg.info("Jeu lancé sans processus surveillable");
    } catch (const std::exception& e) {
        lg.exception("Erreur de lancement: {}", e.what());
        out.error = e.what();
    }
    return out;
}

// Blocks the calling thread for as long as the start takes. The action is used before `planned` is
// moved into the last step; swapping the two would read a moved-from outcome.
LaunchOutcome launch_game(GameRecord& g, platform::Os& os, clock::TimePoint now) {
    LaunchOutcome planned = prepare_launch(g);
    if (planned.status != LaunchOutcome::Status::Planned) return planned;
    const platform::OpResult started = start_launch(*planned.action, os);
    return finish_launch(g, std::move(planned), started, now);
}

}  // namespace orvan::library
