// Functions of a library opened at run time, so that the terminal starts on machines without it.
#ifndef MORVANE_APP_CORE_RUNTIME_SYMBOL_H_
#define MORVANE_APP_CORE_RUNTIME_SYMBOL_H_

#include <gmodule.h>

namespace morvane {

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
