#include "core/library/library.h"

#include <algorithm>

namespace orvan::library {

size_t Library::remove_if(const std::function<bool(const GameRecord&)>& pred) {
    const size_t before = m_games.size();
    std::erase_if(m_games, [&](const GamePtr& g) { return pred(*g); });
    return before - m_games.size();
}

CommitResult Library::commit(const Change& change) {
    CommitResult r;
    if (!writable()) {
        r.status = CommitResult::Status::Unreadable;
        r.message = unreadable_library_text(m_store);
    } else if (const SaveResult saved = save(); !saved) {
        r.status = CommitResult::Status::SaveFailed;
        r.message = "Impossible d'enregistrer la bibliothèque " + m_store.file().string() + " (" +
                    saved.reason() + ") : le fichier est inchangé.";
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
