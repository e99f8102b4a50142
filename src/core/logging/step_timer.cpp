#include "core/logging/step_timer.h"

namespace orvan::log {

namespace {

double ms_between(std::chrono::steady_clock::time_point from,
                  std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

StepTimer::StepTimer(Logger logger, std::string sequence)
    : m_logger(std::move(logger)),
      m_sequence(std::move(sequence)),
      m_start(Clock::now()),
      m_last(m_start) {}

void StepTimer::mark(std::string_view step) {
    const auto now = Clock::now();
    m_logger.debug("{} : {} ({:.1f} ms)", m_sequence, step, ms_between(m_last, now));
    m_last = now;
}

void StepTimer::finish() {
    const auto now = Clock::now();
    m_logger.debug("{} : terminé en {:.1f} ms", m_sequence, ms_between(m_start, now));
    m_last = now;
}

}  // namespace orvan::log
