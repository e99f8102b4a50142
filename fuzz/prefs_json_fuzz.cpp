// The preferences file: any prefs.json reads without a crash, and setting one key keeps every
// key the file held.
#include <cstdlib>

#include "core/utils/prefs.h"
#include "fuzz_env.h"
#include "platform/os.h"

using namespace orvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& env = fuzz::fuzz_env();
    static const auto dir = env.env.local_app_data() / "prefs";
    static const auto file = dir / "prefs.json";
    fuzz::write_input(file, data, size);
    const prefs::PrefsStore store(file);
    const auto before = store._load_prefs();
    (void)store.get_bool("start_minimized", false);
    (void)store.get_int("icon_size", 128);
    (void)store.get_string("theme", "");
    (void)store._get_last_icon_dir(platform::os());
    if (before.is_object() && !before.empty() && store.set("fuzz_key", 1)) {
        const auto after = store._load_prefs();
        for (const auto& [key, value] : before.items()) {
            (void)value;
            if (!after.contains(key)) std::abort();
        }
    }
    fuzz::remove_all_but(dir, file);
    return 0;
}
