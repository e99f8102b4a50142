#include "ui/effects/meteor_light.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace orvan::ui {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A closed interval of x, empty until something is added.
struct Span {
    double lo = kInf, hi = -kInf;
    bool empty() const { return !(lo <= hi); }
    void add(double a, double b) {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
};

// Narrows [lo, hi] to the x between `a` and `b` (in either order).
void narrow(double a, double b, double& lo, double& hi) {
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

// The x on the horizontal line at `y` within `r` of the point `c`.
void disc_row(const QPointF& c, double r, double y, Span& out) {
    const double dy = y - c.y();
    if (std::abs(dy) > r) return;
    const double w = std::sqrt(std::max(0.0, r * r - dy * dy));
    out.add(c.x() - w, c.x() + w);
}

Light gradient_at(const std::array<LightStop, 3>& stops, float s) {
    if (s <= stops[0].at) return stops[0].light;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (s <= stops[i].at) {
            const LightStop& p = stops[i - 1];
            const LightStop& q = stops[i];
            const double span = q.at - p.at;
            const float f = span > 0 ? static_cast<float>((s - p.at) / span) : 1.0f;
            return {
                p.light.r + (q.light.r - p.light.r) * f, p.light.g + (q.light.g - p.light.g) * f,
                p.light.b + (q.light.b - p.light.b) * f, p.light.a + (q.light.a - p.light.a) * f};
        }
    }
    return stops.back().light;
}

// Adds light to a 0xAARRGGBB pixel, each channel rounded and saturated at 255.
inline void add_to_pixel(std::uint32_t& pixel, float b, float g, float r, float a) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 v = _mm_add_ps(_mm_set_ps(a, r, g, b), _mm_set1_ps(0.5f));
    const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(v), _mm_setzero_si128());
    const __m128i bytes = _mm_packus_epi16(words, _mm_setzero_si128());
    const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(pixel)), bytes);
    pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
#else
    const auto channel = [p = pixel](int shift, float add) {
        const int now = static_cast<int>((p >> shift) & 0xffu);
        const int sum = std::min(255, now + static_cast<int>(std::max(0.0f, add) + 0.5f));
        return static_cast<std::uint32_t>(sum) << shift;
    };
    pixel = channel(24, a) | channel(16, r) | channel(8, g) | channel(0, b);
#endif
}

// Light rounded into the bytes of a 0xAARRGGBB pixel, each saturated at 255.
std::uint32_t packed(const Light& l) {
    const auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
    };
    return byte(l.a) << 24 | byte(l.r) << 16 | byte(l.g) << 8 | byte(l.b);
}

// Adds packed light to a pixel, byte by byte, saturated at 255.
inline void add_packed(std::uint32_t& pixel, std::uint32_t add) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(pixel)),
                                      _mm_cvtsi32_si128(static_cast<int>(add)));
    pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
#else
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t v = ((pixel >> shift) & 0xffu) + ((add >> shift) & 0xffu);
        out |= std::min<std::uint32_t>(v, 255) << shift;
    }
    pixel = out;
#endif
}

bool finite(const MeteorLight& l) {
    double sum =
        l.head.x() + l.head.y() + l.tail.x() + l.tail.y() + l.head_radius + l.gradient_radius;
    for (int i = 0; i < l.line_count; ++i) sum += l.lines[i].half_width + l.lines[i].shift_x;
    return std::isfinite(sum);
}

// Rows (top, bottom as continuous coordinates) that the light can reach.
std::pair<double, double> light_rows(const MeteorLight& l) {
    double top = kInf, bottom = -kInf;
    if (l.line_count > 0) {
        const double r = l.line_reach();
        top = std::min(l.head.y(), l.tail.y()) - r;
        bottom = std::max(l.head.y(), l.tail.y()) + r;
    }
    if (l.head_radius > 0) {
        top = std::min(top, l.head.y() - l.head_reach());
        bottom = std::max(bottom, l.head.y() + l.head_reach());
    }
    return {top, bottom};
}

