#pragma once
// The main window under test: private folders, the recording OS backend, scripted boxes, and the
// library saved before the window reads it.

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/library/store.h"
#include "qt_support/scripted_prompts.h"
#include "support/recording_os.h"
#include "support/test_env.h"
#include "ui/shell/orvanthelis.h"

namespace orvan::testing {

struct WindowFixture {
    TestEnv env;
    ScopedRecordingOs os;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    paths::AppPaths p = env.app_paths();
    // Off for a window that follows the preferences (its mode, its saved geometry).
    bool safe_mode = true;
    // The background picture as the start-up hands it over, read ahead (empty: none).
    std::function<QImage()> preloaded_background;

    // The window (in safe mode unless `safe_mode` says otherwise) over `lib` (saved first), with `background` as its picture when
    // given; the OS calls of its construction (taskbar identity) are forgotten.
    std::unique_ptr<ui::OrvanThelis> open(const library::Games& lib,
                                          const std::filesystem::path& background = {}) {
        library::LibraryStore(p.db_file).save_db(lib);
        return open_existing(background);
    }
    // The same over the library file as it is on disk.
    std::unique_ptr<ui::OrvanThelis> open_existing(const std::filesystem::path& background = {}) {
        ui::AppContext ctx;
        ctx.paths = p;
        ctx.safe_mode = safe_mode;
        ctx.prompts = prompts;
        if (!background.empty()) ctx.background_img_path = background;
        ctx.preloaded_background = preloaded_background;
        auto w = std::make_unique<ui::OrvanThelis>(ctx);
        os.os().clear();
        return w;
    }
};

}  // namespace orvan::testing
