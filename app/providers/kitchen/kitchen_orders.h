// The kitchen board: the open tickets of this terminal's database, the station filter, and the
// rules that turn a ticket into what the cooks read on its card.
#ifndef MORVANE_APP_PROVIDERS_KITCHEN_KITCHEN_ORDERS_H_
#define MORVANE_APP_PROVIDERS_KITCHEN_KITCHEN_ORDERS_H_

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/switching_notifier.h"
#include "app/core/task.h"
#include "app/utils/app_colors.h"
#include "database/tables/kitchen_orders.h"

namespace morvane {

class AppDatabase;

// The stations a ticket may be filtered by.
inline constexpr std::array<const char*, 3> kKitchenStations = {"Kitchen", "Bar", "Grill"};

// The station shown, none for all. Lives as long as the application.
class StationFilter : public StateNotifier<std::optional<std::string>> {
 public:
  StationFilter() : StateNotifier(std::nullopt) {}
  void select(std::optional<std::string> station) { setState(std::move(station)); }
};
extern const Provider<StationFilter> kitchenStationFilterProvider;

// Pending, accepted and fired tickets, oldest first, of the filter's station (all when none); a
// change of the filter replaces the query.
class KitchenBoard
    : public SwitchingNotifier<std::vector<KitchenOrder>, std::vector<KitchenOrder>> {
 public:
  KitchenBoard(std::shared_ptr<AppDatabase> db, std::shared_ptr<StationFilter> filter);

 private:
  void watch(const std::optional<std::string>& station);

  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<StationFilter> filter_;
  Subscription filterChanges_;
};
extern const Provider<KitchenBoard> kitchenOrdersProvider;

// The card title: the first item's "table_name" when the items carry one, else "#" and the last
// six characters of the sale's id in upper case.
std::string extractOrderLabel(const KitchenOrder& order);

struct KitchenItem {
  std::string name;
  int quantity = 1;
  std::optional<std::string> notes;
};
// The items of a ticket; none when the text is not a list or any element is not an object.
std::vector<KitchenItem> parseKitchenItems(const std::string& items);

// The wait: "42s", "12m", "1h 5m"; negative seconds for a ticket from the future.
std::string kitchenElapsed(std::chrono::milliseconds waited);

struct KitchenAge {
  Color text;
  Color border;
};
// Grey below 8 minutes, amber to 14, red from 15.
KitchenAge kitchenAge(std::chrono::milliseconds waited);

// Columns of the board for the width of its body: 3 above 900, 2 above 600, else 1.
int kitchenColumns(int width);

enum class KitchenAction { accept, fire, complete };
struct KitchenStatusLook {
  std::string tag;
  Color color;
  std::vector<KitchenAction> actions;
};
KitchenStatusLook kitchenStatusLook(const std::string& status);

// Writes one move of a ticket. A tap on a card drawn before the ticket moved on changes nothing.
Task<void> applyKitchenAction(std::shared_ptr<AppDatabase> db, std::string id,
                              KitchenAction action);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_KITCHEN_KITCHEN_ORDERS_H_
