#include "core/discovery/folder_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/discovery/exe_heuristics.h"
#include "core/discovery/scanners/common.h"
#include "core/library/store.h"
#include "core/logging/log.h"
#include "core/utils/text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("discovery.folder_scan");
    return l;
}

// Every line of the walk goes to the log and, emoji first, to standard output.
template <class... A>
void say(log::Level level, const char* emoji, fmt::format_string<A...> f, A&&... a) {
    const std::string msg = fmt::format(f, std::forward<A>(a)...);
    logger().log(level, msg);
    std::fputs((std::string(emoji) + msg + "\n").c_str(), stdout);
}

fs::path to_path(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string text_of(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Log-safe form of a path text (file names need not be UTF-8 on every system).
std::string shown(const fs::path& p) {
    return text::sanitize_utf8(text_of(p));
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    const auto tail = s.substr(s.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
}

// The folder as the walk names its files: absolute, without "." or empty components, with the
// system's own separators (the ids hash these texts, so they must not vary with how the folder
// was typed).
fs::path walk_root(const fs::path& folder) {
    std::error_code ec;
    fs::path abs = folder.is_absolute() ? folder : fs::absolute(folder, ec);
    if (ec) abs = folder;
    fs::path out;
    for (const auto& part : abs) {
        if (part.empty() || part == ".") continue;
        out /= part;
    }
    return out.make_preferred();
}

bool stop_requested(const FolderWalkOptions& options) {
    return options.stop && options.stop->load(std::memory_order_relaxed);
}

// Collects the *.exe files below one chosen folder: a folder's own files (in name order) before
// its subfolders. Links to folders are never followed, so no link can lead the walk in circles.
class ExeLister {
public:
    ExeLister(const FolderWalkOptions& options, std::vector<fs::path>& out)
        : m_options(options), m_out(out) {}

    // The chosen folder itself: a listing failure is thrown.
    void list_root(const fs::path& root) {
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        if (ec) throw fs::filesystem_error(ec.message(), root, ec);
        list(root, it, 0);
    }

private:
    void list(const fs::path& dir, fs::directory_iterator it, int depth) {
        std::vector<fs::path> files, subdirs;
        std::error_code ec;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            if (stop_requested(m_options)) return;
            // The entry's type as the listing gave it (no further query on most systems).
            std::error_code sec;
            const bool link = it->is_symlink(sec);
            if (sec) continue;
            const bool dir = !link && it->is_directory(sec);
            if (sec) continue;
            const fs::path& p = it->path();
            if (dir) {
                subdirs.push_back(p);
            } else if (ends_with_ci(text_of(p.filename()), ".exe")) {
                files.push_back(p);
            }
        }
        if (ec)
            say(log::Level::Warning, "⚠️ ", "Lecture interrompue du dossier {}: {}", shown(dir),
                ec.message());
        // Entries of one folder share its path: their full texts sort as their names do.
        const auto by_name = [](const fs::path& a, const fs::path& b) {
            return a.native() < b.native();
        };
        std::sort(files.begin(), files.end(), by_name);
        std::sort(subdirs.begin(), subdirs.end(), by_name);
        m_out.insert(m_out.end(), files.begin(), files.end());
        for (const auto& sub : subdirs) {
            if (stop_requested(m_options)) return;
            if (depth + 1 > m_options.max_depth) {
                say(log::Level::Warning, "⚠️ ",
                    "Profondeur maximale atteinte, dossier ignoré: {}", shown(sub));
                continue;
            }
            std::error_code oec;
            fs::directory_iterator sub_it(sub, oec);
            if (oec) {
                say(log::Level::Warning, "⚠️ ", "Sous-dossier inaccessible ignoré: {} - {}",
                    shown(sub), oec.message());
                continue;
            }
            list(sub, std::move(sub_it), depth + 1);
        }
    }

    const FolderWalkOptions& m_options;
    std::vector<fs::path>& m_out;
};

struct WalkState {
    library::Games records;
    std::set<std::string> seen;  // path hashes met in this walk
};

void judge_file(const fs::path& file, const ScanParams& params, WalkState& state, int& processed) {
    try {
        std::error_code ec;
        const auto st = fs::status(file, ec);
        if (ec || !fs::is_regular_file(st)) return;
        const std::string path = text_of(file);
        const std::string name = shown(file.filename());
        if (!text::is_valid_utf8(path)) {
            // Such a path could be neither stored in the library nor launched.
            say(log::Level::Warning, "⚠️ ", "Erreur lors du traitement du fichier {}: {}",
                shown(file), "chemin non UTF-8");
            return;
        }
        if (is_probable_game_exe(file, params)) {
            const std::string id = library::id_from_path(path);
            if (state.seen.insert(id).second) {
                state.records.push_back(
                    detail::candidate(id, text_of(file.stem()), kFolderScanPlatform, path,
                                      text_of(file.parent_path()), kFolderScanTag));
                say(log::Level::Info, "🎮 ", "Jeu trouvé: {} -> {}", name, id);
            } else {
                say(log::Level::Debug, "🔄 ", "Jeu déjà vu: {}", name);
            }
        } else {
            say(log::Level::Debug, "📄 ", "Fichier ignoré (pas un jeu): {}", name);
        }
        ++processed;
    } catch (const std::exception& e) {
        say(log::Level::Warning, "⚠️ ", "Erreur lors du traitement du fichier {}: {}",
            shown(file), e.what());
    }
}

void walk_one(const std::string& folder, const FolderWalkOptions& options, WalkState& state) {
    const fs::path given = to_path(folder);
    std::error_code ec;
    if (!fs::is_directory(given, ec) || ec) {
        say(log::Level::Warning, "⚠️ ",
            "Dossier ignoré (n'existe pas ou n'est pas un dossier): {}", folder);
        return;
    }
    (void)fs::status(given, ec);
    if (ec) {
        say(log::Level::Warning, "⚠️ ", "Impossible d'accéder au dossier: {} - {}", folder,
            ec.message());
        return;
    }
    say(log::Level::Info, "✅ ", "Permissions OK pour: {}", folder);

    const fs::path root = walk_root(given);
    say(log::Level::Info, "🔍 ", "Recherche de fichiers .exe dans: {}", folder);
    std::vector<fs::path> files;
    try {
        ExeLister(options, files).list_root(root);
    } catch (const fs::filesystem_error& e) {
        say(log::Level::Warning, "⚠️ ", "Erreur lors de l'accès au dossier {}: {}", folder,
            e.code().message());
        return;
    }
    say(log::Level::Info, "📊 ", "Nombre de fichiers .exe trouvés: {}", files.size());

    int processed = 0;
    for (const auto& file : files) {
        if (stop_requested(options)) return;
        judge_file(file, options.params, state, processed);
    }
    const std::string prefix = text_of(root);
    const auto k = std::count_if(state.records.begin(), state.records.end(),
                                 [&](const auto& g) { return g->workdir().starts_with(prefix); });
    say(log::Level::Info, "📁 ", "Dossier {} traité: {} fichiers, {} jeux trouvés", folder,
        processed, k);
}

}  // namespace

library::Games walk_folders(const std::vector<std::string>& folders,
                            const FolderWalkOptions& options) {
    WalkState state;
    const size_t n = folders.size();
    for (size_t i = 0; i < n; ++i) {
        if (stop_requested(options)) break;
        const std::string& folder = folders[i];
        try {
            say(log::Level::Info, "📁 ", "Scan du dossier {}/{}: {}", i + 1, n, folder);
            walk_one(folder, options, state);
        } catch (const std::exception& e) {
            say(log::Level::Error, "❌ ", "Erreur lors du scan du dossier {}: {}", folder, e.what());
        } catch (...) {
            say(log::Level::Error, "❌ ", "Erreur lors du scan du dossier {}: {}", folder,
                "erreur inconnue");
        }
    }
    if (stop_requested(options))
        say(log::Level::Info, "⏹️ ", "Scan des dossiers interrompu: {} jeux trouvés",
            state.records.size());
    std::fflush(stdout);
    return std::move(state.records);
}

library::Games scan_folders(const std::vector<std::string>& folders,
                            const FolderWalkOptions& options, std::optional<int> delay_seconds) {
    library::Games found = walk_folders(folders, options);
    const auto stopped = [&] { return stop_requested(options); };
    if (stopped()) return found;
    say(log::Level::Info, "🎯 ", "Scan terminé: {} jeux trouvés au total", found.size());
    const int delay = std::max(0, delay_seconds.value_or(get_scan_delay()));
    say(log::Level::Info, "⏳ ", "Délai artificiel de {} secondes pour la durée du scan...", delay);
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(delay);
    while (!stopped() && std::chrono::steady_clock::now() < until) {
        const auto left = until - std::chrono::steady_clock::now();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
    return found;
}

bool is_droppable_path(const std::string& path) {
    const std::string l = text::lower(path);
    for (const std::string_view ext : {".exe", ".lnk", ".bat", ".cmd"})
        if (l.ends_with(ext)) return true;
    return false;
}

DropOutcome dropped_records(const std::vector<std::string>& paths,
                            const std::optional<std::string>& parent,
                            const std::function<std::string()>& make_id) {
    DropOutcome out;
    for (const auto& p : paths) {
        try {
            if (!is_droppable_path(p)) {
                out.ignored.push_back(p);
                continue;
            }
            if (!text::is_valid_utf8(p)) throw std::runtime_error("chemin non UTF-8");
            const fs::path path = to_path(p);
            library::NewRecord r;
            r.id = make_id ? make_id() : library::new_id();
            r.name = text_of(path.stem());
            r.platform = kDropPlatform;
            r.command = p;
            r.workdir = path.is_absolute() ? text_of(path.parent_path()) : std::string();
            r.tags = kDropTag;
            r.parent = parent && !parent->empty() ? parent : std::nullopt;
            out.records.push_back(library::make_record(r));
        } catch (const std::exception& e) {
            logger().warning("Fichier déposé ignoré: {} - {}", text::sanitize_utf8(p), e.what());
            out.failed.push_back(p);
        }
    }
    logger().info("Fichiers déposés: {} ajouté(s), {} ignoré(s)", out.records.size(),
                  out.ignored.size() + out.failed.size());
    return out;
}

}  // namespace orvan::discovery
