#include "core/library/library.h"

#include <algorithm>

namespace orvan::library {

size_t Library::remove_if(const std::function<bool(const GameRecord&)>& pred) {
    const size_t before = m_games.size();
    std::erase_if(m_games, [&](const GamePtr& g) { return pred(*g); });
    return before - m_games.size();
}

}  // namespace orvan::library
