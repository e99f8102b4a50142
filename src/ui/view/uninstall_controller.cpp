#include "ui/view/uninstall_controller.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "core/library/uninstall.h"
#include "platform/os.h"

namespace orvan::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Runs `work` on a pool thread and waits for it in a local event loop (the window keeps being
// drawn while an opener or wine gives its verdict, a few seconds at most).
platform::OpResult wait_off_ui_thread(std::function<platform::OpResult()> work) {
    QFutureWatcher<platform::OpResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(work)));
    if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return watcher.result();
}

class PromptsHost : public library::UninstallHost {
public:
    PromptsHost(Prompts& prompts, QWidget* window) : m_prompts(prompts), m_window(window) {}
    void information(const std::string& title, const std::string& text) override {
        m_prompts.information(m_window, qs(title), qs(text));
    }
    bool question(const std::string& title, const std::string& text) override {
        return m_prompts.question(m_window, qs(title), qs(text), false);
    }
    platform::OpResult start_process(const std::string& program, const std::vector<std::string>& args) override {
        return wait_off_ui_thread([program, args] { return platform::os().start_process(program, args, {}); });
    }
    platform::OpResult shell_open(const std::string& target) override {
        return wait_off_ui_thread([target] { return platform::os().shell_open(target); });
    }
    platform::OpResult run_command_line(const std::string& command_line) override {
        return wait_off_ui_thread([command_line] { return platform::os().run_command_line(command_line); });
    }

private:
    Prompts& m_prompts;
    QWidget* m_window;
};

}  // namespace

UninstallController::UninstallController(library::Library& library, Prompts& prompts, QWidget* window,
                                         std::function<std::vector<std::string>()> targets,
                                         std::function<void(const library::Change&)> after_commit)
    : QObject(window),
      m_library(library),
      m_prompts(prompts),
      m_window(window),
      m_targets(std::move(targets)),
      m_after_commit(std::move(after_commit)) {}

void UninstallController::uninstall_selected() {
    if (m_running) return;
    m_running = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_running};
    PromptsHost host(m_prompts, m_window);
    const auto outcome = library::uninstall_games(m_library, m_targets ? m_targets() : std::vector<std::string>{}, host);
    if (!outcome.commit) return;
    if (!outcome.commit->ok() && outcome.commit->status == library::CommitResult::Status::Unreadable)
        m_prompts.critical(m_window, app_title(), qs(outcome.commit->message));
    if (m_after_commit) {
        library::Change change{library::Change::Kind::Removed, outcome.removed_ids, false, true};
        m_after_commit(change);
    }
}

}  // namespace orvan::ui
