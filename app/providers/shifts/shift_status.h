// What the route table reads of the shift state: whether a shift is open, and its id. Read at the
// moment of a navigation, never subscribed to: a shift closed while a sale screen is shown takes
// effect on the next navigation.
#ifndef MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_STATUS_H_
#define MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_STATUS_H_

#include <functional>
#include <optional>
#include <string>

#include "app/core/provider.h"

namespace morvane {

class ShiftStatus {
 public:
  struct Snapshot {
    bool isOpen = false;
    std::optional<std::string> shiftId;
  };
  using Reader = std::function<Snapshot()>;

  explicit ShiftStatus(Reader reader) : reader_(std::move(reader)) {}
  Snapshot current() const { return reader_ ? reader_() : Snapshot{}; }
  bool isOpen() const { return current().isOpen; }
  // The open shift's id; nothing when no shift is open.
  std::optional<std::string> openShiftId() const {
    auto s = current();
    return s.isOpen ? s.shiftId : std::nullopt;
  }

 private:
  Reader reader_;
};

// Follows the shift state (shiftProvider) at the moment of each read.
extern const Provider<ShiftStatus> shiftStatusProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_STATUS_H_
