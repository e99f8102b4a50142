#pragma once
// Writers of the store files the discovery tests need: shell links (.lnk), registry files
// (.reg, regedit and Wine forms), Steam library files, sized files, and a drive table in a
// temp folder. Test thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan::testing {

class TestEnv;

struct LinkOptions {
    bool unicode = false;          // write the LinkInfo paths in UTF-16 too
    bool with_id_list = true;      // write a (meaningless) LinkTargetIDList first
    std::string common_suffix;     // CommonPathSuffix
};
// The bytes of a shell link to the Windows path `target` ("C:\\Games\\x.exe").
std::string shell_link_bytes(const std::string& target, const LinkOptions& opt = {});
void write_shell_link(const std::filesystem::path& file, const std::string& target,
                      const LinkOptions& opt = {});

// A registry file built key by key.
class RegFileWriter {
public:
    // Full names ("HKEY_LOCAL_MACHINE\\SOFTWARE\\…") for regedit files, names relative to the
    // hive for Wine files.
    RegFileWriter& key(const std::string& name);
    RegFileWriter& sz(const std::string& name, const std::string& value);
    RegFileWriter& expand_sz(const std::string& name, const std::string& value);
    RegFileWriter& dword(const std::string& name, std::uint32_t value);
    // A raw line under the current key (for malformed input).
    RegFileWriter& raw(const std::string& line);

    // "Windows Registry Editor Version 5.00", in UTF-16LE with a byte-order mark when asked.
    void write_regedit(const std::filesystem::path& file, bool utf16 = true) const;
    // "WINE REGISTRY Version 2" with escaped key names, non-ASCII as \x escapes.
    void write_wine(const std::filesystem::path& file) const;

private:
    struct Value {
        std::string name, kind, data;
        std::uint32_t number = 0;
    };
    struct Key {
        std::string name;
        std::vector<Value> values;
        std::vector<std::string> raw;
    };
    std::vector<Key> m_keys;
};

// A file of exactly `bytes` bytes (sparse: large sizes cost no disk space).
void make_sized_file(const std::filesystem::path& file, std::uintmax_t bytes);

// Steam: libraryfolders.vdf listing `library_paths` (backslashes doubled as the client writes
// them) and one appmanifest per game. `before_2021`: the layout of older clients, numbered
// paths in the root block ("1" "D:\\SteamLibrary") beside two statistics entries.
void write_library_folders(const std::filesystem::path& install,
                           const std::vector<std::string>& library_paths, bool before_2021 = false);
void write_app_manifest(const std::filesystem::path& library, const std::string& appid,
                        const std::string& name);

// Drive folders under the test's root ("drive_c", …) published through ORVANTHELIS_DRIVES.
class DriveFixture {
public:
    DriveFixture(TestEnv& env, const std::string& letters = "C");
    // The folder of drive `letter`.
    std::filesystem::path drive(char letter) const;
    // A Windows path of drive C as a folder of this system ("Program Files/X" → …/drive_c/…).
    std::filesystem::path c(const std::string& rel) const;

private:
    std::filesystem::path m_root;
};

}  // namespace orvan::testing
