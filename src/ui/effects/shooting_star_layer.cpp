/*
 * Animates and paints a transparent layer of fixed stars and flying meteors. Two single-shot timer
 * chains spawn the meteors; while the layer is active, the first one added puts it on a shared
 * frame clock, whose steps age and move the meteors, drop the expired ones and take the layer off
 * the clock when none remain. Each step asks Qt to repaint only where meteors were and are now.
 * The paint event turns the meteors touching that area into light records and hands them, with
 * cached star pixels, to paint_lights. Randomness and time come from functions a caller may
 * supply.
 */
#include "ui/effects/shooting_star_layer.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "ui/effects/meteor_light.h"
#include "ui/variant_numbers.h"

namespace orvan::ui {

namespace {

// A finite number (integer or floating point); a NaN or infinite value would make every
// coordinate that follows from it meaningless.
std::optional<double> as_number(const QVariant& v) {
    if (!variant_is_number(v)) return std::nullopt;
    const double d = v.toDouble();
    if (std::isfinite(d)) return d;
    return std::nullopt;
}

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kHues[3] = {0.0, 0.08, 0.12};

// Steps every animating layer from one precise 16 ms timer, so that the layers of a window move
// in the same event-loop pass and Qt repaints them together. Owned by the application object.
// UI thread only.
class FrameClock : public QObject {
public:
    // The clock, made on first use.
    static FrameClock* get() {
        if (!instance()) instance() = new FrameClock(QCoreApplication::instance());
        return instance();
    }
    // The clock when there is one (none yet, or gone with the application).
    static FrameClock* find() { return instance(); }

    void add(ShootingStarLayer* layer) {
        // There is no check for duplicates here: ensure_frame_timer calls this only while
        // m_frame_running is false, and a second entry would tick the layer twice a frame.
        m_layers.emplace_back(layer);
        if (!m_timer.isActive()) m_timer.start();
    }
    void remove(ShootingStarLayer* layer) {
        // Entries whose layer has died go out in the same sweep, so they cannot keep the timer
        // running.
        std::erase_if(m_layers, [layer](const QPointer<ShootingStarLayer>& l) {
            return !l || l.data() == layer;
        });
        if (m_layers.empty()) m_timer.stop();
    }

private:
    explicit FrameClock(QObject* parent) : QObject(parent) {
        m_timer.setInterval(ShootingStarLayer::kFrameMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    }
    static QPointer<FrameClock>& instance() {
        // The QPointer turns null when the application object deletes the clock, so find() then
        // returns null and not a dangling pointer.
        static QPointer<FrameClock> clock;
        return clock;
    }
    void step() {
        // A step may end a layer's frames, which takes it off the list.
        const std::vector<QPointer<ShootingStarLayer>> layers = m_layers;
        // The copied pointers still turn null if a layer is deleted during the pass, hence the
        // test before each tick.
        for (const QPointer<ShootingStarLayer>& layer : layers)
            if (layer) layer->_tick();
    }

    QTimer m_timer;
    std::vector<QPointer<ShootingStarLayer>> m_layers;
};

// Rectangles far outside any screen are cut down before they are turned into whole pixels.
constexpr double kFar = 1e6;

// The whole pixels that cover (x0, y0)-(x1, y1); an edge that is not a number goes far out.
QRect aligned(double x0, double y0, double x1, double y1) {
    // NaN is tested first because std::clamp would let it through. The rounding goes outwards: x
    // from 1.2 to 3.7 gives left 1 and width 3.
    const auto low = [](double v) { return std::isnan(v) ? -kFar : std::clamp(v, -kFar, kFar); };
    const auto high = [](double v) { return std::isnan(v) ? kFar : std::clamp(v, -kFar, kFar); };
    return QRectF(QPointF(low(x0), low(y0)), QPointF(high(x1), high(y1))).toAlignedRect();
}

}  // namespace

StarRandom seeded_star_random(std::uint64_t seed) {
    // Held by shared_ptr because copying a std::function copies what it captured: a generator held
    // by value would make each copy replay the same numbers.
    auto gen = std::make_shared<std::mt19937_64>(seed);
    // 53 random bits scaled into [0, 1).
    return [gen]() { return static_cast<double>((*gen)() >> 11) * 0x1.0p-53; };
}

StarRandom default_star_random() {
    std::random_device rd;
    const std::uint64_t seed = (std::uint64_t{rd()} << 32) ^ rd();
    return seeded_star_random(seed);
}

StarClock default_star_clock() {
    return []() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

// Members are initialised in the order of their declaration, so m_clock is ready before
// m_last_tick calls it. An empty function in `source` is replaced, since calling an empty
// std::function throws.
ShootingStarLayer::ShootingStarLayer(QWidget* parent, StarSource source)
    : QWidget(parent),
      m_random(source.random ? std::move(source.random) : default_star_random()),
      m_clock(source.clock ? std::move(source.clock) : default_star_clock()),
      m_spawn_min(DEFAULT_STAR_CFG.min),
      m_spawn_max(DEFAULT_STAR_CFG.max),
      m_length(DEFAULT_STAR_CFG.length),
      m_thick(DEFAULT_STAR_CFG.thick),
      m_angle(DEFAULT_STAR_CFG.angle),
      m_spread(DEFAULT_STAR_CFG.spread),
      m_active(DEFAULT_STAR_CFG.enabled),
      m_last_tick(m_clock()) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));

