// Registry files (regedit exports and Wine hives): any bytes parse without a crash; the tree
// they give is walked and searched.
#include "fuzz_env.h"
#include "platform/linux/reg_file.h"

using namespace orvan;

namespace {
size_t walk(const platform::RegKeyNode& key, int depth) {
    size_t n = key.values.size();
    (void)key.value("");
    (void)key.value("DisplayName");
    if (depth > 64) return n;
    for (const auto& child : key.children) n += walk(*child, depth + 1);
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hive = platform::parse_reg_file(fuzz::as_text(data, size));
    if (!hive) return 0;
    (void)walk(hive->root(), 0);
    for (const char* path : {"HKEY_LOCAL_MACHINE\\SOFTWARE", "Software\\Valve\\Steam",
                             "HKEY_CURRENT_USER\\\\a\\\\b", ""})
        (void)hive->find(path);
    return 0;
}
