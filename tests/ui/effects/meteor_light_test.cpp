#include "ui/effects/meteor_light.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <limits>

#include "effects_test_support.h"
#include "ui/effects/shooting_star_layer.h"

namespace orvan::ui {
namespace {

QColor unpremultiplied(const Light& l) {
    if (l.a <= 0) return QColor(0, 0, 0, 0);
    const auto c = [&](float v) {
        return std::clamp(static_cast<int>(std::lround(v * 255 / l.a)), 0, 255);
    };
    return QColor(c(l.r), c(l.g), c(l.b), static_cast<int>(std::lround(l.a)));
}

// The same light drawn by Qt's own stroker: round-capped lines one after the other and a disc
// with a radial gradient, in the additive mode. What our rasteriser must look like.
void paint_with_qt(QPainter& p, const MeteorLight& l) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < l.line_count; ++i) {
        const LightLine& line = l.lines[i];
        pen.setColor(unpremultiplied(line.light));
        pen.setWidthF(2 * line.half_width);
        p.setPen(pen);
        const QPointF shift(line.shift_x, 0);
        p.drawLine(l.head + shift, l.tail + shift);
    }
    if (l.head_radius > 0) {
        QRadialGradient g(l.head, l.gradient_radius);
        for (const LightStop& s : l.stops) g.setColorAt(s.at, unpremultiplied(s.light));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(l.head, l.head_radius, l.head_radius);
    }
}

QImage backdrop(const QSize& size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(12, 16, 32));
    return img;
}

// Meteors of the layer's recipe, as thick as the layers make them or thicker, in flight.
std::vector<Meteor> sample_meteors() {
    std::vector<Meteor> out;
    for (const Meteor& m : testing::assorted_meteors())
        if (m.thick >= 1 && (m.vx != 0 || m.vy != 0) && m.age < m.dur / 2) out.push_back(m);
    return out;
}

TEST(MeteorLight, LooksLikeQtsOwnStrokesOfTheSameRecipe) {
    const QSize size(1000, 600);
    int compared = 0;
    for (const Meteor& m : sample_meteors()) {
        const MeteorLight light = ShootingStarLayer::meteor_light(m);
        QImage ours = backdrop(size);
        {
            QPainter p(&ours);
            paint_lights(p, {light}, QRegion(ours.rect()));
        }
        QImage qt = backdrop(size);
        {
            QPainter p(&qt);
            paint_with_qt(p, light);
        }
        const QRgb under = backdrop(QSize(1, 1)).pixel(0, 0);
        double sums[2][3] = {};  // the light each adds, channel by channel
        int changed = 0, worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = ours.pixel(x, y), b = qt.pixel(x, y);
                if (a == under && b == under) continue;
                ++changed;
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                const QRgb both[2] = {a, b};
                for (int k = 0; k < 2; ++k) {
                    sums[k][0] += qRed(both[k]) - qRed(under);
                    sums[k][1] += qGreen(both[k]) - qGreen(under);
                    sums[k][2] += qBlue(both[k]) - qBlue(under);
                }
            }
        }
        const std::string what = "thick " + std::to_string(m.thick) + " age " +
                                 std::to_string(m.age) + " v " + std::to_string(m.vx) + "," +
                                 std::to_string(m.vy);
        if (changed < 100) continue;  // out of the picture
        ++compared;
        // The same amount of light of the same colour, spread the same way: pixels differ by a
        // little antialiasing at the edges (a line half a pixel off would differ by far more).
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(sums[0][c] / sums[1][c], 1.0, 0.06) << what;
        EXPECT_LE(worst, 40) << what;
    }
    EXPECT_GE(compared, 8);
}

std::vector<MeteorLight> sample_lights() {
    std::vector<MeteorLight> out;
    for (const Meteor& m : sample_meteors()) out.push_back(ShootingStarLayer::meteor_light(m));
    return out;
}

// A few fixed pixels, as the stars give.
LitPixels sample_fixed() {
    LitPixels px;
    for (int i = 0; i < 200; ++i)
        px.push_back({(i * 37) % 790, (i * 53) % 510, qRgba(40, 40, 40, 40)});
    sort_lit_pixels(px);
    return px;
}