// The device pixels a light can reach, as a box (an empty one when it is not a number).
QRect light_box(const MeteorLight& l) {
    if (!finite(l)) return {};
    const auto [top, bottom] = light_rows(l);
    double left = kInf, right = -kInf;
    if (l.line_count > 0) {
        left = std::min(l.head.x(), l.tail.x()) - l.line_reach();
        right = std::max(l.head.x(), l.tail.x()) + l.line_reach();
    }
    if (l.head_radius > 0) {
        left = std::min(left, l.head.x() - l.head_reach());
        right = std::max(right, l.head.x() + l.head_reach());
    }
    const auto edge = [](double v) { return static_cast<int>(std::clamp(v, -1e7, 1e7)); };
    return QRect(QPoint(edge(std::floor(left)) - 1, edge(std::floor(top)) - 1),
                 QPoint(edge(std::ceil(right)) + 1, edge(std::ceil(bottom)) + 1));
}

// ⌊v⌋ and ⌈v⌉ held within [lo, hi] (a NaN gives lo): the per-row spans need them often, and without
// SSE4.1 std::floor is a library call.
int floor_within(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    const int i = static_cast<int>(v);  // v >= lo, so truncation floors unless v < 0
    return i - (static_cast<double>(i) > v ? 1 : 0);
}
int ceil_within(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    const int i = static_cast<int>(v);
    return i + (static_cast<double>(i) < v ? 1 : 0);
}

}  // namespace

Light premultiplied(int r, int g, int b, int alpha) {
    const float a = static_cast<float>(std::clamp(alpha, 0, 255));
    const float k = a / 255.0f;
    return {std::clamp(r, 0, 255) * k, std::clamp(g, 0, 255) * k, std::clamp(b, 0, 255) * k, a};
}

MeteorLight MeteorLight::scaled(double scale, const QPointF& offset) const {
    MeteorLight out = *this;
    out.head = head * scale + offset;
    out.tail = tail * scale + offset;
    for (int i = 0; i < line_count; ++i) {
        out.lines[i].half_width *= scale;
        out.lines[i].shift_x *= scale;
    }
    out.head_radius *= scale;
    out.gradient_radius *= scale;
    return out;
}

double MeteorLight::line_reach() const {
    double r = 0;
    for (int i = 0; i < line_count; ++i)
        r = std::max(r, lines[i].half_width + std::abs(lines[i].shift_x));
    return r + 0.5;
}

double MeteorLight::head_reach() const {
    return head_radius + 0.5;
}

namespace {

// One light prepared for rasterising: everything a pixel needs that does not depend on it.
class Rasteriser {
public:
    explicit Rasteriser(const MeteorLight& l) : m_light(l) {
        if (!finite(l) || (l.line_count == 0 && l.head_radius <= 0)) return;
        m_usable = true;
        m_ax = l.head.x();
        m_ay = l.head.y();
        const double dx = l.tail.x() - m_ax, dy = l.tail.y() - m_ay;
        m_len = std::hypot(dx, dy);
        m_ux = m_len > 1e-9 ? dx / m_len : 0.0;
        m_uy = m_len > 1e-9 ? dy / m_len : 0.0;
        m_inv_ux = std::abs(m_ux) > 1e-9 ? 1 / m_ux : 0.0;
        m_inv_uy = std::abs(m_uy) > 1e-9 ? 1 / m_uy : 0.0;
        m_line_reach = l.line_reach();
        m_head_reach = l.head_reach();
        for (int i = 0; i < l.line_count; ++i) {
            const LightLine& line = l.lines[i];
            // a line moved by +shift along x: the pixel moved by −shift relative to it
            m_lines[i] = {static_cast<float>(line.half_width),
                          static_cast<float>(-line.shift_x * m_ux),
                          static_cast<float>(line.shift_x * m_uy), line.light};
        }
        m_box = light_box(l);
        build_table();
    }

    bool usable() const { return m_usable; }
    const QRect& box() const { return m_box; }

