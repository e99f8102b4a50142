/*
 * Checks the pair of sky layers laid over a window, a near one and a sparser far one, from
 * installation through resizing, pausing and changed settings. The StarField struct is the shared
 * state: the fixture fills in the background label, the grid and the source, install_starfield
 * adds the layers, and the other functions act on whatever layers it holds. Stacking is verified
 * through the order of the window's children, and the last test saves a picture of the sky in
 * flight.
 */
#include "ui/effects/starfield.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>

#include "core/utils/prefs.h"
#include "effects_test_support.h"
#include "support/test_env.h"
#include "ui/effects/themes.h"

namespace orvan::ui {
namespace {

using testing::Backdrop;
using testing::ManualClock;
using testing::seeded_source;

class StarFieldTest : public ::testing::Test {
protected:
    // The source is set before any test calls install_starfield, so the layers it builds draw from
    // the seeded source and the manual clock.
    StarFieldTest() : prefs(env.app_paths().prefs_file) {
        window.resize(900, 520);
        bg = new QLabel(&window);
        bg->setGeometry(window.rect());
        grid = new QListWidget(&window);
        grid->setGeometry(40, 60, 600, 400);
        stars.bg_label = bg;
        stars.grid = grid;
        stars.source = seeded_source(11, clock);
    }

    // Qt keeps sibling widgets in this list from bottom to top, so a higher index means nearer to
    // the viewer.
    int index_of(QObject* child) const { return window.children().indexOf(child); }

