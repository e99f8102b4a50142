/*
 * Turns a game record into a plan, carries the plan out through a host, and runs both over a
 * selection of games. Planning picks a route from the platform name, then fills in a program, an
 * address, a box text, registry entries with a folder, or a failure reason; it starts nothing.
 * Running a plan asks the host for consent where needed and passes on the side effect, so the same
 * plan can also be rendered as one line of text. The selection procedure resolves ids first,
 * confirms once, handles each game separately, and ends with a single library commit.
 */
#include "core/library/uninstall.h"

#include <algorithm>
#include <system_error>

#include "core/discovery/scanners/common.h"
#include "core/discovery/system_paths.h"
#include "core/logging/log.h"
#include "core/utils/text.h"

namespace orvan::library {

namespace {

// A function-local static is built on first use, so no other static initialiser can reach the
// logger before it exists, and C++ makes that first initialisation thread-safe.
const log::Logger& lg() {
    static const log::Logger l = log::get("uninstall");
    return l;
}

// Erases each occurrence found in one forward pass: with "steam_", "steam_steam_42" gives "42".
// The search resumes where the erase happened, so a match formed across that point is left:
// "ststeam_eam_5" gives "steam_5". `what` must not be empty, since an empty match erases nothing
// and the loop would not end.
std::string without_all(std::string text, const std::string& what) {
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
        text.erase(pos, what.size());
    return text;
}

// Accepts ASCII digits only, whatever the locale. The empty text is refused explicitly because
// all_of is true on an empty range, which would let an id made of the prefix alone through.
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string display_name(const GameRecord& g) {
    const std::string n = g.name();
    return n.empty() ? std::string("Jeu inconnu") : n;
}

// The folder that holds the command, when the command names an existing path.
std::optional<std::filesystem::path> command_folder(const std::string& command) {
    if (command.empty()) return std::nullopt;
    const auto native = discovery::native_path(command);
    if (!native) return std::nullopt;
    // The error_code overload reports a path that cannot be examined as not existing instead of
    // throwing, so the game simply has no folder to offer.
    std::error_code ec;
    if (!std::filesystem::exists(*native, ec)) return std::nullopt;
    return native->parent_path();
}

}  // namespace

UninstallRoute uninstall_route(const std::string& platform) {
    const std::string p = text::lower(platform);
    if (p == "steam") return UninstallRoute::Steam;
    if (p == "epic") return UninstallRoute::Epic;
    if (p == "origin/ea" || p == "origin" || p == "ea") return UninstallRoute::Origin;
    if (p == "ubisoft") return UninstallRoute::Ubisoft;
    if (p == "gog") return UninstallRoute::Gog;
    return UninstallRoute::Generic;
}

// The switch has no default label, so a compiler can warn when a new route lacks its case; Generic
// shares the final return.
const char* route_key(UninstallRoute route) {
    switch (route) {
        case UninstallRoute::Steam: return "steam";
        case UninstallRoute::Epic: return "epic";
        case UninstallRoute::Origin: return "origin";
        case UninstallRoute::Ubisoft: return "ubisoft";
        case UninstallRoute::Gog: return "gog";
        case UninstallRoute::Generic: break;
    }
    return "generic";
}

std::vector<UninstallRegistration> matching_uninstall_registrations(const std::string& name) {
    std::vector<UninstallRegistration> out;
    // An empty name is contained in every display name: it would offer unrelated uninstallers.
    if (text::strip(name).empty()) return out;
    const std::string needle = text::lower(name);
    // Matching is by substring, so "Portal" also finds "Portal 2". That is why the entries are
    // only collected here, with the display name in its original case for the question asked
    // before one is run.
    discovery::detail::for_each_uninstall_entry(
        lg(), "désinstallation", [&](const discovery::detail::RegKeyRef& key, const std::string&) {
            auto shown = discovery::detail::reg_text(key, "DisplayName");
            if (!shown || text::lower(*shown).find(needle) == std::string::npos) return;
            auto command = discovery::detail::reg_text(key, "UninstallString");
            if (!command || text::strip(*command).empty()) return;
            out.push_back({*shown, *command});
        });
    return out;
}

UninstallPlan plan_uninstall(const GameRecord& g) {
    UninstallPlan p;
    p.route = uninstall_route(g.platform());
    p.name = display_name(g);
    const std::string id = g.id();
    auto store_uri = [&](const std::string& prefix, const std::string& uri_base, const std::string& title,
                         const std::string& opened, const std::string& tool) {
        const std::string key = without_all(id, prefix);
        if (key.empty()) {
            p.failure = "identifiant " + title + " absent";
            return std::string();
        }
        p.box_title = title;
        p.box_text = opened + "\nUtilisez " + tool + " pour désinstaller '" + p.name + "'.";
        return uri_base + key;
    };
    switch (p.route) {
        case UninstallRoute::Steam: {
            const std::string app = without_all(id, "steam_");
            if (!all_digits(app)) {
                p.failure = "identifiant Steam invalide : '" + app + "'";
                break;
            }
            p.program = "steam";
            p.args = {"steam://nav/games/details/" + app};
            p.box_title = "Steam";
            p.box_text = "Page Steam du jeu ouverte.\nUtilisez Steam pour désinstaller '" + p.name + "'.";
            break;
        }
        case UninstallRoute::Epic:
            p.open_target = store_uri("epic_", "com.epicgames.launcher://apps/", "Epic Games",
                                      "Epic Games Launcher ouvert.", "le launcher");
            break;
        case UninstallRoute::Origin:
            p.open_target = store_uri("origin_", "origin://uninstall/", "Origin/EA Desktop",
                                      "Origin/EA Desktop ouvert.", "le launcher");
            break;
        // Neither a program nor an address is set for this route or the next, so running the plan
        // goes straight to the box and counts as a success.
        case UninstallRoute::Ubisoft:
            p.box_title = "Ubisoft Connect";
            p.box_text = "Veuillez ouvrir Ubisoft Connect manuellement pour désinstaller '" + p.name + "'.";
            break;
        case UninstallRoute::Gog:
            p.box_title = "GOG Galaxy";
            p.box_text = "Veuillez ouvrir GOG Galaxy manuellement pour désinstaller '" + p.name + "'.";
            break;
        case UninstallRoute::Generic:
            try {
                // Searches with the record's own name, not `p.name`: the "Jeu inconnu" placeholder
                // must not be looked up as if it were a title.
                p.registrations = matching_uninstall_registrations(g.name());
                p.folder = command_folder(g.command());
            } catch (const std::exception& e) {
                lg().error("Erreur lors de la désinstallation générique: {}", e.what());
                p.failure = e.what();
            }
            // An exception's text already in `failure` is kept; the general reason is used only
            // when the search ran normally and found nothing to offer.
            if (p.failure.empty() && p.registrations.empty() && !p.folder)
                p.failure = "aucun désinstalleur trouvé";
            break;
    }
    return p;
}

platform::OpResult UninstallHost::start_process(const std::string& program, const std::vector<std::string>& args) {
    return platform::os().start_process(program, args, {});
}
platform::OpResult UninstallHost::shell_open(const std::string& target) {
    return platform::os().shell_open(target);
}
platform::OpResult UninstallHost::run_command_line(const std::string& command_line) {
    return platform::os().run_command_line(command_line);
}

// `error` is written only when the result is false; on success the caller's string keeps its
// previous content.
bool run_uninstall_plan(const UninstallPlan& plan, UninstallHost& host, std::string* error) {
    auto failed = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (plan.route == UninstallRoute::Generic) {
        // A refusal moves on to the next registration, but the first one accepted settles the
        // result: if its command fails, neither the remaining entries nor the folder are tried.
        for (const auto& reg : plan.registrations) {
            if (!host.question("Uninstaller trouvé",
                               "Uninstaller trouvé pour '" + reg.display_name + "'.\n\nExécuter la désinstallation ?"))
                continue;
            const auto r = host.run_command_line(reg.uninstall_string);
            if (!r.ok) {
                lg().error("Erreur lors de la désinstallation générique: {}", r.error);
                return failed(r.error);
            }
            return true;
        }
        // Reached when no registration was accepted, whether there were none or each was declined.
        // Declining the folder too ends the route as a failure.
        if (plan.folder) {
            if (!host.question("Désinstallation manuelle",
                               "Aucun désinstalleur automatique trouvé pour '" + plan.name +
                                   "'.\n\nOuvrir le dossier du jeu pour désinstallation manuelle ?"))
                return failed("désinstallation refusée");
            const auto r = host.shell_open(discovery::detail::path_text(*plan.folder));
            if (!r.ok) {
                lg().error("Erreur lors de la désinstallation générique: {}", r.error);
                return failed(r.error);
            }
            return true;
        }
        return failed(plan.failure);
    }
    if (!plan.failure.empty()) return failed(plan.failure);
    // Starts as a success so that a plan with only a box passes the check below. A program takes
    // precedence over an address, and the box appears only once the hand-over succeeded.
    platform::OpResult r = platform::OpResult::success();
    if (!plan.program.empty())
        r = host.start_process(plan.program, plan.args);
    else if (!plan.open_target.empty())
        r = host.shell_open(plan.open_target);
    if (!r.ok) return failed(r.error);
    host.information(plan.box_title, plan.box_text);
    return true;
}

std::string uninstall_confirmation_text(const std::vector<std::string>& names) {
    if (names.size() == 1)
        return "Êtes-vous sûr de vouloir désinstaller :\n\n" + names.front() +
               "\n\nCette action supprimera le jeu de votre ordinateur.";
    std::string t = "Êtes-vous sûr de vouloir désinstaller ces " + std::to_string(names.size()) + " jeux :\n\n";
    // Lists at most five names to keep the box short: seven names give five lines, then "... et 2
    // autres".
    for (size_t i = 0; i < names.size() && i < 5; ++i) t += "• " + names[i] + "\n";
    if (names.size() > 5) t += "... et " + std::to_string(names.size() - 5) + " autres\n";
    return t + "\nCette action supprimera les jeux de votre ordinateur.";
}

std::string uninstall_summary_text(int successes, const std::vector<std::string>& failures) {
    std::string t = "Désinstallation terminée :\n\n";
    if (successes > 0) t += "✅ " + std::to_string(successes) + " jeu(s) désinstallé(s) avec succès\n";
    if (!failures.empty()) {
        t += "❌ " + std::to_string(failures.size()) + " échec(s) :\n";
        // Failures are cut at three, so five of them end with "... et 2 autres". The trailing line
        // breaks are then trimmed, whichever sections were added.
        for (size_t i = 0; i < failures.size() && i < 3; ++i) t += "  • " + failures[i] + "\n";
        if (failures.size() > 3) t += "  ... et " + std::to_string(failures.size() - 3) + " autres\n";
    }
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

UninstallOutcome uninstall_games(Library& library, const std::vector<std::string>& ids, UninstallHost& host) {
    UninstallOutcome out;
    if (ids.empty()) return out;
    // The records are gathered before any is removed, so the loop below walks its own list while
    // the library changes.
    Games targets;
    for (const auto& id : ids)
        if (auto g = library._get_by_id(id); g && !g->is_folder()) targets.push_back(g);
    if (targets.empty()) {
        host.information("OrvanThelis", "Aucun jeu sélectionné pour la désinstallation.");
        return out;
    }
    std::vector<std::string> names;
    for (const auto& g : targets) names.push_back(display_name(*g));
    if (!host.question("🗑️ Désinstaller les jeux", uninstall_confirmation_text(names))) return out;
    out.confirmed = true;

    for (const auto& g : targets) {
        const std::string name = display_name(*g);
        // The try block is per game: an exception is logged and listed with its reason, and the
        // next game still gets its turn.
        try {
            if (!run_uninstall_plan(plan_uninstall(*g), host)) {
                out.failures.push_back(name);
                continue;
            }
            ++out.successes;
            if (host.question("Supprimer de la bibliothèque",
                              "Le jeu '" + name +
                                  "' a été désinstallé.\n\nVoulez-vous aussi le supprimer de votre bibliothèque "
                                  "OrvanThelis ?")) {
                // Compares addresses rather than ids, so another record carrying the same id stays
                // in the library.
                const GameRecord* raw = g.get();
                if (library.remove_if([raw](const GameRecord& r) { return &r == raw; }) > 0)
                    out.removed_ids.push_back(g->id());
            }
        } catch (const std::exception& e) {
            lg().error("Erreur lors de la désinstallation de {}: {}", name, e.what());
            out.failures.push_back(name + " (Erreur: " + e.what() + ")");
        }
    }
    if (out.successes > 0 || !out.failures.empty())
        host.information("Désinstallation", uninstall_summary_text(out.successes, out.failures));
    // One change covers all removals of the run; its id list is empty when no entry was removed.
    Change change;
    change.kind = Change::Kind::Removed;
    change.ids = out.removed_ids;
    change.animate = true;
    out.commit = library.commit(change);
    return out;
}

std::string describe_uninstall_plan(const UninstallPlan& plan) {
    // Line breaks and tabs become spaces, because a tab separates fields and each game must stay
    // on one line.
    auto flat = [](std::string s) {
        for (char& c : s)
            if (c == '\n' || c == '\t') c = ' ';
        return s;
    };
    std::string line = std::string(route_key(plan.route)) + "\t";
    if (plan.route == UninstallRoute::Generic) {
        std::vector<std::string> fields;
        for (const auto& r : plan.registrations) {
            fields.push_back(flat(r.display_name));
            fields.push_back(flat(r.uninstall_string));
        }
        if (plan.folder) fields.push_back(flat(discovery::detail::path_text(*plan.folder)));
        // The failure text is shown only when there is neither a registration nor a folder to
        // list.
        if (fields.empty()) fields.push_back(flat(plan.failure));
        for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
        return line;
    }
    if (!plan.failure.empty()) return line + flat(plan.failure);
    if (!plan.program.empty()) {
        line += plan.program;
        for (const auto& a : plan.args) line += " " + a;
        return line;
    }
    if (!plan.open_target.empty()) return line + plan.open_target;
    return line + flat(plan.box_text);
}

}  // namespace orvan::library