    // The whole pixels of row `y` whose centres the light can reach: [x0, x1], empty when
    // x1 < x0.
    std::pair<int, int> columns(int y) const {
        const double cy = y + 0.5;
        Span s;
        if (m_light.line_count > 0) {
            // a convex shape, so one interval: the two end discs and the band between them
            disc_row(m_light.head, m_line_reach, cy, s);
            disc_row(m_light.tail, m_line_reach, cy, s);
            if (m_len > 1e-9) {
                const double ry = cy - m_ay;
                double lo = -kInf, hi = kInf;
                // across the axis: |−uy·(x − ax) + ux·ry| <= reach
                if (m_inv_uy != 0) {
                    narrow(m_ax + (m_ux * ry - m_line_reach) * m_inv_uy,
                           m_ax + (m_ux * ry + m_line_reach) * m_inv_uy, lo, hi);
                } else if (std::abs(m_ux * ry) > m_line_reach) {
                    lo = kInf;
                }
                // along the axis: 0 <= ux·(x − ax) + uy·ry <= len
                if (m_inv_ux != 0) {
                    narrow(m_ax - m_uy * ry * m_inv_ux, m_ax + (m_len - m_uy * ry) * m_inv_ux, lo,
                           hi);
                } else if (m_uy * ry < 0 || m_uy * ry > m_len) {
                    lo = kInf;
                }
                if (lo <= hi) s.add(lo, hi);
            }
        }
        if (m_light.head_radius > 0) disc_row(m_light.head, m_head_reach, cy, s);
        if (s.empty()) return {1, 0};
        // pixels whose centre x + 0.5 lies in the span
        return {ceil_within(s.lo - 0.5, m_box.left(), m_box.right() + 1),
                floor_within(s.hi - 0.5, m_box.left() - 1, m_box.right())};
    }

    // Adds the light to pixels x0..x1 of row `y`.
    void add_run(std::uint32_t* row, int y, int x0, int x1) const {
        // Each pixel in the frame of the tail: `along` runs from the head (0) to the tail end
        // (len), `across` is the signed distance from the axis. Both change by a constant step
        // from one pixel to the next.
        const double ry = y + 0.5 - m_ay;
        const double rx0 = x0 + 0.5 - m_ax;
        const double along0 = rx0 * m_ux + ry * m_uy;
        const double across0 = -rx0 * m_uy + ry * m_ux;
        // Where every line's axis runs beside the pixel and the head is out of reach, the light
        // depends on `across` alone: the table gives it.
        int mid0 = x1 + 1, mid1 = x1;
        if (!m_table.empty()) {
            if (m_inv_ux == 0) {
                if (along0 >= m_mid_lo && along0 <= m_mid_hi) mid0 = x0;
            } else {
                double lo = x0 + (m_mid_lo - along0) * m_inv_ux;
                double hi = x0 + (m_mid_hi - along0) * m_inv_ux;
                if (lo > hi) std::swap(lo, hi);
                mid0 = ceil_within(lo, x0, x1 + 1);
                mid1 = floor_within(hi, x0 - 1, x1);
            }
        }
        if (mid1 < mid0) {
            add_exact(row, x0, x1, along0, across0);
            return;
        }
        if (mid0 > x0) add_exact(row, x0, mid0 - 1, along0, across0);
        add_from_table(row, mid0, mid1, across0 - (mid0 - x0) * m_uy);
        if (mid1 < x1)
            add_exact(row, mid1 + 1, x1, along0 + (mid1 + 1 - x0) * m_ux,
                      across0 - (mid1 + 1 - x0) * m_uy);
    }

private:
    struct Line {
        float hw = 0, shift_along = 0, shift_across = 0;
        Light light;
    };

    static void accumulate(Light& sum, const Light& light, float c) {
        sum.r += light.r * c;
        sum.g += light.g * c;
        sum.b += light.b * c;
        sum.a += light.a * c;
    }

    // The part of a pixel's width, across a line `hw` half wide whose axis lies `d` from the
    // pixel's centre, that the line covers.
    static float coverage(float d, float hw) {
        return std::clamp(std::min(d + hw, 0.5f) - std::max(d - hw, -0.5f), 0.0f, 1.0f);
    }

    static void add_to(std::uint32_t& pixel, const Light& sum) {
        add_to_pixel(pixel, sum.b, sum.g, sum.r, sum.a);
    }

