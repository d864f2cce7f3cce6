/*
 * Runs LabelFieldParser::parse over hand-made text boxes and checks the name, price, barcode and
 * pack size it suggests, with the confidence of the first three. Tests about wording send plain
 * lines through stacked(), which gives them a simple layout. Tests about the name set coordinates
 * themselves, because the size and place of a line decide whether it leads, joins or stays out.
 * The tests share no state, so cases can be added or moved without touching the others. Expected
 * values are in normal form, not as printed: "1.500 Ks" becomes "1500".
 */
#include "app/services/catalog/label_field_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Lines stacked down a label, each 40 high and as wide as its text at 20 pixels a character.
std::vector<LabelTextBox> stacked(const std::vector<std::string>& lines) {
  std::vector<LabelTextBox> boxes;
  double top = 20;
  for (const std::string& text : lines) {
    // size() counts bytes, so "500ml" is 100 wide, but a line with Myanmar digits, three bytes
    // each in UTF-8, gets a wider box than its characters would suggest.
    boxes.push_back(LabelTextBox{text, 20, top, 20.0 * text.size(), 40});
    // A step of 60 under boxes 40 high leaves a gap of 20, so tops run 20, 80, 140 and lines never
    // overlap.
    top += 60;
  }
  return boxes;
}

// Low confidence alone does not mean that no price was found: the table has low cases with a price
// and without one, so both fields are compared.
struct PriceCase {
  std::vector<std::string> lines;
  std::optional<std::string> price;
  LabelConfidence confidence;
};

TEST(LabelFieldParserTest, PricesAreReadWithTheirConfidence) {
  // A separator before three digits groups thousands, so 1.500 Ks is 1500, while one before two
  // digits marks decimals, so 1,500.50 is 1500.5. Trailing zeros go: $3.00 becomes 3. Ks, MMK, K
  // and kyats give high confidence, on whichever side of the number they stand; $ and RM alone
  // give medium.
  const std::vector<PriceCase> cases = {
      {{"1.500 Ks"}, "1500", LabelConfidence::high},
      // U+1041 . U+1045 U+1040 U+1040: 1.500 in Myanmar digits.
      {{"\u1041.\u1045\u1040\u1040 Ks"}, "1500", LabelConfidence::high},
      {{"$12.50"}, "12.5", LabelConfidence::medium},
      {{"$12.50 THANKS"}, "12.5", LabelConfidence::high},  // "ks" inside a word
      {{"RM 4.90"}, "4.9", LabelConfidence::medium},
      {{"1,500.50 MMK"}, "1500.5", LabelConfidence::high},
      {{"K 2500"}, "2500", LabelConfidence::high},
      {{"2.500 kyats"}, "2500", LabelConfidence::high},
      // A later price replaces an earlier one only when surer.
      {{"$3.00", "2.500 Ks"}, "2500", LabelConfidence::high},
      {{"1.500 Ks", "2.000 Ks"}, "1500", LabelConfidence::high},
      {{"$3.00", "$4.00"}, "3", LabelConfidence::medium},
      // A kilogram amount is no price.
      {{"2 kg"}, std::nullopt, LabelConfidence::low},
      // With no marked price, the first bare number other than the pack's number.
      {{"500ml", "500", "2,500"}, "2500", LabelConfidence::low},
      {{"1500"}, std::nullopt, LabelConfidence::low},
  };
  for (const PriceCase& c : cases) {
    const LabelSuggestions s = LabelFieldParser::parse(stacked(c.lines));
    // The first line labels a failure, so a case needs at least one line: front() on an empty
    // vector is undefined.
    EXPECT_EQ(s.price, c.price) << c.lines.front();
    EXPECT_EQ(s.priceConfidence, c.confidence) << c.lines.front();
  }
}

// 500 repeats the number of the pack 500ml and is passed over, which leaves 2,500 as the price. A
// lone 1500 with no pack beside it gives no price in the table above.
TEST(LabelFieldParserTest, BareNumbersBesideAPackSizeGiveItAndALowPrice) {
  const LabelSuggestions s = LabelFieldParser::parse(stacked({"500ml", "500", "2,500"}));
  EXPECT_EQ(s.pack, "500ml");
  EXPECT_EQ(s.price, "2500");
  EXPECT_EQ(s.priceConfidence, LabelConfidence::low);
}

