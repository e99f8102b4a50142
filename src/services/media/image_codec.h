#pragma once
// The image library (Magick++) behind a narrow interface: it lives in a module
// ("orvan_magick") loaded at the first picture that needs it, so that the program neither links
// nor maps it at start. What reaches it is checked here first: only the common still and
// animated formats, recognised by their leading bytes, and files of a bounded size. Any thread.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::services {

// The bytes of one picture and the reader allowed for them.
struct CodecInput {
    QByteArray bytes;
    std::string coder;  // "PNG", "JPEG", "GIF", "WEBP", "BMP", "ICO", "TIFF"
};

// What the enhancement of a picture gave.
struct EnhanceOutcome {
    enum class Status { Written, Unchanged, Unreadable, TooLarge, Failed };
    Status status = Status::Unreadable;
    QByteArray png;     // the PNG file when Written
    std::string error;  // the library's text when Failed
};

// The resampling size for a picture of width × height (see enhanced_size).
using TargetSizeFn = void (*)(long long width, long long height, int min_height, long long* out_width,
                              long long* out_height);

// The module's operations.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // The first picture as an 8-bit RGBA image; a null image when it cannot be decoded or is
    // larger than kMaxImagePixels.
    virtual QImage decode(const CodecInput& in) = 0;
    // Resampled with a Lanczos filter to `target` of its size when that differs, sharpened with
    // an unsharp mask when asked, written as RGBA 8-bit PNG with strong compression.
    virtual EnhanceOutcome enhance(const CodecInput& in, int min_height, bool sharpen, TargetSizeFn target) = 0;
};

// The codec; the module is loaded at the first call (null, with one log line, when it cannot
// be found or loaded or the library cannot start: pictures are then not enhanced).
ImageCodec* image_codec();

// The reader allowed for bytes that begin with `head`, or "" for anything else: scripts,
// vector drawings and the library's own special formats are never handed to it.
std::string sniff_coder(std::string_view head);

// The bytes of a picture file ready for the codec (the largest picture of an icon file), or
// no value when the file is missing, too large or of a format not allowed.
std::optional<CodecInput> read_codec_input(const QString& path);

// Largest picture accepted, in pixels (source or result), and longest side.
inline constexpr qint64 kMaxImagePixels = 64ll * 1024 * 1024;
inline constexpr qint64 kMaxImageSide = 32768;

// The name of the function the module exports: `ImageCodec* orvan_image_codec_v1()`.
inline constexpr const char* kImageCodecEntry = "orvan_image_codec_v1";

}  // namespace orvan::services
