#pragma once
// The similarity ratio of the search: Ratcliff–Obershelp over code points, case-sensitive, with
// no junk heuristic. Pure functions and an immutable prepared matcher; any thread.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::view {

// Number of characters in the matching blocks of `a` and `b`: the longest common contiguous
// block (ties: earliest in `a`, then earliest in `b`), then recursively the blocks to its left
// and to its right.
size_t matching_characters(std::u32string_view a, std::u32string_view b);

// 2·M/T, M the matching characters and T the sum of both lengths; 1.0 when both are empty.
double similarity(std::u32string_view a, std::u32string_view b);
// The same over UTF-8 texts (compared code point by code point).
double similarity(std::string_view a, std::string_view b);

// A first string prepared for many comparisons: the cheap upper bounds (lengths, shared
// characters) are tried before the full ratio, so most comparisons stop early. The results are
// exactly those of `similarity(query, b)`.
class SimilarityMatcher {
public:
    explicit SimilarityMatcher(std::u32string query);

    const std::u32string& query() const { return m_query; }

    double ratio(std::u32string_view b) const { return similarity(m_query, b); }
    // ratio(b) > threshold.
    bool ratio_above(std::u32string_view b, double threshold) const;
    // ratio(b) >= threshold; the ratio is written to `ratio_out` when true.
    bool ratio_at_least(std::u32string_view b, double threshold, double& ratio_out) const;
    // Upper bound of ratio(b) from the lengths alone (`b_len` code points).
    double length_bound(size_t b_len) const;
    // Upper bound of ratio(b) from the characters both texts share, counted with repetition.
    double shared_bound(std::u32string_view b) const;

private:
    std::u32string m_query;
    std::array<unsigned, 128> m_ascii{};                 // query's ASCII character counts
    std::vector<std::pair<char32_t, unsigned>> m_other;  // and the others
};

}  // namespace orvan::view
