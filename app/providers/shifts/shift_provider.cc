/*
 * Keeps the terminal's shift both in memory and in the secure key store, where it takes three
 * keys, with the closed shifts as one JSON list under a fourth. Opening and closing set the
 * in-memory state first and touch the store afterwards. Closing then removes the three keys and
 * hands the shift to the history store, which reads the whole list, edits it and writes it back.
 * Restoring goes the other way, from the stored keys to the state.
 */
#include "app/providers/shifts/shift_provider.h"

#include <algorithm>
#include <utility>

#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/utils/bounded_json.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

constexpr const char* kShiftId = "shift_id";
constexpr const char* kOpenedAt = "shift_opened_at";
constexpr const char* kOpeningBalance = "shift_opening_balance";
constexpr const char* kHistory = "shift_history";

// A value that is not a string is turned into text first, so the date parser alone decides whether
// it counts as a time.
std::optional<DateTime> timeMember(const nlohmann::ordered_json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  return DateTime::parseIso8601(jsonValueText(*it));
}

// A default-constructed JSON value is null, so an entry without a time still carries the key.
nlohmann::ordered_json storedTimeOrNull(const std::optional<DateTime>& at) {
  return at ? nlohmann::ordered_json(ShiftNotifier::storedTime(*at)) : nlohmann::ordered_json();
}

// Whatever is stored: a history that cannot be read is an empty one, never a failure.
std::vector<ShiftHistoryEntry> parseHistory(const std::optional<std::string>& stored) {
  std::vector<ShiftHistoryEntry> entries;
  if (!stored || stored->empty()) return entries;
  try {
    const auto list = parseBoundedOrderedJsonOrThrow(*stored);
    if (!list.is_array()) return {};
    for (const auto& element : list) {
      // An unusable element costs only itself; the entries around it are kept.
      if (!element.is_object()) continue;
      auto entry = ShiftHistoryEntry::fromMap(element);
      if (!entry.shiftId.empty()) entries.push_back(std::move(entry));
    }
  } catch (const std::exception&) {
    // Entries collected before the exception are given up as well, so a failure never yields half
    // a list.
    return {};
  }
  return entries;
}

}  // namespace

ShiftHistoryEntry ShiftHistoryEntry::fromMap(const nlohmann::ordered_json& map) {
  ShiftHistoryEntry entry;
  const auto id = map.find("shift_id");
  if (id != map.end() && !id->is_null()) entry.shiftId = jsonValueText(*id);
  entry.openedAt = timeMember(map, "opened_at");
  entry.closedAt = timeMember(map, "closed_at");
  return entry;
}

nlohmann::ordered_json ShiftHistoryEntry::toMap() const {
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  map["shift_id"] = shiftId;
  map["opened_at"] = storedTimeOrNull(openedAt);
  map["closed_at"] = storedTimeOrNull(closedAt);
  return map;
}

// The tasks hold the key store themselves: a store made for one call ("historyStore().load()")
// is gone by the time its task runs.
Task<std::vector<ShiftHistoryEntry>> ShiftHistoryStore::load() { return loadFrom(store_); }

Task<void> ShiftHistoryStore::recordClosedShift(ShiftHistoryEntry entry) {
  return recordIn(store_, std::move(entry));
}

Task<std::vector<ShiftHistoryEntry>> ShiftHistoryStore::loadFrom(
    std::shared_ptr<SecureStore> store) {
  auto reading = store->read(kHistory);
  const auto stored = co_await std::move(reading);
  co_return parseHistory(stored);
}

Task<void> ShiftHistoryStore::recordIn(std::shared_ptr<SecureStore> store,
                                       ShiftHistoryEntry entry) {
  auto loading = loadFrom(store);
  auto entries = co_await std::move(loading);
  // Recording a shift again moves it to the front instead of listing it twice: with A, B, C
  // stored, recording B gives B, A, C. This must come before the insert, which moves `entry` away
  // while the comparison still needs its id.
  std::erase_if(entries, [&](const ShiftHistoryEntry& e) { return e.shiftId == entry.shiftId; });
  entries.insert(entries.begin(), std::move(entry));
  // With 20 entries stored and a new id in front the list has 21, and the one at the back falls
  // off.
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& e : entries) list.push_back(e.toMap());
  auto writing = store->write(kHistory, list.dump());
  co_await std::move(writing);
}

