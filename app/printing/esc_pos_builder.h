// Builds the ESC/POS byte stream of one printout, laid out for 48-column paper.
//
// Text is sent without any code-page command: each UTF-16 code unit of the text becomes one byte.
// Printable ASCII and Latin-1 (and the line feed) go out as themselves; every other code unit,
// control characters included, goes out as "?", so no text can ever act as a printer command.
// Column layouts count UTF-16 code units and ignore the character size. A builder is filled once
// and built; every operation but `build` returns the builder.
#ifndef MORVANE_APP_PRINTING_ESC_POS_BUILDER_H_
#define MORVANE_APP_PRINTING_ESC_POS_BUILDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/printing/print_bytes.h"

namespace morvane {

enum class Alignment { left, center, right };

// `doubleSize` is double width and height.
enum class FontSize { normal, doubleHeight, doubleWidth, doubleSize };

class EscPosBuilder {
 public:
  static constexpr int kWidth = 48;

  EscPosBuilder& init();
  // `s` is UTF-8; an embedded "\n" goes out as the line feed byte.
  EscPosBuilder& text(std::string_view s);
  EscPosBuilder& textln(std::string_view s);
  // Prints and feeds three lines.
  EscPosBuilder& feed();
  // Feeds three lines, then cuts partially.
  EscPosBuilder& cut();
  EscPosBuilder& align(Alignment alignment);
  EscPosBuilder& alignLeft() { return align(Alignment::left); }
  EscPosBuilder& alignCenter() { return align(Alignment::center); }
  EscPosBuilder& bold(bool on);
  EscPosBuilder& fontSize(FontSize size);
  // One line of `ch` repeated across the paper width.
  EscPosBuilder& lineSeparator(std::string_view ch);
  // One laid-out line: one cell alone; two cells with the second flush right; three or more
  // cells use the first, second and last, spread over the width. Cells too wide to fit are
  // joined without spaces, never truncated or wrapped.
  EscPosBuilder& columns(const std::vector<std::string>& cells);
  // CODE128 in code set B ("{B" before the data), bar height 80 dots, module width 2, no
  // human-readable line. Data that code set B cannot carry (see barcodeFits) is left out: the
  // printout goes on without the barcode.
  EscPosBuilder& barcode(std::string_view data);
  // At most 253 characters, each printable ASCII (0x20 to 0x7E).
  static bool barcodeFits(std::string_view data);
  EscPosBuilder& openDrawer();

  // The bytes so far. The builder keeps its contents.
  PrintBytes build() const;

 private:
  void append(const PrintBytes& bytes);
  void appendUnits(std::u16string_view units);

  // Command bytes and text bytes, in order.
  PrintBytes out_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_ESC_POS_BUILDER_H_
