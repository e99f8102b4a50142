#include "core/view/similarity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/utils/text.h"

namespace orvan::view {
namespace {

struct RatioCase {
    const char* a;
    std::string b;
    double expected;  // difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()
};

TEST(Similarity, MatchesTheReferenceRatios) {
    const RatioCase cases[] = {
        {"zorab", "zorba", 0.8},
        {"abcd", "bcda", 0.75},
        {"", "", 1.0},
        {"abc", "", 0.0},
        {"abc", "abc", 1.0},
        {"Abc", "abc", 0.6666666666666666},  // case matters
        {"élan", "elan", 0.75},              // code points, not bytes
        {"ωμέγα", "ωμεγα", 0.8},
        {"space", "Space Race", 0.5333333333333333},
        {"witcher", "The Witcher 3", 0.6},
        {"abxcd", "abcd", 0.8888888888888888},
        {"qabxcabyd", "abycdf", 0.5333333333333333},
        {"kitten", "sitting", 0.6153846153846154},
        {"portal", "Portal 2", 0.7142857142857143},
        // Ties between longest blocks: earliest in the first string, then in the second.
        {"aaba", "bca", 0.2857142857142857},
        {"bca", "aaba", 0.5714285714285714},
        {"aabc", "cac", 0.5714285714285714},
        // No junk heuristic, even for long second strings.
        {"xay", std::string(250, 'a'), 0.007905138339920948},
        {"abcdeabcdeabcde",
         [] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += "eabcd";
             return s;
         }(),
         0.11320754716981132},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(similarity(std::string_view(c.a), std::string_view(c.b)), c.expected)
            << c.a << " / " << c.b;
        const SimilarityMatcher m(text::to_u32(c.a));
        EXPECT_DOUBLE_EQ(m.ratio(text::to_u32(c.b)), c.expected) << c.a << " / " << c.b;
    }
}

// Every comparison of the matcher, in both forms where `b` is ASCII, against the plain ratio.
void expect_same_as_plain(const std::u32string& q, const std::u32string& b, double threshold) {
    const SimilarityMatcher m(q);
    const double r = similarity(q, b);
    const std::string shown = text::to_utf8(q) + " / " + text::to_utf8(b) + " at " +
                              std::to_string(threshold);
    EXPECT_EQ(m.ratio_above(b, threshold), r > threshold) << shown;
    double got = -1;
    EXPECT_EQ(m.ratio_at_least(b, threshold, got), r >= threshold) << shown;
    if (r >= threshold) {
        EXPECT_EQ(got, r) << shown;
    }
    const std::string b8 = text::to_utf8(b);
    if (!is_ascii(b8)) return;
    EXPECT_EQ(m.ratio_ascii(b8), r) << shown;
    EXPECT_EQ(m.ratio_above_ascii(b8, threshold), r > threshold) << shown;
    got = -1;
    EXPECT_EQ(m.ratio_at_least_ascii(b8, threshold, got), r >= threshold) << shown;
    if (r >= threshold) {
        EXPECT_EQ(got, r) << shown;
    }
}

// Names around the search's thresholds, where a bound that is one character too generous or too
// strict would change a result: exactly at the threshold (not above it), one matching character
// either side, and names whose shared characters or common subsequence pass while the ratio
// does not.
TEST(Similarity, BoundsKeepTheResultsAroundTheThresholds) {
    struct Case {
        const char* q;
        const char* b;
        double threshold;
        double ratio;
    };
    const Case cases[] = {
        {"dragon", "drag", 0.8, 0.8},          // a 4-letter word: exactly 0.8, not above
        {"dragon", "dragn", 0.8, 0.9090909090909091},
        {"dragon", "dargon", 0.8, 0.8333333333333334},  // swapped letters: blocks "d", "gon"
        {"dragon", "nogard", 0.8, 0.16666666666666666},  // every letter shared, one block
        {"dragon", "dxrxaxgxoxn", 0.8, 0.7058823529411765},  // six blocks of one letter
        {"zorab", "zorba", 0.8, 0.8},
        {"zorab", "zorba", 0.7, 0.8},
        {"witcher", "the witcher 3", 0.7, 0.7},  // the whole name, at 0.7
        {"xetrisq", "Tetris Race 4", 0.5, 0.5},  // the fall-back's cut, reached exactly
        {"xetrisq", "Tetris Race 45", 0.5, 0.47619047619047616},
        {"xetrisq", "tetris", 0.5, 0.7692307692307693},
        {"abcd", "badc", 0.5, 0.5},
        {"cbda", "baadabd", 0.5, 0.36363636363636365},  // subsequence 3 (0.545), blocks 2
        {"dcbdbdc", "ddaac", 0.5, 0.3333333333333333},  // subsequence exactly at 0.5
        {"élan", "élan vital", 0.7, 0.5714285714285714},
        {"ωμέγα", "ωμέγαω", 0.8, 0.9090909090909091},
        {"ab", "", 0.5, 0.0},
    };
    for (const Case& c : cases) {
        const std::u32string q = text::to_u32(c.q), b = text::to_u32(c.b);
        EXPECT_DOUBLE_EQ(similarity(q, b), c.ratio) << c.q << " / " << c.b;
        const SimilarityMatcher m(q);
        EXPECT_GE(m.length_bound(b.size()), similarity(q, b));
        EXPECT_GE(m.shared_bound(b), m.subsequence_bound(b)) << c.q << " / " << c.b;
        EXPECT_GE(m.subsequence_bound(b), similarity(q, b)) << c.q << " / " << c.b;
        for (double t : {c.threshold, c.ratio}) expect_same_as_plain(q, b, t);
    }
}

// The longest common subsequence by the plain table, to check the bit-parallel one.
size_t plain_lcs(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> row(b.size() + 1, 0);
    for (char32_t c : a) {
        size_t diag = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const size_t up = row[j + 1];
            row[j + 1] = c == b[j] ? diag + 1 : std::max(row[j], up);
            diag = up;
        }
    }
    return row[b.size()];
}

