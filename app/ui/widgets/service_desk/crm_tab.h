// The CRM tab: a search box that opens the customer search (the customer found fills the
// profile panel), and the customer picked (here or in the walk-in panel) as a card with a button
// to the customer's detail sheet.
//
// Names: "crm-tab", "crm-search" (its text "crm-search-text"), "customer-info-card" with
// "customer-info-avatar", "customer-info-name", "customer-info-phone", "customer-info-visits",
// "customer-info-email", and "crm-view-profile".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CRM_TAB_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CRM_TAB_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/state_notifier.h"
#include "app/providers/service_desk/service_desk_ui.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

// One customer: avatar, name, phone, visits and e-mail.
class CustomerInfoCard : public Gtk::Box {
 public:
  explicit CustomerInfoCard(const nlohmann::json& customer);
};

class CrmTab : public Gtk::Box {
 public:
  explicit CrmTab(ScreenContext context);

 private:
  void showCustomer(const ServiceDeskUiState& state);

  ScreenContext context_;
  std::shared_ptr<ServiceDeskUiNotifier> desk_;
  Subscription changes_;
  std::optional<nlohmann::json> shown_;
  bool built_ = false;
  Gtk::Button search_;
  Gtk::Label searchText_;
  Gtk::Box customer_{Gtk::ORIENTATION_VERTICAL, 12};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CRM_TAB_H_
