// Functions of a library opened at run time, so that the terminal starts on machines without it.
//
// Libraries are opened by the dynamic loader itself (dlopen), by an absolute path or by a soname
// that it looks up in the system's library paths alone. GModule is not used for this: given a bare
// name it first looks in the working directory for a libtool archive ("<name>.la") and loads the
// library that file names, so whoever could write a file where the terminal was started could
// choose the code behind a PIN check.
#ifndef MORVANE_APP_CORE_RUNTIME_SYMBOL_H_
#define MORVANE_APP_CORE_RUNTIME_SYMBOL_H_

#include <dlfcn.h>

#include <functional>
#include <string>

namespace morvane {

// Where the library file `name` of this program is: beside the library holding the app's code
// (lib/ of an installed copy or a build tree), else in lib/ beside the running program or beside
// its folder (a test or benchmark program that holds the app's code itself). Empty when neither
// can be found out.
std::string libraryBesideApp(const std::string& name);

// Opens the library `name` at `path` (absolute), or a system library by its soname (`path` without
// any '/', such as "libcrypto.so.3"), its own symbols kept out of the program's global scope; null
// when it cannot, and then `error` says why. A relative path with a folder in it is refused.
void* openLibrary(const std::string& path, const std::string& name, std::string& error);

// Opens the library as openLibrary does and runs `bind` on it, which binds every function the app
// calls (bindSymbol); the library then stays for the life of the program, as the engines behind
// such libraries are not made to be unloaded and their functions stay callable wherever they were
// copied. False when it cannot be opened or `bind` finds a function missing: the library is closed
// again and `error` says why, and nothing bound must be called.
bool openResident(const std::string& path, const std::string& name, std::string& error,
                  const std::function<bool(void*)>& bind);

// Points `out` at `symbol` of `library`; false (and `out` untouched) when the library lacks it.
template <typename Fn>
bool bindSymbol(void* library, const char* symbol, Fn* out) {
  void* address = dlsym(library, symbol);
  if (address == nullptr) return false;
  *out = reinterpret_cast<Fn>(address);
  return true;
}

}  // namespace morvane

#endif  // MORVANE_APP_CORE_RUNTIME_SYMBOL_H_
