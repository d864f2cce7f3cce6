/*
 * Writes pictures as JPEG files for the C interface, scaled down to fit the given bounds and never
 * enlarged. An image file is sized from its header, decoded at a reduced size where its format
 * allows, and passed to writeJpeg; raw grey pixels are first copied into a Pix and take the same
 * path. writeJpeg flattens the picture, scales it and saves it. Each Pix is owned by a PixPtr, so
 * early returns free it, and the two writing calls turn standard exceptions into error text before
 * they can reach C code.
 */
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "imaging/error_text.h"
#include "imaging/morvane_imaging.h"

namespace morvane {
namespace {

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// JPEG holds 8-bit grey or 24-bit colour: palettes, bit depths and alpha are flattened first.
PixPtr jpegReady(PixPtr pix) {
  // Expects a picture that is not null. Each reset evaluates the conversion first and frees the
  // old picture afterwards; a failed conversion leaves null, which the later tests let through to
  // the caller.
  if (pixGetColormap(pix.get()) != nullptr) {
    pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
  }
  if (pix && pixGetDepth(pix.get()) != 8 && pixGetDepth(pix.get()) != 32) {
    pix.reset(pixConvertTo32(pix.get()));
  }
  // Three samples per pixel make the writer treat the 32-bit picture as plain RGB without alpha.
  if (pix && pixGetDepth(pix.get()) == 32) pixSetSpp(pix.get(), 3);
  return pix;
}

int writeJpeg(PixPtr pix, const char* target, int quality, int maxWidth, int maxHeight, char* error,
              std::size_t errorSize) {
  pix = jpegReady(std::move(pix));
  if (!pix) return failWith("The photo could not be converted", error, errorSize);
  const int width = pixGetWidth(pix.get());
  const int height = pixGetHeight(pix.get());
  // One factor for both sides keeps the proportions; the tighter bound decides it.
  double factor = 1.0;
  // For 4000 by 3000 within 1600 by 1000 the width asks for 0.4 and the height for about 0.333;
  // the smaller wins and gives 1333 by 1000. A bound of 0 is skipped.
  if (maxWidth > 0 && width > maxWidth) factor = std::min(factor, double(maxWidth) / width);
  if (maxHeight > 0 && height > maxHeight) factor = std::min(factor, double(maxHeight) / height);
  if (factor < 1.0) {
    // Adding 0.5 rounds to the nearest pixel, and the lower limit of 1 keeps a very thin picture
    // from vanishing: a height of 1 at factor 0.4 would otherwise become 0.
    const int w = std::max(1, static_cast<int>(width * factor + 0.5));
    const int h = std::max(1, static_cast<int>(height * factor + 0.5));
    // The bounds are applied once more so that rounding cannot step past them.
    pix.reset(pixScaleToSize(pix.get(), std::min(w, maxWidth > 0 ? maxWidth : w),
                             std::min(h, maxHeight > 0 ? maxHeight : h)));
    if (!pix) return failWith("The photo could not be scaled", error, errorSize);
  }
  if (pixWriteJpeg(target, pix.get(), quality, 0) != 0) {
    return failWith(std::string("The photo could not be written: ") + target, error, errorSize);
  }
  return 0;
}

// A JPEG is decoded at a half, a quarter or an eighth of its size when the picture written is
// smaller still: the decoder skips most of the work, which for a camera's 12 megapixels is most
// of the time behind the operator's wait. Never below the size to be written.
PIX* readForScale(const char* source, int width, int height, int maxWidth, int maxHeight) {
  l_int32 format = IFF_UNKNOWN;
  // Other formats, and files whose format cannot be told, are decoded in full.
  if (findFileFormat(source, &format) != 0 || format != IFF_JFIF_JPEG) return pixRead(source);
  double factor = 1.0;
  if (maxWidth > 0 && width > maxWidth) factor = std::min(factor, double(maxWidth) / width);
  if (maxHeight > 0 && height > maxHeight) factor = std::min(factor, double(maxHeight) / height);
  int reduction = 1;
  // Tries the strongest reduction first. For 4000 by 3000 within 1600 by 1600 the factor is 0.4: 8
  // and 4 give 3.2 and 1.6, which is too much, but 2 gives 0.8. The picture is decoded at 2000 by
  // 1500 and writeJpeg scales it on to 1600 by 1200.
  for (const int r : {8, 4, 2}) {
    if (factor * r <= 1.0) {
      reduction = r;
      break;
    }
  }
  return pixReadJpeg(source, 0, reduction, nullptr, 0);
}

}  // namespace
}  // namespace morvane

extern "C" {

int morvane_image_size(const char* path, int* width, int* height) {
  l_int32 w = 0, h = 0;
  // On failure the caller's width and height are left untouched.
  if (pixReadHeader(path, nullptr, &w, &h, nullptr, nullptr, nullptr) != 0) return -1;
  *width = w;
  *height = h;
  return 0;
}

int morvane_image_write_jpeg(const char* source, const char* target, int quality, int max_width,
                             int max_height, char* error, size_t error_size) {
  using morvane::failWith;
  try {
    int width = 0, height = 0;
    // The size is needed before decoding, because it decides the reduction.
    if (morvane_image_size(source, &width, &height) != 0) {
      return failWith(std::string("The image could not be read: ") + source, error, error_size);
    }
    morvane::PixPtr pix(morvane::readForScale(source, width, height, max_width, max_height));
    if (!pix) {
      return failWith(std::string("The image could not be read: ") + source, error, error_size);
    }
    return morvane::writeJpeg(std::move(pix), target, quality, max_width, max_height, error,
                              error_size);
  } catch (const std::exception& e) {
    return failWith(std::string("The photo could not be written: ") + e.what(), error, error_size);
  }
}

int morvane_image_write_gray_jpeg(const unsigned char* pixels, int width, int height,
                                  const char* target, int quality, int max_width, int max_height,
                                  char* error, size_t error_size) {
  using morvane::failWith;
  try {
    // At 8 bits and without a palette, this picture passes through jpegReady unchanged.
    morvane::PixPtr pix(pixCreate(width, height, 8));
    if (!pix) return failWith("The camera picture could not be held", error, error_size);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows follow each other without gaps: at width 640, the pixel x = 5, y = 2 is at index
        // 1285. The cast makes the product size_t, so a large picture does not overflow int.
        pixSetPixel(pix.get(), x, y, pixels[static_cast<std::size_t>(y) * width + x]);
      }
    }
    return morvane::writeJpeg(std::move(pix), target, quality, max_width, max_height, error,
                              error_size);
  } catch (const std::exception& e) {
    return failWith(std::string("The photo could not be written: ") + e.what(), error, error_size);
  }
}

}  // extern "C"
