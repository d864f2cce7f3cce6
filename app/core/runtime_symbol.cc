/*
 * Finds library files near the app's code and opens them with dlopen, reporting failures as text.
 * A path from libraryBesideApp, even an empty one, can go straight to openLibrary, which turns it
 * into a handle or an error. openResident adds the binding step and keeps the library only if that
 * succeeds.
 */
#include "app/core/runtime_symbol.h"

#include <filesystem>

namespace morvane {

std::string libraryBesideApp(const std::string& name) {
  namespace fs = std::filesystem;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&libraryBesideApp), &info) != 0 && info.dli_fname != nullptr &&
      fs::path(info.dli_fname).is_absolute()) {
    const fs::path beside = fs::path(info.dli_fname).parent_path() / name;
    if (fs::exists(beside)) return beside.string();
  }
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // A benchmark program runs from bench/ of its build tree, beside that tree's lib/.
  const fs::path inLib = program.parent_path() / "lib" / name;
  // For /b/bench/x the first candidate is /b/bench/lib and this one is /b/lib. If neither has the
  // file, the first is returned, so the path may not exist.
  const fs::path inParentsLib = program.parent_path().parent_path() / "lib" / name;
  if (!fs::exists(inLib) && fs::exists(inParentsLib)) return inParentsLib.string();
  return inLib.string();
}

void* openLibrary(const std::string& path, const std::string& name, std::string& error) {
  // An empty path is not a soname, so it fails the absolute check below and never reaches dlopen.
  const bool soname = !path.empty() && path.find('/') == std::string::npos;
  if (!soname && !std::filesystem::path(path).is_absolute()) {
    error = name + " is not installed (no folder of this program was found to look in)";
    return nullptr;
  }
  if (!soname && !std::filesystem::exists(path)) {
    error = name + " is not installed (looked in " + path + ")";
    return nullptr;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = name + " could not be loaded: " + (why != nullptr ? why : "unknown error");
  }
  return library;
}

bool openResident(const std::string& path, const std::string& name, std::string& error,
                  const std::function<bool(void*)>& bind) {
  void* library = openLibrary(path, name, error);
  if (library == nullptr) return false;
  // Clears any older error, so that the text read after a failed bind comes from bind's own
  // lookups.
  dlerror();
  if (!bind(library)) {
    // Read before dlclose, which could replace the message.
    const char* why = dlerror();
    error = name + " lacks a function: " + (why != nullptr ? why : "a symbol is missing");
    dlclose(library);
    return false;
  }
  // Never closed: the loader keeps it mapped for the life of the program.
  return true;
}

}  // namespace morvane
