/*
 * Checks the readers that turn text into numbers, which differ in what they let through.
 * parseNumberText takes general decimal text, parseTypedNumber and readTypedField take what staff
 * type into a field, parseReal and parseInteger take stored values, and the JSON readers go
 * through a value's text form. What they share is that the whole text must fit: a text that is
 * only partly a number gives no value, not its leading digits. Rounding to two decimals is checked
 * at the end.
 */
#include "app/utils/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "app/utils/rounding.h"

namespace morvane {
namespace {

// Blanks around the number are cut, but the rest must be read to its end: "12abc" is refused, not
// taken as 12. The point may stand before or after the digits, though not alone, and an exponent
// needs its digits.
TEST(NumberTextTest, ReadsDecimalTextsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"500", 500},
      {" 12.5 ", 12.5},
      {"-3", -3},
      {"+4", 4},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"2.5E-1", 0.25},
      {"007", 7},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1,000", std::nullopt},
      {"$5", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"- 1", std::nullopt},
      {"5%", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumberText(c.text), c.value) << '"' << c.text << '"';

  // The words NaN and Infinity are read here, though "inf" is not, and a figure too large for a
  // double becomes infinity and is not refused. A caller that needs a finite number has to check
  // for it. isnan is used because NaN equals nothing, itself included.
  EXPECT_TRUE(std::isnan(*parseNumberText("NaN")));
  EXPECT_EQ(parseNumberText("-Infinity"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parseNumberText("1e400"), std::numeric_limits<double>::infinity());
}

// Staff type amounts the way the screens write them; a grouping that is not the screens' is no
// number at all, never a smaller one.
TEST(NumberTextTest, TypedAmountsReadTheirGroupingAndNothingElse) {
  // "1 500" with the no-break spaces that text copied from elsewhere carries.
  const std::string noBreak = std::string("1") + "\xC2\xA0" + "500";
  // The digits are joined on as a separate literal because a hex escape swallows all the hex
  // digits after it, and 5 and 0 are hex digits. Both strings must outlive the table below, which
  // holds pointers to their text.
  const std::string narrowNoBreak = std::string("1") + "\xE2\x80\xAF" + "500";
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // After a first group of one to three digits, each separator must be followed by exactly three:
  // "1,500" is 1500, while "1,50" and "1234,567" are refused. "1,500 000" is refused for mixing
  // two separators. The point is the decimal mark, so "1.500" is 1.5 and not 1500.
  const Case cases[] = {
      {"1,500", 1500},
      {"1 500", 1500},
      {" 1,500 ", 1500},
      {noBreak.c_str(), 1500},
      {narrowNoBreak.c_str(), 1500},
      {"12,345,678", 12345678},
      {"1,500.25", 1500.25},
      {"-1,500", -1500},
      {"1500", 1500},
      {"1.500", 1.5},
      {"0.35", 0.35},
      {"2,5", std::nullopt},
      {"1,50", std::nullopt},
      {"1,5000", std::nullopt},
      {"1234,567", std::nullopt},
      {",500", std::nullopt},
      {"1,500,", std::nullopt},
      {"1,,500", std::nullopt},
      {"1,500 000", std::nullopt},
      {"1.500,25", std::nullopt},
      {"1,500 K", std::nullopt},
      {"- 1", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"1 2", std::nullopt},
      {"1,2", std::nullopt},
      // A letter typed between digits, an "e" among them, makes no number: the digits around
      // it are not joined, and no exponent is read.
      {"1e3", std::nullopt},
      {"1e9", std::nullopt},
      {"1E9", std::nullopt},
      {"5oo", std::nullopt},
      {"15O0", std::nullopt},
      {"2,5oo", std::nullopt},
      {"9O", std::nullopt},
      {"1,500.5", 1500.5},
      {".5", 0.5},
      {"-3", -3},
      // No one sells at a figure that is not finite.
      {"NaN", std::nullopt},
      {"-NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {"-Infinity", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
      {"-1e999", std::nullopt},
      {"1,000e999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTypedNumber(c.text), c.value) << '"' << c.text << '"';
}

// Every number field follows one rule: its default only when nothing is typed, the number typed,
// and anything else refused (never the default, never part of the figure).
TEST(NumberTextTest, ANumberFieldTakesItsDefaultOnlyWhenEmpty) {
  using State = TypedField::State;
  // Being a number and having a whole form are separate: 2.5 is in the number state, yet
  // wholeOrDefault gives nothing for it, while "12.0" gives 12. An empty result of wholeOrDefault
  // therefore does not by itself mean that the text was refused.
  struct Case {
    const char* text;
    State state;
    std::optional<double> amount;       // orDefault(7.5)
    std::optional<std::int64_t> whole;  // wholeOrDefault(30)
  };
  const Case cases[] = {
      {"", State::empty, 7.5, 30},
      {"   ", State::empty, 7.5, 30},
      {"12", State::number, 12, 12},
      {" 1,500 ", State::number, 1500, 1500},
      {"1 500", State::number, 1500, 1500},
      {"0", State::number, 0, 0},
      {"2.5", State::number, 2.5, std::nullopt},
      {"12.0", State::number, 12, 12},
      {"-15", State::number, -15, -15},
      {"1 2", State::refused, std::nullopt, std::nullopt},
      {"1 5", State::refused, std::nullopt, std::nullopt},
      {"1,2", State::refused, std::nullopt, std::nullopt},
      {"2,5", State::refused, std::nullopt, std::nullopt},
      {"abc", State::refused, std::nullopt, std::nullopt},
      {"half an hour", State::refused, std::nullopt, std::nullopt},
      {"NaN", State::refused, std::nullopt, std::nullopt},
      {"Infinity", State::refused, std::nullopt, std::nullopt},
      {"1e999", State::refused, std::nullopt, std::nullopt},
      {"1e300", State::refused, std::nullopt, std::nullopt},
      {"1e9", State::refused, std::nullopt, std::nullopt},
      {"5oo", State::refused, std::nullopt, std::nullopt},
      {"15O0", State::refused, std::nullopt, std::nullopt},
      {"2,5oo", State::refused, std::nullopt, std::nullopt},
      {"9O", State::refused, std::nullopt, std::nullopt},
      {"500", State::number, 500, 500},
      {"1,500", State::number, 1500, 1500},
  };
  for (const auto& c : cases) {
    const TypedField field = readTypedField(c.text);
    EXPECT_EQ(field.state, c.state) << '"' << c.text << '"';
    EXPECT_EQ(field.refused(), c.state == State::refused) << '"' << c.text << '"';
    // No row types 7.5 or 30, so a default that slipped in for a refused text would show up as a
    // wrong value.
    EXPECT_EQ(field.orDefault(7.5), c.amount) << '"' << c.text << '"';
    EXPECT_EQ(field.wholeOrDefault(30), c.whole) << '"' << c.text << '"';
  }
}

// The record machinery's readers keep their own, stricter forms beside parseNumberText's.
TEST(NumberTextTest, StoredRealsAndIntegersReadOnlyTheirForms) {
  struct RealCase {
    const char* text;
    std::optional<double> value;
  };
  // Here NaN, Infinity and an overflowing "1e400" are refused, where parseNumberText reads all
  // three. Exponents are still allowed: "-0.5e1" is -5.
  const RealCase reals[] = {
      {" 12.5 ", 12.5},          {"+4", 4},
      {"-0.5e1", -5},            {".5", 0.5},
      {"5.", 5},                 {"NaN", std::nullopt},
      {"Infinity", std::nullopt}, {"1e400", std::nullopt},
      {"", std::nullopt},        {"+", std::nullopt},
      {"1,5", std::nullopt},     {"0x10", std::nullopt},
  };
  for (const auto& c : reals) EXPECT_EQ(parseReal(c.text), c.value) << '"' << c.text << '"';

  struct IntegerCase {
    const char* text;
    bool allowHex;
    std::optional<std::int64_t> value;
  };
  // The range is exact: the lowest 64-bit value is read, and one above the highest is refused, not
  // clamped. A hex text needs allowHex and a digit after "0x", and its sign stands before the
  // prefix, so "-0x10" is -16. "1.0" is refused although its value is whole.
  const IntegerCase integers[] = {
      {" 42 ", false, 42},
      {"+7", false, 7},
      {"-9223372036854775808", false, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", false, std::nullopt},
      {"0x1F", true, 31},
      {"-0x10", true, -16},
      {"0x1F", false, std::nullopt},
      {"0x", true, std::nullopt},
      {"1.0", false, std::nullopt},
      {"+-5", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : integers) {
    EXPECT_EQ(parseInteger(c.text, c.allowHex), c.value) << '"' << c.text << '"';
  }
}

TEST(NumberTextTest, JsonValuesThroughTheirTextForm) {
  using Json = nlohmann::ordered_json;
  EXPECT_EQ(jsonNumberValue(Json(500)), 500);
  EXPECT_EQ(jsonNumberValue(Json(2.25)), 2.25);
  EXPECT_EQ(jsonNumberValue(Json("500")), 500);
  EXPECT_FALSE(jsonNumberValue(Json("abc")));
  EXPECT_FALSE(jsonNumberValue(Json(nullptr)));
  // The text form of true is "true", which is no number, so a flag does not count as 1.
  EXPECT_FALSE(jsonNumberValue(Json(true)));
  EXPECT_FALSE(jsonNumberValue(Json::array({1})));
  // A JSON text gives its bare characters, without the quotes that a dump would put around them.
  EXPECT_EQ(jsonValueText(Json("x y")), "x y");
  EXPECT_EQ(jsonValueText(Json(15)), "15");
  EXPECT_EQ(jsonValueText(Json(true)), "true");
}

TEST(RoundingTest, TwoDecimalsHalfwayAwayFromZero) {
  struct Case {
    double value;
    double rounded;
  };
  // 24.975 is 2497.5 hundredths and goes to 2498, and its negative mirrors it. 33.333 is 3333.3
  // hundredths and goes to 3333. The sign of a zero result is left open, because 0 and -0 compare
  // equal.
  const Case cases[] = {{24.975, 24.98},  {-24.975, -24.98}, {0.005, 0.01},   {-0.005, -0.01},
                        {16.6665, 16.67}, {33.333, 33.33},   {47.619, 47.62}, {1050, 1050},
                        {0.004, 0},       {-0.004, -0}};
  for (const auto& c : cases) EXPECT_EQ(round2(c.value), c.rounded) << c.value;
}

}  // namespace
}  // namespace morvane
