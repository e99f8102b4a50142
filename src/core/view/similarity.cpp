#include "core/view/similarity.h"

#include <algorithm>
#include <bit>

#include "core/utils/text.h"
#include "core/utils/thread_buffer.h"

namespace orvan::view {

namespace {

// The code point at `i` of a second string: a byte of an ASCII-only text, or a code point.
inline char32_t at(std::string_view b, size_t i) {
    return static_cast<unsigned char>(b[i]);
}
inline char32_t at(std::u32string_view b, size_t i) {
    return b[i];
}

struct Block {
    size_t i = 0, j = 0, k = 0;
};

struct Range {
    size_t alo, ahi, blo, bhi;
};

// The longest block common to a[alo, ahi) and b[blo, bhi); ties go to the earliest start in `a`,
// then in `b` (rows are walked in order and only a strictly longer block replaces the best).
template <typename View>
Block longest_match(std::u32string_view a, View b, size_t alo, size_t ahi, size_t blo,
                    size_t bhi, std::vector<unsigned>& prev, std::vector<unsigned>& cur) {
    const size_t width = bhi - blo;
    prev.assign(width + 1, 0);
    cur.assign(width + 1, 0);
    Block best{alo, blo, 0};
    for (size_t i = alo; i < ahi; ++i) {
        const char32_t c = a[i];
        for (size_t jj = 0; jj < width; ++jj) {
            if (at(b, blo + jj) == c) {
                const unsigned k = prev[jj] + 1;
                cur[jj + 1] = k;
                if (k > best.k) best = {i + 1 - k, blo + jj + 1 - k, k};
            } else {
                cur[jj + 1] = 0;
            }
        }
        std::swap(prev, cur);
    }
    return best;
}

template <typename View>
size_t matching_characters_of(std::u32string_view a, View b) {
    if (a.empty() || b.empty()) return 0;
    std::vector<unsigned>& prev = thread_buffer::get<std::vector<unsigned>, struct PrevRowBuffer>();
    std::vector<unsigned>& cur = thread_buffer::get<std::vector<unsigned>, struct CurRowBuffer>();
    std::vector<Range>& todo = thread_buffer::get<std::vector<Range>, Range>();
    todo.assign(1, Range{0, a.size(), 0, b.size()});
    size_t total = 0;
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        const Block m = longest_match(a, b, r.alo, r.ahi, r.blo, r.bhi, prev, cur);
        if (m.k == 0) continue;
        total += m.k;
        if (r.alo < m.i && r.blo < m.j) todo.push_back({r.alo, m.i, r.blo, m.j});
        if (m.i + m.k < r.ahi && m.j + m.k < r.bhi)
            todo.push_back({m.i + m.k, r.ahi, m.j + m.k, r.bhi});
    }
    return total;
}

// 2·m/t with the division the ratio itself uses, so that a bound of the matching characters
// gives a bound of the ratio that compares exactly like it.
inline double ratio_of(size_t m, size_t t) {
    return t == 0 ? 1.0 : 2.0 * static_cast<double>(m) / static_cast<double>(t);
}

inline bool passes(double r, double threshold, bool strict) {
    return strict ? r > threshold : r >= threshold;
}

}  // namespace

size_t matching_characters(std::u32string_view a, std::u32string_view b) {
    return matching_characters_of(a, b);
}

double similarity(std::u32string_view a, std::u32string_view b) {
    return ratio_of(matching_characters(a, b), a.size() + b.size());
}

double similarity(std::string_view a, std::string_view b) {
    return similarity(text::to_u32(a), text::to_u32(b));
}

