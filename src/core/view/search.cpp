#include "core/view/search.h"

#include "core/utils/text.h"

namespace orvan::view {

const std::vector<SynonymRow>& synonym_table() {
    static const std::vector<SynonymRow> table = {
        {"fps", {"shooter", "tir", "gun", "weapon", "war", "battle"}},
        {"rpg", {"role", "character", "fantasy", "magic", "level"}},
        {"strategy", {"stratégie", "tactical", "civilization", "empire", "command"}},
        {"racing", {"course", "car", "voiture", "speed", "formula"}},
        {"sports", {"sport", "football", "soccer", "basketball", "tennis"}},
        {"action", {"combat", "fight", "adventure", "platformer"}},
        {"puzzle", {"casse-tête", "brain", "logic", "tetris"}},
        {"simulation", {"sim", "farming", "city", "building", "management"}},
        {"horror", {"scary", "zombie", "dead", "fear", "dark"}},
        {"indie", {"independent", "small", "pixel"}},
        {"multiplayer", {"online", "coop", "pvp", "multi"}},
        {"singleplayer", {"solo", "single", "campaign", "story"}},
    };
    return table;
}

void to_u32_into(std::string_view s, std::u32string& out) {
    out.clear();
    for (unsigned char c : s) {
        if (c >= 0x80) {
            out = text::to_u32(s);
            return;
        }
        out.push_back(c);
    }
}

std::string_view LazyLower::get() {
    if (!m_done) {
        m_lower = text::lower(m_raw);
        m_done = true;
    }
    return m_lower;
}

SearchQuery::SearchQuery(std::string_view query)
    : m_query(text::lower(text::strip(query))), m_matcher(text::to_u32(m_query)) {
    if (m_query.empty()) return;
    // The extended text of every record ends with the same synonyms, so they are found once.
    for (const auto& row : synonym_table()) {
        if (m_query.find(row.keyword) != std::string::npos) {
            for (auto s : row.synonyms) {
                m_suffix += ' ';
                m_suffix += s;
            }
            continue;
        }
        for (auto s : row.synonyms) {
            if (m_query.find(s) != std::string::npos) {
                m_suffix += ' ';
                m_suffix += row.keyword;
                break;
            }
        }
    }
    m_words = text::split_whitespace(m_query);
    for (const auto& w : m_words) m_word_in_suffix.push_back(m_suffix.find(w) != std::string::npos);
}

// The extended text is "name tags platform" plus the synonyms, joined by blanks; the words of a
// query hold no white space, so a word occurs in it exactly when it occurs in one of its parts.
bool SearchQuery::matches(std::string_view lower_name, LazyLower& tags, LazyLower& platform) const {
    if (m_query.empty()) return true;
    auto occurs = [&](const std::string& w, bool in_suffix) {
        return in_suffix || lower_name.find(w) != std::string_view::npos ||
               tags.get().find(w) != std::string_view::npos ||
               platform.get().find(w) != std::string_view::npos;
    };
    if (m_words.size() > 1) {
        for (size_t i = 0; i < m_words.size(); ++i)
            if (!occurs(m_words[i], m_word_in_suffix[i])) return false;
        return true;
    }
    if (m_words.empty()) return true;  // not reached for a normalised query
    if (occurs(m_query, m_word_in_suffix[0])) return true;

    thread_local std::u32string name;
    to_u32_into(lower_name, name);
    if (m_matcher.ratio_above(name, 0.7)) return true;
    size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && text::is_space(name[i])) ++i;
        const size_t start = i;
        while (i < name.size() && !text::is_space(name[i])) ++i;
        const size_t len = i - start;
        if (len > 3 && m_matcher.ratio_above(std::u32string_view(name).substr(start, len), 0.8))
            return true;
    }
    return false;
}

}  // namespace orvan::view
