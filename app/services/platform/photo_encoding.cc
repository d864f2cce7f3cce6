/*
 * Turns a picture file or a grey camera frame into a scaled JPEG through the imaging library. Both
 * writers check their input first, then turn the library's error text into an exception; measuring
 * a picture reports failure as a zero size instead.
 */
#include "app/services/platform/photo_encoding.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "app/services/platform/imaging_library.h"
#include "app/services/scanning/camera_scanner.h"

namespace morvane {

namespace {

// The image library is loaded with the first picture written or measured.
const ImagingLibrary& pictureLibrary() {
  const ImagingLibraryLoad& load = imagingLibrary();
  if (!load.library) throw std::runtime_error("Pictures cannot be written: " + load.error);
  return *load.library;
}

}  // namespace

void writeScaledJpeg(const std::string& source, const std::string& target, int quality,
                     int maxWidth, int maxHeight) {
  const ImagingLibrary& library = pictureLibrary();
  // A small file may declare a huge picture, and decoding takes all of it at once: the header
  // decides first.
  const ImageSize size = imageSize(source);
  // The library is known to be loaded by now, so a zero size here means the file itself could not
  // be read.
  if (size.width <= 0 || size.height <= 0) {
    throw std::runtime_error("The image could not be read: " + source);
  }
  // Widened before multiplying: 50,000 by 50,000 would overflow an int. The limit itself passes,
  // so 10,000 by 5,000 is accepted.
  if (static_cast<std::int64_t>(size.width) * size.height > kMaxPhotoPixels) {
    throw std::runtime_error(
        fmt::format("The image is too large ({} × {} pixels); choose one of at most {} megapixels.",
                    size.width, size.height, kMaxPhotoPixels / 1'000'000));
  }
  std::array<char, 512> error{};
  if (library.writeJpeg(source.c_str(), target.c_str(), quality, maxWidth, maxHeight, error.data(),
                        error.size()) != 0) {
    throw std::runtime_error(error.data());
  }
}

void writeScaledJpeg(const GrayFrame& frame, const std::string& target, int quality, int maxWidth,
                     int maxHeight) {
  // The call below passes no buffer length, so the frame must hold width times height pixels: 640
  // by 480 needs 307,200.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height) {
    throw std::runtime_error("The camera gave no picture");
  }
  const ImagingLibrary& library = pictureLibrary();
  std::array<char, 512> error{};
  if (library.writeGrayJpeg(frame.pixels.data(), frame.width, frame.height, target.c_str(), quality,
                            maxWidth, maxHeight, error.data(), error.size()) != 0) {
    throw std::runtime_error(error.data());
  }
}

ImageSize imageSize(const std::string& path) {
  const ImagingLibraryLoad& load = imagingLibrary();
  int width = 0, height = 0;
  // A missing library and an unreadable file give the same answer; callers who need the reason
  // must ask for the library first.
  if (!load.library || load.library->imageSize(path.c_str(), &width, &height) != 0) return {};
  return ImageSize{width, height};
}

}  // namespace morvane
