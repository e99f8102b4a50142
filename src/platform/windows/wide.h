#pragma once
// UTF-8 (inside the program) to UTF-16 (at the Win32 API) and back, for the Windows backend.
// Invalid input is replaced by U+FFFD rather than dropped.

#include <string>
#include <string_view>

namespace orvan::platform::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The system's message for a Win32 error code, in UTF-8, without the trailing line break.
std::string error_text(unsigned long code);
// "<what> : <system message> (code N)".
std::string error_line(std::string_view what, unsigned long code);

}  // namespace orvan::platform::win
