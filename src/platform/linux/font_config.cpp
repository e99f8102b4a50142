#include "platform/font_config.h"

#include "platform/shared_library.h"

namespace orvan::platform {

bool read_font_configuration() {
    // The library Qt's font database uses (already in the process through Qt): its own
    // initialisation, which loads the configuration once for the whole process.
    static SharedLibrary lib{"libfontconfig.so.1", "libfontconfig.so"};
    using Init = int();
    static Init* init = nullptr;
    static const bool found = lib.loaded() && lib.resolve_into(init, "FcInit");
    return found && init() != 0;
}

}  // namespace orvan::platform
