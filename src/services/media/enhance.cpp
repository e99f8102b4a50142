#include "services/media/enhance.h"

#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <cmath>

#include "core/logging/log.h"
#include "services/media/magick_image.h"
#include "services/media/media_files.h"

namespace orvan::services {

namespace {

std::atomic<int> g_min_upscale_height{MIN_UPSCALE_HEIGHT_DEFAULT};
std::atomic<bool> g_sharpen_default{SHARPEN_DEFAULT_VALUE};

// Unsharp mask: radius 1.2 px, amount 120 %, threshold 3 of 255 levels.
constexpr double kSharpenSigma = 1.2;
constexpr double kSharpenAmount = 1.2;
constexpr double kSharpenThreshold = 3.0 / 255.0;

bool save_whole(const QString& path, const Magick::Blob& blob) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const auto len = static_cast<qint64>(blob.length());
    if (out.write(static_cast<const char*>(blob.data()), len) != len) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace

MediaQuality media_quality() {
    return MediaQuality{g_min_upscale_height.load(), g_sharpen_default.load()};
}

void set_media_quality(std::optional<int> min_height, std::optional<bool> sharpen) {
    if (min_height) g_min_upscale_height.store(*min_height);
    if (sharpen) g_sharpen_default.store(*sharpen);
}

long long round_half_even(double v) {
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5) return static_cast<long long>(f) + 1;
    if (diff < 0.5) return static_cast<long long>(f);
    const auto whole = static_cast<long long>(f);
    return whole % 2 == 0 ? whole : whole + 1;
}

PixelSize enhanced_size(long long width, long long height, int min_height) {
    if (height >= min_height) return {width, height};
    const double factor =
        static_cast<double>(min_height) / static_cast<double>(std::max(1LL, height));
    return {round_half_even(static_cast<double>(width) * factor),
            round_half_even(static_cast<double>(height) * factor)};
}

std::optional<QString> enhance_image_file(const QString& src, int min_height, bool sharpen) {
    static const log::Logger lg = log::get("media");
    if (src.isEmpty() || is_media_path(src)) return std::nullopt;
    try {
        std::optional<Magick::Image> loaded = magick::read_image(src);
        if (!loaded) return std::nullopt;
        Magick::Image& image = *loaded;

        if (image.colorSpace() == Magick::CMYKColorspace) image.colorSpace(Magick::sRGBColorspace);
        image.type(Magick::TrueColorMatteType);
        image.matte(true);

        bool changed = false;
        const PixelSize target = enhanced_size(static_cast<long long>(image.columns()),
                                               static_cast<long long>(image.rows()), min_height);
        if (target.width != static_cast<long long>(image.columns()) ||
            target.height != static_cast<long long>(image.rows())) {
            if (target.width <= 0 || target.height <= 0 || target.width > magick::kMaxPixels ||
                target.height > magick::kMaxPixels ||
                target.width * target.height > magick::kMaxPixels) {
                lg.warning("Amélioration refusée (image trop grande): {}", src.toStdString());
                return std::nullopt;
            }
            Magick::Geometry geometry(static_cast<size_t>(target.width),
                                      static_cast<size_t>(target.height));
            geometry.aspect(true);
            image.filterType(Magick::LanczosFilter);
            image.resize(geometry);
            changed = true;
        }
        if (sharpen) {
            image.unsharpmask(0.0, kSharpenSigma, kSharpenAmount, kSharpenThreshold);
            changed = true;
        }
        if (!changed) return std::nullopt;

        image.strip();
        image.depth(8);
        image.defineValue("png", "compression-level", "9");
        image.defineValue("png", "compression-filter", "5");
        Magick::Blob blob;
        image.write(&blob, "PNG32");

        const QString twin = enhanced_twin_path(src);
        if (!save_whole(twin, blob)) return std::nullopt;
        if (!QFileInfo::exists(twin)) return std::nullopt;
        return twin;
    } catch (const std::exception& e) {
        lg.warning("Amélioration impossible pour {}: {}", src.toStdString(), e.what());
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace orvan::services
