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

// A shell link assembled block by block, as the format's documentation lays them out. The
// flags that say which blocks are present are set from the parts.
struct LinkParts {
    std::uint32_t flags = 0;   // further flags (0x100: force no LinkInfo, …)
    std::string id_list;       // items, without the list's size and terminator; empty: none
    std::string link_info;     // a whole LinkInfo block; empty: none
    std::string arguments;     // string data (UTF-16); empty: none
    std::string env;           // an environment-string block; empty: none
};
std::string link_bytes(const LinkParts& parts);

// Items of the ID list: the computer folder, a drive ("C:\\"), and a file or folder entry with
// `primary` (bytes as given) as its 8-bit name and, unless empty, `long_name` (UTF-8) in its
// extension block of `version` (3, 7, 8 or 9).
std::string id_computer();
std::string id_drive(char letter);
std::string id_file_entry(const std::string& primary, const std::string& long_name, bool folder,
                          unsigned version = 9);

// LinkInfo with a local base path: in UTF-16 too when `unicode`; `raw` writes base and suffix
// bytes unchanged as the 8-bit form (a code page other than Latin-1).
std::string link_info_local(const std::string& base, const std::string& suffix, bool unicode,
                            bool raw = false);
// LinkInfo with a CommonNetworkRelativeLink: the share, the mapped drive ("Z:", empty: none).
std::string link_info_network(const std::string& net_name, const std::string& device,
                              const std::string& suffix);
// An environment-string block: `ansi` bytes as given, `unicode` (UTF-8) written as UTF-16.
std::string env_block(const std::string& ansi, const std::string& unicode);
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
    friend class RegistryFixture;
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

// The drives `letters` of one test, each an empty folder at the start, gone at the end. Off
// Windows: folders under the test's root ("drive_c", …) published through ORVANTHELIS_DRIVES.
// On Windows: C: is the system drive of the throw-away Wine prefix (what a test creates there
// through c() is removed at the end); every other letter is a drive that scripts/test-windows
// links in the prefix to a folder kWinDriveFolders\<letter> of drive C, which is there only while
// its test is (a drive whose folder is missing has no root, so it is not listed; the folder is
// moved aside and back rather than removed, see the source).
class DriveFixture {
public:
    DriveFixture(TestEnv& env, const std::string& letters = "C");
    ~DriveFixture();
    DriveFixture(const DriveFixture&) = delete;
    DriveFixture& operator=(const DriveFixture&) = delete;
    // The folder of drive `letter` ("D:\\" itself on Windows).
    std::filesystem::path drive(char letter) const;
    // Takes drive `letter` away (its folder goes, with what it held).
    void remove_drive(char letter);
    // A path of drive C as a folder of this system ("Program Files/X" → …/drive_c/… or
    // C:\\Program Files\\X).
    std::filesystem::path c(const std::string& rel) const;

private:
    std::filesystem::path m_root;
    std::string m_letters;
    mutable std::vector<std::filesystem::path> m_made;  // on C:, removed at the end
};
#ifdef _WIN32
// Where the prefix's extra drive letters point (see scripts/test-windows).
inline constexpr const char* kWinDriveFolders = "C:\\orvan-drives";
#endif

// The registry of one test, written the platform's way from one description. Off Windows: a
// regedit file that ORVANTHELIS_REGISTRY points at, which stands for the whole registry. On
// Windows: the keys themselves, written through RegCreateKeyExW/RegSetValueExW in the 64-bit
// view (WOW6432Node keys by that name), and deleted at the end (raw lines have no meaning
// there and fail the test).
class RegistryFixture {
public:
    explicit RegistryFixture(TestEnv& env);
    ~RegistryFixture();
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;
    // Replaces the contents an earlier write() wrote.
    void write(const RegFileWriter& w);

private:
    void clear();
    TestEnv& m_env;
    std::vector<std::pair<bool, std::string>> m_made;  // (machine hive, key) created on Windows
};

// A link `link` to the folder `target`; false where the system makes no folder links (Wine
// reports success but makes nothing), so the test can say so and skip that part.
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace orvan::testing
