/*
 * Checks a widget that paints a sky of fixed stars with meteors flying over it: its settings, the
 * draws behind a burst, the motion maths, the timers and the painted pixels. The fixture feeds it
 * a seeded source and a clock moved by hand, so a test decides how much time passes, either
 * through the clock and _tick or by handing a step straight to _advance. Meteors enter by burst,
 * by a spawn attempt or by add_meteor; a step then ages and moves them and drops those past their
 * duration. The painting tests compare images with and without meteors against the regions the
 * layer reports.
 */
#include "ui/effects/shooting_star_layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "effects_test_support.h"

namespace orvan::ui {
namespace {

using testing::assorted_meteors;
using testing::ManualClock;
using testing::seeded_source;

class StarLayerTest : public ::testing::Test {
protected:
    // The window is not shown here, so a test that depends on real visibility has to call show()
    // itself.
    StarLayerTest() {
        window.resize(1000, 600);
        layer = new ShootingStarLayer(&window, seeded_source(7, clock));
        layer->setGeometry(window.rect());
    }

    // Only age and duration vary between tests. The fixed velocity of (700, 350) is about 783
    // pixels per second at 26.6 degrees, inside the ranges a burst draws from, and makes positions
    // easy to work out: after dt seconds the head is at (100 + 700 dt, 80 + 350 dt).
    static Meteor meteor(double age, double dur) {
        Meteor m;
        m.x = 100;
        m.y = 80;
        m.vx = 700;
        m.vy = 350;
        m.age = age;
        m.dur = dur;
        m.len = 320;
        m.thick = 2.0;
        return m;
    }

