#include "core/discovery/folder_scan.h"

#if defined(__unix__) || defined(__APPLE__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#define ORVAN_FOLDER_SCAN_DIRENT 1
#else
#define ORVAN_FOLDER_SCAN_DIRENT 0
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "core/discovery/exe_heuristics.h"
#include "core/discovery/scanners/common.h"
#include "core/library/store.h"
#include "core/logging/log.h"
#include "core/utils/text.h"
#include "platform/path_text.h"

namespace orvan::discovery {

namespace fs = std::filesystem;

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("discovery.folder_scan");
    return l;
}

// Every line of the walk goes to the log and, emoji first, to standard output; a line below the
// log's level is neither formatted nor printed.
bool says(log::Level level) {
    return logger().enabled(level);
}

template <class... A>
void say(std::FILE* echo, log::Level level, std::string_view emoji, fmt::format_string<A...> f, A&&... a) {
    if (!says(level)) return;
    const std::string msg = fmt::format(f, std::forward<A>(a)...);
    logger().log(level, msg);
    if (!echo) return;
    std::fwrite(emoji.data(), 1, emoji.size(), echo);
    std::fwrite(msg.data(), 1, msg.size(), echo);
    std::fputc('\n', echo);
}

fs::path to_path(const std::string& text) {
    return platform::utf8_to_path(text);
}

std::string text_of(const fs::path& p) {
    return platform::path_to_utf8(p);
}

