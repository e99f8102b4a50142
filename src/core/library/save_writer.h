#pragma once
// Saving the library off the UI thread: the saved text of every record kept from one save to
// the next (only changed records are written out again), and one writer thread that writes the
// library's snapshots in order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/library/game_record.h"
#include "core/utils/files.h"

namespace orvan::library {

// The saved text of each record, keyed on the record and its revision: a snapshot makes again
// only the texts of records changed or added since the last one. The records' thread only.
class RecordTexts {
public:
    using Text = std::shared_ptr<const std::string>;

    // The texts of `games` in order (holes skipped, as the file skips them).
    std::vector<Text> snapshot(const Games& games);
    // Makes at most `budget` texts that the next snapshot would have to make; returns how many
    // are still missing after it (0: the next snapshot makes none).
    size_t prepare(const Games& games, size_t budget);
    // How many texts the last snapshot or prepare made.
    size_t last_made() const { return m_last_made; }
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        const GameRecord* record = nullptr;
        std::uint64_t revision = 0;
        Text text;
    };
    // m_entries lined up with `games` (holes dropped), keeping every text still valid.
    void align(const Games& games);
    bool align_in_place(const Games& games);  // false when the sequence itself changed
    // Makes up to `budget` missing texts, side by side when many; returns how many are missing.
    size_t fill(size_t budget);

    std::vector<Entry> m_entries;
    size_t m_last_made = 0;
};

// The file's text made of these record texts: byte for byte what dump_games writes.
std::string join_library_text(const std::vector<RecordTexts::Text>& texts);

// One thread that writes the library's snapshots in the order they come. A snapshot still
// waiting when a newer one arrives is dropped for it, so a burst of changes ends in one write of
// the latest state, and an older state is never written after a newer one. Any thread may
// submit and wait; `done` runs on the writer thread after each write.
class SaveWriter {
public:
    using Texts = std::vector<RecordTexts::Text>;
    using Write = std::function<files::WriteResult(const std::string& text)>;
    // `seq`: the newest snapshot the write holds (the ones it replaced included).
    using Done = std::function<void(std::uint64_t seq, const files::WriteResult& result)>;

    SaveWriter(Write write, Done done);
    ~SaveWriter();  // writes what is still waiting, then ends the thread
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Queues the snapshot numbered `seq` (numbers grow), in place of one still waiting.
    void submit(std::uint64_t seq, Texts texts);
    // Waits until every submitted snapshot is written (or replaced by a written one); false
    // when `max` passed first.
    bool wait_idle(std::chrono::milliseconds max);
    bool idle() const;

private:
    void run();

    Write m_write;
    Done m_done;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a snapshot waits, or the end is asked
    std::condition_variable m_idle;  // nothing waits nor is written
    std::optional<std::pair<std::uint64_t, Texts>> m_waiting;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;  // last: started once the rest is ready
};

}  // namespace orvan::library
