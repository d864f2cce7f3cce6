/*
 * Builds the widgets of the front desk page: count cards, top bar, walk-in button, section frames,
 * stay rows and the messages a section can show. The builders return managed widgets for the
 * caller to pack. Plain values come in and taps go out through the callbacks, so a change in
 * counts, selection or status means building that part again. Nothing here calls show or installs
 * the hotel style sheet that the "hotel-" classes rely on; both are left to the page.
 */
#include "app/ui/widgets/hotel/front_desk_parts.h"

#include <utility>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// The fixed look of one count card. `key` both finds the number in the counts and ends the card's
// name, so changing it affects the two together; `label` is only what the user reads.
struct DeskCountLook {
  const char* label;
  const char* key;
  Color colour;
  const char* icon;
};

// The order here is the order of the cards. deskCountsRow takes exactly four entries, so a table
// of another size does not compile; the skeleton's own count of four is separate and has to be
// kept in step by hand.
constexpr DeskCountLook kHotelCounts[] = {
    {"Total", "total", Color{0xFF94A3B8}, "go-home-symbolic"},
    {"Occupied", "occupied", Color{0xFFC2703E}, "avatar-default-symbolic"},
    {"Available", "available", Color{0xFF22C55E}, "emblem-ok-symbolic"},
    {"Dirty", "dirty", Color{0xFFF59E0B}, "edit-clear-all-symbolic"},
};

// Label and key may differ: "In Use" is counted under "occupied", so its card is named
// "ktv-stat-occupied".
constexpr DeskCountLook kKtvCounts[] = {
    {"Total", "total", Color{0xFF94A3B8}, "go-home-symbolic"},
    {"In Use", "occupied", Color{0xFF3B82F6}, "audio-x-generic-symbolic"},
    {"Available", "available", Color{0xFF2DD4BF}, "emblem-ok-symbolic"},
    {"Cleaning", "cleaning", Color{0xFFF59E0B}, "edit-clear-all-symbolic"},
};

struct DeskStayLook {
  std::string label;
  Color colour;
};

// An unknown status is not an error: its raw text becomes the label, in grey, so "no_show" would
// read "no_show".
DeskStayLook deskStayLook(const std::string& status) {
  if (status == "checked_in") return {"Checked In", kDeskTeal};
  if (status == "confirmed") return {"Confirmed", Color{0xFF22C55E}};
  if (status == "pending") return {"Pending", Color{0xFFF59E0B}};
  if (status == "checked_out") return {"Checked Out", kCountGrey};
  if (status == "cancelled") return {"Cancelled", Color{0xFFEF4444}};
  return {status, kCountGrey};
}

// Four equal cards; a key the counts lack counts 0.
Gtk::Box& deskCountsRow(const DeskCountLook (&looks)[4], const StatusCounts& counts,
                        const std::string& prefix) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Every prefix other than "hotel-stat" gets the KTV row's name, so a third set of counts would
  // need its own case here.
  row->set_name(prefix == "hotel-stat" ? "hotel-stats" : "ktv-stats");
  row->set_homogeneous(true);
  for (const DeskCountLook& look : looks) {
    // With counts holding just total 40 and occupied 12, the hotel row reads 40, 12, 0, 0.
    const std::int64_t value = counts.contains(look.key) ? counts.at(look.key) : 0;
    row->pack_start(*Gtk::make_managed<HotelStatCard>(look.icon, look.label, look.colour, value,
                                                      prefix + "-" + look.key),
                    Gtk::PACK_EXPAND_WIDGET);
  }
  return *row;
}

}  // namespace

// The value is written once, as plain digits without grouping: 1200 reads "1200".
HotelStatCard::HotelStatCard(const char* icon, const std::string& label, Color colour,
                             std::int64_t value, const std::string& name)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  set_name(name);
  set_border_width(12);
  paintBox(*this, kCountCard);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  paintText(*image, colour);
  top->pack_start(*image, Gtk::PACK_SHRINK);
  auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(value));
  number->set_name(name + "-value");
  number->set_xalign(0);
  number->get_style_context()->add_class("hotel-count");
  paintText(*number, colour);
  top->pack_start(*number, Gtk::PACK_SHRINK);
  pack_start(*top, Gtk::PACK_SHRINK);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->set_xalign(0);
  caption->get_style_context()->add_class("label-small");
  paintText(*caption, kCountGrey);
  pack_start(*caption, Gtk::PACK_SHRINK);
}

Gtk::Box& hotelCountsRow(const StatusCounts& counts) {
  return deskCountsRow(kHotelCounts, counts, "hotel-stat");
}

