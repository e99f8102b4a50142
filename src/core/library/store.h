#pragma once
// The library file games.json: load, save, identifiers, play-time text. UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/library/game_record.h"
#include "core/utils/files.h"

namespace orvan::library {

// The outcome of a save: success, or why the file could not be replaced (it is then unchanged).
using SaveResult = files::WriteResult;

// What identifies one version of a file: its size and modification time.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type mtime{};
    bool operator==(const FileStamp&) const = default;
};
// The file's stamp now; none when it cannot be had (missing, unreadable).
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

// A library file read and parsed ahead of its load (the start-up reads it while the interface
// starts): the records as load_db makes them, their summaries made, the file's stamp when read.
struct PreloadedLibrary {
    std::filesystem::path file;
    FileStamp stamp;
    size_t text_size = 0;
    Games games;
    std::unordered_map<std::string, GamePtr> by_id;  // the first record of each id
    std::vector<std::string> commands;               // each record's command, in order
};
// Reads and parses `db_file` as load_db does, the text in parts and the records in parallel;
// none when the file is missing, cannot be read, is refused or changed while read: load_db
// then does it all again and reports it. `alongside`, when given, is called with the finished
// records (on the calling thread, while the id index is made): work that only reads them, such
// as preparing the first view's order; what it throws is ignored. Logs nothing; any thread.
std::optional<PreloadedLibrary> preload_library(const std::filesystem::path& db_file,
                                               const std::function<void(const Games&)>& alongside = {});

class LibraryStore {
public:
    explicit LibraryStore(std::filesystem::path db_file);

    // The library as stored. Missing file: empty. Unreadable or invalid file (not UTF-8, not
    // JSON, not an array of objects): ERROR in the log, empty library, and the file is copied
    // aside as games.json.corrupt-YYYYMMDD-HHMMSS before any save can replace it; one copy per
    // distinct content (a copy holding the same bytes is reused). A file that cannot be read
    // at all is moved aside by the next save instead.
    // Fills in memory: a missing `parent` becomes null, a missing `play_time_sec` 0, a missing
    // `added_ts` the file's time minus (n - i).
    // `preloaded`: taken in place of reading the file when it was read from this file and the
    // file is unchanged since (same size and time); otherwise the file is loaded afresh.
    Games load_db(std::optional<PreloadedLibrary> preloaded = std::nullopt);
    // The last load took the preloaded records.
    bool took_preloaded() const { return m_took_preloaded; }

    // Writes the whole library: games.json.tmp, flushed, renamed over games.json (see
    // files::write_atomic). On failure an ERROR in the log, games.json unchanged, and the
    // result says why.
    SaveResult save_db(const Games& games);
    // The file part of a save, for a library text made elsewhere (the save writer's thread): the
    // daily version, games.json.tmp renamed over games.json, the ERROR on failure. Any thread;
    // touches nothing of the store but its file. While plain_file() is false, save with save_db.
    SaveResult write_text(std::string_view text) const;
    // The next save is a plain write: no unreadable file waits to be moved aside first.
    bool plain_file() const { return !m_pending_keep; }

    const std::filesystem::path& file() const { return m_file; }
    std::filesystem::path tmp_file() const;
    // The existing copy of the last unreadable file (empty when none could be made).
    const std::filesystem::path& corrupt_copy() const { return m_corrupt_copy; }
    // The last load found a file it could not read.
    bool load_failed() const { return m_load_failed; }

private:
    // `content`: the unreadable file's bytes, or none when it could not even be read.
    void keep_corrupt_file(const std::string* content);
    std::filesystem::path existing_copy_of(const std::string& content) const;
    std::filesystem::path free_copy_name() const;
    SaveResult move_unreadable_aside();
    SaveResult write_file(std::string_view text) const;

    std::filesystem::path m_file;
    std::filesystem::path m_corrupt_copy;
    bool m_pending_keep = false;  // no copy could be made: the next save renames the file
    bool m_load_failed = false;
    bool m_took_preloaded = false;
    size_t m_text_size = 0;  // the size of the file's text at the last load or save
};

// The records of a library file's text: a JSON array of objects; none, with why in `error`.
std::optional<Json> parse_library(std::string_view content, std::string& error);

// Serialises the library in the file's layout (Python's json.dumps(…, indent=2)); `size_hint`
// is the text's expected size.
std::string dump_games(const Games& games, size_t size_hint = 0);

// A random version-4 UUID.
std::string new_id();
// "file_" + SHA-1 of the lower-cased path text (UTF-8), hashed exactly as passed.
std::string id_from_path(const std::string& path);

// "0 min", "{m} min", "{h} h {m} min", "{d} j {h} h {m} min".
std::string fmt_play_time(const Json& sec);
std::string fmt_play_time(long long sec);

// The first record with that id (none for an empty id).
GamePtr find_by_id(const Games& games, const std::string& id);

}  // namespace orvan::library
