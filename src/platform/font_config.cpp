#include "platform/font_config.h"

namespace orvan::platform {

FontConfigReadAhead::FontConfigReadAhead() {
#ifndef _WIN32
    try {
        m_thread = std::thread([] {
            try {
                (void)read_font_configuration();
            } catch (...) {
            }
        });
        m_started = true;
    } catch (...) {
        // No thread: the first text reads the configuration itself.
    }
#endif
}

FontConfigReadAhead::~FontConfigReadAhead() {
    wait();
}

void FontConfigReadAhead::wait() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace orvan::platform
