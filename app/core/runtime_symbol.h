// Functions of a library opened at run time, so that the terminal starts on machines without it.
#ifndef MORVANE_APP_CORE_RUNTIME_SYMBOL_H_
#define MORVANE_APP_CORE_RUNTIME_SYMBOL_H_

#include <gmodule.h>

#include <functional>
#include <string>

namespace morvane {

// Where the library file `name` of this program is: beside the library holding the app's code
// (lib/ of an installed copy or a build tree), else in lib/ beside the running program or beside
// its folder (a test or benchmark program that holds the app's code itself).
std::string libraryBesideApp(const std::string& name);

// Opens the library `name` at `path`, its own symbols kept out of the program's global scope;
// null when it cannot, and then `error` says why.
GModule* openLibrary(const std::string& path, const std::string& name, std::string& error);

// Opens the library `name` at `path` and runs `bind` on it, which binds every function the app
// calls (bindSymbol); the library then stays for the life of the program, as the engines behind
// such libraries are not made to be unloaded and their functions stay callable wherever they were
// copied. False when it cannot be opened or `bind` finds a function missing: the library is closed
// again and `error` says why.
bool openResident(const std::string& path, const std::string& name, std::string& error,
                  const std::function<bool(GModule*)>& bind);

// Points `out` at `symbol` of `module`; false (and `out` untouched) when the library lacks it.
template <typename Fn>
bool bindSymbol(GModule* module, const char* symbol, Fn* out) {
  gpointer address = nullptr;
  if (!g_module_symbol(module, symbol, &address) || address == nullptr) return false;
  *out = reinterpret_cast<Fn>(address);
  return true;
}

}  // namespace morvane

#endif  // MORVANE_APP_CORE_RUNTIME_SYMBOL_H_
