#include "app/services/platform/photo_encoding.h"

#include <leptonica/allheaders.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "app/services/scanning/camera_scanner.h"

namespace morvane {

namespace {

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// JPEG holds 8-bit grey or 24-bit colour: palettes, bit depths and alpha are flattened first.
PixPtr jpegReady(PixPtr pix) {
  if (pixGetColormap(pix.get()) != nullptr) {
    pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
  }
  if (pix && pixGetDepth(pix.get()) != 8 && pixGetDepth(pix.get()) != 32) {
    pix.reset(pixConvertTo32(pix.get()));
  }
  if (pix && pixGetDepth(pix.get()) == 32) pixSetSpp(pix.get(), 3);
  return pix;
}

void writeJpeg(PixPtr pix, const std::string& target, int quality, int maxWidth, int maxHeight) {
  pix = jpegReady(std::move(pix));
  if (!pix) throw std::runtime_error("The photo could not be converted");
  const int width = pixGetWidth(pix.get());
  const int height = pixGetHeight(pix.get());
  // One factor for both sides keeps the proportions; the tighter bound decides it.
  double factor = 1.0;
  if (maxWidth > 0 && width > maxWidth) factor = std::min(factor, double(maxWidth) / width);
  if (maxHeight > 0 && height > maxHeight) factor = std::min(factor, double(maxHeight) / height);
  if (factor < 1.0) {
    const int w = std::max(1, static_cast<int>(width * factor + 0.5));
    const int h = std::max(1, static_cast<int>(height * factor + 0.5));
    pix.reset(pixScaleToSize(pix.get(), std::min(w, maxWidth > 0 ? maxWidth : w),
                             std::min(h, maxHeight > 0 ? maxHeight : h)));
    if (!pix) throw std::runtime_error("The photo could not be scaled");
  }
  if (pixWriteJpeg(target.c_str(), pix.get(), quality, 0) != 0) {
    throw std::runtime_error("The photo could not be written: " + target);
  }
}

// A JPEG is decoded at a half, a quarter or an eighth of its size when the picture written is
// smaller still: the decoder skips most of the work, which for a camera's 12 megapixels is most
// of the time behind the operator's wait. Never below the size to be written.
PIX* readForScale(const std::string& source, ImageSize size, int maxWidth, int maxHeight) {
  l_int32 format = IFF_UNKNOWN;
  if (findFileFormat(source.c_str(), &format) != 0 || format != IFF_JFIF_JPEG) {
    return pixRead(source.c_str());
  }
  double factor = 1.0;
  if (maxWidth > 0 && size.width > maxWidth) factor = std::min(factor, double(maxWidth) / size.width);
  if (maxHeight > 0 && size.height > maxHeight) {
    factor = std::min(factor, double(maxHeight) / size.height);
  }
  int reduction = 1;
  for (const int r : {8, 4, 2}) {
    if (factor * r <= 1.0) {
      reduction = r;
      break;
    }
  }
  return pixReadJpeg(source.c_str(), 0, reduction, nullptr, 0);
}

}  // namespace

void writeScaledJpeg(const std::string& source, const std::string& target, int quality,
                     int maxWidth, int maxHeight) {
  // A small file may declare a huge picture, and decoding takes all of it at once: the header
  // decides first.
  const ImageSize size = imageSize(source);
  if (size.width <= 0 || size.height <= 0) {
    throw std::runtime_error("The image could not be read: " + source);
  }
  if (static_cast<std::int64_t>(size.width) * size.height > kMaxPhotoPixels) {
    throw std::runtime_error(fmt::format(
        "The image is too large ({} × {} pixels); choose one of at most {} megapixels.",
        size.width, size.height, kMaxPhotoPixels / 1'000'000));
  }
  PixPtr pix(readForScale(source, size, maxWidth, maxHeight));
  if (!pix) throw std::runtime_error("The image could not be read: " + source);
  writeJpeg(std::move(pix), target, quality, maxWidth, maxHeight);
}

void writeScaledJpeg(const GrayFrame& frame, const std::string& target, int quality,
                     int maxWidth, int maxHeight) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height) {
    throw std::runtime_error("The camera gave no picture");
  }
  PixPtr pix(pixCreate(frame.width, frame.height, 8));
  if (!pix) throw std::runtime_error("The camera picture could not be held");
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      pixSetPixel(pix.get(), x, y, frame.pixels[static_cast<std::size_t>(y) * frame.width + x]);
    }
  }
  writeJpeg(std::move(pix), target, quality, maxWidth, maxHeight);
}

ImageSize imageSize(const std::string& path) {
  l_int32 width = 0, height = 0;
  if (pixReadHeader(path.c_str(), nullptr, &width, &height, nullptr, nullptr, nullptr) != 0) {
    return {};
  }
  return ImageSize{width, height};
}

}  // namespace morvane
