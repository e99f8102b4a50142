// Shell links off Windows: the .lnk file is read as bytes and its Windows target mapped through
// the drive table. The Start-menu list exists only on Windows.
#include <cstdint>
#include <fstream>

#include "platform/utf8_append.h"
#include "platform/linux/linux_os.h"
#include "platform/linux/shell_link_format.h"

namespace orvan::platform {

namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kHasLinkTargetIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kForceNoLinkInfo = 0x100;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
// Links are a few kilobytes; the LinkInfo block sits near the start.
constexpr std::streamsize kMaxLinkBytes = 1 << 20;

bool u16_at(std::string_view b, size_t off, std::uint32_t& v) {
    if (off > b.size() || b.size() - off < 2) return false;
    v = static_cast<unsigned char>(b[off]) | (static_cast<unsigned char>(b[off + 1]) << 8);
    return true;
}

bool u32_at(std::string_view b, size_t off, std::uint32_t& v) {
    if (off > b.size() || b.size() - off < 4) return false;
    v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + size_t(i)]);
    return true;
}

// Windows-1252, the code page of the ANSI strings of links made on Western systems.
char32_t cp1252(unsigned char c) {
    static constexpr char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    if (c >= 0x80 && c < 0xA0) return high[c - 0x80];
    return c;
}

// NUL-terminated 8-bit text at `off` inside `block`; false when it runs past the block.
bool ansi_string(std::string_view block, size_t off, std::string& out) {
    out.clear();
    if (off >= block.size()) return false;
    for (size_t i = off; i < block.size(); ++i) {
        const auto c = static_cast<unsigned char>(block[i]);
        if (c == 0) return true;
        append_utf8(out, cp1252(c));
    }
    return false;
}

// NUL-terminated UTF-16LE text at `off` inside `block`.
bool unicode_string(std::string_view block, size_t off, std::string& out) {
    out.clear();
    std::uint32_t high = 0;
    for (size_t i = off;; i += 2) {
        std::uint32_t u = 0;
        if (!u16_at(block, i, u)) return false;
        if (u == 0) break;
        if (high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                high = 0;
                continue;
            }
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
    return true;
}

}  // namespace

std::optional<std::string> parse_shell_link_target(std::string_view b) {
    std::uint32_t header_size = 0, flags = 0;
    if (!u32_at(b, 0, header_size) || header_size != kHeaderSize || b.size() < kHeaderSize)
        return std::nullopt;
    for (size_t i = 0; i < 16; ++i)
        if (static_cast<unsigned char>(b[4 + i]) != kLinkClsid[i]) return std::nullopt;
    if (!u32_at(b, 20, flags)) return std::nullopt;
    size_t pos = kHeaderSize;
    if (flags & kHasLinkTargetIdList) {
        std::uint32_t idlist_size = 0;
        if (!u16_at(b, pos, idlist_size)) return std::nullopt;
        pos += 2 + idlist_size;
    }
    if (!(flags & kHasLinkInfo) || (flags & kForceNoLinkInfo)) return std::nullopt;
    std::uint32_t info_size = 0, info_header = 0, info_flags = 0, base_off = 0, suffix_off = 0;
    if (!u32_at(b, pos, info_size) || info_size < 0x1C || info_size > b.size() - pos)
        return std::nullopt;
    const std::string_view info = b.substr(pos, info_size);
    if (!u32_at(info, 4, info_header) || !u32_at(info, 8, info_flags) ||
        !u32_at(info, 16, base_off) || !u32_at(info, 24, suffix_off))
        return std::nullopt;
    if (info_header < 0x1C || info_header > info_size) return std::nullopt;
    if (!(info_flags & kVolumeIdAndLocalBasePath)) return std::nullopt;
    std::string base, suffix;
    std::uint32_t base_off_u = 0, suffix_off_u = 0;
    if (info_header >= 0x24 && u32_at(info, 28, base_off_u) && base_off_u != 0) {
        if (!unicode_string(info, base_off_u, base)) return std::nullopt;
        if (u32_at(info, 32, suffix_off_u) && suffix_off_u != 0 &&
            !unicode_string(info, suffix_off_u, suffix))
            return std::nullopt;
    } else {
        if (!ansi_string(info, base_off, base)) return std::nullopt;
        if (suffix_off != 0 && !ansi_string(info, suffix_off, suffix)) return std::nullopt;
    }
    if (base.empty()) return std::nullopt;
    if (!suffix.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    return base + suffix;
}

std::optional<std::string> LinuxOs::read_shell_link(const std::filesystem::path& link) const {
    std::ifstream in(link, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<size_t>(kMaxLinkBytes), '\0');
    in.read(bytes.data(), kMaxLinkBytes);
    bytes.resize(static_cast<size_t>(in.gcount()));
    auto target = parse_shell_link_target(bytes);
    if (!target) return std::nullopt;
    auto native = from_windows_path(*target);
    if (!native) return std::nullopt;
    return native->string();
}

OpResult LinuxOs::create_shell_link(const std::filesystem::path& link, const std::string& target,
                                    const std::string& args, const std::string& workdir, const std::string& icon) {
    return Os::create_shell_link(link, target, args, workdir, icon);
}

std::optional<std::string> LinuxOs::start_menu_apps_json() const {
    return std::nullopt;  // the Start menu exists only on Windows
}

}  // namespace orvan::platform
