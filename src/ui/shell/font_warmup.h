#pragma once
// Loads the system's font configuration (fontconfig: its configuration files and font caches)
// on a thread of its own while the program starts, so that the first text painted (the splash
// screen) finds it ready instead of loading it on the UI thread. Where there is no fontconfig
// (Windows) it does nothing.

#include <future>

namespace orvan::ui {

// Starts the loading; the result is ready (or waited for) when the value is destroyed.
std::future<void> start_font_warmup();

}  // namespace orvan::ui
