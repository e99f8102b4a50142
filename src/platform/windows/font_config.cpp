#include "platform/font_config.h"

namespace orvan::platform {

bool read_font_configuration() {
    return false;  // the system's fonts need no configuration read ahead
}

}  // namespace orvan::platform
