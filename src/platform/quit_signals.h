#pragma once
// Requests to end the program sent by the system (session logout, `kill`, Ctrl+C): each one
// writes one byte to a pipe that the UI thread watches, so the program closes cleanly.

namespace orvan::platform {

// Installs the handlers; returns the descriptor to watch for readability (-1 on failure).
// A second call returns the same descriptor.
int install_quit_signal_pipe();
// Reads the pending bytes of that descriptor.
void drain_quit_signal_pipe(int fd);

}  // namespace orvan::platform
