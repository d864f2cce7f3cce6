#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <string>

#include "app/services/scanning/camera_scanner.h"
#include "app/services/transfer/qr_transfer_payload.h"

namespace morvane {
namespace {

// A code drawn in whole pixels per module, in a grey picture larger than the code, as a camera
// would show it: dark on a light background, away from the edges.
GrayFrame pictureOf(ZXing::BarcodeFormat format, const std::string& text, int width, int height) {
  const ZXing::BitMatrix code =
      ZXing::MultiFormatWriter(format).setMargin(10).encode(text, width, height);
  GrayFrame frame;
  frame.width = code.width() + 80;
  frame.height = code.height() + 60;
  frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, 230);
  for (int y = 0; y < code.height(); ++y) {
    for (int x = 0; x < code.width(); ++x) {
      if (code.get(x, y)) frame.pixels[(y + 30) * frame.width + x + 40] = 20;
    }
  }
  return frame;
}

TEST(CameraDecodeTest, ReadsATransferQrAndAnEan13FromPictures) {
  const std::string payload =
      R"({"protocol":"morvane-txn-v1","type":"full","txn":{"id":"t-1","grand_total":12.5}})";
  const auto qr = decodeCodes(pictureOf(ZXing::BarcodeFormat::QRCode, payload, 300, 300));
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(qr[0], payload);
  EXPECT_TRUE(parseQrTransferPayload(qr[0]));

  const auto ean = decodeCodes(pictureOf(ZXing::BarcodeFormat::EAN13, "4006381333931", 380, 120));
  ASSERT_EQ(ean.size(), 1u);
  EXPECT_EQ(ean[0], "4006381333931");

  GrayFrame blank;
  blank.width = 64;
  blank.height = 64;
  blank.pixels.assign(64 * 64, 200);
  EXPECT_TRUE(decodeCodes(blank).empty());
  EXPECT_TRUE(decodeCodes(GrayFrame{}).empty());
}

}  // namespace
}  // namespace morvane
