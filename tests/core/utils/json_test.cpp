#include "core/utils/json.h"

#include <gtest/gtest.h>

#include <cmath>

using orvan::json::dumps;
using orvan::json::float_repr;
using orvan::json::Json;

TEST(Json, DumpsMatchesPythonIndentedLayout) {
    // Expected texts are what Python's json.dumps(obj, indent=2, ensure_ascii=False) writes.
    Json obj = Json::parse(
        R"({"b": 1, "a": [1, {"x": null}, [], {}], "é": "Élan \"q\" \\ \n\u0001", "t": true})");
    EXPECT_EQ(dumps(obj, 2),
              "{\n  \"b\": 1,\n  \"a\": [\n    1,\n    {\n      \"x\": null\n    },\n    [],\n    "
              "{}\n  ],\n"
              "  \"é\": \"Élan \\\"q\\\" \\\\ \\n\\u0001\",\n  \"t\": true\n}");
    EXPECT_EQ(dumps(Json::array(), 2), "[]");
    EXPECT_EQ(dumps(Json::object(), 2), "{}");
}

TEST(Json, CompactLayoutUsesPythonSeparators) {
    Json obj = Json::parse(R"({"a": [1, 2], "b": "ü"})");
    EXPECT_EQ(dumps(obj, -1), R"({"a": [1, 2], "b": "ü"})");
}

TEST(Json, FloatsAreWrittenLikePythonRepr) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {123456.789, "123456.789"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(float_repr(v), want) << v;
}

TEST(Json, ParseRejectsInvalidUtf8AndAcceptsBom) {
    EXPECT_FALSE(orvan::json::parse("{\"a\": \"\xff\"}").value);
    EXPECT_FALSE(orvan::json::parse("{\"a\": ").value);
    auto r = orvan::json::parse("\xEF\xBB\xBF{\"a\": 1}");
    ASSERT_TRUE(r.value);
    EXPECT_EQ((*r.value)["a"], 1);
}

TEST(Json, AnArrayParsedInPartsIsTheArrayParsedWhole) {
    // Elements whose strings hold what the cutting must not be fooled by: brackets, braces,
    // commas, quotes and backslashes, escapes, non-ASCII text; nested arrays and objects.
    std::string text = "\xEF\xBB\xBF [\n";
    for (int i = 0; i < 400; ++i) {
        if (i) text += i % 7 ? ",\n" : " , ";
        switch (i % 5) {
            case 0:
                text += R"({"id": "g)" + std::to_string(i) +
                        R"(", "name": "a],[b}{\"c\\", "n": [1, [2, {"x": "]"}]]})";
                break;
            case 1:
                text += R"("just, a \"string\" \\\\ \u00e9 ]")";
                break;
            case 2:
                text += std::to_string(i) + ".5";
                break;
            case 3:
                text += R"({"nested": {"deep": [[], {}, [[[]]]]}, "é": "Élan"})";
                break;
            default:
                text += "null";
        }
    }
    text += "\n]  \n";
    const Json whole = Json::parse(text.substr(3));
    for (unsigned parts : {2u, 3u, 8u, 1000u}) {
        const auto r = orvan::json::parse_in_parts(text, parts);
        ASSERT_TRUE(r.value) << parts << ": " << r.error;
        EXPECT_EQ(*r.value, whole) << parts;
    }
}

