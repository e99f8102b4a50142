#include "services/media/image_codec.h"

#include <QFile>
#include <mutex>

#include "core/logging/log.h"
#include "services/icons/ico_format.h"
#include "services/media/module_loader.h"

namespace orvan::services {

namespace {

constexpr qint64 kMaxFileBytes = 256ll * 1024 * 1024;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

ImageCodec* image_codec() {
    static std::once_flag once;
    static ImageCodec* codec = nullptr;
    std::call_once(once, [] {
        using Entry = ImageCodec* (*)();
        QString errors;
        auto entry =
            reinterpret_cast<Entry>(load_module_entry(QStringLiteral("orvan_magick"), kImageCodecEntry, &errors));
        if (entry) codec = entry();
        if (!codec)
            log::get("media").warning("Module d'images indisponible: {}",
                                      errors.isEmpty() ? std::string("initialisation de Magick++ impossible")
                                                       : errors.toStdString());
    });
    return codec;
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

std::optional<CodecInput> read_codec_input(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes || f.size() <= 0) return std::nullopt;
    CodecInput in;
    in.bytes = f.readAll();
    in.coder = sniff_coder(std::string_view(in.bytes.constData(), in.bytes.size()));
    if (in.coder.empty()) return std::nullopt;
    if (in.coder == "ICO") {
        // The largest picture of the icon, decoded alone.
        const QList<IconEntry> entries = parse_ico_file(in.bytes);
        const IconEntry* best = nullptr;
        for (const IconEntry& e : entries)
            if (!best || e.width * e.height > best->width * best->height) best = &e;
        if (!best) return std::nullopt;
        if (is_png_data(best->data)) {
            in.bytes = best->data;
            in.coder = "PNG";
        } else {
            in.bytes = build_ico_file({*best});
        }
    }
    return in;
}

}  // namespace orvan::services
