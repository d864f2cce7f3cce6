// Writing a photo as the JPEG the terminal keeps: scaled down to a maximum width, at a given
// quality.
#ifndef MORVANE_APP_SERVICES_PLATFORM_PHOTO_ENCODING_H_
#define MORVANE_APP_SERVICES_PLATFORM_PHOTO_ENCODING_H_

#include <cstdint>
#include <string>

namespace morvane {

struct GrayFrame;

// The largest picture read: 50 megapixels, far above any camera the terminal meets.
inline constexpr std::int64_t kMaxPhotoPixels = 50'000'000;

// Reads the image at `source` (JPEG, PNG, WebP, TIFF, BMP, GIF) and writes it to `target` as JPEG,
// scaled down in proportion when wider than `maxWidth` or taller than `maxHeight` (0 leaves that
// side unbounded), so that it fits both. Throws
// std::runtime_error when the image cannot be read or written, and, from its header alone before
// anything is decoded, when it holds more than kMaxPhotoPixels. Blocking.
void writeScaledJpeg(const std::string& source, const std::string& target, int quality,
                     int maxWidth, int maxHeight = 0);
// The same for a camera frame.
void writeScaledJpeg(const GrayFrame& frame, const std::string& target, int quality, int maxWidth,
                     int maxHeight = 0);

struct ImageSize {
  int width = 0;
  int height = 0;
};
// The size of the image at `path`, without decoding it; 0 by 0 when it cannot be read.
ImageSize imageSize(const std::string& path);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_PHOTO_ENCODING_H_