Gtk::Box& ktvCountsRow(const StatusCounts& counts) {
  return deskCountsRow(kKtvCounts, counts, "ktv-stat");
}

Gtk::Box& deskCountsSkeleton() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name("hotel-stats-skeleton");
  row->set_homogeneous(true);
  // Blanks in a homogeneous row split the width as the real cards do. The -1 leaves the width to
  // the row, while 80 is a minimum height, needed because an empty box has no content to give it
  // one.
  for (int i = 0; i < 4; ++i) {
    auto* blank = Gtk::make_managed<Gtk::Box>();
    blank->set_size_request(-1, 80);
    paintBox(*blank, kCountCard);
    row->pack_start(*blank, Gtk::PACK_EXPAND_WIDGET);
  }
  return *row;
}

Gtk::Widget& deskTopBar(std::function<void()> onBack, std::function<void()> onRefresh,
                        std::function<void()> onRoomService) {
  auto* bar = Gtk::make_managed<TopBar>("Hotel Operations", std::move(onBack));
  // The handler takes over the callback by move, so it lives as long as the button's connection. A
  // click calls it unchecked, so it must not be empty.
  auto button = [bar](const char* name, const char* tip, const char* icon,
                      std::function<void()> onClick) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    nameWidget(*b, name, tip);
    b->set_tooltip_text(tip);
    b->get_style_context()->add_class("icon");
    b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    b->set_valign(Gtk::ALIGN_CENTER);
    b->signal_clicked().connect(std::move(onClick));
    bar->pack_end(*b, Gtk::PACK_SHRINK);
  };
  // pack_end fills from the end of the bar, so Refresh takes the outer place and Room Service sits
  // inside it; swapping the two calls would swap the buttons.
  button("hotel-refresh", "Refresh", "view-refresh-symbolic", std::move(onRefresh));
  button("hotel-room-service", "Room Service", "emoji-food-symbolic", std::move(onRoomService));
  return *bar;
}

Gtk::Button& deskWalkInButton(std::function<void()> onTap) {
  auto* walkIn = Gtk::make_managed<Gtk::Button>();
  nameWidget(*walkIn, "hotel-walk-in", "Walk-In");
  walkIn->get_style_context()->add_class("hotel-action");
  walkIn->get_style_context()->add_class("teal");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->pack_start(*Gtk::make_managed<Gtk::Image>("contact-new-symbolic", Gtk::ICON_SIZE_BUTTON),
                      Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("Walk-In"), Gtk::PACK_SHRINK);
  walkIn->add(*content);
  // End alignment and margins put the button 24 pixels from the bottom right corner, provided the
  // parent gives it more room than it needs, as an overlay does.
  walkIn->set_halign(Gtk::ALIGN_END);
  walkIn->set_valign(Gtk::ALIGN_END);
  walkIn->set_margin_end(24);
  walkIn->set_margin_bottom(24);
  walkIn->signal_clicked().connect(std::move(onTap));
  return *walkIn;
}

// The heading lies outside `area`, so the caller can clear and refill the area while icon and
// title stay in place. `area` must not have a parent yet, since a GTK widget can have only one.
Gtk::Box& deskSection(const char* icon, const char* title, Gtk::Box& area) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  heading->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON),
                      Gtk::PACK_SHRINK);
  heading->pack_start(hotelHeading(title), Gtk::PACK_SHRINK);
  box->pack_start(*heading, Gtk::PACK_SHRINK);
  box->pack_start(area, Gtk::PACK_SHRINK);
  return *box;
}

// The retry button's click handler keeps `onRetry`, so whatever it refers to must live as long as
// the banner does.
Gtk::Widget& deskErrorBanner(const std::string& section, const std::string& message,
                             std::function<void()> onRetry) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->set_name(section + "-error");
  box->set_border_width(10);
  paintBox(*box, AppColors::error.withOpacity(0.1), AppColors::error.withOpacity(0.4));
  auto* icon = Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  paintText(*icon, AppColors::error);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>(message);
  text->set_name(section + "-error-text");
  text->set_xalign(0);
  text->set_line_wrap(true);
  paintText(*text, AppColors::error);
  box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, section + "-retry", "Retry");
  retry->get_style_context()->add_class("text");
  retry->set_valign(Gtk::ALIGN_CENTER);
  retry->signal_clicked().connect(std::move(onRetry));
  box->pack_end(*retry, Gtk::PACK_SHRINK);
  return *box;
}

// `name` goes on the label, not on the box around it, so a lookup by name finds the widget that
// holds the text.
Gtk::Widget& deskEmptyMessage(const std::string& name, const std::string& text) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("hotel-card");
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->get_style_context()->add_class("hotel-muted");
  box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  return *box;
}

