#include "ui/shell/font_warmup.h"

#include "platform/shared_library.h"

namespace orvan::ui {

std::future<void> start_font_warmup() {
    try {
        return std::async(std::launch::async, [] {
            // The copy Qt uses (already mapped with Qt's own libraries); fontconfig is thread-safe
            // and a second initialisation, Qt's, finds the configuration loaded.
            platform::SharedLibrary fc({"libfontconfig.so.1"});
            using InitFn = int();
            InitFn* init = nullptr;
            if (!fc.resolve_into(init, "FcInit")) return;
            (void)init();
        });
    } catch (...) {
        return {};  // no thread: Qt loads the configuration itself
    }
}

}  // namespace orvan::ui