    m_stars.reserve(kStarCount);
    for (int i = 0; i < kStarCount; ++i) {
        StaticStar s;
        // Separate statements fix the order of the draws, so a source freshly seeded with the same
        // number gives the same stars again.
        s.fx = m_random();
        s.fy = m_random();
        s.alpha = static_cast<int>(randint(18, 60));
        m_stars.push_back(s);
    }

    // The frame steps run only while meteors fly: an idle sky costs nothing but the two spawn
    // chains.
    for (int chain = 0; chain < 2; ++chain) {
        m_chain[chain].setSingleShot(true);
        connect(&m_chain[chain], &QTimer::timeout, this,
                [this, chain]() { _spawn_if_active(chain); });
    }
    // Chain 0 makes its first attempt after 250 ms, so that the sky comes alive soon; chain 1
    // begins with an ordinary random delay, which keeps the two out of step.
    m_chain[0].start(kFirstSpawnMs);
    _plan_next_spawn(1);
}

ShootingStarLayer::~ShootingStarLayer() {
    // Uses find() and not get(): a layer destroyed after the clock must not create a new one just
    // to leave it.
    if (m_frame_running)
        if (FrameClock* clock = FrameClock::find()) clock->remove(this);
}

double ShootingStarLayer::uniform(double a, double b) {
    return a + (b - a) * m_random();
}

long long ShootingStarLayer::randint(long long a, long long b) {
    if (a > b) std::swap(a, b);
    const double span = static_cast<double>(b - a) + 1.0;
    const long long v = a + static_cast<long long>(std::floor(m_random() * span));
    return std::clamp(v, a, b);
}

void ShootingStarLayer::request_repaint() {
    ++m_repaints;
    const QRegion now = meteors_region();
    // The old places are included so that the previous image is wiped; this must come before
    // m_drawn is overwritten.
    m_last_dirty = m_drawn.united(now);
    m_drawn = now;
    if (!m_last_dirty.isEmpty()) update(m_last_dirty);
}

void ShootingStarLayer::ensure_frame_timer() {
    if (!m_active || m_meteors.empty() || m_frame_running) return;
    // The last reading may date from before an idle spell; without a fresh one the first step
    // would jump by the full kMaxStep.
    m_last_tick = m_clock();
    m_frame_running = true;
    FrameClock::get()->add(this);
}

void ShootingStarLayer::stop_frame_timer() {
    if (!m_frame_running) return;
    m_frame_running = false;
    if (FrameClock* clock = FrameClock::find()) clock->remove(this);
}

void ShootingStarLayer::set_active(bool on) {
    m_active = on;
    setVisible(on);
    if (on) {
        // Meteors may already be waiting: burst adds them to an inactive layer too, but
        // ensure_frame_timer starts no steps until m_active is set.
        ensure_frame_timer();
    } else {
        stop_frame_timer();
        m_meteors.clear();
        ++m_repaints;
        // The whole layer is repainted now, so the next request need not cover the dropped
        // meteors' places.
        m_drawn = QRegion();
        m_last_dirty = QRegion(rect());
        update();
    }
}

