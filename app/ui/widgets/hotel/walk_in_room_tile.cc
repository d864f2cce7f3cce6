/*
 * Builds a button for one available room, fixed at construction: name row, type, rate and, where
 * needed, a status line. Being chosen and being under maintenance are independent flags, so both
 * style classes can be set at once, while the icon and the status line each have room for one
 * message and pick by priority. No tap is handled here, and a change of choice means a new tile.
 */
#include "app/ui/widgets/hotel/walk_in_room_tile.h"

#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/utils/formatters.h"

namespace morvane {

// A daily rate of zero or less counts as not set: with a daily rate of 0 and a base rate of 120
// the result is 120, and without a room type it is 0.
double WalkInRoomTile::rateOf(const AvailableRoom& entry) {
  if (entry.room.dailyRate > 0) return entry.room.dailyRate;
  return entry.roomType ? entry.roomType->baseRate : 0.0;
}

WalkInRoomTile::WalkInRoomTile(const AvailableRoom& entry, bool selected) {
  const Room& room = entry.room;
  nameWidget(*this, "walkin-room-" + room.id, "Room " + room.name);
  PressSettle::subject(*this, "room " + room.id);
  get_style_context()->add_class("room-card");
  setStyleClass(*this, "walkin-selected", selected);
  setStyleClass(*this, "walkin-maintenance", entry.hasMaintenance);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->pack_start(nameRow(entry, selected), Gtk::PACK_SHRINK);
  if (entry.roomType) {
    auto* type = Gtk::make_managed<Gtk::Label>(entry.roomType->name);
    type->get_style_context()->add_class("hotel-muted");
    type->set_xalign(0);
    column->pack_start(*type, Gtk::PACK_SHRINK);
  }
  auto* rate = Gtk::make_managed<Gtk::Label>(Formatters::currency(rateOf(entry)));
  rate->set_xalign(0);
  column->pack_start(*rate, Gtk::PACK_SHRINK);
  // Maintenance outranks cleaning: a dirty room under maintenance reads "Maintenance". A null
  // status leaves the line out.
  const char* status = entry.hasMaintenance     ? "Maintenance"
                       : room.status == "dirty" ? "Needs cleaning"
                                                : nullptr;
  if (status != nullptr) {
    auto* line = Gtk::make_managed<Gtk::Label>(status);
    line->set_name("walkin-room-status-" + room.id);
    line->set_xalign(0);
    paintText(*line, entry.hasMaintenance ? AppColors::error : AppColors::warning);
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  add(*column);
  // The -1 leaves the width to the layout; the height is a minimum, so a tile without a type or
  // status line does not shrink below it.
  set_size_request(-1, kHeight);
  show_all_children();
}

Gtk::Widget& WalkInRoomTile::nameRow(const AvailableRoom& entry, bool selected) {
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>(entry.room.name);
  name->get_style_context()->add_class("room-card-name");
  name->set_xalign(0);
  name->set_max_width_chars(1);
  mayBeCut(*name);
  top->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  // One icon at most: a chosen room under maintenance shows the tick, and its maintenance is told
  // by the status line and the style class.
  if (selected || entry.hasMaintenance) {
    top->pack_end(*Gtk::make_managed<Gtk::Image>(
                      selected ? "object-select-symbolic" : "applications-engineering-symbolic",
                      Gtk::ICON_SIZE_BUTTON),
                  Gtk::PACK_SHRINK);
  }
  return *top;
}

}  // namespace morvane
