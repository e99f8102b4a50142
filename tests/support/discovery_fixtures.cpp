#include "support/discovery_fixtures.h"

#include <fstream>

#include "core/utils/text.h"
#include "support/test_env.h"

namespace orvan::testing {

namespace fs = std::filesystem;

namespace {

void put_u16(std::string& b, std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void set_u32(std::string& b, size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string utf16le(const std::string& utf8) {
    std::string out;
    for (char32_t cp : text::to_u32(utf8)) {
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

void write_bytes(const fs::path& file, const std::string& bytes) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string regedit_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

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
            std::snprintf(buf, sizeof buf, "\\x%04x", static_cast<unsigned>(cp));
            out += buf;
        }
    }
    return out;
}

}  // namespace

std::string shell_link_bytes(const std::string& target, const LinkOptions& opt) {
    std::string b;
    put_u32(b, 0x4C);
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    b.append(reinterpret_cast<const char*>(clsid), 16);
    std::uint32_t flags = 0x2 | (opt.unicode ? 0x80 : 0);
    if (opt.with_id_list) flags |= 0x1;
    put_u32(b, flags);
    b.append(0x4C - b.size(), '\0');  // attributes, times, size, icon, show command, hot key
    if (opt.with_id_list) {
        // One item (a shell folder's class id) and the terminating zero-sized item.
        const unsigned char raw[] = {0x14, 0x00, 0x1f, 0x50, 0xe0, 0x4f, 0xd0, 0x20, 0xea, 0x3a, 0x69,
                                     0x10, 0xa2, 0xd8, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d, 0x00, 0x00};
        const std::string items(reinterpret_cast<const char*>(raw), sizeof raw);
        put_u16(b, static_cast<std::uint32_t>(items.size()));
        b += items;
    }
    // LinkInfo: header, an empty VolumeID, then the paths.
    std::string info;
    const std::uint32_t header = opt.unicode ? 0x24 : 0x1C;
    put_u32(info, 0);  // size, set below
    put_u32(info, header);
    put_u32(info, 0x1);  // VolumeIDAndLocalBasePath
    put_u32(info, 0);    // VolumeIDOffset, set below
    put_u32(info, 0);    // LocalBasePathOffset
    put_u32(info, 0);    // CommonNetworkRelativeLinkOffset
    put_u32(info, 0);    // CommonPathSuffixOffset
    if (opt.unicode) {
        put_u32(info, 0);
        put_u32(info, 0);
    }
    set_u32(info, 12, static_cast<std::uint32_t>(info.size()));
    put_u32(info, 0x10);  // VolumeID: size, drive type, serial, label offset
    put_u32(info, 3);
    put_u32(info, 0x1234);
    put_u32(info, 0x10);
    info += '\0';
    set_u32(info, 16, static_cast<std::uint32_t>(info.size()));
    info += latin1(target) + '\0';
    set_u32(info, 24, static_cast<std::uint32_t>(info.size()));
    info += latin1(opt.common_suffix) + '\0';
    if (opt.unicode) {
        set_u32(info, 28, static_cast<std::uint32_t>(info.size()));
        info += utf16le(target) + std::string(2, '\0');
        set_u32(info, 32, static_cast<std::uint32_t>(info.size()));
        info += utf16le(opt.common_suffix) + std::string(2, '\0');
    }
    set_u32(info, 0, static_cast<std::uint32_t>(info.size()));
    b += info;
    b.append(4, '\0');  // terminal block
    return b;
}

void write_shell_link(const fs::path& file, const std::string& target, const LinkOptions& opt) {
    write_bytes(file, shell_link_bytes(target, opt));
}

RegFileWriter& RegFileWriter::key(const std::string& name) {
    m_keys.push_back(Key{name, {}, {}});
    return *this;
}
RegFileWriter& RegFileWriter::sz(const std::string& name, const std::string& value) {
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
RegFileWriter& RegFileWriter::raw(const std::string& line) {
    m_keys.back().raw.push_back(line);
    return *this;
}

void RegFileWriter::write_regedit(const fs::path& file, bool utf16) const {
    std::string t = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const auto& k : m_keys) {
        t += "[" + k.name + "]\r\n";
        for (const auto& v : k.values) {
            t += v.name.empty() ? "@=" : "\"" + regedit_escape(v.name) + "\"=";
            if (v.kind == "sz") {
                t += "\"" + regedit_escape(v.data) + "\"";
            } else if (v.kind == "dword") {
                char buf[16];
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
                    if (i % 20 == 19 && i + 1 < bytes.size()) t += "\\\r\n  ";
                }
            }
            t += "\r\n";
        }
        for (const auto& r : k.raw) t += r + "\r\n";
        t += "\r\n";
    }
    write_bytes(file, utf16 ? std::string("\xFF\xFE", 2) + utf16le(t) : t);
}

void RegFileWriter::write_wine(const fs::path& file) const {
    std::string t = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    for (const auto& k : m_keys) {
        t += "[" + wine_escape(k.name, true) + "] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
        for (const auto& v : k.values) {
            t += v.name.empty() ? "@=" : "\"" + wine_escape(v.name, false) + "\"=";
            if (v.kind == "sz") {
                t += "\"" + wine_escape(v.data, false) + "\"";
            } else if (v.kind == "expand") {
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
    write_bytes(file, "");
    fs::resize_file(file, bytes);
}

void write_library_folders(const fs::path& install, const std::vector<std::string>& library_paths,
                           bool before_2021) {
    std::string t = before_2021 ? "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1609459200\"\n"
                                  "\t\"ContentStatsID\"\t\t\"-4683004245470355042\"\n"
                                : "\"libraryfolders\"\n{\n";
    int i = before_2021 ? 1 : 0;
    for (const auto& p : library_paths) {
        std::string doubled;
        for (char c : p) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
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

void write_app_manifest(const fs::path& library, const std::string& appid, const std::string& name) {
    write_text(library / "steamapps" / ("appmanifest_" + appid + ".acf"),
               "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" +
                   name + "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + name + "\"\n}\n");
}

DriveFixture::DriveFixture(TestEnv& env, const std::string& letters) : m_root(env.root() / "drives") {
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

fs::path DriveFixture::drive(char letter) const {
    return m_root / ("drive_" + std::string(1, static_cast<char>(std::tolower(letter))));
}

fs::path DriveFixture::c(const std::string& rel) const { return drive('C') / rel; }

}  // namespace orvan::testing
