/*
 * Builds the status around an empty reader, one that holds no callable.
 */
#include "app/providers/shift_status.h"

namespace morvane {

const Provider<ShiftStatus> shiftStatusProvider("shiftStatusProvider", [](Ref&) {
  return std::make_shared<ShiftStatus>(ShiftStatus::Reader{});
});

}  // namespace morvane
