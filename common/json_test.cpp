#include "common/json.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qm::json {
namespace {

TEST(Json, WritesEachStyle) {
  const Value value = parse(R"({"z":[1,4.0,4.5,null],"é":"😀\n\"\u0001"})");
  EXPECT_EQ(write(value, COMPACT), R"({"z":[1,4,4.5,null],"é":"😀\n\"\u0001"})");
  EXPECT_EQ(write(value, SPACED), R"({"z": [1, 4.0, 4.5, null], "é": "😀\n\"\u0001"})");
  EXPECT_EQ(write(value, SPACED_ASCII),
            R"({"z": [1, 4.0, 4.5, null], "\u00e9": "\ud83d\ude00\n\"\u0001"})");
  EXPECT_EQ(write(Array{"a\xFF", NAN}, COMPACT), "[\"a\uFFFD\",null]");
  EXPECT_EQ(
      write(parse(R"({"v":1,"ids":["a","b"],"none":[],"o":{}})"), INDENTED),
      "{\n  \"v\": 1,\n  \"ids\": [\n    \"a\",\n    \"b\"\n  ],\n  \"none\": [],\n  \"o\": {}\n}");
}

TEST(Json, RealNumbersSurviveExactly) {
  for (const std::string text : {"-122.41941550000001", "37.774929499999999", "0.1", "-1.5e-300"}) {
    EXPECT_EQ(parse(text).as_double(), std::stod(text)) << text;
    EXPECT_EQ(parse("[" + text + ", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]").at(0).as_double(),
              std::stod(text));
  }
}

TEST(Json, RefusesWhatIsNotJson) {
  for (const std::string& text : {std::string(), std::string("{} x"), std::string("\uFEFF{}"),
                                  std::string("\"\xFF\""), std::string(100'000, '[')}) {
    EXPECT_THROW(parse(text), ParseError) << text.substr(0, 20);
  }
  EXPECT_FALSE(parse_object("[]"));
  EXPECT_EQ(write(parse(R"({"a":1,"a":2} )"), COMPACT), R"({"a":2})");
}

TEST(Json, EmptyValuesAreNotSet) {
  for (const char* text : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"}) {
    EXPECT_FALSE(is_set(parse(text))) << text;
  }
  for (const char* text : {"true", "-1", "0.5", "\"0\"", "[0]", R"({"a":0})"}) {
    EXPECT_TRUE(is_set(parse(text))) << text;
  }
}

}  // namespace
}  // namespace qm::json
