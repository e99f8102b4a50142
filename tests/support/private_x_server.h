#pragma once
// An X server of the test's own (Xvfb), so tests that inject input and read it back see no
// other test's events. Only where an X display is offered at all (DISPLAY set, as the test
// script does); falls back to that display when Xvfb cannot be started. One per test.

#include <string>
#include <utility>

namespace orvan::testing {

class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when no X display is offered (the test then skips, saying `why`).
    const std::string& display() const { return m_display; }
    const std::string& why() const { return m_why; }

private:
    long m_pid = -1;
    std::string m_display;
    std::string m_why;
};

// The pointer of an X display, seen from a connection of the test's own.
class XPointerProbe {
public:
    explicit XPointerProbe(const std::string& display);
    ~XPointerProbe();
    XPointerProbe(const XPointerProbe&) = delete;
    XPointerProbe& operator=(const XPointerProbe&) = delete;
    bool ok() const { return m_display != nullptr; }
    std::pair<int, int> position() const;
    void warp(int x, int y);
    // Pointer acceleration off (1/1, no threshold): moves arrive as they were sent.
    void no_acceleration();

private:
    void* m_display = nullptr;  // Display*
};

}  // namespace orvan::testing
