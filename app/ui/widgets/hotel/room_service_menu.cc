/*
 * Lays out products as a three-column grid of buttons and hands a tapped product to the callback
 * given at construction. showProducts builds a text of what the tiles would show and compares it
 * with the last one; on a match the old tiles stay, while products_ is still replaced. A tile
 * therefore remembers its product's id and looks the record up when tapped, so the callback gets
 * current data even from a tile made earlier.
 */
#include "app/ui/widgets/hotel/room_service_menu.h"

#include <utility>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/utils/formatters.h"

namespace morvane {

RoomServiceMenu::RoomServiceMenu(OnAdd onAdd) : onAdd_(std::move(onAdd)) {
  set_name("rs-menu");
  set_row_spacing(8);
  set_column_spacing(8);
  set_column_homogeneous(true);
  PressSettle::repeats(*this);  // two taps add two
}

void RoomServiceMenu::showProducts(const std::vector<Product>& products) {
  std::string shown;
  for (const Product& product : products) {
    // The line breaks keep neighbouring fields from running together: id "1" with name "2A" would
    // otherwise read like id "12" with name "A". Order counts too, so a reordered list is laid out
    // again.
    shown += product.id + '\n' + product.name + '\n' + Formatters::currency(product.price) + '\n';
  }
  // Must come before the early return: fields the tiles do not show may have changed, and a tap
  // reads them from here.
  products_ = products;
  if (shown == shown_) return;
  shown_ = std::move(shown);
  removeChildrenLater(*this);
  int i = 0;
  for (const Product& product : products_) {
    // Fills row by row: the fifth product has i = 4 and lands in column 1, row 1.
    attach(tile(product), i % kColumns, i / kColumns);
    ++i;
  }
  // A short first row keeps the tiles a third of the width.
  for (; i < kColumns; ++i) attach(*Gtk::make_managed<Gtk::Label>(), i, 0);
  show_all_children();
}

Gtk::Button& RoomServiceMenu::tile(const Product& product) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, "product-tile-" + product.id, product.name);
  button->get_style_context()->add_class("room-card");
  button->set_size_request(-1, kTileHeight);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>(product.name);
  name->get_style_context()->add_class("hotel-heading");
  name->set_xalign(0);
  name->set_line_wrap(true);
  name->set_lines(2);
  name->set_max_width_chars(1);
  mayBeCut(*name);
  column->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* price = Gtk::make_managed<Gtk::Label>(Formatters::currency(product.price));
  price->get_style_context()->add_class("hotel-muted");
  price->set_xalign(0);
  bottom->pack_start(*price, Gtk::PACK_EXPAND_WIDGET);
  auto* add = Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  paintText(*add, Color{0xFF14B8A6});
  bottom->pack_end(*add, Gtk::PACK_SHRINK);
  column->pack_end(*bottom, Gtk::PACK_SHRINK);
  button->add(*column);
  // The id is copied because product refers to an element of products_, which the next
  // showProducts replaces. An id no longer in the list adds nothing.
  button->signal_clicked().connect([this, id = product.id] {
    for (const Product& shown : products_) {
      if (shown.id == id) {
        onAdd_(shown);
        return;
      }
    }
  });
  return *button;
}

}  // namespace morvane
