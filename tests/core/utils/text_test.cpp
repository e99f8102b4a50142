#include "core/utils/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace text = orvan::text;

TEST(Text, LowerIsUnicodeAwareLikePython) {
    const std::pair<const char*, const char*> cases[] = {
        {"Élan", "élan"},
        {"ÇA VA", "ça va"},
        {"İstanbul", "i\xcc\x87stanbul"},  // U+0130 lower-cases to i + combining dot
        {"ABC", "abc"},
    };
    EXPECT_EQ(text::lower(cases[0].first), cases[0].second);
    EXPECT_EQ(text::lower(cases[1].first), cases[1].second);
    EXPECT_EQ(text::lower(cases[2].first), cases[2].second);
    EXPECT_EQ(text::lower("ΣΟΦΟΣ"), "σοφος");  // final sigma
    EXPECT_EQ(text::lower("ΣΑΣ ΣΑ"), "σας σα");
    EXPECT_EQ(text::lower(cases[3].first), cases[3].second);
}

TEST(Text, CodePointsAndWhiteSpace) {
    EXPECT_EQ(text::length("héllo"), 5u);
    EXPECT_EQ(text::to_u32("hé").size(), 2u);
    EXPECT_EQ(text::to_utf8(text::to_u32("Zoé ✓")), "Zoé ✓");
    auto parts = text::split_whitespace("  a\u00a0b\tc\u3000d  ");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[3], "d");
    EXPECT_EQ(text::strip("\u2003 x y \n"), "x y");
}

TEST(Text, DigestsAndIdentifiers) {
    EXPECT_EQ(text::sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string u = text::uuid4();
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos);
    EXPECT_NE(text::uuid4(), u);
    EXPECT_FALSE(text::is_valid_utf8("\xc3"));
    EXPECT_EQ(text::sanitize_utf8("a\xffz"), "a\xef\xbf\xbdz");
    // dropped: a stray byte, a cut sequence, an overlong form, a surrogate; kept: what is valid
    EXPECT_EQ(text::drop_invalid_utf8("a\xffz\xe2\x82"
                                      "b\xc0\xaf"
                                      "c\xed\xa0\x80"
                                      "d\xc3\xa9\xf0\x9f\x8e\xae"),
              "azbcd\xc3\xa9\xf0\x9f\x8e\xae");
}

TEST(Text, NameSortKeyKeepsAccentedNamesAmongTheirLetter) {
    // Library order; ties keep it.
    std::vector<std::string> names = {"Zèbre", "élan", "Éclair", "eau", "ÉLAN", "Elan", "Ecole", "e\xcc\x81tude"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return text::name_sort_key(a) < text::name_sort_key(b); });
    // "Elan" before "élan": equal folded keys, then the lower-cased names by code point.
    const std::vector<std::string> expected = {"eau", "Éclair", "Ecole", "Elan", "élan", "ÉLAN", "e\xcc\x81tude", "Zèbre"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(text::name_sort_key("Étude").folded, text::name_sort_key("e\xcc\x81tude").folded)
        << "precomposed and decomposed accents fold alike";
    EXPECT_EQ(text::name_sort_key("İle").folded, "ile");
    EXPECT_EQ(text::name_sort_key("Œuvre").folded, "œuvre") << "a ligature is not a combining mark";
}
