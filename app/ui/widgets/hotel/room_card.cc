/*
 * Turns one room record into a finished button: the constructor reads the record through the hotel
 * helpers (display name, type, guest line, status look), stacks the resulting widgets in a
 * vertical box and connects the tap. Everything shown is computed at that moment, so a room whose
 * status or guest changes needs a new tile. The kept room and context serve the tap, which hands
 * both to the action sheet.
 */
#include "app/ui/widgets/hotel/room_card.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/ui/widgets/hotel/room_action_sheet.h"

namespace morvane {

RoomCard::RoomCard(RoomMap room, ScreenContext context)
    : room_(std::move(room)), context_(context) {
  installHotelStyle(*this);
  get_style_context()->add_class("room-card");
  set_relief(Gtk::RELIEF_NONE);
  // The parameter has been moved into room_, so from here on the member is the one to read.
  const std::string id = roomIdOf(room_);
  const std::string name = roomDisplayName(room_, "---");
  const RoomStatusLook look = roomStatusLook(room_);
  nameWidget(*this, "room-card-" + id, "Room " + name);
  PressSettle::subject(*this, "room " + id);
  // Classes of the hotel style sheet rather than providers of the tile's own: two hundred tiles
  // stay cheap to style.
  get_style_context()->add_class(roomTileClass(room_));

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* title = Gtk::make_managed<Gtk::Label>(name);
  title->set_name("room-name-" + id);
  title->get_style_context()->add_class("room-card-name");
  title->set_xalign(0);
  title->set_max_width_chars(1);  // the tile's width decides, not the name's length
  mayBeCut(*title);
  top->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* icon = Gtk::make_managed<Gtk::Image>(look.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_name("room-icon-" + id);
  icon->get_style_context()->add_class("room-icon");
  top->pack_end(*icon, Gtk::PACK_SHRINK);
  content->pack_start(*top, Gtk::PACK_SHRINK);
  const std::string type = roomTypeName(room_);
  // A room without a type name gets no label, so no blank line is left in the tile.
  if (!type.empty()) {
    auto* typeLabel = Gtk::make_managed<Gtk::Label>(type);
    typeLabel->set_name("room-type-" + id);
    typeLabel->get_style_context()->add_class("hotel-muted");
    typeLabel->set_xalign(0);
    content->pack_start(*typeLabel, Gtk::PACK_SHRINK);
  }
  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  bottom->set_valign(Gtk::ALIGN_END);
  auto* pill = Gtk::make_managed<StatusBadge>(look.label, look.tileColor);
  pill->set_name("room-status-" + id);
  bottom->pack_start(*pill, Gtk::PACK_SHRINK);
  // The icon and label are made only when roomGuestLine gives a text; otherwise the pill is the
  // last thing in the tile.
  if (const std::optional<std::string> guest = roomGuestLine(room_)) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    line->pack_start(*Gtk::make_managed<Gtk::Image>("avatar-default-symbolic",
                                                    Gtk::ICON_SIZE_MENU),
                     Gtk::PACK_SHRINK);
    auto* guestLabel = Gtk::make_managed<Gtk::Label>(*guest);
    guestLabel->set_name("room-guest-" + id);
    guestLabel->set_xalign(0);
    guestLabel->set_max_width_chars(1);
    mayBeCut(*guestLabel);
    line->pack_start(*guestLabel, Gtk::PACK_EXPAND_WIDGET);
    bottom->pack_start(*line, Gtk::PACK_SHRINK);
  }
  // Packed from the end and expanding, with the box itself aligned to its end, so pill and guest
  // sit at the tile's foot however much height the name and type leave.
  content->pack_end(*bottom, Gtk::PACK_EXPAND_WIDGET);
  add(*content);
  show_all_children();
  // The handler belongs to the button's own signal and goes with it, which is what lets it capture
  // this.
  signal_clicked().connect([this] { spawn(showRoomActionSheet(*this, context_, room_), "room sheet"); });
}

}  // namespace morvane
