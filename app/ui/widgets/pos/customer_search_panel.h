// The sheet "Link Customer": finds customers and members in the local database by name, phone or
// e-mail and links one to the order, or unlinks the linked one.
//
// Names: "customer-search" (the field), "customer-clear" (only with a clear action),
// "customer-close", "customer-status" (prompt, empty result or error), "customer-spinner", rows
// "customer-row-<id>" with "customer-initial-<id>" and "customer-detail-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_POS_CUSTOMER_SEARCH_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_POS_CUSTOMER_SEARCH_PANEL_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/ui/widgets/common/answered_rows.h"
#include "app/ui/widgets/common/sheet_list_area.h"
#include "database/tables/entities.h"

namespace morvane {

class CustomerSearchQuery;
class CustomerSearchResults;

class CustomerSearchPanel : public Gtk::Box {
 public:
  // `onClear` is given only when the order has a customer.
  CustomerSearchPanel(ProviderContainer& container, std::function<void(Entity)> onSelect,
                      std::function<void()> onClear = {});

  // The first character of the name in upper case, "?" for an empty name.
  static std::string initial(const std::string& name);
  // The phone, else the e-mail, else nothing.
  static std::string detail(const Entity& entity);

 private:
  void showResults();

  std::function<void(Entity)> onSelect_;
  std::function<void()> onClear_;
  std::shared_ptr<CustomerSearchQuery> query_;
  std::shared_ptr<CustomerSearchResults> results_;
  Subscription resultsChanges_;
  Gtk::Entry search_;
  SheetListArea area_{"customer"};
  // The rows take no press while the field is newer than they are.
  AnsweredRows answered_{search_, area_};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CUSTOMER_SEARCH_PANEL_H_