struct BarcodeCase {
  std::vector<std::string> lines;
  std::optional<std::string> barcode;
  LabelConfidence confidence;
};

// The check digit weights digits by 1 and 3 in turn, from the right starting with 3. For
// 590123412345 the sum is 83, so 7 completes it to 90: the code ending in 7 is accepted and the
// one ending in 8 is not.
TEST(LabelFieldParserTest, BarcodesNeedAValidCheckDigitAndAGtinLength) {
  // A line holding only the code, blanks and hyphens allowed, gives high confidence; other text
  // around it gives medium. Length is weighed before confidence, so 13 digits at medium beat 8
  // digits at high. A longer run of digits is not searched for a code: 59012341234570 starts with
  // a valid one and still gives nothing.
  const std::vector<BarcodeCase> cases = {
      {{"5901234123457"}, "5901234123457", LabelConfidence::high},
      {{"590 1234 123457"}, "5901234123457", LabelConfidence::high},
      {{"590-1234-123457"}, "5901234123457", LabelConfidence::high},
      {{"EAN5901234123457 code"}, "5901234123457", LabelConfidence::medium},
      {{"Item 036000291452 x"}, "036000291452", LabelConfidence::medium},
      {{"96385074"}, "96385074", LabelConfidence::high},
      {{"5901234123458"}, std::nullopt, LabelConfidence::low},   // wrong check digit
      {{"59012341234570"}, std::nullopt, LabelConfidence::low},  // 14 digits
      {{"963850741"}, std::nullopt, LabelConfidence::low},       // 9 digits holding an EAN-8
      {{"9638507412"}, std::nullopt, LabelConfidence::low},      // 10
      {{"96385074123"}, std::nullopt, LabelConfidence::low},     // 11
      // The longer code wins wherever it stands.
      {{"96385074", "5901234123457"}, "5901234123457", LabelConfidence::high},
      {{"x 5901234123457 x", "96385074"}, "5901234123457", LabelConfidence::medium},
  };
  for (const BarcodeCase& c : cases) {
    const LabelSuggestions s = LabelFieldParser::parse(stacked(c.lines));
    EXPECT_EQ(s.barcode, c.barcode) << c.lines.front();
    EXPECT_EQ(s.barcodeConfidence, c.confidence) << c.lines.front();
  }
}

TEST(LabelFieldParserTest, PackSizesAreWrittenWithTheirUnit) {
  // Units take one short form and amounts lose idle zeros, so 500.00 ml is 500ml and 3 Packets is
  // 3pkt. Of 1L and 1000ml, the same volume written twice, 1000ml is expected.
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
      {{"1.5 LITRE"}, "1.5L"},  {{"500.00 ml"}, "500ml"}, {{"12 pcs"}, "12pcs"},
      {{"2 kg"}, "2kg"},        {{"3 Packets"}, "3pkt"},  {{"6 cans"}, "6can"},
      {{"1.0 L"}, "1L"},        {{"1L", "1000ml"}, "1000ml"},
      {{"Ingredients 500g"}, std::nullopt},  // small print never gives the pack
      {{"x 9 9 9 9 9 9 9 250g"}, "250g"},    // a long line still can
  };
  for (const auto& [lines, pack] : cases) {
    EXPECT_EQ(LabelFieldParser::parse(stacked(lines)).pack, pack) << lines.front();
  }
}

TEST(LabelFieldParserTest, TheNameJoinsTheLargestLineWithItsPartnerAndThePackSize) {
  const LabelTextBox main{"FRESH MILK", 100, 100, 600, 80};
  const LabelTextBox below{"FULL CREAM", 150, 200, 500, 50};
  const LabelTextBox above{"FULL CREAM", 150, 30, 500, 50};
  const LabelTextBox pack{"1 L", 40, 600, 60, 30};

  // The partner's place sets the word order, not its place in the list. Below starts at 200, 20
  // under the main line's bottom edge at 180, and follows it; above ends at 80, 20 over the top
  // edge at 100, and goes first.
  EXPECT_EQ(LabelFieldParser::parse({main, below}).name, "Fresh Milk Full Cream");
  EXPECT_EQ(LabelFieldParser::parse({below, main, pack}).name, "Fresh Milk Full Cream 1L");
  EXPECT_EQ(LabelFieldParser::parse({main, above}).name, "Full Cream Fresh Milk");
  // Far off to the side, the smaller line is no partner.
  const LabelTextBox aside{"FULL CREAM", 2000, 100, 500, 50};
  EXPECT_EQ(LabelFieldParser::parse({main, aside}).name, "Fresh Milk");
}

