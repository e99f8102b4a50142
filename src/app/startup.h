#pragma once
// The start-up sequence, from process start to the event loop. Main thread only.

#include <functional>
#include <memory>

class QWidget;

namespace orvan::ui {
class OrvanThelis;
class SplashScreen;
class Prompts;
}  // namespace orvan::ui

namespace orvan::app {

// Seams for tests: everything defaults to the production behaviour.
struct StartupHooks {
    // Called once the main window is shown, before the event loop runs.
    std::function<void(ui::OrvanThelis&)> on_window_shown;
    // Called right after the splash screen painted.
    std::function<void(ui::SplashScreen&)> on_splash_shown;
    // Replaces the main window's construction (tests make it fail).
    std::function<std::unique_ptr<ui::OrvanThelis>()> make_window;
    // Message boxes of the start-up failure path.
    std::shared_ptr<ui::Prompts> prompts;
};

int run(int argc, char** argv, const StartupHooks& hooks);

}  // namespace orvan::app
