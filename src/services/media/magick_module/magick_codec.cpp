// The image codec of the module "orvan_magick": Magick++ behind the interface of
// services/media/image_codec.h. The library is started once, when the module is first asked
// for its codec; any thread may use the codec afterwards.
#include <Magick++.h>

#include <mutex>

#include "services/media/image_codec.h"

namespace orvan::services {

namespace {

// Unsharp mask: radius 1.2 px, amount 120 %, threshold 3 of 255 levels.
constexpr double kSharpenSigma = 1.2;
constexpr double kSharpenAmount = 1.2;
constexpr double kSharpenThreshold = 3.0 / 255.0;

// The first picture of the bytes, its size checked before any pixel is decoded.
std::optional<Magick::Image> read_image(const CodecInput& in) {
    const Magick::Blob blob(in.bytes.constData(), static_cast<size_t>(in.bytes.size()));
    Magick::Image probe;
    probe.quiet(true);
    probe.magick(in.coder);
    probe.subRange(1);
    probe.ping(blob);
    const qint64 w = static_cast<qint64>(probe.columns());
    const qint64 h = static_cast<qint64>(probe.rows());
    if (w <= 0 || h <= 0 || w * h > kMaxImagePixels) return std::nullopt;

    Magick::Image image;
    image.quiet(true);
    image.magick(in.coder);
    image.subRange(1);
    image.read(blob);
    if (image.columns() == 0 || image.rows() == 0) return std::nullopt;
    return image;
}

QImage to_qimage(Magick::Image& image) {
    const size_t w = image.columns(), h = image.rows();
    if (w == 0 || h == 0 || static_cast<qint64>(w * h) > kMaxImagePixels) return {};
    QImage out(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGBA8888);
    if (out.isNull()) return {};
    // QImage rows are 4-byte aligned, so RGBA rows are contiguous.
    image.write(0, 0, w, h, "RGBA", Magick::CharPixel, out.bits());
    return out;
}

class MagickCodec : public ImageCodec {
public:
    QImage decode(const CodecInput& in) override {
        try {
            std::optional<Magick::Image> image = read_image(in);
            return image ? to_qimage(*image) : QImage();
        } catch (...) {
            return {};
        }
    }

    EnhanceOutcome enhance(const CodecInput& in, int min_height, bool sharpen, TargetSizeFn target) override {
        EnhanceOutcome out;
        try {
            std::optional<Magick::Image> loaded = read_image(in);
            if (!loaded) return out;  // Unreadable
            Magick::Image& image = *loaded;
            if (image.colorSpace() == Magick::CMYKColorspace) image.colorSpace(Magick::sRGBColorspace);
            image.type(Magick::TrueColorMatteType);
            image.matte(true);

            bool changed = false;
            long long tw = 0, th = 0;
            target(static_cast<long long>(image.columns()), static_cast<long long>(image.rows()), min_height, &tw,
                   &th);
            if (tw != static_cast<long long>(image.columns()) || th != static_cast<long long>(image.rows())) {
                if (tw <= 0 || th <= 0 || tw > kMaxImagePixels || th > kMaxImagePixels || tw * th > kMaxImagePixels) {
                    out.status = EnhanceOutcome::Status::TooLarge;
                    return out;
                }
                Magick::Geometry geometry(static_cast<size_t>(tw), static_cast<size_t>(th));
                geometry.aspect(true);
                image.filterType(Magick::LanczosFilter);
                image.resize(geometry);
                changed = true;
            }
            if (sharpen) {
                image.unsharpmask(0.0, kSharpenSigma, kSharpenAmount, kSharpenThreshold);
                changed = true;
            }
            if (!changed) {
                out.status = EnhanceOutcome::Status::Unchanged;
                return out;
            }
            image.strip();
            image.depth(8);
            image.defineValue("png", "compression-level", "9");
            image.defineValue("png", "compression-filter", "5");
            Magick::Blob blob;
            image.write(&blob, "PNG32");
            out.png = QByteArray(static_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.length()));
            out.status = EnhanceOutcome::Status::Written;
        } catch (const std::exception& e) {
            out.status = EnhanceOutcome::Status::Failed;
            out.error = e.what();
        } catch (...) {
            out.status = EnhanceOutcome::Status::Failed;
        }
        return out;
    }
};

}  // namespace

}  // namespace orvan::services

extern "C" Q_DECL_EXPORT orvan::services::ImageCodec* orvan_image_codec_v1() {
    static std::once_flag once;
    static orvan::services::ImageCodec* codec = nullptr;
    std::call_once(once, [] {
        try {
            Magick::InitializeMagick(nullptr);
            Magick::ResourceLimits::width(orvan::services::kMaxImageSide);
            Magick::ResourceLimits::height(orvan::services::kMaxImageSide);
            Magick::ResourceLimits::listLength(512);
            codec = new orvan::services::MagickCodec();
        } catch (...) {
        }
    });
    return codec;
}
