/*
 * Keeps one child panel in step with the desk's active context. The constructor subscribes to the
 * desk and then runs follow once by hand, and later changes arrive through follow as well. It
 * swaps the panel when the context differs from the one shown. Otherwise a check-in panel gets its
 * new appointment in place, and a walk-in panel is left alone. The customer profile is a snapshot
 * of the state, so it is rebuilt at each change, even within the same context. The buttons built
 * here call the desk, not this widget, and the outcome comes back through follow.
 */
#include "app/ui/widgets/service_desk/session_panel.h"

#include <fmt/format.h>

#include <string>

#include "app/core/date_time.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/toast_lane.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/check_in_panel.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/ui/widgets/service_desk/walk_in_panel.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// The notes' room when the panel is taller than the 720-high window gives it.
constexpr int kNotesMaxHeight = 400;

}  // namespace

SessionPanel::SessionPanel(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      desk_(context.container.read(serviceDeskUiProvider)) {
  set_name("session-panel");
  installServiceDeskStyle(*this);
  get_style_context()->add_class("desk-panel");
  changes_ = desk_->listen([this](const ServiceDeskUiState& state) { follow(state); });
  // shown_ is still empty here, so this first call builds a panel whatever the desk holds, the
  // empty context included.
  follow(desk_->state());
}

// Compares contexts, not panel classes. Going from walkIn to booking therefore builds a second
// WalkInPanel, and whatever the first one kept in its own fields is gone.
void SessionPanel::follow(const ServiceDeskUiState& state) {
  if (shown_ == state.activeContext) {
    // The same panel stays (an appointment panel keeps its busy flag); only its content follows.
    if (checkIn_ != nullptr) checkIn_->showAppointment(state.sessionSource);
    // The walk-in panel follows the picks itself and keeps a walk-in being sent.
    if (state.activeContext != ServiceDeskContext::crmView) return;
  }
  shown_ = state.activeContext;
  // The pointer is cleared before its panel goes, and build sets it again only for checkIn. Left
  // as it was, it would dangle, and the next change within the new context would call
  // showAppointment on a destroyed widget.
  checkIn_ = nullptr;
  // The change may have been caused by a click inside the panel being replaced, such as its close
  // cross, so the removal must not destroy a button while its own signal is still running.
  removeChildrenLater(*this);
  Gtk::Widget* panel = build(state);
  pack_start(*panel, Gtk::PACK_EXPAND_WIDGET);
  panel->show_all();
}

// Hands back a managed widget without a parent; follow must pack it, which gives it an owner. As a
// side effect the checkIn case sets checkIn_, so follow has to clear that pointer before calling
// this and not after.
Gtk::Widget* SessionPanel::build(const ServiceDeskUiState& state) {
  switch (state.activeContext) {
    case ServiceDeskContext::walkIn:
    case ServiceDeskContext::booking:
      return Gtk::make_managed<WalkInPanel>(context_);
    case ServiceDeskContext::checkIn:
      checkIn_ = Gtk::make_managed<CheckInPanel>(context_);
      checkIn_->showAppointment(state.sessionSource);
      return checkIn_;
    case ServiceDeskContext::crmView:
      return crmViewPanel(state);
    case ServiceDeskContext::empty:
      break;
  }
  // Only the empty context gets here, since the other cases return from the switch.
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
  // The handler holds its own shared pointer to the desk and does not capture this, so it keeps
  // working from the desk alone while the panel around it is being taken down.
  auto desk = desk_;
  panel->pack_start(
      *deskPanelHeader(icon, "desk-teal", title, closeName, [desk] { desk->reset(); }),
      Gtk::PACK_SHRINK);
  return panel;
}

// Both outcomes carry the name "crm-view-panel", but without a customer there is only the
// placeholder, with no header, close cross or booking button.
Gtk::Widget* SessionPanel::crmViewPanel(const ServiceDeskUiState& state) {
  if (!state.selectedCustomer) {
    auto* empty = Gtk::make_managed<EmptyStatePanel>("avatar-default-symbolic", "No Customer",
                                                     "Select a customer from CRM");
    empty->set_name("crm-view-panel");
    return empty;
  }
  // A reference into the desk's state, good for this call only. Anything that runs later needs its
  // own copy.
  const nlohmann::json& customer = *state.selectedCustomer;
  Gtk::Box* panel = framedPanel("crm-view-panel", "avatar-default-symbolic", "Customer Profile",
                                "crm-view-close");
  panel->set_margin_bottom(kToastLane);  // its button stays clear of messages
  const auto vertical = context_.container.read(authProvider)->state().vertical;
  const Color accent = AppColors::getVerticalAccent(vertical.value_or("spa"));
  auto* avatar = deskAvatar(mapText(customer, "name").value_or(""));
  avatar->set_name("crm-view-avatar");
  // The doubled braces are how fmt writes a literal brace. The radius is half of the minimum size,
  // 36 of 72 px, so the square avatar is drawn as a circle.
  AppTheme::paint(*avatar, fmt::format("label {{ color: {}; background-color: {}; "
                                       "min-width: 72px; min-height: 72px; border-radius: 36px; "
                                       "font-size: 28px; }}",
                                       accent.css(), accent.withOpacity(0.15).css()));
  panel->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* name =
      deskLabel(mapText(customer, "name").value_or("Unknown"), "crm-view-name", "desk-heading");
  name->set_xalign(0.5);
  mayBeCut(*name);
  panel->pack_start(*name, Gtk::PACK_SHRINK);
  auto* visits =
      deskLabel(std::to_string(mapInteger(customer, "visit_count").value_or(0)) + " visits",
                "crm-view-visits", "desk-muted");
  visits->set_xalign(0.5);
  panel->pack_start(*visits, Gtk::PACK_SHRINK);

  auto* info = Gtk::make_managed<Gtk::Grid>();
  info->set_row_spacing(10);
  info->set_column_spacing(10);
  int row = 0;
  // Appends one line of icon, caption and value, then moves row on. A field the customer lacks
  // takes no row: without a phone, the email lands in row 0 and no gap is left. It captures locals
  // by reference, so it must not outlive this method.
  auto add = [&](const char* icon, const char* label, const std::string& value, const char* id) {
    info->attach(*deskIcon(icon, "desk-muted"), 0, row);
    auto* caption = deskLabel(label, "", "desk-info-label");
    caption->set_size_request(64, -1);
    info->attach(*caption, 1, row);
    auto* shown = deskLabel(value, id, "desk-info-value");
    shown->set_hexpand(true);
    shown->set_line_wrap(true);
    shown->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    info->attach(*shown, 2, row);
    ++row;
  };
  if (const auto phone = mapText(customer, "phone")) {
    add("call-start-symbolic", "Phone", *phone, "crm-view-phone");
  }
  if (const auto email = mapText(customer, "email")) {
    add("mail-unread-symbolic", "Email", *email, "crm-view-email");
  }
  if (const auto created = mapText(customer, "created_at")) {
    // A date that does not parse leaves out the whole "Since" line instead of showing the raw
    // text.
    if (const auto at = DateTime::parseIso8601(*created)) {
      add("x-office-calendar-symbolic", "Since", Formatters::date(at->toTimePoint()),
          "crm-view-since");
    }
  }
  panel->pack_start(*info, Gtk::PACK_SHRINK);
  const std::string notes = mapText(customer, "notes").value_or("");
  if (!notes.empty()) {
    panel->pack_start(*deskLabel("NOTES", "", "desk-caption"), Gtk::PACK_SHRINK);
    auto* box = deskLabel(notes, "crm-view-notes", "desk-note-box");
    box->set_line_wrap(true);
    box->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    box->get_style_context()->add_class("desk-info-value");
    AppTheme::paint(*box, "label { padding: 10px; }");
    // Long notes take the room down to the button and scroll in it; short ones keep their box.
    box->set_valign(Gtk::ALIGN_START);
    auto* scroll = deskScrollPart(*box, "crm-view-notes-scroll", kNotesMaxHeight);
    scroll->set_margin_bottom(8);
    panel->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  }
  auto* book = Gtk::make_managed<Gtk::Button>();
  nameWidget(*book, "crm-view-book", "Book Appointment");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*deskIcon("x-office-calendar-symbolic"), Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("Book Appointment"), Gtk::PACK_SHRINK);
  book->add(*content);
  book->get_style_context()->add_class("desk-action");
  book->get_style_context()->add_class("filled-accent");
  book->get_style_context()->add_class(AppTheme::accentBackgroundClass(vertical));
  book->set_valign(Gtk::ALIGN_END);
  auto desk = desk_;
  // customer is captured by value, which copies the whole map although the name is a reference.
  // The copy is needed because startBooking works on the desk whose state the reference points
  // into, and selectCustomer still needs the map afterwards.
  book->signal_clicked().connect([desk, customer] {
    desk->startBooking();
    desk->selectCustomer(customer);
  });
  panel->pack_end(*book, Gtk::PACK_SHRINK);
  return panel;
}

}  // namespace morvane
