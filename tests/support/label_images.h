// Product label photos drawn for tests and benchmarks: black text on white, and an EAN-13 with
// its digits, written as PNG.
#ifndef MORVANE_TESTS_SUPPORT_LABEL_IMAGES_H_
#define MORVANE_TESTS_SUPPORT_LABEL_IMAGES_H_

#include <optional>
#include <string>
#include <vector>

namespace morvane::testing {

struct LabelLine {
  std::string text;
  double x = 0;         // left edge
  double baseline = 0;  // the text's baseline
  double size = 40;     // font size in pixels
  bool bold = true;
};

struct LabelBarcode {
  std::string digits;  // 13 digits with a valid check digit
  double x = 0;
  double top = 0;
  double module = 4;    // width of one bar module in pixels
  double height = 160;  // bar height; the digits are written below
};

struct LabelImage {
  int width = 1200;
  int height = 900;
  std::vector<LabelLine> lines;
  std::optional<LabelBarcode> barcode;
};

// Writes the label to `path` as PNG; throws std::runtime_error when cairo fails.
void drawLabel(const LabelImage& label, const std::string& path);

// A plain image of the given size (one colour), as PNG.
void drawBlankImage(int width, int height, const std::string& path);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_LABEL_IMAGES_H_
