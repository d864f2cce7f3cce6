// Route "/service-desk": the reception page of a spa or salon. The title bar (back, the desk's
// title and the business, the booking-conflict badge, Refresh), the Schedule, Services and CRM
// tabs on the left, the session panel on the right, and a floating "Walk-In" button.
//
// Names: "service-desk-screen", "back-button", "service-desk-title", "service-desk-business",
// "conflict-badge" with "conflict-count", "service-desk-refresh", "service-desk-tabs" ("tab-0"
// to "tab-2"), "walk-in-button", and the names of the panels.
#ifndef MORVANE_APP_UI_SCREENS_SERVICE_DESK_SERVICE_DESK_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_SERVICE_DESK_SERVICE_DESK_SCREEN_H_

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/providers/service_desk/service_desk_ui.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class SchedulePanel;

class ServiceDeskScreen : public Gtk::Overlay {
 public:
  static constexpr int kSessionPanelWidth = 380;

  explicit ServiceDeskScreen(ScreenContext context);

 private:
  Gtk::Widget* titleBar();
  void showTab(ServiceDeskTab tab);
  void showConflicts();
  void refresh();

  ScreenContext context_;
  std::shared_ptr<ServiceDeskUiNotifier> desk_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> pending_;
  Subscription deskChanges_;
  Subscription pendingChanges_;
  std::optional<ServiceDeskTab> tab_;
  SchedulePanel* schedule_ = nullptr;  // while the Schedule tab is shown
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box left_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Overlay conflict_;
  Gtk::Button conflictButton_;
  Gtk::Label conflictCount_;
  Gtk::Button walkIn_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_SERVICE_DESK_SERVICE_DESK_SCREEN_H_
