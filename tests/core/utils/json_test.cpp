#include <gtest/gtest.h>

#include "core/utils/json.h"

using orvan::json::dumps;
using orvan::json::float_repr;
using orvan::json::Json;

TEST(Json, DumpsMatchesPythonIndentedLayout) {
    // Expected texts are what Python's json.dumps(obj, indent=2, ensure_ascii=False) writes.
    Json obj = Json::parse(R"({"b": 1, "a": [1, {"x": null}, [], {}], "é": "Élan \"q\" \\ \n\u0001", "t": true})");
    EXPECT_EQ(dumps(obj, 2),
              "{\n  \"b\": 1,\n  \"a\": [\n    1,\n    {\n      \"x\": null\n    },\n    [],\n    {}\n  ],\n"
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
        {1.0, "1.0"},          {0.1, "0.1"},       {-2.5, "-2.5"},
        {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {1.5e16, "1.5e+16"},
        {1e-4, "0.0001"},      {1e-5, "1e-05"},    {123456.789, "123456.789"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"}, {0.0, "0.0"}, {-0.0, "-0.0"},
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
