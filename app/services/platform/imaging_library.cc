/*
 * Binds the C functions of the picture library into one table of pointers that callers go through.
 * The first request loads the library, and the outcome, good or bad, stays in a static for later
 * callers.
 */
#include "app/services/platform/imaging_library.h"

#include "app/core/runtime_symbol.h"

namespace morvane {

ImagingLibraryLoad loadImagingLibrary(const std::string& path) {
  ImagingLibraryLoad load;
  ImagingLibrary library;
  const bool bound = openResident(path, kImagingLibraryName, load.error, [&library](void* m) {
    return bindSymbol(m, "morvane_text_reader_new", &library.textReaderNew) &&
           bindSymbol(m, "morvane_text_reader_read", &library.textReaderRead) &&
           bindSymbol(m, "morvane_text_reader_free", &library.textReaderFree) &&
           bindSymbol(m, "morvane_image_size", &library.imageSize) &&
           bindSymbol(m, "morvane_image_write_jpeg", &library.writeJpeg) &&
           bindSymbol(m, "morvane_image_write_gray_jpeg", &library.writeGrayJpeg);
  });
  // The table is handed out only after a full binding, so a caller that finds library set need not
  // test single pointers.
  if (bound) load.library = library;
  return load;
}

std::string imagingLibraryPath() { return libraryBesideApp(kImagingLibraryName); }

const ImagingLibraryLoad& imagingLibrary() {
  static const ImagingLibraryLoad load = loadImagingLibrary(imagingLibraryPath());
  return load;
}

}  // namespace morvane
