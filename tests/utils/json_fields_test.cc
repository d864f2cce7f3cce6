/*
 * Checks the readers that take one field out of a JSON value. One sample object with a field of
 * every kind goes through all the readers, so a row of the table shows which of them accept that
 * kind. The reader that throws and the values that are not objects are checked apart.
 */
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
  const std::nullopt_t none = std::nullopt;
  struct Case {
    const char* key;
    bool member;
    std::optional<std::string> text;
    std::optional<std::string> nonBlank;
    std::optional<std::string> textForm;
    std::optional<double> number;
    bool flag;
  };
  // A null member counts as absent for every reader. Kinds are not converted, except by
  // jsonTextForm, which writes the number 12 as the text 12 and a list as its JSON. The text
  // "true" is therefore no flag, and a blank text is kept by jsonText but not by jsonNonBlankText.
  const Case cases[] = {
      {"text", true, "Ko Ko", "Ko Ko", "Ko Ko", none, false},
      {"blank", true, "  ", none, "  ", none, false},
      {"number", true, none, none, "12", 12, false},
      {"null", false, none, none, none, none, false},
      {"yes", true, none, none, "true", none, true},
      {"no", true, none, none, "false", none, false},
      {"word", true, "true", "true", "true", none, false},
      {"list", true, none, none, "[1,2]", none, false},
      {"absent", false, none, none, none, none, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonMember(object, c.key) != nullptr, c.member) << c.key;
    EXPECT_EQ(jsonText(object, c.key), c.text) << c.key;
    EXPECT_EQ(jsonNonBlankText(object, c.key), c.nonBlank) << c.key;
    EXPECT_EQ(jsonTextForm(object, c.key), c.textForm) << c.key;
    EXPECT_EQ(jsonNumber(object, c.key), c.number) << c.key;
    EXPECT_EQ(jsonFlag(object, c.key), c.flag) << c.key;
  }

  EXPECT_EQ(jsonTextOrThrow(object, "text"), "Ko Ko");
  EXPECT_EQ(jsonTextOrThrow(object, "null"), std::nullopt);
  EXPECT_EQ(jsonTextOrThrow(object, "absent"), std::nullopt);
  // jsonText gives nothing for a number, while this reader throws, with the caller's prefix in
  // front of the quoted key. ADD_FAILURE is reached only if nothing was thrown.
  try {
    jsonTextOrThrow(object, "number", "voucher answer: ");
    ADD_FAILURE() << "a number read as a text";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "voucher answer: \"number\" is not a text");
  }
}

TEST(JsonFieldsTest, ValuesThatAreNotObjectsHaveNoFields) {
  // The array holds the very text that is looked up, since an element must not pass for a field
  // name. These values are ordered_json, so the readers are tried with both JSON types.
  for (const nlohmann::ordered_json& value :
       {nlohmann::ordered_json(nullptr), nlohmann::ordered_json("text"),
        nlohmann::ordered_json::array({"text"})}) {
    EXPECT_EQ(jsonMember(value, "text"), nullptr) << value.dump();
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
