// The walk-in panel of the session panel, for a walk-in and for a booking alike: the customer
// (picked in the customer search), the services picked in the Services tab with their total, and
// "Start Session", which asks for a staff member and puts the walk-in into the server's queue.
//
// Names: "walk-in-panel", "walk-in-close", "walk-in-select-customer", "walk-in-customer-chip"
// with "walk-in-customer-avatar", "walk-in-customer-name" and "walk-in-customer-clear",
// "walk-in-service-count", "walk-in-no-services", rows "walk-in-service-<index>" with
// "walk-in-service-name-<index>", "walk-in-service-price-<index>" and
// "walk-in-service-remove-<index>", "walk-in-total", "walk-in-start".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_WALK_IN_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_WALK_IN_PANEL_H_

#include <gtkmm.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/service_desk/service_desk_ui.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {

class WalkInPanel : public Gtk::Box {
 public:
  explicit WalkInPanel(ScreenContext context);

 private:
  void follow(const ServiceDeskUiState& state);
  void showCustomer(const ServiceDeskUiState& state);
  void showServices(const ServiceDeskUiState& state);
  // One service's row, kept while the service list is at least that long.
  struct ServiceRow {
    Gtk::Box* row = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Label* price = nullptr;
  };
  ServiceRow serviceRow(std::size_t index);
  void setSending(bool sending);
  static Task<void> startSession(WalkInPanel* self, AliveGuard alive, ScreenContext context);

  ScreenContext context_;
  std::shared_ptr<ServiceDeskUiNotifier> desk_;
  Subscription changes_;
  bool sending_ = false;
  bool hasServices_ = false;
  Gtk::Box customer_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label count_;
  Gtk::ScrolledWindow servicesScroll_;
  Gtk::Box services_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label* noServices_ = nullptr;
  std::vector<ServiceRow> serviceRows_;
  OptionalSlot totalArea_;
  Gtk::Box totalRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label total_;
  Gtk::Button start_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_WALK_IN_PANEL_H_
