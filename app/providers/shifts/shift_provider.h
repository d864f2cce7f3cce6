// The cash shift of the terminal as the rest of the app reads it: whether one is open, its id,
// its opening balance and time. A shift left open by an earlier run is restored from the secure
// key store at start-up, before the first screen is routed. The shifts closed on this terminal are
// remembered in a short list of their own ("shift_history") so their reports can be found again.
#ifndef MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_PROVIDER_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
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

// One shift closed on this terminal.
struct ShiftHistoryEntry {
  std::string shiftId;  // never empty in a loaded list
  std::optional<DateTime> openedAt;
  std::optional<DateTime> closedAt;

  // "shift_id" in its text form (a number in decimal; absent or null gives ""); the times read as
  // ISO-8601 from their text form, absent when null, missing or unreadable.
  static ShiftHistoryEntry fromMap(const nlohmann::ordered_json& map);
  // {"shift_id", "opened_at", "closed_at"} in that order, a missing time as null.
  nlohmann::ordered_json toMap() const;
};

// The list of the last shifts closed here, newest first, in the key "shift_history". Holds no state
// of its own: every call reads the key afresh. Failures of the key store itself propagate.
class ShiftHistoryStore {
 public:
  static constexpr std::size_t kMaxEntries = 20;

  explicit ShiftHistoryStore(std::shared_ptr<SecureStore> store) : store_(std::move(store)) {}

  // Never fails on bad stored data: text that is no JSON list reads as an empty list, elements
  // that are no objects or have no id are dropped.
  Task<std::vector<ShiftHistoryEntry>> load();
  // Puts the entry in front, drops any older entry of the same shift, keeps the first 20.
  Task<void> recordClosedShift(ShiftHistoryEntry entry);

 private:
  static Task<std::vector<ShiftHistoryEntry>> loadFrom(std::shared_ptr<SecureStore> store);
  static Task<void> recordIn(std::shared_ptr<SecureStore> store, ShiftHistoryEntry entry);

  std::shared_ptr<SecureStore> store_;
};

class ShiftNotifier : public StateNotifier<ShiftState> {
 public:
  // `clock` gives the closing time of the history (the system clock when null).
  explicit ShiftNotifier(std::shared_ptr<SecureStore> store,
                         std::shared_ptr<Clock> clock = nullptr);

  // The shift the server confirmed is open as soon as this returns. The returned task writes
  // "shift_id", "shift_opened_at" and "shift_opening_balance", each awaited in turn, and rethrows
  // a failed write: a shift the terminal could not remember would be lost at the next start, so
  // the caller must await it and tell the operator. The time is stored as local time.
  [[nodiscard]] Task<void> setShiftOpen(std::string shiftId, double openingBalance,
                                        DateTime openedAt);
  // Writes the open shift's three keys again (after a failed write); nothing when none is open.
  Task<void> persistOpenShift();

  // Closed at once; then the three keys are deleted and, when a shift id was held, the shift is
  // recorded in the history with the current local time as its closing time.
  Task<void> closeShift();

  // Reads "shift_id", "shift_opened_at" and "shift_opening_balance". With both the id and the
  // opening time stored, the shift is open again: the balance reads as 0 when it is missing or no
  // number, the time is absent when it is no date-time text. Otherwise nothing changes. A failing
  // read of the store propagates.
  Task<void> restoreFromStorage();

  ShiftHistoryStore historyStore() const { return ShiftHistoryStore(store_); }

  // The stored forms: local ISO-8601 without a zone ("2024-05-01T08:30:00.000"), and the shortest
  // decimal that reads back as the balance, whole numbers with ".0" ("50000.0").
  static std::string storedTime(const DateTime& at);
  static std::string storedBalance(double balance);

 private:
  static Task<void> writeKeys(std::shared_ptr<SecureStore> store, std::string id,
                              std::string openedAt, std::string balance);

  std::shared_ptr<SecureStore> store_;
  std::shared_ptr<Clock> clock_;
};

// Starts not loading and not open.
extern const Provider<ShiftNotifier> shiftProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_PROVIDER_H_