    // Every line and the head, pixel by pixel.
    void add_exact(std::uint32_t* row, int x0, int x1, double along0, double across0) const {
        const float len = static_cast<float>(m_len);
        const auto axis_distance = [len](float along, float across) {
            if (along >= 0 && along <= len) return std::abs(across);
            const float beyond = along < 0 ? along : along - len;
            return std::sqrt(beyond * beyond + across * across);
        };
        const float step_along = static_cast<float>(m_ux);
        const float step_across = static_cast<float>(-m_uy);
        const float head_reach2 = static_cast<float>(m_head_reach * m_head_reach);
        const float head_radius = static_cast<float>(m_light.head_radius);
        const float inv_gradient =
            static_cast<float>(1.0 / std::max(1e-6, m_light.gradient_radius));
        const bool has_head = m_light.head_radius > 0;
        const int line_count = m_light.line_count;
        float along = static_cast<float>(along0);
        float across = static_cast<float>(across0);
        for (int x = x0; x <= x1; ++x, along += step_along, across += step_across) {
            Light sum;
            for (int i = 0; i < line_count; ++i) {
                const Line& line = m_lines[i];
                const float d = axis_distance(along + line.shift_along, across + line.shift_across);
                accumulate(sum, line.light, coverage(d, line.hw));
            }
            if (has_head) {
                const float rho2 = along * along + across * across;
                if (rho2 < head_reach2) {
                    const float rho = std::sqrt(rho2);
                    const float c = std::clamp(head_radius + 0.5f - rho, 0.0f, 1.0f);
                    accumulate(sum, gradient_at(m_light.stops, rho * inv_gradient), c);
                }
            }
            add_to(row[x], sum);
        }
    }

    // The middle of the tail, from the table (the entry whose bin holds the pixel's `across`).
    void add_from_table(std::uint32_t* row, int x0, int x1, double across0) const {
        std::int64_t at = static_cast<std::int64_t>((across0 - m_table_from) * kFixed);
        const std::int64_t step = m_table_step;
        const std::int64_t last = static_cast<std::int64_t>(m_table.size()) - 1;
        const std::uint32_t* table = m_table.data();
        auto entry = [&](std::int64_t fixed) {
            return table[std::clamp<std::int64_t>(fixed >> 16, 0, last)];
        };
        int x = x0;
#if defined(__SSE2__) || defined(_M_X64)
        for (; x + 3 <= x1; x += 4, at += 4 * step) {
            const __m128i add = _mm_set_epi32(
                static_cast<int>(entry(at + 3 * step)), static_cast<int>(entry(at + 2 * step)),
                static_cast<int>(entry(at + step)), static_cast<int>(entry(at)));
            auto* p = reinterpret_cast<__m128i*>(row + x);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
        }
#endif
        for (; x <= x1; ++x, at += step) add_packed(row[x], entry(at));
    }

    void build_table() {
        if (m_light.line_count == 0 || m_len <= 0) return;
        double lo = 0, hi = m_len;
        for (int i = 0; i < m_light.line_count; ++i) {
            lo = std::max(lo, -static_cast<double>(m_lines[i].shift_along));
            hi = std::min(hi, m_len - m_lines[i].shift_along);
        }
        if (m_light.head_radius > 0) lo = std::max(lo, m_head_reach);
        if (!(hi > lo)) return;
        m_mid_lo = lo;
        m_mid_hi = hi;
        const double reach = m_light.line_reach();
        m_table_from = -reach;
        const size_t count = static_cast<size_t>(std::ceil(2 * reach * kTableSteps)) + 2;
        if (count > 1 << 16) return;  // an absurdly wide line: pixel by pixel
        // line by line over all entries, channel by channel: loops the compiler vectorises
        std::vector<float> sums(4 * count, 0.0f);
        float* const r = sums.data();
        float* const g = r + count;
        float* const b = g + count;
        float* const a = b + count;
        const float from = static_cast<float>(m_table_from);
        constexpr float step = 1.0f / kTableSteps;
        for (int i = 0; i < m_light.line_count; ++i) {
            const Line& line = m_lines[i];
            const float shift = line.shift_across + from + 0.5f * step;
            for (size_t k = 0; k < count; ++k) {
                const float c = coverage(std::abs(shift + static_cast<float>(k) * step), line.hw);
                r[k] += line.light.r * c;
                g[k] += line.light.g * c;
                b[k] += line.light.b * c;
                a[k] += line.light.a * c;
            }
        }
        m_table.resize(count);
        for (size_t k = 0; k < count; ++k) m_table[k] = packed({r[k], g[k], b[k], a[k]});
        m_table_step = static_cast<std::int64_t>(std::llround(-m_uy * kFixed));
    }

    static constexpr int kTableSteps = 32;                   // entries a pixel
    static constexpr double kFixed = 65536.0 * kTableSteps;  // `across` in 16.16 entries