// Random texts over a small alphabet (so that blocks and repeats are common), with accented and
// Greek letters and blanks, queries from empty to past the 64 characters of the bit-parallel
// form: every bound holds and every comparison gives the plain ratio's answer.
TEST(Similarity, RandomTextsCompareLikeThePlainRatio) {
    std::mt19937 rng(20240516);
    const std::u32string alphabet = U"abcdeAB é ω";
    const auto random_text = [&](size_t max_len) {
        std::u32string s(std::uniform_int_distribution<size_t>(0, max_len)(rng), U'a');
        for (char32_t& c : s)
            c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    const auto ascii_only = [](std::u32string s) {
        for (char32_t& c : s)
            if (c >= 128) c = U'c';
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const size_t max_q = round % 10 == 0 ? 70 : 12;
        std::u32string q = random_text(max_q);
        if (round % 100 == 1) q = random_text(0) + std::u32string(64 - (round / 100) % 2, U'a');
        std::u32string b = random_text(round % 10 == 0 ? 80 : 24);
        if (round % 2) b = ascii_only(b);
        const SimilarityMatcher m(q);
        const double r = similarity(q, b);
        const double t = q.size() + b.size();
        const double lcs_ratio = t == 0 ? 1.0 : 2.0 * double(plain_lcs(q, b)) / t;
        if (q.size() <= 64) {
            ASSERT_EQ(m.subsequence_bound(b), lcs_ratio)
                << text::to_utf8(q) << " / " << text::to_utf8(b);
        } else {
            ASSERT_GE(m.subsequence_bound(b), lcs_ratio);
        }
        ASSERT_GE(m.shared_bound(b), r);
        for (double threshold : {0.5, 0.7, 0.8, r}) expect_same_as_plain(q, b, threshold);
    }
}

}  // namespace
}  // namespace orvan::view
