#include "core/discovery/exe_heuristics.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/discovery/scanners/common.h"
#include "core/utils/text.h"
#include "platform/path_text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;

const std::array<std::string_view, 74> EXCLUDE_KEYWORDS = {
    "unins",      "uninstall",    "setup",      "install",       "installer",   "msi",
    "bootstrap",  "bootstrapper", "updater",    "update",        "autoupdate",  "auto-update",
    "patcher",    "repair",       "repairtool", "redist",        "redistributable", "vc_redist",
    "vcredist",   "visualc",      "vcruntime",  "dxsetup",       "dxwebsetup",  "directx",
    "oalinst",    "openal",       "xna",        "netfx",         "dotnet",      "dotnetfx",
    "ndp",        "physx",        "vulkan",     "opengl",        "crash",       "crashpad",
    "crashreport", "crashreporter", "errorreport", "report",     "telemetry",   "logger",
    "log",        "helper",       "support",    "service",       "services",    "agent",
    "tool",       "tools",        "utility",    "uploader",      "downloader",  "sync",
    "overlay",    "benchmark",    "editor",     "config",        "settings",    "option",
    "server",     "dedicated",    "console",    "diagnostic",    "debug",       "dbg",
    "test",       "staging",      "sample",     "example",       "cef",         "readme",
    "license",    "licence",
};

namespace {

constexpr std::string_view kAlwaysRefused[] = {"unins", "uninstall", "setup", "install"};
constexpr std::string_view kStoreMarkers[] = {"/steamapps/common/", "/gog galaxy/games/",
                                              "/gog games/", "/ubisoft game launcher/games/"};
constexpr std::string_view kDataExtensions[] = {".bin",  ".bnk",   ".cpk",   ".dat",
                                                ".idx",  ".pak",   ".ucas",  ".utoc",
                                                ".asset", ".forge", ".uasset"};
constexpr std::uintmax_t kDataSizeThreshold = std::uintmax_t(150) * 1024 * 1024;
constexpr std::string_view kBuildFolders[] = {"bin", "win64", "win32", "binaries", "retail",
                                              "release"};
constexpr std::string_view kEngineParts[] = {"unity", "unreal", "ue4", "ue5",
                                             "godot", "game",   "client"};

bool contains_any(const std::string& s, const auto& parts) {
    return std::any_of(std::begin(parts), std::end(parts),
                       [&](std::string_view p) { return s.find(p) != std::string::npos; });
}

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A data file of at least 150 MiB directly in `dir`; unreadable entries are skipped.
bool has_big_data_file(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec) || fec) continue;
        const std::string ext = text::lower(it->path().extension().string());
        if (std::find(std::begin(kDataExtensions), std::end(kDataExtensions), ext) ==
            std::end(kDataExtensions))
            continue;
        const auto size = it->file_size(fec);
        if (!fec && size >= kDataSizeThreshold) return true;
    }
    return false;
}

std::string first_of(const std::string& s, const auto& parts) {
    for (std::string_view p : parts)
        if (s.find(p) != std::string::npos) return std::string(p);
    return {};
}

// The folder-level steps of the second chance for a file lying in `dir` (store marker, big data
// file beside it, build folder): the reason of the first that applies, "" when none does, no
// value when the folder does not exist (the file is then refused whatever its name).
std::optional<std::string> folder_chance(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    fs::path full = fs::absolute(dir, ec);
    if (ec) full = dir;
    std::string folder = full.string();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    folder = text::lower(folder);
    if (auto m = first_of(folder, kStoreMarkers); !m.empty())
        return "dans le dossier de jeux d'un magasin (« " + m + " »)";
    if (has_big_data_file(dir))
        return "un gros fichier de données du jeu (150 Mo ou plus) est à côté";
    for (const auto& comp : full) {
        const std::string c = text::lower(comp.string());
        if (std::find(std::begin(kBuildFolders), std::end(kBuildFolders), c) !=
            std::end(kBuildFolders))
            return "dans un dossier de build « " + c + " »";
    }
    return std::string();
}

// The second chance of a small executable: why it is kept, or "" when nothing applies. The
// folder's own facts come from `folder` when given (worked out once for the files of a folder).
std::string second_chance(const std::string& lname, const std::optional<std::string>& folder) {
    if (!folder) return {};
    if (!folder->empty()) return *folder;
    if (auto m = first_of(lname, kEngineParts); !m.empty())
        return "le nom évoque un moteur ou un jeu (« " + m + " »)";
    return {};
}

// The predicate's name steps (2 to 4) on the lower-cased file name: true when they refuse it.
// The reason is written only when `reason` is given.
bool refused_by_name(const std::string& lname, bool include_launchers, std::string* reason) {
    const auto refuse = [reason](auto&& why) {
        if (reason) *reason = why();
        return true;
    };
    if (!ends_with(lname, ".exe"))
        return refuse([] { return std::string("le nom ne finit pas par .exe"); });
    if (auto m = first_of(lname, kAlwaysRefused); !m.empty())
        return refuse(
            [&] { return "le nom contient « " + m + " » (installeur ou désinstalleur)"; });
    if (auto m = first_of(lname, EXCLUDE_KEYWORDS); !m.empty())
        return refuse(
            [&] { return "le nom contient le mot exclu « " + m + " » (programme annexe)"; });
    if (!include_launchers && lname.find("launcher") != std::string::npos)
        return refuse(
            [] { return std::string("le nom contient « launcher » et les lanceurs sont exclus"); });
    return false;
}

