/*
 * Walks the resource tree of a PE file to collect the pictures of its first readable icon group.
 * The headers are parsed once on opening, giving the section list and the resource root that later
 * lookups rely on. The tree has three levels, type, name and language, whose leaves point at the
 * data. The group resource lists picture ids, and each id is then looked up among the icon
 * resources. Sizes and counts taken from the file are capped or checked before they are used for
 * reading, and a failed lookup ends in an empty result.
 */
#include "services/icons/pe_icons.h"

#include <QFile>
#include <optional>
#include <vector>

namespace orvan::services {

namespace {

constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtGroupIcon = 14;
constexpr uint32_t kMaxHeaderOffset = 16u * 1024u * 1024u;
constexpr uint16_t kMaxSections = 96;
constexpr int kMaxDirEntries = 4096;
constexpr uint32_t kMaxGroupBytes = 64u * 1024u;
constexpr uint32_t kMaxIconBytes = 16u * 1024u * 1024u;
constexpr qint64 kMaxTotalIconBytes = 64ll * 1024 * 1024;
constexpr int kMaxGroupEntries = 64;

struct Section {
    uint32_t virtual_address = 0;
    uint32_t virtual_size = 0;
    uint32_t raw_size = 0;
    uint32_t raw_pointer = 0;
};

struct DirEntry {
    bool named = false;
    uint32_t id = 0;
    bool is_dir = false;
    uint32_t offset = 0;  // relative to the resource root
};

// Bounded random access over the image file.
class PeFile {
public:
    explicit PeFile(const QString& path) : m_file(path) {}

    // Must succeed before anything is read by virtual address, since the section list and resource
    // root are filled here.
    bool open() {
        if (!m_file.open(QIODevice::ReadOnly)) return false;
        m_size = m_file.size();
        return parse_headers();
    }

    // Bytes at a file offset; empty when any of them lies outside the file.
    QByteArray read_at(qint64 offset, qint64 len) {
        // Comparing the length with what remains after the offset avoids a sum that could
        // overflow.
        if (offset < 0 || len <= 0 || offset > m_size || len > m_size - offset) return {};
        if (!m_file.seek(offset)) return {};
        QByteArray out = m_file.read(len);
        // A short read counts as a failure, so callers get either the full length or nothing.
        return out.size() == len ? out : QByteArray();
    }

    // Bytes at a relative virtual address, which must lie in one section's file data.
    QByteArray read_rva(uint32_t rva, uint32_t len) {
        for (const Section& s : m_sections) {
            // The two sizes may differ through padding or zero-filled memory, so the larger one
            // decides which section owns the address.
            const uint64_t span = std::max(s.virtual_size, s.raw_size);
            if (rva < s.virtual_address || rva - s.virtual_address >= span) continue;
            const uint64_t off = rva - s.virtual_address;
            // The part of a section beyond its raw size exists only in memory and has no bytes in
            // the file. The sum is done in 64 bits, so a huge length cannot wrap.
            if (off + len > s.raw_size) return {};
            // With a section at address 0x1000 stored at file offset 0x400, address 0x1010 is read
            // from 0x410.
            return read_at(static_cast<qint64>(s.raw_pointer + off), len);
        }
        return {};
    }

    uint32_t resource_rva() const { return m_resource_rva; }

private:
    bool parse_headers() {
        const QByteArray dos = read_at(0, 64);
        if (dos.size() < 64 || dos[0] != 'M' || dos[1] != 'Z') return false;
        uint32_t pe = 0;
        // The DOS header holds the file offset of the PE header at 0x3c.
        read_u32(dos, 0x3c, pe);
        if (pe > kMaxHeaderOffset) return false;
        const QByteArray coff = read_at(pe, 24);
        if (coff.size() < 24 || !coff.startsWith(QByteArray("PE\0\0", 4))) return false;
        uint16_t nsections = 0, opt_size = 0;
        read_u16(coff, 6, nsections);
        read_u16(coff, 20, opt_size);
        if (nsections == 0 || nsections > kMaxSections) return false;
        const QByteArray opt = read_at(pe + 24, opt_size);
        uint16_t magic = 0;
        if (!read_u16(opt, 0, magic)) return false;
        qsizetype count_at = 0, dirs_at = 0;
        // 0x10b marks PE32 and 0x20b PE32+, whose wider fields push the data directories 16 bytes
        // further on.
        if (magic == 0x10b) {
            count_at = 92;
            dirs_at = 96;
        } else if (magic == 0x20b) {
            count_at = 108;
            dirs_at = 112;
        } else {
            return false;
        }
        uint32_t ndirs = 0, res_size = 0;
        // The resource table is directory number 2, so at least three must be present. Each takes
        // 8 bytes, hence its address at +16 and its size at +20.
        if (!read_u32(opt, count_at, ndirs) || ndirs <= 2) return false;
        if (!read_u32(opt, dirs_at + 16, m_resource_rva) || !read_u32(opt, dirs_at + 20, res_size))
            return false;
        if (m_resource_rva == 0 || res_size == 0) return false;
        // Section headers of 40 bytes each follow the optional header, whose length varies and is
        // taken from the file. A table that runs past the end of the file is refused whole.
        const QByteArray table = read_at(pe + 24 + static_cast<qint64>(opt_size), nsections * 40);
        if (table.isEmpty()) return false;
        for (int i = 0; i < nsections; ++i) {
            Section s;
            read_u32(table, i * 40 + 8, s.virtual_size);
            read_u32(table, i * 40 + 12, s.virtual_address);
            read_u32(table, i * 40 + 16, s.raw_size);
            read_u32(table, i * 40 + 20, s.raw_pointer);
            m_sections.push_back(s);
        }
        return true;
    }

