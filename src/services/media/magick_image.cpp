#include "services/media/magick_image.h"

#include <QFile>
#include <mutex>

#include "core/logging/log.h"
#include "services/icons/ico_format.h"

namespace orvan::services::magick {

namespace {

constexpr qint64 kMaxFileBytes = 256ll * 1024 * 1024;
constexpr qint64 kMaxSide = 32768;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool ensure_initialized() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        try {
            Magick::InitializeMagick(nullptr);
            Magick::ResourceLimits::width(kMaxSide);
            Magick::ResourceLimits::height(kMaxSide);
            Magick::ResourceLimits::listLength(512);
            ok = true;
        } catch (...) {
            log::get("media").exception("Initialisation de Magick++ impossible");
        }
    });
    return ok;
}

std::string sniff_coder(std::string_view h) {
    using namespace std::string_view_literals;
    if (starts_with(h, "\x89PNG\r\n\x1a\n"sv)) return "PNG";
    if (starts_with(h, "\xff\xd8\xff"sv)) return "JPEG";
    if (starts_with(h, "GIF87a"sv) || starts_with(h, "GIF89a"sv)) return "GIF";
    if (h.size() >= 12 && starts_with(h, "RIFF"sv) && h.substr(8, 4) == "WEBP"sv) return "WEBP";
    if (starts_with(h, "BM"sv)) return "BMP";
    if (starts_with(h, "\0\0\1\0"sv) || starts_with(h, "\0\0\2\0"sv)) return "ICO";
    if (starts_with(h, "II*\0"sv) || starts_with(h, "MM\0*"sv)) return "TIFF";
    return "";
}

std::optional<Magick::Image> read_image(const QString& path) {
    if (!ensure_initialized()) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes || f.size() <= 0)
        return std::nullopt;
    QByteArray bytes = f.readAll();
    std::string coder = sniff_coder(std::string_view(bytes.constData(), bytes.size()));
    if (coder.empty()) return std::nullopt;

    if (coder == "ICO") {
        // The largest picture of the icon, decoded alone.
        const QList<IconEntry> entries = parse_ico_file(bytes);
        const IconEntry* best = nullptr;
        for (const IconEntry& e : entries)
            if (!best || e.width * e.height > best->width * best->height) best = &e;
        if (!best) return std::nullopt;
        if (is_png_data(best->data)) {
            bytes = best->data;
            coder = "PNG";
        } else {
            bytes = build_ico_file({*best});
        }
    }

    try {
        const Magick::Blob blob(bytes.constData(), static_cast<size_t>(bytes.size()));
        Magick::Image probe;
        probe.quiet(true);
        probe.magick(coder);
        probe.subRange(1);
        probe.ping(blob);
        const qint64 w = static_cast<qint64>(probe.columns());
        const qint64 h = static_cast<qint64>(probe.rows());
        if (w <= 0 || h <= 0 || w * h > kMaxPixels) return std::nullopt;

        Magick::Image image;
        image.quiet(true);
        image.magick(coder);
        image.subRange(1);
        image.read(blob);
        if (image.columns() == 0 || image.rows() == 0) return std::nullopt;
        return image;
    } catch (const std::exception& e) {
        log::get("media").debug("Lecture d'image impossible: {}", e.what());
    } catch (...) {
    }
    return std::nullopt;
}

QImage to_qimage(Magick::Image& image) {
    try {
        const size_t w = image.columns(), h = image.rows();
        if (w == 0 || h == 0 || static_cast<qint64>(w * h) > kMaxPixels) return {};
        QImage out(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGBA8888);
        if (out.isNull()) return {};
        // QImage rows are 4-byte aligned, so RGBA rows are contiguous.
        image.write(0, 0, w, h, "RGBA", Magick::CharPixel, out.bits());
        return out;
    } catch (...) {
        return {};
    }
}

}  // namespace orvan::services::magick