// The predicate's size steps (5 to 7) for a regular file of `bytes` bytes whose name passed;
// `facts()` gives the folder-level second-chance facts of its folder (see `folder_chance`).
// The reason is written only when `reason` is given.
template <class Facts>
bool decide_by_size(const std::string& lname, std::uintmax_t bytes, int min_size_mb,
                    bool allow_tiny, std::string* reason, Facts&& facts) {
    const auto answer = [reason](bool game, auto&& why) {
        if (reason) *reason = why();
        return game;
    };
    const double size_mb = static_cast<double>(bytes) / 1048576.0;
    const auto size_text = [size_mb] { return fmt::format("{:.1f} Mo", size_mb); };
    if (size_mb >= static_cast<double>(min_size_mb))
        return answer(true, [&] {
            return "taille " + size_text() + " au moins égale au minimum de " +
                   std::to_string(min_size_mb) + " Mo";
        });
    if (!allow_tiny)
        return answer(false, [&] {
            return "taille " + size_text() + " sous le minimum de " + std::to_string(min_size_mb) +
                   " Mo (petits exécutables non admis)";
        });
    const std::string why = second_chance(lname, facts());
    if (why.empty())
        return answer(false, [&] {
            return "taille " + size_text() + " sous le minimum de " + std::to_string(min_size_mb) +
                   " Mo, et aucune seconde chance ne s'applique";
        });
    return answer(true, [&] { return "petit exécutable admis en seconde chance : " + why; });
}

std::string lower_name(const fs::path& path) {
    return text::lower(path.filename().string());
}


std::optional<std::string> facts_of_file(const fs::path& path) {
    return folder_chance(path.parent_path().empty() ? fs::path(".") : path.parent_path());
}

// Step 1 and the size, from one status query: no value when the path is not an existing regular
// file (or its status can't be read), else its size.
std::optional<std::uintmax_t> regular_file_size(const fs::path& path) {
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return bytes;
}


}  // namespace

ExeVerdict explain_probable_game_exe(const fs::path& path, int min_size_mb, bool include_launchers,
                                     bool allow_tiny) {
    try {
        const auto bytes = regular_file_size(path);
        if (!bytes) return {false, "ce n'est pas un fichier existant"};
        ExeVerdict v;
        const std::string lname = lower_name(path);
        v.game = !refused_by_name(lname, include_launchers, &v.reason) &&
                 decide_by_size(lname, *bytes, min_size_mb, allow_tiny, &v.reason,
                                [&] { return facts_of_file(path); });
        return v;
    } catch (...) {
        return {false, "erreur pendant l'examen du fichier"};
    }
}

bool is_probable_game_exe(const fs::path& path, int min_size_mb, bool include_launchers,
                          bool allow_tiny) {
    try {
        const auto bytes = regular_file_size(path);
        if (!bytes) return false;
        const std::string lname = lower_name(path);
        return !refused_by_name(lname, include_launchers, nullptr) &&
               decide_by_size(lname, *bytes, min_size_mb, allow_tiny, nullptr,
                              [&] { return facts_of_file(path); });
    } catch (...) {
        return false;
    }
}

bool ExeJudge::refuses_name(std::string_view file_name) const {
    return refused_by_name(text::lower(file_name), m_params.include_launchers, nullptr);
}

bool ExeJudge::accepts_size(std::string_view file_name, const std::string& folder,
                            std::uintmax_t bytes) {
    try {
        return decide_by_size(text::lower(file_name), bytes, m_params.min_size_mb,
                              m_params.allow_tiny, nullptr, [&] {
                                  if (m_dir != folder) {
                                      m_chance = folder_chance(
                                          folder.empty() ? fs::path(".") : platform::utf8_to_path(folder));
                                      m_dir = folder;
                                  }
                                  return m_chance;
                              });
    } catch (...) {
        return false;
    }
}

std::vector<fs::path> find_exe_files(const fs::path& folder) {
    return detail::files_matching_deep(folder, ".exe");
}

std::optional<fs::path> largest_probable_exe(const fs::path& folder, const ScanParams& params,
                                             bool second_chance_too) {
    const auto files = find_exe_files(folder);
    std::vector<std::pair<std::uintmax_t, fs::path>> sized;
    sized.reserve(files.size());
    for (const auto& f : files) {
        std::error_code ec;
        auto size = fs::file_size(f, ec);
        if (ec) {
            if (ec == std::errc::no_such_file_or_directory) {
                size = 0;
            } else {
                throw fs::filesystem_error("taille illisible", f, ec);
            }
        }
        sized.emplace_back(size, f);
    }
    std::stable_sort(sized.begin(), sized.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [size, f] : sized) {
        if (is_probable_game_exe(f, params)) return f;
        if (second_chance_too &&
            is_probable_game_exe(f, params.min_size_mb, params.include_launchers, true))
            return f;
    }
    return std::nullopt;
}

}  // namespace orvan::discovery
