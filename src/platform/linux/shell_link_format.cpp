// Reader of the binary shell-link format. Every offset read from the file is checked against the
// bytes of the structure that holds it before use.
#include "platform/linux/shell_link_format.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/utf8_append.h"

namespace orvan::platform {

namespace {

// Turns the bytes of a .lnk file into the Windows path it points to, or a message saying why there
// is none. LinkParser walks the file once in the order its parts are stored (header, item ID list,
// LinkInfo, strings, extra data), since the start of each part follows from the length of the one
// before. On the way it fills up to three candidate paths, and run() picks one after the walk, so
// a structural error late in the file discards candidates found earlier. Each candidate remembers
// whether UTF-16 or 8-bit text supplied it.
constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// {20D04FE0-3AEA-1069-A2D8-08002B30309D}, the computer folder: drives follow it.
constexpr unsigned char kMyComputerClsid[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

// Link flags.
constexpr std::uint32_t kHasLinkTargetIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kHasName = 0x4;
constexpr std::uint32_t kHasRelativePath = 0x8;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kForceNoLinkInfo = 0x100;
constexpr std::uint32_t kHasExpString = 0x200;

// LinkInfo flags and the network block's.
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
constexpr std::uint32_t kValidDevice = 0x1;

constexpr std::uint32_t kEnvironmentBlockSignature = 0xA0000001;
// The size counts the block's own 8-byte head: 0x314 is 788, which leaves 780 bytes, 260 for the
// 8-bit text and 520 for the UTF-16 one.
constexpr std::uint32_t kEnvironmentBlockSize = 0x314;
constexpr size_t kMaxPath = 260;

// The extension block of a file-entry item that holds its long UTF-16 name.
constexpr std::uint32_t kFileEntryExtensionSignature = 0xBEEF0004;

bool u16_at(std::string_view b, size_t off, std::uint32_t& v) {
    // The first test keeps the subtraction from wrapping when `off` lies past the end. On failure
    // `v` keeps its value, so callers that ignore the result rely on having set it to 0.
    if (off > b.size() || b.size() - off < 2) return false;
    v = static_cast<unsigned char>(b[off]) | (static_cast<unsigned char>(b[off + 1]) << 8);
    return true;
}

bool u32_at(std::string_view b, size_t off, std::uint32_t& v) {
    if (off > b.size() || b.size() - off < 4) return false;
    v = 0;
    // Little-endian: the highest byte goes in first, so 4C 00 00 00 reads as 0x4C.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + size_t(i)]);
    return true;
}

// A name read from the link, and whether it came from a UTF-16 form (exact whatever the code
// page of the machine that wrote it).
struct Name {
    std::string text;
    bool unicode = false;
};

// The bytes of the NUL-terminated 8-bit text at `off` inside `block`; false when it runs past
// the block.
bool ansi_bytes(std::string_view block, size_t off, std::string_view& out) {
    if (off >= block.size()) return false;
    // The NUL has to lie inside the block; without this rule a name could run on into the
    // structure that follows.
    const size_t end = block.find('\0', off);
    if (end == std::string_view::npos) return false;
    out = block.substr(off, end - off);
    return true;
}

// NUL-terminated UTF-16LE text at `off` inside `block`, as UTF-8; `units` gets its length in
// code units (without the NUL).
bool unicode_string(std::string_view block, size_t off, std::string& out, size_t* units = nullptr) {
    out.clear();
    std::uint32_t high = 0;
    size_t n = 0;
    // `n` advances with `i` even on `continue`, so a surrogate pair counts as two units and the
    // caller can compute the byte length from it.
    for (size_t i = off;; i += 2, ++n) {
        std::uint32_t u = 0;
        if (!u16_at(block, i, u)) return false;
        if (u == 0) break;
        if (high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                high = 0;
                continue;
            }
            // The pending high half had no partner. It becomes U+FFFD, and the current unit is
            // then handled on its own below.
            append_utf8(out, 0xFFFD);
            high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            high = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            append_utf8(out, 0xFFFD);
        else
            append_utf8(out, u);
    }
    if (high) append_utf8(out, 0xFFFD);
    if (units) *units = n;
    return true;
}

// A fixed-size text field: up to its first NUL, or the whole field.
std::string_view field_text(std::string_view field, size_t unit) {
    // Steps by whole units, so the zero high byte of a UTF-16 letter (43 00) does not end the
    // text; two zero bytes at an even offset do.
    for (size_t i = 0; i + unit <= field.size(); i += unit) {
        bool zero = true;
        for (size_t k = 0; k < unit; ++k) zero = zero && field[i + k] == '\0';
        if (zero) return field.substr(0, i);
    }
    return field;
}

// Without a base there is no path, whatever the suffix holds. "C:\dir" and "a.txt" give
// "C:\dir\a.txt", and the result counts as Unicode only when both parts do.
std::optional<Name> joined(const std::optional<Name>& base, const std::optional<Name>& suffix) {
    if (!base || base->text.empty()) return std::nullopt;
    Name out = *base;
    if (suffix && !suffix->text.empty()) {
        if (out.text.back() != '\\' && out.text.back() != '/') out.text += '\\';
        out.text += suffix->text;
        out.unicode = out.unicode && suffix->unicode;
    }
    return out;
}

// One parser serves one link: it keeps a view of the bytes and a reference to the reading options,
// so both must outlive it.
class LinkParser {
public:
    LinkParser(std::string_view bytes, const ShellLinkReading& reading) : m_b(bytes), m_reading(reading) {}

    ShellLinkTarget run() {
        if (!read_structure()) return {std::nullopt, m_error};
        // UTF-16 forms first, then the same sources read through the code page.
        for (bool unicode : {true, false}) {
            // The order of this list is the priority within one pass. An 8-bit environment target
            // therefore loses to a UTF-16 item ID list path, but wins over an 8-bit one.
            for (const auto* name : {&m_env, &m_id_list, &m_link_info}) {
                if (*name && (*name)->unicode == unicode && !(*name)->text.empty())
                    return {(*name)->text, {}};
            }
        }
        if (!m_error.empty()) return {std::nullopt, m_error};
        return {std::nullopt, "le raccourci ne désigne aucun fichier"};
    }

private:
    bool fail(const char* why) {
        m_error = why;
        return false;
    }

    std::string decode(std::string_view bytes) const {
        return decode_code_page(bytes, m_reading.ansi_code_page);
    }

    bool read_structure() {
        std::uint32_t header_size = 0;
        if (!u32_at(m_b, 0, header_size) || header_size != kHeaderSize || m_b.size() < kHeaderSize)
            return fail("ce fichier n'est pas un raccourci");
        for (size_t i = 0; i < 16; ++i)
            if (static_cast<unsigned char>(m_b[4 + i]) != kLinkClsid[i])
                return fail("ce fichier n'est pas un raccourci");
        // The result can be ignored because the header was checked to be complete. The flags
        // decide which of the parts below are present, so they must be read before `pos` moves on.
        u32_at(m_b, 20, m_flags);
        size_t pos = kHeaderSize;
        if (m_flags & kHasLinkTargetIdList) {
            std::uint32_t size = 0;
            // This size leaves out its own two bytes, hence the extra 2 here and in the step past
            // the list.
            if (!u16_at(m_b, pos, size) || size > m_b.size() - pos - 2)
                return fail("raccourci tronqué dans la liste d'éléments");
            if (!read_id_list(m_b.substr(pos + 2, size))) return false;
            pos += 2 + size;
        }
        if (m_flags & kHasLinkInfo) {
            std::uint32_t size = 0;
            // Unlike the list's size, this one includes its own four bytes. The minimum of 0x1C
            // covers the seven 32-bit fields that read_link_info reads without checking.
            if (!u32_at(m_b, pos, size) || size < 0x1C || size > m_b.size() - pos)
                return fail("raccourci tronqué dans le bloc LinkInfo");
            // A link can carry the block and ask for it to be ignored; its bytes are still stepped
            // over so that the strings are found.
            if (!(m_flags & kForceNoLinkInfo) && !read_link_info(m_b.substr(pos, size))) return false;
            pos += size;
        }
        // The strings don't contribute to the target, but their lengths have to be followed to
        // reach the extra data.
        if (!skip_strings(pos)) return false;
        return read_extra_data(pos);
    }

    // ---- item ID list -----------------------------------------------------------------
    bool read_id_list(std::string_view list) {
        std::vector<std::string_view> items;
        for (size_t pos = 0;;) {
            std::uint32_t size = 0;
            if (!u16_at(list, pos, size)) return fail("liste d'éléments du raccourci tronquée");
            if (size == 0) break;
            // An item's size includes its own two bytes, so 3 is the least that leaves a type byte
            // at index 2. The check also keeps the loop advancing.
            if (size < 3 || size > list.size() - pos) return fail("élément du raccourci hors de sa liste");
            items.push_back(list.substr(pos, size));
            pos += size;
        }
        size_t i = 0;
        // The root item is optional: a list may begin directly with the drive. Returning true
        // without a path is no error, since the other sources can still name the target.
        if (i < items.size() && static_cast<unsigned char>(items[i][2]) == 0x1F) {
            // A root folder: only the computer folder leads to drives.
            if (items[i].size() < 20 ||
                std::string_view(items[i]).substr(4, 16) !=
                    std::string_view(reinterpret_cast<const char*>(kMyComputerClsid), 16))
                return true;
            ++i;
        }
        if (i >= items.size()) return true;
        const auto volume = items[i];
        const auto volume_type = static_cast<unsigned char>(volume[2]);
        std::string_view root;
        // The upper bits of the type give the kind of item: 0x2F & 0x70 is 0x20, a volume, whose
        // text such as "C:\" starts at byte 3.
        if ((volume_type & 0x70) != 0x20 || !ansi_bytes(volume, 3, root) || root.size() < 2 ||
            root[1] != ':' || !((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z')))
            return true;  // not a drive: a shell folder, a network place, …
        // A drive letter is plain ASCII, the same in any code page read here, so the path starts
        // as exact and loses that mark at the first 8-bit name.
        Name path{std::string(root.substr(0, 2)) + '\\', true};
        for (++i; i < items.size(); ++i) {
            // Types such as 0x31 and 0x32 both mask to 0x30, a file entry. Another kind of item
            // means the list leaves the file system, and the partial path is dropped.
            if ((static_cast<unsigned char>(items[i][2]) & 0x70) != 0x30) return true;
            Name name;
            if (!file_entry_name(items[i], name)) return false;
            if (path.text.back() != '\\') path.text += '\\';
            path.text += name.text;
            path.unicode = path.unicode && name.unicode;
        }
        // Stored only once the whole list has been walked, so a half-built path is never a
        // candidate.
        m_id_list = std::move(path);
        return true;
    }

    // The name of a file-entry item: the long UTF-16 name of its extension block, else its
    // primary name (UTF-16 when the item says so, else 8-bit).
    bool file_entry_name(std::string_view item, Name& out) {
        constexpr size_t kPrimaryName = 14;  // size, type, unknown, file size, time, attributes
        const bool wide = static_cast<unsigned char>(item[2]) & 0x04;
        size_t after = 0;
        if (wide) {
            size_t units = 0;
            if (!unicode_string(item, kPrimaryName, out.text, &units))
                return fail("nom d'élément du raccourci non terminé");
            out.unicode = true;
            // Steps over the name and its two-byte NUL: 5 units end at 14 + 2 * 6 = 26.
            after = kPrimaryName + 2 * (units + 1);
        } else {
            std::string_view raw;
            if (!ansi_bytes(item, kPrimaryName, raw)) return fail("nom d'élément du raccourci non terminé");
            out.text = decode(raw);
            out.unicode = false;
            after = kPrimaryName + raw.size() + 1;
            // An extension block starts on an even offset: an 8-character name ends at 14 + 8 + 1
            // = 23, which becomes 24.
            after += after & 1;
        }
        // The item's last two bytes give its first extension block; older writers put it right
        // after the primary name.
        std::uint32_t last = 0;
        u16_at(item, item.size() - 2, last);
        // Both places are only guesses until extension_long_name accepts the block there. If
        // neither holds a usable name, the primary name already in `out` stands.
        for (size_t off : {size_t(last), after}) {
            std::string long_name;
            if (extension_long_name(item, off, long_name) && !long_name.empty()) {
                out = {std::move(long_name), true};
                break;
            }
        }
        return true;
    }

    static bool extension_long_name(std::string_view item, size_t off, std::string& out) {
        std::uint32_t size = 0, version = 0, signature = 0;
        // An offset below 14 would fall inside the item's fixed fields, which also rejects
        // trailing bytes of zero. The block's size must fit in what is left of the item.
        if (off < 14 || !u16_at(item, off, size) || !u16_at(item, off + 2, version) ||
            !u32_at(item, off + 4, signature) || size < 8 || size > item.size() - off)
            return false;
        // Windows signs the block; Wine leaves version and signature zero (its names sit where
        // those of version 3 do).
        if (signature != kFileEntryExtensionSignature && !(signature == 0 && version == 0)) return false;
        // The fixed fields before the name grew with the block's version, so a wrong choice here
        // would read numbers as text. Versions below 7 share offset 20.
        const size_t name_off = version >= 9 ? 46 : version == 8 ? 42 : version == 7 ? 38 : 20;
        return unicode_string(item.substr(off, size), name_off, out);
    }

    // ---- LinkInfo ---------------------------------------------------------------------
    bool read_link_info(std::string_view info) {
        std::uint32_t header = 0, flags = 0, base_off = 0, net_off = 0, suffix_off = 0;
        // These five reads can't fail, as the caller passes at least 0x1C bytes and the last field
        // ends at byte 28.
        u32_at(info, 4, header);
        u32_at(info, 8, flags);
        u32_at(info, 16, base_off);
        u32_at(info, 20, net_off);
        u32_at(info, 24, suffix_off);
        if (header < 0x1C || header > info.size()) return fail("en-tête LinkInfo incohérent");
        // The two UTF-16 offsets exist only in a header of 0x24 bytes or more: 28 for the common
        // fields plus 4 for each offset. With a shorter header those bytes are already data and
        // must not be taken as offsets.
        const bool wide_fields = header >= 0x24;
        std::uint32_t base_off_u = 0, suffix_off_u = 0;
        if (wide_fields) {
            u32_at(info, 28, base_off_u);
            u32_at(info, 32, suffix_off_u);
        }
        std::optional<Name> suffix;
        if (!read_string_pair(info, suffix_off, suffix_off_u, suffix)) return false;

        std::optional<Name> base;
        // With both flags set the local path wins and the network block isn't read. With neither,
        // `base` stays empty and joined() yields no path.
        if (flags & kVolumeIdAndLocalBasePath) {
            if (!read_string_pair(info, base_off, base_off_u, base)) return false;
        } else if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
            if (!read_network_link(info, net_off, base)) return false;
        }
        m_link_info = joined(base, suffix);
        return true;
    }

    // The UTF-16 string at `wide_off` when there is one, else the 8-bit one at `ansi_off`
    // (offsets of 0 are absent).
    bool read_string_pair(std::string_view block, std::uint32_t ansi_off, std::uint32_t wide_off,
                          std::optional<Name>& out) {
        if (wide_off != 0) {
            Name n{{}, true};
            if (!unicode_string(block, wide_off, n.text)) return fail("chemin du raccourci hors de son bloc");
            out = std::move(n);
            return true;
        }
        if (ansi_off != 0) {
            std::string_view raw;
            if (!ansi_bytes(block, ansi_off, raw)) return fail("chemin du raccourci hors de son bloc");
            out = Name{decode(raw), false};
        }
        return true;
    }

    // CommonNetworkRelativeLink: the mapped drive ("Z:") when it names one, else the share.
    bool read_network_link(std::string_view info, std::uint32_t off, std::optional<Name>& out) {
        std::uint32_t size = 0, flags = 0, net_name = 0, device = 0;
        // An offset of 0 is an error here, not an absence, because the flag has promised the
        // block.
        if (off == 0 || !u32_at(info, off, size) || size < 0x14 || size > info.size() - off)
            return fail("bloc réseau du raccourci hors de LinkInfo");
        // Offsets inside the network block count from its own start, so names are read from this
        // slice and can't reach beyond it.
        const auto net = info.substr(off, size);
        u32_at(net, 4, flags);
        u32_at(net, 8, net_name);
        u32_at(net, 12, device);
        std::uint32_t net_name_u = 0, device_u = 0;
        // The fixed fields take 0x14 bytes. A name that starts later leaves room for the two
        // UTF-16 offsets at 20 and 24; at exactly 0x14 those bytes are the name itself.
        if (net_name > 0x14) {
            u32_at(net, 20, net_name_u);
            u32_at(net, 24, device_u);
        }
        if (flags & kValidDevice) return read_string_pair(net, device, device_u, out);
        return read_string_pair(net, net_name, net_name_u, out);
    }

    // ---- string data and extra data -----------------------------------------------------
    bool skip_strings(size_t& pos) {
        // Lengths are stored in characters: 5 characters take 2 + 10 bytes in a Unicode link and 2
        // + 5 in an 8-bit one.
        const size_t unit = (m_flags & kIsUnicode) ? 2 : 1;
        for (std::uint32_t f : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
            if (!(m_flags & f)) continue;
            std::uint32_t count = 0;
            if (!u16_at(m_b, pos, count) || count * unit > m_b.size() - pos - 2)
                return fail("raccourci tronqué dans ses textes");
            pos += 2 + count * unit;
        }
        return true;
    }

    bool read_extra_data(size_t pos) {
        while (true) {
            std::uint32_t size = 0, signature = 0;
            if (!u32_at(m_b, pos, size) || size < 4) return true;  // terminal block (or none)
            // A block has at least its size and signature. The lower bound also guarantees
            // progress, and the upper one keeps `pos` within the file.
            if (size < 8 || size > m_b.size() - pos) return fail("bloc de données du raccourci tronqué");
            u32_at(m_b, pos + 4, signature);
            if (signature == kEnvironmentBlockSignature) {
                // The exact size is what lets read_environment cut both fixed fields out of the
                // block without checks of its own.
                if (size != kEnvironmentBlockSize) return fail("bloc de variables du raccourci incohérent");
                if (m_flags & kHasExpString) read_environment(m_b.substr(pos + 8, size - 8));
            }
            pos += size;
        }
    }

    void read_environment(std::string_view block) {
        const auto ansi = field_text(block.substr(0, kMaxPath), 1);
        const auto wide = field_text(block.substr(kMaxPath, 2 * kMaxPath), 2);
        Name raw;
        if (!wide.empty()) {
            // field_text has removed the NUL, or the field was full and had none, while
            // unicode_string fails without one; two zero bytes are added to a copy.
            std::string terminated(wide);
            terminated.append(2, '\0');
            unicode_string(terminated, 0, raw.text);
            raw.unicode = true;
        } else {
            raw.text = decode(ansi);
        }
        // A variable that can't be expanded leaves this candidate empty, and the choice falls to
        // the item ID list or LinkInfo.
        if (auto expanded = expand(raw.text)) m_env = Name{std::move(*expanded), raw.unicode};
    }

    // `%name%` replaced by the variable's value; no value when a variable is unknown.
    std::optional<std::string> expand(const std::string& text) const {
        // "%windir%\notepad.exe" with windir set to "C:\windows" gives "C:\windows\notepad.exe". A
        // single "%" without a partner is kept as text, whereas "%%" is an empty name and gives no
        // value.
        std::string out;
        size_t i = 0;
        while (i < text.size()) {
            const size_t open = text.find('%', i);
            if (open == std::string::npos) break;
            const size_t close = text.find('%', open + 1);
            if (close == std::string::npos) break;
            out.append(text, i, open - i);
            const std::string name = text.substr(open + 1, close - open - 1);
            std::optional<std::string> value;
            if (!name.empty() && m_reading.variable) value = m_reading.variable(name);
            if (!value) return std::nullopt;
            out += *value;
            i = close + 1;
        }
        out.append(text, i, std::string::npos);
        return out;
    }

    std::string_view m_b;
    const ShellLinkReading& m_reading;
    std::uint32_t m_flags = 0;
    std::string m_error;
    std::optional<Name> m_env, m_id_list, m_link_info;
};

}  // namespace

std::string decode_code_page(std::string_view bytes, unsigned code_page) {
    std::string out;
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Pure ASCII is returned as it is, without opening a converter, whatever code page was asked
    // for.
    if (ascii) return std::string(bytes);
    const std::string name = code_page == 65001 ? "UTF-8" : "CP" + std::to_string(code_page);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // With no converter at all, each byte becomes the code point of the same number, so 0xE9
        // reads as U+00E9.
        for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
        return out;
    }
    std::string in(bytes);
    char* src = in.data();
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        // Kept before the error check: iconv may have converted part of the input before it
        // stopped. A full buffer (E2BIG) just leads to another round.
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte the code page does not define, or a sequence cut at the end.
            append_utf8(out, 0xFFFD);
            // Skipping one byte makes the loop end even when the rest of the text can't be
            // decoded.
            ++src;
            --left;
            // Returns the converter to its initial state, so the bad sequence doesn't affect the
            // bytes after it.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

ShellLinkTarget parse_shell_link(std::string_view bytes, const ShellLinkReading& reading) {
    return LinkParser(bytes, reading).run();
}

std::optional<std::string> parse_shell_link_target(std::string_view bytes, const ShellLinkReading& reading) {
    return parse_shell_link(bytes, reading).path;
}

}  // namespace orvan::platform
