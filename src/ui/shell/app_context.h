#pragma once
// What the start-up hands to the main window: the folders, the safe-mode flag, the prompts.
// Built once on the UI thread; a plain value.

#include <memory>

#include "core/utils/paths.h"
#include "ui/prompts.h"

namespace orvan::ui {

struct AppContext {
    paths::AppPaths paths;
    bool safe_mode = false;
    std::filesystem::path background_img_path;  // BACKGROUND_IMG_PATH
    std::shared_ptr<Prompts> prompts = std::make_shared<QtPrompts>();
};

}  // namespace orvan::ui
