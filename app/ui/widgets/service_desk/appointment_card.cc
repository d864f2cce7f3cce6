/*
 * Shows one appointment as a pressable row with its time, details and a chevron. The card keeps
 * its own copy of the JSON, and build() makes the whole row from that copy. update() replaces the
 * copy and builds again, but only when something differs. A press hands the owner the JSON held at
 * that moment.
 */
#include "app/ui/widgets/service_desk/appointment_card.h"

#include <string>
#include <utility>

#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {
namespace {

// The label is managed, so the container it is packed into owns it. A null styleClass adds no
// class.
Gtk::Label* cardLabel(const std::string& text, const std::string& name, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return label;
}

// When it starts and how long it lasts.
Gtk::Box* appointmentTimeColumn(const nlohmann::json& appointment, const std::string& id) {
  auto* timeColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  // At least 56 pixels wide whatever the text, so short times do not pull the rule and the details
  // to the left; the height stays natural.
  timeColumn->set_size_request(56, -1);
  timeColumn->set_valign(Gtk::ALIGN_CENTER);
  auto* time =
      cardLabel(appointmentTimeText(appointment), "appointment-time-" + id, "appointment-time");
  // A time sent as words wraps within the column, so every card's line stays where the others' is.
  time->set_line_wrap(true);
  // Breaks between words where it can, and inside a word that is too long for the column by
  // itself.
  time->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  time->set_max_width_chars(6);
  timeColumn->pack_start(*time, Gtk::PACK_SHRINK);
  // An appointment without a whole-number duration gets no second line; 45 is shown as "45min".
  if (const auto duration = mapInteger(appointment, "duration")) {
    timeColumn->pack_start(*cardLabel(std::to_string(*duration) + "min",
                                      "appointment-duration-" + id, "appointment-duration"),
                           Gtk::PACK_SHRINK);
  }
  return timeColumn;
}

// Who comes, the status, the service and the staff member.
Gtk::Box* appointmentDetailsColumn(const nlohmann::json& appointment, const std::string& id,
                                   const std::string& customer) {
  auto* main = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* name = cardLabel(customer, "appointment-customer-" + id, "appointment-customer");
  mayBeCut(*name);
  first->pack_start(*name, Gtk::PACK_SHRINK);
  const AppointmentStatusLook look = appointmentStatusLook(appointmentStatus(appointment));
  auto* badge = Gtk::make_managed<StatusBadge>(look.label, look.color);
  badge->set_name("appointment-status-" + id);
  badge->set_valign(Gtk::ALIGN_CENTER);
  first->pack_start(*badge, Gtk::PACK_SHRINK);
  // The status is the one staff gave it here; the server has not had it yet.
  if (waitsToSync(appointment)) {
    auto* waiting = cardLabel("Waiting to sync", "appointment-waiting-" + id, "desk-muted");
    waiting->get_style_context()->add_class("desk-small");
    waiting->set_valign(Gtk::ALIGN_CENTER);
    first->pack_start(*waiting, Gtk::PACK_SHRINK);
  }
  main->pack_start(*first, Gtk::PACK_SHRINK);
  const std::string service = appointmentServiceText(appointment);
  // An empty label would still take up a line and the box's spacing, so it is left out.
  if (!service.empty()) {
    auto* label = cardLabel(service, "appointment-service-" + id, "desk-muted");
    mayBeCut(*label);
    main->pack_start(*label, Gtk::PACK_SHRINK);
  }
  const auto staff = mapText(appointment, "staff_name");
  // A missing name and an empty one are treated alike: neither the icon nor the line appears.
  if (staff && !staff->empty()) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_MENU);
    icon->get_style_context()->add_class("desk-muted");
    line->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* label = cardLabel(*staff, "appointment-staff-" + id, "desk-muted");
    label->get_style_context()->add_class("desk-small");
    mayBeCut(*label);
    line->pack_start(*label, Gtk::PACK_SHRINK);
    main->pack_start(*line, Gtk::PACK_SHRINK);
  }
  return main;
}

}  // namespace

AppointmentCard::AppointmentCard(nlohmann::json appointment,
                                 std::function<void(const nlohmann::json&)> onTap)
    : appointment_(std::move(appointment)) {
  get_style_context()->add_class("appointment-card");
  PressSettle::subject(*this, "appointment " + appointmentIdText(appointment_));
  // Reads appointment_ when pressed, so after update() the owner gets the new data without
  // reconnecting. onTap is called unchecked and must hold a function.
  signal_clicked().connect([this, onTap = std::move(onTap)] { onTap(appointment_); });
  build();
}

void AppointmentCard::update(nlohmann::json appointment) {
  // Equal data keeps the widgets as they are, so reading an unchanged schedule again rebuilds
  // nothing.
  if (appointment == appointment_) return;
  appointment_ = std::move(appointment);
  // Never inside a press on this card: a read of the schedule brings the change.
  if (Gtk::Widget* row = get_child()) removeChildLater(*this, *row);
  build();
}

// Adds a new row without looking for an old one; dealing with the earlier row is the part of
// update().
void AppointmentCard::build() {
  const std::string id = appointmentIdText(appointment_);
  const std::string customer = appointmentCustomer(appointment_);
  // Set on every build, because an update may bring another customer name.
  nameWidget(*this, "appointment-card-" + id, "Appointment of " + customer);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* timeColumn = appointmentTimeColumn(appointment_, id);
  row->pack_start(*timeColumn, Gtk::PACK_SHRINK);
  // An empty box has nothing of its own to show; the line comes from its style class.
  auto* rule = Gtk::make_managed<Gtk::Box>();
  rule->get_style_context()->add_class("appointment-rule");
  row->pack_start(*rule, Gtk::PACK_SHRINK);

  auto* main = appointmentDetailsColumn(appointment_, id, customer);
  // The details take all the spare width, which keeps the chevron at the far end of the card.
  row->pack_start(*main, Gtk::PACK_EXPAND_WIDGET);
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  chevron->get_style_context()->add_class("desk-muted");
  row->pack_end(*chevron, Gtk::PACK_SHRINK);
  // A button holds a single child, so all the parts are gathered in one row first.
  add(*row);
  // New GTK widgets start hidden, so a row rebuilt on a card already on screen would not appear
  // without this.
  show_all_children();
}

}  // namespace morvane
