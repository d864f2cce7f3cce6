/*
 * Builds the drawer flag as true; nothing here loads or saves it.
 */
#include "app/providers/printing/drawer_preference_provider.h"

#include <memory>

namespace morvane {

const Provider<FlagNotifier> shouldAutoOpenDrawerProvider("shouldAutoOpenDrawerProvider", [](Ref&) {
  return std::make_shared<FlagNotifier>(true);
});

}  // namespace morvane
