// The room-service menu: the active products as tiles three to a row, each with its name (two
// lines at most), its price and an add mark; a tap adds the product to the order. The tiles are
// made again only when a product's name or price changes, not on every change of the catalog.
//
// Names: the tiles "product-tile-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_SERVICE_MENU_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_SERVICE_MENU_H_

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "database/tables/products.h"

namespace morvane {

class RoomServiceMenu : public Gtk::Grid {
 public:
  static constexpr int kColumns = 3;
  static constexpr int kTileHeight = 88;

  using OnAdd = std::function<void(const Product&)>;
  explicit RoomServiceMenu(OnAdd onAdd);

  void showProducts(const std::vector<Product>& products);

 private:
  Gtk::Button& tile(const Product& product);

  OnAdd onAdd_;
  std::vector<Product> products_;
  std::string shown_;  // what the tiles show, to skip remaking the same tiles
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_SERVICE_MENU_H_
