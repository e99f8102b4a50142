// orvanthelis-cli icon-from-url ID URL: the picker's download into the web-icon folder, then
// the entry's icon set as the window sets it after a pick.
#include "cli/cli.h"
#include "cli/library_access.h"
#include "services/media/web_icon.h"

namespace orvan::cli {

int cmd_icon_from_url(CliContext& ctx, Args args) {
    const std::string id = take_positional(args, "icon-from-url ID URL");
    const std::string url = take_positional(args, "icon-from-url ID URL");
    expect_no_more(args);
    auto lib = open_for_change(ctx);
    if (!lib) return 1;
    library::GamePtr g = entry_or_fail(ctx, *lib, id);
    if (!g) return 1;
    const QString address = services::web_icon_final_address(QString::fromStdString(url), {});
    const auto d = services::download_web_icon(address, {}, ctx.paths.web_icon_dir);
    if (!d.ok()) {
        ctx.err << d.error_text.toStdString() << "\n";
        return 1;
    }
    const std::string icon = with_offscreen_gui([&] {
        return services::prepare_picked_icon(services::prepare_web_icon(d.path)).toStdString();
    });
    g->set("icon", icon);
    if (int code = commit_or_fail(ctx, *lib, {library::Change::Kind::Edited, {id}, false, false})) return code;
    ctx.out << icon << "\n";
    return 0;
}

}  // namespace orvan::cli
