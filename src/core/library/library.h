#pragma once
// The library owner: the ordered records and the store they are saved to. Every change of the
// library goes through here (change in place, then `save()`); the view re-filters afterwards.
// UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "core/library/store.h"

namespace orvan::library {

class Library {
public:
    explicit Library(std::filesystem::path db_file) : m_store(std::move(db_file)) {}

    // Loads the file (replacing what is in memory).
    void load() { m_games = m_store.load_db(); }
    // Saves the whole library at once; a failure (the file then unchanged) also goes to the
    // handler set below.
    SaveResult save() {
        SaveResult r = m_store.save_db(m_games);
        if (!r && m_on_save_failed) m_on_save_failed(r);
        return r;
    }
    // Who tells the user that a save failed (the window's box).
    void set_save_failed_handler(std::function<void(const SaveResult&)> fn) {
        m_on_save_failed = std::move(fn);
    }

    const Games& games() const { return m_games; }
    Games& games() { return m_games; }
    LibraryStore& store() { return m_store; }

    // `_get_by_id`: the first record with that id; none for an empty or unknown id.
    GamePtr _get_by_id(const std::string& id) const { return find_by_id(m_games, id); }

    // Appends at the end (the file's order is the library's order).
    void append(GamePtr g) { m_games.push_back(std::move(g)); }
    // Removes every record for which `pred` is true; returns how many were removed.
    size_t remove_if(const std::function<bool(const GameRecord&)>& pred);

private:
    LibraryStore m_store;
    Games m_games;
    std::function<void(const SaveResult&)> m_on_save_failed;
};

}  // namespace orvan::library
