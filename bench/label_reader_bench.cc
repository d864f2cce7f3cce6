// What reading a product label costs: the recognizer and the field parser over a photo staged at
// the terminal's largest width (1600 pixels), and the parser alone over a busy label's 40 lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/services/catalog/label_field_parser.h"
#include "app/services/catalog/label_ocr_service.h"
#include "tests/support/label_images.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using testing::LabelBarcode;
using testing::LabelImage;
using testing::LabelLine;

// Times label reading in two ways: a drawn image goes through the recognizer and its text boxes
// through the field parser, and the parser runs alone over boxes made up in memory. The image and
// the boxes are prepared before the timed loops. Parsed results go to DoNotOptimize so that the
// compiler cannot drop the work.
void BM_RecognizeAndParseLabelPhoto(benchmark::State& state) {
  testing::TempDir dir;
  const std::string path = dir.file("label.png");
  LabelImage label;
  label.width = 1600;
  label.height = 1200;
  label.lines = {
      LabelLine{"FRESH MILK", 160, 200, 140},
      LabelLine{"FULL CREAM", 340, 340, 80},
      LabelLine{"Pasteurised whole milk from local farms", 160, 460, 40, false},
      LabelLine{"500 ml", 160, 600, 60, false},
      LabelLine{"1.500 Ks", 1000, 600, 80},
      LabelLine{"Keep refrigerated below 4 C", 160, 1150, 30, false},
  };
  label.barcode = LabelBarcode{"5901234123457", 500, 700, 6, 220};
  testing::drawLabel(label, path);
  // One reader serves both the untimed first call and the loop; a new one in each iteration could
  // bring the start-up cost back into the measurement.
  OnDeviceLabelOcrService reader;
  runUntilDone(reader.recognize(path));  // the recognizer's start-up is paid once, outside
  for (auto _ : state) {
    const std::vector<LabelTextBox> boxes = runUntilDone(reader.recognize(path));
    benchmark::DoNotOptimize(LabelFieldParser::parse(boxes));
  }
}
BENCHMARK(BM_RecognizeAndParseLabelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<LabelTextBox> busyLabel() {
  const std::vector<std::string> kinds = {
      "ORGANIC GREEN TEA",          "Jasmine Blossom",        "NET WT. 250g",
      "1.500 Ks",                   "$3.50",                  "5901234123457",
      "INGREDIENTS: green tea leaves, jasmine flowers",       "Best before 12/2027",
      "Made in Myanmar",            "PROTEIN 0g SUGAR 0g SODIUM 5mg",
      "20 sachets x 2 g",           "www.example.com",        "Batch 20260112 A",
      "Store in a cool dry place away from sunlight and heat",
      "\u1005\u102d\u1019\u103a\u1038", "2,500",              "RM 4.90",
      "Distributed by Golden Leaf Trading Co.",               "96385074",
      "Brew 3 minutes at 80 C"};
  std::vector<LabelTextBox> boxes;
  for (int i = 0; i < 40; ++i) {
    // There are 20 texts for 40 boxes, so each appears twice, at different positions.
    const std::string& text = kinds[i % kinds.size()];
    // The first box is by far the tallest at 90; the rest cycle through 30, 36, 42, 48 and 54.
    const double height = i == 0 ? 90 : 30 + (i % 5) * 6;
    // The width is 18 per byte, not per character: the Myanmar text has five code points of three
    // UTF-8 bytes, so it gets 15 x 18 = 270.
    boxes.push_back(LabelTextBox{text, 40.0 + (i % 3) * 50, 30.0 + i * 45, 18.0 * text.size(),
                                 height});
  }
  return boxes;
}

void BM_ParseFortyBoxes(benchmark::State& state) {
  const std::vector<LabelTextBox> boxes = busyLabel();
  for (auto _ : state) benchmark::DoNotOptimize(LabelFieldParser::parse(boxes));
}
BENCHMARK(BM_ParseFortyBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane
