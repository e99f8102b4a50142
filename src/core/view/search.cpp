#include "core/view/search.h"

#include "core/utils/text.h"
#include "core/utils/thread_buffer.h"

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
    if (m_as_is) return m_raw;
    if (!m_done) {
        m_lower = text::lower(m_raw);
        m_done = true;
    }
    return m_lower;
}

SearchQuery::SearchQuery(std::string_view query)
    : m_query(text::lower(text::strip(query))), m_matcher(text::to_u32(m_query)) {
    if (m_query.empty()) return;
    m_words = text::split_whitespace(m_query);
    // Each word widens to its genre synonyms: a word holding a keyword ("fps") also finds the
    // records that mention one of its synonyms ("shooter"), and a word holding a synonym
    // ("sim") also finds those that mention the keyword ("simulation").
    for (const auto& w : m_words) {
        std::vector<std::string> terms;
        for (const auto& row : synonym_table()) {
            if (w.find(row.keyword) != std::string::npos) {
                for (auto syn : row.synonyms) terms.emplace_back(syn);
                continue;
            }
            for (auto syn : row.synonyms) {
                if (w.find(syn) != std::string::npos) {
                    terms.emplace_back(row.keyword);
                    break;
                }
            }
        }
        for (const auto& t : terms) m_suffix += " " + t;
        m_word_terms.push_back(std::move(terms));
    }
}

// A word is found in a record when it occurs in the record's name, tags or platform, or when
// one of its synonyms occurs in the name or the tags. Genre terms never look into the platform:
// "fps" must not find every Battle.net game through "battle".
bool SearchQuery::matches(std::string_view lower_name, LazyLower& tags, LazyLower& platform) const {
    if (m_query.empty()) return true;
    auto in_name_or_tags = [&](std::string_view w) {
        return lower_name.find(w) != std::string_view::npos ||
               tags.get().find(w) != std::string_view::npos;
    };
    auto occurs = [&](size_t i) {
        if (in_name_or_tags(m_words[i]) ||
            platform.get().find(m_words[i]) != std::string_view::npos)
            return true;
        for (const auto& t : m_word_terms[i])
            if (in_name_or_tags(t)) return true;
        return false;
    };
    if (m_words.size() > 1) {
        for (size_t i = 0; i < m_words.size(); ++i)
            if (!occurs(i)) return false;
        return true;
    }
    if (m_words.empty()) return true;  // not reached for a normalised query
    if (occurs(0)) return true;

    if (is_ascii(lower_name)) return close_to(lower_name);
    std::u32string& name = thread_buffer::get<std::u32string, struct SearchNameBuffer>();
    to_u32_into(lower_name, name);
    return close_to(std::u32string_view(name));
}

namespace {

inline bool is_blank(char c) {
    // The ASCII white space of str.isspace(): \t \n \v \f \r, \x1c to \x1f and the blank.
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20);
}
inline bool is_blank(char32_t c) {
    return text::is_space(c);
}

}  // namespace

// The fuzzy steps for one word: the whole name, then each of its words longer than 3 characters.
template <typename View>
bool SearchQuery::close_to(View name) const {
    if (ratio_above(name, 0.7)) return true;
    size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && is_blank(name[i])) ++i;
        const size_t start = i;
        while (i < name.size() && !is_blank(name[i])) ++i;
        const size_t len = i - start;
        if (len > 3 && ratio_above(name.substr(start, len), 0.8)) return true;
    }
    return false;
}

bool SearchQuery::ratio_above(std::string_view ascii, double threshold) const {
    return m_matcher.ratio_above_ascii(ascii, threshold);
}

bool SearchQuery::ratio_above(std::u32string_view name, double threshold) const {
    return m_matcher.ratio_above(name, threshold);
}

}  // namespace orvan::view
