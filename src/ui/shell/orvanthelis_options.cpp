// The main window's side of the options dialog: what the dialog may ask of the window.

#include "ui/maintenance/maintenance_actions.h"
#include "ui/options/options_dialog.h"
#include "ui/shell/orvanthelis.h"
#include "ui/shell/window_lifecycle.h"

namespace orvan::ui {

// Hands the dialog paths, prompts and callbacks into this window. The callbacks capture `this`, so
// they must not run once the window is gone.
void OrvanThelis::open_options() {
    OptionsContext ctx;
    ctx.paths = m_ctx.paths;
    ctx.prompts = m_ctx.prompts.get();
    ctx.host.set_brightness_alpha = [this](int v) { set_brightness_alpha(QVariant(v)); };
    ctx.host.apply_display_prefs = [this] { apply_display_prefs(); };
    // A null lifecycle object drops the request.
    ctx.host.apply_tray_icon = [this] {
        if (m_lifecycle) m_lifecycle->_apply_tray_icon();
    };
    ctx.host.open_tutorial = [this] { _open_tutorial(); };
    ctx.host.maintenance_host = [this] { return host_of(*this); };
    // The modal form, not show_shortcuts: run_shortcuts returns only once the shortcuts window is
    // closed.
    ctx.host.show_shortcuts = [this] { run_shortcuts(); };
    ctx.host.apply_pad_settings_live = [this](const json::Json& prefs) { _apply_pad_settings_live(prefs); };
    open_options_dialog(std::move(ctx), this);
}

}  // namespace orvan::ui
