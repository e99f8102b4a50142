#pragma once
// The main window: composition root of the library, the view state and the widgets; it wires
// one controller per subsystem. UI thread only.

#include <QWidget>
#include <memory>

#include "core/library/library.h"
#include "core/utils/prefs.h"
#include "ui/shell/app_context.h"

namespace orvan::ui {

class OrvanThelis : public QWidget {
    Q_OBJECT
public:
    explicit OrvanThelis(AppContext ctx, QWidget* parent = nullptr);
    ~OrvanThelis() override;

    // Window modes.
    void enter_fullscreen();
    void exit_fullscreen();
    void toggle_fullscreen();
    bool is_fullscreen_mode() const { return m_is_fullscreen; }

    // Shows the window in the mode its construction chose (start-up step after the splash).
    void show_in_chosen_mode();

    library::Library& library() { return m_library; }
    const library::Games& games() const { return m_library.games(); }
    const AppContext& context() const { return m_ctx; }
    Prompts& prompts() { return *m_ctx.prompts; }
    prefs::PrefsStore& prefs() { return m_prefs; }

private:
    void decide_window_mode();

    AppContext m_ctx;
    prefs::PrefsStore m_prefs;
    library::Library m_library;
    bool m_is_fullscreen = false;
    bool m_closing = false;
};

}  // namespace orvan::ui
