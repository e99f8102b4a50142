// Epic Games Launcher manifests (*.item, JSON): the scan reads any manifest without a crash.
#include "core/discovery/scanners/scanners.h"
#include "fuzz_env.h"

using namespace orvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& env = fuzz::fuzz_env();
    static const auto item = env.c("ProgramData/Epic/EpicGamesLauncher/Data/Manifests/game.item");
    fuzz::write_input(item, data, size);
    (void)discovery::scan_epic();
    return 0;
}