// `s` ends with the lower-case ASCII `suffix`, in any letter case.
template <class Char>
bool ends_with_ci(std::basic_string_view<Char> s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    const auto tail = s.substr(s.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](Char a, char b) {
        return (a >= 'A' && a <= 'Z' ? Char(a - 'A' + 'a') : a) == Char(b);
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

// What a folder listing says an entry is, without a further query where the system tells.
enum class EntryKind { Directory, Regular, Link, Other, Unknown };

EntryKind kind_of(const fs::file_status& st) {
    return fs::is_directory(st)      ? EntryKind::Directory
           : fs::is_regular_file(st) ? EntryKind::Regular
           : fs::is_symlink(st)      ? EntryKind::Link
                                     : EntryKind::Other;
}

// The real path of the folder a link leads to; no value when it leads to no folder.
std::optional<std::string> linked_folder(const std::string& link) {
    std::error_code ec;
    const fs::path p = to_path(link);
    if (!fs::is_directory(p, ec)) return std::nullopt;
    const fs::path real = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return text_of(real);
}

// The real path of an entry of a real folder that is no link.
std::string real_child(const std::string& real_dir, std::string_view name) {
    constexpr char sep = static_cast<char>(fs::path::preferred_separator);
    std::string out;
    out.reserve(real_dir.size() + 1 + name.size());
    out = real_dir;
    if (out.empty() || out.back() != sep) out += sep;
    out.append(name);
    return out;
}

#if ORVAN_FOLDER_SCAN_DIRENT
// The entries of one folder (a path text) through the system's own listing, which gives each
// entry's type with its name.
class FolderReader {
public:
    explicit FolderReader(const std::string& dir) : m_dir(dir), m_handle(::opendir(dir.c_str())) {
        if (!m_handle) m_error.assign(errno, std::generic_category());
    }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    ~FolderReader() {
        if (m_handle) ::closedir(m_handle);
    }

    // Why the folder could not be opened or read to its end (no error when all went well).
    const std::error_code& error() const { return m_error; }

    // Moves to the next entry other than "." and ".."; false at the end or on a read error.
    bool next() {
        if (!m_handle) return false;
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(m_handle);
            if (!e) {
                if (errno != 0) m_error.assign(errno, std::generic_category());
                return false;
            }
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            m_name = n;
            switch (e->d_type) {
                case DT_DIR:
                    m_kind = EntryKind::Directory;
                    break;
                case DT_REG:
                    m_kind = EntryKind::Regular;
                    break;
                case DT_LNK:
                    m_kind = EntryKind::Link;
                    break;
                case DT_UNKNOWN:
                    m_kind = EntryKind::Unknown;
                    break;
                default:  // devices, pipes, sockets
                    m_kind = EntryKind::Other;
                    break;
            }
            return true;
        }
    }
    // The entry's name and full path text.
    std::string_view name() const { return m_name; }
    std::string path() const {
        std::string p;
        p.reserve(m_dir.size() + 1 + m_name.size());
        p = m_dir;
        if (p.empty() || p.back() != '/') p += '/';
        p.append(m_name);
        return p;
    }
    EntryKind kind() const { return m_kind; }

private:
    const std::string& m_dir;
    DIR* m_handle;
    std::error_code m_error;
    std::string_view m_name;
    EntryKind m_kind = EntryKind::Unknown;
};

// The sizes of existing regular files (links followed), asked of their folder when it can be
// held open, so that each query looks up one name rather than the whole path.
class SizeReader {
public:
    SizeReader() = default;
    SizeReader(const SizeReader&) = delete;
    SizeReader& operator=(const SizeReader&) = delete;
    ~SizeReader() { close_folder(); }

    // No value when the file is not an existing regular file or its status can't be read.
    std::optional<std::uintmax_t> size(const std::string& path, size_t name_pos, size_t folder,
                                       const std::string& folder_text) {
        if (folder != m_folder) {
            close_folder();
            m_folder = folder;
            m_fd = ::open(folder_text.c_str(), kFolderOpenFlags | O_DIRECTORY | O_CLOEXEC);
        }
        struct stat st {};
        const int rc = m_fd >= 0 ? ::fstatat(m_fd, path.c_str() + name_pos, &st, 0)
                                 : ::stat(path.c_str(), &st);
        if (rc != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return static_cast<std::uintmax_t>(st.st_size);
    }

private:
#ifdef O_PATH
    static constexpr int kFolderOpenFlags = O_PATH;  // a handle for lookups only
#else
    static constexpr int kFolderOpenFlags = O_RDONLY;
#endif
    void close_folder() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    size_t m_folder = static_cast<size_t>(-1);
    int m_fd = -1;
};
#else
// The entries of one folder (a path text) through the standard listing.
class FolderReader {
public:
    explicit FolderReader(const std::string& dir) : m_it(to_path(dir), m_error) {}

    const std::error_code& error() const { return m_error; }

    bool next() {
        if (m_started) m_it.increment(m_error);
        m_started = true;
        if (m_error || m_it == fs::directory_iterator()) return false;
        std::error_code sec;
        const fs::file_status st = m_it->symlink_status(sec);
        m_kind = sec ? EntryKind::Unknown : kind_of(st);
        m_name = text_of(m_it->path().filename());
        return true;
    }
    std::string_view name() const { return m_name; }
    std::string path() const { return text_of(m_it->path()); }
    EntryKind kind() const { return m_kind; }

private:
    std::error_code m_error;
    fs::directory_iterator m_it;
    bool m_started = false;
    std::string m_name;
    EntryKind m_kind = EntryKind::Unknown;
};

class SizeReader {
public:
    std::optional<std::uintmax_t> size(const std::string& path, size_t, size_t,
                                       const std::string&) {
        std::error_code ec;
        const auto bytes = fs::file_size(to_path(path), ec);
        if (ec) return std::nullopt;
        return bytes;
    }
};
#endif

// One *.exe met by the listing.
struct ListedExe {
    std::string path;      // full path text
    size_t name_pos = 0;   // where its file name starts in `path`
    size_t folder = 0;     // its folder, an index into the listing's folders
    bool regular = false;  // the listing gave it as a regular file (not a link)
};

struct Listing {
    std::vector<ListedExe> files;
    std::vector<std::string> folders;  // path texts
};

// Collects the *.exe files below one chosen folder: a folder's own files (in name order) before
// its subfolders. Links to folders are followed; every real folder is listed once (the first way
// the walk meets it), so links back up the tree or to one another end.
class ExeLister {
public:
    ExeLister(const FolderWalkOptions& options, Listing& out) : m_options(options), m_out(out) {}

    // The chosen folder itself: a listing failure is thrown.
    void list_root(const fs::path& root) {
        const std::string text = text_of(root);
        FolderReader reader(text);
        if (reader.error())
            throw fs::filesystem_error(reader.error().message(), root, reader.error());
        std::error_code ec;
        const fs::path real = fs::canonical(root, ec);
        const std::string real_text = ec ? text : text_of(real);
        m_visited.insert(real_text);
        list(text, real_text, reader, 0);
    }

private:
    struct Subfolder {
        std::string path;  // as the walk reaches it (through links)
        std::string real;  // links resolved
    };

    void list(const std::string& dir, const std::string& real, FolderReader& reader, int depth) {
        std::vector<ListedExe> files;
        std::vector<Subfolder> subdirs;
        const size_t folder = m_out.folders.size();
        m_out.folders.push_back(dir);
        while (reader.next()) {
            if (stop_requested(m_options)) return;
            EntryKind kind = reader.kind();
            if (kind == EntryKind::Unknown) {
                // The listing did not tell: ask for the entry itself (a link stays a link).
                std::error_code sec;
                const fs::file_status st = fs::symlink_status(to_path(reader.path()), sec);
                if (sec) continue;
                kind = kind_of(st);
            }
            if (kind == EntryKind::Directory) {
                subdirs.push_back({reader.path(), real_child(real, reader.name())});
                continue;
            }
            if (kind == EntryKind::Link) {
                if (auto target = linked_folder(reader.path())) {
                    subdirs.push_back({reader.path(), std::move(*target)});
                    continue;
                }
            }
            if (ends_with_ci(reader.name(), ".exe")) {
                ListedExe f{reader.path(), 0, folder, kind == EntryKind::Regular};
                f.name_pos = f.path.size() - reader.name().size();
                files.push_back(std::move(f));
            }
        }
        if (reader.error())
            say(m_options.echo, log::Level::Warning, "⚠️ ", "Lecture interrompue du dossier {}: {}",
                text::sanitize_utf8(dir), reader.error().message());
        // Entries of one folder share its path: their full texts sort as their names do.
        std::sort(files.begin(), files.end(),
                  [](const ListedExe& a, const ListedExe& b) { return a.path < b.path; });
        std::sort(subdirs.begin(), subdirs.end(),
                  [](const Subfolder& a, const Subfolder& b) { return a.path < b.path; });
        m_out.files.insert(m_out.files.end(), std::make_move_iterator(files.begin()),
                           std::make_move_iterator(files.end()));
        for (const auto& sub : subdirs) {
            if (stop_requested(m_options)) return;
            if (m_visited.count(sub.real)) continue;  // already listed, or a link back up the tree
            if (depth + 1 > m_options.max_depth) {
                say(m_options.echo, log::Level::Warning, "⚠️ ",
                    "Profondeur maximale atteinte, dossier ignoré: {}", text::sanitize_utf8(sub.path));
                continue;
            }
            m_visited.insert(sub.real);
            FolderReader sub_reader(sub.path);
            if (sub_reader.error()) {
                say(m_options.echo, log::Level::Warning, "⚠️ ", "Sous-dossier inaccessible ignoré: {} - {}",
                    text::sanitize_utf8(sub.path), sub_reader.error().message());
                continue;
            }
            list(sub.path, sub.real, sub_reader, depth + 1);
        }
    }

    const FolderWalkOptions& m_options;
    Listing& m_out;
    std::unordered_set<std::string> m_visited;  // real paths of the folders listed
};

struct WalkState {
    library::Games records;
    std::unordered_set<std::string> seen;  // path hashes met in this walk
};

// The file name without its last extension, as std::filesystem takes a stem.
std::string_view stem_of(std::string_view name) {
    if (name == "." || name == "..") return name;
    const size_t dot = name.rfind('.');
    return dot == 0 || dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Judges one listed file; the status is queried once, and only when the answer needs it: a file
// that the listing gave as a regular file and whose name refuses it is judged on its name.
void judge_file(const ListedExe& listed, const Listing& listing, ExeJudge& judge, SizeReader& sizes,
                WalkState& state, int& processed, std::FILE* echo) {
    const std::string& path = listed.path;
    const std::string& folder = listing.folders[listed.folder];
    try {
        std::optional<std::uintmax_t> bytes;
        if (!listed.regular) {
            bytes = sizes.size(path, listed.name_pos, listed.folder, folder);
            if (!bytes) return;  // gone, not a regular file, or its status can't be read
        }
        if (!text::is_valid_utf8(path)) {
            // Such a path could be neither stored in the library nor launched.
            say(echo, log::Level::Warning, "⚠️ ", "Erreur lors du traitement du fichier {}: {}",
                text::sanitize_utf8(path), "chemin non UTF-8");
            return;
        }
        const std::string_view name = std::string_view(path).substr(listed.name_pos);
        bool game = false;
        if (!judge.refuses_name(name)) {
            if (!bytes) {
                bytes = sizes.size(path, listed.name_pos, listed.folder, folder);
                if (!bytes) return;  // gone since the listing
            }
            game = judge.accepts_size(name, folder, *bytes);
        }
        if (game) {
            std::string id = library::id_from_path(path);
            if (state.seen.insert(id).second) {
                say(echo, log::Level::Info, "🎮 ", "Jeu trouvé: {} -> {}", name, id);
                state.records.push_back(detail::candidate(std::move(id), std::string(stem_of(name)),
                                                          kFolderScanPlatform, path, folder,
                                                          kFolderScanTag));
            } else {
                say(echo, log::Level::Debug, "🔄 ", "Jeu déjà vu: {}", name);
            }
        } else {
            say(echo, log::Level::Debug, "📄 ", "Fichier ignoré (pas un jeu): {}", name);
        }
        ++processed;
    } catch (const std::exception& e) {
        say(echo, log::Level::Warning, "⚠️ ", "Erreur lors du traitement du fichier {}: {}",
            text::sanitize_utf8(path), e.what());
    }
}

void walk_one(const std::string& folder, const FolderWalkOptions& options, WalkState& state) {
    const fs::path given = to_path(folder);
    std::error_code ec;
    if (!fs::is_directory(given, ec) || ec) {
        say(options.echo, log::Level::Warning, "⚠️ ",
            "Dossier ignoré (n'existe pas ou n'est pas un dossier): {}", folder);
        return;
    }
    (void)fs::status(given, ec);
    if (ec) {
        say(options.echo, log::Level::Warning, "⚠️ ", "Impossible d'accéder au dossier: {} - {}", folder,
            ec.message());
        return;
    }
    say(options.echo, log::Level::Info, "✅ ", "Permissions OK pour: {}", folder);

    const fs::path root = walk_root(given);
    say(options.echo, log::Level::Info, "🔍 ", "Recherche de fichiers .exe dans: {}", folder);
    Listing listing;
    try {
        ExeLister(options, listing).list_root(root);
    } catch (const fs::filesystem_error& e) {
        say(options.echo, log::Level::Warning, "⚠️ ", "Erreur lors de l'accès au dossier {}: {}", folder,
            e.code().message());
        return;
    }
    say(options.echo, log::Level::Info, "📊 ", "Nombre de fichiers .exe trouvés: {}", listing.files.size());

    int processed = 0;
    ExeJudge judge(options.params);
    SizeReader sizes;
    for (const auto& file : listing.files) {
        if (stop_requested(options)) return;
        judge_file(file, listing, judge, sizes, state, processed, options.echo);
    }
    const std::string prefix = text_of(root);
    const auto k = std::count_if(state.records.begin(), state.records.end(),
                                 [&](const auto& g) { return g->workdir().starts_with(prefix); });
    say(options.echo, log::Level::Info, "📁 ", "Dossier {} traité: {} fichiers, {} jeux trouvés", folder,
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
            say(options.echo, log::Level::Info, "📁 ", "Scan du dossier {}/{}: {}", i + 1, n, folder);
            walk_one(folder, options, state);
        } catch (const std::exception& e) {
            say(options.echo, log::Level::Error, "❌ ", "Erreur lors du scan du dossier {}: {}", folder, e.what());
        } catch (...) {
            say(options.echo, log::Level::Error, "❌ ", "Erreur lors du scan du dossier {}: {}", folder,
                "erreur inconnue");
        }
    }
    if (stop_requested(options))
        say(options.echo, log::Level::Info, "⏹️ ", "Scan des dossiers interrompu: {} jeux trouvés",
            state.records.size());
    if (options.echo) std::fflush(options.echo);
    return std::move(state.records);
}

library::Games scan_folders(const std::vector<std::string>& folders,
                            const FolderWalkOptions& options, std::optional<int> delay_seconds) {
    library::Games found = walk_folders(folders, options);
    const auto stopped = [&] { return stop_requested(options); };
    if (stopped()) return found;
    say(options.echo, log::Level::Info, "🎯 ", "Scan terminé: {} jeux trouvés au total", found.size());
    const int delay = std::max(0, delay_seconds.value_or(get_scan_delay()));
    say(options.echo, log::Level::Info, "⏳ ", "Délai artificiel de {} secondes pour la durée du scan...", delay);
    if (options.echo) std::fflush(options.echo);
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
