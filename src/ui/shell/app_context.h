#pragma once
// What the start-up hands to the main window: the folders, the safe-mode flag, the prompts.
// Built once on the UI thread; a plain value.

#include <QImage>
#include <functional>
#include <memory>

#include "core/library/store.h"
#include "core/utils/paths.h"
#include "ui/prompts.h"

namespace orvan::ui {

struct AppContext {
    paths::AppPaths paths;
    bool safe_mode = false;
    std::filesystem::path background_img_path;  // BACKGROUND_IMG_PATH
    std::shared_ptr<Prompts> prompts = std::make_shared<QtPrompts>();
    // Runs the game selection dialog of a scan; true when confirmed. Empty: the dialog's own
    // modal loop (tests answer it here, like the other prompts).
    std::function<bool(class SelectGamesDialog&)> run_selection_dialog;
    // The library file read ahead by the start-up (waits for it; called at most once), which the
    // window's load takes when the file is unchanged. Empty: the window reads the file itself.
    std::function<std::optional<library::PreloadedLibrary>()> preloaded_library;
    // The background picture (`background_img_path`) read ahead by the start-up (waits for it;
    // called at most once); a null image when it could not be read. Empty: the window reads it.
    std::function<QImage()> preloaded_background;
};

}  // namespace orvan::ui