// spawn_min is stored first because spawn_max is checked against it. Raising only spawn_min past
// the stored maximum leaves the two crossed, which randint handles by swapping them. New values
// affect later draws only: meteors in flight and a delay already running keep theirs.
void ShootingStarLayer::configure(const StarConfigure& c) {
    if (variant_is_integer(c.spawn_min) && c.spawn_min.toLongLong() >= 100)
        m_spawn_min = c.spawn_min.toLongLong();
    if (variant_is_integer(c.spawn_max) && c.spawn_max.toLongLong() > m_spawn_min)
        m_spawn_max = c.spawn_max.toLongLong();
    if (variant_is_integer(c.length) && c.length.toLongLong() >= 50)
        m_length = static_cast<double>(c.length.toLongLong());
    if (auto t = as_number(c.thick); t && *t > 0.2) m_thick = *t;
    if (auto a = as_number(c.angle)) m_angle = *a;
    if (auto s = as_number(c.spread); s && *s >= 0) m_spread = *s;
}

void ShootingStarLayer::burst(int n) {
    const int count = std::max(1, n);
    for (int i = 0; i < count; ++i) _spawn_meteor();
    // The frame steps would show the new meteors only at the next tick; this asks for them at
    // once.
    request_repaint();
}

void ShootingStarLayer::_tick() {
    const double now = m_clock();
    const double dt = now - m_last_tick;
    m_last_tick = now;
    _advance(dt);
}

void ShootingStarLayer::_advance(double dt) {
    if (!m_active) return;
    // After a stall the meteors move on by at most 50 ms, which is 49 px at the top spawn speed of
    // 980 px/s, and a clock running backwards does not move them back.
    dt = std::clamp(dt, 0.0, kMaxStep);
    if (std::isnan(dt)) dt = 0.0;
    for (Meteor& m : m_meteors) {
        m.age += dt;
        if (m.age >= m.dur) continue;  // dropped below
        m.x += m.vx * dt;
        m.y += m.vy * dt;
    }
    std::erase_if(m_meteors, [](const Meteor& m) { return m.age >= m.dur; });
    // No repaint is needed after the last spawned meteor. It lives at least 0.8 s and a step is at
    // most 0.05 s, so its fade was already at most (0.05 / 0.8)^2 = 0.0039, and star_alpha(150 *
    // 0.0039) is 0.
    if (m_meteors.empty()) {
        stop_frame_timer();
        return;
    }
    request_repaint();
}

void ShootingStarLayer::_plan_next_spawn(int chain) {
    const long long drawn = randint(m_spawn_min, m_spawn_max);
    // configure sets no upper limit on the delays, so they are cut to what the int argument of
    // QTimer::start can hold.
    const long long delay = std::clamp<long long>(std::max<long long>(100, drawn), 100, INT_MAX);
    m_chain[chain == 0 ? 0 : 1].start(static_cast<int>(delay));
}

void ShootingStarLayer::_spawn_if_active(int chain) {
    const QWidget* top = window();
    // Qt counts a minimized window as visible, so that state is tested separately.
    if (m_active && isVisible() && top && top->isVisible() && !top->isMinimized()) {
        _spawn_meteor();
    }
    // Planned even when nothing was spawned: the timers are single-shot, and a skipped plan would
    // end the chain for good.
    _plan_next_spawn(chain);
}

double ShootingStarLayer::_edge_runner_lifetime(double x, double y, double vx, double vy, double w,
                                                double h, double fallback) {
    std::optional<double> best;
    auto consider = [&best](double t) {
        // A time of zero or less means the edge lies behind the meteor. With w = 800, h = 600, a
        // start at (0, 0) and a velocity of (700, 350), the right edge takes 850 / 700 = 1.21 s
        // and the bottom 650 / 350 = 1.86 s, so 1.21 is kept.
        if (t > 0 && (!best || t < *best)) best = t;
    };
    if (vx > 0) consider((w + 50 - x) / vx);
    if (vx < 0) consider((-50 - x) / vx);
    if (vy > 0) consider((h + 50 - y) / vy);
    if (vy < 0) consider((-50 - y) / vy);
    return std::clamp(best.value_or(fallback), 0.8, 2.6);
}

