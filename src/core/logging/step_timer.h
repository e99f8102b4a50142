#pragma once
// Times the steps of a sequence (the start-up, the main window's construction) and logs each
// one with its duration at DEBUG. Used by one thread.

#include <chrono>
#include <string>
#include <string_view>

#include "core/logging/log.h"

namespace orvan::log {

class StepTimer {
public:
    StepTimer(Logger logger, std::string sequence);

    // Logs "<sequence> : <step> (<ms> ms)", the time since the previous step (or the start).
    void mark(std::string_view step);
    // Logs "<sequence> : terminé en <ms> ms", the time since the start.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    Logger m_logger;
    std::string m_sequence;
    Clock::time_point m_start;
    Clock::time_point m_last;
};

}  // namespace orvan::log
