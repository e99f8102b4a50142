#pragma once
// Safe entry to the image library (Magick++): one process-wide initialisation, and reading
// of the common still and animated formats only, recognised by their leading bytes, with the
// sizes checked before any pixel is decoded. Any thread. Include only from .cpp files of this
// layer: it brings in the image library's own headers.

#include <Magick++.h>

#include <QImage>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::services::magick {

// Starts the image library once for the process (thread-safe); false when it cannot start.
bool ensure_initialized();

// The reader allowed for bytes that begin with `head` ("PNG", "JPEG", "GIF", "WEBP", "BMP",
// "ICO", "TIFF"), or "" for anything else: scripts, vector drawings and the library's own
// special formats are never handed to it.
std::string sniff_coder(std::string_view head);

// The first picture of a file (the largest one of an icon file), or no value when the file
// is missing, too large, of a format not allowed, or cannot be decoded.
std::optional<Magick::Image> read_image(const QString& path);

// The picture as an 8-bit RGBA image (a null image on failure).
QImage to_qimage(Magick::Image& image);

// Largest picture accepted, in pixels (source or result).
inline constexpr qint64 kMaxPixels = 64ll * 1024 * 1024;

}  // namespace orvan::services::magick