void ShootingStarLayer::_spawn_meteor() {
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    Meteor m;
    // y grows downwards, so a positive angle descends. The default 28 +/- 6 degrees gives 22 to
    // 34; at 28 degrees and 790 px/s the velocity is about (698, 371).
    const double dir = uniform(m_angle - m_spread, m_angle + m_spread) * kDegToRad;
    const double speed = uniform(600.0, 980.0);
    m.vx = std::cos(dir) * speed;
    m.vy = std::sin(dir) * speed;
    m.x = uniform(-0.25 * w, 0.1 * w);
    m.y = uniform(-0.25 * h, 0.2 * h);

    const bool edge_runner = m_random() < 0.38;
    if (edge_runner) {
        // Drawn even if it goes unused, so both kinds of meteor take the same number of draws and
        // a seeded sequence stays in step.
        const double fallback = uniform(1.1, 1.6);
        m.dur = _edge_runner_lifetime(m.x, m.y, m.vx, m.vy, w, h, fallback);
    } else {
        m.dur = uniform(1.1, 1.6);
    }

    const double r = m_random();
    // About 35 percent come out short, 35 percent medium and 30 percent long. With the default
    // length of 320, a factor of 1.5 gives 480 px, or 552 px for an edge runner.
    double scale = r < 0.35  ? uniform(0.55, 0.85)
                   : r < 0.7 ? uniform(0.9, 1.2)
                             : uniform(1.25, 1.7);
    if (edge_runner) scale *= 1.15;
    m.len = m_length * scale;
    m.thick = m_thick * uniform(0.9, 1.2);
    // The clamp keeps the index inside the table if a supplied source returns 1.0.
    m.hue = kHues[std::clamp(static_cast<int>(m_random() * 3), 0, 2)];
    m.age = 0;
    add_meteor(m);
}

void ShootingStarLayer::add_meteor(const Meteor& m) {
    m_meteors.push_back(m);
    // Must follow the push, as ensure_frame_timer does nothing while the list is empty.
    ensure_frame_timer();
}

QColor ShootingStarLayer::_color_from_hue(double hue, int alpha) {
    // Hue 0 leaves pure white; 0.12 gives green 248 and blue 241, a slightly warm tint.
    return QColor(255, static_cast<int>(std::floor(255 * (1 - 0.2 * hue))),
                  static_cast<int>(std::floor(255 * (1 - 0.45 * hue))), std::clamp(alpha, 0, 255));
}

double ShootingStarLayer::meteor_fade(const Meteor& m) {
    // The lower bound on dur avoids a division by zero. Halfway through its life a meteor has
    // faded to 0.25.
    const double t = std::clamp(m.age / std::max(0.000001, m.dur), 0.0, 1.0);
    return (1 - t) * (1 - t);
}

double ShootingStarLayer::meteor_tail_length(const Meteor& m) {
    return m.len * (0.5 + 0.5 * meteor_fade(m));
}

int ShootingStarLayer::star_alpha(double a) {
    // Written as a negation so that NaN also gives 0; converting NaN to int is undefined.
    if (!(a > 0)) return 0;
    return std::min(255, static_cast<int>(a * STAR_ALPHA_FACTOR));
}

