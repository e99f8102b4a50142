#pragma once
// The forgiving search of the library view: substrings of name, tags and platform, a table of
// genre synonyms, and similarity ratios for one-word queries. A prepared query is immutable and
// may be shared by threads.

#include <string>
#include <string_view>
#include <vector>

#include "core/view/similarity.h"

namespace orvan::view {

struct SynonymRow {
    std::string_view keyword;
    std::vector<std::string_view> synonyms;
};
// The synonym table, in the order it is applied.
const std::vector<SynonymRow>& synonym_table();

// A text lower-cased on first use.
class LazyLower {
public:
    explicit LazyLower(std::string_view raw) : m_raw(raw) {}
    // A text that is lower-cased already.
    static LazyLower lowered(std::string_view lower) {
        LazyLower l(lower);
        l.m_as_is = true;
        return l;
    }
    std::string_view get();

private:
    std::string_view m_raw;
    std::string m_lower;
    bool m_done = false;
    bool m_as_is = false;
};

// A query prepared for matching many records; it is normalised first (stripped, lower-cased).
class SearchQuery {
public:
    explicit SearchQuery(std::string_view query);

    bool empty() const { return m_query.empty(); }
    const std::string& text() const { return m_query; }
    // The synonyms the query's words widen to, each preceded by a blank.
    const std::string& synonym_suffix() const { return m_suffix; }
    const SimilarityMatcher& matcher() const { return m_matcher; }

    // The search predicate over the lower-cased name, tags and platform of a record; tags and
    // platform are asked for only when the name alone does not decide.
    bool matches(std::string_view lower_name, LazyLower& tags, LazyLower& platform) const;

private:
    template <typename View>
    bool close_to(View lower_name) const;
    bool ratio_above(std::string_view ascii, double threshold) const;
    bool ratio_above(std::u32string_view name, double threshold) const;

    std::string m_query;
    std::vector<std::string> m_words;
    std::vector<std::vector<std::string>> m_word_terms;  // synonyms of each word
    std::string m_suffix;
    SimilarityMatcher m_matcher;
};

// Code points of a UTF-8 text into `out` (reusing its storage).
void to_u32_into(std::string_view s, std::u32string& out);

}  // namespace orvan::view
