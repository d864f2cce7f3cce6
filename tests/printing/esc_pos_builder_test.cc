#include "app/printing/esc_pos_builder.h"

#include <gtest/gtest.h>

#include "app/printing/esc_pos_cmd.h"
#include "tests/printing/printing_test_support.h"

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

TEST(EscPosBuilderTest, TextKeepsTheLowByteOfEachUtf16CodeUnit) {
  EXPECT_EQ(EscPosBuilder().text("é").build(), (PrintBytes{0xE9}));
  EXPECT_EQ(EscPosBuilder().text("\u1000").build(), (PrintBytes{0x00}));
  // Outside the basic plane: two surrogates, D83D and DE00.
  EXPECT_EQ(EscPosBuilder().text("\U0001F600").build(), (PrintBytes{0x3D, 0x00}));
  // A stray byte that is not UTF-8 becomes one replacement character (U+FFFD).
  EXPECT_EQ(EscPosBuilder()
                .text("a\xFF"
                      "b")
                .build(),
            (PrintBytes{'a', 0xFD, 'b'}));
}

TEST(EscPosBuilderTest, BuildLeavesTheContentsInPlace) {
  EscPosBuilder b;
  b.textln("x");
  EXPECT_EQ(b.build(), b.build());
  EXPECT_EQ(b.build(), line("x"));
}

TEST(EscPosBuilderTest, BarcodeOfLatin1DataUpTo255Bytes) {
  const PrintBytes header{0x1D, 0x68, 0x50, 0x1D, 0x77, 0x02, 0x1D, 0x6B, 0x49};
  EXPECT_EQ(EscPosBuilder().barcode("A1").build(), concat({header, {0x02, 'A', '1'}}));
  EXPECT_EQ(EscPosBuilder().barcode("ñ").build(), concat({header, {0x01, 0xF1}}));
  const std::string longest(255, '7');
  EXPECT_EQ(EscPosBuilder().barcode(longest).build(), concat({header, {0xFF}, bytesOf(longest)}));
}

TEST(EscPosBuilderTest, BarcodeThatCannotBeEncodedFailsAndAppendsNothing) {
  EscPosBuilder b;
  b.textln("x");
  EXPECT_THROW(b.barcode("A\u0100"), std::invalid_argument);
  // A length byte would wrap past 255 and the printer would take the rest for commands.
  EXPECT_THROW(b.barcode(std::string(256, '7')), std::invalid_argument);
  EXPECT_EQ(b.build(), line("x"));
}

}  // namespace
}  // namespace morvane
