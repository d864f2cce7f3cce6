// The products of the sale screen as tiles with their price and stock state, and the strip of
// category tabs that filters them.
//
// Names: tiles "product-tile-<id>", their badges "product-badge-<id>", the empty text
// "product-grid-empty"; tabs "category-tab-all" and "category-tab-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_POS_PRODUCT_GRID_H_
#define MORVANE_APP_UI_WIDGETS_POS_PRODUCT_GRID_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/sales/material_index.h"
#include "app/services/sales/material_service.h"
#include "database/tables/categories.h"
#include "database/tables/products.h"

namespace morvane {

// How one tile shows its stock.
struct TileStock {
  static constexpr double kDimmedOpacity = 0.55;

  bool out = false;
  bool low = false;
  bool blocked = false;  // out under blockSale: taps are ignored
  bool dimmed = false;
  std::optional<std::string> badge;  // "86'd", "Low" or "<n> left"; none: no badge

  static TileStock of(const ProductAvailability* entry, InsufficientStockBehavior rule);
};

class ProductGrid : public Gtk::Box {
 public:
  using OnTap = std::function<void(const Product&)>;

  explicit ProductGrid(OnTap onTap);

  // Rebuilds the tiles; the availability map and rule decide their badges.
  void show(const std::vector<Product>& products, const AvailabilityMap& availability,
            InsufficientStockBehavior rule);
  // Only the badges and states change (stock or cart moved).
  void showStock(const AvailabilityMap& availability, InsufficientStockBehavior rule);
  int columns() const { return columns_; }

 private:
  struct Tile {
    const Product* product;
    Gtk::Button* button;
    Gtk::Label* badge;
    bool blocked = false;
  };
  void applyStock(Tile& tile, const AvailabilityMap& availability, InsufficientStockBehavior rule);
  void onAllocated(Gtk::Allocation& allocation);

  OnTap onTap_;
  std::vector<Product> products_;
  std::vector<Tile> tiles_;
  Gtk::Stack stack_;
  Gtk::ScrolledWindow scroll_;
  Gtk::FlowBox flow_;
  Gtk::Label empty_{"No products found"};
  int columns_ = 4;
};

class CategoryTabs : public Gtk::ScrolledWindow {
 public:
  using OnSelect = std::function<void(std::optional<std::string> categoryId)>;

  explicit CategoryTabs(OnSelect onSelect);
  void show(const std::vector<Category>& categories, const std::optional<std::string>& selected);
  // Marks the tab of `selected` without rebuilding the strip (a tab's own tap calls this).
  void select(const std::optional<std::string>& selected);

 private:
  Gtk::Button& addTab(const Glib::ustring& name, const Glib::ustring& label, bool selected,
                      std::optional<std::string> id);

  OnSelect onSelect_;
  std::vector<std::pair<std::optional<std::string>, Gtk::Button*>> tabs_;
  Gtk::Box strip_{Gtk::ORIENTATION_HORIZONTAL, 4};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_PRODUCT_GRID_H_