    // The clock is declared before the window, so it is destroyed after it. The window deletes the
    // layer as its child, and the clock given to the layer's source is still alive at that point.
    ManualClock clock;
    QWidget window;
    ShootingStarLayer* layer = nullptr;
};

TEST_F(StarLayerTest, StartsIdleWithItsStarsAndBothSpawnChains) {
    EXPECT_TRUE(layer->is_active());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(layer->meteors().empty());
    ASSERT_EQ(layer->stars().size(), 90u);
    // The upper end is excluded for positions: a fraction below 1 times a width stays below that
    // width, so no star lands one pixel outside.
    for (const StaticStar& s : layer->stars()) {
        EXPECT_GE(s.fx, 0.0);
        EXPECT_LT(s.fx, 1.0);
        EXPECT_GE(s.fy, 0.0);
        EXPECT_LT(s.fy, 1.0);
        EXPECT_GE(s.alpha, 18);
        EXPECT_LE(s.alpha, 60);
    }
    // Nothing flies, so no frame timer: only the two spawn chains run.
    EXPECT_FALSE(layer->frame_timer_running());
    EXPECT_TRUE(layer->spawn_timer(0).isActive());
    // The first chain starts after a fixed 250 ms, while the second already waits a delay drawn
    // between the default minimum and maximum.
    EXPECT_EQ(layer->spawn_timer(0).interval(), 250);
    EXPECT_TRUE(layer->spawn_timer(1).isActive());
    EXPECT_GE(layer->spawn_timer(1).interval(), 1200);
    EXPECT_LE(layer->spawn_timer(1).interval(), 2600);
}

// A refused value leaves the stored one as it was, and a field that is not given changes nothing,
// so each step below builds on the settings left by the one before.
TEST_F(StarLayerTest, ConfigureKeepsOnlyValidValues) {
    layer->configure({.spawn_min = 50});
    EXPECT_EQ(layer->spawn_min(), 1200);
    layer->configure({.spawn_min = 1500.0});  // not an integer
    EXPECT_EQ(layer->spawn_min(), 1200);
    layer->configure({.spawn_max = 1200});  // not above the minimum
    EXPECT_EQ(layer->spawn_max(), 2600);
    // The maximum is judged against the minimum given in the same call.
    layer->configure({.spawn_min = 3000, .spawn_max = 2800});
    // 2800 would pass against the stored minimum of 1200, but it is refused because the new
    // minimum of 3000 counts first.
    EXPECT_EQ(layer->spawn_min(), 3000);
    EXPECT_EQ(layer->spawn_max(), 2600);
    layer->configure({.spawn_min = 100, .spawn_max = 101});
    EXPECT_EQ(layer->spawn_min(), 100);
    EXPECT_EQ(layer->spawn_max(), 101);

    // 49 is refused and 50 accepted, so 50 is the smallest length. A double such as 200.0 is
    // refused for its type, although its value is whole.
    layer->configure({.length = 49});
    EXPECT_EQ(layer->base_length(), 320);
    layer->configure({.length = 200.0});
    EXPECT_EQ(layer->base_length(), 320);
    layer->configure({.length = 50});
    EXPECT_EQ(layer->base_length(), 50);

    layer->configure({.thick = 0.2});
    EXPECT_EQ(layer->base_thick(), 2.0);
    // Unlike the length, the thickness takes both integers and reals, so the integer 1 is stored
    // as 1.0.
    layer->configure({.thick = 1});
    EXPECT_EQ(layer->base_thick(), 1.0);

    // The angle has no range and is not wrapped to a full turn. A negative spread is refused, but
    // 0 is valid, as the next call shows.
    layer->configure({.angle = -400.5, .spread = -1.0});
    EXPECT_EQ(layer->angle(), -400.5);
    EXPECT_EQ(layer->spread(), 6.0);
    // Fields are judged one by one: the spread of 0 is taken even though the text given as an
    // angle in the same call is refused.
    layer->configure({.angle = QStringLiteral("12"), .spread = 0});
    EXPECT_EQ(layer->angle(), -400.5);
    EXPECT_EQ(layer->spread(), 0.0);
    // Both need a check for finite values. Infinity passes any lower bound, and NaN makes every
    // ordering comparison false, so a plain "too small" test would let it through.
    layer->configure({.thick = INFINITY, .angle = std::nan("")});
    EXPECT_EQ(layer->angle(), -400.5);
    EXPECT_EQ(layer->base_thick(), 1.0);
}

TEST_F(StarLayerTest, BurstAlwaysMakesAtLeastOneMeteorWithinTheDrawRanges) {
    // Counts of zero and below still add one meteor, and a burst adds to those already flying: 1,
    // then 2, then 202.
    layer->burst(0);
    EXPECT_EQ(layer->meteors().size(), 1u);
    layer->burst(-4);
    EXPECT_EQ(layer->meteors().size(), 2u);
    layer->burst(200);
    ASSERT_EQ(layer->meteors().size(), 202u);
    EXPECT_TRUE(layer->frame_timer_running());

    for (const Meteor& m : layer->meteors()) {
        // Speed and angle are recovered from the velocity components, which costs some rounding,
        // hence the slack of 1e-9. The angles from 22 to 34 degrees are 28 plus or minus the
        // default spread of 6.
        const double speed = std::hypot(m.vx, m.vy);
        EXPECT_GE(speed, 600.0 - 1e-9);
        EXPECT_LE(speed, 980.0 + 1e-9);
        const double deg = std::atan2(m.vy, m.vx) * 180.0 / std::numbers::pi;
        EXPECT_GE(deg, 22.0 - 1e-9);
        EXPECT_LE(deg, 34.0 + 1e-9);
        EXPECT_GE(m.x, -250.0);
        EXPECT_LE(m.x, 100.0);
        EXPECT_GE(m.y, -150.0);
        EXPECT_LE(m.y, 120.0);
        EXPECT_GE(m.dur, 0.8);
        EXPECT_LE(m.dur, 2.6);
        // With the base length of 320 the tails run from 176 to 625.6 pixels, and with the base
        // thickness of 2.0 the widths run from 1.8 to 2.4.
        EXPECT_GE(m.len, 320 * 0.55 - 1e-9);
        EXPECT_LE(m.len, 320 * 1.7 * 1.15 + 1e-9);
        EXPECT_GE(m.thick, 1.8 - 1e-9);
        EXPECT_LE(m.thick, 2.4 + 1e-9);
        EXPECT_TRUE(m.hue == 0.0 || m.hue == 0.08 || m.hue == 0.12) << m.hue;
        EXPECT_EQ(m.age, 0.0);
    }
}

TEST(StarLayerMath, EdgeRunnerLifetimes) {
    struct Case {
        double x, y, vx, vy, w, h, expected;
    };
    const Case cases[] = {
        {0, 0, 700, 0, 1000, 1e6, 1050.0 / 700},         // leaves on the right after 1.5 s
        {0, 0, 700, 1, 1000, 1e6, 1050.0 / 700},         // the vertical exit is far later
        {0, 0, 350, 0, 1000, 1e6, 2.6},                  // would need 3 s
        {990, 0, 700, 0, 1000, 1e6, 0.8},                // gone almost at once
        {0, 0, 700, 700, 1000, 300, 0.8},                // 0.5 s to the bottom, raised to 0.8
        {500, 200, -600, -300, 1000, 600, 250.0 / 300},  // backwards: out at the top first
        {100, 100, 0, 0, 1000, 600, 1.3},                // no motion: the fallback
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ShootingStarLayer::_edge_runner_lifetime(c.x, c.y, c.vx, c.vy, c.w, c.h, 1.3),
                    c.expected, 1e-12)
            << c.x << "," << c.vx << "," << c.vy;
    }
    // At x = -100 the exit line at -50 is already behind: 50 / -600 is negative and gives no
    // usable time. There is no vertical motion either, so the fallback passed as the last argument
    // comes back.
    EXPECT_NEAR(ShootingStarLayer::_edge_runner_lifetime(-100, 0, -600, 0, 1000, 1e6, 1.3), 1.3,
                1e-12);  // heading out of the area's left edge from outside it: fallback
}

TEST(StarLayerMath, FadeAndTailLength) {
    Meteor m;
    m.len = 320;
    m.dur = 1.4;
    m.age = 0;
    EXPECT_DOUBLE_EQ(ShootingStarLayer::meteor_fade(m), 1.0);
    EXPECT_DOUBLE_EQ(ShootingStarLayer::meteor_tail_length(m), 320.0);
    // Half of the life is gone, yet the fade is already down to a quarter while the tail keeps 200
    // of its 320 pixels, so a meteor dims faster than it shrinks.
    m.age = 0.7;
    EXPECT_DOUBLE_EQ(ShootingStarLayer::meteor_fade(m), 0.25);
    EXPECT_DOUBLE_EQ(ShootingStarLayer::meteor_tail_length(m), 0.625 * 320);

    EXPECT_EQ(ShootingStarLayer::star_alpha(70 * 0.25), 14);  // 17.5 * 0.8 = 14
    // 45 * 0.8 falls right on an integer, so an error that ended slightly below 36 would be
    // truncated to 35 and show here.
    EXPECT_EQ(ShootingStarLayer::star_alpha(150 * 0.3), 36);  // 36.0 truncated
    EXPECT_EQ(ShootingStarLayer::star_alpha(59), 47);         // 47.2
    // A negative input ends at 0, since a colour's alpha has to lie between 0 and 255.
    EXPECT_EQ(ShootingStarLayer::star_alpha(-3), 0);

    // The second argument passes through as the alpha. Red stays at 255 while blue drops twice as
    // far as green, by 10 against 5 and by 14 against 7, so a higher hue is a warmer white.
    EXPECT_EQ(ShootingStarLayer::_color_from_hue(0.0, 9), QColor(255, 255, 255, 9));
    EXPECT_EQ(ShootingStarLayer::_color_from_hue(0.08, 9), QColor(255, 250, 245, 9));
    EXPECT_EQ(ShootingStarLayer::_color_from_hue(0.12, 9), QColor(255, 248, 241, 9));
}

TEST_F(StarLayerTest, FrameStepIsClampedTo50Ms) {
    // A duration of 10 s keeps the meteor alive throughout, so only the size of the steps matters.
    layer->add_meteor(meteor(0, 10));
    clock.advance(0.3);  // a stall
    // The 0.3 s stall counts as 0.05 s, which moves the head by 35 and 17.5 pixels instead of 210
    // and 105.
    layer->_tick();
    ASSERT_EQ(layer->meteors().size(), 1u);
    EXPECT_NEAR(layer->meteors()[0].age, 0.05, 1e-12);
    EXPECT_NEAR(layer->meteors()[0].x, 100 + 700 * 0.05, 1e-9);
    EXPECT_NEAR(layer->meteors()[0].y, 80 + 350 * 0.05, 1e-9);

    clock.advance(0.016);
    layer->_tick();
    // The time cut off by the clamp is not made up later: 0.05 + 0.016 = 0.066.
    EXPECT_NEAR(layer->meteors()[0].age, 0.066, 1e-9);

    clock.advance(-5);  // a clock going back moves nothing
    layer->_tick();
    EXPECT_NEAR(layer->meteors()[0].age, 0.066, 1e-9);
}

TEST_F(StarLayerTest, RepaintsOnlyWhileMeteorsFlyAndThenStopsItsFrameTimer) {
    // A step over an empty sky asks for no repaint.
    layer->_advance(0.016);
    EXPECT_EQ(layer->repaint_requests(), 0);

    layer->add_meteor(meteor(0, 0.12));
    EXPECT_TRUE(layer->frame_timer_running());
    // Two steps bring the age to 0.10, still below 0.12, so both ask for a repaint and the meteor
    // stays.
    layer->_advance(0.05);
    layer->_advance(0.05);
    EXPECT_EQ(layer->repaint_requests(), 2);
    ASSERT_EQ(layer->meteors().size(), 1u);

    layer->_advance(0.05);  // age 0.15 >= 0.12: dropped, no repaint
    EXPECT_TRUE(layer->meteors().empty());
    EXPECT_EQ(layer->repaint_requests(), 2);
    EXPECT_FALSE(layer->frame_timer_running());
    for (int i = 0; i < 10; ++i) layer->_advance(0.016);
    EXPECT_EQ(layer->repaint_requests(), 2);
}

TEST_F(StarLayerTest, NoMeteorSurvivesAPause) {
    layer->burst(5);
    layer->set_active(false);
    EXPECT_TRUE(layer->meteors().empty());
    // isVisibleTo() tells whether the layer would show if the window did. isVisible() would be
    // false in both states, because this window is never shown.
    EXPECT_FALSE(layer->isVisibleTo(&window));
    EXPECT_FALSE(layer->frame_timer_running());
    layer->_advance(0.05);                          // an inactive layer does not move
    EXPECT_TRUE(layer->spawn_timer(0).isActive());  // the chains go on

    layer->set_active(true);
    EXPECT_TRUE(layer->isVisibleTo(&window));
    EXPECT_TRUE(layer->meteors().empty());
    EXPECT_FALSE(layer->frame_timer_running());
}

TEST_F(StarLayerTest, SpawnAttemptsNeedAVisibleActiveLayerInAShownWindow) {
    layer->_spawn_if_active(0);  // window not shown
    EXPECT_TRUE(layer->meteors().empty());
    // The chain began with an interval of 250, so a value of at least 1200 proves that the refused
    // attempt planned a new one.
    EXPECT_GE(layer->spawn_timer(0).interval(), 1200);  // planned again even so
    EXPECT_TRUE(layer->spawn_timer(0).isActive());

    window.show();
    layer->_spawn_if_active(1);
    EXPECT_EQ(layer->meteors().size(), 1u);

    window.showMinimized();
    // Without a window that is really minimized, the next attempt would test nothing, so the test
    // stops here.
    ASSERT_TRUE(window.isMinimized());
    layer->_spawn_if_active(0);
    EXPECT_EQ(layer->meteors().size(), 1u);
    layer->burst(3);  // bursts still create meteors
    EXPECT_EQ(layer->meteors().size(), 4u);

    window.showNormal();
    // Pausing also drops the four meteors in flight, so the empty sky below shows that the attempt
    // added none.
    layer->set_active(false);
    layer->_spawn_if_active(0);
    EXPECT_TRUE(layer->meteors().empty());
}

TEST_F(StarLayerTest, PaintingOnlyBrightensWhatLiesUnder) {
    layer->add_meteor(meteor(0.2, 1.2));
    layer->add_meteor(meteor(0.0, 1.4));
    // The image is smaller than the layer, which works because paint_sky takes the size as an
    // argument. The mid-tone fill leaves each channel room to rise.
    QImage under(400, 300, QImage::Format_ARGB32_Premultiplied);
    under.fill(QColor(60, 90, 120));
    // The two images share their pixels until the painter writes to out, which then gets a copy of
    // its own, so under remains the reference.
    QImage out = under;
    {
        QPainter p(&out);
        layer->paint_sky(p, out.size());
    }
    int brighter = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QColor a = under.pixelColor(x, y);
            const QColor b = out.pixelColor(x, y);
            ASSERT_GE(b.red(), a.red());
            ASSERT_GE(b.green(), a.green());
            ASSERT_GE(b.blue(), a.blue());
            if (b != a) ++brighter;
        }
    }
    EXPECT_GT(brighter, 500);  // the tails, not only the stars
    // The head is the brightest spot.
    const QColor head = out.pixelColor(100, 80);
    EXPECT_GT(head.blue(), 200);
}