Gtk::Widget& deskSpinner(const std::string& name, Color colour) {
  auto* s = Gtk::make_managed<Gtk::Spinner>();
  s->set_name(name);
  s->set_size_request(24, 24);
  s->set_halign(Gtk::ALIGN_CENTER);
  paintText(*s, colour);
  // A Gtk::Spinner stands still until started. Nothing here stops it again, so it is meant to be
  // removed when the loading ends.
  s->start();
  return *s;
}

Gtk::Widget& deskStayRow(const HotelReservation& stay, bool selected,
                         std::function<void(const std::string&)> onTap) {
  auto* row = Gtk::make_managed<Gtk::Button>();
  // Copied because the click handler needs the id after this call, when the reference to `stay`
  // may no longer be valid.
  const std::string id = stay.id;
  const std::string guest = stay.guestName.empty() ? "Guest" : stay.guestName;
  nameWidget(*row, "hotel-stay-" + id, guest);
  PressSettle::subject(*row, "stay " + id);
  // Classes of the hotel style sheet rather than a provider per row: a long list stays cheap.
  row->get_style_context()->add_class("hotel-stay");
  if (selected) row->get_style_context()->add_class("selected");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);

  // Indexing a Glib::ustring counts characters, not bytes, so "élodie" gives "É" where a
  // std::string would yield half a letter. The "Guest" fallback ensures that there is a first
  // character to take.
  auto* avatar =
      Gtk::make_managed<Gtk::Label>(Glib::ustring(1, Glib::ustring(guest)[0]).uppercase());
  avatar->set_name("hotel-stay-avatar-" + id);
  avatar->set_size_request(40, 40);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  avatar->get_style_context()->add_class("hotel-stay-avatar");
  content->pack_start(*avatar, Gtk::PACK_SHRINK);

  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = Gtk::make_managed<Gtk::Label>(guest);
  name->set_name("hotel-stay-name-" + id);
  name->set_xalign(0);
  name->get_style_context()->add_class("hotel-heading");
  lines->pack_start(*name, Gtk::PACK_SHRINK);
  auto* facts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto fact = [&](const char* icon, const std::string& name, const std::string& text) {
    facts->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_name(name);
    label->get_style_context()->add_class("hotel-muted");
    facts->pack_start(*label, Gtk::PACK_SHRINK);
  };
  // The dashes appear only when the stay has no room value at all; a room name that is present but
  // empty is shown as it is.
  fact("go-home-symbolic", "hotel-stay-room-" + id, stay.roomName.value_or("---"));
  fact("x-office-calendar-symbolic", "hotel-stay-dates-" + id,
       Formatters::monthDay(stay.checkInDate.toLocal().toTm()) + " - " +
           Formatters::monthDay(stay.checkOutDate.toLocal().toTm()));
  lines->pack_start(*facts, Gtk::PACK_SHRINK);
  content->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);

  // Of the widgets packed from the end, the first lies outermost: the chevron takes the edge and
  // the status pill sits inside it, or at the edge itself when the row is not selected.
  if (selected) {
    auto* chevron = Gtk::make_managed<Gtk::Image>("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
    chevron->set_name("hotel-stay-chevron-" + id);
    content->pack_end(*chevron, Gtk::PACK_SHRINK);
  }
  const DeskStayLook look = deskStayLook(stay.status);
  auto* pill = Gtk::make_managed<StatusBadge>(look.label, look.colour);
  pill->set_name("hotel-stay-status-" + id);
  pill->set_valign(Gtk::ALIGN_CENTER);
  content->pack_end(*pill, Gtk::PACK_SHRINK);
  row->add(*content);
  row->signal_clicked().connect([onTap = std::move(onTap), id] { onTap(id); });
  return *row;
}

// Removal is put off because a tap on Retry or on a stay may lead here while that button, itself
// inside the area, is still handling its click; destroying it at once would pull it from under its
// own handler.
void DeskArea::clear() { removeChildrenLater(*this); }

// Like the other two show methods, this adds below what the area holds and clears nothing. Without
// a clear() first, a spinner would stay above the error that followed it.
void DeskArea::showError(const std::string& section, const std::string& message,
                         std::function<void()> onRetry) {
  pack_start(deskErrorBanner(section, message, std::move(onRetry)), Gtk::PACK_SHRINK);
}

void DeskArea::showSpinner(const std::string& name, Color colour) {
  pack_start(deskSpinner(name, colour), Gtk::PACK_SHRINK);
}

void DeskArea::showEmpty(const std::string& name, const std::string& text) {
  pack_start(deskEmptyMessage(name, text), Gtk::PACK_SHRINK);
}

}  // namespace morvane
