#include "app/startup.h"

namespace orvan::app {

int run(int, char**, const StartupHooks&) {
    return 0;
}

}  // namespace orvan::app
