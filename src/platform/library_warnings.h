#pragma once
// Warnings that the libraries under the OS layer print on their own (GLib and what is built on
// it: GIO, libsecret, GStreamer; SDL) are handed to one sink instead of standard error, so
// that they reach the program's log.

#include <functional>
#include <string_view>

namespace orvan::platform {

// `location` names where the warning was raised ("gdbus.c:1234", or the library's domain when
// it gives no file), `message` is the library's text. Called on the warning's thread.
using LibraryWarningSink = std::function<void(std::string_view location, std::string_view message)>;

// Installs the sink for every library this build uses; a second call replaces the sink.
// Messages below the warning level keep the libraries' own handling. A library loaded later
// (SDL2, on first use) routes its warnings through `report_library_warning` once loaded.
void route_library_warnings(LibraryWarningSink sink);
// Hands one library warning to the sink (dropped while none is installed). Any thread.
void report_library_warning(std::string_view location, std::string_view message);

}  // namespace orvan::platform