    const MeteorLight& m_light;
    bool m_usable = false;
    double m_ax = 0, m_ay = 0, m_len = 0, m_ux = 0, m_uy = 0;
    double m_inv_ux = 0, m_inv_uy = 0;  // 0 when the axis is (nearly) upright / level
    double m_line_reach = 0, m_head_reach = 0;
    std::array<Line, 4> m_lines{};
    QRect m_box;
    std::vector<std::uint32_t> m_table;  // the lines' light by `across` (packed), from m_table_from
    double m_table_from = 0;
    std::int64_t m_table_step = 0;      // the change of `across` from one pixel to the next, fixed
    double m_mid_lo = 0, m_mid_hi = 0;  // the `along` where the table holds
};

}  // namespace

namespace {

// Calls `band(begin, end, top, bottom)` for each band of `clip`: the rectangles that share one
// top (a region's rectangles come in such bands) and the rows they span.
template <typename BandFn>
void for_each_band(const QRegion& clip, BandFn&& band_fn) {
    const QRect* const last = clip.end();
    for (const QRect* band = clip.begin(); band != last;) {
        const QRect* band_end = band;
        int band_bottom = band->bottom();
        while (band_end != last && band_end->top() == band->top()) {
            band_bottom = std::max(band_bottom, band_end->bottom());
            ++band_end;
        }
        band_fn(band, band_end, band->top(), band_bottom);
        band = band_end;
    }
}

// Calls `row(y, band_begin, band_end)` for every row of `clip` between `top` and `bottom`, with
// the rectangles of the row's band.
template <typename RowFn>
void for_each_row(const QRegion& clip, int top, int bottom, RowFn&& row) {
    for_each_band(clip, [&](const QRect* begin, const QRect* end, int band_top, int band_bottom) {
        const int y1 = std::min(band_bottom, bottom);
        for (int y = std::max(band_top, top); y <= y1; ++y) row(y, begin, end);
    });
}

}  // namespace

void add_light(std::uint8_t* bits, qsizetype stride, const QSize& size, const QRegion& clip,
               const MeteorLight& l) {
    const Rasteriser raster(l);
    if (!raster.usable()) return;
    const QRect box = raster.box() & QRect(QPoint(0, 0), size);
    if (box.isEmpty()) return;
    // Each row of the light is worked out once and run through the rectangles of its band.
    for_each_row(clip, box.top(), box.bottom(), [&](int y, const QRect* begin, const QRect* end) {
        const auto [cx0, cx1] = raster.columns(y);
        if (cx1 < cx0) return;
        auto* row = reinterpret_cast<std::uint32_t*>(bits + static_cast<qsizetype>(y) * stride);
        for (const QRect* r = begin; r != end; ++r) {
            if (y > r->bottom()) continue;
            const int x0 = std::max({cx0, r->left(), box.left()});
            const int x1 = std::min({cx1, r->right(), box.right()});
            if (x0 <= x1) raster.add_run(row, y, x0, x1);
        }
    });
}

void append_lit_pixels(const QImage& image, const QPoint& offset, LitPixels& out) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_RGB32)
        return;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != 0) out.push_back({x + offset.x(), y + offset.y(), row[x]});
    }
}

