#include "app/ui/screens/floor/table_card.h"

#include <optional>
#include <string>
#include <utility>

#include "app/providers/floor/table_floor.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/floor/floor_style.h"

namespace morvane {

TableCard::TableCard(const Asset& table, Clock::TimePoint now, OnTap onTap)
    : table_(table), onTap_(std::move(onTap)) {
  installFloorStyle(*this);
  get_style_context()->add_class("table-card");
  set_relief(Gtk::RELIEF_NONE);
  icon_.set_from_icon_name("view-grid-symbolic", Gtk::ICON_SIZE_DND);
  icon_.set_pixel_size(32);
  icon_.set_margin_top(4);
  icon_.set_margin_end(6);
  iconArea_.add(icon_);
  dot_.get_style_context()->add_class("table-dot");
  dot_.set_halign(Gtk::ALIGN_END);
  dot_.set_valign(Gtk::ALIGN_START);
  iconArea_.add_overlay(dot_);
  iconArea_.set_halign(Gtk::ALIGN_CENTER);
  content_.set_valign(Gtk::ALIGN_CENTER);
  content_.pack_start(iconArea_, Gtk::PACK_SHRINK);
  name_.set_name("table-name-" + table.id);
  name_.get_style_context()->add_class("table-card-name");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.set_max_width_chars(1);  // the card's width decides, not the name's length
  name_.set_hexpand(true);
  content_.pack_start(name_, Gtk::PACK_SHRINK);
  status_.set_name("table-status-" + table.id);
  status_.set_ellipsize(Pango::ELLIPSIZE_END);
  age_.set_name("table-age-" + table.id);
  age_.get_style_context()->add_class("occupied-age");
  statusRow_.set_halign(Gtk::ALIGN_CENTER);
  statusRow_.pack_start(status_, Gtk::PACK_SHRINK);
  statusRow_.pack_start(age_, Gtk::PACK_SHRINK);
  content_.pack_start(statusRow_, Gtk::PACK_SHRINK);
  add(content_);
  show_all_children();

  signal_clicked().connect([this] {
    if (std::exchange(pressedLong_, false)) return;  // the release that ends a long press
    onTap_(table_, false);
  });
  longPress_ = Gtk::GestureLongPress::create(*this);
  // A long press that opened a sheet may end with no click (the sheet took the release): the mark
  // is for the press it came with, so the next press starts without it.
  longPress_->signal_begin().connect([this](GdkEventSequence*) { pressedLong_ = false; });
  longPress_->signal_pressed().connect([this](double, double) {
    pressedLong_ = true;
    onTap_(table_, true);
  });
  update(table, now);
}

void TableCard::update(const Asset& table, Clock::TimePoint now) {
  const bool occupied = table.status == "occupied";
  const std::optional<std::string> age =
      occupied ? occupiedTag(table.customData, now) : std::nullopt;
  // A tick mostly finds the row as it was: then only the occupied tag may move on, and nothing
  // else is restyled (a change of style class costs the whole card's style).
  if (shown_ && table == table_) {
    if (age && age_.get_text() != *age) age_.set_text(*age);
    return;
  }
  shown_ = true;
  table_ = table;
  nameWidget(*this, "table-card-" + table.id, table.name);
  PressSettle::subject(*this, "table " + table.id);
  name_.set_text(table.name);
  const TableStatusLook look = tableStatusLook(table.status);
  status_.set_text(std::string(look.label) + seatsSuffix(table.customData));
  age_.set_text(age.value_or(""));
  age_.set_visible(age.has_value());
  for (Gtk::Widget* coloured :
       {static_cast<Gtk::Widget*>(this), static_cast<Gtk::Widget*>(&icon_),
        static_cast<Gtk::Widget*>(&dot_), static_cast<Gtk::Widget*>(&status_)}) {
    setFloorStatusClass(*coloured, table.status);
  }
}

}  // namespace morvane
