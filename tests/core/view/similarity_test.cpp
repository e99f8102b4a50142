#include "core/view/similarity.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(Similarity, BoundsNeverCutATrueMatch) {
    const char* names[] = {"Zorba", "zorba", "The Witcher 3", "Tetris Effect",
                           "abc",   "",      "Ωμέγα",         "zzzzzzzzzzzzzz"};
    const char* queries[] = {"zorab", "witcher", "tetris", "ab", "ωμεγα", "z"};
    for (const char* q : queries) {
        const SimilarityMatcher m(text::to_u32(q));
        for (const char* n : names) {
            const std::u32string b = text::to_u32(n);
            const double r = m.ratio(b);
            EXPECT_GE(m.length_bound(b.size()), r);
            EXPECT_GE(m.shared_bound(b), r);
            for (double t : {0.5, 0.7, 0.8, r}) {
                EXPECT_EQ(m.ratio_above(b, t), r > t) << q << " / " << n << " > " << t;
                double got = -1;
                EXPECT_EQ(m.ratio_at_least(b, t, got), r >= t) << q << " / " << n << " >= " << t;
            }
        }
    }
}

}  // namespace
}  // namespace orvan::view
