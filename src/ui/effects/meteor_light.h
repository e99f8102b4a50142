#pragma once
// Additive light of one shooting star, rasterised by our own code: a stack of round-capped lines
// from the head to the tail end and a disc at the head filled with a radial gradient.
//
// Qt's stroker turns every wide antialiased line into a polygon and scan-converts it, and its
// software painter hands large fills to the thread pool; for a sky of long meteors that costs
// several milliseconds a frame. Here each pixel near the tail is visited once: its distance to
// the tail gives the coverage of every line at once (a box filter across the line, radial at the
// caps), and the summed premultiplied light is added to the pixel with saturation — the same
// result as painting the lines one after the other in the additive composition mode.

#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QImage;
class QPainter;

namespace orvan::ui {

// Premultiplied light, each channel in 0..255 units.
struct Light {
    float r = 0, g = 0, b = 0, a = 0;
};

// A colour (0..255 each) at an alpha (0..255), premultiplied.
Light premultiplied(int r, int g, int b, int alpha);

// A round-capped line from the head to the tail end, moved by `shift_x` pixels along x.
struct LightLine {
    double half_width = 0;
    double shift_x = 0;
    Light light;
};

struct LightStop {
    double at = 0;  // 0..1 of the gradient's radius
    Light light;
};

// A meteor as light: geometry in the coordinates it is painted in.
struct MeteorLight {
    QPointF head, tail;
    std::array<LightLine, 4> lines{};
    int line_count = 0;
    // The head disc: radius `head_radius`, filled with the gradient of `stops` centred on the head
    // with radius `gradient_radius`. No disc when `head_radius` is 0.
    double head_radius = 0;
    double gradient_radius = 1;
    std::array<LightStop, 3> stops{};

    // The same light in a space `scale` times larger, moved by `offset` afterwards.
    MeteorLight scaled(double scale, const QPointF& offset) const;
    // Every pixel this light changes lies within this many pixels of the tail's axis (head to
    // tail end), or within `head_reach` of the head.
    double line_reach() const;
    double head_reach() const;
};

// Adds `light` to the 32-bit pixels (0xAARRGGBB, premultiplied or opaque) of an image of `size`
// whose rows are `stride` bytes apart, within `clip` only.
void add_light(std::uint8_t* bits, qsizetype stride, const QSize& size, const QRegion& clip,
               const MeteorLight& light);

// Light that never moves (the faint stars), pixel by pixel: worked out once for a size and
// added wherever a frame repaints.
struct LitPixel {
    int x = 0, y = 0;
    std::uint32_t add = 0;  // premultiplied 0xAARRGGBB
};
using LitPixels = std::vector<LitPixel>;  // sorted by row, then column

// The pixels of `image` (premultiplied 32-bit) that are not fully transparent, moved by `offset`,
// appended to `out` (which the caller sorts).
void append_lit_pixels(const QImage& image, const QPoint& offset, LitPixels& out);
void sort_lit_pixels(LitPixels& pixels);

// Adds `pixels`, moved by `offset`, to an image as `add_light` does, within `clip` only.
void add_lit_pixels(std::uint8_t* bits, qsizetype stride, const QSize& size, const QRegion& clip,
                    const LitPixels& pixels, const QPoint& offset);

// The fixed light in the device pixels of a painter `scale` times finer than its logical ones.
using FixedLight = std::function<const LitPixels&(double scale)>;

// Adds the lights (given in the painter's logical coordinates) and the fixed light to what `p`
// paints on, within `area` (logical coordinates) only. Writes straight into the pixels when the
// painter paints on a 32-bit image with no clip of its own and no rotation; otherwise goes
// through an image of its own drawn in the additive mode. Both give the same pixels at whole
// device scales (at fractional ones the second is resampled where it lands between pixels).
void paint_lights(QPainter& p, const std::vector<MeteorLight>& lights, const QRegion& area,
                  const FixedLight& fixed = {});

}  // namespace orvan::ui
