/*
 * Turns watched table rows into what staff see on the floor, and carries out the two changes they
 * make there. Rows come from the asset DAO's watch, pass through `dedupeAssets` inside
 * `TableAssets`, and are then read by the free functions for zone, status look, seats and age.
 * Seats and start time both come out of the row's custom JSON through `customObject`. The changes
 * go to the same DAO and touch no list here.
 */
#include "app/providers/floor/table_floor.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"
#include "app/utils/bounded_json.h"
#include "app/utils/location.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

// Anything that does not come back as an object becomes an empty one, so callers can use `find`
// without checking the kind first.
Json customObject(const std::string& customData) {
  Json custom = parseBoundedJson(customData);
  return custom.is_object() ? custom : Json::object();
}

}  // namespace

std::vector<Asset> dedupeAssets(const std::vector<Asset>& assets) {
  std::vector<Asset> kept;
  kept.reserve(assets.size());
  std::set<std::string> seen;
  for (const Asset& asset : assets) {
    // `insert` reports true for an id's first row alone, so a later duplicate is dropped and the
    // given order stays.
    if (seen.insert(asset.id).second) kept.push_back(asset);
  }
  return kept;
}

TableAssets::TableAssets(std::shared_ptr<AppDatabase> db)
    : SwitchingNotifier(&dedupeAssets), db_(std::move(db)) {
  follow(db_->assetDao().watchAssetsByType(), false);
}

// Follows a fresh watch; the `true`, unlike the constructor's `false`, keeps the list on screen
// while it loads.
void TableAssets::refresh() { follow(db_->assetDao().watchAssetsByType(), true); }

const Provider<TableAssets> tableAssetsProvider("tableAssetsProvider", [](Ref& ref) {
  return std::make_shared<TableAssets>(ref.watch(databaseProvider));
});

TableStatusLook tableStatusLook(const std::string& status) {
  if (status == "occupied") return {"Occupied", AppColors::warning};
  if (status == "reserved") return {"Reserved", Color{0xFF3B82F6}};
  if (status == "dirty") return {"Dirty", AppColors::error};
  return {"Available", AppColors::success};
}

std::string zoneOf(const Asset& table) { return table.zone.value_or(kDefaultZone); }

std::vector<std::string> zoneNames(const std::vector<Asset>& tables) {
  std::set<std::string> zones;
  // Tables without a zone share one "Main" entry with those that name it; the set also does the
  // sorting.
  for (const Asset& table : tables) zones.insert(zoneOf(table));
  return {zones.begin(), zones.end()};
}

std::optional<int> tableSeats(const std::string& customData) {
  const Json custom = customObject(customData);
  const auto seats = custom.find("seats");
  // A text "4" or a real 4.0 is not an integer here and gives none.
  if (seats == custom.end() || !seats->is_number_integer()) return std::nullopt;
  return seats->get<int>();
}

std::string seatsSuffix(const std::string& customData) {
  const std::optional<int> seats = tableSeats(customData);
  return seats ? " (" + std::to_string(*seats) + "p)" : std::string();
}

std::optional<DateTime> orderStartedAt(const std::string& customData) {
  const Json custom = customObject(customData);
  const auto started = custom.find("order_started_at");
  if (started == custom.end() || !started->is_string()) return std::nullopt;
  return DateTime::parseIso8601(started->get<std::string>());
}

std::string occupiedAge(long long minutes) {
  // Zero and negative both land here, so a start time ahead of this device's clock still reads
  // "<1m".
  if (minutes <= 0) return "<1m";
  if (minutes < 60) return std::to_string(minutes) + "m";
  // 125 minutes gives "2h5m", and exactly 60 gives "1h0m".
  return std::to_string(minutes / 60) + "h" + std::to_string(minutes % 60) + "m";
}

std::optional<std::string> occupiedTag(const std::string& customData, Clock::TimePoint now) {
  const std::optional<DateTime> started = orderStartedAt(customData);
  if (!started) return std::nullopt;
  // The cast drops part minutes: 119 seconds counts as 1.
  const auto minutes =
      std::chrono::duration_cast<std::chrono::minutes>(now - started->toTimePoint()).count();
  return occupiedAge(minutes);
}

std::string tableOrderLocation(const Asset& table,
                               const std::optional<std::string>& transactionId) {
  std::string location =
      "/pos?table_id=" + percentEncode(table.id) + "&table_name=" + percentEncode(table.name);
  if (transactionId) location += "&txn_id=" + percentEncode(*transactionId);
  return location;
}

std::vector<Asset> moveCandidates(const std::vector<Asset>& tables, const std::string& sourceId) {
  std::vector<Asset> candidates;
  for (const Asset& table : tables) {
    // The status must match exactly; an unknown one, though `tableStatusLook` labels it
    // "Available", is no candidate.
    if (table.status == "available" && table.id != sourceId) candidates.push_back(table);
  }
  return candidates;
}

// The ids are taken by value because the coroutine may outlive the caller's arguments; `db` is a
// reference and must stay alive until the task ends.
Task<std::optional<std::string>> moveTableOrder(AppDatabase& db, std::string fromTableId,
                                                std::string toTableId,
                                                std::optional<std::string> transactionId) {
  std::optional<std::string> refusal;
  try {
    auto moving = db.assetDao().moveTable(std::move(fromTableId), std::move(toTableId),
                                          std::move(transactionId));
    co_await std::move(moving);
  } catch (const TableNotFreeError& notFree) {
    // Copies the text while the exception still exists. Other exceptions pass through to the
    // awaiting caller.
    refusal = notFree.what();
  }
  co_return refusal;
}

Task<void> markTableClean(AppDatabase& db, std::string tableId) {
  auto clearing = db.assetDao().clearTableStatus(std::move(tableId));
  co_await std::move(clearing);
}

}  // namespace morvane
