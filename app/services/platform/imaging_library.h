// The picture and text-reading library (imaging/morvane_imaging.h), found beside the app's own
// libraries and loaded on first use: its engines are not mapped before a photo is written or a
// label read.
#ifndef MORVANE_APP_SERVICES_PLATFORM_IMAGING_LIBRARY_H_
#define MORVANE_APP_SERVICES_PLATFORM_IMAGING_LIBRARY_H_

#include <optional>
#include <string>

#include "imaging/morvane_imaging.h"

namespace morvane {

struct ImagingLibrary {
  decltype(&morvane_text_reader_new) textReaderNew = nullptr;
  decltype(&morvane_text_reader_read) textReaderRead = nullptr;
  decltype(&morvane_text_reader_free) textReaderFree = nullptr;
  decltype(&morvane_image_size) imageSize = nullptr;
  decltype(&morvane_image_write_jpeg) writeJpeg = nullptr;
  decltype(&morvane_image_write_gray_jpeg) writeGrayJpeg = nullptr;
};

struct ImagingLibraryLoad {
  // Absent when the library could not be loaded; then `error` says why.
  std::optional<ImagingLibrary> library;
  std::string error;
};

inline constexpr const char* kImagingLibraryName = "libmorvane_imaging.so";

// Loads the library at `path` and keeps it loaded for the life of the program. Blocking (tens of
// milliseconds): call it off the main loop.
ImagingLibraryLoad loadImagingLibrary(const std::string& path);

// Where the library is: beside the library holding the app's code (lib/ of an installed copy or a
// build tree), else in lib/ beside the running program (a test or benchmark program that holds
// the app's code itself).
std::string imagingLibraryPath();

// The library at imagingLibraryPath(), loaded by the first call of the program; thread-safe.
const ImagingLibraryLoad& imagingLibrary();

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_IMAGING_LIBRARY_H_
