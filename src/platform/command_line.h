#pragma once
// The program's arguments as UTF-8 text, and a console that shows UTF-8 output. On Windows the
// `argv` of `main` is in the ANSI code page, so the arguments are read again in UTF-16.

#include <string>
#include <vector>

namespace orvan::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv);
// Makes the console (when there is one) show the UTF-8 text the program prints.
void use_utf8_console();

}  // namespace orvan::platform
