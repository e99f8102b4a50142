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