bool is_ascii(std::string_view s) {
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

SimilarityMatcher::SimilarityMatcher(std::u32string query) : m_query(std::move(query)) {
    m_ascii_slot.fill(kNoSlot);
    m_slotted = true;
    for (size_t i = 0; i < m_query.size(); ++i) {
        const char32_t c = m_query[i];
        std::uint8_t slot = slot_of(c);
        if (slot == kNoSlot) {
            if (m_count.size() >= kNoSlot) {
                m_slotted = false;  // too many kinds of characters: no character bounds
                break;
            }
            slot = static_cast<std::uint8_t>(m_count.size());
            m_count.push_back(0);
            m_where.push_back(0);
            if (c < 128)
                m_ascii_slot[c] = slot;
            else
                m_other_slot.emplace_back(c, slot);
        }
        ++m_count[slot];
        if (i < 64) m_where[slot] |= std::uint64_t{1} << i;
    }
}

// Each character of `b` uses up one of the query's characters of its kind while any are left.
template <typename View>
size_t SimilarityMatcher::shared_characters(View b) const {
    if (!m_slotted) return std::min(m_query.size(), b.size());
    constexpr size_t kOnStack = 32;
    unsigned on_stack[kOnStack];
    unsigned* left = on_stack;
    if (m_count.size() > kOnStack) {
        auto& buffer = thread_buffer::get<std::vector<unsigned>, struct LeftBuffer>();
        buffer.resize(m_count.size());
        left = buffer.data();
    }
    std::copy(m_count.begin(), m_count.end(), left);
    size_t shared = 0;
    for (size_t j = 0; j < b.size(); ++j) {
        const std::uint8_t slot = slot_of(at(b, j));
        if (slot != kNoSlot && left[slot] > 0) {
            --left[slot];
            ++shared;
        }
    }
    return shared;
}

// The length of the longest common subsequence, bit-parallel over the query (Hyyrö's form of
// Allison and Dix's recurrence: a zero bit of `v` marks a step of the subsequence).
template <typename View>
size_t SimilarityMatcher::common_subsequence(View b) const {
    const size_t m = m_query.size();
    if (!m_slotted || m > 64) return shared_characters(b);
    const std::uint64_t all = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
    std::uint64_t v = all;
    for (size_t j = 0; j < b.size(); ++j) {
        const std::uint8_t slot = slot_of(at(b, j));
        if (slot == kNoSlot) continue;
        const std::uint64_t u = v & m_where[slot];
        v = ((v + u) | (v - u)) & all;
    }
    return m - static_cast<size_t>(std::popcount(v));
}

template <typename View>
bool SimilarityMatcher::compare(View b, double threshold, bool strict, double* ratio_out) const {
    const size_t t = m_query.size() + b.size();
    if (!passes(ratio_of(std::min(m_query.size(), b.size()), t), threshold, strict)) return false;
    if (!passes(ratio_of(shared_characters(b), t), threshold, strict)) return false;
    if (!passes(ratio_of(common_subsequence(b), t), threshold, strict)) return false;
    const double r = ratio_of(matching_characters_of(std::u32string_view(m_query), b), t);
    if (!passes(r, threshold, strict)) return false;
    if (ratio_out) *ratio_out = r;
    return true;
}

double SimilarityMatcher::ratio_ascii(std::string_view b) const {
    return ratio_of(matching_characters_of(std::u32string_view(m_query), b),
                    m_query.size() + b.size());
}

double SimilarityMatcher::length_bound(size_t b_len) const {
    return ratio_of(std::min(m_query.size(), b_len), m_query.size() + b_len);
}

double SimilarityMatcher::shared_bound(std::u32string_view b) const {
    return ratio_of(shared_characters(b), m_query.size() + b.size());
}

double SimilarityMatcher::subsequence_bound(std::u32string_view b) const {
    return ratio_of(common_subsequence(b), m_query.size() + b.size());
}

bool SimilarityMatcher::ratio_above(std::u32string_view b, double threshold) const {
    return compare(b, threshold, true, nullptr);
}

bool SimilarityMatcher::ratio_above_ascii(std::string_view b, double threshold) const {
    return compare(b, threshold, true, nullptr);
}

bool SimilarityMatcher::ratio_at_least(std::u32string_view b, double threshold,
                                       double& ratio_out) const {
    return compare(b, threshold, false, &ratio_out);
}

bool SimilarityMatcher::ratio_at_least_ascii(std::string_view b, double threshold,
                                             double& ratio_out) const {
    return compare(b, threshold, false, &ratio_out);
}

}  // namespace orvan::view
