// The label reader over the real recognizer, with label photos drawn by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/event_loop.h"
#include "app/services/catalog/label_field_parser.h"
#include "app/services/catalog/label_ocr_service.h"
#include "tests/support/fake_label_reader.h"
#include "tests/support/label_images.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using testing::LabelBarcode;
using testing::LabelImage;
using testing::LabelLine;
using testing::ScriptedTextRecognizer;
using testing::TempDir;

// One recognizer for the tests that read real images, as the app keeps one: each start-up costs.
class LabelReaderTest : public ::testing::Test {
 protected:
  // Built once before the first test and freed after the last, so realReader() may hand out a
  // service that earlier tests have used. Tests that count recognizers build their own service
  // instead.
  static void SetUpTestSuite() { reader_ = std::make_unique<OnDeviceLabelOcrService>(); }
  static void TearDownTestSuite() { reader_.reset(); }
  static OnDeviceLabelOcrService& realReader() { return *reader_; }

 private:
  // Null before the suite's set-up and after its tear-down, so realReader() may be called only
  // while a test runs.
  static inline std::unique_ptr<OnDeviceLabelOcrService> reader_;
};

// FRESH MILK has a 110-pixel font against 60 for the other lines, which makes it the main line,
// and FULL CREAM sits just under it to become its partner. The barcode needs a correct check
// digit, or the parser would drop it.
LabelImage milkLabel() {
  LabelImage label;
  label.lines = {
      LabelLine{"FRESH MILK", 120, 150, 110},
      LabelLine{"FULL CREAM", 260, 260, 60},
      LabelLine{"500 ml", 120, 390, 60},
      LabelLine{"1.500 Ks", 120, 500, 60},
  };
  label.barcode = LabelBarcode{"5901234123457", 340, 570, 5, 170};
  return label;
}

TEST_F(LabelReaderTest, ADrawnLabelGivesItsNamePriceBarcodeAndPack) {
  TempDir dir;
  const std::string path = dir.file("label.png");
  testing::drawLabel(milkLabel(), path);

  const std::vector<LabelTextBox> boxes = runUntilDone(realReader().recognize(path));
  // Stops here when nothing was recognized, since the checks below would all fail for that one
  // cause.
  ASSERT_FALSE(boxes.empty());
  const LabelSuggestions s = LabelFieldParser::parse(boxes);
  // The first two lines make the name, and the parser adds the size from the third, written
  // without its blank.
  EXPECT_EQ(s.name, "Fresh Milk Full Cream 500ml");
  EXPECT_EQ(s.price, "1500");
  EXPECT_EQ(s.priceConfidence, LabelConfidence::high);
  EXPECT_EQ(s.barcode, "5901234123457");
  EXPECT_EQ(s.barcodeConfidence, LabelConfidence::high);
  EXPECT_EQ(s.pack, "500ml");
}

TEST_F(LabelReaderTest, BoxesKeepTheirPlaceInTheImage) {
  TempDir dir;
  const std::string path = dir.file("label.png");
  LabelImage label;
  label.lines = {LabelLine{"GREEN TEA", 100, 200, 80}};
  testing::drawLabel(label, path);

  const std::vector<LabelTextBox> boxes = runUntilDone(realReader().recognize(path));
  // Has to end the test on a mismatch, because boxes[0] is read next.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "GREEN TEA");
  // Capital letters of an 80-pixel font stand about 58 pixels above the baseline at 200.
  EXPECT_NEAR(boxes[0].left, 100, 12);
  // None of these capitals reaches below the baseline, so the bottom edge of the box should lie on
  // it.
  EXPECT_NEAR(boxes[0].top + boxes[0].height, 200, 8);
  EXPECT_NEAR(boxes[0].height, 58, 12);
  EXPECT_GT(boxes[0].width, 400);
}

TEST_F(LabelReaderTest, AMissingOrUnreadableImageGivesNothing) {
  TempDir dir;
  int made = 0;
  // Counts calls of the factory. A count of 0 after the first reading shows that neither the
  // constructor nor a missing file makes a recognizer.
  OnDeviceLabelOcrService reader([&made] {
    ++made;
    return makeOnDeviceTextRecognizer();
  });
  const std::string path = dir.file("gone.png");
  testing::drawBlankImage(100, 100, path);
  std::filesystem::remove(path);
  EXPECT_TRUE(runUntilDone(reader.recognize(path)).empty());
  EXPECT_EQ(made, 0);  // a deleted photo never starts the recognizer

  const std::string garbage = dir.file("garbage.jpg");
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the reader opens the file.
  std::ofstream(garbage) << "not an image";
  EXPECT_TRUE(runUntilDone(reader.recognize(garbage)).empty());
  EXPECT_TRUE(runUntilDone(reader.recognize(garbage)).empty());
  EXPECT_EQ(made, 1);  // and the recognizer is kept
}

TEST_F(LabelReaderTest, BlocksGiveTheirLinesInOrderThroughOneRecognizer) {
  TempDir dir;
  const std::string path = dir.file("label.png");
  // The scripted recognizer ignores the picture, but the file must exist, because a missing one is
  // answered before any recognizer is made.
  testing::drawBlankImage(10, 10, path);
  // Recognized lines carry left, top, right and bottom, while boxes carry width and height: a3
  // from 20 down to 26 becomes 6 high, and b2 from 50 across to 65 becomes 15 wide.
  std::vector<RecognizedBlock> blocks = {
      {{{"a1", 0, 0, 10, 5}, {"a2", 0, 10, 20, 15}, {"a3", 0, 20, 30, 26}}},
      {{{"b1", 50, 0, 60, 5}, {"b2", 50, 10, 65, 18}}},
  };
  int made = 0;
  int calls = 0;
  // Captures by reference, so blocks and both counters are declared before the reader and outlive
  // it.
  OnDeviceLabelOcrService reader([&] {
    ++made;
    return std::make_unique<ScriptedTextRecognizer>(blocks, &calls);
  });
  const std::vector<LabelTextBox> boxes = runUntilDone(reader.recognize(path));
  ASSERT_EQ(boxes.size(), 5u);
  const std::vector<std::string> order = {"a1", "a2", "a3", "b1", "b2"};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(boxes[i].text, order[i]);
  EXPECT_EQ(boxes[2], (LabelTextBox{"a3", 0, 20, 30, 6}));
  EXPECT_EQ(boxes[4], (LabelTextBox{"b2", 50, 10, 15, 8}));

  // A second reading calls the same recognizer again: one made, two calls.
  runUntilDone(reader.recognize(path));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace morvane
