// Shell links: any .lnk file gives a target path or none, never a crash (the OS layer's
// reader, with the drive table of the fuzz environment).
#include "fuzz_env.h"
#include "platform/os.h"

using namespace orvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& env = fuzz::fuzz_env();
    static const auto file = env.env.root() / "links" / "game.lnk";
    fuzz::write_input(file, data, size);
    (void)platform::os().read_shell_link(file);
    return 0;
}
