// The launcher's entry point.
#include "app/startup.h"
#include "ui/shell/font_warmup.h"

int main(int argc, char** argv) {
    // The font configuration loads beside the start-up steps that come before the first text.
    const auto fonts = orvan::ui::start_font_warmup();
    return orvan::app::run(argc, argv, orvan::app::StartupHooks{});
}