TEST(Json, ArraysAreCutWhereTheirLayoutSeparatesElementsAndReadWholeWhereACutMisleads) {
    // Records as the program writes them (indented: strings and deeper levels that look like a
    // separator on one line do not mislead), in Python's one-line layout and minified; then
    // texts where a likely cut lies inside a string or a deeper level.
    Json records = Json::array();
    Json plain = Json::array();
    for (int i = 0; i < 3000; ++i) {
        records.push_back(Json{{"id", "g" + std::to_string(i)},
                               {"name", i % 2 ? "Élan},\n  {" : "a}, {\"b"},
                               {"n", Json::array({Json::object({{"x", i}}), Json::object()})}});
        plain.push_back(Json{{"id", "g" + std::to_string(i)}, {"n", Json::array({i, "Élan"})}});
    }
    std::string minified = dumps(plain, -1);
    for (size_t k = 0; (k = minified.find("}, {", k)) != std::string::npos;) minified.replace(k, 4, "},{");
    struct Case {
        const char* what;
        std::string text;
        bool cut;  // cut into several runs
    };
    const Case cases[] = {
        {"indented", dumps(records, 2), true},
        {"one line", dumps(plain, -1), true},
        {"minified", minified, true},
        {"cuts inside strings", "[{\"s\": \"" + std::string(20000, ' ') + "},{\"},{\"a\": \"},{\"}]", false},
        {"cuts inside a deeper level",
         "[{\"a\": [" + std::string(20000, ' ') + "{\"x\": 1},{\"y\": 2},{\"z\": 3}]},{\"b\": 1}]", false},
    };
    for (const Case& c : cases) {
        const auto whole = orvan::json::parse(c.text);
        ASSERT_TRUE(whole.value) << c.what;
        for (unsigned parts : {2u, 5u, 8u}) {
            const auto r = orvan::json::parse_in_parts(c.text, parts);
            ASSERT_TRUE(r.value) << c.what << " " << parts;
            EXPECT_EQ(*r.value, *whole.value) << c.what << " " << parts;
            size_t seen = 0;
            const auto runs = orvan::json::parse_array_parts(c.text, parts, [&](size_t, Json::array_t& e) {
                seen += e.size();
                return true;
            });
            EXPECT_EQ(runs.has_value(), c.cut) << c.what << " " << parts;
            if (runs) {
                EXPECT_EQ(*runs, parts) << c.what;
                EXPECT_EQ(seen, whole.value->size()) << c.what;
            }
        }
    }
    // A run its caller refuses: nothing is taken.
    EXPECT_FALSE(orvan::json::parse_array_parts(dumps(records, 2), 4, [](size_t run, Json::array_t&) {
        return run != 2;
    }));
    // An empty array is one run of nothing; text that is no array, none.
    EXPECT_EQ(orvan::json::parse_array_parts(" [ ] ", 4, [](size_t, Json::array_t& e) { return e.empty(); }), 1u);
    EXPECT_FALSE(orvan::json::parse_array_parts("{\"a\": 1}", 4, [](size_t, Json::array_t&) { return true; }));
}

TEST(Json, BrokenArraysParsedInPartsFailAsWhole) {
    const char* broken[] = {
        "[1, 2, 3",                     // never closed
        "[1, 2, 3] x",                  // trailing text
        "[1,, 2, 3]",                   // an empty element
        "[1, 2, 3,]",                   // a trailing comma
        "[{\"a\": 1}, {\"b\": ]}, 3]",  // a broken element
        "[1, 2} , 3]",                  // mismatched closer
        "[\"a\", \"b\\\", 3]",          // an escaped quote leaves a string open
    };
    for (const char* t : broken) {
        const auto whole = orvan::json::parse_in_parts(t, 1);
        const auto parts = orvan::json::parse_in_parts(t, 4);
        EXPECT_FALSE(parts.value) << t;
        EXPECT_EQ(parts.error, whole.error) << t;
    }
    // Not an array at all: parsed as it is.
    const auto obj = orvan::json::parse_in_parts(R"({"a": [1, 2]})", 4);
    ASSERT_TRUE(obj.value);
    EXPECT_EQ((*obj.value)["a"][1], 2);
}

TEST(Json, ItemsAreWrittenAsTheArrayHoldingThem) {
    // Few items on this thread, many in parts side by side: the text of `dumps` either way.
    for (int n : {0, 1, 3, 5000}) {
        Json arr = Json::array();
        for (int i = 0; i < n; ++i)
            arr.push_back(i % 3 ? Json{{"id", "g" + std::to_string(i)}, {"é", {1, 2.5, nullptr}}}
                                : Json(i * 1.5));
        std::vector<const Json*> items;
        for (const Json& v : arr) items.push_back(&v);
        for (int indent : {2, -1})
            EXPECT_EQ(orvan::json::dumps_items(items, indent), dumps(arr, indent)) << n;
    }
}

namespace {
std::string nested(size_t depth, const char* open, const char* close) {
    std::string t;
    for (size_t i = 0; i < depth; ++i) t += open;
    for (size_t i = 0; i < depth; ++i) t += close;
    return t;
}
}  // namespace

