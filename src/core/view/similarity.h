#pragma once
// The similarity ratio of the search: Ratcliff–Obershelp over code points, case-sensitive, with
// no junk heuristic. Pure functions and an immutable prepared matcher; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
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

// The text holds ASCII characters only (its bytes are its code points).
bool is_ascii(std::string_view s);

// A first string prepared for many comparisons: cheap upper bounds of the matching characters
// (lengths, the characters both texts share, their longest common subsequence) are tried before
// the full ratio, so most comparisons stop early. The results are exactly those of
// `similarity(query, b)`. Each second string comes as code points, or as an ASCII-only UTF-8
// text (the `_ascii` forms, which read its bytes as code points without a conversion).
class SimilarityMatcher {
public:
    explicit SimilarityMatcher(std::u32string query);

    const std::u32string& query() const { return m_query; }

    double ratio(std::u32string_view b) const { return similarity(m_query, b); }
    double ratio_ascii(std::string_view b) const;
    // ratio(b) > threshold.
    bool ratio_above(std::u32string_view b, double threshold) const;
    bool ratio_above_ascii(std::string_view b, double threshold) const;
    // ratio(b) >= threshold; the ratio is written to `ratio_out` when true.
    bool ratio_at_least(std::u32string_view b, double threshold, double& ratio_out) const;
    bool ratio_at_least_ascii(std::string_view b, double threshold, double& ratio_out) const;
    // Upper bound of ratio(b) from the lengths alone (`b_len` code points).
    double length_bound(size_t b_len) const;
    // Upper bound of ratio(b) from the characters both texts share, counted with repetition.
    double shared_bound(std::u32string_view b) const;
    // Upper bound of ratio(b) from the longest common subsequence of the query and `b` (the
    // matching blocks are one); the shared bound for queries longer than 64 characters.
    double subsequence_bound(std::u32string_view b) const;

private:
    // The pieces of the bounds and the comparisons, for either kind of second string.
    template <typename View>
    size_t shared_characters(View b) const;
    template <typename View>
    size_t common_subsequence(View b) const;
    template <typename View>
    bool compare(View b, double threshold, bool strict, double* ratio_out) const;

    static constexpr std::uint8_t kNoSlot = 0xFF;
    // The slot of a character of the query (one per distinct character), kNoSlot for others.
    std::uint8_t slot_of(char32_t c) const {
        if (c < 128) return m_ascii_slot[c];
        for (const auto& [ch, slot] : m_other_slot)
            if (ch == c) return slot;
        return kNoSlot;
    }

    std::u32string m_query;
    bool m_slotted = false;                        // at most 254 distinct characters
    std::array<std::uint8_t, 128> m_ascii_slot{};  // slots of ASCII characters
    std::vector<std::pair<char32_t, std::uint8_t>> m_other_slot;  // and of the others
    std::vector<unsigned> m_count;        // the query's count of each slot's character
    std::vector<std::uint64_t> m_where;   // bit i: query[i] is the slot's character (≤ 64)
};

}  // namespace orvan::view
