#pragma once
// Reading and building Windows icon (.ico) containers in memory, with every length checked
// against the bytes at hand: hostile files give no entries, never a read out of bounds.
// Pure functions over bytes, any thread.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <cstdint>

namespace orvan::services {

// One picture of an icon as its directory describes it (0 in the file's width or height byte
// means 256, already applied here).
struct IconEntry {
    int width = 0;
    int height = 0;
    int color_count = 0;
    int planes = 0;
    int bit_count = 0;
    QByteArray data;  // the picture itself: a PNG stream or a DIB without its file header
};

// The pictures of an .ico/.cur file; empty for anything that is not a well-formed container.
// At most `max_entries` pictures are read.
QList<IconEntry> parse_ico_file(const QByteArray& bytes, int max_entries = 256);

// An .ico file holding exactly these pictures, in this order.
QByteArray build_ico_file(const QList<IconEntry>& entries);

// The picture decoded (PNG streams directly, DIBs through a one-picture .ico); a null image
// when it cannot be decoded.
QImage decode_icon_entry(const IconEntry& entry);

// True when the bytes begin with the PNG signature.
bool is_png_data(const QByteArray& bytes);

// Little-endian readers that give false instead of reading past the end.
bool read_u16(const QByteArray& b, qsizetype at, uint16_t& out);
bool read_u32(const QByteArray& b, qsizetype at, uint32_t& out);

}  // namespace orvan::services
