/*
 * Converts between the bytes of an icon container and a list of entries, and decodes single
 * entries into images. Parsing goes through the bounds-checked readers and copies each picture's
 * bytes out, so entries do not depend on the input afterwards. Decoding reuses the builder: a bare
 * DIB is wrapped in a fresh container so that Qt's ICO reader can take it, while PNG data skips
 * that detour.
 */
#include "services/icons/ico_format.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

namespace orvan::services {

namespace {

constexpr qsizetype kIconDirSize = 6;
constexpr qsizetype kIconDirEntrySize = 16;
// Qt's own reader refuses larger pictures; this only keeps a hostile length from costing memory.
constexpr uint32_t kMaxEntryBytes = 16u * 1024u * 1024u;

void put_u16(QByteArray& b, uint16_t v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>((v >> 8) & 0xff));
}

void put_u32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint8_t dim_byte(int v) {
    // The directory has one byte per dimension, and 0 there means 256: 48 stays 48, 256 becomes 0.
    return v >= 256 || v <= 0 ? 0 : static_cast<uint8_t>(v);
}

}  // namespace

bool read_u16(const QByteArray& b, qsizetype at, uint16_t& out) {
    // The size is signed, so for a one-byte array the limit is -1 and even offset 0 is refused
    // without wrapping.
    if (at < 0 || at > b.size() - 2) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    out = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return true;
}

bool read_u32(const QByteArray& b, qsizetype at, uint32_t& out) {
    if (at < 0 || at > b.size() - 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would not fit
    // a signed int shifted by 24.
    out = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
          (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return true;
}

bool is_png_data(const QByteArray& bytes) {
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    return bytes.size() >= 8 && std::equal(sig, sig + 8, bytes.constData());
}

QList<IconEntry> parse_ico_file(const QByteArray& bytes, int max_entries) {
    QList<IconEntry> out;
    uint16_t reserved = 0, type = 0, count = 0;
    if (!read_u16(bytes, 0, reserved) || !read_u16(bytes, 2, type) || !read_u16(bytes, 4, count))
        return out;
    if (reserved != 0 || (type != 1 && type != 2)) return out;
    const int n = std::min<int>(count, max_entries);
    for (int i = 0; i < n; ++i) {
        const qsizetype at = kIconDirSize + i * kIconDirEntrySize;
        // The count is only the header's claim; a directory cut short keeps the entries read so
        // far.
        if (at + kIconDirEntrySize > bytes.size()) break;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
        uint16_t planes = 0, bits = 0;
        uint32_t size = 0, offset = 0;
        read_u16(bytes, at + 4, planes);
        read_u16(bytes, at + 6, bits);
        read_u32(bytes, at + 8, size);
        read_u32(bytes, at + 12, offset);
        if (size == 0 || size > kMaxEntryBytes) continue;
        // The offset is checked first so that the subtraction cannot wrap. In a 100-byte file,
        // offset 90 with size 20 is skipped because only 10 bytes remain; the other entries are
        // still read.
        if (offset > static_cast<uint64_t>(bytes.size()) ||
            size > static_cast<uint64_t>(bytes.size()) - offset)
            continue;
        IconEntry e;
        e.width = p[0] == 0 ? 256 : p[0];
        e.height = p[1] == 0 ? 256 : p[1];
        e.color_count = p[2];
        e.planes = planes;
        e.bit_count = bits;
        e.data = bytes.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(size));
        out.append(std::move(e));
    }
    return out;
}

QByteArray build_ico_file(const QList<IconEntry>& entries) {
    QByteArray out;
    put_u16(out, 0);
    put_u16(out, 1);
    put_u16(out, static_cast<uint16_t>(entries.size()));
    // Picture data starts right after the directory. With two entries that is 6 + 2 × 16 = 38, and
    // the second picture starts at 38 plus the first one's length. The data loop must therefore
    // follow the same order as this one.
    uint32_t offset = static_cast<uint32_t>(kIconDirSize + entries.size() * kIconDirEntrySize);
    for (const IconEntry& e : entries) {
        out.append(static_cast<char>(dim_byte(e.width)));
        out.append(static_cast<char>(dim_byte(e.height)));
        out.append(static_cast<char>(e.color_count & 0xff));
        out.append('\0');
        put_u16(out, static_cast<uint16_t>(e.planes));
        put_u16(out, static_cast<uint16_t>(e.bit_count));
        put_u32(out, static_cast<uint32_t>(e.data.size()));
        put_u32(out, offset);
        offset += static_cast<uint32_t>(e.data.size());
    }
    for (const IconEntry& e : entries) out.append(e.data);
    return out;
}

QImage decode_icon_entry(const IconEntry& entry) {
    if (entry.data.isEmpty()) return {};
    if (is_png_data(entry.data)) return QImage::fromData(entry.data, "PNG");
    // The buffer refers to this array rather than owning a copy, so the array has to outlive the
    // reader.
    QByteArray ico = build_ico_file({entry});
    QBuffer buf(&ico);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "ICO");
    QImage img = reader.read();
    return img;
}

}  // namespace orvan::services
