// The floor: the restaurant tables as the table grid, the table sheet and the move dialog see
// them, the rules that turn a table row into what staff read on its card, and the sheet's and the
// dialog's changes to them.
#ifndef MORVANE_APP_PROVIDERS_FLOOR_TABLE_FLOOR_H_
#define MORVANE_APP_PROVIDERS_FLOOR_TABLE_FLOOR_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/switching_notifier.h"
#include "app/core/task.h"
#include "app/utils/app_colors.h"
#include "database/tables/assets.h"

namespace morvane {

class AppDatabase;

// Zone of a table that has none.
inline constexpr char kDefaultZone[] = "Main";

// The first row of each id, in the order given.
std::vector<Asset> dedupeAssets(const std::vector<Asset>& assets);

// The watched tables (by name, each id once). `refresh` reads them again from scratch; the list
// shown stays, marked loading, until the new read arrives.
class TableAssets : public SwitchingNotifier<std::vector<Asset>, std::vector<Asset>> {
 public:
  explicit TableAssets(std::shared_ptr<AppDatabase> db);
  void refresh();

 private:
  std::shared_ptr<AppDatabase> db_;
};

// Kept for the life of the application (it follows the database provider).
extern const Provider<TableAssets> tableAssetsProvider;

struct TableStatusLook {
  const char* label;
  Color color;
};
// "occupied" amber, "reserved" blue, "dirty" red; every other value green "Available".
TableStatusLook tableStatusLook(const std::string& status);

// The table's zone, "Main" when it has none.
std::string zoneOf(const Asset& table);
// Every zone once, in plain byte order.
std::vector<std::string> zoneNames(const std::vector<Asset>& tables);

// The "seats" of the custom data when it is an integer; none for anything else.
std::optional<int> tableSeats(const std::string& customData);
// " (4p)" for known seats, else empty.
std::string seatsSuffix(const std::string& customData);
// The "order_started_at" of the custom data when it reads as a date-time.
std::optional<DateTime> orderStartedAt(const std::string& customData);
// The occupied tag from whole minutes since the order started: "<1m", "25m", "2h5m".
std::string occupiedAge(long long minutes);
// The tag for the table now, none when its start time is unreadable.
std::optional<std::string> occupiedTag(const std::string& customData, Clock::TimePoint now);

// "/pos?table_id=…&table_name=…[&txn_id=…]", every value percent-encoded so that no id or name
// can change the route.
std::string tableOrderLocation(const Asset& table,
                               const std::optional<std::string>& transactionId = std::nullopt);

// Tables a move may go to: exactly "available" and not the source.
std::vector<Asset> moveCandidates(const std::vector<Asset>& tables, const std::string& sourceId);

// Seats the source table's order at `toTableId` and frees the source. When that table is no
// longer "available" nothing changes and the refusal for staff comes back; other failures throw.
Task<std::optional<std::string>> moveTableOrder(AppDatabase& db, std::string fromTableId,
                                                std::string toTableId,
                                                std::optional<std::string> transactionId);

// The table is "available" again, without an order.
Task<void> markTableClean(AppDatabase& db, std::string tableId);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_FLOOR_TABLE_FLOOR_H_