    // The store is built from a path that env supplies, so env has to be declared before prefs.
    orvan::testing::TestEnv env;
    prefs::PrefsStore prefs;
    ManualClock clock;
    Backdrop window;
    QLabel* bg = nullptr;
    QListWidget* grid = nullptr;
    StarField stars;
};

TEST_F(StarFieldTest, InstallBuildsANearAndARarerFarLayer) {
    install_starfield(&window, stars);
    ASSERT_TRUE(stars.star_layer);
    ASSERT_TRUE(stars.star_layer_far);
    EXPECT_EQ(stars.star_layer->parentWidget(), &window);
    EXPECT_EQ(stars.star_layer->geometry(), window.rect());
    EXPECT_EQ(stars.star_layer_far->geometry(), window.rect());

    EXPECT_EQ(stars.star_layer->spawn_min(), 1200);
    EXPECT_EQ(stars.star_layer->spawn_max(), 2600);
    EXPECT_EQ(stars.star_layer->base_length(), 320);
    EXPECT_EQ(stars.star_layer->base_thick(), 2.0);
    // The far layer waits longer between meteors and draws shorter, thinner tails: 230 against 320
    // and 1.6 against 2.0.
    EXPECT_EQ(stars.star_layer_far->spawn_min(), 1900);
    EXPECT_EQ(stars.star_layer_far->spawn_max(), 3800);
    EXPECT_EQ(stars.star_layer_far->base_length(), 230);
    EXPECT_DOUBLE_EQ(stars.star_layer_far->base_thick(), 1.6);
    EXPECT_EQ(stars.star_layer_far->angle(), 28.0);
    EXPECT_EQ(stars.star_layer_far->spread(), 6.0);

    // Background label at the bottom, far layer directly under the near one, near on top.
    EXPECT_EQ(index_of(bg), 0);
    EXPECT_LT(index_of(grid), index_of(stars.star_layer_far));
    EXPECT_EQ(index_of(stars.star_layer_far) + 1, index_of(stars.star_layer));
    EXPECT_EQ(index_of(stars.star_layer), window.children().size() - 1);
}

TEST_F(StarFieldTest, ShowAndResizeKeepTheLayersOnTopAndFullSize) {
    install_starfield(&window, stars);
    auto* late = new QWidget(&window);  // a child made after the sky, e.g. the footer
    // A new child goes on top of its siblings, so this widget covers both layers until they are
    // stacked again below.
    late->show();
    window.resize(1200, 700);
    place_star_layers(&window, stars);
    apply_star_prefs(&window, stars, prefs);
    stack_star_layers(stars);
    EXPECT_EQ(stars.star_layer->geometry(), QRect(0, 0, 1200, 700));
    EXPECT_EQ(stars.star_layer_far->geometry(), QRect(0, 0, 1200, 700));
    EXPECT_EQ(index_of(stars.star_layer), window.children().size() - 1);
    EXPECT_EQ(index_of(stars.star_layer_far) + 1, index_of(stars.star_layer));
    EXPECT_LT(index_of(late), index_of(stars.star_layer_far));
}

TEST_F(StarFieldTest, SpawnNowBurstsOnTheNearLayerOnly) {
    StarField none;
    // The struct is empty, so both layer pointers are null here.
    spawn_now(none, 12);  // no layer: nothing happens

    install_starfield(&window, stars);
    // The default count is one; with the bursts of 12 and 18 that makes 31.
    spawn_now(stars);
    EXPECT_EQ(stars.star_layer->meteors().size(), 1u);
    spawn_now(stars, 12);
    spawn_now(stars, 18);
    EXPECT_EQ(stars.star_layer->meteors().size(), 31u);
    EXPECT_TRUE(stars.star_layer_far->meteors().empty());
}

TEST_F(StarFieldTest, PauseDropsEveryMeteorAndResumeStartsFromAnEmptySky) {
    install_starfield(&window, stars);
    // isVisible() is true only inside a shown window, so the checks after the resume need this.
    window.show();
    spawn_now(stars, 12);
    // spawn_now leaves the far layer alone, so it gets its meteors directly.
    stars.star_layer_far->burst(3);

    apply_star_pause(stars, true);
    apply_star_pause(stars, true);  // twice leaves nothing running either
    for (ShootingStarLayer* l : {stars.star_layer.data(), stars.star_layer_far.data()}) {
        EXPECT_FALSE(l->is_active());
        EXPECT_FALSE(l->isVisible());
        EXPECT_TRUE(l->meteors().empty());
        EXPECT_FALSE(l->frame_timer_running());
    }

    apply_star_pause(stars, false);
    for (ShootingStarLayer* l : {stars.star_layer.data(), stars.star_layer_far.data()}) {
        EXPECT_TRUE(l->is_active());
        EXPECT_TRUE(l->isVisible());
        EXPECT_TRUE(l->meteors().empty());
    }
}

TEST_F(StarFieldTest, ReapplyingFollowsTheParallaxSwitch) {
    // Without a near layer, re-application installs.
    apply_star_prefs(&window, stars, prefs);
    ASSERT_TRUE(stars.star_layer);
    ASSERT_TRUE(stars.star_layer_far);
    // Kept to prove that later settings reuse this same object instead of building a new one.
    ShootingStarLayer* near_before = stars.star_layer;

    StarCfg flat = DEFAULT_STAR_CFG;
    flat.parallax = false;
    // A second guarded pointer keeps watching the far layer after the struct has let go of it.
    QPointer<ShootingStarLayer> old_far = stars.star_layer_far;
    apply_star_cfg(&window, stars, flat);
    EXPECT_FALSE(stars.star_layer_far);
    EXPECT_EQ(stars.star_layer, near_before);  // the near layer is kept
    ASSERT_TRUE(old_far);
    EXPECT_EQ(old_far->parentWidget(), nullptr);  // detached from the window
    // Deletion was only scheduled, and no event loop runs in the test, so the deferred delete has
    // to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old_far);

    apply_star_prefs(&window, stars, prefs);
    ASSERT_TRUE(stars.star_layer_far);
    EXPECT_EQ(stars.star_layer_far->parentWidget(), &window);
    EXPECT_EQ(stars.star_layer_far->spawn_min(), 1900);

    StarCfg off = DEFAULT_STAR_CFG;
    // Disabling differs from switching parallax off: both layers continue to exist and are merely
    // inactive.
    off.enabled = false;
    apply_star_cfg(&window, stars, off);
    EXPECT_FALSE(stars.star_layer->is_active());
    EXPECT_FALSE(stars.star_layer_far->is_active());
}

TEST_F(StarFieldTest, ScreenshotOfTheSkyInFlight) {
    grid->addItems({QStringLiteral("Élan"), QStringLiteral("Zorba")});
    apply_theme(&window, QStringLiteral("Thelis"), 16, env.root() / "program");
    install_starfield(&window, stars);
    window.show();
    spawn_now(stars, 18);
    stars.star_layer_far->burst(6);
    // 25 steps of 0.016 s make 0.4 s, half the shortest lifetime of a burst meteor, so the near
    // sky cannot be empty afterwards.
    for (int i = 0; i < 25; ++i) {
        // Both layers share one clock, so it moves once per frame, before the two ticks.
        clock.advance(0.016);
        stars.star_layer->_tick();
        stars.star_layer_far->_tick();
    }
    ASSERT_FALSE(stars.star_layer->meteors().empty());
    const QPixmap shot = window.grab();
    EXPECT_TRUE(testing::save_artifact(shot, QStringLiteral("starfield_in_flight.png")));
}

}  // namespace
}  // namespace orvan::ui
