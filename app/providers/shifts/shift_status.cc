/*
 * Connects the status to the shift notifier: the reader holds the notifier and copies its open
 * flag and id on each call.
 */
#include "app/providers/shifts/shift_status.h"

#include "app/providers/shifts/shift_provider.h"

namespace morvane {

const Provider<ShiftStatus> shiftStatusProvider("shiftStatusProvider", [](Ref& ref) {
  auto shift = ref.read(shiftProvider);
  return std::make_shared<ShiftStatus>([shift] {
    const ShiftState& state = shift->state();
    return ShiftStatus::Snapshot{state.isOpen, state.shiftId};
  });
});

}  // namespace morvane
