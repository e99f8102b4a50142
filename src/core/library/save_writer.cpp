#include "core/library/save_writer.h"

#include <limits>
#include <unordered_map>
#include <utility>

#include "core/utils/json.h"
#include "core/utils/parallel.h"

namespace orvan::library {

namespace {

// The text of one record as the file holds it: the element of a one-element array, without
// the brackets and the indentation in front of it ("[\n  " … "\n]").
RecordTexts::Text record_text(const GameRecord& g) {
    const Json* item = &g.data();
    std::string text = json::dumps_items({item}, 2);
    constexpr size_t kHead = 4, kTail = 2;
    text.erase(0, kHead);
    text.resize(text.size() - kTail);
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

bool RecordTexts::align_in_place(const Games& games) {
    if (games.size() != m_entries.size()) return false;
    // Stopping half way leaves the entries seen with their new revisions and no text: the full
    // alignment then makes those again, nothing wrong is kept.
    for (size_t i = 0; i < games.size(); ++i) {
        Entry& e = m_entries[i];
        if (games[i].get() != e.record) return false;  // a hole fails here too
        if (const std::uint64_t rev = games[i]->revision(); rev != e.revision) {
            e.revision = rev;
            e.text.reset();
        }
    }
    return true;
}

void RecordTexts::align(const Games& games) {
    // The usual case: the same records in the same order, a few of them changed.
    if (align_in_place(games)) return;
    std::vector<Entry> old = std::move(m_entries);
    m_entries.clear();
    m_entries.reserve(games.size());
    // Where each record stood last time, made only once a record is not where it was.
    std::unordered_map<const GameRecord*, size_t> where;
    size_t i = 0;
    for (const GamePtr& g : games) {
        if (!g) continue;
        Entry e{g.get(), g->revision(), nullptr};
        Entry* before = nullptr;
        if (i < old.size() && old[i].record == e.record) {
            before = &old[i];
        } else if (!old.empty()) {
            if (where.empty()) {
                where.reserve(old.size());
                for (size_t k = 0; k < old.size(); ++k) where.try_emplace(old[k].record, k);
            }
            if (const auto it = where.find(e.record); it != where.end()) before = &old[it->second];
        }
        // Revisions are never reused, so a record freed and another made at its address differ.
        // A record listed twice finds its text taken the second time: it is made again.
        if (before && before->revision == e.revision) e.text = std::move(before->text);
        m_entries.push_back(std::move(e));
        ++i;
    }
}

size_t RecordTexts::fill(size_t budget) {
    std::vector<size_t> missing;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].text) missing.push_back(i);
    const size_t todo = std::min(budget, missing.size());
    // Many texts (a first save, a restore) are made side by side: the records are only read.
    const size_t parts = parallel::part_count(todo, 2000, 1000);
    parallel::for_parts(todo, parts, [&](size_t, size_t b, size_t e) {
        for (size_t k = b; k < e; ++k) {
            Entry& entry = m_entries[missing[k]];
            entry.text = record_text(*entry.record);
        }
    });
    m_last_made = todo;
    return missing.size() - todo;
}

std::vector<RecordTexts::Text> RecordTexts::snapshot(const Games& games) {
    align(games);
    fill(std::numeric_limits<size_t>::max());
    std::vector<Text> texts;
    texts.reserve(m_entries.size());
    for (const Entry& e : m_entries) texts.push_back(e.text);
    return texts;
}

size_t RecordTexts::prepare(const Games& games, size_t budget) {
    align(games);
    return fill(budget);
}

std::string join_library_text(const std::vector<RecordTexts::Text>& texts) {
    if (texts.empty()) return "[]";
    size_t size = 3;
    for (const auto& t : texts) size += t->size() + 4;
    std::string out;
    out.reserve(size);
    out.push_back('[');
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += "\n  ";
        out += *texts[i];
    }
    out += "\n]";
    return out;
}

SaveWriter::SaveWriter(Write write, Done done)
    : m_write(std::move(write)), m_done(std::move(done)), m_thread([this] { run(); }) {}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SaveWriter::submit(std::uint64_t seq, Texts texts) {
    {
        std::lock_guard lock(m_mutex);
        m_waiting.emplace(seq, std::move(texts));  // a waiting older one is dropped here
    }
    m_wake.notify_one();
}

bool SaveWriter::idle() const {
    std::lock_guard lock(m_mutex);
    return !m_waiting && !m_writing;
}

bool SaveWriter::wait_idle(std::chrono::milliseconds max) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, max, [this] { return !m_waiting && !m_writing; });
}

void SaveWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_waiting || m_stop; });
        if (!m_waiting) return;  // stopped with nothing left to write
        auto [seq, texts] = std::move(*m_waiting);
        m_waiting.reset();
        m_writing = true;
        lock.unlock();
        files::WriteResult result;
        try {
            const std::string text = join_library_text(texts);
            texts.clear();
            result = m_write(text);
        } catch (const std::exception& e) {
            result = files::WriteResult{0, e.what()};
        } catch (...) {
            result = files::WriteResult{0, "erreur inconnue"};
        }
        try {
            if (m_done) m_done(seq, result);
        } catch (...) {
            // the result is lost, not the thread: the next write reports again
        }
        lock.lock();
        m_writing = false;
        if (!m_waiting) m_idle.notify_all();
    }
}

}  // namespace orvan::library