    QFile m_file;
    qint64 m_size = 0;
    std::vector<Section> m_sections;
    uint32_t m_resource_rva = 0;
};

// Lists one directory of the tree, given its offset from the resource root. A 16-byte header ends
// with the counts of named and numbered entries, and 8 bytes per entry follow. An empty or
// truncated directory gives an empty list.
std::vector<DirEntry> read_dir(PeFile& pe, uint32_t dir_offset) {
    std::vector<DirEntry> out;
    const QByteArray head = pe.read_rva(pe.resource_rva() + dir_offset, 16);
    uint16_t named = 0, ids = 0;
    if (!read_u16(head, 12, named) || !read_u16(head, 14, ids)) return out;
    const int n = std::min<int>(named + ids, kMaxDirEntries);
    const QByteArray body = pe.read_rva(pe.resource_rva() + dir_offset + 16, n * 8);
    if (body.isEmpty()) return out;
    for (int i = 0; i < n; ++i) {
        uint32_t name = 0, target = 0;
        read_u32(body, i * 8, name);
        read_u32(body, i * 8 + 4, target);
        DirEntry e;
        // The high bit of each word is a flag: in the first it marks a name instead of a number,
        // in the second a subdirectory instead of a leaf. A target of 0x80000018 is thus a
        // directory 24 bytes from the root.
        e.named = (name & 0x80000000u) != 0;
        e.id = name & 0x7fffffffu;
        e.is_dir = (target & 0x80000000u) != 0;
        e.offset = target & 0x7fffffffu;
        out.push_back(e);
    }
    return out;
}

std::optional<DirEntry> find_type(PeFile& pe, uint16_t type) {
    for (const DirEntry& e : read_dir(pe, 0))
        if (!e.named && e.id == type && e.is_dir) return e;
    return std::nullopt;
}

// The bytes of the first language of a named resource (a level-2 entry).
QByteArray resource_data(PeFile& pe, const DirEntry& name_entry, uint32_t max_bytes) {
    if (!name_entry.is_dir) return {};
    for (const DirEntry& lang : read_dir(pe, name_entry.offset)) {
        if (lang.is_dir) continue;
        // The leaf record is found relative to the resource root, but the address stored in it is
        // relative to the whole image, so the read of the data does not add the root again.
        const QByteArray leaf = pe.read_rva(pe.resource_rva() + lang.offset, 16);
        uint32_t rva = 0, size = 0;
        if (!read_u32(leaf, 0, rva) || !read_u32(leaf, 4, size)) continue;
        // An unusable language is passed over and the next one tried.
        if (size == 0 || size > max_bytes) continue;
        QByteArray data = pe.read_rva(rva, size);
        if (!data.isEmpty()) return data;
    }
    return {};
}

}  // namespace

QList<IconEntry> read_pe_icon_entries(const QString& path) {
    QList<IconEntry> out;
    try {
        PeFile pe(path);
        if (!pe.open()) return out;
        const auto groups = find_type(pe, kRtGroupIcon);
        const auto icons = find_type(pe, kRtIcon);
        if (!groups || !icons) return out;

        QByteArray group;
        // A group whose data cannot be read does not end the search; the next group is tried.
        for (const DirEntry& g : read_dir(pe, groups->offset)) {
            group = resource_data(pe, g, kMaxGroupBytes);
            if (!group.isEmpty()) break;
        }
        uint16_t reserved = 0, type = 0, count = 0;
        if (!read_u16(group, 0, reserved) || !read_u16(group, 2, type) ||
            !read_u16(group, 4, count) || type != 1)
            return out;

        const std::vector<DirEntry> icon_dir = read_dir(pe, icons->offset);
        qint64 total = 0;
        const int n = std::min<int>(count, kMaxGroupEntries);
        for (int i = 0; i < n; ++i) {
            // Group entries take 14 bytes against 16 in an .ico file, because they end in a 2-byte
            // resource id instead of a 4-byte offset. The third entry starts at 6 + 2 × 14 = 34.
            const qsizetype at = 6 + i * 14;
            if (at + 14 > group.size()) break;
            const auto* p = reinterpret_cast<const unsigned char*>(group.constData()) + at;
            uint16_t planes = 0, bits = 0, id = 0;
            read_u16(group, at + 4, planes);
            read_u16(group, at + 6, bits);
            read_u16(group, at + 12, id);
            for (const DirEntry& e : icon_dir) {
                if (e.named || e.id != id) continue;
                QByteArray data = resource_data(pe, e, kMaxIconBytes);
                // This leaves only the search for the current id. A picture that would push the
                // total over 64 MiB is dropped without being counted, so a smaller later one may
                // still be taken.
                if (data.isEmpty() || total + data.size() > kMaxTotalIconBytes) break;
                total += data.size();
                IconEntry entry;
                entry.width = p[0] == 0 ? 256 : p[0];
                entry.height = p[1] == 0 ? 256 : p[1];
                entry.color_count = p[2];
                entry.planes = planes;
                entry.bit_count = bits;
                entry.data = std::move(data);
                out.append(std::move(entry));
                break;
            }
        }
    } catch (...) {
        // An exception discards the pictures already collected, so callers never see a partial
        // list from it.
        out.clear();
    }
    return out;
}

QList<QImage> read_pe_icon_images(const QString& path) {
    QList<QImage> out;
    for (const IconEntry& e : read_pe_icon_entries(path)) {
        QImage img = decode_icon_entry(e);
        if (!img.isNull()) out.append(std::move(img));
    }
    return out;
}

}  // namespace orvan::services
