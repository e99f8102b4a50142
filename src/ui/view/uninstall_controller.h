#pragma once
// `uninstall_selected` for the window: the games of the selection (or the current item), the
// questions and boxes through the window's prompts, each hand-over run off the UI thread while
// a local event loop keeps the window drawn, then one commit and the view refreshed. One
// procedure at a time. UI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/library/library.h"
#include "ui/prompts.h"

namespace orvan::ui {

class UninstallController : public QObject {
    Q_OBJECT
public:
    // `targets`: the ids to act on (the selection, else the current item); `after_commit`: the
    // view's refresh once the library is committed (empty when a library listener does it).
    UninstallController(library::Library& library, Prompts& prompts, QWidget* window,
                        std::function<std::vector<std::string>()> targets,
                        std::function<void(const library::Change&)> after_commit = {});

    void uninstall_selected();
    bool running() const { return m_running; }

private:
    library::Library& m_library;
    Prompts& m_prompts;
    QPointer<QWidget> m_window;
    std::function<std::vector<std::string>()> m_targets;
    std::function<void(const library::Change&)> m_after_commit;
    bool m_running = false;
};

}  // namespace orvan::ui
