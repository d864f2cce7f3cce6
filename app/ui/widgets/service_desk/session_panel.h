// The right-hand panel of the service desk, chosen by what the desk holds: nothing, a walk-in or
// booking, an appointment, or a customer's profile.
//
// Names: "session-panel", "session-empty", "walk-in-panel" ("walk-in-close"), "appointment-panel",
// "crm-view-panel" ("crm-view-close", "crm-view-avatar", "crm-view-name", "crm-view-visits",
// "crm-view-phone", "crm-view-email", "crm-view-since", "crm-view-notes", "crm-view-book").
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SESSION_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SESSION_PANEL_H_

#include <gtkmm.h>

#include <optional>

#include "app/core/state_notifier.h"
#include "app/providers/service_desk/service_desk_ui.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class CheckInPanel;

class SessionPanel : public Gtk::Box {
 public:
  explicit SessionPanel(ScreenContext context);

 private:
  void follow(const ServiceDeskUiState& state);
  Gtk::Widget* build(const ServiceDeskUiState& state);
  Gtk::Box* framedPanel(const char* name, const char* icon, const char* title,
                        const char* closeName);
  Gtk::Widget* crmViewPanel(const ServiceDeskUiState& state);

  ScreenContext context_;
  std::shared_ptr<ServiceDeskUiNotifier> desk_;
  Subscription changes_;
  std::optional<ServiceDeskContext> shown_;
  CheckInPanel* checkIn_ = nullptr;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SESSION_PANEL_H_
