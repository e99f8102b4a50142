#include "core/library/store.h"

#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <exception>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include "core/library/folders.h"
#include "core/library/history.h"
#include "core/logging/log.h"
#include "core/utils/clock.h"
#include "core/utils/files.h"
#include "core/utils/parallel.h"
#include "core/utils/text.h"
#include "platform/mapped_file.h"

namespace orvan::library {

namespace fs = std::filesystem;

namespace {
const log::Logger& logger() {
    static const log::Logger l = log::get("library");
    return l;
}

long long file_mtime_seconds(const fs::path& p, bool& ok) {
#ifdef _WIN32
    struct _stat64 st {};
    if (::_wstat64(p.c_str(), &st) != 0) {
#else
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
#endif
        ok = false;
        return 0;
    }
    ok = true;
    return static_cast<long long>(st.st_mtime);
}
}  // namespace

LibraryStore::LibraryStore(fs::path db_file) : m_file(std::move(db_file)) {}

fs::path LibraryStore::tmp_file() const {
    fs::path t = m_file;
    t.replace_extension(".json.tmp");
    return t;
}

fs::path LibraryStore::existing_copy_of(const std::string& content) const {
    const std::string prefix = m_file.filename().string() + ".corrupt-";
    std::error_code ec;
    for (fs::directory_iterator it(m_file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->file_size(e2) != content.size() || e2) continue;
        std::string bytes;
        if (files::read_all(it->path(), bytes) && bytes == content) return it->path();
    }
    return {};
}

fs::path LibraryStore::free_copy_name() const {
    const std::string stamp =
        clock::format_local(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
    const std::string base = m_file.filename().string() + ".corrupt-" + stamp;
    fs::path copy = m_file.parent_path() / base;
    std::error_code ec;
    for (int n = 1; fs::exists(copy, ec) || fs::is_symlink(copy, ec); ++n)
        copy = m_file.parent_path() / (base + "-" + std::to_string(n));
    return copy;
}

void LibraryStore::keep_corrupt_file(const std::string* content) {
    m_corrupt_copy.clear();
    m_pending_keep = false;
    if (content) {
        m_corrupt_copy = existing_copy_of(*content);
        if (!m_corrupt_copy.empty()) return;
        const fs::path copy = free_copy_name();
        const SaveResult r =
            files::write_atomic(copy, m_file.parent_path() / (m_file.filename().string() + ".corrupt.tmp"), *content);
        if (r) {
            m_corrupt_copy = copy;
            return;
        }
        logger().warning("Copie de la bibliothèque illisible impossible ({}) : {}", r.reason(),
                         r.error);
    }
    // No copy: the next save moves the file itself aside (a rename needs no room).
    m_pending_keep = true;
}

SaveResult LibraryStore::move_unreadable_aside() {
    const fs::path copy = free_copy_name();
#ifdef _WIN32
    if (::_wrename(m_file.c_str(), copy.c_str()) == 0) {
#else
    if (::rename(m_file.c_str(), copy.c_str()) == 0) {
#endif
        m_corrupt_copy = copy;
        m_pending_keep = false;
        logger().warning("Bibliothèque illisible mise de côté : {}", copy.string());
        return {};
    }
    const int err = errno;
    std::error_code ec;
    if (err == ENOENT && !fs::exists(m_file, ec)) {
        m_pending_keep = false;  // gone meanwhile: nothing left to keep
        return {};
    }
    SaveResult r{err, files::errno_text(err, m_file)};
    const std::string exc = "OSError: " + r.error;
    logger().log(log::Level::Error,
                 fmt::format("Sauvegarde refusée : la bibliothèque illisible {} n'a pas pu être "
                             "mise de côté ({})",
                             m_file.string(), r.reason()),
                 &exc);
    return r;
}

namespace {

// The fields every record has in memory, filled in when absent (`added_ts` is left to the caller:
// it depends on the record's place in the whole library).
void fill_defaults(Json& item) {
    if (!item.contains("parent")) item["parent"] = nullptr;
    if (!item.contains("play_time_sec")) item["play_time_sec"] = 0;
}

// The records of a parsed library, the fields every record has in memory filled in (`mtime`: the
// file's time in seconds).
Games make_records(Json& data, long long mtime) {
    auto& items = data.get_ref<Json::array_t&>();
    const size_t count = items.size();
    const long long n = static_cast<long long>(count);
    Games games(count);
    for (size_t i = 0; i < count; ++i) {
        Json& item = items[i];
        fill_defaults(item);
        if (!item.contains("added_ts")) item["added_ts"] = mtime - (n - static_cast<long long>(i));
        games[i] = std::make_shared<GameRecord>(std::move(item));
    }
    return games;
}

long long mtime_or_now(const fs::path& file) {
    bool have_mtime = false;
    const long long mtime = file_mtime_seconds(file, have_mtime);
    return have_mtime ? mtime : clock::unix_seconds(std::chrono::system_clock::now());
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& file) {
    std::error_code ec;
    FileStamp s;
    s.size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    s.mtime = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return s;
}

namespace {

// Large allocations grow the heaps in steps of this size while a library is read: the threads
// that build it side by side otherwise stall on each other at every small step of their heaps.
#ifdef __GLIBC__
constexpr int kReadHeapPad = 32 << 20;
constexpr int kDefaultHeapPad = 128 << 10;  // the allocator's own default
#endif
// A large library is parsed on up to this many threads (no more than the processors).
constexpr size_t kMaxReadParts = 16;

class HeapPadWhileReading {
public:
    HeapPadWhileReading() {
#ifdef __GLIBC__
        (void)::mallopt(M_TOP_PAD, kReadHeapPad);
#endif
    }
    ~HeapPadWhileReading() {
#ifdef __GLIBC__
        (void)::mallopt(M_TOP_PAD, kDefaultHeapPad);
#endif
    }
    HeapPadWhileReading(const HeapPadWhileReading&) = delete;
    HeapPadWhileReading& operator=(const HeapPadWhileReading&) = delete;
};

// One run of a library's records, built on the thread that parsed it.
struct RecordRun {
    Games games;
    std::vector<std::string> commands;
    std::vector<std::string> ids;
    std::vector<size_t> without_added_ts;  // places in `games`
};

// The run's records; false when an element is not an object (the file is then refused).
bool build_run(Json::array_t& items, RecordRun& run) {
    run.games.reserve(items.size());
    run.commands.reserve(items.size());
    run.ids.reserve(items.size());
    for (Json& item : items) {
        if (!item.is_object()) return false;
        fill_defaults(item);
        const bool has_added_ts = item.contains("added_ts");
        auto g = std::make_shared<GameRecord>(std::move(item));
        const KnownFields f = std::as_const(*g).known_fields();
        run.commands.push_back(GameRecord::text_of(f.command));
        run.ids.push_back(GameRecord::text_of(f.id));
        if (has_added_ts)
            (void)g->summary();
        else
            run.without_added_ts.push_back(run.games.size());
        run.games.push_back(std::move(g));
    }
    items.clear();
    return true;
}

}  // namespace

std::optional<PreloadedLibrary> preload_library(const fs::path& db_file,
                                               const std::function<void(const Games&)>& alongside) {
    try {
        const std::optional<FileStamp> before = file_stamp(db_file);
        if (!before) return std::nullopt;
        const HeapPadWhileReading pad;
        // The file's own pages, not a copy: a large library costs no zero-filled buffer.
        std::optional<platform::MappedFile> file(std::in_place, db_file);
        if (!file->ok()) return std::nullopt;
        const std::string_view content = file->text();
        const long long mtime = mtime_or_now(db_file);
        PreloadedLibrary out;
        out.file = db_file;
        out.text_size = content.size();
        // Large texts in parts side by side (one part per 2 MB, from 4 MB), each part's records
        // built on the thread that parsed it.
        const auto parts =
            static_cast<unsigned>(parallel::part_count(content.size(), 4u << 20, 2u << 20, kMaxReadParts));
        std::vector<RecordRun> runs(parts);
        std::atomic<bool> refused{false};
        const std::optional<size_t> got = json::parse_array_parts(content, parts, [&](size_t r, Json::array_t& items) {
            if (build_run(items, runs[r])) return true;
            refused = true;
            return false;
        });
        if (refused) return std::nullopt;
        if (!got) {
            // Not cut in parts: read as a whole, as the load does.
            std::string error;
            std::optional<Json> parsed = parse_library(content, error);
            if (!parsed) return std::nullopt;
            runs.assign(1, RecordRun{});
            if (!build_run(parsed->get_ref<Json::array_t&>(), runs[0])) return std::nullopt;
        }
        const bool cut_short = file->damaged();
        const std::optional<FileStamp> after = file_stamp(db_file);
        if (cut_short || !after || *after != *before) return std::nullopt;  // written meanwhile
        out.stamp = *before;
        size_t n = 0;
        for (const RecordRun& run : runs) n += run.games.size();
        out.games.reserve(n);
        out.commands.reserve(n);
        std::vector<std::string> ids;
        ids.reserve(n);
        const auto count = static_cast<long long>(n);
        for (RecordRun& run : runs) {
            const size_t first = out.games.size();
            for (const size_t k : run.without_added_ts)
                run.games[k]->set("added_ts", mtime - (count - static_cast<long long>(first + k)));
            std::move(run.games.begin(), run.games.end(), std::back_inserter(out.games));
            std::move(run.commands.begin(), run.commands.end(), std::back_inserter(out.commands));
            std::move(run.ids.begin(), run.ids.end(), std::back_inserter(ids));
            run = RecordRun{};
        }
        // The id index (one insertion per record: the longest step left) on a thread of its
        // own while the caller's work on the records runs here; they share nothing but the
        // records' pointers.
        // The mapping goes first (unmapping tens of megabytes takes milliseconds): nothing reads
        // the text any more.
        auto index = [&out, &ids, &file] {
            file.reset();
            out.by_id.reserve(ids.size());
            for (size_t k = 0; k < ids.size(); ++k)
                out.by_id.try_emplace(std::move(ids[k]), out.games[k]);  // the first of an id
        };
        if (alongside) {
            std::exception_ptr failed;
            std::thread indexer;
            try {
                indexer = std::thread([&] {
                    try {
                        index();
                    } catch (...) {
                        failed = std::current_exception();
                    }
                });
            } catch (...) {
                index();  // no thread: one after the other
            }
            try {
                alongside(out.games);
            } catch (...) {
            }
            if (indexer.joinable()) indexer.join();
            if (failed) std::rethrow_exception(failed);
        } else {
            index();
        }
        return out;
    } catch (...) {
        return std::nullopt;  // the load then does it again and says why
    }
}

Games LibraryStore::load_db(std::optional<PreloadedLibrary> preloaded) {
    Games games;
    m_load_failed = false;
    m_took_preloaded = false;
    if (preloaded && preloaded->file == m_file) {
        const std::optional<FileStamp> now = file_stamp(m_file);
        if (now && *now == preloaded->stamp) {
            m_took_preloaded = true;
            m_text_size = preloaded->text_size;
            return std::move(preloaded->games);
        }
    }
    preloaded.reset();  // its memory back before the file is read again
    std::error_code ec;
    if (!fs::exists(m_file, ec)) return games;
    std::string content;
    bool have_content = false;
    try {
        if (!files::read_all(m_file, content))
            throw std::runtime_error("lecture impossible: " + m_file.string());
        have_content = true;
        std::string error;
        std::optional<Json> parsed = parse_library(content, error);
        if (!parsed) throw std::runtime_error(error);
        m_text_size = content.size();
        return make_records(*parsed, mtime_or_now(m_file));
    } catch (...) {
        const std::string exc = log::Logger::current_exception_text();
        m_load_failed = true;
        keep_corrupt_file(have_content ? &content : nullptr);
        const std::string kept =
            m_corrupt_copy.empty() ? std::string("aucune") : m_corrupt_copy.string();
        logger().log(
            log::Level::Error,
            fmt::format("Bibliothèque illisible ({}) : démarrage avec une bibliothèque vide; "
                        "copie conservée : {}{}",
                        m_file.string(), kept,
                        m_pending_keep ? " (le fichier sera mis de côté avant la prochaine sauvegarde)" : ""),
            &exc);
        return {};
    }
}

std::optional<Json> parse_library(std::string_view content, std::string& error) {
    auto parsed = json::parse(content);
    if (!parsed.value) {
        error = parsed.error;
        return std::nullopt;
    }
    if (!parsed.value->is_array()) {
        error = "le contenu n'est pas une liste d'entrées";
        return std::nullopt;
    }
    for (const auto& item : *parsed.value)
        if (!item.is_object()) {
            error = "une entrée n'est pas un objet JSON";
            return std::nullopt;
        }
    return std::move(parsed.value);
}

SaveResult LibraryStore::save_db(const Games& games) {
    history::keep_daily_version(m_file);
    if (m_pending_keep)
        if (SaveResult r = move_unreadable_aside(); !r) return r;
    const std::string text = dump_games(games, m_text_size + m_text_size / 8);
    m_text_size = text.size();
    return write_file(text);
}

SaveResult LibraryStore::write_text(std::string_view text) const {
    history::keep_daily_version(m_file);
    return write_file(text);
}

SaveResult LibraryStore::write_file(std::string_view text) const {
    std::error_code ec;
    if (!m_file.parent_path().empty()) fs::create_directories(m_file.parent_path(), ec);
    SaveResult r = files::write_atomic(m_file, tmp_file(), text);
    if (!r) {
        const std::string exc = "OSError: " + r.error;
        logger().log(log::Level::Error,
                     fmt::format("Échec de la sauvegarde de la bibliothèque ({}) : {} est inchangé",
                                 r.reason(), m_file.string()),
                     &exc);
    }
    return r;
}

std::string dump_games(const Games& games, size_t size_hint) {
    std::vector<const Json*> items;
    items.reserve(games.size());
    for (const auto& g : games)
        if (g) items.push_back(&std::as_const(*g).data());  // a hole would make the file unreadable
    return json::dumps_items(items, 2, size_hint);
}

std::string new_id() {
    return text::uuid4();
}

std::string id_from_path(const std::string& path) {
    return "file_" + text::sha1_hex(text::lower(text::sanitize_utf8(path)));
}

std::string fmt_play_time(long long sec) {
    if (sec <= 0) return "0 min";
    const long long d = sec / 86400;
    const long long h = (sec % 86400) / 3600;
    const long long m = (sec % 3600) / 60;
    if (d > 0) return fmt::format("{} j {} h {} min", d, h, m);
    if (h > 0) return fmt::format("{} h {} min", h, m);
    return fmt::format("{} min", m);
}

std::string fmt_play_time(const Json& sec) {
    if (sec.is_boolean()) return fmt_play_time(sec.get<bool>() ? 1LL : 0LL);
    if (sec.is_number_integer()) return fmt_play_time(sec.get<long long>());
    if (sec.is_number_unsigned())
        return fmt_play_time(static_cast<long long>(sec.get<unsigned long long>()));
    if (sec.is_number_float()) {
        const double d = sec.get<double>();
        if (!std::isfinite(d) || d <= 0) return "0 min";
        return fmt_play_time(static_cast<long long>(std::min(d, 9.0e18)));
    }
    return "0 min";
}

GamePtr find_by_id(const Games& games, const std::string& id) {
    if (id.empty()) return nullptr;
    for (const auto& g : games)
        if (g->id() == id) return g;
    return nullptr;
}

}  // namespace orvan::library
