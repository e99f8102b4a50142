#pragma once
// The main window's two-layer sky (near layer, and a far "parallax" layer under it): installing,
// re-applying, bursts, the resource pause and placement. UI thread only.

#include <QPointer>
#include <QWidget>

#include "ui/effects/shooting_star_layer.h"

namespace orvan::prefs {
class PrefsStore;
}

namespace orvan::ui {

// The star-field fields a window keeps. The window sets `bg_label` and `grid` (either may be
// missing) before installing; `source` feeds every layer made for it.
struct StarField {
    QPointer<QWidget> bg_label;
    QPointer<QWidget> grid;
    StarSource source;
    QPointer<ShootingStarLayer> star_layer;      // near
    QPointer<ShootingStarLayer> star_layer_far;  // far, or none
};

// Builds the layers as children of `window` covering it, configured from DEFAULT_STAR_CFG.
void install_starfield(QWidget* window, StarField& stars);
// Re-applies DEFAULT_STAR_CFG (installing when there is no near layer yet). The star field has
// no preferences of its own: `prefs` is accepted for the callers' sake and not read.
void apply_star_prefs(QWidget* window, StarField& stars, const prefs::PrefsStore& prefs);
// The same with any configuration.
void install_starfield(QWidget* window, StarField& stars, const StarCfg& cfg);
void apply_star_cfg(QWidget* window, StarField& stars, const StarCfg& cfg);

// `burst(n)` on the near layer, when there is one.
void spawn_now(StarField& stars, int n = 1);
// The star part of the resource pause: paused deactivates both layers (hidden, meteors
// dropped, no frame timer); not paused activates them again.
void apply_star_pause(StarField& stars, bool paused);
// On resize: both layers take the window's whole rectangle.
void place_star_layers(QWidget* window, StarField& stars);
// On show (after `apply_star_prefs`): the near layer above every other child, the far one
// directly under it.
void stack_star_layers(StarField& stars);

}  // namespace orvan::ui
