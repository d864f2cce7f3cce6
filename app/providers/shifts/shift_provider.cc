#include "app/providers/shifts/shift_provider.h"

#include <utility>

#include "app/providers/platform/secure_store_provider.h"
#include "app/utils/number_text.h"

namespace morvane {

ShiftNotifier::ShiftNotifier(std::shared_ptr<SecureStore> store)
    : StateNotifier<ShiftState>(ShiftState{}), store_(std::move(store)) {}

Task<void> ShiftNotifier::restoreFromStorage() {
  const auto shiftId = co_await store_->read("shift_id");
  const auto openedAt = co_await store_->read("shift_opened_at");
  const auto balance = co_await store_->read("shift_opening_balance");
  if (!shiftId || !openedAt) co_return;
  ShiftState next;
  next.isOpen = true;
  next.shiftId = *shiftId;
  next.openingBalance = (balance ? parseNumberText(*balance) : std::nullopt).value_or(0.0);
  next.openedAt = DateTime::parseIso8601(*openedAt);
  setState(std::move(next));
}

const Provider<ShiftNotifier> shiftProvider("shiftProvider", [](Ref& ref) {
  return std::make_shared<ShiftNotifier>(ref.read(secureStoreProvider));
});

}  // namespace morvane