namespace {

// The head, the unit direction of flight and the tail end of a meteor as painted.
struct MeteorShape {
    QPointF head, dir, tail;
};

MeteorShape shape_of(const Meteor& m) {
    const double speed = std::hypot(m.vx, m.vy);
    // A motionless meteor is treated as flying right, which avoids 0 / 0 and still gives its tail
    // a direction.
    const QPointF dir = speed > 0 ? QPointF(m.vx / speed, m.vy / speed) : QPointF(1, 0);
    const QPointF head(m.x, m.y);
    return {head, dir, head - dir * ShootingStarLayer::meteor_tail_length(m)};
}

// Widths of the four tail lines (glow, body, fringe, core) and the head's radius.
double glow_width(const Meteor& m) {
    // For a thickness of 2.0 the glow is 6.4 px wide, the body 4, the fringe 1.4, and the head's
    // radius is 3. meteor_bounds and meteor_light share these functions, so a changed width
    // reaches both.
    return m.thick * 3.2;
}
double body_width(const Meteor& m) {
    return m.thick * 2.0;
}
double fringe_width(const Meteor& m) {
    return std::max(0.8, m.thick * 0.7);
}
double head_radius(const Meteor& m) {
    return 1.6 + m.thick * 0.7;
}
constexpr double kFringeShift = 0.6;
constexpr double kStarRadius = 1.2;
// Antialiasing touches at most a pixel beyond a shape's edge; two keep the bounds safe.
constexpr double kEdge = 2.0;

}  // namespace

QRect ShootingStarLayer::meteor_bounds(const Meteor& m) {
    const bool finite = std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.vx) &&
                        std::isfinite(m.vy) && std::isfinite(m.len) && std::isfinite(m.thick) &&
                        std::isfinite(m.age) && std::isfinite(m.dur);
    if (!finite) return aligned(-kFar, -kFar, kFar, kFar);  // nothing sensible to bound: all
    const MeteorShape s = shape_of(m);
    // Whatever meteor_light paints must be counted here, or its traces stay on screen after the
    // meteor moves. For a thickness of 2.0 the largest reach is the glow's 3.2, which makes the
    // pad 5.2.
    const double half = std::max({glow_width(m) / 2, body_width(m) / 2, m.thick / 2,
                                  fringe_width(m) / 2 + kFringeShift, head_radius(m)});
    const double pad = std::abs(half) + kEdge;
    return aligned(std::min(s.head.x(), s.tail.x()) - pad, std::min(s.head.y(), s.tail.y()) - pad,
                   std::max(s.head.x(), s.tail.x()) + pad, std::max(s.head.y(), s.tail.y()) + pad);
}

MeteorLight ShootingStarLayer::meteor_light(const Meteor& m) {
    const double t = std::clamp(m.age / std::max(0.000001, m.dur), 0.0, 1.0);
    const double fade = meteor_fade(m);
    const MeteorShape shape = shape_of(m);
    MeteorLight light;
    light.head = shape.head;
    light.tail = shape.tail;
    auto line = [&light](const QColor& c, double width, double shift) {
        if (c.alpha() == 0) return;  // adds nothing to any pixel
        light.lines[light.line_count++] = {width / 2, shift,
                                           premultiplied(c.red(), c.green(), c.blue(), c.alpha())};
    };
    // glow
    line(_color_from_hue(m.hue, star_alpha(70 * fade)), glow_width(m), 0);
    // body: white turning orange as the meteor ages
    const double heat = std::min(1.0, std::pow(t, 1.6));
    line(QColor(255, static_cast<int>(std::floor(255 * (1 - 0.35 * heat))),
                static_cast<int>(std::floor(255 * (1 - 0.7 * heat))), star_alpha(110 * fade)),
         body_width(m), 0);
    // colour fringe, 0.6 px to the right
    line(QColor(255, 220, 200, star_alpha(55 * fade)), fringe_width(m), kFringeShift);
    // core
    line(QColor(255, 255, 255, star_alpha(150 * fade)), m.thick, 0);
    // head: a disc of radius r filled with a radial gradient of radius 2r
    const int head_alpha = star_alpha(150 * fade);
    const int ring_alpha = star_alpha(130 * fade);
    // Both alphas truncate to 0 once fade drops below 1/120, at about t = 0.91, so the last
    // stretch of a life has no head.
    if (head_alpha != 0 || ring_alpha != 0) {
        const double r = head_radius(m);
        const QColor ring = _color_from_hue(m.hue, ring_alpha);
        light.head_radius = r;
        // The disc's edge falls at position 0.5 of the gradient, between the ring stop and the
        // transparent one, so the head keeps a visible rim.
        light.gradient_radius = 2 * r;
        light.stops = {
            LightStop{0.0, premultiplied(255, 255, 255, head_alpha)},
            LightStop{0.3, premultiplied(ring.red(), ring.green(), ring.blue(), ring_alpha)},
            LightStop{1.0, premultiplied(255, 255, 255, 0)}};
    }
    return light;
}