TEST_F(StarLayerTest, RunsFramesHeadlessUntilTheSkyIsEmpty) {
    layer->burst(18);
    QImage canvas(1000, 600, QImage::Format_ARGB32_Premultiplied);
    // 200 frames of 0.016 s make 3.2 s, longer than the longest lifetime of 2.6 s, so the sky must
    // be empty at the end. The result counts each meteor in each frame: 200 frames alone could not
    // exceed 720.
    const long long painted = layer->run_frames(200, 0.016, &canvas);
    EXPECT_GT(painted, 18 * 40);  // every meteor lives at least 0.8 s = 50 frames
    EXPECT_TRUE(layer->meteors().empty());
    EXPECT_FALSE(layer->frame_timer_running());
}

QImage painted(const ShootingStarLayer& layer, const QSize& size, const QRegion* only = nullptr) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // The same opaque fill each time means that two results differ only by what the layer painted.
    img.fill(QColor(20, 30, 60));
    QPainter p(&img);
    layer.paint_sky(p, size, only);
    return img;
}

TEST_F(StarLayerTest, TheMeteorsRegionHoldsEveryPixelTheMeteorsChange) {
    const QSize size = window.size();
    // The stars stay the same between paints, so any pixel that differs from this image was
    // changed by a meteor.
    const QImage stars_only = painted(*layer, size);
    for (const Meteor& m : assorted_meteors()) layer->add_meteor(m);
    const QImage sky = painted(*layer, size);
    const QRegion region = layer->meteors_region();
    int changed = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (sky.pixel(x, y) != stars_only.pixel(x, y)) {
                ++changed;
                ASSERT_TRUE(region.contains(QPoint(x, y))) << x << "," << y;
            }
    // Without this count the test would also pass if no meteor were painted at all.
    EXPECT_GT(changed, 20000);
    // Each meteor alone, against its own bounds.
    for (const Meteor& m : assorted_meteors()) {
        // Switching off and on empties the sky but keeps the stars, so stars_only remains a valid
        // reference for each single meteor.
        layer->set_active(false);
        layer->set_active(true);
        layer->add_meteor(m);
        const QImage one = painted(*layer, size);
        const QRect bounds = ShootingStarLayer::meteor_bounds(m);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (one.pixel(x, y) != stars_only.pixel(x, y)) {
                    ASSERT_TRUE(bounds.contains(x, y)) << x << "," << y << " thick " << m.thick;
                }
            }
        }
    }
}