TEST(LabelFieldParserTest, NameConfidenceFollowsHowClearlyTheMainLineLeads) {
  const LabelSuggestions one = LabelFieldParser::parse({{"GREEN TEA", 0, 0, 400, 60}});
  EXPECT_EQ(one.name, "Green Tea");
  EXPECT_EQ(one.nameConfidence, LabelConfidence::high);
  // The second line covers 4000 square pixels against 24000, a clear lead. Its top at 2000 keeps
  // it too far away to join the name.
  const LabelSuggestions twice =
      LabelFieldParser::parse({{"GREEN TEA", 0, 0, 400, 60}, {"Jasmine", 0, 2000, 100, 40}});
  EXPECT_EQ(twice.nameConfidence, LabelConfidence::high);
  // With the same height and a width of 380 against 400 the choice stays the same, but it is a
  // close one and the confidence drops.
  const LabelSuggestions similar =
      LabelFieldParser::parse({{"GREEN TEA", 0, 0, 400, 60}, {"Jasmine", 0, 2000, 380, 60}});
  EXPECT_EQ(similar.name, "Green Tea");
  EXPECT_EQ(similar.nameConfidence, LabelConfidence::medium);
}

// The name is searched for the pack in its normal form. "330 Ml" has a blank and does not contain
// "330ml", so the size is added a second time; "Water 330ml" contains it already.
TEST(LabelFieldParserTest, ThePackSizeIsAppendedOnlyWhenTheNameLacksItAsWritten) {
  EXPECT_EQ(LabelFieldParser::parse({{"COCA-COLA 330 ML", 0, 0, 600, 80}}).name,
            "Coca-Cola 330 Ml 330ml");
  EXPECT_EQ(LabelFieldParser::parse({{"Water 330ml", 0, 0, 600, 80}}).name, "Water 330ml");
}

TEST(LabelFieldParserTest, SmallPrintAndForeignScriptNeverBecomeTheName) {
  const std::vector<std::string> noise = {
      "INGREDIENTS: SUGAR, MILK",
      "PROTEIN 3 SUGAR 5",
      "one two three four five six seven eight",
      "12345 678 AB",
      "\u1000\u1031\u102c\u103a\u1016\u102e",  // Myanmar letters only
      "NET WT. 500g",
      "Volume: 1 L",
      "www.example.com",
  };
  for (const std::string& line : noise) {
    // The noise line is 1200 by 200 and the real name 200 by 40, so size alone would pick the
    // noise.
    const LabelSuggestions s =
        LabelFieldParser::parse({{line, 0, 0, 1200, 200}, {"Green Tea", 0, 400, 200, 40}});
    ASSERT_TRUE(s.name) << line;
    // Only the start is compared, because a noise line such as "NET WT. 500g" may still supply a
    // pack size that is appended to the name.
    EXPECT_EQ(s.name->rfind("Green Tea", 0), 0u) << line;
  }
}

// The trademark sign goes, the double blank shrinks to one, and both halves of COCA-COLA are
// recased. A4 stays as it is, and so does Premium, which is not in capitals.
TEST(LabelFieldParserTest, NamesLoseMarksAndShoutingButKeepShortCodes) {
  EXPECT_EQ(LabelFieldParser::parse({{"COCA-COLA\u2122  ZERO", 0, 0, 100, 10}}).name,
            "Coca-Cola Zero");
  EXPECT_EQ(LabelFieldParser::parse({{"A4 PAPER Premium", 0, 0, 100, 10}}).name,
            "A4 Paper Premium");
}

TEST(LabelFieldParserTest, NothingReadableGivesTheEmptySuggestion) {
  EXPECT_EQ(LabelFieldParser::parse({}), LabelSuggestions{});
  // Unlike the empty list, this passes real boxes, the first one 60 wide, whose text is only white
  // space.
  const LabelSuggestions blank = LabelFieldParser::parse(stacked({"   ", "\t"}));
  EXPECT_EQ(blank, LabelSuggestions{});
  EXPECT_TRUE(blank.empty());
  EXPECT_EQ(toString(blank.nameConfidence), "LabelConfidence.low");
  EXPECT_LT(LabelConfidence::medium, LabelConfidence::high);
}

}  // namespace
}  // namespace morvane
