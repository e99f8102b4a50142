#pragma once
// A transparent sky layer over the main window: faint fixed stars and shooting stars ("meteors")
// with glowing, fading tails, painted additively. UI thread only.

#include <QRegion>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/effects/meteor_light.h"

class QImage;
class QPainter;

namespace orvan::ui {

// The star-field configuration (a table of constants; no preference changes it).
struct StarCfg {
    bool enabled;   // the layers are active and visible
    bool parallax;  // a far layer is added under the near one
    int min;        // shortest delay between two planned meteors, ms
    int max;        // longest delay between two planned meteors, ms
    int length;     // base tail length, px
    double thick;   // base thickness, px
    double angle;   // direction of flight, degrees (0 = right, positive = downwards)
    double spread;  // random deviation of the direction, +/- degrees
};

inline constexpr StarCfg DEFAULT_STAR_CFG{true, true, 1200, 2600, 320, 2.0, 28.0, 6.0};

// Multiplies every alpha value the layers paint.
inline constexpr double STAR_ALPHA_FACTOR = 0.8;

// A source of uniform draws in [0, 1). Copies of one source share its generator.
using StarRandom = std::function<double()>;
// Monotonic seconds.
using StarClock = std::function<double()>;

StarRandom seeded_star_random(std::uint64_t seed);
StarRandom default_star_random();  // seeded from the system's entropy
StarClock default_star_clock();    // steady clock

// What a layer draws its randomness and time from; empty members take the defaults.
struct StarSource {
    StarRandom random;
    StarClock clock;
};

struct Meteor {
    double x = 0, y = 0;    // head position, layer coordinates
    double vx = 0, vy = 0;  // px per second
    double age = 0;         // seconds since birth
    double dur = 1;         // lifetime, seconds
    double len = 0;         // tail length, px
    double thick = 0;       // thickness, px
    double hue = 0;         // 0.0, 0.08 or 0.12
};

struct StaticStar {
    double fx = 0, fy = 0;  // position as fractions of the layer's size, [0, 1)
    int alpha = 0;          // 18 to 60
};

// Arguments of `configure`; an invalid (empty) variant leaves that value alone.
struct StarConfigure {
    QVariant spawn_min = {}, spawn_max = {}, length = {}, thick = {}, angle = {}, spread = {};
};

class ShootingStarLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    static constexpr int kStarCount = 90;
    static constexpr double kMaxStep = 0.05;  // seconds
    static constexpr int kFirstSpawnMs = 250;

    explicit ShootingStarLayer(QWidget* parent, StarSource source = {});
    ~ShootingStarLayer() override;

    // Shown and animating when on; off hides the layer and drops every meteor.
    void set_active(bool on);
    bool is_active() const { return m_active; }
    // Replaces each given value that is valid (see the fields' rules); others are ignored.
    void configure(const StarConfigure& c);
    // max(1, n) meteors at once, and a repaint.
    void burst(int n = 12);

    // One frame: the step since the previous frame by the clock, clamped to 0..50 ms.
    void _tick();
    // One frame of `dt` seconds (clamped to 0..50 ms); does nothing while inactive.
    void _advance(double dt);
    // One attempt of spawn chain 0 or 1: a meteor when the layer and its window are on screen,
    // then the chain's next attempt is planned.
    void _spawn_if_active(int chain);
    void _plan_next_spawn(int chain);
    void _spawn_meteor();
    // Adds a ready-made meteor (tests and measurements).
    void add_meteor(const Meteor& m);

    // Paints the stars and meteors of this layer at `size` (the widget's own paint uses it; so
    // can a measurement into an image). With `only`, nothing outside it changes.
    void paint_sky(QPainter& p, const QSize& size, const QRegion* only = nullptr) const;
    // Covers every pixel that painting `m` changes: its tail lines, their round caps, the colour
    // fringe and the head, with a margin for antialiasing.
    static QRect meteor_bounds(const Meteor& m);
    // The union of `meteor_bounds` over the meteors in flight, within the layer.
    QRegion meteors_region() const;
    // A meteor's lines and head as light to add, in layer coordinates.
    static MeteorLight meteor_light(const Meteor& m);
    // `frames` steps of `dt` seconds, each painted into `canvas` (cleared first) when given.
    // Returns the number of meteor frames painted. For measuring the layer's cost headless.
    long long run_frames(int frames, double dt, QImage* canvas);

    static QColor _color_from_hue(double hue, int alpha);
    // Seconds an edge runner needs to leave the layer extended by 50 px on every side: the
    // smallest positive crossing time, `fallback` when none, clamped to 0.8..2.6 s.
    static double _edge_runner_lifetime(double x, double y, double vx, double vy, double w,
                                        double h, double fallback);
    static double meteor_fade(const Meteor& m);         // (1 - age/dur)^2
    static double meteor_tail_length(const Meteor& m);  // len * (0.5 + 0.5 * fade)
    // An alpha for painting: `a` times STAR_ALPHA_FACTOR, truncated, within 0..255.
    static int star_alpha(double a);

    const std::vector<Meteor>& meteors() const { return m_meteors; }
    const std::vector<StaticStar>& stars() const { return m_stars; }
    long long spawn_min() const { return m_spawn_min; }
    long long spawn_max() const { return m_spawn_max; }
    double base_length() const { return m_length; }
    double base_thick() const { return m_thick; }
    double angle() const { return m_angle; }
    double spread() const { return m_spread; }
    // The 16 ms frame steps: every animating layer is stepped by one shared timer, so that the
    // layers of a window move in the same pass and are repainted together.
    bool frame_timer_running() const { return m_frame_running; }
    const QTimer& spawn_timer(int chain) const { return m_chain[chain == 0 ? 0 : 1]; }
    // Repaints this layer has asked for since its construction.
    long long repaint_requests() const { return m_repaints; }
    // The area of the last repaint asked for: where the meteors were at the repaint before it
    // and where they are now (the whole layer after a pause).
    const QRegion& last_repaint_region() const { return m_last_dirty; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double uniform(double a, double b);
    long long randint(long long a, long long b);
    // Repaints where the meteors were at the previous request and where they are now.
    void request_repaint();
    void ensure_frame_timer();
    void stop_frame_timer();
    // The stars' pixels for a layer size and device scale, made when either changes.
    const LitPixels& star_pixels(const QSize& size, double scale) const;

    StarRandom m_random;
    StarClock m_clock;
    long long m_spawn_min;
    long long m_spawn_max;
    double m_length;
    double m_thick;
    double m_angle;
    double m_spread;
    bool m_active;
    std::vector<Meteor> m_meteors;
    std::vector<StaticStar> m_stars;
    double m_last_tick;
    bool m_frame_running = false;
    QTimer m_chain[2];
    long long m_repaints = 0;
    struct StarCache {
        QSize size;
        double scale = 0;
        LitPixels pixels;
    };
    mutable StarCache m_star_cache;
    QRegion m_drawn;       // the meteors as of the last repaint request
    QRegion m_last_dirty;  // what that request covered
};

}  // namespace orvan::ui
