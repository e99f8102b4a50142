#include "services/media/video_backend.h"

#include "core/logging/log.h"
#include "services/media/module_loader.h"

namespace orvan::services {

namespace {

struct BackendState {
    MediaBackend* module_backend = nullptr;
    MediaBackend* replacement = nullptr;
    bool tried = false;
};

BackendState& state() {
    static BackendState s;
    return s;
}

MediaBackend* load_module() {
    using Entry = MediaBackend* (*)();
    QString errors;
    auto entry = reinterpret_cast<Entry>(
        load_module_entry(QStringLiteral("orvan_multimedia"), kMediaBackendEntry, &errors));
    if (entry)
        if (MediaBackend* backend = entry()) return backend;
    log::get("media").warning("Module vidéo indisponible: {}", errors.toStdString());
    return nullptr;
}

}  // namespace

MediaBackend* media_backend() {
    BackendState& s = state();
    if (s.replacement) return s.replacement;
    if (!s.tried) {
        s.tried = true;
        s.module_backend = load_module();
    }
    return s.module_backend;
}

bool media_backend_loaded() {
    const BackendState& s = state();
    return s.replacement || s.module_backend;
}

void set_media_backend(MediaBackend* backend) {
    state().replacement = backend;
}

}  // namespace orvan::services
