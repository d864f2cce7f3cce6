#include "app/utils/json_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morvane {
namespace {

// One object with a field of every kind, read by every reader.
TEST(JsonFieldsTest, EachReaderTakesOnlyItsKindOfField) {
  const nlohmann::json object = {{"text", "Ko Ko"}, {"blank", "  "}, {"number", 12},
                                 {"null", nullptr}, {"yes", true},    {"no", false},
                                 {"word", "true"},  {"list", {1, 2}}};
  struct Case {
    const char* key;
    std::optional<std::string> text;
    std::optional<std::string> nonBlank;
    bool flag;
  };
  const Case cases[] = {
      {"text", "Ko Ko", "Ko Ko", false},      {"blank", "  ", std::nullopt, false},
      {"number", std::nullopt, std::nullopt, false}, {"null", std::nullopt, std::nullopt, false},
      {"yes", std::nullopt, std::nullopt, true},     {"no", std::nullopt, std::nullopt, false},
      {"word", "true", "true", false},        {"list", std::nullopt, std::nullopt, false},
      {"absent", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonText(object, c.key), c.text) << c.key;
    EXPECT_EQ(jsonNonBlankText(object, c.key), c.nonBlank) << c.key;
    EXPECT_EQ(jsonFlag(object, c.key), c.flag) << c.key;
  }

  EXPECT_EQ(jsonTextOrThrow(object, "text"), "Ko Ko");
  EXPECT_EQ(jsonTextOrThrow(object, "null"), std::nullopt);
  EXPECT_EQ(jsonTextOrThrow(object, "absent"), std::nullopt);
  try {
    jsonTextOrThrow(object, "number", "voucher answer: ");
    ADD_FAILURE() << "a number read as a text";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "voucher answer: \"number\" is not a text");
  }
}

TEST(JsonFieldsTest, ValuesThatAreNotObjectsHaveNoFields) {
  for (const nlohmann::ordered_json& value :
       {nlohmann::ordered_json(nullptr), nlohmann::ordered_json("text"),
        nlohmann::ordered_json::array({"text"})}) {
    EXPECT_EQ(jsonText(value, "text"), std::nullopt) << value.dump();
    EXPECT_EQ(jsonTextOrThrow(value, "text"), std::nullopt) << value.dump();
    EXPECT_FALSE(jsonFlag(value, "text")) << value.dump();
  }
  const nlohmann::ordered_json ordered = {{"b", "x"}, {"a", true}};
  EXPECT_EQ(jsonText(ordered, "b"), "x");
  EXPECT_TRUE(jsonFlag(ordered, "a"));
}

}  // namespace
}  // namespace morvane