void sort_lit_pixels(LitPixels& pixels) {
    std::sort(pixels.begin(), pixels.end(), [](const LitPixel& a, const LitPixel& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
}

void add_lit_pixels(std::uint8_t* bits, qsizetype stride, const QSize& size, const QRegion& clip,
                    const LitPixels& pixels, const QPoint& offset) {
    if (pixels.empty()) return;
    const QRegion area = clip & QRect(QPoint(0, 0), size);
    for_each_band(area, [&](const QRect* begin, const QRect* end, int top, int bottom) {
        // the pixels of the band's rows, found from the band's top
        const auto from = std::lower_bound(pixels.begin(), pixels.end(), top - offset.y(),
                                           [](const LitPixel& p, int y) { return p.y < y; });
        for (auto it = from; it != pixels.end(); ++it) {
            const int x = it->x + offset.x();
            const int y = it->y + offset.y();
            if (y > bottom) break;
            for (const QRect* r = begin; r != end; ++r) {
                if (x >= r->left() && x <= r->right() && y <= r->bottom()) {
                    auto* row =
                        reinterpret_cast<std::uint32_t*>(bits + static_cast<qsizetype>(y) * stride);
                    add_packed(row[x], it->add);
                    break;
                }
            }
        }
    });
}

namespace {

// The uniform scale of a transform that only scales and moves, or 0.
double plain_scale(const QTransform& t) {
    if (t.type() > QTransform::TxScale) return 0;
    if (t.m11() <= 0 || std::abs(t.m11() - t.m22()) > 1e-9) return 0;
    return t.m11();
}

// The device pixels wholly inside `r` (logical), under a plain scale and offset.
QRect inner_pixels(const QRect& r, double scale, const QPointF& offset) {
    const double left = r.x() * scale + offset.x();
    const double top = r.y() * scale + offset.y();
    const double right = (r.x() + r.width()) * scale + offset.x();
    const double bottom = (r.y() + r.height()) * scale + offset.y();
    const int x0 = static_cast<int>(std::ceil(left - 1e-6));
    const int y0 = static_cast<int>(std::ceil(top - 1e-6));
    const int x1 = static_cast<int>(std::floor(right + 1e-6));
    const int y1 = static_cast<int>(std::floor(bottom + 1e-6));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Adds the fixed light and every light, scaled into device pixels, within `pixels`.
void add_all(std::uint8_t* bits, qsizetype stride, const QSize& size, const QRegion& pixels,
             const std::vector<MeteorLight>& lights, const FixedLight& fixed, double scale,
             const QPointF& offset) {
    if (fixed) add_lit_pixels(bits, stride, size, pixels, fixed(scale), offset.toPoint());
    for (const MeteorLight& logical : lights)
        add_light(bits, stride, size, pixels, logical.scaled(scale, offset));
}

// The device pixels wholly inside `area` (logical), under a plain scale and offset.
QRegion device_pixels(const QRegion& area, double scale, const QPointF& offset) {
    const QPoint whole = offset.toPoint();
    if (scale == 1 && QPointF(whole) == offset) return area.translated(whole);
    // Rectangles joined pairwise, so that many of them cost n log n rather than n squared.
    std::vector<QRegion> parts;
    parts.reserve(static_cast<size_t>(area.rectCount()));
    for (const QRect& r : area) parts.emplace_back(inner_pixels(r, scale, offset));
    while (parts.size() > 1) {
        std::vector<QRegion> joined;
        joined.reserve(parts.size() / 2 + 1);
        for (size_t i = 0; i + 1 < parts.size(); i += 2) joined.push_back(parts[i] | parts[i + 1]);
        if (parts.size() % 2) joined.push_back(parts.back());
        parts.swap(joined);
    }
    return parts.empty() ? QRegion() : parts.front();
}

bool paint_into_device(QPainter& p, const std::vector<MeteorLight>& lights, const QRegion& area,
                       const FixedLight& fixed) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p.hasClipping()) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 &&
        image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform t = p.deviceTransform();
    const double scale = plain_scale(t);
    if (scale <= 0) return false;
    const QPointF offset(t.dx(), t.dy());

    QRegion pixels = device_pixels(area, scale, offset);
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) pixels &= system;
    pixels &= image->rect();
    if (pixels.isEmpty()) return true;

    // The painter's own pixels are the image's; writing through constBits keeps them shared.
    auto* bits = const_cast<std::uint8_t*>(image->constBits());
    const qsizetype stride = image->bytesPerLine();
    add_all(bits, stride, image->size(), pixels, lights, fixed, scale, offset);
    return true;
}

void paint_through_image(QPainter& p, const std::vector<MeteorLight>& lights, const QRegion& area,
                         const FixedLight& fixed) {
    const QRect box = area.boundingRect();
    if (box.isEmpty()) return;
    double scale = plain_scale(p.deviceTransform());
    if (scale <= 0) scale = 1;
    const QSize size(static_cast<int>(std::ceil(box.width() * scale)),
                     static_cast<int>(std::ceil(box.height() * scale)));
    QImage scratch(size, QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull()) return;
    scratch.fill(Qt::transparent);
    const QPointF offset = -QPointF(box.topLeft()) * scale;
    const QRegion pixels = device_pixels(area, scale, offset) & scratch.rect();
    add_all(scratch.bits(), scratch.bytesPerLine(), size, pixels, lights, fixed, scale, offset);
    scratch.setDevicePixelRatio(scale);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.drawImage(QPointF(box.topLeft()), scratch);
    p.restore();
}

}  // namespace

void paint_lights(QPainter& p, const std::vector<MeteorLight>& lights, const QRegion& area,
                  const FixedLight& fixed) {
    if ((lights.empty() && !fixed) || area.isEmpty()) return;
    if (!paint_into_device(p, lights, area, fixed)) paint_through_image(p, lights, area, fixed);
}

}  // namespace orvan::ui
