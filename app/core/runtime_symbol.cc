#include "app/core/runtime_symbol.h"

#include <dlfcn.h>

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
  if (error) return name;
  // A benchmark program runs from bench/ of its build tree, beside that tree's lib/.
  const fs::path inLib = program.parent_path() / "lib" / name;
  const fs::path inParentsLib = program.parent_path().parent_path() / "lib" / name;
  if (!fs::exists(inLib) && fs::exists(inParentsLib)) return inParentsLib.string();
  return inLib.string();
}

GModule* openLibrary(const std::string& path, const std::string& name, std::string& error) {
  if (!std::filesystem::exists(path)) {
    error = name + " is not installed (looked in " + path + ")";
    return nullptr;
  }
  GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
  if (module == nullptr) error = name + " could not be loaded: " + g_module_error();
  return module;
}

bool openResident(const std::string& path, const std::string& name, std::string& error,
                  const std::function<bool(GModule*)>& bind) {
  GModule* module = openLibrary(path, name, error);
  if (module == nullptr) return false;
  if (!bind(module)) {
    error = name + " lacks a function: " + g_module_error();
    g_module_close(module);
    return false;
  }
  g_module_make_resident(module);
  return true;
}

}  // namespace morvane
