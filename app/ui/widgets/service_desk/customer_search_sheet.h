// "Search Customers": finds customers by name, phone or e-mail, 300 ms after the last key, asking
// the server first and the local store when the server finds nobody or cannot be reached. Only
// the answer for the text now in the field is shown, so a slow answer for an older text never
// replaces a newer one. A tap closes the sheet, then hands the record on as it came.
//
// Names: "customer-search-sheet", "customer-search-field", "customer-search-spinner",
// "customer-search-status" ("Type to search", "No customers found"), rows
// "customer-result-<index>" with "customer-result-name-<index>" and
// "customer-result-detail-<index>".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CUSTOMER_SEARCH_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CUSTOMER_SEARCH_SHEET_H_

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/answered_rows.h"
#include "app/ui/widgets/common/sheet_list_area.h"

namespace morvane {

class CustomerSearchSheet : public Gtk::Box {
 public:
  static constexpr double kHeight = 0.7;
  static constexpr std::chrono::milliseconds kPause{300};

  CustomerSearchSheet(ScreenContext context, std::function<void(nlohmann::json)> onSelected);

 private:
  void onSearch();
  void search(std::string text);
  void showResults();
  static Task<void> run(CustomerSearchSheet* self, AliveGuard alive, ScreenContext context,
                        std::uint64_t generation, std::string text);

  ScreenContext context_;
  std::function<void(nlohmann::json)> onSelected_;
  JsonMaps results_;
  bool loading_ = false;
  // Counts the texts typed: an answer is shown only while its text is still the latest.
  std::uint64_t generation_ = 0;
  Timer pause_;
  std::string asked_;  // the field's text the search under way was asked for
  Gtk::Entry field_;
  SheetListArea area_{"customer-search"};
  // The rows take no press while the field is newer than they are.
  AnsweredRows answered_{field_, area_};
};

// Shows the sheet over the screen holding `anchor`.
void openCustomerSearchSheet(Gtk::Widget& anchor, ScreenContext context,
                             std::function<void(nlohmann::json)> onSelected);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CUSTOMER_SEARCH_SHEET_H_
