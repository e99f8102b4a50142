// Steam's library list and app manifests (VDF/ACF text): the input is both
// libraryfolders.vdf and an appmanifest of the Steam folder on drive C; the scan reads them
// without a crash.
#include "core/discovery/scanners/scanners.h"
#include "fuzz_env.h"

using namespace orvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& env = fuzz::fuzz_env();
    static const auto steamapps = env.c("Program Files (x86)/Steam/steamapps");
    fuzz::write_input(steamapps / "libraryfolders.vdf", data, size);
    fuzz::write_input(steamapps / "appmanifest_10.acf", data, size);
    (void)discovery::scan_steam();
    return 0;
}
