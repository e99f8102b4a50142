// The launcher's entry point.
#include "app/startup.h"

int main(int argc, char** argv) {
    return orvan::app::run(argc, argv, orvan::app::StartupHooks{});
}
