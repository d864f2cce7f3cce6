// The cash shift of the terminal as the rest of the app reads it: whether one is open, its id,
// its opening balance and time. A shift left open by an earlier run is restored from the secure
// key store at start-up, before the first screen is routed.
#ifndef MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_PROVIDER_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/secure_store.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"

namespace morvane {

struct ShiftState {
  bool isLoading = false;
  bool isOpen = false;
  std::optional<std::string> shiftId;
  std::optional<double> openingBalance;
  std::optional<DateTime> openedAt;
};

class ShiftNotifier : public StateNotifier<ShiftState> {
 public:
  explicit ShiftNotifier(std::shared_ptr<SecureStore> store);

  // Reads "shift_id", "shift_opened_at" and "shift_opening_balance". With both the id and the
  // opening time stored, the shift is open again: the balance reads as 0 when it is missing or no
  // number, the time is absent when it is no date-time text. Otherwise nothing changes. A failing
  // read of the store propagates.
  Task<void> restoreFromStorage();

 private:
  std::shared_ptr<SecureStore> store_;
};

// Starts not loading and not open.
extern const Provider<ShiftNotifier> shiftProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_PROVIDER_H_
