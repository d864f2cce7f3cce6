// The table someone chose for a sale while no shift was open. The route rules send them to open a
// shift first; the shift-opening screen then takes them on to the sale screen for that table,
// instead of to the dashboard, so the table is not chosen twice.
#ifndef MORVANE_APP_PROVIDERS_ROUTER_AFTER_SHIFT_OPEN_H_
#define MORVANE_APP_PROVIDERS_ROUTER_AFTER_SHIFT_OPEN_H_

#include <optional>
#include <string>
#include <utility>

#include "app/core/provider.h"

namespace morvane {

class AfterShiftOpen {
 public:
  // The sale location (with its table) the route rules turned away for want of a shift; a later
  // one replaces it.
  void hold(std::string location) { held_ = std::move(location); }
  // The location held, now forgotten: it is for the shift-opening screen shown next only.
  std::optional<std::string> take() { return std::exchange(held_, std::nullopt); }

 private:
  std::optional<std::string> held_;
};

extern const Provider<AfterShiftOpen> afterShiftOpenProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_ROUTER_AFTER_SHIFT_OPEN_H_
