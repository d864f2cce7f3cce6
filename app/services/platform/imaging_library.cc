#include "app/services/platform/imaging_library.h"

#include <dlfcn.h>
#include <gmodule.h>

#include <filesystem>

#include "app/core/runtime_symbol.h"

namespace morvane {

ImagingLibraryLoad loadImagingLibrary(const std::string& path) {
  ImagingLibraryLoad load;
  if (!std::filesystem::exists(path)) {
    load.error = kImagingLibraryName + std::string(" is not installed (looked in ") + path + ")";
    return load;
  }
  // Local binding: the engines' own symbols stay out of the program's global scope.
  GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
  if (module == nullptr) {
    load.error = kImagingLibraryName + std::string(" could not be loaded: ") + g_module_error();
    return load;
  }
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

std::string imagingLibraryPath() {
  namespace fs = std::filesystem;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&loadImagingLibrary), &info) != 0 &&
      info.dli_fname != nullptr && fs::path(info.dli_fname).is_absolute()) {
    const fs::path beside = fs::path(info.dli_fname).parent_path() / kImagingLibraryName;
    if (fs::exists(beside)) return beside.string();
  }
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return kImagingLibraryName;
  return (program.parent_path() / "lib" / kImagingLibraryName).string();
}

const ImagingLibraryLoad& imagingLibrary() {
  static const ImagingLibraryLoad load = loadImagingLibrary(imagingLibraryPath());
  return load;
}

}  // namespace morvane
