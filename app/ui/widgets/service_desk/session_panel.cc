#include "app/ui/widgets/service_desk/session_panel.h"

#include <string>

#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/service_desk/check_in_panel.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {

SessionPanel::SessionPanel(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      desk_(context.container.read(serviceDeskUiProvider)) {
  set_name("session-panel");
  installServiceDeskStyle(*this);
  get_style_context()->add_class("desk-panel");
  changes_ = desk_->listen([this](const ServiceDeskUiState& state) { follow(state); });
  follow(desk_->state());
}

void SessionPanel::follow(const ServiceDeskUiState& state) {
  if (shown_ == state.activeContext) {
    // The same panel stays (an appointment panel keeps its busy flag); only its content follows.
    if (checkIn_ != nullptr) checkIn_->showAppointment(state.sessionSource);
    if (state.activeContext != ServiceDeskContext::crmView &&
        state.activeContext != ServiceDeskContext::walkIn &&
        state.activeContext != ServiceDeskContext::booking) {
      return;
    }
  }
  shown_ = state.activeContext;
  checkIn_ = nullptr;
  removeChildrenLater(*this);
  Gtk::Widget* panel = build(state);
  pack_start(*panel, Gtk::PACK_EXPAND_WIDGET);
  panel->show_all();
}

Gtk::Widget* SessionPanel::build(const ServiceDeskUiState& state) {
  switch (state.activeContext) {
    case ServiceDeskContext::walkIn:
    case ServiceDeskContext::booking:
      return walkInPanel();
    case ServiceDeskContext::checkIn:
      checkIn_ = Gtk::make_managed<CheckInPanel>(context_);
      checkIn_->showAppointment(state.sessionSource);
      return checkIn_;
    case ServiceDeskContext::crmView:
      return crmViewPanel(state);
    case ServiceDeskContext::empty:
      break;
  }
  auto* empty = Gtk::make_managed<EmptyStatePanel>("emoji-nature-symbolic", "No Session",
                                                   "Select an appointment or start a walk-in");
  empty->set_name("session-empty");
  return empty;
}

// A panel under its header, whose close cross empties the desk.
Gtk::Box* SessionPanel::framedPanel(const char* name, const char* icon, const char* title,
                                    const char* closeName) {
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  panel->set_name(name);
  panel->set_margin_start(16);
  panel->set_margin_end(16);
  panel->set_margin_top(16);
  auto desk = desk_;
  panel->pack_start(
      *deskPanelHeader(icon, "desk-teal", title, closeName, [desk] { desk->reset(); }),
      Gtk::PACK_SHRINK);
  return panel;
}

// The walk-in's services, customer and staff are picked here once the service grid arrives; the
// frame already closes like every panel.
Gtk::Widget* SessionPanel::walkInPanel() {
  Gtk::Box* panel =
      framedPanel("walk-in-panel", "contact-new-symbolic", "Walk-In", "walk-in-close");
  auto* caption = Gtk::make_managed<Gtk::Label>("SERVICES");
  caption->set_xalign(0);
  caption->get_style_context()->add_class("desk-caption");
  panel->pack_start(*caption, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>("Select services from the Services tab");
  hint->get_style_context()->add_class("desk-boxed");
  panel->pack_start(*hint, Gtk::PACK_SHRINK);
  return panel;
}

Gtk::Widget* SessionPanel::crmViewPanel(const ServiceDeskUiState& state) {
  if (!state.selectedCustomer) {
    auto* empty = Gtk::make_managed<EmptyStatePanel>("avatar-default-symbolic", "No Customer",
                                                     "Select a customer from CRM");
    empty->set_name("crm-view-panel");
    return empty;
  }
  Gtk::Box* panel = framedPanel("crm-view-panel", "avatar-default-symbolic", "Customer Profile",
                                "crm-view-close");
  const std::string name = mapText(*state.selectedCustomer, "name").value_or("Unknown");
  panel->pack_start(*deskAvatar(name), Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>(name);
  label->get_style_context()->add_class("desk-heading");
  panel->pack_start(*label, Gtk::PACK_SHRINK);
  return panel;
}

}  // namespace morvane
