#pragma once
// The library owner: the ordered records and the store they are saved to. Every change of the
// library goes through here: change the records in place, then `commit` once, which saves the
// whole library (or hands it to the writer thread) and then tells the listeners (the view) what
// changed. UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/library/store.h"

namespace orvan::library {

// What a commit changed, for the listeners that refresh the view.
struct Change {
    enum class Kind {
        Edited,    // fields of existing records (names, icons, favourites, profiles, tags…)
        Added,     // records appended
        Removed,   // records removed (their content may have moved up)
        Moved,     // `parent` of records changed
        Replaced,  // the whole sequence (de-duplication, restore)
    };
    Kind kind = Kind::Edited;
    std::vector<std::string> ids;  // the records concerned (removed ones included)
    bool profiles = false;         // profiles may have changed: refill the profile list
    bool animate = false;          // the view's refresh fades in
};

// How a commit ended. The change itself is in memory in every case.
struct CommitResult {
    enum class Status {
        Saved,       // the file holds the library
        Queued,      // handed to the writer thread, which writes it soon (a failure is reported then)
        Unreadable,  // refused: the file could not be read at load, it is not written over
        SaveFailed,  // the save failed (logged by the store)
    };
    Status status = Status::Saved;
    std::string message;  // French sentence for the user when not saved
    bool ok() const { return status == Status::Saved || status == Status::Queued; }
    explicit operator bool() const { return ok(); }
};

class SaveWriter;
class RecordTexts;
struct SaveOutcomes;

// How long closing, a reload, a backup or a restore waits for a pending write at most.
inline constexpr std::chrono::milliseconds kSaveWaitMax{15000};

class Library {
public:
    using Listener = std::function<void(const Change&)>;
    // Runs a function later on the library's thread (the window's event loop); any thread.
    using Post = std::function<void(std::function<void()>)>;

    explicit Library(std::filesystem::path db_file);
    Library(Library&&) noexcept;
    Library& operator=(Library&&) noexcept;
    ~Library();  // the pending write is written first

    // Loads the file (replacing what is in memory) once any pending write is written;
    // `preloaded`: see LibraryStore::load_db.
    void load(std::optional<PreloadedLibrary> preloaded = std::nullopt);
    // Saves the whole library at once; a failure (the file then unchanged) also goes to the
    // handler set below. In the background (see below) the snapshot is queued and the result
    // says nothing yet: a failure reaches the handler on this thread later.
    SaveResult save();
    // Who tells the user that a save failed (the window's box); called on this thread.
    void set_save_failed_handler(std::function<void(const SaveResult&)> fn);

    // From now on saves are written by a writer thread: a save costs this thread only the
    // texts of the records changed since the last one; `post` brings each write's outcome back.
    void save_in_background(Post post);
    bool saves_in_background() const { return m_background != nullptr; }
    // Waits, at most `max`, until what was saved is on disk (a line in the log when it takes
    // long), hands the failures that came back meanwhile to the handler, and returns the last
    // write's result (an error when `max` passed first). Immediate without a writer thread.
    SaveResult wait_for_saves(std::chrono::milliseconds max = kSaveWaitMax);
    // A queued commit's result once its write is done: Saved or SaveFailed, the file's outcome
    // (maintenance, restores); other results as they are.
    CommitResult settle(CommitResult r);
    CommitResult commit_and_wait(const Change& change) { return settle(commit(change)); }

    // The file could be read at the last load (or did not exist): commits may write it.
    bool writable() const { return !m_store.load_failed(); }
    // Saves once (refused over an unreadable file), then calls every listener with `change`,
    // saved or not: the view shows what memory holds.
    CommitResult commit(const Change& change);
    // Registers a listener called after every commit, in registration order.
    void add_listener(Listener listener) { m_listeners.push_back(std::move(listener)); }

    // The records in library order. Fields of a record may be changed in place (then commit);
    // the sequence itself changes only through `update`, `append`, `remove_if` and `replace`.
    const Games& games() const { return m_games; }
    const LibraryStore& store() const { return m_store; }

    // `_get_by_id`: the first record with that id; none for an empty or unknown id. One lookup
    // in the id map, kept current on load and on every change of the sequence.
    GamePtr _get_by_id(const std::string& id) const;
    // Every record has an id of its own (none empty, none repeated).
    bool ids_all_distinct() const { return m_by_id.size() == m_games.size(); }

    // Changes the sequence through `fn` (the pure rules of core/library take the records), which
    // returns the change to commit, or none when it changed nothing. The commit's result, or
    // none when nothing was committed.
    using Update = std::function<std::optional<Change>(Games&)>;
    std::optional<CommitResult> update(const Update& fn);

    // Appends at the end (the file's order is the library's order); commit afterwards.
    void append(GamePtr g);
    // Removes every record for which `pred` is true; returns how many were removed.
    size_t remove_if(const std::function<bool(const GameRecord&)>& pred);
    // Puts `games` in place of the whole sequence (de-duplication, restore); commit afterwards.
    void replace(Games games);

private:
    void reindex();

    struct Background;
    CommitResult failed_commit(const SaveResult& saved) const;

    LibraryStore m_store;
    Games m_games;
    std::unordered_map<std::string, GamePtr> m_by_id;  // first record of each id
    std::shared_ptr<SaveOutcomes> m_outcomes;           // shared with the writer thread
    std::vector<Listener> m_listeners;
    std::unique_ptr<Background> m_background;  // last: its writer ends first
};

// The message of a library that is not written over because it could not be read.
std::string unreadable_library_text(const LibraryStore& store);

}  // namespace orvan::library
