// Steam: libraryfolders.vdf lists the libraries, each library's appmanifest_*.acf the games.
#include <algorithm>
#include <system_error>

#include "core/discovery/scanners/common.h"
#include "core/discovery/scanners/quoted_pairs.h"
#include "core/discovery/scanners/scanners.h"
#include "core/discovery/system_paths.h"
#include "core/logging/log.h"
#include "core/utils/text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// The file escapes backslashes by doubling them.
std::string undouble_backslashes(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // Each pair becomes one backslash, read from the left: four give two, three give two, and a
    // single one stays as it is.
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    }
    return out;
}

// An empty text is refused explicitly, since `all_of` is true for an empty range.
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The library paths of a libraryfolders.vdf, as written: the "path" entries of today's layout
// ("1" { "path" "D:\\SteamLibrary" … }), then the numbered entries of the layout the client
// wrote before 2021 ("1" "D:\\SteamLibrary" directly in the root block).
std::vector<std::string> listed_libraries(const std::string& vdf) {
    // In today's layout the numbered keys open blocks, so the second step, which sees only quoted
    // values directly in the root block, doesn't take the numbers nested deeper for libraries.
    // Other root values are left out because their keys are not numbers.
    std::vector<std::string> out = quoted_values(vdf, "path", QuotedPairRule{});
    for (auto& [key, value] : vdf_top_level_pairs(vdf))
        if (all_digits(key) && !value.empty()) out.push_back(std::move(value));
    return out;
}

// For comparison only: the lower-cased text must not be used to open a folder where file names are
// case-sensitive.
std::string case_key(const fs::path& p) { return text::lower(p.lexically_normal().string()); }

// Installation folders in the order they are tried, each once.
std::vector<fs::path> steam_installs() {
    std::vector<std::optional<fs::path>> tried;
    if (auto p = program_files_x86()) tried.push_back(*p / "Steam");
    if (auto p = program_files()) tried.push_back(*p / "Steam");
    if (auto p = local_app_data()) tried.push_back(*p / "Steam");
#ifndef _WIN32
    // The native client of this system (~/.steam/steam is usually a link to the first).
    if (auto home = home_folder()) {
        tried.push_back(*home / ".local" / "share" / "Steam");
        tried.push_back(*home / ".steam" / "steam");
    }
#endif
    std::vector<fs::path> out;
    for (const auto& t : tried) {
        if (!t) continue;
        // The text comparison also works for folders that don't exist; `equivalent` finds two
        // names of one folder, such as a link. With `ec` it returns false on an error instead of
        // throwing.
        const bool dup = std::any_of(out.begin(), out.end(), [&](const fs::path& o) {
            std::error_code ec;
            return case_key(o) == case_key(*t) || fs::equivalent(o, *t, ec);
        });
        if (!dup) out.push_back(*t);
    }
    return out;
}

}  // namespace

// Libraries are gathered from every installation first, then their manifests are read. A library
// listed twice does no harm, because `seen` keeps one record per appid over all libraries.
Games scan_steam() {
    const auto lg = log::get("discovery.steam");
    const QuotedPairRule plain{};
    QuotedPairRule digits{};
    digits.digits_only = true;

    std::vector<fs::path> libraries;
    for (const auto& install : steam_installs()) {
        const fs::path vdf = install / "steamapps" / "libraryfolders.vdf";
        // An installation without this file is passed over entirely, its own steamapps folder
        // included.
        if (!is_file(vdf)) continue;
        auto content = read_text_file(vdf);
        if (!content) {
            lg.warning("Lecture impossible de {}", vdf.string());
            continue;
        }
        for (const auto& raw : listed_libraries(*content)) {
            // Backslashes are undoubled before the drive is mapped. Libraries on an unknown drive
            // or no longer present, such as an unplugged disk, are left out.
            auto lib = native_path(undouble_backslashes(raw));
            if (lib && path_exists(*lib)) libraries.push_back(*lib);
        }
        // The installation is a library too; it is added here when the file doesn't name it.
        const bool listed = std::any_of(libraries.begin(), libraries.end(), [&](const fs::path& l) {
            return case_key(l) == case_key(install);
        });
        if (path_exists(install) && !listed) libraries.push_back(install);
    }

    Games games;
    std::set<std::string> seen;
    for (const auto& lib : libraries) {
        const fs::path steamapps = lib / "steamapps";
        if (!is_dir(steamapps)) continue;
        for (const auto& manifest : files_matching(steamapps, "appmanifest_", ".acf")) {
            try {
                auto content = read_text_file(manifest);
                if (!content) continue;
                const std::string appid = first_quoted_value(*content, "appid", digits);
                const std::string name = first_quoted_value(*content, "name", plain);
                // The appid enters `seen` only once a name is found too, so a manifest without a
                // name doesn't block a complete one for the same game in a later library.
                if (appid.empty() || name.empty() || seen.count(appid)) continue;
                seen.insert(appid);
                games.push_back(candidate("steam_" + appid, name, "Steam",
                                          "steam://rungameid/" + appid, "", ""));
            } catch (const std::exception& e) {
                lg.warning("Manifeste Steam ignoré {}: {}", manifest.string(), e.what());
            }
        }
    }
    return games;
}

}  // namespace orvan::discovery
