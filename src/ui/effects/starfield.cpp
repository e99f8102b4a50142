/*
 * Creates and controls a window's near meteor layer and its optional far one, both reached through
 * the StarField record. Installing builds, stacks and configures them; applying a configuration
 * installs when there is no near layer, and otherwise updates the layers in place, adding or
 * dropping the far one to match it. The remaining functions pass bursts, pauses, size and stacking
 * order to the layers that exist, so before installation they do nothing.
 */
#include "ui/effects/starfield.h"

#include <algorithm>

#include "core/utils/prefs.h"

namespace orvan::ui {

namespace {

ShootingStarLayer* make_layer(QWidget* window, const StarField& stars, bool visible) {
    // The window owns the layer as its Qt parent. The source is copied, so it stays usable for
    // later layers, and a random function set in it is shared by them all.
    auto* layer = new ShootingStarLayer(window, stars.source);
    layer->setGeometry(window->rect());
    // Needed because a child added to a window already on screen stays hidden until it is shown.
    layer->setVisible(visible);
    return layer;
}

void configure_near(ShootingStarLayer* layer, const StarCfg& cfg) {
    layer->configure({.spawn_min = cfg.min,
                      .spawn_max = cfg.max,
                      .length = cfg.length,
                      .thick = cfg.thick,
                      .angle = cfg.angle,
                      .spread = cfg.spread});
}

// Rarer, shorter and thinner meteors for the far layer.
void configure_far(ShootingStarLayer* layer, const StarCfg& cfg) {
    // The defaults give delays of 1900 to 3800 ms, a length of 230 and a thickness of 1.6, where
    // the lower limit replaces 2.0 - 0.9 = 1.1.
    layer->configure({.spawn_min = std::max(900, cfg.min + 700),
                      .spawn_max = cfg.max + 1200,
                      .length = std::max(220, cfg.length - 90),
                      .thick = std::max(1.6, cfg.thick - 0.9),
                      .angle = cfg.angle,
                      .spread = cfg.spread});
}

}  // namespace

void install_starfield(QWidget* window, StarField& stars) {
    install_starfield(window, stars, DEFAULT_STAR_CFG);
}

void install_starfield(QWidget* window, StarField& stars, const StarCfg& cfg) {
    if (!window) return;
    ShootingStarLayer* near_layer = make_layer(window, stars, cfg.enabled);
    near_layer->raise();
    ShootingStarLayer* far_layer = nullptr;
    if (cfg.parallax) {
        far_layer = make_layer(window, stars, cfg.enabled);
        // The background picture goes under the far layer by going to the bottom: stacking
        // it right under the far layer would put it above the grid and the controls.
        if (stars.bg_label) stars.bg_label->lower();
        if (stars.grid) far_layer->stackUnder(near_layer);
    }
    configure_near(near_layer, cfg);
    if (far_layer) configure_far(far_layer, cfg);
    // A new layer takes its active state from DEFAULT_STAR_CFG and not from cfg, so hiding it in
    // make_layer is not enough to switch it off.
    if (!cfg.enabled) {
        near_layer->set_active(false);
        if (far_layer) far_layer->set_active(false);
    }
    stars.star_layer = near_layer;
    stars.star_layer_far = far_layer;
}

void apply_star_prefs(QWidget* window, StarField& stars, const prefs::PrefsStore& /*prefs*/) {
    apply_star_cfg(window, stars, DEFAULT_STAR_CFG);
}

void apply_star_cfg(QWidget* window, StarField& stars, const StarCfg& cfg) {
    if (!window) return;
    if (!stars.star_layer) {
        install_starfield(window, stars, cfg);
        return;
    }
    configure_near(stars.star_layer, cfg);
    if (cfg.parallax && !stars.star_layer_far) {
        stars.star_layer_far = make_layer(window, stars, cfg.enabled);
    } else if (!cfg.parallax && stars.star_layer_far) {
        ShootingStarLayer* far_layer = stars.star_layer_far;
        // Cleared first so that the configuring and activating below skip the retired layer.
        // Detaching takes it out of the window at once, while deleteLater destroys it when control
        // returns to the event loop.
        stars.star_layer_far = nullptr;
        far_layer->set_active(false);
        far_layer->setParent(nullptr);
        far_layer->deleteLater();
    }
    if (stars.star_layer_far) configure_far(stars.star_layer_far, cfg);
    // With an enabled configuration this also ends a pause set by apply_star_pause.
    stars.star_layer->set_active(cfg.enabled);
    if (stars.star_layer_far) stars.star_layer_far->set_active(cfg.enabled);
}

void spawn_now(StarField& stars, int n) {
    if (stars.star_layer) stars.star_layer->burst(n);
}

void apply_star_pause(StarField& stars, bool paused) {
    for (ShootingStarLayer* layer : {stars.star_layer.data(), stars.star_layer_far.data()}) {
        if (layer) layer->set_active(!paused);
    }
}

void place_star_layers(QWidget* window, StarField& stars) {
    if (!window) return;
    for (ShootingStarLayer* layer : {stars.star_layer.data(), stars.star_layer_far.data()}) {
        // A new size makes the star pixels stale, and star_pixels rebuilds them at the next paint;
        // meteors in flight keep their coordinates.
        if (layer) layer->setGeometry(window->rect());
    }
}

void stack_star_layers(StarField& stars) {
    if (!stars.star_layer) return;
    // The near layer is raised first because the far one is placed relative to it; in the other
    // order the far layer would stay behind at the near one's old level.
    stars.star_layer->raise();
    if (stars.star_layer_far) stars.star_layer_far->stackUnder(stars.star_layer);
}

}  // namespace orvan::ui