TEST(Json, TextNestedBeyondTheLimitIsRefusedBeforeItIsBuilt) {
    using orvan::json::kMaxDepth;
    // 50,000 levels (100 KB) would overflow the stack in any copy or dump of the value.
    for (const std::string& deep :
         {nested(50000, "[", "]"), nested(50000, "{\"a\": ", "}") + "", nested(50000, "[", "")}) {
        const auto r = orvan::json::parse(deep);
        EXPECT_FALSE(r.value);
        EXPECT_NE(r.error.find("imbrication trop profonde"), std::string::npos) << r.error;
    }
    EXPECT_TRUE(orvan::json::parse(nested(kMaxDepth, "[", "]")).value);
    EXPECT_FALSE(orvan::json::parse(nested(kMaxDepth + 1, "[", "]")).value);
    EXPECT_FALSE(orvan::json::parse(nested(10, "[", "]"), 9).value);

    // One deep element in a large array parsed in parts: the whole file is refused.
    std::string library = "[";
    for (int i = 0; i < 300; ++i) library += R"({"id": "g)" + std::to_string(i) + R"("}, )";
    library += nested(kMaxDepth, "[", "]") + "]";
    for (unsigned parts : {1u, 4u}) EXPECT_FALSE(orvan::json::parse_in_parts(library, parts).value);
}

TEST(Json, ValuesPythonWritesAreReadAndWrittenBackAsPythonWritesThem) {
    const std::string tiny = "-0." + std::string(320, '0') + "1";
    const std::string text =
        R"({"a": NaN, "b": Infinity, "c": -Infinity, "d": 123456789012345678901234567890, )"
        R"("e": -98765432109876543210987, "f": 1e400, "g": "NaN Infinity", "h": [NaN, -1E+400], )"
        R"("i": 1.5, "j": 18446744073709551615, "k": 1e-400, "l": )" + tiny + "}";
    // Python's json.dumps(json.loads(text), indent=2, ensure_ascii=False).
    const char* python =
        "{\n  \"a\": NaN,\n  \"b\": Infinity,\n  \"c\": -Infinity,\n"
        "  \"d\": 123456789012345678901234567890,\n  \"e\": -98765432109876543210987,\n"
        "  \"f\": Infinity,\n  \"g\": \"NaN Infinity\",\n  \"h\": [\n    NaN,\n    -Infinity\n  ],\n"
        "  \"i\": 1.5,\n  \"j\": 18446744073709551615,\n  \"k\": 0.0,\n  \"l\": -1e-321\n}";
    const auto r = orvan::json::parse(text);
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(dumps(*r.value, 2), python);
    EXPECT_EQ(dumps(*orvan::json::parse(python).value, 2), python) << "read back as written";
    const Json& v = *r.value;
    EXPECT_TRUE(std::isnan(v["a"].get<double>()));
    EXPECT_EQ(orvan::json::big_integer_text(v["d"]), "123456789012345678901234567890");
    EXPECT_FALSE(v["d"].is_number()) << "readers of numbers take their fall-back";
    EXPECT_FALSE(orvan::json::big_integer_text(v["i"]));

    // In a large array parsed in parts: the same value as parsed whole.
    std::string array = "[";
    for (int i = 0; i < 400; ++i)
        array += std::string(i ? ", " : "") + (i % 3 ? "99999999999999999999999" : "NaN");
    array += "]";
    const std::string whole = dumps(*orvan::json::parse_in_parts(array, 1).value, -1);
    EXPECT_EQ(dumps(*orvan::json::parse_in_parts(array, 4).value, -1), whole);
}

TEST(Json, LookAlikesOfPythonTokensStayInvalid) {
    // Each of these is refused by Python's json.loads too.
    for (const char* bad : {"NaNa", "[1NaN]", "[-Infinityx]", "nan", "[Infinity1]", "{\"a\" NaN}",
                            "[NaN", "[- Infinity]", "-NaN", "[+Infinity]", "[\"x\"NaN]"})
        EXPECT_FALSE(orvan::json::parse(bad).value) << bad;
}

TEST(Json, PythonsOwnTextIsWrittenBackByteForByte) {
    // Written by Python's json.dumps(obj, indent=2, ensure_ascii=False): unknown fields in their
    // order, nesting, escapes, non-ASCII text, Python's specials, integers beyond 64 bits, the
    // 64-bit limits and floats as repr writes them.
    const std::string python = R"PY([
  {
    "id": "g1",
    "name": "Élan \"q\" \\ / \t\u0001\u001f — 日本語 😀",
    "zeta": {
      "nested": [
        1,
        [
          2,
          [
            3,
            {}
          ]
        ],
        [],
        {
          "a": null
        }
      ],
      "é": true
    },
    "big": 123456789012345678901234567890,
    "neg": -98765432109876543210,
    "u64": 18446744073709551615,
    "i64": -9223372036854775808,
    "nan": NaN,
    "inf": Infinity,
    "ninf": -Infinity,
    "f": [
      1.0,
      0.1,
      1e+16,
      1.5e-07,
      1000000000000000.0,
      123456.789,
      -0.0,
      5e-324
    ],
    "empty": "",
    "platform": "Steam",
    "play_count": 3,
    "alpha": null
  },
  {
    "id": "g2",
    "a": [],
    "b": {}
  }
])PY";
    const auto r = orvan::json::parse(python);
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(dumps(*r.value, 2), python);
    std::vector<const Json*> items;
    for (const Json& v : *r.value) items.push_back(&v);
    EXPECT_EQ(orvan::json::dumps_items(items, 2, 10), python);
}

