#include "services/media/prepare.h"

#include "core/logging/log.h"
#include "services/media/enhance.h"
#include "services/media/snapshot.h"

namespace orvan::services {

QString prepare_icon_media(const QString& chosen) {
    try {
        _make_snapshot_for_media(chosen);
        if (const auto twin = enhance_image_file(chosen)) return *twin;
    } catch (...) {
        log::get("media").exception("Préparation de l'icône impossible: {}", chosen.toStdString());
    }
    return chosen;
}

}  // namespace orvan::services
