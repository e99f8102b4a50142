/*
 * Builds, as raw bytes or text, the files the discovery tests read, and sets up the drives and
 * registry they look in. The byte builders append little-endian fields to a string and go back to
 * patch sizes and offsets once these are known; link_bytes() then joins finished blocks into one
 * shell link. RegFileWriter gathers keys in memory, and the same description can go out as regedit
 * text, as Wine text or, through RegistryFixture on Windows, as real keys. The fixtures exist
 * twice: off Windows they use folders and environment variables under the test's root, on Windows
 * real drive roots and registry keys that their destructors take back.
 */
#include "support/discovery_fixtures.h"

#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif
#include <gtest/gtest.h>

#include "core/utils/text.h"
#include "platform/path_text.h"
#include "support/test_env.h"
#ifdef _WIN32
#include "platform/windows/wide.h"
#endif

namespace orvan::testing {

namespace fs = std::filesystem;

namespace {

// Low byte first whatever the host's byte order, and bits above the sixteenth are dropped: 0x12345
// appends 45 23.
void put_u16(std::string& b, std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Overwrites four bytes that must already be there, since operator[] checks no bounds: the
// builders write a zero as a placeholder and patch it here.
void set_u32(std::string& b, size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Adds neither a byte-order mark nor a terminator; callers that need them add them.
std::string utf16le(const std::string& utf8) {
    std::string out;
    for (char32_t cp : text::to_u32(utf8)) {
        // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600 after the subtraction,
        // whose upper ten bits give D83D and lower ten DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put_u16(out, 0xD800 + (cp >> 10));
            put_u16(out, 0xDC00 + (cp & 0x3FF));
        } else {
            put_u16(out, cp);
        }
    }
    return out;
}

// Code points up to U+00FF as single bytes (the fixtures use Latin-1 names only).
std::string latin1(const std::string& utf8) {
    std::string out;
    for (char32_t cp : text::to_u32(utf8)) out += static_cast<char>(cp <= 0xFF ? cp : '?');
    return out;
}

// Replaces a file that is already there. Binary mode matters on Windows, where text mode would
// turn each \n into \r\n, shifting offsets in a link and doubling the \r that regedit text already
// has.
void write_bytes(const fs::path& file, const std::string& bytes) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Going byte by byte is fine for UTF-8, as a backslash or quote byte never occurs inside a
// multi-byte sequence. C:\Games becomes C:\\Games.
std::string regedit_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// What needs a backslash depends on the delimiters around the text: brackets in a key name, quotes
// in a value name or string. This test comes before the ASCII one, which would otherwise let those
// characters through bare.
std::string wine_escape(const std::string& s, bool key_name) {
    std::string out;
    for (char32_t cp : text::to_u32(s)) {
        if (cp == '\\' || (!key_name && cp == '"') || (key_name && (cp == '[' || cp == ']'))) {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            char buf[16];
            // At least four hex digits, so é is written as \x00e9.
            std::snprintf(buf, sizeof buf, "\\x%04x", static_cast<unsigned>(cp));
            out += buf;
        }
    }
    return out;
}

}  // namespace

// A reader finds the blocks by the flags and by their fixed order, so the flag bits and the
// appends below must stay in step. Presence bits are only added to parts.flags: a caller can set
// further bits but cannot hide a block it passed.
std::string link_bytes(const LinkParts& parts) {
    std::string b;
    put_u32(b, 0x4C);
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    b.append(reinterpret_cast<const char*>(clsid), 16);
    // 0x80 says that the string data is UTF-16, which is how the arguments are written below.
    std::uint32_t flags = parts.flags | 0x80;
    if (!parts.id_list.empty()) flags |= 0x1;
    if (!parts.link_info.empty()) flags |= 0x2;
    if (!parts.arguments.empty()) flags |= 0x20;
    if (!parts.env.empty()) flags |= 0x200;
    put_u32(b, flags);
    // Size, class ID and flags take 24 bytes so far, so 52 zero bytes bring the header to its full
    // 76.
    b.append(0x4C - b.size(), '\0');  // attributes, times, size, icon, show command, hot key
    if (!parts.id_list.empty()) {
        // The size counts the two-byte terminator but not the size field itself: the 20 bytes of
        // id_computer() give 22.
        put_u16(b, static_cast<std::uint32_t>(parts.id_list.size() + 2));
        b += parts.id_list;
        put_u16(b, 0);
    }
    b += parts.link_info;
    if (!parts.arguments.empty()) {
        const std::string text = utf16le(parts.arguments);
        // The prefix counts UTF-16 units, not bytes, and no terminator follows: "-w" is stored as
        // 2 and then four bytes.
        put_u16(b, static_cast<std::uint32_t>(text.size() / 2));
        b += text;
    }
    b += parts.env;
    // Each extra block starts with its own size, so a size of zero ends the list, whether or not
    // an environment block came before.
    b.append(4, '\0');  // terminal block
    return b;
}

// The first two bytes are the item's own size, 0x14 for 20 bytes. The length is passed to the
// string because the data holds zero bytes, at which a plain C string would end.
std::string id_computer() {
    const unsigned char raw[] = {0x14, 0x00, 0x1f, 0x50, 0xe0, 0x4f, 0xd0, 0x20, 0xea, 0x3a,
                                 0x69, 0x10, 0xa2, 0xd8, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d};
    return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

// A fixed 25 bytes, size field included: two of size, one of type, three for "C:\", and 19 zeros
// of padding.
std::string id_drive(char letter) {
    std::string item;
    put_u16(item, 0x19);
    item += '\x2f';
    item += std::string(1, letter) + ":\\";
    item.resize(0x19, '\0');
    return item;
}

// The item is a fixed part, the 8-bit name and, for a non-empty long name, an extension block.
// Both the item and the block begin with a size that is patched once their last byte is in place.
std::string id_file_entry(const std::string& primary, const std::string& long_name, bool folder,
                          unsigned version) {
    std::string item;
    put_u16(item, 0);  // size, set below
    item += static_cast<char>(folder ? 0x31 : 0x32);
    item += '\0';
    put_u32(item, 0);                   // file size
    put_u32(item, 0x5D951234);          // modification time
    put_u16(item, folder ? 0x10 : 0x20);  // attributes
    item += primary + '\0';
    // The extension block has to start at an even offset. The fixed part is 14 bytes, so "a.exe"
    // with its NUL ends at 20 and needs no padding, while "ab.exe" ends at 21 and gets one byte.
    if (item.size() % 2) item += '\0';
    if (!long_name.empty()) {
        const size_t ext = item.size();
        // Where the long name starts, counted from the block's start; newer versions have more
        // fields before it. The fields written below take 18 bytes and the resize fills the gap
        // with zeros: 2 for version 3, 28 for version 9.
        const size_t name_off = version >= 9 ? 46 : version == 8 ? 42 : version == 7 ? 38 : 20;
        put_u16(item, 0);  // size, set below
        put_u16(item, version);
        put_u32(item, 0xBEEF0004);
        put_u32(item, 0x5D951234);  // creation, last access
        put_u32(item, 0x5D951234);
        put_u16(item, static_cast<std::uint32_t>(name_off));
        item.resize(ext + name_off, '\0');
        item += utf16le(long_name) + std::string(2, '\0');
        // The block closes with its own offset within the item, which lets a reader that starts
        // from the item's end find it. It belongs to the block, so the size is taken after it.
        put_u16(item, static_cast<std::uint32_t>(ext));
        const size_t ext_size = item.size() - ext;
        item[ext] = static_cast<char>(ext_size & 0xFF);
        item[ext + 1] = static_cast<char>(ext_size >> 8);
    }
    // Patched last so that it covers the extension block too; the field holds 16 bits, low byte
    // first.
    item[0] = static_cast<char>(item.size() & 0xFF);
    item[1] = static_cast<char>(item.size() >> 8);
    return item;
}

// Offsets count from the start of the block. Their slots stay zero until the piece they point at
// is about to be appended, so info.size() at that moment is the offset to store; moving an append
// without its set_u32 would break the link between them.
std::string link_info_local(const std::string& base, const std::string& suffix, bool unicode, bool raw) {
    // Header, an empty VolumeID, then the paths.
    std::string info;
    const std::uint32_t header = unicode ? 0x24 : 0x1C;
    put_u32(info, 0);  // size, set below
    put_u32(info, header);
    put_u32(info, 0x1);  // VolumeIDAndLocalBasePath
    put_u32(info, 0);    // VolumeIDOffset, set below
    put_u32(info, 0);    // LocalBasePathOffset
    put_u32(info, 0);    // CommonNetworkRelativeLinkOffset
    put_u32(info, 0);    // CommonPathSuffixOffset
    // Two more slots, at 28 and 32, for the offsets of the UTF-16 paths. They are what makes the
    // header 0x24 bytes long and not 0x1C.
    if (unicode) {
        put_u32(info, 0);
        put_u32(info, 0);
    }
    // The VolumeID follows the header directly, so this stores 28, or 36 with the UTF-16 slots.
    set_u32(info, 12, static_cast<std::uint32_t>(info.size()));
    put_u32(info, 0x10);  // VolumeID: size, drive type, serial, label offset
    put_u32(info, 3);
    put_u32(info, 0x1234);
    put_u32(info, 0x10);
    info += '\0';
    set_u32(info, 16, static_cast<std::uint32_t>(info.size()));
    info += (raw ? base : latin1(base)) + '\0';
    // The suffix is written even when empty, as a lone NUL, so its offset points at a valid
    // string.
    set_u32(info, 24, static_cast<std::uint32_t>(info.size()));
    info += (raw ? suffix : latin1(suffix)) + '\0';
    // The UTF-16 copies keep what Latin-1 cannot: € (U+20AC) turns into ? in the 8-bit path above
    // but stays itself here.
    if (unicode) {
        set_u32(info, 28, static_cast<std::uint32_t>(info.size()));
        info += utf16le(base) + std::string(2, '\0');
        set_u32(info, 32, static_cast<std::uint32_t>(info.size()));
        info += utf16le(suffix) + std::string(2, '\0');
    }
    set_u32(info, 0, static_cast<std::uint32_t>(info.size()));
    return info;
}

// The share block is built on its own first, because its offsets count from its own start while
// those of the outer block count from the outer start.
std::string link_info_network(const std::string& net_name, const std::string& device,
                              const std::string& suffix) {
    std::string net;
    put_u32(net, 0);  // size, set below
    put_u32(net, (device.empty() ? 0 : 0x1) | 0x2);  // ValidDevice, ValidNetType
    // Five four-byte fields come first, so the share name starts at 20.
    put_u32(net, 0x14);                              // NetNameOffset
    put_u32(net, 0);                                 // DeviceNameOffset, set below
    put_u32(net, 0x00020000);                        // provider: LAN Manager
    net += latin1(net_name) + '\0';
    if (!device.empty()) {
        // With the share \\srv\share, 11 characters and a NUL, the device name lands at 20 + 12 =
        // 32. Without a device the slot stays zero and the ValidDevice bit is off.
        set_u32(net, 12, static_cast<std::uint32_t>(net.size()));
        net += latin1(device) + '\0';
    }
    set_u32(net, 0, static_cast<std::uint32_t>(net.size()));

    std::string info;
    put_u32(info, 0);
    put_u32(info, 0x1C);
    put_u32(info, 0x2);  // CommonNetworkRelativeLinkAndPathSuffix
    put_u32(info, 0);    // no VolumeID
    put_u32(info, 0);    // no local base path
    put_u32(info, 0x1C);
    // The suffix comes right after the share block: one of 35 bytes puts it at 28 + 35 = 63.
    put_u32(info, static_cast<std::uint32_t>(0x1C + net.size()));
    info += net + latin1(suffix) + '\0';
    set_u32(info, 0, static_cast<std::uint32_t>(info.size()));
    return info;
}

// The block has a fixed size: 8 bytes of size and signature, 260 of 8-bit text and 520 of UTF-16
// make 788, or 0x314. Each text is cut at 259 units so that the zero padding leaves room for a
// terminator.
std::string env_block(const std::string& ansi, const std::string& unicode) {
    std::string block;
    put_u32(block, 0x314);
    put_u32(block, 0xA0000001);
    std::string a = ansi.substr(0, 259);
    a.resize(260, '\0');
    std::string u = utf16le(unicode).substr(0, 518);
    u.resize(520, '\0');
    return block + a + u;
}

// Only the LinkInfo names the target; the ID list is there to be passed over.
std::string shell_link_bytes(const std::string& target, const LinkOptions& opt) {
    LinkParts parts;
    // One meaningless item (the computer folder alone) when an ID list is asked for.
    if (opt.with_id_list) parts.id_list = id_computer();
    parts.link_info = link_info_local(target, opt.common_suffix, opt.unicode);
    return link_bytes(parts);
}

void write_shell_link(const fs::path& file, const std::string& target, const LinkOptions& opt) {
    write_bytes(file, shell_link_bytes(target, opt));
}

// Starts the key that the following sz(), expand_sz(), dword() and raw() calls fill, so it must
// come before them: they use m_keys.back(), which is undefined on an empty list. Giving the same
// name again starts a second section and does not merge the two.
RegFileWriter& RegFileWriter::key(const std::string& name) {
    m_keys.push_back(Key{name, {}, {}});
    return *this;
}
RegFileWriter& RegFileWriter::sz(const std::string& name, const std::string& value) {
    // The kind is a tag that both writers and RegistryFixture compare as text, so a new kind needs
    // a branch in each of them.
    m_keys.back().values.push_back(Value{name, "sz", value, 0});
    return *this;
}
RegFileWriter& RegFileWriter::expand_sz(const std::string& name, const std::string& value) {
    m_keys.back().values.push_back(Value{name, "expand", value, 0});
    return *this;
}
RegFileWriter& RegFileWriter::dword(const std::string& name, std::uint32_t value) {
    m_keys.back().values.push_back(Value{name, "dword", "", value});
    return *this;
}
// Raw lines are kept apart from the values and come out after all values of the key, whatever the
// order of the calls.
RegFileWriter& RegFileWriter::raw(const std::string& line) {
    m_keys.back().raw.push_back(line);
    return *this;
}

void RegFileWriter::write_regedit(const fs::path& file, bool utf16) const {
    std::string t = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const auto& k : m_keys) {
        t += "[" + k.name + "]\r\n";
        for (const auto& v : k.values) {
            // An empty name stands for the key's default value, written as a bare @.
            t += v.name.empty() ? "@=" : "\"" + regedit_escape(v.name) + "\"=";
            if (v.kind == "sz") {
                t += "\"" + regedit_escape(v.data) + "\"";
            } else if (v.kind == "dword") {
                char buf[16];
                // Eight hex digits with leading zeros: 255 gives dword:000000ff.
                std::snprintf(buf, sizeof buf, "dword:%08x", v.number);
                t += buf;
            } else {
                // hex(2): UTF-16LE with its terminating NUL, wrapped like regedit does.
                const std::string bytes = utf16le(v.data) + std::string(2, '\0');
                t += "hex(2):";
                for (size_t i = 0; i < bytes.size(); ++i) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
                    t += buf;
                    if (i + 1 < bytes.size()) t += ',';
                    // Breaks after every twentieth byte, with a backslash to continue the line,
                    // but not after the last one: 42 bytes break after the 20th and the 40th,
                    // exactly 20 bytes not at all.
                    if (i % 20 == 19 && i + 1 < bytes.size()) t += "\\\r\n  ";
                }
            }
            t += "\r\n";
        }
        for (const auto& r : k.raw) t += r + "\r\n";
        t += "\r\n";
    }
    // The text is built in UTF-8 and converted as a whole at the end, so names and raw lines go
    // through the same conversion.
    write_bytes(file, utf16 ? std::string("\xFF\xFE", 2) + utf16le(t) : t);
}

void RegFileWriter::write_wine(const fs::path& file) const {
    std::string t = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    for (const auto& k : m_keys) {
        // Both times are constants, so the same description gives the same bytes on each run.
        // Escaping doubles the separators too: Software\X is written as [Software\\X].
        t += "[" + wine_escape(k.name, true) + "] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
        for (const auto& v : k.values) {
            t += v.name.empty() ? "@=" : "\"" + wine_escape(v.name, false) + "\"=";
            if (v.kind == "sz") {
                t += "\"" + wine_escape(v.data, false) + "\"";
            } else if (v.kind == "expand") {
                // Expandable strings stay readable text in this form, where the regedit form needs
                // hex bytes.
                t += "str(2):\"" + wine_escape(v.data, false) + "\"";
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", v.number);
                t += buf;
            }
            t += "\n";
        }
        for (const auto& r : k.raw) t += r + "\n";
        t += "\n";
    }
    write_bytes(file, t);
}

void make_sized_file(const fs::path& file, std::uintmax_t bytes) {
    // Creates the missing parent folders and an empty file, which OPEN_EXISTING and resize_file
    // below both rely on.
    write_bytes(file, "");
#ifdef _WIN32
    // Not fs::resize_file: behind it, mingw-w64's ftruncate64 checks the volume's free space
    // first, and under Wine that check refuses now and then ("File too large") in the middle
    // of a run. SetEndOfFile is the system's own call.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << platform::path_to_utf8(file);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(bytes);
    // SetEndOfFile sets the size to where the file pointer stands, so it must run only after the
    // seek succeeded.
    const bool sized = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    // Closed before the check, because a failing ASSERT_TRUE returns from the function at once and
    // would leave the handle open.
    CloseHandle(h);
    ASSERT_TRUE(sized) << platform::path_to_utf8(file);
#else
    fs::resize_file(file, bytes);
#endif
}

void write_library_folders(const fs::path& install, const std::vector<std::string>& library_paths,
                           bool before_2021) {
    std::string t = before_2021 ? "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1609459200\"\n"
                                  "\t\"ContentStatsID\"\t\t\"-4683004245470355042\"\n"
                                : "\"libraryfolders\"\n{\n";
    // The older layout numbers its libraries from 1, the newer one from 0.
    int i = before_2021 ? 1 : 0;
    for (const auto& p : library_paths) {
        std::string doubled;
        for (char c : p) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
        // An older entry is one line holding index and path; a newer one is a block per library.
        // The newer block lists the same single app each time, whatever manifests the test writes.
        if (before_2021) {
            t += "\t\"" + std::to_string(i++) + "\"\t\t\"" + doubled + "\"\n";
            continue;
        }
        t += "\t\"" + std::to_string(i++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + doubled +
             "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"-4683004245470355042\"\n"
             "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"29212173\"\n\t\t}\n\t}\n";
    }
    t += "}\n";
    write_text(install / "steamapps" / "libraryfolders.vdf", t);
}

// The name serves as title and as install folder alike. It goes in unescaped, so it must hold no
// quote or backslash.
void write_app_manifest(const fs::path& library, const std::string& appid, const std::string& name) {
    write_text(library / "steamapps" / ("appmanifest_" + appid + ".acf"),
               "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" +
                   name + "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + name + "\"\n}\n");
}

#ifndef _WIN32

// Letters "CD" publish C=…/drives/drive_c;D=…/drives/drive_d. The loop calls drive(), which reads
// m_root, so m_root has to be set by the initializer list.
DriveFixture::DriveFixture(TestEnv& env, const std::string& letters) : m_root(env.root() / "drives"), m_letters(letters) {
    std::string drive_list;
    for (char l : letters) {
        const fs::path d = drive(l);
        fs::create_directories(d);
        if (!drive_list.empty()) drive_list += ';';
        drive_list += std::string(1, l) + "=" + d.string();
    }
    env.set("ORVANTHELIS_DRIVES", drive_list);
    // Nothing of the real system leaks in through the prefix or a registry file.
    env.set("WINEPREFIX", (env.root() / "no-prefix").string());
    env.set("ORVANTHELIS_REGISTRY", std::nullopt);
    for (const char* v : {"PROGRAMFILES", "PROGRAMFILES(X86)", "PROGRAMDATA", "ALLUSERSPROFILE"})
        env.set(v, std::nullopt);
}

DriveFixture::~DriveFixture() = default;  // the folders go with the test's root

// Lower case, so 'D' and 'd' lead to the same folder.
fs::path DriveFixture::drive(char letter) const {
    return m_root / ("drive_" + std::string(1, static_cast<char>(std::tolower(letter))));
}

// The path must be relative: joining one that starts with a slash would drop the drive folder
// altogether.
fs::path DriveFixture::c(const std::string& rel) const { return drive('C') / rel; }

// The letter stays in ORVANTHELIS_DRIVES and now names a folder that does not exist.
void DriveFixture::remove_drive(char letter) { fs::remove_all(drive(letter)); }

RegistryFixture::RegistryFixture(TestEnv& env) : m_env(env) {}
RegistryFixture::~RegistryFixture() = default;
void RegistryFixture::clear() {}

// Each call replaces the whole file, which is why clear() has nothing to do here. The variable is
// set only once the file is written.
void RegistryFixture::write(const RegFileWriter& w) {
    const auto file = m_env.root() / "registry.reg";
    w.write_regedit(file);
    m_env.set("ORVANTHELIS_REGISTRY", file.string());
}

bool make_folder_link(const fs::path& target, const fs::path& link) {
    // This overload throws on failure, so reaching the return means that the link was made.
    fs::create_directory_symlink(target, link);
    return true;
}

#else  // _WIN32

namespace {
fs::path win_drive_folder(char letter) {
    return fs::path(kWinDriveFolders) / std::string(1, static_cast<char>(std::tolower(letter)));
}

// The shortest path from `root` down to `p` that does not exist yet (empty: all exist).
fs::path first_missing(const fs::path& root, const fs::path& rel) {
    // With only C:\Program Files there, "Program Files\X\y" gives C:\Program Files\X: deleting
    // that one folder later takes y with it and spares what was there before.
    fs::path at = root;
    std::error_code ec;
    for (const auto& part : rel) {
        at /= part;
        if (!fs::exists(at, ec)) return at;
    }
    return {};
}

HKEY hive_of(bool machine) { return machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The drives the test prefix links to folders of its own C: drive (scripts/test-windows).
constexpr std::string_view kLinkedDrives = "DEZ";

// Wine knows a drive's root by its device and inode number, and keeps them a while: a root
// removed and made again would let a folder made meanwhile take over the old number, and with
// it the drive. So a drive's folder is never removed: a drive goes away by its folder moving
// aside (its number stays taken), and comes back by moving it back, emptied.
fs::path parked_drive_folder(char letter) {
    return fs::path(kWinDriveFolders) / (std::string("parked-") + static_cast<char>(std::tolower(letter)));
}

void empty_folder(const fs::path& folder) {
    // The two error codes are separate on purpose: an entry that cannot be removed does not end
    // the loop, only a failing iteration does. A missing folder yields no entries.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

void park_drive(char letter) {
    std::error_code ec;
    const fs::path root = win_drive_folder(letter), parked = parked_drive_folder(letter);
    // Already parked: this makes a second call harmless, as when remove_drive() comes before the
    // destructor.
    if (!fs::exists(root, ec)) return;
    empty_folder(root);
    if (fs::exists(parked, ec)) fs::remove_all(parked, ec);  // both there: keep the root's number
    fs::rename(root, parked, ec);
}

void unpark_drive(char letter) {
    std::error_code ec;
    const fs::path root = win_drive_folder(letter), parked = parked_drive_folder(letter);
    // The parked folder comes back only if no root is there. On first use neither exists, and the
    // next line makes the folder along with its parent.
    if (!fs::exists(root, ec) && fs::exists(parked, ec)) fs::rename(parked, root, ec);
    fs::create_directories(root, ec);
    empty_folder(root);  // what a test that died left there
}
}  // namespace

DriveFixture::DriveFixture(TestEnv&, const std::string& letters) : m_letters(letters) {
    const DWORD mask = GetLogicalDrives();
    for (char l : letters) {
        const char up = static_cast<char>(std::toupper(l));
        if (up == 'C') continue;
        // Bit 0 stands for A, so D is bit 3. A letter without its bit is reported and skipped, and
        // the other drives are still set up.
        if (!(mask & (1u << (up - 'A')))) {
            ADD_FAILURE() << "lecteur " << up << ": absent du préfixe de test (voir scripts/test-windows)";
            continue;
        }
        unpark_drive(up);
    }
    // Only the asked drives have a root.
    for (char l : kLinkedDrives)
        if (letters.find(l) == std::string::npos && letters.find(static_cast<char>(std::tolower(l))) == std::string::npos)
            park_drive(l);
}

// Folders recorded twice, or lying inside one already removed, cost nothing: remove_all on a
// missing path removes nothing, and other errors go into ec unread.
DriveFixture::~DriveFixture() {
    std::error_code ec;
    for (char l : m_letters)
        if (std::toupper(l) != 'C') park_drive(static_cast<char>(std::toupper(l)));
    for (const auto& p : m_made) fs::remove_all(p, ec);
}

// The backslash is needed: "D:" alone means the current folder of that drive, not its root.
fs::path DriveFixture::drive(char letter) const {
    return fs::path(std::string(1, static_cast<char>(std::toupper(letter))) + ":\\");
}

void DriveFixture::remove_drive(char letter) { park_drive(static_cast<char>(std::toupper(letter))); }

// Existence is checked at the time of the call, so ask for the path before creating it: a folder
// already made by then counts as part of the system and is not recorded for removal.
fs::path DriveFixture::c(const std::string& rel) const {
    const fs::path r = platform::utf8_to_path(rel).make_preferred();
    if (auto m = first_missing(drive('C'), r); !m.empty()) m_made.push_back(m);
    return drive('C') / r;
}

RegistryFixture::RegistryFixture(TestEnv& env) : m_env(env) {}
RegistryFixture::~RegistryFixture() { clear(); }

// Newest first, so a key recorded under an earlier one goes before its parent. The list is
// emptied, which lets write() and the destructor both call this.
void RegistryFixture::clear() {
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
        RegDeleteTreeW(hive_of(it->first), platform::win::widen(it->second).c_str());
    m_made.clear();
}

void RegistryFixture::write(const RegFileWriter& w) {
    clear();
    for (const auto& k : w.m_keys) {
        const bool machine = k.name.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0;
        if (!machine && k.name.rfind("HKEY_CURRENT_USER\\", 0) != 0) {
            ADD_FAILURE() << "clé hors de HKLM et HKCU: " << k.name;
            continue;
        }
        const std::string path = k.name.substr(k.name.find('\\') + 1);
        // The first part of the key that does not exist yet is the one deleted at the end.
        std::string prefix;
        // Tests ever longer prefixes: for SOFTWARE\Acme\App first SOFTWARE, then SOFTWARE\Acme,
        // and if that is missing it is recorded and the search stops. The last round has pos at
        // npos and tests the whole path; if that exists too, nothing is recorded.
        size_t pos = 0;
        while (pos != std::string::npos) {
            pos = path.find('\\', pos + 1);
            prefix = path.substr(0, pos);
            HKEY probe = nullptr;
            if (RegOpenKeyExW(hive_of(machine), platform::win::widen(prefix).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                              &probe) != ERROR_SUCCESS) {
                m_made.emplace_back(machine, prefix);
                break;
            }
            RegCloseKey(probe);
        }
        HKEY key = nullptr;
        // Creates the missing parents as well, in the same 64-bit view that the probe above looked
        // in.
        if (RegCreateKeyExW(hive_of(machine), platform::win::widen(path).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "clé non créée: " << k.name;
            continue;
        }
        for (const auto& v : k.values) {
            LONG rc;
            if (v.kind == "dword") {
                const DWORD n = v.number;
                rc = RegSetValueExW(key, platform::win::widen(v.name).c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&n), sizeof n);
            } else {
                // The size is in bytes and includes the terminating NUL: "ab" is stored as 6
                // bytes.
                const std::wstring data = platform::win::widen(v.data);
                rc = RegSetValueExW(key, platform::win::widen(v.name).c_str(), 0,
                                    v.kind == "sz" ? REG_SZ : REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
            }
            // A failed value is reported without leaving the loop, so the key is still closed
            // below.
            EXPECT_EQ(rc, ERROR_SUCCESS) << k.name << " " << v.name;
        }
        RegCloseKey(key);
        if (!k.raw.empty()) ADD_FAILURE() << "lignes brutes sans équivalent dans le registre: " << k.name;
    }
}

bool make_folder_link(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::create_directory_symlink(target, link, ec);
    // symlink_status looks at the link itself and does not follow it, so this sees whether a link
    // really exists whatever the call above reported.
    return !ec && fs::is_symlink(fs::symlink_status(link, ec));
}

#endif  // _WIN32

}  // namespace orvan::testing
