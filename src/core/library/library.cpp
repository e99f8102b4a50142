#include "core/library/library.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "core/library/folders.h"
#include "core/library/save_writer.h"
#include "core/logging/log.h"

namespace orvan::library {

namespace {
const log::Logger& logger() {
    static const log::Logger l = log::get("library");
    return l;
}
// A wait for the writer longer than this is said in the log.
constexpr std::chrono::milliseconds kSlowWait{500};
}  // namespace

// What the writer thread hands back: each write's result, the failures not yet reported.
struct SaveOutcomes {
    std::mutex mutex;
    SaveResult last;                          // the last write's result
    std::uint64_t written = 0;                // the newest snapshot on disk or failed
    std::vector<SaveResult> failures;         // not yet handed to the handler
    std::function<void(const SaveResult&)> on_failed;  // the library's thread only

    // Hands the failures that came back to the handler (the library's thread).
    void deliver() {
        std::vector<SaveResult> now;
        {
            std::lock_guard lock(mutex);
            now.swap(failures);
        }
        for (const SaveResult& r : now)
            if (on_failed) on_failed(r);
    }
};

struct Library::Background {
    Post post;
    RecordTexts texts;
    std::uint64_t submitted = 0;
    std::unique_ptr<SaveWriter> writer;  // last: ends (writing what waits) before the rest
};

Library::Library(std::filesystem::path db_file)
    : m_store(std::move(db_file)), m_outcomes(std::make_shared<SaveOutcomes>()) {}
Library::Library(Library&&) noexcept = default;
Library& Library::operator=(Library&&) noexcept = default;
Library::~Library() = default;

void Library::set_save_failed_handler(std::function<void(const SaveResult&)> fn) {
    m_outcomes->on_failed = std::move(fn);
}

void Library::save_in_background(Post post) {
    if (m_background) return;
    auto bg = std::make_unique<Background>();
    bg->post = std::move(post);
    // The writer gets its own copy of the store: it only needs the file's name.
    bg->writer = std::make_unique<SaveWriter>(
        [store = m_store](const std::string& text) { return store.write_text(text); },
        [outcomes = m_outcomes, post = bg->post](std::uint64_t seq, const SaveResult& r) {
            bool report = false;
            {
                std::lock_guard lock(outcomes->mutex);
                outcomes->last = r;
                outcomes->written = seq;
                if (!r) {
                    outcomes->failures.push_back(r);
                    report = true;
                }
            }
            if (report && post) post([outcomes] { outcomes->deliver(); });
        });
    m_background = std::move(bg);
}

SaveResult Library::save() {
    if (m_background && m_store.plain_file()) {
        Background& bg = *m_background;
        bg.writer->submit(++bg.submitted, bg.texts.snapshot(m_games));
        return {};
    }
    // No writer, or an unreadable file to move aside first: here and now, after what waits.
    if (m_background) (void)wait_for_saves();
    SaveResult r = m_store.save_db(m_games);
    if (!r && m_outcomes->on_failed) m_outcomes->on_failed(r);
    return r;
}

SaveResult Library::wait_for_saves(std::chrono::milliseconds max) {
    if (!m_background) return {};
    SaveWriter& writer = *m_background->writer;
    SaveResult result;
    if (!writer.idle()) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool done = writer.wait_idle(max);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        if (!done) {
            logger().warning("L'écriture de la bibliothèque n'est pas finie après {} ms", waited.count());
            result = SaveResult{ETIMEDOUT, "écriture de la bibliothèque toujours en cours après " +
                                               std::to_string(waited.count()) + " ms"};
        } else if (waited >= kSlowWait) {
            logger().info("Attente de l'écriture de la bibliothèque : {} ms", waited.count());
        }
    }
    if (result) {
        std::lock_guard lock(m_outcomes->mutex);
        result = m_outcomes->last;
    }
    m_outcomes->deliver();
    return result;
}

CommitResult Library::failed_commit(const SaveResult& saved) const {
    CommitResult r;
    r.status = CommitResult::Status::SaveFailed;
    r.message = "Impossible d'enregistrer la bibliothèque " + m_store.file().string() + " (" +
                saved.reason() + ") : le fichier est inchangé.";
    return r;
}

CommitResult Library::settle(CommitResult r) {
    if (r.status != CommitResult::Status::Queued) return r;
    const SaveResult saved = wait_for_saves();
    if (!saved) return failed_commit(saved);
    r.status = CommitResult::Status::Saved;
    return r;
}

void Library::reindex() {
    m_by_id = index_by_id(m_games);
}

void Library::load(std::optional<PreloadedLibrary> preloaded) {
    // Never read the file while it is being replaced.
    if (m_background) {
        (void)wait_for_saves();
        m_background->texts.clear();
    }
    std::unordered_map<std::string, GamePtr> by_id;
    if (preloaded) by_id = std::move(preloaded->by_id);
    m_games = m_store.load_db(std::move(preloaded));
    if (m_store.took_preloaded())
        m_by_id = std::move(by_id);
    else
        reindex();
}

GamePtr Library::_get_by_id(const std::string& id) const {
    if (id.empty()) return nullptr;
    const auto it = m_by_id.find(id);
    return it == m_by_id.end() ? nullptr : it->second;
}

void Library::append(GamePtr g) {
    if (!g) return;
    if (!g->id().empty()) m_by_id.try_emplace(g->id(), g);
    m_games.push_back(std::move(g));
}

size_t Library::remove_if(const std::function<bool(const GameRecord&)>& pred) {
    const size_t before = m_games.size();
    std::erase_if(m_games, [&](const GamePtr& g) { return pred(*g); });
    if (m_games.size() != before) reindex();
    return before - m_games.size();
}

void Library::replace(Games games) {
    m_games = std::move(games);
    reindex();
}

std::optional<CommitResult> Library::update(const Update& fn) {
    std::optional<Change> change = fn(m_games);
    reindex();  // `fn` may have appended, removed or reordered records
    if (!change) return std::nullopt;
    return commit(*change);
}

CommitResult Library::commit(const Change& change) {
    CommitResult r;
    if (!writable()) {
        r.status = CommitResult::Status::Unreadable;
        r.message = unreadable_library_text(m_store);
    } else {
        const bool queued = m_background && m_store.plain_file();
        if (const SaveResult saved = save(); !saved)
            r = failed_commit(saved);
        else if (queued)
            r.status = CommitResult::Status::Queued;
    }
    for (const auto& listener : m_listeners) listener(change);
    return r;
}

std::string unreadable_library_text(const LibraryStore& store) {
    std::string text = "La bibliothèque " + store.file().string() +
                       " est illisible ; elle n'est pas remplacée";
    if (!store.corrupt_copy().empty()) text += " (copie conservée : " + store.corrupt_copy().string() + ")";
    return text + ".";
}

}  // namespace orvan::library
