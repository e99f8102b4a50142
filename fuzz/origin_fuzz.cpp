// Origin / EA Desktop manifests (*.mfst, quoted or query-string form): the scan reads any
// manifest without a crash. One game folder with a large executable can confirm a manifest.
#include "core/discovery/scanners/scanners.h"
#include "fuzz_env.h"

using namespace orvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& env = fuzz::fuzz_env();
    static const auto mfst = env.c("ProgramData/Origin/LocalContent/Apex/Apex.mfst");
    static const bool game = [&] {
        testing::make_sized_file(env.c("Program Files/Origin Games/Apex/r5apex.exe"), 2u << 20);
        return true;
    }();
    (void)game;
    fuzz::write_input(mfst, data, size);
    (void)discovery::scan_origin();
    return 0;
}
