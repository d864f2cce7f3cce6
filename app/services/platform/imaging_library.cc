#include "app/services/platform/imaging_library.h"

#include <gmodule.h>

#include "app/core/runtime_symbol.h"

namespace morvane {

ImagingLibraryLoad loadImagingLibrary(const std::string& path) {
  ImagingLibraryLoad load;
  GModule* module = openLibrary(path, kImagingLibraryName, load.error);
  if (module == nullptr) return load;
  ImagingLibrary library;
  if (!bindSymbol(module, "morvane_text_reader_new", &library.textReaderNew) ||
      !bindSymbol(module, "morvane_text_reader_read", &library.textReaderRead) ||
      !bindSymbol(module, "morvane_text_reader_free", &library.textReaderFree) ||
      !bindSymbol(module, "morvane_image_size", &library.imageSize) ||
      !bindSymbol(module, "morvane_image_write_jpeg", &library.writeJpeg) ||
      !bindSymbol(module, "morvane_image_write_gray_jpeg", &library.writeGrayJpeg)) {
    load.error = kImagingLibraryName + std::string(" lacks a function: ") + g_module_error();
    g_module_close(module);
    return load;
  }
  // Kept for the life of the program, so its functions stay callable wherever they were copied:
  // the engines are not made to be unloaded.
  g_module_make_resident(module);
  load.library = library;
  return load;
}

std::string imagingLibraryPath() { return libraryBesideApp(kImagingLibraryName); }

const ImagingLibraryLoad& imagingLibrary() {
  static const ImagingLibraryLoad load = loadImagingLibrary(imagingLibraryPath());
  return load;
}

}  // namespace morvane