QRegion ShootingStarLayer::meteors_region() const {
    // One box a meteor: a region of many small rectangles hugging the tails costs more in the
    // window system's repaint and flush than the larger area it spares.
    QRegion region;
    for (const Meteor& m : m_meteors) region += meteor_bounds(m);
    // Meteors still outside the layer add nothing, and the huge box of a non-finite one shrinks to
    // the layer.
    return region & rect();
}

const LitPixels& ShootingStarLayer::star_pixels(const QSize& size, double scale) const {
    // The stars themselves are not part of the key because only the constructor fills m_stars. The
    // returned reference holds good until a call with another size or scale refills the cache.
    if (m_star_cache.size == size && m_star_cache.scale == scale) return m_star_cache.pixels;
    m_star_cache.size = size;
    m_star_cache.scale = scale;
    m_star_cache.pixels.clear();
    // Each star painted alone into a small image around it, at its place to the device pixel.
    const double r = kStarRadius * scale;
    // At scale 1 the radius of 1.2 gives a margin of 4 and a side of 9. A star at x = 100.7 gets
    // origin 96 and is drawn at 4.7, which keeps its fraction of a pixel.
    const int margin = static_cast<int>(std::ceil(r)) + 2;
    const int side = 2 * margin + 1;
    QImage spot(side, side, QImage::Format_ARGB32_Premultiplied);
    for (const StaticStar& s : m_stars) {
        const QPointF c(s.fx * size.width() * scale, s.fy * size.height() * scale);
        if (!std::isfinite(c.x()) || !std::isfinite(c.y())) continue;
        const QPoint origin(static_cast<int>(std::floor(c.x())) - margin,
                            static_cast<int>(std::floor(c.y())) - margin);
        spot.fill(Qt::transparent);
        {
            // The inner scope ends this painter before append_lit_pixels reads the image.
            QPainter p(&spot);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, star_alpha(s.alpha)));
            p.drawEllipse(c - QPointF(origin), r, r);
        }
        append_lit_pixels(spot, origin, m_star_cache.pixels);
    }
    sort_lit_pixels(m_star_cache.pixels);
    return m_star_cache.pixels;
}

void ShootingStarLayer::paint_sky(QPainter& p, const QSize& size, const QRegion* only) const {
    // The stars and the meteors are light added by our own rasteriser (see meteor_light.h).
    std::vector<MeteorLight> lights;
    lights.reserve(m_meteors.size());
    for (const Meteor& m : m_meteors) {
        // Skipping is sound only because meteor_bounds covers all that a meteor paints.
        if (only && !only->intersects(meteor_bounds(m))) continue;
        lights.push_back(meteor_light(m));
    }
    const QRect whole(QPoint(0, 0), size);
    paint_lights(
        p, lights, only ? (*only & whole) : QRegion(whole),
        [this, size](double scale) -> const LitPixels& { return star_pixels(size, scale); });
}

void ShootingStarLayer::paintEvent(QPaintEvent* e) {
    if (!m_active) return;
    QPainter p(this);
    // Qt may ask for more than the last request covered, for instance when the window is
    // uncovered, so the event's region is used and not m_last_dirty.
    paint_sky(p, size(), &e->region());
}

long long ShootingStarLayer::run_frames(int frames, double dt, QImage* canvas) {
    long long painted = 0;
    for (int i = 0; i < frames; ++i) {
        _advance(dt);
        // A frame without meteors is not painted, so the canvas keeps the previous picture.
        if (!canvas || m_meteors.empty()) continue;
        canvas->fill(Qt::transparent);
        QPainter p(canvas);
        paint_sky(p, canvas->size());
        // Counts meteors and not frames: 12 meteors over 3 frames add 36.
        painted += static_cast<long long>(m_meteors.size());
    }
    return painted;
}

}  // namespace orvan::ui