ShiftNotifier::ShiftNotifier(std::shared_ptr<SecureStore> store, std::shared_ptr<Clock> clock)
    : StateNotifier<ShiftState>(ShiftState{}), store_(std::move(store)), clock_(std::move(clock)) {}

std::string ShiftNotifier::storedTime(const DateTime& at) { return at.toLocal().toIso8601String(); }

std::string ShiftNotifier::storedBalance(double balance) { return realText(balance); }

// A plain function rather than a coroutine: the state is set during the call itself, and only the
// writing is left to the returned task.
Task<void> ShiftNotifier::setShiftOpen(std::string shiftId, double openingBalance,
                                       DateTime openedAt) {
  ShiftState next;
  next.isOpen = true;
  // Copied, because the same string is moved into the writing task below.
  next.shiftId = shiftId;
  next.openingBalance = openingBalance;
  next.openedAt = openedAt.toLocal();
  setState(std::move(next));
  return writeKeys(store_, std::move(shiftId), storedTime(openedAt), storedBalance(openingBalance));
}

Task<void> ShiftNotifier::persistOpenShift() {
  const auto s = stateObject();
  if (!s->isOpen || !s->shiftId) co_return;
  // An unknown opening time is written as empty text instead of being skipped. Restoring asks only
  // that the key is there, and reads text that is no date as an absent time.
  auto writes = writeKeys(store_, *s->shiftId, s->openedAt ? storedTime(*s->openedAt) : "",
                          storedBalance(s->openingBalance.value_or(0.0)));
  co_await std::move(writes);
}

// Takes the store and the texts by value, so the task does not depend on the notifier or on the
// caller's strings. A failed write ends the task before the later keys are tried; persistOpenShift
// writes all three again.
Task<void> ShiftNotifier::writeKeys(std::shared_ptr<SecureStore> store, std::string id,
                                    std::string openedAt, std::string balance) {
  // Each write is held in a named task: a failing write must reach the caller, and GCC 12
  // destroys a temporary awaited task twice when its result throws.
  auto first = store->write(kShiftId, std::move(id));
  co_await std::move(first);
  auto second = store->write(kOpenedAt, std::move(openedAt));
  co_await std::move(second);
  auto third = store->write(kOpeningBalance, std::move(balance));
  co_await std::move(third);
}

Task<void> ShiftNotifier::closeShift() {
  // Both values are copied before the state is reset, since the history entry at the end still
  // needs them.
  const auto shiftId = state().shiftId;
  const auto openedAt = state().openedAt;
  setState(ShiftState{});
  static constexpr const char* kKeys[] = {kShiftId, kOpenedAt, kOpeningBalance};
  for (const char* key : kKeys) {
    auto removal = store_->remove(key);
    co_await std::move(removal);
  }
  // Without an id the keys have still been removed, but there is nothing to record.
  if (!shiftId) co_return;
  // Taken after the removals, so the closing time is slightly later than the moment the state
  // changed.
  const auto now = clock_ ? clock_->now() : systemClock().now();
  ShiftHistoryEntry closed{*shiftId, openedAt, DateTime::fromTimePoint(now)};
  auto recording = historyStore().recordClosedShift(std::move(closed));
  co_await std::move(recording);
}

Task<void> ShiftNotifier::restoreFromStorage() {
  const auto shiftId = co_await store_->read(kShiftId);
  const auto openedAt = co_await store_->read(kOpenedAt);
  const auto balance = co_await store_->read(kOpeningBalance);
  if (!shiftId || !openedAt) co_return;
  // The new state is filled in a local and set in one step, after all the reads, so a failing read
  // leaves the current state as it was.
  ShiftState next;
  next.isOpen = true;
  next.shiftId = *shiftId;
  next.openingBalance = (balance ? parseNumberText(*balance) : std::nullopt).value_or(0.0);
  next.openedAt = DateTime::parseIso8601(*openedAt);
  setState(std::move(next));
}

const Provider<ShiftNotifier> shiftProvider("shiftProvider", [](Ref& ref) {
  return std::make_shared<ShiftNotifier>(ref.read(secureStoreProvider), ref.read(clockProvider));
});

}  // namespace morvane
