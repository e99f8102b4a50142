#include "services/media/enhance.h"

#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <cmath>

#include "core/logging/log.h"
#include "services/media/image_codec.h"
#include "services/media/media_files.h"

namespace orvan::services {

namespace {

std::atomic<int> g_min_upscale_height{MIN_UPSCALE_HEIGHT_DEFAULT};
std::atomic<bool> g_sharpen_default{SHARPEN_DEFAULT_VALUE};

bool save_whole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes) != bytes.size()) {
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

namespace {

void target_size(long long width, long long height, int min_height, long long* out_width, long long* out_height) {
    const PixelSize s = enhanced_size(width, height, min_height);
    *out_width = s.width;
    *out_height = s.height;
}

}  // namespace

std::optional<QString> enhance_image_file(const QString& src, int min_height, bool sharpen) {
    static const log::Logger lg = log::get("media");
    if (src.isEmpty() || is_media_path(src)) return std::nullopt;
    std::optional<CodecInput> in = read_codec_input(src);
    if (!in) return std::nullopt;
    ImageCodec* codec = image_codec();
    if (!codec) return std::nullopt;
    const EnhanceOutcome r = codec->enhance(*in, min_height, sharpen, target_size);
    switch (r.status) {
        case EnhanceOutcome::Status::Written:
            break;
        case EnhanceOutcome::Status::TooLarge:
            lg.warning("Amélioration refusée (image trop grande): {}", src.toStdString());
            return std::nullopt;
        case EnhanceOutcome::Status::Failed:
            lg.warning("Amélioration impossible pour {}: {}", src.toStdString(), r.error);
            return std::nullopt;
        default:
            return std::nullopt;
    }
    const QString twin = enhanced_twin_path(src);
    if (!save_whole(twin, r.png)) return std::nullopt;
    if (!QFileInfo::exists(twin)) return std::nullopt;
    return twin;
}

}  // namespace orvan::services
