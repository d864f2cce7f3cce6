/*
 * Compares the bytes that chained builder calls produce with expected ESC/POS streams. One long
 * chain is held against a golden file, and smaller tests then pin down single rules: the 48-column
 * layout, which characters may reach the printer, and when a barcode is left out. Table-driven
 * cases feed the column and text rules through parameterised fixtures, whose labels become the
 * test names. Most comparisons go through a hex dump, so a mismatch shows as readable bytes.
 */
#include "app/printing/esc_pos_builder.h"

#include <gtest/gtest.h>

#include "app/printing/esc_pos_cmd.h"
#include "tests/support/printing_doubles.h"

namespace morvane {
namespace {

using testing::bytesOf;
using testing::concat;
using testing::hexDump;

constexpr std::uint8_t kLf = 0x0A;

PrintBytes line(const std::string& text) { return concat({bytesOf(text), {kLf}}); }
std::string spaces(int n) { return std::string(n, ' '); }

TEST(EscPosBuilderTest, EveryOperationMatchesTheGoldenStream) {
  EscPosBuilder b;
  b.init()
      .alignCenter()
      .fontSize(FontSize::doubleSize)
      .bold(true)
      .textln("Café")
      .fontSize(FontSize::normal)
      .bold(false)
      .align(Alignment::right)
      .fontSize(FontSize::doubleHeight)
      .fontSize(FontSize::doubleWidth)
      .textln("R")
      .alignLeft()
      .lineSeparator("-")
      .columns({"A", "B"})
      .columns({"Item", "Qty", "Amount"})
      .text("x\ny")
      .barcode("A1")
      .openDrawer()
      .feed()
      .cut();
  EXPECT_EQ(hexDump(b.build()), hexDump(testing::loadGolden("builder_sampler.hex")));
}

TEST(EscPosBuilderTest, CommandTableBytes) {
  EXPECT_EQ(EscPosCmd::feedLines(3), (PrintBytes{0x1B, 0x64, 0x03}));
  EXPECT_EQ(EscPosBuilder().openDrawer().build(), (PrintBytes{0x1B, 0x70, 0x00, 0x19, 0xFA}));
  // Two three-line feeds come before the cut command although feed() is called once, so a caller
  // that wants a single gap before the cut need not add its own feed.
  EXPECT_EQ(EscPosBuilder().feed().cut().build(),
            (PrintBytes{0x1B, 0x64, 0x03, 0x1B, 0x64, 0x03, 0x1D, 0x56, 0x01}));
}

struct ColumnsCase {
  const char* label;
  std::vector<std::string> cells;
  std::string expectedLine;  // without the line end
};

class EscPosColumnsTest : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(EscPosColumnsTest, LaysOutOneLine) {
  const auto& c = GetParam();
  EXPECT_EQ(hexDump(EscPosBuilder().columns(c.cells).build()), hexDump(line(c.expectedLine)));
}

const std::string k50(50, 'L');

// The padding fills a 48-character line. "Subtotal" and "12,500 K" take 8 each, which leaves 32
// spaces. With three cells the gap is halved and an odd space goes to the right: 48 - (4 + 3 + 6)
// = 35 becomes 17 and 18. Cells that fill or exceed the line are joined with no space and not cut
// off, as with 40 + 8 or 50 + 3.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EscPosColumnsTest,
    ::testing::Values(
        ColumnsCase{"none", {}, ""}, ColumnsCase{"one", {"Thank you!"}, "Thank you!"},
        ColumnsCase{"rightFlush", {"Subtotal", "12,500 K"}, "Subtotal" + spaces(32) + "12,500 K"},
        ColumnsCase{
            "exactly48", {std::string(40, 'a'), "12,500 K"}, std::string(40, 'a') + "12,500 K"},
        ColumnsCase{"tooWide", {k50, "9 K"}, k50 + "9 K"},
        ColumnsCase{"three",
                    {"Item", "Qty", "Amount"},
                    "Item" + spaces(17) + "Qty" + spaces(18) + "Amount"},
        ColumnsCase{"fourUsesFirstSecondLast",
                    {"A", "B", "ignored", "D"},
                    "A" + spaces(22) + "B" + spaces(23) + "D"},
        ColumnsCase{"threeTooWide",
                    {std::string(30, 'a'), std::string(10, 'b'), "12345678"},
                    std::string(30, 'a') + std::string(10, 'b') + "12345678"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EscPosBuilderTest, ColumnsCountUtf16CodeUnitsNotUtf8Bytes) {
  // "Café" is 5 UTF-8 bytes but 4 code units: 43 spaces put the right cell at column 48.
  const PrintBytes built = EscPosBuilder().columns({"Café", "1"}).build();
  EXPECT_EQ(hexDump(built),
            hexDump(concat({bytesOf("Caf"), {0xE9}, bytesOf(spaces(43) + "1"), {kLf}})));
}

TEST(EscPosBuilderTest, SeparatorIs48CharactersAndALineEnd) {
  EXPECT_EQ(EscPosBuilder().lineSeparator("=").build(), line(std::string(48, '=')));
}

struct TextCase {
  const char* label;
  std::string text;
  PrintBytes expected;
};

class EscPosTextTest : public ::testing::TestWithParam<TextCase> {};

// A character that may not be printed turns into '?' and is not dropped, one for each UTF-16 code
// unit. Line feed is the one control character in these cases that passes through.
TEST_P(EscPosTextTest, OnlyPrintableTextReachesThePrinter) {
  EXPECT_EQ(hexDump(EscPosBuilder().text(GetParam().text).build()), hexDump(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscPosTextTest,
    ::testing::Values(
        TextCase{"latin1", "é ñ ÿ ¡", {0xE9, ' ', 0xF1, ' ', 0xFF, ' ', 0xA1}},
        TextCase{"asciiEdges", " ~", {' ', '~'}},
        TextCase{"lineFeedKept", "a\nb", {'a', kLf, 'b'}},
        // Narrowed to 8 bits these would be ESC, GS and NUL: commands inside a product name.
        TextCase{"escapeLookalike", "\u101B@", {'?', '@'}},
        TextCase{"groupSeparatorLookalike", "\u101DV\u1001", {'?', 'V', '?'}},
        TextCase{"u1000", "\u1000", {'?'}},
        TextCase{"asciiControls", "\x1B@\x1D\x56\t\r\x7F", {'?', '@', '?', 'V', '?', '?', '?'}},
        TextCase{"c1Controls", "\u0080\u009F", {'?', '?'}},
        // Outside the basic plane: two surrogate code units.
        TextCase{"emoji", "\U0001F600", {'?', '?'}},
        // A stray byte that is not UTF-8 becomes one replacement character.
        TextCase{"malformedUtf8",
                 "a\xFF"
                 "b",
                 {'a', '?', 'b'}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EscPosBuilderTest, ControlCharactersInCellsAndSeparatorsStayText) {
  // The first literal is split because a hex escape takes every hex digit after it: "\x1Bd" would
  // be read as one number. The cells become "?d" and "?V", so 48 - 2 - 2 = 44 spaces part them.
  const PrintBytes built = EscPosBuilder().columns({"\x1B" "d", "\x1DV"}).lineSeparator("\x1B").build();
  EXPECT_EQ(hexDump(built), hexDump(concat({bytesOf("?d" + spaces(44) + "?V"), {kLf},
                                            line(std::string(48, '?'))})));
}

TEST(EscPosBuilderTest, BuildLeavesTheContentsInPlace) {
  EscPosBuilder b;
  b.textln("x");
  // Two builds in a row must agree, so build() may neither empty the buffer nor add to it.
  EXPECT_EQ(b.build(), b.build());
  EXPECT_EQ(b.build(), line("x"));
}

// The length byte counts the "{B" prefix as well as the data: "A1" gives 2 + 2 = 4. The longest
// data is therefore 253 characters, since 253 + 2 = 255 is the most that one byte can hold.
TEST(EscPosBuilderTest, BarcodeNamesCodeSetBAndCountsItInTheLength) {
  const PrintBytes header{0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x6B, 0x49};
  EXPECT_EQ(hexDump(EscPosBuilder().barcode("A1").build()),
            hexDump(concat({header, {0x04, '{', 'B', 'A', '1'}})));
  const std::string longest(253, '7');
  EXPECT_EQ(hexDump(EscPosBuilder().barcode(longest).build()),
            hexDump(concat({header, {0xFF, '{', 'B'}, bytesOf(longest)})));
  EXPECT_EQ(EscPosBuilder().barcode(" ~").build(), concat({header, {0x04, '{', 'B', ' ', '~'}}));
}

TEST(EscPosBuilderTest, BarcodeThatCodeSetBCannotCarryIsLeftOutWithoutError) {
  const std::string tooLong(254, '7');
  // One digit too many, since 254 + 2 = 256 overflows the length byte, then characters beyond
  // ASCII and control characters. A refused barcode must leave no trace, not even its height and
  // width commands, so the two text lines end up next to each other. barcodeFits() gives the same
  // answer without building anything.
  for (const std::string& data :
       {tooLong, std::string("ñ"), std::string("A\u0100"), std::string("A\x1B"),
        std::string("A\n1"), std::string("\x7F")}) {
    EscPosBuilder b;
    b.textln("x").barcode(data).textln("y");
    EXPECT_EQ(b.build(), concat({line("x"), line("y")})) << hexDump(testing::bytesOf(data));
    EXPECT_FALSE(EscPosBuilder::barcodeFits(data));
  }
}

}  // namespace
}  // namespace morvane
