// Options commands: start with the session, the system text, the reset levels, the export of
// the preferences. The same code as the options dialog.

#include "cli/cli.h"
#include "core/options/reset.h"
#include "core/options/system.h"
#include "platform/os.h"

namespace orvan::cli {

int cmd_autostart(CliContext& ctx, Args args) {
    if (args.empty()) {
        ctx.out << (options::is_autostart_enabled(ctx.os) ? "on" : "off") << "\n";
        return 0;
    }
    const std::string wanted = args.front();
    args.erase(args.begin());
    expect_no_more(args);
    if (wanted != "on" && wanted != "off") throw UsageError{"autostart attend on ou off, pas " + wanted};
    const auto r = options::set_autostart_enabled(ctx.os, ctx.paths, wanted == "on");
    if (!r.ok) {
        ctx.err << "Erreur : démarrage automatique non réglé : " << r.error << "\n";
        return 1;
    }
    return 0;
}

int cmd_sysinfo(CliContext& ctx, Args args) {
    expect_no_more(args);
    ctx.out << options::get_system_info_text(ctx.os) << "\n";
    return 0;
}

int cmd_reset(CliContext& ctx, Args args) {
    std::string confirm;
    const bool has_confirm = take_option(args, "--confirm", confirm);
    if (args.empty()) throw UsageError{"niveau manquant (ui, soft ou factory)"};
    const std::string level_name = args.front();
    args.erase(args.begin());
    expect_no_more(args);
    options::ResetLevel level;
    if (level_name == "ui") level = options::ResetLevel::Ui;
    else if (level_name == "soft") level = options::ResetLevel::Soft;
    else if (level_name == "factory") level = options::ResetLevel::Factory;
    else throw UsageError{"niveau inconnu : " + level_name + " (ui, soft ou factory)"};
    if (!has_confirm || !options::is_reset_confirmation(confirm))
        throw UsageError{"Veuillez taper CONFIRMER pour valider. (--confirm CONFIRMER)"};
    const auto r = options::reset_program(ctx.paths, level);
    if (!r.ok) {
        ctx.err << "Erreur de réinitialisation : " << r.error << "\n";
        return 1;
    }
    ctx.out << "Réinitialisation effectuée. Relancez l’application.\n";
    return 0;
}

int cmd_export_prefs(CliContext& ctx, Args args) {
    if (args.size() != 1) throw UsageError{"export-prefs attend un fichier"};
    const auto r = options::export_prefs(ctx.paths, args.front());
    if (!r.ok) {
        ctx.err << "Export impossible : " << r.error << "\n";
        return 1;
    }
    ctx.out << "Export effectué.\n";
    return 0;
}

}  // namespace orvan::cli
