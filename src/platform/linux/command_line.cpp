#include "platform/command_line.h"

namespace orvan::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void use_utf8_console() {}  // terminals take the bytes as they are

}  // namespace orvan::platform
