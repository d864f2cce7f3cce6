// ZXing's texts as UTF-8 std::string (its own switch, for this file only).
#define ZX_USE_UTF8

#include <ZXing/ReadBarcode.h>

#include "media/morvane_media.h"

void morvane_decode_codes(const unsigned char* pixels, int width, int height, MorvaneCodeFunc code,
                          void* user_data) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::EAN13);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  // The view borrows the pixels without a copy, so the caller's buffer has to stay unchanged until
  // the scan ends.
  const ZXing::ImageView image(pixels, width, height, ZXing::ImageFormat::Lum);
  for (const ZXing::Result& result : ZXing::ReadBarcodes(image, hints)) {
    // The text lives only until the callback returns, so the callback has to copy it.
    if (result.isValid()) code(user_data, result.text().c_str());
  }
}