TEST_F(StarLayerTest, PaintingPartOfTheSkyGivesThePixelsOfTheWholeSkyThere) {
    for (const Meteor& m : assorted_meteors()) layer->add_meteor(m);
    const QSize size = window.size();
    const QImage whole = painted(*layer, size);
    // The rectangles cut across the sky at arbitrary places, and the bounds of the fifth meteor
    // are added to them, so assorted_meteors() must give at least five. Pixels have to match
    // exactly, or partial repaints would leave seams.
    QRegion part = QRegion(0, 0, 300, 200) + QRegion(420, 310, 90, 260) + QRegion(990, 0, 10, 600);
    part += ShootingStarLayer::meteor_bounds(layer->meteors()[4]);
    const QImage partial = painted(*layer, size, &part);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (part.contains(QPoint(x, y))) {
                ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(StarLayerTest, AFrameRepaintsWhereTheMeteorsWereAndWhereTheyAre) {
    Meteor a = meteor(0, 1.0);
    Meteor b = meteor(0, 0.06);  // still bright after the first step, gone after the next
    b.x = 600;
    b.y = 400;
    layer->add_meteor(a);
    layer->add_meteor(b);
    layer->_advance(0.016);
    const QRegion before = layer->meteors_region();
    // No earlier frame of these meteors needs erasing, so the first step repaints just the places
    // where they are now.
    EXPECT_EQ(layer->last_repaint_region(), before);
    // The second meteor reaches 0.016 + 0.05 = 0.066 s, past its 0.06, and is dropped.
    layer->_advance(0.05);
    ASSERT_EQ(layer->meteors().size(), 1u);
    const QRegion after = layer->meteors_region();
    const QRegion dirty = layer->last_repaint_region();
    // Subtracting the dirty region and finding nothing left means that it covers the other region
    // entirely.
    EXPECT_TRUE((before - dirty).isEmpty());  // the old pixels are erased, the vanished one too
    EXPECT_TRUE((after - dirty).isEmpty());   // the new ones are drawn
    EXPECT_TRUE(dirty.contains(QPoint(600, 400)));
    EXPECT_FALSE(dirty.contains(QPoint(990, 590)));  // the rest of the sky is left alone

    layer->set_active(false);  // a pause repaints the whole layer
    EXPECT_EQ(layer->last_repaint_region(), QRegion(layer->rect()));
}

TEST_F(StarLayerTest, TheWidgetPaintsTheSameSkyAsADirectPaint) {
    // The widget's own paint (grab() paints on a pixmap: the light goes through an image of its
    // own) against a direct paint into an image over the same backdrop.
    testing::Backdrop backdrop;
    backdrop.resize(640, 400);
    ShootingStarLayer* sky = new ShootingStarLayer(&backdrop, seeded_source(3, clock));
    sky->setGeometry(backdrop.rect());
    for (const Meteor& m : assorted_meteors()) sky->add_meteor(m);
    const QImage shot = backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32);

    QImage expected(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&expected);
        // The two images can only be equal if this gradient matches the one Backdrop paints, so a
        // change to either has to be made in both. It also fills every pixel of an image that
        // starts out uninitialised.
        QLinearGradient g(0, 0, 0, backdrop.height());
        g.setColorAt(0, QColor(0x0b, 0x10, 0x20));
        g.setColorAt(1, QColor(0x03, 0x05, 0x0c));
        p.fillRect(expected.rect(), g);
        sky->paint_sky(p, backdrop.size());
    }
    EXPECT_EQ(shot, expected.convertToFormat(QImage::Format_RGB32));
}

TEST(StarLayerRandom, SameSeedSameSky) {
    ManualClock clock;
    QWidget w;
    w.resize(800, 500);
    // Each layer gets its own source with the same seed; with a shared one, the second layer would
    // receive later draws. The layers are declared after their parent, so they are destroyed first
    // and the parent does not delete them.
    ShootingStarLayer a(&w, seeded_source(99, clock));
    ShootingStarLayer b(&w, seeded_source(99, clock));
    a.resize(800, 500);
    b.resize(800, 500);
    a.burst(5);
    b.burst(5);
    ASSERT_EQ(a.meteors().size(), b.meteors().size());
    for (size_t i = 0; i < a.meteors().size(); ++i) {
        EXPECT_EQ(a.meteors()[i].x, b.meteors()[i].x);
        EXPECT_EQ(a.meteors()[i].dur, b.meteors()[i].dur);
    }
}

}  // namespace
}  // namespace orvan::ui
