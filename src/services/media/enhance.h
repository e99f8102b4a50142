#pragma once
// The enhanced ".hq.png" twin of a still picture: upscaled with a Lanczos filter to a minimum
// height, sharpened with an unsharp mask, written as RGBA 8-bit PNG with strong compression
// beside the source. No Qt GUI object is touched: any thread (a worker may run it).

#include <QString>
#include <optional>

namespace orvan::services {

// Built-in quality settings of the media component.
inline constexpr int MIN_UPSCALE_HEIGHT_DEFAULT = 900;
inline constexpr bool SHARPEN_DEFAULT_VALUE = true;

// The media component's quality settings (`MIN_UPSCALE_HEIGHT`, `SHARPEN_DEFAULT`).
struct MediaQuality {
    int min_upscale_height = MIN_UPSCALE_HEIGHT_DEFAULT;
    bool sharpen = SHARPEN_DEFAULT_VALUE;
};

// The current settings (as last handed to `set_media_quality`). Any thread.
MediaQuality media_quality();

// Replaces the settings; a missing value leaves its setting unchanged. Any thread.
void set_media_quality(std::optional<int> min_height = std::nullopt,
                       std::optional<bool> sharpen = std::nullopt);

// Python's round(): the nearest whole number, halves to the even neighbour.
long long round_half_even(double v);

// The size a picture of width × height is resampled to when its height is below
// `min_height`; the same size otherwise.
struct PixelSize {
    long long width = 0;
    long long height = 0;
};
PixelSize enhanced_size(long long width, long long height, int min_height);

// Writes the twin of a still picture (see enhanced_twin_path) and gives its path; no value
// when the source is a media file (".mp4", ".webm", ".gif", ".webp"), cannot be read, would
// not change, or the twin cannot be written. An existing twin is replaced whole.
std::optional<QString> enhance_image_file(const QString& src,
                                          int min_height = MIN_UPSCALE_HEIGHT_DEFAULT,
                                          bool sharpen = SHARPEN_DEFAULT_VALUE);

}  // namespace orvan::services
