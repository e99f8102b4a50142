#pragma once
// The system's font configuration read ahead of the first text. On Linux, fontconfig reads its
// configuration files and font caches (about 6 ms) when a program first measures or draws a
// text; a start-up has them read on a thread of its own while it does other work, and the first
// text then finds them loaded. Windows has no such configuration: nothing is read there.

#include <thread>

namespace orvan::platform {

// Reads the font configuration on the calling thread; false when there is none to read (no
// fontconfig library, or Windows). Safe beside other threads that use fonts meanwhile: the
// library keeps one configuration, whichever thread loaded it first.
bool read_font_configuration();

class FontConfigReadAhead {
public:
    // Starts the read (nothing on Windows, or when no thread can be started).
    FontConfigReadAhead();
    ~FontConfigReadAhead();  // waits for the read
    FontConfigReadAhead(const FontConfigReadAhead&) = delete;
    FontConfigReadAhead& operator=(const FontConfigReadAhead&) = delete;

    // Waits until the read is over (at once when it is, or never started).
    void wait();
    bool started() const { return m_started; }

private:
    std::thread m_thread;
    bool m_started = false;
};

}  // namespace orvan::platform