TEST(MeteorLight, StraightIntoTheImageOrThroughOneOfItsOwnTheSamePixels) {
    // Straight into the pixels when the painter allows it; through an image of its own when the
    // painter has a clip. At a device scale of 1 and 2, with part of the area only.
    const std::vector<MeteorLight> lights = sample_lights();
    const QRegion area = QRegion(0, 0, 500, 300) + QRegion(420, 250, 300, 200);
    for (double scale : {1.0, 2.0, 1.25}) {
        const LitPixels fixed = sample_fixed();
        int asked = 0;
        const FixedLight fixed_at = [&](double s) -> const LitPixels& {
            EXPECT_EQ(s, scale);
            ++asked;
            return fixed;
        };
        QImage direct = backdrop(QSize(1000, 600) * scale);
        direct.setDevicePixelRatio(scale);
        QImage through = direct;
        {
            QPainter p(&direct);
            paint_lights(p, lights, area, fixed_at);
        }
        {
            QPainter p(&through);
            p.setClipRect(QRect(0, 0, 1000, 600));  // a clip of its own: no writing straight in
            paint_lights(p, lights, area, fixed_at);
        }
        EXPECT_EQ(asked, 2);
        // at a fractional scale the image of its own is resampled where it lands
        if (scale == std::floor(scale)) {
            EXPECT_EQ(direct, through) << "scale " << scale;
        }
        // nothing outside the area
        const QImage untouched = backdrop(QSize(1000, 600) * scale);
        for (int y = 0; y < direct.height(); y += 3)
            for (int x = 0; x < direct.width(); x += 3)
                if (!area.contains(
                        QPoint(static_cast<int>(x / scale), static_cast<int>(y / scale)))) {
                    ASSERT_EQ(direct.pixel(x, y), untouched.pixel(x, y)) << x << "," << y;
                }
    }
}

TEST(MeteorLight, AWidgetRenderedAtAnOffsetGetsItsLightWhereItIs) {
    // A widget's painter is moved to where the widget lies in its window and clipped to what is
    // repainted; the light must follow both.
    testing::Backdrop window;
    window.resize(500, 320);
    ShootingStarLayer* layer = new ShootingStarLayer(&window, testing::seeded_source(4, {}));
    layer->setGeometry(window.rect());
    for (const Meteor& m : sample_meteors()) layer->add_meteor(m);

    QImage whole(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&whole);
    QImage moved(QSize(600, 400), QImage::Format_ARGB32_Premultiplied);
    moved.fill(Qt::black);
    const QRegion part(40, 30, 300, 200);
    window.render(&moved, QPoint(70, 50), part);  // the part's corner lands at (70, 50)
    for (int y = 0; y < moved.height(); ++y) {
        for (int x = 0; x < moved.width(); ++x) {
            const QPoint in_window = QPoint(x - 70, y - 50) + part.boundingRect().topLeft();
            if (part.contains(in_window))
                ASSERT_EQ(moved.pixel(x, y), whole.pixel(in_window)) << x << "," << y;
            else
                ASSERT_EQ(moved.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
        }
    }
}

TEST(MeteorLight, LightsThatAreNotNumbersOrFarOutAreSafe) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    MeteorLight base = sample_lights().front();
    std::vector<MeteorLight> odd;
    for (const QPointF& head : {QPointF(nan, 10), QPointF(inf, 10), QPointF(10, -inf)}) {
        MeteorLight l = base;
        l.head = head;
        odd.push_back(l);
    }
    MeteorLight wide = base;
    wide.lines[0].half_width = 1e12;  // a line wider than anything
    odd.push_back(wide);
    MeteorLight across = base;  // far out at both ends, crossing the image
    across.head = QPointF(4e9, 3e9);
    across.tail = QPointF(-4e9, -3e9);
    odd.push_back(across);
    MeteorLight point = base;  // no tail at all
    point.tail = point.head;
    odd.push_back(point);
    MeteorLight nothing;
    odd.push_back(nothing);

    for (const MeteorLight& l : odd) {
        QImage img = backdrop(QSize(300, 200));
        const QRegion clip(20, 20, 200, 120);
        add_light(img.bits(), img.bytesPerLine(), img.size(), clip, l);
        const QImage untouched = backdrop(img.size());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!clip.contains(QPoint(x, y))) {
                    ASSERT_EQ(img.pixel(x, y), untouched.pixel(x, y));
                }
    }
    // the one crossing the image is drawn across it
    QImage img = backdrop(QSize(300, 200));
    add_light(img.bits(), img.bytesPerLine(), img.size(), QRegion(img.rect()), across);
    EXPECT_NE(img.pixel(100, 75), backdrop(QSize(1, 1)).pixel(0, 0));
    EXPECT_NE(img.pixel(240, 180), backdrop(QSize(1, 1)).pixel(0, 0));
}

}  // namespace
}  // namespace orvan::ui
