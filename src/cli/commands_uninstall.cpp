// orvanthelis-cli uninstall ID... [--dry-run]: the window's uninstall procedure with its
// questions on the terminal, or, in a dry run, what each game's route would do.
#include <iostream>
#include <istream>

#include "cli/cli.h"
#include "cli/library_access.h"
#include "core/library/uninstall.h"
#include "core/utils/text.h"

namespace orvan::cli {

namespace {

// The boxes printed, the questions read from the terminal ("o/N", no by default).
class TerminalHost : public library::UninstallHost {
public:
    TerminalHost(CliContext& ctx, std::istream& in) : m_ctx(ctx), m_in(in) {}

    void information(const std::string& title, const std::string& text) override {
        m_ctx.out << "[" << title << "]\n" << text << "\n\n";
    }
    bool question(const std::string& title, const std::string& text) override {
        m_ctx.out << "[" << title << "]\n" << text << " (o/N) " << std::flush;
        std::string line;
        if (!std::getline(m_in, line)) {
            m_ctx.out << "\n";
            return false;
        }
        const std::string a = text::lower(text::strip(line));
        m_ctx.out << "\n";
        return a == "o" || a == "oui" || a == "y" || a == "yes";
    }

private:
    CliContext& m_ctx;
    std::istream& m_in;
};

}  // namespace

int cmd_uninstall_with_input(CliContext& ctx, Args args, std::istream& in) {
    const bool dry_run = take_flag(args, "--dry-run");
    std::vector<std::string> ids{take_positional(args, "uninstall ID... [--dry-run]")};
    while (!args.empty()) ids.push_back(take_positional(args, "uninstall ID... [--dry-run]"));
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    int code = 0;
    if (dry_run) {
        for (const auto& id : ids) {
            auto g = lib->_get_by_id(id);
            if (!g) {
                ctx.err << "Entrée introuvable : " << id << "\n";
                code = 1;
            } else if (g->is_folder()) {
                ctx.err << "Dossier ignoré : " << id << "\n";
            } else {
                ctx.out << library::describe_uninstall_plan(library::plan_uninstall(*g)) << "\n";
            }
        }
        return code;
    }
    bool any_game = false;
    for (const auto& id : ids) {
        auto g = lib->_get_by_id(id);
        if (!g) ctx.err << "Entrée introuvable, ignorée : " << id << "\n";
        any_game = any_game || (g && !g->is_folder());
    }
    TerminalHost host(ctx, in);
    const auto outcome = library::uninstall_games(*lib, ids, host);
    if (outcome.commit && !outcome.commit->ok()) {
        ctx.err << outcome.commit->message << "\n";
        return 1;
    }
    if (!any_game) return 1;
    return outcome.failures.empty() ? 0 : 1;
}

int cmd_uninstall(CliContext& ctx, Args args) {
    return cmd_uninstall_with_input(ctx, std::move(args), std::cin);
}

}  // namespace orvan::cli