TEST(Json, OtherSpellingsAreWrittenAsPythonWritesThem) {
    // Each pair: a text and Python's json.dumps(json.loads(text), indent=2, ensure_ascii=False).
    const std::pair<const char*, const char*> cases[] = {
        {R"({"a": 1.50, "b": 1E5, "c": 1e-7, "d": -0, "e": 0.000, "f": 2.5e+3})",
         "{\n  \"a\": 1.5,\n  \"b\": 100000.0,\n  \"c\": 1e-07,\n  \"d\": 0,\n  \"e\": 0.0,\n"
         "  \"f\": 2500.0\n}"},
        {R"({"s": "\u00e9\/\ud83d\ude00\b\f\r\u0000"})",
         "{\n  \"s\": \"é/😀\\b\\f\\r\\u0000\"\n}"},
        {R"({"k": 1, "x": 2, "k": 3})", "{\n  \"k\": 3,\n  \"x\": 2\n}"},
        {"[1e400, -1e400, 1e-400, -1e-400, 12345678901234567890123]",
         "[\n  Infinity,\n  -Infinity,\n  0.0,\n  -0.0,\n  12345678901234567890123\n]"},
        {" \r\n\t[ ]  ", "[]"},
    };
    for (const auto& [text, python] : cases) {
        const auto r = orvan::json::parse(text);
        ASSERT_TRUE(r.value) << text << ": " << r.error;
        EXPECT_EQ(dumps(*r.value, 2), python) << text;
    }
    // A repeated key among many keys (the large-object path) keeps its first place too.
    std::string big = "{";
    for (int i = 0; i < 100; ++i) big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    big += "\"k3\": \"last\"}";
    const auto r = orvan::json::parse(big);
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(r.value->size(), 100u);
    EXPECT_EQ(r.value->begin().key(), "k0");
    EXPECT_EQ(std::next(r.value->begin(), 3).value(), "last");
}

TEST(Json, TextPythonRefusesIsRefusedWithWhereAndWhy) {
    for (const char* bad : {"{\"a\": \"x\ty\"}", "{\"a\": 01}", "{\"a\": 1.}", "{\"a\": .5}", "[1,]",
                            "{\"a\":1,}", "{\"a\" 1}", "[tru]", "\"\\x\"", "[1 2]", "", "[\"a",
                            "{\"a\": \"\\u12\"}", "[1e]", "[-]", "{1: 2}"}) {
        const auto r = orvan::json::parse(bad);
        EXPECT_FALSE(r.value) << bad;
        EXPECT_NE(r.error.find("ligne 1"), std::string::npos) << bad << ": " << r.error;
    }
    // A lone surrogate cannot be written to a UTF-8 file: refused rather than read.
    EXPECT_FALSE(orvan::json::parse(R"(["\ud800"])").value);
    EXPECT_FALSE(orvan::json::parse(R"(["\udc00\ud800"])").value);
    // Invalid UTF-8 anywhere says so, whatever else is wrong.
    for (const char* bad : {"[\"\xc3\x28\"]", "[\"\xe0\x80\xaf\"]", "[\"\xed\xa0\x80\"]",
                            "[\"\xf4\x90\x80\x80\"]", "[1, \xff]", "[\"\xc3"}) {
        const auto r = orvan::json::parse(bad);
        EXPECT_FALSE(r.value) << bad;
        EXPECT_EQ(r.error, "le fichier n'est pas du texte UTF-8 valide") << bad;
    }
    const auto lines = orvan::json::parse("[\n  1,\n  2 3\n]");
    EXPECT_NE(lines.error.find("ligne 3, colonne 5"), std::string::npos) << lines.error;
}

TEST(Json, StringsMadeInTheProgramAreWrittenAsValidUtf8) {
    Json v = Json::array({std::string("ok \xc3\xa9"), std::string("bad \xff end"),
                          std::string("cut \xe2\x82")});
    // Each invalid byte becomes U+FFFD.
    EXPECT_EQ(dumps(v, -1),
              "[\"ok é\", \"bad \xef\xbf\xbd end\", \"cut \xef\xbf\xbd\xef\xbf\xbd\"]");
}
